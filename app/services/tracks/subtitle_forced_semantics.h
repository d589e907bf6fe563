#pragma once

#include "app/media/items/media_stream.h"
#include "app/mpv/player_types.h"

namespace zorvan {

// Whether a subtitle is forced: its flag, or a title that says so. Every
// comparison of forced-ness between server streams, player tracks and intents
// goes through these.
bool effectiveForced(const MediaSubtitleTrack &stream);
bool effectiveForced(const SubtitleTrack &track);

} // namespace zorvan
