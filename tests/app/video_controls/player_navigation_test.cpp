/*
 * Checks the path from a raw key event to what the player screen does about back, Escape and home.
 * Free functions first classify the event and then run an action once per press, with the state of
 * the press kept in a KeyPressGuards that belongs to a single case. PlayerNavigationCoordinator
 * then takes the classified key and decides; its callbacks come from ScreenFake, which logs
 * requests in order, while a real PlayerChromeController holds the visibility. Leaving full screen
 * is a coroutine, so the coordinator tests run the event loop before they read the outcome.
 */
#include "app/video_controls/player_navigation.h"

#include "app/focus/frame_scheduler.h"
#include "app/utils/async/shared_future.h"
#include "app/video_controls/player_chrome_controller.h"
#include "tests/support/coro.h"
#include "tests/support/event_loop.h"

#include <gtest/gtest.h>

#include <optional>

namespace zorvan {
namespace {

// Fields not passed here, such as synthetic, keep the defaults of AppKeyEvent; a test that needs
// them sets them on the returned event.
AppKeyEvent navigationKeyEvent(int key, KeyEventKind kind = KeyEventKind::down, KeyDevice device = KeyDevice::keyboard,
                               Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    AppKeyEvent e;
    e.logicalKey = key;
    e.kind = kind;
    e.device = device;
    e.modifiers = modifiers;
    return e;
}

// The same key changes meaning with its source. Escape is physicalEscape only from a keyboard off
// Apple TV, and plain back otherwise. Backspace is back only from a keyboard, without a modifier
// and outside a text field. Keyboard Home yields to text editing, where it moves the cursor, but a
// remote's Home and Browser Home still go home there.
TEST(PlayerNavigationKeys, ClassifiesBackEscapeBackspaceAndHome)
{
    using K = PlayerNavigationKey;
    struct Case
    {
        const char *name;
        int key;
        KeyDevice device;
        Qt::KeyboardModifiers modifiers;
        bool textEditing;
        bool appleTv;
        K expected;
    };
    const Case cases[] = {
            {"keyboard Escape", Qt::Key_Escape, KeyDevice::keyboard, {}, false, false, K::physicalEscape},
            {"remote Escape", Qt::Key_Escape, KeyDevice::dpad, {}, false, false, K::back},
            {"gamepad Escape", Qt::Key_Escape, KeyDevice::gamepad, {}, false, false, K::back},
            {"Escape on Apple TV", Qt::Key_Escape, KeyDevice::keyboard, {}, false, true, K::back},
            {"Go Back", AppKeys::goBack, KeyDevice::dpad, {}, false, false, K::back},
            {"Browser Back", Qt::Key_Back, KeyDevice::keyboard, {}, false, false, K::back},
            {"gamepad B", AppKeys::gamepadB, KeyDevice::gamepad, {}, false, false, K::back},
            {"Backspace", Qt::Key_Backspace, KeyDevice::keyboard, {}, false, false, K::back},
            {"Backspace in a text field", Qt::Key_Backspace, KeyDevice::keyboard, {}, true, false, K::none},
            {"Control+Backspace", Qt::Key_Backspace, KeyDevice::keyboard, Qt::ControlModifier, false, false, K::none},
            {"Backspace from a remote", Qt::Key_Backspace, KeyDevice::dpad, {}, false, false, K::none},
            {"Home", Qt::Key_Home, KeyDevice::keyboard, {}, false, false, K::home},
            {"Shift+Home", Qt::Key_Home, KeyDevice::keyboard, Qt::ShiftModifier, false, false, K::none},
            {"Home in a text field", Qt::Key_Home, KeyDevice::keyboard, {}, true, false, K::none},
            {"remote Home in a text field", Qt::Key_Home, KeyDevice::dpad, {}, true, false, K::home},
            {"Browser Home in a text field", Qt::Key_HomePage, KeyDevice::keyboard, {}, true, false, K::home},
            {"Alt+Browser Home", Qt::Key_HomePage, KeyDevice::keyboard, Qt::AltModifier, false, false, K::none},
            {"Space", Qt::Key_Space, KeyDevice::keyboard, {}, false, false, K::none},
    };
    for (const Case &c : cases) {
        // The function takes appleTv before textEditing, the reverse of the order in Case. Both
        // are bool, so a swap would compile and be noticed only through the rows where the two
        // differ.
        EXPECT_EQ(classifyPlayerNavigationKey(navigationKeyEvent(c.key, KeyEventKind::down, c.device, c.modifiers),
                                              c.appleTv, c.textEditing),
                  c.expected)
                << c.name;
    }
}

// The down and its repeats are reported as handled, so they go no further, yet the action waits
// for the key up. Holding a key therefore still counts as one press.
TEST(PlayerNavigationKeys, EachNavigationKeyActsOncePerPressOnItsKeyUp)
{
    struct Case
    {
        const char *name;
        int key;
        PlayerNavigationKey navigationKey;
        // Whether the key also marks guards.backCoordinator. Home does not, as it is no back key.
        bool marksBack;
    };
    const Case cases[] = {
            {"Escape", Qt::Key_Escape, PlayerNavigationKey::physicalEscape, true},
            {"gamepad B", AppKeys::gamepadB, PlayerNavigationKey::back, true},
            {"Backspace", Qt::Key_Backspace, PlayerNavigationKey::back, true},
            {"Home", Qt::Key_Home, PlayerNavigationKey::home, false},
    };
    for (const Case &c : cases) {
        // The scheduler is declared first so that it outlives the guards built on it. Both are new
        // for each case, so no half-finished press carries over to the next key.
        ManualFrameScheduler frames;
        KeyPressGuards guards(frames);
        int actions = 0;
        const auto action = [&] { ++actions; };
        for (const KeyEventKind kind : {KeyEventKind::down, KeyEventKind::repeat, KeyEventKind::repeat}) {
            EXPECT_EQ(handlePlayerNavigationKeyAction(guards, navigationKeyEvent(c.key, kind), c.navigationKey, action),
                      KeyResult::handled)
                    << c.name;
        }
        EXPECT_EQ(actions, 0) << c.name << ": nothing before the key up";
        // Asked once here and once more after the key up, because a back key has to leave its mark
        // at both moments.
        EXPECT_EQ(guards.backCoordinator.consumeIfHandled(), c.marksBack) << c.name << ": marked at key down";
        EXPECT_EQ(handlePlayerNavigationKeyAction(guards, navigationKeyEvent(c.key, KeyEventKind::up), c.navigationKey,
                                                  action),
                  KeyResult::handled)
                << c.name;
        EXPECT_EQ(actions, 1) << c.name;
        EXPECT_EQ(guards.backCoordinator.consumeIfHandled(), c.marksBack) << c.name << ": marked at key up";
    }
    ManualFrameScheduler frames;
    KeyPressGuards guards(frames);
    // A key classified as none is ignored even on its key down, which leaves it to other handlers.
    EXPECT_EQ(handlePlayerNavigationKeyAction(guards, navigationKeyEvent(Qt::Key_Space), PlayerNavigationKey::none,
                                              [] {}),
              KeyResult::ignored);
}

// Escape from the remote, Go Back and gamepad B act at once on Apple TV; the repeats and the key
// up are still handled but add nothing. Backspace and Home keep to the key up there, as every key
// does elsewhere.
TEST(PlayerNavigationKeys, OnAnAppleTvBackKeysActOnKeyDownAndSwallowTheRestOfThePress)
{
    using K = PlayerNavigationKey;
    struct Case
    {
        const char *name;
        int key;
        KeyDevice device;
        PlayerNavigationKey navigationKey;
        bool appleTv;
        int actionsAtDown; // after the key down and two repeats
        // A running total, not an increase: 1 after 1 means the key down acted and the key up was
        // swallowed, while 1 after 0 means the key up acted.
        int actionsAtUp;
    };
    const Case cases[] = {
            {"Apple TV: remote Menu (Escape)", Qt::Key_Escape, KeyDevice::dpad, K::back, true, 1, 1},
            {"Apple TV: Go Back", AppKeys::goBack, KeyDevice::dpad, K::back, true, 1, 1},
            {"Apple TV: gamepad B", AppKeys::gamepadB, KeyDevice::gamepad, K::back, true, 1, 1},
            {"Apple TV: Backspace stays on key up", Qt::Key_Backspace, KeyDevice::keyboard, K::back, true, 0, 1},
            {"Apple TV: Home stays on key up", Qt::Key_Home, KeyDevice::dpad, K::home, true, 0, 1},
            {"elsewhere: remote Escape", Qt::Key_Escape, KeyDevice::dpad, K::back, false, 0, 1},
            {"elsewhere: gamepad B", AppKeys::gamepadB, KeyDevice::gamepad, K::back, false, 0, 1},
    };
    for (const Case &c : cases) {
        ManualFrameScheduler frames;
        KeyPressGuards guards(frames);
        int actions = 0;
        const auto action = [&] { ++actions; };
        const auto send = [&](KeyEventKind kind) {
            AppKeyEvent e = navigationKeyEvent(c.key, kind, c.device);
            // Remote and gamepad events go in as synthetic for the whole press, keyboard ones as
            // real, so the table covers both kinds.
            e.synthetic = c.device != KeyDevice::keyboard;
            return handlePlayerNavigationKeyAction(guards, e, c.navigationKey, action, c.appleTv);
        };
        for (const KeyEventKind kind : {KeyEventKind::down, KeyEventKind::repeat, KeyEventKind::repeat})
            EXPECT_EQ(send(kind), KeyResult::handled) << c.name;
        EXPECT_EQ(actions, c.actionsAtDown) << c.name;
        EXPECT_EQ(guards.backCoordinator.consumeIfHandled(), c.navigationKey != K::home) << c.name;
        EXPECT_EQ(send(KeyEventKind::up), KeyResult::handled) << c.name;
        EXPECT_EQ(actions, c.actionsAtUp) << c.name << ": once per press";
    }

    // A press the suppressor holds does nothing on either platform.
    for (const bool appleTv : {true, false}) {
        ManualFrameScheduler frames;
        KeyPressGuards guards(frames);
        // Armed before the key down, so the whole press falls under the suppression. Its events
        // still count as handled, and the key up both stays without action and disarms the guard,
        // leaving the next press free.
        guards.backKeyUp.suppressUntilKeyUp();
        int actions = 0;
        const auto action = [&] { ++actions; };
        for (const KeyEventKind kind : {KeyEventKind::down, KeyEventKind::repeat, KeyEventKind::up}) {
            const AppKeyEvent e = navigationKeyEvent(Qt::Key_Escape, kind, KeyDevice::dpad);
            EXPECT_EQ(handlePlayerNavigationKeyAction(guards, e, K::back, action, appleTv), KeyResult::handled);
        }
        EXPECT_EQ(actions, 0) << (appleTv ? "Apple TV" : "elsewhere");
        EXPECT_FALSE(guards.backKeyUp.isArmed()) << "the key up ends the suppression";
    }
}

// The screen's side of the coordinator, with every answer settable.
struct ScreenFake
{
    bool promptShown = false;
    // Only half of the answer: areControlsShown also requires the chrome to have its controls
    // present.
    bool controlsShown = true;
    bool fullscreen = false;
    bool touch = false;
    std::vector<QString> calls;
    // When set, leaveFullscreen waits for this promise, which lets a test hold an Escape in
    // flight. When empty, the fake answers without waiting.
    std::optional<Promise<bool>> pendingLeave;

