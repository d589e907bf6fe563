#pragma once

// The catalogue of settings: the concrete Pref constants, the key builders of
// per-tracker, per-server and per-profile settings, the reset and export lists
// and the catalogue's start-up checks. SettingsService inherits these members,
// so a constant declared here reads as SettingsService::itsName.

#include "app/i18n/app_locale.h"
#include "app/media/items/media_version_preference.h"
#include "app/models/external_player.h"
#include "app/models/mpv_preset.h"
#include "app/services/settings/preference_keys.h"
#include "app/services/settings/settings_enums.h"
#include "app/services/settings/settings_hotkeys.h"
#include "app/services/settings/settings_player_config.h"
#include "app/trackers/core/tracker_service.h"

#include <QCoroTask>
#include <QMap>

#include <memory>
#include <vector>

namespace zorvan {

class PlexImageCacheManager;
class SettingsService;

using PrefList = std::vector<std::shared_ptr<const PrefBase>>;

struct SettingsCatalogue
{
    // ---- Reset and export ---------------------------------------------------
    static const BoolPref enableDebugLogging;
    static const BoolPref enableHardwareDecoding;
    static const BoolPref enableHdr;
    static const EnumPref<HdrToneMapping> hdrToneMapping;
    static const StringPref preferredVideoCodec;
    static const StringPref preferredAudioCodec;
    static const EnumPref<ViewMode> viewMode;
    static const IntPref seekTimeSmall; // seconds, 1..120
    static const IntPref seekTimeLarge; // seconds, 1..120
    static const BoolPref showHeroSection;
    static const IntPref sleepTimerDuration; // minutes, 5..240
    static const IntPref audioSyncOffset; // milliseconds, -10000..10000
    static const IntPref subtitleSyncOffset; // milliseconds, -10000..10000
    static const NullableStringPref subtitleSearchLanguage;
    static const DoublePref volume; // percent, 0..300
    static const IntPref subtitleFontSize; // 10..80
    static const StringPref subtitleTextColor;
    static const IntPref subtitleBorderSize; // 0..5
    static const StringPref subtitleBorderColor;
    static const StringPref subtitleBackgroundColor;
    static const IntPref subtitleBackgroundOpacity; // percent, 0..100
    static const BoolPref rememberTrackSelections;
    static const BoolPref followServerTrackSelections;
    static const BoolPref downloadOnWifiOnly;
    static const BoolPref backgroundDownloadWarningAck;
    static const BoolPref downloadIncludeSpecials;
    static const BoolPref autoCheckUpdatesOnStartup;
    static const BoolPref showPerformanceOverlay;
    static const BoolPref autoHidePerformanceOverlay;
    static const BoolPref enableDiscordRpc;
    static const BoolPref enableTraktWatchedSync;
    static const BoolPref matchContentFrameRate;
    static const BoolPref tunneledPlayback;
    static const EnumPref<DvConversionModePreference> dvConversionMode;
    static const DoublePref musicVolume; // percent, 0..100
    static const BoolPref autoPlayNextEpisode;
    static const EnumPref<SpecialsOrdering> specialsOrdering;
    static const BoolPref useExoplayer;
    static const EnumPref<NavigationTabId> startupSection;
    static const BoolPref showExploreTab;
    static const BoolPref alwaysKeepSidebarOpen;
    static const BoolPref librariesSectionExpanded;
    static const BoolPref showUnwatchedCount;
    static const BoolPref showEpisodeNumberOnCards;
    static const BoolPref showSeasonPostersOnTabs;
    static const BoolPref hideSpoilers;
    static const BoolPref showNavBarLabels;
    static const StringPref globalShaderPreset; // id of a built-in shader preset
    static const BoolPref requireProfileSelectionOnOpen;
    static const UseExternalPlayerPref useExternalPlayer;
    static const BoolPref forceTvMode;
    static const EnumPref<VisualEffectsSetting> visualEffects;
    static const BoolPref ambientLighting;
    static const AudioPassthroughPref audioPassthrough;
    static const BoolPref audioNormalization;
    static const BoolPref audioDownmix;
    static const BoolPref audioDownmixNormalize;
    static const AppLocalePref<i18n::AppLocale> appLocale; // the platform's locales decide when unset
    static const AutoPipPref autoPip;
    static const IntPref maxVolume; // 100..300
    static const IntPref downmixCenterBoost; // 0..12
    static const IntPref subtitlePosition; // 0..100
    static const BoolPref subtitleAnchorToScreen;
    static const DoublePref defaultPlaybackSpeed; // 0.25..8.0
    static const IntPref defaultBoxFitMode; // 0..2
    static const EnumPref<PlayerSettingScope> playbackSpeedScope;
    static const EnumPref<PlayerSettingScope> shaderPresetScope;
    static const EnumPref<PlayerSettingScope> boxFitScope;
    static const EnumPref<PlayerSettingScope> syncOffsetScope;
    static const JsonPref<Json> scopedPlayerPrefValues; // a JSON object
    static const EnumPref<ThemeMode> themeMode;
    static const BoolPref videoPlayerNavigationEnabled; // defaults to whether the device is a TV
    static const BufferSizePref bufferSize; // MiB, 0 = automatic
    static const EnumPref<PlaybackBufferTier> playbackBufferTier;
    static const LibraryDensityPref libraryDensity;
    static const AutomotiveUiScalePref automotiveUiScale;
    static const BoolPref tvCornerSpotlightBackdrop;
    static const EpisodePosterModePref<EpisodePosterMode> episodePosterMode;
    static const EnumPref<ContinueWatchingAction> continueWatchingAction;
    static const EnumPref<EpisodeAction> episodeAction;
    static const BoolPref plexLocalizedMetadata;
    static const JsonPref<KeyboardHotkeys> keyboardHotkeys;

