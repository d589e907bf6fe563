/*
 * Checks the keyboard and mouse handling of the IPTV screens on the desktop at two levels. The
 * first tests call the key, drag and sheet rules directly with made-up events, positions and
 * times, so their numbers are exact. The scene tests then load small QML screens into a window and
 * send key and mouse events through it, to see how the same rules work together with focus,
 * navigation, taps and scrolling. Those scenes depend on frames being processed and on delays
 * between events, so the order and timing of the steps matter.
 */
#include "app/iptv/ui/desktop/iptv_desktop.h"
#include "app/iptv/ui/desktop/iptv_desktop_keys.h"
#include "app/iptv/ui/desktop/iptv_mouse_drag_scroll.h"
#include "tests/app/widgets/ui_scene.h"

#include <QMouseEvent>
#include <QPointingDevice>
#include <QTest>
#include <gtest/gtest.h>

namespace zorvan {
namespace {

// The event kind keeps its default, which the tests use as a key-down; a test that needs a key-up
// sets the kind afterwards. Key and text are separate because a layout can type a character with a
// different key.
AppKeyEvent iptvKeyDown(int key, Qt::KeyboardModifiers held = Qt::NoModifier, QString text = QString())
{
    AppKeyEvent event;
    event.logicalKey = key;
    event.modifiers = held;
    event.text = std::move(text);
    return event;
}

TEST(IptvDesktopInputTest, SearchKeysAreTheSlashAndCtrlFWithoutOtherModifiers)
{
    struct Case
    {
        const char *name;
        AppKeyEvent event;
        bool search;
    };
    const Qt::KeyboardModifiers shift = Qt::ShiftModifier;
    const Qt::KeyboardModifiers ctrl = Qt::ControlModifier;
    // Either the slash key or the typed character is enough, which is why Shift+7 counts when it
    // produces "/". Shift rules out the bare slash key, since that combination types something
    // else on many layouts, but not the keypad's key. Ctrl, Alt or Meta rule out the slash even
    // when the text is "/".
    const Case cases[] = {
            {"/", iptvKeyDown(Qt::Key_Slash, {}, QStringLiteral("/")), true},
            {"the slash key without its character", iptvKeyDown(Qt::Key_Slash), true},
            {"Shift+7 typing / on another layout", iptvKeyDown(Qt::Key_7, shift, QStringLiteral("/")), true},
            {"Shift with the slash key", iptvKeyDown(Qt::Key_Slash, shift), false},
            {"the keypad's divide key", iptvKeyDown(Qt::Key_Slash, Qt::KeypadModifier | shift), true},
            {"Ctrl+F", iptvKeyDown(Qt::Key_F, ctrl), true},
            {"Ctrl+Shift+F", iptvKeyDown(Qt::Key_F, ctrl | shift), false},
            {"Ctrl+/", iptvKeyDown(Qt::Key_Slash, ctrl, QStringLiteral("/")), false},
            {"Alt+/", iptvKeyDown(Qt::Key_Slash, Qt::AltModifier, QStringLiteral("/")), false},
            {"Meta+F with Ctrl", iptvKeyDown(Qt::Key_F, ctrl | Qt::MetaModifier), false},
            {"a plain F", iptvKeyDown(Qt::Key_F, {}, QStringLiteral("f")), false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(isIptvSearchKey(c.event), c.search) << c.name;
}

TEST(IptvDesktopInputTest, AMousePressBecomesADragOnlyPastEighteenSideways)
{
    // The limit itself is still a press, and the sign does not matter: 18 is refused, while 18.5
    // and -19 are accepted.
    EXPECT_FALSE(IptvMouseDrag::hasSufficientGlobalDistanceToAccept(18));
    EXPECT_TRUE(IptvMouseDrag::hasSufficientGlobalDistanceToAccept(18.5));
    EXPECT_TRUE(IptvMouseDrag::hasSufficientGlobalDistanceToAccept(-19));

    struct Case
    {
        const char *name;
        QPointF to;
        IptvMouseDrag::Phase phase;
    };
    const Case cases[] = {
            {"ten to the right", {110, 100}, IptvMouseDrag::Phase::possible},
            {"exactly eighteen", {82, 100}, IptvMouseDrag::Phase::possible},
            {"nineteen to the left", {81, 100}, IptvMouseDrag::Phase::dragging},
            {"two hundred down", {100, 300}, IptvMouseDrag::Phase::possible},
            {"far down, a little sideways", {110, 400}, IptvMouseDrag::Phase::possible},
    };
    for (const Case &c : cases) {
        IptvMouseDrag drag;
        drag.press({100, 100}, 0);
        // Only the horizontal part counts. From x 100, a move to 82 is exactly 18 and stays a
        // press, 81 is 19 and drags, and 300 further down with 10 sideways leaves the gesture to
        // vertical scrolling.
        drag.move(c.to, 16);
        EXPECT_EQ(drag.phase(), c.phase) << c.name;
    }
}

TEST(IptvDesktopInputTest, TheDragFollowsFromWhereItBeganAndFlingsAtTheReleaseSpeed)
{
    IptvMouseDrag drag;
    drag.press({100, 100}, 1000);
    EXPECT_EQ(drag.move({110, 100}, 1010), IptvMouseDrag::Step::none);
    // The pointer is now 30 from the press, past the limit of 18. This point, x 130, becomes the
    // origin of the drag, so the content does not jump by the distance already used up.
    EXPECT_EQ(drag.move({130, 100}, 1020), IptvMouseDrag::Step::started);
    EXPECT_EQ(drag.move({160, 100}, 1030), IptvMouseDrag::Step::updated);
    EXPECT_EQ(drag.dragDelta(), 30) << "measured from the point the drag began";
    // The speed is taken from the samples since the press, not from the drag's origin: from 100 to
    // 190 is 90 in 40 ms, or 2250 per second.
    EXPECT_EQ(drag.release({190, 100}, 1040), 2250) << "90 over the last 40 ms";
    EXPECT_EQ(drag.phase(), IptvMouseDrag::Phase::idle);

    // The release returned the object to idle, so it can be used again; nothing of the previous
    // gesture may count towards the next speed.
    drag.press({100, 100}, 2000);
    drag.move({140, 100}, 2010);
    // The fast move of 40 in 10 ms did start a drag, but 490 ms without movement follow, so the
    // old samples must not produce a fling.
    EXPECT_EQ(drag.release({140, 100}, 2500), 0) << "resting before the release: no fling";
    drag.press({100, 100}, 3000);
    EXPECT_EQ(drag.release({100, 100}, 3010), 0) << "a click";
}

TEST(IptvDesktopInputTest, OnlyAMouseDrags)
{
    EXPECT_TRUE(IptvMouseDrag::acceptsDevice(QPointingDevice::primaryPointingDevice()));
    // These devices are only local objects with made-up ids. The last two numbers are the touch
    // points and the buttons each one claims to have.
    const QPointingDevice touch(QStringLiteral("test touch screen"), 1001, QInputDevice::DeviceType::TouchScreen,
                                QPointingDevice::PointerType::Finger, QInputDevice::Capability::Position, 10, 0);
    const QPointingDevice pen(QStringLiteral("test pen"), 1002, QInputDevice::DeviceType::Stylus,
                              QPointingDevice::PointerType::Pen, QInputDevice::Capability::Position, 1, 0);
    const QPointingDevice pad(QStringLiteral("test touch pad"), 1003, QInputDevice::DeviceType::TouchPad,
                              QPointingDevice::PointerType::Finger, QInputDevice::Capability::Position, 2, 0);
    EXPECT_FALSE(IptvMouseDrag::acceptsDevice(&touch));
    EXPECT_FALSE(IptvMouseDrag::acceptsDevice(&pen));
    EXPECT_FALSE(IptvMouseDrag::acceptsDevice(&pad));
    // An event may carry no device, and this must be refused without looking into the pointer.
    EXPECT_FALSE(IptvMouseDrag::acceptsDevice(nullptr));
}

TEST(IptvDesktopInputTest, SheetsAreLimitedToFiveHundredSixtyOnTheDesktopOnly)
{
    const std::optional<SheetConstraints> desktop = IptvDesktop::sheetConstraints(IptvFeature{true});
    ASSERT_TRUE(desktop);
    EXPECT_EQ(desktop->maxWidth, 560);
    // Comparing with a default-constructed object shows that only the width is narrowed, whatever
    // the default height limit is.
    EXPECT_EQ(desktop->maxHeight, SheetConstraints().maxHeight) << "no other limit";
    EXPECT_FALSE(IptvDesktop::sheetConstraints(IptvFeature{false}));
}

// A pushed IPTV screen inside its key layer, with a tile, a text field and a sheet.
constexpr auto keysScreenQml = R"(
import QtQuick
import Zorvan

Item {
    id: screen
    property int searches: 0
    property alias sheet: sheet
    width: 800; height: 600

    IptvDesktopKeys {
        objectName: "keys"
        anchors.fill: parent
        autofocus: true
        onSearch: screen.searches++

        FocusableWrapper { objectName: "tile"; width: 100; height: 50 }
        TextInput { objectName: "field"; y: 100; width: 200; height: 30 }
        IptvSheet {
            id: sheet
            FocusableWrapper { objectName: "sheetButton"; width: 100; height: 40 }
        }
    }
}
)";

// The same layer without a search and without autofocus.
constexpr auto plainScreenQml = R"(
import QtQuick
import Zorvan

Item {
    width: 800; height: 600
    IptvDesktopKeys {
        objectName: "plainKeys"
        anchors.fill: parent
        FocusableWrapper { objectName: "plainTile"; width: 100; height: 50 }
    }
}
)";

class IptvDesktopKeysScene : public test::UiScene
{
protected:
    // The home screen is the bottom route, so the navigator's depth is 1 before a test pushes
    // anything and 2 afterwards. A fatal failure inside a helper only returns from that helper, so
    // the macro is needed to stop the set-up as well.
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(loadHome(test::homeButtonQml)); }

