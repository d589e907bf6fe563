#pragma once

#include "app/services/settings/settings_enums.h"

#include <QList>
#include <QString>

#include <optional>

namespace zorvan {

namespace i18n {
class Translations;
}

// What a transcode quality preset asks the server for; none of it for `original`.
struct TranscodeQualityPresetInfo
{
    std::optional<int> maxVideoBitrate; // kbps
    std::optional<QString> videoResolution; // "<width>x<height>"
    std::optional<int> videoQuality; // the Plex transcoder's quality number
};

TranscodeQualityPresetInfo transcodeQualityPresetInfo(TranscodeQualityPreset preset);
// The height of the preset's resolution, none for `original`.
std::optional<int> resolutionHeight(TranscodeQualityPreset preset);
// `original` first, then the others highest quality first.
const QList<TranscodeQualityPreset> &transcodeQualityDisplayOrder();

// The audio bitrate in kbps a music transcode at the preset asks for; none for `original`.
std::optional<int> musicBitrate(AudioQualityPreset preset);

// "Original", or "1080p 20 Mbps" in the active locale's words.
QString qualityPresetLabel(const i18n::Translations &texts, TranscodeQualityPreset preset);
// "2.68 GB (16%)": the data a playback at the preset needs, against the
// source's size (or its bitrate); none when it cannot be told.
std::optional<QString> qualityPresetSizeEstimate(TranscodeQualityPreset preset, std::optional<qint64> sourceBitrateKbps,
                                                 std::optional<qint64> durationMs,
                                                 std::optional<qint64> sourceSizeBytes);
// Megabits per second: "20", "1.5", "0.3".
QString formatPresetBitrate(int kbps);

} // namespace zorvan
