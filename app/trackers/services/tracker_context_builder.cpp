/*
 * Turns a movie or a numbered episode into the context the trackers report with, and gives none
 * when the season, the episode number or the ids are missing; the resolver is not asked about an
 * episode without both numbers.
 */
#include "app/trackers/services/tracker_context_builder.h"

#include "app/trackers/services/tracker_id_resolver.h"

namespace zorvan {

QCoro::Task<std::optional<TrackerContext>> buildTrackerContext(MediaItem item, TrackerIdResolver &resolver,
                                                               TrackerContextOptions options)
{
    if (item.isMovie()) {
        const std::optional<TrackerIds> ids = co_await resolver.resolveForMovie(item.id());
        if (!ids)
            co_return std::nullopt;
        co_return TrackerContext::movie(ids->anime, ids->external, item.libraryGlobalKey(), item.id());
    }
    const std::optional<int> season = item.parentIndex();
    const std::optional<int> episode = item.index();
    if (!season || !episode)
        co_return std::nullopt;
    const std::optional<TrackerIds> ids = co_await resolver.resolveShowForEpisode(item, options.includeAnimeProgress);
    if (!ids)
        co_return std::nullopt;
    std::optional<int> animeProgress;
    if (options.includeAnimeProgress)
        animeProgress = ids->animeProgress;
    // A worked-out progress of 14 is kept as 14; with none and an anime episode number of 2 the
    // result is 2. With both options off it stays empty.
    if (!animeProgress && options.fallbackToAnimeEpisodeNumber)
        animeProgress = ids->animeEpisode;
    co_return TrackerContext::episode(ids->anime, *episode, ids->external, item.libraryGlobalKey(), item.id(), *season,
                                      animeProgress);
}

} // namespace zorvan