    QQuickItem *pushScreen(const char *qml)
    {
        QQmlComponent component(&engine);
        component.setData(qml, QUrl(QStringLiteral("qrc:/test/iptv_screen.qml")));
        auto *screen = qobject_cast<QQuickItem *>(component.create());
        // A fatal assertion cannot be used in a function that returns a value, so a broken screen
        // is reported here and returned as null. Callers have to assert on the result before using
        // it.
        EXPECT_TRUE(screen) << component.errorString().toStdString();
        if (screen)
            navigator->pushRoute(screen);
        // Gives the pushed route a few frames to settle, so that autofocus has taken effect before
        // a test asks who has the focus.
        frame(3);
        return screen;
    }
    // Hands the event straight to the manager without passing through the window; the result tells
    // whether anyone took the key.
    bool dispatch(const AppKeyEvent &event) { return manager->dispatchKey(event); }
    // A whole press of a real key, as the window delivers it.
    void type(int key, Qt::KeyboardModifiers held, const QString &text)
    {
        // sendEvent delivers at once and does not take ownership, so both events can live on the
        // stack.
        QKeyEvent down(QEvent::KeyPress, key, held, text);
        QCoreApplication::sendEvent(&window, &down);
        QKeyEvent up(QEvent::KeyRelease, key, held, text);
        QCoreApplication::sendEvent(&window, &up);
    }
    void escape()
    {
        type(Qt::Key_Escape, Qt::NoModifier, QString());
        frame();
    }
};

// The depth tells the three presses apart: the first closes the sheet and stays at 2, the second
// pops the screen to 1, and the third finds only the home screen and changes nothing.
TEST_F(IptvDesktopKeysScene, EscapeLeavesTheScreenButNotWhileItsSheetIsOpen)
{
    QQuickItem *screen = pushScreen(keysScreenQml);
    ASSERT_TRUE(screen);
    EXPECT_EQ(focusedName(), QStringLiteral("keys")) << "opened with the pointer, the layer takes the keys";

    QObject *sheet = screen->property("sheet").value<QObject *>();
    ASSERT_TRUE(sheet);
    QMetaObject::invokeMethod(sheet, "open");
    frame(2);
    ASSERT_TRUE(sheet->property("opened").toBool() || sheet->property("visible").toBool());
    EXPECT_EQ(focusedName(), QStringLiteral("iptvSheet")) << "the sheet holds the keys";
    escape();
    EXPECT_FALSE(sheet->property("visible").toBool()) << "Escape closed the sheet";
    EXPECT_EQ(navigator->depth(), 2) << "and left the screen alone";
    EXPECT_EQ(focusedName(), QStringLiteral("keys")) << "focus is back where it was";

    escape();
    EXPECT_EQ(navigator->depth(), 1) << "now Escape leaves the screen";
    escape();
    EXPECT_EQ(navigator->depth(), 1) << "nothing left to pop: the key is left to others";
}

TEST_F(IptvDesktopKeysScene, SearchKeysOpenTheSearchUnlessATextFieldHasFocus)
{
    QQuickItem *screen = pushScreen(keysScreenQml);
    ASSERT_TRUE(screen);
    EXPECT_TRUE(dispatch(iptvKeyDown(Qt::Key_Slash, {}, QStringLiteral("/"))));
    EXPECT_TRUE(dispatch(iptvKeyDown(Qt::Key_F, Qt::ControlModifier)));
    EXPECT_FALSE(dispatch(iptvKeyDown(Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier)));
    // Same key and text as the first press that opened the search, so only the kind of event can
    // make the difference.
    AppKeyEvent up = iptvKeyDown(Qt::Key_Slash, {}, QStringLiteral("/"));
    up.kind = KeyEventKind::up;
    EXPECT_FALSE(dispatch(up)) << "only the key-down opens it";
    EXPECT_EQ(screen->property("searches").toInt(), 2);

    QQuickItem *field = item("field");
    ASSERT_TRUE(field);
    field->forceActiveFocus();
    // Without this precondition the check below would prove little, as the layer gives up its
    // search keys only while text is being edited.
    ASSERT_TRUE(manager->isTextEditingFocused());
    // Sent through the window instead of dispatch(), because the character has to reach the field
    // for its text to change.
    type(Qt::Key_Slash, Qt::NoModifier, QStringLiteral("/"));
    EXPECT_EQ(field->property("text").toString(), QStringLiteral("/")) << "typed into the field";
    EXPECT_EQ(screen->property("searches").toInt(), 2) << "no search opened";
}

TEST_F(IptvDesktopKeysScene, WithoutASearchOrAutofocusTheLayerLeavesKeysAlone)
{
    QQuickItem *screen = pushScreen(plainScreenQml);
    ASSERT_TRUE(screen);
    auto *keys = screen->findChild<IptvDesktopKeys *>(QStringLiteral("plainKeys"));
    ASSERT_TRUE(keys);
    // This scene gives the layer no search handler, and that alone turns the search keys off.
    EXPECT_FALSE(keys->searchEnabled());
    EXPECT_NE(focusedName(), QStringLiteral("plainKeys")) << "without autofocus it waits for the focus";
    // Asked directly, because the layer does not have the focus yet and a dispatched key would not
    // show what the layer itself answers.
    EXPECT_EQ(keys->handleKey(iptvKeyDown(Qt::Key_Slash, {}, QStringLiteral("/"))), KeyResult::ignored);

    // From here on the layer has the focus, so an ignored key below is its own decision and not a
    // matter of the key going elsewhere.
    ASSERT_TRUE(keys->requestFocus());
    EXPECT_EQ(focusedName(), QStringLiteral("plainKeys"));
    keys->setDesktop(false);
    EXPECT_FALSE(dispatch(iptvKeyDown(Qt::Key_Escape))) << "off the desktop the layer adds nothing";
    AppKeyEvent escapeUp = iptvKeyDown(Qt::Key_Escape);
    escapeUp.kind = KeyEventKind::up;
    // Ends the Escape press begun above, so that the later escape() starts as a fresh press and
    // not as a key still held down.
    dispatch(escapeUp);
    keys->setDesktop(true);
    EXPECT_FALSE(dispatch(iptvKeyDown(Qt::Key_F, Qt::ControlModifier))) << "search keys pass on";
    escape();
    EXPECT_EQ(navigator->depth(), 1) << "Back still leaves the screen";
}

// A horizontal row of 20 tiles 100 wide that count their taps.
constexpr auto rowQml = R"(
import QtQuick
import Zorvan

Item {
    id: root
    property int taps: 0
    property int lastTapped: -1
    width: 400; height: 200

    IptvMouseDragScroll {
        objectName: "drag"
        anchors.fill: parent
        flickable: row

        ListView {
            id: row
            objectName: "row"
            anchors.fill: parent
            orientation: ListView.Horizontal
            model: 20
            delegate: Rectangle {
                width: 100; height: 200
                color: index % 2 ? "gray" : "white"
                TapHandler { onTapped: { root.taps++; root.lastTapped = index } }
            }
        }
    }
}
)";

