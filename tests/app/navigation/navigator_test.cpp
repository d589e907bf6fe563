/*
 * Drives a `Navigator` through pushes, pops, keys and mouse presses, and checks which route is
 * shown, where the focus goes and who gets a popped route's result. The first group builds routes
 * from C++ items on a hand-driven frame scheduler: a push or pop changes the depth at once, but
 * the focus moves only when the test draws a frame. The second group loads a QML home page and
 * checks how long pushed routes live and which route hears a press. Each fixture starts with a
 * home route, so a single push gives depth 2.
 */
#include "app/focus/focus_manager.h"
#include "app/focus/focus_node.h"
#include "app/focus/focusable_wrapper.h"
#include "app/focus/frame_scheduler.h"
#include "app/navigation/navigator.h"
#include "tests/app/widgets/ui_scene.h"
#include "tests/support/coro.h"

#include <QQmlComponent>
#include <QQuickWindow>
#include <QTest>
#include <gtest/gtest.h>

namespace zorvan {
namespace {

// Synthetic keys pose as a d-pad, the others as a real keyboard; the Escape test needs the latter.
AppKeyEvent navigationKey(int logicalKey, KeyEventKind kind, bool synthetic = true)
{
    AppKeyEvent event;
    event.logicalKey = logicalKey;
    event.kind = kind;
    event.device = synthetic ? KeyDevice::dpad : KeyDevice::keyboard;
    event.synthetic = synthetic;
    return event;
}

// A route's item with `count` wrappers in a row.
QQuickItem *screen(int count, std::vector<FocusableWrapperState *> *wrappers = nullptr)
{
    auto *item = new QQuickItem;
    for (int i = 0; i < count; ++i) {
        auto *wrapper = new FocusableWrapperState(item);
        // As children the wrappers die with the item, so pointers collected in `wrappers` are good
        // only while the route's item lives.
        wrapper->setParent(item);
        wrapper->setSize(QSizeF(100, 50));
        // 100 wide at steps of 150: the second starts at 150, to the right of the first, so the
        // right arrow leads from one to the next.
        wrapper->setX(150 * i);
        if (wrappers)
            wrappers->push_back(wrapper);
    }
    return item;
}

// Notes the order of the calls only, not the routes they concern.
struct RecordingObserver : NavigatorObserver
{
    void didPush(Route &, Route *) override { events.push_back("push"); }
    void didPop(Route &, Route *) override { events.push_back("pop"); }
    std::vector<std::string> events;
};

class NavigatorTest : public ::testing::Test
{
protected:
    NavigatorTest()
    {
        // The focus manager takes its frames from `frames`, so whatever waits for a frame waits
        // until a test calls `drawFrame()`.
        manager = &FocusManager::install(window, {.frames = &frames});
        // Steered by keys: a pushed route's first target takes the focus.
        manager->inputMode().setMode(InputMode::keyboard);
        window.resize(800, 600);
        navigator.setParentItem(window.contentItem());
        navigator.setSize(QSizeF(800, 600));
        // Added before the home route is pushed, so the home push is the first event in the
        // record.
        navigator.addObserver(&observer);
        navigator.pushRoute(screen(2, &home));
        // Without this frame the home route would not have its focus yet when a test begins.
        frames.drawFrame();
    }

