/*
 * Decides what one key event does, while keeping a single press from acting twice. Handlers answer
 * ignored for keys that are not theirs, so a caller can try them in turn. The Back and long-press
 * handlers share the KeyPressGuards: one step arms a suppressor or marks the coordinator, and a
 * later event or handler of the same press consumes it. Post-frame callbacks and timers clear or
 * advance the state between events.
 */
#include "app/focus/key_actions.h"

#include "app/focus/frame_scheduler.h"
#include "app/keys/key_classification.h"
#include "app/utils/platform_detector.h"

#include <memory>

namespace zorvan {

bool KeyUpSuppressor::consumeIfSuppressed(const AppKeyEvent &event)
{
    if (!m_armed || !m_matcher(event.logicalKey))
        return false;
    // The key-up that disarms is itself still swallowed; the next press passes.
    if (event.isUp())
        m_armed = false;
    return true;
}

void BackKeyCoordinator::markHandled()
{
    m_handled = true;
    // Several marks before one frame share the clear already scheduled.
    if (m_clearScheduled)
        return;
    m_clearScheduled = true;
    // Ties the clear to this mark. If the mark is consumed and a new one made before the frame,
    // the old callback finds its token dead and leaves the new mark alone.
    const LifeGuard::Token mark = m_marks.current();
    m_frames.addPostFrameCallback([this, mark] {
        if (!mark.alive())
            return;
        m_handled = false;
        m_clearScheduled = false;
    });
    m_frames.scheduleFrame();
}

bool BackKeyCoordinator::consumeIfHandled()
{
    if (!m_handled)
        return false;
    m_handled = false;
    m_clearScheduled = false;
    m_marks.supersede();
    return true;
}

void BackKeyPressTracker::handleKeyEvent(const AppKeyEvent &event)
{
    if (!isBackKey(event.logicalKey))
        return;
    // A repeat also counts as held, even if its key-down was not seen here.
    m_down = !event.isUp();
}

KeyPressGuards::KeyPressGuards(FrameScheduler &frames)
    : selectKeyUp(&isSelectKey), backKeyUp(&isBackKey), backCoordinator(frames)
{}

KeyResult handleOneShotSelect(const AppKeyEvent &event, const std::function<void()> &onSelect)
{
    if (!isSelectKey(event.logicalKey))
        return KeyResult::ignored;
    if (event.isDown() && onSelect)
        onSelect();
    return KeyResult::handled;
}

KeyResult handleBackKeyAction(KeyPressGuards &guards, const AppKeyEvent &event, const std::function<void()> &onBack)
{
    return handleBackKeyAction(guards, event, onBack, PlatformDetector::isAppleTV());
}

KeyResult handleBackKeyAction(KeyPressGuards &guards, const AppKeyEvent &event, const std::function<void()> &onBack,
                              bool isAppleTV)
{
    if (!isBackKey(event.logicalKey))
        return KeyResult::ignored;
    // Asked before acting, so a swallowed key-up neither marks the coordinator nor runs the
    // callback.
    if (guards.backKeyUp.consumeIfSuppressed(event))
        return KeyResult::handled;
    if (isAppleTV ? event.isDown() : event.isUp()) {
        // Marked before the callback, so code it triggers already finds the press handled. The
        // mark is made even when no callback is given.
        guards.backCoordinator.markHandled();
        if (onBack)
            onBack();
    }
    return KeyResult::handled;
}

KeyResult DpadSelectLongPressController::handleKeyEvent(KeyPressGuards &guards, const AppKeyEvent &event,
                                                        std::function<bool()> canFire,
                                                        std::function<void()> onLongPress,
                                                        const std::function<void()> &onSelect)
{
    if (!isSelectKey(event.logicalKey))
        return KeyResult::ignored;
    switch (event.kind) {
    case KeyEventKind::down:
        // A second key-down during a press does not restart the countdown.
        if (!m_pressed) {
            m_pressed = true;
            // The callback holds `guards` by reference, so they must outlive a running countdown.
            m_timer.start(longPressMs,
                          [this, &guards, canFire = std::move(canFire), onLongPress = std::move(onLongPress)] {
                              // The condition is asked when the time is up, not at the key-down,
                              // and a missing one counts as no. A refusal arms nothing, and the
                              // later key-up still does not select.
                              if (!(canFire && canFire()) || !m_pressed)
                                  return;
                              guards.selectKeyUp.suppressUntilKeyUp();
                              if (onLongPress)
                                  onLongPress();
                          });
        }
        return KeyResult::handled;
    case KeyEventKind::repeat:
        return KeyResult::handled;
    case KeyEventKind::up: {
        // Read before the stop below, which ends the countdown. A release after 300 ms finds it
        // running and selects; one after 700 ms finds it spent and does not.
        const bool pending = m_timer.isActive();
        m_timer.stop();
        const bool select = pending && m_pressed;
        m_pressed = false;
        if (select && onSelect)
            onSelect();
        return KeyResult::handled;
    }
    }
    return KeyResult::ignored;
}

void DpadSelectLongPressController::reset()
{
    // Abandons the press: its key-up is still handled but selects nothing.
    m_timer.stop();
    m_pressed = false;
}

void KeyRepeatHelper::startRepeat(std::function<void()> action)
{
    m_timer.stop();
    // The immediate run and both timer stages share one callable, so state it keeps carries over.
    // Runs fall at 0, 400, 500 and 600 ms.
    auto shared = std::make_shared<std::function<void()>>(std::move(action));
    (*shared)();
    m_timer.start(firstRepeatMs, [this, shared] {
        // The interval is armed first: an action that stops the repeat stops it for good.
        m_timer.start(
                repeatIntervalMs, [shared] { (*shared)(); }, true);
        (*shared)();
    });
}

KeyHandler dpadKeyHandler(DpadCallbacks callbacks)
{
    return [callbacks = std::move(callbacks)](const AppKeyEvent &event) {
        // With a callback, repeats and the key-up of Select are consumed too; without one, Select
        // falls through and is ignored.
        if (callbacks.onSelect) {
            const KeyResult select = handleOneShotSelect(event, callbacks.onSelect);
            if (select != KeyResult::ignored)
                return select;
        }
        // Arrows act on repeats as well, so holding one keeps moving; their key-ups are passed on.
        if (!event.isDown() && !event.isRepeat())
            return KeyResult::ignored;
        const auto run = [](const std::function<void()> &callback) {
            callback();
            return KeyResult::handled;
        };
        switch (event.logicalKey) {
        case Qt::Key_Up:
            return callbacks.onUp ? run(callbacks.onUp) : KeyResult::ignored;
        case Qt::Key_Down:
            return callbacks.onDown ? run(callbacks.onDown) : KeyResult::ignored;
        case Qt::Key_Left:
            if (callbacks.onLeft)
                return run(callbacks.onLeft);
            return callbacks.consumeHorizontal ? KeyResult::handled : KeyResult::ignored;
        case Qt::Key_Right:
            if (callbacks.onRight)
                return run(callbacks.onRight);
            return callbacks.consumeHorizontal ? KeyResult::handled : KeyResult::ignored;
        default:
            return KeyResult::ignored;
        }
    };
}

} // namespace zorvan
