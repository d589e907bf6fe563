#pragma once

#include "app/media/media_stream.h"
#include "app/utils/json_view.h"

#include <optional>

namespace zorvan {

// What a Jellyfin or Emby video stream record says about its picture. Each
// reads the decoded answer and the stored copy alike; none of them fails.

// A DvProfile or DvVersionMajor/Minor of 1 or more, or "dovi", "dolby vision"
// or "dolbyvision" in VideoRangeType, VideoRange or VideoDoViTitle.
template <JsonTree V>
bool jellyfinVideoStreamIsDolbyVision(const V &stream);
// Dolby Vision, a PQ or HLG colour type from the display criteria, or "hdr"
// or "hlg" in VideoRangeType or VideoRange.
template <JsonTree V>
bool jellyfinVideoStreamIsHdr(const V &source, const V &stream);
template <JsonTree V>
std::optional<int> jellyfinDolbyVisionProfile(const V &stream);
// Frame rate, size and colour of the stream (the source's size standing in);
// none without a stream or when the criteria are not usable.
template <JsonTree V>
std::optional<MediaDisplayCriteria> jellyfinDisplayCriteriaFromStream(const V &source, const V *stream);

} // namespace zorvan
