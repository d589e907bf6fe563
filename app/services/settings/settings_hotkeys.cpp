/*
 * Holds the player's shortcuts as an ordered list of action ids with optional keys, and turns that
 * list into stored JSON and back. Decoding starts from the full set of defaults and lays the
 * stored entries over it, so an action the JSON leaves out keeps its default key. A stored key is
 * read as a hexadecimal USB HID usage first, and other text goes to a search for known key names.
 * The comparison functions ignore the order of modifiers and of entries.
 */
#include "app/services/settings/settings_hotkeys.h"

#include <algorithm>

#include "app/utils/errors.h"

#include <QRegularExpression>

namespace zorvan {

namespace {

// Parses text made only of hexadecimal digits; none for anything else.
std::optional<quint32> parseHex(const QString &text)
{
    // Eight hex digits fill a quint32 exactly, so the cap on length is what keeps the sum below
    // from overflowing.
    if (text.isEmpty() || text.size() > 8)
        return std::nullopt;
    quint32 value = 0;
    for (QChar c : text) {
        const char16_t u = c.unicode();
        int digit = -1;
        if (u >= u'0' && u <= u'9')
            digit = u - u'0';
        else if (u >= u'a' && u <= u'f')
            digit = u - u'a' + 10;
        else if (u >= u'A' && u <= u'F')
            digit = u - u'A' + 10;
        if (digit < 0)
            return std::nullopt;
        // For "2c" the value goes from 0 to 2, then to 2 * 16 + 12 = 44.
        value = value * 16 + quint32(digit);
    }
    return value;
}

struct NamedKey
{
    const char *name;
    PhysicalKey key;
};

// Orders a table so that a name is tried only after every longer name of the
// same table that contains it ("backspace" before "space", "f10" before "f1").
std::vector<NamedKey> containmentOrdered(std::vector<NamedKey> table)
{
    std::vector<NamedKey> ordered;
    std::vector<bool> placed(table.size(), false);
    for (size_t i = 0; i < table.size(); ++i) {
        if (placed[i])
            continue;
        const std::string_view name = table[i].name;
        for (size_t j = 0; j < table.size(); ++j) {
            const std::string_view other = table[j].name;
            // When "f1" comes up, "f10", "f11" and "f12" are pushed ahead of it. The `placed`
            // flags keep them from being added again when their own turn comes.
            if (!placed[j] && j != i && other.size() > name.size() && other.find(name) != std::string_view::npos) {
                ordered.push_back(table[j]);
                placed[j] = true;
            }
        }
        ordered.push_back(table[i]);
        placed[i] = true;
    }
    return ordered;
}

// The names are lower case because findKeyByString() searches lower-cased text. Containment is
// ordered within each table only; between tables the order below decides, so named keys are tried
// before function keys, digits and letters.
const std::vector<std::vector<NamedKey>> &keyNameTables()
{
    static const std::vector<std::vector<NamedKey>> tables = [] {
        using K = PhysicalKey;
        std::vector<NamedKey> named = {
                {"space", K::space()},
                {"backspace", K::backspace()},
                {"delete", K::deleteKey()},
                {"enter", K::enter()},
                {"escape", K::escape()},
                {"tab", K::tab()},
                {"capslock", K::capsLock()},
                {"arrowleft", K::arrowLeft()},
                {"arrowup", K::arrowUp()},
                {"arrowright", K::arrowRight()},
                {"arrowdown", K::arrowDown()},
                {"home", K::home()},
                {"end", K::end()},
                {"pageup", K::pageUp()},
                {"pagedown", K::pageDown()},
                {"equal", K::equal()},
                {"minus", K::minus()},
        };
        static const char *const functionNames[] = {"f1", "f2", "f3", "f4",  "f5",  "f6",
                                                    "f7", "f8", "f9", "f10", "f11", "f12"};
        static const char *const digitNames[] = {"digit0", "digit1", "digit2", "digit3", "digit4",
                                                 "digit5", "digit6", "digit7", "digit8", "digit9"};
        static const char *const letterNames[] = {
                "keya", "keyb", "keyc", "keyd", "keye", "keyf", "keyg", "keyh", "keyi", "keyj", "keyk", "keyl", "keym",
                "keyn", "keyo", "keyp", "keyq", "keyr", "keys", "keyt", "keyu", "keyv", "keyw", "keyx", "keyy", "keyz"};
        std::vector<NamedKey> functions, digits, letters;
        for (int i = 0; i < 12; ++i)
            functions.push_back({functionNames[i], K::function(i + 1)});
        for (int i = 0; i < 10; ++i)
            digits.push_back({digitNames[i], K::digit(i)});
        for (int i = 0; i < 26; ++i)
            letters.push_back({letterNames[i], K::letter(char('a' + i))});
        return std::vector<std::vector<NamedKey>>{
                containmentOrdered(std::move(named)), containmentOrdered(std::move(functions)),
                containmentOrdered(std::move(digits)), containmentOrdered(std::move(letters))};
    }();
    return tables;
}

} // namespace

// A disabled action and an absent one both give none here; contains() tells them apart.
std::optional<HotKey> KeyboardHotkeys::hotKey(const QString &actionId) const
{
    const Entry *entry = find(actionId);
    return entry ? entry->hotKey : std::nullopt;
}

// Passing no hot key keeps the entry and marks the action disabled. Replacing in place keeps each
// action id in the list at most once, which hotkeyMapsEqual() relies on.
void KeyboardHotkeys::set(const QString &actionId, std::optional<HotKey> hotKey)
{
    for (auto &entry : m_entries) {
        if (entry.actionId == actionId) {
            entry.hotKey = std::move(hotKey);
            return;
        }
    }
    m_entries.push_back({actionId, std::move(hotKey)});
}

// The pointer leads into `m_entries`, so a later set() that appends can invalidate it.
const KeyboardHotkeys::Entry *KeyboardHotkeys::find(const QString &actionId) const
{
    for (const auto &entry : m_entries) {
        if (entry.actionId == actionId)
            return &entry;
    }
    return nullptr;
}

KeyboardHotkeys defaultKeyboardHotkeys()
{
    KeyboardHotkeys hotkeys;
    for (ShortcutAction action : enumValues<ShortcutAction>())
        hotkeys.set(shortcutActionId(action), defaultHotKey(action));
    return hotkeys;
}

Json serializeHotKey(const HotKey &hotKey)
{
    Json modifiers = Json::array();
    for (HotKeyModifier modifier : hotKey.modifiers)
        modifiers.push_back(toStd(enumName(modifier)));
    // Padding to eight digits gives a fixed width: usage 0x7002c is written as "0007002c".
    return Json{{"key", toStd(QStringLiteral("%1").arg(hotKey.key.usbHidUsage, 8, 16, QLatin1Char('0')))},
                {"modifiers", std::move(modifiers)}};
}

std::optional<HotKey> deserializeHotKey(const Json &object)
{
    if (!object.is_object())
        return std::nullopt;
    const auto keyIt = object.find("key");
    const auto modifiersIt = object.find("modifiers");
    if (keyIt == object.end() || !keyIt->is_string() || modifiersIt == object.end() || !modifiersIt->is_array())
        return std::nullopt;
    HotKey hotKey;
    for (const Json &name : *modifiersIt) {
        if (!name.is_string())
            return std::nullopt;
        // A modifier name that is not known is dropped and the key is kept, whereas an element
        // that is not a string rejects the whole hot key.
        if (auto modifier = enumFromName<HotKeyModifier>(fromStd(name.get<std::string>())))
            hotKey.modifiers.push_back(*modifier);
    }
    const QString keyText = fromStd(keyIt->get<std::string>());
    // "0007002c" is taken here as the usage itself; text that is not one to eight hex digits goes
    // to the name search.
    if (auto usage = parseHex(keyText)) {
        hotKey.key = PhysicalKey{*usage};
    } else if (auto key = findKeyByString(keyText)) {
        hotKey.key = *key;
    } else {
        return std::nullopt;
    }
    return hotKey;
}

std::optional<PhysicalKey> findKeyByString(const QString &text)
{
    // Written in lower case because it is matched against the lower-cased text.
    static const QRegularExpression usagePattern(QStringLiteral("usbhidusage: \"0x([0-9a-f]+)\""));
    const QString lower = text.toLower();
    const auto match = usagePattern.match(lower);
    if (match.hasMatch()) {
        // A usage of more than eight digits does not parse, and the search goes on with the names.
        if (auto usage = parseHex(match.captured(1)))
            return PhysicalKey{*usage};
    }
    for (const auto &table : keyNameTables()) {
        for (const auto &named : table) {
            // The first name found anywhere in the text wins, which is why the order of the tables
            // matters.
            if (lower.contains(QLatin1String(named.name)))
                return named.key;
        }
    }
    return std::nullopt;
}

Json encodeKeyboardHotkeys(const KeyboardHotkeys &hotkeys)
{
    Json json = Json::object();
    for (const auto &entry : hotkeys.entries())
        json[toStd(entry.actionId)] = entry.hotKey ? serializeHotKey(*entry.hotKey) : Json{{"disabled", true}};
    return json;
}

KeyboardHotkeys decodeKeyboardHotkeys(const Json &json)
{
    if (!json.is_object())
        throw TypeError(QStringLiteral("keyboard hot keys: not an object"));
    // set() replaces defaults in place, so they keep their order; ids that have no default are
    // appended.
    KeyboardHotkeys hotkeys = defaultKeyboardHotkeys();
    for (const auto &[id, value] : json.items()) {
        if (!value.is_object())
            continue;
        const auto disabled = value.find("disabled");
        // Only the JSON value true disables an action. With false, the entry is still read as a
        // hot key.
        if (disabled != value.end() && *disabled == true) {
            hotkeys.set(fromStd(id), std::nullopt);
        } else if (auto hotKey = deserializeHotKey(value)) {
            hotkeys.set(fromStd(id), std::move(hotKey));
        }
    }
    return hotkeys;
}

bool hotKeysEqual(const HotKey &a, const HotKey &b)
{
    const auto contains = [](const std::vector<HotKeyModifier> &list, HotKeyModifier m) {
        return std::find(list.begin(), list.end(), m) != list.end();
    };
    // Checking containment both ways compares the modifiers as sets: [ctrl, ctrl] equals [ctrl],
    // but [ctrl] does not equal [ctrl, shift].
    return a.key == b.key
            && std::all_of(a.modifiers.begin(), a.modifiers.end(),
                           [&](HotKeyModifier m) { return contains(b.modifiers, m); })
            && std::all_of(b.modifiers.begin(), b.modifiers.end(),
                           [&](HotKeyModifier m) { return contains(a.modifiers, m); });
}

bool hotKeysEqual(const std::optional<HotKey> &a, const std::optional<HotKey> &b)
{
    if (!a || !b)
        return a.has_value() == b.has_value();
    // The dereferenced arguments select the HotKey overload, so this does not call itself.
    return hotKeysEqual(*a, *b);
}

bool hotkeyMapsEqual(const KeyboardHotkeys &a, const KeyboardHotkeys &b)
{
    if (a.entries().size() != b.entries().size())
        return false;
    // With equal sizes and unique ids, checking one direction is enough. contains() is needed
    // because a disabled entry in `a` would otherwise equal an action that `b` lacks.
    return std::all_of(a.entries().begin(), a.entries().end(), [&](const KeyboardHotkeys::Entry &entry) {
        return b.contains(entry.actionId) && hotKeysEqual(entry.hotKey, b.hotKey(entry.actionId));
    });
}

} // namespace zorvan
