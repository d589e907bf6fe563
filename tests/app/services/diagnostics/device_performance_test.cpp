/*
 * Checks how the visual effects setting and the display size together decide animation durations,
 * the image budget factor and the texts that describe them. A DevicePerformance takes its setting
 * once through getInstance and its shortest display side through setDisplayShortestSide, and the
 * other calls derive their answers from these two. The last test applies the resulting budget to
 * an artwork cache.
 */
#include "app/services/diagnostics/device_performance.h"

#include "app/services/artwork/image_cache_service.h"

#include <gtest/gtest.h>

namespace zorvan {
namespace {

TEST(DevicePerformance, theVisualEffectsSettingDecidesDurationsBudgetAndDescription)
{
    struct Case
    {
        std::optional<VisualEffectsSetting> setting;
        bool reduced;
        int duration250;
        double factorOn2160;
        QString describe;
    };
    const std::vector<Case> cases{
            {std::nullopt, false, 250, 2.0, "unknown"},
            {VisualEffectsSetting::auto_, false, 250, 2.0, "full"},
            {VisualEffectsSetting::full, false, 250, 2.0, "full (forced)"},
            {VisualEffectsSetting::reduced, true, 0, 1.0, "reduced (forced)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.describe.toStdString());
        DevicePerformance performance;
        // The side is set before the setting, so the reduced row also shows that a factor of 2160
        // / 1080 = 2.0 already measured falls back to 1.0.
        performance.setDisplayShortestSide(2160);
        // Without this call the description stays "unknown", while durations and budget behave as
        // with full effects.
        if (c.setting)
            performance.getInstance(*c.setting);
        EXPECT_EQ(performance.isReduced(), c.reduced);
        EXPECT_EQ(performance.reducedDuration(250), c.duration250);
        EXPECT_DOUBLE_EQ(performance.displayBudgetFactor(), c.factorOn2160);
        EXPECT_EQ(performance.describeSync(), c.describe);
    }
}

// Later calls return with their argument ignored, so whoever calls first decides.
TEST(DevicePerformance, theFirstSettingStaysForTheRun)
{
    DevicePerformance performance;
    performance.getInstance(VisualEffectsSetting::reduced);
    performance.getInstance(VisualEffectsSetting::full);
    EXPECT_TRUE(performance.isReduced());
}

TEST(DevicePerformance, displayBudgetFollowsTheShortestSideWithinOneToTwo)
{
    struct Case
    {
        std::optional<int> side;
        double factor;
    };
    // The factor is the side divided by 1080, held between 1 and 2: 4320 gives 4 and is cut to 2,
    // 720 gives 0.67 and is raised to 1. No reading counts as 1.
    const std::vector<Case> cases{{2160, 2.0}, {4320, 2.0}, {720, 1.0}, {1440, 1440.0 / 1080.0}, {std::nullopt, 1.0}};
    for (const Case &c : cases) {
        DevicePerformance performance;
        performance.getInstance(VisualEffectsSetting::auto_);
        performance.setDisplayShortestSide(c.side);
        EXPECT_DOUBLE_EQ(performance.displayBudgetFactor(), c.factor) << c.side.value_or(-1);
    }
    // A reading of 0 or less keeps the factor measured before.
    DevicePerformance performance;
    performance.setDisplayShortestSide(2160);
    performance.setDisplayShortestSide(0);
    performance.setDisplayShortestSide(-5);
    EXPECT_DOUBLE_EQ(performance.displayBudgetFactor(), 2.0);
}

TEST(DevicePerformance, describeDisplayGivesSizesRatioDisplayAndBudget)
{
    DevicePerformance performance;
    performance.getInstance(VisualEffectsSetting::auto_);
    EXPECT_EQ(performance.describeDisplay(std::nullopt), "unknown");

    performance.setDisplayShortestSide(1440);
    // The logical size is rounded, not cut: 2560 / 1.5 = 1706.67 becomes 1707 and 1369 / 1.5 =
    // 912.67 becomes 913. The display is named because the height is 71 pixels short of it, and
    // 1440 / 1080 is printed as 1.3.
    EXPECT_EQ(performance.describeDisplay(DisplayReading{QSize(2560, 1369), 1.5, QSize(2560, 1440)}),
              "2560x1369 physical, 1707x913 logical @ 1.50x, display 2560x1440 (budget 1.3x)");
    // Within a pixel of the display: no display part; a ratio of 0 gives a 0 by 0 logical size.
    EXPECT_EQ(performance.describeDisplay(DisplayReading{QSize(1920, 1080), 1.0, QSize(1921, 1080)}),
              "1920x1080 physical, 1920x1080 logical @ 1.00x (budget 1.3x)");
    EXPECT_EQ(performance.describeDisplay(DisplayReading{QSize(800, 600), 0.0, QSize(800, 600)}),
              "800x600 physical, 0x0 logical @ 0.00x (budget 1.3x)");
}

TEST(DevicePerformance, theImageCacheBudgetIs150MiB)
{
    DevicePerformance performance;
    ArtworkMemoryCache cache;
    // No setting and no side were given, so the factor is still at its initial 1.0 and the null
    // view must leave it there.
    applyImageCacheBudget(performance, cache, nullptr);
    // 150 MiB hold an image of 140 MiB, which the toolkit's 100 MiB would refuse.
    const QImage big(7680, 4800, QImage::Format_ARGB32); // 140.6 MiB
    cache.insert(QStringLiteral("big"), big);
    EXPECT_EQ(cache.count(), 1);
    EXPECT_DOUBLE_EQ(performance.displayBudgetFactor(), 1.0); // no view: the factor stays
}

} // namespace
} // namespace zorvan
