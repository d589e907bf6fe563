/*
 * Exercises the state of the touch layout without a view: drags on the content strip, the
 * play/pause button and the choice of rows. Fixture members feed inputs(), setInputs() hands the
 * result to the state, and the callbacks come back as words in `calls`, whose order the tests
 * compare. The drag helper moves the strip without spending time; settle() then runs the animation
 * on the manual clock. A chrome controller can also close the strip from outside.
 */
#include "app/video_controls/mobile_video_controls.h"

#include "app/utils/base_notifier.h"
#include "app/utils/clock.h"
#include "app/video_controls/overlay/vaze_deraz_oruvered_state.h"
#include "app/video_controls/player_chrome_controller.h"
#include "tests/app/services/fake_player.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <cmath>

using namespace zorvan;

namespace {

// The touch layout on its own, fed inputs as the controls would, with the
// strip's visibility reports and the auto-hide calls recorded.
class MobileVideoControlsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        player.setDuration(std::chrono::hours(1));
        // Drags starting left of x = 96 belong to the edge zone; the helper's default start at 500
        // lies outside it.
        controls.setEdgeAdjustmentZoneTest([this](QPointF global) { return global.x() < 96; });
        controls.setInputs(inputs());
    }

    // Takes a snapshot: `canControl`, `isLive`, `chapters`, `captureBuffer` and `withNext` are
    // read now, so changing one needs another setInputs(inputs()). The player, the first-frame
    // value and the chrome go in as pointers.
    DesktopVideoControlsInputs inputs()
    {
        return DesktopVideoControlsInputs{
                .player = &player,
                .onNext = withNext ? std::function<void()>([this] { calls << QStringLiteral("next"); })
                                   : std::function<void()>(),
                .onPlayPause = [this] { calls << QStringLiteral("play/pause"); },
                .chapters = chapters,
                .canControl = canControl,
                .isLive = isLive,
                .hasFirstFrame = &firstFrame,
                .captureBuffer = captureBuffer,
                .showQueue = false,
                .cancelAutoHide = [this] { calls << QStringLiteral("cancel auto-hide"); },
                .startAutoHide = [this] { calls << QStringLiteral("start auto-hide"); },
                .onContentStripVisibilityChanged =
                        [this](bool open) {
                            calls << (open ? QStringLiteral("strip open") : QStringLiteral("strip closed"));
                        },
                .chromeController = &chrome,
        };
    }

    // A slow drag on the lower area from (500, 600) by `dy` in 10-pixel steps, released at `velocity`.
    void drag(double dy, double velocity = 0, double startX = 500)
    {
        controls.stripDragStart(startX, 600);
        const double step = dy < 0 ? -10 : 10;
        // Moves in whole steps and rounds up, so a `dy` of 75 would move 80; a `dy` of 0 sends no
        // update.
        for (double moved = 0; std::abs(moved) < std::abs(dy); moved += step)
            controls.stripDragUpdate(step);
        controls.stripDragEnd(velocity);
    }
    void settle()
    {
        // The extra 20 ms leave room for the last animation step, which can fall after the nominal
        // end.
        clock.advance(MobileVideoControlsState::stripAnimationMs + 20);
        QCoreApplication::processEvents();
    }

    ManualClock clock;
    ScopedClock scopedClock{clock};
    test::FakePlayer player;
    ObservableValue<bool> firstFrame{true};
    PlayerChromeController chrome{true};
    QList<MediaChapter> chapters{MediaChapter{.index = 0, .title = QStringLiteral("Opening")}};
    bool canControl = true;
    bool isLive = false;
    bool withNext = true;
    std::optional<CaptureBuffer> captureBuffer;
    // Declared after the objects its inputs point to, so it is destroyed before them.
    MobileVideoControlsState controls;
    QStringList calls;
};

