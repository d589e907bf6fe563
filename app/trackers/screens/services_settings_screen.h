#pragma once

#include "app/trackers/core/tracker_service.h"
#include "app/trackers/screens/tracker_screens.h"

#include <QAbstractListModel>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

#include <optional>
#include <vector>

namespace zorvan {

namespace i18n {
class Translations;
}

class SeerrAccountProvider;
class TrackersProvider;

// One row of the services screen as it reads now.
struct ServicesSettingsRow
{
    // The tracker; none for the Seerr row.
    std::optional<TrackerService> service;
    // "trakt" ... "mdblist", "seerr": the row's name and its logo's source.
    QString key;
    QString label;
    QString subtitle;
    bool connected = false;
};

// The services screen's rows (ServicesSettingsScreen.qml): the five trackers
// in display order, then Seerr, each with what it reads now ("Connected as
// @name", "Connected", "Not connected", "Not configured in this build").
// Follows both providers. Activating a connected tracker opens its account
// screen; one that is not connected starts its connect; one this build cannot
// sign in to says "Not configured in this build" in a snack bar. The Seerr row
// opens the Seerr connect screen while the profile has no Seerr session and
// the Seerr settings screen while it has one. Leaving the screen cancels a
// connect it started. UI thread only.
class ServicesSettingsScreen : public QAbstractListModel
{
    Q_OBJECT
    QML_NAMED_ELEMENT(ServicesSettingsScreenState)
    QML_UNCREATABLE("made by the settings screen")

public:
    enum Role { KeyRole = Qt::UserRole + 1, LabelRole, SubtitleRole, ConnectedRole };

    explicit ServicesSettingsScreen(TrackerScreensEnvironmentPtr environment, QObject *parent = nullptr);
    ~ServicesSettingsScreen() override;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // The rows as they read for the providers (either may be null).
    static std::vector<ServicesSettingsRow> rowsFor(const i18n::Translations &texts, const TrackersProvider *trackers,
                                                    const SeerrAccountProvider *seerr);

    // The page that draws the screen; dialogs and pages open from it.
    Q_INVOKABLE void attachView(QQuickItem *view);
    Q_INVOKABLE void activate(int row);
    // The page left its navigator.
    Q_INVOKABLE void screenLeft();
    bool isShown() const;

private:
    void reload();
    void tell(const QString &message);

    TrackerScreensEnvironmentPtr m_environment;
    std::vector<ServicesSettingsRow> m_rows;
    QPointer<QQuickItem> m_view;
    bool m_left = false;
    // A connect this screen started is running.
    bool m_connecting = false;
};

} // namespace zorvan
