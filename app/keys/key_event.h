#pragma once

#include <QString>
#include <Qt>

namespace zorvan {

// The three kinds of key event every handler sees. A held key gives one down,
// repeats, then one up.
enum class KeyEventKind { down, repeat, up };

// Where a key event came from. Real keys report the keyboard; the gamepad's key
// simulator reports the gamepad and the other remote inputs the directional pad.
enum class KeyDevice { keyboard, dpad, gamepad, other };

// Logical keys Qt has no code for. They lie above Qt's own key range, so they
// never meet a Qt::Key value.
namespace AppKeys {
inline constexpr int gamepadA = 0x0210'0001;
inline constexpr int gamepadB = 0x0210'0002;
inline constexpr int gamepadX = 0x0210'0003;
inline constexpr int goBack = 0x0210'0010;
} // namespace AppKeys

// One key event on the key road. `logicalKey` is a Qt::Key or one of AppKeys;
// `physicalKey` is the USB HID usage ((page << 16) | usage) of the key that was
// pressed, 0 when unknown (synthetic events, platforms without scan codes).
struct AppKeyEvent
{
    KeyEventKind kind = KeyEventKind::down;
    int logicalKey = 0;
    quint32 physicalKey = 0;
    KeyDevice device = KeyDevice::keyboard;
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
    QString text;
    // Made by a key simulator rather than a device: it skips the hardware hooks.
    bool synthetic = false;

    bool isDown() const { return kind == KeyEventKind::down; }
    bool isRepeat() const { return kind == KeyEventKind::repeat; }
    bool isUp() const { return kind == KeyEventKind::up; }
};

// A handler's answer: handled stops the event, ignored offers it further on.
enum class KeyResult { handled, ignored };

// The USB HID usage of a key from the Linux evdev code it was reported with;
// 0 for codes without one.
quint32 hidUsageFromEvdev(quint32 evdevCode);
// The same from a window system's native scan code (X11 and Wayland key codes
// are the evdev code plus 8); 0 when the code is not such a key code.
quint32 hidUsageFromNativeScanCode(quint32 scanCode);

} // namespace zorvan
