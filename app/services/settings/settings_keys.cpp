/*
 * Defines the catalogue's preference objects, each tying a storage key to a default and, where
 * needed, to limits, a text check or a JSON codec. Small builders at the top cover the common
 * shapes, and preferences with special rules are constructed directly or have a class of their
 * own. Preferences whose key depends on a tracker, server or profile are built on demand by
 * functions. Three disjoint groups of clones are then joined into portablePrefs() and
 * resettablePrefs(), so the group a preference is placed in decides which of those lists carries
 * it.
 */
#include "app/services/settings/settings_keys.h"

#include "app/profiles/profile_scope.h"
#include "app/services/settings/settings_service.h"
#include "app/utils/errors.h"
#include "app/utils/logging/app_logger.h"
#include "app/utils/platform_detector.h"
#include "app/utils/text/optional_text.h"
#include "app/watch_together/watch_together_relay_endpoint.h"

#include <QRegularExpression>

#include <algorithm>

namespace zorvan {

namespace {

template <typename E>
std::vector<E> allOf()
{
    const auto values = enumValues<E>();
    return {values.begin(), values.end()};
}

// The allowed values are whatever enumValues() yields for the type, so an enumerator it reports
// needs no separate entry here.
template <typename E>
EnumPref<E> enumPref(const char *key, E defaultValue)
{
    return EnumPref<E>(QString::fromLatin1(key), allOf<E>(), defaultValue);
}

BoolPref boolPref(const char *key, bool defaultValue)
{
    return BoolPref(QString::fromLatin1(key), defaultValue);
}
StringPref stringPref(const char *key, const char *defaultValue)
{
    return StringPref(QString::fromLatin1(key), QString::fromLatin1(defaultValue));
}
// "#RRGGBB" or "#RRGGBBAA", the colours the subtitle settings hold.
bool isSettingsColourText(const QString &text)
{
    // Takes six or eight hex digits after the "#", so the short form "#FFF" is refused.
    static const QRegularExpression pattern(QStringLiteral("^#[0-9A-Fa-f]{6}([0-9A-Fa-f]{2})?$"));
    return pattern.match(text).hasMatch();
}
// Hands the colour check to the preference along with the default, so a new default must itself be
// in one of the two accepted forms.
StringPref colourPref(const char *key, const char *defaultValue)
{
    return StringPref(QString::fromLatin1(key), QString::fromLatin1(defaultValue), &isSettingsColourText);
}
// A language tag: a language of two or three letters and subtags of letters and digits.
bool isSettingsLanguageTag(const QString &text)
{
    // Up to three subtags of at most eight characters may follow: "en", "pt-BR" and "zh-Hant-TW"
    // match, while "english" does not.
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z]{2,3}(-[A-Za-z0-9]{1,8}){0,3}$"));
    return pattern.match(text).hasMatch();
}
// "auto" or a codec's name as servers give it.
bool isSettingsCodecName(const QString &text)
{
    // Upper case is not accepted: "h264" matches and "H264" does not. "auto" needs no case of its
    // own because it fits the same pattern.
    static const QRegularExpression pattern(QStringLiteral("^[a-z0-9_.-]{1,32}$"));
    return pattern.match(text).hasMatch();
}
// A number the settings screens edit within low..high; a stored value is read as it is.
IntPref limitedIntPref(const char *key, qint64 defaultValue, qint64 low, qint64 high)
{
    // The empty third argument is the place where clampedIntPref() passes its clamp; here only the
    // limits are given.
    return IntPref(QString::fromLatin1(key), defaultValue, {}, PrefLimits<qint64>{low, high});
}
// A number kept within low..high, on read as well.
IntPref clampedIntPref(const char *key, qint64 defaultValue, qint64 low, qint64 high)
{
    // The bounds are captured by value because the function outlives this call. std::clamp
    // requires `low` not to be above `high`, so callers must pass them in that order.
    return IntPref(
            QString::fromLatin1(key), defaultValue, [low, high](qint64 v) { return std::clamp(v, low, high); },
            PrefLimits<qint64>{low, high});
}

// Returns its argument so that it can serve as a decoder itself or be wrapped around a value in an
// expression. The reference is valid only as long as the caller's JSON.
const Json &requireObject(const Json &json)
{
    if (!json.is_object())
        throw TypeError(QStringLiteral("not a JSON object"));
    return json;
}

const Json &requireArray(const Json &json)
{
    if (!json.is_array())
        throw TypeError(QStringLiteral("not a JSON list"));
    return json;
}

// Decoding is all or nothing: an exception from one element leaves the function and the elements
// already read are dropped. An empty JSON list gives an empty vector.
template <typename T, typename Decode>
std::vector<T> decodeList(const Json &json, Decode decode)
{
    std::vector<T> list;
    for (const Json &element : requireArray(json))
        list.push_back(decode(element));
    return list;
}

template <typename T, typename Encode>
Json encodeListSettingsKeys(const std::vector<T> &list, Encode encode)
{
    // Starting from an explicit array makes an empty list encode as [] and not as null, which
    // decodeList() would refuse.
    Json json = Json::array();
    for (const T &element : list)
        json.push_back(encode(element));
    return json;
}

template <typename T, typename Encode>
Json encodeMap(const QMap<QString, T> &map, Encode encode)
{
    // As with lists, an empty map has to encode as {} because requireObject() rejects null.
    Json json = Json::object();
    for (auto it = map.begin(); it != map.end(); ++it)
        json[toStd(it.key())] = encode(it.value());
    return json;
}

// One value that does not decode fails the whole map, as in decodeList().
template <typename T, typename Decode>
QMap<QString, T> decodeMap(const Json &json, Decode decode)
{
    QMap<QString, T> map;
    for (const auto &[key, value] : requireObject(json).items())
        map.insert(fromStd(key), decode(value));
    return map;
}

// A number with a fraction part such as 3.0, a string such as "3" and a boolean are all refused,
// so nothing is rounded or converted silently.
qint64 requireInteger(const Json &json)
{
    if (!json.is_number_integer())
        throw TypeError(QStringLiteral("not an integer"));
    return json.get<qint64>();
}

MpvPreset decodeMpvPreset(const Json &element)
{
    // An element with "entries" but no "text" has its text generated from those entries. When both
    // are present, "text" stands and the entries are not converted.
    if (element.is_object() && element.contains("entries") && !element.contains("text")) {
        // The upgrade works on a copy because the element belongs to the JSON being decoded.
        Json upgraded = element;
        upgraded["text"] = toStd(legacyMpvEntriesToText(requireArray(element["entries"])));
        return MpvPreset::fromJson(upgraded);
    }
    return MpvPreset::fromJson(element);
}

// Missing or blank text means that no custom relay is set, which is not an error. Text that does
// not parse throws, and text that does is replaced by the endpoint's canonical form.
std::optional<QString> normalizeRelayBaseUrl(const std::optional<QString> &text)
{
    if (!text || text->trimmed().isEmpty())
        return std::nullopt;
    const auto endpoint = WatchTogetherRelayEndpoint::tryParseCustom(*text);
    if (!endpoint)
        throw ArgumentError(QStringLiteral("Invalid Watch Together relay base URL"));
    return endpoint->canonicalBaseUrl();
}

} // namespace