    // ---- Export only --------------------------------------------------------
    static const IntPref rewindOnResume; // seconds, 0..10
    static const BoolPref tvFullCardLayout;
    static const BoolPref focusGlow;
    static const BoolPref useGlobalHubs;
    static const BoolPref showServerNameOnHubs;
    static const BoolPref groupLibrariesByServer;
    static const BoolPref rotationLocked;
    static const EnumPref<SubAssOverride> subAssOverride;
    static const EnumPref<SubtitleRenderResolution> subtitleRenderResolution;
    static const BoolPref subtitleBold;
    static const BoolPref subtitleItalic;
    static const BoolPref showChapterMarkersOnTimeline;
    static const BoolPref clickVideoTogglesPlayback;
    static const BoolPref autoSkipIntro;
    static const BoolPref autoSkipCredits;
    static const BoolPref forceSkipMarkerFallback;
    static const IntPref autoSkipDelay; // seconds, 1..30
    static const PatternPref introPattern; // regular expression over chapter names
    static const PatternPref creditsPattern; // regular expression over chapter names
    static const BoolPref autoRemoveWatchedDownloads;
    static const EnumPref<TranscodeQualityPreset> defaultQualityPreset;
    static const EnumPref<AudioQualityPreset> musicQualityPreset;
    static const BoolPref liveTvDefaultFavorites;
    static const BoolPref matchRefreshRate;
    static const BoolPref matchDynamicRange;
    static const IntPref displaySwitchDelay; // 0..10 seconds
    static const BoolPref enableCompanionRemoteServer;
    static const BoolPref startInFullscreen;
    static const BoolPref exitFullscreenOnPlayerClose;

    // ---- Reset only ---------------------------------------------------------
    static const NullableStringPref customDownloadPathType;
    static const JsonPref<QMap<QString, MediaVersionPreference>> mediaVersionPreferences; // by item key
    static const JsonPref<QMap<QString, qint64>> localLastPlayedAt;
    static const NullableStringPref customDownloadPath;
    static const MpvConfigTextPref mpvConfigText;
    static const JsonPref<std::vector<MpvPreset>> mpvPresets;
    static const JsonPref<std::vector<Json>> customShaderPresets; // JSON objects
    static const JsonPref<ExternalPlayer> selectedExternalPlayer;
    static const JsonPref<std::vector<ExternalPlayer>> customExternalPlayers;
    static const NullableStringPref customRelayUrl; // canonical relay base URL
    static const NullableStringPref companionRemoteLastHostAddress;

    // ---- Neither reset nor exported -----------------------------------------
    static const BoolPref crashReporting;
    static const BoolPref cleanedOldImageCache;

    // ---- Built on demand ----------------------------------------------------
    static BoolPref scrobblePref(TrackerService tracker);
    static EnumPref<TrackerLibraryFilterMode> trackerFilterModePref(TrackerService tracker);
    static StringListPref trackerFilterIdsPref(TrackerService tracker);
    // Percent of an item that counts as watched on that server.
    static IntPref watchedThresholdPref(const QString &serverId);
    // Library a recording rule of that media type records into.
    static IntPref dvrTargetSectionPref(const QString &serverId, int type);
    // Recent watch-together rooms of a profile; throws std::invalid_argument
    // when the id is empty after trimming.
    static NullableStringPref recentRoomsForProfile(const QString &profileId);

    // ---- Lists ----------------------------------------------------------------
    // What a settings export carries (reset-and-export, then export-only).
    static const PrefList &portablePrefs();
    // What a reset clears (reset-and-export, then reset-only).
    static const PrefList &resettablePrefs();

    // ---- Operations ------------------------------------------------------------
    // Clears every resettable setting and the older forms they migrate from,
    // then refreshes bound values. Runs no change hook.
    QCoro::Task<void> resetAllSettings();
    // Whether a tracker scrobbles items of that library (none: no library).
    bool isLibraryAllowedForTracker(TrackerService tracker, const std::optional<QString> &libraryId);
    // Empties the artwork cache: its memory part, then its disk part.
    QCoro::Task<void> clearImageCache(PlexImageCacheManager &images);
    // Saves a preset under its name, moving an existing one to the end.
    QCoro::Task<void> saveMpvPreset(QString name, QString text);
    QCoro::Task<void> deleteMpvPreset(QString name);
    // Removes a custom player; when it was the selected one, the system
    // default player becomes the selected player.
    QCoro::Task<void> removeCustomExternalPlayer(QString id);

    static Json serializeHotKey(const HotKey &hotKey) { return zorvan::serializeHotKey(hotKey); }
    static std::optional<HotKey> deserializeHotKey(const Json &object) { return zorvan::deserializeHotKey(object); }
    static MpvConfigEntries parseMpvConfigText(const QString &text) { return zorvan::parseMpvConfigText(text); }

    // The catalogue's own steps of SettingsService::onInit, run after the
    // credentials were found readable: forget the unscoped recent rooms and
    // canonicalise or drop the stored relay URL.
    static QCoro::Task<void> onInit(SettingsService &service);

private:
    SettingsService &self();
};

} // namespace zorvan
