/*
 * Drives an edge adjuster with hand-made drag events and checks what reaches the platform, the
 * indicator and the host. The fixture acts as that host, counting calls in plain integers, while a
 * fake platform on the other end of a messenger pair answers level reads and records writes. Two
 * kinds of time are in play: limits and fades run on the manual clock, whereas messages cross the
 * channel only as the event loop spins. Tests therefore advance the clock for the first and wait
 * with spinUntil for the second. A test that sets a platform level gets its reads answered; one
 * that leaves it unset has them held until answerHeldReads.
 */
#include "app/video_controls/video_controls_edge_adjustment.h"

#include "app/services/platform/platform_services.h"
#include "tests/app/video_controls/fake_device_levels.h"
#include "tests/support/event_loop.h"

#include <gtest/gtest.h>

using namespace zorvan;
using Side = MobileEdgeAdjustmentSide;
using Type = MobileEdgeAdjustmentEventType;

namespace {

// Only the cancel cases depend on `wasActivated`: it tells a drag that had taken effect from a
// touch that never got that far.
MobileEdgeAdjustmentEvent edgeEvent(Type type, Side side, double delta = 0.0, bool wasActivated = false)
{
    return MobileEdgeAdjustmentEvent{.type = type, .side = side, .delta = delta, .wasActivated = wasActivated};
}

void expectLevels(const QList<double> &actual, const QList<double> &expected, const char *what)
{
    // The size check must be fatal, since the loop indexes `expected` by the length of `actual`.
    // It leaves only this helper, so the calling test carries on.
    ASSERT_EQ(actual.size(), expected.size()) << what;
    for (qsizetype i = 0; i < actual.size(); ++i)
        EXPECT_NEAR(actual[i], expected[i], 1e-9) << what << " #" << i;
}

// Side and visibility must match exactly; the value gets a tolerance because it comes from
// floating-point sums such as 0.5 + 0.05.
void expectIndicator(const EdgeIndicator &actual, std::optional<Side> side, double value, bool visible)
{
    EXPECT_EQ(actual.side, side);
    EXPECT_NEAR(actual.value, value, 1e-9);
    EXPECT_EQ(actual.visible, visible);
}

class EdgeAdjustmentTest : public ::testing::Test, public VideoControlsEdgeAdjustmentHost
{
protected:
    bool isMounted() const override { return mounted; }
    void suppressTouchTaps() override { ++tapSuppressions; }
    void endLongPressSpeedUp() override { ++speedUpsEnded; }
    void cancelAutoHide() override { ++autoHideCancels; }
    void restartAutoHide() override { ++autoHideRestarts; }

    // Sends the events a drag at `side` makes once its level is known: the
    // touch, then (after the read) the activation by `delta`.
    void startDrag(Side side, double delta)
    {
        edge._handleEdgeAdjustmentEvent(edgeEvent(Type::candidate, side));
        // The read is answered asynchronously, so activating straight away would test the waiting
        // path instead. If the level is already cached from an earlier drag, this passes at once.
        ASSERT_TRUE(test::spinUntil([&] { return edge.cachedLevel(side).has_value(); }));
        edge._handleEdgeAdjustmentEvent(edgeEvent(Type::activated, side, delta));
    }
    // Waits until the platform has seen `count` writes of the side.
    void waitForWrites(Side side, qsizetype count)
    {
        // Bound by reference so the wait sees the list grow. The wait accepts more than `count`
        // writes; surplus ones are caught by expectLevels, which compares sizes.
        const QList<double> &writes = side == Side::left ? platform.brightnessWrites : platform.volumeWrites;
        ASSERT_TRUE(test::spinUntil([&] { return writes.size() >= count; })) << writes.size();
    }

    // Declaration order matters from here to `edge`: the clock is installed before the objects
    // built after it, and `edge` refers to `service`, which is built on `pair`. Destruction runs
    // in reverse, so users go before what they use.
    ManualClock clock;
    ScopedClock scopedClock{clock};
    engine::MessengerPair pair;
    test::FakeDeviceLevels platform{pair};
    DeviceAdjustmentService service{pair.app()};
    VideoControlsEdgeAdjustment edge{*this, service};
    bool mounted = true;
    int tapSuppressions = 0;
    int speedUpsEnded = 0;
    int autoHideCancels = 0;
    int autoHideRestarts = 0;
};

} // namespace

