/*
 * Runs the touch handling of the video controls against a fixture that is itself the host, with a
 * manual clock and a fake platform for brightness and volume. Taps go straight to the overlay
 * handler and fingers through the down, move and up handlers; both share one input object, so a
 * gesture can swallow a tap that follows it. Host calls are logged with their time since the last
 * restart, and the tests compare that log. Levels travel through the event loop and are awaited
 * with spinUntil, while the input's own waits end when the clock is advanced.
 */
#include "app/video_controls/video_controls_touch_input.h"

#include "app/services/platform/platform_services.h"
#include "tests/app/video_controls/fake_device_levels.h"
#include "tests/support/event_loop.h"

#include <gtest/gtest.h>

#include <memory>

using namespace zorvan;

namespace {

// The controls' box lies at (100, 50) on the screen, 1000 x 500: its skip
// zones are x < 350 and x > 650, its edge zones x < 96 and x > 904, all
// between y = 75 and y = 425 (local).
const QRectF kBox(100, 50, 1000, 500);
const QSizeF kSize = kBox.size();
const QPointF kLeftZone(200, 250);
const QPointF kRightZone(800, 250);
const QPointF kMiddle(500, 250);

// The host's state questions are answered from plain fields, so a test can change one in the
// middle of a gesture and the next question sees it. Hooks with an empty body leave no entry in
// the log.
class TouchInputTest : public ::testing::Test, public VideoControlsTouchHost
{
protected:
    bool isMounted() const override { return true; }
    void endLongPressSpeedUp() override {}
    void cancelAutoHide() override {}
    void restartAutoHide() override {}
    bool isTouchLayout() const override { return touchLayout; }
    bool isScreenLocked() const override { return locked; }
    bool isPictureInPictureActive() const override { return pictureInPicture; }
    bool isContentStripVisible() const override { return contentStrip; }
    bool canControlPlayback() const override { return canControl; }
    std::optional<QRectF> controlsBox() const override { return box; }
    int seekTimeSmall() const override { return 10; }
    void toggleControls() override { record(QStringLiteral("toggle")); }
    void handleDesktopClickToggle() override { record(QStringLiteral("desktop click")); }
    void togglePlayback() override { record(QStringLiteral("play/pause")); }
    void cancelHiddenSeek() override { record(QStringLiteral("drop hidden seek")); }
    void registerSkipFeedback(bool forward, int seconds) override
    {
        record(QStringLiteral("feedback %1 %2").arg(forward ? "forward" : "backward").arg(seconds));
    }
    void seekByOffset(std::chrono::milliseconds offset) override
    {
        record(QStringLiteral("seek %1").arg(offset.count()));
    }

    // "<ms since the start> <what>".
    void record(const QString &what) { calls << QStringLiteral("%1 %2").arg(clock.steadyMs() - t0).arg(what); }
    // A new input forgets the waiting taps, fingers and suppression of the previous case, while
    // the host fields and the clock keep their values. t0 moves up to the present, so logged times
    // start at 0 again.
    void restart()
    {
        input = std::make_unique<VideoControlsTouchInput>(*this, service);
        calls.clear();
        t0 = clock.steadyMs();
    }

    void tapOverlay(QPointF local) { input->_handleControlsOverlayTap(local, kSize); }
    // A touch event at a position local to the box.
    static SurfacePointerEvent touch(int pointer, QPointF local,
                                     QInputDevice::DeviceType device = QInputDevice::DeviceType::TouchScreen)
    {
        // Both coordinates are filled in: local (10, 300) is (110, 350) on the screen.
        return SurfacePointerEvent{
                .pointer = pointer, .device = device, .position = kBox.topLeft() + local, .localPosition = local};
    }
    void down(int pointer, QPointF local) { input->_handleTouchPointerDown(touch(pointer, local)); }
    void move(int pointer, QPointF local) { input->_handleTouchPointerMove(touch(pointer, local)); }
    void up(int pointer, QPointF local) { input->_handleTouchPointerUp(touch(pointer, local)); }

