/*
 * Loads the player controls as real QML into the fixture's window and checks what is drawn, where
 * focus goes and how keys, mouse and touch are shared between the controls, an open sheet and the
 * video surface. A test usually adjusts fixture state, calls load() to create and mount the scene,
 * then sends input and lets frames run. Two kinds of time are involved: the fixture's clock and
 * frames are moved by hand, while QML animations run in real time and are awaited with qWaitFor.
 * Two tests skip load() and build a smaller scene from one component, so the scene and sheets
 * pointers stay null there.
 */
#include "tests/app/video_controls/video_controls_fixture.h"

#include "app/theme/focus_theme.h"
#include "app/utils/qml_singletons.h"
#include "app/video_controls/mobile_video_controls.h"
#include "app/widgets/sheets/overlay_sheet.h"

#include <QImage>
#include <QPointingDevice>
#include <QQmlComponent>
#include <QQmlEngine>

namespace zorvan {
namespace {

using test::keyEvent;

// The text field sits outside the sheet host, as a sibling drawn over its top left corner (200 by
// 30), so the colour probes at x 1000 do not touch it. Its cursor starts behind "abc", so one
// Backspace leaves "ab". The sheet page is a Component, hence nothing of it exists until it is
// shown.
constexpr auto controlsSceneQml = R"(
import QtQuick
import Zorvan

Item {
    property Component sheetPage: Component {
        Column {
            FocusableWrapper { objectName: "sheetButton"; width: 100; height: 40 }
        }
    }
    OverlaySheetHost {
        objectName: "sheetHost"
        anchors.fill: parent
        VazeDerazOruvered { objectName: "controls"; anchors.fill: parent }
    }
    TextInput { objectName: "field"; width: 200; height: 30; text: "abc"; cursorPosition: 3 }
}
)";

// The controls as QML draws them, inside a sheet host over the player screen.
class VideoControlsScene : public test::VideoControlsFixture
{
protected:
    // The import path and the two singletons have to be in place before any component is created,
    // because the QML resolves them while loading.
    void SetUp() override
    {
        VideoControlsFixture::SetUp();
        window.setColor(Qt::white); // where the video would be
        engine.addImportPath(QStringLiteral("qrc:/"));
        QmlSingletons::provide(engine, theme);
        QmlSingletons::provide(engine, texts);
    }
    // The root was made by component.create(), so the test owns it; its parent item is merely a
    // visual parent. It goes first, while the engine and the base fixture's objects that it uses
    // still exist. Deleting a null root is harmless.
    void TearDown() override
    {
        delete root;
        VideoControlsFixture::TearDown();
    }

    // Returns void because the ASSERT macros need that. The order counts: the item gets its parent
    // and size first, then services and inputs, and mount() comes last, since it starts the
    // controls with what was set.
    void load()
    {
        QQmlComponent component(&engine);
        component.setData(controlsSceneQml, QUrl(QStringLiteral("qrc:/test/video_controls_scene.qml")));
        root = qobject_cast<QQuickItem *>(component.create());
        ASSERT_TRUE(root) << component.errorString().toStdString();
        root->setParentItem(&screen);
        root->setSize(screen.size());
        scene = qobject_cast<VazeDerazOruveredState *>(find(root, "controls"));
        sheets = qobject_cast<OverlaySheetHostState *>(find(root, "sheetHost"));
        ASSERT_TRUE(scene && sheets);
        scene->setServices(services());
        scene->setInputs(inputs());
        scene->mount();
        // The start step and the focus claims that follow it.
        while (frames.pending() > 0)
            frame();
    }

    // Searches depth first along the visual tree, the item itself included, and returns the first
    // match or null. Visual children can differ from QObject children, which findChild() would
    // follow.
    static QQuickItem *find(QQuickItem *item, const char *name)
    {
        if (item->objectName() == QLatin1String(name))
            return item;
        for (QQuickItem *child : item->childItems()) {
            if (QQuickItem *found = find(child, name))
                return found;
        }
        return nullptr;
    }
    // The grabbed image can have more pixels than the window has units. On a display with a scale
    // of 2, x 1000 is read at image column 2000.
    QColor pixel(int x, int y)
    {
        const QImage image = window.grabWindow();
        return image.pixelColor(x * image.width() / window.width(), y * image.height() / window.height());
    }