// clang-format off
using C = SettingsCatalogue;

// Built directly because boolPref() has no place for the logger function passed last, which ties
// this switch to the logger's level.
const BoolPref C::enableDebugLogging(QStringLiteral("enable_debug_logging"), false, {}, &setLoggerLevel);
const BoolPref C::enableHardwareDecoding = boolPref("enable_hardware_decoding", true);
const BoolPref C::enableHdr = boolPref("enable_hdr", true);
const EnumPref<HdrToneMapping> C::hdrToneMapping = enumPref("hdr_tone_mapping", HdrToneMapping::compositor);
// Uses the codec check, so the default "auto" must keep matching that pattern.
const StringPref C::preferredVideoCodec(QStringLiteral("preferred_video_codec"), QStringLiteral("auto"), &isSettingsCodecName);
const StringPref C::preferredAudioCodec(QStringLiteral("preferred_audio_codec"), QStringLiteral("auto"), &isSettingsCodecName);
const EnumPref<ViewMode> C::viewMode = enumPref("view_mode", ViewMode::grid);
// The lower limit of 1 rules out a seek step of zero.
const IntPref C::seekTimeSmall = limitedIntPref("seek_time_small", 10, 1, 120);
const IntPref C::seekTimeLarge = limitedIntPref("seek_time_large", 30, 1, 120);
const BoolPref C::showHeroSection = boolPref("show_hero_section", true);
const IntPref C::sleepTimerDuration = limitedIntPref("sleep_timer_duration", 30, 5, 240);
// Both sync offsets allow negative values, with the default 0 in the middle of the range.
const IntPref C::audioSyncOffset = limitedIntPref("audio_sync_offset", 0, -10000, 10000);
const IntPref C::subtitleSyncOffset = limitedIntPref("subtitle_sync_offset", 0, -10000, 10000);
// Has no default text, so an unset language stays distinct from a chosen one; the tag check is for
// a value that is present.
const NullableStringPref C::subtitleSearchLanguage(QStringLiteral("subtitle_search_language"), {}, &isSettingsLanguageTag);
// The upper limit equals that of `maxVolume`, so a change to one of them concerns the other. These
// limits come without a clamp function, unlike those of `maxVolume`.
const DoublePref C::volume(QStringLiteral("volume"), 100.0, {}, PrefLimits<double>{0.0, 300.0});
const IntPref C::subtitleFontSize = limitedIntPref("subtitle_font_size", 38, 10, 80);
const StringPref C::subtitleTextColor = colourPref("subtitle_text_color", "#FFFFFF");
const IntPref C::subtitleBorderSize = limitedIntPref("subtitle_border_size", 3, 0, 5);
const StringPref C::subtitleBorderColor = colourPref("subtitle_border_color", "#000000");
const StringPref C::subtitleBackgroundColor = colourPref("subtitle_background_color", "#000000");
const IntPref C::subtitleBackgroundOpacity = limitedIntPref("subtitle_background_opacity", 0, 0, 100);
const BoolPref C::rememberTrackSelections = boolPref("remember_track_selections", true);
const BoolPref C::followServerTrackSelections = boolPref("follow_server_track_selections", false);
const BoolPref C::downloadOnWifiOnly = boolPref("download_on_wifi_only", false);
const BoolPref C::backgroundDownloadWarningAck = boolPref("background_download_warning_ack", false);
const BoolPref C::downloadIncludeSpecials = boolPref("download_include_specials", true);
const BoolPref C::autoCheckUpdatesOnStartup = boolPref("auto_check_updates_on_startup", true);
const BoolPref C::showPerformanceOverlay = boolPref("show_performance_overlay", false);
const BoolPref C::autoHidePerformanceOverlay = boolPref("auto_hide_performance_overlay", true);
// Under the contract of SettingsExportService::outwardSwitches(), an import turns this on only
// with the user's approval, as it does for `autoCheckUpdatesOnStartup`, `enableTraktWatchedSync`
// and the scrobble switches.
const BoolPref C::enableDiscordRpc = boolPref("enable_discord_rpc", false);
const BoolPref C::enableTraktWatchedSync = boolPref("enable_trakt_watched_sync", true);
const BoolPref C::matchContentFrameRate = boolPref("match_content_frame_rate", false);
const BoolPref C::tunneledPlayback = boolPref("tunneled_playback", true);
const EnumPref<DvConversionModePreference> C::dvConversionMode = enumPref("dv_conversion_mode", DvConversionModePreference::auto_);
// Stops at 100, while the player's `volume` may go up to 300.
const DoublePref C::musicVolume(QStringLiteral("music_volume"), 100.0, {}, PrefLimits<double>{0.0, 100.0});
const BoolPref C::autoPlayNextEpisode = boolPref("auto_play_next_episode", true);
const EnumPref<SpecialsOrdering> C::specialsOrdering = enumPref("specials_ordering", SpecialsOrdering::respectServer);
const BoolPref C::useExoplayer = boolPref("use_exoplayer", true);
const EnumPref<NavigationTabId> C::startupSection = enumPref("startup_section", NavigationTabId::discover);
const BoolPref C::showExploreTab = boolPref("show_explore_tab", true);
const BoolPref C::alwaysKeepSidebarOpen = boolPref("always_keep_sidebar_open", false);
const BoolPref C::librariesSectionExpanded = boolPref("libraries_section_expanded", true);
const BoolPref C::showUnwatchedCount = boolPref("show_unwatched_count", true);
const BoolPref C::showEpisodeNumberOnCards = boolPref("show_episode_number_on_cards", true);
const BoolPref C::showSeasonPostersOnTabs = boolPref("show_season_posters_on_tabs", false);
const BoolPref C::hideSpoilers = boolPref("hide_spoilers", false);
const BoolPref C::showNavBarLabels = boolPref("show_nav_bar_labels", true);
const StringPref C::globalShaderPreset = stringPref("global_shader_preset", "none");
const BoolPref C::requireProfileSelectionOnOpen = boolPref("require_profile_selection_on_open", false);
// Takes no arguments because its class supplies the key, default and rules; the other preferences
// defined without arguments work the same way.
const UseExternalPlayerPref C::useExternalPlayer;
const BoolPref C::forceTvMode = boolPref("force_tv_mode", false);
const EnumPref<VisualEffectsSetting> C::visualEffects = enumPref("visual_effects", VisualEffectsSetting::auto_);
const BoolPref C::ambientLighting = boolPref("ambient_lighting", false);
const AudioPassthroughPref C::audioPassthrough;
const BoolPref C::audioNormalization = boolPref("audio_normalization", false);
const BoolPref C::audioDownmix = boolPref("audio_downmix", false);
const BoolPref C::audioDownmixNormalize = boolPref("audio_downmix_normalize", true);
// The supported locales come first, then English as the fixed default, then a function that
// resolves the platform's preferred locales. begin() and end() come from two separate calls, so
// allAppLocales() must return the same container both times.
const AppLocalePref<i18n::AppLocale> C::appLocale(
    std::vector<i18n::AppLocale>(i18n::allAppLocales().begin(), i18n::allAppLocales().end()), i18n::AppLocale::en,
    [] { return i18n::resolvePreferredAppLocale(i18n::platformPreferredLocales()); }, &i18n::appLocaleName);
