/*
 * Exercises the key handlers and guards one event at a time, with a manual clock and manual frames
 * in place of real time. The guards hold state between events: an armed suppressor swallows the
 * rest of a press, and a handled Back leaves a mark that lives at most to the end of the next
 * frame. A caller asks the suppressor before its own handler, as the long-press test does.
 */
#include "app/focus/frame_scheduler.h"
#include "app/focus/key_actions.h"

#include <gtest/gtest.h>

namespace zorvan {
namespace {

AppKeyEvent keyboardKey(int logicalKey, KeyEventKind kind, KeyDevice device = KeyDevice::keyboard)
{
    AppKeyEvent event;
    event.logicalKey = logicalKey;
    event.kind = kind;
    event.device = device;
    return event;
}

constexpr auto down = KeyEventKind::down;
constexpr auto repeat = KeyEventKind::repeat;
constexpr auto up = KeyEventKind::up;

class KeyActions : public ::testing::Test
{
protected:
    ManualClock clock;
    ScopedClock scoped{clock};
    ManualFrameScheduler frames;
    KeyPressGuards guards{frames};
};

TEST_F(KeyActions, OneShotSelectActsOnceAndConsumesThePress)
{
    int selected = 0;
    const auto onSelect = [&] { ++selected; };
    // The repeats and the key-up count as handled too, so the rest of the press isn't offered to
    // another handler.
    for (const KeyEventKind kind : {down, repeat, repeat, up})
        EXPECT_EQ(handleOneShotSelect(keyboardKey(Qt::Key_Return, kind), onSelect), KeyResult::handled);
    EXPECT_EQ(selected, 1);
    EXPECT_EQ(handleOneShotSelect(keyboardKey(Qt::Key_Space, down), onSelect), KeyResult::ignored);
}

TEST_F(KeyActions, BackActsOnItsKeyUpOnceAndMarksTheCoordinator)
{
    int backs = 0;
    const auto onBack = [&] { ++backs; };
    // Taking the down and the repeat without acting keeps them from other handlers until the
    // key-up runs the action.
    EXPECT_EQ(handleBackKeyAction(guards, keyboardKey(Qt::Key_Escape, down), onBack), KeyResult::handled);
    EXPECT_EQ(handleBackKeyAction(guards, keyboardKey(Qt::Key_Escape, repeat), onBack), KeyResult::handled);
    EXPECT_EQ(backs, 0);
    EXPECT_EQ(handleBackKeyAction(guards, keyboardKey(Qt::Key_Escape, up), onBack), KeyResult::handled);
    EXPECT_EQ(backs, 1);
    EXPECT_TRUE(guards.backCoordinator.consumeIfHandled());
    EXPECT_FALSE(guards.backCoordinator.consumeIfHandled());
    EXPECT_EQ(handleBackKeyAction(guards, keyboardKey(Qt::Key_Left, up), onBack), KeyResult::ignored);
}

TEST_F(KeyActions, AnArmedSuppressorSwallowsThePressUntilTheFirstMatchingKeyUp)
{
    int backs = 0;
    guards.backKeyUp.suppressUntilKeyUp(); // a route popped while Back was held
    EXPECT_FALSE(guards.backKeyUp.consumeIfSuppressed(keyboardKey(Qt::Key_Return, up))); // other set: stays armed
    EXPECT_EQ(handleBackKeyAction(guards, keyboardKey(Qt::Key_Escape, repeat), [&] { ++backs; }), KeyResult::handled);
    EXPECT_EQ(handleBackKeyAction(guards, keyboardKey(Qt::Key_Escape, up), [&] { ++backs; }), KeyResult::handled);
    EXPECT_EQ(backs, 0);
    EXPECT_FALSE(guards.backKeyUp.isArmed());
    // The next press works normally.
    handleBackKeyAction(guards, keyboardKey(Qt::Key_Escape, down), [&] { ++backs; });
    handleBackKeyAction(guards, keyboardKey(Qt::Key_Escape, up), [&] { ++backs; });
    EXPECT_EQ(backs, 1);

    // Any Select key counts while the Select suppressor is armed.
    guards.selectKeyUp.suppressUntilKeyUp();
    // A key-down is consumed but leaves the suppressor armed; the key-up below disarms it, though
    // it comes from another key and another device.
    EXPECT_TRUE(guards.selectKeyUp.consumeIfSuppressed(keyboardKey(Qt::Key_Return, down)));
    EXPECT_TRUE(guards.selectKeyUp.isArmed());
    EXPECT_TRUE(guards.selectKeyUp.consumeIfSuppressed(keyboardKey(AppKeys::gamepadA, up, KeyDevice::gamepad)));
    EXPECT_FALSE(guards.selectKeyUp.isArmed());
}

TEST_F(KeyActions, TheBackMarkLivesUntilConsumedOrTheEndOfTheNextFrame)
{
    BackKeyCoordinator &coordinator = guards.backCoordinator;
    coordinator.markHandled();
    coordinator.markHandled();
    EXPECT_EQ(frames.pending(), 1); // one clear for two marks in one frame
    EXPECT_EQ(frames.framesRequested(), 1);
    EXPECT_TRUE(coordinator.consumeIfHandled());
    // A mark after the consume gets its own clear; the voided one leaves it.
    coordinator.markHandled();
    // The consume didn't unqueue the first clear, so it waits beside the new one. It must do
    // nothing when its frame comes, or it could remove a mark that isn't its own.
    EXPECT_EQ(frames.pending(), 2);
    frames.drawFrame();
    EXPECT_FALSE(coordinator.consumeIfHandled());

    coordinator.markHandled();
    frames.drawFrame();
    EXPECT_FALSE(coordinator.consumeIfHandled());
}

struct LongPressCase
{
    qint64 heldMs;
    int selects;
    int longPresses;
};

TEST_F(KeyActions, ASelectHeld500MsLongPressesAndShorterSelects)
{
    const LongPressCase cases[] = {{0, 1, 0}, {499, 1, 0}, {500, 0, 1}, {2000, 0, 1}};
    for (const LongPressCase &c : cases) {
        // Fresh for each row, while the guards are shared, so a suppressor left armed would spoil
        // the next row.
        DpadSelectLongPressController controller(clock);
        int selects = 0;
        int longPresses = 0;
        const auto send = [&](const AppKeyEvent &event) {
            // The suppressor goes first: after a long press the key-up ends here, and the reset
            // clears the pressed state the controller would otherwise keep.
            if (guards.selectKeyUp.consumeIfSuppressed(event)) {
                controller.reset();
                return KeyResult::handled;
            }
            return controller.handleKeyEvent(
                    guards, event, [] { return true; }, [&] { ++longPresses; }, [&] { ++selects; });
        };
        EXPECT_EQ(send(keyboardKey(AppKeys::gamepadA, down, KeyDevice::gamepad)), KeyResult::handled);
        // At 499 nothing has fired and the key-up selects. At 500 the long press runs within this
        // call and the key-up is swallowed.
        clock.advance(c.heldMs);
        EXPECT_EQ(send(keyboardKey(AppKeys::gamepadA, up, KeyDevice::gamepad)), KeyResult::handled);
        EXPECT_EQ(selects, c.selects) << c.heldMs;
        EXPECT_EQ(longPresses, c.longPresses) << c.heldMs;
        EXPECT_FALSE(guards.selectKeyUp.isArmed()) << "the key-up disarms";
        EXPECT_FALSE(controller.isPressed());
    }
}

TEST_F(KeyActions, ALongPressWhoseOwnerWentAwayDoesNothing)
{
    DpadSelectLongPressController controller(clock);
    int longPresses = 0;
    // The predicate says whether the owner is still there. When it returns false, the 500 ms limit
    // passes without running the action or arming the suppressor, which would otherwise swallow a
    // key-up.
    controller.handleKeyEvent(
            guards, keyboardKey(Qt::Key_Return, down), [] { return false; }, [&] { ++longPresses; }, {});
    clock.advance(600);
    EXPECT_EQ(longPresses, 0);
    EXPECT_FALSE(guards.selectKeyUp.isArmed());
}

TEST_F(KeyActions, KeyRepeatRunsAtOnceAfter400MsThenEvery100Ms)
{
    KeyRepeatHelper helper(clock);
    std::vector<qint64> at;
    const qint64 start = clock.steadyMs();
    helper.startRepeat([&] { at.push_back(clock.steadyMs() - start); });
    clock.advance(1000);
    EXPECT_EQ(at, (std::vector<qint64>{0, 400, 500, 600, 700, 800, 900, 1000}));
    helper.stopRepeat();
    EXPECT_FALSE(helper.isRepeating());
    clock.advance(1000);
    EXPECT_EQ(at.size(), 8u);

    // A new repeat replaces the running one; an action may stop its own repeat.
    std::vector<char> runs;
    helper.startRepeat([&] { runs.push_back('a'); });
    // 200 ms is short of the first delay, so a has run once. b then runs at 0 and 400 of its own
    // 450 ms; its next run would be at 500.
    clock.advance(200);
    helper.startRepeat([&] { runs.push_back('b'); });
    clock.advance(450);
    EXPECT_EQ(runs, (std::vector<char>{'a', 'b', 'b'})) << "the first repeat ended, the second began anew";
    helper.startRepeat([&] {
        // c runs at once as the fourth entry and after 400 ms as the fifth, where it stops the
        // helper from inside its own callback. The rest of the 1000 ms adds nothing.
        runs.push_back('c');
        if (runs.size() == 5)
            helper.stopRepeat();
    });
    clock.advance(1000);
    EXPECT_EQ(runs, (std::vector<char>{'a', 'b', 'b', 'c', 'c'}));
    EXPECT_FALSE(helper.isRepeating());
}

TEST_F(KeyActions, DpadHandlerPassesOrConsumesKeysWithoutCallbacks)
{
    int ups = 0;
    const KeyHandler passing = dpadKeyHandler({.onUp = [&] { ++ups; }});
    // The flag makes Left count as handled without a callback, while Down still passes.
    const KeyHandler consuming = dpadKeyHandler({.consumeHorizontal = true});
    // A repeat runs the callback; the key-up after it is passed on.
    EXPECT_EQ(passing(keyboardKey(Qt::Key_Up, repeat)), KeyResult::handled);
    EXPECT_EQ(ups, 1);
    EXPECT_EQ(passing(keyboardKey(Qt::Key_Up, up)), KeyResult::ignored);
    EXPECT_EQ(passing(keyboardKey(Qt::Key_Down, down)), KeyResult::ignored);
    EXPECT_EQ(passing(keyboardKey(Qt::Key_Left, down)), KeyResult::ignored);
    EXPECT_EQ(consuming(keyboardKey(Qt::Key_Left, down)), KeyResult::handled);
    EXPECT_EQ(consuming(keyboardKey(Qt::Key_Down, down)), KeyResult::ignored);
}

} // namespace
} // namespace zorvan
