/*
 * Turns the available memory into one cache size, with a fixed value for unusable input.
 */
#include "app/iptv/core/playback/live_buffer.h"

#include <algorithm>

namespace zorvan {

qint64 LiveBuffer::budgetBytes(std::optional<qint64> availableBytes)
{
    if (!availableBytes || *availableBytes <= 0)
        return kUnknownBytes;
    // 600 MiB give 200 MiB; 90 MiB would give 30 and are raised to 64 MiB.
    return std::clamp(*availableBytes / 3, kMinimumBytes, kMaximumBytes);
}

} // namespace zorvan
