/*
 * Pins, finds, lists and deletes the cached metadata that belongs to downloads. Two values address
 * a cache entry's place: the backend picks the cache, and the scope picks the view of the server
 * within it. The backend comes from a live client or else from the stored connection, so lookups
 * can work without a client. The scope comes from the download record, from the profile or from
 * the current client, depending on the method. Lookups and listings read only the caches and the
 * database; the two pinning paths also ask the server.
 */
#include "app/downloads/services/download_metadata_pinning.h"

#include "app/database/app_database.h"
#include "app/downloads/services/download_database_operations.h"
#include "app/downloads/services/download_provider_log.h"
#include "app/media/events/global_key_utils.h"
#include "app/media/media_server_client.h"
#include "app/services/jellyfin/jellyfin_cache_resolver.h"
#include "app/services/plex/plex_api_cache.h"
#include "app/services/servers/api_cache.h"
#include "app/utils/async/task_helpers.h"
#include "app/utils/http/active_client_scope.h"
#include "app/utils/logging/app_logger.h"

#include <QLoggingCategory>

#include <algorithm>
#include <set>

namespace zorvan {

namespace {

AppLogger pinningLog()
{
    return appLogger(lcDownloadProvider());
}

// A kind outside these three gives none, which the callers treat like an unknown server: a lookup
// then tries each backend's cache, and a listing leaves the server out.
std::optional<MediaBackend> backendOfConnectionKind(const QString &kind)
{
    if (kind == QLatin1String("plex"))
        return MediaBackend::plex;
    if (kind == QLatin1String("jellyfin"))
        return MediaBackend::jellyfin;
    if (kind == QLatin1String("emby"))
        return MediaBackend::emby;
    return std::nullopt;
}

// The cache and the scopes are taken by value so that they live in the coroutine's frame across
// the await. The map behind `into` belongs to the caller and must stay alive, at the same address,
// until the task has finished.
QCoro::Task<void> collectPinnedMetadata(std::shared_ptr<ApiCache> cache, std::set<QString> scopes,
                                        std::map<QString, MediaItem> *into)
{
    *into = co_await cache->getAllPinnedMetadata(std::move(scopes));
}

} // namespace

DownloadMetadataPinning::DownloadMetadataPinning(std::shared_ptr<AppDatabase> database,
                                                 DownloadDatabaseOperations &operations, const ApiCacheRegistry &caches,
                                                 DownloadClientResolver clientResolver,
                                                 std::function<std::shared_ptr<MediaServerClient>()> fallbackClient)
    : m_database(std::move(database)),
      m_operations(operations),
      m_caches(caches),
      m_clientResolver(std::move(clientResolver)),
      m_fallbackClient(std::move(fallbackClient))
{}

DownloadMetadataPinning::~DownloadMetadataPinning() = default;

QCoro::Task<void> DownloadMetadataPinning::saveMetadata(MediaItem item, std::shared_ptr<MediaServerClient> client)
{
    // An item without a server id cannot be saved, but this is no error for the caller: the task
    // ends normally after the warning.
    if (!item.serverId()) {
        pinningLog().warning(QStringLiteral("Cannot save metadata without serverId"));
        co_return;
    }
    co_await _pinMetadataForOffline(std::move(client), std::move(item));
}

// The client must not be null, as its backend is read without a check. A failed fetch does not
// reach the caller, while a failure to pin does.
QCoro::Task<void> DownloadMetadataPinning::_pinMetadataForOffline(std::shared_ptr<MediaServerClient> client,
                                                                  MediaItem item)
{
    if (!item.serverId()) {
        pinningLog().warning(QStringLiteral("Cannot pin metadata without serverId"));
        co_return;
    }
    const QString globalKey = item.globalKey();
    // The client writes what it fetches into its cache: the entries about to be
    // pinned are brought up to date first, or pinned as they are.
    const bool plex = client->backend() == MediaBackend::plex;
    std::exception_ptr fetchFailure;
    // The fetched value is dropped; the call is made for what it leaves in the cache. Plex
    // refreshes the item itself, the other backends their playback extras.
    try {
        if (plex) {
            co_await m_life.guard(client->fetchItem(item.id()));
        } else {
            co_await m_life.guard(client->playback().fetchPlaybackExtras(item.id()));
        }
    } catch (...) {
        fetchFailure = std::current_exception();
    }
    if (fetchFailure) {
        const QString step = plex ? QStringLiteral("fetchItem") : QStringLiteral("fetchPlaybackExtras");
        pinningLog().warning(step + QStringLiteral(" failed during offline-pin for ") + globalKey,
                             errorText(fetchFailure));
    }
    const std::shared_ptr<ApiCache> cache = m_caches.forBackend(client->backend());
    // The entry is pinned under the client's own cache scope, which can differ from the item's
    // server id when the client sees the server as one particular user.
    co_await m_life.guard(cache->pinForOffline(cacheServerId(*client), item.id()));
}

// None stands for several outcomes here: the profile has no scope, no client matches it, the
// server does not know the item, or fetching or pinning threw. Errors while the scope is being
// resolved come before the try and do reach the caller.
QCoro::Task<std::optional<MediaItem>> DownloadMetadataPinning::fetchAndPinMetadata(QString serverId, QString ratingKey,
                                                                                   QString profileId)
{
    const std::optional<QString> scope = co_await m_life.guard(profileClientScopeIdForServer(serverId, profileId));
    if (!scope)
        co_return std::nullopt;
    const std::shared_ptr<MediaServerClient> client = _getClient(serverId, scope);
    // Only the profile's own view of the server is fetched and pinned.
    if (!client || cacheServerId(*client) != *scope)
        co_return std::nullopt;
    std::exception_ptr failure;
    try {
        std::optional<MediaItem> item = co_await m_life.guard(client->fetchItem(ratingKey));
        if (!item)
            co_return std::nullopt;
        // An item that arrives without a server id is given the one asked for, so the caller gets
        // an item that names its server.
        if (!item->serverId()) {
            MediaItem::Changes changes;
            changes.serverId = serverId;
            item = item->copyWith(changes);
        }
        const std::shared_ptr<ApiCache> cache = m_caches.forBackend(client->backend());
        co_await m_life.guard(cache->pinForOffline(*scope, item->id()));
        co_return item;
    } catch (...) {
        failure = std::current_exception();
    }
    pinningLog().debug(QStringLiteral("fetchAndPinMetadata failed for ") + buildGlobalKey(serverId, ratingKey),
                       errorText(failure));
    co_return std::nullopt;
}

// Reads one item from the caches without asking the server. With a known backend a miss in that
// cache is final; only an unknown backend leads to the wider search below.
QCoro::Task<std::optional<MediaItem>> DownloadMetadataPinning::_lookupMetadata(QString serverId, QString ratingKey,
                                                                               std::optional<QString> clientScopeId)
{
    (void)ServerId(serverId); // a blank server id fails here
    const std::optional<MediaBackend> backend = co_await m_life.guard(_backendForServer(serverId));
    const std::shared_ptr<MediaServerClient> client = _getClient(serverId, clientScopeId);
    if (backend) {
        // The scope given by the caller wins, then the live client's own scope, and the bare
        // server id is used when there is neither.
        QString scope = serverId;
        if (clientScopeId)
            scope = *clientScopeId;
        else if (client)
            scope = cacheServerId(*client);
        const std::shared_ptr<ApiCache> cache = m_caches.forBackend(*backend);
        co_return co_await m_life.guard(cache->getMetadata(scope, ratingKey));
    }
    pinningLog().warning(QStringLiteral("Cache lookup for ") + buildGlobalKey(serverId, ratingKey)
                         + QStringLiteral(" \u2014 backend unresolved; trying all registered backends"));
    // With scope "s/u" and server "s", each backend's cache is asked for "s/u" and then for "s"
    // before the next backend has its turn. The first hit ends the search, so the narrower scope
    // wins within one backend.
    std::vector<QString> scopes;
    if (clientScopeId && !clientScopeId->isEmpty())
        scopes.push_back(*clientScopeId);
    scopes.push_back(serverId);
    for (const MediaBackend each : enumValues<MediaBackend>()) {
        const std::shared_ptr<ApiCache> cache = m_caches.forBackend(each);
        for (const QString &scope : scopes) {
            std::optional<MediaItem> item = co_await m_life.guard(cache->getMetadata(scope, ratingKey));
            if (item)
                co_return item;
        }
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<MediaItem>> DownloadMetadataPinning::lookupMetadata(QString serverId, QString ratingKey,
                                                                              std::optional<QString> activeProfileId,
                                                                              bool preferActiveScope)
{
    // Only the given profile's scope is read here, with no fallback to the scope in the download
    // record, so a miss stays a miss even if the item is cached for another profile. The other
    // branch does not use `activeProfileId` at all.
    if (preferActiveScope) {
        const std::optional<QString> scope =
                co_await m_life.guard(profileClientScopeIdForServer(serverId, activeProfileId));
        if (!scope)
            co_return std::nullopt;
        co_return co_await m_life.guard(_lookupMetadata(serverId, ratingKey, scope));
    }
    (void)ServerId(serverId); // a blank server id fails here
    const std::optional<db::DownloadedMediaItem> record =
            co_await m_life.guard(m_operations.getDownloadedMedia(buildGlobalKey(serverId, ratingKey)));
    const std::optional<QString> recordScope = record ? record->clientScopeId : std::nullopt;
    // The scope the download was recorded with comes first, and the wider candidates are tried
    // only when it misses.
    const std::vector<QString> candidates = _metadataScopeCandidates(serverId, recordScope);
    for (const QString &candidate : candidates) {
        // The server id itself stands for "no scope": the server's current
        // client's own scope is read then, the bare server id only without one.
        std::optional<QString> scope;
        if (candidate != serverId)
            scope = candidate;
        std::optional<MediaItem> item = co_await m_life.guard(_lookupMetadata(serverId, ratingKey, scope));
        if (item)
            co_return item;
    }
    co_return std::nullopt;
}

// Lists the scopes to try in order of preference: the recorded one, the one of the client found
// for it, and last the server id. Empty and repeated values are left out, so a recorded "a", a
// client scope "a" and server "s" give "a", "s", and no scope is looked up twice.
std::vector<QString>
DownloadMetadataPinning::_metadataScopeCandidates(const QString &serverId,
                                                  const std::optional<QString> &clientScopeId) const
{
    std::vector<QString> candidates;
    const auto add = [&](const QString &scope) {
        if (!scope.isEmpty() && std::find(candidates.begin(), candidates.end(), scope) == candidates.end())
            candidates.push_back(scope);
    };
    if (clientScopeId)
        add(*clientScopeId);
    if (const std::shared_ptr<MediaServerClient> client = _getClient(serverId, clientScopeId))
        add(cacheServerId(*client));
    add(serverId);
    return candidates;
}

// Makes one lookup with the recorded scope and does not walk through the candidates as
// lookupMetadata does. A key that cannot be parsed gives none; a missing record only means that no
// scope is passed on.
QCoro::Task<std::optional<MediaItem>> DownloadMetadataPinning::_resolveMetadata(QString globalKey)
{
    const std::optional<ParsedGlobalKey> key = parseGlobalKey(globalKey);
    if (!key)
        co_return std::nullopt;
    const std::optional<db::DownloadedMediaItem> record =
            co_await m_life.guard(m_operations.getDownloadedMedia(globalKey));
    const std::optional<QString> scope = record ? record->clientScopeId : std::nullopt;
    co_return co_await m_life.guard(_lookupMetadata(key->serverId.value(), key->id, scope));
}

// The year comes from the show's cached entry, so a show that was never cached has no year here
// even if the server knows it.
QCoro::Task<std::optional<int>> DownloadMetadataPinning::_fetchShowYear(QString serverId,
                                                                        std::optional<QString> showRatingKey,
                                                                        std::optional<QString> clientScopeId)
{
    if (!showRatingKey)
        co_return std::nullopt;
    const std::optional<MediaItem> show =
            co_await m_life.guard(_lookupMetadata(serverId, *showRatingKey, clientScopeId));
    if (!show)
        co_return std::nullopt;
    const std::optional<int> year = show->year();
    co_return year;
}

// Without a profile the result is empty rather than the downloads of all profiles. The records are
// narrowed to those the profile owns before their servers are looked at, so a server used only by
// other profiles adds nothing.
QCoro::Task<std::map<QString, MediaItem>>
DownloadMetadataPinning::getAllPinnedMetadata(std::optional<QString> profileId)
{
    if (!profileId || profileId->isEmpty())
        co_return std::map<QString, MediaItem>();
    const std::set<QString> owned = co_await m_life.guard(m_operations.getDownloadOwnerKeysForProfile(*profileId));
    std::vector<db::DownloadedMediaItem> completed = co_await m_life.guard(m_database->getAllDownloadedMetadata());
    std::erase_if(completed,
                  [&owned](const db::DownloadedMediaItem &record) { return !owned.contains(record.globalKey); });
    co_return co_await m_life.guard(getPinnedMetadataOf(std::move(profileId), std::move(completed)));
}

// The records serve only to find out which servers matter; their own keys are not matched against
// the result. The map therefore holds what is pinned in the scopes found, which can include items
// that are not among the records. The caller must pass only records the profile owns, as ownership
// is not checked again.
QCoro::Task<std::map<QString, MediaItem>>
DownloadMetadataPinning::getPinnedMetadataOf(std::optional<QString> profileId,
                                             std::vector<db::DownloadedMediaItem> completedOwned)
{
    if (!profileId || profileId->isEmpty())
        co_return std::map<QString, MediaItem>();
    const auto backends = enumValues<MediaBackend>();
    // Each server's backend and the profile's scope on it are resolved once.
    struct ServerScope
    {
        MediaBackend backend;
        QString scope;
    };
    // A server that could not be resolved is remembered too, as an empty value. Two hundred
    // episodes from one server thus cost one backend lookup and at most one scope lookup, whether
    // or not it resolves.
    std::map<QString, std::optional<ServerScope>> byServer;
    // Scopes are gathered per backend, so two Plex servers lead to one read of the Plex cache with
    // two scopes.
    std::map<MediaBackend, std::set<QString>> scopesByBackend;
    for (const db::DownloadedMediaItem &record : completedOwned) {
        (void)ServerId(record.serverId); // a blank server id fails the whole listing
        auto known = byServer.find(record.serverId);
        if (known == byServer.end()) {
            std::optional<ServerScope> resolved;
            const std::optional<MediaBackend> backend = co_await m_life.guard(_backendForServer(record.serverId));
            if (backend) {
                const std::optional<QString> scope =
                        co_await m_life.guard(profileClientScopeIdForServer(record.serverId, profileId));
                if (scope)
                    resolved = ServerScope{*backend, *scope};
            }
            known = byServer.emplace(record.serverId, std::move(resolved)).first;
        }
        // Records of an unresolved server are passed over without failing the listing.
        if (known->second)
            scopesByBackend[known->second->backend].insert(known->second->scope);
    }

    // The three caches are read at once; the maps merge in backend order, a
    // later one's entry replacing an earlier one's.
    std::map<MediaBackend, std::map<QString, MediaItem>> found;
    // QCoro tasks start running when they are created, so the reads overlap. Each one writes into
    // its own entry of `found`; inserting into a std::map does not move existing entries, so the
    // pointers handed out earlier stay valid while the loop adds more.
    std::vector<QCoro::Task<void>> reads;
    for (const MediaBackend backend : backends) {
        const auto scopes = scopesByBackend.find(backend);
        // A backend without scopes is skipped, so no cache is asked with an empty set.
        if (scopes == scopesByBackend.end())
            continue;
        reads.push_back(collectPinnedMetadata(m_caches.forBackend(backend), scopes->second, &found[backend]));
    }
    co_await m_life.guard(awaitAll(std::move(reads)));
    std::map<QString, MediaItem> merged;
    for (const MediaBackend backend : backends) {
        for (auto &[key, item] : found[backend])
            merged.insert_or_assign(key, std::move(item));
    }
    co_return merged;
}

// Removes the cached metadata one owner of a download relied on, but leaves an entry that another
// owner shares.
QCoro::Task<void> DownloadMetadataPinning::deleteMetadataForOwner(std::optional<QString> backend,
                                                                  std::optional<QString> clientScopeId,
                                                                  QString globalKey, QString ratingKey,
                                                                  QString profileId, QString serverId)
{
    // A scope made only of spaces counts as absent.
    const QString scope = clientScopeId ? clientScopeId->trimmed() : QString();
    // A missing backend is handled as Plex, even when a scope is given. For the other backends no
    // scope can be derived from server and profile alone, so without one nothing is deleted.
    if (scope.isEmpty() || !backend) {
        if (backend && *backend != QLatin1String("plex"))
            co_return;
        // A Plex owner without a scope viewed the server through its profile.
        const PlexProfileScopeId profileScope(serverId, profileId);
        const std::shared_ptr<PlexApiCache> plex = PlexApiCache::instance(m_caches);
        co_await m_life.guard(plex->deleteForItem(profileScope.value(), ratingKey));
        co_return;
    }
    // Owners with the same backend and scope read the same cache entry, so it stays as long as one
    // of them is reported for this download. The Plex path above needs no such question, because
    // its scope is built from the profile itself.
    const bool shared = co_await m_life.guard(m_operations.hasDownloadOwnerForCacheScope(globalKey, *backend, scope));
    if (shared)
        co_return;
    const std::shared_ptr<ApiCache> cache = m_caches.forBackend(mediaBackendFromId(*backend));
    co_await m_life.guard(cache->deleteForItem(scope, ratingKey));
}

// Finds under which scope a profile sees a server. For Plex it is computed from the two ids and
// needs no stored scope; for the others the database is asked first and the current client's scope
// is the fallback. None means that the profile is blank, the backend is unknown or no scope was
// found.
QCoro::Task<std::optional<QString>>
DownloadMetadataPinning::profileClientScopeIdForServer(QString serverId, std::optional<QString> profileId)
{
    if (!profileId || profileId->isEmpty())
        co_return std::nullopt;
    const std::optional<MediaBackend> backend = co_await m_life.guard(_backendForServer(serverId));
    if (!backend)
        co_return std::nullopt;
    if (*backend == MediaBackend::plex)
        co_return PlexProfileScopeId(serverId, *profileId).value();
    const JellyfinCacheResolver resolver(m_database);
    std::optional<QString> scope = co_await m_life.guard(resolver.findProfileScopeId(serverId, *profileId));
    if (scope)
        co_return scope;
    co_return activeClientScopeIdForServer(serverId);
}

std::optional<QString> DownloadMetadataPinning::activeClientScopeIdForServer(const QString &serverId) const
{
    const std::shared_ptr<MediaServerClient> client = _getClient(serverId);
    if (!client)
        return std::nullopt;
    return resolveActiveClientScopeId(cacheServerId(*client), serverId);
}

QCoro::Task<std::vector<db::DownloadedMediaItem>> DownloadMetadataPinning::getAllDownloads()
{
    co_return co_await m_life.guard(m_operations.getAllDownloads());
}

QCoro::Task<std::optional<db::DownloadedMediaItem>> DownloadMetadataPinning::getDownloadedMedia(QString globalKey)
{
    co_return co_await m_life.guard(m_operations.getDownloadedMedia(std::move(globalKey)));
}

// A missing server id selects the fallback client and ignores the scope. Both callbacks may be
// unset, which gives null, so callers have to check the result before using it.
std::shared_ptr<MediaServerClient>
DownloadMetadataPinning::_getClient(const std::optional<QString> &serverId,
                                    const std::optional<QString> &clientScopeId) const
{
    if (!serverId)
        return m_fallbackClient ? m_fallbackClient() : nullptr;
    return m_clientResolver ? m_clientResolver(*serverId, clientScopeId) : nullptr;
}

// A key that cannot be parsed leads to the fallback client, while a valid key without a record
// still asks for its server's client, just without a scope.
QCoro::Task<std::shared_ptr<MediaServerClient>> DownloadMetadataPinning::_getClientForDownloadKey(QString globalKey)
{
    const std::optional<ParsedGlobalKey> key = parseGlobalKey(globalKey);
    if (!key)
        co_return _getClient(std::nullopt);
    const std::optional<db::DownloadedMediaItem> record =
            co_await m_life.guard(m_operations.getDownloadedMedia(globalKey));
    const std::optional<QString> scope = record ? record->clientScopeId : std::nullopt;
    co_return _getClient(key->serverId.value(), scope);
}

// The memo is keyed by server id alone, so one memo must serve only one profile; reusing it for a
// second would return the first one's scopes. It is held by reference and has to outlive the task.
// An absent scope is remembered as well and is not looked up again.
QCoro::Task<std::optional<QString>>
DownloadMetadataPinning::profileClientScopeIdForServer(QString serverId, std::optional<QString> profileId,
                                                       ProfileScopeMemo &memo)
{
    if (const auto known = memo.find(serverId); known != memo.end())
        co_return std::optional<QString>(known->second);
    std::optional<QString> scope = co_await m_life.guard(profileClientScopeIdForServer(serverId, profileId));
    // Another task sharing the memo may have filled this entry during the await; the assignment
    // then simply replaces it.
    memo.insert_or_assign(serverId, scope);
    co_return scope;
}

// A live client answers without touching the database. The stored connection is the way to know
// the backend while no client is available, and none is returned when that is missing too or its
// kind is not recognised.
QCoro::Task<std::optional<MediaBackend>> DownloadMetadataPinning::_backendForServer(QString serverId)
{
    if (const std::shared_ptr<MediaServerClient> client = _getClient(serverId)) {
        const MediaBackend backend = client->backend();
        co_return backend;
    }
    const JellyfinCacheResolver resolver(m_database);
    const std::optional<db::ConnectionRow> connection = co_await m_life.guard(resolver.findConnection(serverId));
    if (!connection)
        co_return std::nullopt;
    co_return backendOfConnectionKind(connection->kind);
}

} // namespace zorvan