    // Members are built in this order and destroyed in reverse: the clock comes before the service
    // and the input, and the input goes before the service it was given. t0 reads the clock and so
    // stays below it.
    ManualClock clock;
    ScopedClock scopedClock{clock};
    engine::MessengerPair pair;
    test::FakeDeviceLevels platform{pair};
    DeviceAdjustmentService service{pair.app()};
    std::unique_ptr<VideoControlsTouchInput> input = std::make_unique<VideoControlsTouchInput>(*this, service);
    QStringList calls;
    qint64 t0 = clock.steadyMs();
    bool touchLayout = true;
    bool locked = false;
    bool pictureInPicture = false;
    bool contentStrip = false;
    bool canControl = true;
    std::optional<QRectF> box = kBox;
};

} // namespace

TEST_F(TouchInputTest, TapsInASkipZoneWaitForASecondOneThatSeeks)
{
    struct Tap
    {
        qint64 atMs;
        QPointF position;
    };
    struct Case
    {
        const char *name;
        std::vector<Tap> taps;
        QStringList expected;
    };
    // A lone tap in a skip zone toggles 300 ms later: taps at 0 and 350 give toggles at 300 and
    // 650, while a second tap at 250 finds the first still waiting and seeks. A tap in the other
    // zone replaces the waiting one, so left at 0 and right at 100 leave one toggle at 100 + 300 =
    // 400. After a pair the count starts over, so the burst seeks at 100 and 300, not at 200.
    const std::vector<Case> cases = {
            {"two taps 250 ms apart in the right zone",
             {{0, kRightZone}, {250, kRightZone}},
             {"250 drop hidden seek", "250 feedback forward 10", "250 seek 10000"}},
            {"350 ms apart: the chrome toggles twice",
             {{0, kRightZone}, {350, kRightZone}},
             {"300 toggle", "650 toggle"}},
            {"a tap in the other zone restarts the wait", {{0, kLeftZone}, {100, kRightZone}}, {"400 toggle"}},
            {"a burst alternates between waiting and skipping",
             {{0, kLeftZone}, {100, kLeftZone}, {200, kLeftZone}, {300, kLeftZone}},
             {"100 drop hidden seek", "100 feedback backward 10", "100 seek -10000", "300 drop hidden seek",
              "300 feedback backward 10", "300 seek -10000"}},
            {"the middle third toggles at once", {{0, kMiddle}}, {"0 toggle"}},
            {"the top 15 % is never a skip zone", {{0, {800, 70}}, {100, {800, 70}}}, {"0 toggle", "100 toggle"}},
            {"nor is the bottom 15 %", {{0, {200, 430}}}, {"0 toggle"}},
    };
    for (const Case &c : cases) {
        restart();
        for (const Tap &tap : c.taps) {
            // atMs counts from t0, so the clock moves by what is left. With taps at 0 and 350 the
            // first toggle falls due inside this step, before the second tap.
            clock.advance(t0 + tap.atMs - clock.steadyMs());
            tapOverlay(tap.position);
        }
        // Outlasts the 300 ms wait of the last tap, so its toggle is logged before the comparison.
        clock.advance(1000);
        EXPECT_EQ(calls, c.expected) << c.name;
    }
}

TEST_F(TouchInputTest, ADoubleTapNeedsPermissionToControlPlaybackAndTheDesktopTakesClicks)
{
    // The second tap, 100 ms after the first, still makes a pair: the waiting toggle is dropped,
    // and without permission no seek takes its place, so the log stays empty.
    canControl = false;
    restart();
    tapOverlay(kRightZone);
    clock.advance(100);
    tapOverlay(kRightZone);
    clock.advance(1000);
    EXPECT_TRUE(calls.isEmpty()) << calls.join(QLatin1Char('|')).toStdString();

    // Off the touch layout the same position answers at once, with no wait for a second tap.
    // canControl is still false, so the click does not depend on it.
    touchLayout = false;
    restart();
    tapOverlay(kRightZone);
    EXPECT_EQ(calls, QStringList{"0 desktop click"});
}

