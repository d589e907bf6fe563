/*
 * Turns a request for an item, a container or a list into single downloads handed to the engine.
 * Containers are expanded into leaves, and each leaf passes through queueSingleDownload(), which
 * stores metadata, makes the profile an owner, publishes a queued progress and then calls the
 * engine. A request captures the queue ownership at its start and passes it down; since the
 * profile can change at any suspension, the ownership is tested again after awaits and a stale
 * request stops. Leaves of one container share a context, so their common parents are not fetched
 * again for each leaf.
 */
#include "app/downloads/services/download_queueing.h"

#include "app/downloads/services/download_database_operations.h"
#include "app/downloads/services/download_metadata_pinning.h"
#include "app/downloads/services/download_metadata_store.h"
#include "app/downloads/services/download_progress_book.h"
#include "app/downloads/services/download_provider_log.h"
#include "app/downloads/services/download_sync_rules.h"
#include "app/downloads/services/engine/download_manager_service.h"
#include "app/media/events/global_key_utils.h"
#include "app/media/items/episode_collection.h"
#include "app/media/items/media_item_merging.h"
#include "app/media/items/media_version.h"
#include "app/media/media_backend.h"
#include "app/media/media_server_client.h"
#include "app/models/download_status.h"
#include "app/utils/enum_names.h"
#include "app/utils/logging/app_logger.h"

