/*
 * Keeps downloaded items, their parents and their artwork in memory and lays watch state over the
 * items as they are read, so a watch change never rewrites a stored item. The overlay gets its
 * patches from the queued database actions that hydrateOfflineWatchOverlay reads, and from live
 * events. Hydration and the event listener share m_scopes, the scope of each server, and hand it
 * to the overlay whenever they change it. Set the profile before hydrating, because a switch
 * empties both the overlay and the scopes. Watched flags also go to the API cache, through a
 * serial queue.
 */
#include "app/downloads/services/download_metadata_store.h"

#include "app/downloads/services/download_artwork_service.h"
#include "app/downloads/services/download_metadata_pinning.h"
#include "app/downloads/services/download_provider_log.h"
#include "app/downloads/services/engine/download_manager_service.h"
#include "app/media/events/global_key_utils.h"
#include "app/media/events/watch_patch_promotion_notifier.h"
#include "app/media/events/watch_state_notifier.h"
#include "app/services/servers/api_cache.h"
#include "app/services/watch/watch_state_resolver.h"
#include "app/services/watch/watch_state_store.h"
#include "app/utils/async/task_helpers.h"
#include "app/utils/base_notifier.h"
#include "app/utils/logging/app_logger.h"

#include <set>

namespace zorvan {

namespace {

AppLogger metadataStoreLog()
{
    return appLogger(lcDownloadProvider());
}

// The comparison is exact and case-sensitive. Hydration skips rows of other types when it picks
// the row that names a patch.
bool metadataStoreOverlayAction(const QString &type)
{
    return type == QLatin1String("watched") || type == QLatin1String("unwatched") || type == QLatin1String("progress");
}

} // namespace

std::optional<QString> DownloadedArtwork::getLocalPath(const DownloadStorageService &storage,
                                                       const QString &serverId) const
{
    // A blank id is turned away here because constructing a ServerId from it would fail with an
    // error instead of giving none.
    if (!thumbPath || serverId.trimmed().isEmpty())
        return std::nullopt;
    return DownloadArtworkService::localPathSync(storage, ServerId(serverId), thumbPath);
}

DownloadMetadataStore::DownloadMetadataStore(AppDatabaseAccess database, WatchStateNotifier &events,
                                             WatchPatchPromotionNotifier &promotions, QObject *parent)
    : QObject(parent),
      m_database(std::move(database)),
      m_overlay(std::make_unique<WatchStateStore>(events, promotions)),
      m_watchStateSubscription(std::make_unique<NotifierSubscription>(
              events.listen([this](const WatchStateEvent &event) { _onWatchStateChanged(event); })))
{
    connect(m_overlay.get(), &WatchStateStore::changed, this, [this] { reportChange(); });
    // This goes straight to the overlay: the store's own setter would see no change from the
    // initial empty profile and return before reaching it.
    m_overlay->setActiveProfileId(std::nullopt);
}

DownloadMetadataStore::~DownloadMetadataStore()
{
    dispose();
}

void DownloadMetadataStore::reportChange()
{
    if (!m_disposed)
        Q_EMIT changed();
}

void DownloadMetadataStore::setActiveProfileId(const std::optional<QString> &profileId)
{
    // Setting the same id again keeps the scopes and patches. None and an empty string count as
    // different ids here, although hydration treats both as no profile. The stored items are left
    // alone in either case.
    if (profileId == m_activeProfileId)
        return;
    m_activeProfileId = profileId;
    m_scopes.clear();
    m_overlay->setActiveProfileId(profileId);
    // The overlay is handed its scopes separately from m_scopes, so both are emptied; otherwise
    // the new profile would be read through the old one's scopes.
    m_overlay->setActiveClientScopesByServer({});
}

void DownloadMetadataStore::put(const QString &globalKey, MediaItem item)
{
    m_metadata.insert(globalKey, std::move(item));
}

void DownloadMetadataStore::remove(const QString &globalKey)
{
    m_metadata.remove(globalKey);
}

void DownloadMetadataStore::clearMetadata()
{
    m_metadata.clear();
}

void DownloadMetadataStore::putArtwork(const QString &globalKey, DownloadedArtwork artwork)
{
    m_artwork.insert(globalKey, std::move(artwork));
}

void DownloadMetadataStore::removeArtwork(const QString &globalKey)
{
    m_artwork.remove(globalKey);
}

void DownloadMetadataStore::clearArtwork()
{
    m_artwork.clear();
}

MediaItem DownloadMetadataStore::applyWatchState(const MediaItem &item) const
{
    return m_overlay->apply(item);
}

std::optional<MediaItem> DownloadMetadataStore::resolved(const QString &globalKey) const
{
    if (const MediaItem *item = m_metadata.find(globalKey))
        return applyWatchState(*item);
    return std::nullopt;
}

InsertionOrderedMap<MediaItem> DownloadMetadataStore::resolvedItems() const
{
    // With no patches there is nothing to lay over the items, so the map is copied as it is.
    if (!m_overlay->hasPatches())
        return m_metadata;
    InsertionOrderedMap<MediaItem> items;
    for (const auto &[key, item] : m_metadata)
        items.insert(key, applyWatchState(item));
    return items;
}

void DownloadMetadataStore::loadParentMetadataFromMap(const MediaItem &item, const PinnedMetadataMap &pinned,
                                                      const std::optional<QString> &clientScopeId)
{
    if (!item.serverId() || item.serverId()->isEmpty())
        return;
    const QString serverId = *item.serverId();
    for (const std::optional<QString> &id : {item.grandparentId(), item.parentId()}) {
        if (!id)
            continue;
        const QString key = buildGlobalKey(serverId, *id);
        if (m_metadata.contains(key))
            continue;
        // The scoped entry wins over the one under the bare server id. For server "srv", scope
        // "srv/u1" and show 7, the pinned map is asked for 7 under "srv/u1", then under "srv". The
        // result is stored under the "srv" key either way, which is the key later lookups build.
        auto found = pinned.end();
        if (clientScopeId && !clientScopeId->isEmpty())
            found = pinned.find(buildGlobalKey(*clientScopeId, *id));
        if (found == pinned.end())
            found = pinned.find(key);
        if (found == pinned.end())
            continue;
        m_metadata.insert(key, found->second);
        // A parent without a thumbnail path leaves an artwork entry that is already there
        // untouched.
        if (found->second.thumbPath())
            m_artwork.insert(key, DownloadedArtwork{found->second.thumbPath()});
    }
}

QCoro::Task<std::optional<QString>> DownloadMetadataStore::_offlineWatchScopeForServer(QString serverId)
{
    if (!m_activeProfileId || m_activeProfileId->isEmpty() || !m_engine)
        co_return std::nullopt;
    co_return co_await m_life.guard(m_engine->metadata().profileClientScopeIdForServer(serverId, m_activeProfileId));
}

QCoro::Task<void> DownloadMetadataStore::hydrateOfflineWatchOverlay(std::function<bool()> isStale)
{
    // The token lives in the coroutine's own frame. Awaits guarded by it do not carry on once
    // dispose() has ended m_life, so no later step touches the store.
    const LifeGuard::Token life = m_life.token();
    const auto stale = [&isStale] { return isStale && isStale(); };
    try {
        if (!m_activeProfileId || m_activeProfileId->isEmpty()) {
            m_overlay->setHydratedPatches({});
            co_return;
        }
        // The set removes duplicates: two episodes of one season whose parent chains name the
        // season and the show give four keys, not six. It also lets the loop below await while
        // m_metadata changes, since that loop walks only this local copy.
        std::set<QString> keys;
        for (const auto &[key, item] : m_metadata) {
            keys.insert(key);
            const std::optional<ServerId> server = serverIdOrNull(item.serverId());
            if (!server)
                continue;
            for (const QString &parent : item.parentChain())
                keys.insert(buildGlobalKey(server->value(), parent));
        }
        if (keys.empty()) {
            m_overlay->setHydratedPatches({});
            co_return;
        }
        // Each server is asked for its scope once, and an answer of none is remembered too. The
        // server is the part before the first colon, "srv" in "srv:7". A key without that part
        // gets no scope but still goes into the query.
        std::map<QString, std::optional<QString>> scopeByServer;
        std::map<QString, std::optional<QString>> scopeByKey;
        for (const QString &key : keys) {
            const qsizetype colon = key.indexOf(QLatin1Char(':'));
            if (colon <= 0)
                continue;
            const QString server = key.left(colon);
            auto it = scopeByServer.find(server);
            if (it == scopeByServer.end()) {
                const std::optional<QString> scope = co_await life.guard(_offlineWatchScopeForServer(server));
                it = scopeByServer.emplace(server, scope).first;
            }
            scopeByKey[key] = it->second;
            // Checked after the await and before anything is written, so an overtaken run leaves
            // the newer run's scopes alone.
            if (stale())
                co_return;
        }
        m_scopes = scopeByServer;
        m_overlay->setActiveClientScopesByServer(m_scopes);
        // Without database access the scopes are already updated, but the patches stay as they
        // were.
        if (!m_database)
            co_return;
        const std::optional<QString> profileId = m_activeProfileId;
        const std::map<QString, std::vector<db::OfflineWatchProgressItem>> actions =
                co_await life.guard(m_database().getWatchActionsForKeys(keys, scopeByKey, true, profileId));
        if (stale())
            co_return;
        QList<HydratedWatchStatePatch> patches;
        for (const auto &[key, rows] : actions) {
            if (rows.empty())
                continue;
            const WatchStateSnapshot snapshot = WatchStateResolver::fromActions(rows);
            if (!snapshot.setsAnything())
                continue;
            // The snapshot combines all rows of the key, while the first row of an overlay type
            // supplies the patch key, time and id. A row with scope "srv/u1" and rating key 7 is
            // keyed by those two; a row without a scope uses its global key. If no row qualifies,
            // the key gets no patch.
            for (const db::OfflineWatchProgressItem &row : rows) {
                if (!metadataStoreOverlayAction(row.actionType))
                    continue;
                const QString scope = row.clientScopeId.value_or(QString());
                const QString patchKey = scope.isEmpty() ? row.globalKey : buildGlobalKey(scope, row.ratingKey);
                patches.append(HydratedWatchStatePatch{patchKey, snapshot, row.updatedAt, row.id});
                break;
            }
        }
        // The patches are handed over in one go at the end, so a failure or a stale run before
        // this point cannot leave a partly filled overlay.
        m_overlay->setHydratedPatches(patches);
    } catch (...) {
        metadataStoreLog().warning(QStringLiteral("Failed to apply offline watch overlay"),
                                   errorText(std::current_exception()));
    }
}

void DownloadMetadataStore::_onWatchStateChanged(const WatchStateEvent &event)
{
    if (m_disposed)
        return;
    const WatchStateSnapshot snapshot = WatchStateResolver::fromEvent(event);
    if (!snapshot.setsAnything())
        return;
    const QString globalKey = buildGlobalKey(event.serverId, event.itemId);
    const std::optional<MediaItem> item = m_metadata.value(globalKey);
    std::optional<QString> scope;
    if (m_engine)
        scope = m_engine->metadata().activeClientScopeIdForServer(event.serverId);
    // The scope is recorded even when the item is not stored, because the overlay needs it for the
    // server's other items as well.
    if (scope && !scope->isEmpty()) {
        m_scopes[event.serverId] = scope;
        m_overlay->setActiveClientScopesByServer(m_scopes);
    }
    if (!item || !scope || scope->isEmpty())
        return;
    // An event may name the cache scope it came from. Only a blank one, the plain server id or the
    // active scope passes; an event from another scope must not change this profile's cached
    // entry.
    const QString cache = event.cacheServerId.value_or(QString());
    if (!cache.isEmpty() && cache != event.serverId && cache != *scope)
        return;
    // An event that carries progress but no watched flag has nothing to write to the cache.
    if (!snapshot.watched)
        return;
    const bool watched = *snapshot.watched;
    const QString writeScope = *scope;
    const MediaItem target = *item;
    // Everything the write needs is copied, since it may start only after earlier writes finish.
    // The scope stays the one active at the event, even if the profile changes meanwhile. Running
    // in turn keeps "watched" followed by "unwatched" in that order.
    auto job = [this, globalKey, target, watched, writeScope] {
        return writeWatchedToCache(globalKey, target, watched, writeScope);
    };
    runDetached(m_cacheWrites.run(job), QStringLiteral("Failed to apply watch state to cache for ") + globalKey);
}

QCoro::Task<void> DownloadMetadataStore::writeWatchedToCache(QString globalKey, MediaItem item, bool watched,
                                                             QString scope)
{
    if (!m_engine)
        co_return;
    try {
        const std::shared_ptr<ApiCache> cache = m_engine->caches().forBackend(item.backend());
        CachedWatchState state;
        state.watched = watched;
        state.itemId = item.id();
        // The cache entries are pinned under the client scope, so the scope takes the place of the
        // server id here.
        state.serverId = scope;
        co_await m_life.guard(cache->applyWatchState(state));
    } catch (...) {
        metadataStoreLog().warning(QStringLiteral("Failed to apply watch state to cache for ") + globalKey,
                                   errorText(std::current_exception()));
    }
}

void DownloadMetadataStore::dispose()
{
    if (m_disposed)
        return;
    // Set first, so that nothing triggered by the steps below is reported or handled. It also
    // makes a second call harmless, as when the destructor follows an explicit dispose().
    m_disposed = true;
    if (m_watchStateSubscription)
        m_watchStateSubscription->cancel();
    disconnect(m_overlay.get(), nullptr, this, nullptr);
    m_overlay->dispose();
    m_life.end();
}

} // namespace zorvan
