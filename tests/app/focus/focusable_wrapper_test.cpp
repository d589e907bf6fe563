/*
 * Drives wrappers through the focus manager, or through handleKey directly, and checks which keys
 * they take, which signals fire and where the focus ends. Connecting a signal changes behaviour:
 * an arrow, Select or Back without a listener is passed on, so tests try the bare wrapper first
 * and connect afterwards. Time and frames move when a test advances the clock or draws a frame.
 */
#include "app/focus/focus_manager.h"
#include "app/focus/focus_node.h"
#include "app/focus/focusable_wrapper.h"
#include "app/focus/frame_scheduler.h"

#include <QQuickWindow>
#include <gtest/gtest.h>

namespace zorvan {
namespace {

AppKeyEvent dpadKey(int logicalKey, KeyEventKind kind = KeyEventKind::down)
{
    AppKeyEvent event;
    event.logicalKey = logicalKey;
    event.kind = kind;
    event.device = KeyDevice::dpad;
    event.synthetic = true;
    return event;
}

// Two wrappers side by side in a window with a manual clock and frames.
class FocusableWrapperRules : public ::testing::Test
{
protected:
    FocusableWrapperRules()
    {
        manager = &FocusManager::install(window, {.frames = &frames});
        left.setSize(QSizeF(100, 50));
        right.setSize(QSizeF(100, 50));
        // left covers x 0 to 100 and right 150 to 250 on the same row, so Right from left finds
        // right.
        right.setX(150);
        left.setParentItem(window.contentItem());
        right.setParentItem(window.contentItem());
    }

    // Sends a whole press: down, then up after `heldMs`.
    void press(int logicalKey, qint64 heldMs = 0)
    {
        // The clock moves while the key is down, so a long press that falls due fires before the
        // key-up is sent.
        manager->dispatchKey(dpadKey(logicalKey));
        clock.advance(heldMs);
        manager->dispatchKey(dpadKey(logicalKey, KeyEventKind::up));
    }

