/*
 * Exercises the video settings sheet from its menu rows down to what reaches the player, the
 * stored settings and the sleep timer. The sheet works from a snapshot of track controls given in
 * `setInputs`, and the flags, callbacks and services in it decide which rows exist. A pick may
 * change the player, be remembered in the settings, close the sheet or show a notice. Time is a
 * manual clock while the store writes on a thread of its own, so tests either spin the event loop
 * or settle, which also moves the clock. The second half extends the same fixture with shader
 * services and a delayed file dialog.
 */
#include "app/video_controls/sheets/video_settings_sheet.h"

#include "app/services/platform/file_picker_service.h"
#include "app/services/playback/shader_asset_loader.h"
#include "app/services/playback/shader_service.h"
#include "app/services/playback/sleep_timer_service.h"
#include "app/services/settings/preference_store.h"
#include "app/services/settings/scoped_player_prefs.h"
#include "app/services/settings/settings_service.h"
#include "app/utils/logging/app_logger.h"
#include "app/video_controls/widgets/sleep_timer_content.h"
#include "tests/app/services/prefs_fixture.h"
#include "tests/app/video_controls/property_recording_player.h"
#include "tests/app/video_controls/sheets/sheet_harness.h"
#include "tests/support/memory_log.h"

#include <QTest>
#include <gtest/gtest.h>

namespace zorvan {
namespace {

// Looks rows up by id, because their positions shift with the snapshot. An unknown id gives an
// empty map, so `isEmpty()` on the result tells that a row is absent.
QVariantMap rowOf(const QVariantList &rows, const QString &id)
{
    for (const QVariant &row : rows) {
        if (row.toMap().value(QStringLiteral("id")).toString() == id)
            return row.toMap();
    }
    return {};
}

using test::logged;

// Keeps the preset in memory and needs no player. `applyPreset` has nothing to wait for, so
// `current` has changed by the time its task is done.
class FixedShaders : public ShaderService
{
public:
    ShaderPreset current = ShaderPreset::off();
    ShaderPreset currentPreset() const override { return current; }
    QCoro::Task<void> applyPreset(ShaderPreset preset) override
    {
        current = preset;
        co_return;
    }
};

class VideoSettingsSheetTest : public test::PrefsFixture
{
protected:
    void SetUp() override
    {
        // The log memory is shared across tests, and one of them looks for a message in it; an
        // entry left by an earlier test would satisfy that check.
        MemoryLogOutput::clearLogs();
        s = settings();
        sheet = harness.place(new VideoSettingsSheetState);
        sheet->setProperty("texts", QVariant::fromValue(test::textsOf(locale)));
    }
    // The sheet holds bare pointers to the settings and the timer, so it goes before the base
    // class tears the preferences down. Deleting null does nothing, which the import test relies
    // on when it leaves `sheet` null.
    void TearDown() override
    {
        delete sheet;
        test::PrefsFixture::TearDown();
    }
    void open(TrackControlsState state = {})
    {
        // An empty id means the caller named no item, and a default movie is filled in. A caller's
        // own metadata is kept.
        if (state.metadata.id().isEmpty())
            state.metadata = MediaItem::create(MediaBackend::plex, QStringLiteral("42"), MediaKind::movie,
                                               {.serverId = QStringLiteral("s1")});
        sheet->setInputs({.player = &player, .state = std::move(state), .settings = s.get(), .sleepTimer = &timer});
    }
    // Ten rounds of 20 ms move the app clock by 200 ms. Events and clock take turns because a step
    // released by the clock may queue another that needs a further round.
    void settle()
    {
        for (int i = 0; i < 10; ++i) {
            test::drainEvents();
            clock.advance(20);
        }
    }

