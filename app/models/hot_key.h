#pragma once

#include "app/utils/enum_names.h"

#include <vector>

namespace zorvan {

// A key on the keyboard by its USB HID usage, page included (0x0007xxxx for
// the keyboard page), independent of the layout.
struct PhysicalKey
{
    quint32 usbHidUsage = 0;

    friend bool operator==(const PhysicalKey &, const PhysicalKey &) = default;

    // Keys of the keyboard page that the defaults and the older stored forms name.
    static constexpr quint32 keyboardPage = 0x00070000;
    static constexpr PhysicalKey keyboard(quint32 usage) { return {keyboardPage | usage}; }
    static constexpr PhysicalKey letter(char c) { return keyboard(0x04 + quint32(c - 'a')); }
    static constexpr PhysicalKey digit(int d) { return keyboard(d == 0 ? 0x27 : 0x1e + quint32(d - 1)); }
    static constexpr PhysicalKey function(int n) { return keyboard(0x3a + quint32(n - 1)); }
    static constexpr PhysicalKey enter() { return keyboard(0x28); }
    static constexpr PhysicalKey escape() { return keyboard(0x29); }
    static constexpr PhysicalKey backspace() { return keyboard(0x2a); }
    static constexpr PhysicalKey tab() { return keyboard(0x2b); }
    static constexpr PhysicalKey space() { return keyboard(0x2c); }
    static constexpr PhysicalKey minus() { return keyboard(0x2d); }
    static constexpr PhysicalKey equal() { return keyboard(0x2e); }
    static constexpr PhysicalKey bracketLeft() { return keyboard(0x2f); }
    static constexpr PhysicalKey bracketRight() { return keyboard(0x30); }
    static constexpr PhysicalKey capsLock() { return keyboard(0x39); }
    static constexpr PhysicalKey home() { return keyboard(0x4a); }
    static constexpr PhysicalKey pageUp() { return keyboard(0x4b); }
    static constexpr PhysicalKey deleteKey() { return keyboard(0x4c); }
    static constexpr PhysicalKey end() { return keyboard(0x4d); }
    static constexpr PhysicalKey pageDown() { return keyboard(0x4e); }
    static constexpr PhysicalKey arrowRight() { return keyboard(0x4f); }
    static constexpr PhysicalKey arrowLeft() { return keyboard(0x50); }
    static constexpr PhysicalKey arrowDown() { return keyboard(0x51); }
    static constexpr PhysicalKey arrowUp() { return keyboard(0x52); }
};

// A modifier of a shortcut, stored by its name. Each has its physical keys
// (hotKeyModifierKeys): it is held while any of them is down.
enum class HotKeyModifier { alt, capsLock, control, fn, meta, shift };

template <>
struct EnumNames<HotKeyModifier>
{
    static constexpr std::string_view type = "HotKeyModifier";
    static constexpr std::array<std::string_view, 6> names = {"alt", "capsLock", "control", "fn", "meta", "shift"};
};

// A shortcut: one physical key and the modifiers held with it, in the order
// they were given. No modifiers is the empty list. Two shortcuts are the same
// shortcut when hotKeysEqual says so (the modifiers as a set); == compares
// the lists as they are.
struct HotKey
{
    PhysicalKey key;
    std::vector<HotKeyModifier> modifiers;

    friend bool operator==(const HotKey &, const HotKey &) = default;
};

} // namespace zorvan
