/*
 * Runs real QML scenes in a shown window and checks where the focus goes and what is drawn when
 * keys and mouse moves arrive. The fixture builds the scene before each test. Tests give a named
 * element the focus, send input as Qt events to the window or as key events straight to the focus
 * manager, then read the focused element, the input mode, the cursor or a pixel. Input mode and
 * key guards belong to that manager, so the steps of a test build on each other.
 */
#include "app/focus/directional_shortcut_focus_node.h"
#include "app/focus/focus_manager.h"
#include "app/focus/focus_node.h"
#include "app/focus/focusable_wrapper.h"
#include "app/focus/frame_scheduler.h"
#include "app/focus/key_actions.h"
#include "app/theme/focus_theme.h"
#include "app/utils/qml_singletons.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace zorvan {
namespace {

// A 3x3 grid of wrappers with border focus and no scale, two buttons to its
// right level with rows 0 and 2, and a wrapper that handles Right itself.
constexpr auto sceneQml = R"(
import QtQuick
import Zorvan

Rectangle {
    id: root
    property int rightCalls: 0
    width: 600; height: 400
    color: FocusTheme.background
    FocusNode.route: true

    Grid {
        x: 20; y: 20
        columns: 3; spacing: 20
        Repeater {
            model: 9
            FocusableWrapper {
                objectName: "cell" + Math.floor(index / 3) + (index % 3)
                width: 80; height: 60
                disableScale: true
            }
        }
    }
    FocusableButton { objectName: "upper"; x: 340; y: 20; height: 60; text: "Upper" }
    FocusableButton { objectName: "lower"; x: 340; y: 180; height: 60; text: "Lower" }
    FocusableWrapper {
        objectName: "handlesRight"
        x: 20; y: 300; width: 80; height: 60
        onNavigateRight: root.rightCalls++
    }
    FocusableWrapper { objectName: "besideIt"; x: 120; y: 300; width: 80; height: 60 }
    FocusableWrapper {
        objectName: "seekBar"
        x: 340; y: 300; width: 200; height: 60
        DirectionalShortcutFocusNode { keys: [Qt.Key_Left, Qt.Key_Right] }
    }
}
)";

// A page route, inside a shell route, above an adjoining group (a card at the
// bottom right, the mini player's shape) of the route around both, and a
// looping dialog route.
constexpr auto adjoiningSceneQml = R"(
import QtQuick
import Zorvan

Item {
    width: 600; height: 400
    FocusNode.route: true

    Item {
        objectName: "shell"
        width: 600; height: 300
        FocusNode.route: true
        Item {
            objectName: "page"
            anchors.fill: parent
            FocusNode.route: true
            FocusableWrapper {
                objectName: "top"; x: 20; y: 20; width: 200; height: 60; disableScale: true
                // An empty anchor a screen focuses the element by.
                Item { objectName: "topAnchor"; FocusNode.debugLabel: "topAnchor" }
            }
            FocusableWrapper { objectName: "middle"; x: 20; y: 110; width: 200; height: 60; disableScale: true }
            FocusableWrapper { objectName: "last"; x: 20; y: 200; width: 560; height: 60; disableScale: true }
        }
    }
    Item {
        objectName: "dialog"
        x: 100; y: 100; width: 200; height: 80
        FocusNode.route: true
        FocusNode.loops: true
        FocusableWrapper { objectName: "only"; width: 200; height: 60; disableScale: true }
    }
    Item {
        anchors.fill: parent
        FocusNode.scope: true
        FocusNode.adjoining: true
        FocusableWrapper { objectName: "card"; x: 300; y: 320; width: 200; height: 60; disableScale: true }
        FocusableWrapper { objectName: "cardButton"; x: 520; y: 320; width: 60; height: 60; disableScale: true }
    }
}
)";

class FocusScene : public ::testing::Test
{
protected:
    // Read from SetUp, not from a constructor, so a subclass's override is the one that runs.
    virtual const char *sceneSource() const { return sceneQml; }