    // Declared ahead of `scoped`, which puts it in use, and of the harness, player and timer.
    // Destruction runs in reverse, so those go while the manual clock is still in place.
    ManualClock clock;
    ScopedClock scoped{clock};
    i18n::LocaleSettings locale;
    test::SheetHarness harness;
    test::PropertyRecordingPlayer player;
    SleepTimerService timer;
    std::shared_ptr<SettingsService> s;
    VideoSettingsSheetState *sheet = nullptr;
};

TEST_F(VideoSettingsSheetTest, MenuRowsFollowTheSnapshot)
{
    struct Case
    {
        const char *what;
        std::function<void(TrackControlsState &)> set;
        QString row;
        bool present;
    };
    // A setter that changes nothing is a case of its own: the default state may control playback
    // and is not live, so it has a speed row, but no zoom, version or shader row.
    const std::vector<Case> cases = {
            {"speed for a controller", [](auto &) {}, QStringLiteral("speed"), true},
            {"no speed on live TV", [](auto &t) { t.isLive = true; }, QStringLiteral("speed"), false},
            {"no speed for a guest", [](auto &t) { t.canControl = false; }, QStringLiteral("speed"), false},
            {"no zoom without zoom callbacks", [](auto &) {}, QStringLiteral("zoom"), false},
            {"zoom with a reset", [](auto &t) { t.onResetVideoZoom = [] {}; }, QStringLiteral("zoom"), true},
            {"no version row with one version", [](auto &) {}, QStringLiteral("versionQuality"), false},
            {"version row with transcoding and a callback",
             [](auto &t) {
                 // The state lists no versions, so the row appears on account of transcoding and
                 // the callback, not because there are several versions to pick from.
                 t.serverSupportsTranscoding = true;
                 t.onQualityPresetSelected = [](TranscodeQualityPreset) -> QCoro::Task<void> { co_return; };
             },
             QStringLiteral("versionQuality"), true},
            {"no shaders without a service", [](auto &) {}, QStringLiteral("shader"), false},
            {"ambient lighting with its toggle", [](auto &t) { t.onToggleAmbientLighting = [] {}; },
             QStringLiteral("ambient"), true},
    };
    for (const Case &c : cases) {
        // A new sheet for each case, without a host: reading the menu needs no open page, and
        // nothing carries over from the case before.
        VideoSettingsSheetState fresh;
        fresh.setProperty("texts", QVariant::fromValue(test::textsOf(locale)));
        TrackControlsState state;
        c.set(state);
        fresh.setInputs({.player = &player, .state = state, .settings = s.get(), .sleepTimer = &timer});
        EXPECT_EQ(!rowOf(fresh.menuRows(), c.row).isEmpty(), c.present) << c.what;
    }
}

TEST_F(VideoSettingsSheetTest, ZoomIsNormalizedAndMarksTheMenu)
{
    struct Case
    {
        double zoom;
        QString value;
        bool highlighted;
    };
    // 1.004 is normalized to 100% and must not count as zoomed, while 1.1 marks both the menu row
    // and the sheet's icon.
    for (const Case c : {Case{1.004, QStringLiteral("100%"), false}, Case{1.1, QStringLiteral("110%"), true}}) {
        VideoSettingsSheetState fresh;
        fresh.setProperty("texts", QVariant::fromValue(test::textsOf(locale)));
        TrackControlsState state;
        state.videoZoom = c.zoom;
        state.onSetVideoZoom = [](double) {};
        fresh.setInputs({.player = &player, .state = state, .settings = s.get(), .sleepTimer = &timer});
        const QVariantMap zoom = rowOf(fresh.menuRows(), QStringLiteral("zoom"));
        EXPECT_EQ(zoom.value(QStringLiteral("value")).toString(), c.value) << c.zoom;
        EXPECT_EQ(zoom.value(QStringLiteral("highlighted")).toBool(), c.highlighted) << c.zoom;
        EXPECT_EQ(fresh.iconHighlighted(), c.highlighted) << c.zoom;
    }
    // Reset without its own callback sends 1.0 to the zoom setter.
    std::vector<double> sent;
    TrackControlsState state;
    state.videoZoom = 1.3;
    state.onSetVideoZoom = [&sent](double v) { sent.push_back(v); };
    open(state);
    sheet->selectZoomRow(0);
    EXPECT_EQ(sent, std::vector<double>{1.0});
    // The setter only recorded the value and the snapshot still says 1.3, so the mark on row 4
    // comes from the zoom the sheet keeps for itself.
    EXPECT_TRUE(sheet->zoomRows()[4].toMap().value(QStringLiteral("selected")).toBool()) << "100% marked";
}

TEST_F(VideoSettingsSheetTest, SpeedRowsAndTheMenuValue)
{
    open();
    EXPECT_EQ(rowOf(sheet->menuRows(), QStringLiteral("speed")).value(QStringLiteral("value")).toString(),
              QStringLiteral("Normal"));
    QVariantList rows = sheet->speedRows();
    ASSERT_EQ(rows.size(), 18);
    // Row 2 is normal speed; row 4, picked further down, is 1.5.
    EXPECT_TRUE(rows[2].toMap().value(QStringLiteral("selected")).toBool());
    // A rate set elsewhere marks no row.
    player.playerState.rate = 1.3;
    player.playerStreams.rate.notify(1.3);
    test::drainEvents();
    rows = sheet->speedRows();
    for (const QVariant &row : rows)
        EXPECT_FALSE(row.toMap().value(QStringLiteral("selected")).toBool());
    // A pick sets the rate, remembers it for the item and closes the sheet.
    sheet->selectSpeed(4);
    // Waited for instead of read at once, as remembering the rate goes through the store.
    EXPECT_TRUE(test::spinUntil([&] { return harness.closed(); }));
    EXPECT_EQ(player.rates, std::vector<double>{1.5});
    EXPECT_DOUBLE_EQ(ScopedPlayerPrefs::resolve(*s, ScopedPlayerPrefs::playbackSpeed, std::nullopt), 1.5);
}

TEST_F(VideoSettingsSheetTest, ARefusedStoreWritePutsThePlayerBack)
{
    open();
    // The store refuses any file that turns normalization on.
    std::shared_ptr<PreferenceStore> store = prefs().openedStore();
    ASSERT_TRUE(store);
    // Only a file that holds the enabled flag is refused; any other content goes to the real
    // writer. The write that fails is therefore the one the toggle causes.
    store->setFileWriter([](const QString &path, const QByteArray &bytes) {
        if (bytes.contains("\"audio_normalization\":true"))
            throw std::runtime_error("disk full");
        writeFileDurably(path, bytes);
    });
    // No events run between this call and the checks that follow, so they see the change while it
    // is still pending.
    sheet->setToggle(SettingsService::audioNormalization.key(), true);
    EXPECT_TRUE(sheet->toggleValue(SettingsService::audioNormalization.key())) << "the pending value is shown";
    EXPECT_TRUE(sheet->togglePending(SettingsService::audioNormalization.key()));
    // A second change while the first is pending is not taken.
    sheet->setToggle(SettingsService::audioNormalization.key(), false);
    test::spinUntil([&] { return !sheet->togglePending(SettingsService::audioNormalization.key()); });
    // `true` is the change and `false` the step back after the failed write. The second
    // `setToggle` did not reach the player, as the first was still pending.
    EXPECT_EQ(player.normalization, (std::vector<bool>{true, false}));
    EXPECT_FALSE(s->read(SettingsService::audioNormalization));
    EXPECT_FALSE(sheet->toggleValue(SettingsService::audioNormalization.key()));
    EXPECT_TRUE(logged(QStringLiteral("Failed to update playback setting")));
    // Takes the refusing writer out again before the fixture is torn down.
    store->setFileWriter({});
}

TEST_F(VideoSettingsSheetTest, HdrTheOutputCannotCarryShowsTheNoticeAndKeepsTheSetting)
{
    open();
    // The player answers this property with the given error code instead of accepting a value.
    player.refused.insert(QStringLiteral("hdr-enabled"), QStringLiteral("HDR_UNSUPPORTED"));
    // Written out so that the test starts from false whatever the default is, and turning it on is
    // a real change.
    test::runTask(s->write(SettingsService::enableHdr, false));
    sheet->setToggle(SettingsService::enableHdr.key(), true);
    test::spinUntil([&] { return !sheet->togglePending(SettingsService::enableHdr.key()); });
    EXPECT_EQ(
            harness.notice(),
            QStringLiteral("HDR isn't available here \u2014 this desktop compositor or video output can't carry it."));
    // The player is asked before the setting is stored, so a refusal leaves the stored value as it
    // was.
    EXPECT_FALSE(s->read(SettingsService::enableHdr));
    EXPECT_FALSE(sheet->toggleValue(SettingsService::enableHdr.key()));

    // Without the refusal: applied, then persisted.
    player.refused.clear();
    sheet->setToggle(SettingsService::enableHdr.key(), true);
    test::spinUntil([&] { return !sheet->togglePending(SettingsService::enableHdr.key()); });
    // A single "yes": the refused attempt is not among the recorded values, and no "no" was sent
    // to undo it.
    EXPECT_EQ(player.valuesOf(QStringLiteral("hdr-enabled")), QStringList{QStringLiteral("yes")});
    EXPECT_TRUE(s->read(SettingsService::enableHdr));
}

TEST_F(VideoSettingsSheetTest, SleepTimerEntryAndTheDurationRows)
{
    open();
    // Builds the menu anew at each call, since a map taken earlier would keep the old time.
    const auto sleepRow = [this] { return rowOf(sheet->menuRows(), QStringLiteral("sleep")); };
    EXPECT_EQ(sleepRow().value(QStringLiteral("value")).toString(), QStringLiteral("Off"));
    // 30 minutes plus an extension of 15 make 45. After one second on the manual clock, 44min 59s
    // remain; no real time counts.
    timer.startTimer(30 * 60000, [] {});
    timer.extendTimer();
    clock.advance(1000);
    EXPECT_EQ(sleepRow().value(QStringLiteral("value")).toString(), QStringLiteral("Active (44min 59s)"));
    EXPECT_TRUE(sleepRow().value(QStringLiteral("highlighted")).toBool());
    EXPECT_TRUE(sheet->iconHighlighted());
    // Armed for the end of the video: no time left to show, but marked.
    timer.armEndOfVideo([] {});
    // The value reads "Off" just as it does without a timer, so only the highlight tells the two
    // apart.
    EXPECT_EQ(sleepRow().value(QStringLiteral("value")).toString(), QStringLiteral("Off"));
    EXPECT_TRUE(sleepRow().value(QStringLiteral("highlighted")).toBool());

    SleepTimerContentState content;
    content.setProperty("texts", QVariant::fromValue(test::textsOf(locale)));
    harness.place(&content);
    // From here on the content shows the state of the sheet's timer, which is already armed for
    // the end of the video.
    sheet->attachSleepContent(&content);
    EXPECT_TRUE(content.statusVisible());
    EXPECT_FALSE(content.hasRemaining());
    EXPECT_EQ(content.statusMessage(), QStringLiteral("Playback will pause at the end of this video"));
    EXPECT_TRUE(content.endOfVideoSelected());
    EXPECT_FALSE(content.selectedMinutes());
    EXPECT_EQ(content.durationLabel(90), QStringLiteral("1 hour, 30 minutes"));
    // A duration replaces the end-of-video mode; extensions do not move the mark.
    content.selectDuration(30);
    timer.extendTimer();
    EXPECT_EQ(content.selectedMinutes(), 30);
    EXPECT_FALSE(content.endOfVideoSelected());
    EXPECT_EQ(harness.notice(), QStringLiteral("Sleep timer set for ") + content.durationLabel(30));
    EXPECT_TRUE(harness.closed());
    // `content` is a local while the host lives on in the fixture, so it is taken off the host
    // before it goes out of scope.
    content.setParentItem(nullptr);
}

TEST_F(VideoSettingsSheetTest, TheOffsetsOfTheSheetAreTheSnapshots)
{
    TrackControlsState state;
    state.audioSyncOffset = 150;
    open(state);
    const QVariantMap audio = rowOf(sheet->menuRows(), QStringLiteral("audioSync"));
    // A plus sign stands before a positive offset and also before zero, as the untouched subtitle
    // offset below shows.
    EXPECT_EQ(audio.value(QStringLiteral("value")).toString(), QStringLiteral("+150ms"));
    EXPECT_TRUE(audio.value(QStringLiteral("highlighted")).toBool());
    EXPECT_EQ(rowOf(sheet->menuRows(), QStringLiteral("subtitleSync")).value(QStringLiteral("value")).toString(),
              QStringLiteral("+0ms"));
}

TEST_F(VideoSettingsSheetTest, AudioDevicesGroupByBackendOnlyWhenLabelsRepeat)
{
    // Two devices labelled "Speakers" are enough to group the whole list by the part of the name
    // before the slash.
    const QList<AudioDevice> repeated = {{QStringLiteral("auto"), QStringLiteral("Auto")},
                                         {QStringLiteral("wasapi/{a}"), QStringLiteral("Speakers")},
                                         {QStringLiteral("pulse/sink"), QStringLiteral("Speakers")},
                                         {QStringLiteral("sndio/x"), QStringLiteral("Other")}};
    // "auto" has no such part and stays on top without a header. A prefix without a display name,
    // such as "sndio", becomes the header as it is.
    const QList<AudioDeviceRow> grouped = audioDeviceRows(repeated);
    QStringList shown;
    // A row is either a header or a device; "# " marks the headers, so one list can show both in
    // order.
    for (const AudioDeviceRow &row : grouped)
        shown.append(row.header ? QStringLiteral("# ") + *row.header : row.device->name);
    EXPECT_EQ(shown,
              (QStringList{QStringLiteral("auto"), QStringLiteral("# WASAPI"), QStringLiteral("wasapi/{a}"),
                           QStringLiteral("# PulseAudio"), QStringLiteral("pulse/sink"), QStringLiteral("# sndio"),
                           QStringLiteral("sndio/x")}));
    // Without the pulse device no label repeats: three devices give three rows and no headers.
    const QList<AudioDevice> distinct = {repeated[0], repeated[1], repeated[3]};
    EXPECT_EQ(audioDeviceRows(distinct).size(), 3);

    // The current device is marked by name, not by label.
    player.playerState.audioDevices = repeated;
    player.playerState.audioDevice = repeated[2];
    open();
    // Headers take up rows: 0 is "auto", 1 the WASAPI header, 2 its device, 3 the PulseAudio
    // header and 4 its device. Rows 2 and 4 share a label, and only the one whose name is current
    // may be marked.
    const QVariantList rows = sheet->audioDeviceRows();
    EXPECT_FALSE(rows[2].toMap().value(QStringLiteral("selected")).toBool());
    EXPECT_TRUE(rows[4].toMap().value(QStringLiteral("selected")).toBool());
    // The index counts rows with their headers. Row 2 is the wasapi device, whereas entry 2 of the
    // player's own list is the pulse one.
    sheet->selectAudioDevice(2);
    EXPECT_EQ(player.devices, std::vector<QString>{QStringLiteral("wasapi/{a}")});
    EXPECT_TRUE(harness.closed());
}

} // namespace
} // namespace zorvan