    ManualClock clock;
    // Takes clock, so it has to be declared after it, and it comes before the wrappers so that it
    // is in place when they are built.
    ScopedClock scoped{clock};
    ManualFrameScheduler frames;
    QQuickWindow window;
    FocusManager *manager = nullptr;
    FocusableWrapperState left;
    FocusableWrapperState right;
};

TEST_F(FocusableWrapperRules, AnArrowWithoutItsActionMovesFocusAndWithItTheActionRuns)
{
    ASSERT_TRUE(left.requestFocus());
    EXPECT_TRUE(left.isFocused());
    EXPECT_TRUE(manager->dispatchKey(dpadKey(Qt::Key_Right)));
    EXPECT_TRUE(right.isFocused());
    EXPECT_FALSE(left.isFocused());
    EXPECT_TRUE(right.hasActiveFocus()) << "Qt's active focus follows the primary focus";

    int lefts = 0;
    QObject::connect(&right, &FocusableWrapperState::navigateLeft, [&] { ++lefts; });
    // left still lies in that direction, but the connected action takes the key, and the repeat
    // runs it again.
    manager->dispatchKey(dpadKey(Qt::Key_Left));
    manager->dispatchKey(dpadKey(Qt::Key_Left, KeyEventKind::repeat));
    EXPECT_EQ(lefts, 2);
    EXPECT_TRUE(right.isFocused());
}

TEST_F(FocusableWrapperRules, ContextMenuIsConsumedEvenWithoutALongPressAndBackPassesOnWithoutOnBack)
{
    left.requestFocus();
    EXPECT_EQ(left.handleKey(dpadKey(Qt::Key_Menu)), KeyResult::handled);
    EXPECT_EQ(left.handleKey(dpadKey(Qt::Key_Escape, KeyEventKind::up)), KeyResult::ignored);
    EXPECT_EQ(left.handleKey(dpadKey(Qt::Key_Return)), KeyResult::ignored) << "no onSelect";

    int longPresses = 0;
    int backs = 0;
    QObject::connect(&left, &FocusableWrapperState::longPress, [&] { ++longPresses; });
    QObject::connect(&left, &FocusableWrapperState::back, [&] { ++backs; });
    // Unlike a held Select, the context menu key fires on the key-down and again on the repeat.
    left.handleKey(dpadKey(AppKeys::gamepadX));
    left.handleKey(dpadKey(AppKeys::gamepadX, KeyEventKind::repeat));
    EXPECT_EQ(longPresses, 2);
    press(Qt::Key_Escape);
    EXPECT_EQ(backs, 1);
}

TEST_F(FocusableWrapperRules, SelectIsOnceOnKeyDownOrWithALongPressOnKeyUp)
{
    int selects = 0;
    int longPresses = 0;
    QObject::connect(&left, &FocusableWrapperState::select, [&] { ++selects; });
    QObject::connect(&left, &FocusableWrapperState::longPress, [&] { ++longPresses; });
    left.requestFocus();

    manager->dispatchKey(dpadKey(Qt::Key_Return));
    EXPECT_EQ(selects, 1) << "on key-down";
    manager->dispatchKey(dpadKey(Qt::Key_Return, KeyEventKind::repeat));
    manager->dispatchKey(dpadKey(Qt::Key_Return, KeyEventKind::up));
    EXPECT_EQ(selects, 1);

    left.setProperty("selectLongPress", true);
    // One millisecond short of the 500 ms limit, so the key-up selects. At 500 the long press
    // fires while the key is held, and the key-up then selects nothing.
    press(Qt::Key_Return, 499);
    EXPECT_EQ(selects, 2);
    press(Qt::Key_Return, 500);
    EXPECT_EQ(selects, 2);
    EXPECT_EQ(longPresses, 1);
    press(Qt::Key_Return, 100);
    EXPECT_EQ(selects, 3) << "the swallowed key-up reset the controller";

    // Focus leaving while Select is held cancels the long press.
    manager->dispatchKey(dpadKey(Qt::Key_Return));
    right.requestFocus();
    clock.advance(600);
    EXPECT_EQ(longPresses, 1);
}

// An element asks for the focus once, after the frame that first shows it; an
// element whose autofocus was withdrawn before that frame (its host holds its
// list back meanwhile) leaves the focus where it is.
TEST_F(FocusableWrapperRules, AnAutofocusWithdrawnBeforeItsFrameTakesNothing)
{
    struct Case
    {
        const char *name;
        bool withdrawn;
        const char *focusedAfter;
    };
    for (const Case &c : {Case{"kept", false, "shown"}, Case{"withdrawn", true, "left"}}) {
        SCOPED_TRACE(c.name);
        // Each round has to start from left, since the wrapper of the round before, which may have
        // had the focus, is gone.
        left.requestFocus();
        FocusableWrapperState shown;
        shown.setSize(QSizeF(100, 50));
        shown.setY(100);
        shown.setProperty("autofocus", true);
        shown.setParentItem(window.contentItem());
        ASSERT_GE(frames.pending(), 1) << "no ask after the element was shown";
        // The ask is already queued here; clearing the property has to rob it of its effect before
        // the frame is drawn.
        if (c.withdrawn)
            shown.setProperty("autofocus", false);
        frames.drawFrame();
        EXPECT_EQ(shown.isFocused() ? "shown" : left.isFocused() ? "left" : "elsewhere", std::string(c.focusedAfter));
    }
}

TEST_F(FocusableWrapperRules, AWrapperThatCannotTakeFocusIsSkipped)
{
    left.requestFocus();
    right.setCanRequestFocus(false);
    EXPECT_FALSE(right.requestFocus());
    // right is the only other element, so with it skipped nothing takes the key.
    EXPECT_FALSE(manager->dispatchKey(dpadKey(Qt::Key_Right)));
    EXPECT_TRUE(left.isFocused());
}

TEST_F(FocusableWrapperRules, InactiveRoutesAreNeverEntered)
{
    // inside ends up at window y 100 to 150, straight below left, so only the route's active flag
    // decides whether Down reaches it. Both locals are destroyed before the window that shows
    // them.
    QQuickItem covered(window.contentItem());
    covered.setPosition(QPointF(0, 100));
    covered.setSize(QSizeF(300, 100));
    FocusNode *route = FocusNode::of(&covered, true);
    route->setRoute(true);
    FocusableWrapperState inside(&covered);
    inside.setSize(QSizeF(100, 50));

    left.requestFocus();
    route->setActive(false);
    EXPECT_FALSE(manager->dispatchKey(dpadKey(Qt::Key_Down)));
    EXPECT_FALSE(inside.requestFocus());
    route->setActive(true);
    EXPECT_TRUE(manager->dispatchKey(dpadKey(Qt::Key_Down)));
    EXPECT_TRUE(inside.isFocused());
    // Inside a route the traversal stays in it.
    EXPECT_FALSE(manager->dispatchKey(dpadKey(Qt::Key_Up)));
    // left lies straight above, but Up doesn't leave the route, although Down could enter it from
    // outside.
    EXPECT_TRUE(inside.isFocused());
    EXPECT_TRUE(route->hasFocus());
}

} // namespace
} // namespace zorvan