const AutoPipPref C::autoPip;
// Clamped on read: a stored 40 gives 100 and a stored 350 gives 300. The ceiling therefore never
// falls below the default `volume` of 100.
const IntPref C::maxVolume = clampedIntPref("max_volume", 100, 100, 300);
const IntPref C::downmixCenterBoost = clampedIntPref("downmix_center_boost", 0, 0, 12);
const IntPref C::subtitlePosition = clampedIntPref("subtitle_position", 100, 0, 100);
const BoolPref C::subtitleAnchorToScreen = boolPref("subtitle_anchor_to_screen", false);
// Written out because the clamping helper handles integers only. A stored 10.0 is read as 8.0 and
// a stored 0.1 as 0.25; the limits repeat the clamp's bounds and must change together with them.
const DoublePref C::defaultPlaybackSpeed(QStringLiteral("default_playback_speed"), 1.0,
                                         [](double v) { return std::clamp(v, 0.25, 8.0); }, PrefLimits<double>{0.25, 8.0});
// Clamping confines the stored number to 0, 1 or 2; a stored 7 is read as 2.
const IntPref C::defaultBoxFitMode = clampedIntPref("default_box_fit_mode", 0, 0, 2);
const EnumPref<PlayerSettingScope> C::playbackSpeedScope = enumPref("playback_speed_scope", PlayerSettingScope::global);
const EnumPref<PlayerSettingScope> C::shaderPresetScope = enumPref("shader_preset_scope", PlayerSettingScope::global);
const EnumPref<PlayerSettingScope> C::boxFitScope = enumPref("box_fit_scope", PlayerSettingScope::global);
const EnumPref<PlayerSettingScope> C::syncOffsetScope = enumPref("sync_offset_scope", PlayerSettingScope::global);
// Kept as raw JSON. Decoding checks only that the outer value is an object, so code that reads the
// members has to check their types itself.
const JsonPref<Json> C::scopedPlayerPrefValues(QStringLiteral("scoped_player_pref_values"), Json::object(),
                                               [](const Json &v) { return v; }, &requireObject);