TEST_F(EdgeAdjustmentTest, AKnownBrightnessFollowsTheDragAndStopsAtTheEnds)
{
    platform.brightness = 0.5;
    startDrag(Side::left, 0.05);
    EXPECT_TRUE(edge.isAdjusting());
    expectIndicator(edge.edgeIndicator(), Side::left, 0.55, true);
    EXPECT_EQ(autoHideCancels, 1);
    EXPECT_GE(tapSuppressions, 1);
    waitForWrites(Side::left, 1);

    // Half of the usable height upwards: the whole way to 1.
    clock.advance(50);
    // Deltas count from the level at the start of the drag, not from the previous event: 0.5 + 0.5
    // = 1.0, where adding to the current 0.55 would overshoot.
    edge._handleEdgeAdjustmentEvent(edgeEvent(Type::update, Side::left, 0.5));
    waitForWrites(Side::left, 2);
    // Further up changes nothing.
    clock.advance(50);
    // 0.5 + 0.7 = 1.2 is clamped to 1.0. That equals the last written level, so no write follows,
    // and the next wait still counts to 3.
    edge._handleEdgeAdjustmentEvent(edgeEvent(Type::update, Side::left, 0.7));
    EXPECT_EQ(edge.edgeIndicator().value, 1.0);
    // Below the start: 0.
    clock.advance(50);
    // 0.5 - 0.6 = -0.1, clamped to 0.
    edge._handleEdgeAdjustmentEvent(edgeEvent(Type::update, Side::left, -0.6));
    waitForWrites(Side::left, 3);
    expectIndicator(edge.edgeIndicator(), Side::left, 0.0, true);

    // The lift writes its level once more.
    edge._handleEdgeAdjustmentEvent(edgeEvent(Type::ended, Side::left, -0.6));
    waitForWrites(Side::left, 4);
    expectLevels(platform.brightnessWrites, {0.55, 1.0, 0.0, 0.0}, "brightness");
    EXPECT_FALSE(edge.isAdjusting());
    EXPECT_EQ(autoHideRestarts, 1);
    EXPECT_EQ(edge.cachedLevel(Side::left), 0.0) << "the written level is the known one";
}

TEST_F(EdgeAdjustmentTest, WritesWaitFor45MsAndAHundredthButTheFirstAndTheLastAlwaysGo)
{
    platform.volume = 0.2;
    startDrag(Side::right, 0.0); // the first write: 0.2
    waitForWrites(Side::right, 1);
    struct Step
    {
        qint64 afterMs;
        double delta;
        bool written;
    };
    // Each delta is added to the starting 0.2, and the distance is taken from the last written
    // level, not the last shown one: the third step's 0.26 is compared with 0.255.
    const std::vector<Step> steps = {
            {10, 0.05, false}, // too soon
            {40, 0.055, true}, // 50 ms after the last write, 0.055 away
            {50, 0.06, false}, // 0.005 away
            {45, 0.07, true}, // exactly 45 ms and 0.015 away
    };
    QList<double> expected{0.2};
    for (const Step &step : steps) {
        clock.advance(step.afterMs);
        edge._handleEdgeAdjustmentEvent(edgeEvent(Type::update, Side::right, step.delta));
        EXPECT_NEAR(edge.edgeIndicator().value, 0.2 + step.delta, 1e-9) << "the indicator follows every step";
        if (step.written) {
            // Only steps marked as written extend the list, so an unwanted write from a skipped
            // step shows up in the final size comparison.
            expected << 0.2 + step.delta;
            waitForWrites(Side::right, expected.size());
        }
    }
    // The lift 5 ms later still writes its level.
    clock.advance(5);
    // 0.271 is only 0.001 from the written 0.27, so this lift would fail both the time and the
    // distance limit if they applied to it.
    edge._handleEdgeAdjustmentEvent(edgeEvent(Type::ended, Side::right, 0.071));
    expected << 0.2 + 0.071;
    waitForWrites(Side::right, expected.size());
    expectLevels(platform.volumeWrites, expected, "volume");
}

TEST_F(EdgeAdjustmentTest, WithoutALevelWithin300MsTheDragDoesNothing)
{
    // No answer: the platform holds the read.
    edge._handleEdgeAdjustmentEvent(edgeEvent(Type::activated, Side::left, 0.1));
    EXPECT_EQ(tapSuppressions, 1) << "taps are suppressed while the level is awaited";
    EXPECT_EQ(speedUpsEnded, 1);
    // No candidate event came first, so the activation itself has to ask for the level.
    ASSERT_TRUE(test::spinUntil([&] { return platform.reads.size() == 1; }));
    edge._handleEdgeAdjustmentEvent(edgeEvent(Type::update, Side::left, 0.2));
    // 299 ms and then 1 ms pin the limit to exactly 300 ms.
    clock.advance(299);
    EXPECT_EQ(autoHideRestarts, 0) << "still waiting";
    clock.advance(1);
    ASSERT_TRUE(test::spinUntil([&] { return autoHideRestarts == 1; }));
    EXPECT_EQ(tapSuppressions, 1) << "the finish adds no suppression of its own";
    EXPECT_FALSE(edge.isAdjusting());
    EXPECT_EQ(edge.edgeIndicator(), EdgeIndicator{});

    // The drag has been given up by now, so this update must not revive it when the answer comes.
    edge._handleEdgeAdjustmentEvent(edgeEvent(Type::update, Side::left, 0.3));
    // The late answer is remembered for the next drag, and nothing is written.
    platform.answerHeldReads(0.7);
    ASSERT_TRUE(test::spinUntil([&] { return edge.cachedLevel(Side::left).has_value(); }));
    EXPECT_EQ(edge.cachedLevel(Side::left), 0.7);
    EXPECT_TRUE(platform.brightnessWrites.isEmpty());
    EXPECT_EQ(edge.edgeIndicator(), EdgeIndicator{});
}

