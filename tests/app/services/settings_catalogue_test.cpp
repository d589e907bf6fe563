/*
 * Checks the catalogue of settings against a preference store: which keys are reset or portable,
 * what an empty store reads as, and how values are clamped, normalised or rejected. Most tests go
 * through s(), the typed layer, and use store() to inspect or plant raw values beneath it. A typed
 * write applies the rules of its setting, while a raw one skips them, which is how out-of-range
 * and malformed data get into the store. Writes and resets are tasks, so they are passed to
 * runTask before their effect is checked.
 */
#include "app/services/artwork/image_cache_service.h"
#include "app/services/settings/settings_service.h"
#include "app/utils/clock.h"
#include "app/utils/errors.h"
#include "app/utils/platform_detector.h"
#include "tests/app/services/prefs_fixture.h"
#include "tests/support/coro.h"

#include <QDir>
#include <QFile>
#include <QSet>

using namespace zorvan;
using zorvan::test::runTask;

namespace {

// Holds one settings service per test. s() and store() dereference m_settings, so they can be used
// once SetUp has run; a test that calls restart() has to ask settings() again to see the new
// start.
class SettingsCatalogueTest : public test::PrefsFixture
{
protected:
    void SetUp() override { m_settings = settings(); }
    SettingsService &s() { return *m_settings; }
    // Raw access by key. Values set here bypass clamping and normalising, so a later typed read
    // shows how the service copes with them.
    PreferenceStore &store() { return s().store(); }
    std::shared_ptr<SettingsService> m_settings;
};

// Keeps the order and any duplicates of the list, so comparing the result catches a moved or
// repeated setting as well as a missing one.
QStringList prefKeys(const PrefList &list)
{
    QStringList keys;
    for (const auto &pref : list)
        keys.push_back(pref->key());
    return keys;
}

} // namespace

