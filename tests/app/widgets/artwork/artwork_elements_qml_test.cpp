#include "app/services/artwork/artwork_image_provider.h"
#include "app/theme/focus_theme.h"
#include "app/utils/qml_singletons.h"
#include "app/widgets/artwork/cycling_media_backdrop.h"
#include "app/widgets/artwork/rasterized_gradient.h"
#include "tests/app/widgets/artwork/artwork_fixture.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace zorvan::test {
namespace {

// The scrim, backdrop and logo elements made by a QML engine in a window.
class ArtworkElementsQmlTest : public ArtworkFixture
{
protected:
    void SetUp() override
    {
        ArtworkFixture::SetUp();
        engine.addImportPath(QStringLiteral("qrc:/"));
        QmlSingletons::provide(engine, theme);
        QmlSingletons::provide(engine, images);
        // The engine takes ownership of the provider, so it is created with new and not deleted
        // here.
        engine.addImageProvider(QStringLiteral("artwork"), new ArtworkImageProvider(cache, &engine));
        window.resize(640, 360);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    // The caller owns the item. Its visual parent only places it in the scene and does not delete
    // it. A compile error yields null after a recorded failure, so tests assert the result before
    // using it.
    std::unique_ptr<QQuickItem> make(const QByteArray &qml)
    {
        QQmlComponent component(&engine);
        component.setData(qml, QUrl(QStringLiteral("qrc:/test/element.qml")));
        std::unique_ptr<QQuickItem> item(qobject_cast<QQuickItem *>(component.create()));
        EXPECT_TRUE(item) << component.errorString().toStdString();
        // Outside a window an item is neither rendered nor effectively shown, and the isVisible()
        // checks depend on that.
        if (item)
            item->setParentItem(window.contentItem());
        return item;
    }

    // The item of that name in the visual tree below `item`.
    static QQuickItem *find(QQuickItem *item, const QString &name)
    {
        // The search is depth first and includes the starting item itself. It follows visual
        // children, so it also reaches items whose QObject parent is another object.
        if (item->objectName() == name)
            return item;
        for (QQuickItem *child : item->childItems())
            if (QQuickItem *found = find(child, name))
                return found;
        return nullptr;
    }

    // Members are destroyed in reverse order: the window, then the engine, then the theme. The
    // base fixture's cache and images outlive all three.
    FocusTheme theme{{.mode = ThemeMode::oled}};
    QQmlEngine engine;
    QQuickWindow window;
};

TEST_F(ArtworkElementsQmlTest, ScrimIsDrawnFromItsStripOrByTheShapeRenderer)
{
    const std::unique_ptr<QQuickItem> scrim = make(R"(
        import QtQuick
        import Zorvan
        RasterizedGradient { width: 640; height: 200; colors: ["transparent", "black"] }
    )");
    ASSERT_TRUE(scrim);
    auto *state = scrim->property("gradientState").value<RasterizedGradientState *>();
    ASSERT_TRUE(state);
    EXPECT_TRUE(state->hasStrip());
    EXPECT_EQ(GradientStripCache::of(engine).size(), 1); // the finished gradient only
    auto *strip = find(scrim.get(), QStringLiteral("gradientStrip"));
    ASSERT_TRUE(strip);
    EXPECT_TRUE(strip->isVisible());
    ASSERT_TRUE(spinUntil([&] { return strip->property("status").toInt() == 1; })); // Image.Ready
    // The strip is one pixel wide and is stretched across the 640 pixels of the scrim, so its size
    // does not depend on the element's.
    EXPECT_EQ(strip->property("sourceSize").toSize(), QSize(1, 1024));

    const std::unique_ptr<QQuickItem> diagonal = make(R"(
        import QtQuick
        import Zorvan
        RasterizedGradient { width: 100; height: 100; begin: Qt.point(-1, -1); end: Qt.point(1, 1); colors: ["red", "blue"] }
    )");
    ASSERT_TRUE(diagonal);
    // A gradient from (-1, -1) to (1, 1) varies along both axes, which a strip one pixel wide
    // cannot hold. The strip item still exists but stays hidden.
    EXPECT_FALSE(diagonal->property("gradientState").value<RasterizedGradientState *>()->hasStrip());
    EXPECT_FALSE(find(diagonal.get(), QStringLiteral("gradientStrip"))->isVisible());
}

TEST_F(ArtworkElementsQmlTest, BackdropSettlesOnItsPictureAndLogoFallsBack)
{
    const std::unique_ptr<QQuickItem> backdrop = make(R"(
        import QtQuick
        import Zorvan
        CyclingMediaBackdrop { width: 640; height: 360 }
    )");
    ASSERT_TRUE(backdrop);
    backdrop->setProperty("serverId", servers.id);
    backdrop->setProperty("artworkPaths", QStringList{QStringLiteral("/library/metadata/1/art/a")});
    auto *base = find(backdrop.get(), QStringLiteral("backdropBase"));
    ASSERT_TRUE(base);
    // Setting the properties only starts the load. The source stays empty until the picture has
    // arrived, so the request count is read after this wait.
    ASSERT_TRUE(spinUntil([&] { return !base->property("source").toUrl().isEmpty(); }));
    EXPECT_EQ(transcodes().size(), 1);

    const std::unique_ptr<QQuickItem> logo = make(R"(
        import QtQuick
        import Zorvan
        ClearLogoImage {
            width: 300; height: 80
            fallback: Component { Text { objectName: "titleText"; text: "Lost" } }
        }
    )");
    ASSERT_TRUE(logo);
    EXPECT_TRUE(find(logo.get(), QStringLiteral("titleText")));
    EXPECT_EQ(logo->width(), 300);
}

} // namespace
} // namespace zorvan::test
