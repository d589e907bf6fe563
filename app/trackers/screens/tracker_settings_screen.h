#pragma once

#include "app/services/settings/preference_keys.h"
#include "app/trackers/core/tracker_service.h"
#include "app/trackers/screens/tracker_screens.h"
#include "app/trackers/services/tracker_service_info.h"

#include <QAbstractListModel>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>
#include <vector>

namespace zorvan {

class SettingsService;

// One switch of an account screen: bound to its preference; flipping it writes
// the preference and then calls `onChanged` with the new value.
struct TrackerSettingsToggle
{
    BoolPref pref;
    // A glyph of the icon font.
    int icon = 0;
    QString title;
    QString description;
    std::function<void(bool)> onChanged;
};

// The switches of an account screen, each reading its preference (roles
// title, description, icon, checked); a switch's row changes when its
// preference does. UI thread only.
class TrackerSettingsToggles : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by an account screen")

public:
    enum Role { TitleRole = Qt::UserRole + 1, DescriptionRole, IconRole, CheckedRole };

    explicit TrackerSettingsToggles(QObject *parent = nullptr);

    // `settings` may be null (the store is not open): every switch reads off
    // and flipping does nothing.
    void setToggles(std::vector<TrackerSettingsToggle> toggles, std::shared_ptr<SettingsService> settings);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    Q_INVOKABLE void setChecked(int row, bool checked);

private:
    std::vector<TrackerSettingsToggle> m_toggles;
    std::shared_ptr<SettingsService> m_settings;
    std::vector<QMetaObject::Connection> m_watches;
};

// The body every account screen shows: the account row, the switches and the
// library filter row under "Behavior", and Disconnect.
class TrackerAccountSettingsBody : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by an account screen")
    Q_PROPERTY(QString title READ title NOTIFY contentChanged)
    Q_PROPERTY(QString accountTitle READ accountTitle NOTIFY contentChanged)
    Q_PROPERTY(QString accountSubtitle READ accountSubtitle NOTIFY contentChanged)
    Q_PROPERTY(zorvan::TrackerSettingsToggles *toggles READ toggles CONSTANT)
    Q_PROPERTY(QString libraryFilterSubtitle READ libraryFilterSubtitle NOTIFY libraryFilterChanged)

public:
    struct Content
    {
        QString title;
        QString accountTitle;
        std::optional<QString> accountSubtitle;
        TrackerService service = TrackerService::trakt;
        std::vector<TrackerSettingsToggle> toggles;
        std::function<void()> onDisconnect;
    };

    TrackerAccountSettingsBody(TrackerScreensEnvironmentPtr environment, QObject *parent = nullptr);

    void setContent(Content content);

    QString title() const { return m_title; }
    QString accountTitle() const { return m_accountTitle; }
    QString accountSubtitle() const { return m_accountSubtitle.value_or(QString()); }
    TrackerSettingsToggles *toggles() const { return m_toggles; }
    QString libraryFilterSubtitle() const;

    void setView(QQuickItem *view) { m_view = view; }
    Q_INVOKABLE void openLibraryFilter();
    Q_INVOKABLE void disconnect();

Q_SIGNALS:
    void contentChanged();
    void libraryFilterChanged();

private:
    void watchLibraryFilter();

    TrackerScreensEnvironmentPtr m_environment;
    QPointer<QQuickItem> m_view;
    QString m_title;
    QString m_accountTitle;
    std::optional<QString> m_accountSubtitle;
    TrackerService m_service = TrackerService::trakt;
    std::function<void()> m_onDisconnect;
    TrackerSettingsToggles *m_toggles;
    std::vector<QMetaObject::Connection> m_filterWatches;
};

// What an account screen has in common: it rebuilds its body whenever the
// trackers provider changes and leaves by itself (after the current frame,
// while it is still shown) once its account is no longer connected.
class TrackerAccountScreen : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(TrackerAccountScreenState)
    QML_UNCREATABLE("made by the services screen")
    Q_PROPERTY(zorvan::TrackerAccountSettingsBody *body READ body CONSTANT)
    Q_PROPERTY(bool connected READ isConnected NOTIFY connectedChanged)
    Q_PROPERTY(QString pageTitle READ pageTitle NOTIFY connectedChanged)

public:
    ~TrackerAccountScreen() override;

    TrackerAccountSettingsBody *body() const { return m_body; }
    bool isConnected() const { return m_connected; }
    QString pageTitle() const { return m_pageTitle; }

    Q_INVOKABLE void attachView(QQuickItem *view);

Q_SIGNALS:
    void connectedChanged();

protected:
    TrackerAccountScreen(TrackerScreensEnvironmentPtr environment, QString pageTitle, QObject *parent);
    // The body's content while connected; none while not.
    virtual std::optional<TrackerAccountSettingsBody::Content> build() = 0;
    void rebuild();
    // Asks for the confirmation, then runs `disconnect` when given.
    void confirmDisconnect(QString title, QString message, std::function<void()> disconnect);

    TrackerScreensEnvironmentPtr m_environment;

private:
    void leaveSoon();

    TrackerAccountSettingsBody *m_body;
    QPointer<QQuickItem> m_view;
    QString m_pageTitle;
    bool m_connected = false;
    bool m_leaving = false;
};

// The generic account screen of MyAnimeList, AniList, Simkl and MDBList.
class TrackerSettingsScreen final : public TrackerAccountScreen
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the services screen")

public:
    TrackerSettingsScreen(TrackerScreensEnvironmentPtr environment, TrackerConfig config, QObject *parent = nullptr);

private:
    std::optional<TrackerAccountSettingsBody::Content> build() override;

    TrackerConfig m_config;
};

// Trakt's account screen, with its real-time scrobbling and watched-sync switches.
class TraktSettingsScreen final : public TrackerAccountScreen
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the services screen")

public:
    explicit TraktSettingsScreen(TrackerScreensEnvironmentPtr environment, QObject *parent = nullptr);

private:
    std::optional<TrackerAccountSettingsBody::Content> build() override;
};

} // namespace zorvan
