/*
 * Feeds pointer positions to the touch helpers and checks which zone or gesture they report. The
 * zone helpers depend only on a point or a surface size, whereas the two trackers carry state from
 * pointerDown() through pointerMove() to pointerUp() or a cancel, so the order of calls in a test
 * matters. The tap tracker takes its time from a manual clock handed to it. The edge tracker
 * answers each call with an event, which is compared with one built by event().
 */
#include "app/video_controls/touch_trackers.h"

#include <gtest/gtest.h>

using namespace zorvan;
using Side = MobileEdgeAdjustmentSide;
using Type = MobileEdgeAdjustmentEventType;

namespace {

const QSizeF kSurface(1000, 500); // usable height 350: from 75 to 425

// The defaults mean no side, no movement and no earlier activation, so a test spells out just what
// differs from them.
MobileEdgeAdjustmentEvent event(Type type, std::optional<Side> side = std::nullopt, double delta = 0.0,
                                bool wasActivated = false)
{
    return MobileEdgeAdjustmentEvent{.type = type, .side = side, .delta = delta, .wasActivated = wasActivated};
}

} // namespace

TEST(TouchZones, EdgeZonesAreFourteenPercentWithinLimits)
{
    struct Case
    {
        double width;
        double zone;
    };
    // 14 % of 300 is 42, raised to 48; of 600 it is 84, kept; of 1000 it is 140, cut to 96. At 80
    // the lower limit gives way to half the width, 40, so the left and right zones cannot overlap.
    const std::vector<Case> cases = {{300, 48}, {600, 84}, {1000, 96}, {80, 40}};
    for (const Case &c : cases)
        EXPECT_DOUBLE_EQ(mobileEdgeAdjustmentZoneWidth(QSizeF(c.width, 500)), c.zone) << c.width;
}

TEST(TouchZones, ZonesLieInTheBandWithoutTheTopAndBottomFifteenPercent)
{
    const MobileSkipZoneDimensions zones = mobileSkipZoneDimensions(kSurface);
    EXPECT_DOUBLE_EQ(zones.topInset, 75);
    EXPECT_DOUBLE_EQ(zones.bottomInset, 75);
    // 35 % of the width on either side, which leaves 300 pixels in the middle without a skip.
    EXPECT_DOUBLE_EQ(zones.zoneWidth, 350);
    struct Case
    {
        QPointF position;
        // false is the skip zone on the left, true the one on the right, and an empty value means
        // neither.
        std::optional<bool> skip;
        std::optional<Side> edge;
    };
    // The limits themselves lie outside: x = 96 is no longer in the edge zone, x = 350 no longer
    // in the skip zone, and y = 75 or 425 in neither. An edge zone lies within the skip zone of
    // its side, so (10, 250) belongs to both.
    const std::vector<Case> cases = {
            {{10, 250}, false, Side::left},
            {{95.9, 250}, false, Side::left},
            {{96, 250}, false, std::nullopt},
            {{349, 250}, false, std::nullopt},
            {{350, 250}, std::nullopt, std::nullopt}, // the middle third
            {{500, 250}, std::nullopt, std::nullopt},
            {{651, 250}, true, std::nullopt},
            {{990, 250}, true, Side::right},
            {{10, 75}, std::nullopt, std::nullopt}, // exactly at 15 %: outside
            {{10, 425}, std::nullopt, std::nullopt},
            {{990, 75.1}, true, Side::right},
            {{990, 40}, std::nullopt, std::nullopt},
            {{10, 480}, std::nullopt, std::nullopt},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(mobileSkipZoneForTap(c.position, kSurface), c.skip) << c.position.x() << "," << c.position.y();
        EXPECT_EQ(mobileEdgeAdjustmentZoneForPosition(c.position, kSurface), c.edge)
                << c.position.x() << "," << c.position.y();
    }
}

TEST(TwoFingerTapTracker, ATapNeedsExactlyTwoStillFingersWithin300Ms)
{
    struct Case
    {
        const char *name;
        // Time from the first finger going down to the last one going up.
        qint64 heldMs;
        double slide;
        bool thirdFinger;
        bool expected;
    };
    const std::vector<Case> cases = {
            {"quick and still", 120, 0, false, true},
            {"300 ms", 300, 0, false, true},
            {"301 ms", 301, 0, false, false},
            {"320 ms", 320, 0, false, false},
            {"18 pixels of sliding", 100, 18, false, true},
            {"19 pixels", 100, 19, false, false},
            {"a third finger", 100, 0, true, false},
    };
    for (const Case &c : cases) {
        ManualClock clock;
        TwoFingerTapTracker tracker(clock);
        tracker.pointerDown(1, {100, 100});
        clock.advance(20);
        tracker.pointerDown(2, {300, 100});
        EXPECT_TRUE(tracker.isChordActive()) << c.name;
        if (c.thirdFinger)
            tracker.pointerDown(3, {500, 100});
        // Only the second finger slides, and its distance counts from where it landed; 18 pixels
        // still pass as holding still.
        tracker.pointerMove(2, {300 + c.slide, 100});
        // 20 ms went by before the second finger landed. In the 301 ms case that finger is down
        // for only 281 ms and the tap still fails, so the time has to run from the first finger.
        clock.advance(c.heldMs - 20);
        // Lifting the extra finger leaves two down again, but the chord stays spoilt and the last
        // lift reports no tap.
        if (c.thirdFinger)
            EXPECT_FALSE(tracker.pointerUp(3, {500, 100})) << c.name;
        EXPECT_FALSE(tracker.pointerUp(1, {100, 100})) << c.name << ": a finger is still down";
        EXPECT_TRUE(tracker.isChordActive()) << c.name << ": the chord is pending";
        EXPECT_EQ(tracker.pointerUp(2, {300 + c.slide, 100}), c.expected) << c.name;
        EXPECT_FALSE(tracker.isChordActive()) << c.name;
    }
}