TEST_F(MobileVideoControlsTest, ASlowDragSettlesOnTheNearerEndAndAFlingWins)
{
    // A full opening is 150 px and half of it 75, so 80 px reach 0.53 and 70 px only 0.47.
    // Downward, 200 px/s is already a fling that overrules the position; at 199 the strip stands
    // at 1 - 20 / 150 = 0.87 and stays open.
    const struct
    {
        double startValue; // 0 closed, 1 open
        double dy;
        double velocity;
        double settled;
    } cases[] = {
            {0, -80, 0, 1}, // 80 px up: past half, stays open
            {0, -70, 0, 0}, // 70 px up: short of half, closes
            {0, -10, -201, 1}, // an upward fling opens from anywhere
            {1, 20, 200, 0}, // a downward fling of 200 px/s closes though mostly open
            {1, 20, 199, 1},
    };
    for (const auto &c : cases) {
        if (c.startValue > 0) {
            drag(-150);
            settle();
        }
        // An exact comparison: a finished animation has to land on 0 or 1, not near it.
        ASSERT_EQ(controls.stripValue(), c.startValue);
        drag(c.dy, c.velocity);
        settle();
        EXPECT_EQ(controls.stripValue(), c.settled) << c.dy << " at " << c.velocity;
        EXPECT_EQ(controls.stripOpen(), c.settled > 0.5);
        // Closes whatever the case left open, as all cases share one state and the next expects to
        // start from 0.
        drag(150, 1000);
        settle();
    }
}

TEST_F(MobileVideoControlsTest, TheHostHearsOfEachOpenAndCloseOnceAndTheAnimationTakesTheRestOf250Ms)
{
    drag(-60); // 0.4: closes again
    EXPECT_TRUE(calls.isEmpty());
    // No time has passed since the first drag, so its closing animation hasn't moved and this drag
    // picks the strip up at 0.4.
    drag(-30); // from 0.4 to 0.6, released: opens over the remaining 0.4 of 250 ms
    EXPECT_EQ(calls, QStringList{QStringLiteral("strip open")}) << "the strip crossed half on the drag";
    EXPECT_TRUE(controls.isStripAnimating());
    clock.advance(90);
    EXPECT_LT(controls.stripValue(), 1.0);
    clock.advance(30); // the first step after 100 ms lands on the end
    EXPECT_EQ(controls.stripValue(), 1.0);
    EXPECT_FALSE(controls.isStripAnimating());
    drag(150, 500);
    settle();
    EXPECT_EQ(calls, (QStringList{QStringLiteral("strip open"), QStringLiteral("strip closed")}));
}

TEST_F(MobileVideoControlsTest, ASwipeFromAnEdgeZoneNeverMovesTheStripButTheNextOneDoes)
{
    // The start point decides for the whole gesture: 40 is under 96, so the updates that follow
    // are ignored until a new drag starts.
    drag(-150, 0, 40);
    settle();
    EXPECT_EQ(controls.stripValue(), 0.0) << "the edge drag adjusts brightness or volume";
    drag(-150, 0, 500);
    settle();
    EXPECT_EQ(controls.stripValue(), 1.0);
}

TEST_F(MobileVideoControlsTest, WithoutChaptersOrAQueueASwipeDoesNothing)
{
    // inputs() turns the queue off, so the chapters are all the strip could show.
    chapters.clear();
    controls.setInputs(inputs());
    EXPECT_FALSE(controls.hasStripContent());
    // The upward speed of 1000 shows that a fling can't open an empty strip either.
    drag(-150, -1000);
    settle();
    EXPECT_EQ(controls.stripValue(), 0.0);
    EXPECT_TRUE(calls.isEmpty());
}

