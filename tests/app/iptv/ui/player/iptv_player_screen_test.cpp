// The IPTV player screen's state over a recording environment and the fake
// engine: layouts, the overlay's auto-hide, clicks, keys, zapping, leaving
// full screen and the programme panel.

#include "app/iptv/ui/player/iptv_player_screen.h"
#include "tests/app/iptv/ui/player/recording_player_environment.h"

#include "app/i18n/locale_settings.h"
#include "app/iptv/core/guide/guide_copy.h"
#include "app/iptv/ui/player/iptv_channel_list_model.h"
#include "app/iptv/ui/player/iptv_timeshift_bar_state.h"
#include "app/utils/async/shared_future.h"
#include "app/utils/clock.h"
#include "tests/support/event_loop.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace zorvan {
namespace {

using test::drainEvents;
using test::RecordingPlayerEnvironment;
using test::spinUntil;

// Drives the screen state directly, without QML: a test prepares the recording environment, calls
// open(), then sends clicks, keys, wheel steps or new playback states. Results are read from the
// state's getters and from env.calls, the ordered text log of what the screen asked for. Time
// moves only through the manual clock, so limits can be tested to the millisecond. Guide answers
// arrive in later event loop turns, so those tests drain or spin before they look.
constexpr qint64 startMs = 1'767'200'000'000;

// The name comes from the id in upper case, so "a" becomes "Channel A"; the title check in the
// failed panel test relies on that form.
Channel channel(const char *id, qint64 number = 0)
{
    Channel c;
    c.playlistId = QStringLiteral("p1");
    c.id = QString::fromLatin1(id);
    c.number = number;
    c.name = QStringLiteral("Channel ") + c.id.toUpper();
    return c;
}

// Start is in minutes relative to startMs and may be negative: -30 with a length of 60 gives a
// programme that began half an hour ago and ends in half an hour.
Programme programme(const char *channelId, qint64 startOffsetMin, qint64 lengthMin, const char *title)
{
    Programme p;
    p.playlistId = QStringLiteral("p1");
    p.channelId = QString::fromLatin1(channelId);
    p.startMs = startMs + startOffsetMin * 60'000;
    p.endMs = p.startMs + lengthMin * 60'000;
    p.title = QString::fromUtf8(title);
    return p;
}

// Fields not set here keep their defaults, so publishing this value also ends a pause or clears an
// error from an earlier state.
IptvPlayerPlayback playing(const Channel &c)
{
    IptvPlayerPlayback p;
    p.channel = c;
    p.status = IptvPlayerStatus::playing;
    return p;
}

class IptvPlayerScreenTest : public ::testing::Test
{
protected:
    ManualClock clock{startMs};
    ScopedClock scoped{clock};
    RecordingPlayerEnvironment env;
    std::unique_ptr<IptvPlayerScreenState> screen;

