/*
 * Checks how a picture is reduced to a short list of ambient colours, how the service shares and
 * stores those lists by key, and how a list is painted as a mesh of glows. The selection rules are
 * tested on raw RGBA bytes passed straight to ambientColorsFromPixels, without the service. The
 * service tests hand ambientColorsFor a key and a source that decodes the picture on request;
 * counting the decodes shows whether a result was shared, stored or tried again. A result has
 * three forms: a list of colours, an empty list for a picture without usable colour, and nullopt
 * for a failure.
 */
#include "app/services/artwork/artwork_palette_service.h"

#include "app/widgets/artwork/ambient_mesh.h"
#include "tests/support/coro.h"

#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <memory>
#include <stdexcept>

#include <gtest/gtest.h>

namespace zorvan {
namespace {

// Takes width * 4 bytes from each row, so anything a scan line might hold beyond its pixels stays
// out of the result.
QByteArray pixels(const QImage &image)
{
    const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
    QByteArray bytes;
    for (int y = 0; y < rgba.height(); ++y)
        bytes.append(reinterpret_cast<const char *>(rgba.constScanLine(y)), qsizetype(rgba.width()) * 4);
    return bytes;
}

// With an odd size the right half gets the extra column: size 5 gives 2 columns on the left and 3
// on the right.
QImage halves(QColor left, QColor right, int size = 48)
{
    QImage image(size, size, QImage::Format_RGB32);
    QPainter p(&image);
    p.fillRect(0, 0, size / 2, size, left);
    p.fillRect(size / 2, 0, size - size / 2, size, right);
    return image;
}

// Pixels of one HSL colour each, `count` of them.
QByteArray hslPixels(const QList<std::pair<QColor, int>> &runs)
{
    QByteArray bytes;
    for (const auto &[color, count] : runs) {
        // Colours pass through 8-bit channels, which shifts hues slightly: a hue of 90 comes back
        // as about 89.9.
        const QColor rgb = color.toRgb();
        for (int i = 0; i < count; ++i)
            bytes.append(char(rgb.red())).append(char(rgb.green())).append(char(rgb.blue())).append(char(255));
    }
    return bytes;
}

// Takes the hue in degrees and scales it to the 0 to 1 range of fromHslF: 90 becomes 0.25.
QColor hsl(double hue, double s, double l)
{
    return QColor::fromHslF(float(hue / 360), float(s), float(l));
}

TEST(AmbientColors, HalfRedHalfBluePngGivesTwoClampedColours)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("art.png"));
    ASSERT_TRUE(halves(Qt::red, Qt::blue).save(file));
    ArtworkPaletteService service(nullptr);
    const std::optional<QList<QColor>> colors =
            test::runTask(service.ambientColorsFor(QStringLiteral("/art/1"), filePaletteSource(file)));
    ASSERT_TRUE(colors);
    ASSERT_EQ(colors->size(), 2);
    EXPECT_NEAR(colors->at(0).hslHueF() * 360, 0, 1) << "equal weights keep the lower bin first";
    EXPECT_NEAR(colors->at(1).hslHueF() * 360, 240, 1);
    // Pure red and blue have a saturation of 1 and a lightness of 0.5; both are brought down to
    // the upper limits, 0.55 and 0.32.
    for (const QColor &c : *colors) {
        EXPECT_NEAR(c.hslSaturationF(), 0.55, 0.01);
        EXPECT_NEAR(c.lightnessF(), 0.32, 0.01);
    }
}

