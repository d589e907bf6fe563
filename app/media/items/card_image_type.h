#pragma once

#include "app/media/items/media_item.h"
#include "app/utils/media_image_helper.h"

namespace zorvan {

// The artwork kind a card of this item shows: square cards a square image,
// wide cards a thumbnail, poster cards a poster.
ImageType cardImageType(const MediaItem &item, EpisodePosterMode mode, bool mixedHubContext = false);

} // namespace zorvan
