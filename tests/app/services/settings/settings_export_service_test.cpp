/*
 * Checks how settings leave the app as a JSON file and come back, first against the preference
 * store and then through the file dialogs. Raw values are put into a store, turned into an export
 * map, and imported again, after which the stored keys and values are compared. The first fixture
 * gives access to one store through a shared settings object, which has to be fetched again after
 * a restart. The second fixture adds a scripted file picker and an active profile, so whole
 * exports and imports run without a real dialog. Other tests replace the store's file writer to
 * count writes or make them fail.
 */
#include "app/services/platform/file_picker_service.h"
#include "app/services/settings/settings_export_service.h"
#include "app/services/settings/settings_service.h"
#include "app/services/startup/startup_gates.h"
#include "app/services/startup/storage_service.h"
#include "app/utils/clock.h"
#include "tests/app/services/prefs_fixture.h"
#include "tests/support/coro.h"

using namespace zorvan;
using namespace Qt::StringLiterals;
using zorvan::test::runTask;

namespace {

// The odd milliseconds matter: the header test expects "2024-05-06T07:08:09.123Z", so a dropped
// fraction or a shift to local time would show.
const QDateTime kExportedAt(QDate(2024, 5, 6), QTime(7, 8, 9, 123), Qt::UTC);

// Holds one settings object and reaches its store through it. Tests that call restart() must
// assign m_settings again before using s() or store(), because both go through that pointer.
class SettingsExportTest : public test::PrefsFixture
{
protected:
    void SetUp() override { m_settings = settings(); }
    SettingsService &s() { return *m_settings; }
    PreferenceStore &store() { return s().store(); }

    // Writes under a literal key without going through a typed preference, so a test can store the
    // wrong type, an unscoped library key or a key that is not portable.
    void put(const char *key, const PrefValue &value) { runTask(store().set(QString::fromLatin1(key), value)); }
    // Returns only the "prefs" member of the export. No scope means an export without a profile.
    Json exported(std::optional<QString> scope = std::nullopt)
    {
        return SettingsExportService::buildExportMap(store(), QStringLiteral("1.2.3"), scope, kExportedAt)["prefs"];
    }
    void import(const Json &file, const QString &scope = QStringLiteral("p1"))
    {
        // The import result is dropped here; tests that need the list of skipped keys call
        // applyImportMap themselves. Exceptions pass through, and several tests catch them around
        // this helper.
        runTask(SettingsExportService::applyImportMap(file, s().storePtr(), scope));
    }
    static Json fileWith(Json prefs, Json version = 1) { return Json{{"formatVersion", version}, {"prefs", prefs}}; }

    // Replaced whenever a test simulates a new start; references taken from store() before that
    // should not be kept.
    std::shared_ptr<SettingsService> m_settings;
};

// A stored value of the right type for every portable key.
PrefValue sampleValue(const PrefBase &pref, int salt)
{
    // The salt makes neighbouring keys differ, so a value landing under the wrong key is likely to
    // be noticed. Salt 3 gives false, 3, 3.5, "text 3" or the list "a3", "b", depending on the
    // storage type.
    switch (pref.storageType()) {
    case PrefStorageType::boolean:
        return salt % 2 == 0;
    case PrefStorageType::integer:
        // The cast picks the 64-bit integer alternative of PrefValue; the store tells integers and
        // reals apart.
        return qint64(salt);
    case PrefStorageType::real:
        // The added half keeps the number from being whole, so it cannot be mistaken for an
        // integer after a trip through JSON text.
        return 0.5 + salt;
    case PrefStorageType::string:
        // This key takes only certain names: elsewhere in these tests a custom preset is exported
        // as "none" and refused on import. A generated text would therefore say little about the
        // round trip.
        return pref.key() == QLatin1String("global_shader_preset") ? QStringLiteral("nvscaler")
                                                                   : QStringLiteral("text %1").arg(salt);
    case PrefStorageType::stringList:
        return QStringList{QStringLiteral("a%1").arg(salt), QStringLiteral("b")};
    }
    // Reached only for a storage type outside the listed cases.
    return false;
}

} // namespace

// Eleven keys are stored and four come out. The rest are left out for a wrong type, for not being
// portable, or for belonging to a profile when none was named.
TEST_F(SettingsExportTest, FileCarriesItsHeaderAndOnlyPortableKeysOfTheirType)
{
    put("volume", 80.5);
    put("music_volume", qint64(70)); // an integer under a real-valued key
    put("max_volume", qint64(250));
    // The key itself is exported, but a custom preset's name is replaced by "none", as checked
    // below.
    put("global_shader_preset", QStringLiteral("custom_mine.glsl"));
    put("custom_relay_url", QStringLiteral("https://r.example.com"));
    put("custom_download_path", QStringLiteral("/x"));
    put("crash_reporting", false);
    put("tvos_db_recovery_rows", QStringLiteral("[]"));
    put("hidden_libraries", QStringLiteral("[\"s:1\"]")); // unscoped: not the profile's
    put("user_p1_library_sort_s:1", QStringLiteral("{}"));
    // Written through the typed preference, because this key holds an encoded structure as text.
    runTask(s().write(SettingsService::keyboardHotkeys, defaultKeyboardHotkeys()));

    const Json file =
            SettingsExportService::buildExportMap(store(), QStringLiteral("1.2.3"), std::nullopt, kExportedAt);
    EXPECT_EQ(file["formatVersion"], 1);
    EXPECT_EQ(file["appVersion"], "1.2.3");
    EXPECT_EQ(file["exportedAt"], "2024-05-06T07:08:09.123Z");
    EXPECT_EQ(file["platform"], "linux");
    // Comparing a vector of names checks the order as well as the set. The header must come out in
    // the order it was built, not sorted by name.
    std::vector<std::string> members;
    for (const auto &[key, value] : file.items())
        members.push_back(key);
    EXPECT_EQ(members, (std::vector<std::string>{"formatVersion", "appVersion", "exportedAt", "platform", "prefs"}));

    const Json &prefs = file["prefs"];
    std::vector<std::string> keys;
    for (const auto &[key, value] : prefs.items())
        keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"volume", "max_volume", "global_shader_preset", "keyboard_hotkeys"}));
    EXPECT_EQ(prefs["volume"], Json::parse(R"({"type":"double","value":80.5})"));
    EXPECT_EQ(prefs["max_volume"], Json::parse(R"({"type":"int","value":250})"));
    EXPECT_EQ(prefs["global_shader_preset"], Json::parse(R"({"type":"string","value":"none"})"));
    EXPECT_EQ(prefs["keyboard_hotkeys"]["type"], "string");
    // The hotkeys are JSON text inside a JSON string, so they are parsed a second time before
    // comparing; spacing in the text then does not matter.
    EXPECT_EQ(Json::parse(prefs["keyboard_hotkeys"]["value"].get<std::string>()),
              encodeKeyboardHotkeys(defaultKeyboardHotkeys()));
}

