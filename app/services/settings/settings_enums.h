#pragma once

#include "app/media/items/episode_options.h"
#include "app/utils/enum_traits.h"

namespace zorvan {

// Enumerations that settings store by value name. Each is acted on by the
// part of the application named beside it; the catalogue only stores them.

// HDR output of the player.
ZORVAN_ENUM(HdrToneMapping, compositor, player)

// Library and download grids.
ZORVAN_ENUM(ViewMode, grid, list)

// Dolby Vision conversion.
ZORVAN_ENUM(DvConversionModePreference, auto_, disabled, dv81, hevcStrip)

// Main screen tabs.
ZORVAN_ENUM(NavigationTabId, discover, explore, libraries, liveTv, search, downloads, settings)

// Device performance.
ZORVAN_ENUM(VisualEffectsSetting, auto_, full, reduced)

// How far a player value reaches.
ZORVAN_ENUM(PlayerSettingScope, off, global, library, title)

// Theme.
ZORVAN_ENUM(ThemeMode, system, light, dark, oled)

// Player buffering.
ZORVAN_ENUM(PlaybackBufferTier, auto_, large, extraLarge)

// What opening a continue-watching item does.
ZORVAN_ENUM(ContinueWatchingAction, play, details)

// What opening an episode does.
ZORVAN_ENUM(EpisodeAction, play, details)

// Styled subtitle override.
ZORVAN_ENUM(SubAssOverride, no, yes, scale, force, strip)

// Subtitle render size.
ZORVAN_ENUM(SubtitleRenderResolution, screen, video, threeQuarter, half, third, quarter)

// Video transcode quality.
ZORVAN_ENUM(TranscodeQualityPreset, original, p240_320, p320_720, p480_1_5mbps, p720_2mbps, p720_3mbps, p720_4mbps,
            p1080_8mbps, p1080_10mbps, p1080_12mbps, p1080_20mbps)

// Music transcode quality.
ZORVAN_ENUM(AudioQualityPreset, original, high, medium, low)

// Which libraries a tracker scrobbles.
ZORVAN_ENUM(TrackerLibraryFilterMode, blacklist, whitelist)

} // namespace zorvan
