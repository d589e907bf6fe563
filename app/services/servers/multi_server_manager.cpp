/*
 * Holds the live clients of the Plex, Jellyfin and Emby servers, with one active client per server
 * id, and tracks which servers are reachable. Connects put clients into the maps; health probes
 * feed applyHealth, which updates the flags and sends a status snapshot; lost servers come back
 * through runServerTask, which lets one task run per server. Nearly all work is in coroutines, and
 * the maps can change at each co_await. Code that resumes therefore checks that the manager is
 * alive and that the server, client or run it started with is still the current one before it
 * writes. Detaching empties the maps first and closes the clients afterwards.
 */
#include "app/services/servers/multi_server_manager.h"

#include "app/exceptions/media_server_exceptions.h"
#include "app/services/servers/connectivity_monitor.h"
#include "app/services/services_log.h"
#include "app/utils/async/named_timeout.h"
#include "app/utils/async/next_turn.h"
#include "app/utils/async/task_helpers.h"
#include "app/utils/errors.h"
#include "app/utils/http/active_client_scope.h"
#include "app/utils/logging/app_logger.h"

#include <QElapsedTimer>

#include <algorithm>

namespace zorvan {

using namespace std::chrono_literals;

namespace {

AppLogger multiServerManagerLog()
{
    return appLogger(lcServers());
}

QString dialectName(MediaBrowserDialect dialect)
{
    return dialect == MediaBrowserDialect::emby ? QStringLiteral("Emby") : QStringLiteral("Jellyfin");
}

// Tells a rejected token from an unreachable server: 401 and 403 count as rejection, while a
// timeout or another kind of error leaves the answer false.
bool isAuthFailure(std::exception_ptr error)
{
    bool auth = false;
    visitError<MediaServerHttpException>(
            error, [&](const MediaServerHttpException &e) { auth = e.statusCode() == 401 || e.statusCode() == 403; });
    return auth;
}

// Closes a client that the caller may drop meanwhile: the close holds it to its end.
QCoro::Task<void> closeHeld(std::shared_ptr<MediaServerClient> client, std::chrono::milliseconds drain)
{
    co_await client->closeGracefully(drain);
}

QSet<QString> asSet(const QStringList &list)
{
    return QSet<QString>(list.begin(), list.end());
}

} // namespace

MultiServerManager::MultiServerManager(MultiServerManagerOptions options) : m_options(std::move(options)) {}

MultiServerManager::~MultiServerManager()
{
    // Ended first, so that coroutines and callbacks still holding a token find it dead when they
    // resume and leave the members alone.
    m_life.end();
    stopNetworkMonitoring();
}

// ---- queries

std::shared_ptr<MediaServerClient> MultiServerManager::getClient(const QString &serverId) const
{
    return m_clients.value(serverId);
}

std::shared_ptr<ManagedPlexClient> MultiServerManager::getPlexClient(const QString &serverId) const
{
    // Null both for an unknown server and for one whose active client is not a Plex client.
    return std::dynamic_pointer_cast<ManagedPlexClient>(getClient(serverId));
}

std::shared_ptr<ManagedJellyfinClient> MultiServerManager::getJellyfinClientByCompoundId(const QString &scope) const
{
    return m_jellyfinClients.value(scope);
}

std::shared_ptr<MediaServerClient> MultiServerManager::getClientByScope(const QString &scope) const
{
    // Jellyfin and Emby clients are keyed by scope, one per user connection, so this also finds a
    // user who is not the active one on the server.
    if (auto jellyfin = m_jellyfinClients.value(scope))
        return jellyfin;
    const auto server = PlexProfileScopeId::publicServerId(scope);
    // Plex keeps one client per server, so a scope resolves just while it is the profile recorded
    // for that server. A scope of an earlier profile gives nullptr.
    if (!server || m_plexProfileScopes.value(*server) != scope)
        return nullptr;
    const auto plex = getPlexClient(*server);
    // The client is asked as well, because the recorded scope and the client's own can differ, for
    // instance while a new client for another profile is still connecting.
    return plex && plex->profileScope() == scope ? plex : nullptr;
}

std::shared_ptr<MediaServerClient>
MultiServerManager::resolveDownloadClient(const QString &serverId, const std::optional<QString> &clientScopeId) const
{
    // Visibility is checked before the scope, so a scope id cannot reach a hidden server.
    if (!isServerVisible(serverId))
        return nullptr;
    if (!clientScopeId || clientScopeId->isEmpty())
        return getClient(serverId);
    auto client = getClientByScope(*clientScopeId);
    // A scope that belongs to another server gives nullptr rather than falling back to the active
    // client, which could be signed in as a different user.
    return client && client->serverId() == serverId ? client : nullptr;
}

bool MultiServerManager::isServerOnline(const QString &serverId) const
{
    return m_online.value(serverId, false);
}

bool MultiServerManager::isClientOnline(const QString &serverId, const std::optional<QString> &clientScopeId) const
{
    if (!clientScopeId || clientScopeId->isEmpty())
        return isServerOnline(serverId);
    const auto client = getClientByScope(*clientScopeId);
    if (!client || client->serverId() != serverId)
        return false;
    // Several users can hold clients on one Jellyfin server, while m_online describes the active
    // one. Each scope therefore has its own health entry, and a scope not probed yet counts as
    // offline.
    if (std::dynamic_pointer_cast<ManagedJellyfinClient>(client))
        return m_jellyfinHealth.value(*clientScopeId, HealthStatus::offline) == HealthStatus::online;
    return isServerOnline(serverId);
}

QStringList MultiServerManager::onlineServerIds() const
{
    QStringList out;
    // Walking m_order gives the ids in the order the servers were first registered.
    for (const QString &id : m_order) {
        if (m_online.value(id, false))
            out << id;
    }
    return out;
}

QStringList MultiServerManager::offlineServerIds() const
{
    QStringList out;
    for (const QString &id : m_order) {
        // A server needs a recorded status to count as offline. One that is registered but has no
        // result yet is in neither list, so a reconnection pass leaves it to the connect that is
        // under way.
        if (m_online.contains(id) && !m_online.value(id))
            out << id;
    }
    return out;
}

ServerClientList MultiServerManager::onlineClients() const
{
    ServerClientList out;
    for (const QString &id : onlineServerIds()) {
        // An id can be online with no client behind it, as updateServerStatus accepts any id; such
        // an entry is left out.
        if (auto client = m_clients.value(id))
            out.append({id, client});
    }
    return out;
}

QStringList MultiServerManager::serverIds() const
{
    QStringList out;
    for (const QString &id : m_order) {
        // A known server without a client, such as a Plex server whose connect failed, is skipped
        // here, so the health pass has nothing to probe for it.
        if (m_clients.contains(id))
            out << id;
    }
    return out;
}

bool MultiServerManager::isServerVisible(const QString &serverId) const
{
    // No set at all means every server is visible; an empty set hides them all.
    return !m_visibleServerIds || m_visibleServerIds->contains(serverId);
}

bool MultiServerManager::isOwnerOrAdmin(const QString &serverId) const
{
    const auto client = getClient(serverId);
    if (!client)
        return false;
    if (const auto jellyfin = std::dynamic_pointer_cast<ManagedJellyfinClient>(client))
        return jellyfin->connection().isAdministrator;
    // Plex rights come from the account's server record, not from the client, so a client without
    // a record gives false.
    return m_plexServers.contains(serverId) && m_plexServers.value(serverId).owned;
}

QString MultiServerManager::serverDisplayName(const QString &serverId) const
{
    // The name falls back from the client to the Plex record and then to the id itself, so a Plex
    // server that could not be connected still shows its name.
    if (const auto client = getClient(serverId))
        return client->serverName();
    if (m_plexServers.contains(serverId))
        return m_plexServers.value(serverId).name;
    return serverId;
}

// ---- flags and status

void MultiServerManager::setOnline(const QString &serverId, bool online)
{
    // Changes the flag without telling listeners. Callers that update several servers can then
    // send one snapshot at the end with emitStatus.
    if (!m_order.contains(serverId))
        m_order << serverId;
    m_online.insert(serverId, online);
}

// The single place where a probe result becomes server state. Both flags are written before
// listeners are told, so a listener that asks back sees the new state.
void MultiServerManager::applyHealth(const QString &serverId, HealthStatus status)
{
    const bool online = status == HealthStatus::online;
    const bool authError = status == HealthStatus::authError;
    // Kept as an optional so that a first result differs from a change: for a server with no
    // status yet, even "offline" is news and gets sent.
    const std::optional<bool> wasOnline =
            m_online.contains(serverId) ? std::optional<bool>(m_online.value(serverId)) : std::nullopt;
    const bool wasRejected = m_authErrorServers.contains(serverId);
    setOnline(serverId, online);
    if (authError)
        m_authErrorServers.insert(serverId);
    else
        m_authErrorServers.remove(serverId);
    // The rejection mark is compared too. Going from offline to authError leaves online at false
    // in both cases, but listeners still need to hear that the token was refused.
    if (wasOnline == online && wasRejected == authError)
        return;
    emitStatus();
    if (authError)
        multiServerManagerLog().warning(
                QStringLiteral("Server %1 auth rejected — token expired or revoked").arg(serverId));
    else
        multiServerManagerLog().debug(
                QStringLiteral("Server %1 status changed to: %2")
                        .arg(serverId, online ? QStringLiteral("true") : QStringLiteral("false")));
}

void MultiServerManager::emitStatus()
{
    // Once the manager is shut down, late probe results may still arrive; they must not reach the
    // closed stream.
    if (m_streamsClosed)
        return;
    ServerStatusMap snapshot;
    for (const QString &id : m_order) {
        if (m_online.contains(id))
            snapshot.insert(id, m_online.value(id));
    }
    m_statusStream.notify(snapshot);
}

void MultiServerManager::updateServerStatus(const QString &serverId)
{
    // Going through applyHealth also clears an earlier authentication mark, which setting the
    // online flag alone would leave behind.
    applyHealth(serverId, HealthStatus::online);
}

// ---- health pass

QCoro::Task<void> MultiServerManager::checkServerHealth()
{
    // Callers that arrive while a pass is running join it instead of probing every server a second
    // time.
    if (!m_healthCheck) {
        const SharedFuture<void> pass = share(doCheckServerHealth());
        m_healthCheck = pass;
    }
    // A copy of the future, because the pass resets m_healthCheck when it ends, while callers may
    // still be waiting on it.
    const SharedFuture<void> running = *m_healthCheck;
    co_await running;
}

QCoro::Task<void> MultiServerManager::doCheckServerHealth()
{
    const LifeGuard::Token life = m_life.token();
    // QCoro tasks start running as soon as they are called. Yielding first lets checkServerHealth
    // store the future before this body can reach its reset; otherwise a pass that never had to
    // wait would reset too early, and its finished future would stay stored and block later
    // passes.
    co_await NextTurn{};
    multiServerManagerLog().info(QStringLiteral("Checking health for %1 servers").arg(m_clients.size()));
    std::vector<QCoro::Task<void>> checks;
    // Each probe starts when checkOne is called, so they run side by side and a slow server does
    // not hold up the start of the others.
    for (const QString &id : serverIds())
        checks.push_back(checkOne(id, m_clients.value(id)));
    co_await awaitAll(std::move(checks));
    if (life.alive())
        m_healthCheck.reset();
}

QCoro::Task<void> MultiServerManager::checkOne(QString serverId, std::shared_ptr<MediaServerClient> client)
{
    const LifeGuard::Token life = m_life.token();
    const auto jellyfin = std::dynamic_pointer_cast<ManagedJellyfinClient>(client);
    // Read before the probe, so the result is filed under the connection that was actually asked.
    const QString scope = jellyfin ? jellyfin->connection().id : QString();
    const HealthStatus status = co_await life.guard(client->checkHealth());
    if (jellyfin) {
        m_jellyfinHealth.insert(scope, status);
        // The scope's own health has been recorded by now, but the server's flag follows the
        // active user alone. If another user became active during the probe, this result must not
        // overwrite that user's status.
        if (m_activeJellyfinScopes.value(serverId) != scope) {
            multiServerManagerLog().debug(QStringLiteral("Ignoring stale Jellyfin health result for ")
                                          + client->serverName());
            co_return;
        }
    } else if (m_clients.value(serverId) != client) {
        co_return; // replaced while probing
    }
    applyHealth(serverId, status);
    if (status != HealthStatus::online)
        multiServerManagerLog().warning(
                QStringLiteral("Server %1 health check failed: %2").arg(serverId, enumName(status)));
}

// ---- reconnection

QCoro::Task<void> MultiServerManager::reconnectOfflineServers(bool forceRediscovery)
{
    // A call that joins a running pass takes it as it is: its own forceRediscovery has no effect
    // on that pass.
    if (!m_reconnect) {
        const SharedFuture<void> pass = share(doReconnectOfflineServers(forceRediscovery));
        m_reconnect = pass;
    }
    const SharedFuture<void> running = *m_reconnect;
    co_await running;
}

QCoro::Task<void> MultiServerManager::doReconnectOfflineServers(bool forceRediscovery)
{
    const LifeGuard::Token life = m_life.token();
    // Yields for the same reason as in doCheckServerHealth: m_reconnect must be stored before this
    // body can reset it.
    co_await NextTurn{};
    const QStringList ids = offlineServerIds();
    if (!ids.isEmpty()) {
        multiServerManagerLog().info(QStringLiteral("Attempting reconnection for %1 offline servers").arg(ids.size()));
        multiServerManagerLog().info(QStringLiteral("Reconnecting %1 offline server(s)").arg(ids.size()));
        // Clearing the stored endpoints makes the following searches start without a remembered
        // address. The clears are awaited first because createClientForServer reads the store at
        // its start.
        if (forceRediscovery && m_options.endpointStore) {
            std::vector<QCoro::Task<void>> clears;
            for (const QString &id : ids)
                clears.push_back(m_options.endpointStore->clear(id));
            co_await awaitAll(std::move(clears));
        }
        if (life.alive()) {
            std::vector<QCoro::Task<void>> reconnects;
            for (const QString &id : ids)
                reconnects.push_back(reconnectOne(id));
            co_await awaitAll(std::move(reconnects));
        }
    }
    if (life.alive())
        m_reconnect.reset();
}

QCoro::Task<void> MultiServerManager::reconnectOne(QString serverId)
{
    // A Plex server is reconnected by building a new client from its record. A Jellyfin or Emby
    // server keeps its client, which is just probed again.
    if (m_plexServers.contains(serverId)) {
        const PlexServer server = m_plexServers.value(serverId);
        auto task = [this, serverId, server]() { return reconnectServer(serverId, server); };
        co_await runServerTask(serverId, task, reconnectTimeoutMs, QStringLiteral("Reconnection"));
        co_return;
    }
    const auto jellyfin = m_jellyfinClients.value(m_activeJellyfinScopes.value(serverId));
    // Without an active scope or a client for it there is nothing to probe.
    if (!m_activeJellyfinScopes.contains(serverId) || !jellyfin)
        co_return;
    auto task = [this, serverId, jellyfin]() { return reconnectJellyfinServer(serverId, jellyfin); };
    co_await runServerTask(serverId, task, reconnectTimeoutMs, QStringLiteral("Jellyfin reconnection"));
}

QCoro::Task<void> MultiServerManager::runServerTask(QString serverId, std::function<QCoro::Task<void>()> task,
                                                    std::optional<qint64> timeoutMs, QString timeoutLabel)
{
    // One task per server: a second request returns at once, without waiting for the running task
    // or queueing behind it. Two reconnects for one server would otherwise compete to replace its
    // client.
    if (m_serverTasks.contains(serverId))
        co_return;
    // The number tells this run from a later one for the same server, which can be registered
    // after detachAllClients has cleared m_serverTasks.
    const quint64 token = ++m_taskTokens;
    QCoro::Task<void> done = finishServerTask(serverId, token, task());
    // The task runs as soon as it is created and may already be done, with finishServerTask having
    // found no entry to remove. Registering it now would leave an entry that nobody takes out, and
    // the server would refuse further tasks.
    if (done.isReady())
        co_return; // finished before it could be registered
    m_serverTasks.insert(serverId, ServerTask{token});
    if (!timeoutMs) {
        co_await std::move(done);
        co_return;
    }
    try {
        co_await namedTimeout(std::move(done), *timeoutMs, timeoutLabel);
    } catch (const TimeoutException &) {
        // The timeout ends the wait, not the bookkeeping. The entry stays until finishServerTask
        // sees the task end, so a server whose attempt overran accepts no new task before then.
        multiServerManagerLog().warning(QStringLiteral("%1 timed out for %2").arg(timeoutLabel, serverId));
    }
}

QCoro::Task<void> MultiServerManager::finishServerTask(QString serverId, quint64 token, QCoro::Task<void> task)
{
    const LifeGuard::Token life = m_life.token();
    try {
        // Errors stop here with a log line, so a failed task still reaches the clean-up below and
        // runServerTask never has to handle them.
        co_await std::move(task);
    } catch (...) {
        multiServerManagerLog().warning(QStringLiteral("Server task failed for ") + serverId,
                                        errorText(std::current_exception()));
    }
    if (!life.alive())
        co_return;
    // Removes the entry just when it still carries this run's number; an older run ending late
    // must not free the slot of its successor.
    if (const auto it = m_serverTasks.constFind(serverId); it != m_serverTasks.constEnd() && it->token == token)
        m_serverTasks.remove(serverId);
}

QCoro::Task<void> MultiServerManager::reconnectServer(QString serverId, PlexServer server, LogLevel level)
{
    const LifeGuard::Token life = m_life.token();
    const std::optional<QString> identifier =
            m_clientIdentifiers.contains(serverId) ? std::optional(m_clientIdentifiers.value(serverId)) : std::nullopt;
    // Both the client identifier and the profile scope are left by registerPlexServer. A server
    // known just from markPlexConnectionAuthError may have no scope, and is then left offline
    // until a token refresh supplies one.
    if (!identifier) {
        multiServerManagerLog().warning(
                QStringLiteral("Cannot reconnect %1: no client identifier cached").arg(server.name));
        co_return;
    }
    const std::optional<QString> scope =
            m_plexProfileScopes.contains(serverId) ? std::optional(m_plexProfileScopes.value(serverId)) : std::nullopt;
    if (!scope) {
        multiServerManagerLog().warning(
                QStringLiteral("Cannot reconnect %1: no Plex profile scope cached").arg(server.name));
        co_return;
    }
    multiServerManagerLog().log(level, QStringLiteral("Attempting reconnection for ") + server.name);
    try {
        // No abort controller is passed, so this connect runs to its own end even if the wait in
        // reconnectOne times out.
        auto client = co_await life.guard(createClientForServer(*identifier, *scope, server, nullptr));
        // During the connect the server may have been removed, given a new token or moved to
        // another profile. The client was built from the old values, so all four captured facts
        // must still match before it may replace the current one.
        const bool current = m_plexServers.contains(serverId) && m_plexServers.value(serverId) == server
                && m_clientIdentifiers.value(serverId) == *identifier && m_plexProfileScopes.value(serverId) == *scope;
        if (!current) {
            closeLater(client, 2s);
            multiServerManagerLog().info(QStringLiteral("Ignoring stale reconnection result for ") + server.name);
            co_return;
        }
        // The old client gets two seconds to drain, so requests in flight can finish while new
        // ones go to its successor.
        if (auto previous = m_clients.value(serverId); previous && previous != client)
            closeLater(previous, 2s);
        m_clients.insert(serverId, client);
        // Needs the new client in m_clients already, since isOnRelay looks at that client's
        // address.
        syncRelayEscape(serverId);
        updateServerStatus(serverId);
        multiServerManagerLog().info(QStringLiteral("Successfully reconnected to ") + server.name);
    } catch (...) {
        // A failure leaves the status as it was, so the server stays in offlineServerIds and the
        // next pass tries it again.
        multiServerManagerLog().debug(
                QStringLiteral("Reconnection failed for %1: %2").arg(server.name, errorText(std::current_exception())));
    }
}

// Builds no new client: it probes the one already held and applies the result. The level lets
// repeated rounds for a server that stays offline log more quietly.
QCoro::Task<void> MultiServerManager::reconnectJellyfinServer(QString serverId,
                                                              std::shared_ptr<ManagedJellyfinClient> client,
                                                              LogLevel level)
{
    const LifeGuard::Token life = m_life.token();
    const QString name = client->serverName();
    multiServerManagerLog().log(level,
                                QStringLiteral("Attempting reconnection for %1 server %2")
                                        .arg(dialectName(client->connection().dialect), name));
    try {
        const QString scope = client->connection().id;
        const HealthStatus status = co_await life.guard(client->checkHealth());
        m_jellyfinHealth.insert(scope, status);
        if (m_activeJellyfinScopes.value(serverId) != scope) {
            multiServerManagerLog().debug(QStringLiteral("Ignoring stale Jellyfin reconnection result for ") + name);
            co_return;
        }
        applyHealth(serverId, status);
        if (status == HealthStatus::online)
            multiServerManagerLog().info(QStringLiteral("Successfully reconnected to ") + name);
        else
            multiServerManagerLog().log(
                    level, QStringLiteral("Reconnection probe for %1 returned %2").arg(name, enumName(status)));
    } catch (...) {
        multiServerManagerLog().log(
                level, QStringLiteral("Reconnection failed for %1: %2").arg(name, errorText(std::current_exception())));
    }
}

// ---- connecting a Plex server

QCoro::Task<std::shared_ptr<ManagedPlexClient>>
MultiServerManager::createClientForServer(QString clientIdentifier, QString scope, PlexServer server,
                                          std::shared_ptr<AbortController> abort)
{
    // Takes the first connection that works, builds the client on it and returns, while the same
    // search goes on in the background for a better address. The caller has to put the client into
    // m_clients and to check that it is still wanted.
    const LifeGuard::Token life = m_life.token();
    QElapsedTimer stopwatch;
    stopwatch.start();
    const QString serverId = server.clientIdentifier;
    // A copy, so the makers stay the same across the waits below even if others are registered
    // meanwhile.
    const ServerClientFactories::Plex factories = plexFactories();
    std::optional<QString> stored;
    if (m_options.endpointStore)
        stored = co_await m_options.endpointStore->read(serverId);
    // On the heap and shared with the callback, because the search outlives this coroutine and may
    // still report afterwards. It stays empty if nothing is known by the time the request is
    // built.
    auto transcoder = std::make_shared<std::optional<bool>>();
    const std::shared_ptr<PlexConnectionSearch> search = factories.connectionSearch(PlexConnectionSearchRequest{
            .server = server,
            .clientIdentifier = clientIdentifier,
            .storedEndpoint = stored,
            .onTranscoderCapability = [transcoder](bool capable) { *transcoder = capable; }});
    QMetaObject::Connection cancelOnAbort;
    if (abort) {
        // An abort that came before the connection below was made sends no further signal, so it
        // has to be checked for directly.
        if (abort->isAborted())
            search->cancel();
        cancelOnAbort = QObject::connect(abort.get(), &AbortController::aborted, [search] { search->cancel(); });
    }
    const auto first = co_await search->next();
    // The search ended without a result. The throw reaches the caller, which decides whether the
    // server is marked offline.
    if (!first) {
        search->cancel();
        throw MediaServerException(QStringLiteral("No working connection found"));
    }
    const qint64 firstMs = stopwatch.elapsed();
    // The wait for a connection can outlast the manager or the caller's patience, so both are
    // checked before a client is built.
    if (!life.alive() || (abort && abort->isAborted())) {
        search->cancel();
        throw MediaServerHttpException::cancelled();
    }
    const QString uri = first->uri;
    PlexClientRequest request{.serverId = serverId,
                              .profileScope = scope,
                              .serverName = server.name,
                              .baseUrl = uri,
                              .endpoints = server.prioritizedEndpointUrls(uri),
                              .clientIdentifier = clientIdentifier,
                              .accessToken = server.accessToken,
                              .languageCode = currentPlexLanguageCode(),
                              .transcoderCapability = *transcoder};
    // The client is shared and can outlive the manager, for example while it drains. Its callbacks
    // therefore carry a life token and check it before they use `this`.
    request.onEndpointChanged = [this, life, serverId](QString url) {
        if (life.alive())
            onEndpointChanged(serverId, url);
    };
    request.onAllEndpointsExhausted = [this, life, serverId]() {
        if (life.alive())
            onServerEndpointsExhausted(serverId);
    };
    std::shared_ptr<ManagedPlexClient> client = co_await factories.client(std::move(request));
    if (!life.alive() || (abort && abort->isAborted())) {
        // The caller gave up on this connect: the late client serves nobody.
        search->cancel();
        closeLater(client, 0ms);
        throw MediaServerHttpException::cancelled();
    }
    // From here on the search belongs to the background optimization, and an abort by the caller
    // must no longer cancel it.
    QObject::disconnect(cancelOnAbort);
    co_await savePreferredEndpoint(serverId, uri, server);
    if (!life.alive()) {
        search->cancel();
        throw MediaServerHttpException::cancelled();
    }
    multiServerManagerLog().info(
            QStringLiteral("Connected %1 (uri: %2, hadCachedEndpoint: %3, firstConnectionMs: %4, totalMs: %5)")
                    .arg(server.name, uri, stored ? QStringLiteral("true") : QStringLiteral("false"))
                    .arg(firstMs)
                    .arg(stopwatch.elapsed()));
    // Started after the first address is saved, so that a better one found later overwrites it and
    // not the other way round.
    runDetached(drainOptimizationStream(client, server, search),
                QStringLiteral("Background connection optimization failed for ") + server.name);
    co_return client;
}

void MultiServerManager::onEndpointChanged(const QString &serverId, const QString &url)
{
    // A server that has been forgotten gives an empty record here.
    const PlexServer server = m_plexServers.value(serverId);
    multiServerManagerLog().info(QStringLiteral("Endpoint changed for %1 after failover: %2").arg(server.name, url));
    runDetached(savePreferredEndpoint(serverId, url, server), QStringLiteral("Failed to save endpoint"));
    // A failover can move the client onto a relay or off it, so the escape timer is started or
    // stopped to match.
    syncRelayEscape(serverId);
}

// ---- forgetting and detaching

std::shared_ptr<MediaServerClient> MultiServerManager::forgetServer(const QString &serverId)
{
    // Drops what is known under the server id and hands back the active client without closing it.
    // The per-user maps, m_jellyfinClients and m_jellyfinHealth, are not touched; callers clear
    // those and close the clients.
    m_exhaustionTimers.remove(serverId);
    stopRelayEscape(serverId);
    auto removed = m_clients.take(serverId);
    m_activeJellyfinScopes.remove(serverId);
    m_plexServers.remove(serverId);
    m_clientIdentifiers.remove(serverId);
    m_plexProfileScopes.remove(serverId);
    m_online.remove(serverId);
    m_authErrorServers.remove(serverId);
    m_order.removeAll(serverId);
    return removed;
}

void MultiServerManager::removeServer(const QString &serverId)
{
    QStringList scopes;
    // One Jellyfin server can have a client for each of several users. Their scopes are collected
    // first, because taking entries out during the loop would invalidate the iterator.
    for (auto it = m_jellyfinClients.cbegin(); it != m_jellyfinClients.cend(); ++it) {
        if (it.value()->connection().serverMachineId == serverId)
            scopes << it.key();
    }
    auto forgotten = forgetServer(serverId);
    if (!scopes.isEmpty()) {
        QList<std::shared_ptr<MediaServerClient>> closed;
        for (const QString &scope : scopes) {
            auto client = m_jellyfinClients.take(scope);
            m_jellyfinHealth.remove(scope);
            // Keeps a client that is stored under two scopes from being closed twice.
            if (client && !closed.contains(client)) {
                closed << client;
                closeLater(client, 2s);
            }
        }
    } else if (forgotten) {
        closeLater(forgotten, 2s);
    }
    emitStatus();
    multiServerManagerLog().info(QStringLiteral("Removed server: ") + serverId);
}

QList<std::shared_ptr<MediaServerClient>> MultiServerManager::detachAllClients()
{
    // Ends the current attachment, so token refreshes still under way find themselves outdated.
    // Clearing the run numbers alone would not do: counting starts again at 1, and an old run 1
    // would match a new run 1.
    m_attachments.supersede();
    m_tokenRefreshRuns.clear();
    stopNetworkMonitoring();
    m_exhaustionTimers.clear();
    m_relayEscapeTimers.clear();
    m_relayEscapeAttempts.clear();
    m_healthCheck.reset();
    m_reconnect.reset();
    QList<std::shared_ptr<MediaServerClient>> clients;
    // An active Jellyfin client sits in both maps and an inactive one just in the second, so both
    // are walked and duplicates are skipped.
    for (const auto &client : std::as_const(m_clients)) {
        if (!clients.contains(client))
            clients << client;
    }
    for (const auto &client : std::as_const(m_jellyfinClients)) {
        if (!clients.contains(client))
            clients << client;
    }
    m_clients.clear();
    m_jellyfinClients.clear();
    m_activeJellyfinScopes.clear();
    m_jellyfinHealth.clear();
    m_plexServers.clear();
    m_online.clear();
    m_authErrorServers.clear();
    m_clientIdentifiers.clear();
    m_plexProfileScopes.clear();
    // Running tasks are not stopped by this. They finish later, and their run numbers keep them
    // from removing entries made since.
    m_serverTasks.clear();
    m_order.clear();
    if (!m_streamsClosed)
        m_statusStream.notify(ServerStatusMap{});
    // The clients come back still open; closing them is up to the caller.
    return clients;
}

void MultiServerManager::closeLater(std::shared_ptr<MediaServerClient> client, std::chrono::milliseconds drain)
{
    // Null is accepted, so callers can pass the result of a map lookup or take directly.
    if (client)
        runDetached(closeHeld(std::move(client), drain), QStringLiteral("Closing a server client failed"));
}

QCoro::Task<void> MultiServerManager::disconnectAllGracefully(std::chrono::milliseconds drainTimeout)
{
    multiServerManagerLog().info(QStringLiteral("Gracefully disconnecting all servers"));
    std::vector<QCoro::Task<void>> closes;
    // The maps are emptied before the first close starts, so lookups made during the drain no
    // longer hand out clients that are closing.
    for (const auto &client : detachAllClients()) {
        // The lambda captures nothing on purpose. It is a temporary that is gone while its
        // coroutine still runs, so captures would dangle; parameters are copied into the
        // coroutine's own frame.
        closes.push_back(
                [](std::shared_ptr<MediaServerClient> c, std::chrono::milliseconds drain) -> QCoro::Task<void> {
                    try {
                        co_await c->closeGracefully(drain);
                    } catch (...) {
                        // Caught per client, so one failing close does not keep the others from
                        // being waited for.
                        multiServerManagerLog().warning(QStringLiteral("Closing a server client failed"),
                                                        errorText(std::current_exception()));
                    }
                }(client, drainTimeout));
    }
    co_await awaitAll(std::move(closes));
}

void MultiServerManager::disconnectAll()
{
    runDetached(disconnectAllGracefully(2s), QStringLiteral("Disconnecting all servers failed"));
}

QCoro::Task<void> MultiServerManager::shutdown()
{
    // Set first, so the detach below sends no empty snapshot to listeners during shutdown.
    m_streamsClosed = true;
    co_await disconnectAllGracefully(5s);
}

void MultiServerManager::dispose()
{
    // disconnectAll runs up to its first wait before it returns, so the empty snapshot still goes
    // out before the streams are marked closed. shutdown() uses the other order and sends none.
    disconnectAll();
    m_streamsClosed = true;
}

const ServerClientFactories::Plex &MultiServerManager::plexFactories() const
{
    if (!m_options.clientFactories)
        throw StateError(QStringLiteral("No Plex client factory is set"));
    return m_options.clientFactories->plex();
}

std::optional<QString> MultiServerManager::currentPlexLanguageCode() const
{
    return m_options.plexLanguage ? m_options.plexLanguage() : std::nullopt;
}

void MultiServerManager::refreshPlexLanguage()
{
    // With no language set, existing clients get an empty string, while a client being created
    // gets no value at all.
    const QString code = currentPlexLanguageCode().value_or(QString());
    for (const QString &id : serverIds()) {
        if (auto plex = getPlexClient(id))
            plex->setLanguage(code);
    }
}

void MultiServerManager::registerPlexServer(const QString &serverId, const PlexServer &server,
                                            const QString &clientIdentifier, const std::optional<QString> &scope)
{
    if (!m_order.contains(serverId))
        m_order << serverId;
    m_clientIdentifiers.insert(serverId, clientIdentifier);
    m_plexServers.insert(serverId, server);
    // A missing scope leaves the recorded one in place, so marking a server as rejected does not
    // lose the profile it was connected with.
    if (scope)
        m_plexProfileScopes.insert(serverId, *scope);
}

// ---- endpoints

QCoro::Task<void> MultiServerManager::savePreferredEndpoint(QString serverId, QString url, PlexServer server)
{
    // Asks both the given record and the registered one, as either may be the one that knows the
    // address as a relay. In onEndpointChanged the given record can even be empty.
    const bool relay = server.isRelayUrl(url)
            || (m_plexServers.contains(serverId) && m_plexServers.value(serverId).isRelayUrl(url));
    if (relay) {
        multiServerManagerLog().info(QStringLiteral("Refusing to persist relay endpoint as preferred for ") + serverId);
        // A saved relay would be handed to the next connection search as the remembered endpoint,
        // although a relay is meant as a stopgap that the escape timer tries to leave.
        co_return;
    }
    if (m_options.endpointStore)
        co_await m_options.endpointStore->save(serverId, url);
}

bool MultiServerManager::isPromotionCurrent(const std::shared_ptr<ManagedPlexClient> &client,
                                            const PlexServer &server) const
{
    const QString serverId = server.clientIdentifier;
    if (!m_plexServers.contains(serverId) || !(m_plexServers.value(serverId) == server))
        return false;
    const auto active = m_clients.value(serverId);
    // Having no active client yet is fine: createClientForServer starts the optimization before
    // its caller has put the client into m_clients. A different active client means this one has
    // been replaced.
    return !active || active == client;
}

QCoro::Task<bool> MultiServerManager::promoteEndpoint(std::shared_ptr<ManagedPlexClient> client, QString url,
                                                      PlexServer server)
{
    // Returns false when the client or its server record is outdated, which tells reoptimizeServer
    // to stop. The address is saved first and then given to the client.
    const LifeGuard::Token life = m_life.token();
    if (!isPromotionCurrent(client, server))
        co_return false;
    co_await savePreferredEndpoint(server.clientIdentifier, url, server);
    // The save can take a while, and the server may have been removed or reconnected in the
    // meantime.
    if (!life.alive() || !isPromotionCurrent(client, server))
        co_return false;
    client->updateEndpointPreferences(server.prioritizedEndpointUrls(url));
    // Checked again because the call above leaves this class, and a relay timer must not be set up
    // on behalf of a replaced client.
    if (!isPromotionCurrent(client, server))
        co_return false;
    syncRelayEscape(server.clientIdentifier);
    co_return true;
}

QCoro::Task<void> MultiServerManager::drainOptimizationStream(std::shared_ptr<ManagedPlexClient> client,
                                                              PlexServer server,
                                                              std::shared_ptr<PlexConnectionSearch> search)
{
    const LifeGuard::Token life = m_life.token();
    try {
        // Each further result is a candidate for promotion; the loop ends when the search has no
        // more, or when this client is no longer the one in use.
        while (const auto next = co_await search->next()) {
            if (!life.alive())
                break;
            if (!isPromotionCurrent(client, server)) {
                multiServerManagerLog().debug(QStringLiteral("Stopping stale endpoint optimization for ")
                                              + server.name);
                break;
            }
            if (next->uri == client->baseUrl()) {
                multiServerManagerLog().debug(QStringLiteral("Background optimization confirmed current endpoint for ")
                                              + server.name);
                // Confirming the current address does not end the loop, as the search may still
                // deliver another one.
                continue;
            }
            multiServerManagerLog().info(
                    QStringLiteral("Background optimization found better endpoint for %1 (from: %2, to: %3, type: %4)")
                            .arg(server.name, client->baseUrl(), next->uri, server.connectionTypeLabel(next->uri)));
            co_await promoteEndpoint(client, next->uri, server);
        }
    } catch (...) {
        multiServerManagerLog().warning(QStringLiteral("Background connection optimization failed for ") + server.name,
                                        errorText(std::current_exception()));
    }
    // Reached by the breaks and by errors as well, so probes still running are stopped in each
    // case.
    search->cancel();
}

QCoro::Task<void> MultiServerManager::reoptimizeServer(QString reason, PlexServer server, QString serverId)
{
    const LifeGuard::Token life = m_life.token();
    const auto active = m_clients.value(serverId);
    const auto client = std::dynamic_pointer_cast<ManagedPlexClient>(active);
    // The server is now served by a client of another kind, so there is no Plex endpoint to
    // improve.
    if (active && !client)
        co_return;
    std::shared_ptr<PlexConnectionSearch> search;
    try {
        std::optional<QString> stored;
        if (m_options.endpointStore)
            stored = co_await m_options.endpointStore->read(serverId);
        if (!life.alive())
            co_return;
        multiServerManagerLog().info(
                QStringLiteral("Starting connection optimization for %1 (reason: %2)").arg(server.name, reason));
        search = plexFactories().connectionSearch(PlexConnectionSearchRequest{
                .server = server, .clientIdentifier = m_clientIdentifiers.value(serverId), .storedEndpoint = stored});
        while (const auto next = co_await search->next()) {
            if (!life.alive())
                break;
            const QString type = server.connectionTypeLabel(next->uri);
            if (client && client->baseUrl() == next->uri) {
                multiServerManagerLog().debug(
                        QStringLiteral("Already using optimal endpoint for %1: %2").arg(server.name, next->uri));
                continue;
            }
            // With no client to switch, the address is just saved, so that the next connect can
            // start from it. The record is compared before and after the save, because it may
            // change during the wait.
            if (!client) {
                if (!(m_plexServers.value(serverId) == server))
                    break;
                co_await savePreferredEndpoint(serverId, next->uri, server);
                if (!life.alive() || !(m_plexServers.value(serverId) == server))
                    break;
                multiServerManagerLog().info(
                        QStringLiteral("Updated optimal endpoint for %1: %2 (%3)").arg(server.name, next->uri, type));
                continue;
            }
            // Promotion fails once the client or the record is outdated, and further results of
            // this search would be just as useless.
            if (!co_await promoteEndpoint(client, next->uri, server))
                break;
            multiServerManagerLog().info(
                    QStringLiteral("Switched %1 to better endpoint: %2 (%3)").arg(server.name, next->uri, type));
        }
    } catch (...) {
        multiServerManagerLog().warning(QStringLiteral("Connection optimization failed for ") + server.name,
                                        errorText(std::current_exception()));
    }
    // Still null if reading the store or creating the search threw.
    if (search)
        search->cancel();
}

void MultiServerManager::reoptimizeAllServers(const QString &reason)
{
    for (auto it = m_plexServers.cbegin(); it != m_plexServers.cend(); ++it) {
        const QString serverId = it.key();
        const PlexServer server = it.value();
        if (m_serverTasks.contains(serverId)) {
            multiServerManagerLog().info(QStringLiteral("Optimization already running for %1, skipping (reason: %2)")
                                                 .arg(server.name, reason));
            continue;
        }
        // This lambda is not a coroutine itself: it returns the task of one that takes its
        // arguments by value, so nothing refers to the lambda once it has returned.
        auto task = [this, serverId, server, reason]() -> QCoro::Task<void> {
            // An online server is searched for a better address and keeps its client; an offline
            // one needs a whole new connect.
            if (isServerOnline(serverId))
                return reoptimizeServer(reason, server, serverId);
            return reconnectServer(serverId, server);
        };
        runDetached(runServerTask(serverId, task, std::nullopt, QString()), QStringLiteral("Optimization failed"));
    }
    for (auto it = m_activeJellyfinScopes.cbegin(); it != m_activeJellyfinScopes.cend(); ++it) {
        const QString serverId = it.key();
        const auto client = m_jellyfinClients.value(it.value());
        // Online Jellyfin and Emby servers are skipped, as there is no endpoint search for them
        // here; the health check that follows a network change covers them.
        if (!client || isServerOnline(serverId))
            continue;
        auto task = [this, serverId, client]() { return reconnectJellyfinServer(serverId, client); };
        runDetached(runServerTask(serverId, task, std::nullopt, QString()), QStringLiteral("Reconnection failed"));
    }
}

// ---- relay escape

bool MultiServerManager::isOnRelay(const QString &serverId) const
{
    const auto client = getPlexClient(serverId);
    return client && m_plexServers.contains(serverId) && m_plexServers.value(serverId).isRelayUrl(client->baseUrl());
}

// Can be called after any change of address: it sets up the next try when the server is on a
// relay, and clears timer and count when it is not.
void MultiServerManager::syncRelayEscape(const QString &serverId)
{
    if (!isOnRelay(serverId)) {
        stopRelayEscape(serverId);
        return;
    }
    // A pending timer is kept, so repeated calls do not push the next try further away.
    if (const auto timer = m_relayEscapeTimers.value(serverId); timer && timer->isActive())
        return;
    const int attempt = m_relayEscapeAttempts.value(serverId, 0);
    // Doubles the delay per attempt up to a ceiling: attempt 0 gives 30 s, attempt 1 gives 60 s,
    // and attempt 2 or later 120 s.
    const qint64 delayMs = 30'000LL << std::clamp(attempt, 0, 2);
    multiServerManagerLog().info(
            QStringLiteral("Connected via relay, scheduling direct-endpoint re-probe (serverId: %1, attempt: %2, "
                           "delaySeconds: %3)")
                    .arg(serverId)
                    .arg(attempt)
                    .arg(delayMs / 1000));
    auto timer = std::make_shared<ClockTimer>();
    m_relayEscapeTimers.insert(serverId, timer);
    timer->start(delayMs, [this, serverId] {
        const QString id = serverId;
        const auto firing = m_relayEscapeTimers.take(id); // kept alive until its callback returns
        runDetached(runRelayEscape(id), QStringLiteral("Relay escape failed"));
    });
}

void MultiServerManager::stopRelayEscape(const QString &serverId)
{
    m_relayEscapeTimers.remove(serverId);
    // With the count gone, the next time the server lands on a relay the delay starts at 30 s
    // again.
    m_relayEscapeAttempts.remove(serverId);
}

QCoro::Task<void> MultiServerManager::runRelayEscape(QString serverId)
{
    const LifeGuard::Token life = m_life.token();
    // An offline server is left to the reconnection, which calls syncRelayEscape itself once it
    // succeeds.
    if (!m_plexServers.contains(serverId) || !isOnRelay(serverId) || !isServerOnline(serverId)) {
        stopRelayEscape(serverId);
        co_return;
    }
    // Counted before the search, so that a try which leaves the server on the relay is followed by
    // a longer delay.
    m_relayEscapeAttempts[serverId] += 1;
    const PlexServer server = m_plexServers.value(serverId);
    auto task = [this, serverId, server]() {
        return reoptimizeServer(QStringLiteral("relay-escape"), server, serverId);
    };
    // Returns at once if another task holds the server. The attempt still counts, and the call
    // below sets the next timer if the server remains on the relay.
    co_await runServerTask(serverId, task, std::nullopt, QString());
    if (life.alive())
        syncRelayEscape(serverId);
}

// ---- endpoint exhaustion

void MultiServerManager::onServerEndpointsExhausted(const QString &serverId)
{
    // The probe in verifyServerEndpointsExhausted can itself run out of endpoints and report back
    // here. Without this check each probe would schedule the next one.
    if (m_exhaustionChecks.contains(serverId))
        return;
    auto timer = std::make_shared<ClockTimer>();
    m_exhaustionTimers.insert(serverId, timer); // replaces (and stops) a pending one
    // Waiting first gathers a burst of failed requests into one probe, since each new report
    // starts the delay over.
    timer->start(exhaustionDelayMs, [this, serverId] {
        const QString id = serverId;
        const auto firing = m_exhaustionTimers.take(id); // kept alive until its callback returns
        runDetached(verifyServerEndpointsExhausted(id), QStringLiteral("Endpoint exhaustion check failed"));
    });
}

void MultiServerManager::onJellyfinEndpointsExhausted(const QString &serverId, const QString &scope)
{
    // Exhaustion seen by a user who is not active says nothing about the client now serving the
    // server, so it starts no probe.
    if (m_activeJellyfinScopes.value(serverId) != scope) {
        multiServerManagerLog().debug(QStringLiteral("Ignoring endpoint exhaustion from inactive Jellyfin client"));
        return;
    }
    onServerEndpointsExhausted(serverId);
}

QCoro::Task<void> MultiServerManager::verifyServerEndpointsExhausted(QString serverId)
{
    const LifeGuard::Token life = m_life.token();
    const auto client = m_clients.value(serverId);
    if (!client || m_exhaustionChecks.contains(serverId))
        co_return;
    m_exhaustionChecks.insert(serverId);
    // A server already offline is probed again at every failed request of
    // its own (the probe itself is one): those rounds log only when debugging.
    const bool wasOnline = m_online.value(serverId, false);
    const HealthStatus status = co_await life.guard(client->checkHealth());
    // Taken out before the check for a replaced client, so that the early return below does not
    // leave the id behind and silence later reports.
    m_exhaustionChecks.remove(serverId);
    if (m_clients.value(serverId) != client)
        co_return;
    const auto jellyfin = std::dynamic_pointer_cast<ManagedJellyfinClient>(client);
    if (jellyfin)
        m_jellyfinHealth.insert(jellyfin->connection().id, status);
    applyHealth(serverId, status);
    if (status == HealthStatus::online) {
        multiServerManagerLog().info(
                QStringLiteral("Endpoint exhaustion not confirmed for %1; health probe succeeded").arg(serverId));
        co_return;
    }
    // A reconnect would present the same token and be refused again. applyHealth has recorded the
    // rejection, and a token refresh is what resolves it.
    if (status == HealthStatus::authError)
        co_return;
    if (m_plexServers.contains(serverId) || jellyfin) {
        const LogLevel level = wasOnline ? LogLevel::info : LogLevel::debug;
        multiServerManagerLog().log(
                wasOnline ? LogLevel::warning : LogLevel::debug,
                QStringLiteral("Health probe confirmed %1 offline, triggering reconnection").arg(serverId));
        // A std::function, since the two lambdas have different types. Plex gets a new client from
        // its record, Jellyfin another probe of the one it has.
        std::function<QCoro::Task<void>()> task;
        if (m_plexServers.contains(serverId)) {
            const PlexServer server = m_plexServers.value(serverId);
            task = [this, serverId, server, level]() { return reconnectServer(serverId, server, level); };
        } else {
            task = [this, serverId, jellyfin, level]() { return reconnectJellyfinServer(serverId, jellyfin, level); };
        }
        runDetached(runServerTask(serverId, task, std::nullopt, QString()), QStringLiteral("Reconnection failed"));
    }
}

// ---- Plex account tokens

bool MultiServerManager::isRunCurrent(const QString &accountId, const LifeGuard::Token &attachment, int run) const
{
    // Runs are numbered from 1 and a missing entry reads as 0, so a run whose entry has been
    // removed no longer counts as current.
    return attachment.alive() && m_tokenRefreshRuns.value(accountId, 0) == run;
}

void MultiServerManager::markRejectedIfAuth(const QString &serverId, std::exception_ptr error)
{
    // Only ever adds the mark: after another kind of error, such as a timeout, an earlier
    // rejection stays recorded.
    if (isAuthFailure(error))
        m_authErrorServers.insert(serverId);
}

QCoro::Task<QSet<QString>> MultiServerManager::refreshTokensForProfile(PlexAccountConnection connection,
                                                                       QString profileId)
{
    const LifeGuard::Token life = m_life.token();
    const LifeGuard::Token attachment = m_attachments.current();
    // A new call for the same account takes the next number, which makes a refresh still running
    // for it outdated. With a quick change of profile, run 1 then finds 2 in the map and stops
    // writing.
    const int run = m_tokenRefreshRuns.value(connection.id, 0) + 1;
    m_tokenRefreshRuns.insert(connection.id, run);
    // The number was raised even so, which matters: an account that now lists no servers must
    // still outdate an earlier refresh.
    if (connection.servers.isEmpty()) {
        if (isRunCurrent(connection.id, attachment, run))
            m_tokenRefreshRuns.remove(connection.id);
        co_return QSet<QString>{};
    }
    // Shared by the per-server coroutines, which add the ids that succeeded.
    auto result = std::make_shared<QSet<QString>>();
    std::vector<QCoro::Task<void>> servers;
    for (const PlexServer &server : std::as_const(connection.servers))
        servers.push_back(
                refreshOne(server, connection.id, connection.clientIdentifier, profileId, attachment, run, result));
    co_await awaitAll(std::move(servers));
    // An outdated run reports nothing and sends no snapshot; its successor does both.
    if (!life.alive() || !isRunCurrent(connection.id, attachment, run))
        co_return QSet<QString>{};
    // One snapshot for the whole account, since refreshOne changes flags without sending them.
    emitStatus();
    if (!result->isEmpty() && !isNetworkMonitoringActive())
        startNetworkMonitoring();
    m_tokenRefreshRuns.remove(connection.id);
    co_return QSet<QString>(*result);
}

QCoro::Task<void> MultiServerManager::refreshOne(PlexServer server, QString accountId, QString clientIdentifier,
                                                 QString profileId, LifeGuard::Token attachment, int run,
                                                 std::shared_ptr<QSet<QString>> result)
{
    const LifeGuard::Token life = m_life.token();
    const QString serverId = server.clientIdentifier;
    const QString scope = PlexProfileScopeId(serverId, profileId).value();
    // The life check has to come first, because isRunCurrent reads a member of the manager.
    const auto current = [&] { return life.alive() && isRunCurrent(accountId, attachment, run); };
    const auto progress = [&](bool online) {
        if (!m_streamsClosed)
            m_connectProgress.notify(ConnectProgress{online, serverId});
    };

    const auto existing = getPlexClient(serverId);
    // A client that is reachable, or was merely refused for its token, gets the new token and
    // profile in place and keeps its connection. One that is offline for another reason goes on to
    // a full connect below.
    if (existing && (isServerOnline(serverId) || m_authErrorServers.contains(serverId))) {
        try {
            const bool applied = co_await existing->applyProfileUpdate(scope, server.accessToken);
            // Nothing is recorded if the update was not applied, a newer run took over or the
            // client was replaced meanwhile.
            if (!applied || !current() || m_clients.value(serverId) != existing)
                co_return;
            // Recorded after the client has accepted the update, so the stored scope and the
            // client's own scope agree and getClientByScope can find it.
            registerPlexServer(serverId, server, clientIdentifier, scope);
            m_authErrorServers.remove(serverId);
            setOnline(serverId, true);
            result->insert(serverId);
            progress(true);
        } catch (...) {
            const auto error = std::current_exception();
            if (!current() || m_clients.value(serverId) != existing)
                co_return;
            multiServerManagerLog().error(QStringLiteral("refreshTokensForProfile: failed to refresh ") + server.name,
                                          errorText(error));
            setOnline(serverId, false);
            markRejectedIfAuth(serverId, error);
            progress(false);
        }
        // A failed update does not go on to a new connect; the server is left offline for the
        // reconnection pass.
        co_return;
    }

    // Here the record comes before the connect: the checks after the wait compare against it, and
    // a server that fails to connect must be known for reconnectOfflineServers to try it later.
    registerPlexServer(serverId, server, clientIdentifier, scope);
    // The connect gets 6.5 s; when it runs out, its search is cancelled and a
    // client that still arrives is closed by the connect itself.
    const auto abort = std::make_shared<AbortController>();
    try {
        auto connect = createClientForServer(clientIdentifier, scope, server, abort);
        auto client = co_await namedTimeout(std::move(connect), connectTimeoutMs,
                                            QStringLiteral("connect to ") + server.name);
        // The record is compared as well as the run, because another account's refresh can
        // register the same server with different data.
        if (!current() || !(m_plexServers.value(serverId) == server)) {
            closeLater(client, 2s);
            co_return;
        }
        if (auto previous = m_clients.value(serverId); previous && previous != client)
            closeLater(previous, 2s);
        m_clients.insert(serverId, client);
        setOnline(serverId, true);
        m_authErrorServers.remove(serverId);
        result->insert(serverId);
        syncRelayEscape(serverId);
        progress(true);
    } catch (...) {
        // Comes before the check for an outdated run, so the search of a timed-out connect is
        // cancelled even when nothing else is recorded.
        abort->abort();
        const auto error = std::current_exception();
        if (!current() || !(m_plexServers.value(serverId) == server))
            co_return;
        multiServerManagerLog().error(QStringLiteral("refreshTokensForProfile: failed to connect ") + server.name,
                                      errorText(error));
        setOnline(serverId, false);
        markRejectedIfAuth(serverId, error);
        progress(false);
    }
}

void MultiServerManager::markPlexConnectionAuthError(const PlexAccountConnection &connection)
{
    for (const PlexServer &server : connection.servers) {
        const QString serverId = server.clientIdentifier;
        // No scope is passed, as the rejected account has no profile to offer; a scope recorded
        // earlier is kept.
        registerPlexServer(serverId, server, connection.clientIdentifier, std::nullopt);
        setOnline(serverId, false);
        // A client that exists stays in m_clients. With this mark set, the next refreshOne hands
        // it the new token in place even though it is offline.
        m_authErrorServers.insert(serverId);
    }
    emitStatus();
}

// ---- Jellyfin users

bool MultiServerManager::canReuseJellyfinClient(const JellyfinConnection &next, const JellyfinConnection &held)
{
    // The addresses are compared as sets, so the same list in another order still matches. The
    // active baseUrl is left out: a client that merely switched between known addresses can be
    // kept.
    return next.dialect == held.dialect && next.accessToken == held.accessToken && next.deviceId == held.deviceId
            && asSet(next.baseUrls) == asSet(held.baseUrls);
}

QCoro::Task<bool> MultiServerManager::addJellyfinConnection(JellyfinConnection connection)
{
    const LifeGuard::Token life = m_life.token();
    // Reuse saves a new connect, though the client is still probed and made the active one for its
    // server.
    if (const auto held = m_jellyfinClients.value(connection.id);
        held && canReuseJellyfinClient(connection, held->connection())) {
        co_return co_await reuseJellyfinClient(connection, held);
    }
    const QString kind = dialectName(connection.dialect);
    try {
        if (!m_options.clientFactories)
            throw StateError(QStringLiteral("No %1 client factory is set").arg(kind));
        // A copy: a registration made while this connect waits does not pull the makers away.
        const ServerClientFactories::MediaBrowser factories =
                m_options.clientFactories->mediaBrowser(connection.dialect);
        JellyfinConnection chosen = connection;
        bool raced = false;
        // With a single address there is nothing to race, and the connection is used as stored.
        if (connection.baseUrls.size() >= 2 && factories.endpointRacer) {
            try {
                chosen = co_await factories.endpointRacer(connection);
                raced = true;
            } catch (...) {
                multiServerManagerLog().warning(
                        kind + QStringLiteral(" endpoint race failed; using only the stored active endpoint"),
                        describeError(std::current_exception()).kind);
                chosen = connection;
                // No address proved itself, so the client gets just the stored active one. The
                // full list is not lost: it goes to wireJellyfinConnectionUpdates below.
                chosen.baseUrls = QStringList{connection.baseUrl};
            }
        }
        if (!life.alive())
            co_return false;
        const QString serverId = chosen.serverMachineId;
        const QString scope = chosen.id;
        auto onExhausted = [this, life, serverId, scope]() {
            if (life.alive())
                onJellyfinEndpointsExhausted(serverId, scope);
        };
        auto client = co_await life.guard(factories.client(chosen, std::move(onExhausted)));
        // Without a finished race the client may know fewer addresses than are stored. With [A, B]
        // stored and a failed race it holds [A], and saving its next update as it is would drop B,
        // so the stored list is passed along to be put back.
        wireJellyfinConnectionUpdates(client, raced ? std::nullopt : std::optional(connection.baseUrls));
        // Written back just when the race changed the active address or the list. A failed write
        // is logged and does not fail the connect.
        if (raced && (chosen.baseUrl != connection.baseUrl || chosen.baseUrls != connection.baseUrls)
            && m_jellyfinPersister) {
            try {
                co_await m_jellyfinPersister(chosen);
            } catch (...) {
                multiServerManagerLog().warning(QStringLiteral("Failed to persist reconciled Jellyfin endpoints"),
                                                errorText(std::current_exception()));
            }
        }
        // Replaces the client of this same user connection. Another user's client on the server
        // stays open under its own scope.
        if (auto previous = m_jellyfinClients.value(scope); previous && previous != client)
            closeLater(previous, 2s);
        m_jellyfinClients.insert(scope, client);
        if (!m_order.contains(serverId))
            m_order << serverId;
        // Made active before the probe, so a server that turns out to be down is still known and
        // can be reconnected.
        m_clients.insert(serverId, client);
        m_activeJellyfinScopes.insert(serverId, scope);
        const HealthStatus status = co_await life.guard(client->checkHealth());
        m_jellyfinHealth.insert(scope, status);
        applyHealth(serverId, status);
        const bool online = status == HealthStatus::online;
        multiServerManagerLog().info(
                QStringLiteral("Added %1 server: %2%3")
                        .arg(kind, chosen.serverName, online ? QString() : QStringLiteral(" (unhealthy)")));
        if (online && !isNetworkMonitoringActive())
            startNetworkMonitoring();
        // False also covers a server that was added but is not healthy, so it does not mean that
        // nothing was registered.
        co_return online;
    } catch (...) {
        multiServerManagerLog().error(QStringLiteral("Failed to add %1 server %2").arg(kind, connection.serverName),
                                      errorText(std::current_exception()));
        co_return false;
    }
}

QCoro::Task<bool> MultiServerManager::reuseJellyfinClient(JellyfinConnection connection,
                                                          std::shared_ptr<ManagedJellyfinClient> client)
{
    const LifeGuard::Token life = m_life.token();
    const QString serverId = connection.serverMachineId;
    // Read before the active scope is overwritten below.
    const bool wasActive = m_activeJellyfinScopes.value(serverId) == connection.id;
    if (!m_order.contains(serverId))
        m_order << serverId;
    m_clients.insert(serverId, client);
    m_activeJellyfinScopes.insert(serverId, connection.id);
    const HealthStatus status = co_await life.guard(client->checkHealth());
    m_jellyfinHealth.insert(connection.id, status);
    const bool online = status == HealthStatus::online;
    // Another user became active during the probe. The caller still learns how its own connection
    // fared, but the server's flag is left alone.
    if (m_activeJellyfinScopes.value(serverId) != connection.id) {
        multiServerManagerLog().debug(QStringLiteral("Ignoring stale Jellyfin reuse result for ")
                                      + connection.serverName);
        co_return online;
    }
    applyHealth(serverId, status);
    // Switching users changes who is served even if the server was online before and after, in
    // which case applyHealth would send nothing.
    if (!wasActive)
        emitStatus();
    multiServerManagerLog().info(
            QStringLiteral("Reusing existing Jellyfin client for %1%2 (connection unchanged)")
                    .arg(connection.serverName, online ? QString() : QStringLiteral(" (unhealthy)")));
    if (online && !isNetworkMonitoringActive())
        startNetworkMonitoring();
    co_return online;
}

void MultiServerManager::wireJellyfinConnectionUpdates(const std::shared_ptr<ManagedJellyfinClient> &client,
                                                       std::optional<QStringList> storedBaseUrls)
{
    // The callback is stored in the client itself, so a strong pointer here would keep the client
    // alive for good.
    const std::weak_ptr<ManagedJellyfinClient> weakClient = client;
    client->setConnectionUpdateCallback([this, weakClient, life = m_life.token(),
                                         storedBaseUrls](JellyfinConnection updated) {
        const auto self = weakClient.lock();
        if (!life.alive() || !self)
            return;
        // A replaced client may still report a change while it drains; saving that would overwrite
        // the connection of its successor.
        if (m_jellyfinClients.value(updated.id) != self) {
            multiServerManagerLog().debug(QStringLiteral("Ignoring stale Jellyfin connection update for ")
                                          + updated.serverName);
            return;
        }
        if (m_jellyfinPersister) {
            if (storedBaseUrls)
                updated.baseUrls = *storedBaseUrls;
            runDetached(m_jellyfinPersister(updated), QStringLiteral("Failed to persist Jellyfin connection update"));
        }
        // Sent although no flag has changed, so that listeners learn of the new connection data.
        emitStatus();
    });
}

void MultiServerManager::removeJellyfinConnection(const JellyfinConnection &connection)
{
    auto removed = m_jellyfinClients.take(connection.id);
    m_jellyfinHealth.remove(connection.id);
    closeLater(removed, 2s);
    const QString serverId = connection.serverMachineId;
    // Only the active user's removal takes the server out. Its client is already closing, so the
    // pointer forgetServer returns is dropped. If another user is active, that one keeps serving.
    if (m_activeJellyfinScopes.value(serverId) == connection.id) {
        forgetServer(serverId);
        emitStatus();
    }
}

// ---- network monitoring

void MultiServerManager::startNetworkMonitoring()
{
    if (m_monitoring) {
        multiServerManagerLog().debug(QStringLiteral("Network monitoring already active"));
        return;
    }
    multiServerManagerLog().info(QStringLiteral("Starting network monitoring for all servers"));
    if (!m_options.connectivity) {
        multiServerManagerLog().info(QStringLiteral("Connectivity monitoring unavailable"));
        // An empty handle marks monitoring as on, so later calls return early instead of trying
        // again.
        m_monitoring.emplace();
        return;
    }
    m_monitoring.emplace(
            m_options.connectivity->listen([this](const QStringList &types) { onConnectivityChanged(types); }));
}

void MultiServerManager::stopNetworkMonitoring()
{
    if (!m_monitoring)
        return;
    m_monitoring.reset();
    // Stops a change that is still waiting out the delay from starting work after monitoring has
    // ended.
    m_connectivityDebounce.stop();
    multiServerManagerLog().info(QStringLiteral("Stopped network monitoring"));
}

void MultiServerManager::onConnectivityChanged(const QStringList &types)
{
    // With no network, probes would just fail, so no work is started; the next report of a usable
    // connection does that.
    if (types.isEmpty() || types.first() == connectivity::none) {
        multiServerManagerLog().warning(
                QStringLiteral("Connectivity lost, pausing optimization until network returns"));
        return;
    }
    const QString first = types.first();
    // A change of network tends to arrive as several reports in a row. The delay restarts with
    // each, so the work runs once, for the last of them.
    m_connectivityDebounce.start(m_options.connectivityDebounceMs, [this, first, types] {
        multiServerManagerLog().info(
                QStringLiteral("Connectivity change detected, re-optimizing all servers (status: %1, types: %2, "
                               "servers: %3)")
                        .arg(first, types.join(QLatin1Char(',')))
                        .arg(m_plexServers.size()));
        reoptimizeAllServers(QStringLiteral("connectivity:") + first);
        // Follows the optimization to refresh the status of servers that have a client, including
        // the online Jellyfin ones which reoptimizeAllServers passes over.
        runDetached(checkServerHealth(), QStringLiteral("Health check failed"));
    });
}

} // namespace zorvan