const EnumPref<ThemeMode> C::themeMode = enumPref("theme_mode", ThemeMode::oled);
// The plain default is false, and the function supplies the platform's own answer. Passing a
// function means that the TV check need not run while these static members are being initialised.
const BoolPref C::videoPlayerNavigationEnabled(QStringLiteral("video_player_navigation_enabled"), false,
                                               [] { return std::optional<bool>(PlatformDetector::isTV()); });
const BufferSizePref C::bufferSize;
const EnumPref<PlaybackBufferTier> C::playbackBufferTier = enumPref("playback_buffer_tier", PlaybackBufferTier::auto_);
const LibraryDensityPref C::libraryDensity;
const AutomotiveUiScalePref C::automotiveUiScale;
const BoolPref C::tvCornerSpotlightBackdrop = boolPref("tv_corner_spotlight_backdrop", false);
const EpisodePosterModePref<EpisodePosterMode> C::episodePosterMode(allOf<EpisodePosterMode>(),
    EpisodePosterMode::episodeThumbnail, EpisodePosterMode::seasonPoster, EpisodePosterMode::seriesPoster);
const EnumPref<ContinueWatchingAction> C::continueWatchingAction = enumPref("continue_watching_action", ContinueWatchingAction::details);
const EnumPref<EpisodeAction> C::episodeAction = enumPref("episode_action", EpisodeAction::details);
const BoolPref C::plexLocalizedMetadata = boolPref("plex_localized_metadata", false);
// Encoding writes all entries, including those still at their default. Decoding overlays the
// defaults, so a stored object that names a single action still yields the complete set.
const JsonPref<KeyboardHotkeys> C::keyboardHotkeys(QStringLiteral("keyboard_hotkeys"), defaultKeyboardHotkeys(),
                                                   &encodeKeyboardHotkeys, &decodeKeyboardHotkeys);

