#pragma once

#include "app/screens/settings/trackers/tracker_screens.h"

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace zorvan {

// The settings root (SettingsScreen.qml): for now its Services tile, whose
// subtitle names the connected trackers in display order, then "Seerr" when
// signed in, joined with " · " ("Connect Trakt, MyAnimeList, Seerr, and more"
// when none is). Activating the tile opens the services screen. Follows both
// providers. UI thread only.
class SettingsScreenState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the settings tab")
    Q_PROPERTY(QString servicesSubtitle READ servicesSubtitle NOTIFY servicesSubtitleChanged)

public:
    explicit SettingsScreenState(TrackerScreensEnvironmentPtr environment, QObject *parent = nullptr);

    QString servicesSubtitle() const { return m_servicesSubtitle; }
    // The subtitle for the providers (either may be null).
    static QString servicesSubtitleFor(const i18n::Translations &texts, const TrackersProvider *trackers,
                                       const SeerrAccountProvider *seerr);

    Q_INVOKABLE void attachView(QQuickItem *view) { m_view = view; }
    Q_INVOKABLE void openServices();

Q_SIGNALS:
    void servicesSubtitleChanged();

private:
    void reload();

    TrackerScreensEnvironmentPtr m_environment;
    QPointer<QQuickItem> m_view;
    QString m_servicesSubtitle;
};

} // namespace zorvan
