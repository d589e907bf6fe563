/*
 * Checks how logo pixels become a tint and a plate, and how a name alone becomes a preset colour.
 * Generated RGBA bytes are turned into ARGB values, reduced to swatches and then to a look, and
 * the tests check both the steps and the final result. The colour arithmetic under these steps is
 * also tested alone, so a failure there usually explains a failure in the looks. Expected colours
 * are exact, so a change in rounding or in a limit shows up here.
 */
#include "app/iptv/core/guide/channel_color_math.h"
#include "app/iptv/core/guide/channel_colors.h"
#include "app/iptv/core/guide/swatch_extraction.h"

#include <QByteArray>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace zorvan {
namespace {

// `count` pixels of one colour as RGBA bytes.
QByteArray solidRgba(int count, uchar red, uchar green, uchar blue, uchar alpha = 255)
{
    QByteArray bytes;
    // Each pixel adds four bytes in the order red, green, blue, alpha, so the result is `count` *
    // 4 bytes long and a count of 0 gives an empty array.
    for (int i = 0; i < count; ++i)
        bytes.append(char(red)).append(char(green)).append(char(blue)).append(char(alpha));
    return bytes;
}

TEST(ChannelColorsTest, RedLogoGetsAClampedTintAndADarkPlate)
{
    const QByteArray red = solidRgba(64 * 64, 255, 0, 0);
    const QList<Swatch> swatches = SwatchExtraction::quantize(ChannelColorMath::argbFromRgba(red));
    // One colour in gives one swatch, but not the same colour: 255 is cut to its top five bits,
    // 31, and 31 * 8 is 248, or F8. The lightness is then 248 / 255 / 2, about 0.486.
    ASSERT_EQ(swatches.size(), 1);
    EXPECT_EQ(swatches[0].color, 0xFFF80000u);
    EXPECT_NEAR(swatches[0].hsl.lightness, 0.486, 0.001);
    EXPECT_EQ(SwatchExtraction::swatches(ChannelColorMath::argbFromRgba(red)).vibrant, 0xFFF80000u);

    const ChannelLook look = ChannelColors::fromPixels(red, 64, 64);
    // The swatch's lightness of 0.486 is lowered to 0.45: at full saturation red becomes 0.9 * 255
    // = 229.5, rounded to 230, or E6.
    EXPECT_EQ(look.tint, 0xFFE60000u);
    // The same hue at lightness 0.12: 0.24 * 255 is 61.2, rounded to 61, or 3D.
    EXPECT_EQ(look.plate, 0xFF3D0000u);
    // The logo hardly stands out from its tint; the dark plate beats the light one.
    const float logo = ChannelColorMath::luminance(0xFFFF0000);
    EXPECT_NEAR(ChannelColorMath::contrast(logo, ChannelColorMath::luminance(0xFFE60000)), 1.2, 0.05);
    EXPECT_NEAR(ChannelColorMath::contrast(logo, ChannelColorMath::luminance(0xFF3D0000)), 4.38, 0.01);
    EXPECT_NEAR(ChannelColorMath::contrast(logo, ChannelColorMath::luminance(0xFFFFD6D6)), 3.02, 0.01);
    // Ties the light colour in the contrast check above to its lightness: at 0.92 and full
    // saturation the two low channels are 0.84 * 255, about 214, or D6.
    EXPECT_EQ(ChannelColorMath::fromHsl(0, 1, 0.92f), 0xFFFFD6D6u);
}

TEST(ChannelColorsTest, LogosWithoutKeptColoursGetOnlyANeutralPlate)
{
    struct Case
    {
        const char *name;
        QByteArray rgba;
        int width;
        int height;
        ChannelLook look;
    };
    // The first two rows mark the limit: 16 opaque pixels are enough for a plate, while 15 and a
    // transparent one are not, although the image is complete. Bytes that fall short of width *
    // height, or a zero width, give an empty look, and surplus bytes must not change the result.
    const Case cases[] = {
            {"black, 16 opaque pixels", solidRgba(16, 0, 0, 0), 4, 4, {std::nullopt, 0xFFEEEEEE}},
            {"black, 15 opaque pixels", solidRgba(15, 0, 0, 0) + solidRgba(1, 0, 0, 0, 0), 4, 4, {}},
            {"white", solidRgba(64, 255, 255, 255), 8, 8, {}},
            {"transparent", solidRgba(64, 0, 0, 0, 0), 8, 8, {}},
            {"skin-like", solidRgba(64, 224, 172, 105), 8, 8, {}},
            {"too few bytes", solidRgba(15, 255, 0, 0), 4, 4, {}},
            {"no width", solidRgba(16, 255, 0, 0), 0, 4, {}},
            {"bytes past the size", solidRgba(16, 255, 0, 0) + solidRgba(16, 0, 0, 0), 4, 4,
             ChannelColors::fromPixels(solidRgba(16, 255, 0, 0), 4, 4)},
    };
    for (const Case &c : cases) {
        const ChannelLook look = ChannelColors::fromPixels(c.rgba, c.width, c.height);
        EXPECT_EQ(look.tint, c.look.tint) << c.name;
        EXPECT_EQ(look.plate, c.look.plate) << c.name;
    }
    // The last row takes its expected look from the function under test, so it would also pass if
    // both looks were empty. This line rules that out.
    EXPECT_TRUE(ChannelColors::fromPixels(solidRgba(16, 255, 0, 0), 4, 4).tint.has_value());
}

// The limit is 16 distinct colours. Up to there each colour becomes its own swatch, and one more
// makes the quantizer merge colours into boxes.
TEST(ChannelColorsTest, SixteenColoursAreSwatchesAsTheyAreAndSeventeenAreCut)
{
    // Saturated blues of distinct 5-bit indexes, none of them ignored.
    const auto blues = [](int count) {
        // Colour i gets i + 1 pixels, so each population identifies its colour. The channels are
        // multiples of 8, so cutting them to five bits leaves them unchanged.
        QByteArray bytes;
        for (int i = 0; i < count; ++i)
            bytes += solidRgba(i + 1, 0, uchar(i * 8), 248);
        return ChannelColorMath::argbFromRgba(bytes);
    };
    const QList<Swatch> sixteen = SwatchExtraction::quantize(blues(16));
    ASSERT_EQ(sixteen.size(), 16);
    for (int i = 0; i < 16; ++i) {
        // The shift binds tighter than the or, so i * 8 lands in the green byte: i = 2 gives
        // 0xFF0010F8.
        EXPECT_EQ(sixteen[i].color, 0xFF0000F8u | Argb(i * 8) << 8) << i;
        EXPECT_EQ(sixteen[i].population, i + 1) << i;
    }
    const QList<Swatch> seventeen = SwatchExtraction::quantize(blues(17));
    EXPECT_LE(seventeen.size(), 16);
    EXPECT_GE(seventeen.size(), 2);
    int population = 0;
    for (const Swatch &swatch : seventeen)
        population += swatch.population;
    // The 17 colours have 1 + 2 + ... + 17 = 153 pixels together. Cutting may not count a pixel
    // twice, so the sum can't exceed that.
    EXPECT_LE(population, 17 * 18 / 2);
    // The largest box is the dominant swatch.
    const SwatchColors colors = SwatchExtraction::swatches(blues(17));
    ASSERT_TRUE(colors.dominant);
    const auto dominant = std::max_element(seventeen.begin(), seventeen.end(), [](const Swatch &a, const Swatch &b) {
        return a.population < b.population;
    });
    EXPECT_EQ(*colors.dominant, dominant->color);
}

TEST(ChannelColorMathTest, HslAndLightnessClamp)
{
    struct Case
    {
        float hue;
        float saturation;
        float lightness;
        Argb expected;
    };
    // Hue is in degrees and wraps, so 360 gives the same red as 0. In the last row red and blue
    // come from 0.5 * 255, rounded up to 128, or 80.
    const Case cases[] = {
            {0, 1, 0.5f, 0xFFFF0000},
            {120, 1, 0.5f, 0xFF00FF00},
            {240, 1, 0.5f, 0xFF0000FF},
            {60, 1, 0.5f, 0xFFFFFF00},
            {300, 1, 0.5f, 0xFFFF00FF},
            {0, 0, 1, 0xFFFFFFFF},
            {360, 1, 0.5f, 0xFFFF0000},
            {std::numeric_limits<float>::quiet_NaN(), 0, 0.5f, 0xFF800080}, // a channel that is not a number is 0
    };
    for (const Case &c : cases)
        EXPECT_EQ(ChannelColorMath::fromHsl(c.hue, c.saturation, c.lightness), c.expected) << c.hue;

    const Hsl orange = ChannelColorMath::toHsl(0xFFFF8000);
    // Green is 128 of 255, so the hue is 60 * 128 / 255, about 30.1 and not exactly 30.
    EXPECT_NEAR(orange.hue, 30.1, 0.1);
    EXPECT_EQ(orange.saturation, 1.0f);
    EXPECT_EQ(ChannelColorMath::toHsl(0xFFFF00FF).hue, 300.0f);

    EXPECT_EQ(ChannelColorMath::clampLightness(0xFF336699), 0xFF336699u); // lightness 0.4
    // Alpha passes through the clamp unchanged; only the lightness moves, from 0.5 down to 0.45.
    EXPECT_EQ(ChannelColorMath::clampLightness(0x80FF0000), 0x80E60000u);
    // Black is raised to the lower limit of 0.28: 0.28 * 255 is 71.4, cut to 71, or 47.
    EXPECT_EQ(ChannelColorMath::clampLightness(0xFF000000), 0xFF474747u);
    EXPECT_NEAR(ChannelColorMath::luminance(0xFFFFFFFF), 1.0f, 1e-6);
    // The highest possible ratio: (1 + 0.05) / (0 + 0.05) = 21.
    EXPECT_NEAR(ChannelColorMath::contrast(1.0f, ChannelColorMath::luminance(0xFF000000)), 21.0f, 1e-5);
    // The length is given because the data holds a zero byte, where a plain C string would end. A
    // fully transparent pixel becomes 0 and loses its colour, and the ninth byte, not a whole
    // pixel, is dropped.
    EXPECT_EQ(ChannelColorMath::argbFromRgba(QByteArray("\x10\x20\x30\x00\x10\x20\x30\x40\x01", 9)),
              (QList<Argb>{0, 0x40102030}));
}

TEST(ChannelColorMathTest, PresetColourFromTheName)
{
    struct Case
    {
        QString name;
        Argb expected;
    };
    // Case and surrounding white space, including Unicode spaces, don't affect the colour. The
    // rows with negative hashes guard the step from hash to colour against a negative remainder.
    const Case cases[] = {
            {QString(), 0xFF962C3A},
            {QStringLiteral("abc"), 0xFF2A7952},
            {QStringLiteral("ABC"), 0xFF2A7952},
            {QStringLiteral("  abc\u00A0"), 0xFF2A7952},
            {QStringLiteral("\u2003abc\u3000\t"), 0xFF2A7952},
            {QStringLiteral("Zorvan News"), 0xFF85326F}, // hash −1845404531
            {QStringLiteral("Sky Sports Main Event"), 0xFF227774}, // hash −1597623435
    };
    for (const Case &c : cases)
        EXPECT_EQ(ChannelColorMath::fallback(c.name), c.expected) << c.name.toStdString();
    // 97 * 31 * 31 + 98 * 31 + 99 = 96354.
    EXPECT_EQ(ChannelColorMath::javaHashCode(QStringLiteral("abc")), 96354);

    struct Lowering
    {
        QString text;
        QString expected;
    };
    const Lowering lowerings[] = {
            {QStringLiteral("\u0130stanbul"), QStringLiteral("i\u0307stanbul")},
            {QStringLiteral("\u039F\u0394\u039F\u03A3"), QStringLiteral("\u03BF\u03B4\u03BF\u03C2")},
            {QStringLiteral("\u03A3"), QStringLiteral("\u03C3")},
            {QStringLiteral("\u0391\u03A3."), QStringLiteral("\u03B1\u03C2.")},
            {QStringLiteral("\u0391\u03A3\u0391"), QStringLiteral("\u03B1\u03C3\u03B1")},
            {QStringLiteral("\u0391\u03A3 x"), QStringLiteral("\u03B1\u03C2 x")},
            {QStringLiteral("A\xD801"), QStringLiteral("a\xD801")},
            {QStringLiteral("\U00010400"), QStringLiteral("\U00010428")},
    };
    for (const Lowering &l : lowerings)
        EXPECT_EQ(ChannelColorMath::javaLowercased(l.text), l.expected) << l.text.toStdString();
}

} // namespace
} // namespace zorvan
