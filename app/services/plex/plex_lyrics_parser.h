#pragma once

#include "app/media/playback/lyrics.h"
#include "app/utils/json/decoded_json.h"

#include <optional>

namespace zorvan {

// The lyrics of a Plex lyric stream from its body as received: a decoded JSON
// object ({"MediaContainer": {"Lyrics": [...]}}), or text holding an XML
// document (<Lyrics timed="1"><Line startOffset="1000"><Span text=".."/>...),
// a JSON object or an LRC file. Lines keep their document order; they carry
// start times only when synced (the "timed" flag not false and any line timed).
// Malformed XML or JSON and bodies without lines give none.
std::optional<Lyrics> parsePlexLyricsResponse(const ResponseData &body);

} // namespace zorvan