TEST(TwoFingerTapTracker, ASingleFingerACancelAndUnknownPointersNeverTap)
{
    ManualClock clock;
    TwoFingerTapTracker tracker(clock);
    tracker.pointerDown(1, {0, 0});
    EXPECT_FALSE(tracker.isChordActive());
    EXPECT_FALSE(tracker.pointerUp(1, {0, 0}));
    EXPECT_FALSE(tracker.pointerUp(7, {0, 0})) << "never went down";

    tracker.pointerDown(1, {0, 0});
    tracker.pointerDown(2, {50, 0});
    // A cancelled finger spoils the chord for the one still down, so its lift is no tap. Once that
    // is up too, nothing may carry over.
    tracker.pointerCancel(2);
    EXPECT_FALSE(tracker.pointerUp(1, {0, 0}));
    // The next chord starts afresh.
    tracker.pointerDown(1, {0, 0});
    tracker.pointerDown(2, {50, 0});
    EXPECT_FALSE(tracker.pointerUp(1, {0, 0}));
    EXPECT_TRUE(tracker.pointerUp(2, {50, 0}));
}

TEST(MobileEdgeAdjustmentTracker, AVerticalDragFromAnEdgeActivatesAndReportsItsDelta)
{
    struct Case
    {
        const char *name;
        QPointF start;
        QPointF move;
        MobileEdgeAdjustmentEvent expected;
    };
    // Upward is positive although y grows downward, and the delta is a share of the 350 usable
    // pixels, so 18 up is 18 / 350. 17 pixels decide nothing. Beyond that the vertical part must
    // clearly outweigh the sideways one: 20 to 13, about 1.54, activates, while 20 to 15, about
    // 1.33, cancels.
    const std::vector<Case> cases = {
            {"17 pixels up: undecided", {10, 300}, {10, 283}, event(Type::none)},
            {"18 pixels up", {10, 300}, {10, 282}, event(Type::activated, Side::left, 18.0 / 350)},
            {"20 up, 13 sideways", {990, 300}, {977, 280}, event(Type::activated, Side::right, 20.0 / 350)},
            {"20 up, 15 sideways: not dominant", {10, 300}, {25, 280}, event(Type::cancelled, Side::left)},
            {"20 right, 12 up: horizontal", {10, 300}, {30, 288}, event(Type::cancelled, Side::left)},
            {"30 sideways, 5 up", {10, 300}, {40, 295}, event(Type::cancelled, Side::left)},
            {"30 down, 5 sideways", {10, 300}, {15, 330}, event(Type::activated, Side::left, -30.0 / 350)},
    };
    for (const Case &c : cases) {
        // A fresh tracker for each case, since a cancelled drag would block the next one while its
        // finger is down.
        MobileEdgeAdjustmentTracker tracker;
        ASSERT_EQ(tracker.pointerDown(1, c.start, kSurface).type, Type::candidate) << c.name;
        EXPECT_EQ(tracker.pointerMove(1, c.move), c.expected) << c.name;
    }

    MobileEdgeAdjustmentTracker tracker;
    EXPECT_EQ(tracker.pointerDown(1, {10, 300}, kSurface), event(Type::candidate, Side::left));
    EXPECT_EQ(tracker.pointerMove(2, {10, 200}), event(Type::none)) << "another pointer";
    EXPECT_EQ(tracker.pointerMove(1, {10, 270}), event(Type::activated, Side::left, 30.0 / 350));
    // The delta is the whole way from the start, not the step since the last move: 300 - 125 =
    // 175. The 190 pixels sideways no longer matter, as the direction was settled on activation.
    EXPECT_EQ(tracker.pointerMove(1, {200, 125}), event(Type::update, Side::left, 175.0 / 350))
            << "once activated, every move updates";
    // The lift brings a position of its own, and the final delta includes it: 300 - 90 = 210.
    EXPECT_EQ(tracker.pointerUp(1, {200, 90}), event(Type::ended, Side::left, 210.0 / 350));
    EXPECT_EQ(tracker.pointerMove(1, {10, 100}), event(Type::none)) << "tracking has ended";
}

