#pragma once

#include "app/keys/key_event.h"
#include "app/keys/key_road.h"
#include "app/utils/async/life_guard.h"
#include "app/utils/clock.h"

#include <QHash>
#include <QList>
#include <QPointer>

#include <functional>

namespace zorvan {

// Builds synthetic key events and sends them, after the next frame, down the
// one key road of a window (KeyRoad::deliverKey), as if the primary focus had
// received them from a device. The gamepad service owns one with the
// gamepad's device kind; the remotes share one with the directional pad's.
class KeyEventSimulatorController
{
public:
    using PhysicalKeyTable = QHash<int, quint32>;
    static constexpr qint64 repeatDelayMs = 400;
    static constexpr qint64 repeatIntervalMs = 80;

    explicit KeyEventSimulatorController(KeyDevice device, PhysicalKeyTable physicalKeys = {},
                                         Clock &clock = appClock());
    ~KeyEventSimulatorController();
    KeyEventSimulatorController(const KeyEventSimulatorController &) = delete;
    KeyEventSimulatorController &operator=(const KeyEventSimulatorController &) = delete;

    // The window whose key road receives the events; none drops them.
    void attach(KeyRoad *road);
    KeyRoad *road() const { return m_road; }

    // A key-down followed at once by a key-up, both to the same node.
    void simulateKeyPress(int key);
    // The halves of a held key: the key-up goes to the node that saw the
    // key-down while that node is still in the window, even when focus moved.
    void simulateKeyDown(int key);
    void simulateKeyUp(int key);
    // One press now, then one every 80 ms after a first wait of 400 ms.
    void startKeyRepeat(int key);
    void stopRepeat() { m_repeat.stop(); }
    bool isRepeating() const { return m_repeat.isActive(); }
    // After the next frame, a key-up for each key (to its key-down target, else
    // to the primary focus); then every key-down target is forgotten.
    void releaseKeys(const QList<int> &keys);
    void clearKeyDownTargets() { m_keyDownTargets.clear(); }

    // The physical key written into an event of `key`: the controller's table,
    // else the key's own (see physicalKeyOf).
    quint32 physicalKeyFor(int key) const;

private:
    AppKeyEvent buildEvent(int key, KeyEventKind kind) const;
    void afterFrame(std::function<void()> work);
    void dispatchKeyUp(int key);
    void deliverTo(QObject *target, const AppKeyEvent &event);
    bool isAttached(const QObject *target) const;

    KeyDevice m_device;
    PhysicalKeyTable m_physicalKeys;
    QPointer<KeyRoad> m_road;
    QHash<int, QPointer<QObject>> m_keyDownTargets;
    ClockTimer m_repeat;
    LifeGuard m_life;
};

// The USB HID usage of the keys a simulator sends by name (arrows, Enter,
// Select, Escape, Space, Context Menu, the volume keys, F, gamepad A, B and X);
// physical Enter for every other key.
quint32 physicalKeyOf(int logicalKey);

} // namespace zorvan
