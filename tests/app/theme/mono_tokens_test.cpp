/*
 * Pins the numbers behind the mono look: the palette of each variant, interpolation between two
 * token sets, corner radii inside a group, motion durations and a track split around its thumb.
 * Expected values are literals, so changing a token or palette colour means changing them here
 * too. Nothing is drawn: plain values are built and compared, and a FocusTheme appears just to
 * show that its accessors give the same tokens with the reduced effects option applied.
 */
#include "app/theme/focus_theme.h"
#include "app/theme/mono_tokens.h"

#include <gtest/gtest.h>

namespace zorvan {
namespace {

TEST(MonoThemeTest, VariantsTakeTheirPaletteAndShades)
{
    struct Case
    {
        bool dark;
        bool oled;
        QRgb background;
        QRgb surface;
        // What theme.dark must report, which can differ from the flag passed in: oled with dark
        // false still gives true.
        bool isDark;
        QRgb onPrimary;
        QRgb destructive;
    };
    const Case cases[] = {
            {true, true, 0xFF000000, 0xFF0A0A0A, true, 0xFF000000, 0xFFFF453A},
            // OLED wins whatever the dark flag says.
            {false, true, 0xFF000000, 0xFF0A0A0A, true, 0xFF000000, 0xFFFF453A},
            {true, false, 0xFF0E0F12, 0xFF15171C, true, 0xFF0E0F12, 0xFFFF453A},
            {false, false, 0xFFF7F7F8, 0xFFFFFFFF, false, 0xFFFFFFFF, 0xFFD70015},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "dark " << c.dark << " oled " << c.oled);
        const MonoTheme theme = monoTheme(c.dark, c.oled);
        EXPECT_EQ(theme.scaffoldBackground.rgba(), c.background);
        EXPECT_EQ(theme.tokens.colorBackground.rgba(), c.background);
        EXPECT_EQ(theme.tokens.colorSurface.rgba(), c.surface);
        EXPECT_EQ(theme.dark, c.isDark);
        EXPECT_EQ(theme.scheme.onPrimary.rgba(), c.onPrimary);
        EXPECT_EQ(theme.destructive.rgba(), c.destructive);
        EXPECT_EQ(theme.fontFamily, QStringLiteral("Outfit"));
        // The primary colour is the text colour; focus and hover are text at 12 % and 5 %.
        EXPECT_EQ(theme.scheme.primary, theme.tokens.colorText);
        // The tolerance leaves room for an alpha rounded to 8 bits: 12 % becomes 31/255, about
        // 0.1216, and 5 % becomes 13/255, about 0.051.
        EXPECT_NEAR(theme.focusColor.alphaF(), 0.12, 0.005);
        EXPECT_NEAR(theme.hoverColor.alphaF(), 0.05, 0.005);
    }
}

TEST(MonoTokensTest, InterpolationRoundsDurationsAndMixesColours)
{
    const MonoTokens a = MonoTokens::forPalette(monoPalette(ThemeMode::oled));
    MonoTokens b = MonoTokens::forPalette(monoPalette(ThemeMode::light));
    // These three differ from the values in a, so halfway results show which end they came from: a
    // press of 120 and 200 gives 160, a large radius of 20 and 30 gives 25.
    b.pressDuration = 200;
    b.radiusLarge = 30;
    b.fillDuration = 201;

    const MonoTokens half = a.lerp(&b, 0.5);
    EXPECT_EQ(half.pressDuration, 160);
    EXPECT_EQ(half.fillDuration, 201); // 200.5 rounds to the nearest millisecond
    EXPECT_DOUBLE_EQ(half.radiusLarge, 25);
    EXPECT_NEAR(half.colorBackground.red(), 123.5, 1); // 0 and 247 halfway
    // Without a target, as at position 0, the result must equal the start.
    EXPECT_EQ(a.lerp(nullptr, 0.5), a);
    EXPECT_EQ(a.lerp(&b, 0), a);
    EXPECT_EQ(a.lerp(&b, 1).pressDuration, 200);
}

TEST(MonoTokensTest, GroupItemRadiiRoundTheGroupsOuterCorners)
{
    const MonoTokens t;
    struct Case
    {
        int index;
        int count;
        CornerRadii radii;
    };
    // The first two radii are the top corners, the last two the bottom ones. A lone item is first
    // and last at once, so all four get the outer 20; corners that face a neighbour get 5.
    const Case cases[] = {
            {0, 1, {20, 20, 20, 20}},
            {0, 3, {20, 20, 5, 5}},
            {1, 3, {5, 5, 5, 5}},
            {2, 3, {5, 5, 20, 20}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.index << " of " << c.count);
        EXPECT_EQ(groupItemRadii(t, c.index, c.count), c.radii);
    }
}

TEST(MonoTokensTest, MotionIsCutToZeroWithReducedEffects)
{
    const MonoTokens t;
    EXPECT_EQ(MonoMotion::press(t, false), 120);
    EXPECT_EQ(MonoMotion::fill(t, false), 200);
    EXPECT_EQ(MonoMotion::shape(t, false), 350);
    EXPECT_EQ(MonoMotion::press(t, true), 0);
    EXPECT_EQ(MonoMotion::fill(t, true), 0);
    EXPECT_EQ(MonoMotion::shape(t, true), 0);

    FocusTheme reduced({.mode = ThemeMode::light, .reducedEffects = true});
    EXPECT_EQ(reduced.pressDuration(), 0);
    EXPECT_EQ(reduced.shapeDuration(), 0);
    // Moves keep their 300 ms under reduced effects, unlike press and shape.
    EXPECT_EQ(reduced.moveDuration(), 300);
    EXPECT_EQ(reduced.background().rgba(), 0xFFF7F7F8);
    EXPECT_FALSE(reduced.isDark());
    EXPECT_EQ(tokens(reduced).radiusMedium, 12);
}

TEST(GappedTrackTest, SegmentsLeaveAGapAroundTheThumb)
{
    const QRectF track(0, 0, 200, 16);
    // In between: 6 on each side of the thumb, outer ends fully rounded.
    const GappedTrack middle = gappedTrack(track, 100, 6);
    // Both parts are dereferenced below, so a missing one has to end the test here.
    ASSERT_TRUE(middle.active && middle.inactive);
    // The active part ends at 100 - 6 = 94; the inactive one starts at 100 + 6 = 106 and has 200 -
    // 106 = 94 left.
    EXPECT_EQ(middle.active->rect, QRectF(0, 0, 94, 16));
    EXPECT_EQ(middle.inactive->rect, QRectF(106, 0, 94, 16));
    // Radii alternate left and right: outer ends get half the height, 16 / 2 = 8, and ends facing
    // the thumb get 2.
    EXPECT_EQ(middle.active->radii, (CornerRadii{8, 2, 8, 2}));
    EXPECT_EQ(middle.inactive->radii, (CornerRadii{2, 8, 2, 8}));

    // At the minimum no active part, at the maximum no inactive one.
    const GappedTrack atMin = gappedTrack(track, 0, 6);
    EXPECT_FALSE(atMin.active);
    EXPECT_TRUE(atMin.inactive);
    const GappedTrack atMax = gappedTrack(track, 200, 6);
    EXPECT_TRUE(atMax.active);
    EXPECT_FALSE(atMax.inactive);
    // Within half the track height of an end still counts as that end.
    EXPECT_FALSE(gappedTrack(track, 8, 6).active);

    // A track without height gives neither part, even with the thumb in the middle.
    const GappedTrack flat = gappedTrack(QRectF(0, 0, 200, 0), 100, 6);
    EXPECT_FALSE(flat.active || flat.inactive);
}

} // namespace
} // namespace zorvan
