#pragma once

#include "app/media/items/media_stream.h"
#include "app/utils/json/json_view.h"

#include <optional>

namespace zorvan {

// What a Jellyfin or Emby video stream record says about its picture. Each
// reads the decoded answer and the stored copy alike; none of them fails.

// The stream records of these readers are a record or its JellyfinStreamSlots
// (app/services/playback/file_info_parser.h).

// A DvProfile or DvVersionMajor/Minor of 1 or more, or "dovi", "dolby vision"
// or "dolbyvision" in VideoRangeType, VideoRange or VideoDoViTitle.
template <typename R>
bool jellyfinVideoStreamIsDolbyVision(const R &stream);
// Dolby Vision, a PQ or HLG colour type from the display criteria, or "hdr"
// or "hlg" in VideoRangeType or VideoRange.
template <JsonTree V, typename R>
bool jellyfinVideoStreamIsHdr(const V &source, const R &stream);
// jellyfinVideoStreamIsHdr() of a stream already found not to be Dolby Vision.
template <JsonTree V, typename R>
bool jellyfinVideoStreamIsHdrBesidesDolbyVision(const V &source, const R &stream);
template <typename R>
std::optional<int> jellyfinDolbyVisionProfile(const R &stream);
// Frame rate, size and colour of the stream (the source's size standing in);
// none without a stream or when the criteria are not usable.
template <JsonTree V>
std::optional<MediaDisplayCriteria> jellyfinDisplayCriteriaFromStream(const V &source, const V *stream);

} // namespace zorvan
