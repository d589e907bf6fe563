#pragma once

#include <QString>

#include <optional>

namespace zorvan {

// The read-ahead buffer for a network stream: about six seconds of the
// stream, a power of two between 16 MiB and 128 MiB; 64 MiB for an MP4-family
// container of unknown bitrate. None (the player keeps its default) without a
// container, for a container of neither the MP4 nor the Matroska family, and
// for a Matroska-family stream below 40000 kbps. `container` may name several
// formats separated by commas ("mp4,mov").
std::optional<qint64> networkStreamRingBytes(std::optional<qint64> bitrateKbps,
                                             const std::optional<QString> &container);

} // namespace zorvan
