/*
 * Checks two helpers for rows of hubs without any window: a memory of the index used in each hub,
 * with the last index used anywhere as a fallback, and the step up or down between rows.
 */
#include "app/focus/focus_memory.h"

#include <gtest/gtest.h>

namespace zorvan {
namespace {

TEST(HubFocusMemory, RowsOpenAtTheirOwnIndexOrTheLastOneUsedClamped)
{
    HubFocusMemory memory;
    EXPECT_EQ(memory.getForHub(QStringLiteral("a"), 5), 0);
    memory.setForHub(QStringLiteral("a"), 7);
    EXPECT_EQ(memory.getForHub(QStringLiteral("a"), 10), 7);
    // The last index used is 7 and a row of 3 ends at 2, so the row opens at 2.
    EXPECT_EQ(memory.getForHub(QStringLiteral("never"), 3), 2) << "last index, clamped to the row";
    EXPECT_EQ(memory.getForHubOnly(QStringLiteral("never"), 3), 0);
    EXPECT_EQ(memory.getForHub(QStringLiteral("a"), 0), 0);
    memory.remapForHub(QStringLiteral("never"), 1);
    EXPECT_EQ(memory.getForHubOnly(QStringLiteral("never"), 3), 0) << "no stored index: nothing remapped";
    memory.remapForHub(QStringLiteral("a"), 2);
    EXPECT_EQ(memory.getForHub(QStringLiteral("a"), 10), 2);
    EXPECT_EQ(memory.getForHub(QStringLiteral("other"), 10), 7) << "remapping keeps the last index";
}

TEST(HubFocusMemory, VerticalStepsAndTheirBoundaries)
{
    int focused = -1;
    int bottoms = 0;
    const auto focusRow = [&](int row) { focused = row; };
    EXPECT_FALSE(navigateVerticalHubRows({.rowCount = 0, .focusRow = focusRow}));
    EXPECT_TRUE(navigateVerticalHubRows({.rowCount = 3, .currentIndex = 1, .up = true, .focusRow = focusRow}));
    EXPECT_EQ(focused, 0);
    EXPECT_TRUE(navigateVerticalHubRows({.rowCount = 3, .currentIndex = 0, .up = true, .focusRow = focusRow}));
    // At the top row an up step counts as handled, unless propagateTopBoundary lets the key
    // through.
    EXPECT_FALSE(navigateVerticalHubRows(
            {.rowCount = 3, .currentIndex = 0, .up = true, .focusRow = focusRow, .propagateTopBoundary = true}));
    EXPECT_TRUE(navigateVerticalHubRows(
            {.rowCount = 3, .currentIndex = 2, .focusRow = focusRow, .onBottomBoundary = [&] { ++bottoms; }}));
    EXPECT_EQ(bottoms, 1);
    // Still 0 from the first step: the bottom edge ran its callback and focused no row.
    EXPECT_EQ(focused, 0);
}

} // namespace
} // namespace zorvan
