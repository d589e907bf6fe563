#pragma once

#include "app/media/items/media_item.h"
#include "app/trackers/core/tracker_context.h"

#include <QCoroTask>

#include <optional>

namespace zorvan {

class TrackerIdResolver;

// What the anime progress of an episode's context is built from: the progress
// the resolver works out (includeAnimeProgress) and, failing that, the AniDB
// episode number of the episode (fallbackToAnimeEpisodeNumber).
struct TrackerContextOptions
{
    bool includeAnimeProgress = true;
    bool fallbackToAnimeEpisodeNumber = true;
};

// The context of a movie, or of an episode with both its season and episode
// number, as the trackers name it; none for any other item or when its ids do
// not resolve. Fails when the resolver fails. The resolver outlives the call.
QCoro::Task<std::optional<TrackerContext>> buildTrackerContext(MediaItem item, TrackerIdResolver &resolver,
                                                               TrackerContextOptions options);

} // namespace zorvan