const IntPref C::rewindOnResume = limitedIntPref("rewind_on_resume", 0, 0, 10);
const BoolPref C::tvFullCardLayout = boolPref("tv_full_card_layout", false);
const BoolPref C::focusGlow = boolPref("focus_glow", true);
const BoolPref C::useGlobalHubs = boolPref("use_global_hubs", true);
const BoolPref C::showServerNameOnHubs = boolPref("show_server_name_on_hubs", false);
const BoolPref C::groupLibrariesByServer = boolPref("group_libraries_by_server", true);
const BoolPref C::rotationLocked = boolPref("rotation_locked", true);
const EnumPref<SubAssOverride> C::subAssOverride = enumPref("sub_ass_override", SubAssOverride::no);
const EnumPref<SubtitleRenderResolution> C::subtitleRenderResolution = enumPref("subtitle_render_resolution", SubtitleRenderResolution::screen);
const BoolPref C::subtitleBold = boolPref("subtitle_bold", false);
const BoolPref C::subtitleItalic = boolPref("subtitle_italic", false);
const BoolPref C::showChapterMarkersOnTimeline = boolPref("show_chapter_markers_on_timeline", true);
const BoolPref C::clickVideoTogglesPlayback = boolPref("click_video_toggles_playback", false);
const BoolPref C::autoSkipIntro = boolPref("auto_skip_intro", false);
const BoolPref C::autoSkipCredits = boolPref("auto_skip_credits", false);
const BoolPref C::forceSkipMarkerFallback = boolPref("force_skip_marker_fallback", false);
const IntPref C::autoSkipDelay = limitedIntPref("auto_skip_delay", 5, 1, 30);
// "intro", "introduction" and "opening" match as whole words anywhere in a title. The short "op"
// counts only as the entire title with an optional number, so "op 1" and "op2" match but
// "operation" does not.
const PatternPref C::introPattern(QStringLiteral("intro_pattern"), QStringLiteral(R"((?:^|\b)(?:intro(?:duction)?|opening)(?:\b|$)|^op(?:\s?\d+)?$)"));
// Built like the intro pattern: "end credits" matches through the word "credits", and "ed 2"
// matches as a whole title, while "edited" does not.
const PatternPref C::creditsPattern(QStringLiteral("credits_pattern"), QStringLiteral(R"((?:^|\b)(?:outro|closing|credits?|ending)(?:\b|$)|^ed(?:\s?\d+)?$)"));
const BoolPref C::autoRemoveWatchedDownloads = boolPref("auto_remove_watched_downloads", false);
const EnumPref<TranscodeQualityPreset> C::defaultQualityPreset = enumPref("default_quality_preset", TranscodeQualityPreset::original);
const EnumPref<AudioQualityPreset> C::musicQualityPreset = enumPref("music_quality_preset", AudioQualityPreset::original);
const BoolPref C::liveTvDefaultFavorites = boolPref("live_tv_default_favorites", false);
const BoolPref C::matchRefreshRate = boolPref("match_refresh_rate", false);
const BoolPref C::matchDynamicRange = boolPref("match_dynamic_range", false);
// Zero is both the default and the lower bound, so a negative stored value is read as 0.
const IntPref C::displaySwitchDelay = clampedIntPref("display_switch_delay", 0, 0, 10);
// Hosting stays off until the user starts the server once: a host that
// listens before anyone has seen its pairing code serves nobody.
const BoolPref C::enableCompanionRemoteServer = boolPref("enable_companion_remote_server", false);
const BoolPref C::startInFullscreen = boolPref("start_in_fullscreen", false);
const BoolPref C::exitFullscreenOnPlayerClose = boolPref("exit_fullscreen_on_player_close", false);

