#pragma once

#include "app/media/media_server_client.h"
#include "app/services/servers/server_connections.h"
#include "app/utils/async/life_guard.h"
#include "app/utils/async/shared_future.h"
#include "app/utils/base_notifier.h"
#include "app/utils/clock.h"
#include "app/utils/logging/app_logger.h"

#include <QCoroTask>
#include <QHash>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace zorvan {

// Server id to online flag, a snapshot of the manager's flags.
using ServerStatusMap = QMap<QString, bool>;

// One Plex server outcome of a token refresh.
struct ConnectProgress
{
    bool online = false;
    QString serverId;
};

struct MultiServerManagerOptions
{
    // The client makers per backend, read at each connect; null or empty:
    // connects fail with a StateError.
    const ServerClientFactories *clientFactories = nullptr;
    ServerEndpointStore *endpointStore = nullptr;
    // Lists of connection types ("wifi", "ethernet", ..., the offline mode's
    // vocabulary); an empty list or "none" means no network. Null: no
    // monitoring.
    BaseNotifier<QStringList> *connectivity = nullptr;
    qint64 connectivityDebounceMs = 2000;
    // The Plex metadata language, nullopt when off or not loaded.
    std::function<std::optional<QString>()> plexLanguage;
};

// The one owner of the server clients of the running application: one active
// client per server id (several Jellyfin users of one server may be held),
// their online and credential state as a stream, health passes, reconnection,
// endpoint optimisation and exhaustion checks. All on the UI thread; results of
// asynchronous work are applied only while still current.
class MultiServerManager
{
public:
    explicit MultiServerManager(MultiServerManagerOptions options);
    ~MultiServerManager();
    MultiServerManager(const MultiServerManager &) = delete;
    MultiServerManager &operator=(const MultiServerManager &) = delete;

    // Streams (events only reach listeners attached before them).
    BaseNotifier<ServerStatusMap> &statusStream() { return m_statusStream; }
    BaseNotifier<ConnectProgress> &connectProgressStream() { return m_connectProgress; }

    // Queries.
    std::shared_ptr<MediaServerClient> getClient(const QString &serverId) const;
    std::shared_ptr<ManagedPlexClient> getPlexClient(const QString &serverId) const;
    std::shared_ptr<ManagedJellyfinClient> getJellyfinClientByCompoundId(const QString &scope) const;
    std::shared_ptr<MediaServerClient> getClientByScope(const QString &scope) const;
    std::shared_ptr<MediaServerClient> resolveDownloadClient(const QString &serverId,
                                                             const std::optional<QString> &clientScopeId) const;
    bool isServerOnline(const QString &serverId) const;
    bool isClientOnline(const QString &serverId, const std::optional<QString> &clientScopeId) const;
    QStringList onlineServerIds() const;
    QStringList offlineServerIds() const;
    ServerClientList onlineClients() const;
    QStringList serverIds() const;
    const QSet<QString> &authErrorServerIds() const { return m_authErrorServers; }
    bool isServerVisible(const QString &serverId) const;
    bool isOwnerOrAdmin(const QString &serverId) const;
    QString serverDisplayName(const QString &serverId) const;

    // The visible-server filter; nullopt: every server is visible.
    const std::optional<QSet<QString>> &visibleServerIds() const { return m_visibleServerIds; }
    void setVisibleServerIds(std::optional<QSet<QString>> ids) { m_visibleServerIds = std::move(ids); }

    // The persister of changed Jellyfin connection records.
    void setJellyfinConnectionPersister(std::function<QCoro::Task<void>(JellyfinConnection)> persister)
    {
        m_jellyfinPersister = std::move(persister);
    }

    // Health and reconnection (single-flight each).
    QCoro::Task<void> checkServerHealth();
    QCoro::Task<void> reconnectOfflineServers(bool forceRediscovery = false);
    void updateServerStatus(const QString &serverId);
    void removeServer(const QString &serverId);

    QCoro::Task<void> disconnectAllGracefully(std::chrono::milliseconds drainTimeout);
    void disconnectAll();
    QCoro::Task<void> shutdown();
    void dispose();
    void refreshPlexLanguage();

    // Plex accounts and Jellyfin users.
    QCoro::Task<QSet<QString>> refreshTokensForProfile(PlexAccountConnection connection, QString profileId);
    void markPlexConnectionAuthError(const PlexAccountConnection &connection);
    QCoro::Task<bool> addJellyfinConnection(JellyfinConnection connection);
    static bool canReuseJellyfinClient(const JellyfinConnection &next, const JellyfinConnection &held);
    void removeJellyfinConnection(const JellyfinConnection &connection);

    // A client reports that every endpoint failed; verified 5 s later.
    void onServerEndpointsExhausted(const QString &serverId);

    bool isNetworkMonitoringActive() const { return m_monitoring.has_value(); }

    static constexpr qint64 connectTimeoutMs = 6500;
    static constexpr qint64 reconnectTimeoutMs = 15000;
    static constexpr qint64 exhaustionDelayMs = 5000;

private:
    struct ServerTask
    {
        quint64 token = 0;
    };

