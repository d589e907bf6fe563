/*
 * Checks the functions that turn watch state, density and available space into the layers, sizes
 * and columns the cards are drawn with. Most tests are tables: a row holds the inputs and the
 * expected numbers, and a loop compares them, usually printing the row's name or density on
 * failure. No state is shared between tests, so rows and tests can be added or reordered freely.
 */
#include "app/widgets/cards/watched_indicator.h"

#include "app/utils/enum_names.h"
#include "app/utils/platform_detector.h"
#include "app/widgets/cards/focusable_media_card.h"
#include "app/widgets/cards/media_card_layouts.h"
#include "app/widgets/cards/rank_numeral.h"
#include "tests/support/media_items.h"

#include <gtest/gtest.h>

using namespace zorvan;

namespace {

using zorvan::test::plexItem;

} // namespace

TEST(WatchedIndicator, LayersFollowTheWatchState)
{
    using L = WatchedIndicatorLayers;
    struct Case
    {
        const char *name;
        MediaItem item;
        std::optional<bool> showCount;
        bool settingShowsCount;
        bool showProgress;
        L expected;
    };
    // Whole structs are compared, so a layer that appears unexpectedly fails a row too. Progress
    // beats the watched mark (400 / 1000 = 0.4), but with the bar switched off the mark returns.
    // An empty showCount defers to the setting, while a given value overrides it. Counts are
    // leaves minus viewed leaves, 1300 - 66 = 1234, uncapped at this stage. A season also gets its
    // share, 1 / 4 = 0.25, until it is complete and only the mark remains.
    const std::vector<Case> cases = {
            {"rewatch in progress",
             plexItem(MediaKind::movie, {.durationMs = 1000, .viewOffsetMs = 400, .viewCount = 2}), std::nullopt, true,
             true, L{.playbackProgress = 0.4}},
            {"rewatch without the bar",
             plexItem(MediaKind::movie, {.durationMs = 1000, .viewOffsetMs = 400, .viewCount = 2}), std::nullopt, true,
             false, L{.watchedMark = true}},
            {"duration 0", plexItem(MediaKind::movie, {.durationMs = 0, .viewOffsetMs = 400}), std::nullopt, true, true,
             L{}},
            {"unwatched episodes", plexItem(MediaKind::show, {.leafCount = 1300, .viewedLeafCount = 66}), std::nullopt,
             true, true, L{.unwatchedCount = 1234}},
            {"setting off", plexItem(MediaKind::show, {.leafCount = 10, .viewedLeafCount = 4}), std::nullopt, false,
             true, L{}},
            {"caller overrides the setting", plexItem(MediaKind::show, {.leafCount = 10, .viewedLeafCount = 4}), true,
             false, true, L{.unwatchedCount = 6}},
            {"nothing unwatched, not marked", plexItem(MediaKind::show, {.leafCount = 0}), std::nullopt, true, true,
             L{}},
            {"partly watched season", plexItem(MediaKind::season, {.leafCount = 4, .viewedLeafCount = 1}), std::nullopt,
             true, true, L{.unwatchedCount = 3, .seasonProgress = 0.25}},
            {"watched season", plexItem(MediaKind::season, {.leafCount = 4, .viewedLeafCount = 4}), std::nullopt, true,
             true, L{.watchedMark = true}},
            {"counts only on shows and seasons", plexItem(MediaKind::album, {.leafCount = 4, .viewedLeafCount = 1}),
             std::nullopt, true, true, L{}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(watchedIndicatorLayers(c.item, c.showCount, c.settingShowsCount, c.showProgress), c.expected)
                << c.name;
    // The cap belongs to the text alone: 999 is the last number printed in full.
    EXPECT_EQ(unwatchedCountText(1234), QStringLiteral("999+"));
    EXPECT_EQ(unwatchedCountText(999), QStringLiteral("999"));
    // A zero duration yields 0 instead of a division, and an offset past the end is held at 1.
    EXPECT_EQ(mediaProgressValue(50, 0), 0);
    EXPECT_EQ(mediaProgressValue(1500, 1000), 1);
}

TEST(WatchedIndicator, SizesAndTextForm)
{
    const WatchedIndicatorMetrics standard = watchedIndicatorMetrics(WatchedIndicatorSize::standard);
    const WatchedIndicatorMetrics compact = watchedIndicatorMetrics(WatchedIndicatorSize::compact);
    // Compared as arrays in the order inset, padding, icon, badge height, badge font, corner, bar.
    // The outer parentheses keep the preprocessor from splitting the macro's arguments at the
    // commas inside the braces.
    EXPECT_EQ((std::array{standard.inset, standard.padding, standard.iconSize, standard.badgeHeight,
                          standard.badgeFontSize, standard.cornerRadius, standard.barHeight}),
              (std::array<double, 7>{4, 4, 16, 24, 12, 8, 4}));
    EXPECT_EQ((std::array{compact.inset, compact.padding, compact.iconSize, compact.badgeHeight, compact.badgeFontSize,
                          compact.cornerRadius, compact.barHeight}),
              (std::array<double, 7>{3, 2, 12, 20, 10, 6, 3}));
    EXPECT_EQ(enumText(WatchedIndicatorSize::compact), QStringLiteral("WatchedIndicatorSize.compact"));
}

TEST(MediaCardListLayout, ArtworkByDensityAndShape)
{
    struct Case
    {
        int density;
        std::optional<CardShape> shape;
        bool wide;
        double width;
        double height;
    };
    // Posters run from 70 wide at density 1 to 120 at density 5, with a height of 1.5 times the
    // width. Wide artwork is 1.6 times the poster width at 16:9, so 70 becomes 112 by 63. The wide
    // flag decides in the row that gives no shape.
    const Case cases[] = {
            {1, CardShape::poster, false, 70, 105}, {1, CardShape::wide, false, 112, 63},
            {1, CardShape::square, false, 70, 70},  {5, CardShape::poster, false, 120, 180},
            {5, CardShape::wide, false, 192, 108},  {5, CardShape::square, false, 120, 120},
            {5, std::nullopt, true, 192, 108},      {9, std::nullopt, false, 120, 180}, // clamped to 5
    };
    for (const Case &c : cases) {
        EXPECT_DOUBLE_EQ(MediaCardListLayout::posterWidth(c.density, c.shape, c.wide), c.width) << c.density;
        EXPECT_DOUBLE_EQ(MediaCardListLayout::posterHeight(c.density, c.shape, c.wide), c.height) << c.density;
        // A row is the artwork plus 16, so a density 1 poster of 105 gives 121.
        EXPECT_DOUBLE_EQ(MediaCardListLayout::estimatedRowHeight(c.density, c.shape, c.wide), c.height + 16);
    }
}

TEST(FocusableMediaCard, WrapperOptions)
{
    // Fields left out of the expected struct keep their defaults and are compared as well, so an
    // option switched on by mistake fails the check.
    EXPECT_EQ(focusableMediaCardOptions(true, false, false, false),
              (FocusableMediaCardOptions{.focusScale = 1.03, .useFocusGlow = true}));
    EXPECT_EQ(focusableMediaCardOptions(false, true, true, false),
              (FocusableMediaCardOptions{
                      .disableScale = true, .scrollOnlyNearEdges = false, .inAccessibilityTree = false}));
    EXPECT_TRUE(focusableMediaCardOptions(false, false, true, true).inAccessibilityTree);
}

TEST(RankNumeral, OverlapInsetAndStroke)
{
    EXPECT_DOUBLE_EQ(RankNumeral::overlapFor(300), 26.4);
    // The three widths fit 2.4 % of the input held between 1.5 and 5: 100 gives 2.4, while 10
    // would give 0.24 and 400 would give 9.6.
    EXPECT_DOUBLE_EQ(RankNumeral::strokeWidthFor(10), 1.5);
    EXPECT_DOUBLE_EQ(RankNumeral::strokeWidthFor(100), 2.4);
    EXPECT_DOUBLE_EQ(RankNumeral::strokeWidthFor(400), 5.0);
    // Two digits need more room than one; a tiny artwork never gives a negative inset.
    EXPECT_GT(RankNumeral::insetFor(10, 300), RankNumeral::insetFor(1, 300));
    EXPECT_GE(RankNumeral::insetFor(1, 1), 0);
}

TEST(MediaGridGeometry, ColumnsCellsAndSpacing)
{
    struct Case
    {
        const char *name;
        MediaGridGeometry::Request request;
        int columns;
        double cellWidth;
        double cellHeight;
        double spacing;
    };
    const QSizeF window(1200, 800);
    // Cells share what remains after the gaps. Square cards have 5 columns and 4 gaps of 8, so
    // (1200 - 32) / 5 = 233.6. Full-card wide cells have 2 gaps of 12, so (1200 - 24) / 3 = 392,
    // and 392 * 9 / 16 = 220.5 high. Plain posters are 1.65 times as high as wide: 240 gives 396.
    // There is always at least one column, even at an extent of 100.
    const std::vector<Case> cases = {
            {"density 5 posters", {.context = {window}, .density = 5, .crossAxisExtent = 1200}, 5, 240, 396, 0},
            {"density 1 posters",
             {.context = {window}, .density = 1, .crossAxisExtent = 1200},
             9,
             1200.0 / 9,
             1200.0 / 9 * 1.65,
             0},
            {"narrower than one cell", {.context = {window}, .density = 5, .crossAxisExtent = 100}, 1, 100, 165, 0},
            {"never above 100 columns",
             {.context = {window}, .density = 1, .crossAxisExtent = 50000},
             100,
             500,
             825,
             0},
            // Wide items without a shape: 1.8 × the extent and aspect 1.4.
            {"wide",
             {.context = {window}, .density = 5, .crossAxisExtent = 1200, .usesWideAspectRatio = true},
             3,
             400,
             400 / 1.4,
             0},
            {"square spacing",
             {.context = {window}, .density = 5, .cardShape = CardShape::square, .crossAxisExtent = 1200},
             5,
             (1200 - 4 * 8) / 5.0,
             (1200 - 4 * 8) / 5.0 * 1.15,
             8},
            // The full-card layout spaces cells by the rail's expansion (12 × scale 1 at 1080 high).
            {"full-card wide",
             {.context = {QSizeF(1920, 1080)},
              .density = 5,
              .fullCardLayout = true,
              .crossAxisExtent = 1200,
              .usesWideAspectRatio = true},
             3,
             (1200 - 2 * 12) / 3.0,
             (1200 - 2 * 12) / 3.0 * 9 / 16,
             12},
    };
    for (const Case &c : cases) {
        const MediaGridGeometry g = MediaGridGeometry::resolve(c.request);
        EXPECT_EQ(g.columnCount, c.columns) << c.name;
        // Widths and heights come from divisions such as 1200 / 9, hence the tolerance; column
        // counts and spacing are compared exactly.
        EXPECT_NEAR(g.cellWidth, c.cellWidth, 1e-9) << c.name;
        EXPECT_NEAR(g.cellHeight, c.cellHeight, 1e-9) << c.name;
        EXPECT_EQ(g.spacing, c.spacing) << c.name;
    }

    // A larger counting width gives more, narrower columns, exactly as counted.
    const MediaGridGeometry g = MediaGridGeometry::resolve(
            {.context = {window}, .crossAxisExtentOverride = 2400, .density = 5, .crossAxisExtent = 1200});
    // Columns are counted on 2400 but laid out in the real 1200, so each is about 133.3 wide,
    // against 5 columns of 240 without the override. The delegate must carry that same width, or
    // the grid could settle on a different column count.
    EXPECT_EQ(g.columnCount, 9);
    EXPECT_NEAR(g.cellWidth, 1200.0 / 9, 1e-9);
    EXPECT_NEAR(g.gridDelegate.maxCrossAxisExtent, g.cellWidth, 1e-9);
}
