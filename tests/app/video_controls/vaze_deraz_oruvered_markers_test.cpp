/*
 * Drives the skip button for intro and credits markers on a fake clock, with a player whose seeks,
 * pauses and completions are recorded. Loading markers or syncing a position picks the current
 * marker, which starts an auto-skip countdown, a 7 s dismiss timer or neither, depending on the
 * settings. The countdown ends in a skip unless the user steps in, and then the dismiss timer
 * takes over. Credits that reach the end of the medium finish it or move on instead of seeking.
 * Flags and settings are set before mounting, or handed over again with setInputs.
 */
#include "tests/app/video_controls/video_controls_fixture.h"

using namespace zorvan;
using namespace zorvan::test;
using namespace std::chrono_literals;

namespace {

// Times are in milliseconds. The id matters just where two markers compete, so the others share
// the default.
MediaMarker overlayMarker(const char *type, qint64 startMs, qint64 endMs, int id = 1)
{
    return MediaMarker{.id = id, .type = QString::fromLatin1(type), .startTimeOffset = startMs, .endTimeOffset = endMs};
}

// Starts with the chrome hidden, so a visible skip button is there on its own account and not
// because the chrome is showing.
class ControlsMarkersTest : public VideoControlsFixture
{
public:
    ControlsMarkersTest() : VideoControlsFixture(playingWithChromeHidden) {}