// A horizontal list of 40 tiles 100 wide in 800, its scroll bar clear of a
// 132 wide column on the left and 16 on the right.
constexpr auto scrollbarQml = R"(
import QtQuick
import QtQuick.Controls
import Zorvan

Item {
    width: 800; height: 200

    ListView {
        objectName: "row"
        anchors.fill: parent
        orientation: ListView.Horizontal
        model: 40
        delegate: Rectangle { width: 100; height: 180; color: "gray" }
        ScrollBar.horizontal: IptvScrollbar { leftPadding: 132; rightPadding: 16 }
    }
}
)";

// Shows a QML scene with a list named "row" in a real window, so mouse events take the normal path
// through Qt Quick's handlers. Derived fixtures reuse load() with their own QML and size.
class IptvMouseDragScene : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(load(rowQml, QSize(400, 200))); }

    void load(const char *qml, QSize size)
    {
        // Has to be set before the component gets its text, since the imports of the QML are
        // looked up along this path.
        engine.addImportPath(QStringLiteral("qrc:/"));
        QQmlComponent component(&engine);
        component.setData(qml, QUrl(QStringLiteral("qrc:/test/iptv_row.qml")));
        root.reset(qobject_cast<QQuickItem *>(component.create()));
        ASSERT_TRUE(root) << component.errorString().toStdString();
        // This only places the item in the window's scene; the unique_ptr remains the owner and
        // deletes it.
        root->setParentItem(window.contentItem());
        window.resize(size);
        window.show();
        // Positions and mouse events mean something only once the window is on screen and laid
        // out.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        row = root->findChild<QQuickItem *>(QStringLiteral("row"));
        ASSERT_TRUE(row);
    }

    // One press, moves along `path` 10 ms apart, and the release at its end.
    void drag(const std::vector<QPoint> &path)
    {
        // The path must hold at least one point. The delay of 10 before each event spaces the
        // samples in time, and the speed at release is worked out from that spacing.
        QTest::mousePress(&window, Qt::LeftButton, {}, path.front(), 10);
        for (size_t i = 1; i < path.size(); ++i)
            QTest::mouseMove(&window, path[i], 10);
        QTest::mouseRelease(&window, Qt::LeftButton, {}, path.back(), 10);
    }
    qreal contentX() const { return row->property("contentX").toReal(); }
    int taps() const { return root->property("taps").toInt(); }

    // Members are destroyed in reverse order, so the scene's root goes first, then the window, and
    // the engine that created the items last.
    QQmlEngine engine;
    QQuickWindow window;
    std::unique_ptr<QQuickItem> root;
    QQuickItem *row = nullptr;
};