TEST_F(EdgeAdjustmentTest, ALevelArrivingInTimeStartsFromTheLatestDelta)
{
    edge._handleEdgeAdjustmentEvent(edgeEvent(Type::candidate, Side::left));
    edge._handleEdgeAdjustmentEvent(edgeEvent(Type::activated, Side::left, 0.1));
    edge._handleEdgeAdjustmentEvent(edgeEvent(Type::update, Side::left, 0.25));
    // The read has to have reached the platform before it can be answered.
    ASSERT_TRUE(test::spinUntil([&] { return platform.held.size() == 1; }));
    EXPECT_EQ(platform.reads.size(), 1) << "the touch's read is the one awaited";
    // Stays inside the 300 ms limit, so the answer still counts. The drag then starts at 0.5 +
    // 0.25 = 0.75; the earlier delta of 0.1 never produces a write of 0.6.
    clock.advance(200);
    platform.answerHeldReads(0.5);
    waitForWrites(Side::left, 1);
    expectLevels(platform.brightnessWrites, {0.75}, "brightness");
    EXPECT_TRUE(edge.isAdjusting());
    expectIndicator(edge.edgeIndicator(), Side::left, 0.75, true);
}

TEST_F(EdgeAdjustmentTest, LiftingBeforeTheLevelArrivesCancelsTheWait)
{
    edge._handleEdgeAdjustmentEvent(edgeEvent(Type::candidate, Side::right));
    edge._handleEdgeAdjustmentEvent(edgeEvent(Type::activated, Side::right, 0.1));
    edge._handleEdgeAdjustmentEvent(edgeEvent(Type::ended, Side::right, 0.3));
    // The restart comes with the lift itself, without waiting for the read to finish.
    EXPECT_EQ(autoHideRestarts, 1);
    ASSERT_TRUE(test::spinUntil([&] { return platform.held.size() == 1; }));
    platform.answerHeldReads(0.4);
    ASSERT_TRUE(test::spinUntil([&] { return edge.cachedLevel(Side::right).has_value(); }));
    // The read outlives the drag: its answer fills the cache but starts no adjustment.
    EXPECT_EQ(edge.cachedLevel(Side::right), 0.4);
    EXPECT_FALSE(edge.isAdjusting());
    EXPECT_TRUE(platform.volumeWrites.isEmpty());
    EXPECT_EQ(edge.edgeIndicator(), EdgeIndicator{});
}

TEST_F(EdgeAdjustmentTest, ACancelledDragSuppressesTapsAndItsIndicatorFades)
{
    platform.volume = 0.5;
    startDrag(Side::right, 0.1);
    // Starting the drag suppresses taps too, so the cancel is measured against this baseline.
    const int suppressedBefore = tapSuppressions;
    // The delta of 0.0 is not applied: the indicator keeps 0.6 rather than falling back to 0.5.
    edge._handleEdgeAdjustmentEvent(edgeEvent(Type::cancelled, Side::right, 0.0, true));
    EXPECT_FALSE(edge.isAdjusting());
    EXPECT_EQ(tapSuppressions, suppressedBefore + 1);
    EXPECT_EQ(autoHideRestarts, 1);
    struct Step
    {
        qint64 afterMs;
        EdgeIndicator expected;
    };
    // Waits add up, so the checks fall at 699, 700, 919 and 920 ms after the cancel, one on each
    // side of both limits. The value stays 0.6 even once the side is gone.
    const std::vector<Step> steps = {
            {699, {Side::right, 0.6, true}},
            {1, {Side::right, 0.6, false}}, // faded after 700 ms
            {219, {Side::right, 0.6, false}},
            {1, {std::nullopt, 0.6, false}}, // and its side forgotten 220 ms later
    };
    for (const Step &step : steps) {
        clock.advance(step.afterMs);
        SCOPED_TRACE(clock.steadyMs());
        expectIndicator(edge.edgeIndicator(), step.expected.side, step.expected.value, step.expected.visible);
    }

    // A candidate that is cancelled before it activated suppresses nothing;
    // once the controls are gone the indicator's timers change nothing.
    startDrag(Side::right, 0.2);
    edge._handleEdgeAdjustmentEvent(edgeEvent(Type::ended, Side::right, 0.2));
    const int afterLift = tapSuppressions;
    edge._handleEdgeAdjustmentEvent(edgeEvent(Type::cancelled, Side::left));
    EXPECT_EQ(tapSuppressions, afterLift);
    mounted = false;
    // Well past the 700 ms fade, yet the indicator stays visible because the host reports itself
    // unmounted.
    clock.advance(1000);
    EXPECT_TRUE(edge.edgeIndicator().visible);
    waitForWrites(Side::right, 3); // 0.6, then 0.8 twice
}
