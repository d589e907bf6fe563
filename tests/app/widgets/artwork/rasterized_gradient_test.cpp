/*
 * Checks how a linear gradient is baked into a strip of 1024 RGBA pixels, and how those strips are
 * cached and shared. The first tests read the bytes from gradientStripBytes directly and ask the
 * fixture's cache for the matching image. Later ones count bakes to tell a hit from a fresh bake,
 * then attach two gradient states to one cache. Gradients that can't be a strip must yield no
 * value and leave the cache empty.
 */
#include "app/widgets/artwork/rasterized_gradient.h"

#include <gtest/gtest.h>

namespace zorvan {
namespace {

// Runs from top centre to bottom centre, in coordinates where -1 and 1 are the opposite edges.
// Tests that need another direction overwrite begin and end afterwards.
LinearGradientSpec vertical(QList<QColor> colors, QList<double> stops = {})
{
    return LinearGradientSpec{.begin = {0, -1}, .end = {0, 1}, .colors = std::move(colors), .stops = std::move(stops)};
}

// The defaulted comparison lets a whole pixel be checked in one expectation. Pixel literals are
// parenthesised there because the macros would split their commas into separate arguments.
struct Pixel
{
    int r, g, b, a;
    friend bool operator==(const Pixel &, const Pixel &) = default;
};

Pixel pixelAt(const QByteArray &bytes, int i)
{
    // The bytes go through uchar because char may be signed, in which case a channel of 255 would
    // read as -1.
    const auto at = [&](int k) { return int(uchar(bytes[i * 4 + k])); };
    return {at(0), at(1), at(2), at(3)};
}

// Each case bakes into a cache of its own.
class RasterizedGradientTest : public ::testing::Test
{
protected:
    GradientStripCache cache;
};

TEST_F(RasterizedGradientTest, TransparentToBlackStripIsPremultiplied)
{
    const std::optional<QByteArray> bytes = gradientStripBytes(vertical({QColor(0, 0, 0, 0), QColor(Qt::black)}));
    ASSERT_TRUE(bytes.has_value());
    // 1024 pixels of four bytes each.
    ASSERT_EQ(bytes->size(), 4096);
    EXPECT_EQ(pixelAt(*bytes, 0), (Pixel{0, 0, 0, 0}));
    // Pixel i lies at i / 1023 of the length, so 511 gives 255 * 511 / 1023 = 127.4, stored as
    // 127.
    EXPECT_EQ(pixelAt(*bytes, 511), (Pixel{0, 0, 0, 127}));
    EXPECT_EQ(pixelAt(*bytes, 1023), (Pixel{0, 0, 0, 255}));

    // White at half alpha is stored premultiplied.
    const std::optional<QByteArray> white = gradientStripBytes(vertical({QColor(255, 255, 255, 128)}));
    ASSERT_TRUE(white.has_value());
    EXPECT_EQ(pixelAt(*white, 700), (Pixel{128, 128, 128, 128}));

    const std::optional<QImage> strip = cache.bake(vertical({QColor(0, 0, 0, 0), Qt::black}));
    ASSERT_TRUE(strip.has_value());
    EXPECT_EQ(strip->size(), QSize(1, 1024));
    EXPECT_EQ(strip->format(), QImage::Format_RGBA8888_Premultiplied);
    EXPECT_EQ(qAlpha(strip->pixel(0, 1023)), 255);
    LinearGradientSpec sideways = vertical({Qt::red, Qt::blue});
    sideways.begin = {-1, 0};
    sideways.end = {1, 0};
    // The strip is one pixel thick across the gradient's axis, so a horizontal gradient swaps
    // width and height.
    EXPECT_EQ(cache.bake(sideways)->size(), QSize(1024, 1));
}

TEST_F(RasterizedGradientTest, StopsAndPartialSpans)
{
    // Stops [0.45, 1.0]: the first colour up to 0.45 of the length.
    const std::optional<QByteArray> late = gradientStripBytes(vertical({Qt::red, Qt::blue}, {0.45, 1.0}));
    ASSERT_TRUE(late.has_value());
    // 0.45 * 1023 is 460.35, so pixel 460 is the last one at or before the first stop.
    for (int i = 0; i <= int(0.45 * 1023); ++i)
        ASSERT_EQ(pixelAt(*late, i), (Pixel{255, 0, 0, 255})) << i;
    EXPECT_EQ(pixelAt(*late, 1023), (Pixel{0, 0, 255, 255}));

    // From (0, -0.5) to (0, 0.5): the end colours continue outside the middle half.
    LinearGradientSpec middle = vertical({Qt::white, Qt::black});
    middle.begin = {0, -0.5};
    middle.end = {0, 0.5};
    const std::optional<QByteArray> bytes = gradientStripBytes(middle);
    ASSERT_TRUE(bytes.has_value());
    EXPECT_EQ(pixelAt(*bytes, 0), (Pixel{255, 255, 255, 255}));
    // The span covers 0.25 to 0.75 of the length. Pixel 255 sits at 0.2493 and pixel 768 at
    // 0.7507, each just outside it.
    EXPECT_EQ(pixelAt(*bytes, 255), (Pixel{255, 255, 255, 255}));
    EXPECT_EQ(pixelAt(*bytes, 768), (Pixel{0, 0, 0, 255}));
    EXPECT_EQ(pixelAt(*bytes, 1023), (Pixel{0, 0, 0, 255}));
    EXPECT_GT(pixelAt(*bytes, 400).r, 0);
    EXPECT_LT(pixelAt(*bytes, 400).r, 255);
}

TEST_F(RasterizedGradientTest, GradientsThatCannotBeStripsAreNeverCached)
{
    LinearGradientSpec diagonal = vertical({Qt::red, Qt::blue});
    diagonal.begin = {-1, -1};
    diagonal.end = {1, 1};
    LinearGradientSpec point = vertical({Qt::red, Qt::blue});
    // Equal ends leave a gradient of zero length, with no axis to run along.
    point.end = point.begin;
    LinearGradientSpec directional = vertical({Qt::red, Qt::blue});
    directional.directional = true;
    // Three colours with two stops: a stop list that is given must match the colours in number.
    const LinearGradientSpec mismatched = vertical({Qt::red, Qt::green, Qt::blue}, {0.0, 1.0});
    const LinearGradientSpec empty = vertical({});
    for (const LinearGradientSpec &g : {diagonal, point, directional, mismatched, empty}) {
        EXPECT_FALSE(gradientStripBytes(g).has_value());
        EXPECT_FALSE(cache.bake(g).has_value());
    }
    EXPECT_EQ(cache.size(), 0);
}

TEST_F(RasterizedGradientTest, CacheKeepsThirtyTwoByInsertionOrder)
{
    const auto nth = [](int i) { return vertical({QColor(i, 0, 0), Qt::black}); };
    const int bakesBefore = cache.bakes();
    for (int i = 0; i < 32; ++i)
        ASSERT_TRUE(cache.bake(nth(i)).has_value());
    // The hit leaves colour 0 the oldest entry, so the 33rd gradient evicts it while colour 1
    // stays.
    EXPECT_TRUE(cache.bake(nth(0)).has_value()); // a hit does not refresh its age
    EXPECT_EQ(cache.bakes() - bakesBefore, 32);
    ASSERT_TRUE(cache.bake(nth(32)).has_value());
    EXPECT_EQ(cache.size(), 32);
    EXPECT_FALSE(cache.get(nth(0)).has_value());
    EXPECT_TRUE(cache.get(nth(1)).has_value());
    ASSERT_TRUE(cache.bake(nth(0)).has_value());
    // 32 first bakes, one for colour 32 and one more for the evicted colour 0.
    EXPECT_EQ(cache.bakes() - bakesBefore, 34);
}

TEST_F(RasterizedGradientTest, ElementsOfOneGradientShareTheirStrip)
{
    RasterizedGradientState first;
    RasterizedGradientState second;
    // Both states point at the fixture's cache, which outlives them. The second setGradient
    // therefore finds the strip the first one baked.
    first.setStripCache(&cache);
    second.setStripCache(&cache);
    const LinearGradientSpec scrim = vertical({QColor(0, 0, 0, 0), Qt::black});
    const int bakesBefore = cache.bakes();
    first.setGradient(scrim);
    second.setGradient(scrim);
    EXPECT_TRUE(first.hasStrip());
    EXPECT_EQ(first.stripSource(), second.stripSource());
    EXPECT_EQ(cache.bakes() - bakesBefore, 1);

    // A diagonal: the shader paints it, with no strip.
    LinearGradientSpec diagonal = scrim;
    // Begin stays at (0, -1), so the line now changes on both axes. Setting it must also drop the
    // strip held from before.
    diagonal.end = {1, 1};
    first.setGradient(diagonal);
    EXPECT_FALSE(first.hasStrip());
    EXPECT_TRUE(first.stripSource().isEmpty());
}

} // namespace
} // namespace zorvan
