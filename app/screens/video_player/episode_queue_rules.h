#pragma once

#include "app/media/items/episode_options.h"
#include "app/media/items/media_item.h"
#include "app/services/watch/episode_navigation_service.h"

#include <QList>

namespace zorvan {

// The neighbours of a downloaded episode among the downloads of its show, in
// watch order and past episodes stored in the same file: `boundary` on a side
// without one; `failed` on both sides when the item is not among them (or
// there are none).
AdjacentEpisodes offlineAdjacentEpisodesAmong(const MediaItem &item, QList<MediaItem> downloads,
                                              SpecialsOrdering ordering);

} // namespace zorvan