TEST(AmbientColors, SelectionRules)
{
    EXPECT_TRUE(ambientColorsFromPixels(pixels(halves(Qt::gray, Qt::white))).isEmpty()) << "grey and white";
    // Two bytes are fewer than the four of one RGBA pixel.
    EXPECT_TRUE(ambientColorsFromPixels(QByteArray("\x10\x20")).isEmpty()) << "no whole pixel";
    // One red pixel among 201 is about 0.5 %.
    EXPECT_TRUE(ambientColorsFromPixels(hslPixels({{hsl(0, 1, 0.5), 1}, {Qt::gray, 200}})).isEmpty())
            << "under 1 % colourful";

    // One hue range: the colour and a companion (0.14 above a lightness of 0.23, else 0.32).
    const QList<QColor> light = ambientColorsFromPixels(hslPixels({{hsl(100, 0.4, 0.6), 10}}));
    ASSERT_EQ(light.size(), 2);
    EXPECT_NEAR(light[0].lightnessF(), 0.32, 0.01);
    EXPECT_NEAR(light[0].hslSaturationF(), 0.4, 0.01);
    EXPECT_NEAR(light[1].lightnessF(), 0.14, 0.01);
    // The opposite case: 0.1 is raised to 0.14, which is below 0.23, so the companion gets 0.32.
    const QList<QColor> dark = ambientColorsFromPixels(hslPixels({{hsl(100, 0.4, 0.1), 10}}));
    ASSERT_EQ(dark.size(), 2);
    EXPECT_NEAR(dark[0].lightnessF(), 0.14, 0.01);
    EXPECT_NEAR(dark[1].lightnessF(), 0.32, 0.01);

    // Mean hues under 30 degrees apart (60 and 89.9): the lighter bin is passed
    // over and the colour gets its companion; 30.1 apart both count.
    const QList<QColor> near = ambientColorsFromPixels(hslPixels({{hsl(60, 1, 0.5), 20}, {hsl(90, 1, 0.5), 10}}));
    ASSERT_EQ(near.size(), 2);
    // The size is 2 either way; the hue of 60 shows that the second entry is the companion and not
    // the colour near 90.
    EXPECT_NEAR(near[1].hslHueF() * 360, 60, 1);
    // Given as exact RGB so that rounding cannot move the hues: 128 / 255 * 60 is about 30.1
    // degrees.
    const QList<QColor> apart =
            ambientColorsFromPixels(hslPixels({{QColor(255, 0, 0), 20}, {QColor(255, 128, 0), 10}}));
    ASSERT_EQ(apart.size(), 2);
    EXPECT_NEAR(apart[1].hslHueF() * 360, 30, 1);
    // The distance goes the short way round the circle: 355 - 10 is 345, and 360 - 345 is 15.
    EXPECT_NEAR(circularDistance(355, 10), 15, 1e-9);
    EXPECT_EQ(ambientColorsFromPixels(hslPixels({{hsl(355, 1, 0.5), 20}, {hsl(10, 1, 0.5), 10}})).size(), 2)
            << "355 and 10 are 15 degrees apart";

    // Four hue ranges compete for three places. The heaviest win, in order of weight, so 180 comes
    // third and 270 is dropped.
    const QList<QColor> many = ambientColorsFromPixels(
            hslPixels({{hsl(0, 1, 0.5), 50}, {hsl(90, 1, 0.5), 40}, {hsl(180, 1, 0.5), 30}, {hsl(270, 1, 0.5), 20}}));
    ASSERT_EQ(many.size(), 3);
    EXPECT_NEAR(many[2].hslHueF() * 360, 180, 1);
}

// A picture source steered by the test: it throws when fail is set, waits for the promise when
// pending is set, and otherwise answers at once. The function from source() holds a pointer to
// this object, which therefore has to outlive the calls.
struct CountingSource
{
    int decodes = 0;
    bool fail = false;
    std::optional<Promise<QImage>> pending;

    PaletteImageSource source()
    {
        return [this](int edge) -> QCoro::Task<QImage> {
            EXPECT_EQ(edge, ambientDecodeEdge);
            ++decodes;
            if (fail)
                throw std::runtime_error("broken");
            if (pending) {
                // The future is copied into the coroutine before the wait, and nothing of the
                // source is used after it.
                const SharedFuture<QImage> future = pending->future();
                QImage image = co_await future;
                co_return image;
            }
            co_return halves(Qt::red, Qt::blue, 4);
        };
    }
};

TEST(ArtworkPaletteService, SharesADecodeStoresResultsAndRetriesFailures)
{
    ArtworkPaletteService service(nullptr);
    CountingSource art;
    art.pending.emplace();
    // QCoro tasks start running when called, so both requests are under way before the picture
    // arrives; the second finds the first one's decode unfinished.
    QCoro::Task<std::optional<QList<QColor>>> first = service.ambientColorsFor(QStringLiteral("k"), art.source());
    QCoro::Task<std::optional<QList<QColor>>> second = service.ambientColorsFor(QStringLiteral("k"), art.source());
    art.pending->setValue(halves(Qt::red, Qt::blue, 4));
    const auto a = test::runTask(std::move(first));
    const auto b = test::runTask(std::move(second));
    EXPECT_EQ(art.decodes, 1);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(*a, *b);
    art.pending.reset();
    EXPECT_EQ(test::runTask(service.ambientColorsFor(QStringLiteral("k"), art.source())), a);
    EXPECT_EQ(art.decodes, 1) << "a stored result is not decoded again";
}