namespace zorvan {
namespace {

// The provider's list: Off, NVScaler and one custom shader, with the last
// preset chosen remembered.
class ListedShaders : public ShaderProvider
{
public:
    // The tests refer to these by position: 0 is off, 1 NVScaler and 2 the custom shader.
    QList<ShaderPreset> list{ShaderPreset::off(),
                             ShaderPreset{.id = QStringLiteral("nvscaler"),
                                          .name = QStringLiteral("NVScaler"),
                                          .type = ShaderPresetType::nvscaler},
                             ShaderPreset{.id = QStringLiteral("custom_crt.glsl"),
                                          .name = QStringLiteral("crt"),
                                          .type = ShaderPresetType::custom}};
    ShaderPreset chosen = ShaderPreset::off();
    QList<ShaderPreset> presets() const override { return list; }
    ShaderPreset currentPreset() const override { return chosen; }
    std::optional<ShaderPreset> findPresetById(const QString &id) const override
    {
        for (const ShaderPreset &preset : list) {
            if (preset.id == id)
                return preset;
        }
        return std::nullopt;
    }
    void setCurrentPreset(const ShaderPreset &preset) override { chosen = preset; }
    // A file whose name holds "huge" is past the copy's limit.
    QCoro::Task<ShaderPreset> importCustomShader(QString path, QString name) override
    {
        // Recorded before the size check, so a refused file is listed as well; the import test
        // reads the last entry in both of its cases.
        imported << path;
        if (path.contains(u"huge"))
            throw CustomShaderTooLargeError(QStringLiteral("too large"));
        // The id follows from the name passed in: "crt" becomes "custom_crt", which is not the
        // "custom_crt.glsl" already in the list.
        const ShaderPreset preset{
                .id = QStringLiteral("custom_") + name, .name = name, .type = ShaderPresetType::custom};
        list << preset;
        co_return preset;
    }
    QStringList imported;
};

// The open dialog: it answers `path` once the app clock has moved on.
class LaterPicker : public FilePickerBackend
{
public:
    QString path;
    QCoro::Task<std::optional<std::vector<PickedFile>>> pickFiles(FilePickerType, QStringList, bool) override
    {
        // Waits on the app clock, so nothing is answered until a test lets time pass. That leaves
        // room to delete the sheet while the dialog is open. `path` is read only afterwards.
        co_await sleepFor(10);
        co_return std::vector<PickedFile>{{.path = path, .bytes = std::nullopt}};
    }
    QCoro::Task<std::optional<QString>> saveFile(QByteArray, QString, QString) override { co_return std::nullopt; }
    QCoro::Task<std::optional<QString>> getDirectoryPath(QString) override { co_return std::nullopt; }
};

// Takes the sheet, settings and clock from the base fixture and records the callbacks in `calls`,
// where their order can be checked.
class ShaderViewTest : public VideoSettingsSheetTest
{
protected:
    // Calls `setInputs` itself because `open` passes neither a shader provider nor a file picker.
    void openShaders(bool ambientLighting)
    {
        TrackControlsState state;
        state.metadata = MediaItem::create(MediaBackend::plex, QStringLiteral("42"), MediaKind::movie,
                                           {.serverId = QStringLiteral("s1")});
        state.shaderService = &service;
        state.isAmbientLightingEnabled = ambientLighting;
        // Only records the call; the flag in the snapshot stays as it was given.
        state.onToggleAmbientLighting = [this] { calls << QStringLiteral("ambient off"); };
        // Reads the service at the moment of the call, so the entry also shows whether the preset
        // had been applied by then.
        state.onShaderChanged = [this] { calls << QStringLiteral("shader changed to ") + service.current.id; };
        // Copied before the state is moved into the sheet; the tests need the same item to look up
        // the remembered preset.
        metadata = state.metadata;
        picker.setBackend(laterPicker);
        sheet->setInputs({.player = &player,
                          .state = std::move(state),
                          .settings = s.get(),
                          .shaderProvider = &provider,
                          .filePicker = &picker});
    }

