/*
 * Covers the track sheet, the version and quality picker, and the shared helpers that scroll to a
 * selected row and run a selection. Layout tests pass plain state and tracks to
 * `TrackSheetLayout::build`; interaction tests place a `TrackSheetState` on the harness host and
 * give it a player and the same kind of state. Taps go in as row indexes and come out through the
 * callbacks in that state. Where a callback is a coroutine, the test holds the promise it waits
 * for, so the busy phase between tap and close can be examined.
 */
#include "app/video_controls/sheets/track_sheet.h"

#include "app/video_controls/sheets/sheet_frame.h"
#include "app/video_controls/sheets/version_quality_picker.h"
#include "tests/app/services/fake_player.h"
#include "tests/app/video_controls/sheets/sheet_harness.h"
#include "tests/support/coro.h"
#include "tests/support/model_rows.h"

#include <gtest/gtest.h>

namespace zorvan {
namespace {

using Row = TrackSheetLayout::Row;

// The ids "auto" and "no" stand for pseudo tracks, not real ones; "no" is also what a callback
// receives when a subtitle is turned off.
AudioTrack audio(const char *id, const char *language)
{
    return AudioTrack{.id = QString::fromLatin1(id), .language = QString::fromLatin1(language)};
}
// Neither external nor given a uri; the sidecar test adds both to get a track loaded from a file.
SubtitleTrack subtitle(const char *id, const char *language)
{
    return SubtitleTrack{.id = QString::fromLatin1(id), .language = QString::fromLatin1(language)};
}
// `selected` is the server's own flag for the stream. Left out, it stays unset, which the optional
// keeps apart from false.
MediaSubtitleTrack serverSubtitle(int id, std::optional<bool> selected = std::nullopt)
{
    MediaSubtitleTrack t;
    t.id = id;
    t.language = QStringLiteral("English");
    t.selected = selected;
    return t;
}

QStringList primaries(const QList<Row> &rows)
{
    QStringList out;
    for (const Row &r : rows)
        out.append(r.label.primary);
    return out;
}

class TrackSheetTest : public ::testing::Test
{
protected:
    i18n::LocaleSettings locale;
    const i18n::Translations &texts() { return locale.currentTranslations(); }
};

TEST_F(TrackSheetTest, ColumnsAndTitleByWhatThereIsToPick)
{
    struct Case
    {
        const char *what;
        Tracks tracks;
        // Starts from a default state and changes only what the case is about.
        std::function<void(TrackControlsState &)> set;
        QString title;
        bool audio;
        bool subtitles;
    };
    const AudioTrack en = audio("1", "eng");
    const AudioTrack de = audio("2", "ger");
    // The audio column needs two real tracks. The subtitle column appears here through the search
    // alone, for which the last case sets the Plex flag, the rating key and the server id. With
    // neither column the title falls back to "Subtitles".
    const std::vector<Case> cases = {
            {"one audio, no subtitles, Jellyfin",
             {.audio = {en}, .subtitle = {}},
             [](auto &) {},
             QStringLiteral("Subtitles"),
             false,
             false},
            {"two audio tracks",
             {.audio = {en, de}, .subtitle = {}},
             [](auto &) {},
             QStringLiteral("Audio"),
             true,
             false},
            // Pseudo tracks never count towards the two.
            {"auto and no do not count",
             {.audio = {audio("auto", ""), en, audio("no", "")}, .subtitle = {}},
             [](auto &) {},
             QStringLiteral("Subtitles"),
             false,
             false},
            {"a searchable Plex item",
             {.audio = {en, de}, .subtitle = {}},
             [](auto &s) {
                 s.isPlexBacked = true;
                 s.ratingKey = QStringLiteral("42");
                 s.serverId = QStringLiteral("s1");
             },
             QStringLiteral("Audio & Subtitles"),
             true,
             true},
    };
    for (const Case &c : cases) {
        TrackControlsState state;
        c.set(state);
        const TrackSheetLayout layout = TrackSheetLayout::build(texts(), state, c.tracks, {});
        EXPECT_EQ(layout.title, c.title) << c.what;
        EXPECT_EQ(layout.showAudio, c.audio) << c.what;
        EXPECT_EQ(layout.showSubtitles, c.subtitles) << c.what;
    }
    // The Jellyfin item offers "Off" alone and no search.
    const TrackSheetLayout plain = TrackSheetLayout::build(texts(), {}, Tracks{.audio = {en}, .subtitle = {}}, {});
    EXPECT_EQ(primaries(plain.subtitleRows), QStringList{QStringLiteral("Off")});
    EXPECT_FALSE(plain.canSearchSubtitles);
}

TEST_F(TrackSheetTest, SecondSubtitleBadgesAndTheRowsActions)
{
    test::SheetHarness harness;
    test::FakePlayer player;
    // Set before `setInputs`, so the sheet finds both tracks and both selections when it first
    // builds its rows.
    player.playerState.tracks = {.audio = {}, .subtitle = {subtitle("1", "eng"), subtitle("2", "fre")}};
    player.playerState.track = {
            .audio = std::nullopt, .subtitle = subtitle("1", "eng"), .secondarySubtitle = subtitle("2", "fre")};
    std::vector<QString> primaryPicks, secondaryPicks;
    TrackControlsState state;
    state.onSubtitleTrackChanged = [&](SubtitleTrack t) { primaryPicks.push_back(t.id); };
    state.onSecondarySubtitleTrackChanged = [&](SubtitleTrack t) { secondaryPicks.push_back(t.id); };
    auto *sheet = harness.place(new TrackSheetState);
    sheet->setTexts(test::textsOf(locale));
    sheet->setInputs(&player, state);
    const QList<Row> &rows = sheet->layout().subtitleRows;
    // Row 0 is "Off", so track "1" sits in row 1 and track "2" in row 2. The badges number the
    // primary and the second subtitle, not the rows.
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[1].badge, 1);
    EXPECT_EQ(rows[2].badge, 2);
    // The list starts at the primary subtitle, not at the second one.
    EXPECT_EQ(sheet->initialSubtitleRow(), 1);
    // A long press on the primary row does nothing; on the "2" row it turns the second off.
    sheet->secondarySubtitleAction(1);
    EXPECT_TRUE(secondaryPicks.empty());
    sheet->secondarySubtitleAction(2);
    EXPECT_EQ(secondaryPicks, std::vector<QString>{QStringLiteral("no")});
    EXPECT_FALSE(harness.closed()) << "the sheet stays open";
    // Tapping the "2" row makes it the only subtitle and closes the sheet.
    sheet->activateSubtitle(2);
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ(secondaryPicks, (std::vector<QString>{QStringLiteral("no"), QStringLiteral("no")}));
    EXPECT_EQ(primaryPicks, std::vector<QString>{QStringLiteral("2")});
    EXPECT_TRUE(harness.closed());
    delete sheet;
}

TEST_F(TrackSheetTest, ServerStreamsSwitchOneAtATimeAndCloseWhenDone)
{
    test::SheetHarness harness;
    test::FakePlayer player;
    // Stays unresolved until the test sets it, which holds the switch open between the two taps.
    Promise<void> switching;
    int switches = 0;
    TrackControlsState state;
    // The player has no tracks here, so the two rows after "Off" come from the server's list.
    state.isTranscoding = true;
    state.sourceSubtitleTracks = {serverSubtitle(7), serverSubtitle(8, true)};
    // A choice naming a stream no longer listed: the one the server flags is shown.
    state.selectedSourceSubtitleChoice = PlaybackSourceSubtitleChoice{.off = false, .streamId = 99};
    state.onSourceSubtitleSelected = [&](PlaybackSourceSubtitleChoice) -> QCoro::Task<void> {
        ++switches;
        SharedFuture<void> done = switching.future();
        co_await done;
    };
    auto *sheet = harness.place(new TrackSheetState);
    sheet->setTexts(test::textsOf(locale));
    sheet->setInputs(&player, state);
    const QList<Row> &rows = sheet->layout().subtitleRows;
    ASSERT_EQ(rows.size(), 3);
    // Stream 7 is in row 1 and stream 8, the flagged one, in row 2. Both the mark and the starting
    // position follow it.
    EXPECT_TRUE(rows[2].selected);
    EXPECT_EQ(sheet->initialSubtitleRow(), 2);
    sheet->activateSubtitle(1);
    // The busy state is set within the tap itself, without a turn of the event loop; otherwise a
    // quick second tap could start another switch.
    EXPECT_TRUE(sheet->subtitleBusy());
    sheet->activateSubtitle(0); // ignored while the first runs
    EXPECT_EQ(switches, 1);
    EXPECT_FALSE(harness.closed());
    // The sheet closes only when the switch has ended, and the drain gives its continuation a
    // turn.
    switching.setValue();
    test::drainEvents();
    EXPECT_FALSE(sheet->subtitleBusy());
    EXPECT_TRUE(harness.closed());
    delete sheet;
}

TEST_F(TrackSheetTest, ASidecarTheServerOffersIsListedUntilThePlayerLoadsIt)
{
    TrackControlsState state;
    state.sourceSubtitleTracks = {serverSubtitle(7)};
    state.subtitleSidecars = {
            PlaybackSubtitleSidecar{.streamId = 7, .url = QStringLiteral("http://127.0.0.1/s/7.srt")}};
    state.onSourceSubtitleSelected = [](PlaybackSourceSubtitleChoice) -> QCoro::Task<void> { co_return; };
    state.selectedSourceSubtitleChoice = PlaybackSourceSubtitleChoice::offChoice();
    // "Off", the player's own track and the sidecar of stream 7 make three rows.
    Tracks tracks{.audio = {}, .subtitle = {subtitle("1", "eng")}};
    TrackSheetLayout layout = TrackSheetLayout::build(texts(), state, tracks, {});
    ASSERT_EQ(layout.subtitleRows.size(), 3);
    EXPECT_EQ(layout.subtitleRows[2].kind, TrackSheetLayout::RowKind::extraSidecar);
    // The player gives the loaded file an id of its own, "2" and not 7, while its uri equals the
    // sidecar's url.
    SubtitleTrack loaded = subtitle("2", "eng");
    loaded.isExternal = true;
    loaded.uri = QStringLiteral("http://127.0.0.1/s/7.srt");
    tracks.subtitle.append(loaded);
    layout = TrackSheetLayout::build(texts(), state, tracks, {});
    // "Off", "1" and "2": if the sidecar stayed listed beside the loaded track, there would be
    // four.
    EXPECT_EQ(layout.subtitleRows.size(), 3) << "listed once, as the player's track";
    EXPECT_EQ(layout.subtitleRows[2].kind, TrackSheetLayout::RowKind::playerTrack);
}

TEST_F(TrackSheetTest, VersionAndQualityColumns)
{
    MediaVersion one;
    one.height = 1080;
    one.bitrate = 8000;
    one.parts = {MediaPart{.sizeBytes = 4000000000}, MediaPart{.sizeBytes = std::nullopt}};
    MediaVersion two;
    two.height = 720;
    struct Case
    {
        const char *what;
        QList<MediaVersion> versions;
        bool transcoding;
        QString title;
        bool versionColumn;
        bool qualityColumn;
    };
    const std::vector<Case> cases = {
            {"one version, transcoding", {one}, true, QStringLiteral("Quality"), false, true},
            {"two versions, no transcoding", {one, two}, false, QStringLiteral("Version"), true, false},
            {"two versions, transcoding", {one, two}, true, QStringLiteral("Version & Quality"), true, true},
    };
    // The title comes from a free function that takes the same two facts the columns depend on:
    // transcoding, and more than one version.
    for (const Case &c : cases) {
        VersionQualityPickerState picker;
        picker.setProperty("texts", QVariant::fromValue(test::textsOf(locale)));
        picker.setInputs({.versions = c.versions, .serverSupportsTranscoding = c.transcoding});
        EXPECT_EQ(versionQualityPickerTitle(texts(), c.transcoding, c.versions.size() > 1), c.title) << c.what;
        EXPECT_EQ(picker.showVersions(), c.versionColumn) << c.what;
        EXPECT_EQ(picker.showQuality(), c.qualityColumn) << c.what;
        // The version column needs a header of its own only beside the quality column; alone, the
        // sheet's title already names it.
        if (c.versionColumn)
            EXPECT_EQ(picker.versionHeader(), c.qualityColumn) << c.what;
    }
    // One part without a size: the source size is unknown, the bitrate carries the estimate.
    EXPECT_FALSE(versionSourceSizeBytes({one}, 0));
    EXPECT_EQ(versionSourceBitrateKbps({one}, 0), 8000);
    // An index past the one-entry list gives no value instead of reading beyond it.
    EXPECT_FALSE(versionSourceBitrateKbps({one}, 3));

    // Without transcoding only "Original" can be picked, of 11 rows.
    VersionQualityPickerState picker;
    picker.setProperty("texts", QVariant::fromValue(test::textsOf(locale)));
    picker.setInputs({.versions = {one}, .serverSupportsTranscoding = false, .durationMs = 3600000});
    const QVariantList rows = test::rowsOf(picker.qualityRows());
    ASSERT_EQ(rows.size(), 11);
    QStringList enabled;
    for (const QVariant &row : rows) {
        if (row.toMap().value(QStringLiteral("enabled")).toBool())
            enabled.append(row.toMap().value(QStringLiteral("label")).toString());
    }
    EXPECT_EQ(enabled, QStringList{QStringLiteral("Original")});
    // The size in bytes is unknown, but 8000 kbps over one hour makes 28,800,000 kilobits, about
    // 3.6 GB, so an estimate can still be shown. Its wording is left open.
    EXPECT_FALSE(rows[0].toMap().value(QStringLiteral("trailing")).toString().isEmpty());
}

TEST(SheetFrame, InitialScrollOnceAndOnlyForAnIndexAboveZero)
{
    struct Case
    {
        int index;
        double entry;
        double content;
        double viewport;
        double expected;
    };
    // The offset is index times row height, kept between 0 and content minus viewport. 12 x 48 =
    // 576 fits below 960 - 300 = 660, while 18 x 48 = 864 is cut to 660. Content of 200 in a
    // viewport of 300 cannot scroll at all.
    const Case cases[] = {{12, 48, 20 * 48, 300, 12 * 48},
                          {18, 48, 20 * 48, 300, 20 * 48 - 300},
                          {3, 48, 200, 300, 0},
                          {0, 48, 960, 300, 0}};
    for (const Case &c : cases)
        EXPECT_EQ(initialItemScrollOffset(c.index, c.entry, c.content, c.viewport), c.expected) << c.index;

    InitialItemScrollController scroller;
    scroller.maybeScrollTo(std::optional<int>(0));
    scroller.maybeScrollTo(std::nullopt);
    EXPECT_FALSE(scroller.hasScrolled()) << "0 or none leaves the first scroll for later";
    // The first index above zero uses up the one scroll, so a row that becomes known late can
    // still be brought into view.
    scroller.maybeScrollTo(std::optional<int>(3));
    EXPECT_TRUE(scroller.hasScrolled());
}

TEST(SheetFrame, ASelectionColumnRunsOneActionAndClosesOnSuccess)
{
    int closes = 0;
    SheetSelectionColumnScope column({.closeSheet = [&] { ++closes; }, .busyChanged = {}});
    Promise<void> first;
    int runs = 0;
    // Both calls below share this action, and `runs` counts how often its body starts. The
    // captures live in the closure, which stays in scope until the suspended run has ended.
    auto action = [&]() -> QCoro::Task<void> {
        ++runs;
        SharedFuture<void> done = first.future();
        co_await done;
    };
    // Runs as far as the `co_await` without being awaited, which is why the column is already busy
    // on the next line. The task is kept so that its end can be waited for.
    QCoro::Task<void> running = column.runExclusive(action);
    EXPECT_TRUE(column.busy());
    // The second call has to return at once, not queue up: `first` is still unresolved, so a call
    // that waited for it would never finish here.
    test::runTask(column.runExclusive(action));
    EXPECT_EQ(runs, 1);
    first.setValue();
    test::runTask(std::move(running));
    EXPECT_FALSE(column.busy());
    // One close for two calls: the one that was turned away does not close the sheet.
    EXPECT_EQ(closes, 1);

    // A failure re-enables the column, leaves the sheet open and is passed on.
    auto failing = []() -> QCoro::Task<void> {
        throw StateError(QStringLiteral("switch refused"));
        // Never reached, but it makes the lambda a coroutine, so the exception is kept in the task
        // and surfaces when that is awaited, not at the call.
        co_return;
    };
    EXPECT_THROW(test::runTask(column.runExclusive(failing)), StateError);
    EXPECT_FALSE(column.busy());
    EXPECT_EQ(closes, 1);
}

} // namespace
} // namespace zorvan