TEST_F(MobileVideoControlsTest, HidingTheChromeClosesTheStripAndShowingItAgainStartsClosed)
{
    drag(-150);
    settle();
    // The callback in inputs() just records, so the chrome has to be told by hand that the strip
    // is open.
    chrome.setContentStripVisible(true);
    calls.clear();

    // The argument forces the hide; a plain hide() is refused while the strip holds the chrome.
    chrome.hide(true);
    EXPECT_EQ(calls, QStringList{QStringLiteral("strip closed")});
    EXPECT_GT(controls.stripValue(), 0.0) << "it slides away with the chrome";
    chrome.show(PlayerChromeController::ShowOptions{.restartAutoHide = false});
    // Showing the chrome in mid-slide ends the animation at once, and the settle() below checks
    // that it doesn't resume or report a second close.
    EXPECT_EQ(controls.stripValue(), 0.0) << "the transport row shows, not the strip";
    settle();
    EXPECT_EQ(controls.stripValue(), 0.0);
    EXPECT_EQ(calls, QStringList{QStringLiteral("strip closed")});
}

TEST_F(MobileVideoControlsTest, PausingKeepsTheControlsAndResumingStartsTheirAutoHide)
{
    player.setPlaying(true);
    // The recorded callback leaves the player as it is, so setPlaying() supplies the state that
    // picks between cancelling and starting the auto-hide.
    controls.pressPlayPause();
    EXPECT_EQ(calls, (QStringList{QStringLiteral("play/pause"), QStringLiteral("cancel auto-hide")}));
    calls.clear();
    player.setPlaying(false);
    controls.pressPlayPause();
    EXPECT_EQ(calls, (QStringList{QStringLiteral("play/pause"), QStringLiteral("start auto-hide")}));
}

TEST_F(MobileVideoControlsTest, WhatTheRowsShowForLiveTvGuestsAndBeforeTheFirstFrame)
{
    using Bar = MobileVideoControlsState::BottomBar;
    // Transport buttons need both control and a first frame, while the skip buttons depend on the
    // item not being live. Live with a buffer gets a timeline, without one a badge. Both timelines
    // wait for the first frame.
    const struct
    {
        bool live;
        bool buffer;
        bool canControl;
        bool firstFrame;
        bool transport;
        bool skips;
        Bar bar;
    } cases[] = {
            {false, false, true, true, true, true, Bar::videoTimeline},
            {false, false, true, false, false, true, Bar::noBar},
            {true, false, true, false, false, false, Bar::liveBadge}, // the badge shows at once
            {true, true, true, true, true, false, Bar::liveTimeline},
            {true, true, true, false, false, false, Bar::noBar},
            {false, false, false, true, false, true, Bar::videoTimeline}, // a guest: no buttons
    };
    for (const auto &c : cases) {
        isLive = c.live;
        captureBuffer = c.buffer ? std::optional(CaptureBuffer{}) : std::nullopt;
        canControl = c.canControl;
        firstFrame.setValue(c.firstFrame);
        controls.setInputs(inputs());
        EXPECT_EQ(controls.showPlaybackControls(), c.transport) << c.live << c.buffer << c.canControl << c.firstFrame;
        EXPECT_EQ(controls.showSkipButtons(), c.skips);
        EXPECT_EQ(controls.bottomBar(), c.bar);
    }
    withNext = false;
    // With `withNext` off, `onNext` is an empty function, and that alone removes the next button.
    controls.setInputs(inputs());
    EXPECT_FALSE(controls.hasNext());
}

TEST(MobileControlsSafeArea, PortraitKeepsItsEdgeAndTheSidesLandscapeOnlyUnevenSides)
{
    const QMarginsF insets(10, 40, 30, 20);
    // Margins run left, top, right, bottom. In portrait the last argument picks the top (40) or
    // the bottom (20), and the sides stay.
    EXPECT_EQ(mobileControlsSafeArea(true, insets, true), QMarginsF(10, 40, 30, 0));
    EXPECT_EQ(mobileControlsSafeArea(true, insets, false), QMarginsF(10, 0, 30, 20));
    // In landscape 10 and 30 differ, so the sides are kept; 44 and 44 are equal and leave no
    // margin.
    EXPECT_EQ(mobileControlsSafeArea(false, insets, true), QMarginsF(10, 0, 30, 0));
    EXPECT_EQ(mobileControlsSafeArea(false, QMarginsF(44, 0, 44, 20), false), QMarginsF());
}

} // namespace
