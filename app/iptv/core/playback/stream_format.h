#pragma once

#include "app/iptv/core/playback/live_backend.h"

#include <QStringList>

#include <functional>
#include <optional>

namespace zorvan {

// A live stream's format read from libmpv's property answers.
namespace MpvStreamFormat {
// The properties the format is read from, in the order they are asked.
inline constexpr const char *kWidth = "video-params/w";
inline constexpr const char *kHeight = "video-params/h";
inline constexpr const char *kContainerFps = "container-fps";
inline constexpr const char *kEstimatedFps = "estimated-vf-fps";
inline constexpr const char *kGamma = "video-params/gamma";
inline constexpr const char *kDemuxChannels = "current-tracks/audio/demux-channel-count";
inline constexpr const char *kAudioChannels = "audio-params/channel-count";
QStringList propertyNames();

// A property's text answer, or none when it could not be read.
using Answer = std::function<std::optional<QString>(const QString &name)>;
// None when no width, height, frame rate or channel count is known yet. An
// answer that throws counts as none.
std::optional<StreamFormat> read(const Answer &answer);
} // namespace MpvStreamFormat

// The badges shown on the player, in this order: resolution ("4K", "FHD",
// "HD", "SD"), dynamic range ("HDR", "HLG"), frame rate ("25 FPS") and audio
// ("MONO", "STEREO", "5.1", "7.1", "3 CH").
namespace StreamBadges {
QStringList of(const StreamFormat &format);
} // namespace StreamBadges

} // namespace zorvan
