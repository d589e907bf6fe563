#pragma once

// The setting values the media model works with: the episode poster mode, the
// continue-watching action and the specials ordering. The settings catalogue
// declares them with the other stored enumerations; until it is part of the
// build they are declared here with the same names and values.

#if __has_include("app/services/settings_enums.h")
#include "app/services/settings_enums.h"
#else
#include "app/utils/enum_traits.h"

namespace zorvan {

ZORVAN_ENUM(EpisodePosterMode, seriesPoster, seasonPoster, episodeThumbnail)
ZORVAN_ENUM(ContinueWatchingAction, play, details)
ZORVAN_ENUM(SpecialsOrdering, respectServer, airDate, specialsLast)

} // namespace zorvan
#endif