    void SetUp() override
    {
        // The import path and the singletons have to be in place before the component is created:
        // the scene imports Zorvan and its root colour binds to FocusTheme.
        engine.addImportPath(u"qrc:/"_s);
        QmlSingletons::provide(engine, theme);
        manager = &FocusManager::install(window, {.frames = &frames});
        QQmlComponent component(&engine);
        component.setData(sceneSource(), QUrl(u"qrc:/test/focus_scene.qml"_s));
        root.reset(qobject_cast<QQuickItem *>(component.create()));
        // A scene that fails to compile gives a null root. The fatal assertion then ends SetUp and
        // gtest skips the test body, so tests may use root without a check.
        ASSERT_TRUE(root) << component.errorString().toStdString();
        root->setParentItem(window.contentItem());
        window.resize(600, 400);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    // Repeater delegates are not QObject children of the scene: search the item tree.
    static FocusableWrapperState *find(QQuickItem *item, const QString &name)
    {
        // A name match ends the search of that branch even when the item is no wrapper: the cast
        // gives null and the caller goes on with the next sibling.
        if (item->objectName() == name)
            return qobject_cast<FocusableWrapperState *>(item);
        for (QQuickItem *child : item->childItems()) {
            if (FocusableWrapperState *found = find(child, name))
                return found;
        }
        return nullptr;
    }

    FocusableWrapperState *wrapper(const char *name) const
    {
        FocusableWrapperState *found = find(root.get(), QString::fromLatin1(name));
        EXPECT_TRUE(found) << name;
        return found;
    }

    void pressKey(int key)
    {
        // sendEvent delivers at once, so events on the stack are fine and the effect can be
        // checked as soon as this returns.
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QCoreApplication::sendEvent(&window, &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
        QCoreApplication::sendEvent(&window, &release);
    }

    FocusableWrapperState *focusedWrapper() const
    {
        FocusNode *node = manager->primaryFocus();
        // Null stands for two cases: nothing has the focus, or the focused node sits on an item
        // that is no wrapper, such as the bare topAnchor.
        return node ? qobject_cast<FocusableWrapperState *>(node->item()) : nullptr;
    }

    // Each call renders the scene afresh, so it shows the state after the last event. fromRgb
    // drops the alpha, which lets the result compare equal to opaque colours.
    QColor pixel(QPoint at) { return QColor::fromRgb(window.grabWindow().pixel(at)); }

    FocusTheme theme{{.mode = ThemeMode::oled, .reducedEffects = true}};
    QQmlEngine engine;
    ManualFrameScheduler frames;
    QQuickWindow window;
    FocusManager *manager = nullptr;
    // Declared last and so destroyed first, while the window and the engine it was created in
    // still exist.
    std::unique_ptr<QQuickItem> root;
};

TEST_F(FocusScene, ArrowsMoveByGeometryAndAHandledArrowKeepsFocus)
{
    struct Step
    {
        const char *from;
        int key;
        const char *to;
    };
    // cell02 and upper both span y 20 to 80, cell22 and lower both 180 to 240, so each row leads
    // to the button level with it. cell10 has nothing to its left and keeps the focus. besideIt
    // lies right of handlesRight, but the navigateRight handler takes the key before the focus can
    // move.
    const Step steps[] = {
            {"cell00", Qt::Key_Down, "cell10"},
            {"cell02", Qt::Key_Right, "upper"},
            {"cell22", Qt::Key_Right, "lower"},
            {"cell10", Qt::Key_Left, "cell10"},
            {"handlesRight", Qt::Key_Right, "handlesRight"},
    };
    for (const Step &step : steps) {
        ASSERT_TRUE(wrapper(step.from)->requestFocus()) << step.from;
        pressKey(step.key);
        ASSERT_TRUE(focusedWrapper()) << step.from;
        EXPECT_EQ(focusedWrapper()->objectName().toStdString(), step.to) << "from " << step.from;
    }
    EXPECT_EQ(root->property("rightCalls").toInt(), 1);
}

TEST_F(FocusScene, AnArrowShowsTheFocusBorderAndAMouseMoveHidesIt)
{
    InputModeTracker &mode = manager->inputMode();
    EXPECT_FALSE(mode.isKeyboardMode());
    FocusableWrapperState *first = wrapper("cell00");
    ASSERT_TRUE(first->requestFocus());
    const QPoint insideBorder(20 + 1, 20 + 30); // 1 px inside the focused wrapper's left edge
    EXPECT_EQ(pixel(insideBorder), QColor(0, 0, 0)) << "no chrome in pointer mode";

    // Moves to cell01 and back, which ends on the same element but in keyboard mode, so only the
    // mode can account for the changed pixel.
    pressKey(Qt::Key_Right);
    pressKey(Qt::Key_Left);
    EXPECT_TRUE(mode.isKeyboardMode());
    EXPECT_TRUE(first->showFocus());
    EXPECT_EQ(pixel(insideBorder), QColor(0xED, 0xED, 0xED));

    pressKey(Qt::Key_Down);
    EXPECT_EQ(pixel(insideBorder), QColor(0, 0, 0)) << "focus moved on: the background again";
    pressKey(Qt::Key_Up);
    EXPECT_EQ(pixel(insideBorder), QColor(0xED, 0xED, 0xED));

    // (300, 380) lies below every wrapper and button, the lowest of which end at y 360, so the
    // move can't act through an element under the pointer.
    QMouseEvent move(QEvent::MouseMove, QPointF(300, 380), QPointF(300, 380), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &move);
    EXPECT_FALSE(mode.isKeyboardMode());
    EXPECT_FALSE(first->showFocus());
    EXPECT_EQ(pixel(insideBorder), QColor(0, 0, 0));
}

TEST_F(FocusScene, OnlyKeysThatAskForNavigationSwitchToKeyboardMode)
{
    struct Case
    {
        const char *name;
        const char *from;
        int key;
        KeyDevice device;
        bool keyboardMode;
        const char *to;
    };
    // The arrows the seek bar claims leave pointer mode alone. Up isn't among its keys, so it goes
    // to traversal, switches the mode and reaches lower, which sits above at the same x of 340.
    const Case cases[] = {
            {"Escape on a keyboard", "cell11", Qt::Key_Escape, KeyDevice::keyboard, false, "cell11"},
            {"a remote's go-back key", "cell11", AppKeys::goBack, KeyDevice::dpad, true, "cell11"},
            {"a letter", "cell11", Qt::Key_A, KeyDevice::keyboard, false, "cell11"},
            {"an arrow the seek bar claims", "seekBar", Qt::Key_Left, KeyDevice::keyboard, false, "seekBar"},
            {"the other arrow it claims", "seekBar", Qt::Key_Right, KeyDevice::keyboard, false, "seekBar"},
            {"an arrow it leaves to traversal", "seekBar", Qt::Key_Up, KeyDevice::keyboard, true, "lower"},
    };
    for (const Case &c : cases) {
        // The go-back case leaves keyboard mode on; without this reset the next case would start
        // in it.
        manager->inputMode().setMode(InputMode::pointer);
        ASSERT_TRUE(wrapper(c.from)->requestFocus()) << c.name;
        // Dispatched straight to the manager because the case has to choose the device, which
        // pressKey can't.
        AppKeyEvent event{.kind = KeyEventKind::down, .logicalKey = c.key, .device = c.device};
        manager->dispatchKey(event);
        event.kind = KeyEventKind::up;
        manager->dispatchKey(event);
        EXPECT_EQ(manager->inputMode().isKeyboardMode(), c.keyboardMode) << c.name;
        ASSERT_TRUE(focusedWrapper()) << c.name;
        EXPECT_EQ(focusedWrapper()->objectName().toStdString(), c.to) << c.name;
    }
}

TEST_F(FocusScene, KeyboardModeHidesTheCursorUntilThePointerMoves)
{
    ASSERT_TRUE(wrapper("cell00")->requestFocus());
    EXPECT_NE(window.cursor().shape(), Qt::BlankCursor);
    pressKey(Qt::Key_Down);
    EXPECT_EQ(window.cursor().shape(), Qt::BlankCursor);
    QMouseEvent move(QEvent::MouseMove, QPointF(300, 380), QPointF(300, 380), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &move);
    EXPECT_NE(window.cursor().shape(), Qt::BlankCursor);
    pressKey(Qt::Key_Up);
    EXPECT_EQ(window.cursor().shape(), Qt::BlankCursor) << "the next arrow hides it again";
}

TEST_F(FocusScene, TabFollowsTheFocusChainInsideTheRoute)
{
    ASSERT_TRUE(wrapper("cell00")->requestFocus());
    pressKey(Qt::Key_Tab);
    EXPECT_EQ(focusedWrapper()->objectName(), u"cell01"_s);
    // Qt reports Shift+Tab as Key_Backtab with the Shift modifier. The press alone moves the focus
    // back.
    QKeyEvent back(QEvent::KeyPress, Qt::Key_Backtab, Qt::ShiftModifier);
    QCoreApplication::sendEvent(&window, &back);
    EXPECT_EQ(focusedWrapper()->objectName(), u"cell00"_s);
}

class AdjoiningFocusScene : public FocusScene
{
protected:
    const char *sceneSource() const override { return adjoiningSceneQml; }
};

TEST_F(AdjoiningFocusScene, ArrowsAndTabLeaveAPageForTheGroupBesideItButNeverADialog)
{
    struct Step
    {
        const char *from;
        int key;
        const char *to;
    };
    // last spans x 20 to 580, so card and cardButton both lie straight below it at y 320; card's
    // centre at x 400 is nearer to last's 300 than cardButton's 550. Up from card gets back into
    // the page although that sits two routes deep. only stays put although last lies below it,
    // since its dialog loops and isn't left by arrow or Tab.
    const Step steps[] = {
            {"middle", Qt::Key_Down, "last"}, {"last", Qt::Key_Down, "card"}, {"card", Qt::Key_Right, "cardButton"},
            {"card", Qt::Key_Up, "last"},     {"last", Qt::Key_Tab, "card"},  {"top", Qt::Key_Up, "top"},
            {"only", Qt::Key_Down, "only"},   {"only", Qt::Key_Tab, "only"},
    };
    for (const Step &step : steps) {
        ASSERT_TRUE(wrapper(step.from)->requestFocus()) << step.from;
        pressKey(step.key);
        ASSERT_TRUE(focusedWrapper()) << step.from;
        EXPECT_EQ(focusedWrapper()->objectName().toStdString(), step.to) << step.from << " key " << step.key;
    }

    // From an anchor inside an element the arrows move as from the element:
    // the first Down leaves it.
    QQuickItem *anchor = root->findChild<QQuickItem *>(u"topAnchor"_s);
    // Naming FocusNode.debugLabel in the QML attaches a node to this plain Item, so it can take
    // the focus itself.
    ASSERT_TRUE(anchor && FocusNode::of(anchor)->requestFocus());
    pressKey(Qt::Key_Down);
    ASSERT_TRUE(focusedWrapper());
    EXPECT_EQ(focusedWrapper()->objectName(), u"middle"_s);
}

TEST_F(FocusScene, ANewBackPressIsNeverSwallowedForAnEarlierOne)
{
    // The page's Back, on its key-up.
    int backs = 0;
    // The cells have no back handler, so Escape passes them and reaches this one on the scene's
    // root. The lambda writes to a local variable, so no key may be sent once the test body has
    // ended.
    FocusNode::of(root.get(), true)->setKeyHandler([&](const AppKeyEvent &event) {
        return handleBackKeyAction(manager->guards(), event, [&] { ++backs; });
    });
    ASSERT_TRUE(wrapper("cell00")->requestFocus());
    // A dialog went on Back's key-down, and that press's key-up reached no
    // handler (the focus was on its way back to the page).
    manager->guards().backKeyUp.suppressUntilKeyUp();
    // The new key-down drops the stale suppression, so this press's own key-up reaches the handler
    // and backs becomes 1.
    pressKey(Qt::Key_Escape);
    EXPECT_EQ(backs, 1);
    EXPECT_FALSE(manager->guards().backKeyUp.isArmed());

    // The rest of the press that armed it is still swallowed.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &press);
    // Armed between the down and the up of one press. No new key-down follows, so the key-up is
    // swallowed and backs stays at 1.
    manager->guards().backKeyUp.suppressUntilKeyUp();
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &release);
    EXPECT_EQ(backs, 1);
}

} // namespace
} // namespace zorvan
