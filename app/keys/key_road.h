#pragma once

#include "app/keys/key_event.h"

#include <QObject>

#include <functional>

namespace zorvan {

// What the key sources below the interface (the gamepads, the remotes, the
// hot-key recorder) use of a window's key road. The road itself, built on Qt
// Quick, is `FocusManager` (app/focus/focus_manager.h), which implements this;
// tests may give a road of their own. A key target is the road's focus node
// (a QObject), held by the sources only to hand back.
class KeyRoad : public QObject
{
    Q_OBJECT

public:
    // Sees every real key event first and never consumes it.
    using HardwareKeyHook = std::function<void(const AppKeyEvent &)>;
    // Sees every real key event after the hooks; true consumes it.
    using HardwareKeyHandler = std::function<bool(const AppKeyEvent &)>;

    using QObject::QObject;

    virtual void addHardwareKeyHook(HardwareKeyHook hook) = 0;
    virtual int addHardwareKeyHandler(HardwareKeyHandler handler) = 0;
    virtual void removeHardwareKeyHandler(int id) = 0;

    // The primary focus, the target of a synthetic key; none without focus.
    virtual QObject *keyTarget() const = 0;
    // Whether the target is still in the window's item tree (a target whose
    // item was removed no longer takes keys).
    virtual bool isKeyTargetAttached(const QObject *target) const = 0;
    // Sends a synthetic key to the target: the whole road when it is still the
    // primary focus, else only the target and its ancestors.
    virtual void deliverKey(QObject *target, const AppKeyEvent &event) = 0;
    // Runs `work` after the window's next frame, asking for one.
    virtual void afterNextFrame(std::function<void()> work) = 0;
    // Asks for a frame, so after-frame work runs even when nothing else draws.
    virtual void requestFrame() = 0;

    // A key from a device other than the pointer arrived: keyboard mode.
    virtual void reportNonPointerInput() = 0;
    // Swallows the rest of the current Select press (its repeats and key-up).
    virtual void suppressSelectUntilKeyUp() = 0;
    virtual bool isWindowActive() const = 0;

Q_SIGNALS:
    void windowActiveChanged();
};

} // namespace zorvan
