/*
 * Turns the older single-account Plex state in storage into a stored account connection and an
 * active Home profile, then brings the profile provider up to date. Control enters at
 * runIdentityBootstrap, which wires the context's services into a ConnectionBootstrap, awaits its
 * run(), prunes unreferenced connections and reloads the active profile last. run() first finds or
 * makes the account, then picks a branch by the completion marker. The old token and Home user
 * keys are removed only after their replacements are written, so a conversion that fails midway
 * can be repeated. Waits are followed by a liveness check before shared services are used again.
 */
#include "app/composition/context/connection_bootstrap.h"

#include "app/composition/context/app_context.h"
#include "app/connection/connection_registry.h"
#include "app/connection/profile_connection_registry.h"
#include "app/profiles/profile.h"
#include "app/profiles/profile_registry.h"
#include "app/services/plex/plex_auth_service.h"
#include "app/services/plex/plex_home_cache_codec.h"
#include "app/services/profiles/active_profile_provider.h"
#include "app/services/profiles/profile_teardown.h"
#include "app/services/servers/server_registry.h"
#include "app/services/services_log.h"
#include "app/services/startup/storage_service.h"
#include "app/utils/async/task_helpers.h"
#include "app/utils/errors.h"
#include "app/utils/json/decoded_json.h"
#include "app/utils/logging/app_logger.h"