    // The callbacks keep pointers to this fake and to the chrome, so both must outlive the
    // coordinator and the fake must not be moved. The screen counts as mounted throughout.
    PlayerNavigationCoordinator::Callbacks callbacks(PlayerChromeController &chrome)
    {
        return {
                .chrome = &chrome,
                .isPromptShown = [this] { return promptShown; },
                .dismissPromptForBack = [this] { calls.push_back(QStringLiteral("dismissPrompt")); },
                .areControlsShown = [this, &chrome] { return controlsShown && chrome.controlsPresent(); },
                .leaveFullscreen = [this]() -> QCoro::Task<bool> {
                    calls.push_back(QStringLiteral("leaveFullscreen"));
                    if (pendingLeave) {
                        // The future is a local of the coroutine, so it lasts across the wait, and
                        // nothing captured by the lambda is read after it resumes.
                        SharedFuture<bool> answer = pendingLeave->future();
                        const bool left = co_await answer;
                        co_return left;
                    }
                    // Answers with the state before the call: true if there was a full screen to
                    // leave, false on a second call.
                    const bool was = fullscreen;
                    fullscreen = false;
                    co_return was;
                },
                .isWindowFullscreen = [this] { return fullscreen; },
                .isTouchPlatform = [this] { return touch; },
                .exitPlayer = [this] { calls.push_back(QStringLiteral("exit")); },
                .goHome = [this] { calls.push_back(QStringLiteral("home")); },
                .isScreenMounted = [] { return true; },
        };
    }
};

// Several conditions can hold at once, and the earlier one wins. With the strip open in full
// screen, Back closes just the strip: no call is made and the controls stay. Back in full screen
// hides the controls, and only Escape asks to leave it. On touch, Back exits at once while Escape
// hides the controls. Back exits elsewhere only when no controls are shown.
TEST(PlayerNavigationCoordinatorTest, BackAndEscapeTakeTheFirstDispositionThatApplies)
{
    using K = PlayerNavigationKey;
    struct Case
    {
        const char *name;
        K key;
        bool prompt = false;
        bool touch = false;
        bool strip = false;
        bool fullscreen = false;
        bool controls = true;
        bool scrubHeld = false;
        QString call; // what the screen was asked, empty: nothing
        // Read from the chrome, not from the fake's controlsShown. In "nothing shown" only the
        // fake says the controls are gone, so the chrome is still visible afterwards.
        bool chromeVisibleAfter = true;
    };
    const Case cases[] = {
            {.name = "home", .key = K::home, .call = "home"},
            {.name = "prompt", .key = K::back, .prompt = true, .call = "dismissPrompt"},
            {.name = "touch back", .key = K::back, .touch = true, .call = "exit"},
            {.name = "touch Escape", .key = K::physicalEscape, .touch = true, .chromeVisibleAfter = false},
            {.name = "strip open", .key = K::back, .strip = true, .fullscreen = true},
            {.name = "Escape in full screen", .key = K::physicalEscape, .fullscreen = true, .call = "leaveFullscreen"},
            {.name = "Back in full screen", .key = K::back, .fullscreen = true, .chromeVisibleAfter = false},
            {.name = "controls shown", .key = K::back, .chromeVisibleAfter = false},
            {.name = "scrubbing", .key = K::back, .scrubHeld = true},
            {.name = "nothing shown", .key = K::back, .controls = false, .call = "exit"},
    };
    for (const Case &c : cases) {
        ManualClock clock;
        // Installed before the chrome is built and never advanced, so a change in visibility comes
        // from the key and not from time passing.
        ScopedClock scoped(clock);
        PlayerChromeController chrome(true);
        ScreenFake screen{
                .promptShown = c.prompt, .controlsShown = c.controls, .fullscreen = c.fullscreen, .touch = c.touch};
        if (c.strip)
            chrome.setContentStripVisible(true);
        // A scrub hold keeps the controls up, so Back neither hides them nor falls through to
        // exit.
        if (c.scrubHeld)
            chrome.hold(PlayerChromeHold::scrub);
        PlayerNavigationCoordinator coordinator(screen.callbacks(chrome));
        coordinator.handle(c.key);
        // Lets the coroutine started by handle() finish; the calls, the visibility and
        // escapeInFlight() are read only after that.
        test::drainEvents();
        const std::vector<QString> expected = c.call.isEmpty() ? std::vector<QString>{} : std::vector{c.call};
        EXPECT_EQ(screen.calls, expected) << c.name;
        EXPECT_EQ(chrome.controlsVisible(), c.chromeVisibleAfter) << c.name;
        EXPECT_FALSE(chrome.contentStripVisible()) << c.name;
        EXPECT_FALSE(coordinator.escapeInFlight()) << c.name;
    }
}

TEST(PlayerNavigationCoordinatorTest, OneEscapeAtATimeAndADecisionAgainWhenFullScreenWasNotOn)
{
    ManualClock clock;
    ScopedClock scoped(clock);
    PlayerChromeController chrome(true);
    // The window claims to be in full screen while the promise will answer false. The answer has
    // to win over the claim.
    ScreenFake screen{.fullscreen = true};
    screen.pendingLeave.emplace();
    PlayerNavigationCoordinator coordinator(screen.callbacks(chrome));

    // The promise is still open, so this Escape stays in flight until the test answers it.
    coordinator.handle(PlayerNavigationKey::physicalEscape);
    EXPECT_TRUE(coordinator.escapeInFlight());
    coordinator.handle(PlayerNavigationKey::physicalEscape);
    EXPECT_EQ(screen.calls.size(), 1u) << "a second Escape meanwhile does nothing";

    // The window turned out not to be in full screen: the controls were shown, so they hide.
    screen.pendingLeave->setValue(false);
    // The waiting coroutine resumes through the event loop. The flag must not drop before the new
    // decision is carried out, as the visibility is checked right after.
    ASSERT_TRUE(test::spinUntil([&] { return !coordinator.escapeInFlight(); }));
    EXPECT_FALSE(chrome.controlsVisible());
    // Still one entry: the second decision does not ask to leave full screen again, although
    // isWindowFullscreen keeps answering true, and it does not exit.
    EXPECT_EQ(screen.calls, std::vector<QString>{QStringLiteral("leaveFullscreen")});
}

} // namespace
} // namespace zorvan
