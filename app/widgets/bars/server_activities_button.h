#pragma once

#include "app/models/plex/plex_response_models.h"
#include "app/services/servers/multi_server_provider.h"
#include "app/utils/async/abort_controller.h"
#include "app/utils/async/life_guard.h"
#include "app/utils/clock.h"
#include "app/widgets/keyed_list_model.h"

#include <QCoroTask>
#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>

namespace zorvan {

class PlexClient;

// The servers an activities panel asks: the ids in display order and each
// one's Plex client (null for a server without one).
struct ActivityServers
{
    std::function<QStringList()> serverIds;
    std::function<std::shared_ptr<PlexClient>(const QString &serverId)> clientFor;
};

// The state of the app bar's server activities button: the panel of the
// online Plex servers' background activities under it, loaded when it opens
// and again 3 seconds after each completed load while it stays open, and the
// cancelling of an activity. Every load carries a generation and a
// cancellation handle, so closing the panel or a newer load drops a load
// still running. UI thread only.
class ServerActivitiesButtonState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool panelOpen READ panelOpen NOTIFY panelOpenChanged)
    // "loading", "loaded" or "error".
    Q_PROPERTY(PanelState panelState READ panelState NOTIFY panelStateChanged)
    // One entry per server that yielded a result, in server order: a map of
    // "serverId", "serverName" and "activities" (maps of "uuid", "title",
    // "subtitle" (absent when none), "progress" and "cancellable"), keyed by
    // its server.
    Q_PROPERTY(zorvan::KeyedListModel *activities READ activityModel CONSTANT)
    // Some server has at least one activity.
    Q_PROPERTY(bool hasTasks READ hasTasks NOTIFY activitiesChanged)
public:
    enum class PanelState { loading, loaded, error };
    Q_ENUM(PanelState)

    // Loads the servers' results; it may give up once `abort` fires (failing
    // with the cancelled MediaServerHttpException).
    using Loader = std::function<QCoro::Task<QVariantList>(std::shared_ptr<AbortController> abort)>;
    // Asks the server to cancel one activity.
    using Canceller = std::function<QCoro::Task<void>(QString serverId, QString uuid)>;

    static constexpr qint64 pollIntervalMs = 3'000;

    explicit ServerActivitiesButtonState(QObject *parent = nullptr);
    ~ServerActivitiesButtonState() override;

    void setLoader(Loader loader) { m_loader = std::move(loader); }
    void setCanceller(Canceller canceller) { m_canceller = std::move(canceller); }
    // Loads from and cancels on the provider's online, visible Plex servers.
    Q_INVOKABLE void useServers(zorvan::MultiServerProvider *provider);

    bool panelOpen() const { return m_panelOpen; }
    PanelState panelState() const { return m_panelState; }
    const QVariantList &activities() const { return m_activities; }
    KeyedListModel *activityModel() const { return m_activityModel; }
    bool hasTasks() const;
    quint64 loadGeneration() const { return m_life.generation(); }

    // Opens the panel (loading from scratch) or closes it.
    Q_INVOKABLE void togglePanel();
    // The button left the tree: the panel goes with it.
    Q_INVOKABLE void deactivate() { removeOverlay(); }
    // Closes the panel: no more polls, the running load is cancelled and its
    // late result ignored.
    Q_INVOKABLE void removeOverlay();
    // The close button of a cancellable activity: asks its server, then
    // reloads the open panel from "Loading...". A failure changes nothing.
    Q_INVOKABLE void cancelActivity(const QString &serverId, const QString &uuid);
    QCoro::Task<void> runCancelActivity(QString serverId, QString uuid);

    // One server's entry of `activities`.
    static QVariantMap serverResult(const QString &serverId, const QString &serverName,
                                    const QList<PlexActivity> &activities);
    // The provider's online, visible servers.
    static ActivityServers providerServers(MultiServerProvider &provider);
    // Every server at once, joined before the panel changes: a server without
    // a Plex client yields nothing, one whose activities cannot be read an
    // empty group (the client answers an empty list).
    static Loader serversLoader(ActivityServers servers);
    static Canceller serversCanceller(ActivityServers servers);

Q_SIGNALS:
    void panelOpenChanged();
    // Only when the panel's state moved.
    void panelStateChanged();
    void activitiesChanged();

private:
    void startRefresh(bool silent);
    QCoro::Task<void> runRefresh(std::shared_ptr<AbortController> controller, LifeGuard::Token load, bool silent);
    void schedulePoll(const LifeGuard::Token &load);
    // The load is the newest one and the panel is open.
    bool isCurrentLoad(const LifeGuard::Token &load) const;
    bool ownsLoad(const LifeGuard::Token &load, const std::shared_ptr<AbortController> &controller) const;
    void setPanelData(PanelState state, QVariantList results);
    QVariantList activityRows() const { return m_activities; }

    Loader m_loader;
    Canceller m_canceller;
    bool m_panelOpen = false;
    PanelState m_panelState = PanelState::loading;
    QVariantList m_activities;
    ClockTimer m_pollTimer;
    std::shared_ptr<AbortController> m_runningLoad;
    // A newer load, or closing the panel, supersedes the running one.
    LifeGuard m_life;
    KeyedListModel *m_activityModel = nullptr;
};

} // namespace zorvan
