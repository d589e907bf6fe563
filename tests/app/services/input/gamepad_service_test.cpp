/*
 * Drives the gamepad service with a fake pad and checks which keys reach two focusable items, and
 * when. A button or axis change goes from the pad to the service, which sends keys through the
 * focus manager; they arrive when a frame is drawn, so the tests move the clock and the frames
 * together. Window focus, native text input and native keys are the outside states that silence
 * the pad or suppress a press. Tab switching is the exception, as it calls registered callbacks
 * directly.
 */
#include "app/focus/focus_manager.h"
#include "app/focus/focus_node.h"
#include "app/focus/focusable_wrapper.h"
#include "app/focus/frame_scheduler.h"
#include "app/services/input/gamepad_service.h"
#include "tests/app/services/fake_gamepad_source.h"
#include "tests/support/coro.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <gtest/gtest.h>

namespace zorvan {
namespace {

using test::FakeGamepadSource;

// One key event as an item received it. Time is the raw clock value, so comparisons need startMs
// added or taken off; the defaulted equality lets a test compare the whole event at once.
struct Seen
{
    KeyEventKind kind;
    int key;
    qint64 atMs;
    KeyDevice device;
    bool operator==(const Seen &) const = default;
};

// A window with two focusable items that record what reaches them, a manual
// clock and manual frames; the service listens to a fake pad.
class GamepadFixture : public ::testing::Test
{
protected:
    // The focus manager is installed before any node is made. The service takes ownership of the
    // fake source, so its raw pointer is kept first and stays valid only while the service lives.
    // The call to onWindowFocus already resumes the pad once, which is why later tests count two
    // resumes after one more focus.
    GamepadFixture()
    {
        manager = &FocusManager::install(window, {.frames = &frames});
        for (QQuickItem *item : {&first, &second}) {
            item->setSize(QSizeF(100, 50));
            item->setParentItem(window.contentItem());
            FocusNode *node = FocusNode::of(item, true);
            // The item is captured by value because the loop variable changes; the handler picks
            // the list to write to by comparing its address.
            node->setKeyHandler([this, item](const AppKeyEvent &event) {
                (item == &first ? seenFirst : seenSecond)
                        .push_back({event.kind, event.logicalKey, clock.steadyMs(), event.device});
                return KeyResult::handled;
            });
        }
        // Moves the second item clear of the first, which is 50 high and starts at 0.
        second.setY(100);
        auto source = std::make_unique<FakeGamepadSource>();
        pad = source.get();
        service = std::make_unique<GamepadService>(std::move(source), clock);
        service->attachWindow(*manager);
        test::runTask(service->start());
        service->onWindowFocus();
        FocusNode::of(&first)->requestFocus();
    }

    // Moves time in steps of 10 ms, drawing a frame after each step.
    void run(qint64 ms)
    {
        // Draws once before time moves, so a key that is already waiting is recorded at the
        // current time: that is why a press shows up at 0 and not at 10. A length that is no
        // multiple of 10 is rounded up, so run(25) moves the clock by 30 ms.
        frames.drawFrame();
        for (qint64 t = 0; t < ms; t += 10) {
            clock.advance(10);
            frames.drawFrame();
        }
    }

    // Picks the key-downs of one key and gives their times in ms since the fixture was built, so a
    // test can write 400 rather than a clock value.
    std::vector<qint64> downTimes(const std::vector<Seen> &seen, int key) const
    {
        std::vector<qint64> times;
        for (const Seen &s : seen) {
            if (s.key == key && s.kind == KeyEventKind::down)
                times.push_back(s.atMs - startMs);
        }
        return times;
    }