    void SetUp() override
    {
        env.list = {channel("a", 1), channel("b", 2), channel("c", 3)};
        env.state = playing(env.list.at(1));
    }
    void TearDown() override
    {
        // The fake engine answers in later turns: they run while it lives.
        screen.reset();
        drainEvents();
    }
    // Builds a screen with its size set before the environment is attached, lets queued work run,
    // and then empties the call log. Tests therefore see only the calls they cause themselves.
    // Called again in a loop, it replaces the previous screen, and whatever that one logs while
    // being destroyed is cleared too.
    void open(double width = 1280)
    {
        screen = std::make_unique<IptvPlayerScreenState>();
        screen->setWidth(width);
        screen->setHeight(720);
        env.screen = screen.get();
        screen->setEnvironment(&env);
        drainEvents();
        env.calls.clear();
    }
    // Sends one event, not a whole key stroke; a test that needs the release sends it separately
    // with kind up. A physical code of 0 stands for a key given by its logical code alone.
    KeyResult press(int key, KeyEventKind kind = KeyEventKind::down, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
                    quint32 physical = 0)
    {
        return screen->handleKey(
                AppKeyEvent{.kind = kind, .logicalKey = key, .physicalKey = physical, .modifiers = modifiers});
    }
    // Recognises the panel's requests by their text. "programmes(p1:[b] x..y)" counts because it
    // has a range and one channel; a request without ".." or one for the whole list "[a,b,c]" does
    // not. The last filter depends on the three channels set in SetUp().
    int screenProgrammeRequests() const
    {
        // The panel asks two hours back and six ahead; the now-playing tracker asks for an instant.
        int count = 0;
        for (const QString &request : env.engine->requests)
            if (request.startsWith(QStringLiteral("programmes(")) && request.contains(QStringLiteral(".."))
                && !request.contains(QStringLiteral("[a,b,c]")))
                ++count;
        return count;
    }
};

TEST_F(IptvPlayerScreenTest, StartAndEndTalkToTheSessionAndTheDesktopHost)
{
    // Built by hand because open() clears the log, and the calls made on attaching are what is
    // checked here.
    screen = std::make_unique<IptvPlayerScreenState>();
    env.screen = screen.get();
    screen->setEnvironment(&env);
    EXPECT_EQ(env.calls, (QStringList{QStringLiteral("attach"), QStringLiteral("openScope")}));
    EXPECT_TRUE(screen->overlayVisible());
    env.calls.clear();
    // Destroying the screen is what ends the session: detach comes first and closeScope second,
    // the same order as on the way in.
    screen.reset();
    EXPECT_EQ(env.calls, (QStringList{QStringLiteral("detach"), QStringLiteral("closeScope")}));
}

TEST_F(IptvPlayerScreenTest, LayoutFollowsTheWidthAndTheWindowsFullScreen)
{
    open(900);
    EXPECT_EQ(screen->layout(), IptvPlayerLayout::sideBySide);
    QSignalSpy changed(screen.get(), &IptvPlayerScreenState::layoutChanged);
    screen->setWidth(899);
    EXPECT_EQ(screen->layout(), IptvPlayerLayout::upright);
    env.windowReports(true);
    EXPECT_EQ(screen->layout(), IptvPlayerLayout::fullscreen);
    // Full screen outranks the width, so this change leaves the layout as it is. The new width
    // counts only once full screen ends, which is why the layout then becomes side by side and not
    // upright.
    screen->setWidth(1920);
    EXPECT_EQ(screen->layout(), IptvPlayerLayout::fullscreen);
    env.windowReports(false);
    EXPECT_EQ(screen->layout(), IptvPlayerLayout::sideBySide);
    // One signal for each real change: to upright, to full screen and to side by side. Widening to
    // 1920 in full screen adds none.
    EXPECT_EQ(changed.size(), 3);
}

TEST_F(IptvPlayerScreenTest, OverlayHidesAfterThreeSecondsOnlyInSteadyPlayback)
{
    struct Case
    {
        const char *name;
        IptvPlayerStatus status;
        bool paused;
        bool scrubbing;
        bool hidden;
    };
    const Case cases[] = {
            {"playing", IptvPlayerStatus::playing, false, false, true},
            {"loading", IptvPlayerStatus::loading, false, false, false},
            {"reconnecting", IptvPlayerStatus::reconnecting, false, false, false},
            {"failed", IptvPlayerStatus::failed, false, false, false},
            {"paused", IptvPlayerStatus::playing, true, false, false},
            {"scrubbing", IptvPlayerStatus::playing, false, true, false},
    };
    for (const Case &c : cases) {
        // Set before open(), so the screen already finds this state when it attaches and the three
        // seconds run under it.
        env.state.status = c.status;
        env.state.paused = c.paused;
        open();
        if (c.scrubbing) {
            screen->timeshiftBar()->setTimeshift(10, false, 60);
            // The drag is never ended, so it is still under way when the timer fires at 3000 ms.
            screen->timeshiftBar()->dragStarted();
        }
        clock.advance(2999);
        EXPECT_TRUE(screen->overlayVisible()) << c.name;
        // Completes exactly 3000 ms; one millisecond earlier the overlay must still be there in
        // every case.
        clock.advance(1);
        EXPECT_EQ(screen->overlayVisible(), !c.hidden) << c.name;
        // A timer that found the overlay needed does not come back by itself.
        env.publish(playing(env.list.at(1)));
        clock.advance(10'000);
        // It holds in both directions: an overlay that was kept stays up after playback turns
        // steady, and a hidden one is not brought back by a newly published state.
        EXPECT_EQ(screen->overlayVisible(), !c.hidden) << c.name;
    }
}

TEST_F(IptvPlayerScreenTest, ClicksUnder300MsApartToggleFullScreen)
{
    struct Case
    {
        qint64 gapMs;
        bool fullscreen;
        bool overlay;
    };
    // The limit is exclusive. At 299 ms the second click completes a pair and switches to full
    // screen; at 300 ms it counts as a new first click and merely shows the overlay again.
    const Case cases[] = {{299, true, true}, {300, false, true}};
    for (const Case &c : cases) {
        // The environment outlives each round and the first case leaves it in full screen, so both
        // flags are reset before the next screen is opened.
        env.fullscreen = env.owns = false;
        open();
        screen->videoTapped(); // hides the overlay
        EXPECT_FALSE(screen->overlayVisible());
        clock.advance(c.gapMs);
        screen->videoTapped();
        EXPECT_EQ(env.fullscreen, c.fullscreen) << c.gapMs;
        EXPECT_EQ(screen->overlayVisible(), c.overlay) << c.gapMs;
        // A third click pairs with the second only when that was a first click.
        clock.advance(100);
        // After a gap of 299 the pair is used up, so this click starts a new one and full screen
        // stays. After a gap of 300 it follows the second click by 100 ms, forms a pair with it
        // and enters full screen.
        screen->videoTapped();
        EXPECT_TRUE(env.fullscreen) << c.gapMs;
    }
}

TEST_F(IptvPlayerScreenTest, BackInThePlayersFullScreenOnlyLeavesIt)
{
    open();
    // F11 acts on key down, unlike the back key below, so no release is needed.
    press(Qt::Key_F11);
    ASSERT_TRUE(env.fullscreen);
    env.calls.clear();
    // A back key acts on its key-up; the down and repeats are consumed.
    EXPECT_EQ(press(Qt::Key_Escape), KeyResult::handled);
    EXPECT_EQ(press(Qt::Key_Escape, KeyEventKind::repeat), KeyResult::handled);
    EXPECT_TRUE(env.calls.isEmpty());
    EXPECT_EQ(press(Qt::Key_Escape, KeyEventKind::up), KeyResult::handled);
    // The whole log is compared, so this also shows that the first Back did not close the screen.
    EXPECT_EQ(env.calls, QStringList{QStringLiteral("setFullscreen(false)")});
    EXPECT_EQ(screen->layout(), IptvPlayerLayout::sideBySide);
    env.calls.clear();
    // The window is no longer in full screen, so the same key now closes the player.
    press(Qt::Key_Escape);
    press(Qt::Key_Escape, KeyEventKind::up);
    EXPECT_EQ(env.calls, QStringList{QStringLiteral("close")});

    // A full screen the player does not own: back closes at once.
    env.fullscreen = true;
    // The flag that decides: full screen is on, but without ownership the player must not switch
    // it off, so no setFullscreen(false) may appear in the log.
    env.owns = false;
    env.calls.clear();
    press(Qt::Key_Escape);
    press(Qt::Key_Escape, KeyEventKind::up);
    EXPECT_EQ(env.calls, QStringList{QStringLiteral("close")});

    // The overlay's Back leaves full screen and the screen together.
    env.owns = true;
    env.calls.clear();
    // Unlike the Escape key, which takes two strokes from the player's own full screen, this does
    // both in one call, with full screen left before the screen closes.
    screen->close();
    EXPECT_EQ(env.calls, (QStringList{QStringLiteral("setFullscreen(false)"), QStringLiteral("close")}));
}

TEST_F(IptvPlayerScreenTest, ZappingMovesOneChannelPerPressAndStopsAtTheEnds)
{
    struct Case
    {
        const char *name;
        int current; // -1: a channel that is not in the list
        int key;
        QStringList calls;
    };
    const Case cases[] = {
            {"next", 1, Qt::Key_PageDown, {QStringLiteral("play(c of 3)")}},
            {"previous", 1, Qt::Key_PageUp, {QStringLiteral("play(a of 3)")}},
            {"past the last", 2, Qt::Key_PageDown, {}},
            {"before the first", 0, Qt::Key_PageUp, {}},
            {"not in the list", -1, Qt::Key_PageDown, {}},
    };
    for (const Case &c : cases) {
        // Channel z has the same playlist but an id missing from env.list, so there is no position
        // to step from and no neighbour to play.
        env.state = playing(c.current >= 0 ? env.list.at(c.current) : channel("z"));
        open();
        // Held: one down, repeats, one up.
        EXPECT_EQ(press(c.key), KeyResult::handled) << c.name;
        // Repeats are consumed without zapping, so holding the key cannot run through the list.
        EXPECT_EQ(press(c.key, KeyEventKind::repeat), KeyResult::handled) << c.name;
        EXPECT_EQ(press(c.key, KeyEventKind::repeat), KeyResult::handled) << c.name;
        EXPECT_EQ(press(c.key, KeyEventKind::up), KeyResult::ignored) << c.name;
        // All four events together give at most one play call. At either end of the list the key
        // still counts as handled, but nothing is played and the list does not wrap round.
        EXPECT_EQ(env.calls, c.calls) << c.name;
    }
}

TEST_F(IptvPlayerScreenTest, KeysPerformTheirActionsAndShowTheOverlay)
{
    struct Case
    {
        const char *name;
        int key;
        bool paused;
        bool volume;
        QStringList calls;
    };
    // An empty call list still means handled: a media key that asks for the state already in force
    // sends nothing, and neither does a volume key while no volume is ready. Play and pause are
    // separate keys, yet the one call they can cause is togglePause, so the screen must compare
    // with the paused state first.
    const Case cases[] = {
            {"space", Qt::Key_Space, false, false, {QStringLiteral("togglePause")}},
            {"play while playing", Qt::Key_MediaPlay, false, false, {}},
            {"play while paused", Qt::Key_MediaPlay, true, false, {QStringLiteral("togglePause")}},
            {"pause while paused", Qt::Key_MediaPause, true, false, {}},
            {"left", Qt::Key_Left, false, false, {QStringLiteral("skip(-10)")}},
            {"right", Qt::Key_Right, false, false, {QStringLiteral("skip(10)")}},
            {"up without a volume", Qt::Key_Up, false, false, {}},
            {"up", Qt::Key_Up, false, true, {QStringLiteral("adjustVolume(10)")}},
            {"down", Qt::Key_Down, false, true, {QStringLiteral("adjustVolume(-10)")}},
            {"mute", Qt::Key_M, false, true, {QStringLiteral("toggleMute")}},
            {"captions", Qt::Key_V, false, false, {QStringLiteral("setCaptions(true)")}},
            {"live", Qt::Key_L, false, false, {QStringLiteral("goLive")}},
            {"enter", Qt::Key_Return, false, false, {}},
    };
    // Letters, arrows and space are sent with their position on the keyboard as well as their
    // logical key. Media keys and Return are absent from the map and go out with physical code 0.
    const std::map<int, quint32> physical{
            {Qt::Key_Space, PhysicalKey::space().usbHidUsage},
            {Qt::Key_Left, PhysicalKey::arrowLeft().usbHidUsage},
            {Qt::Key_Right, PhysicalKey::arrowRight().usbHidUsage},
            {Qt::Key_Up, PhysicalKey::arrowUp().usbHidUsage},
            {Qt::Key_Down, PhysicalKey::arrowDown().usbHidUsage},
            {Qt::Key_M, PhysicalKey::letter('m').usbHidUsage},
            {Qt::Key_V, PhysicalKey::letter('v').usbHidUsage},
            {Qt::Key_L, PhysicalKey::letter('l').usbHidUsage},
    };
    for (const Case &c : cases) {
        env.state.paused = c.paused;
        env.volumeReady = c.volume;
        open();
        // Starts from a hidden overlay, otherwise the visibility check at the end would pass
        // without the key having done anything.
        screen->videoTapped(); // the overlay hidden
        clock.advance(1000); // not a double click later
        env.calls.clear();
        const auto found = physical.find(c.key);
        EXPECT_EQ(press(c.key, KeyEventKind::down, Qt::NoModifier, found != physical.end() ? found->second : 0),
                  KeyResult::handled)
                << c.name;
        EXPECT_EQ(env.calls, c.calls) << c.name;
        // Applies to the rows without a call too: Return, for example, does nothing but bring the
        // overlay back.
        EXPECT_TRUE(screen->overlayVisible()) << c.name;
    }
    // A key of nothing is offered further on.
    EXPECT_EQ(press(Qt::Key_Q, KeyEventKind::down, Qt::NoModifier, PhysicalKey::letter('q').usbHidUsage),
              KeyResult::ignored);
}

TEST_F(IptvPlayerScreenTest, TheWheelSetsTheVolumeFiveStepsPerHundredPixels)
{
    env.volumeReady = true;
    open();
    // Negative pixels make it louder. At five steps per 100 pixels, -100 gives +5 and the 40 that
    // follows gives -2.
    screen->wheel(-100);
    screen->wheel(40);
    env.volumeReady = false;
    // Without a volume the wheel is ignored, so the log below holds two entries for three wheel
    // events.
    screen->wheel(-100);
    EXPECT_EQ(env.calls, (QStringList{QStringLiteral("adjustVolume(5)"), QStringLiteral("adjustVolume(-2)")}));
}

TEST_F(IptvPlayerScreenTest, TheProgrammePanelShowsTheCurrentAndNextProgrammes)
{
    // News runs from 30 minutes before now to 30 after and Film follows directly. Sport is also on
    // now, but on channel c, so it must not reach the panel of channel b.
    env.engine->programmeList = {programme("b", -30, 60, "News"), programme("b", 30, 30, "Film"),
                                 programme("c", -10, 60, "Sport")};
    open();
    ASSERT_TRUE(spinUntil([&] { return screen->programme()->hasCurrent(); }));
    EXPECT_EQ(screen->programme()->currentTitle(), QStringLiteral("News"));
    const i18n::LocaleSettings locale;
    const i18n::Translations &texts = locale.currentTranslations();
    // The expected text is built with the same formatter and the screen's own 24-hour setting, so
    // the check does not depend on how the machine shows time.
    EXPECT_EQ(screen->programme()->timingLine(),
              GuideCopy::heroTiming(texts, env.engine->programmeList.at(0), startMs, screen->use24Hour()));
    // 30 of 60 minutes have passed.
    EXPECT_DOUBLE_EQ(screen->programme()->progress(), 0.5);
    // Checks just the beginning and the end of the line; what stands between "Next " and the title
    // is left open.
    EXPECT_TRUE(screen->programme()->nextLine().startsWith(QStringLiteral("Next ")))
            << screen->programme()->nextLine().toStdString();
    EXPECT_TRUE(screen->programme()->nextLine().endsWith(QStringLiteral(" · Film")))
            << screen->programme()->nextLine().toStdString();
    EXPECT_EQ(screenProgrammeRequests(), 1);
    // The range is counted from startMs in milliseconds: 7'200'000 is two hours back and
    // 21'600'000 is six hours ahead.
    EXPECT_TRUE(env.engine->requests.contains(
            QStringLiteral("programmes(p1:[b] %1..%2)").arg(startMs - 7'200'000).arg(startMs + 21'600'000)));

    // The same channel asks nothing more until the minute's refresh.
    env.publish(playing(env.list.at(1)));
    drainEvents();
    // Still one: publishing the same channel again must not cause another request, even after the
    // queued work has run.
    EXPECT_EQ(screenProgrammeRequests(), 1);
    clock.advance(60'000);
    ASSERT_TRUE(spinUntil([&] { return screenProgrammeRequests() == 2; }));
}

TEST_F(IptvPlayerScreenTest, AnAnswerForTheChannelBeforeAZapIsDropped)
{
    env.engine->programmeList = {programme("b", -30, 60, "News"), programme("c", -10, 60, "Sport")};
    std::vector<Promise<void>> held;
    // Makes each request whose text begins with "programmes" wait on a promise of its own, so the
    // test decides when answers come. Other requests return at once and are answered as usual.
    env.engine->beforeAnswer = [&](const QString &request) -> QCoro::Task<void> {
        if (!request.startsWith(QStringLiteral("programmes")))
            co_return;
        held.emplace_back();
        // Kept as a local copy across the wait, because a later request may grow the vector and
        // move the promises to new memory.
        const SharedFuture<void> release = held.back().future();
        co_await release;
    };
    open();
    // The zap must come while a request is already waiting; published earlier, it would leave no
    // old answer to drop.
    ASSERT_TRUE(spinUntil([&] { return !held.empty(); }));
    env.publish(playing(env.list.at(2)));
    // The panel is emptied at the moment of the zap and does not keep News while the new request
    // is pending.
    EXPECT_EQ(screen->programme()->currentTitle(), QStringLiteral("No guide information"));
    // The request for the new channel goes out although the old one has not been answered yet.
    ASSERT_TRUE(spinUntil([&] { return screenProgrammeRequests() == 2; }));
    held.front().setValue(); // channel b's answer, now stale
    drainEvents();
    EXPECT_FALSE(screen->programme()->hasCurrent());
    // Releases everything still waiting, so the panel's request for channel c gets its answer
    // whatever its place in the list.
    for (Promise<void> &answer : held)
        answer.setValue();
    ASSERT_TRUE(spinUntil([&] { return screen->programme()->hasCurrent(); }));
    EXPECT_EQ(screen->programme()->currentTitle(), QStringLiteral("Sport"));
}

TEST_F(IptvPlayerScreenTest, WithoutAChannelNoProgrammesAreAsked)
{
    // A default state has no channel, even though the environment's channel list is still filled.
    env.state = {};
    env.state.status = IptvPlayerStatus::loading;
    open();
    drainEvents();
    EXPECT_EQ(screenProgrammeRequests(), 0);
    EXPECT_EQ(screen->programme()->currentTitle(), QStringLiteral("No guide information"));
    EXPECT_FALSE(screen->hasChannel());
}

TEST_F(IptvPlayerScreenTest, TheFailedPanelShowsTheErrorOrTheFixedText)
{
    open();
    IptvPlayerPlayback failed = playing(env.list.at(0));
    failed.status = IptvPlayerStatus::failed;
    env.publish(failed);
    EXPECT_EQ(screen->status(), IptvPlayerScreenState::Status::failed);
    // With the error left empty the fixed sentence is shown; an error text set below replaces it
    // entirely instead of being added to it.
    EXPECT_EQ(screen->failureText(),
              QStringLiteral("This channel isn't playing right now. Check your connection, or try another channel."));
    // The title is the channel number, two spaces and the name, and it stays available after
    // playback has failed.
    EXPECT_EQ(screen->channelTitle(), QStringLiteral("1  Channel A"));
    failed.error = QStringLiteral("This channel's address isn't supported");
    env.publish(failed);
    EXPECT_EQ(screen->failureText(), QStringLiteral("This channel's address isn't supported"));
    screen->retry();
    EXPECT_EQ(env.calls, QStringList{QStringLiteral("retry")});
}

TEST_F(IptvPlayerScreenTest, TheChannelSheetHoldsTheOverlayAndTunesItsChoice)
{
    open();
    screen->showChannelSheet();
    EXPECT_TRUE(screen->channelSheetOpen());
    // More than three times the usual limit; the open sheet keeps the overlay up just as a pause
    // does.
    clock.advance(10'000);
    EXPECT_TRUE(screen->overlayVisible());
    // Closing with an index plays that entry, here 0 for channel a. The recording environment logs
    // the call without moving playback, so channel b at index 1 is still the marked one at the
    // end.
    screen->channelSheetClosed(0);
    EXPECT_FALSE(screen->channelSheetOpen());
    EXPECT_EQ(env.calls, QStringList{QStringLiteral("play(a of 3)")});
    // Closing the sheet starts a fresh three seconds; without that the overlay would stay, since
    // the time spent with the sheet open hid nothing.
    clock.advance(3000);
    EXPECT_FALSE(screen->overlayVisible());
    // The list marks the playing channel.
    EXPECT_TRUE(screen->channels()->index(1).data(IptvChannelListModel::CurrentRole).toBool());
}

} // namespace
} // namespace zorvan