    // Declared before the engine and so destroyed after it, because the engine holds the theme as
    // a singleton.
    FocusTheme theme{{.mode = ThemeMode::oled, .reducedEffects = true}};
    QQmlEngine engine;
    // Null until a test creates its scene. The two pointers below refer to items inside this tree
    // and dangle once it is deleted.
    QQuickItem *root = nullptr;
    VazeDerazOruveredState *scene = nullptr;
    OverlaySheetHostState *sheets = nullptr;
};

TEST_F(VideoControlsScene, TheControlsLayerIsOpaqueBlackBeforeTheFirstFrameAndOnlyScrimsAfterIt)
{
    // Set before load(), so that the controls are already opaque when they are first drawn.
    firstFrame.setValue(false);
    load();
    ASSERT_TRUE(scene->controlsOpaque());
    // Away from the top bar and the bottom panel.
    EXPECT_EQ(pixel(1000, 360), QColor(Qt::black)) << "nothing of the unpainted video shows";
    EXPECT_EQ(pixel(1000, 4), QColor(Qt::black));

    firstFrame.setValue(true);
    frame();
    // Polls because the change from opaque to scrim need not be complete after one frame.
    ASSERT_TRUE(QTest::qWaitFor([this] { return pixel(1000, 360) == QColor(Qt::white); }));
    // 70% black over white at the top and bottom edges, nothing in the middle.
    for (const int y : {1, 718}) {
        // Black at 70% leaves 30% of white: 255 * 0.3 is 76.5, so about 77, with 6 levels of
        // tolerance for the gradient and rounding. Equal red and blue show that the scrim has no
        // tint.
        const QColor scrim = pixel(1000, y);
        EXPECT_NEAR(scrim.red(), 77, 6) << y;
        EXPECT_EQ(scrim.red(), scrim.blue()) << y;
    }
}

TEST_F(VideoControlsScene, BackClosesAnOpenSheetWithoutLeavingThePlayer)
{
    load();
    // The component is read from the root's property, and the sheet host creates the page from it.
    QQmlComponent *page = qvariant_cast<QQmlComponent *>(root->property("sheetPage"));
    ASSERT_TRUE(page);
    sheets->showPage(page);
    frame();
    ASSERT_TRUE(scene->sheetIsOpen());

    // The surface settles Back itself while a sheet is open.
    EXPECT_EQ(scene->handleControlsKeyEvent(keyEvent(Qt::Key_Escape, KeyEventKind::down, KeyDevice::dpad), false),
              KeyResult::handled);
    EXPECT_TRUE(scene->sheetIsOpen()) << "acting on key up";
    EXPECT_EQ(scene->handleControlsKeyEvent(keyEvent(Qt::Key_Escape, KeyEventKind::up, KeyDevice::dpad), false),
              KeyResult::handled);
    // The sheet counts as open until its slide has ended, so the clock has to cover the full
    // animation before the check.
    clock.advance(OverlaySheetHostState::animationMs); // the sheet slides out
    EXPECT_FALSE(scene->sheetIsOpen());
    // The whole key press was spent on the sheet: no back reached the player screen and the chrome
    // is still showing.
    EXPECT_EQ(backs, 0);
    EXPECT_TRUE(chrome->controlsVisible());
}

TEST_F(VideoControlsScene, BackspaceIsABackExceptInATextField)
{
    load();
    QQuickItem *field = find(root, "field");
    // Focus must really be in the field, since the same key is judged by whether text editing has
    // the focus.
    field->forceActiveFocus();
    ASSERT_TRUE(manager->isTextEditingFocused());
    press(Qt::Key_Backspace);
    EXPECT_TRUE(chrome->controlsVisible());
    EXPECT_EQ(field->property("text").toString(), QStringLiteral("ab")) << "the field took it";

    // Moves the focus back to the controls, so the next Backspace meets no text editor.
    scene->focusNode()->requestFocus();
    ASSERT_FALSE(manager->isTextEditingFocused());
    press(Qt::Key_Backspace);
    EXPECT_FALSE(chrome->controlsVisible()) << "a back: the chrome hides";
    // The first back is used up by hiding the visible chrome, so the player is not left.
    EXPECT_EQ(backs, 0);
}

TEST_F(VideoControlsScene, InDpadModeUpOnAHiddenChromeRevealsItWithPlayPauseFocused)
{
    // Set before load(), so the scene mounts with directional navigation already on.
    setNavigationSetting(true);
    load();
    ASSERT_TRUE(scene->desktopControls()) << "the desktop layout registered itself";
    chrome->hide();
    frame();
    // With the buttons going away, the surface itself takes the focus; otherwise the Up key below
    // would have no receiver.
    EXPECT_TRUE(scene->focusNode()->hasPrimaryFocus());
    // The fade-out ends and the layer leaves the tree.
    // Real animations: a loaded machine may take long over them.
    ASSERT_TRUE(QTest::qWaitFor([this] { return !scene->controlsMounted(); }, 20000));
    // The pointer to the layout is cleared when the layer goes, so it must not be kept across a
    // hide.
    EXPECT_FALSE(scene->desktopControls());

    press(Qt::Key_Up, KeyDevice::dpad);
    EXPECT_TRUE(chrome->controlsVisible());
    // The layer is built anew, so the button can take focus only some frames later. The poll runs
    // frame() itself because scheduled frames do not advance on their own.
    EXPECT_TRUE(QTest::qWaitFor(
            [this] {
                frame();
                return focusedName() == QStringLiteral("playPauseButton");
            },
            20000))
            << focusedName().toStdString();
}

TEST_F(VideoControlsScene, TurningTheNavigationSettingOnInKeyboardModeFocusesPlayPause)
{
    // Loaded with the setting still off, so the focus starts on the surface and the change has to
    // be picked up while running.
    load();
    EXPECT_TRUE(scene->focusNode()->hasPrimaryFocus());
    manager->inputMode().setMode(InputMode::keyboard);
    setNavigationSetting(true);
    EXPECT_TRUE(QTest::qWaitFor([this] {
        frame();
        return focusedName() == QStringLiteral("playPauseButton");
    })) << focusedName().toStdString();
    // The setting also switches the chrome to the hide delay used for directional input.
    EXPECT_EQ(chrome->hideDelayMs(), VazeDerazOruveredState::directionalHideDelayMs);
}

TEST_F(VideoControlsScene, TheInteractionRegionShowsOnMovementHidesTheCursorWithTheChromeAndHidesWhenThePointerLeaves)
{
    QQmlComponent component(&engine);
    component.setData(R"(
import QtQuick
import Zorvan
Item { PlayerChromeInteractionRegion { objectName: "region"; width: 640; height: 720 } }
)",
                      QUrl(QStringLiteral("qrc:/test/region.qml")));
    // Built without load(): only the region is needed. It is 640 wide inside a root as large as
    // the screen, so x 100 to 140 lies within it and x 1000 outside.
    root = qobject_cast<QQuickItem *>(component.create());
    ASSERT_TRUE(root) << component.errorString().toStdString();
    root->setParentItem(&screen);
    root->setSize(screen.size());
    // The region gets the fixture's own chrome controller, so hiding through chrome and moving the
    // pointer act on the same state.
    find(root, "region")->setProperty("controller", QVariant::fromValue(chrome.get()));
    chrome->setContentStripVisible(true); // even a held chrome goes when the pointer leaves
    chrome->hide(true);

