#pragma once

#include "app/keys/key_event_simulator.h"
#include "app/services/input/gamepad_source.h"
#include "app/utils/async/life_guard.h"
#include "app/utils/clock.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>

#include <functional>
#include <memory>
#include <set>
#include <vector>

namespace zorvan {

// Keeps one physical press from acting twice where a pad is also seen as a
// keyboard: it watches the window's real key events and answers whether a
// synthetic key should be dropped because the platform just delivered (or
// still holds) a key with the same meaning.
class GamepadDuplicateInputGuard
{
public:
    static constexpr qint64 windowMs = 120;
    // Without a predicate the guard is always on; while it answers false the
    // guard records nothing and suppresses nothing.
    explicit GamepadDuplicateInputGuard(std::function<bool()> enabled = {}, Clock &clock = appClock());

    // Records a real key event; always false: the event goes on unchanged.
    bool handleNativeKeyEvent(const AppKeyEvent &event);
    bool shouldSuppressSyntheticKey(int key);
    void clear();

private:
    bool isEnabled() const { return !m_enabled || m_enabled(); }
    void prune(qint64 now);

    std::function<bool()> m_enabled;
    Clock &m_clock;
    QHash<int, qint64> m_lastNativeTime;
    QSet<int> m_heldNativeKeys;
};

// Turns gamepad input into the key events every screen already handles: A and
// X are held keys (Enter and gamepad X, so Select's long press works), B is one
// press of gamepad B, the d-pad and the left stick repeat arrow presses (at
// once, after 400 ms, then every 80 ms) and the shoulder buttons switch the
// tabs of the visible tabbed screen. Events go down the key road of the window
// it is attached to; while that window is not focused the pad is ignored.
// Process-wide, owned by the AppContext; UI thread only.
class GamepadService : public QObject
{
    Q_OBJECT

public:
    struct TabNavigationHandlers
    {
        std::function<bool()> isActive;
        std::function<void()> next;
        std::function<void()> previous;
    };

    explicit GamepadService(std::unique_ptr<GamepadSource> source, Clock &clock = appClock());
    ~GamepadService() override;

    // The window whose key road hears the pad; its focus changes become
    // onWindowFocus / onWindowBlur, its real keys feed the duplicate guard.
    void attachWindow(KeyRoad &road);
    // Lists the pads, reads the window's focus and subscribes to the source.
    QCoro::Task<> start();

    // Stores or replaces (in place) the owner's record; the first active
    // record in registration order takes the shoulder buttons.
    void registerTabNavigation(const void *owner, TabNavigationHandlers handlers);
    void unregisterTabNavigation(const void *owner);

    // While a platform text input has focus the pad is silent: its stream is
    // paused (not awaited) and what it held is forgotten.
    void setNativeTextInputFocused(bool focused);
    bool isNativeTextInputFocused() const { return m_nativeTextInputFocused; }

    void onWindowFocus();
    void onWindowBlur();
    bool isWindowFocused() const { return m_windowFocused; }

    KeyEventSimulatorController &simulator() { return m_simulator; }
    GamepadDuplicateInputGuard &duplicateGuard() { return m_guard; }
    GamepadSource &source() { return *m_source; }

    // The logical key a button stands for, 0 for none.
    static int syntheticKeyForButton(GamepadButton button);

private:
    void handleGamepadEvent(const GamepadEvent &event);
    void handleButton(GamepadButton button, bool pressed);
    void handleAxis(GamepadAxis axis, double value);
    void handleLeftStickY(double y);
    void handleLeftStickX(double x);
    void startDirectionRepeat(int arrowKey);
    void stopDirectionRepeat() { m_simulator.stopRepeat(); }
    void dispatchTabNavigation(bool previous);
    bool shouldSuppressButton(GamepadButton button);
    void reportNonPointerInput();
    void pauseSource(const QString &failureMessage);
    void resumeSource(const QString &failureMessage);

    std::unique_ptr<GamepadSource> m_source;
    GamepadDuplicateInputGuard m_guard;
    KeyEventSimulatorController m_simulator;
    QPointer<KeyRoad> m_road;
    QMetaObject::Connection m_subscription;
    QMetaObject::Connection m_errors;
    QMetaObject::Connection m_windowActive;
    std::vector<std::pair<const void *, TabNavigationHandlers>> m_tabNavigation;
    std::set<GamepadButton> m_pressedButtons;
    std::set<GamepadButton> m_suppressedButtons;
    bool m_upHeld = false;
    bool m_downHeld = false;
    bool m_leftHeld = false;
    bool m_rightHeld = false;
    bool m_windowFocused = true;
    bool m_nativeKeyHandlerRegistered = false;
    bool m_nativeTextInputFocused = false;
    LifeGuard m_life;
};

// On Apple TV the engine itself turns the d-pad, A and B into keys; never here.
bool isTvosEngineOwnedGamepadButton(GamepadButton button, bool appleTv);

} // namespace zorvan
