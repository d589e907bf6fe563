/*
 * Checks that unevenSides keeps only the horizontal surplus on the larger side (30 against 10
 * gives 20 on the left) and that horizontal drops top and bottom.
 */
#include "app/video_controls/content_insets.h"

#include <gtest/gtest.h>

namespace zorvan {
namespace {

TEST(ContentInsetsTest, OnlyTheExcessOfTheLargerSide)
{
    EXPECT_EQ(ContentInsets::unevenSides(QMarginsF(0, 10, 44, 5)), QMarginsF(0, 0, 44, 0));
    EXPECT_EQ(ContentInsets::unevenSides(QMarginsF(30, 0, 10, 0)), QMarginsF(20, 0, 0, 0));
    EXPECT_EQ(ContentInsets::unevenSides(QMarginsF(12, 0, 12, 0)), QMarginsF(0, 0, 0, 0));
    EXPECT_EQ(ContentInsets::horizontal(QMarginsF(8, 3, 9, 4), 2000), QMarginsF(8, 0, 9, 0));
}

} // namespace
} // namespace zorvan