    void applyHealth(const QString &serverId, HealthStatus status);
    void setOnline(const QString &serverId, bool online);
    void emitStatus();
    QCoro::Task<void> doCheckServerHealth();
    QCoro::Task<void> checkOne(QString serverId, std::shared_ptr<MediaServerClient> client);
    QCoro::Task<void> doReconnectOfflineServers(bool forceRediscovery);
    QCoro::Task<void> reconnectOne(QString serverId);
    QCoro::Task<void> runServerTask(QString serverId, std::function<QCoro::Task<void>()> task,
                                    std::optional<qint64> timeoutMs, QString timeoutLabel);
    QCoro::Task<void> finishServerTask(QString serverId, quint64 token, QCoro::Task<void> task);
    // `level`: how the attempt and its failure are logged (a server already
    // found offline is tried again at each of its failed requests).
    QCoro::Task<void> reconnectServer(QString serverId, PlexServer server, LogLevel level = LogLevel::info);
    QCoro::Task<void> reconnectJellyfinServer(QString serverId, std::shared_ptr<ManagedJellyfinClient> client,
                                              LogLevel level = LogLevel::info);
    QCoro::Task<std::shared_ptr<ManagedPlexClient>> createClientForServer(QString clientIdentifier, QString scope,
                                                                          PlexServer server,
                                                                          std::shared_ptr<AbortController> abort);
    std::shared_ptr<MediaServerClient> forgetServer(const QString &serverId);
    QList<std::shared_ptr<MediaServerClient>> detachAllClients();
    void closeLater(std::shared_ptr<MediaServerClient> client, std::chrono::milliseconds drain);
    std::optional<QString> currentPlexLanguageCode() const;
    const ServerClientFactories::Plex &plexFactories() const;
    void registerPlexServer(const QString &serverId, const PlexServer &server, const QString &clientIdentifier,
                            const std::optional<QString> &scope);

    // Endpoints.
    QCoro::Task<void> savePreferredEndpoint(QString serverId, QString url, PlexServer server);
    QCoro::Task<bool> promoteEndpoint(std::shared_ptr<ManagedPlexClient> client, QString url, PlexServer server);
    bool isPromotionCurrent(const std::shared_ptr<ManagedPlexClient> &client, const PlexServer &server) const;
    QCoro::Task<void> drainOptimizationStream(std::shared_ptr<ManagedPlexClient> client, PlexServer server,
                                              std::shared_ptr<PlexConnectionSearch> search);
    QCoro::Task<void> reoptimizeServer(QString reason, PlexServer server, QString serverId);
    void reoptimizeAllServers(const QString &reason);
    bool isOnRelay(const QString &serverId) const;
    void syncRelayEscape(const QString &serverId);
    void stopRelayEscape(const QString &serverId);
    QCoro::Task<void> runRelayEscape(QString serverId);
    QCoro::Task<void> verifyServerEndpointsExhausted(QString serverId);
    void onJellyfinEndpointsExhausted(const QString &serverId, const QString &scope);
    void onEndpointChanged(const QString &serverId, const QString &url);

    // Plex tokens and Jellyfin users.
    QCoro::Task<void> refreshOne(PlexServer server, QString accountId, QString clientIdentifier, QString profileId,
                                 LifeGuard::Token attachment, int run, std::shared_ptr<QSet<QString>> result);
    bool isRunCurrent(const QString &accountId, const LifeGuard::Token &attachment, int run) const;
    void markRejectedIfAuth(const QString &serverId, std::exception_ptr error);
    QCoro::Task<bool> reuseJellyfinClient(JellyfinConnection connection, std::shared_ptr<ManagedJellyfinClient> client);
    void wireJellyfinConnectionUpdates(const std::shared_ptr<ManagedJellyfinClient> &client,
                                       std::optional<QStringList> storedBaseUrls);

    // Network monitoring.
    void startNetworkMonitoring();
    void stopNetworkMonitoring();
    void onConnectivityChanged(const QStringList &types);

    MultiServerManagerOptions m_options;
    BaseNotifier<ServerStatusMap> m_statusStream;
    BaseNotifier<ConnectProgress> m_connectProgress;
    bool m_streamsClosed = false;

    // Registration order of the servers; the maps below are keyed by server id.
    QStringList m_order;
    QHash<QString, std::shared_ptr<MediaServerClient>> m_clients;
    QHash<QString, PlexServer> m_plexServers;
    QHash<QString, bool> m_online;
    QSet<QString> m_authErrorServers;
    QHash<QString, QString> m_clientIdentifiers;
    QHash<QString, QString> m_plexProfileScopes;
    QHash<QString, std::shared_ptr<ManagedJellyfinClient>> m_jellyfinClients; // by user scope
    QHash<QString, QString> m_activeJellyfinScopes;
    QHash<QString, HealthStatus> m_jellyfinHealth;
    QHash<QString, ServerTask> m_serverTasks;
    quint64 m_taskTokens = 0;
    std::optional<SharedFuture<void>> m_healthCheck;
    std::optional<SharedFuture<void>> m_reconnect;
    LifeGuard m_attachments; // superseded whenever every client is detached
    std::optional<QSet<QString>> m_visibleServerIds;
    std::function<QCoro::Task<void>(JellyfinConnection)> m_jellyfinPersister;

    QHash<QString, std::shared_ptr<ClockTimer>> m_relayEscapeTimers;
    QHash<QString, int> m_relayEscapeAttempts;
    QHash<QString, std::shared_ptr<ClockTimer>> m_exhaustionTimers;
    QSet<QString> m_exhaustionChecks;
    QHash<QString, int> m_tokenRefreshRuns;

    std::optional<NotifierSubscription> m_monitoring;
    ClockTimer m_connectivityDebounce;
    LifeGuard m_life;
};

} // namespace zorvan
