/*
 * Steps a manual clock up to the deadlines of the player chrome and its toasts and checks both
 * sides of them. The chrome's auto-hide starts over on show() and on pausing, and is blocked by a
 * hold or a missing first frame. A plain hide() is refused under a hold, while a forced one or a
 * pointer exit can get past it. Hidden controls stay present until markControlsHidden() confirms
 * the end of the fade.
 */
#include "app/video_controls/player_chrome_controller.h"
#include "app/video_controls/player_toast_controller.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace zorvan {
namespace {

class PlayerChrome : public ::testing::Test
{
protected:
    ManualClock clock;
    // Installed before the controller is built, so its timers run on the manual clock from the
    // start.
    ScopedClock scoped{clock};
    PlayerChromeController chrome{true};
    // Attached once the controller exists, so the count covers the test's own calls.
    QSignalSpy notifications{&chrome, &PlayerChromeController::changed};
};

TEST_F(PlayerChrome, HidesOneDelayAfterTheLastRestartPlayingOrPausedOnlyOnceTheFirstFrameIsShown)
{
    struct Case
    {
        const char *name;
        bool playing;
        qint64 delayMs;
    };
    const Case cases[] = {{"playing", true, 3000},
                          {"paused", false, 3000},
                          {"playing, D-pad", true, 5000},
                          {"paused, D-pad", false, 5000}};
    for (const Case &c : cases) {
        PlayerChromeController controller(true);
        // Puts the controller in the state before a first frame. The fixture's chrome isn't
        // configured and auto-hides without being told of a frame.
        controller.configure(false, c.delayMs);
        controller.setPlaying(c.playing);
        controller.show();
        clock.advance(c.delayMs * 3);
        EXPECT_TRUE(controller.controlsVisible()) << c.name << ": no auto-hide before the first frame";

        controller.setHasFirstFrame(true);
        // With a delay of 3000, show() comes at 2000 and moves the deadline from 3000 to 5000:
        // 2999 ms later the chrome is still up, and 1 ms more hides it.
        clock.advance(c.delayMs - 1000);
        controller.show(); // a restart
        clock.advance(c.delayMs - 1);
        EXPECT_TRUE(controller.controlsVisible()) << c.name << ": counted from the last restart";
        clock.advance(1);
        EXPECT_FALSE(controller.controlsVisible()) << c.name;
        EXPECT_TRUE(controller.controlsPresent()) << c.name << ": present until the fade ends";
        controller.markControlsHidden();
        EXPECT_FALSE(controller.controlsPresent()) << c.name;
    }
}

TEST_F(PlayerChrome, PlayingTimerHidesOnlyIfStillPlayingAndPausingRestartsThePausedOne)
{
    chrome.setPlaying(true);
    clock.advance(2000);
    chrome.setPlaying(false); // the paused auto-hide starts now
    // The playing timer was due 1000 ms after the pause. Being visible at 2999 shows that the
    // pause replaced it, moving the deadline from 3000 to 5000.
    clock.advance(2999);
    EXPECT_TRUE(chrome.controlsVisible());
    clock.advance(1);
    EXPECT_FALSE(chrome.controlsVisible());

    chrome.show();
    chrome.setPlaying(true);
    chrome.startAutoHide();
    chrome.setHasFirstFrame(false); // the frame is lost: nothing hides
    clock.advance(10000);
    EXPECT_TRUE(chrome.controlsVisible());
}

TEST_F(PlayerChrome, HoldsKeepTheChromeUpAndPointerExitHidesUnlessPictureInPicture)
{
    chrome.setPlaying(true);
    chrome.hold(PlayerChromeHold::scrub);
    EXPECT_FALSE(chrome.hide());
    chrome.startAutoHide();
    clock.advance(10000);
    EXPECT_TRUE(chrome.controlsVisible()) << "no auto-hide while held";

    const int before = notifications.count();
    chrome.hold(PlayerChromeHold::scrub);
    EXPECT_EQ(notifications.count(), before) << "a reason already held changes nothing";

    chrome.hideForPointerExit();
    EXPECT_FALSE(chrome.controlsVisible()) << "pointer exit ignores the scrub hold";
    EXPECT_TRUE(chrome.isHeld(PlayerChromeHold::scrub)) << "other holds stay";

    chrome.release(PlayerChromeHold::scrub);
    chrome.hold(PlayerChromeHold::pip);
    EXPECT_TRUE(chrome.controlsVisible()) << "a new hold shows the chrome";
    chrome.hideForPointerExit();
    EXPECT_TRUE(chrome.controlsVisible()) << "picture-in-picture keeps it";

    // Releasing one of two holds does not restart the auto-hide; the last one does.
    chrome.hold(PlayerChromeHold::promptInteraction);
    chrome.release(PlayerChromeHold::pip);
    EXPECT_FALSE(chrome.hasPendingAutoHide());
    chrome.release(PlayerChromeHold::promptInteraction);
    EXPECT_TRUE(chrome.hasPendingAutoHide());
    // The default delay of 3000 ms counts from the last release, with no call to startAutoHide().
    clock.advance(3000);
    EXPECT_FALSE(chrome.controlsVisible());
}

TEST_F(PlayerChrome, HideClosesTheContentStripAndShowDoesNotReopenIt)
{
    chrome.setContentStripVisible(true);
    // Showing the strip takes a hold of its own, without a hold() call.
    EXPECT_TRUE(chrome.isHeld(PlayerChromeHold::contentStrip));
    EXPECT_FALSE(chrome.hide()) << "the strip holds the chrome";
    // The argument overrules the strip's hold and also drops it, so no hold remains to block the
    // next auto-hide.
    EXPECT_TRUE(chrome.hide(true));
    EXPECT_FALSE(chrome.contentStripVisible());
    EXPECT_FALSE(chrome.hasHolds());
    chrome.show();
    EXPECT_TRUE(chrome.controlsVisible());
    EXPECT_FALSE(chrome.contentStripVisible());
}

TEST_F(PlayerChrome, PointerActivityActsAtMostOncePer120MsWhileVisibleAndAlwaysWhenHidden)
{
    chrome.setPlaying(true);
    int accepted = 0;
    for (int i = 0; i < 10; ++i) { // every 50 ms for 450 ms
        // After an accepted event, those 50 and 100 ms later are still under 120, so the next one
        // taken is at 150.
        accepted += chrome.recordPointerActivity() ? 1 : 0;
        clock.advance(50);
    }
    EXPECT_EQ(accepted, 4) << "at 0, 150, 300 and 450 ms";

    EXPECT_TRUE(chrome.hide());
    // The clock stands at 500, just 50 ms after the last accepted event, so the limit would refuse
    // this one if the chrome were visible.
    EXPECT_TRUE(chrome.recordPointerActivity()) << "a hidden chrome always shows";
    EXPECT_TRUE(chrome.controlsVisible());
    EXPECT_TRUE(chrome.hasPendingAutoHide());
}

TEST_F(PlayerChrome, NotifiesVisibilityHoldsAndFocusRequestsAndHandsTheFocusRequestOutOnce)
{
    chrome.show(); // visible already: no notice
    EXPECT_EQ(notifications.count(), 0);
    // The chrome is visible already, so the notice comes from the focus request alone.
    chrome.show({.focusPlayPause = true});
    EXPECT_EQ(notifications.count(), 1);
    // Taking the request clears it without a notice: the count reaches 2 further down through
    // toggle().
    EXPECT_TRUE(chrome.takePlayPauseFocus());
    EXPECT_FALSE(chrome.takePlayPauseFocus());
    chrome.toggle();
    EXPECT_FALSE(chrome.controlsVisible());
    EXPECT_FALSE(chrome.hide()) << "hidden already";
    EXPECT_EQ(notifications.count(), 2);
    chrome.release(PlayerChromeHold::scrub); // not held: nothing
    EXPECT_EQ(notifications.count(), 2);

    chrome.show();
    chrome.setPlaying(true);
    chrome.dispose();
    clock.advance(10000);
    EXPECT_TRUE(chrome.controlsVisible()) << "disposing cancels the pending auto-hide";
}

TEST(PlayerToasts, ANewerToastReplacesTheShownOneAndEachKindLastsItsTime)
{
    ManualClock clock;
    ScopedClock scoped(clock);
    PlayerToastController toasts;
    QSignalSpy changes(&toasts, &PlayerToastController::shownChanged);

    toasts.show(IconGlyph{0xE01F}, QStringLiteral("1.5x"));
    ASSERT_TRUE(toasts.current());
    EXPECT_EQ(toasts.sequence(), 1);
    clock.advance(1000);
    toasts.show(IconGlyph{0xE01F}, QStringLiteral("1.5x"));
    EXPECT_EQ(toasts.sequence(), 2) << "an identical toast still counts as new";
    // 2199 ms after the first toast, whose own 1200 ms are long over, the second still has 1 ms to
    // go.
    clock.advance(1199);
    EXPECT_TRUE(toasts.hasToast()) << "the timer restarted";
    clock.advance(1);
    EXPECT_FALSE(toasts.hasToast());

    toasts.showTransport(IconGlyph{0xE034}, QStringLiteral("Pause"));
    EXPECT_TRUE(toasts.isTransport());
    // A transport toast lasts 800 ms, against 1200 for the ordinary kind.
    clock.advance(800);
    EXPECT_FALSE(toasts.hasToast());
    // Two ordinary toasts and one expiry, then the transport toast and its expiry.
    EXPECT_EQ(changes.count(), 5);

    toasts.show(IconGlyph{0xE01F}, QStringLiteral("2x"));
    toasts.dispose();
    clock.advance(5000);
    EXPECT_TRUE(toasts.hasToast()) << "the timer died with the controller";
}

} // namespace
} // namespace zorvan
