/*
 * Finds the next and previous items for a player screen by first making sure that a play queue
 * covers the current item, then asking the playback state for both neighbours.
 * ensureLocalEpisodeQueue reuses the active queue where it can, and otherwise installs one built
 * from the series cache or a server fetch. Every wait may outlive the screen or the playback
 * state, so the cache is shared by pointer and the QPointer is tested again after each await.
 * Problems come back as a status per side, not as exceptions.
 */
#include "app/services/watch/episode_navigation_service.h"

#include "app/media/items/server_id.h"
#include "app/media/media_server_client.h"
#include "app/services/playback/playback_queue_log.h"
#include "app/services/servers/provider_extensions.h"
#include "app/utils/logging/app_logger.h"

namespace zorvan {

namespace {

// Tells whether the queue can be asked for neighbours: active means it can, failed means a queue
// was expected but could not be had, and unavailable means the item offers no way to build one and
// no queue is running.
enum class EpisodeQueueAvailability { active, failed, unavailable };

AppLogger episodeNavigationServiceLog()
{
    return appLogger(lcPlaybackQueue());
}

AdjacentEpisodes bothSides(QueueNavigationStatus status)
{
    return AdjacentEpisodes{.nextStatus = status, .previousStatus = status};
}

QString titleOf(const std::optional<MediaItem> &item)
{
    return item ? item->title().value_or(QStringLiteral("null")) : QStringLiteral("null");
}

} // namespace

// A hit moves the entry to the back, so the list is ordered by last use and the front is the one
// to drop. With A, B, C cached, reading A leaves B, C, A.
std::optional<QList<MediaItem>> EpisodeNavigationService::SeriesCache::read(const QString &seriesId)
{
    for (auto it = entries.begin(); it != entries.end(); ++it) {
        if (it->first != seriesId)
            continue;
        // The entry is moved out before the erase, which invalidates the iterator and destroys the
        // element it points to.
        std::pair<QString, QList<MediaItem>> entry = std::move(*it);
        entries.erase(it);
        entries.push_back(std::move(entry));
        return entries.back().second;
    }
    return std::nullopt;
}

void EpisodeNavigationService::SeriesCache::write(const QString &seriesId, QList<MediaItem> episodes)
{
    // Dropping an older entry for the same series first keeps each id in the list once and makes a
    // rewrite count as a fresh use.
    std::erase_if(entries, [&](const auto &entry) { return entry.first == seriesId; });
    entries.emplace_back(seriesId, std::move(episodes));
    while (entries.size() > std::size_t(kSeriesCacheSize))
        entries.erase(entries.begin());
}

EpisodeNavigationService::EpisodeNavigationService() : m_seriesCache(std::make_shared<SeriesCache>()) {}

QStringList EpisodeNavigationService::cachedSeriesIds() const
{
    QStringList ids;
    for (const auto &entry : m_seriesCache->entries)
        ids.append(entry.first);
    return ids;
}

namespace {

// Tries the cheapest source first: the active queue, then the cached series, then the server. The
// caller has checked the provider, and nothing suspends before the fetch, so it is used unchecked
// up to there.
QCoro::Task<EpisodeQueueAvailability>
ensureLocalEpisodeQueue(const ServerClientLookup *servers, QPointer<PlaybackStateProvider> provider,
                        std::function<std::optional<QList<MediaItem>>(QString)> read,
                        std::function<void(QString, QList<MediaItem>)> write, MediaItem item)
{
    if (provider->isItemInActiveQueue(item)) {
        provider->setCurrentItem(item);
        co_return EpisodeQueueAvailability::active;
    }
    // The item may be the queue's current one even when the lookup above did not find it; a
    // matching global key is enough, and the queue is left as it is.
    if (provider->isQueueActive()) {
        const std::optional<MediaItem> current = provider->currentQueueItem();
        if (current && current->globalKey() == item.globalKey())
            co_return EpisodeQueueAvailability::active;
    }
    const std::optional<QString> seriesId = item.grandparentId();
    // Without a server, an episode and a series id there is no list to build from. The result then
    // depends on whether a queue is running: failed if so, unavailable if not.
    if (!item.serverId() || !item.isEpisode() || !seriesId) {
        co_return provider->isQueueActive() ? EpisodeQueueAvailability::failed : EpisodeQueueAvailability::unavailable;
    }
    // A queue of something else is playing: it is not replaced.
    if (provider->isQueueActive() && provider->queueContextKey() && *provider->queueContextKey() != *seriesId)
        co_return EpisodeQueueAvailability::failed;

    std::optional<QList<MediaItem>> episodes = read(*seriesId);
    if (!episodes) {
        const std::optional<ServerId> serverId = ServerId::tryParse(item.serverId());
        const std::shared_ptr<MediaServerClient> client =
                servers && serverId ? servers->client(serverId->value()) : nullptr;
        if (!client)
            co_return EpisodeQueueAvailability::failed;
        try {
            episodes = co_await client->fetchClientSideEpisodeQueue(*seriesId);
        } catch (...) {
            episodeNavigationServiceLog().warning(QStringLiteral("Failed series-episodes fetch for queue"),
                                                  errorText(std::current_exception()));
            co_return EpisodeQueueAvailability::failed;
        }
        // The provider may have been destroyed during the fetch. An empty list is turned away
        // before the write, so it is not cached and the next call asks the server again.
        if (!provider || !episodes || episodes->isEmpty())
            co_return EpisodeQueueAvailability::failed;
        write(*seriesId, *episodes);
    }
    // The position of the item becomes the queue's current index: the third episode in the list
    // gives 2. An item that is not in the list leaves the playback state untouched.
    int anchor = -1;
    for (int i = 0; i < episodes->size() && anchor < 0; ++i) {
        if (episodes->at(i).id() == item.id())
            anchor = i;
    }
    if (anchor < 0)
        co_return EpisodeQueueAvailability::failed;
    // Taken before the list is moved into the queue, since the log line below still needs the
    // count.
    const qsizetype count = episodes->size();
    provider->setPlaybackFromLocalQueue({.items = std::move(*episodes), .currentIndex = anchor, .shuffled = false},
                                        seriesId);
    episodeNavigationServiceLog().debug(
            QStringLiteral("Local episode queue (%1 episodes, anchor: %2)").arg(count).arg(anchor));
    co_return EpisodeQueueAvailability::active;
}

} // namespace

QCoro::Task<AdjacentEpisodes>
EpisodeNavigationService::loadAdjacentEpisodes(const ServerClientLookup *servers,
                                               QPointer<PlaybackStateProvider> playbackState, MediaItem item,
                                               std::optional<QString> playedPartId)
{
    try {
        if (!playbackState)
            co_return bothSides(QueueNavigationStatus::unavailable);
        // The lambdas hold their own reference to the cache, and no member is touched after this
        // line, so the load can finish after the service is destroyed.
        const std::shared_ptr<SeriesCache> cache = m_seriesCache;
        std::function<std::optional<QList<MediaItem>>(QString)> read = [cache](QString seriesId) {
            return cache->read(seriesId);
        };
        std::function<void(QString, QList<MediaItem>)> write = [cache](QString seriesId, QList<MediaItem> episodes) {
            cache->write(seriesId, std::move(episodes));
        };
        const EpisodeQueueAvailability availability =
                co_await ensureLocalEpisodeQueue(servers, playbackState, read, write, item);
        if (availability == EpisodeQueueAvailability::unavailable)
            co_return bothSides(QueueNavigationStatus::unavailable);
        // The queue is tested again because it may have been cleared, or the playback state
        // destroyed, while the call above was waiting.
        if (availability == EpisodeQueueAvailability::failed || !playbackState || !playbackState->isQueueActive())
            co_return bothSides(QueueNavigationStatus::failed);

        // The two sides are resolved one after the other, and the playback state is checked after
        // each, because either wait can outlast it.
        QueueNavigationResult next = co_await playbackState->getNextEpisode(item.id(), playedPartId);
        if (!playbackState)
            co_return bothSides(QueueNavigationStatus::failed);
        QueueNavigationResult previous = co_await playbackState->getPreviousEpisode(item.id(), playedPartId);
        if (!playbackState)
            co_return bothSides(QueueNavigationStatus::failed);
        // A queue exists, so a side it does not cover is worth a retry.
        for (QueueNavigationResult *side : {&next, &previous}) {
            if (side->status == QueueNavigationStatus::unavailable)
                side->status = QueueNavigationStatus::failed;
        }
        episodeNavigationServiceLog().debug(
                QStringLiteral("%1 mode - Next: %2 (%3), Previous: %4 (%5)")
                        .arg(playbackState->isShuffled() ? QStringLiteral("Shuffle") : QStringLiteral("Sequential"),
                             titleOf(next.item), queueNavigationStatusText(next.status), titleOf(previous.item),
                             queueNavigationStatusText(previous.status)));
        AdjacentEpisodes adjacent{.next = next.item,
                                  .previous = previous.item,
                                  .nextStatus = next.status,
                                  .previousStatus = previous.status};
        co_return adjacent;
    } catch (...) {
        episodeNavigationServiceLog().warning(QStringLiteral("Could not load adjacent episodes"),
                                              errorText(std::current_exception()));
    }
    // Reached only from the catch block; the other paths return inside the try.
    co_return bothSides(QueueNavigationStatus::failed);
}

} // namespace zorvan