TEST_F(IptvMouseDragScene, ASmallMoveStaysAClickAndALongerOneScrollsInstead)
{
    drag({{150, 100}, {155, 100}, {160, 100}});
    EXPECT_EQ(taps(), 1) << "moved 10 while pressed: still a click";
    // The press at x 150 lies on the second tile, which covers 100 to 199, and the release at 160
    // is still on it.
    EXPECT_EQ(root->property("lastTapped").toInt(), 1);
    EXPECT_EQ(contentX(), 0);

    drag({{350, 100}, {355, 140}, {345, 190}});
    EXPECT_EQ(contentX(), 0) << "a vertical move starts no drag";

    drag({{350, 100}, {340, 100}, {330, 100}, {320, 100}, {280, 100}});
    // The drag begins at 330, the first point more than 18 from 350, so the pointer pulls the row
    // 50 further by 280. The release may also fling it on, hence a lower bound and not an exact
    // value.
    EXPECT_GE(contentX(), 40) << "the row followed the pointer from where the drag began";

    const int before = taps();
    // The move to 180 is 30 away and starts the drag. Coming back to 150 does not undo that, so no
    // tile may receive the tap.
    drag({{150, 100}, {160, 100}, {180, 100}, {150, 100}});
    EXPECT_EQ(taps(), before) << "past the slop the click is lost, even released where it was pressed";
}