// Of six stored keys three travel for profile p1: its two library keys, stripped of "user_p1_",
// and the global seek time. The p2 key, the unscoped library key and the setting wrongly stored
// under a profile stay behind.
TEST_F(SettingsExportTest, ProfileScopedKeysTravelWithoutTheirPrefix)
{
    put("user_p1_hidden_libraries", QStringLiteral("[\"s:1\"]"));
    put("user_p1_library_tab_s:2", QStringLiteral("collections"));
    put("user_p1_volume", 20.0); // a setting is never profile-scoped
    put("user_p2_library_order", QStringLiteral("[]"));
    put("library_order", QStringLiteral("[]"));
    put("seek_time_small", qint64(5));

    const Json prefs = exported(QStringLiteral("p1"));
    EXPECT_EQ(prefs.size(), 3u) << prefs.dump();
    EXPECT_EQ(prefs["hidden_libraries"], Json::parse(R"({"type":"string","value":"[\"s:1\"]"})"));
    EXPECT_EQ(prefs["library_tab_s:2"]["value"], "collections");
    EXPECT_EQ(prefs["seek_time_small"]["value"], 5);

    // Without a profile, every "user_" key stays home.
    EXPECT_EQ(exported().size(), 1u);
    // A null scope string behaves like no scope at all: only seek_time_small is left, rather than
    // keys under a prefix with an empty profile.
    EXPECT_EQ(exported(QString()).size(), 1u);
}

// Exports from profile "old" and imports as profile "new" into an emptied store, so both the
// values and the change of prefix are covered.
TEST_F(SettingsExportTest, ExportThenImportIntoAFreshStoreReproducesEveryPortableKey)
{
    int salt = 0;
    // The salt is raised before use, so the first preference gets 1, the second 2 and so on. The
    // check after the import rebuilds the same numbers from positions in the list.
    for (const auto &pref : SettingsService::portablePrefs())
        runTask(store().set(pref->key(), sampleValue(*pref, ++salt)));
    put("user_old_hidden_libraries", QStringLiteral("[\"s:9\"]"));
    put("user_old_library_filters_s:9", QStringLiteral("{\"genre\":\"1\"}"));
    // The map is turned into text and parsed again before the import, so number formats and string
    // escapes are part of the round trip.
    const QByteArray text = QByteArray::fromStdString(
            SettingsExportService::buildExportMap(store(), QString(), QStringLiteral("old"), kExportedAt).dump(2));

    restart();
    // The file must go before settings() is called again, or the new store would load the old
    // values and the import would prove nothing.
    QFile::remove(prefs().recovery().storeFile());
    m_settings = settings();
    for (const auto &pref : SettingsService::portablePrefs())
        ASSERT_FALSE(store().containsKey(pref->key()));

    import(Json::parse(text.toStdString()), QStringLiteral("new"));
    int kept = 0;
    for (const auto &pref : SettingsService::portablePrefs()) {
        // The sample is recomputed from the element's position plus one, which matches the salt
        // used when storing. This needs portablePrefs() to hand out the same contiguous list on
        // every call, in an unchanged order.
        const auto key = pref->key();
        // As the key's limits let it in: clamped, or refused (an unknown name).
        const auto expected =
                pref->withinLimits(sampleValue(*pref, 1 + int(&pref - &SettingsService::portablePrefs()[0])));
        // Both sides are optional: a sample refused by the key's limits must leave no stored
        // value, and a clamped one must be stored in its clamped form.
        EXPECT_EQ(store().get(key), expected) << key.toStdString();
        kept += expected.has_value();
    }
    // Keeps the loop from passing on absent values alone. With 90 portable keys, more than 60
    // samples would have to be accepted.
    EXPECT_GT(kept, int(SettingsService::portablePrefs().size()) * 2 / 3);
    // The profile part of the key comes from the importing side; the file carries only
    // "hidden_libraries" and "library_filters_s:9".
    EXPECT_EQ(store().getString(QStringLiteral("user_new_hidden_libraries")), QStringLiteral("[\"s:9\"]"));
    EXPECT_EQ(store().getString(QStringLiteral("user_new_library_filters_s:9")), QStringLiteral("{\"genre\":\"1\"}"));
    // Importing "buffer_size" spends its one-time reset, so the value holds.
    EXPECT_EQ(store().getBool(BufferSizePref::migratedMarkerKey()), true);
    EXPECT_EQ(s().read(SettingsService::bufferSize), store().getInt(QStringLiteral("buffer_size")).value());
}

// Covers faults that reject the file as a whole. The version must be a JSON integer, so "1" and
// 1.0 both count as missing, while the integers 2, 0 and -3 are reported as unsupported.
TEST_F(SettingsExportTest, FileLevelErrors)
{
    struct Case
    {
        const char *json;
        const char *message; // nullptr: accepted
    } const cases[] = {
            {R"({"prefs":{}})", "Missing formatVersion"},
            {R"({"formatVersion":"1","prefs":{}})", "Missing formatVersion"},
            {R"({"formatVersion":1.0,"prefs":{}})", "Missing formatVersion"},
            {R"({"formatVersion":2,"prefs":{}})", "Unsupported formatVersion: 2"},
            {R"({"formatVersion":1})", "Missing prefs object"},
            {R"({"formatVersion":1,"prefs":[]})", "Missing prefs object"},
            {R"({"formatVersion":0,"prefs":{"volume":{"type":"double","value":1}}})", "Unsupported formatVersion: 0"},
            {R"({"formatVersion":-3,"prefs":{}})", "Unsupported formatVersion: -3"},
            {R"({"formatVersion":1,"prefs":{}})", nullptr},
    };
    for (const auto &c : cases) {
        try {
            import(Json::parse(c.json));
            // Reached only when the import did not throw, which is right just for the case without
            // a message.
            EXPECT_EQ(c.message, nullptr) << c.json;
        } catch (const InvalidExportFileException &e) {
            // An assertion rather than an expectation, because the next lines build strings from
            // this pointer.
            ASSERT_NE(c.message, nullptr) << c.json << ": " << e.what();
            EXPECT_EQ(e.message(), QString::fromLatin1(c.message)) << c.json;
            // The text form carries the base exception's name, although the caught type is the
            // derived one.
            EXPECT_EQ(e.toString(), QStringLiteral("SettingsExportException: ") + QString::fromLatin1(c.message));
        }
    }
    // The case with version 0 carries a valid volume entry, so its absence shows that the version
    // is checked before anything is stored.
    EXPECT_FALSE(store().containsKey(QStringLiteral("volume")));
}

// Fifteen entries go in and three are stored. One bad entry does not fail the import: 5.5 is no
// int, a double does not fit an integer key, one number spoils a whole string list, and an unknown
// name or a key that is not portable is passed over.
TEST_F(SettingsExportTest, EntriesThatDoNotFitAreSkipped)
{
    import(fileWith(Json::parse(R"({
        "max_volume": {"type": "int", "value": 1000},
        "volume": {"type": "double", "value": 90},
        "seek_time_small": {"type": "double", "value": 5},
        "seek_time_large": {"type": "int", "value": 5.5},
        "enable_hdr": {"type": "bool", "value": "yes"},
        "focus_glow": "true",
        "tracker_library_filter_ids_mal": {"type": "stringList", "value": ["1", 2]},
        "tracker_library_filter_ids_trakt": {"type": "stringList", "value": ["7"]},
        "global_shader_preset": {"type": "string", "value": "custom_mine.glsl"},
        "custom_relay_url": {"type": "string", "value": "https://r.example.com"},
        "mpv_config_text": {"type": "string", "value": "vo=gpu"},
        "custom_download_path": {"type": "string", "value": "/x"},
        "crash_reporting": {"type": "bool", "value": false},
        "view_mode": {"type": "string", "value": "mosaic"},
        "unknown_key": {"type": "string", "value": "x"}
    })")));
    QStringList keys = store().keys();
    // The store keeps this marker of its own, which is not part of what was imported.
    keys.removeAll(PreferenceStore::legacyMigrationMarker());
    // Sorted so that the comparison does not depend on the order in which the store lists its
    // keys.
    keys.sort();
    EXPECT_EQ(keys,
              (QStringList{QStringLiteral("max_volume"), QStringLiteral("tracker_library_filter_ids_trakt"),
                           QStringLiteral("volume")}));
    // A number out of range is clamped instead of skipped: 1000 becomes the upper limit 300.
    EXPECT_EQ(store().getInt(QStringLiteral("max_volume")), 300);
    // The file holds the whole number 90 tagged as double, which is accepted and stored as a real.
    EXPECT_EQ(store().getDouble(QStringLiteral("volume")), 90.0);
}

// Finite numbers outside a key's range are moved to the nearest limit, such as -50'000 to -10'000
// for the audio offset. Infinity, unknown names and unusable text have no nearest value and are
// refused, leaving the key absent.
TEST_F(SettingsExportTest, ImportedValuesKeepTheirKeysLimits)
{
    struct Case
    {
        const char *key;
        Json value;
        std::optional<PrefValue> stored; // none: refused
    } const cases[] = {
            {"volume", 1e308, 300.0},
            {"music_volume", -1.0, 0.0},
            {"default_playback_speed", 100.0, 8.0},
            {"automotive_ui_scale", 0.5, 1.0},
            {"seek_time_small", -30, qint64(1)},
            {"seek_time_large", 500, qint64(120)},
            {"rewind_on_resume", 60, qint64(10)},
            {"auto_skip_delay", -5, qint64(1)},
            {"display_switch_delay", -3, qint64(0)},
            {"audio_sync_offset", -50'000, qint64(-10'000)},
            {"subtitle_sync_offset", 250, qint64(250)},
            {"subtitle_background_opacity", 5000, qint64(100)},
            {"subtitle_font_size", 2, qint64(10)},
            {"subtitle_border_size", 9, qint64(5)},
            {"sleep_timer_duration", 0, qint64(5)},
            {"max_volume", 1000, qint64(300)},
            {"buffer_size", 99'999, qint64(1024)},
            {"library_density", 9, qint64(5)},
            {"view_mode", "list", QStringLiteral("list")},
            {"view_mode", "mosaic", std::nullopt},
            {"theme_mode", "sepia", std::nullopt},
            {"volume", std::numeric_limits<double>::infinity(), std::nullopt},
            // Text is checked against what the key holds.
            {"intro_pattern", "(?:^|\\b)op$", QStringLiteral("(?:^|\\b)op$")},
            {"intro_pattern", "(unclosed", std::nullopt},
            {"credits_pattern", "[z-a]", std::nullopt},
            {"credits_pattern", std::string(PatternPref::kMaxPatternLength + 1, 'a'), std::nullopt},
            {"app_locale", "de", QStringLiteral("de")},
            {"app_locale", "../../../../etc/passwd", std::nullopt},
            {"keyboard_hotkeys", "{not json", std::nullopt},
    };
    // Derives the type tag from the JSON value itself: 1e308 is tagged "double", -30 "int" and
    // "list" "string". A table row must therefore write a real-valued key's number with a decimal
    // point or exponent.
    const auto type = [](const Json &value) {
        return value.is_string() ? "string" : value.is_number_float() ? "double" : "int";
    };
    for (const auto &c : cases) {
        // Some keys occur in several rows. Without a fresh store, the "list" stored for view_mode
        // would still be there when the next row expects "mosaic" to leave nothing.
        restart();
        QFile::remove(prefs().recovery().storeFile());
        m_settings = settings();
        import(fileWith(Json{{ c.key, { {"type", type(c.value)}, { "value", c.value } } }}));
        // Comparing the optional covers the value, its stored type and the refusal in one check.
        EXPECT_EQ(store().get(QString::fromLatin1(c.key)), c.stored) << c.key << " " << c.value.dump();
    }
}

// A file's text is checked at the door, not only where a value is used: a
// colour, a language or a codec name of another form, a key or a text with
// control characters stay out, and the import names what it left out (a file
// of a newer version loses its unknown keys with a word).
TEST_F(SettingsExportTest, TextIsCheckedAtImportAndWhatIsLeftOutIsNamed)
{
    // Some keys appear with both a good and a bad value, so a check that refuses everything under
    // a key would fail too.
    struct Case
    {
        const char *key;
        std::string value;
        bool kept;
    } const cases[] = {
            {"subtitle_text_color", "#FFFFFF; sub-ass-style=evil", false},
            {"subtitle_border_color", "#ff00aa80", true},
            {"subtitle_background_color", "black", false},
            {"subtitle_search_language", "../../../etc/passwd", false},
            {"subtitle_search_language", "pt-BR", true},
            {"preferred_audio_codec", "eac3", true},
            {"preferred_video_codec", "h264,vf=lavfi", false},
            {"intro_pattern", std::string("op\x07"), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.key) + " = " + c.value);
        restart();
        QFile::remove(prefs().recovery().storeFile());
        m_settings = settings();
        // Called directly instead of through the fixture's helper, since the returned list of
        // skipped keys is what this test looks at.
        const ImportResult result = runTask(SettingsExportService::applyImportMap(
                fileWith(Json{{c.key, {{"type", "string"}, {"value", c.value}}}}), s().storePtr(), u"p1"_s));
        EXPECT_EQ(store().containsKey(QString::fromLatin1(c.key)), c.kept);
        // A key must be named exactly when it was not stored, so nothing is dropped silently and
        // nothing kept is reported.
        EXPECT_EQ(result.skipped, c.kept ? QStringList() : QStringList{QString::fromLatin1(c.key)});
    }

    restart();
    QFile::remove(prefs().recovery().storeFile());
    m_settings = settings();
    Json newer = Json::object();
    // One known key among the unknown ones shows that the rest of a newer file still takes effect.
    newer["seek_time_large"] = Json{{"type", "int"}, {"value", 45}};
    for (const char *key : {"future_one", "future_two", "future_three", "future_four"})
        newer[key] = Json{{"type", "bool"}, {"value", true}};
    // The explicit length of 8 keeps the zero character and the "x" after it. Built from the plain
    // literal, the key would end at the zero and become an ordinary "volume".
    newer[std::string("volume\0x", 8)] = Json{{"type", "double"}, {"value", 50.0}};
    // Sixteen visible characters and a trailing zero make 17. This covers a control character at
    // the end of a library key, where it is easy to lose.
    newer[std::string("library_sort_s:1\0", 17)] = Json{{"type", "string"}, {"value", "{}"}};
    const ImportResult result =
            runTask(SettingsExportService::applyImportMap(fileWith(newer), s().storePtr(), u"p1"_s));
    EXPECT_EQ(s().read(SettingsService::seekTimeLarge), 45);
    // Would fail if the key were cut at its zero character on the way into the store.
    EXPECT_FALSE(store().containsKey(u"volume"_s));
    // Skipped keys are listed in file order, with the zero character shown as "?" so that the name
    // can be displayed.
    EXPECT_EQ(result.skipped,
              (QStringList{u"future_one"_s, u"future_two"_s, u"future_three"_s, u"future_four"_s, u"volume?x"_s,
                           u"library_sort_s:1?"_s}));
    for (const QString &key : store().keys())
        EXPECT_FALSE(key.contains(QChar(0))) << key.toStdString();
}

// A stringList is accepted for two of these text keys and stored as a compact JSON array under the
// profile's prefix. The same form under library_filters is not converted and leaves no key.
TEST_F(SettingsExportTest, LibraryListsOfTheFirstFormatBecomeJsonText)
{
    import(fileWith(Json::parse(R"({
        "hidden_libraries": {"type": "stringList", "value": ["s:1", "s:2"]},
        "library_order": {"type": "stringList", "value": ["s:2"]},
        "library_filters": {"type": "stringList", "value": ["x"]}
    })")));
    EXPECT_EQ(store().getString(QStringLiteral("user_p1_hidden_libraries")), QStringLiteral("[\"s:1\",\"s:2\"]"));
    EXPECT_EQ(store().getString(QStringLiteral("user_p1_library_order")), QStringLiteral("[\"s:2\"]"));
    EXPECT_FALSE(store().containsKey(QStringLiteral("user_p1_library_filters")));
}

// An import of many keys must reach the disk in a single write, so that an interruption cannot
// leave half of them saved.
TEST_F(SettingsExportTest, AnImportIsOneDurableWrite)
{
    int writes = 0;
    // Counts and then really writes, because the values are read back from disk further down. The
    // lambda refers to a local counter, so it has to be taken out again before the test ends.
    store().setFileWriter([&](const QString &path, const QByteArray &bytes) {
        ++writes;
        writeFileDurably(path, bytes);
    });
    Json prefs = Json::object();
    // Raised only for boolean keys, which makes the imported values alternate: false, true, false
    // and so on.
    int salt = 0;
    for (const auto &pref : SettingsService::portablePrefs()) {
        if (pref->storageType() == PrefStorageType::boolean)
            prefs[pref->key().toStdString()] = {{"type", "bool"}, {"value", ++salt % 2 == 0}};
    }
    // Guards the write count below: one write means little if only a few keys are imported.
    ASSERT_GT(prefs.size(), 50u);
    import(fileWith(prefs));
    EXPECT_EQ(writes, 1);
    store().setFileWriter({});

    // The store file is kept this time, so the values checked next come from what the single write
    // put on disk.
    restart();
    m_settings = settings();
    for (const auto &[key, entry] : prefs.items())
        EXPECT_EQ(store().getBool(QString::fromStdString(key)), entry["value"].get<bool>()) << key;
}

// A failed write must undo the import in memory as well as leave the file alone. The file would
// change three stored keys and add two, so both kinds of change have to be rolled back.
TEST_F(SettingsExportTest, AFullDiskLeavesTheFileAndTheStoreAsTheyWere)
{
    put("volume", 50.0);
    put("max_volume", qint64(150));
    put("view_mode", QStringLiteral("list"));
    const auto keysBefore = store().keys();
    const QByteArray fileBefore = readStoreFile();
    const Json file = fileWith(Json::parse(R"({
        "volume": {"type": "double", "value": 75},
        "max_volume": {"type": "int", "value": 200},
        "buffer_size": {"type": "int", "value": 64},
        "view_mode": {"type": "string", "value": "grid"},
        "hide_spoilers": {"type": "bool", "value": true}
    })"));
    int writes = 0;
    // Throws instead of writing, in the way the store's writer reports an error, and counts the
    // attempts.
    store().setFileWriter([&](const QString &, const QByteArray &) {
        ++writes;
        throw PreferenceStoreError(QStringLiteral("could not write: No space left on device"));
    });
    try {
        import(file);
        ADD_FAILURE() << "the import succeeded";
    } catch (const PreferenceStoreError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("could not write: No space left on device"));
    }
    // One failed attempt ends the import; there is no second try and no write per key.
    EXPECT_EQ(writes, 1);
    EXPECT_EQ(readStoreFile(), fileBefore);
    EXPECT_EQ(store().keys(), keysBefore);
    // Reads the store without a restart, so these checks cover the values in memory rather than
    // the file.
    EXPECT_EQ(store().getDouble(QStringLiteral("volume")), 50.0);
    EXPECT_EQ(store().getInt(QStringLiteral("max_volume")), 150);
    EXPECT_EQ(store().getString(QStringLiteral("view_mode")), QStringLiteral("list"));
    EXPECT_FALSE(store().containsKey(QStringLiteral("buffer_size")));
    // The marker belongs to the buffer_size import. Left behind, it would count the one-time reset
    // as spent although no value had been imported.
    EXPECT_FALSE(store().containsKey(BufferSizePref::migratedMarkerKey()));
    EXPECT_FALSE(store().containsKey(QStringLiteral("hide_spoilers")));

    // Once the disk has room the store writes on as before.
    store().setFileWriter({});
    // This later write saves the store again. If the failed import had left pending values behind,
    // hide_spoilers would reach the disk here and show up after the restart.
    put("volume", 60.0);
    restart();
    m_settings = settings();
    EXPECT_EQ(store().getDouble(QStringLiteral("volume")), 60.0);
    EXPECT_FALSE(store().containsKey(QStringLiteral("hide_spoilers")));
}

// The limit counts the members of the file, known or not: exactly the limit is accepted, one more
// is refused as a whole.
TEST_F(SettingsExportTest, AFileOfTooManyPrefsIsRefused)
{
    // Members appended as they are: the file is taken to hold no key twice.
    const auto prefsOf = [](qint64 count) {
        Json prefs = Json::object();
        // Reaches the vector beneath the ordered object, because a normal insert compares the new
        // key with all earlier ones. For 10000 members that would be about 50 million comparisons.
        // The keys must therefore be distinct, which the running number ensures.
        auto &members = static_cast<Json::object_t::Container &>(prefs.get_ref<Json::object_t &>());
        members.reserve(size_t(count));
        for (qint64 i = 0; i < count; ++i)
            members.emplace_back("unknown_" + std::to_string(i), Json{{"type", "int"}, {"value", 1}});
        return prefs;
    };
    Json atTheLimit = prefsOf(SettingsExportService::kMaxImportEntries);
    // Adding this key goes one over the limit, and erasing "unknown_0" brings the count back to
    // it. The wanted entry then stands last, so the import has to get through the whole object.
    atTheLimit["seek_time_small"] = {{"type", "int"}, {"value", 15}}; // replaces nothing: one more member
    atTheLimit.erase("unknown_0");
    import(fileWith(atTheLimit));
    EXPECT_EQ(store().getInt(QStringLiteral("seek_time_small")), 15);

    try {
        import(fileWith(prefsOf(SettingsExportService::kMaxImportEntries + 1)));
        ADD_FAILURE() << "the import succeeded";
    } catch (const InvalidExportFileException &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Too many prefs: more than 10000"));
    }
}

// Late evening is chosen because it tells local from UTC dates west of Greenwich: 23:00 on 9
// January at UTC-5 is already 10 January in UTC. The name also pads month and day to two digits.
TEST(SettingsExportNames, DefaultFileNameUsesTheLocalDate)
{
    EXPECT_EQ(SettingsExportService::defaultFileName(QDateTime(QDate(2024, 1, 9), QTime(23, 0), Qt::LocalTime)),
              QStringLiteral("zorvan-settings-20240109.json"));
}

namespace {

// Dialogs that answer what the test scripted and remember what they were asked.
class FakeFilePicker : public FilePickerBackend
{
public:
    // No value stands for a dialog closed without a choice, which is also the state before a test
    // calls pick().
    std::optional<std::vector<PickedFile>> picked;
    // The path the save dialog answers with; a test resets it to play a cancelled save.
    std::optional<QString> savedPath = QStringLiteral("/chosen/settings.json");
    QByteArray savedBytes;
    QString savedTitle;
    QString savedName;
    QStringList askedExtensions;

    // Makes the open dialog itself fail on size, before the import has seen any bytes.
    bool throwsTooLarge = false;

    QCoro::Task<std::optional<std::vector<PickedFile>>> pickFiles(FilePickerType, QStringList allowedExtensions,
                                                                  bool) override
    {
        // Recorded before the possible throw, so the request is known even when the dialog fails.
        askedExtensions = allowedExtensions;
        if (throwsTooLarge)
            throw FilePickerPlatformError(QStringLiteral("file_too_large"),
                                          QStringLiteral("The picked file is larger than 20 MB"));
        // Answers with a copy, so the same scripted file stays available for further imports until
        // a test picks another.
        co_return picked;
    }
    QCoro::Task<std::optional<QString>> saveFile(QByteArray bytes, QString dialogTitle, QString fileName) override
    {
        savedBytes = bytes;
        savedTitle = dialogTitle;
        savedName = fileName;
        co_return savedPath;
    }
    QCoro::Task<std::optional<QString>> getDirectoryPath(QString) override { co_return std::nullopt; }
};

// Runs the service obtained from the app context, with only the dialog replaced. Tests that import
// or export need an active profile and set it through m_storage.
class SettingsExportFileTest : public SettingsExportTest
{
protected:
    void SetUp() override
    {
        // Must run first, since it fetches the settings object that the inherited helpers use.
        SettingsExportTest::SetUp();
        // The backend is shared with the fixture, so a test can change the script and read what
        // was recorded after handing it over.
        context().filePicker().setBackend(m_picker);
        m_storage = storage();
    }

    // Scripts a single picked file. Bytes alone act like a platform that hands over the content, a
    // path alone like one that names the file, and neither leaves nothing to read.
    void pick(std::optional<QByteArray> bytes, std::optional<QString> path = std::nullopt)
    {
        m_picker->picked = std::vector<PickedFile>{{std::move(path), std::move(bytes)}};
    }
    // Runs a full import and returns its error message. Only the settings export family of
    // exceptions is caught; anything else fails the calling test.
    QString importFailure()
    {
        try {
            runTask(context().settingsExport().importFromFile());
        } catch (const SettingsExportException &e) {
            return e.message();
        }
        // Not an error text used in these tests, so an import that unexpectedly succeeds shows
        // clearly in the comparison.
        return QStringLiteral("<no failure>");
    }

    std::shared_ptr<FakeFilePicker> m_picker = std::make_shared<FakeFilePicker>();
    std::shared_ptr<StorageService> m_storage;
};

// The keys of this profile use only the last part of the id, as in
// "user_0123456789abcdef_hidden_libraries".
const QString kHomeProfile = QStringLiteral("plex-home-plex.acct-0123456789abcdef");

} // namespace

// Follows an export from the store to the bytes given to the dialog, checking both the raw text
// and the parsed content.
TEST_F(SettingsExportFileTest, ExportSavesIndentedJsonUnderTheDatedName)
{
    ManualClock clock(QDateTime(QDate(2024, 2, 29), QTime(12, 0), Qt::LocalTime).toMSecsSinceEpoch());
    // Replaces the app's clock while it is in scope, so it has to stay alive during the export for
    // the name to carry 20240229.
    ScopedClock scoped(clock);
    runTask(m_storage->setActiveProfileId(kHomeProfile));
    put("user_0123456789abcdef_hidden_libraries", QStringLiteral("[]"));
    put("volume", 42.0);

    EXPECT_EQ(runTask(context().settingsExport().exportToFile()), QStringLiteral("/chosen/settings.json"));
    EXPECT_EQ(m_picker->savedName, QStringLiteral("zorvan-settings-20240229.json"));
    EXPECT_EQ(m_picker->savedTitle, QStringLiteral("Export Zorvan settings"));
    // Compares raw bytes, as parsing would hide both the indentation and the place of
    // formatVersion at the top.
    EXPECT_TRUE(m_picker->savedBytes.startsWith("{\n  \"formatVersion\": 1,\n"))
            << m_picker->savedBytes.left(60).data();
    const Json file = Json::parse(m_picker->savedBytes.toStdString());
    EXPECT_EQ(file["appVersion"], toStd(packageInfo().version));
    EXPECT_FALSE(file["appVersion"].get<std::string>().empty());
    EXPECT_EQ(file["platform"], "linux");
    EXPECT_EQ(file["prefs"]["volume"]["value"], 42.0);
    EXPECT_EQ(file["prefs"]["hidden_libraries"]["value"], "[]");

    // Cancelling the save dialog is an ordinary outcome: the export returns no path and throws
    // nothing.
    m_picker->savedPath.reset();
    EXPECT_EQ(runTask(context().settingsExport().exportToFile()), std::nullopt);
}

TEST_F(SettingsExportFileTest, ImportReadsThePickedFileIntoTheActiveProfile)
{
    // Nothing is picked yet either, which would give an empty result. The error shows that the
    // missing user takes precedence.
    EXPECT_EQ(importFailure(), QStringLiteral("No user is signed in"));
    runTask(m_storage->setActiveProfileId(kHomeProfile));

    EXPECT_EQ(runTask(context().settingsExport().importFromFile()), std::nullopt); // nothing picked
    const QByteArray file = R"({"formatVersion":1,"prefs":{
        "hidden_libraries":{"type":"string","value":"[\"s:1\"]"},
        "seek_time_large":{"type":"int","value":45}}})";
    pick(file);
    EXPECT_TRUE(runTask(context().settingsExport().importFromFile()));
    EXPECT_EQ(m_picker->askedExtensions, QStringList{QStringLiteral("json")});
    EXPECT_EQ(store().getString(QStringLiteral("user_0123456789abcdef_hidden_libraries")), QStringLiteral("[\"s:1\"]"));
    EXPECT_EQ(s().read(SettingsService::seekTimeLarge), 45);

    // Without bytes the file is read from its path.
    const QString path = m_root.path() + QStringLiteral("/export.json");
    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(R"({"formatVersion":1,"prefs":{"seek_time_large":{"type":"int","value":60}}})");
    // Closing flushes the buffered text to disk; until then the import could read an incomplete
    // file.
    out.close();
    pick(std::nullopt, path);
    EXPECT_TRUE(runTask(context().settingsExport().importFromFile()));
    // The value 60 differs from the 45 imported before, so it can only come from the second file.
    EXPECT_EQ(s().read(SettingsService::seekTimeLarge), 60);
}

