#include "app/services/plex/plex_binding.h"

#include "app/connection/connection.h"
#include "app/connection/connection_registry.h"
#include "app/connection/profile_connection_registry.h"
#include "app/exceptions/media_server_exceptions.h"
#include "app/i18n/locale_settings.h"
#include "app/services/plex/plex_auth_service.h"
#include "app/services/plex/plex_home_switch.h"
#include "app/services/servers/multi_server_manager.h"
#include "app/services/services_log.h"
#include "app/utils/async/task_helpers.h"
#include "app/utils/clock.h"
#include "app/utils/errors.h"
#include "app/utils/logging/app_logger.h"

namespace zorvan {

namespace {

const QString kPrefix = QStringLiteral("ActiveProfileBinder: ");

// Structured fields beside a log line: "{servers: 3, elapsedMs: 12}".
QString fields(std::initializer_list<std::pair<const char *, qint64>> values)
{
    QStringList parts;
    for (const auto &[name, value] : values)
        parts << QLatin1String(name) + QStringLiteral(": ") + QString::number(value);
    return QLatin1Char('{') + parts.join(QStringLiteral(", ")) + QLatin1Char('}');
}

bool usable(const std::optional<QString> &token)
{
    return token && !token->isEmpty();
}

QSet<QString> serverIdsOf(const QList<PlexServer> &servers)
{
    QSet<QString> ids;
    for (const PlexServer &server : servers)
        ids.insert(server.clientIdentifier);
    return ids;
}

enum class ServerFetchStatus { success, empty, authRejected, transientFailure, cancelled, failure };

ServerFetchStatus classifyServerFetch(const std::optional<QList<PlexServer>> &servers, const std::exception_ptr &error)
{
    if (servers)
        return servers->isEmpty() ? ServerFetchStatus::empty : ServerFetchStatus::success;
    ServerFetchStatus status = ServerFetchStatus::failure;
    visitError<MediaServerHttpException>(error, [&status](const MediaServerHttpException &http) {
        const MediaServerHttpErrorType type = http.type();
        if (type == MediaServerHttpErrorType::cancelled)
            status = ServerFetchStatus::cancelled;
        else if (http.statusCode() == 401 || http.statusCode() == 403)
            status = ServerFetchStatus::authRejected;
        else if (type == MediaServerHttpErrorType::connectionTimeout
                 || type == MediaServerHttpErrorType::connectionError
                 || type == MediaServerHttpErrorType::receiveTimeout)
            status = ServerFetchStatus::transientFailure;
    });
    return status;
}

// The status of a fetch answered 401 or 403, none for any other outcome.
std::optional<int> authRejection(const std::exception_ptr &error)
{
    std::optional<int> status;
    visitError<MediaServerHttpException>(error, [&status](const MediaServerHttpException &http) {
        if (http.statusCode() == 401 || http.statusCode() == 403)
            status = http.statusCode();
    });
    return status;
}

} // namespace

// One run of the token policy: where the token comes from and goes to.
struct PlexBinding::TokenPolicy
{
    PlexAccountConnection connection;
    std::shared_ptr<PlexAuthService> service;
    std::optional<QString> cachedToken;
    quint64 generation = 0;
    WipeAction wipe;
    MintAction mint;
    TokenAction persist;
    QString profileId;
    QString displayName;
    MarkUsedAction markUsed; // may be empty
};

PlexBinding::PlexBinding(PlexBindingDependencies dependencies) : m_deps(dependencies) {}

PlexBinding::~PlexBinding()
{
    m_life.end();
    if (m_auth)
        m_auth->dispose();
}

void PlexBinding::dispose()
{
    if (m_auth)
        m_auth->dispose();
    m_auth.reset();
    m_authCreation.reset();
}

QCoro::Task<std::shared_ptr<PlexAuthService>> PlexBinding::ensureAuth()
{
    if (m_auth)
        co_return std::shared_ptr<PlexAuthService>(m_auth);
    if (!m_authCreation)
        m_authCreation = share(createAuth());
    const SharedFuture<void> creation = *m_authCreation;
    const LifeGuard::Token life = m_life.token();
    std::exception_ptr failure;
    try {
        co_await creation;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!life.alive())
        throw StateError(QStringLiteral("The Plex binding was destroyed"));
    if (failure) {
        // The next bind tries again.
        if (m_authCreation && m_authCreation->sameAs(creation))
            m_authCreation.reset();
        std::rethrow_exception(failure);
    }
    if (!m_auth)
        throw StateError(QStringLiteral("The Plex account client was disposed"));
    co_return std::shared_ptr<PlexAuthService>(m_auth);
}

QCoro::Task<void> PlexBinding::createAuth()
{
    const LifeGuard::Token life = m_life.token();
    std::shared_ptr<PlexAuthService> created = co_await m_deps.accountClients.create();
    if (!life.alive()) {
        created->dispose();
        co_return;
    }
    m_auth = std::move(created);
}

QCoro::Task<ProfileBindResult> PlexBinding::bindPlexHome(PlexHomeProfile profile, bool interactive,
                                                         QHash<QString, Connection> connections, quint64 generation,
                                                         std::vector<ProfileConnection> links)
{
    const QString name = profile.displayName;
    const QString parentId = profile.parentConnectionId;
    const QString uuid = profile.plexHomeUserUuid.value_or(QString());
    if (parentId.isEmpty() || uuid.isEmpty()) {
        appLogger(lcPlexHome()).warning(kPrefix + name + QStringLiteral(" missing parent/uuid metadata"));
        co_return ProfileBindResult{};
    }
    const auto parent = connections.constFind(parentId);
    if (parent == connections.cend() || !parent->isPlexAccount()) {
        appLogger(lcPlexHome())
                .warning(kPrefix + QStringLiteral("parent connection %1 for %2 not found").arg(parentId, name));
        co_return ProfileBindResult{};
    }
    const PlexAccountConnection account = *parent->plexAccount();
    const LifeGuard::Token life = m_life.token();
    const std::shared_ptr<PlexAuthService> service = co_await ensureAuth();
    if (!life.alive() || !m_deps.host.isCurrentBind(profile.id, generation))
        co_return ProfileBindResult{};

    const bool preVerified = m_deps.host.consumePlexHomePreVerified(profile.id);
    const bool mayPrompt = interactive || preVerified;
    const bool useCache = preVerified || !m_deps.host.initialBindCompleted();
    std::optional<QString> cached;
    if (useCache)
        for (const ProfileConnection &link : links)
            if (link.connectionId == parentId && link.hasToken())
                cached = link.userToken;
    const QString outcome = !useCache ? QStringLiteral("BYPASS")
            : cached                  ? QStringLiteral("HIT")
                                      : QStringLiteral("MISS");
    appLogger(lcPlexHome())
            .debug(kPrefix
                   + QStringLiteral("cache lookup for %1 (account=%2, uuid=%3, useCache=%4, preVerified=%5): %6")
                             .arg(name, parentId, uuid, useCache ? QStringLiteral("true") : QStringLiteral("false"),
                                  preVerified ? QStringLiteral("true") : QStringLiteral("false"), outcome));

    ProfileConnectionRegistry *registry = &m_deps.links;
    const QString profileId = profile.id;
    auto policy = std::make_shared<TokenPolicy>();
    policy->connection = account;
    policy->service = service;
    policy->cachedToken = cached;
    policy->generation = generation;
    policy->wipe = [registry, profileId, parentId]() -> QCoro::Task<void> {
        co_await registry->recordToken(profileId, parentId, QString());
    };
    policy->mint = [this, profile, account, service, mayPrompt]() {
        return mintPlexHomeToken(profile, account, service, mayPrompt);
    };
    policy->persist = [registry, profileId, parentId, uuid, name](QString token) -> QCoro::Task<void> {
        const ProfileConnection link{.profileId = profileId,
                                     .connectionId = parentId,
                                     .userToken = token,
                                     .userIdentifier = uuid,
                                     .isDefault = false,
                                     .tokenAcquiredAt = appClock().now()};
        co_await registry->upsert(link);
        appLogger(lcPlexHome())
                .info(kPrefix
                      + QStringLiteral("persisted user-token for %1 (account=%2, uuid=%3, tokenLen=%4)")
                                .arg(name, parentId, uuid)
                                .arg(token.size()));
    };
    policy->profileId = profileId;
    policy->displayName = name;
    co_return co_await bindWithTokenPolicy(policy);
}

QCoro::Task<std::optional<QString>> PlexBinding::mintPlexHomeToken(PlexHomeProfile profile,
                                                                   PlexAccountConnection account,
                                                                   std::shared_ptr<PlexAuthService> service,
                                                                   bool mayPrompt)
{
    const QString name = profile.displayName;
    if (!mayPrompt && profile.plexProtected) {
        appLogger(lcPlexHome())
                .info(kPrefix + QStringLiteral("suppressing PIN-gated /switch for passive rebind of ") + name);
        co_return std::nullopt;
    }
    appLogger(lcPlexHome()).info(kPrefix + QStringLiteral("minting fresh user-token via /switch for ") + name);
    PlexPinPrompt prompt = noPlexPinPrompt();
    if (mayPrompt) {
        PlexBindingHost *host = &m_deps.host;
        const Profile asked(profile);
        prompt = [host, asked](std::optional<QString> errorMessage) {
            return host->promptPin(asked, std::move(errorMessage));
        };
    }
    const PlexHomeSwitchResult result = co_await switchPlexHomeUserWithPin(
            account.accountToken, *service, profile.plexHomeUserUuid.value_or(QString()), name, prompt,
            profile.plexProtected, m_deps.locale.currentTranslations());
    if (result.status != PlexHomeSwitchStatus::success)
        co_return std::nullopt;
    co_return std::move(result.token);
}

QCoro::Task<ProfileBindResult> PlexBinding::bindLocalPlexConnection(bool interactive, PlexAccountConnection connection,
                                                                    quint64 generation, ProfileConnection link,
                                                                    Profile profile)
{
    const LifeGuard::Token life = m_life.token();
    const std::shared_ptr<PlexAuthService> service = co_await ensureAuth();
    if (!life.alive() || !m_deps.host.isCurrentBind(profile.id(), generation))
        co_return ProfileBindResult{};
    ProfileConnectionRegistry *registry = &m_deps.links;
    const QString profileId = profile.id();
    const QString connectionId = connection.id;
    auto policy = std::make_shared<TokenPolicy>();
    policy->connection = connection;
    policy->service = service;
    policy->cachedToken = link.userToken;
    policy->generation = generation;
    policy->wipe = [registry, profileId, connectionId]() -> QCoro::Task<void> {
        co_await registry->recordToken(profileId, connectionId, QString());
    };
    policy->mint = [this, interactive, service, connection, link, profile]() {
        return mintLocalPlexToken(interactive, service, connection, link, profile);
    };
    policy->persist = [registry, profileId, connectionId](QString token) -> QCoro::Task<void> {
        co_await registry->recordToken(profileId, connectionId, token);
    };
    policy->profileId = profileId;
    policy->displayName = profile.displayName();
    policy->markUsed = [registry, profileId, connectionId]() -> QCoro::Task<void> {
        co_await registry->markUsed(profileId, connectionId);
    };
    co_return co_await bindWithTokenPolicy(policy);
}

QCoro::Task<std::optional<QString>> PlexBinding::mintLocalPlexToken(bool interactive,
                                                                    std::shared_ptr<PlexAuthService> service,
                                                                    PlexAccountConnection connection,
                                                                    ProfileConnection link, Profile profile)
{
    if (link.userIdentifier.isEmpty()) {
        appLogger(lcPlexHome())
                .warning(kPrefix + profile.displayName() + QStringLiteral(" has no Plex Home user identifier"));
        co_return std::nullopt;
    }
    PlexPinPrompt prompt = noPlexPinPrompt();
    if (interactive) {
        PlexBindingHost *host = &m_deps.host;
        prompt = [host, profile](std::optional<QString> errorMessage) {
            return host->promptPin(profile, std::move(errorMessage));
        };
    }
    const PlexHomeSwitchResult result = co_await switchPlexHomeUserWithPin(
            connection.accountToken, *service, link.userIdentifier, profile.displayName(), prompt, false,
            m_deps.locale.currentTranslations());
    if (result.status != PlexHomeSwitchStatus::success)
        co_return std::nullopt;
    co_return std::move(result.token);
}

QCoro::Task<PlexBinding::SettledFetch> PlexBinding::settleServerFetch(std::shared_ptr<PlexAuthService> service,
                                                                      QString token, QString displayName)
{
    const qint64 started = appClock().steadyMs();
    SettledFetch settled;
    try {
        settled.servers = co_await service->fetchServers(token);
    } catch (...) {
        settled.error = std::current_exception();
    }
    const qint64 elapsed = appClock().steadyMs() - started;
    if (settled.servers)
        appLogger(lcPlexHome())
                .info(kPrefix + QStringLiteral("resource refresh completed for ") + displayName,
                      fields({{"servers", settled.servers->size()}, {"elapsedMs", elapsed}}));
    else
        appLogger(lcPlexHome())
                .debug(kPrefix + QStringLiteral("resource refresh failed for ") + displayName,
                       fields({{"elapsedMs", elapsed}}));
    co_return settled;
}

QCoro::Task<ProfileBindResult> PlexBinding::bindWithTokenPolicy(std::shared_ptr<TokenPolicy> policy)
{
    const LifeGuard::Token life = m_life.token();
    const QString &name = policy->displayName;
    auto stale = [this, life, policy] {
        return !life.alive() || !m_deps.host.isCurrentBind(policy->profileId, policy->generation);
    };
    auto markUsed = [policy]() -> QCoro::Task<void> {
        if (policy->markUsed)
            co_await policy->markUsed();
    };
    const QSet<QString> storedIds = serverIdsOf(policy->connection.servers);

    bool haveCached = usable(policy->cachedToken);
    QString token = policy->cachedToken.value_or(QString());
    // A cached token is replaced at most once: a freshly minted one never
    // comes back here.
    while (true) {
        if (stale())
            co_return ProfileBindResult{};
        if (!haveCached) {
            const std::optional<QString> minted = co_await policy->mint();
            if (!usable(minted) || stale())
                co_return ProfileBindResult{};
            token = *minted;
            co_await policy->persist(token);
            if (stale())
                co_return ProfileBindResult{};
        }

        // Started now, awaited below or by the background reconcile.
        QCoro::Task<SettledFetch> fetch = settleServerFetch(policy->service, token, name);
        std::optional<ProfileBindResult> optimistic;
        if (haveCached) {
            optimistic = co_await bindOptimisticallyFromCache(policy->connection, policy->profileId, name, token);
            if (stale())
                co_return ProfileBindResult{};
            if (optimistic && optimistic->visibleIds == storedIds) {
                runDetached(reconcileWhenFetchLands(policy->connection, std::move(fetch), policy->generation,
                                                    policy->wipe, policy->profileId, name),
                            kPrefix + QStringLiteral("background reconcile failed for ") + name);
                co_await markUsed();
                co_return std::move(*optimistic);
            }
        }

        const SettledFetch settled = co_await std::move(fetch);
        const ServerFetchStatus status = classifyServerFetch(settled.servers, settled.error);
        if (stale())
            co_return ProfileBindResult{};
        const QString error = errorText(settled.error);
        switch (status) {
        case ServerFetchStatus::success: {
            const QList<PlexServer> servers = *settled.servers;
            appLogger(lcPlexHome())
                    .info(kPrefix
                          + QStringLiteral("using %1 token for %2 (%3 servers)")
                                    .arg(haveCached ? QStringLiteral("cached") : QStringLiteral("fresh"), name)
                                    .arg(servers.size()));
            runDetached(persistRefreshedServers(policy->connection, servers),
                        kPrefix + QStringLiteral("failed to persist refreshed servers for ")
                                + policy->connection.accountLabel);
            const ProfileBindResult result =
                    co_await connectFromServers(policy->connection, servers, name, policy->profileId);
            if (stale())
                co_return ProfileBindResult{};
            co_await markUsed();
            co_return result;
        }
        case ServerFetchStatus::empty:
            if (haveCached) {
                appLogger(lcPlexHome())
                        .warning(kPrefix + QStringLiteral("cached token returned 0 servers for ") + name
                                 + QStringLiteral(" — wiping and re-minting"));
                break;
            } else {
                const QList<PlexServer> noServers;
                const ProfileBindResult result =
                        co_await connectFromServers(policy->connection, noServers, name, policy->profileId);
                if (stale())
                    co_return ProfileBindResult{};
                co_await markUsed();
                co_return result;
            }
        case ServerFetchStatus::authRejected:
            if (haveCached) {
                appLogger(lcPlexHome())
                        .warning(kPrefix
                                 + QStringLiteral("cached token rejected (%1) for %2 — re-minting")
                                           .arg(authRejection(settled.error).value_or(0))
                                           .arg(name));
                break;
            }
            appLogger(lcPlexHome())
                    .warning(kPrefix + QStringLiteral("freshly minted token rejected for ") + name, error);
            m_deps.manager.markPlexConnectionAuthError(policy->connection);
            co_return ProfileBindResult::visible(storedIds);
        case ServerFetchStatus::transientFailure: {
            appLogger(lcPlexHome())
                    .warning(
                            kPrefix + QStringLiteral("resource refresh failed for %1; using cached metadata").arg(name),
                            error);
            if (optimistic) {
                if (!optimistic->visibleIds.isEmpty())
                    co_await markUsed();
                co_return std::move(*optimistic);
            }
            const ProfileBindResult result = co_await connectFromCachedServers(policy->connection, token, name,
                                                                               settled.error, policy->profileId);
            if (stale())
                co_return ProfileBindResult{};
            if (!result.visibleIds.isEmpty())
                co_await markUsed();
            co_return result;
        }
        case ServerFetchStatus::cancelled:
            appLogger(lcPlexHome()).debug(kPrefix + QStringLiteral("resource refresh cancelled for ") + name);
            co_return ProfileBindResult{};
        case ServerFetchStatus::failure:
            appLogger(lcPlexHome()).warning(kPrefix + QStringLiteral("resource refresh failed for ") + name, error);
            co_return ProfileBindResult{};
        }

        // The cached token is spent: wipe it and mint a new one.
        co_await policy->wipe();
        haveCached = false;
        token.clear();
    }
}

QCoro::Task<std::optional<ProfileBindResult>> PlexBinding::bindOptimisticallyFromCache(PlexAccountConnection connection,
                                                                                       QString profileId,
                                                                                       QString displayName,
                                                                                       QString token)
{
    if (connection.servers.isEmpty())
        co_return std::nullopt;
    const QList<PlexServer> compatible = cachedServersCompatibleWithUserToken(connection, token, displayName);
    if (compatible.isEmpty())
        co_return ProfileBindResult{};
    appLogger(lcPlexHome())
            .info(kPrefix
                          + QStringLiteral(
                                    "connecting %1 from compatible cached server metadata while resources refresh")
                                    .arg(displayName),
                  fields({{"servers", compatible.size()}, {"totalServers", connection.servers.size()}}));
    co_return co_await connectFromServers(connection, compatible, displayName, profileId);
}

QList<PlexServer> PlexBinding::cachedServersCompatibleWithUserToken(const PlexAccountConnection &connection,
                                                                    const QString &token,
                                                                    const QString &displayName) const
{
    QList<PlexServer> compatible;
    for (const PlexServer &server : connection.servers)
        if (server.accessToken == token)
            compatible << server;
    const qsizetype deferred = connection.servers.size() - compatible.size();
    if (deferred > 0)
        appLogger(lcPlexHome())
                .info(kPrefix
                      + QStringLiteral("deferring %1 cached Plex server%2 for %3 until resource tokens refresh")
                                .arg(deferred)
                                .arg(deferred == 1 ? QString() : QStringLiteral("s"), displayName));
    return compatible;
}

QCoro::Task<ProfileBindResult> PlexBinding::connectFromCachedServers(PlexAccountConnection connection, QString token,
                                                                     QString displayName, std::exception_ptr error,
                                                                     QString profileId)
{
    if (connection.servers.isEmpty())
        co_return ProfileBindResult{};
    appLogger(lcPlexHome())
            .warning(kPrefix
                             + QStringLiteral("using cached Plex server metadata for %1 after resource refresh failed")
                                       .arg(displayName),
                     errorText(error));
    const QList<PlexServer> compatible = cachedServersCompatibleWithUserToken(connection, token, displayName);
    if (compatible.isEmpty())
        co_return ProfileBindResult{};
    co_return co_await connectFromServers(connection, compatible, displayName, profileId);
}

QCoro::Task<ProfileBindResult> PlexBinding::connectFromServers(PlexAccountConnection connection,
                                                               QList<PlexServer> servers, QString displayName,
                                                               QString profileId)
{
    if (servers.isEmpty()) {
        appLogger(lcPlexHome())
                .warning(kPrefix + QStringLiteral("no servers for %1 on %2").arg(displayName, connection.accountLabel));
        co_return ProfileBindResult{};
    }
    const qint64 started = appClock().steadyMs();
    const QSet<QString> connected =
            co_await m_deps.manager.refreshTokensForProfile(connection.copyWith(servers), profileId);
    appLogger(lcPlexHome())
            .info(kPrefix
                          + QStringLiteral("bound %1/%2 Plex servers for %3")
                                    .arg(connected.size())
                                    .arg(servers.size())
                                    .arg(displayName),
                  fields({{"elapsedMs", appClock().steadyMs() - started}}));
    co_return ProfileBindResult{.visibleIds = connected, .expectedIds = serverIdsOf(servers)};
}

QCoro::Task<void> PlexBinding::persistRefreshedServers(PlexAccountConnection connection, QList<PlexServer> servers)
{
    try {
        co_await m_deps.connections.upsert(Connection(connection.copyWith(servers)));
    } catch (...) {
        appLogger(lcPlexHome())
                .warning(kPrefix + QStringLiteral("failed to persist refreshed servers for ") + connection.accountLabel,
                         errorText(std::current_exception()));
    }
}

QCoro::Task<void> PlexBinding::reconcileWhenFetchLands(PlexAccountConnection connection,
                                                       QCoro::Task<SettledFetch> fetch, quint64 generation,
                                                       WipeAction wipe, QString profileId, QString displayName)
{
    const LifeGuard::Token life = m_life.token();
    try {
        const SettledFetch settled = co_await life.guard(std::move(fetch));
        co_await life.guard(m_deps.host.awaitBindingSettle());
        auto stale = [this, life, profileId, generation] {
            return !life.alive() || !m_deps.host.isCurrentBind(profileId, generation);
        };
        if (settled.servers && settled.servers->isEmpty()) {
            appLogger(lcPlexHome())
                    .warning(kPrefix
                             + QStringLiteral("background refresh returned 0 servers for %1; keeping cached metadata")
                                       .arg(displayName));
            co_return;
        }
        if (settled.servers) {
            const QList<PlexServer> fresh = *settled.servers;
            co_await persistRefreshedServers(connection, fresh);
            if (stale())
                co_return;
            if (serverIdsOf(fresh) == serverIdsOf(connection.servers)) {
                // The same servers: their access tokens are renewed in place.
                co_await m_deps.manager.refreshTokensForProfile(connection.copyWith(fresh), profileId);
                co_return;
            }
            appLogger(lcPlexHome())
                    .info(kPrefix + QStringLiteral("server membership changed for %1 — rebinding").arg(displayName),
                          fields({{"cached", connection.servers.size()}, {"fresh", fresh.size()}}));
            m_deps.host.markPlexHomePreVerified(profileId);
            co_await m_deps.host.rebindIfActive(profileId);
            co_return;
        }
        if (const std::optional<int> status = authRejection(settled.error)) {
            appLogger(lcPlexHome())
                    .warning(kPrefix
                             + QStringLiteral("cached token rejected (%1) during background refresh for %2 — "
                                              "flagging re-auth")
                                       .arg(*status)
                                       .arg(displayName));
            co_await wipe();
            if (!stale())
                m_deps.manager.markPlexConnectionAuthError(connection);
            co_return;
        }
        appLogger(lcPlexHome())
                .warning(kPrefix
                                 + QStringLiteral("background resource refresh failed for %1; staying on cached "
                                                  "metadata")
                                           .arg(displayName),
                         errorText(settled.error));
    } catch (...) {
        if (life.alive())
            appLogger(lcPlexHome())
                    .warning(kPrefix + QStringLiteral("background reconcile failed for ") + displayName,
                             errorText(std::current_exception()));
    }
}

} // namespace zorvan
