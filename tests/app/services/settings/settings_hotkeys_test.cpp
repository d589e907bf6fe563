/*
 * Checks how keyboard shortcuts are read from and written to JSON, and how a stored table is laid
 * over the built-in one. A single hot key goes through serializeHotKey and deserializeHotKey, a
 * whole table through encodeKeyboardHotkeys and decodeKeyboardHotkeys. Failure differs by level:
 * an unreadable hot key gives nullopt, an unreadable entry in a table leaves the default in place,
 * and a table that is not a JSON object throws TypeError.
 */
#include "app/services/settings/settings_hotkeys.h"

#include "app/utils/errors.h"

#include <gtest/gtest.h>

using namespace zorvan;

namespace {} // namespace

// The count and both ends of the list are pinned, so adding an action, or moving the first or last
// one, means updating this test too.
TEST(KeyboardHotkeys, DefaultsCoverEveryActionInDeclarationOrder)
{
    const auto defaults = defaultKeyboardHotkeys();
    // An ASSERT, since front() and back() below need a list that is not empty.
    ASSERT_EQ(defaults.entries().size(), 27u);
    EXPECT_EQ(defaults.entries().front().actionId, QStringLiteral("play_pause"));
    EXPECT_EQ(defaults.entries().back().actionId, QStringLiteral("screenshot"));
    EXPECT_EQ(defaults.hotKey(QStringLiteral("play_pause")), (HotKey{PhysicalKey::space(), {}}));
    EXPECT_EQ(defaults.hotKey(QStringLiteral("screenshot")),
              (HotKey{PhysicalKey::letter('s'), {HotKeyModifier::shift}}));
    EXPECT_EQ(defaults.hotKey(QStringLiteral("zoom_reset")), (HotKey{PhysicalKey::digit(0), {HotKeyModifier::alt}}));
    // The high half, 0x0007, is the HID keyboard page and 0x30 is the right bracket key on a US
    // layout.
    EXPECT_EQ(defaults.hotKey(QStringLiteral("speed_increase"))->key.usbHidUsage, 0x00070030u);
}

TEST(KeyboardHotkeys, SerialisedFormIsPaddedHexAndModifierNames)
{
    // The usage is padded to eight digits: 0x7002c is written as 0007002c, in lower case.
    EXPECT_EQ(serializeHotKey({PhysicalKey::space(), {}}), Json::parse(R"({"key":"0007002c","modifiers":[]})"));
    // JSON arrays compare by position, so control has to be written before capsLock.
    EXPECT_EQ(serializeHotKey({PhysicalKey::arrowLeft(), {HotKeyModifier::control, HotKeyModifier::capsLock}}),
              Json::parse(R"({"key":"00070050","modifiers":["control","capsLock"]})"));
    // No modifiers round-trips to no modifiers.
    const HotKey plain{PhysicalKey::letter('f'), {}};
    EXPECT_EQ(deserializeHotKey(serializeHotKey(plain)), plain);
}

// One stored form and the hot key it should give; nullopt means that the whole entry is rejected.
struct DeserializeCase
{
    const char *json;
    std::optional<HotKey> expected;
};

class DeserializeHotKey : public testing::TestWithParam<DeserializeCase>
{};

TEST_P(DeserializeHotKey, ReadsStoredForms)
{
    EXPECT_EQ(deserializeHotKey(Json::parse(GetParam().json)), GetParam().expected) << GetParam().json;
}

// Unknown modifier names are dropped, so control plus hyper reads as control alone, but a modifier
// that is not a string rejects the entry, as does a list that is missing or is not an array. The
// key must be a string: the number 44 is refused although 0x2c, the usage of Space, equals 44. The
// Enter case needs the j delimiter because its text contains a parenthesis followed by a quote,
// which would end a plain raw string early.
INSTANTIATE_TEST_SUITE_P(
        Cases, DeserializeHotKey,
        testing::Values(
                DeserializeCase{R"({"key":"0007002c","modifiers":["control","hyper"]})",
                                HotKey{PhysicalKey::space(), {HotKeyModifier::control}}},
                DeserializeCase{R"({"key":"0007002C","modifiers":[]})", HotKey{PhysicalKey::space(), {}}},
                // Older forms held the key's description instead of its usage.
                DeserializeCase{
                        R"j({"key":"PhysicalKeyboardKey#70028(usbHidUsage: \"0x00070028\", debugName: \"Enter\")","modifiers":[]})j",
                        HotKey{PhysicalKey::enter(), {}}},
                DeserializeCase{R"({"key":"Backspace","modifiers":["shift"]})",
                                HotKey{PhysicalKey::backspace(), {HotKeyModifier::shift}}},
                DeserializeCase{R"({"key":"nothing known","modifiers":[]})", std::nullopt},
                DeserializeCase{R"({"key":"0007002c"})", std::nullopt},
                DeserializeCase{R"({"key":"0007002c","modifiers":"shift"})", std::nullopt},
                DeserializeCase{R"({"key":"0007002c","modifiers":[1]})", std::nullopt},
                DeserializeCase{R"({"key":44,"modifiers":[]})", std::nullopt},
                DeserializeCase{R"([1])", std::nullopt}));

struct FindKeyCase
{
    const char *text;
    std::optional<PhysicalKey> expected;
};

class FindKeyByString : public testing::TestWithParam<FindKeyCase>
{};

TEST_P(FindKeyByString, PrefersLongerNamesAndUsages)
{
    EXPECT_EQ(findKeyByString(QString::fromUtf8(GetParam().text)), GetParam().expected) << GetParam().text;
}

