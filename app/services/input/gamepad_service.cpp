/*
 * Turns gamepad events from the source into simulated key events, and drops those that repeat a
 * key the platform has just delivered itself. Buttons and left stick values come in through
 * handleGamepadEvent, pass the focus check and, for buttons, the duplicate guard, and leave
 * through the key simulator or a tab handler. Presses are remembered until their release, so each
 * release is treated the way its press was. Window blur and native text input both drop that
 * memory and pause the source. attachWindow should come before start, which reads the focus of the
 * attached window.
 */
#include "app/services/input/gamepad_service.h"

#include "app/keys/key_classification.h"
#include "app/services/services_log.h"
#include "app/utils/async/task_helpers.h"
#include "app/utils/logging/app_logger.h"

#include <QQuickWindow>

#include <cmath>

namespace zorvan {

namespace {

// Compared strictly, so a stick at exactly 0.5 or -0.5 still counts as centred.
constexpr double stickThreshold = 0.5;

// Each synthetic key with the native keys that mean the same.
const QHash<int, QList<int>> &nativeAliasesBySyntheticKey()
{
    // The keys of this table are the values syntheticKeyForButton returns. One action can arrive
    // natively under several names: B, for example, is matched by Escape as well as by a Back key.
    static const QHash<int, QList<int>> aliases{
            {Qt::Key_Up, {Qt::Key_Up}},
            {Qt::Key_Down, {Qt::Key_Down}},
            {Qt::Key_Left, {Qt::Key_Left}},
            {Qt::Key_Right, {Qt::Key_Right}},
            // Qt names the carriage return Key_Return; numeric-keypad Enter is Key_Enter.
            {Qt::Key_Return, {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Select, AppKeys::gamepadA}},
            {AppKeys::gamepadB, {Qt::Key_Escape, AppKeys::goBack, Qt::Key_Back, AppKeys::gamepadB}},
            {AppKeys::gamepadX, {AppKeys::gamepadX, Qt::Key_Menu}},
    };
    return aliases;
}

const QSet<int> &trackedNativeKeys()
{
    static const QSet<int> keys = [] {
        // The union of all alias lists, built once on first use. A native key outside it can never
        // match a synthetic one, so the guard does not record it.
        QSet<int> all;
        for (const QList<int> &set : nativeAliasesBySyntheticKey())
            for (int key : set)
                all.insert(key);
        return all;
    }();
    return keys;
}

KeyEventSimulatorController::PhysicalKeyTable gamepadPhysicalKeyByLogicalKey()
{
    KeyEventSimulatorController::PhysicalKeyTable table;
    for (int key : {int(Qt::Key_Up), int(Qt::Key_Down), int(Qt::Key_Left), int(Qt::Key_Right), int(Qt::Key_Return),
                    int(Qt::Key_Escape), AppKeys::gamepadA, AppKeys::gamepadB, AppKeys::gamepadX})
        table.insert(key, physicalKeyOf(key));
    return table;
}

QString platformName()
{
#if defined(Q_OS_WIN)
    return QStringLiteral("windows");
#elif defined(Q_OS_MACOS)
    return QStringLiteral("macos");
#else
    return QStringLiteral("linux");
#endif
}

} // namespace

bool isTvosEngineOwnedGamepadButton(GamepadButton button, bool appleTv)
{
    if (!appleTv)
        return false;
    switch (button) {
    case GamepadButton::dpadUp:
    case GamepadButton::dpadDown:
    case GamepadButton::dpadLeft:
    case GamepadButton::dpadRight:
    case GamepadButton::a:
    case GamepadButton::b:
        return true;
    default:
        return false;
    }
}

GamepadDuplicateInputGuard::GamepadDuplicateInputGuard(std::function<bool()> enabled, Clock &clock)
    : m_enabled(std::move(enabled)), m_clock(clock)
{}

// Runs for every real key event of the window. Key-ups stamp the time too, so the suppression
// window starts again at the release: a key held for a second still blocks its synthetic twin
// shortly afterwards.
bool GamepadDuplicateInputGuard::handleNativeKeyEvent(const AppKeyEvent &event)
{
    if (!isEnabled() || !trackedNativeKeys().contains(event.logicalKey))
        return false;
    const qint64 now = m_clock.steadyMs();
    m_lastNativeTime.insert(event.logicalKey, now);
    if (event.isUp())
        m_heldNativeKeys.remove(event.logicalKey);
    else
        m_heldNativeKeys.insert(event.logicalKey);
    prune(now);
    return false;
}

bool GamepadDuplicateInputGuard::shouldSuppressSyntheticKey(int key)
{
    if (!isEnabled())
        return false;
    const qint64 now = m_clock.steadyMs();
    prune(now);
    const auto found = nativeAliasesBySyntheticKey().constFind(key);
    // A key without a table entry has only itself as an alias.
    const QList<int> aliases = found != nativeAliasesBySyntheticKey().cend() ? *found : QList<int>{key};
    for (int alias : aliases) {
        // A held key suppresses however long ago it went down, because pruning touches only the
        // timestamps.
        if (m_heldNativeKeys.contains(alias))
            return true;
        const auto time = m_lastNativeTime.constFind(alias);
        // The limit is inclusive. With windowMs at 120, a native Enter released at 1000 ms
        // suppresses a synthetic Return at 1120 ms but not at 1121 ms.
        if (time != m_lastNativeTime.cend() && now - *time <= windowMs)
            return true;
    }
    return false;
}

void GamepadDuplicateInputGuard::clear()
{
    m_lastNativeTime.clear();
    m_heldNativeKeys.clear();
}

void GamepadDuplicateInputGuard::prune(qint64 now)
{
    for (auto it = m_lastNativeTime.begin(); it != m_lastNativeTime.end();) {
        if (now - *it > windowMs)
            it = m_lastNativeTime.erase(it);
        else
            ++it;
    }
}

// The empty predicate leaves the guard on at all times. Guard and simulator share one clock, so a
// single substitute clock drives both.
GamepadService::GamepadService(std::unique_ptr<GamepadSource> source, Clock &clock)
    : m_source(std::move(source)),
      m_guard({}, clock),
      m_simulator(KeyDevice::gamepad, gamepadPhysicalKeyByLogicalKey(), clock)
{}

GamepadService::~GamepadService()
{
    // The members, the source among them, are destroyed before QObject's own destructor drops
    // connections. Cutting them here keeps a late signal from reaching a half-destroyed service.
    disconnect(m_subscription);
    disconnect(m_errors);
    disconnect(m_windowActive);
}

// 0 means the button has no key; shouldSuppressButton relies on that to let the shoulder buttons
// past the guard.
int GamepadService::syntheticKeyForButton(GamepadButton button)
{
    switch (button) {
    case GamepadButton::dpadUp:
        return Qt::Key_Up;
    case GamepadButton::dpadDown:
        return Qt::Key_Down;
    case GamepadButton::dpadLeft:
        return Qt::Key_Left;
    case GamepadButton::dpadRight:
        return Qt::Key_Right;
    case GamepadButton::a:
        return Qt::Key_Return;
    case GamepadButton::b:
        return AppKeys::gamepadB;
    case GamepadButton::x:
        return AppKeys::gamepadX;
    default:
        return 0;
    }
}

void GamepadService::attachWindow(KeyRoad &road)
{
    m_road = &road;
    m_simulator.attach(&road);
    // Drops the connection to an earlier window, so that only the latest one drives focus and
    // blur.
    disconnect(m_windowActive);
    m_windowActive = connect(&road, &KeyRoad::windowActiveChanged, this, [this] {
        if (m_road && m_road->isWindowActive())
            onWindowFocus();
        else
            onWindowBlur();
    });
    // Every real key event passes the duplicate guard, which never consumes it.
    if (!m_nativeKeyHandlerRegistered) {
        m_nativeKeyHandlerRegistered = true;
        road.addHardwareKeyHook([this](const AppKeyEvent &event) { m_guard.handleNativeKeyEvent(event); });
    }
}

QCoro::Task<> GamepadService::start()
{
    const auto log = appLogger(lcGamepad());
    log.info(QStringLiteral("GamepadService: Starting on ") + platformName());
    // Listing serves the log only. If it fails, the error is logged and the service still
    // subscribes below.
    try {
        const std::vector<GamepadInfo> pads = co_await m_life.guard(m_source->listGamepads());
        log.info(QStringLiteral("GamepadService: Found %1 gamepad(s)").arg(pads.size()));
        for (const GamepadInfo &pad : pads)
            log.info(QStringLiteral("  - %1 (id: %2)").arg(pad.name).arg(pad.id));
    } catch (...) {
        log.error(QStringLiteral("GamepadService: Error listing gamepads"), errorText(std::current_exception()));
    }
    // Read after the await, since the focus may have changed while the pads were being listed.
    if (m_road)
        m_windowFocused = m_road->isWindowActive();
    // Makes a repeated start harmless: without it each event would be handled twice.
    disconnect(m_subscription);
    disconnect(m_errors);
    m_subscription = connect(m_source.get(), &GamepadSource::gamepadEvent, this, &GamepadService::handleGamepadEvent);
    m_errors = connect(m_source.get(), &GamepadSource::streamError, this, [](const QString &message) {
        appLogger(lcGamepad()).error(QStringLiteral("GamepadService: Stream error"), message);
    });
    log.info(QStringLiteral("GamepadService: Listening for gamepad events"));
}

void GamepadService::registerTabNavigation(const void *owner, TabNavigationHandlers handlers)
{
    // Replacing in place keeps the owner's position, which matters because dispatchTabNavigation
    // takes the first active record.
    for (auto &entry : m_tabNavigation) {
        if (entry.first == owner) {
            entry.second = std::move(handlers);
            return;
        }
    }
    m_tabNavigation.emplace_back(owner, std::move(handlers));
}

void GamepadService::unregisterTabNavigation(const void *owner)
{
    std::erase_if(m_tabNavigation, [owner](const auto &entry) { return entry.first == owner; });
}

void GamepadService::handleGamepadEvent(const GamepadEvent &event)
{
    switch (event.kind) {
    case GamepadEvent::Kind::connection:
        appLogger(lcGamepad())
                .info(QStringLiteral("GamepadService: Gamepad %1: %2")
                              .arg(event.connected ? QStringLiteral("connected") : QStringLiteral("disconnected"),
                                   event.gamepad.name));
        return;
    case GamepadEvent::Kind::button:
        handleButton(event.button, event.pressed);
        return;
    case GamepadEvent::Kind::axis:
        handleAxis(event.axis, event.value);
        return;
    }
}

void GamepadService::reportNonPointerInput()
{
    if (m_road)
        m_road->reportNonPointerInput();
}

bool GamepadService::shouldSuppressButton(GamepadButton button)
{
    // Asks about the key the button would produce, so A is checked against Return and its aliases.
    const int key = syntheticKeyForButton(button);
    return key != 0 && m_guard.shouldSuppressSyntheticKey(key);
}

void GamepadService::handleButton(GamepadButton button, bool pressed)
{
    if (!m_windowFocused)
        return;
    if (isTvosEngineOwnedGamepadButton(button, false))
        return;
    if (pressed)
        reportNonPointerInput();
    if (m_road)
        m_road->requestFrame();

    // The set filters out repeated press reports, so a button acts once until it is released. It
    // is filled before the guard is asked, so that the release of a suppressed press is recognised
    // as well.
    if (pressed && !m_pressedButtons.contains(button)) {
        m_pressedButtons.insert(button);
        if (shouldSuppressButton(button)) {
            m_suppressedButtons.insert(button);
            return;
        }
        switch (button) {
        case GamepadButton::a:
            m_simulator.simulateKeyDown(Qt::Key_Return);
            break;
        // B sends its whole press here, which is why the release switch below has no case for it.
        case GamepadButton::b:
            m_simulator.simulateKeyPress(AppKeys::gamepadB);
            break;
        case GamepadButton::x:
            m_simulator.simulateKeyDown(AppKeys::gamepadX);
            break;
        case GamepadButton::leftShoulder:
            dispatchTabNavigation(true);
            break;
        case GamepadButton::rightShoulder:
            dispatchTabNavigation(false);
            break;
        case GamepadButton::dpadUp:
        case GamepadButton::dpadDown:
        case GamepadButton::dpadLeft:
        case GamepadButton::dpadRight:
            startDirectionRepeat(syntheticKeyForButton(button));
            break;
        default:
            break;
        }
        return;
    }
    if (!pressed && m_pressedButtons.contains(button)) {
        m_pressedButtons.erase(button);
        // The press sent no key-down, so the release must not send a key-up. Example: A pressed
        // while a native Enter is held enters both sets; its release leaves both and simulates
        // nothing.
        if (m_suppressedButtons.erase(button) > 0)
            return;
        switch (button) {
        case GamepadButton::a:
            m_simulator.simulateKeyUp(Qt::Key_Return);
            break;
        case GamepadButton::x:
            m_simulator.simulateKeyUp(AppKeys::gamepadX);
            break;
        case GamepadButton::dpadUp:
        case GamepadButton::dpadDown:
        case GamepadButton::dpadLeft:
        case GamepadButton::dpadRight:
            stopDirectionRepeat();
            break;
        default:
            break;
        }
    }
}

void GamepadService::dispatchTabNavigation(bool previous)
{
    // A copy: a callback may register or unregister screens.
    const auto records = m_tabNavigation;
    for (const auto &[owner, handlers] : records) {
        // The first active record ends the search even if it has no handler for this direction;
        // the press then does nothing rather than reaching a later record.
        if (handlers.isActive && handlers.isActive()) {
            if (previous && handlers.previous)
                handlers.previous();
            else if (!previous && handlers.next)
                handlers.next();
            return;
        }
    }
}

void GamepadService::handleAxis(GamepadAxis axis, double value)
{
    if (!m_windowFocused)
        return;
    // Checked for every axis, so the right stick counts as non-pointer input although it produces
    // no keys.
    if (std::abs(value) > stickThreshold)
        reportNonPointerInput();
    if (axis == GamepadAxis::leftStickX)
        handleLeftStickX(value);
    else if (axis == GamepadAxis::leftStickY)
        handleLeftStickY(value);
}

// Turns a stream of values into single start and stop calls. Example: 0.7 starts Down, 0.9 changes
// nothing, -0.6 switches straight to Up, and -0.3 stops the repeat.
void GamepadService::handleLeftStickY(double y)
{
    if (y > stickThreshold && !m_downHeld) {
        m_downHeld = true;
        m_upHeld = false;
        startDirectionRepeat(Qt::Key_Down);
    } else if (y < -stickThreshold && !m_upHeld) {
        m_upHeld = true;
        m_downHeld = false;
        startDirectionRepeat(Qt::Key_Up);
    } else if (std::abs(y) > stickThreshold) {
        // Still pushed the same way.
    } else {
        // Both axes and the d-pad share one repeat. Without this check, a centred Y reporting 0.02
        // would cut off a repeat started by X.
        if (m_upHeld || m_downHeld)
            stopDirectionRepeat();
        m_upHeld = false;
        m_downHeld = false;
    }
}

// The same state machine as for Y, with its own pair of flags; negative values are Left.
void GamepadService::handleLeftStickX(double x)
{
    if (x < -stickThreshold && !m_leftHeld) {
        m_leftHeld = true;
        m_rightHeld = false;
        startDirectionRepeat(Qt::Key_Left);
    } else if (x > stickThreshold && !m_rightHeld) {
        m_rightHeld = true;
        m_leftHeld = false;
        startDirectionRepeat(Qt::Key_Right);
    } else if (std::abs(x) > stickThreshold) {
        // Still pushed the same way.
    } else {
        if (m_leftHeld || m_rightHeld)
            stopDirectionRepeat();
        m_leftHeld = false;
        m_rightHeld = false;
    }
}

void GamepadService::startDirectionRepeat(int arrowKey)
{
    // Only one direction repeats at a time, and the newest one wins.
    stopDirectionRepeat();
    m_simulator.startKeyRepeat(arrowKey);
}

void GamepadService::pauseSource(const QString &failureMessage)
{
    // Not awaited, so the caller goes on at once and a failure shows up only in the log.
    runDetached(m_source->pause(), failureMessage, LogLevel::error);
}

void GamepadService::resumeSource(const QString &failureMessage)
{
    runDetached(m_source->resume(), failureMessage, LogLevel::error);
}

void GamepadService::onWindowFocus()
{
    m_windowFocused = true;
    // A key recorded as held may have been released while another window had the focus. Its key-up
    // never came here, and the stale entry would go on suppressing the pad.
    m_guard.clear();
    resumeSource(QStringLiteral("GamepadService: Failed to resume after window focus"));
}

void GamepadService::onWindowBlur()
{
    m_windowFocused = false;
    stopDirectionRepeat();
    // A and X are the buttons sent as separate key-down and key-up, so they need a key-up now; the
    // pad's own release will be ignored while the window is unfocused. This has to be collected
    // before the pressed set is cleared.
    QList<int> held;
    if (m_pressedButtons.contains(GamepadButton::a))
        held.append(Qt::Key_Return);
    if (m_pressedButtons.contains(GamepadButton::x))
        held.append(AppKeys::gamepadX);
    if (!held.isEmpty())
        m_simulator.releaseKeys(held);
    // With the sets empty, a button let go after the window regains focus is an unknown release
    // and sends nothing.
    m_pressedButtons.clear();
    m_suppressedButtons.clear();
    m_guard.clear();
    m_upHeld = m_downHeld = m_leftHeld = m_rightHeld = false;
    pauseSource(QStringLiteral("GamepadService: Failed to pause after window blur"));
}

void GamepadService::setNativeTextInputFocused(bool focused)
{
    // Only a real change goes on, so repeated calls with the same value do not pause or resume the
    // source again.
    if (focused == m_nativeTextInputFocused)
        return;
    m_nativeTextInputFocused = focused;
    if (focused) {
        stopDirectionRepeat();
        m_pressedButtons.clear();
        m_suppressedButtons.clear();
        // Unlike the blur path, this sends no key-ups for A or X through releaseKeys.
        m_simulator.clearKeyDownTargets();
        m_guard.clear();
        pauseSource(QStringLiteral("GamepadService: Failed to pause for native text input"));
    } else {
        resumeSource(QStringLiteral("GamepadService: Failed to resume for native text input"));
    }
}

} // namespace zorvan
