#pragma once

#include "app/keys/shortcut_action.h"
#include "app/models/hot_key.h"
#include "app/utils/json.h"

#include <QString>

#include <optional>
#include <vector>

namespace zorvan {

// The player's keyboard shortcuts as stored in "keyboard_hotkeys": action id
// to hot key, in order; an entry without a hot key is a disabled action.
class KeyboardHotkeys
{
public:
    struct Entry
    {
        QString actionId;
        std::optional<HotKey> hotKey;
        friend bool operator==(const Entry &, const Entry &) = default;
    };

    const std::vector<Entry> &entries() const { return m_entries; }
    bool contains(const QString &actionId) const { return find(actionId) != nullptr; }
    // The hot key of an action; none when the action is disabled or absent.
    std::optional<HotKey> hotKey(const QString &actionId) const;
    // Replaces the entry of `actionId` in place, or appends it.
    void set(const QString &actionId, std::optional<HotKey> hotKey);

    friend bool operator==(const KeyboardHotkeys &, const KeyboardHotkeys &) = default;

private:
    const Entry *find(const QString &actionId) const;
    std::vector<Entry> m_entries;
};

// The same key with the same set of modifiers (order and repeats aside).
bool hotKeysEqual(const HotKey &a, const HotKey &b);
// Both missing, or both present and equal.
bool hotKeysEqual(const std::optional<HotKey> &a, const std::optional<HotKey> &b);
// The same actions bound to equal hot keys, in any order.
bool hotkeyMapsEqual(const KeyboardHotkeys &a, const KeyboardHotkeys &b);

// Every action's default hot key, in the actions' declaration order.
KeyboardHotkeys defaultKeyboardHotkeys();

// {"key": 8 lower-case hex digits of the USB HID usage, "modifiers": [names]}.
Json serializeHotKey(const HotKey &hotKey);
// None when the object does not describe a hot key.
std::optional<HotKey> deserializeHotKey(const Json &object);
// The key an older stored description names ("...usbHidUsage: \"0x0007002c\"...",
// "Backspace", "F10", "Key A", ...), or none.
std::optional<PhysicalKey> findKeyByString(const QString &text);

// The stored JSON object: disabled actions as {"disabled": true}.
Json encodeKeyboardHotkeys(const KeyboardHotkeys &hotkeys);
// The defaults with the stored entries laid over them; entries that do not
// decode are skipped. Throws std::invalid_argument when `json` is not an object.
KeyboardHotkeys decodeKeyboardHotkeys(const Json &json);

} // namespace zorvan
