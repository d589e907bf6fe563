/*
 * Covers the ways the controls turn input into seeks: held arrows, key bursts, chapter jumps,
 * timeline drags and clicks, plus play/pause and the long-press speed-up. Relative steps gather in
 * an accumulator and land as one seek at key up, on an explicit flush or after a quiet time, while
 * the feedback shows the running sum. Drags are throttled and report the final position alone. The
 * fake clock decides every timer, and the fixture records seeks and reported seeks separately, so
 * a seek that must stay unreported can be told apart.
 */
#include "tests/app/video_controls/video_controls_fixture.h"

#include "app/services/playback/seek_accumulators.h"

using namespace zorvan;
using namespace zorvan::test;
using namespace std::chrono_literals;

namespace {

// The chrome starts hidden, which lets the tests see whether an action brings it up.
class ControlsSeekingTest : public VideoControlsFixture
{
public:
    ControlsSeekingTest() : VideoControlsFixture(playingWithChromeHidden) {}

    // D-pad mode: the navigation setting on, the chrome hidden.
    void mountInDpadMode()
    {
        write(SettingsService::videoPlayerNavigationEnabled, true);
        player.setPosition(0ms);
        mount();
        // These assertions check the premise that arrow keys reach the surface and no button. A
        // failing one leaves this helper but not the test that called it.
        ASSERT_FALSE(chrome->controlsVisible());
        ASSERT_EQ(focusedName(), QString()) << "the surface item has no name";
        ASSERT_TRUE(controls->focusNode()->hasPrimaryFocus());
    }
    // Leaves the key down. The caller ends the burst with a key up or with another key.
    void holdRight(int repeats)
    {
        key(Qt::Key_Right, KeyEventKind::down);
        for (int i = 0; i < repeats; ++i)
            key(Qt::Key_Right, KeyEventKind::repeat);
    }
};

TEST_F(ControlsSeekingTest, AHeldArrowSeeksOnceAtKeyUpWithGrowingSteps)
{
    mountInDpadMode();
    holdRight(12);
    EXPECT_TRUE(seeks.empty()) << "nothing lands while the key is held";
    // Steps grow with the repeats: one press of 10 s, five repeats of 15 s and seven of 30 s make
    // 295 s.
    EXPECT_EQ(controls->seeking()->hiddenSeek()->pendingTarget(), 295s);
    EXPECT_TRUE(controls->skipFeedback()->visible());
    EXPECT_TRUE(controls->skipFeedback()->forward());
    EXPECT_EQ(controls->skipFeedback()->seconds(), 295);

    key(Qt::Key_Right, KeyEventKind::up);
    // Key up commits the gathered target from position 0 as a single seek, which is reported once.
    EXPECT_EQ(seeks, (std::vector<PlayerDuration>{4min + 55s}));
    EXPECT_EQ(seeksCompleted, (std::vector<PlayerDuration>{4min + 55s}));
    clock.advance(2000);
    EXPECT_EQ(seeks.size(), 1u) << "the accumulator's own commit finds nothing left";
}

TEST_F(ControlsSeekingTest, ArrowUpDuringABurstCommitsItAndShowsTheChromeWithPlayPauseFocused)
{
    mountInDpadMode();
    holdRight(2); // 10 s + 15 s + 15 s
    key(Qt::Key_Up, KeyEventKind::down);
    // The burst is committed before the chrome takes the focus, so the 40 s are not lost with the
    // key up that never comes.
    EXPECT_EQ(seeks, (std::vector<PlayerDuration>{40s}));
    EXPECT_TRUE(chrome->controlsVisible());
    frame(2);
    EXPECT_EQ(focusedName(), QStringLiteral("playPause"));
}

TEST_F(ControlsSeekingTest, TheSmallStepSetsTheBaseWithinHalfASecondAndTwoMinutes)
{
    struct Case
    {
        qint64 seekTimeSmall;
        int repeats;
        PlayerDuration lastStep;
    };
    // The step stays within 500 ms and 120 s. A setting of 0 gives 500 ms, with or without
    // repeats. 30 s has tripled to 90 s by the sixth repeat and later meets the cap, while 10 s at
    // the 31st repeat reaches 100 s and stays below it.
    const Case cases[] = {{0, 0, 500ms}, {0, 3, 500ms}, {30, 6, 90s}, {30, 30, 120s}, {30, 31, 120s}, {10, 31, 100s}};
    write(SettingsService::videoPlayerNavigationEnabled, true);
    mount();
    for (const Case &c : cases) {
        write(SettingsService::seekTimeSmall, c.seekTimeSmall);
        // Without repeats the first step is measured from the player's position; the loop then
        // replaces this with the target just before the last repeat, so the difference is one step
        // and not the sum.
        PlayerDuration before = player.state().position;
        controls->seeking()->hiddenDirectionalSeek(true, false);
        for (int i = 0; i < c.repeats; ++i) {
            before = controls->seeking()->hiddenSeek()->pendingTarget().value();
            controls->seeking()->hiddenDirectionalSeek(true, true);
        }
        EXPECT_EQ(controls->seeking()->hiddenSeek()->pendingTarget().value() - before, c.lastStep)
                << c.seekTimeSmall << " s, " << c.repeats << " repeats";
        controls->seeking()->flushHiddenDirectionalSeek();
        clock.advance(11000); // the committed target is reached and forgotten
        // Each burst begins at 0. The longest adds at most 30 s and 31 times 120 s, about 62
        // minutes, which stays clear of the clamp at the 2 h duration.
        player.setPosition(0ms);
    }
}

TEST_F(ControlsSeekingTest, FeedbackAddsUpInOneDirectionAndRestartsInTheOther)
{
    mount();
    controls->seeking()->keyboardSeekBy(10);
    controls->seeking()->keyboardSeekBy(10);
    EXPECT_TRUE(controls->skipFeedback()->forward());
    EXPECT_EQ(controls->skipFeedback()->seconds(), 20);
    // Turning round restarts the displayed sum at 10 but not the seek: 10 + 10 - 10 leaves a
    // target of 10 s, as the last check shows.
    controls->seeking()->keyboardSeekBy(-10);
    EXPECT_FALSE(controls->skipFeedback()->forward());
    EXPECT_EQ(controls->skipFeedback()->seconds(), 10);

    clock.advance(1199);
    EXPECT_EQ(controls->skipFeedback()->opacity(), 1.0);
    // 1200 ms of hold are followed by 300 ms of fading. The feedback counts as visible until the
    // fade is over, and then its sum is cleared.
    clock.advance(1);
    EXPECT_EQ(controls->skipFeedback()->opacity(), 0.0) << "fading after the 1.2 s hold";
    EXPECT_TRUE(controls->skipFeedback()->visible());
    clock.advance(300);
    EXPECT_FALSE(controls->skipFeedback()->visible());
    EXPECT_EQ(controls->skipFeedback()->seconds(), 0);

    controls->seeking()->keyboardSeekBy(0);
    EXPECT_FALSE(controls->skipFeedback()->visible()) << "a zero offset shows nothing";
    clock.advance(1000);
    EXPECT_EQ(seeks, (std::vector<PlayerDuration>{10s})) << "one seek for the burst";
}

TEST_F(ControlsSeekingTest, LiveSeeksMoveWholeSecondsWithinFiveMinutes)
{
    isLive = true;
    mount();
    // A live seek moves at least one whole second, so 400 ms becomes 1 rather than 0.
    controls->seeking()->seekByWithFeedback(400ms);
    EXPECT_EQ(controls->skipFeedback()->seconds(), 1);
    controls->seeking()->seekByWithFeedback(-1000s);
    EXPECT_EQ(controls->skipFeedback()->seconds(), 300);
    EXPECT_FALSE(controls->skipFeedback()->forward());
    // Live offsets go out one by one through their own callback, without being gathered. -1000 s
    // is limited to -300.
    EXPECT_EQ(liveSeeks, (std::vector<int>{1, -300}));
    EXPECT_TRUE(seeks.empty());
}

TEST_F(ControlsSeekingTest, WithoutPermissionOrLengthNothingMoves)
{
    canControlPlayback = false;
    mount();
    controls->seeking()->keyboardSeekBy(10);
    controls->seeking()->hiddenDirectionalSeek(true, false);
    EXPECT_FALSE(controls->skipFeedback()->visible());

    // Permission is given back first, so that the zero duration alone blocks the next seek. The
    // changed flag reaches the controls with setInputs.
    canControlPlayback = true;
    player.setDuration(0ms);
    controls->setInputs(inputs());
    controls->seeking()->keyboardSeekBy(10);
    EXPECT_FALSE(controls->skipFeedback()->visible()) << "no relative seek on a medium of unknown length";
    clock.advance(1000);
    EXPECT_TRUE(seeks.empty());
}

// A chapter has a start but no end here, so the jumps are decided by start times.
MediaChapter seekChapter(int id, qint64 startMs, const char *title)
{
    return MediaChapter{.id = id, .startTimeOffset = startMs, .title = QString::fromLatin1(title)};
}

TEST_F(ControlsSeekingTest, ChapterKeysJumpAndAnnounceTheChapter)
{
    mount();
    controls->applyPlaybackExtras(
            {seekChapter(1, 0, "Opening"), seekChapter(2, 60000, "   "), seekChapter(3, 120000, " Finale ")}, {});
    struct Case
    {
        PlayerDuration position;
        bool forward;
        std::optional<PlayerDuration> seek;
        QString toast;
    };
    // Going back depends on how far into the chapter playback is: 2.5 s into the third it goes to
    // the one before, 3.5 s in it restarts the third. At 2 s there is no earlier chapter, so it
    // returns to 0 with the general text, and at 400 ms it does nothing. A title is trimmed before
    // use, and a blank one gives way to the general text.
    const Case cases[] = {
            {122500ms, false, 60s, "Previous chapter"}, // chapter 2's title is blank
            {123500ms, false, 120s, "Finale"},
            {2s, false, 0s, "Previous chapter"},
            {400ms, false, std::nullopt, ""},
            {30s, true, 60s, "Next chapter"},
            {121s, true, std::nullopt, ""}, // past the last chapter's start
    };
    for (const Case &c : cases) {
        seeks.clear();
        // An earlier notice may still be showing, so silence is proved by an unchanged sequence
        // number and not by an empty text.
        const int toastsBefore = toasts.sequence();
        player.setPosition(c.position);
        controls->seeking()->seekToChapterWithFeedback(c.forward);
        EXPECT_EQ(seeks.empty() ? std::nullopt : std::optional(seeks.front()), c.seek) << c.position.count();
        if (c.toast.isEmpty()) {
            EXPECT_EQ(toasts.sequence(), toastsBefore) << "no notice at " << c.position.count();
        } else {
            EXPECT_EQ(toasts.text(), c.toast) << c.position.count();
            EXPECT_EQ(toasts.icon(), c.forward ? 0xE044 : 0xE045);
        }
    }
    // Four of the six cases seek: to 60 s, 120 s, 0 s and 60 s again.
    EXPECT_EQ(seeksCompleted.size(), 4u) << "chapter jumps are reported";
}

TEST_F(ControlsSeekingTest, WithoutChaptersTheChapterKeysStepBySmallSteps)
{
    mount();
    player.setPosition(60s);
    controls->seeking()->seekToChapterWithFeedback(false);
    EXPECT_EQ(controls->skipFeedback()->seconds(), 10);
    // The fallback goes through the same gathering as the arrow keys, so the seek from 60 s to 50
    // s goes out after a quiet time.
    clock.advance(800);
    EXPECT_EQ(seeks, (std::vector<PlayerDuration>{50s}));
    EXPECT_FALSE(toasts.hasToast());

    // This forward step builds on the 50 s just sought: 50 + 10 gives 60, where the old position
    // would have given 70.
    runTask(controls->seeking()->seekToChapter(true));
    EXPECT_EQ(seeks.back(), 60s) << "the chapter button steps forward by 10 s";
}

TEST_F(ControlsSeekingTest, ADragSeeksAtMostEvery200MsAndReportsTheFinalPositionOnce)
{
    mount();
    // The scrub hold brings up the chrome and must be released after the drag, or the chrome would
    // stay held.
    controls->seeking()->holdTimelineScrub();
    EXPECT_TRUE(chrome->controlsVisible());
    controls->seeking()->throttledSeek(10s);
    clock.advance(50);
    controls->seeking()->throttledSeek(20s);
    clock.advance(50);
    controls->seeking()->throttledSeek(30s);
    EXPECT_EQ(seeks, (std::vector<PlayerDuration>{10s})) << "the first position goes out at once";
    // The 200 ms window that opened with 10 s closes here. 20 s was replaced by 30 s while waiting
    // and is never sent.
    clock.advance(100);
    EXPECT_EQ(seeks, (std::vector<PlayerDuration>{10s, 30s})) << "the latest at the end of the window";
    EXPECT_TRUE(seeksCompleted.empty()) << "intermediate seeks are not reported";

    // The final position equals the last one sent, so it is reported without a second seek.
    controls->seeking()->finalizeSeek(30s);
    controls->seeking()->releaseTimelineScrub();
    EXPECT_EQ(seeks.size(), 2u) << "the drag ended where the last throttled seek went";
    EXPECT_EQ(seeksCompleted, (std::vector<PlayerDuration>{30s}));
    EXPECT_FALSE(chrome->isHeld(PlayerChromeHold::scrub));

    // A new drag starts with an open window: 40 s goes out at once although the last drag's seek
    // has only just left, and 50 s waits.
    controls->seeking()->throttledSeek(40s);
    controls->seeking()->throttledSeek(50s);
    controls->seeking()->finalizeSeek(45s);
    clock.advance(400);
    EXPECT_EQ(seeks, (std::vector<PlayerDuration>{10s, 30s, 40s, 45s})) << "the waiting 50 s is dropped";
    EXPECT_EQ(seeksCompleted, (std::vector<PlayerDuration>{30s, 45s}));
}

TEST_F(ControlsSeekingTest, TheReportOfADuplicateFinalSeekWaitsForTheSeekInFlight)
{
    mount();
    holdSeeks = true;
    // Hands the held-seek mode to the controls that are already mounted.
    controls->setInputs(inputs());
    controls->seeking()->throttledSeek(3h); // beyond the end: clamped to the duration
    // 3 h was clamped to 2 h, so this final position is a duplicate. It sends nothing, but its
    // report must not overtake the seek still under way.
    controls->seeking()->finalizeSeek(2h);
    EXPECT_EQ(seeks, (std::vector<PlayerDuration>{2h}));
    EXPECT_TRUE(seeksCompleted.empty()) << "the seek has not landed yet";
    // Completes the one open seek, and the report follows at once.
    heldSeeks.front().setValue();
    EXPECT_EQ(seeksCompleted, (std::vector<PlayerDuration>{2h}));
    EXPECT_EQ(seeks.size(), 1u);
}

TEST_F(ControlsSeekingTest, ClicksOnTheVideoToggleTheChromeAndADoubleClickFullScreen)
{
    mount();
    // Every full-screen toggle first asks the runner; a probe's question sent
    // after the clicks is answered after theirs.
    const auto togglesAfterProbe = [this] {
        runTask(fullscreen.exitFullscreenIfActive());
        // The probe asks once itself, so that query is taken off the count.
        return runnerWindow.queries - 1;
    };
    controls->seeking()->handleDesktopClickToggle();
    EXPECT_TRUE(chrome->controlsVisible());
    // Two clicks pair up when less than 300 ms apart; at exactly 300 ms they stay single.
    clock.advance(300);
    controls->seeking()->handleDesktopClickToggle();
    EXPECT_FALSE(chrome->controlsVisible()) << "300 ms apart: two single clicks";
    EXPECT_EQ(togglesAfterProbe(), 0);

    runnerWindow.queries = 0;
    clock.advance(299);
    // This click pairs with the second one, 299 ms earlier, since the first two never formed a
    // pair.
    controls->seeking()->handleDesktopClickToggle();
    EXPECT_TRUE(spinUntil([this] { return runnerWindow.switches == 1; }));
    EXPECT_TRUE(runnerWindow.fullScreen);
    EXPECT_TRUE(chrome->controlsVisible()) << "each click of a double click acts as a single click too";

    runnerWindow.queries = 0;
    // Back to a window, so that the probe's exit request finds no full screen to leave.
    runnerWindow.fullScreen = false;
    clock.advance(100);
    controls->seeking()->handleDesktopClickToggle();
    EXPECT_EQ(togglesAfterProbe(), 0) << "the third click starts a new pair";
}

TEST_F(ControlsSeekingTest, WithClickToggleOnAClickPlaysOrPauses)
{
    write(SettingsService::clickVideoTogglesPlayback, true);
    mount();
    // With the setting on, the tap goes to the transport and leaves the chrome hidden.
    controls->touch()->handleOuterTap();
    EXPECT_EQ(transports, (std::vector<TransportCommand>{TransportCommand::toggle}));
    EXPECT_FALSE(chrome->controlsVisible());
}

TEST_F(ControlsSeekingTest, ResumingRewindsFirst)
{
    write(SettingsService::rewindOnResume, 5);
    player.setPlaying(false);
    player.setPosition(3s);
    mount();
    runTask(controls->seeking()->playOrPause());
    // 5 s back from 3 s would be negative and is held at 0. This rewind is part of resuming, so it
    // is not reported as a user's seek.
    EXPECT_EQ(seeks, (std::vector<PlayerDuration>{0s}));
    EXPECT_EQ(transports, (std::vector<TransportCommand>{TransportCommand::toggle}));
    EXPECT_TRUE(seeksCompleted.empty());

    // The player now counts as playing, so neither command below is a resume.
    player.setPlaying(true);
    runTask(controls->seeking()->playOrPause(TransportCommand::pause));
    runTask(controls->seeking()->playOrPause(TransportCommand::play));
    EXPECT_EQ(seeks.size(), 1u) << "pausing, or playing while playing, does not rewind";
}

TEST_F(ControlsSeekingTest, ALongPressPlaysAtDoubleSpeedAndRestoresTheRateBefore)
{
    // Set directly in the state, so the list of requested rates starts empty.
    player.playerState.rate = 1.25;
    mount();
    controls->seeking()->handleLongPressStart();
    EXPECT_TRUE(controls->seeking()->showSpeedUpIndicator());
    EXPECT_EQ(player.rates, (std::vector<double>{2.0}));
    // The player echoes the new rate, and the event loop must run before the controls can react to
    // it. The same is done for the way back.
    player.playerStreams.rate.notify(2.0);
    QCoreApplication::processEvents();
    controls->seeking()->handleLongPressEnd();
    player.playerStreams.rate.notify(1.25);
    QCoreApplication::processEvents();
    // The end restores the remembered 1.25 and not a plain 1.0.
    EXPECT_EQ(player.rates, (std::vector<double>{2.0, 1.25}));
    EXPECT_FALSE(controls->seeking()->showSpeedUpIndicator());
    // A second end without a start has no rate to restore and sends nothing.
    controls->seeking()->handleLongPressEnd();
    EXPECT_EQ(player.rates.size(), 2u);

    EXPECT_FALSE(toasts.hasToast()) << "neither the speed-up nor its end is announced as a rate change";

    isLive = true;
    controls->setInputs(inputs());
    controls->seeking()->handleLongPressStart();
    EXPECT_FALSE(controls->seeking()->showSpeedUpIndicator()) << "no speed-up on a live channel";
    EXPECT_EQ(player.rates.size(), 2u);
}

TEST_F(ControlsSeekingTest, MovingToAnotherItemDropsTheSeekBurst)
{
    withNext = true;
    mount();
    controls->seeking()->keyboardSeekBy(30);
    EXPECT_TRUE(controls->skipFeedback()->visible());
    // The wrapper drops the pending burst and its feedback, then runs the given action.
    controls->seeking()->abandoningBurst([this] { ++nexts; })();
    EXPECT_EQ(nexts, 1);
    EXPECT_FALSE(controls->skipFeedback()->visible());
    // Longer than the quiet time after which the 30 s step would have landed.
    clock.advance(2000);
    EXPECT_TRUE(seeks.empty()) << "the older seek never lands after the move";
    // An empty action stays empty when wrapped, so a caller can still tell that there is nothing
    // to run.
    EXPECT_FALSE(bool(controls->seeking()->abandoningBurst({})));
}

} // namespace
