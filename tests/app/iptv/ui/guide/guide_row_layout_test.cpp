/*
 * Checks the arithmetic that places programmes on a horizontal time axis. A GuideRowLayout holds
 * an origin instant, a scroll offset, a scale and a viewport width; place() turns one row's
 * programmes into pills, while the static functions work out origins, scroll limits and the
 * offsets after a jump or a reveal. The cases share one origin and one scale, so the expected
 * numbers can be worked out by hand from 6 points a minute.
 */
#include "app/iptv/ui/guide/guide_row_layout.h"

#include <gtest/gtest.h>

namespace zorvan {
namespace guide_row_layout_cases {

constexpr qint64 kMin = 60'000;
// 2026-12-30 20:30 UTC, a multiple of half an hour.
constexpr qint64 kOrigin = 1'798'662'600'000;
// Points per minute: half an hour is 180 points.
constexpr double kScale = 6;
constexpr double kViewport = 600; // 100 minutes

Programme at(qint64 startMin, qint64 endMin)
{
    Programme p;
    p.startMs = kOrigin + startMin * kMin;
    p.endMs = kOrigin + endMin * kMin;
    return p;
}

// A programme from the axis origin lasting `ms`.
Programme lasting(qint64 ms)
{
    Programme p;
    p.startMs = kOrigin;
    p.endMs = kOrigin + ms;
    return p;
}

TEST(GuideRowLayoutTest, WindowFollowsTheOffset)
{
    // An offset of 90 points at 6 a minute puts the left edge 15 minutes after the origin; the 100
    // minutes in view then end at minute 115.
    const GuideRowLayout layout(kOrigin, 90, kScale, kViewport);
    EXPECT_EQ(layout.leftEdgeMs(), kOrigin + 15 * kMin);
    EXPECT_EQ(layout.windowMs(), 100 * kMin);
    EXPECT_EQ(layout.rightEdgeMs(), kOrigin + 115 * kMin);
}

TEST(GuideRowLayoutTest, PlacesPillsOfOneRow)
{
    struct Case
    {
        const char *name;
        double offset;
        QList<Programme> programmes;
        QList<GuidePill> pills;
    };
    // A pill is the programme's index in its row, its x from the viewport's left edge and its
    // width. Index -1 marks the placeholder, which fills the viewport.
    const QList<GuidePill> placeholder{{-1, 0, kViewport}};
    // A width is the minutes times 6, less a gap of 4: 30 minutes give 176. At offset 60 the left
    // edge is minute 10, so a programme from minute 0 to 30 loses 60 points and keeps 116.
    const Case cases[] = {
            {"a programme begun before the axis starts at the axis", 0, {at(-20, 30)}, {{0, 0, 30 * kScale - 4}}},
            {"the one under the left edge is cut there",
             60,
             {at(0, 30), at(30, 60)},
             {{0, 0, 176 - 60}, {1, 120, 176}}},
            {"ending a minute before the left edge: none", 60, {at(0, 9)}, placeholder},
            {"ending at the left edge: nothing is left after the cut", 60, {at(0, 10), at(10, 20)}, {{1, 0, 56}}},
            {"starting a minute after the right edge: none", 0, {at(101, 130)}, placeholder},
            {"starting just before it: placed", 0, {at(100, 130)}, {{0, 600, 176}}},
            {"four points or less: not drawn", 0, {lasting(40'000), at(10, 10)}, placeholder},
            {"a minute: two points after the gap", 0, {lasting(60'000)}, {{0, 0, 2}}},
            {"later programmes after one out of range are not looked at", 0, {at(0, 30), at(200, 230)}, {{0, 0, 176}}},
            {"no programmes: the placeholder", 0, {}, placeholder},
    };
    for (const Case &c : cases) {
        const QList<GuidePill> pills = GuideRowLayout(kOrigin, c.offset, kScale, kViewport).place(c.programmes);
        EXPECT_EQ(pills, c.pills) << c.name;
    }
}

TEST(GuideRowLayoutTest, AxisArithmetic)
{
    // A present of 20:47 gives the 20:30 origin; the now line sits 17 minutes on.
    const qint64 now = kOrigin + 17 * kMin + 12'000;
    EXPECT_EQ(GuideRowLayout::originOf(now), kOrigin);
    EXPECT_EQ(GuideRowLayout::originOf(kOrigin), kOrigin);
    // Rounds down for negative instants too: truncating towards zero would give 0 here.
    EXPECT_EQ(GuideRowLayout::originOf(-1), -1'800'000);
    // 17 minutes are 102 points; the rest of the 234 is where the strip starts.
    EXPECT_DOUBLE_EQ(GuideGeometry::kStripLeft + GuideRowLayout::xOf(kOrigin + 17 * kMin, kOrigin, kScale, 0), 234);
    // 72 hours of 60 minutes at 6 points. The scroll range is this less the viewport, and 0 when
    // the viewport is the wider.
    EXPECT_DOUBLE_EQ(GuideRowLayout::axisWidth(kScale), 25'920);
    EXPECT_DOUBLE_EQ(GuideRowLayout::maxOffset(kScale, 1000), 24'920);
    EXPECT_DOUBLE_EQ(GuideRowLayout::maxOffset(kScale, 30'000), 0);
}

TEST(GuideRowLayoutTest, OriginMoveKeepsTheLeftEdgeInstant)
{
    struct Case
    {
        double offset;
        double after;
    };
    // The origin moves on by 180 points, so 500 becomes 320; 100 would become -80 and stops at 0.
    const Case cases[] = {{500, 320}, {180, 0}, {100, 0}, {0, 0}};
    for (const Case &c : cases)
        EXPECT_DOUBLE_EQ(GuideRowLayout::offsetAfterOriginMove(c.offset, kOrigin, kOrigin + 30 * kMin, kScale), c.after)
                << c.offset;
}

TEST(GuideRowLayoutTest, DayJumpsStayOnTheAxis)
{
    constexpr qint64 kHour = 60 * kMin;
    // A viewport narrow enough for the 70-hour stop to lie inside the scroll range.
    const double max = GuideRowLayout::maxOffset(kScale, kViewport);
    struct Case
    {
        const char *name;
        qint64 leftEdge;
        int days;
        double offset;
    };
    // The jump adds whole days to the left edge and keeps the result between 0 and 70 hours: 23 +
    // 48 is 71 hours, held at 70, or 25,200 points, which is still below the 25,320 of max.
    const Case cases[] = {
            {"tomorrow from 21:00 is tomorrow 21:00", kOrigin + 30 * kMin, 1, (24 * 60 + 30) * kScale},
            {"back two days from the third day stops at the axis start", kOrigin + 47 * kHour, -2, 0},
            {"two days on from late tonight stops at 70 hours", kOrigin + 23 * kHour, 2, 70 * 60 * kScale},
            {"the same day stays", kOrigin + kHour, 0, 60 * kScale},
    };
    for (const Case &c : cases)
        EXPECT_DOUBLE_EQ(GuideRowLayout::offsetForDayJump(c.leftEdge, c.days, kOrigin, kScale, max), c.offset)
                << c.name;
    // A narrow scroll range caps the jump.
    EXPECT_DOUBLE_EQ(GuideRowLayout::offsetForDayJump(kOrigin, 2, kOrigin, kScale, 1000), 1000);
}

TEST(GuideRowLayoutTest, RevealingAPillScrollsOnlyWhenItIsOutOfView)
{
    struct Case
    {
        const char *name;
        double startX;
        double width;
        double offset;
        double revealed;
    };
    const double max = GuideRowLayout::maxOffset(kScale, kViewport);
    // A pill from 540 to 716 needs an offset of 716 - 600 = 116 to show its end. The last one
    // would need 26,076 - 600 = 25,476, more than the 25,320 the axis allows.
    const Case cases[] = {
            {"in view: no scroll", 120, 176, 0, 0},
            {"ending past the right edge: its end is brought in", 540, 176, 0, 116},
            {"wider than the viewport: its start at the left edge", 700, 1000, 0, 700},
            {"left of the left edge: its start at the left edge", 100, 176, 300, 100},
            {"near the axis end: the scroll range caps it", 25'900, 176, 0, max},
    };
    for (const Case &c : cases)
        EXPECT_DOUBLE_EQ(GuideRowLayout::offsetToReveal(c.startX, c.width, c.offset, kViewport, max), c.revealed)
                << c.name;
}

} // namespace guide_row_layout_cases
} // namespace zorvan