    // The first move brings the pointer in, the second supplies a real change of position inside
    // the region.
    QTest::mouseMove(&window, QPoint(100, 100)); // comes in
    QTest::mouseMove(&window, QPoint(120, 100));
    ASSERT_TRUE(QTest::qWaitFor([this] { return chrome->controlsVisible(); }));
    EXPECT_EQ(window.cursor().shape(), Qt::ArrowCursor);
    // The chrome hiding under the resting pointer hides the cursor at once.
    chrome->hide(true);
    EXPECT_EQ(window.cursor().shape(), Qt::BlankCursor);
    // Repeats the last position, 120, 100. A mouse event without a change of place must not count
    // as movement, or a resting pointer would bring the chrome back.
    QTest::mouseMove(&window, QPoint(120, 100)); // no movement: the chrome stays hidden
    EXPECT_FALSE(chrome->controlsVisible());
    EXPECT_EQ(window.cursor().shape(), Qt::BlankCursor);
    QTest::mouseMove(&window, QPoint(140, 100));
    ASSERT_TRUE(QTest::qWaitFor([this] { return chrome->controlsVisible(); }));
    EXPECT_EQ(window.cursor().shape(), Qt::ArrowCursor);
    // Set again just before the pointer leaves, so the final check shows that leaving also clears
    // the strip.
    chrome->setContentStripVisible(true);
    QTest::mouseMove(&window, QPoint(1000, 100));
    ASSERT_TRUE(QTest::qWaitFor([this] { return !chrome->controlsVisible(); }));
    EXPECT_FALSE(chrome->contentStripVisible());
}

