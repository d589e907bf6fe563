#pragma once

#include "app/utils/enum_names.h"

namespace zorvan {

// Enumerations that settings store by value name. Each is acted on by the
// part of the application named beside it; the catalogue only stores them.
// A value named "auto" is spelt auto_ in code and stored as "auto".

// HDR output of the player.
enum class HdrToneMapping { compositor, player };
template <>
struct EnumNames<HdrToneMapping> {
    static constexpr std::string_view type = "HdrToneMapping";
    static constexpr std::array<std::string_view, 2> names = {"compositor", "player"};
};

// Library and download grids.
enum class ViewMode { grid, list };
template <>
struct EnumNames<ViewMode> {
    static constexpr std::string_view type = "ViewMode";
    static constexpr std::array<std::string_view, 2> names = {"grid", "list"};
};

// Dolby Vision conversion.
enum class DvConversionModePreference { auto_, disabled, dv81, hevcStrip };
template <>
struct EnumNames<DvConversionModePreference> {
    static constexpr std::string_view type = "DvConversionModePreference";
    static constexpr std::array<std::string_view, 4> names = {"auto", "disabled", "dv81", "hevcStrip"};
};

// Where specials go in episode order.
enum class SpecialsOrdering { respectServer, airDate, specialsLast };
template <>
struct EnumNames<SpecialsOrdering> {
    static constexpr std::string_view type = "SpecialsOrdering";
    static constexpr std::array<std::string_view, 3> names = {"respectServer", "airDate", "specialsLast"};
};

// Main screen tabs.
enum class NavigationTabId { discover, explore, libraries, liveTv, search, downloads, settings };
template <>
struct EnumNames<NavigationTabId> {
    static constexpr std::string_view type = "NavigationTabId";
    static constexpr std::array<std::string_view, 7> names = {"discover", "explore", "libraries", "liveTv", "search", "downloads", "settings"};
};

// Device performance.
enum class VisualEffectsSetting { auto_, full, reduced };
template <>
struct EnumNames<VisualEffectsSetting> {
    static constexpr std::string_view type = "VisualEffectsSetting";
    static constexpr std::array<std::string_view, 3> names = {"auto", "full", "reduced"};
};

// How far a player value reaches.
enum class PlayerSettingScope { off, global, library, title };
template <>
struct EnumNames<PlayerSettingScope> {
    static constexpr std::string_view type = "PlayerSettingScope";
    static constexpr std::array<std::string_view, 4> names = {"off", "global", "library", "title"};
};

// Theme.
enum class ThemeMode { system, light, dark, oled };
template <>
struct EnumNames<ThemeMode> {
    static constexpr std::string_view type = "ThemeMode";
    static constexpr std::array<std::string_view, 4> names = {"system", "light", "dark", "oled"};
};

// Player buffering.
enum class PlaybackBufferTier { auto_, large, extraLarge };
template <>
struct EnumNames<PlaybackBufferTier> {
    static constexpr std::string_view type = "PlaybackBufferTier";
    static constexpr std::array<std::string_view, 3> names = {"auto", "large", "extraLarge"};
};

// Artwork of episode cards.
enum class EpisodePosterMode { seriesPoster, seasonPoster, episodeThumbnail };
template <>
struct EnumNames<EpisodePosterMode> {
    static constexpr std::string_view type = "EpisodePosterMode";
    static constexpr std::array<std::string_view, 3> names = {"seriesPoster", "seasonPoster", "episodeThumbnail"};
};

// What opening a continue-watching item does.
enum class ContinueWatchingAction { play, details };
template <>
struct EnumNames<ContinueWatchingAction> {
    static constexpr std::string_view type = "ContinueWatchingAction";
    static constexpr std::array<std::string_view, 2> names = {"play", "details"};
};

// What opening an episode does.
enum class EpisodeAction { play, details };
template <>
struct EnumNames<EpisodeAction> {
    static constexpr std::string_view type = "EpisodeAction";
    static constexpr std::array<std::string_view, 2> names = {"play", "details"};
};

// Styled subtitle override.
enum class SubAssOverride { no, yes, scale, force, strip };
template <>
struct EnumNames<SubAssOverride> {
    static constexpr std::string_view type = "SubAssOverride";
    static constexpr std::array<std::string_view, 5> names = {"no", "yes", "scale", "force", "strip"};
};

// Subtitle render size.
enum class SubtitleRenderResolution { screen, video, threeQuarter, half, third, quarter };
template <>
struct EnumNames<SubtitleRenderResolution> {
    static constexpr std::string_view type = "SubtitleRenderResolution";
    static constexpr std::array<std::string_view, 6> names = {"screen", "video", "threeQuarter", "half", "third", "quarter"};
};

// Video transcode quality.
enum class TranscodeQualityPreset { original, p240_320, p320_720, p480_1_5mbps, p720_2mbps, p720_3mbps, p720_4mbps, p1080_8mbps, p1080_10mbps, p1080_12mbps, p1080_20mbps };
template <>
struct EnumNames<TranscodeQualityPreset> {
    static constexpr std::string_view type = "TranscodeQualityPreset";
    static constexpr std::array<std::string_view, 11> names = {"original", "p240_320", "p320_720", "p480_1_5mbps", "p720_2mbps", "p720_3mbps", "p720_4mbps", "p1080_8mbps", "p1080_10mbps", "p1080_12mbps", "p1080_20mbps"};
};

// Music transcode quality.
enum class AudioQualityPreset { original, high, medium, low };
template <>
struct EnumNames<AudioQualityPreset> {
    static constexpr std::string_view type = "AudioQualityPreset";
    static constexpr std::array<std::string_view, 4> names = {"original", "high", "medium", "low"};
};

// Which libraries a tracker scrobbles.
enum class TrackerLibraryFilterMode { blacklist, whitelist };
template <>
struct EnumNames<TrackerLibraryFilterMode> {
    static constexpr std::string_view type = "TrackerLibraryFilterMode";
    static constexpr std::array<std::string_view, 2> names = {"blacklist", "whitelist"};
};

} // namespace zorvan
