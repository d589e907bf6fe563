/*
 * Checks how typed preference objects turn stored values into what callers see, and how changes
 * reach listeners. A preference object carries the key, the default and the conversion rules,
 * while SettingsService does the reading and writing. Most tests therefore plant a raw value under
 * the key, read it through the preference and then look at what the store holds. That last step
 * matters because some kinds migrate older data during a read. The final two tests cover the
 * callback of SettingsBindingOwner and its end at dispose().
 */
#include "app/services/settings/preference_keys.h"
#include "app/services/settings/settings_binding_owner.h"
#include "tests/app/services/prefs_fixture.h"

using namespace zorvan;
using zorvan::test::runTask;

namespace {

enum class ViewLayout { grid, list };
// The result is the text that goes into the store: writing ViewLayout::grid leaves "grid" there.
QString enumName(ViewLayout l)
{
    return l == ViewLayout::grid ? QStringLiteral("grid") : QStringLiteral("list");
}

enum class PosterMode { seriesPoster, seasonPoster, episodeThumbnail };
QString enumName(PosterMode m)
{
    switch (m) {
    case PosterMode::seriesPoster:
        return QStringLiteral("seriesPoster");
    case PosterMode::seasonPoster:
        return QStringLiteral("seasonPoster");
    case PosterMode::episodeThumbnail:
        return QStringLiteral("episodeThumbnail");
    }
    // Reached only by a value outside the three enumerators.
    return QString();
}

// Limits values to 100 through 300, with the lower end as the default. Raw writes such as writeInt
// with the same key bypass the limit.
const IntPref maxVolume(QStringLiteral("max_volume"), 100, [](qint64 v) { return std::clamp<qint64>(v, 100, 300); });

class PrefKeysTest : public test::PrefsFixture
{
protected:
    void SetUp() override { m_settings = settings(); }
    SettingsService &s() { return *m_settings; }
    std::shared_ptr<SettingsService> m_settings;
};

TEST_F(PrefKeysTest, ClampedIntReadsAndWritesWithinRange)
{
    // Plants 1000 without the clamp, so the 300 below comes from the read. The write of 400 is
    // then checked in the store itself, which shows that writing clamps too.
    runTask(s().writeInt(QStringLiteral("max_volume"), 1000));
    EXPECT_EQ(s().read(maxVolume), 300);
    runTask(s().write(maxVolume, qint64(400)));
    EXPECT_EQ(s().store().getInt(QStringLiteral("max_volume")), 300);
    runTask(s().write(maxVolume, qint64(50)));
    EXPECT_EQ(s().read(maxVolume), 100);
}

TEST_F(PrefKeysTest, ListenersSeeTheReadBackValueAndOnlyChanges)
{
    // The write of 400 is clamped and reported as 300. Writing 300 next changes nothing and stays
    // silent, then 150 is reported, which leaves 300 and 150.
    auto &observable = s().listenableOf(maxVolume);
    std::vector<qint64> seen;
    QObject::connect(&observable, &ObservableValueBase::changed, [&] { seen.push_back(observable.value()); });
    runTask(s().write(maxVolume, qint64(400)));
    runTask(s().write(maxVolume, qint64(300)));
    runTask(s().write(maxVolume, qint64(150)));
    EXPECT_EQ(seen, (std::vector<qint64>{300, 150}));
    // A direct store write shows after refreshActiveListenables.
    runTask(s().writeInt(QStringLiteral("max_volume"), 200));
    s().refreshActiveListenables();
    EXPECT_EQ(seen.back(), 200);
}

TEST_F(PrefKeysTest, EnumNullableAndJsonKinds)
{
    const EnumPref<ViewLayout> layout(QStringLiteral("layout"), {ViewLayout::grid, ViewLayout::list}, ViewLayout::list);
    // The stored name has to match in case as well. The default is list, so a "Grid" taken for
    // grid would show up.
    runTask(s().writeString(QStringLiteral("layout"), QStringLiteral("Grid")));
    EXPECT_EQ(s().read(layout), ViewLayout::list);
    runTask(s().write(layout, ViewLayout::grid));
    EXPECT_EQ(s().store().getString(QStringLiteral("layout")), QStringLiteral("grid"));

    const NullableStringPref host(QStringLiteral("host"),
                                  [](const std::optional<QString> &v) -> std::optional<QString> {
                                      // The test for a missing value comes first because the rest
                                      // dereferences v.
                                      if (!v || v->trimmed().isEmpty())
                                          return std::nullopt;
                                      return v->trimmed();
                                  });
    runTask(s().write(host, std::optional<QString>(QStringLiteral(" a "))));
    EXPECT_EQ(s().read(host), QStringLiteral("a"));
    // A value that the function turns into nullopt removes the key instead of storing an empty
    // text.
    runTask(s().write(host, std::optional<QString>(QStringLiteral("   "))));
    EXPECT_FALSE(s().store().containsKey(QStringLiteral("host")));

    const JsonPref<QStringList> ids(
            QStringLiteral("ids"), {QStringLiteral("default")},
            [](const QStringList &l) {
                Json j = Json::array();
                for (const auto &x : l)
                    j.push_back(x.toStdString());
                return j;
            },
            [](const Json &j) {
                QStringList l;
                for (const auto &x : j)
                    l.push_back(QString::fromStdString(x.get<std::string>()));
                return l;
            });
    // Valid JSON, but the decoder asks for strings and fails on the number, so the read falls back
    // to the default list.
    runTask(s().writeString(QStringLiteral("ids"), QStringLiteral("[1]")));
    EXPECT_EQ(s().read(ids), QStringList{QStringLiteral("default")});
    runTask(s().write(ids, QStringList{QStringLiteral("a")}));
    EXPECT_EQ(s().read(ids), QStringList{QStringLiteral("a")});
}

TEST_F(PrefKeysTest, LibraryDensityMigratesTheOlderTextForm)
{
    const LibraryDensityPref density;
    struct Case
    {
        std::optional<PrefValue> stored;
        qint64 reads;
        // What the store holds after the read. The old words become numbers, and a missing entry
        // is filled in with 5. A stored 9 reads as 5 but stays 9, so an unusable number is
        // corrected in the answer only.
        PrefValue after;
    } cases[] = {
            {PrefValue(QStringLiteral("compact")), 2, PrefValue(qint64(2))},
            {PrefValue(QStringLiteral("comfortable")), 4, PrefValue(qint64(4))},
            {std::nullopt, 5, PrefValue(qint64(5))},
            {PrefValue(qint64(9)), 5, PrefValue(qint64(9))},
    };
    for (const auto &c : cases) {
        // Clears what the case before left behind. Without this the case with nothing stored would
        // find the 4 from "comfortable".
        runTask(s().removeKey(density.key()));
        if (c.stored)
            runTask(s().store().set(density.key(), *c.stored));
        EXPECT_EQ(s().read(density), c.reads);
        EXPECT_EQ(s().store().get(density.key()), c.after);
    }
}

TEST_F(PrefKeysTest, EpisodePosterModeTakesOverTheOlderBool)
{
    // The default is episodeThumbnail, so the seasonPoster read below can only come from the old
    // bool. The read stores the new name and removes the old key.
    const EpisodePosterModePref<PosterMode> mode(
            {PosterMode::seriesPoster, PosterMode::seasonPoster, PosterMode::episodeThumbnail},
            PosterMode::episodeThumbnail, PosterMode::seasonPoster, PosterMode::seriesPoster);
    runTask(s().writeBool(QStringLiteral("use_season_poster"), true));
    EXPECT_EQ(s().read(mode), PosterMode::seasonPoster);
    EXPECT_FALSE(s().store().containsKey(QStringLiteral("use_season_poster")));
    EXPECT_EQ(s().store().getString(QStringLiteral("episode_poster_mode")), QStringLiteral("seasonPoster"));
}

TEST_F(PrefKeysTest, BufferSizeResetsOnceAndNeverAfterAWrite)
{
    const BufferSizePref bufferSize;
    runTask(s().writeInt(QStringLiteral("buffer_size"), 64));
    // The 64 was stored before any reset had taken place, so the first read discards it. The 128
    // written afterwards is kept.
    EXPECT_EQ(s().read(bufferSize), 0);
    runTask(s().write(bufferSize, qint64(128)));
    EXPECT_EQ(s().read(bufferSize), 128);

    // A direct write (import) followed by the marker's removal (reset) keeps the value.
    runTask(s().removeKey(BufferSizePref::migratedMarkerKey()));
    runTask(writeStoredPreference(s().store(), QStringLiteral("buffer_size"), PrefValue(qint64(32))));
    EXPECT_EQ(s().read(bufferSize), 32);
    runTask(s().write(bufferSize, qint64(16)));
    EXPECT_EQ(s().store().getBool(BufferSizePref::migratedMarkerKey()), true);
}

TEST_F(PrefKeysTest, MpvConfigTextMigratesTheOlderEntryList)
{
    const MpvConfigTextPref config;
    // Entries become "key=value" lines. One with isEnabled false is commented out with "#", and
    // one without that member counts as enabled. The entry with an empty key and the bare 5 are
    // skipped.
    runTask(s().writeString(
            MpvConfigTextPref::legacyKey(),
            QStringLiteral(R"([{"key":"vo","value":"gpu"},{"key":"hwdec","value":"auto","isEnabled":false},
                                              {"key":"","value":"x"},5])")));
    EXPECT_EQ(s().read(config), QStringLiteral("vo=gpu\n#hwdec=auto"));
    EXPECT_EQ(s().store().getString(QStringLiteral("mpv_config_text")), QStringLiteral("vo=gpu\n#hwdec=auto"));
    // The old list stays in place after the migration, unlike the old poster setting above.
    EXPECT_TRUE(s().store().containsKey(MpvConfigTextPref::legacyKey()));

    // The migrated text has to go first, so that the next read turns to the old list again. A key
    // that is a number yields no line, which leaves an empty text.
    runTask(s().removeKey(QStringLiteral("mpv_config_text")));
    runTask(s().writeString(MpvConfigTextPref::legacyKey(), QStringLiteral(R"([{"key":1}])")));
    EXPECT_EQ(s().read(config), QString());
}

TEST_F(PrefKeysTest, PlatformBoundKinds)
{
    runTask(s().writeBool(QStringLiteral("auto_pip"), true));
    // The stored true doesn't count on the platform the test runs on.
    EXPECT_FALSE(s().read(AutoPipPref()));
    EXPECT_FALSE(s().read(UseExternalPlayerPref()));
    runTask(s().write(UseExternalPlayerPref(), true));
    EXPECT_TRUE(s().read(UseExternalPlayerPref()));
    runTask(s().writeDouble(QStringLiteral("automotive_ui_scale"), 3.5));
    // The read caps the stored 3.5 at 2.0.
    EXPECT_EQ(s().read(AutomotiveUiScalePref()), 2.0);
    EXPECT_EQ(BufferSizePref().storageType(), PrefStorageType::integer);
    EXPECT_EQ(prefStorageTypeName(MpvConfigTextPref().storageType()), QStringLiteral("string"));
}

TEST_F(PrefKeysTest, BoolPrefResolvesItsDefaultAndReportsChanges)
{
    std::vector<bool> changes;
    // With nothing stored the function's true wins over the fixed false. Once false is written,
    // the stored value wins. The last function hears about the write but not about the reads.
    const BoolPref debug(
            QStringLiteral("debug"), false, [] { return std::optional<bool>(true); },
            [&changes](bool v) { changes.push_back(v); });
    EXPECT_TRUE(s().read(debug));
    runTask(s().write(debug, false));
    EXPECT_FALSE(s().read(debug));
    EXPECT_EQ(changes, std::vector<bool>{false});
}

TEST_F(PrefKeysTest, BindingOwnerRunsOncePerBindAndNotAfterDispose)
{
    int calls = 0;
    SettingsBindingOwner owner(
            prefs(), [&calls](SettingsService &) { ++calls; }, SettingsBindingOwner::prefList(maxVolume));
    // Both binds are begun before either is awaited, and together they lead to a single first run.
    auto first = owner.bind();
    auto second = owner.bind();
    runTask(std::move(first));
    runTask(std::move(second));
    EXPECT_EQ(calls, 1);
    runTask(s().write(maxVolume, qint64(250)));
    EXPECT_EQ(calls, 2);
    owner.dispose();
    // 260 is a real change from 250 and within the limits, so only dispose() can explain that the
    // count stays at 2.
    runTask(s().write(maxVolume, qint64(260)));
    EXPECT_EQ(calls, 2);
}

TEST_F(PrefKeysTest, BindingOwnerDisposedWhileWaitingNeverRuns)
{
    restart(); // the next bind has to wait for the store to open
    int calls = 0;
    SettingsBindingOwner owner(
            prefs(), [&calls](SettingsService &) { ++calls; }, SettingsBindingOwner::prefList(maxVolume));
    // The order is the point here: the bind is still waiting when the owner is disposed. The task
    // has to finish all the same, without running the callback.
    auto pending = owner.bind();
    owner.dispose();
    runTask(std::move(pending));
    EXPECT_EQ(calls, 0);
}

} // namespace