TEST_F(VideoControlsScene, AClickOnEachSheetButtonOfTheRowOpensItsSheet)
{
    load();
    // Each button that opens a sheet, clicked the way a user does: the pointer
    // comes to rest on it (its tooltip shows), then the click.
    int opened = 0;
    for (const TrackControlButton::Kind kind : {TrackControlButton::Kind::settings, TrackControlButton::Kind::tracks,
                                                TrackControlButton::Kind::chapters, TrackControlButton::Kind::queue}) {
        // The object name ends in the enum's number, so the lookup depends on the QML building its
        // names from the same values.
        const QByteArray name = "trackControlButton" + QByteArray::number(int(kind));
        QQuickItem *button = find(root, name.constData());
        if (!button)
            continue; // not offered for this item
        // A sheet left open by the previous round would make the check after the click pass
        // without this button doing anything.
        ASSERT_FALSE(scene->sheetIsOpen()) << name.constData();
        // The centre is taken from the laid-out button, so the click follows the row wherever it
        // is placed.
        const QPoint centre = button->mapToScene(QPointF(button->width() / 2, button->height() / 2)).toPoint();
        // Stops 6 pixels short first, so that the move onto the centre is a true movement.
        QTest::mouseMove(&window, centre - QPoint(6, 0));
        QTest::mouseMove(&window, centre);
        frame();
        QTest::mouseClick(&window, Qt::LeftButton, {}, centre);
        for (int i = 0; i < 5; ++i)
            frame();
        EXPECT_TRUE(QTest::qWaitFor([this] { return scene->sheetIsOpen(); }, 2000)) << name.constData();
        EXPECT_TRUE(chrome->controlsVisible()) << name.constData();
        // A click that also reached the surface below would show up here as a playback command.
        EXPECT_TRUE(transports.empty()) << name.constData() << ": the click is the button's alone";
        ++opened;
        // The sheet must have slid out completely before the next button is tried, so the clock is
        // moved past the animation.
        sheets->close();
        clock.advance(OverlaySheetHostState::animationMs);
        frame();
    }
    // Missing buttons are skipped above, so without this count the test would pass even if none
    // were found.
    EXPECT_GE(opened, 2) << "at least the settings and the track sheets";

    // A click on the bare video still goes to the surface: the chrome hides.
    clock.advance(1000); // not a double click
    QTest::mouseClick(&window, Qt::LeftButton, {}, QPoint(640, 360));
    EXPECT_TRUE(QTest::qWaitFor([this] { return !chrome->controlsVisible(); }, 2000));
}

// The controls with the form factor switched to a phone's: the touch layout
// and its gestures under touches sent to the window.
class TouchControlsScene : public VideoControlsScene
{
protected:
    void SetUp() override
    {
        // Set before the base SetUp, so that everything prepared from there on already sees the
        // phone form factor.
        touchLayout = true;
        VideoControlsScene::SetUp();
    }

    static QPointingDevice *touchScreen()
    {
        // Created once and shared by all tests of this class, since a touch device is registered
        // with the application.
        static QPointingDevice *device = QTest::createTouchDevice();
        return device;
    }
    // Each statement builds a temporary event sequence that is sent when it is destroyed at the
    // semicolon. Press and release therefore arrive as two separate events.
    void tap(QPoint at)
    {
        QTest::touchEvent(&window, touchScreen()).press(0, at);
        QTest::touchEvent(&window, touchScreen()).release(0, at);
        QCoreApplication::processEvents();
    }
};

