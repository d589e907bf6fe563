#pragma once

#include "app/media/items/media_stream.h"
#include "app/media/media_backend.h"
#include "app/mpv/player_types.h"

#include <functional>
#include <optional>

namespace zorvan {

// Maps the tracks the player is using back to the server's stream ids of the
// source, for the progress reports. Pure functions over the given lists.

// The server audio stream id of the player's current audio track, or none.
std::optional<int> reportedAudioStreamIndex(MediaBackend backend, const MediaSourceInfo &source,
                                            const QList<AudioTrack> &playerTracks,
                                            const std::optional<AudioTrack> &current);

// The server subtitle stream id of the player's current subtitle track; -1
// (subtitles off) when none or "no" is current and `offIsDeliberate` is
// absent or answers true; none when it answers false or nothing matches.
std::optional<int> reportedSubtitleStreamIndex(const MediaSourceInfo &source, const QList<SubtitleTrack> &playerTracks,
                                               const std::optional<SubtitleTrack> &current,
                                               const std::function<bool()> &offIsDeliberate);

} // namespace zorvan