// Splits at spaces and drops empty parts. Adjacent string literals are joined without a separator,
// so the space at the end of each source line of keys is needed: without it the last key of one
// line and the first of the next would become one word.
QStringList words(const char *text)
{
    return QString::fromLatin1(text).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

// The two catalogue lists begin with the same 97 keys and then part: the portable list goes on
// with 29 more, 126 in all, and the resettable list with 11 others, 108 in all. A new setting has
// to be put in the matching list here, at the same position, and the counts below raised.
TEST(SettingsCatalogueLists, HoldTheKeysOfTheirGroupsInOrder)
{
    const QStringList resetAndPortable = words(
            "enable_debug_logging enable_hardware_decoding enable_hdr hdr_tone_mapping preferred_video_codec "
            "preferred_audio_codec view_mode seek_time_small seek_time_large show_hero_section sleep_timer_duration "
            "audio_sync_offset subtitle_sync_offset subtitle_search_language volume subtitle_font_size "
            "subtitle_text_color subtitle_border_size subtitle_border_color subtitle_background_color "
            "subtitle_background_opacity remember_track_selections follow_server_track_selections "
            "download_on_wifi_only background_download_warning_ack download_include_specials "
            "auto_check_updates_on_startup show_performance_overlay auto_hide_performance_overlay enable_discord_rpc "
            "enable_trakt_watched_sync enable_mal_scrobble enable_anilist_scrobble enable_simkl_scrobble "
            "enable_trakt_scrobble enable_mdblist_scrobble match_content_frame_rate tunneled_playback "
            "dv_conversion_mode music_volume auto_play_next_episode specials_ordering use_exoplayer startup_section "
            "show_explore_tab always_keep_sidebar_open libraries_section_expanded show_unwatched_count "
            "show_episode_number_on_cards show_season_posters_on_tabs hide_spoilers show_nav_bar_labels "
            "global_shader_preset require_profile_selection_on_open use_external_player force_tv_mode visual_effects "
            "ambient_lighting audio_passthrough audio_normalization audio_downmix audio_downmix_normalize app_locale "
            "auto_pip max_volume downmix_center_boost subtitle_position subtitle_anchor_to_screen "
            "default_playback_speed default_box_fit_mode playback_speed_scope shader_preset_scope box_fit_scope "
            "sync_offset_scope scoped_player_pref_values theme_mode video_player_navigation_enabled buffer_size "
            "playback_buffer_tier library_density automotive_ui_scale tv_corner_spotlight_backdrop episode_poster_mode "
            "continue_watching_action episode_action plex_localized_metadata keyboard_hotkeys "
            "tracker_library_filter_mode_mal tracker_library_filter_ids_mal tracker_library_filter_mode_anilist "
            "tracker_library_filter_ids_anilist tracker_library_filter_mode_simkl tracker_library_filter_ids_simkl "
            "tracker_library_filter_mode_trakt tracker_library_filter_ids_trakt tracker_library_filter_mode_mdblist "
            "tracker_library_filter_ids_mdblist");
    // Keys that are portable but that a reset leaves alone; rewind_on_resume is the example used
    // in the reset test below.
    const QStringList portableOnly =
            words("rewind_on_resume tv_full_card_layout focus_glow use_global_hubs show_server_name_on_hubs "
                  "group_libraries_by_server rotation_locked sub_ass_override subtitle_render_resolution subtitle_bold "
                  "subtitle_italic show_chapter_markers_on_timeline click_video_toggles_playback auto_skip_intro "
                  "auto_skip_credits force_skip_marker_fallback auto_skip_delay intro_pattern credits_pattern "
                  "auto_remove_watched_downloads default_quality_preset music_quality_preset live_tv_default_favorites "
                  "match_refresh_rate match_dynamic_range display_switch_delay enable_companion_remote_server "
                  "start_in_fullscreen exit_fullscreen_on_player_close");
    // Keys that a reset clears but that are not in the portable list, such as custom_download_path
    // and custom_relay_url.
    const QStringList resetOnly = words(
            "custom_download_path_type media_version_preferences local_last_played_at custom_download_path "
            "mpv_config_text mpv_config_presets custom_shader_presets selected_external_player custom_external_players "
            "custom_relay_url companion_remote_last_host_address");
    // Checks the lists written above rather than the service: two keys run together by a lost
    // space would lower a count.
    ASSERT_EQ(resetAndPortable.size(), 97);
    ASSERT_EQ(portableOnly.size(), 29);
    ASSERT_EQ(resetOnly.size(), 11);

    // Joined into one string, the lists must agree in order as well as in content.
    EXPECT_EQ(prefKeys(SettingsService::portablePrefs()).join(' '), (resetAndPortable + portableOnly).join(' '));
    EXPECT_EQ(prefKeys(SettingsService::resettablePrefs()).join(' '), (resetAndPortable + resetOnly).join(' '));
}

// Values spelt auto_ in code are stored as "auto".
TEST(SettingsEnumNames, KeywordValuesDropTheirUnderscore)
{
    // auto is a C++ keyword and cannot name an enumerator, hence the underscore in code that must
    // not reach the store.
    EXPECT_EQ(enumName(VisualEffectsSetting::auto_), QStringLiteral("auto"));
    EXPECT_EQ(enumText(DvConversionModePreference::auto_), QStringLiteral("DvConversionModePreference.auto"));
    EXPECT_EQ(enumFromName<PlaybackBufferTier>(u"auto"), PlaybackBufferTier::auto_);
    // The spelling used in code is not accepted from the store, so just "auto" maps back to the
    // value.
    EXPECT_EQ(enumFromName<PlaybackBufferTier>(u"auto_"), std::nullopt);
    // Underscores inside a name stay; it is the trailing one that goes.
    EXPECT_EQ(enumName(TranscodeQualityPreset::p480_1_5mbps), QStringLiteral("p480_1_5mbps"));
}

TEST_F(SettingsCatalogueTest, FreshStoreReadsDefaults)
{
    EXPECT_EQ(s().read(SettingsService::volume), 100.0);
    EXPECT_EQ(s().read(SettingsService::maxVolume), 100);
    EXPECT_EQ(s().read(SettingsService::subtitleTextColor), QStringLiteral("#FFFFFF"));
    EXPECT_EQ(s().read(SettingsService::themeMode), ThemeMode::oled);
    EXPECT_EQ(s().read(SettingsService::visualEffects), VisualEffectsSetting::auto_);
    EXPECT_EQ(s().read(SettingsService::startupSection), NavigationTabId::discover);
    // An optional setting with nothing stored reads as nullopt, not as an empty string.
    EXPECT_EQ(s().read(SettingsService::subtitleSearchLanguage), std::nullopt);
    EXPECT_EQ(s().read(SettingsService::defaultPlaybackSpeed), 1.0);
    EXPECT_EQ(s().read(SettingsService::libraryDensity), 5);
    EXPECT_EQ(s().read(SettingsService::episodePosterMode), EpisodePosterMode::episodeThumbnail);
    EXPECT_EQ(s().read(SettingsService::keyboardHotkeys), defaultKeyboardHotkeys());
    EXPECT_EQ(s().read(SettingsService::selectedExternalPlayer).id, QStringLiteral("system_default"));
    EXPECT_TRUE(s().read(SettingsService::mpvPresets).empty());
    EXPECT_TRUE(s().read(SettingsService::scopedPlayerPrefValues).is_object());
    // Matches intro, introduction or opening as whole words anywhere in a title, and op when it is
    // the entire title, with or without a number. So "op 2" and "the opening" match, while "op
    // ending" and "introduce" do not.
    EXPECT_EQ(s().read(SettingsService::introPattern),
              QStringLiteral(R"((?:^|\b)(?:intro(?:duction)?|opening)(?:\b|$)|^op(?:\s?\d+)?$)"));
    // Unset, the companion-remote host is off on every platform.
    EXPECT_FALSE(s().read(SettingsService::enableCompanionRemoteServer));
    // This build sends no crash reports: the switch starts off.
    EXPECT_FALSE(s().read(SettingsService::crashReporting));
    EXPECT_TRUE(s().read(SettingsService::scrobblePref(TrackerService::anilist)));
    // Built per server id, so each server can have its own threshold; one that was never set reads
    // 90.
    EXPECT_EQ(s().read(SettingsService::watchedThresholdPref(QStringLiteral("srv"))), 90);
    // The key holds the section number before the server id: server srv with section 4 gives
    // dvr_target_section_4_srv. Changing that order would orphan the values already stored.
    EXPECT_EQ(SettingsService::dvrTargetSectionPref(QStringLiteral("srv"), 4).key(),
              QStringLiteral("dvr_target_section_4_srv"));

    // This default depends on the device and is worked out at the time of reading: the same
    // service, with nothing written, answers differently once TV detection changes.
    EXPECT_FALSE(s().read(SettingsService::videoPlayerNavigationEnabled));
    PlatformDetector::setTvDetectionResult(true);
    EXPECT_TRUE(s().read(SettingsService::videoPlayerNavigationEnabled));
    // The detection result is static and would outlive this test, so it is put back for the tests
    // that follow.
    PlatformDetector::setTvDetectionResult(false);
}

// A value outside the range of a setting and the value it should become. The setting is held by
// pointer, as the catalogue's settings are static members.
struct ClampCase
{
    const IntPref *pref;
    qint64 written;
    qint64 read;
};

TEST_F(SettingsCatalogueTest, ClampedSettingsReadAndStoreWithinRange)
{
    // maxVolume is tried at both ends of its range of 100 to 300: 400 comes down to 300 and 50
    // goes up to 100. The other rows go one step past a single limit, such as -1 to 0 for
    // subtitlePosition.
    const ClampCase cases[] = {
            {&SettingsService::maxVolume, 400, 300},        {&SettingsService::maxVolume, 50, 100},
            {&SettingsService::downmixCenterBoost, 13, 12}, {&SettingsService::subtitlePosition, -1, 0},
            {&SettingsService::defaultBoxFitMode, 3, 2},    {&SettingsService::displaySwitchDelay, 11, 10},
    };
    for (const auto &c : cases) {
        runTask(s().write(*c.pref, c.written));
        EXPECT_EQ(s().read(*c.pref), c.read) << c.pref->key().toStdString();
        // Looks beneath the typed read to show that the clamped number itself was stored, not the
        // one passed in.
        EXPECT_EQ(store().getInt(c.pref->key()), c.read) << c.pref->key().toStdString();
    }
    // A value stored around the clamp (an import) still reads within range.
    runTask(store().setInt(QStringLiteral("max_volume"), 1000));
    EXPECT_EQ(s().read(SettingsService::maxVolume), 300);
    // Settings that hold a double are clamped as well: a speed of 20 reads back as 8.
    runTask(s().write(SettingsService::defaultPlaybackSpeed, 20.0));
    EXPECT_EQ(s().read(SettingsService::defaultPlaybackSpeed), 8.0);
}

// Plants values both inside and outside the reset group, resets once, then checks each side. Keys
// in the resettable list go; per-server and per-profile values, crash reporting and the active
// profile stay.
TEST_F(SettingsCatalogueTest, ResetClearsItsGroupsAndKeepsTheRest)
{
    runTask(s().write(SettingsService::volume, 55.0));
    runTask(s().write(SettingsService::mpvConfigText, QStringLiteral("vo=gpu")));
    // Portable but not resettable, so the 7 has to survive.
    runTask(s().write(SettingsService::rewindOnResume, qint64(7)));
    runTask(s().write(SettingsService::crashReporting, true));
    runTask(s().write(SettingsService::watchedThresholdPref(QStringLiteral("srv")), qint64(70)));
    runTask(s().write(SettingsService::recentRoomsForProfile(QStringLiteral("p1")),
                      std::optional(QStringLiteral("r"))));
    runTask(s().write(SettingsService::bufferSize, qint64(64)));
    // Neither of these two keys is in the lists checked above, so they are written raw; the reset
    // has to remove them all the same.
    runTask(store().setBool(QStringLiteral("use_season_poster"), true));
    runTask(store().setString(QStringLiteral("mpv_config_entries"), QStringLiteral("[]")));
    runTask(store().setString(QStringLiteral("active_app_profile_id"), QStringLiteral("p1")));
    // Taken before the reset, so the check below shows that an existing listener object moves back
    // to the default of 100 and is not left holding 55.
    auto &volume = s().listenableOf(SettingsService::volume);

    runTask(s().resetAllSettings());

    // Asks for the key rather than reading the setting, since a read would give the default
    // whether the key was removed or had been stored with that value.
    for (const char *gone : {"volume", "mpv_config_text", "use_season_poster", "mpv_config_entries", "buffer_size"})
        EXPECT_FALSE(store().containsKey(QLatin1String(gone))) << gone;
    EXPECT_EQ(volume.value(), 100.0);
    EXPECT_EQ(s().read(SettingsService::rewindOnResume), 7);
    EXPECT_TRUE(s().read(SettingsService::crashReporting));
    EXPECT_EQ(s().read(SettingsService::watchedThresholdPref(QStringLiteral("srv"))), 70);
    EXPECT_EQ(s().read(SettingsService::recentRoomsForProfile(QStringLiteral("p1"))), QStringLiteral("r"));
    EXPECT_EQ(store().getString(QStringLiteral("active_app_profile_id")), QStringLiteral("p1"));

    // The one-time buffer size reset stays spent: a size set after the reset holds.
    EXPECT_EQ(store().getBool(BufferSizePref::migratedMarkerKey()), true);
    runTask(s().write(SettingsService::bufferSize, qint64(32)));
    EXPECT_EQ(s().read(SettingsService::bufferSize), 32);
}

TEST_F(SettingsCatalogueTest, StartUpCanonicalisesOrDropsTheRelayUrlAndForgetsUnscopedRooms)
{
    // The first address loses its port, because 443 is the default for https, and its trailing
    // slash. The second keeps port 8080 and its path. The third has a scheme that is not accepted,
    // so nothing is left, which after shows as nullopt.
    struct Case
    {
        const char *stored;
        std::optional<QString> after;
    } const cases[] = {
            {"https://relay.example.com:443/", QStringLiteral("https://relay.example.com")},
            {"http://relay.example.com:8080/base", QStringLiteral("http://relay.example.com:8080/base")},
            {"ftp://relay.example.com", std::nullopt},
    };
    for (const auto &c : cases) {
        // Begins each case with a new start, so that the service from the case before is not
        // reused.
        restart();
        // Written as plain text under its key, because the typed setting would normalise the
        // address or refuse it before the start-up step could see it.
        runTask(settings()->writeString(QStringLiteral("custom_relay_url"), QString::fromLatin1(c.stored)));
        runTask(settings()->writeString(QStringLiteral("watch_together_recent_rooms"), QStringLiteral("x")));
        // The clean-up belongs to start-up, so the service has to be started again after the
        // values are planted. That is also why the result is read from fresh and not from s(),
        // which still refers to the service made in SetUp.
        restart();
        auto fresh = settings();
        EXPECT_EQ(fresh->read(SettingsService::customRelayUrl), c.after) << c.stored;
        // Recent rooms are kept under a key per profile; the one without a profile is removed.
        EXPECT_FALSE(fresh->store().containsKey(QStringLiteral("watch_together_recent_rooms")));
    }
}

TEST_F(SettingsCatalogueTest, RelayUrlAndHostAddressNormaliseOnWrite)
{
    // Surrounding spaces and the trailing slash are removed before the address is stored.
    runTask(s().write(SettingsService::customRelayUrl, std::optional(QStringLiteral(" https://r.example.com/ "))));
    EXPECT_EQ(store().getString(QStringLiteral("custom_relay_url")), QStringLiteral("https://r.example.com"));
    // A try block rather than EXPECT_THROW because the message is checked too; ADD_FAILURE covers
    // the path on which nothing is thrown.
    try {
        runTask(s().write(SettingsService::customRelayUrl, std::optional(QStringLiteral("nope://x"))));
        ADD_FAILURE() << "an unparseable relay URL was stored";
    } catch (const ArgumentError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Invalid Watch Together relay base URL"));
    }
    // The refused write must leave the earlier address in place.
    EXPECT_EQ(store().getString(QStringLiteral("custom_relay_url")), QStringLiteral("https://r.example.com"));
    // A blank value means unset: the key is removed instead of an empty string being stored.
    runTask(s().write(SettingsService::customRelayUrl, std::optional(QStringLiteral("   "))));
    EXPECT_FALSE(store().containsKey(QStringLiteral("custom_relay_url")));

    // The host address follows the same trimming rule, and a blank one likewise removes its key.
    runTask(s().write(SettingsService::companionRemoteLastHostAddress, std::optional(QStringLiteral(" 10.0.0.5 "))));
    EXPECT_EQ(store().getString(QStringLiteral("companion_remote_last_host_address")), QStringLiteral("10.0.0.5"));
    runTask(s().write(SettingsService::companionRemoteLastHostAddress, std::optional(QStringLiteral(" "))));
    EXPECT_FALSE(store().containsKey(QStringLiteral("companion_remote_last_host_address")));

    // The profile id becomes part of the key, so a blank id is refused when the setting is built,
    // before anything is read or written.
    EXPECT_THROW(SettingsService::recentRoomsForProfile(QStringLiteral("  ")), ArgumentError);
    EXPECT_EQ(SettingsService::recentRoomsForProfile(QStringLiteral("local-1")).key(),
              QStringLiteral("user_local-1_watch_together_recent_rooms"));
}

// A blacklist allows what is not listed and a whitelist allows just what is listed. A library that
// is not known passes when the mode is blacklist and the list is empty; with any id listed, or
// with a whitelist, it is refused because it cannot be checked against the list.
TEST_F(SettingsCatalogueTest, TrackerLibraryFilter)
{
    struct Case
    {
        TrackerLibraryFilterMode mode;
        QStringList ids;
        // nullopt stands for an item whose library is not known.
        std::optional<QString> library;
        bool allowed;
    } const cases[] = {
            {TrackerLibraryFilterMode::blacklist, {}, QStringLiteral("1"), true},
            {TrackerLibraryFilterMode::blacklist, {}, std::nullopt, true},
            {TrackerLibraryFilterMode::blacklist, {QStringLiteral("1")}, QStringLiteral("1"), false},
            {TrackerLibraryFilterMode::blacklist, {QStringLiteral("1")}, QStringLiteral("2"), true},
            {TrackerLibraryFilterMode::blacklist, {QStringLiteral("1")}, std::nullopt, false},
            {TrackerLibraryFilterMode::whitelist, {}, QStringLiteral("1"), false},
            {TrackerLibraryFilterMode::whitelist, {}, std::nullopt, false},
            {TrackerLibraryFilterMode::whitelist, {QStringLiteral("1")}, QStringLiteral("1"), true},
            {TrackerLibraryFilterMode::whitelist, {QStringLiteral("1")}, std::nullopt, false},
    };
    for (const auto &c : cases) {
        // Mode and ids are both written for each case, so nothing carries over from the one
        // before.
        runTask(s().write(SettingsService::trackerFilterModePref(TrackerService::trakt), c.mode));
        runTask(s().write(SettingsService::trackerFilterIdsPref(TrackerService::trakt), c.ids));
        EXPECT_EQ(s().isLibraryAllowedForTracker(TrackerService::trakt, c.library), c.allowed)
                << enumName(c.mode).toStdString() << " " << c.ids.join(',').toStdString() << " "
                << c.library.value_or(QStringLiteral("<none>")).toStdString();
        // Another tracker keeps its own (default) filter.
        EXPECT_TRUE(s().isLibraryAllowedForTracker(TrackerService::mal, c.library));
    }
}

TEST_F(SettingsCatalogueTest, HotKeysPresetsAndPlayers)
{
    runTask(store().setString(QStringLiteral("keyboard_hotkeys"),
                              QStringLiteral(R"({"mute_toggle":{"disabled":true}})")));
    const auto hotkeys = s().read(SettingsService::keyboardHotkeys);
    EXPECT_FALSE(hotkeys.hotKey(QStringLiteral("mute_toggle")));
    EXPECT_EQ(hotkeys.hotKey(QStringLiteral("play_pause")), defaultHotKey(ShortcutAction::playPause));
    // Text that is not JSON at all gives the full default table; the reader sees no exception.
    runTask(store().setString(QStringLiteral("keyboard_hotkeys"), QStringLiteral("{broken")));
    EXPECT_EQ(s().read(SettingsService::keyboardHotkeys), defaultKeyboardHotkeys());

    // Fixes the time so that createdAt can be compared exactly. The clock is declared before
    // ScopedClock, which refers to it, so it is destroyed after it.
    ManualClock clock(1'700'000'000'000);
    ScopedClock scoped(clock);
    runTask(s().saveMpvPreset(QStringLiteral("a"), QStringLiteral("vo=gpu")));
    clock.advance(1000);
    runTask(s().saveMpvPreset(QStringLiteral("b"), QStringLiteral("hwdec=no")));
    clock.advance(1000);
    // Saving under an existing name replaces that preset and moves it to the end with a new time.
    // After a, b, a the list is b, then a, stamped 2000 ms after the start.
    runTask(s().saveMpvPreset(QStringLiteral("a"), QStringLiteral("vo=gpu-next")));
    auto presets = s().read(SettingsService::mpvPresets);
    ASSERT_EQ(presets.size(), 2u);
    EXPECT_EQ(presets[0].name, QStringLiteral("b"));
    EXPECT_EQ(presets[1].text, QStringLiteral("vo=gpu-next"));
    // The clock has not moved since the last save, so nowMs() is still the time of that save.
    EXPECT_EQ(presets[1].createdAt.toMSecsSinceEpoch(), clock.nowMs());
    runTask(s().deleteMpvPreset(QStringLiteral("b")));
    EXPECT_EQ(s().read(SettingsService::mpvPresets).size(), 1u);

    // Presets of the older form carry their options as entries.
    runTask(store().setString(
            QStringLiteral("mpv_config_presets"),
            QStringLiteral(
                    R"([{"name":"old","createdAt":"2023-01-02T03:04:05.000","entries":[{"key":"vo","value":"gpu","isEnabled":false}]}])")));
    presets = s().read(SettingsService::mpvPresets);
    ASSERT_EQ(presets.size(), 1u);
    // The entry was switched off, so its option is kept as a commented line, which mpv ignores.
    EXPECT_EQ(presets[0].text, QStringLiteral("#vo=gpu"));

    const auto mine = ExternalPlayer::custom(QStringLiteral("custom_1"), QStringLiteral("Mine"),
                                             CustomPlayerType::command, QStringLiteral("myplayer"));
    const auto other = ExternalPlayer::custom(QStringLiteral("custom_2"), QStringLiteral("Other"),
                                              CustomPlayerType::urlScheme, QStringLiteral("o://"));
    runTask(s().write(SettingsService::customExternalPlayers, std::vector<ExternalPlayer>{mine, other}));
    // Selects the player that is about to be removed, so the removal also has to deal with the
    // selection.
    runTask(s().write(SettingsService::selectedExternalPlayer, mine));
    EXPECT_EQ(s().read(SettingsService::selectedExternalPlayer).customValue, QStringLiteral("myplayer"));
    runTask(s().removeCustomExternalPlayer(QStringLiteral("custom_1")));
    EXPECT_EQ(s().read(SettingsService::customExternalPlayers), std::vector<ExternalPlayer>{other});
    // Removing the selected player falls back to system_default, so the selection does not point
    // to a player that no longer exists; the other custom player stays in the list.
    EXPECT_EQ(s().read(SettingsService::selectedExternalPlayer).id, QStringLiteral("system_default"));
}

// Settings kept as JSON text are read as a whole: one malformed part makes the complete value fall
// back to empty, and the well-formed entries beside it are not kept.
TEST_F(SettingsCatalogueTest, JsonValuedSettingsRoundTripAndFallBackWhole)
{
    QMap<QString, MediaVersionPreference> versions;
    versions.insert(QStringLiteral("srv:1"),
                    MediaVersionPreference{QStringLiteral("v2"), QStringLiteral("1080:hevc:mkv"), 1, 5});
    runTask(s().write(SettingsService::mediaVersionPreferences, versions));
    const auto readBack = s().read(SettingsService::mediaVersionPreferences);
    // Indexing a constant QMap with a missing key gives a default value instead of failing, so the
    // size is checked first.
    ASSERT_EQ(readBack.size(), 1);
    EXPECT_EQ(readBack[QStringLiteral("srv:1")].toJson(), versions[QStringLiteral("srv:1")].toJson());
    // An older bare position reads as that position; an entry of the wrong form voids the whole value.
    runTask(store().setString(QStringLiteral("media_version_preferences"), QStringLiteral(R"({"a":2})")));
    // A bare number takes the place of the object: {"a":2} reads as a preference whose idx is 2.
    EXPECT_EQ(s().read(SettingsService::mediaVersionPreferences)[QStringLiteral("a")].idx, 2);
    // The id must be a string, so the number 3 here empties the whole map.
    runTask(store().setString(QStringLiteral("media_version_preferences"), QStringLiteral(R"({"a":{"id":3}})")));
    EXPECT_TRUE(s().read(SettingsService::mediaVersionPreferences).isEmpty());

    runTask(store().setString(QStringLiteral("local_last_played_at"), QStringLiteral(R"({"x":17,"y":18})")));
    EXPECT_EQ(s().read(SettingsService::localLastPlayedAt).value(QStringLiteral("y")), 18);
    // The quoted 18 is a string, not a number, and x is lost with it although 17 is well formed.
    runTask(store().setString(QStringLiteral("local_last_played_at"), QStringLiteral(R"({"x":17,"y":"18"})")));
    EXPECT_TRUE(s().read(SettingsService::localLastPlayedAt).isEmpty());

    // The second element is a number instead of an object, so the preset before it is dropped too.
    runTask(store().setString(QStringLiteral("custom_shader_presets"), QStringLiteral(R"([{"id":"custom_a"},3])")));
    EXPECT_TRUE(s().read(SettingsService::customShaderPresets).empty());
    // An array where an object is expected reads as an empty object, so callers can still look up
    // keys in it.
    runTask(store().setString(QStringLiteral("scoped_player_pref_values"), QStringLiteral(R"([1])")));
    EXPECT_EQ(s().read(SettingsService::scopedPlayerPrefValues), Json::object());
    // The last entry has no id, and the list reads as empty although the two before it have one.
    runTask(store().setString(QStringLiteral("custom_external_players"),
                              QStringLiteral(R"([{"id":"vlc"},{"id":"custom_9","name":"Nine"},{"name":"no id"}])")));
    EXPECT_TRUE(s().read(SettingsService::customExternalPlayers).empty());
}

// Puts one item in each part of the cache, a file on disk and an image in memory, so that clearing
// just one of them would fail the test.
TEST_F(SettingsCatalogueTest, ClearingTheImageCacheEmptiesTheArtworkCachesMemoryAndDiskParts)
{
    const QString folder = context().imageCache().cache().config().directory;
    // The folder may not exist yet, and opening a file for writing does not create it.
    ASSERT_TRUE(QDir().mkpath(folder));
    QFile artwork(folder + QStringLiteral("/poster.jpg"));
    ASSERT_TRUE(artwork.open(QIODevice::WriteOnly));
    artwork.write("jpeg");
    // Closing flushes the file and releases its handle, which on Windows would otherwise stop it
    // from being deleted.
    artwork.close();
    ArtworkMemoryCache &memory = context().imageCache().memory();
    QImage poster(16, 24, QImage::Format_ARGB32);
    poster.fill(Qt::red);
    memory.insert(QStringLiteral("poster"), poster);
    // Confirms that the image is held first, or the empty cache checked below would prove nothing.
    ASSERT_EQ(memory.image(QStringLiteral("poster")), poster);

    runTask(s().clearImageCache(context().imageCache()));
    EXPECT_FALSE(QFile::exists(artwork.fileName()));
    EXPECT_EQ(memory.count(), 0);
    // The byte total is checked besides the count; a 16 by 24 image at 4 bytes a pixel takes 1536
    // bytes, and a total left behind would misstate how full the cache is.
    EXPECT_EQ(memory.bytes(), 0);
    EXPECT_FALSE(memory.image(QStringLiteral("poster")));
}
