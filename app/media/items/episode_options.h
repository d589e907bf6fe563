#pragma once

#include "app/utils/enum_traits.h"

namespace zorvan {

// Artwork of episode cards.
ZORVAN_ENUM(EpisodePosterMode, seriesPoster, seasonPoster, episodeThumbnail)

// Where specials go in episode order.
ZORVAN_ENUM(SpecialsOrdering, respectServer, airDate, specialsLast)

} // namespace zorvan