const NullableStringPref C::customDownloadPathType(QStringLiteral("custom_download_path_type"));
// Stored as one JSON object under a single key, so one entry that MediaVersionPreference::fromJson
// rejects by throwing makes the whole map fail to decode.
const JsonPref<QMap<QString, MediaVersionPreference>> C::mediaVersionPreferences(
    QStringLiteral("media_version_preferences"), {},
    [](const QMap<QString, MediaVersionPreference> &map) {
        return encodeMap(map, [](const MediaVersionPreference &p) { return p.toJson(); });
    },
    [](const Json &json) { return decodeMap<MediaVersionPreference>(json, &MediaVersionPreference::fromJson); });
// The values must be JSON integers; a single entry holding text or a fraction makes the whole map
// fail to decode.
const JsonPref<QMap<QString, qint64>> C::localLastPlayedAt(
    QStringLiteral("local_last_played_at"), {},
    [](const QMap<QString, qint64> &map) { return encodeMap(map, [](qint64 v) { return Json(v); }); },
    [](const Json &json) { return decodeMap<qint64>(json, &requireInteger); });
const NullableStringPref C::customDownloadPath(QStringLiteral("custom_download_path"));
const MpvConfigTextPref C::mpvConfigText;
// Elements go through decodeMpvPreset(), so presets that hold only "entries" load as well.
// Encoding uses MpvPreset::toJson() for each preset.
const JsonPref<std::vector<MpvPreset>> C::mpvPresets(
    QStringLiteral("mpv_config_presets"), {},
    [](const std::vector<MpvPreset> &list) { return encodeListSettingsKeys(list, [](const MpvPreset &p) { return p.toJson(); }); },
    [](const Json &json) { return decodeList<MpvPreset>(json, &decodeMpvPreset); });
// The presets stay raw JSON objects. Only their being objects is checked here, so their members
// still need checking where they are used.
const JsonPref<std::vector<Json>> C::customShaderPresets(
    QStringLiteral("custom_shader_presets"), {},
    [](const std::vector<Json> &list) { return encodeListSettingsKeys(list, [](const Json &o) { return o; }); },
    [](const Json &json) { return decodeList<Json>(json, &requireObject); });
// The default is the system's player, so there is a usable selection before the user has picked
// one.
const JsonPref<ExternalPlayer> C::selectedExternalPlayer(
    QStringLiteral("selected_external_player"), KnownPlayers::systemDefault(),
    [](const ExternalPlayer &p) { return p.toJson(); }, &ExternalPlayer::fromJson);
const JsonPref<std::vector<ExternalPlayer>> C::customExternalPlayers(
    QStringLiteral("custom_external_players"), {},
    [](const std::vector<ExternalPlayer> &list) { return encodeListSettingsKeys(list, [](const ExternalPlayer &p) { return p.toJson(); }); },
    [](const Json &json) { return decodeList<ExternalPlayer>(json, &ExternalPlayer::fromJson); });
// normalizeRelayBaseUrl() turns blank text into none and an address into its canonical form, so
// different spellings of one endpoint can end up as the same value.
const NullableStringPref C::customRelayUrl(QStringLiteral("custom_relay_url"), &normalizeRelayBaseUrl);
const NullableStringPref C::companionRemoteLastHostAddress(QStringLiteral("companion_remote_last_host_address"), &trimmedOrNone);