TEST_F(IptvMouseDragScene, APressStopsAGlideAtOnceWithoutDragging)
{
    drag({{380, 100}, {360, 100}, {330, 100}, {290, 100}, {240, 100}, {180, 100}});
    ASSERT_TRUE(row->property("flicking").toBool()) << "the release flings on";
    const int before = taps();
    QTest::mousePress(&window, Qt::LeftButton, {}, QPoint(200, 100), 10);
    // Read between press and release, so that any drift after the press would show up in the
    // comparison below.
    const qreal stoppedAt = contentX();
    EXPECT_FALSE(row->property("flicking").toBool());
    QTest::mouseRelease(&window, Qt::LeftButton, {}, QPoint(200, 100), 10);
    EXPECT_EQ(contentX(), stoppedAt) << "held where the press stopped it";
    EXPECT_FALSE(row->property("moving").toBool()) << "the list is at rest once the mouse is up";
    EXPECT_EQ(taps(), before) << "the press that stopped the glide is no click";

    // A press that stopped a glide can still become a drag.
    drag({{380, 100}, {360, 100}, {330, 100}, {290, 100}, {240, 100}, {180, 100}});
    QTest::mousePress(&window, Qt::LeftButton, {}, QPoint(300, 100), 10);
    const qreal heldAt = contentX();
    // 20 from the press is already past the limit, so the drag begins here at 320. The last move
    // to 340 is the only one that scrolls, by 20 towards the start of the list.
    QTest::mouseMove(&window, QPoint(320, 100), 10);
    QTest::mouseMove(&window, QPoint(340, 100), 10);
    // The longer wait of 100 before the release leaves no speed for a fling, which is what allows
    // an exact comparison.
    QTest::mouseRelease(&window, Qt::LeftButton, {}, QPoint(340, 100), 100);
    EXPECT_EQ(contentX(), heldAt - 20);
}