    // The order of these members matters: the scoped clock and startMs both use the clock when
    // they are initialised, and the service, declared last, is destroyed first, while the window,
    // the frames and the clock still exist.
    ManualClock clock;
    ScopedClock scoped{clock};
    qint64 startMs = clock.steadyMs();
    ManualFrameScheduler frames;
    QQuickWindow window;
    FocusManager *manager = nullptr;
    QQuickItem first;
    QQuickItem second;
    std::vector<Seen> seenFirst;
    std::vector<Seen> seenSecond;
    FakeGamepadSource *pad = nullptr;
    std::unique_ptr<GamepadService> service;
};

TEST_F(GamepadFixture, AHeldDirectionRepeatsAtOnceAfter400MsThenEvery80AndAnotherDirectionTakesOver)
{
    pad->button(GamepadButton::dpadRight, true);
    run(600);
    // After the first press the repeats start at 400 and follow at 480 and 560; the next would
    // come at 640, after this run has ended.
    EXPECT_EQ(downTimes(seenFirst, Qt::Key_Right), (std::vector<qint64>{0, 400, 480, 560}));
    // Each repeat is a whole press of the gamepad device.
    ASSERT_GE(seenFirst.size(), 2u);
    // The up carries the same time as its down, so a repeat is not one long hold with several
    // downs.
    EXPECT_EQ(seenFirst[1], (Seen{KeyEventKind::up, Qt::Key_Right, startMs, KeyDevice::gamepad}));

    pad->button(GamepadButton::dpadUp, true);
    // This run covers 600 to 700. Had Right gone on repeating it would have pressed again at 640,
    // and its count would be 5.
    run(100);
    EXPECT_EQ(downTimes(seenFirst, Qt::Key_Up), (std::vector<qint64>{600})) << "switches at once";
    EXPECT_EQ(downTimes(seenFirst, Qt::Key_Right).size(), 4u) << "one repeat at a time";

    // Right was never released on the pad, yet it does not take over again when Up goes; 1000 ms
    // is long enough for a 400 ms delay to have passed.
    pad->button(GamepadButton::dpadUp, false);
    seenFirst.clear();
    run(1000);
    EXPECT_TRUE(seenFirst.empty()) << "releasing stops the presses";
}

TEST_F(GamepadFixture, AIsAHeldEnterSoSelectLongPressWorksFromThePad)
{
    struct Case
    {
        qint64 heldMs;
        int selects;
        int longPresses;
    };
    // A hold of 499 ms still counts as a select and one of 600 ms as a long press; each case
    // expects one of the two signals and not the other.
    for (const Case c : {Case{100, 1, 0}, Case{499, 1, 0}, Case{600, 0, 1}}) {
        SCOPED_TRACE(c.heldMs);
        FocusableWrapperState wrapper;
        wrapper.setParentItem(window.contentItem());
        wrapper.setProperty("selectLongPress", true);
        int selects = 0;
        int longPresses = 0;
        QObject::connect(&wrapper, &FocusableWrapperState::select, [&] { ++selects; });
        QObject::connect(&wrapper, &FocusableWrapperState::longPress, [&] { ++longPresses; });
        ASSERT_TRUE(wrapper.requestFocus());

        pad->button(GamepadButton::a, true);
        // Delivers the key-down before the clock jumps. Without this frame the down and the up
        // would arrive together and the hold would have no length.
        frames.drawFrame();
        clock.advance(c.heldMs);
        pad->button(GamepadButton::a, false);
        run(50);
        EXPECT_EQ(selects, c.selects);
        EXPECT_EQ(longPresses, c.longPresses);
    }
}

TEST_F(GamepadFixture, ANativeKeyWithTheSameMeaningSuppressesThePressAndItsRelease)
{
    // Sends a key straight to the focus manager, as the window's own keyboard would, without
    // passing through the pad or the service.
    auto native = [this](int key, KeyEventKind kind) {
        AppKeyEvent event;
        event.kind = kind;
        event.logicalKey = key;
        manager->dispatchKey(event);
    };
    struct Case
    {
        int nativeKey;
        qint64 upBeforeMs;
        bool suppressed;
    };
    // The time counts from the native key-up and 120 ms is still inside the window: 100 and 120
    // suppress the press, 130 does not. Return, Select and the native gamepad A all stand for the
    // same action as the pad's A.
    for (const Case c : {Case{Qt::Key_Return, 100, true}, Case{Qt::Key_Return, 130, false},
                         Case{Qt::Key_Select, 120, true}, Case{AppKeys::gamepadA, 50, true}}) {
        SCOPED_TRACE(testing::Message() << c.nativeKey << " " << c.upBeforeMs);
        native(c.nativeKey, KeyEventKind::down);
        native(c.nativeKey, KeyEventKind::up);
        clock.advance(c.upBeforeMs);
        // The native events reach the first item as well, so they are removed before the pad's
        // press is judged.
        seenFirst.clear();
        pad->button(GamepadButton::a, true);
        pad->button(GamepadButton::a, false);
        run(10);
        EXPECT_EQ(downTimes(seenFirst, Qt::Key_Return).size(), c.suppressed ? 0u : 1u);
        EXPECT_EQ(seenFirst.empty(), c.suppressed) << "the release goes with its press";
        // Puts more than 120 ms between this case and the next, so that an earlier native key has
        // no say in it.
        run(200);
    }

    // A native Escape still held suppresses B however long ago it went down.
    native(Qt::Key_Escape, KeyEventKind::down);
    clock.advance(5000);
    seenFirst.clear();
    pad->button(GamepadButton::b, true);
    pad->button(GamepadButton::b, false);
    run(10);
    EXPECT_TRUE(seenFirst.empty());
    native(Qt::Key_Escape, KeyEventKind::up);
    // One ms past the window of 120, counted from the release of Escape and not from its key-down.
    clock.advance(121);
    pad->button(GamepadButton::b, true);
    run(10);
    EXPECT_EQ(downTimes(seenFirst, AppKeys::gamepadB).size(), 1u) << "B is one press at button-down";
}

TEST_F(GamepadFixture, TheLeftStickStartsADirectionOnlyPastHalfAndSwitchesSidesAtOnce)
{
    struct Case
    {
        std::vector<double> ys;
        std::vector<int> keys;
    };
    // The limit itself does not count: 0.5 starts nothing and 0.51 does. Going from 0.8 to -0.8
    // gives Down and then Up without a stop at the centre, while 0.8, 0.9 and 0.7 stay on one side
    // and give a single press.
    const std::vector<Case> cases{
            {{0.5}, {}},
            {{-0.5}, {}},
            {{0.51}, {Qt::Key_Down}},
            {{0.8, -0.8}, {Qt::Key_Down, Qt::Key_Up}},
            {{0.8, 0.9, 0.7}, {Qt::Key_Down}},
    };
    for (const Case &c : cases) {
        seenFirst.clear();
        for (double y : c.ys) {
            pad->axis(GamepadAxis::leftStickY, y);
            run(10);
        }
        std::vector<int> keys;
        for (const Seen &s : seenFirst) {
            if (s.kind == KeyEventKind::down)
                keys.push_back(s.key);
        }
        EXPECT_EQ(keys, c.keys) << c.ys.front();
        // Centres the stick so that the next case starts with no direction held.
        pad->axis(GamepadAxis::leftStickY, 0.0);
        run(1000);
    }
    seenFirst.clear();
    pad->axis(GamepadAxis::leftStickX, -0.9);
    // 0.5 lies on the other side but is not past half, so it ends Left, whose repeat would
    // otherwise show from 400 ms on.
    pad->axis(GamepadAxis::leftStickX, 0.5);
    pad->axis(GamepadAxis::rightStickY, 1.0);
    run(1000);
    EXPECT_EQ(downTimes(seenFirst, Qt::Key_Left).size(), 1u) << "back inside the dead zone stops the repeat";
    EXPECT_TRUE(downTimes(seenFirst, Qt::Key_Down).empty()) << "the right stick is ignored";
}

TEST_F(GamepadFixture, ShoulderButtonsSwitchTabsOfTheFirstActiveScreenOnly)
{
    std::vector<QString> calls;
    bool secondActive = true;
    int a = 0;
    int b = 0;
    // The address only serves as the identity of a registration, and the same address removes it
    // later; the value of the int is never used.
    service->registerTabNavigation(&a,
                                   {.isActive = [] { return false; },
                                    .next = [&] { calls.push_back(QStringLiteral("a next")); },
                                    .previous = [&] { calls.push_back(QStringLiteral("a previous")); }});
    service->registerTabNavigation(&b,
                                   {.isActive = [&] { return secondActive; },
                                    .next = [&] { calls.push_back(QStringLiteral("b next")); },
                                    .previous = [&] { calls.push_back(QStringLiteral("b previous")); }});
    // No frame is drawn in this test: the callbacks run on the button event itself. The first
    // screen registered is inactive and is passed over for the second.
    pad->button(GamepadButton::rightShoulder, true);
    pad->button(GamepadButton::rightShoulder, false);
    pad->button(GamepadButton::leftShoulder, true);
    pad->button(GamepadButton::leftShoulder, false);
    EXPECT_EQ(calls, (std::vector<QString>{QStringLiteral("b next"), QStringLiteral("b previous")}));

    secondActive = false;
    // With neither screen active the button does nothing, so the count stays at 2.
    pad->button(GamepadButton::rightShoulder, true);
    service->unregisterTabNavigation(&b);
    EXPECT_EQ(calls.size(), 2u);
}

TEST_F(GamepadFixture, ABlurredWindowIgnoresThePadAndReleasesWhatItHeldToTheNodeThatSawTheDown)
{
    pad->button(GamepadButton::a, true);
    run(10);
    // Focus moves on while A is held; the key-up still goes to the first item.
    FocusNode::of(&second)->requestFocus();
    service->onWindowBlur();
    run(10);
    ASSERT_EQ(seenFirst.size(), 2u);
    EXPECT_EQ(seenFirst[1].kind, KeyEventKind::up);
    EXPECT_TRUE(seenSecond.empty());
    EXPECT_EQ(pad->pauses, 1);

    // The fake goes on sending while it is paused, so the service itself has to drop these events.
    pad->button(GamepadButton::a, false);
    pad->button(GamepadButton::dpadDown, true);
    pad->axis(GamepadAxis::leftStickX, 1.0);
    run(500);
    EXPECT_TRUE(seenSecond.empty());
    EXPECT_EQ(seenFirst.size(), 2u);

    service->onWindowFocus();
    EXPECT_EQ(pad->resumes, 2) << "the fixture's focus, then this one";
    pad->button(GamepadButton::dpadDown, true);
    run(10);
    EXPECT_EQ(downTimes(seenSecond, Qt::Key_Down).size(), 1u) << "the held set was cleared by the blur";
}

TEST_F(GamepadFixture, TheWindowLosingActivationReleasesAHeldAOnceAfterTheNextFrame)
{
    // Here the real window activation drives the service instead of direct calls to onWindowFocus
    // and onWindowBlur, so the platform must be able to activate windows.
    window.show();
    window.requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    ASSERT_TRUE(service->isWindowFocused());
    pad->button(GamepadButton::a, true);
    run(10);
    ASSERT_EQ(seenFirst.size(), 1u);
    // Moving the focus makes the two possible targets of the key-up differ: the item that saw the
    // down, and the item focused now.
    FocusNode::of(&second)->requestFocus();

    QWindow other;
    other.resize(50, 50);
    other.show();
    other.requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    EXPECT_FALSE(service->isWindowFocused());
    EXPECT_EQ(seenFirst.size(), 1u) << "the key-up waits for the next frame";
    frames.drawFrame();
    // The second frame would show a key-up that was sent twice.
    frames.drawFrame();
    ASSERT_EQ(seenFirst.size(), 2u);
    EXPECT_EQ(seenFirst[1].kind, KeyEventKind::up);
    EXPECT_EQ(seenFirst[1].key, Qt::Key_Return);
    EXPECT_TRUE(seenSecond.empty()) << "only the control that had the key-down";

    pad->button(GamepadButton::a, false);
    window.requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    EXPECT_TRUE(service->isWindowFocused());
    pad->button(GamepadButton::a, true);
    pad->button(GamepadButton::a, false);
    run(10);
    ASSERT_EQ(seenSecond.size(), 2u) << "presses work again";
    EXPECT_EQ(seenSecond[0].kind, KeyEventKind::down);
}

TEST_F(GamepadFixture, NativeTextInputSilencesThePadOncePerEdge)
{
    pad->button(GamepadButton::dpadRight, true);
    run(10);
    service->setNativeTextInputFocused(true);
    // Repeating the same state is no edge: the two calls with true pause the pad once, and the two
    // with false resume it once.
    service->setNativeTextInputFocused(true);
    seenFirst.clear();
    run(1000);
    EXPECT_TRUE(seenFirst.empty()) << "the repeat stopped";
    service->setNativeTextInputFocused(false);
    service->setNativeTextInputFocused(false);
    EXPECT_EQ(pad->pauses, 1);
    EXPECT_EQ(pad->resumes, 2) << "one resume at the window's focus, one at the edge";
    pad->button(GamepadButton::dpadRight, true);
    run(10);
    EXPECT_EQ(downTimes(seenFirst, Qt::Key_Right).size(), 1u) << "the pressed set was cleared";
}

TEST_F(GamepadFixture, ASimulatedKeyUpGoesToItsDownTargetWhileItIsInTheWindowElseToTheFocus)
{
    KeyEventSimulatorController simulator(KeyDevice::dpad, {}, clock);
    simulator.attach(manager);
    simulator.simulateKeyDown(Qt::Key_MediaPlay);
    frames.drawFrame();
    // Takes the item that saw the key-down out of the window while the key is held, so its key-up
    // has no target left; it must not fall to the newly focused item either.
    first.setParentItem(nullptr);
    FocusNode::of(&second)->requestFocus();
    simulator.simulateKeyUp(Qt::Key_MediaPlay);
    frames.drawFrame();
    ASSERT_EQ(seenFirst.size(), 1u) << "the key-up of a removed target is dropped";
    EXPECT_TRUE(seenSecond.empty());

    // No key-down target: the key-up goes to the focus.
    simulator.simulateKeyUp(Qt::Key_F);
    frames.drawFrame();
    ASSERT_EQ(seenSecond.size(), 1u);
    EXPECT_EQ(seenSecond[0].kind, KeyEventKind::up);
    EXPECT_EQ(seenSecond[0].device, KeyDevice::dpad);
    // A key without a physical key of its own is sent as physical Enter.
    EXPECT_EQ(simulator.physicalKeyFor(Qt::Key_MediaPlay), simulator.physicalKeyFor(Qt::Key_Return));
    EXPECT_NE(simulator.physicalKeyFor(Qt::Key_F), simulator.physicalKeyFor(Qt::Key_Return));
}

} // namespace
} // namespace zorvan
