/*
 * Checks player settings that can be remembered for a title or a library, or kept global. A write
 * turns the scope setting and the media item into a key and stores the value under it, and resolve
 * builds the same key for the item being played, falling back to the global setting when there is
 * no usable entry. All remembered values live in one JSON setting, keyed by setting id and then by
 * scope key, with the value under v and its time under t. The fixture opens the settings for each
 * test and waits for every write, so a read right after it sees the result.
 */
#include "app/services/settings/scoped_player_prefs.h"

#include "tests/app/services/prefs_fixture.h"

using namespace zorvan;
using namespace zorvan::test;

namespace {

// The optional arguments run show, library, server. Passing {} or nullopt means the item lacks
// that id, while leaving the argument out gives lib or srv.
MediaItem episodeOfShow(const char *id, std::optional<QString> show,
                        std::optional<QString> library = QStringLiteral("lib"),
                        std::optional<QString> server = QStringLiteral("srv"))
{
    return MediaItem::create(
            MediaBackend::plex, QString::fromLatin1(id), MediaKind::episode,
            {.grandparentId = std::move(show), .libraryId = std::move(library), .serverId = std::move(server)});
}

class ScopedPlayerPrefsTest : public PrefsFixture
{
protected:
    void SetUp() override { s = settings(); }

    template <typename T>
    void set(const Pref<T> &pref, T value)
    {
        // Waits for the write, so an error from it surfaces here.
        runTask(s->write(pref, std::move(value)));
    }
    template <typename T>
    void write(const ScopedPlayerPref<T> &pref, std::optional<MediaItem> item, T value)
    {
        runTask(ScopedPlayerPrefs::write(*s, pref, std::move(item), std::move(value)));
    }
    // Returns the whole JSON by value, so it is a snapshot that later writes do not change.
    Json stored() { return SettingsService::scopedPlayerPrefValues.readFrom(*s); }