// A file that turns on what reaches other programs or the network asks
// first, naming what it changes; unanswered or declined, those switches keep
// their values and the rest is imported.
TEST_F(SettingsExportFileTest, OutwardSwitchesAreTurnedOnOnlyWhenApproved)
{
    runTask(m_storage->setActiveProfileId(QStringLiteral("local-1")));
    // Already on, so the same value in the file is no change and must not be asked about.
    put("enable_discord_rpc", true);
    const QByteArray file = R"({"formatVersion":1,"prefs":{
        "seek_time_large":{"type":"int","value":45},
        "use_external_player":{"type":"bool","value":true},
        "enable_companion_remote_server":{"type":"bool","value":true},
        "enable_discord_rpc":{"type":"bool","value":true},
        "download_on_wifi_only":{"type":"bool","value":false}}})";
    std::vector<ImportPreview> asked;
    // Builds an approval callback that records the preview and gives a fixed answer. The captures
    // live in the lambda object and not in the coroutine frame, so the callable has to outlive the
    // task it returns.
    const auto answer = [&](bool approve) {
        return [&asked, approve](ImportPreview preview) -> QCoro::Task<bool> {
            asked.push_back(std::move(preview));
            co_return approve;
        };
    };

    struct Case
    {
        const char *name;
        std::optional<bool> approve; // none: nobody to ask
        bool on;
    } const cases[] = {{"nobody to ask", std::nullopt, false}, {"declined", false, false}, {"approved", true, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The three keys are removed so that each round starts from their defaults; otherwise the
        // seek time from an earlier round would hide an import that did nothing.
        runTask(store().remove(QStringLiteral("use_external_player")));
        runTask(store().remove(QStringLiteral("enable_companion_remote_server")));
        runTask(store().remove(QStringLiteral("seek_time_large")));
        asked.clear();
        pick(file);
        EXPECT_TRUE(runTask(context().settingsExport().importFromFile(
                c.approve ? SettingsExportService::TurnOnApproval(answer(*c.approve)) : nullptr)));
        EXPECT_EQ(s().read(SettingsService::seekTimeLarge), 45) << "the rest is imported";
        EXPECT_EQ(s().read(SettingsService::useExternalPlayer), c.on);
        EXPECT_EQ(s().read(SettingsService::enableCompanionRemoteServer), c.on);
        EXPECT_TRUE(s().read(SettingsService::enableDiscordRpc)) << "on already: unchanged";
        // One question covers the whole file, however many switches it turns on. It is an
        // assertion because the first preview is read next.
        ASSERT_EQ(asked.size(), c.approve ? 1u : 0u);
        if (c.approve) {
            // download_on_wifi_only is off already; Discord is on already.
            EXPECT_EQ(
                    asked[0].changed,
                    (QStringList{u"seek_time_large"_s, u"use_external_player"_s, u"enable_companion_remote_server"_s}));
            // A subset of the changed keys: the seek time is changed too but needs no approval.
            EXPECT_EQ(asked[0].turnsOn, (QStringList{u"use_external_player"_s, u"enable_companion_remote_server"_s}));
        }
    }

    // Update checks, Trakt's watched sync and a tracker's scrobbling reach
    // servers too: a file that turns them on asks, and declined they stay off.
    put("auto_check_updates_on_startup", false);
    put("enable_trakt_watched_sync", false);
    put("enable_simkl_scrobble", false);
    asked.clear();
    pick(R"({"formatVersion":1,"prefs":{
        "auto_check_updates_on_startup":{"type":"bool","value":true},
        "enable_trakt_watched_sync":{"type":"bool","value":true},
        "enable_simkl_scrobble":{"type":"bool","value":true}}})");
    EXPECT_TRUE(runTask(context().settingsExport().importFromFile(answer(false))));
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].turnsOn,
              (QStringList{u"auto_check_updates_on_startup"_s, u"enable_trakt_watched_sync"_s,
                           u"enable_simkl_scrobble"_s}));
    EXPECT_FALSE(s().read(SettingsService::autoCheckUpdatesOnStartup));
    EXPECT_FALSE(s().read(SettingsService::enableTraktWatchedSync));
    // The fallback is true, so the check passes only if the key is still stored and false; a
    // removed key would fail it.
    EXPECT_FALSE(store().getBool(u"enable_simkl_scrobble"_s).value_or(true));

    // Turning them off, or a file that leaves them alone, asks nothing.
    asked.clear();
    // The last round above was approved and left this switch on, so the file makes a real change
    // here.
    pick(R"({"formatVersion":1,"prefs":{"use_external_player":{"type":"bool","value":false}}})");
    EXPECT_TRUE(runTask(context().settingsExport().importFromFile(answer(false))));
    EXPECT_TRUE(asked.empty());
    // Applied although the callback would have declined, since it was never called.
    EXPECT_FALSE(s().read(SettingsService::useExternalPlayer));
}

