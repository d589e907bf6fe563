#pragma once

#include "app/models/plex/plex_account_models.h"
#include "app/utils/async/life_guard.h"
#include "app/utils/async/shared_future.h"
#include "app/utils/base_notifier.h"
#include "app/utils/clock.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace zorvan {

class ConnectionRegistry;
class PreferenceServices;
class ProfileConnectionRegistry;
class StorageService;
struct PlexAccountConnection;

// The Home users of every Plex account connection, by connection id.
using PlexHomeUsersByConnection = QMap<QString, QList<PlexHomeUser>>;

struct PlexHomeServiceOptions
{
    // Reads the Home users of an account token from the Plex account API.
    std::function<QCoro::Task<QList<PlexHomeUser>>(QString accountToken)> fetchUsers;
    qint64 refreshIntervalMs = 3'600'000;
};

// The Plex Home users of every Plex account connection. They are read from the
// preference store ("plex_home_users_<connection id>") at start, before any
// network call, refreshed from the account API in the background at start,
// for every account that appears and once an hour, and broadcast as a whole
// map on every change. An account connection that disappears takes its users,
// its stored users and every profile link to it along.
//
// Per connection one refresh counts at a time: a newer refresh or a removal
// voids an older fetch, and a cache write is committed whole before another
// write or a removal of the same connection goes on. Every step re-checks the
// lifecycle (superseded by dispose and clearAll) after each wait. One
// instance per context; UI thread only.
class PlexHomeService
{
public:
    using Listener = std::function<void(const PlexHomeUsersByConnection &)>;

    PlexHomeService(ConnectionRegistry &connections, ProfileConnectionRegistry &links, PreferenceServices &preferences,
                    PlexHomeServiceOptions options);
    ~PlexHomeService();
    PlexHomeService(const PlexHomeService &) = delete;
    PlexHomeService &operator=(const PlexHomeService &) = delete;

    // Loads the stored users, broadcasts them, watches the connections and
    // starts the refreshes. Concurrent calls share one start; a failed start
    // is forgotten so the next call tries again; after dispose it does nothing.
    QCoro::Task<void> start();
    bool isStarted() const { return m_started; }

    // A copy of the users by connection id.
    PlexHomeUsersByConnection current() const { return m_users; }
    // Delivers the current users first, then every broadcast, each in a later
    // turn of the event loop, until the subscription ends.
    [[nodiscard]] NotifierSubscription stream(Listener listener);

    // Re-reads the stored users of every Plex account connection after other
    // code changed the store (starting the service first); broadcasts only
    // when the users changed.
    QCoro::Task<void> reloadFromStorage();
    // Empties the users and removes every "plex_home_users_" key; the service
    // keeps running. A second call while one runs returns at once.
    QCoro::Task<void> clearAll();
    // The Home (id 0) of a connection from the users in memory; none when the
    // connection has no users.
    std::optional<PlexHome> materializePlexHome(const QString &connectionId) const;
    // The same once the service has started.
    QCoro::Task<std::optional<PlexHome>> materializePlexHomeForConnection(QString connectionId);

    // Refreshes one account's users now, or joins its running refresh; true
    // when they were stored (or were unchanged).
    QCoro::Task<bool> refreshConnection(PlexAccountConnection connection);

    // Stops for good: voids every refresh, stops the timer and the watch,
    // waits for the cache writes under way and ends the streams.
    QCoro::Task<void> dispose();

private:
    struct PendingCommit;

    bool stillValid(const LifeGuard::Token &lifecycle) const;
    QCoro::Task<void> runStart(LifeGuard::Token lifecycle);
    QCoro::Task<std::shared_ptr<StorageService>> storage();
    QCoro::Task<void> reloadStorageCacheIfNeeded();
    void refreshAll();
    QCoro::Task<void> doRefreshAll(LifeGuard::Token lifecycle);
    SharedFuture<bool> startRefresh(const PlexAccountConnection &connection);
    void scheduleBackgroundRefresh(const PlexAccountConnection &connection);
    QCoro::Task<bool> fetchAndCache(PlexAccountConnection connection, quint64 sequence, LifeGuard::Token lifecycle,
                                    SharedFuture<bool> inFlight);
    QCoro::Task<void> completeRefresh(QString connectionId, PlexAccountConnection connection, quint64 sequence,
                                      LifeGuard::Token lifecycle, Promise<bool> promise);
    QCoro::Task<void> saveCache(QString connectionId, QList<PlexHomeUser> users);
    QCoro::Task<void> awaitPendingCommit(const QString &connectionId);
    QCoro::Task<void> awaitAllPendingCommits();
    std::optional<QList<PlexHomeUser>> decodeCache(const QString &connectionId,
                                                   const std::optional<QString> &text) const;
    void onConnectionsChanged(const QList<PlexAccountConnection> &accounts);
    QCoro::Task<void> processConnectionsChange(QList<PlexAccountConnection> accounts);
    void emitUsers();

    ConnectionRegistry *m_connections;
    ProfileConnectionRegistry *m_links;
    PreferenceServices *m_preferences;
    PlexHomeServiceOptions m_options;

    PlexHomeUsersByConnection m_users;
    QHash<QString, QString> m_cachedText;
    // Per connection, the last stored text decoded and its users: the same
    // text is not decoded twice.
    mutable QHash<QString, std::pair<QString, QList<PlexHomeUser>>> m_decoded;
    QSet<QString> m_knownAccountIds;
    QHash<QString, quint64> m_refreshSequence;
    QHash<QString, SharedFuture<bool>> m_inFlight;
    QHash<QString, SharedFuture<void>> m_pendingCommits;
    BaseNotifier<PlexHomeUsersByConnection> m_broadcast;
    bool m_broadcastClosed = false;
    NotifierSubscription m_connectionsWatch;
    ClockTimer m_refreshTimer;
    std::optional<SharedFuture<void>> m_startFuture;
    bool m_started = false;
    LifeGuard m_lifecycle; // superseded by dispose and clearAll
    bool m_disposed = false;
    bool m_clearing = false;
    bool m_storageReloadNeeded = false;
    // Ends the work of coroutines still running when the service is destroyed.
    LifeGuard m_life;
};

} // namespace zorvan