TEST_F(TouchInputTest, ATwoFingerTapTogglesPlaybackAndSwallowsTheTapsThatFollow)
{
    struct Case
    {
        const char *name;
        bool locked;
        QStringList expected;
    };
    // The fingers land at 0 and 50 and lift at 150, which is when playback toggles. The tap at 350
    // is dropped, the one at 550 comes 400 ms after the chord and counts.
    const std::vector<Case> cases = {
            {"allowed", false, {"150 play/pause", "550 toggle"}},
            {"screen locked: no gesture, the taps still suppressed", true, {"550 toggle"}},
    };
    for (const Case &c : cases) {
        locked = c.locked;
        restart();
        down(1, {400, 300});
        clock.advance(50);
        down(2, {600, 300});
        clock.advance(100);
        up(1, {400, 300});
        up(2, {600, 300});
        clock.advance(200);
        tapOverlay(kMiddle); // 200 ms after the chord: swallowed
        clock.advance(200);
        tapOverlay(kMiddle);
        EXPECT_EQ(calls, c.expected) << c.name;
    }
    locked = false;

    // Mouse and pen pointers are no touches.
    restart();
    for (const auto device : {QInputDevice::DeviceType::Mouse, QInputDevice::DeviceType::Stylus}) {
        input->_handleTouchPointerDown(touch(1, {400, 300}, device));
        input->_handleTouchPointerDown(touch(2, {600, 300}, device));
        input->_handleTouchPointerUp(touch(1, {400, 300}, device));
        input->_handleTouchPointerUp(touch(2, {600, 300}, device));
        // This lands inside the left edge zone, where a touch would ask the platform for the
        // brightness.
        input->_handleTouchPointerDown(touch(3, {10, 300}, device));
    }
    // No time has passed since the restart, so this tap would be swallowed if the pairs above had
    // counted as a chord.
    tapOverlay(kMiddle);
    EXPECT_EQ(calls, QStringList{"0 toggle"});
    EXPECT_TRUE(platform.reads.isEmpty());
}

TEST_F(TouchInputTest, AVerticalDragAtTheLeftEdgeSetsTheBrightnessAndSwallowsTheLiftsTap)
{
    platform.brightness = 0.5;
    down(1, {10, 300});
    // The drag needs the current level as its starting point, so the finger moves once the level
    // is cached.
    ASSERT_TRUE(test::spinUntil(
            [&] { return input->edgeAdjustment().cachedLevel(MobileEdgeAdjustmentSide::left).has_value(); }));
    // The zone runs from y = 75 to y = 425, 350 pixels for the whole scale: 70 / 350 = 0.2, and
    // 0.5 + 0.2 = 0.7.
    move(1, {12, 230}); // 70 of the usable 350 pixels up
    EXPECT_TRUE(input->edgeAdjustment().isAdjusting());
    ASSERT_TRUE(test::spinUntil([&] { return !platform.brightnessWrites.isEmpty(); }));
    EXPECT_NEAR(platform.brightnessWrites.first(), 0.7, 1e-9);
    up(1, {12, 230});
    ASSERT_TRUE(test::spinUntil([&] { return platform.brightnessWrites.size() == 2; }));
    EXPECT_FALSE(input->edgeAdjustment().isAdjusting());
    // This query takes screen coordinates, hence the added corner: x = 110 is in the left edge
    // zone, x = 300 is not.
    EXPECT_TRUE(input->_isGlobalPositionInEdgeAdjustmentZone(kBox.topLeft() + QPointF(10, 300)));
    EXPECT_FALSE(input->_isGlobalPositionInEdgeAdjustmentZone(kBox.topLeft() + QPointF(200, 300)));

    clock.advance(300);
    tapOverlay(kMiddle);
    EXPECT_TRUE(calls.isEmpty()) << "within 380 ms of the drag";
    clock.advance(100);
    tapOverlay(kMiddle);
    EXPECT_EQ(calls, QStringList{"400 toggle"});
}

TEST_F(TouchInputTest, ASecondFingerEndsTheDragAndNoneStartsUntilBothHaveLifted)
{
    platform.brightness = 0.5;
    down(1, {10, 300});
    ASSERT_TRUE(test::spinUntil(
            [&] { return input->edgeAdjustment().cachedLevel(MobileEdgeAdjustmentSide::left).has_value(); }));
    move(1, {10, 265});
    ASSERT_TRUE(test::spinUntil([&] { return platform.brightnessWrites.size() == 1; }));
    // This finger lands in the right edge zone, yet it ends the first drag and starts none of its
    // own; finger 1's later move is ignored.
    down(2, {990, 300});
    EXPECT_FALSE(input->edgeAdjustment().isAdjusting());
    move(1, {10, 100});
    up(1, {10, 100});
    down(3, {10, 300}); // finger 2 is still down
    move(3, {10, 200});
    EXPECT_FALSE(input->edgeAdjustment().isAdjusting());
    up(2, {990, 300});
    up(3, {10, 200});
    // A new drag would have begun with another level read, so a single read shows that finger 3
    // started nothing.
    EXPECT_EQ(platform.reads.size(), 1);
    EXPECT_EQ(platform.brightnessWrites.size(), 1);
    EXPECT_TRUE(calls.isEmpty()) << "fingers that moved make no two-finger tap";

    // The indicator outlives the drag by 700 ms: still shown at 699, gone at 700.
    clock.advance(699);
    EXPECT_TRUE(input->edgeAdjustment().edgeIndicator().visible);
    clock.advance(1);
    EXPECT_FALSE(input->edgeAdjustment().edgeIndicator().visible);

    down(4, {10, 300});
    ASSERT_TRUE(test::spinUntil([&] { return platform.reads.size() == 2; })) << "tracking again";
    up(4, {10, 300});
}