// Size is checked for bytes from the dialog, for a file read by path and for the dialog's own
// refusal; the number of members is checked separately.
TEST_F(SettingsExportFileTest, ImportRefusesFilesTooLargeOrOfTooManyPrefs)
{
    runTask(m_storage->setActiveProfileId(QStringLiteral("local-1")));
    // A whole export padded to exactly the limit is read; one byte more is not.
    QByteArray file = R"({"formatVersion":1,"prefs":{"seek_time_large":{"type":"int","value":45}}})";
    // Spaces after the closing brace are valid JSON, so the padding changes the size and nothing
    // else.
    file.append(QByteArray(SettingsExportService::kMaxImportBytes - file.size(), ' '));
    pick(file);
    EXPECT_TRUE(runTask(context().settingsExport().importFromFile()));
    EXPECT_EQ(s().read(SettingsService::seekTimeLarge), 45);

    file.append(' ');
    pick(file);
    EXPECT_EQ(importFailure(), QStringLiteral("The selected file is too large"));
    const QString path = m_root.path() + QStringLiteral("/large.json");
    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(file);
    out.close();
    // The same oversized content by path, which shows that the limit does not depend on how the
    // content arrives.
    pick(std::nullopt, path);
    EXPECT_EQ(importFailure(), QStringLiteral("The selected file is too large"));
    // The dialog's own limit is reported the same way, as its own kind.
    m_picker->throwsTooLarge = true;
    // Checks the type rather than the message, so callers can tell a file that is too large from
    // other failures.
    EXPECT_THROW(runTask(context().settingsExport().importFromFile()), ExportFileTooLargeException);
    m_picker->throwsTooLarge = false;

    // Too many members in any one object stops the parse.
    QByteArray many = R"({"formatVersion":1,"prefs":{)";
    // The loop includes the limit itself and so writes one member too many. The values are plain
    // zeros, not valid entries, yet the count is what gets reported.
    for (qint64 i = 0; i <= SettingsExportService::kMaxImportEntries; ++i)
        many += (i ? "," : "") + QByteArray("\"k") + QByteArray::number(i) + "\":0";
    many += "}}";
    pick(many);
    EXPECT_EQ(importFailure(), QStringLiteral("Too many prefs: more than 10000"));
    // Still the value of the one accepted import; none of the refused files changed it.
    EXPECT_EQ(s().read(SettingsService::seekTimeLarge), 45);
}

