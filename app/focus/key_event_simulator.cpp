/*
 * Turns simulated presses into synthetic key events and delivers them to the focus tree after the
 * next frame. The simulate calls queue work through afterFrame, which looks up the primary focus
 * when it runs, so focus changes made before then count. A separate key-down records its target
 * per key, and the matching key-up goes back to that node even if focus has moved. Without a
 * manager, requests are dropped.
 */
#include "app/focus/key_event_simulator.h"

#include "app/focus/focus_manager.h"
#include "app/focus/focus_node.h"
#include "app/focus/frame_scheduler.h"

#include <QQuickItem>

namespace zorvan {

namespace {

// The usage fills the low 16 bits: 0x52 becomes 0x00070052.
constexpr quint32 keyboardUsage(quint32 usage)
{
    return (0x07u << 16) | usage;
}

constexpr quint32 gamepadButtonUsage(quint32 button)
{
    return (0x09u << 16) | button;
}

// In the window's item tree still (a node whose item was removed no longer
// takes key events).
bool isAttached(const FocusNode *node)
{
    return node && node->item() && node->item()->window();
}

} // namespace

quint32 physicalKeyOf(int logicalKey)
{
    switch (logicalKey) {
    case Qt::Key_Up:
        return keyboardUsage(0x52);
    case Qt::Key_Down:
        return keyboardUsage(0x51);
    case Qt::Key_Left:
        return keyboardUsage(0x50);
    case Qt::Key_Right:
        return keyboardUsage(0x4F);
    case Qt::Key_Return:
        return keyboardUsage(0x28);
    case Qt::Key_Select:
        return keyboardUsage(0x77);
    case Qt::Key_Escape:
        return keyboardUsage(0x29);
    case Qt::Key_Space:
        return keyboardUsage(0x2C);
    case Qt::Key_Menu:
        return keyboardUsage(0x65);
    case Qt::Key_VolumeUp:
        return keyboardUsage(0x80);
    case Qt::Key_VolumeDown:
        return keyboardUsage(0x81);
    case Qt::Key_VolumeMute:
        return keyboardUsage(0x7F);
    case Qt::Key_F:
        return keyboardUsage(0x09);
    case AppKeys::gamepadA:
        return gamepadButtonUsage(1);
    case AppKeys::gamepadB:
        return gamepadButtonUsage(2);
    case AppKeys::gamepadX:
        return gamepadButtonUsage(3);
    // An unlisted key shares the value of Return, so the physical key alone cannot tell the two
    // apart.
    default:
        return keyboardUsage(0x28);
    }
}

void scheduleFrameIfIdle(FrameScheduler &frames)
{
    frames.scheduleFrame();
}

KeyEventSimulatorController::KeyEventSimulatorController(KeyDevice device, PhysicalKeyTable physicalKeys, Clock &clock)
    : m_device(device), m_physicalKeys(std::move(physicalKeys)), m_repeat(clock)
{}

KeyEventSimulatorController::~KeyEventSimulatorController() = default;

void KeyEventSimulatorController::attach(FocusManager *manager)
{
    m_manager = manager;
}

FocusManager *KeyEventSimulatorController::manager() const
{
    return m_manager;
}

quint32 KeyEventSimulatorController::physicalKeyFor(int key) const
{
    // The controller's own table wins over the general mapping.
    const auto found = m_physicalKeys.constFind(key);
    return found != m_physicalKeys.cend() ? *found : physicalKeyOf(key);
}

AppKeyEvent KeyEventSimulatorController::buildEvent(int key, KeyEventKind kind) const
{
    AppKeyEvent event;
    event.kind = kind;
    event.logicalKey = key;
    event.physicalKey = physicalKeyFor(key);
    event.device = m_device;
    event.synthetic = true;
    return event;
}

FrameScheduler *KeyEventSimulatorController::frames() const
{
    return m_manager ? &m_manager->frames() : nullptr;
}

void KeyEventSimulatorController::afterFrame(std::function<void()> work)
{
    FrameScheduler *scheduler = frames();
    if (!scheduler)
        return;
    scheduleFrameIfIdle(*scheduler);
    // The work captures the controller, so the token makes it a no-op if the controller is gone
    // before the frame is drawn.
    const LifeGuard::Token life = m_life.token();
    scheduler->addPostFrameCallback([life, work = std::move(work)] {
        if (life.alive())
            work();
    });
}

void KeyEventSimulatorController::deliverTo(FocusNode *node, const AppKeyEvent &event)
{
    if (!m_manager)
        return;
    // A node that still has primary focus goes through the manager's dispatch; the walk below
    // bypasses it.
    if (node == m_manager->primaryFocus()) {
        m_manager->dispatchKey(event);
        return;
    }
    // Focus has moved on since the key-down: only the node that saw it and
    // its ancestors hear the key-up.
    for (FocusNode *n = node; n; n = n->parentNode()) {
        if (n->handleKey(event) == KeyResult::handled)
            return;
    }
}

void KeyEventSimulatorController::simulateKeyPress(int key)
{
    afterFrame([this, key] {
        // A guarded pointer, because handling the key-down may delete the node.
        QPointer<FocusNode> node = m_manager ? m_manager->primaryFocus() : nullptr;
        if (!node)
            return;
        deliverTo(node, buildEvent(key, KeyEventKind::down));
        // If the key-down moved focus elsewhere, the key-up still goes to the first node. If that
        // node was deleted or its item left the window, the key-up is dropped.
        if (isAttached(node))
            deliverTo(node, buildEvent(key, KeyEventKind::up));
    });
}

void KeyEventSimulatorController::simulateKeyDown(int key)
{
    afterFrame([this, key] {
        FocusNode *node = m_manager ? m_manager->primaryFocus() : nullptr;
        if (!node)
            return;
        // Recorded before delivery, while the node is known to exist; its handler may delete it.
        m_keyDownTargets.insert(key, node);
        deliverTo(node, buildEvent(key, KeyEventKind::down));
    });
}

void KeyEventSimulatorController::simulateKeyUp(int key)
{
    afterFrame([this, key] { dispatchKeyUp(key); });
}

void KeyEventSimulatorController::dispatchKeyUp(int key)
{
    // Read before take removes the entry. It separates a target that has since vanished, whose
    // key-up is dropped, from a key with no recorded key-down, whose key-up goes to the current
    // focus.
    const bool hadTarget = m_keyDownTargets.contains(key);
    const QPointer<FocusNode> target = m_keyDownTargets.take(key);
    if (hadTarget) {
        if (isAttached(target))
            deliverTo(target, buildEvent(key, KeyEventKind::up));
        return;
    }
    if (FocusNode *node = m_manager ? m_manager->primaryFocus() : nullptr)
        deliverTo(node, buildEvent(key, KeyEventKind::up));
}

// Releases the keys in list order within one callback, so an earlier key-up may move focus before
// a later one is delivered.
void KeyEventSimulatorController::releaseKeys(const QList<int> &keys)
{
    afterFrame([this, keys] {
        for (int key : keys)
            dispatchKeyUp(key);
        // Also forgets held keys that are not in the list; a later key-up for one of them goes to
        // whatever has focus then.
        m_keyDownTargets.clear();
    });
}

void KeyEventSimulatorController::startKeyRepeat(int key)
{
    // One timer serves all keys, so starting a key ends the repeat of another.
    m_repeat.stop();
    simulateKeyPress(key);
    // Each tick queues a full press, key-down and key-up, rather than a repeat event. The first
    // timer run then replaces itself with the steady interval.
    m_repeat.start(repeatDelayMs, [this, key] {
        simulateKeyPress(key);
        m_repeat.start(
                repeatIntervalMs, [this, key] { simulateKeyPress(key); }, true);
    });
}

} // namespace zorvan