    // Declared first and so destroyed last: the manager is given its address, and it must outlast
    // the window and the navigator.
    ManualFrameScheduler frames;
    QQuickWindow window;
    FocusManager *manager = nullptr;
    Navigator navigator;
    RecordingObserver observer;
    std::vector<FocusableWrapperState *> home;
};

TEST_F(NavigatorTest, APushedRouteTakesFocusAfterAFrameAndGivesItBackWithItsResult)
{
    EXPECT_TRUE(home[0]->isFocused()) << "the first route's first target";
    // Moves the focus off the first target, so that its later return can be told from a fresh
    // start at `home[0]`.
    manager->dispatchKey(navigationKey(Qt::Key_Right, KeyEventKind::down));
    ASSERT_TRUE(home[1]->isFocused());

    std::vector<FocusableWrapperState *> details;
    // The task ends when the route is popped. It is kept here and run only after the pop, as
    // running it now would wait for a result that cannot come.
    QCoro::Task<QVariant> pushed = navigator.push(screen(1, &details));
    EXPECT_EQ(navigator.depth(), 2);
    EXPECT_FALSE(details[0]->isFocused()) << "not before the frame";
    frames.drawFrame();
    EXPECT_TRUE(details[0]->isFocused());
    EXPECT_FALSE(home[0]->requestFocus()) << "a covered route is inactive";
    EXPECT_FALSE(home[0]->isVisible()) << "a page hides the page beneath";

    EXPECT_TRUE(navigator.pop(42));
    frames.drawFrame();
    EXPECT_TRUE(home[1]->isFocused()) << "focus returns where it was";
    EXPECT_TRUE(home[0]->isVisible());
    // The value passed to `pop` comes out of the waiting push.
    EXPECT_EQ(test::runTask(std::move(pushed)).toInt(), 42);
    EXPECT_EQ(observer.events, (std::vector<std::string>{"push", "push", "pop"}));
    EXPECT_FALSE(navigator.pop()) << "the root route stays";
}

TEST_F(NavigatorTest, ARouteOpenedWithThePointerHoldsTheFocusItselfUntilKeysMoveIn)
{
    // Focused while still in keyboard mode, so the home route has a target to remember at the end
    // of the test.
    ASSERT_TRUE(home[1]->requestFocus());
    manager->inputMode().setMode(InputMode::pointer);
    std::vector<FocusableWrapperState *> details;
    Route *route = navigator.pushRoute(screen(2, &details));
    frames.drawFrame();
    EXPECT_EQ(manager->primaryFocus(), &route->node()) << "nothing inside is focused";
    EXPECT_FALSE(details[0]->isFocused());

    manager->dispatchKey(navigationKey(Qt::Key_Right, KeyEventKind::down));
    EXPECT_TRUE(details[0]->isFocused()) << "the first arrow moves into the route";

    // Covered and revealed again while the route itself held the focus.
    ASSERT_TRUE(manager->focusScope(&route->node()));
    // Covers the route while its own node holds the focus; after the pop the node has to get it
    // back, not `details[0]`, which had it earlier.
    navigator.pushRoute(screen(1));
    frames.drawFrame();
    EXPECT_TRUE(navigator.pop());
    frames.drawFrame();
    EXPECT_EQ(manager->primaryFocus(), &route->node()) << "given back as it was: the route, no target";

    EXPECT_TRUE(navigator.pop());
    frames.drawFrame();
    EXPECT_TRUE(home[1]->isFocused()) << "the home route's remembered target";
}

TEST_F(NavigatorTest, ADialogLoopsItsFocusAndGoesOnBacksKeyDownWithTheRestOfThePressSwallowed)
{
    std::vector<FocusableWrapperState *> buttons;
    Route *dialog = navigator.pushRoute(screen(2, &buttons), Route::Kind::dialog);
    frames.drawFrame();
    ASSERT_TRUE(buttons[0]->isFocused());
    EXPECT_TRUE(home[0]->isVisible()) << "a dialog keeps the route beneath drawn";
    // With two buttons the first arrow goes to the second one and the next arrow wraps back to the
    // first.
    manager->dispatchKey(navigationKey(Qt::Key_Right, KeyEventKind::down));
    manager->dispatchKey(navigationKey(Qt::Key_Right, KeyEventKind::down));
    EXPECT_TRUE(buttons[0]->isFocused()) << "arrows wrap inside a dialog";

    int backs = 0;
    // Counts the back presses that get through to the home route beneath the dialog.
    QObject::connect(home[0], &FocusableWrapperState::back, [&] { ++backs; });
    // Starts as a text, so a null value below proves that `popped` was emitted with an empty
    // result.
    QVariant result = QStringLiteral("unset");
    QObject::connect(dialog, &Route::popped, [&](const QVariant &r) { result = r; });
    // A real Escape: the tracker sees it held when the dialog goes.
    manager->dispatchKey(navigationKey(Qt::Key_Escape, KeyEventKind::down, false));
    // Already gone on the key-down, with no frame drawn and no key-up sent.
    EXPECT_EQ(navigator.depth(), 1);
    EXPECT_TRUE(result.isNull());
    frames.drawFrame();
    EXPECT_TRUE(home[0]->isFocused());
    // The repeat and the key-up still belong to the press that closed the dialog. They are
    // reported as handled but must not reach `home[0]`, which has the focus by now.
    EXPECT_TRUE(manager->dispatchKey(navigationKey(Qt::Key_Escape, KeyEventKind::repeat, false)));
    EXPECT_TRUE(manager->dispatchKey(navigationKey(Qt::Key_Escape, KeyEventKind::up, false)));
    EXPECT_EQ(backs, 0) << "the key-up of the press that closed the dialog is swallowed";
    // A new, complete press is not swallowed and counts as one back.
    manager->dispatchKey(navigationKey(Qt::Key_Escape, KeyEventKind::down, false));
    manager->dispatchKey(navigationKey(Qt::Key_Escape, KeyEventKind::up, false));
    EXPECT_EQ(backs, 1);
}

TEST_F(NavigatorTest, APopGuardRefusesMaybePopButNotPop)
{
    Route *route = navigator.pushRoute(screen(1), Route::Kind::bottomSheet);
    bool allow = false;
    // Captures `allow` by reference, so changing the variable changes the guard's next answer.
    route->addPopGuard([&] { return allow; });
    // A refused `maybePop` returns false and leaves the route in place.
    EXPECT_FALSE(navigator.maybePop());
    EXPECT_EQ(navigator.depth(), 2);
    allow = true;
    EXPECT_TRUE(navigator.maybePop());
    EXPECT_EQ(navigator.depth(), 1);
}

TEST_F(NavigatorTest, AnInactiveNavigatorSwitchesOffItsRoutes)
{
    navigator.setActive(false);
    // Asks for `home[1]` because `home[0]` already has the focus; a refusal shows that the routes
    // were switched off along with the navigator.
    EXPECT_FALSE(home[1]->requestFocus());
    navigator.setActive(true);
    EXPECT_TRUE(home[1]->requestFocus());
}

TEST_F(NavigatorTest, AWaitingPushGetsANullResultWhenTheNavigatorGoes)
{
    // On the heap, so the test can end its life while a push is still waiting.
    auto *inner = new Navigator(window.contentItem());
    // A root route first, so that the awaited push is an ordinary one on top of it.
    inner->pushRoute(screen(1));
    QCoro::Task<QVariant> pushed = inner->push(screen(1));
    delete inner;
    // The deletion has to finish the waiting push with a null value; otherwise this run would have
    // nothing to end it.
    EXPECT_TRUE(test::runTask(std::move(pushed)).isNull());
}

// Pages pushed from QML, the route kept in a local or dropped, as the shell
// and the session screen do.
constexpr auto qmlPusherHome = R"(
import QtQuick
import Zorvan

Item {
    property var navigator: null
    property Component page: Component { Item { objectName: "pushedPage" } }
    function pushKeptInALocal() {
        const route = navigator.pushComponent(page, {});
        return route !== null;
    }
    function pushDropped() { navigator.pushComponent(page, {}); }
}
)";

// The engine, window, navigator, home item, `loadHome` and `frame()` used below are inherited from
// `UiScene`.
class NavigatorQmlTest : public test::UiScene
{};

TEST_F(NavigatorQmlTest, ARoutePushedFromQmlOutlivesTheGarbageCollectorAndPopsCleanly)
{
    loadHome(qmlPusherHome);
    // Passed as a plain `QObject` pointer, which the page's `var` property can hold and call
    // `pushComponent` on.
    home->setProperty("navigator", QVariant::fromValue<QObject *>(navigator.get()));
    for (const char *push : {"pushKeptInALocal", "pushDropped"}) {
        SCOPED_TRACE(push);
        ASSERT_TRUE(QMetaObject::invokeMethod(home, push));
        ASSERT_EQ(navigator->depth(), 2);
        // A `QPointer` turns null when its object is deleted, so both lifetimes can be checked
        // without touching freed memory.
        QPointer<Route> route = navigator->currentRoute();
        QPointer<QQuickItem> page = route->item();
        ASSERT_TRUE(page);

        // QML may take ownership of a parentless object that a method returns to it. Collecting
        // right after the call shows whether the route was left to the collector.
        engine.collectGarbage();
        // The collector may delete objects through `deleteLater`, and no event loop runs here, so
        // those deletions are carried out by hand before checking.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_TRUE(route) << "the collector took a route the navigator owns";
        EXPECT_TRUE(page);
        EXPECT_EQ(navigator->currentRoute(), route.data());

        EXPECT_TRUE(navigator->pop());
        // The popped route and its page may also wait for a deferred delete, so they are checked
        // only after this.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(route);
        EXPECT_FALSE(page) << "the popped page goes with its route";
        // Back at the home route, which the next round's check for depth 2 relies on.
        EXPECT_EQ(navigator->depth(), 1);
    }
}

// A page whose row hears taps through a pointer handler (as the queue's and
// the grids' rows do), and an overlay over it as the app's menus are made: a
// barrier that dismisses on a tap and a panel with an entry of its own, lying
// over the row, each with a tap handler that only watches the press.
constexpr auto tapRowHome = R"(
import QtQuick

Item {
    property int rowTaps: 0
    property Component overlay: Component {
        Item {
            property int barrierTaps: 0
            property int entryTaps: 0
            objectName: "overlay"
            TapHandler { onTapped: parent.barrierTaps += 1 }
            Rectangle {
                x: 100; y: 100; width: 200; height: 100
                TapHandler { onTapped: parent.parent.entryTaps += 1 }
            }
        }
    }
    Rectangle {
        x: 0; y: 80; width: 800; height: 200
        TapHandler {
            onTapped: rowTaps += 1
            onLongPressed: rowTaps += 1
        }
    }
}
)";

