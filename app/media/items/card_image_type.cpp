/*
 * Picks artwork from the shape of an item's card, with poster as the result for any shape the
 * switch does not return for.
 */
#include "app/media/items/card_image_type.h"

namespace zorvan {

ImageType cardImageType(const MediaItem &item, EpisodePosterMode mode, bool mixedHubContext)
{
    switch (item.cardShape(mode, mixedHubContext)) {
    case CardShape::square:
        return ImageType::square;
    case CardShape::wide:
        return ImageType::thumb;
    case CardShape::poster:
        break;
    }
    return ImageType::poster;
}

} // namespace zorvan