namespace zorvan {

namespace {

AppLogger queueingLog()
{
    return appLogger(lcDownloadProvider());
}

// Statuses for which the download counts as held, so a new request adds an owner instead of
// queueing the item again. Any other status lets queueSingleDownload() go through the full path.
bool queueingActiveStatus(DownloadStatus status)
{
    return status == DownloadStatus::downloading || status == DownloadStatus::completed
            || status == DownloadStatus::queued || status == DownloadStatus::paused;
}

// Fills in a missing or empty server id, because the global key that progress, ownership and
// metadata are looked up by contains it. An id the item already has is kept.
MediaItem queueingWithServerId(const MediaItem &item, const QString &serverId)
{
    if (item.serverId() && !item.serverId()->isEmpty())
        return item;
    return item.copyWith({.serverId = serverId});
}

} // namespace

// Looks the engine up at each call and throws StateError both when no accessor is set and when it
// returns null, so callers can use the reference without a test.
DownloadManagerService &DownloadQueueing::requireEngine() const
{
    DownloadManagerService *engine = m_services.engine ? m_services.engine() : nullptr;
    if (!engine)
        throw StateError(QStringLiteral("The download engine is not running"));
    return *engine;
}

// Marks the key as being queued and tells the listeners. False means a request for the same key is
// still being set up, and its claim is left as it is.
bool DownloadQueueing::claimQueueing(const QString &globalKey, const QueueOwnership &ownership)
{
    if (m_queueClaims.contains(globalKey))
        return false;
    m_queueClaims.insert(globalKey, ownership);
    m_services.notifyListeners();
    return true;
}

// Removes the claim only if it was made under the same ownership, so a request that ends late
// cannot drop a claim made since by another one. Listeners are told only when something was
// removed.
void DownloadQueueing::removeQueueClaim(const QString &globalKey, const QueueOwnership &ownership)
{
    const auto it = m_queueClaims.constFind(globalKey);
    if (it == m_queueClaims.constEnd() || !(*it == ownership))
        return;
    m_queueClaims.erase(it);
    m_services.notifyListeners();
}

QCoro::Task<bool> DownloadQueueing::blockedOnCellular()
{
    DownloadManagerService &engine = requireEngine();
    const LifeGuard::Token life = m_services.life;
    co_return co_await life.guard(engine.shouldBlockDownloadOnCellular());
}

QCoro::Task<int> DownloadQueueing::queueDownload(MediaItem item, std::shared_ptr<MediaServerClient> client,
                                                 DownloadQueueOptions options, DownloadVersionConfig versionConfig)
{
    // Captured before the first suspension, so it names the profile that asked. The engine is
    // required before the key is claimed, so a missing engine throws without listeners seeing a
    // claim come and go.
    const QueueOwnership ownership = m_services.binding.captureQueueOwnership();
    requireEngine();
    const LifeGuard::Token life = m_services.life;
    const QString key = item.globalKey();
    if (!claimQueueing(key, ownership))
        co_return 0;
    // The claim goes however the request ends, unless a newer profile's took its place.
    struct ReleaseClaim
    {
        DownloadQueueing *queueing;
        LifeGuard::Token life;
        QString key;
        QueueOwnership ownership;
        ~ReleaseClaim()
        {
            // The coroutine can end after this object is gone, so the token is asked before the
            // queueing pointer is used.
            if (life.alive())
                queueing->removeQueueClaim(key, ownership);
        }
    } releaseClaim{this, life, key, ownership};

    if (co_await life.guard(blockedOnCellular()))
        throw CellularDownloadBlockedException(m_services.cellularBlockedText());
    // Waiting for the connection test may have spanned a profile change; the request then queues
    // nothing for the new profile.
    if (!m_services.binding.isCurrent(ownership))
        co_return 0;
    if (requestNotificationPermission) {
        co_await life.guard(requestNotificationPermission());
        if (!m_services.binding.isCurrent(ownership))
            co_return 0;
    }
    // Shared rather than copied, so a signature accepted for one episode is seen by the episodes
    // after it.
    auto version = std::make_shared<DownloadVersionConfig>(std::move(versionConfig));
    switch (item.kind()) {
    case MediaKind::movie:
    case MediaKind::episode:
    case MediaKind::track: {
        // A single leaf takes the given media index as it is: without a version config no
        // signatures are matched and no one is asked.
        const bool queued = co_await life.guard(
                queueSingleDownload(item, client, ownership, version->mediaIndex, nullptr, nullptr));
        co_return queued ? 1 : 0;
    }
    case MediaKind::album:
    case MediaKind::artist: {
        // The lambda is not a coroutine itself. It calls one that takes its parameters by value,
        // so the values live in that coroutine's frame and do not depend on the lambda staying
        // alive.
        std::function<QCoro::Task<int>()> action = [this, item, client, ownership] {
            return queueMusicContainerDownload(item, client, ownership);
        };
        co_return co_await life.guard(withStashedMetadata(item, ownership, action));
    }
    case MediaKind::show:
    case MediaKind::season: {
        std::function<QCoro::Task<int>()> action = [this, item, client, options, ownership, version] {
            return expandAndQueue(client, item, options, ownership, false, version);
        };
        co_return co_await life.guard(withStashedMetadata(item, ownership, action));
    }
    default:
        throw StateError(QStringLiteral("Cannot download ") + enumName(item.kind()));
    }
}

// Stores the container's metadata before the action runs, so it is there while the leaves are
// being queued, and undoes that if the action throws. An action that ends normally keeps the
// entry, even with a count of 0. Unlike the other steps, a stale ownership at the start throws
// here instead of giving 0.
QCoro::Task<int> DownloadQueueing::withStashedMetadata(MediaItem container, QueueOwnership ownership,
                                                       std::function<QCoro::Task<int>()> action)
{
    if (!m_services.binding.isCurrent(ownership))
        throw StateError(QStringLiteral("Queue ownership is stale"));
    const LifeGuard::Token life = m_services.life;
    const QString key = container.globalKey();
    const std::optional<MediaItem> previous = m_services.metadata.stored(key);
    m_services.metadata.put(key, container);
    try {
        co_return co_await life.guard(action());
    } catch (...) {
        // Puts back what was stored before, or removes the entry if there was none. After a
        // profile change nothing is rolled back, so the old request does not write into the new
        // profile's state.
        if (m_services.binding.isCurrent(ownership)) {
            if (previous)
                m_services.metadata.put(key, *previous);
            else
                m_services.metadata.remove(key);
        }
        throw;
    }
}

// Collects the container's episodes and queues them one after another. The count holds only
// episodes for which queueSingleDownload() returned true, and a profile change midway ends the
// loop with the count so far.
QCoro::Task<int> DownloadQueueing::expandAndQueue(std::shared_ptr<MediaServerClient> client, MediaItem container,
                                                  DownloadQueueOptions options, QueueOwnership ownership,
                                                  bool missingOnly,
                                                  std::shared_ptr<DownloadVersionConfig> versionConfig)
{
    const LifeGuard::Token life = m_services.life;
    // A season with index 0 or no index is taken as the specials season. Asking for it directly
    // overrides includeSpecials = false, which would otherwise filter out its whole content.
    const bool specialsSeason = container.isSeason() && container.index().value_or(0) == 0;
    const EpisodeFilter filter{.unwatchedOnly = options.unwatchedOnly,
                               .includeSpecials = options.includeSpecials || specialsSeason};
    auto context = std::make_shared<RelatedMetadataDownloadContext>();
    QList<MediaItem> episodes;
    co_await life.guard(
            collectEpisodes(*client, container.id(), container, m_services.specialsOrdering(), episodes, filter));
    if (!m_services.binding.isCurrent(ownership))
        co_return 0;
    const QString serverId = container.serverId().value_or(client->serverId().value());
    int count = 0;
    for (const MediaItem &found : episodes) {
        if (!m_services.binding.isCurrent(ownership))
            break;
        // The limit applies to episodes newly queued, not to those looked at. With maxCount 3 and
        // five episodes of which the profile already owns the first, that one is not counted, the
        // next three are, and the loop stops before the fifth. A limit of 0 queues nothing.
        if (options.maxCount && count >= *options.maxCount)
            break;
        const MediaItem episode = queueingWithServerId(found, serverId);
        if (missingOnly) {
            const QString key = episode.globalKey();
            const DownloadProgress *held = m_services.progress.find(key);
            // Being on the device is not enough to skip an episode: this profile must own it too.
            // One held only for another profile goes on to queueSingleDownload(), which adds this
            // profile as an owner.
            if (held && m_services.binding.owns(key)
                && (held->status == DownloadStatus::completed || held->status == DownloadStatus::downloading
                    || held->status == DownloadStatus::queued))
                continue;
        }
        const bool queued = co_await life.guard(queueSingleDownload(
                episode, client, ownership, versionConfig ? versionConfig->mediaIndex : 0, context, versionConfig));
        if (queued)
            ++count;
    }
    co_return count;
}

// Queues the tracks below an album or artist with media index 0 and no version matching. The
// shared context lets tracks of the same album or artist reuse the parents fetched for an earlier
// one.
QCoro::Task<int> DownloadQueueing::queueMusicContainerDownload(MediaItem container,
                                                               std::shared_ptr<MediaServerClient> client,
                                                               QueueOwnership ownership)
{
    const LifeGuard::Token life = m_services.life;
    const QList<MediaItem> descendants = co_await life.guard(client->fetchPlayableDescendants(container.id()));
    if (!m_services.binding.isCurrent(ownership))
        co_return 0;
    auto context = std::make_shared<RelatedMetadataDownloadContext>();
    const QString serverId = container.serverId().value_or(client->serverId().value());
    int count = 0;
    for (const MediaItem &found : descendants) {
        if (!m_services.binding.isCurrent(ownership))
            break;
        const bool queued = co_await life.guard(
                queueSingleDownload(queueingWithServerId(found, serverId), client, ownership, 0, context, nullptr));
        if (queued)
            ++count;
    }
    co_return count;
}

// Takes one of two paths. A leaf already held gets this profile as a further owner and is not
// handed to the engine; any other leaf is completed with full metadata, given a version and
// queued. True means a new owner or a new download, false that the ownership went stale, the
// profile owned it already or the version was declined.
QCoro::Task<bool> DownloadQueueing::queueSingleDownload(MediaItem leaf, std::shared_ptr<MediaServerClient> client,
                                                        QueueOwnership ownership, int mediaIndex,
                                                        std::shared_ptr<RelatedMetadataDownloadContext> relatedContext,
                                                        std::shared_ptr<DownloadVersionConfig> versionConfig)
{
    if (!m_services.binding.isCurrent(ownership))
        co_return false;
    DownloadManagerService &engine = requireEngine();
    const LifeGuard::Token life = m_services.life;
    leaf = queueingWithServerId(leaf, client->serverId().value());
    const QString key = leaf.globalKey();

    // On the device already (whoever owns it): this profile becomes an owner.
    if (const DownloadProgress *held = m_services.progress.find(key); held && queueingActiveStatus(held->status)) {
        try {
            // Saving the metadata is an extra here: if it fails, the failure is logged and the
            // profile is still made an owner of the files that exist.
            co_await life.guard(engine.metadata().saveMetadata(leaf, client));
        } catch (...) {
            queueingLog().warning(QStringLiteral("Failed to pin metadata while claiming ") + key,
                                  errorText(std::current_exception()));
        }
        if (!m_services.binding.isCurrent(ownership))
            co_return false;
        const bool claimed = co_await life.guard(claimDownloadForProfile(key, ownership, client));
        if (!m_services.binding.isCurrent(ownership))
            co_return false;
        if (claimed)
            m_services.notifyListeners();
        co_return claimed;
    }

    if (m_services.isOffline()) {
        queueingLog().debug(QStringLiteral("Offline — using partial metadata for ") + leaf.id());
    } else {
        try {
            const std::optional<MediaItem> full = co_await life.guard(client->fetchItem(leaf.id()));
            // The fetched item is merged into the one passed in, not put in its place. If the
            // fetch throws or finds nothing, the leaf goes on with the data it came with.
            if (full)
                leaf = mergeFetchedMediaItem(leaf, client->serverId(), *full);
        } catch (...) {
            queueingLog().warning(QStringLiteral("Failed to fetch full metadata for %1, using partial").arg(leaf.id()),
                                  errorText(std::current_exception()));
        }
    }
    if (!m_services.binding.isCurrent(ownership))
        co_return false;

    // The given index stands unless there are both signatures to match and versions to match them
    // against, or if no version matches and no callback is set.
    int versionIndex = mediaIndex;
    if (versionConfig && !versionConfig->acceptedSignatures.isEmpty() && leaf.mediaVersions()
        && !leaf.mediaVersions()->isEmpty()) {
        const QList<MediaVersion> versions = *leaf.mediaVersions();
        const std::optional<int> match = MediaVersion::findMatchingIndex(versions, versionConfig->acceptedSignatures);
        if (match) {
            versionIndex = *match;
        } else if (versionConfig->onVersionMismatch) {
            // With signature A accepted and an episode offering B and C, a choice of index 1 takes
            // C and accepts its signature, so a later episode offering C can match without a
            // question. No choice skips the episode, and since this comes before the claim and the
            // progress entry, a skipped episode leaves neither behind.
            const std::optional<int> chosen = co_await life.guard(versionConfig->onVersionMismatch(leaf, versions));
            if (!m_services.binding.isCurrent(ownership) || !chosen)
                co_return false;
            versionIndex = *chosen;
            // at() needs an index within the list, so an index outside it adds no signature.
            if (versionIndex >= 0 && versionIndex < versions.size())
                versionConfig->accept(versions.at(versionIndex).signature());
        }
    }

    if (leaf.isEpisode() || leaf.kind() == MediaKind::track) {
        // Without a container there is no shared context; a fresh one serves this leaf's own
        // parents.
        if (!relatedContext)
            relatedContext = std::make_shared<RelatedMetadataDownloadContext>();
        co_await life.guard(fetchAndStoreParentMetadata(leaf, client, relatedContext, ownership));
        if (!m_services.binding.isCurrent(ownership))
            co_return false;
    }

    if (!m_services.binding.isCurrent(ownership))
        co_return false;
    // The order from here on matters: metadata, owner and queued progress are in place before the
    // engine gets the download, so listeners told of the new entry find its metadata and owner.
    m_services.metadata.put(key, leaf);
    // The result is not needed: false may simply mean that the profile owns the key already, and a
    // stale ownership is caught by the next test.
    co_await life.guard(claimDownloadForProfile(key, ownership, client));
    if (!m_services.binding.isCurrent(ownership))
        co_return false;
    DownloadProgress queued;
    queued.globalKey = key;
    queued.status = DownloadStatus::queued;
    m_services.progress.put(key, queued);
    m_services.notifyListeners();
    if (!m_services.binding.isCurrent(ownership))
        co_return false;
    co_await life.guard(engine.queueDownload(client, versionIndex, leaf));
    co_return true;
}

// Returns true only when this call made the profile an owner; an existing owner and a stale
// ownership both give false.
QCoro::Task<bool> DownloadQueueing::claimDownloadForProfile(QString globalKey, QueueOwnership ownership,
                                                            std::shared_ptr<MediaServerClient> client)
{
    if (!m_services.binding.isCurrent(ownership) || m_services.binding.owns(globalKey))
        co_return false;
    DownloadManagerService &engine = requireEngine();
    const LifeGuard::Token life = m_services.life;
    // The record is written before the owned set in memory changes. If writing throws, or the
    // profile changes meanwhile, the binding does not show a download as owned on the strength of
    // this call.
    co_await life.guard(engine.records().addDownloadOwner(mediaBackendId(client->backend()), cacheServerId(*client),
                                                          globalKey, ownership.profileId));
    if (!m_services.binding.isCurrent(ownership))
        co_return false;
    m_services.binding.addOwned(globalKey);
    co_return true;
}

QCoro::Task<void> DownloadQueueing::fetchAndStoreParentMetadata(MediaItem leaf,
                                                                std::shared_ptr<MediaServerClient> client,
                                                                std::shared_ptr<RelatedMetadataDownloadContext> context,
                                                                QueueOwnership ownership)
{
    if (!leaf.serverId())
        co_return;
    const LifeGuard::Token life = m_services.life;
    const QString serverId = *leaf.serverId();
    // The grandparent goes first, then the parent: show before season, artist before album. Either
    // id may be missing, in which case that call returns at once.
    co_await life.guard(fetchAndStoreRelatedMetadata(client, context, ownership, leaf.grandparentId(), serverId));
    if (!m_services.binding.isCurrent(ownership))
        co_return;
    co_await life.guard(fetchAndStoreRelatedMetadata(client, context, ownership, leaf.parentId(), serverId));
}

// Brings one parent's metadata and artwork up to date, starting from the stored entry and fetching
// a newer one at most once per context when online. For ten episodes of one season, the show and
// the season are fetched once each, two fetches instead of twenty.
QCoro::Task<void> DownloadQueueing::fetchAndStoreRelatedMetadata(
        std::shared_ptr<MediaServerClient> client, std::shared_ptr<RelatedMetadataDownloadContext> context,
        QueueOwnership ownership, std::optional<QString> ratingKey, QString serverId)
{
    if (!ratingKey || ratingKey->isEmpty() || !m_services.binding.isCurrent(ownership))
        co_return;
    DownloadManagerService &engine = requireEngine();
    const LifeGuard::Token life = m_services.life;
    const QString key = buildGlobalKey(serverId, *ratingKey);
    std::optional<MediaItem> item = m_services.metadata.stored(key);
    bool fetchedNow = false;
    if (!m_services.isOffline() && !context->fetched.contains(key)) {
        try {
            const std::optional<MediaItem> fetched = co_await life.guard(client->fetchItem(*ratingKey));
            if (fetched) {
                item = mergeFetchedMediaItem(item, ServerId(serverId), *fetched);
                // Noted only after a fetch that found the item, so after a failure the next leaf
                // with this parent tries again.
                context->fetched.insert(key);
                fetchedNow = true;
            }
        } catch (...) {
            queueingLog().warning(QStringLiteral("Failed to fetch metadata for ") + *ratingKey,
                                  errorText(std::current_exception()));
        }
    }
    if (!item || !m_services.binding.isCurrent(ownership))
        co_return;
    // The server id is set to the one the key was built from, so the stored item and its key
    // agree.
    const MediaItem related = item->copyWith({.serverId = serverId});
    m_services.metadata.put(key, related);
    if (!m_services.binding.isCurrent(ownership))
        co_return;
    co_await life.guard(engine.metadata().saveMetadata(related, client));
    if (!m_services.binding.isCurrent(ownership))
        co_return;
    // Artwork is loaded once per context, and again after a fresh fetch. If the first leaf had to
    // use the stored entry because its fetch failed and the second leaf's fetch succeeds, the
    // artwork is loaded anew from the fetched data.
    if (fetchedNow || !context->artwork.contains(key)) {
        context->artwork.insert(key);
        co_await life.guard(engine.downloadArtworkForMetadata(related, client));
        if (!m_services.binding.isCurrent(ownership))
            co_return;
    }
    m_services.metadata.putArtwork(key, DownloadedArtwork{related.thumbPath()});
}

// Queues the leaves of a list of items and, when a sync rule is given, links the downloads to it.
// Leaves are collected from all entries before the first one is queued, so an exception while
// expanding an entry leaves nothing queued.
QCoro::Task<int> DownloadQueueing::queueListDownload(QList<MediaItem> items, std::shared_ptr<MediaServerClient> client,
                                                     bool unwatchedOnly, std::optional<db::SyncRuleItem> rule)
{
    const QueueOwnership ownership = m_services.binding.captureQueueOwnership();
    const LifeGuard::Token life = m_services.life;
    if (co_await life.guard(blockedOnCellular()))
        throw CellularDownloadBlockedException(m_services.cellularBlockedText());
    if (!m_services.binding.isCurrent(ownership))
        co_return 0;
    const SpecialsOrdering ordering = m_services.specialsOrdering();
    const QString clientServer = client->serverId().value();
    QList<MediaItem> leaves;
    QList<MediaItem> linkCandidates;
    for (const MediaItem &entry : items) {
        if (!m_services.binding.isCurrent(ownership))
            co_return 0;
        // Expanded one entry at a time, which lets the ownership be tested between entries.
        const QList<MediaItem> one{entry};
        QList<MediaItem> entryLeaves;
        co_await life.guard(collectListLeaves(*client, one, ordering, entryLeaves, unwatchedOnly));
        leaves << entryLeaves;
        if (rule) {
            // Links are not limited to unwatched leaves: an episode downloaded earlier and watched
            // since belongs to the rule as well. The entry is therefore expanded a second time
            // without the filter.
            if (unwatchedOnly) {
                QList<MediaItem> all;
                co_await life.guard(collectListLeaves(*client, one, ordering, all, false));
                linkCandidates << all;
            } else {
                linkCandidates << entryLeaves;
            }
        }
    }
    if (!m_services.binding.isCurrent(ownership))
        co_return 0;
    if (rule) {
        for (const MediaItem &candidate : linkCandidates) {
            const QString key = queueingWithServerId(candidate, clientServer).globalKey();
            // Only downloads already active and owned are linked in this pass; the leaves still to
            // be queued get their link in the loop below.
            if (m_services.progress.hasActiveOwned(key))
                co_await life.guard(m_services.associateSyncRuleDownload(*rule, key, ownership));
        }
    }
    auto context = std::make_shared<RelatedMetadataDownloadContext>();
    int count = 0;
    for (const MediaItem &found : leaves) {
        if (!m_services.binding.isCurrent(ownership))
            co_return count;
        const MediaItem leaf = queueingWithServerId(found, clientServer);
        const QString key = leaf.globalKey();
        // Held by this profile already, so it is neither queued again nor counted.
        if (m_services.progress.hasActiveOwned(key))
            continue;
        const bool queued = co_await life.guard(queueSingleDownload(leaf, client, ownership, 0, context, nullptr));
        if (rule)
            co_await life.guard(m_services.associateSyncRuleDownload(*rule, key, ownership));
        if (queued)
            ++count;
    }
    // Marked last and only for the current ownership, so a request cut short by an exception or a
    // profile change does not report the rule's links as complete.
    if (rule && m_services.binding.isCurrent(ownership))
        co_await life.guard(m_services.markSyncRuleLinksInitialized(rule->globalKey));
    co_return count;
}

QCoro::Task<int> DownloadQueueing::queueMissingEpisodes(MediaItem item, std::shared_ptr<MediaServerClient> client,
                                                        DownloadVersionConfig versionConfig)
{
    if (!item.isShow() && !item.isSeason())
        throw ArgumentError(QStringLiteral("queueMissingEpisodes only supports shows/seasons"));
    const QueueOwnership ownership = m_services.binding.captureQueueOwnership();
    const LifeGuard::Token life = m_services.life;
    // No watched filter, no limit and specials included; the missingOnly flag passed as true below
    // is what leaves out episodes the profile already has.
    const DownloadQueueOptions everything{.unwatchedOnly = false, .maxCount = std::nullopt, .includeSpecials = true};
    auto version = std::make_shared<DownloadVersionConfig>(std::move(versionConfig));
    const int count = co_await life.guard(expandAndQueue(client, item, everything, ownership, true, version));
    if (item.isShow())
        queueingLog().info(QStringLiteral("Queued %1 missing episodes for show %2")
                                   .arg(QString::number(count), item.title().value_or(QString())));
    co_return count;
}

} // namespace zorvan
