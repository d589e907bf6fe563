#pragma once

#include "app/media/items/media_stream.h"
#include "app/services/playback/playback_subtitle_resolver.h"
#include "app/services/settings/settings_enums.h"

#include <QList>
#include <QString>

#include <optional>

namespace zorvan {

// What the playing source is and what a switch asks for (the targets already
// fall back to the current values where the switch gave none).
struct SourceSwitchComparison
{
    int currentMediaIndex = 0;
    std::optional<QString> currentMediaSourceId;
    TranscodeQualityPreset currentPreset = TranscodeQualityPreset::original;
    std::optional<int> currentAudioStreamId;
    std::optional<PlaybackSourceSubtitleChoice> currentSubtitleChoice;

    int targetMediaIndex = 0;
    std::optional<QString> targetMediaSourceId;
    TranscodeQualityPreset targetPreset = TranscodeQualityPreset::original;
    std::optional<int> targetAudioStreamId;
    std::optional<PlaybackSourceSubtitleChoice> requestedSubtitleChoice; // given only when the switch names one
};

struct SourceSwitchChanges
{
    bool version = false;
    bool preset = false;
    bool audio = false;
    bool subtitle = false;

    bool any() const { return version || preset || audio || subtitle; }
};

SourceSwitchChanges sourceSwitchChanges(const SourceSwitchComparison &comparison);

// A server subtitle stream the running player can load itself: an external
// file, or on Plex one with a delivery path of its own.
bool sourceSubtitleUsableLocally(const QList<MediaSubtitleTrack> &sourceTracks, std::optional<int> requestedStreamId,
                                 bool isPlexItem);

struct LocalSubtitleSwitchInputs
{
    bool transcoding = false;
    std::optional<int> currentStreamId; // the stream the session shows
    bool currentHasSidecar = false;
    bool requestsOff = false;
    bool requestedUsableLocally = false;
};

// While transcoding, a subtitle the transcode carries (a source stream without
// a sidecar) or a requested one the player cannot load means a reopen.
bool localSubtitleSwitchNeedsReopen(const LocalSubtitleSwitchInputs &inputs);

// A delay in milliseconds as the seconds mpv reads: the shortest decimal that
// reads back the same, always with a fraction ("0.0", "0.25", "-1.5").
QString playerDelaySecondsText(qint64 milliseconds);

} // namespace zorvan
