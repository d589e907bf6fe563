#include "app/utils/artwork_rounding.h"

#include <QColor>
#include <QImage>

#include <gtest/gtest.h>

namespace zorvan::test {
namespace {

using Fit = ArtworkRounding::Fit;

QImage filled(int width, int height, QColor colour = Qt::darkCyan)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

int alphaAt(const QImage &image, int x, int y)
{
    return qAlpha(image.pixel(x, y));
}

TEST(ArtworkRounding, KeyReadsBackAndMalformedKeysAreRefused)
{
    const ArtworkRounding rounding{.radius = 8,
                                   .boxWidth = 245.5,
                                   .boxHeight = 372,
                                   .fit = Fit::contain,
                                   .alignX = 0,
                                   .alignY = 1,
                                   .pixelRatio = 1.5};
    EXPECT_EQ(rounding.key(), QStringLiteral("8,245.5,372,contain,0,1,1.5"));
    EXPECT_EQ(ArtworkRounding::parse(rounding.key()), rounding);
    for (const char *text : {"", "8,245,372,cover,0.5,0.5", "8,245,372,cover,0.5,0.5,1,1", "0,245,372,cover,0.5,0.5,1",
                             "8,-1,372,cover,0.5,0.5,1", "8,245,0,cover,0.5,0.5,1", "8,245,372,tile,0.5,0.5,1",
                             "8,245,372,cover,1.5,0.5,1", "nan,245,372,cover,0.5,0.5,1", "inf,245,372,cover,0.5,0.5,1",
                             "8,245,372,cover,0.5,x,1", "8,245,372,cover,0.5,0.5,0", "8 ,245,372,cover,0.5,0.5x,1"})
        EXPECT_FALSE(ArtworkRounding::parse(QString::fromLatin1(text))) << text;
}

// A cover crop keeps the box's aspect ratio and sits where the alignment
// puts it: left half red, right half blue, shown in a box half as wide as tall.
TEST(ArtworkRounding, ACoverCropKeepsTheShownPartWhereTheAlignmentPutsIt)
{
    QImage picture = filled(300, 300, Qt::red);
    for (int y = 0; y < 300; ++y)
        for (int x = 150; x < 300; ++x)
            picture.setPixel(x, y, QColor(Qt::blue).rgb());
    const struct
    {
        double alignX;
        QColor left;
        QColor right;
    } cases[] = {{0, Qt::red, Qt::red}, {0.5, Qt::red, Qt::blue}, {1, Qt::blue, Qt::blue}};
    for (const auto &c : cases) {
        const QImage out = roundedArtwork(picture,
                                          {.radius = 4,
                                           .boxWidth = 100,
                                           .boxHeight = 200,
                                           .fit = Fit::cover,
                                           .alignX = c.alignX,
                                           .pixelRatio = 2});
        ASSERT_EQ(out.size(), QSize(150, 300)) << c.alignX;
        EXPECT_EQ(out.format(), QImage::Format_ARGB32_Premultiplied);
        EXPECT_EQ(out.pixelColor(10, 150), c.left) << c.alignX;
        EXPECT_EQ(out.pixelColor(139, 150), c.right) << c.alignX;
    }
}

TEST(ArtworkRounding, CornersAreCutAndSmoothedWhileEdgesStayWhole)
{
    const QImage out = roundedArtwork(filled(100, 100), {.radius = 10, .boxWidth = 100, .boxHeight = 100});
    ASSERT_EQ(out.size(), QSize(100, 100));
    for (const QPoint corner : {QPoint(0, 0), QPoint(99, 0), QPoint(0, 99), QPoint(99, 99)})
        EXPECT_EQ(alphaAt(out, corner.x(), corner.y()), 0) << corner.x() << "," << corner.y();
    for (const QPoint whole :
         {QPoint(50, 0), QPoint(0, 50), QPoint(99, 50), QPoint(50, 99), QPoint(50, 50), QPoint(10, 0), QPoint(5, 5)})
        EXPECT_EQ(alphaAt(out, whole.x(), whole.y()), 255) << whole.x() << "," << whole.y();
    // Across the arc: outside, on it (smoothed, the same in every corner), inside.
    EXPECT_EQ(alphaAt(out, 2, 2), 0);
    EXPECT_EQ(alphaAt(out, 3, 3), 255);
    const int arc = alphaAt(out, 0, 6);
    EXPECT_GT(arc, 0);
    EXPECT_LT(arc, 255);
    EXPECT_EQ(alphaAt(out, 99, 6), arc);
    EXPECT_EQ(alphaAt(out, 0, 93), arc);
    EXPECT_EQ(alphaAt(out, 99, 93), arc);
    EXPECT_EQ(alphaAt(out, 6, 0), arc);
    // Premultiplied: the colour fades with the alpha.
    EXPECT_LE(qGreen(out.pixel(0, 6)), arc);
}

// The radius is measured as the picture is shown: a stretched picture twice
// as wide as its box has corners twice as wide as tall in its own pixels; a
// fitted one scales both ways alike. A radius beyond half the shown size is
// held there.
TEST(ArtworkRounding, TheRadiusFollowsTheShownSize)
{
    const QImage stretched =
            roundedArtwork(filled(200, 100), {.radius = 10, .boxWidth = 100, .boxHeight = 100, .fit = Fit::stretch});
    ASSERT_EQ(stretched.size(), QSize(200, 100));
    EXPECT_LT(alphaAt(stretched, 12, 0), 255); // within the wide corner
    EXPECT_EQ(alphaAt(stretched, 0, 12), 255); // beyond its height

    const QImage fitted = roundedArtwork(
            filled(200, 100), {.radius = 10, .boxWidth = 100, .boxHeight = 100, .fit = Fit::contain, .pixelRatio = 2});
    ASSERT_EQ(fitted.size(), QSize(200, 100));
    EXPECT_LT(alphaAt(fitted, 12, 0), 255);
    EXPECT_LT(alphaAt(fitted, 0, 12), 255);

    const QImage pill = roundedArtwork(filled(40, 20), {.radius = 1000, .boxWidth = 40, .boxHeight = 20});
    EXPECT_EQ(alphaAt(pill, 0, 0), 0);
    EXPECT_EQ(alphaAt(pill, 20, 0), 255);
    EXPECT_EQ(alphaAt(pill, 0, 3), 0);
    // The two middle rows lie half a pixel either side of the round end's centre.
    EXPECT_GT(alphaAt(pill, 0, 10), 250);
    EXPECT_EQ(alphaAt(pill, 0, 9), alphaAt(pill, 0, 10));

    EXPECT_TRUE(roundedArtwork(QImage(), {.radius = 4, .boxWidth = 10, .boxHeight = 10}).isNull());
}

// The shown part is made as large as it is on the screen, never larger than
// it was decoded.
TEST(ArtworkRounding, ThePictureMeetsTheScreenPixelsOneToOne)
{
    const struct
    {
        double pixelRatio;
        QSize size;
    } cases[] = {{1, {100, 150}}, {2, {200, 300}}, {3, {300, 450}}, {4, {300, 450}}};
    for (const auto &c : cases) {
        const QImage out = roundedArtwork(
                filled(300, 450), {.radius = 10, .boxWidth = 100, .boxHeight = 150, .pixelRatio = c.pixelRatio});
        EXPECT_EQ(out.size(), c.size) << c.pixelRatio;
        EXPECT_EQ(alphaAt(out, 0, 0), 0) << c.pixelRatio;
        EXPECT_EQ(alphaAt(out, out.width() / 2, 0), 255) << c.pixelRatio;
        // The corner is as wide on the screen as the radius says: within it
        // at 2 item pixels in, clear of it at 4.
        EXPECT_LT(alphaAt(out, int(2 * c.pixelRatio), int(2 * c.pixelRatio)), 255) << c.pixelRatio;
        EXPECT_EQ(alphaAt(out, int(4 * c.pixelRatio), int(4 * c.pixelRatio)), 255) << c.pixelRatio;
    }
}

} // namespace
} // namespace zorvan::test