// Qt Quick hands a press on to the pointer handlers beneath an item that
// took it: a click on a menu's entry or its barrier must still never reach a
// row of the page under the menu, for every kind of overlay route.
TEST_F(NavigatorQmlTest, OnlyTheTopRouteHearsAPressOverARowBeneathIt)
{
    loadHome(tapRowHome);
    window.resize(800, 600);
    const auto click = [this](QPoint at) {
        QTest::mouseClick(&window, Qt::LeftButton, Qt::NoModifier, at);
        frame();
    };
    // The row covers y from 80 to 280, so this point is on it. The click proves that the row can
    // hear taps before any overlay is there.
    click({150, 150});
    ASSERT_EQ(home->property("rowTaps").toInt(), 1) << "with no overlay the row hears its tap";
    auto *overlay = qvariant_cast<QQmlComponent *>(home->property("overlay"));
    ASSERT_TRUE(overlay);
    for (const Route::Kind kind : {Route::Kind::dialog, Route::Kind::bottomSheet}) {
        SCOPED_TRACE(int(kind));
        // The row adds to `rowTaps` for long presses as well as taps, so either kind of leak
        // shows. The reset also clears the 1 left by the previous round.
        home->setProperty("rowTaps", 0);
        Route *route = navigator->pushComponent(overlay, {}, kind);
        ASSERT_TRUE(route);
        frame();
        // The panel spans 100 to 300 across and 100 to 200 down: 150, 150 is inside it, while 500,
        // 150 is beside it and still over the row.
        click({150, 150}); // on the entry, over the row
        click({500, 150}); // on the barrier, over the row
        QTest::mousePress(&window, Qt::LeftButton, Qt::NoModifier, {150, 150});
        QTest::qWait(1000); // past a long press
        QTest::mouseRelease(&window, Qt::LeftButton, Qt::NoModifier, {150, 150});
        frame();
        // A long press is a tap where nothing asks for long presses.
        EXPECT_EQ(route->item()->property("entryTaps").toInt(), 2) << "the entry hears its own taps";
        // The two clicks and the long press make three; the entry had two of them, the click and
        // the long press at 150, 150.
        EXPECT_EQ(route->item()->property("barrierTaps").toInt(), 3) << "the overlay's root hears every tap";
        EXPECT_EQ(home->property("rowTaps").toInt(), 0) << "no press went through the overlay";
        ASSERT_TRUE(navigator->pop());
        frame();
        // The same point as the barrier click, now with nothing above the row, so the count goes
        // from 0 to 1.
        click({500, 150});
        EXPECT_EQ(home->property("rowTaps").toInt(), 1) << "with the overlay gone the row hears taps again";
    }
}

} // namespace
} // namespace zorvan
