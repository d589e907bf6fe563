/*
 * Checks the now playing screen's logic by calling its state object directly, with no QML drawn.
 * Playback changes and failures go in through a fake service, while platform, visibility and
 * dialog answers go in through a scripted environment; results are read from the state and from
 * the calls both fakes record. Two kinds of work are delayed: callbacks after a frame run when the
 * test calls runFrame(), and asynchronous answers and notices arrive in drainEvents(). Checks
 * placed before those calls therefore show that nothing happened too early.
 */
#include "app/music/screens/now_playing_screen.h"

#include "tests/app/focus/synthetic_key.h"
#include "tests/app/music/screens/scripted_now_playing_environment.h"
#include "tests/app/music/support/fake_music_service.h"
#include "tests/support/event_loop.h"

#include "app/utils/errors.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace zorvan;
using namespace std::chrono_literals;
using test::drainEvents;

namespace {

QString npText(const char *text)
{
    return QString::fromUtf8(text);
}

// Builds a track on server "s", whatever server the fields name. A title is made up only when none
// was given, so npTrack("t2") is called "Song t2".
MediaItem npTrack(const char *id, MediaItem::Changes fields = {})
{
    fields.serverId = npText("s");
    if (!fields.title.given())
        fields.title = QStringLiteral("Song %1").arg(QLatin1String(id));
    return MediaItem::create(MediaBackend::plex, npText(id), MediaKind::track, fields);
}

// Both conditions are tested on either side of their limit: 800 x 799 is wide but 800 x 800 is
// not, because a square is not wider than it is tall. 700 x 400 has the right shape but is too
// narrow. On TV the size plays no part.
TEST(NowPlayingLayoutChoice, WideNeedsAWindowAtLeast800WideAndWiderThanTall)
{
    struct Case
    {
        bool tv;
        QSizeF size;
        NowPlayingScreenState::Layout layout;
    };
    const Case cases[] = {
            {false, {1000, 900}, NowPlayingScreenState::Layout::wide},
            {false, {1000, 1100}, NowPlayingScreenState::Layout::portrait},
            {false, {700, 400}, NowPlayingScreenState::Layout::portrait},
            {false, {800, 799}, NowPlayingScreenState::Layout::wide},
            {false, {800, 800}, NowPlayingScreenState::Layout::portrait},
            {false, {1280, 720}, NowPlayingScreenState::Layout::wide},
            {true, {700, 400}, NowPlayingScreenState::Layout::tv},
            {true, {1920, 1080}, NowPlayingScreenState::Layout::tv},
    };
    for (const Case &c : cases)
        EXPECT_EQ(chooseNowPlayingLayout(c.tv, c.size), c.layout)
                << c.size.width() << "x" << c.size.height() << (c.tv ? " on TV" : "");
}

// Album and track list contexts, like no context at all, take the text from the track and ignore
// the context's label. An artist context uses its own label without a year. Surrounding spaces are
// trimmed in both cases, and a label that is blank after trimming counts as none.
TEST(NowPlayingPlayingFrom, NamesTheAlbumWithItsYearOrTheContextLabel)
{
    const MediaItem withYear =
            npTrack("t", {.year = 1999, .parentId = npText("al"), .parentTitle = npText("  Blue Album ")});
    const MediaItem noYear = npTrack("t", {.parentTitle = npText("Blue Album")});
    const MediaItem noAlbum = npTrack("t");
    struct Case
    {
        const char *name;
        MediaItem item;
        std::optional<MusicPlayContext> context;
        std::optional<QString> expected;
    };
    const Case cases[] = {
            {"no context: the album and its year", withYear, std::nullopt, npText("Blue Album · 1999")},
            {"album context", withYear, MusicPlayContext{npText("ignored"), MusicPlayContextKind::album},
             npText("Blue Album · 1999")},
            {"track list context", withYear, MusicPlayContext{npText("ignored"), MusicPlayContextKind::tracks},
             npText("Blue Album · 1999")},
            {"album without a year", noYear, std::nullopt, npText("Blue Album")},
            {"artist context: its label, no year", withYear,
             MusicPlayContext{npText(" Artist X "), MusicPlayContextKind::artist}, npText("Artist X")},
            {"blank artist label", withYear, MusicPlayContext{npText("   "), MusicPlayContextKind::artist},
             std::nullopt},
            {"no album title", noAlbum, std::nullopt, std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(nowPlayingPlayingFromTitle(c.item, c.context), c.expected) << c.name;
}

// Starts with a playing track that has artwork, an artist id and an album but no year. Tests
// change the service or environment and then look at the screen again.
class NowPlayingScreenTest : public ::testing::Test
{
protected:
    NowPlayingScreenTest()
    {
        service.context = MusicPlayContext{npText("Blue Album"), MusicPlayContextKind::album};
        service.setState(MusicPlaybackStatus::playing,
                         npTrack("t1",
                                 {.title = npText("First"),
                                  .parentTitle = npText("Blue Album"),
                                  .grandparentId = npText("ar1"),
                                  .thumbPath = npText("/thumb/1")}));
        env.currentService = &service;
    }

    // Built on request and not in the constructor, so a test can first change what the screen will
    // find.
    std::unique_ptr<NowPlayingScreenState> make() { return std::make_unique<NowPlayingScreenState>(env); }

    test::FakeMusicPlaybackService service;
    test::ScriptedNowPlayingEnvironment env;
};

TEST_F(NowPlayingScreenTest, ShowsTheTrackAndRunsTheTransport)
{
    auto screen = make();
    screen->setAvailableSize({1000, 900});
    EXPECT_EQ(screen->layout(), NowPlayingScreenState::Layout::wide);
    EXPECT_EQ(screen->title(), npText("First"));
    // The track has no year, so the line ends after the album title.
    EXPECT_EQ(screen->playingFromText(), npText("Playing from Blue Album"));
    EXPECT_TRUE(screen->isPlaying());
    EXPECT_TRUE(screen->hasArtwork());
    EXPECT_TRUE(screen->blurredBackground());
    EXPECT_DOUBLE_EQ(screen->backgroundOpacity(), 0.30);

    screen->togglePlayPause();
    screen->previous();
    screen->next();
    screen->toggleShuffle();
    screen->openArtist();
    screen->showQueue();
    // Transport actions go to the service, while opening the artist and the queue goes to the
    // environment, so the two records are compared separately.
    EXPECT_EQ(service.calls,
              (QStringList{npText("togglePlayPause"), npText("previous"), npText("next"), npText("toggleShuffle")}));
    EXPECT_EQ(env.calls, (QStringList{npText("openArtist(s,ar1)"), npText("queueSheet")}));

    // Space toggles (repeats too, the key-up is only consumed); on TV it is not bound.
    service.calls.clear();
    // Makes a Space key event of the given kind, for calling the handler without a window.
    const auto space = [](KeyEventKind kind) { return test::syntheticKey(Qt::Key_Space, kind); };
    EXPECT_EQ(screen->handleSpaceKey(space(KeyEventKind::down)), KeyResult::handled);
    EXPECT_EQ(screen->handleSpaceKey(space(KeyEventKind::repeat)), KeyResult::handled);
    EXPECT_EQ(screen->handleSpaceKey(space(KeyEventKind::up)), KeyResult::handled);
    EXPECT_EQ(screen->handleSpaceKey(test::syntheticKey(Qt::Key_Return)), KeyResult::ignored);
    // The flag changes under a living screen, which must ask for it again on each key and layout
    // query.
    env.tv = true;
    EXPECT_EQ(screen->handleSpaceKey(space(KeyEventKind::down)), KeyResult::ignored);
    // Only the first press and its repeat toggled; the key-up, Return and the press on TV added
    // nothing.
    EXPECT_EQ(service.calls, (QStringList{npText("togglePlayPause"), npText("togglePlayPause")}));
    EXPECT_EQ(screen->layout(), NowPlayingScreenState::Layout::tv);
    EXPECT_DOUBLE_EQ(screen->backgroundOpacity(), 0.22);
}

// Each condition is tried alone: first reduced effects with artwork present, then full effects
// with a track that has no thumbnail path.
TEST_F(NowPlayingScreenTest, WithoutArtworkOrWithReducedEffectsTheBackgroundIsPlain)
{
    auto screen = make();
    env.reduced = true;
    EXPECT_FALSE(screen->blurredBackground());
    env.reduced = false;
    service.setState(MusicPlaybackStatus::paused, npTrack("t2"));
    EXPECT_FALSE(screen->hasArtwork());
    EXPECT_FALSE(screen->blurredBackground());
}

TEST_F(NowPlayingScreenTest, TheArtistLineNeedsAnArtistIdAndAClient)
{
    auto screen = make();
    // The track still has its artist id here, so the missing server alone must stop the page from
    // opening.
    env.servers.clear();
    screen->openArtist();
    env.servers << npText("s");
    // Now the server is back but the track has no artist id. The name is still shown from the
    // original title; it just can't be opened.
    service.setState(MusicPlaybackStatus::playing, npTrack("t2", {.originalTitle = npText("Someone")}));
    EXPECT_EQ(screen->artist(), npText("Someone"));
    EXPECT_FALSE(screen->canOpenArtist());
    screen->openArtist();
    EXPECT_TRUE(env.calls.isEmpty());
}

TEST_F(NowPlayingScreenTest, RepeatCyclesOffAllOneAndItsTooltipFollows)
{
    auto screen = make();
    const std::pair<MusicRepeatMode, const char *> steps[] = {{MusicRepeatMode::off, "Repeat"},
                                                              {MusicRepeatMode::all, "Repeat all"},
                                                              {MusicRepeatMode::one, "Repeat one"}};
    // The loop sets the mode itself before each step, so every step starts from a known mode and
    // checks one tooltip and one request for the next mode.
    for (const auto &[mode, tooltip] : steps) {
        service.repeat = mode;
        EXPECT_EQ(screen->repeatTooltip(), npText(tooltip));
        screen->cycleRepeat();
    }
    // The requests are one step ahead of the loop: off asks for all, all asks for one, and one
    // asks for off.
    EXPECT_EQ(service.calls,
              (QStringList{npText("setRepeatMode(%1)").arg(int(MusicRepeatMode::all)),
                           npText("setRepeatMode(%1)").arg(int(MusicRepeatMode::one)),
                           npText("setRepeatMode(%1)").arg(int(MusicRepeatMode::off))}));
}

TEST_F(NowPlayingScreenTest, TheSleepSheetChecksTheArmedEntryAndAppliesTheChoice)
{
    auto screen = make();
    // Builds the entries afresh at each call, so it follows changes made to the service in
    // between.
    const auto checked = [&] {
        QStringList ids;
        for (const NowPlayingSleepEntry &entry : nowPlayingSleepEntries(service, env.texts()))
            if (entry.checked)
                ids << entry.id;
        return ids;
    };
    EXPECT_EQ(checked(), QStringList{npText("off")});
    service.sleepDuration = 30min;
    EXPECT_EQ(checked(), QStringList{npText("30")});
    // 45 minutes matches none of the offered lengths, so no entry is checked, not even "off",
    // because a timer is running.
    service.sleepDuration = 45min;
    EXPECT_TRUE(checked().isEmpty());
    service.sleepDuration.reset();
    service.sleepEndOfTrack = true;
    EXPECT_EQ(checked(), QStringList{npText("end_of_track")});
    service.sleepEndOfTrack = false;

    // Reached through the overflow menu's extra entry.
    screen->showOverflowMenu(nullptr);
    // The menu must have handed over the entry's callback; calling it stands for choosing that
    // entry.
    ASSERT_TRUE(env.sleepTimerEntry);
    env.sleepTimerEntry();
    ASSERT_EQ(env.sleepEntries.size(), 5);
    QStringList labels;
    for (const NowPlayingSleepEntry &entry : env.sleepEntries)
        labels << entry.id + npText("=") + entry.label;
    EXPECT_EQ(labels,
              (QStringList{npText("off=Off"), npText("15=15 minutes"), npText("30=30 minutes"), npText("60=60 minutes"),
                           npText("end_of_track=End of track")}));
    // Completes the answer the sheet is waiting for. The screen acts on it only once the event
    // loop has run.
    env.sleepChoice.setValue(std::optional<QString>(npText("15")));
    drainEvents();

    // The other answers; a dismissal and an unknown id change nothing.
    for (const auto &choice : {std::optional<QString>(npText("end_of_track")), std::optional<QString>(npText("off")),
                               std::optional<QString>(), std::optional<QString>(npText("soon"))}) {
        // Each answer completes one sheet, so the sheet is opened again for every choice.
        screen->showSleepTimerSheet();
        env.sleepChoice.setValue(choice);
        drainEvents();
    }
    // Five answers leave three calls. 15 minutes is recorded as 900000 ms; the second number is
    // the end-of-track flag, so "end_of_track" gives no duration with 1, and "off" gives no
    // duration with 0.
    EXPECT_EQ(service.calls,
              (QStringList{npText("setSleepTimer(900000,0)"), npText("setSleepTimer(none,1)"),
                           npText("setSleepTimer(none,0)")}));
    EXPECT_EQ(env.calls.first(), npText("trackMenu(s:t1)"));

    // A screen closed while the sheet is up leaves the timer alone.
    service.calls.clear();
    screen->showSleepTimerSheet();
    // Hidden after the sheet opens but before it is answered, so the screen has to check again
    // once the answer arrives, not just when it asks.
    env.shown = false;
    env.sleepChoice.setValue(std::optional<QString>(npText("60")));
    drainEvents();
    EXPECT_TRUE(service.calls.isEmpty());
}

TEST_F(NowPlayingScreenTest, LyricsAreFetchedOncePerTrackWhateverTheToggles)
{
    service.lyrics = Lyrics::fromLines({{npText("la"), 0}, {npText("li"), 1500}});
    auto screen = make();
    EXPECT_FALSE(screen->showLyrics());
    EXPECT_EQ(screen->lyricsRequest(), nullptr);
    // An odd number of toggles ends with the pane on. It was switched on three times, at toggles
    // 1, 3 and 5, yet only one fetch may be recorded.
    for (int i = 0; i < 5; ++i)
        screen->toggleLyrics();
    drainEvents();
    EXPECT_TRUE(screen->showLyrics());
    EXPECT_EQ(service.calls, QStringList{npText("fetchLyrics(s:t1)")});
    LyricsRequest *first = screen->lyricsRequest();
    ASSERT_TRUE(first);
    ASSERT_TRUE(first->lyrics().isReady());
    // Reads the result of a task already known to be ready, without waiting.
    const std::optional<Lyrics> lyrics = first->lyrics().await_resume();
    ASSERT_TRUE(lyrics);
    EXPECT_TRUE(lyrics->synced);
    EXPECT_EQ(lyrics->lines.size(), 2);

    // Another track asks once more; coming back to the first asks nothing and
    // finds the same request.
    const MediaItem firstTrack = *service.track;
    service.setState(MusicPlaybackStatus::playing, npTrack("t2"));
    LyricsRequest *second = screen->lyricsRequest();
    EXPECT_NE(second, first);
    service.setState(MusicPlaybackStatus::playing, firstTrack);
    screen->toggleLyrics();
    EXPECT_EQ(screen->lyricsRequest(), nullptr) << "no request while the pane is off";
    screen->toggleLyrics();
    drainEvents();
    // The same pointer as before shows that the request was kept through the track change and not
    // made again with equal contents.
    EXPECT_EQ(screen->lyricsRequest(), first);
    EXPECT_EQ(service.calls, (QStringList{npText("fetchLyrics(s:t1)"), npText("fetchLyrics(s:t2)")}));
    // One request for each of the two tracks, in spite of the toggles and the return to the first.
    EXPECT_EQ(screen->lyricsRequests(), 2);
}

TEST_F(NowPlayingScreenTest, ShowingLyricsWithKeysFocusesThePaneAfterTheFrame)
{
    auto screen = make();
    QSignalSpy focus(screen.get(), &NowPlayingScreenState::lyricsPaneFocusRequested);
    // Shown and hidden again, which leaves the pane off for the keyboard part.
    screen->toggleLyrics(); // pointer mode: no focus move
    screen->toggleLyrics();
    env.runFrame();
    EXPECT_EQ(focus.count(), 0);

    env.keyboard = true;
    screen->toggleLyrics();
    // Nothing may be asked for before the frame, since the pane has not been laid out yet.
    EXPECT_EQ(focus.count(), 0);
    env.runFrame();
    EXPECT_EQ(focus.count(), 1);

    // Hidden again before the frame: the focus stays.
    screen->toggleLyrics();
    screen->toggleLyrics();
    screen->toggleLyrics();
    env.runFrame();
    EXPECT_EQ(focus.count(), 1);
}

TEST_F(NowPlayingScreenTest, NoTrackClosesTheScreenOnceAfterTheFrame)
{
    auto screen = make();
    service.setState(MusicPlaybackStatus::idle, std::nullopt);
    EXPECT_FALSE(screen->hasTrack());
    // Losing the track does not close the screen at once; the pop waits for the frame.
    EXPECT_TRUE(env.calls.isEmpty());
    // A second notice before the frame must not lead to a second pop.
    service.setState(MusicPlaybackStatus::idle, std::nullopt);
    env.runFrame();
    EXPECT_EQ(env.calls, QStringList{npText("pop")});
    // Marked as shown again, so that only the screen's own memory of having closed can stop
    // another pop.
    env.shown = true;
    service.setState(MusicPlaybackStatus::idle, std::nullopt);
    env.runFrame();
    EXPECT_EQ(env.calls, QStringList{npText("pop")}) << "a second route is never popped";

    // A screen already gone by the frame pops nothing.
    test::ScriptedNowPlayingEnvironment other;
    test::FakeMusicPlaybackService empty;
    other.currentService = &empty;
    // This screen is built over a service that was never given a track, then hidden before its
    // frame callback runs.
    NowPlayingScreenState closed(other);
    other.shown = false;
    other.runFrame();
    EXPECT_TRUE(other.calls.isEmpty());
}

TEST_F(NowPlayingScreenTest, ErrorsShowSnackBarsWhileShownAndFollowTheServiceInstance)
{
    auto screen = make();
    // The failure is passed on as a notice, and the snack bar appears once events have been
    // drained.
    service.failures.notify(std::make_exception_ptr(StateError(npText("boom"))));
    drainEvents();
    ASSERT_EQ(env.snackBars.size(), 1);
    EXPECT_TRUE(env.snackBars.first().startsWith(npText("Error: "))) << env.snackBars.first().toStdString();
    EXPECT_TRUE(env.snackBars.first().contains(npText("boom")));

    test::FakeMusicPlaybackService second;
    second.setState(MusicPlaybackStatus::playing, npTrack("t9"));
    // The screen must take its track from the new service right away and move its failure listener
    // over as well.
    env.setService(&second);
    EXPECT_EQ(screen->title(), npText("Song t9"));
    service.failures.notify(std::make_exception_ptr(StateError(npText("old"))));
    second.failures.notify(std::make_exception_ptr(StateError(npText("new"))));
    drainEvents();
    // Both services report a failure but only one bar is added, from 1 to 2, and it carries the
    // new service's message.
    ASSERT_EQ(env.snackBars.size(), 2);
    EXPECT_TRUE(env.snackBars.last().contains(npText("new")));

    // A hidden screen drops the failure, so the count stays at 2.
    env.shown = false;
    second.failures.notify(std::make_exception_ptr(StateError(npText("late"))));
    drainEvents();
    EXPECT_EQ(env.snackBars.size(), 2);
}

TEST_F(NowPlayingScreenTest, TheVolumePreviewsWhileDraggedAndPersistsOnReleaseAndSteps)
{
    auto screen = make();
    service.volumeValue = 40;
    QSignalSpy volume(screen.get(), &NowPlayingScreenState::volumeChanged);
    // The second number in the recorded call tells whether the value is to be kept: 0 while
    // dragging, 1 on release and for steps.
    screen->dragVolume(30);
    screen->releaseVolume(33);
    screen->stepVolume(1);
    screen->stepVolume(-1);
    // Steps are 5 wide, as 33 to 38 and back shows. From 98 a step would reach 103, so the
    // expected 100 proves the upper limit.
    service.volumeValue = 98;
    screen->stepVolume(1);
    EXPECT_EQ(service.calls,
              (QStringList{npText("setVolume(30,0)"), npText("setVolume(33,1)"), npText("setVolume(38,1)"),
                           npText("setVolume(33,1)"), npText("setVolume(100,1)")}));
    // The signal is checked for at least one arrival, not for an exact count, so several changes
    // may share one notice.
    drainEvents();
    EXPECT_GE(volume.count(), 1);

    // Zero and a value below it share an icon, while 49 and 50 have different ones, so the upper
    // limit lies between them.
    const std::pair<double, int> icons[] = {{0, 0xE04F}, {-3, 0xE04F}, {49, 0xE04D}, {50, 0xE050}};
    for (const auto &[value, icon] : icons) {
        service.volumeValue = value;
        EXPECT_EQ(screen->volumeIcon(), icon) << value;
    }
}

} // namespace