// Matching ignores case and finds names inside longer text. F10 has to be tried before F1, or
// "LogicalKey F10" would stop at its first two characters. A usage number beats a name: 0x0007003b
// is F2, although the same text says Escape. "Arrow Left" finds nothing because the space breaks
// up the name arrowleft.
INSTANTIATE_TEST_SUITE_P(
        Cases, FindKeyByString,
        testing::Values(FindKeyCase{"LogicalKey F10", PhysicalKey::function(10)},
                        FindKeyCase{"f1", PhysicalKey::function(1)}, FindKeyCase{"BACKSPACE", PhysicalKey::backspace()},
                        FindKeyCase{"space", PhysicalKey::space()}, FindKeyCase{"Arrow Left", std::nullopt},
                        FindKeyCase{"arrowleft", PhysicalKey::arrowLeft()},
                        FindKeyCase{"digit7", PhysicalKey::digit(7)}, FindKeyCase{"keyz", PhysicalKey::letter('z')},
                        FindKeyCase{"usbHidUsage: \"0x0007003b\" (Escape)", PhysicalKey::function(2)},
                        FindKeyCase{"", std::nullopt}));

TEST(KeyboardHotkeys, StoredEntriesOverlayTheDefaults)
{
    // Five kinds of entry in one table: disabled, rebound, not an object, an unknown key name, and
    // an id outside the built-in actions. Just the last adds a row, so 27 defaults become 28
    // entries.
    const auto decoded = decodeKeyboardHotkeys(Json::parse(R"({
        "mute_toggle": {"disabled": true},
        "volume_up": {"key": "00070052", "modifiers": ["alt"]},
        "seek_forward": "not an object",
        "seek_backward": {"key": "???", "modifiers": []},
        "custom_action": {"key": "0007001e", "modifiers": []}
    })"));
    ASSERT_EQ(decoded.entries().size(), 28u);
    EXPECT_FALSE(decoded.hotKey(QStringLiteral("mute_toggle")));
    // A disabled action stays in the table without a hot key, so contains() is what tells it from
    // an id that is absent.
    EXPECT_TRUE(decoded.contains(QStringLiteral("mute_toggle")));
    EXPECT_EQ(decoded.hotKey(QStringLiteral("volume_up")), (HotKey{PhysicalKey::arrowUp(), {HotKeyModifier::alt}}));
    // Undecodable entries keep their defaults; unknown ids follow the actions.
    EXPECT_EQ(decoded.hotKey(QStringLiteral("seek_forward")), defaultHotKey(ShortcutAction::seekForward));
    EXPECT_EQ(decoded.hotKey(QStringLiteral("seek_backward")), defaultHotKey(ShortcutAction::seekBackward));
    EXPECT_EQ(decoded.entries().back().actionId, QStringLiteral("custom_action"));
    EXPECT_EQ(decoded.entries()[1].actionId, QStringLiteral("volume_up"));

    // The stored form round-trips, disabled entries included.
    EXPECT_EQ(decodeKeyboardHotkeys(encodeKeyboardHotkeys(decoded)), decoded);
    // A disabled entry is stored as the flag alone, with no key or modifiers beside it.
    EXPECT_EQ(encodeKeyboardHotkeys(decoded)["mute_toggle"], Json::parse(R"({"disabled":true})"));
    EXPECT_THROW(decodeKeyboardHotkeys(Json::parse("[]")), TypeError);
}

// The stored entry of Space with Control and Shift reads back as written,
// and without modifiers writes an empty list that reads as none.
TEST(KeyboardHotkeys, StoredEntryRoundTripsAsText)
{
    // Compared with dump() below, so the order of the members and the lack of spaces count as well
    // as the values.
    const char *text = R"({"key":"0007002c","modifiers":["control","shift"]})";
    const std::optional<HotKey> read = deserializeHotKey(Json::parse(text));
    // Dereferencing an empty optional is undefined, so the test stops here if the text was not
    // read.
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, (HotKey{PhysicalKey::space(), {HotKeyModifier::control, HotKeyModifier::shift}}));
    EXPECT_EQ(serializeHotKey(*read).dump(), std::string(text));

    EXPECT_EQ(serializeHotKey({PhysicalKey::space(), {}}).dump(), R"({"key":"0007002c","modifiers":[]})");
    const std::optional<HotKey> plain = deserializeHotKey(Json::parse(R"({"key":"0007002c","modifiers":[]})"));
    ASSERT_TRUE(plain);
    EXPECT_TRUE(plain->modifiers.empty());
    // Only unknown names leave no modifiers either.
    EXPECT_TRUE(deserializeHotKey(Json::parse(R"({"key":"0007002c","modifiers":["hyper"]})"))->modifiers.empty());

    // A disabled entry clears an action the defaults bind; the others keep theirs.
    const auto decoded = decodeKeyboardHotkeys(Json::parse(R"({"play_pause":{"disabled":true}})"));
    EXPECT_TRUE(decoded.contains(QStringLiteral("play_pause")));
    EXPECT_FALSE(decoded.hotKey(QStringLiteral("play_pause")));
    EXPECT_EQ(decoded.hotKey(QStringLiteral("screenshot")), defaultHotKey(ShortcutAction::screenshot));
    // Disabling play_pause keeps its row, so the size still equals that of the defaults.
    EXPECT_EQ(decoded.entries().size(), defaultKeyboardHotkeys().entries().size());
    // {"disabled": false} is no disabled entry, and without a key no hot key: the default stays.
    EXPECT_EQ(decodeKeyboardHotkeys(Json::parse(R"({"play_pause":{"disabled":false}})"))
                      .hotKey(QStringLiteral("play_pause")),
              defaultHotKey(ShortcutAction::playPause));
}
