/*
 * Finds an episode's index in the downloads sorted by watch order and looks for its neighbours
 * from there.
 */
#include "app/screens/video_player/episode_queue_rules.h"

#include "app/media/items/episode_collection.h"

namespace zorvan {

AdjacentEpisodes offlineAdjacentEpisodesAmong(const MediaItem &item, QList<MediaItem> downloads,
                                              SpecialsOrdering ordering)
{
    AdjacentEpisodes none{.nextStatus = QueueNavigationStatus::failed, .previousStatus = QueueNavigationStatus::failed};
    if (downloads.isEmpty())
        return none;
    // Must precede the search, because position is an index into the sorted list. The list is a
    // by-value copy, so the caller's order is kept.
    sortEpisodesByWatchOrder(downloads, ordering);
    int position = -1;
    for (int i = 0; i < downloads.size(); ++i) {
        if (downloads[i].id() == item.id()) {
            position = i;
            break;
        }
    }
    if (position < 0)
        return none;
    AdjacentEpisodes answer;
    answer.previous = previousEpisodeSkippingSameFile(downloads, position);
    answer.next = nextEpisodeSkippingSameFile(downloads, position);
    // The item was found, so an empty side is a boundary, not a failure.
    answer.nextStatus = answer.next ? QueueNavigationStatus::found : QueueNavigationStatus::boundary;
    answer.previousStatus = answer.previous ? QueueNavigationStatus::found : QueueNavigationStatus::boundary;
    return answer;
}

} // namespace zorvan