    ManualClock clock;
    // Must stay below clock, which it refers to: members are built in this order and destroyed in
    // reverse.
    ScopedClock scopedClock{clock};
    std::shared_ptr<SettingsService> s;
};

TEST_F(ScopedPlayerPrefsTest, TitleScopeIsSharedByTheEpisodesOfOneShowOnly)
{
    set(SettingsService::syncOffsetScope, PlayerSettingScope::title);
    set(SettingsService::subtitleSyncOffset, qint64(-100));
    write(ScopedPlayerPrefs::subtitleSyncOffset, episodeOfShow("e3", QStringLiteral("showA")), qint64(250));

    const auto &pref = ScopedPlayerPrefs::subtitleSyncOffset;
    // Written for e3 and read for e7: the key holds the show and not the episode, so both come to
    // title:srv:showA.
    EXPECT_EQ(ScopedPlayerPrefs::resolve(*s, pref, episodeOfShow("e7", QStringLiteral("showA"))), 250);
    EXPECT_EQ(ScopedPlayerPrefs::resolve(*s, pref, episodeOfShow("e7", QStringLiteral("showB"))), -100);
    // The same show id on another server is a different title. The missing library does not matter
    // under title scope.
    EXPECT_EQ(ScopedPlayerPrefs::resolve(
                      *s, pref, episodeOfShow("e7", QStringLiteral("showA"), std::nullopt, QStringLiteral("other"))),
              -100);
    // The audio offset shares the scope setting, not the values.
    EXPECT_EQ(ScopedPlayerPrefs::resolve(*s, ScopedPlayerPrefs::audioSyncOffset,
                                         episodeOfShow("e7", QStringLiteral("showA"))),
              0);
    EXPECT_EQ(SettingsService::subtitleSyncOffset.readFrom(*s), -100) << "the global value stays";

    // Copied into a local, because stored() yields a temporary that is gone after this statement.
    const Json entry = stored()["subtitle_sync_offset"]["title:srv:showA"];
    EXPECT_EQ(entry["v"], 250);
    // The clock moves only by hand, so the stored time can be compared exactly.
    EXPECT_EQ(entry["t"], clock.nowMs());

    // Entries stay when the scope changes and apply again when it comes back.
    set(SettingsService::syncOffsetScope, PlayerSettingScope::global);
    // The entry of 250 is still stored, but global scope does not look at it and answers -100.
    EXPECT_EQ(ScopedPlayerPrefs::resolve(*s, pref, episodeOfShow("e7", QStringLiteral("showA"))), -100);
    set(SettingsService::syncOffsetScope, PlayerSettingScope::title);
    EXPECT_EQ(ScopedPlayerPrefs::resolve(*s, pref, episodeOfShow("e7", QStringLiteral("showA"))), 250);
}

TEST_F(ScopedPlayerPrefsTest, ScopeKeys)
{
    const MediaItem movie = MediaItem::create(MediaBackend::plex, QStringLiteral("m1"), MediaKind::movie,
                                              {.libraryId = QStringLiteral("7"), .serverId = QStringLiteral("srv")});
    struct Case
    {
        PlayerSettingScope scope;
        std::optional<MediaItem> item;
        // Empty where no key can be built. A title key needs a server id that is not blank, a
        // library key also needs the library, and the scopes global and off have none. A film
        // stands for itself, an episode for its show.
        std::optional<QString> key;
    };
    const std::vector<Case> cases = {
            {PlayerSettingScope::title, movie, QStringLiteral("title:srv:m1")},
            {PlayerSettingScope::title, episodeOfShow("e1", QStringLiteral("show")), QStringLiteral("title:srv:show")},
            {PlayerSettingScope::title, episodeOfShow("e1", QStringLiteral("show"), {}, QStringLiteral("  ")),
             std::nullopt},
            {PlayerSettingScope::title, episodeOfShow("e1", QStringLiteral("show"), {}, std::nullopt), std::nullopt},
            {PlayerSettingScope::library, movie, QStringLiteral("library:srv:7")},
            {PlayerSettingScope::library, episodeOfShow("e1", QStringLiteral("show"), std::nullopt), std::nullopt},
            {PlayerSettingScope::global, movie, std::nullopt},
            {PlayerSettingScope::off, movie, std::nullopt},
            {PlayerSettingScope::title, std::nullopt, std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ScopedPlayerPrefs::scopeKeyFor(c.scope, c.item), c.key) << enumName(c.scope).toStdString();
}

TEST_F(ScopedPlayerPrefsTest, WithoutAKeyTheGlobalValueIsWrittenAndUnderScopeOffNothing)
{
    // Library scope, but the item has no library: the global value.
    set(SettingsService::boxFitScope, PlayerSettingScope::library);
    const MediaItem noLibrary = episodeOfShow("e1", QStringLiteral("show"), std::nullopt);
    write(ScopedPlayerPrefs::boxFitMode, noLibrary, qint64(2));
    // Without a key the value goes to the global setting, and resolve finds it there by the same
    // fallback.
    EXPECT_EQ(SettingsService::defaultBoxFitMode.readFrom(*s), 2);
    EXPECT_EQ(ScopedPlayerPrefs::resolve(*s, ScopedPlayerPrefs::boxFitMode, noLibrary), 2);
    EXPECT_EQ(stored(), Json::object());

    // Scope off: a speed change is not kept anywhere; the next item plays at
    // the global default.
    set(SettingsService::playbackSpeedScope, PlayerSettingScope::off);
    write(ScopedPlayerPrefs::playbackSpeed, episodeOfShow("e1", QStringLiteral("show")), 1.5);
    EXPECT_EQ(ScopedPlayerPrefs::resolve(*s, ScopedPlayerPrefs::playbackSpeed,
                                         episodeOfShow("e2", QStringLiteral("show"))),
              1.0);
    // Reads with -1 as the default, a value no speed would have, to tell an unset key from one
    // that holds 1.0.
    EXPECT_EQ(s->readDouble(SettingsService::defaultPlaybackSpeed.key(), -1), -1) << "nothing was written";
    EXPECT_EQ(stored(), Json::object());
}

TEST_F(ScopedPlayerPrefsTest, StoredValuesAreDecodedClampedOrIgnored)
{
    set(SettingsService::playbackSpeedScope, PlayerSettingScope::title);
    set(SettingsService::boxFitScope, PlayerSettingScope::title);
    set(SettingsService::shaderPresetScope, PlayerSettingScope::title);
    set(SettingsService::defaultPlaybackSpeed, 1.25);
    set(SettingsService::globalShaderPreset, QStringLiteral("nvscaler"));
    const MediaItem item = episodeOfShow("e1", QStringLiteral("show"));

    struct Case
    {
        const char *id;
        Json stored;
        // Numbers out of range are clamped: 12 becomes 8.0, 0.1 becomes 0.25 and mode 5 becomes 2.
        // A value of the wrong type gives the global one instead, such as 1.25 for the text fast.
        // For the box fit, 1.5 and the text 1 are not integers and give the global 0.
        Json expected; // what resolve answers
    };
    const std::vector<Case> cases = {
            {"playback_speed", 12, 8.0},
            {"playback_speed", 0.1, 0.25},
            {"playback_speed", 2, 2.0},
            {"playback_speed", "fast", 1.25},
            {"box_fit_mode", 5, 2},
            {"box_fit_mode", -3, 0},
            {"box_fit_mode", 1.5, 0},
            {"box_fit_mode", "1", 0},
            {"shader_preset", "custom", "custom"},
            {"shader_preset", 3, "nvscaler"},
            {"shader_preset", nullptr, "nvscaler"},
    };
    for (const Case &c : cases) {
        // Built anew for each case, so no entry of an earlier case is left when it replaces the
        // setting.
        Json whole = Json::object();
        whole[c.id]["title:srv:show"] = Json{{"v", c.stored}, {"t", 1}};
        set(SettingsService::scopedPlayerPrefValues, whole);
        Json resolved;
        // The three settings have different value types, so each is resolved by its own call, and
        // Json serves as the common type for the comparison.
        if (QLatin1String(c.id) == QLatin1String("playback_speed"))
            resolved = ScopedPlayerPrefs::resolve(*s, ScopedPlayerPrefs::playbackSpeed, item);
        else if (QLatin1String(c.id) == QLatin1String("box_fit_mode"))
            resolved = ScopedPlayerPrefs::resolve(*s, ScopedPlayerPrefs::boxFitMode, item);
        else
            resolved = toStd(ScopedPlayerPrefs::resolve(*s, ScopedPlayerPrefs::shaderPreset, item));
        EXPECT_EQ(resolved, c.expected) << c.id << " " << c.stored.dump();
    }

    // An entry that is not an object, or a setting that is not one, falls back too.
    set(SettingsService::scopedPlayerPrefValues, Json{{"playback_speed", {{"title:srv:show", 3}}}});
    EXPECT_EQ(ScopedPlayerPrefs::resolve(*s, ScopedPlayerPrefs::playbackSpeed, item), 1.25);
    set(SettingsService::scopedPlayerPrefValues, Json{{"playback_speed", "x"}});
    write(ScopedPlayerPrefs::playbackSpeed, item, 3.0);
    // The text x stood where an object belongs. The write has to replace it, and not fail on it,
    // before it can add the entry.
    EXPECT_EQ(ScopedPlayerPrefs::resolve(*s, ScopedPlayerPrefs::playbackSpeed, item), 3.0);
}

TEST_F(ScopedPlayerPrefsTest, TheEntryBeyond300EvictsTheOldest)
{
    set(SettingsService::syncOffsetScope, PlayerSettingScope::title);
    Json entries = Json::object();
    // Fills the setting to exactly 300 entries with times from 1000 to 1299.
    for (int i = 0; i < 300; ++i)
        entries["title:srv:show" + std::to_string(i)] = Json{{"v", i}, {"t", 1000 + i}};
    // Puts the oldest entry in the middle, so evicting the first or the last one in order would be
    // noticed.
    entries["title:srv:show17"]["t"] = 10; // the oldest
    Json whole = Json::object();
    whole["audio_sync_offset"] = entries;
    // Its time of 0 is older than any other, but the limit applies to each setting on its own, so
    // it must survive.
    whole["subtitle_sync_offset"] = Json{{"title:srv:keep", {{"v", 1}, {"t", 0}}}};
    set(SettingsService::scopedPlayerPrefValues, whole);

    write(ScopedPlayerPrefs::audioSyncOffset, episodeOfShow("e1", QStringLiteral("newShow")), qint64(40));
    const Json after = stored();
    // The new entry was number 301, and exactly one had to go.
    EXPECT_EQ(after["audio_sync_offset"].size(), 300u);
    EXPECT_FALSE(after["audio_sync_offset"].contains("title:srv:show17"));
    EXPECT_TRUE(after["audio_sync_offset"].contains("title:srv:show18"));
    EXPECT_EQ(after["audio_sync_offset"]["title:srv:newShow"]["v"], 40);
    EXPECT_EQ(after["subtitle_sync_offset"], whole["subtitle_sync_offset"]) << "other settings are untouched";

    // An entry without a time counts as the oldest of all.
    Json next = after;
    // Its time was 1018, while show0 has 1000 and would be next to go. Without a time, show18 has
    // to go before it.
    next["audio_sync_offset"]["title:srv:show18"].erase("t");
    set(SettingsService::scopedPlayerPrefValues, next);
    write(ScopedPlayerPrefs::audioSyncOffset, episodeOfShow("e1", QStringLiteral("another")), qint64(41));
    EXPECT_FALSE(stored()["audio_sync_offset"].contains("title:srv:show18"));
    EXPECT_EQ(stored()["audio_sync_offset"].size(), 300u);
}

} // namespace