// Off: this build has no crash reporter.
const BoolPref C::crashReporting = boolPref("crash_reporting", false);
// Like `crashReporting`, this belongs to none of the groups below, so neither portablePrefs() nor
// resettablePrefs() contains it.
const BoolPref C::cleanedOldImageCache = boolPref("cleaned_old_image_cache", false);
// clang-format on

BoolPref SettingsCatalogue::scrobblePref(TrackerService tracker)
{
    // The enumerator's name is part of the storage key, so renaming a tracker would leave its
    // stored value behind under the old key. The same holds for the two filter preferences below.
    return BoolPref(QStringLiteral("enable_%1_scrobble").arg(enumName(tracker)), true);
}

EnumPref<TrackerLibraryFilterMode> SettingsCatalogue::trackerFilterModePref(TrackerService tracker)
{
    // Each tracker gets a mode of its own, stored apart from the ids that trackerFilterIdsPref()
    // gives; the two are meant to be read as a pair.
    return EnumPref<TrackerLibraryFilterMode>(QStringLiteral("tracker_library_filter_mode_") + enumName(tracker),
                                              allOf<TrackerLibraryFilterMode>(), TrackerLibraryFilterMode::blacklist);
}

StringListPref SettingsCatalogue::trackerFilterIdsPref(TrackerService tracker)
{
    return StringListPref(QStringLiteral("tracker_library_filter_ids_") + enumName(tracker));
}

IntPref SettingsCatalogue::watchedThresholdPref(const QString &serverId)
{
    // For the server id "abc" the key is "watched_threshold_abc". Such per-server keys are in none
    // of the lists below, and no limits are attached to the value.
    return IntPref(QStringLiteral("watched_threshold_") + serverId, 90);
}

IntPref SettingsCatalogue::dvrTargetSectionPref(const QString &serverId, int type)
{
    // The type is filled in first and the id last, so a "%1" inside a server id is not taken for a
    // placeholder. Type 2 on server "abc" gives "dvr_target_section_2_abc".
    return IntPref(QStringLiteral("dvr_target_section_%1_%2").arg(type).arg(serverId), 0);
}

NullableStringPref SettingsCatalogue::recentRoomsForProfile(const QString &profileId)
{
    // A blank id names no profile and so cannot scope a key. Trimming serves this test only; the
    // id is passed on unchanged.
    if (profileId.trimmed().isEmpty())
        throw ArgumentError(QStringLiteral("profileId: Must not be empty"));
    return NullableStringPref(profileScopedPrefsKey(profileId, QStringLiteral("watch_together_recent_rooms")));
}