TEST(ArtworkPaletteService, ADecodeThatOutlivesTheServiceEndsWithNone)
{
    CountingSource art;
    art.pending.emplace();
    auto service = std::make_unique<ArtworkPaletteService>(nullptr);
    QCoro::Task<std::optional<QList<QColor>>> asked = service->ambientColorsFor(QStringLiteral("k"), art.source());
    // The order matters: the decode must have started before the service goes, and its picture
    // must arrive afterwards.
    service.reset();
    art.pending->setValue(halves(Qt::red, Qt::blue, 4));
    EXPECT_EQ(test::runTask(std::move(asked)), std::nullopt) << "the late picture is neither stored nor handed out";
}

TEST(ArtworkPaletteService, EmptyListsAreStoredFailuresAreNot)
{
    ArtworkPaletteService service(nullptr);
    int decodes = 0;
    const PaletteImageSource greySource = [&](int) -> QCoro::Task<QImage> {
        ++decodes;
        co_return halves(Qt::gray, Qt::gray, 4);
    };
    // An optional holding an empty list differs from nullopt: grey is a valid answer, so it is
    // stored and the second call does not decode.
    EXPECT_EQ(test::runTask(service.ambientColorsFor(QStringLiteral("grey"), greySource)), QList<QColor>());
    EXPECT_EQ(test::runTask(service.ambientColorsFor(QStringLiteral("grey"), greySource)), QList<QColor>());
    EXPECT_EQ(decodes, 1);

    CountingSource broken;
    broken.fail = true;
    EXPECT_EQ(test::runTask(service.ambientColorsFor(QStringLiteral("b"), broken.source())), std::nullopt);
    EXPECT_FALSE(service.hasResult(QStringLiteral("b")));
    broken.fail = false;
    EXPECT_TRUE(test::runTask(service.ambientColorsFor(QStringLiteral("b"), broken.source())));
    EXPECT_EQ(broken.decodes, 2) << "a failed decode is tried again";

    // A null image counts as a failure although nothing is thrown.
    const PaletteImageSource undecodable = [](int) -> QCoro::Task<QImage> { co_return QImage(); };
    EXPECT_EQ(test::runTask(service.ambientColorsFor(QStringLiteral("u"), undecodable)), std::nullopt);
    EXPECT_FALSE(service.hasResult(QStringLiteral("u")));
}

TEST(AmbientMesh, LayersFollowTheColoursAndHeroShare)
{
    const QList<QColor> two{hsl(0, 0.5, 0.3), hsl(200, 0.5, 0.3)};
    const QList<QColor> three = two + QList<QColor>{hsl(100, 0.5, 0.3)};
    EXPECT_EQ(ambientGlows(two, 0.5).size(), 2) << "with the fill, three layers";
    EXPECT_EQ(ambientGlows(three, 0.5).size(), 3);
    // Shares of 0.1 and 0.95 lie 0.4 and 0.45 from the middle, yet both give 0.6 in size: the
    // centre stops at a limit on either side.
    EXPECT_DOUBLE_EQ(ambientGlows(two, 0.1).last().centre.y(), -0.6);
    EXPECT_DOUBLE_EQ(ambientGlows(two, 0.95).last().centre.y(), 0.6);

    QImage image(160, 90, QImage::Format_ARGB32_Premultiplied);
    // Starting from full transparency, an opaque corner can only come from the painting.
    image.fill(Qt::transparent);
    {
        // The scope ends the painter before the pixels are read.
        QPainter painter(&image);
        paintAmbientMesh(painter, image.size(), two, 0.5);
    }
    const QColor corner = image.pixelColor(0, 0);
    EXPECT_EQ(corner.alpha(), 255) << "the solid fill covers the area";
    const QColor centre = image.pixelColor(80, 45);
    EXPECT_LT(std::abs(centre.hslHueF() * 360 - 0), 20) << "colour 1 glows in the middle at a share of 0.5";
}

} // namespace
} // namespace zorvan