TEST_F(TouchInputTest, EdgeGesturesNeedTheTouchLayoutAFreeSurfaceAndABox)
{
    struct Case
    {
        const char *name;
        bool touchLayout = true;
        bool locked = false;
        bool pictureInPicture = false;
        bool contentStrip = false;
        bool box = true;
    };
    // Members left out keep their defaults, which allow the gesture, so each case blocks it by one
    // condition alone.
    const std::vector<Case> cases = {
            {.name = "not the touch layout", .touchLayout = false},
            {.name = "screen locked", .locked = true},
            {.name = "picture-in-picture", .pictureInPicture = true},
            {.name = "content strip open", .contentStrip = true},
            {.name = "no box yet", .box = false},
    };
    for (const Case &c : cases) {
        touchLayout = c.touchLayout;
        locked = c.locked;
        pictureInPicture = c.pictureInPicture;
        contentStrip = c.contentStrip;
        box = c.box ? std::optional<QRectF>(kBox) : std::nullopt;
        restart();
        down(1, {10, 300});
        move(1, {10, 200});
        up(1, {10, 200});
        EXPECT_TRUE(platform.reads.isEmpty()) << c.name;
        EXPECT_FALSE(input->edgeAdjustment().isAdjusting()) << c.name;
    }
    // Without a box the taps still work.
    touchLayout = true;
    // The last case left the box empty and the other flags open. A tap brings its own size, so its
    // zone can be worked out without the box.
    restart();
    tapOverlay(kMiddle);
    EXPECT_EQ(calls, QStringList{"0 toggle"});

    // A move once the gesture is no longer allowed ends the drag.
    box = kBox;
    platform.brightness = 0.4;
    restart();
    down(1, {10, 300});
    ASSERT_TRUE(test::spinUntil(
            [&] { return input->edgeAdjustment().cachedLevel(MobileEdgeAdjustmentSide::left).has_value(); }));
    move(1, {10, 250});
    ASSERT_TRUE(test::spinUntil([&] { return platform.brightnessWrites.size() == 1; }));
    // The conditions are asked again on a move, not just when the finger lands.
    contentStrip = true;
    move(1, {10, 200});
    EXPECT_FALSE(input->edgeAdjustment().isAdjusting());
    up(1, {10, 200});
    EXPECT_EQ(platform.brightnessWrites.size(), 1);
}

TEST_F(TouchInputTest, ADragWhoseLevelNeverComesLeavesTapsSuppressedFor380Ms)
{
    down(1, {990, 300}); // the volume read is held
    move(1, {990, 260});
    const qint64 activatedAt = clock.steadyMs();
    clock.advance(300); // the wait for the level ends
    EXPECT_FALSE(input->edgeAdjustment().isAdjusting());
    // 300 ms have passed, so this adds 80 and the tap falls exactly on the 380 ms limit, which is
    // still suppressed; one millisecond more lets a tap through.
    clock.advance(activatedAt + 380 - clock.steadyMs());
    tapOverlay(kMiddle);
    EXPECT_TRUE(calls.isEmpty());
    clock.advance(1);
    tapOverlay(kMiddle);
    EXPECT_EQ(calls, QStringList{"381 toggle"});
    EXPECT_TRUE(platform.volumeWrites.isEmpty());
    // The drag was given up before this answer, yet the level it brings is still cached for the
    // right side.
    ASSERT_TRUE(test::spinUntil([&] { return platform.held.size() == 1; }));
    platform.answerHeldReads(0.3);
    ASSERT_TRUE(test::spinUntil(
            [&] { return input->edgeAdjustment().cachedLevel(MobileEdgeAdjustmentSide::right).has_value(); }));
}