namespace {

// Clones each argument in the order given. The clones are needed because the tracker preferences
// are temporaries that are gone once the statement ends.
template <typename... P>
void append(PrefList &list, const P &...prefs)
{
    (list.push_back(prefs.clone()), ...);
}

// The group shared by both public lists: a preference added here becomes portable and resettable
// at once. It is built on the first call and then reused, so the clones are made a single time.
const PrefList &resetAndPortablePrefs()
{
    static const PrefList list = [] {
        PrefList l;
        append(l, C::enableDebugLogging, C::enableHardwareDecoding, C::enableHdr, C::hdrToneMapping,
               C::preferredVideoCodec, C::preferredAudioCodec, C::viewMode, C::seekTimeSmall, C::seekTimeLarge,
               C::showHeroSection, C::sleepTimerDuration, C::audioSyncOffset, C::subtitleSyncOffset,
               C::subtitleSearchLanguage, C::volume, C::subtitleFontSize, C::subtitleTextColor, C::subtitleBorderSize,
               C::subtitleBorderColor, C::subtitleBackgroundColor, C::subtitleBackgroundOpacity,
               C::rememberTrackSelections, C::followServerTrackSelections, C::downloadOnWifiOnly,
               C::backgroundDownloadWarningAck, C::downloadIncludeSpecials, C::autoCheckUpdatesOnStartup,
               C::showPerformanceOverlay, C::autoHidePerformanceOverlay, C::enableDiscordRpc,
               C::enableTraktWatchedSync);
        // The per-tracker switches have no static member, so they are created here for each
        // tracker. Their place between the two blocks also fixes their position in the list.
        for (TrackerService tracker : allTrackerServices)
            append(l, C::scrobblePref(tracker));
        append(l, C::matchContentFrameRate, C::tunneledPlayback, C::dvConversionMode, C::musicVolume,
               C::autoPlayNextEpisode, C::specialsOrdering, C::useExoplayer, C::startupSection, C::showExploreTab,
               C::alwaysKeepSidebarOpen, C::librariesSectionExpanded, C::showUnwatchedCount,
               C::showEpisodeNumberOnCards, C::showSeasonPostersOnTabs, C::hideSpoilers, C::showNavBarLabels,
               C::globalShaderPreset, C::requireProfileSelectionOnOpen, C::useExternalPlayer, C::forceTvMode,
               C::visualEffects, C::ambientLighting, C::audioPassthrough, C::audioNormalization, C::audioDownmix,
               C::audioDownmixNormalize, C::appLocale, C::autoPip, C::maxVolume, C::downmixCenterBoost,
               C::subtitlePosition, C::subtitleAnchorToScreen, C::defaultPlaybackSpeed, C::defaultBoxFitMode,
               C::playbackSpeedScope, C::shaderPresetScope, C::boxFitScope, C::syncOffsetScope,
               C::scopedPlayerPrefValues, C::themeMode, C::videoPlayerNavigationEnabled, C::bufferSize,
               C::playbackBufferTier, C::libraryDensity, C::automotiveUiScale, C::tvCornerSpotlightBackdrop,
               C::episodePosterMode, C::continueWatchingAction, C::episodeAction, C::plexLocalizedMetadata,
               C::keyboardHotkeys);
        for (TrackerService tracker : allTrackerServices)
            append(l, C::trackerFilterModePref(tracker), C::trackerFilterIdsPref(tracker));
        return l;
    }();
    return list;
}

// These travel with the portable settings but are absent from resettablePrefs(). Moving one to the
// shared group would make it resettable too.
const PrefList &portableOnlyPrefs()
{
    static const PrefList list = [] {
        PrefList l;
        append(l, C::rewindOnResume, C::tvFullCardLayout, C::focusGlow, C::useGlobalHubs, C::showServerNameOnHubs,
               C::groupLibrariesByServer, C::rotationLocked, C::subAssOverride, C::subtitleRenderResolution,
               C::subtitleBold, C::subtitleItalic, C::showChapterMarkersOnTimeline, C::clickVideoTogglesPlayback,
               C::autoSkipIntro, C::autoSkipCredits, C::forceSkipMarkerFallback, C::autoSkipDelay, C::introPattern,
               C::creditsPattern, C::autoRemoveWatchedDownloads, C::defaultQualityPreset, C::musicQualityPreset,
               C::liveTvDefaultFavorites, C::matchRefreshRate, C::matchDynamicRange, C::displaySwitchDelay,
               C::enableCompanionRemoteServer, C::startInFullscreen, C::exitFullscreenOnPlayerClose);
        return l;
    }();
    return list;
}

// Paths, play times, custom players and similar values that resettablePrefs() covers but
// portablePrefs() leaves out. An entry moved to another group would become part of the portable
// settings.
const PrefList &resetOnlyPrefs()
{
    static const PrefList list = [] {
        PrefList l;
        append(l, C::customDownloadPathType, C::mediaVersionPreferences, C::localLastPlayedAt, C::customDownloadPath,
               C::mpvConfigText, C::mpvPresets, C::customShaderPresets, C::selectedExternalPlayer,
               C::customExternalPlayers, C::customRelayUrl, C::companionRemoteLastHostAddress);
        return l;
    }();
    return list;
}

PrefList concat(const PrefList &a, const PrefList &b)
{
    // Works on a copy because both arguments are the static group lists, which the other public
    // list uses as well.
    PrefList list = a;
    list.insert(list.end(), b.begin(), b.end());
    return list;
}

} // namespace

const PrefList &SettingsCatalogue::portablePrefs()
{
    // Shared entries come first, then the portable-only ones. The groups have no preference in
    // common, so none appears twice; a new one must go into a single group to keep it so.
    static const PrefList list = concat(resetAndPortablePrefs(), portableOnlyPrefs());
    return list;
}

const PrefList &SettingsCatalogue::resettablePrefs()
{
    // Starts with the same shared entries as portablePrefs(), so the two lists differ only in what
    // follows them.
    static const PrefList list = concat(resetAndPortablePrefs(), resetOnlyPrefs());
    return list;
}

} // namespace zorvan