    // Mounts at `position` and loads the markers.
    void mountWith(QList<MediaMarker> markers, PlayerDuration position)
    {
        // The position comes first: the markers are matched against it as soon as they are loaded,
        // and the tests expect a current marker right after this helper.
        player.setPosition(position);
        mount();
        controls->applyPlaybackExtras({}, std::move(markers));
    }
};

TEST_F(ControlsMarkersTest, AnIntroIsSkippedOnTheTwentyFifthTickOfTheCountdown)
{
    write(SettingsService::autoSkipIntro, true);
    mountWith({overlayMarker("intro", 5000, 20000)}, 6s);
    ASSERT_TRUE(controls->skipMarker()->currentMarker());
    EXPECT_TRUE(controls->skipMarker()->isButtonVisible());
    EXPECT_TRUE(controls->skipMarker()->isAutoSkipCountingDown());
    EXPECT_FALSE(controls->skipMarker()->isDismissTimerRunning()) << "a counting button does not go by itself";
    EXPECT_EQ(controls->skipMarker()->label(), QStringLiteral("Skip Intro (5)"));

    // 25 ticks of 200 ms make the 5 s delay. After 24 of them 4800 ms have passed and 200 ms
    // remain, which the label rounds up to 1.
    clock.advance(24 * 200);
    EXPECT_TRUE(seeks.empty());
    EXPECT_DOUBLE_EQ(controls->skipMarker()->autoSkipProgress(), 24.0 / 25.0);
    EXPECT_EQ(controls->skipMarker()->label(), QStringLiteral("Skip Intro (1)"));
    chrome->show();
    EXPECT_TRUE(chrome->hide());
    EXPECT_TRUE(controls->skipMarker()->isButtonVisible()) << "a counting button stays when the chrome goes";
    clock.advance(200);
    // The skip lands on the marker's end, 20 s, and not a fixed distance after the 6 s position.
    EXPECT_EQ(seeks, (std::vector<PlayerDuration>{20s}));
    EXPECT_EQ(seekTimes, (std::vector<qint64>{5000}));
    EXPECT_EQ(seeksCompleted, (std::vector<PlayerDuration>{20s})) << "the skip is reported like any seek";
    EXPECT_FALSE(controls->skipMarker()->currentMarker());
    EXPECT_FALSE(controls->skipMarker()->isButtonVisible());
    EXPECT_FALSE(controls->skipMarker()->isAutoSkipCountingDown());

    // The end is exclusive, so arriving exactly at 20 s does not pick the same marker again and
    // start a second countdown.
    controls->skipMarker()->syncForPosition(20s);
    EXPECT_FALSE(controls->skipMarker()->currentMarker()) << "the marker's end is past it";
}

TEST_F(ControlsMarkersTest, AMouseMoveDuringTheCountdownStopsItAndStartsTheDismissTimer)
{
    write(SettingsService::autoSkipIntro, true);
    mountWith({overlayMarker("intro", 5000, 60000)}, 6s);
    clock.advance(1000);
    // The first hover merely sets the reference point; the next one differs by 10 in x and counts
    // as a real move.
    controls->handleSurfaceHover(640, 360); // where the pointer rests
    EXPECT_TRUE(controls->skipMarker()->isAutoSkipCountingDown()) << "a pointer at rest is no interaction";
    controls->handleSurfaceHover(650, 360);
    EXPECT_FALSE(controls->skipMarker()->isAutoSkipCountingDown());
    // Cancelling resets the progress to zero instead of freezing it at the 1 s already counted.
    EXPECT_EQ(controls->skipMarker()->autoSkipProgress(), 0.0);
    EXPECT_TRUE(controls->skipMarker()->isDismissTimerRunning());
    EXPECT_EQ(controls->skipMarker()->label(), QStringLiteral("Skip Intro"));
    EXPECT_FALSE(controls->skipMarker()->cancelAutoSkipFromUserInteraction()) << "nothing left to cancel";

    // The move showed the chrome, which hides after 3 s; the button keeps to
    // its own 7 s.
    ASSERT_TRUE(chrome->controlsVisible());
    clock.advance(3000);
    EXPECT_FALSE(chrome->controlsVisible());
    EXPECT_TRUE(controls->skipMarker()->isButtonVisible()) << "the chrome's hiding does not take the button along";
    EXPECT_FALSE(controls->skipMarker()->skipButtonDismissed());
    // The dismiss timer began at the move: 3000 ms for the chrome plus 3999 ms is 6999 ms, one
    // short of the limit.
    clock.advance(3999);
    EXPECT_TRUE(controls->skipMarker()->isButtonVisible());
    clock.advance(1);
    EXPECT_TRUE(controls->skipMarker()->skipButtonDismissed());
    EXPECT_FALSE(controls->skipMarker()->isButtonVisible());
    EXPECT_TRUE(controls->focusNode()->hasPrimaryFocus()) << "a hidden chrome leaves the focus on the surface";
    // Well beyond the time the countdown would have needed, to show that it was cancelled and not
    // just paused.
    clock.advance(10000);
    EXPECT_TRUE(seeks.empty()) << "no auto-skip after the user stepped in";
}

TEST_F(ControlsMarkersTest, APointerPressDuringTheCountdownLeavesTheButtonFor7Seconds)
{
    write(SettingsService::autoSkipIntro, true);
    mountWith({overlayMarker("intro", 5000, 60000)}, 6s);
    // A press cancels the countdown like a move does, but it leaves the chrome hidden.
    controls->handleSurfacePointerDown();
    EXPECT_FALSE(chrome->controlsVisible());
    clock.advance(6999);
    EXPECT_TRUE(controls->skipMarker()->isButtonVisible());
    clock.advance(1);
    EXPECT_FALSE(controls->skipMarker()->isButtonVisible());

    // A dismissal hides the button without forgetting the marker, so the button follows the chrome
    // from here on.
    chrome->show();
    EXPECT_TRUE(controls->skipMarker()->isButtonVisible()) << "a dismissed button comes back with the chrome";
    EXPECT_TRUE(chrome->hide());
    EXPECT_FALSE(controls->skipMarker()->isButtonVisible());
}

TEST_F(ControlsMarkersTest, WithoutAutoSkipTheButtonGoesAfter7SecondsWhetherOrNotTheChromeHidesMeanwhile)
{
    mountWith({overlayMarker("credits", 5000, 60000)}, 6s);
    EXPECT_FALSE(controls->skipMarker()->isAutoSkipCountingDown());
    EXPECT_EQ(controls->skipMarker()->label(), QStringLiteral("Skip Credits"));
    clock.advance(7000);
    EXPECT_FALSE(controls->skipMarker()->isButtonVisible());

    // Seeking back into the marker after leaving it makes it new again.
    controls->skipMarker()->syncForPosition(61s);
    EXPECT_FALSE(controls->skipMarker()->currentMarker());
    controls->skipMarker()->syncForPosition(10s);
    EXPECT_TRUE(controls->skipMarker()->isButtonVisible());
    EXPECT_TRUE(controls->skipMarker()->isDismissTimerRunning());

    clock.advance(2000);
    chrome->show();
    EXPECT_TRUE(chrome->hide());
    EXPECT_FALSE(controls->skipMarker()->skipButtonDismissed()) << "the button's own timer still runs";
    EXPECT_TRUE(controls->skipMarker()->isButtonVisible());
    EXPECT_TRUE(controls->skipMarker()->isDismissTimerRunning());
    // 2000 ms have passed since the return to 10 s, so 4999 ms more makes 6999 ms. Showing and
    // hiding the chrome did not restart the timer.
    clock.advance(4999);
    EXPECT_TRUE(controls->skipMarker()->isButtonVisible());
    clock.advance(1);
    EXPECT_FALSE(controls->skipMarker()->isButtonVisible()) << "7 s after the marker began";
}

TEST_F(ControlsMarkersTest, WithADelayOfZeroNeitherCountdownNorDismissTimerRuns)
{
    write(SettingsService::autoSkipIntro, true);
    // Auto-skip is on, but a zero delay does not mean an immediate skip: the button waits for a
    // press, however long that takes.
    write(SettingsService::autoSkipDelay, 0);
    mountWith({overlayMarker("recap", 5000, 60000)}, 6s); // an unknown kind follows the intro setting
    EXPECT_FALSE(controls->skipMarker()->isAutoSkipCountingDown());
    EXPECT_FALSE(controls->skipMarker()->isDismissTimerRunning());
    clock.advance(30000);
    EXPECT_TRUE(controls->skipMarker()->isButtonVisible());
    EXPECT_EQ(controls->skipMarker()->label(), QStringLiteral("Skip Intro"));
    EXPECT_TRUE(seeks.empty());

    // With no time of its own the button goes when the chrome hides and
    // comes back with it.
    chrome->show();
    EXPECT_TRUE(chrome->hide());
    EXPECT_TRUE(controls->skipMarker()->skipButtonDismissed());
    EXPECT_FALSE(controls->skipMarker()->isButtonVisible());
    chrome->show();
    EXPECT_TRUE(controls->skipMarker()->isButtonVisible());
}

TEST_F(ControlsMarkersTest, CreditsAtTheVeryEndMoveToTheNextItemInsteadOfSeeking)
{
    // 2,700,000 ms. The credits begin 60 s before this end and playback stands 30 s before it, so
    // the marker is current in every case.
    const qint64 durationMs = 45 * 60 * 1000;
    struct Case
    {
        const char *name;
        qint64 endBeforeTheEndMs;
        bool withNext;
        int nexts;
        std::vector<PlayerDuration> seeks;
        std::vector<bool> completions;
        QString label;
    };
    // The limit for credits at the end is 1000 ms inclusive. At 1001 ms the press is an ordinary
    // seek to 2,698,999 ms, even though a next item exists. At 1000 ms without a next item,
    // playback is reported as completed with false and no seek is made.
    const Case cases[] = {
            {"1000 ms before the end, next", 1000, true, 1, {}, {}, "Next Episode"},
            {"1001 ms before the end, next", 1001, true, 0, {PlayerDuration(durationMs - 1001)}, {}, "Skip Credits"},
            {"1000 ms before the end, no next", 1000, false, 0, {}, {false}, "Skip Credits"},
    };
    for (const Case &c : cases) {
        // The cases share one fixture, so the old controls go first and the recorded calls are
        // emptied before the next mount.
        unmountControls();
        seeks.clear();
        completions.clear();
        nexts = 0;
        withNext = c.withNext;
        player.setDuration(PlayerDuration(durationMs));
        mountWith({overlayMarker("credits", durationMs - 60000, durationMs - c.endBeforeTheEndMs)},
                  PlayerDuration(durationMs - 30000));
        EXPECT_EQ(controls->skipMarker()->label(), c.label) << c.name;
        EXPECT_EQ(controls->skipMarker()->icon(), c.label == u"Next Episode" ? 0xE044 : 0xE01F) << c.name;
        controls->skipMarker()->press();
        EXPECT_EQ(nexts, c.nexts) << c.name;
        EXPECT_EQ(seeks, c.seeks) << c.name;
        EXPECT_EQ(completions, c.completions) << c.name;
        // Whichever way the press went, the marker is used up and a second press has nothing to
        // act on.
        EXPECT_FALSE(controls->skipMarker()->currentMarker()) << c.name;
    }
}

TEST_F(ControlsMarkersTest, AnAutoSkipOfCreditsAtTheEndPausesAndEndsWithoutTheCountdown)
{
    write(SettingsService::autoSkipCredits, true);
    withNext = true;
    const qint64 durationMs = 3600 * 1000;
    player.setDuration(PlayerDuration(durationMs));
    // The credits end 500 ms before the end, inside the 1000 ms limit, and the default delay of 5
    // s runs from the mount.
    mountWith({overlayMarker("credits", durationMs - 60000, durationMs - 500)}, PlayerDuration(durationMs - 50000));
    clock.advance(5000);
    EXPECT_EQ(player.pauses, 1);
    // An automatic skip completes with true, while a press without a next item completes with
    // false. A next item is available here too, yet the controls do not move to it themselves.
    EXPECT_EQ(completions, (std::vector<bool>{true}));
    EXPECT_EQ(nexts, 0) << "the screen's end handling decides what comes next";
    EXPECT_TRUE(seeks.empty());
}

TEST_F(ControlsMarkersTest, NoButtonBeforeTheFirstFrameOrUnderThePlayNextPrompt)
{
    firstFrame.setValue(false);
    // The marker covers the position from the start, so the missing first frame is the one reason
    // for having no current marker.
    mountWith({overlayMarker("intro", 0, 60000)}, 6s);
    EXPECT_FALSE(controls->skipMarker()->currentMarker());
    firstFrame.setValue(true);
    EXPECT_TRUE(controls->skipMarker()->currentMarker()) << "the first frame brings the marker of the position";

    QQuickItem prompt;
    auto withPrompt = inputs();
    // A focus node for the play-next prompt tells the controls that the prompt is up.
    withPrompt.playNextFocusNode = FocusNode::of(&prompt, true);
    controls->setInputs(withPrompt);
    EXPECT_FALSE(controls->skipMarker()->isButtonVisible());
    // A press is ignored while the button is hidden, so a stray call cannot seek beneath the
    // prompt.
    controls->skipMarker()->press();
    EXPECT_TRUE(seeks.empty());
    // Takes the prompt's focus node out again before the local item it belongs to is destroyed at
    // the end of the test.
    controls->setInputs(inputs());

    firstFrame.setValue(false);
    EXPECT_FALSE(controls->skipMarker()->currentMarker()) << "losing the first frame clears the marker";
}

TEST_F(ControlsMarkersTest, TheFirstOverlappingMarkerInListOrderWinsAndAGuestCannotSkip)
{
    canControlPlayback = false;
    // Both markers cover 10 s. The credits win by coming first in the list, although the intro
    // ends sooner.
    mountWith({overlayMarker("credits", 0, 60000, 7), overlayMarker("intro", 0, 30000, 8)}, 10s);
    ASSERT_TRUE(controls->skipMarker()->currentMarker());
    EXPECT_EQ(controls->skipMarker()->currentMarker()->id, 7);
    // Both ways to skip check the permission themselves, and a refused skip keeps the marker.
    controls->skipMarker()->press();
    controls->skipMarker()->performAutoSkip();
    EXPECT_TRUE(seeks.empty());
    EXPECT_TRUE(controls->skipMarker()->currentMarker());
}

TEST_F(ControlsMarkersTest, SelectOnTheFocusedButtonSkipsAndDownGoesToPlayPause)
{
    mountWith({overlayMarker("intro", 0, 60000)}, 6s);
    controls->skipMarker()->focusNode()->requestFocus();
    ASSERT_TRUE(controls->skipMarker()->focusNode()->hasPrimaryFocus());
    key(Qt::Key_Down, KeyEventKind::down);
    // The focus move is looked at after a frame has run.
    frame();
    EXPECT_EQ(focusedName(), QStringLiteral("playPause"));

    controls->skipMarker()->focusNode()->requestFocus();
    // The whole press is sent, down and up, and it gives exactly one seek, to the marker's end.
    key(Qt::Key_Return, KeyEventKind::down, KeyDevice::keyboard);
    key(Qt::Key_Return, KeyEventKind::up, KeyDevice::keyboard);
    EXPECT_EQ(seeks, (std::vector<PlayerDuration>{60s}));
    EXPECT_TRUE(controls->focusNode()->hasPrimaryFocus()) << "the focus goes back to the surface";
}

} // namespace