    // Until `done` holds (the preference store writes on its own thread), at most two seconds.
    template <typename Pred>
    bool settleUntil(Pred done)
    {
        // 400 waits of 5 ms make the two seconds. Each round also settles, which adds 200 ms of
        // app time, so the manual clock may run on by as much as 80 seconds.
        for (int i = 0; i < 400 && !done(); ++i) {
            settle();
            QTest::qWait(5);
        }
        // Asked once more, so that a condition met in the last round still counts.
        return done();
    }

    // These members are destroyed before those of the base class, but `TearDown` has deleted the
    // sheet that points to them by then.
    FixedShaders service;
    ListedShaders provider;
    std::shared_ptr<LaterPicker> laterPicker = std::make_shared<LaterPicker>();
    FilePickerService picker;
    std::optional<MediaItem> metadata;
    QStringList calls;
};

TEST_F(ShaderViewTest, RowsNameThePresetsMarkTheOneInEffectAndOfferDeletingCustomOnesOnly)
{
    // Only the service is set to NVScaler while the provider still remembers "off", so the mark on
    // row 1 has to come from the service.
    service.current = provider.list[1];
    openShaders(false);
    const QVariantList rows = sheet->shaderRows();
    ASSERT_EQ(rows.size(), 3);
    const struct
    {
        const char *title;
        const char *subtitle;
        bool current;
        bool deletable;
    } expected[] = {{"Off", "No video enhancement", false, false},
                    {"NVScaler", "NVIDIA image scaling for sharper video", true, false},
                    {"crt", "Custom GLSL shader", false, true}};
    for (int i = 0; i < 3; ++i) {
        const QVariantMap row = rows[i].toMap();
        EXPECT_EQ(row.value(QStringLiteral("title")).toString(), QLatin1String(expected[i].title)) << i;
        EXPECT_EQ(row.value(QStringLiteral("subtitle")).toString(), QLatin1String(expected[i].subtitle)) << i;
        EXPECT_EQ(row.value(QStringLiteral("current")).toBool(), expected[i].current) << i;
        EXPECT_EQ(row.value(QStringLiteral("deletable")).toBool(), expected[i].deletable) << i;
    }
}

TEST_F(ShaderViewTest, ChoosingAShaderTurnsAmbientLightingOffAppliesRemembersItForTheItemAndCloses)
{
    openShaders(true);
    sheet->selectShader(1);
    ASSERT_TRUE(settleUntil([this] { return harness.closed(); }));
    // The order is part of the check: ambient lighting goes off first, and by the time the change
    // is reported the service already holds the new preset.
    EXPECT_EQ(calls, (QStringList{QStringLiteral("ambient off"), QStringLiteral("shader changed to nvscaler")}));
    EXPECT_EQ(service.current.id, QStringLiteral("nvscaler"));
    // The pick is kept in three places: in the service as the preset in effect, in the provider as
    // the last one chosen, and in the settings for this item.
    EXPECT_EQ(provider.chosen.id, QStringLiteral("nvscaler"));
    EXPECT_EQ(ScopedPlayerPrefs::resolve(*s, ScopedPlayerPrefs::shaderPreset, metadata), QStringLiteral("nvscaler"));
    EXPECT_TRUE(harness.closed());
}

TEST_F(ShaderViewTest, TurningShadersOffLeavesAmbientLightingAloneAndWithoutAServiceThereAreNoRows)
{
    service.current = provider.list[1];
    openShaders(true);
    sheet->selectShader(0);
    ASSERT_TRUE(settleUntil([this] { return harness.closed(); }));
    // Ambient lighting is on here too, yet its toggle is not called, since turning shaders off
    // does not compete with it. The "off" preset has the id "none".
    EXPECT_EQ(calls, QStringList{QStringLiteral("shader changed to none")});
    EXPECT_EQ(ScopedPlayerPrefs::resolve(*s, ScopedPlayerPrefs::shaderPreset, metadata), QStringLiteral("none"));

    TrackControlsState without;
    // The provider with its three presets is still handed over, so it is the absent service that
    // empties the list.
    sheet->setInputs({.player = &player, .state = without, .settings = s.get(), .shaderProvider = &provider});
    EXPECT_TRUE(sheet->shaderRows().isEmpty());
}

// The open dialog may take the sheet with it: the file chosen there is still
// imported, applied and reported on the page beneath; a file past the copy's
// limit says so.
TEST_F(ShaderViewTest, AShaderChosenAfterTheSheetWentIsImportedAndReported)
{
    struct Case
    {
        const char *path;
        const char *notice;
        // The same id in both cases: the refused file leaves the preset imported in the first
        // round in effect.
        const char *applied;
    } const cases[] = {
            {"/picked/crt.glsl", "Shader imported", "custom_crt"},
            {"/picked/huge.glsl", "This shader file is too large (the limit is 16 MB)", "custom_crt"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        // Clears the notice of the round before, so that the wait below can be met only by a new
        // one.
        harness.messenger.removeCurrentSnackBar();
        delete sheet;
        sheet = harness.place(new VideoSettingsSheetState);
        sheet->setProperty("texts", QVariant::fromValue(test::textsOf(locale)));
        openShaders(false);
        laterPicker->path = QString::fromLatin1(c.path);
        // Returns while the dialog is still waiting on the clock, so the import has not begun when
        // the sheet is deleted.
        sheet->importShader();
        delete sheet; // the dialog took the sheet
        // Keeps the `delete` at the start of the next round, and the one in `TearDown`, from
        // freeing the sheet twice.
        sheet = nullptr;
        // Settling moves the clock past the dialog's 10 ms. The import then goes on without the
        // sheet, using the provider, service and messenger, which belong to the fixture.
        ASSERT_TRUE(settleUntil([&] { return harness.notice() == QString::fromUtf8(c.notice); }))
                << harness.notice().toStdString();
        EXPECT_EQ(provider.imported.last(), QString::fromLatin1(c.path));
        EXPECT_EQ(service.current.id, QString::fromLatin1(c.applied));
    }
}

} // namespace
} // namespace zorvan