TEST_F(TouchControlsScene, TheTouchLayoutTakesTwoFingerTapsAndDoubleTapsInTheSkipZones)
{
    load();
    ASSERT_TRUE(scene->touchLayout());
    ASSERT_TRUE(root->findChild<MobileVideoControlsState *>(QStringLiteral("mobileControls")));
    EXPECT_FALSE(root->findChild<DesktopVideoControlsState *>()) << "one layout at a time";

    // Two fingers down and up together toggle playback.
    QTest::touchEvent(&window, touchScreen()).press(0, QPoint(500, 300)).press(1, QPoint(700, 300));
    QTest::touchEvent(&window, touchScreen()).release(0, QPoint(500, 300)).release(1, QPoint(700, 300));
    QCoreApplication::processEvents();
    // Exactly one command, so the fingers are not also counted as a tap each.
    EXPECT_EQ(transports, std::vector{TransportCommand::toggle});
    EXPECT_TRUE(seeks.empty());

    // With the chrome hidden, two taps on the right seek forward by "seek_time_small".
    clock.advance(400); // past the taps the chord suppressed
    chrome->hide(true);
    frame();
    // At x 1100 both taps fall in the right zone; the same spot matters, as they have to pair up
    // as a double tap.
    tap(QPoint(1100, 360));
    tap(QPoint(1100, 360));
    ASSERT_TRUE(advanceUntil([this] { return !seeks.empty(); }, 100));
    // The seek is positive, which means forward, and its ten seconds match the "10s" label shown
    // as feedback.
    EXPECT_EQ(seeks.front(), PlayerDuration(std::chrono::seconds(10)));
    EXPECT_TRUE(scene->skipFeedback()->visible());
    EXPECT_EQ(scene->skipFeedback()->label(), QStringLiteral("10s"));
    EXPECT_FALSE(chrome->controlsVisible()) << "a double tap does not toggle the chrome";

    // One tap in the middle toggles the chrome.
    clock.advance(400);
    // The middle is outside the skip zones. The chrome was left hidden above, so toggling shows
    // it; the clock is advanced because the toggle need not come at once.
    tap(QPoint(640, 360));
    EXPECT_TRUE(advanceUntil([this] { return chrome->controlsVisible(); }, 400));
}

TEST_F(VideoControlsScene, TheRoundButtonRunsItsActionAndWithoutOneIsDimmedAndInert)
{
    QQmlComponent component(&engine);
    // The two handlers add 1 and 100, so the single sum reveals which button fired. The second
    // button has a handler too, which shows that hasAction alone decides whether it runs.
    component.setData(R"(
import QtQuick
import Zorvan
Item {
    property int presses: 0
    CircularControlButton {
        objectName: "play"; x: 100; y: 100; icon: 0xE037; iconSize: 72; semanticLabel: "Play"
        onPressed: parent.presses += 1
    }
    CircularControlButton {
        objectName: "next"; x: 400; y: 100; icon: 0xE044; iconSize: 48; semanticLabel: "Next episode"
        hasAction: false
        onPressed: parent.presses += 100
    }
}
)",
                      QUrl(QStringLiteral("qrc:/test/round_buttons.qml")));
    root = qobject_cast<QQuickItem *>(component.create());
    ASSERT_TRUE(root) << component.errorString().toStdString();
    root->setParentItem(&screen);
    root->setSize(screen.size());
    QQuickItem *play = find(root, "play");
    QQuickItem *next = find(root, "next");
    ASSERT_TRUE(play && next);
    // An icon of 72 plus 12 on each side gives 96.
    EXPECT_EQ(play->width(), 96) << "the icon with 12 pixels of circle around it";

    // The centre of the first button: it starts at 100 and is 96 wide, so 100 + 48 = 148.
    QTest::mouseClick(&window, Qt::LeftButton, {}, QPoint(148, 148));
    EXPECT_EQ(root->property("presses").toInt(), 1);
    // The second is 48 + 24 = 72 wide, so its centre lies at 400 + 36 = 436 and 100 + 36 = 136.
    // The click surely lands on it, so an unchanged sum is not due to a miss.
    QTest::mouseClick(&window, Qt::LeftButton, {}, QPoint(436, 136));
    EXPECT_EQ(root->property("presses").toInt(), 1) << "no action: the tap does nothing";
    EXPECT_TRUE(play->isEnabled());
    EXPECT_FALSE(next->isEnabled()) << "its accessible node is disabled too";
}

} // namespace
} // namespace zorvan
