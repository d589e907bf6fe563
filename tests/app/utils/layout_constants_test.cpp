/*
 * Checks the sizing rules behind card grids: a density from 1 to 5 becomes a factor from 0 to 1,
 * the form factor and window size choose the widest card, and that width becomes a column count
 * and a cell width. The grid cases set the shared TV detection answer before asking for sizes,
 * because it overrides the choice by window width, and the fixture puts the earlier answer back.
 */
#include "app/utils/grid_size_calculator.h"
#include "app/utils/layout_constants.h"

#include <gtest/gtest.h>

using namespace zorvan;

namespace {

TEST(LayoutConstants, DensityFactorAndTvScaleAreClamped)
{
    struct DensityCase
    {
        int density;
        double factor;
    };
    // The factor is (density - 1) / 4 held between 0 and 1: 2 gives 0.25, while 9 would give 2 and
    // is held at 1. Only the first element names its type; the braces after it convert to the type
    // deduced from it.
    for (const DensityCase c : {DensityCase{-3, 0}, {1, 0}, {2, 0.25}, {3, 0.5}, {5, 1}, {9, 1}})
        EXPECT_DOUBLE_EQ(LibraryDensity::factor(c.density), c.factor) << c.density;

    struct ScaleCase
    {
        double height;
        double scale;
    };
    // Height over 1080, held between 0.85 and 1.35: 720 gives 0.667 and is raised, 2160 gives 2
    // and is lowered.
    for (const ScaleCase c : {ScaleCase{1080, 1.0}, {720, 0.85}, {2160, 1.35}, {1200, 1200.0 / 1080}, {0, 0.85}})
        EXPECT_DOUBLE_EQ(TvLayoutConstants::scaleForHeight(c.height), c.scale) << c.height;
    EXPECT_NEAR(TvLayoutConstants::scaleForSize(QSizeF(1920, 1200)), 1.111, 0.001);
}

// Restores the form-factor answer a case changed.
class GridSizeCalculatorTest : public ::testing::Test
{
protected:
    void TearDown() override { PlatformDetector::setTvDetectionResult(m_wasTv); }
    // Read while the fixture is constructed, so before the body of a case can change the answer.
    const bool m_wasTv = PlatformDetector::isTV();
};

FormFactorContext window(double width, double height)
{
    return FormFactorContext{.windowSize = QSizeF(width, height)};
}

TEST_F(GridSizeCalculatorTest, LargestCardWidthFollowsTheWindowRules)
{
    PlatformDetector::setTvDetectionResult(false);
    struct Case
    {
        const char *name;
        FormFactorContext context;
        int density;
        double extent;
    };
    // Width picks the range: below 600, 600 to 1199, or 1200 and up. Density then interpolates
    // within the range, as in 140 + 0.5 * (280 - 140) = 210 for density 3 at 1600.
    const Case cases[] = {
            {"desktop at 1200", window(1200, 800), 5, 280},
            {"desktop density 3", window(1600, 900), 3, 210},
            {"density beyond 5 is 5", window(1600, 900), 12, 280},
            {"tablet at 600, shortest side clamped", window(600, 600), 5, 230 * 0.75},
            {"tablet full scale", window(1199, 1000), 1, 120},
            {"phone at 599, longest side 680", window(599, 680), 1, 80},
            {"phone with longest side 1000", window(400, 1000), 1, 100},
            {"density below 1 is 1", window(400, 1000), -2, 100},
    };
    for (const Case &c : cases)
        EXPECT_DOUBLE_EQ(GridSizeCalculator::getMaxCrossAxisExtent(c.context, c.density), c.extent) << c.name;

    PlatformDetector::setTvDetectionResult(true);
    for (const FormFactorContext &context : {window(400, 700), window(1920, 1080), window(3840, 2160)})
        EXPECT_DOUBLE_EQ(GridSizeCalculator::getMaxCrossAxisExtent(context, 5), 220);
}

TEST_F(GridSizeCalculatorTest, ColumnsAndCells)
{
    PlatformDetector::setTvDetectionResult(false);
    // 1000 / 210 is 4.76, rounded up to 5 so that no card exceeds its largest width; each cell is
    // then 1000 / 5 = 200.
    EXPECT_EQ(GridSizeCalculator::getColumnCount(1000, 210), 5);
    EXPECT_DOUBLE_EQ(GridSizeCalculator::getCellWidth(window(1600, 900), 3, 1000), 200);
    EXPECT_EQ(GridSizeCalculator::getColumnCount(0, 210), 1);
    EXPECT_EQ(GridSizeCalculator::getColumnCount(1e9, 210), 100);
    EXPECT_EQ(GridSizeCalculator::getColumnCount(1000, 0), 100); // no extent: as many as allowed
    // Spacing is added to the extent: 1000 / (190 + 10) = 5. Four gaps of 10 then leave 960 for
    // five cells, 192 each.
    EXPECT_EQ(GridSizeCalculator::getColumnCount(1000, 190, 10), 5);
    EXPECT_DOUBLE_EQ(GridSizeCalculator::getCellWidthForColumnCount(5, 1000, 10), 192);

    // A 1200 window: five columns of 240 at density 5, nine at density 1.
    EXPECT_EQ(GridSizeCalculator::getColumnCount(1200, GridSizeCalculator::getMaxCrossAxisExtent(window(1200, 800), 5)),
              5);
    EXPECT_DOUBLE_EQ(GridSizeCalculator::getCellWidth(window(1200, 800), 5, 1200), 240);
    EXPECT_EQ(GridSizeCalculator::getColumnCount(1200, GridSizeCalculator::getMaxCrossAxisExtent(window(1200, 800), 1)),
              9);
}

TEST_F(GridSizeCalculatorTest, LargestCardWidthWithPadding)
{
    PlatformDetector::setTvDetectionResult(false);
    struct Case
    {
        const char *name;
        FormFactorContext context;
        int density;
        double padding;
        double extent;
    };
    // Here the padding comes off the width first, and the rest is divided by a number of columns
    // that need not be whole: (500 - 32) / 3.5 = 133.7. A remainder below zero counts as 0.
    const Case cases[] = {
            {"wide, capped", window(1920, 1080), 5, 48, 280},
            {"wide, density 1", window(1920, 1080), 1, 48, 140},
            {"wide, below the cap", window(1000, 800), 1, 0, 100},
            {"phone, uncapped", window(500, 900), 3, 32, 468 / 3.5},
            {"tablet, shortest side 600", window(800, 600), 5, 0, 800 / (3 / 0.75)},
            {"padding wider than the window", window(1000, 800), 3, 1200, 0},
    };
    for (const Case &c : cases)
        EXPECT_NEAR(GridSizeCalculator::getMaxCrossAxisExtentWithPadding(c.context, c.density, c.padding), c.extent,
                    1e-9)
                << c.name;
    EXPECT_NEAR(GridSizeCalculator::getMaxCrossAxisExtentWithPadding(window(500, 900), 3, 32), 133.7, 0.05);

    PlatformDetector::setTvDetectionResult(true);
    EXPECT_DOUBLE_EQ(GridSizeCalculator::getMaxCrossAxisExtentWithPadding(window(1920, 1080), 5, 0), 240);
    EXPECT_DOUBLE_EQ(GridSizeCalculator::getMaxCrossAxisExtentWithPadding(window(1920, 1080), 1, 120), 140);
    // (1000 - 40) / 80 is twelve columns; twelve across the 1800 of the case above would be 150,
    // beyond the 140 expected there.
    EXPECT_DOUBLE_EQ(GridSizeCalculator::getMaxCrossAxisExtentWithPadding(window(1000, 700), 1, 40), 80);
}

} // namespace
