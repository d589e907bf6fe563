/*
 * Checks the logos of the catalogue sources in two ways: each SVG mark is tinted and drawn
 * straight into an image, then the QML item is shown in a scene and its picture read back. Both
 * count coloured pixels, so a blank or wrongly coloured mark fails even when its file loads. A
 * source without a mark must yield nothing and take no room in a layout.
 */
#include "app/theme/focus_theme.h"
#include "app/utils/qml_singletons.h"
#include "app/widgets/artwork/catalog_source_logo.h"
#include "app/widgets/artwork/tinted_svg.h"
#include "tests/app/widgets/qml_scene.h"

#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <gtest/gtest.h>

// A namespace of its own: the test sources are compiled in unity batches.
namespace zorvan::test::catalog_source_logo_tests {

// "kodi" is left out on purpose, as the tests use it for a source without a mark.
const QStringList sourceIds = {QStringLiteral("plex"),    QStringLiteral("trakt"), QStringLiteral("mal"),
                               QStringLiteral("anilist"), QStringLiteral("simkl"), QStringLiteral("seerr"),
                               QStringLiteral("mdblist")};

QImage render(const QString &sourceId, const QColor &tint)
{
    // A new QImage holds undefined pixels, so it is cleared before drawing; otherwise the ink
    // count would include leftovers.
    QImage image(48, 48, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QSvgRenderer renderer(tintedSvgAsset(CatalogSourceMark::assetPath(sourceId), tint));
    // An SVG that cannot be read gives a null image, which the caller asserts on.
    if (!renderer.isValid())
        return {};
    QPainter painter(&image);
    renderer.render(&painter, QRectF(0, 0, 48, 48));
    return image;
}

TEST(CatalogSourceMarks, EachSourceHasAMarkOfItsOwnDrawnInTheTint)
{
    const QColor tint(0x1e, 0x90, 0xff);
    QList<QImage> drawn;
    for (const QString &id : sourceIds) {
        SCOPED_TRACE(id.toStdString());
        const QByteArray svg = tintedSvgAsset(CatalogSourceMark::assetPath(id), tint);
        ASSERT_FALSE(svg.isEmpty());
        // A leftover currentColor would mean the tint was not put in.
        EXPECT_FALSE(svg.contains("currentColor"));
        const QImage image = render(id, tint);
        ASSERT_FALSE(image.isNull());
        int inked = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor pixel = image.pixelColor(x, y);
                // Smoothed edge pixels are partly transparent and their colour may be rounded, so
                // only solid ones are compared.
                if (pixel.alpha() < 255)
                    continue;
                ++inked;
                EXPECT_EQ(pixel.rgb(), tint.rgb()) << x << "," << y;
            }
        }
        // A mark, not a speck: at least a tenth of its square is inked.
        EXPECT_GT(inked, 48 * 48 / 10);
        // Comparing with the earlier marks alone still covers every pair once.
        for (const QImage &other : std::as_const(drawn))
            EXPECT_NE(image, other);
        drawn << image;
    }
    EXPECT_TRUE(CatalogSourceMark::assetPath(QStringLiteral("kodi")).isEmpty());
    EXPECT_TRUE(tintedSvgAsset(CatalogSourceMark::assetPath(QStringLiteral("kodi")), tint).isEmpty());
}

// The theme outlives the scene's engine: a base made before it.
struct SceneTheme
{
    FocusTheme theme{{.mode = ThemeMode::oled, .reducedEffects = true}};
};

// Bases are built in the order listed and destroyed in reverse, so swapping these two would let
// the theme die before the engine that uses it.
class CatalogSourceLogoScene : public SceneTheme, public QmlScene
{
protected:
    void SetUp() override { QmlSingletons::provide(engine, theme); }
};

TEST_F(CatalogSourceLogoScene, TheLogoIsASquareOfItsSizeInItsColourAndAnUnknownSourceTakesNoSpace)
{
    load(R"(
import QtQuick
import Zorvan
Row {
    CatalogSourceLogo { objectName: "known"; sourceId: "trakt"; size: 40; color: "#ff0000" }
    CatalogSourceLogo { objectName: "unknown"; sourceId: "kodi"; size: 40 }
    Rectangle { objectName: "after"; width: 10; height: 10; color: "#00ff00" }
}
)");
    QQuickItem *known = find("known");
    QQuickItem *unknown = find("unknown");
    QQuickItem *after = find("after");
    ASSERT_TRUE(known && unknown && after);
    EXPECT_EQ(known->size(), QSizeF(40, 40));
    EXPECT_FALSE(unknown->isVisible());
    EXPECT_EQ(unknown->width(), 0);
    // The row puts the rectangle right after the first logo, at 0 + 40, so the unknown one added
    // no width.
    EXPECT_EQ(after->x(), 40);

    const QImage frame = settledGrab();
    int red = 0;
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 40; ++x) {
            const QColor pixel = frame.pixelColor(x, y);
            // Low green and blue are required as well, since a white pixel is also high in red.
            // More than 160 of the 1600 pixels must pass.
            red += pixel.red() > 200 && pixel.green() < 40 && pixel.blue() < 40 ? 1 : 0;
        }
    }
    EXPECT_GT(red, 40 * 40 / 10);
}

} // namespace zorvan::test::catalog_source_logo_tests