namespace zorvan {

namespace {

// Written as the last step of a finished conversion. Changing this string would make already
// converted stores go through the first-time branch of run() again.
const QString kMigrationDone = QStringLiteral("profile_migration_v1_done");
const QString kLegacyHomeUsersCache = QStringLiteral("home_users_cache");
const QString kLegacyHomeUsersCacheExpiry = QStringLiteral("home_users_cache_expiry");

AppLogger bootstrapLog()
{
    return appLogger(lcProfiles());
}

// Treats a missing value and an empty string alike, so an emptied key does not count as legacy
// state. Whitespace is not trimmed: a single space is not blank.
bool isBlank(const std::optional<QString> &text)
{
    return !text || text->isEmpty();
}

// The Home's administrator, else its first user.
const PlexHomeUser &preferredPlexHomeUser(const QList<PlexHomeUser> &users)
{
    // The first administrator in list order wins. The result refers into the caller's list, so it
    // is valid only while that list lives unchanged.
    for (const PlexHomeUser &user : users)
        if (user.admin)
            return user;
    // first() needs a non-empty list; preparePlexVirtualProfile returns before calling this when
    // there are no users.
    return users.first();
}

} // namespace

// The services are held by reference, so they must outlive run() unless `alive` reports their end.
// Without a token no liveness check is made.
ConnectionBootstrap::ConnectionBootstrap(StorageService &storage, ConnectionRegistry &connections,
                                         ServerRegistry &servers, ProfileRegistry &profiles,
                                         PlexHomeUsersFetcher fetchHomeUsers, PlexUserInfoFetcher fetchUserInfo,
                                         std::optional<LifeGuard::Token> alive)
    : m_storage(storage),
      m_connections(connections),
      m_servers(servers),
      m_profiles(profiles),
      m_fetchHomeUsers(std::move(fetchHomeUsers)),
      m_fetchUserInfo(std::move(fetchUserInfo)),
      m_alive(std::move(alive))
{}

// To be called after a co_await and before a referenced service is touched again, because the
// owner can be torn down while the coroutine is suspended.
void ConnectionBootstrap::ensureAlive() const
{
    if (m_alive && !m_alive->alive())
        throw StateError(QStringLiteral("The identity bootstrap's context was torn down"));
}

QCoro::Task<void> ConnectionBootstrap::run()
{
    // Both flags are taken before the first wait, so the branches below judge the state this start
    // found. They also tell a fresh install, with neither flag set, from a conversion that could
    // not make its account.
    const bool hadToken = !isBlank(m_storage.getPlexToken());
    const bool hadLegacyProfileState =
            !isBlank(m_storage.getCurrentUserUUID()) || !isBlank(m_storage.readNullableString(kLegacyHomeUsersCache));

    // Must come before clearServersList(): building the account reads its servers through
    // m_servers, which runIdentityBootstrap backs with that stored list.
    const std::optional<PlexAccountConnection> migrated = co_await migrateLegacyPlexAccount();
    ensureAlive();
    const std::optional<PlexAccountConnection> account = co_await firstPlexAccount(migrated);
    ensureAlive();

    // Already converted: the server list is dropped again, and legacy Home state that is present
    // in spite of the marker is converted as well.
    if (m_storage.readBool(kMigrationDone, false)) {
        co_await m_storage.clearServersList();
        ensureAlive();
        const bool legacyStateNow = !isBlank(m_storage.getCurrentUserUUID())
                || !isBlank(m_storage.readNullableString(kLegacyHomeUsersCache));
        if (legacyStateNow) {
            const std::optional<PlexAccountConnection> first = co_await firstPlexAccount(account);
            ensureAlive();
            if (first) {
                // The result is not needed here. On false, the legacy UUID and cache are still
                // stored, so the next start comes back to this step.
                co_await preparePlexVirtualProfile(*first);
                ensureAlive();
            }
        }
        // Matters when the preparation above returned false; after a success the legacy cache keys
        // are already gone and this returns at once.
        co_await migrateLegacyPlexHomeUsersCacheForExistingAccount(account);
        ensureAlive();
        co_return;
    }

    // Enters with an account to convert to, or with nothing to convert. For example, a fresh
    // install has no account, no token and no legacy state, so it goes straight to writing the
    // marker. A stored token whose account could not be built skips this block and reaches the
    // warning at the end.
    if (account || (!hadToken && !hadLegacyProfileState)) {
        // Runs before the account check, so it also happens on a fresh install, and again on a
        // retry because the marker is still unset.
        co_await m_profiles.dropAllPlexHomeRows();
        ensureAlive();
        if (account) {
            const bool prepared = co_await preparePlexVirtualProfile(*account);
            ensureAlive();
            if (!prepared) {
                // Only a row this start made from the token goes again; one
                // stored before keeps its links and Home users. The token and
                // the unset marker let the next start try again.
                if (migrated && hadToken && m_createdConnectionId == migrated->id) {
                    // m_createdConnectionId is set only after an upsert in this run, so an account
                    // that merely matched the token is not removed. The cached Home users are
                    // keyed by the connection id and have to go with it.
                    co_await m_connections.remove(migrated->id);
                    ensureAlive();
                    co_await m_storage.clearPlexHomeUsersCache(migrated->id);
                    ensureAlive();
                }
                bootstrapLog().warning(
                        QStringLiteral("Migration: could not hydrate Plex Home profiles for %1; will retry later")
                                .arg(account->id));
                co_return;
            }
        }
        // Here the account exists and its profile is prepared, so the token is no longer needed as
        // a source for a retry.
        if (hadToken) {
            co_await m_storage.clearLegacyPlexToken();
            ensureAlive();
        }
        co_await m_storage.clearServersList();
        ensureAlive();
        // Last on purpose: if an earlier step throws, the marker stays unset and the next start
        // takes this branch again.
        co_await m_storage.writeBool(kMigrationDone, true);
        ensureAlive();
        co_return;
    }

    // Reached only when no account was found or made although a token or legacy Home state exists.
    // Nothing has been cleared and the marker is unset, so the next start begins from the same
    // state.
    bootstrapLog().warning(QStringLiteral(
            "Migration: legacy profile state present but Plex account was not migrated; will retry later"));
}

QCoro::Task<std::optional<PlexAccountConnection>> ConnectionBootstrap::migrateLegacyPlexAccount()
{
    const std::optional<QString> token = m_storage.getPlexToken();
    if (isBlank(token))
        co_return std::nullopt;
    const std::vector<PlexAccountConnection> accounts = co_await m_connections.listPlexAccounts();
    ensureAlive();
    // An account that already holds this token is reused without a write, which keeps repeated
    // starts from adding a second connection for it. m_createdConnectionId stays unset in that
    // case.
    for (const PlexAccountConnection &account : accounts)
        if (account.accountToken == *token)
            co_return account;
    try {
        const QString clientIdentifier = co_await m_storage.getOrCreateClientIdentifier();
        ensureAlive();
        ServerRegistry *servers = &m_servers;
        PlexAccountBuildOptions options;
        options.clientIdentifier = clientIdentifier;
        options.fetchUserInfo = m_fetchUserInfo;
        // The token argument is ignored: the servers come from the injected registry and not from
        // a request made with the token.
        options.fetchServers = [servers](QString) { return servers->getServers(); };
        const PlexAccountBuild build = co_await buildPlexAccountConnection(*token, std::move(options));
        ensureAlive();
        co_await m_connections.upsert(build.connection);
        ensureAlive();
        // Set only once the upsert has succeeded, so run() can tell a connection made now from one
        // stored earlier and take back only the former.
        m_createdConnectionId = build.connection.id;
        bootstrapLog().info(QStringLiteral("Migrated legacy Plex account into ConnectionRegistry as ")
                            + build.connection.id);
        co_return PlexAccountConnection(build.connection);
    } catch (...) {
        // A StateError thrown by a check inside the try block also lands here. Checking again
        // throws it anew, so a teardown ends the run and is not logged as a failed migration.
        // Other errors are logged and become an empty result.
        ensureAlive();
        bootstrapLog().warning(QStringLiteral("Plex account migration failed"), errorText(std::current_exception()));
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<PlexAccountConnection>>
ConnectionBootstrap::firstPlexAccount(std::optional<PlexAccountConnection> account)
{
    // An account that is already known passes through without a database read. Otherwise the first
    // one in the registry's list order is used, or none if the list is empty.
    if (account)
        co_return account;
    std::vector<PlexAccountConnection> accounts = co_await m_connections.listPlexAccounts();
    ensureAlive();
    if (accounts.empty())
        co_return std::nullopt;
    co_return std::move(accounts.front());
}

QCoro::Task<bool> ConnectionBootstrap::preparePlexVirtualProfile(PlexAccountConnection account)
{
    // The source of the users is tried in order: the legacy cache copied under the account id,
    // then a fetch with the account's token.
    const bool copied = co_await migrateLegacyPlexHomeUsersCache(account.id);
    ensureAlive();
    std::optional<QList<PlexHomeUser>> users;
    if (copied)
        users = readPlexHomeUsersCache(account.id);
    // Fetches when nothing was copied or the copy could not be decoded. From here on `users` holds
    // a value, so it can be dereferenced below.
    if (!users) {
        users = co_await fetchAndCachePlexHomeUsers(account);
        ensureAlive();
    }
    // Returns before anything is selected or removed, so the legacy UUID and cache remain for a
    // later attempt.
    if (users->isEmpty())
        co_return false;

    const QString legacyUuid = m_storage.getCurrentUserUUID().value_or(QString());
    const PlexHomeUser *chosen = nullptr;
    // With users A (administrator) and B, a legacy UUID of B selects B. A UUID that matches
    // neither selects A and logs a warning, while an empty UUID selects A without one.
    if (!legacyUuid.isEmpty()) {
        for (const PlexHomeUser &user : *users) {
            if (user.uuid == legacyUuid) {
                chosen = &user;
                break;
            }
        }
        if (!chosen)
            chosen = &preferredPlexHomeUser(*users);
        if (chosen->uuid != legacyUuid)
            bootstrapLog().warning(QStringLiteral("Migration: legacy Plex Home UUID %1 not found; using %2 instead")
                                           .arg(legacyUuid, chosen->uuid));
    } else {
        chosen = &preferredPlexHomeUser(*users);
    }
    const PlexHomeUser user = *chosen;
    const QString profileId = plexHomeProfileId(account.id, user.uuid);
    // The new selection is stored before the legacy UUID and cache are removed. In the opposite
    // order, a failure in between would lose which Home user had been chosen.
    co_await m_storage.setActiveProfileId(profileId);
    ensureAlive();
    co_await m_storage.clearCurrentUserUUID();
    ensureAlive();
    co_await removeLegacyHomeUsersCache();
    ensureAlive();
    bootstrapLog().info(QStringLiteral("Migration: selected Plex Home profile %1 \u2192 %2")
                                .arg(user.friendlyName.value_or(user.title), profileId));
    co_return true;
}

QCoro::Task<void> ConnectionBootstrap::removeLegacyHomeUsersCache()
{
    // Both removals are handed over together instead of one after the other. There is no liveness
    // check here; the callers make it after awaiting this method.
    std::vector<QCoro::Task<void>> removals;
    removals.push_back(m_storage.removeKey(kLegacyHomeUsersCache));
    removals.push_back(m_storage.removeKey(kLegacyHomeUsersCacheExpiry));
    co_await awaitAll(std::move(removals));
}

// True only when a non-empty user list was parsed and saved under the account id. Blank text, JSON
// that is not an object, an empty list and a thrown error all give false. The legacy keys are left
// in place either way, and removing them is up to the caller.
QCoro::Task<bool> ConnectionBootstrap::migrateLegacyPlexHomeUsersCache(QString accountId)
{
    const std::optional<QString> text = m_storage.readNullableString(kLegacyHomeUsersCache);
    if (isBlank(text))
        co_return false;
    try {
        const JsonValue decoded = DecodedJson::parse(text->toUtf8());
        if (!decoded.isObject())
            co_return false;
        const PlexHome home = PlexHome::fromJson(decoded);
        if (home.users.isEmpty())
            co_return false;
        // Encoded anew because the per-account cache is read back through
        // decodePlexHomeUsersCache, not in the legacy PlexHome form.
        co_await m_storage.savePlexHomeUsersCache(accountId, encodePlexHomeUsersCache(home.users));
        ensureAlive();
        bootstrapLog().info(QStringLiteral("Migration: copied %1 Plex Home users into cache for %2")
                                    .arg(home.users.size())
                                    .arg(accountId));
        co_return true;
    } catch (...) {
        ensureAlive();
        bootstrapLog().warning(QStringLiteral("Plex Home cache migration failed"), errorText(std::current_exception()));
    }
    co_return false;
}

QCoro::Task<void>
ConnectionBootstrap::migrateLegacyPlexHomeUsersCacheForExistingAccount(std::optional<PlexAccountConnection> account)
{
    // Tests only for a missing key. An empty value gets past this line but is refused by the copy
    // below, so its keys stay.
    if (!m_storage.readNullableString(kLegacyHomeUsersCache))
        co_return;
    const std::optional<PlexAccountConnection> target = co_await firstPlexAccount(std::move(account));
    ensureAlive();
    if (!target)
        co_return;
    const bool copied = co_await migrateLegacyPlexHomeUsersCache(target->id);
    ensureAlive();
    // The legacy keys go only after a successful copy; unreadable text stays where it is.
    if (copied) {
        co_await removeLegacyHomeUsersCache();
        ensureAlive();
    }
}

QCoro::Task<QList<PlexHomeUser>> ConnectionBootstrap::fetchAndCachePlexHomeUsers(PlexAccountConnection account)
{
    // A failed fetch and an account without Home users both end in an empty list, which the caller
    // treats as not prepared.
    try {
        QList<PlexHomeUser> users = co_await m_fetchHomeUsers(account.accountToken);
        ensureAlive();
        // An empty answer is not saved, so it does not replace a cache stored earlier for this
        // account.
        if (!users.isEmpty()) {
            co_await m_storage.savePlexHomeUsersCache(account.id, encodePlexHomeUsersCache(users));
            ensureAlive();
            bootstrapLog().info(
                    QStringLiteral("Migration: fetched %1 Plex Home users for %2").arg(users.size()).arg(account.id));
        }
        co_return users;
    } catch (...) {
        ensureAlive();
        bootstrapLog().warning(QStringLiteral("Migration: Plex Home fetch failed for ") + account.id,
                               errorText(std::current_exception()));
    }
    co_return QList<PlexHomeUser>{};
}

// Gives no value both for a missing cache and for one that cannot be decoded, which makes the
// caller fetch. A decoded empty list is returned as a value and does not lead to a fetch.
std::optional<QList<PlexHomeUser>> ConnectionBootstrap::readPlexHomeUsersCache(const QString &accountId)
{
    const std::optional<QString> text = m_storage.getPlexHomeUsersCacheJson(accountId);
    if (isBlank(text))
        return std::nullopt;
    try {
        return decodePlexHomeUsersCache(*text);
    } catch (...) {
        bootstrapLog().warning(QStringLiteral("Migration: failed to read Plex Home cache for ") + accountId,
                               errorText(std::current_exception()));
    }
    return std::nullopt;
}

void prefetchIdentityTables(ConnectionRegistry &connections, ProfileConnectionRegistry &links,
                            ProfileRegistry &profiles)
{
    // In the order the block reads them: the worker answers the connections
    // first and reads the others while those are decoded.
    connections.prefetch();
    links.prefetch();
    profiles.prefetch();
}

QCoro::Task<int> runIdentityBootstrap(AppContext &context)
{
    // The context may go while this waits (the application quits during the
    // start): after each wait nothing of it is touched once it is gone.
    const LifeGuard::Token alive = context.life().token();
    auto ensureAlive = [&alive] {
        if (!alive.alive())
            throw StateError(QStringLiteral("The identity bootstrap's context was torn down"));
    };
    const std::shared_ptr<StorageService> storage = co_await context.preferences().storage();
    ensureAlive();
    // The shared pointer stays in this coroutine's frame until the end, which keeps the plain
    // pointer and the references to the storage valid throughout.
    StorageService *store = storage.get();
    ServerRegistry servers([store]() -> QCoro::Task<std::optional<QString>> { co_return store->getServersListJson(); });
    PlexAccountClients *clients = &context.plexAccountClients();
    PlexHomeUsersFetcher fetchHomeUsers = [clients](QString token) { return clients->fetchHomeUsers(token); };
    // Creates a client for each call. The exception is held back so that dispose() runs after
    // success and failure alike, before the caller gets the answer or the error.
    PlexUserInfoFetcher fetchUserInfo = [clients](QString token) -> QCoro::Task<Json> {
        std::unique_ptr<PlexAuthService> client = co_await clients->create();
        std::exception_ptr failure;
        Json info;
        try {
            const JsonValue answer = co_await client->getUserInfo(token);
            // Goes through JSON text because the service answers with a JsonValue while this
            // fetcher has to return Json.
            info = parseJson(answer.toJson());
        } catch (...) {
            failure = std::current_exception();
        }
        client->dispose();
        if (failure)
            std::rethrow_exception(failure);
        co_return info;
    };
    prefetchIdentityTables(context.connectionRegistry(), context.profileConnectionRegistry(),
                           context.profileRegistry());
    // Declared after `servers`, which it refers to, so it is destroyed first.
    ConnectionBootstrap bootstrap(*storage, context.connectionRegistry(), servers, context.profileRegistry(),
                                  std::move(fetchHomeUsers), std::move(fetchUserInfo), alive);
    // A conversion put off until later returns normally, so the pruning and the reload below still
    // run. Only an exception skips them.
    co_await bootstrap.run();
    ensureAlive();
    ProfileConnectionCleanup cleanup(context.profileConnectionRegistry(), context.connectionRegistry(), *storage,
                                     &context.serverManager());
    const int pruned = co_await cleanup.pruneUnreferencedJellyfinConnections();
    ensureAlive();
    // Comes after run() because the conversion may have stored a new active profile id, which the
    // provider has to read.
    co_await context.activeProfileProvider().reloadFromStorage();
    ensureAlive();
    co_return pruned;
}

} // namespace zorvan
