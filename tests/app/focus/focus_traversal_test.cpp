/*
 * Checks the geometry behind focus moves and scrolling with plain rectangles and numbers, so no
 * window or focus node is needed. A candidate list goes in and the index of the winner comes out,
 * or nullopt; the scroll function returns the distance to move, or nullopt to stay.
 */
#include "app/focus/focus_traversal.h"
#include "app/focus/focusable_wrapper.h"

#include <gtest/gtest.h>

namespace zorvan {
namespace {

// Candidates stand for nodes by their index; the node pointers are only compared.
std::vector<FocusCandidate> rects(std::initializer_list<QRectF> list)
{
    std::vector<FocusCandidate> out;
    for (const QRectF &r : list)
        out.push_back({nullptr, r});
    return out;
}

TEST(FocusTraversal, ArrowsPreferTheBandThenTheAxisThenTheCentre)
{
    const QRectF from(100, 100, 50, 50);
    const auto candidates = rects({
            QRectF(200, 0, 50, 50), // 0: right, above the band
            QRectF(300, 110, 50, 50), // 1: right, in the band, far
            QRectF(180, 200, 50, 50), // 2: right and below, out of the band
            QRectF(100, 220, 50, 50), // 3: below, in the band
            QRectF(20, 160, 50, 50), // 4: left and below, out of the band
            QRectF(130, 30, 50, 50), // 5: above, overlapping the band
            QRectF(120, 100, 50, 50), // 6: overlapping from, centre not beyond any edge
    });
    // Right looks for overlap with y 100 to 150: candidate 2 starts nearer, at x 180, but only 1
    // overlaps, so it wins from x 300. Down likewise passes over 4 and 2 for 3. Nothing on the
    // left overlaps, so 4 is taken all the same.
    EXPECT_EQ(pickInDirection(from, candidates, TraversalDirection::right), 1u);
    EXPECT_EQ(pickInDirection(from, candidates, TraversalDirection::down), 3u);
    EXPECT_EQ(pickInDirection(from, candidates, TraversalDirection::up), 5u);
    EXPECT_EQ(pickInDirection(from, candidates, TraversalDirection::left), 4u);
    EXPECT_EQ(pickInDirection(QRectF(400, 400, 10, 10), candidates, TraversalDirection::down), std::nullopt);
}

TEST(FocusTraversal, OutsideTheBandTheNearestAlongTheAxisThenTheNearestCentreWins)
{
    const QRectF from(0, 0, 10, 10);
    const auto candidates = rects({QRectF(100, 50, 10, 10), QRectF(50, 300, 10, 10), QRectF(50, 40, 10, 10)});
    // None overlaps y 0 to 10. Candidates 1 and 2 share the nearest x of 50, which rules out 0,
    // and 2 has the closer centre.
    EXPECT_EQ(pickInDirection(from, candidates, TraversalDirection::right), 2u);
}

TEST(FocusTraversal, WrappingStartsAgainFromTheOppositeSide)
{
    const QRectF bounds(0, 0, 300, 100);
    const auto row = rects({QRectF(0, 0, 100, 100), QRectF(100, 0, 100, 100), QRectF(200, 0, 100, 100)});
    // The search wraps when nothing lies ahead; the third check still takes the plain neighbour.
    EXPECT_EQ(pickInDirectionWrapping(row[2].rect, bounds, row, TraversalDirection::right), 0u);
    EXPECT_EQ(pickInDirectionWrapping(row[0].rect, bounds, row, TraversalDirection::left), 2u);
    EXPECT_EQ(pickInDirectionWrapping(row[0].rect, bounds, row, TraversalDirection::right), 1u);
}

struct ScrollCase
{
    const char *name;
    qreal top, height, viewport;
    bool nearEdges;
    std::optional<qreal> change;
};

TEST(FocusScroll, WhenAndHowFarAFocusedElementScrolls)
{
    // Centring needs top + height / 2 - viewport / 2: 500 + 50 - 500 = 50 reaches half the height
    // and scrolls, 49 doesn't. The 990 high element gets 600 - 16 = 584 where centring would give
    // 595. With nearEdges, top 300 stays though it is 150 off centre, while 195 moves by 195 + 50
    // - 500 = -255.
    const ScrollCase cases[] = {
            {"centred already", 450, 100, 1000, false, std::nullopt},
            {"just under half its height off centre", 499, 100, 1000, false, std::nullopt},
            {"half its height off centre", 500, 100, 1000, false, 50},
            {"far below", 900, 100, 1000, false, 450},
            {"taller than the viewport keeps its top 16 below", 600, 990, 1000, false, 584},
            {"inside the middle band", 300, 100, 1000, true, std::nullopt},
            {"near the bottom edge", 750, 100, 1000, true, 300},
            {"band margin counts", 195, 100, 1000, true, -255},
    };
    for (const ScrollCase &c : cases)
        EXPECT_EQ(focusScrollChange(c.top, c.height, c.viewport, c.nearEdges), c.change) << c.name;
}

} // namespace
} // namespace zorvan
