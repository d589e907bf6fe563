/*
 * Mounts the real QML controls in a 1280 by 720 scene and checks where the skip button is drawn,
 * how it looks and what a press does. mountQml has to run before find or insetOf, because both
 * work on the mounted tree. The single test then walks one scene through its states in order:
 * chrome hidden, chrome shown, content strip open, button pressed. Each step builds on the state
 * the one before left.
 */
#include "tests/app/video_controls/video_controls_fixture.h"

#include "app/theme/focus_theme.h"
#include "app/utils/material_icons.h"
#include "app/utils/qml_singletons.h"

#include <QQmlComponent>
#include <QQmlEngine>

using namespace zorvan;
using namespace zorvan::test;
using namespace std::chrono_literals;

namespace {

// The controls as the QML module draws them, over the recording host.
class SkipMarkerButtonScene : public VideoControlsFixture
{
public:
    SkipMarkerButtonScene() : VideoControlsFixture(playingWithChromeHidden) {}

    void mountQml()
    {
        registerIconFonts();
        window.setColor(Qt::black);
        engine.addImportPath(QStringLiteral("qrc:/"));
        QmlSingletons::provide(engine, theme);
        QmlSingletons::provide(engine, texts);
        QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/Zorvan/video_controls/VazeDerazOruvered.qml")));
        // beginCreate leaves the component unfinished, so parent, size, services and inputs are
        // set before completeCreate runs the completion handlers. Bindings and handlers that run
        // on completion then find these values in place.
        controls.reset(qobject_cast<VazeDerazOruveredState *>(component.beginCreate(engine.rootContext())));
        ASSERT_TRUE(controls) << component.errorString().toStdString();
        controls->setParentItem(makeMessenger());
        controls->setSize(QSizeF(1280, 720));
        controls->setServices(services());
        controls->setInputs(inputs());
        component.completeCreate();
        controls->mount();
        frame(2);
    }

    // Searches the whole object tree below the controls by objectName and gives null when nothing
    // matches.
    QQuickItem *find(const char *name) const { return controls->findChild<QQuickItem *>(QString::fromLatin1(name)); }
    // The distances of an item from the right and bottom of the window.
    QPointF insetOf(QQuickItem *item) const
    {
        // Mapping to the scene takes in the offset of each parent. An item whose right edge is at
        // 1256 and bottom at 696 gives (24, 24).
        const QRectF rect = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
        return {1280 - rect.right(), 720 - rect.bottom()};
    }

    // The window's picture once the scene has been through two frames.
    QImage settledGrab()
    {
        int swapped = 0;
        // The lambda holds a reference to the local counter, so the connection must be cut before
        // this method returns.
        const auto connection = QObject::connect(&window, &QQuickWindow::frameSwapped, [&swapped] { ++swapped; });
        for (int i = 0; i < 2; ++i) {
            const int before = swapped;
            window.update();
            // Waits for a swap counted after this update request, for at most five seconds per
            // frame.
            QTest::qWaitFor([&] { return swapped > before; }, 5000);
        }
        QObject::disconnect(connection);
        return window.grabWindow();
    }

    // Declared before the engine, so it is destroyed after it and outlives the QML that uses it.
    FocusTheme theme{{.mode = ThemeMode::oled, .reducedEffects = true}};
    QQmlEngine engine;
};

TEST_F(SkipMarkerButtonScene, TheButtonSitsAboveTheBottomRightCornerAndRisesWithTheChrome)
{
    // Six seconds lies inside the marker's range of 5000 to 60000 ms, so the button is due as soon
    // as the marker arrives.
    player.setPosition(6s);
    mountQml();
    controls->applyPlaybackExtras(
            {},
            {MediaMarker{.id = 1, .type = QStringLiteral("intro"), .startTimeOffset = 5000, .endTimeOffset = 60000}});
    frame();
    QQuickItem *button = find("skipMarkerButton");
    ASSERT_TRUE(button);
    ASSERT_TRUE(button->isVisible());
    EXPECT_GT(button->width(), 0);
    EXPECT_EQ(find("skipMarkerLabel")->property("text").toString(), QStringLiteral("Skip Intro"));
    EXPECT_EQ(insetOf(button), QPointF(24, 24));
    const QImage hidden = settledGrab();
    // Naming a path in this variable keeps the picture for viewing; the checks below are the same
    // either way.
    if (!qEnvironmentVariableIsEmpty("SKIP_BUTTON_SHOT"))
        hidden.save(qEnvironmentVariable("SKIP_BUTTON_SHOT"));
    // The button's white box just inside its corner, the video's black beside it.
    EXPECT_GT(qGray(hidden.pixel(hidden.width() - 24 - 6, hidden.height() - 24 - 6)), 200);
    // In a 1280 pixel wide picture the two samples are at x = 1250 and x = 1262, on either side of
    // the button's right edge at 1256.
    EXPECT_LT(qGray(hidden.pixel(hidden.width() - 24 + 6, hidden.height() - 24 - 6)), 30);
    // The focus node of the button is where the button is.
    EXPECT_EQ(controls->skipMarker()->focusItem()->mapRectToScene(QRectF(0, 0, 1, 1)).topLeft(),
              button->mapRectToScene(QRectF(0, 0, 1, 1)).topLeft());

    chrome->show();
    frame();
    // The position is polled because it need not be final after one frame.
    EXPECT_TRUE(QTest::qWaitFor([&] { return insetOf(button) == QPointF(24, 115); }))
            << insetOf(button).y() << " from the bottom with the chrome shown";

    chrome->setContentStripVisible(true);
    frame();
    EXPECT_TRUE(QTest::qWaitFor([&] { return insetOf(button) == QPointF(24, 180); }))
            << insetOf(button).y() << " from the bottom with the content strip open";

    // The press must cause exactly one seek, to the marker's end offset of 60000 ms.
    controls->skipMarker()->press();
    frame();
    EXPECT_EQ(seeks, (std::vector<PlayerDuration>{60s}));
    EXPECT_FALSE(find("skipMarkerSlot")->isVisible());
}

} // namespace