TEST_F(IptvMouseDragScene, WithoutAFlickableOrOffTheDesktopTheLayerIsInert)
{
    auto *layer = root->findChild<IptvMouseDragScroll *>(QStringLiteral("drag"));
    ASSERT_TRUE(layer);
    // Each round switches off one condition only: first there is no flickable on the desktop, then
    // the flickable is back but the desktop is off.
    for (int round = 0; round < 2; ++round) {
        if (round == 0)
            layer->setFlickable(nullptr);
        else {
            layer->setFlickable(row);
            layer->setDesktop(false);
        }
        const int before = taps();
        drag({{350, 100}, {340, 100}, {320, 100}, {300, 100}});
        EXPECT_FALSE(layer->isDragging()) << round;
        // The list still handles the mouse by itself, so a move of 50 is its own drag and not a
        // click, although the layer did nothing.
        EXPECT_EQ(taps(), before) << "the list's own drag took it: " << round;
    }
}

class IptvScrollbarScene : public IptvMouseDragScene
{
protected:
    // Replaces the base set-up instead of extending it, so only the scroll bar scene is loaded.
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(load(scrollbarQml, QSize(800, 200))); }

    // Returns a snapshot in scene coordinates, so it has to be fetched again after each scroll.
    // When no thumb is found the rectangle is empty, which the first assertion of the test
    // catches.
    QRectF thumb() const
    {
        QQuickItem *item = test::UiScene::findItem(window.contentItem(), QStringLiteral("iptvScrollbarThumb"));
        return item ? item->mapRectToScene(QRectF(0, 0, item->width(), item->height())) : QRectF();
    }
};

TEST_F(IptvScrollbarScene, TheThumbIsShownWithinTheTrackInsetsAndDraggingItScrolls)
{
    QRectF at = thumb();
    ASSERT_FALSE(at.isEmpty()) << "shown before any scrolling";
    EXPECT_EQ(at.left(), 132);
    EXPECT_EQ(at.height(), 8);
    EXPECT_EQ(at.bottom(), 200);
    // The track is 800 - 132 - 16 = 652 wide and 800 of the 4000 in the list are visible, a fifth,
    // so the thumb is about 130.4 wide.
    EXPECT_NEAR(at.width(), (800 - 132 - 16) * 800.0 / 4000.0, 1) << "the share of the content in view";

    // 3200 is the furthest the list can scroll, which puts the thumb's right edge at 784.
    row->setProperty("contentX", 4000 - 800);
    at = thumb();
    EXPECT_NEAR(at.right(), 800 - 16, 1) << "at the end it stops short of the right inset";

    row->setProperty("contentX", 0);
    at = thumb();
    const QPoint grab = at.center().toPoint();
    QTest::mousePress(&window, Qt::LeftButton, {}, grab, 10);
    // Ten steps of 20 move the thumb by 200, well within the roughly 521 it can travel, so the end
    // of the track does not cut the drag short.
    for (int dx = 20; dx <= 200; dx += 20)
        QTest::mouseMove(&window, grab + QPoint(dx, 0), 10);
    QTest::mouseRelease(&window, Qt::LeftButton, {}, grab + QPoint(200, 0), 10);
    // One unit of the track stands for 4000 / 652 of the content, so 200 scroll it by about 1227.
    // A list following the pointer directly would have moved by 200 at most.
    EXPECT_NEAR(contentX(), 200 * 4000.0 / (800 - 132 - 16), 2) << "the content moves by the thumb's share";
}

} // namespace
} // namespace zorvan