TEST(MobileEdgeAdjustmentTracker, OutsideTheZonesOrWithoutActivationNothingIsReported)
{
    MobileEdgeAdjustmentTracker tracker;
    // The start decides: a finger that lands outside both zones is not tracked, however far it
    // then moves up.
    EXPECT_EQ(tracker.pointerDown(1, {500, 300}, kSurface), event(Type::none));
    EXPECT_EQ(tracker.pointerMove(1, {500, 100}), event(Type::none));
    EXPECT_EQ(tracker.pointerUp(1, {500, 100}), event(Type::none));
    EXPECT_EQ(tracker.pointerDown(1, {10, 300}, kSurface), event(Type::candidate, Side::left));
    // No drag was announced, so there is none to end, and the lift is not reported as a cancel
    // either.
    EXPECT_EQ(tracker.pointerUp(1, {10, 300}), event(Type::none)) << "lifted before activating";
    EXPECT_EQ(tracker.pointerDown(2, {10, 300}, kSurface), event(Type::candidate, Side::left)) << "not blocked";
}

TEST(MobileEdgeAdjustmentTracker, ASecondFingerCancelsAndBlocksUntilEveryFingerIsUp)
{
    MobileEdgeAdjustmentTracker tracker;
    tracker.pointerDown(1, {10, 300}, kSurface);
    // 50 pixels up activate the drag, which is why the cancel that follows carries wasActivated.
    // The caller can tell from it that an adjustment was already under way.
    tracker.pointerMove(1, {10, 250});
    EXPECT_EQ(tracker.pointerDown(2, {990, 300}, kSurface), event(Type::cancelled, Side::left, 0.0, true));
    EXPECT_EQ(tracker.pointerMove(1, {10, 200}), event(Type::none));
    EXPECT_EQ(tracker.pointerUp(1, {10, 200}), event(Type::none));
    // The tracked finger is gone, but the block lasts until no finger is left, so a good start in
    // the zone is refused.
    EXPECT_EQ(tracker.pointerDown(3, {10, 300}, kSurface), event(Type::none)) << "finger 2 is still down";
    EXPECT_EQ(tracker.pointerUp(2, {990, 300}), event(Type::none));
    EXPECT_EQ(tracker.pointerUp(3, {10, 300}), event(Type::none));
    EXPECT_EQ(tracker.pointerDown(4, {10, 300}, kSurface), event(Type::candidate, Side::left));

    // A sideways drag blocks the same way while its finger stays down.
    MobileEdgeAdjustmentTracker sideways;
    sideways.pointerDown(1, {10, 300}, kSurface);
    // This drag was dropped before it activated, so wasActivated stays false here.
    EXPECT_EQ(sideways.pointerMove(1, {40, 295}), event(Type::cancelled, Side::left));
    EXPECT_EQ(sideways.pointerDown(2, {10, 300}, kSurface), event(Type::none));
    sideways.pointerUp(2, {10, 300});
    sideways.pointerUp(1, {40, 295});
    EXPECT_EQ(sideways.pointerDown(3, {10, 300}, kSurface), event(Type::candidate, Side::left));
}

TEST(MobileEdgeAdjustmentTracker, CancelsFromThePlatformAndFromOutside)
{
    // A cancelled tracked finger with another down blocks; alone it does not.
    MobileEdgeAdjustmentTracker tracker;
    tracker.pointerDown(1, {10, 300}, kSurface);
    // The cancel also removes the finger from those that are down, so the next one can start at
    // once.
    EXPECT_EQ(tracker.pointerCancel(1), event(Type::cancelled, Side::left));
    EXPECT_EQ(tracker.pointerDown(2, {10, 300}, kSurface), event(Type::candidate, Side::left));
    EXPECT_EQ(tracker.pointerCancel(9), event(Type::none)) << "not the tracked pointer";

    // cancel() ends the drag and forgets every finger, so nothing stays blocked.
    MobileEdgeAdjustmentTracker outside;
    outside.pointerDown(1, {10, 300}, kSurface);
    outside.pointerMove(1, {10, 250});
    EXPECT_EQ(outside.cancel(), event(Type::cancelled, Side::left, 0.0, true));
    EXPECT_EQ(outside.cancel(), event(Type::none));
    // Finger 1 was never lifted, yet a new finger is accepted, because cancel() does not wait for
    // the missing pointerUp().
    EXPECT_EQ(outside.pointerDown(5, {990, 300}, kSurface), event(Type::candidate, Side::right));
}

TEST(TouchFeedback, SkipFeedbackLabelsUseSecondsBelowAMinuteThenTheTimestamp)
{
    // The change comes at exactly 60 seconds: 59 still takes the unit passed in, while 60 becomes
    // 1:00 and drops it. Hours appear from 3600.
    const struct
    {
        int seconds;
        const char *label;
    } cases[] = {{0, "0s"}, {10, "10s"}, {59, "59s"}, {60, "1:00"}, {90, "1:30"}, {3599, "59:59"}, {3600, "1:00:00"}};
    for (const auto &c : cases)
        EXPECT_EQ(formatSkipFeedbackLabel(c.seconds, QStringLiteral("s")), QLatin1String(c.label)) << c.seconds;
}
