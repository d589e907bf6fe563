#pragma once

#include <QtGlobal>

#include <optional>

namespace zorvan {

// The demuxer memory budget of a live stream.
namespace LiveBuffer {
inline constexpr qint64 kMinimumBytes = 67'108'864; // 64 MiB
inline constexpr qint64 kMaximumBytes = 1'073'741'824; // 1 GiB
inline constexpr qint64 kUnknownBytes = 268'435'456; // 256 MiB
// A third of the available memory, clamped to 64 MiB..1 GiB; 256 MiB when the
// available memory is unknown or not positive.
qint64 budgetBytes(std::optional<qint64> availableBytes);
} // namespace LiveBuffer

} // namespace zorvan
