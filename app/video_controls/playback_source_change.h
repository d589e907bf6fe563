#pragma once

#include "app/services/playback/playback_subtitle_resolver.h"
#include "app/services/settings/settings_enums.h"
#include "app/utils/enum_traits.h"

#include <optional>

namespace zorvan {

// How the player screen answered a request to reopen playback on another source.
ZORVAN_ENUM(PlaybackSourceChangeOutcome, applied, unchanged, busy, superseded, unavailable, failed)

// What the controls ask the screen to reopen playback with; the callers give
// exactly one field.
struct PlaybackSourceChange
{
    std::optional<int> newMediaIndex;
    std::optional<TranscodeQualityPreset> newPreset;
    std::optional<int> newAudioStreamId;
    std::optional<PlaybackSourceSubtitleChoice> newSubtitleChoice;
};

} // namespace zorvan
