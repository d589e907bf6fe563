#pragma once

#include "app/iptv/core/playback/live_backend.h"

#include <optional>

namespace zorvan {

// Where the playhead stands in libmpv's cache.
namespace MpvPlayerReading {
// `cacheState` is the JSON text of "demuxer-cache-state", `timePos` the text
// of "time-pos". The range holding the playhead is the newest seekable range
// that starts at most a second after it; none when the state is malformed or
// incomplete, or the playhead lies more than a second past that range (or,
// for the newest range, past the end of the cache).
std::optional<BufferReading> buffer(const std::optional<QString> &cacheState, const std::optional<QString> &timePos);
} // namespace MpvPlayerReading

} // namespace zorvan