// Separates content that cannot be read as text from text that is no export. The byte 0xff never
// occurs in UTF-8 and gives the reading error, as does a pick with neither bytes nor path. Empty
// bytes, a top-level array, cut-off text and 1e400, too large for a double, give the format error.
TEST_F(SettingsExportFileTest, ImportRefusesFilesThatAreNotExports)
{
    runTask(m_storage->setActiveProfileId(QStringLiteral("local-1")));
    // A value nested far past the reader's limit, after an entry that would import.
    const QByteArray deep = R"({"formatVersion":1,"prefs":{"seek_time_large":{"type":"int","value":45},)"
                            R"("hidden_libraries":{"type":"string","value":)"
            + QByteArray(100000, '[') + QByteArray(100000, ']') + "}}}";
    struct Case
    {
        std::optional<QByteArray> bytes;
        const char *message;
    } const cases[] = {
            {deep, "Invalid export file"},
            {QByteArray("{\"formatVersion\":1,\"prefs\":{\"a\":\"\xff\"}}"), "Could not read the selected file"},
            {std::nullopt, "Could not read the selected file"},
            {QByteArray("[1, 2]"), "Invalid export file"},
            {QByteArray("{\"formatVersion\":"), "Invalid export file"},
            {QByteArray(""), "Invalid export file"},
            {QByteArray("{\"formatVersion\":3,\"prefs\":{}}"), "Unsupported formatVersion: 3"},
            {QByteArray("{\"formatVersion\":1,\"prefs\":{\"volume\":{\"type\":\"double\",\"value\":1e400}}}"),
             "Invalid export file"},
    };
    for (const auto &c : cases) {
        pick(c.bytes);
        EXPECT_EQ(importFailure(), QString::fromLatin1(c.message));
    }
    // The deeply nested file starts with a valid seek_time_large entry, so its absence shows that
    // the whole text must parse before any entry is applied.
    EXPECT_FALSE(store().containsKey(QStringLiteral("seek_time_large"))); // nothing was imported
}
