#pragma once

#include "app/media/playback/live_tv_support.h"
#include "app/utils/json/json_view.h"

#include <QString>

#include <optional>

namespace zorvan::i18n {
class Translations;
}

// Readers of the live TV values from a server's JSON (either tree: a decoded
// answer or a stored copy). A "text" member holding another kind of value
// fails the read with TypeError; numbers and flags are read leniently.
namespace zorvan {

// One channel object. The key is the first text of "key", "ratingKey",
// "identifier", "id", "channelIdentifier" (empty when none); the number the
// first of "number", "channelNumber" (texts), "channelVcn", "vcn" (any value's
// text form). The server and screen fields stay absent.
template <JsonTree V>
LiveTvChannel liveTvChannelFromJson(const V &map);

// One programme object. Without `mediaOverride` the programme's own airing
// fields win and its first "Media" object fills the gaps; with one (an element
// of "Media") the override's airing fields win. A title-less programme is
// titled with the localised "Unknown Program".
template <JsonTree V>
LiveTvProgram liveTvProgramFromJson(const V &entry, const V *mediaOverride, const i18n::Translations &texts);

// A favourite as stored: "source", "id" (else "key"), "title", "thumb", "vcn".
template <JsonTree V>
FavoriteChannel favoriteChannelFromJson(const V &map);
// "source" and "id" always, the other three only when present.
Json favoriteChannelToJson(const FavoriteChannel &channel);

// The timeshift window of a transcode session; none unless "timeStamp",
// "minOffsetAvailable" and "maxOffsetAvailable" all read as numbers.
template <JsonTree V>
std::optional<CaptureBuffer> captureBufferFromTranscodeSession(const V &session);

// One tuner channel of a DVR: "channelKey" (text) and "enabled" (a flag).
template <JsonTree V>
ChannelMapping channelMappingFromJson(const V &map);
// One DVR object; a "ChannelMapping" entry that does not read is skipped.
template <JsonTree V>
LiveTvDvr liveTvDvrFromJson(const V &map);

} // namespace zorvan
