/*
 * Decides what a watched mark, removal or rating means for a list entry and leaves the request
 * itself to the tracker's virtual steps. Each operation first takes the bound client and the anime
 * id, then uses that same client to its end, even if another is bound while it waits. markWatched
 * also reads the entry's list state through the m_snapshots cache to derive status and repeat
 * count.
 */
#include "app/trackers/services/anime_list_tracker_base.h"

#include "app/trackers/services/trackers_log.h"
#include "app/utils/logging/app_logger.h"

#include <algorithm>

namespace zorvan {

std::optional<qint64> AnimeListTracker::seriesEntryId(const TrackerContext &ctx) const
{
    if (!ctx.anime)
        return std::nullopt;
    return animeIdOf(*ctx.anime);
}

QCoro::Task<std::optional<AnimeListSnapshot>> AnimeListTracker::listSnapshot(std::shared_ptr<TrackerClient> client,
                                                                             qint64 animeId)
{
    const QString failed =
            QStringLiteral("%1: failed to fetch anime list snapshot (%2=%3)").arg(logLabel(), idKey()).arg(animeId);
    // The client is captured by value, so the read keeps it alive after the caller that began it
    // has gone.
    auto fetch = [this, client, animeId]() { return fetchListSnapshot(client, animeId); };
    auto onError = [failed](std::exception_ptr error) {
        appLogger(lcTrackers()).debug(failed, describeError(error).text);
    };
    // The key is the anime id without the account, so a snapshot stays in use until the cache is
    // cleared.
    SharedFuture<std::optional<AnimeListSnapshot>> reading = m_snapshots.run(animeId, fetch, onError);
    std::optional<AnimeListSnapshot> snapshot;
    try {
        snapshot = co_await reading;
    } catch (...) {
        // Logged once by the cache; the mark goes on without the list state.
    }
    co_return snapshot;
}

QCoro::Task<void> AnimeListTracker::markWatched(TrackerContext ctx, std::optional<QDateTime>)
{
    const std::shared_ptr<TrackerClient> client = trackerClient();
    const std::optional<qint64> animeId = seriesEntryId(ctx);
    if (!client || !animeId)
        co_return;
    std::optional<int> watched;
    // A movie counts as one episode. Otherwise the resolved anime progress goes before the plain
    // episode number, which may follow a different numbering.
    if (ctx.isMovie)
        watched = 1;
    else if (ctx.animeProgress)
        watched = ctx.animeProgress;
    else
        watched = ctx.episodeNumber;
    if (!watched || *watched <= 0)
        co_return;

    const std::optional<AnimeListSnapshot> snapshot = co_await listSnapshot(client, *animeId);
    // Only a progress counted in the anime's own episodes is held to its total.
    std::optional<int> total;
    if (!ctx.isMovie && ctx.animeProgress && snapshot)
        total = snapshot->totalEpisodes;
    // With 13 watched of a total of 12, progress is 12 and the entry is completed; with 5 it stays
    // 5 and open. Without a total the number goes out uncut and only a movie completes.
    const int progress = total ? std::min(*watched, *total) : *watched;
    const bool completed = ctx.isMovie || (total && *watched >= *total);
    // A mark that does not complete a finished entry starts a rewatch: episode 1 of 12 on a
    // completed entry is saved as rewatching.
    const bool rewatching = !completed && snapshot && (snapshot->isRewatching || snapshot->isCompleted);
    std::optional<int> repeat;
    // A rewatch count of 1 becomes 2 when the rewatch completes. In other cases repeat stays
    // empty, so no new count is given.
    if (completed && snapshot && snapshot->isRewatching)
        repeat = snapshot->rewatchCount + 1;
    co_await saveProgress(client, *animeId, progress, completed, rewatching, repeat);
}

QCoro::Task<void> AnimeListTracker::markUnwatched(TrackerContext ctx)
{
    if (ctx.isMovie)
        co_await removeFromList(std::move(ctx));
}

QCoro::Task<void> AnimeListTracker::removeFromList(TrackerContext ctx)
{
    const std::shared_ptr<TrackerClient> client = trackerClient();
    const std::optional<qint64> animeId = seriesEntryId(ctx);
    if (!client || !animeId)
        co_return;
    co_await deleteEntry(client, *animeId);
}

std::pair<std::shared_ptr<TrackerClient>, qint64>
AnimeListTracker::ratingTarget(const TrackerRatingContext &target) const
{
    std::shared_ptr<TrackerClient> client = trackerClient();
    std::optional<qint64> animeId;
    if (target.ids.anime)
        animeId = animeIdOf(*target.ids.anime);
    // Ratings throw where marks return silently, because a reader of the score could not tell a
    // quiet return from an unrated anime.
    if (!client || !animeId)
        throw TrackerRatingUnavailableException(logLabel());
    return {std::move(client), *animeId};
}

QCoro::Task<std::optional<int>> AnimeListTracker::getRating(TrackerRatingContext target)
{
    const std::pair<std::shared_ptr<TrackerClient>, qint64> bound = ratingTarget(target);
    co_return co_await readScore(bound.first, bound.second);
}

QCoro::Task<void> AnimeListTracker::rate(TrackerRatingContext target, int score)
{
    const std::pair<std::shared_ptr<TrackerClient>, qint64> bound = ratingTarget(target);
    // The clamp also keeps 0 from reaching setScore, where it means clear: a rating of 0 is sent
    // as 1.
    co_await setScore(bound.first, bound.second, std::clamp(score, 1, 10));
}

QCoro::Task<void> AnimeListTracker::clearRating(TrackerRatingContext target)
{
    const std::pair<std::shared_ptr<TrackerClient>, qint64> bound = ratingTarget(target);
    co_await setScore(bound.first, bound.second, 0);
}

} // namespace zorvan
