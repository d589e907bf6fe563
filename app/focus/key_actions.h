#pragma once

#include "app/keys/key_event.h"
#include "app/utils/async/life_guard.h"
#include "app/utils/clock.h"

#include <QSet>

#include <functional>

namespace zorvan {

class FrameScheduler;

// Swallows the rest of a press (its repeats and its key-up) once something
// else has acted on it: armed, it consumes every event of a key its matcher
// accepts until the first such key-up, which disarms it.
class KeyUpSuppressor
{
public:
    explicit KeyUpSuppressor(bool (*matcher)(int)) : m_matcher(matcher) {}
    void suppressUntilKeyUp() { m_armed = true; }
    void clearSuppression() { m_armed = false; }
    bool isArmed() const { return m_armed; }
    // True when the event is swallowed.
    bool consumeIfSuppressed(const AppKeyEvent &event);

private:
    bool (*m_matcher)(int);
    bool m_armed = false;
};

// A one-frame record that a key handler performed the back action for the
// current press, so a screen's system-back handler does not act again.
class BackKeyCoordinator
{
public:
    explicit BackKeyCoordinator(FrameScheduler &frames) : m_frames(frames) {}
    void markHandled();
    // True once per mark; clears it.
    bool consumeIfHandled();

private:
    FrameScheduler &m_frames;
    bool m_handled = false;
    bool m_clearScheduled = false;
    LifeGuard m_marks; // a consumed mark supersedes the clear scheduled for it
};

// Whether a Back key (Escape, Go Back, Browser Back, gamepad B) is held now.
class BackKeyPressTracker
{
public:
    void handleKeyEvent(const AppKeyEvent &event);
    bool isBackKeyDown() const { return m_down; }

private:
    bool m_down = false;
};

// The process's guards that keep one press from acting twice, one set per
// window's key road (the focus manager owns it).
struct KeyPressGuards
{
    explicit KeyPressGuards(FrameScheduler &frames);
    KeyUpSuppressor selectKeyUp;
    KeyUpSuppressor backKeyUp;
    BackKeyCoordinator backCoordinator;
    BackKeyPressTracker backKeyTracker;
};

using KeyHandler = std::function<KeyResult(const AppKeyEvent &)>;

// Select acts once per press, on its key-down; every event of the key is handled.
KeyResult handleOneShotSelect(const AppKeyEvent &event, const std::function<void()> &onSelect);

// The shared Back action: runs `onBack` once per press on its key-up (after
// marking the back coordinator); its down and repeats are consumed. An Apple
// TV remote acts on the key-down instead and its repeats and key-up are
// consumed. The three-argument form asks the platform which it is.
KeyResult handleBackKeyAction(KeyPressGuards &guards, const AppKeyEvent &event, const std::function<void()> &onBack);
KeyResult handleBackKeyAction(KeyPressGuards &guards, const AppKeyEvent &event, const std::function<void()> &onBack,
                              bool isAppleTV);

// Select with a long press: a short press selects on key-up, a press held for
// 500 ms runs the long press once while the key is down and arms the Select
// key-up suppressor.
class DpadSelectLongPressController
{
public:
    static constexpr qint64 longPressMs = 500;
    explicit DpadSelectLongPressController(Clock &clock = appClock()) : m_timer(clock) {}
    KeyResult handleKeyEvent(KeyPressGuards &guards, const AppKeyEvent &event, std::function<bool()> canFire,
                             std::function<void()> onLongPress, const std::function<void()> &onSelect);
    void reset();
    bool isPressed() const { return m_pressed; }

private:
    ClockTimer m_timer;
    bool m_pressed = false;
};

// Repeats an action while a key or button is held: at once, after 400 ms,
// then every 100 ms until stopped. Starting a repeat ends the one running.
class KeyRepeatHelper
{
public:
    static constexpr qint64 firstRepeatMs = 400;
    static constexpr qint64 repeatIntervalMs = 100;

    explicit KeyRepeatHelper(Clock &clock = appClock()) : m_timer(clock) {}
    void startRepeat(std::function<void()> action);
    void stopRepeat() { m_timer.stop(); }
    bool isRepeating() const { return m_timer.isActive(); }

private:
    ClockTimer m_timer;
};

// Callbacks of a simple D-pad handler; a missing one passes its key on.
struct DpadCallbacks
{
    std::function<void()> onSelect;
    std::function<void()> onUp;
    std::function<void()> onDown;
    std::function<void()> onLeft;
    std::function<void()> onRight;
    // Left and Right without a callback are consumed instead of passed on.
    bool consumeHorizontal = false;
};
KeyHandler dpadKeyHandler(DpadCallbacks callbacks);

} // namespace zorvan
