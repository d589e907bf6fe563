/*
 * Checks the recorder that turns key presses into a hot key, and the tables that name keys and
 * modifiers. Keys are dispatched to the focus manager, where a recorder that is recording sees
 * them before the focused button does. It collects held modifiers and reports a hot key through
 * its callback when another key goes down. The later tests need no window: they check the label
 * and modifier functions directly.
 */
#include "app/focus/focus_manager.h"
#include "app/focus/focus_node.h"
#include "app/focus/frame_scheduler.h"
#include "app/focus/key_actions.h"
#include "app/services/input/hot_key_recorder.h"
#include "app/services/input/keyboard_shortcuts_service.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <gtest/gtest.h>

#include <map>

namespace zorvan {
namespace {

using K = PhysicalKey;
using M = HotKeyModifier;

// A window whose focused "button" presses on Select's key-down, and a
// recorder over its key road.
class HotKeyRecorderTest : public ::testing::Test
{
protected:
    // The handler asks the key-up guard first, so a release that belongs to a suppressed Select is
    // used up before it can count as a press. The recorder starts without a hot key and is already
    // recording when a test begins.
    HotKeyRecorderTest()
    {
        manager = &FocusManager::install(window, {.frames = &frames});
        button.setSize(QSizeF(100, 50));
        button.setParentItem(window.contentItem());
        FocusNode *node = FocusNode::of(&button, true);
        node->setKeyHandler([this](const AppKeyEvent &event) {
            if (manager->guards().selectKeyUp.consumeIfSuppressed(event))
                return KeyResult::handled;
            return handleOneShotSelect(event, [this] { ++presses; });
        });
        node->requestFocus();
        recorder = std::make_unique<HotKeyRecorder>(*manager, std::nullopt,
                                                    [this](const HotKey &hotKey) { recorded.push_back(hotKey); });
        recorder->setRecording(true);
    }

    // A real key of the keyboard by its HID usage.
    void key(KeyEventKind kind, int logical, PhysicalKey physical)
    {
        // Both codes are given because they serve different ends: the hot key holds the physical
        // key, while handlers such as the button's go by the logical one.
        manager->dispatchKey({.kind = kind, .logicalKey = logical, .physicalKey = physical.usbHidUsage});
    }
    void down(int logical, PhysicalKey physical) { key(KeyEventKind::down, logical, physical); }
    void up(int logical, PhysicalKey physical) { key(KeyEventKind::up, logical, physical); }

    // The recorder is declared last and so destroyed first, while the manager it listens to and
    // the list its callback writes to still exist.
    ManualFrameScheduler frames;
    QQuickWindow window;
    FocusManager *manager = nullptr;
    QQuickItem button;
    int presses = 0;
    std::vector<HotKey> recorded;
    std::unique_ptr<HotKeyRecorder> recorder;
};

TEST_F(HotKeyRecorderTest, ModifiersHeldBeforeTheKeyAreRecordedInTheirOrder)
{
    // keyboard() takes the id within the keyboard usage page, so 0xe0 stands for the usage
    // 0x000700e0, the left Ctrl.
    down(Qt::Key_Control, K::keyboard(0xe0));
    EXPECT_TRUE(recorded.empty()) << "a modifier alone records nothing";
    // The labels already show the held modifiers while no key has completed the hot key.
    EXPECT_EQ(recorder->labels(), QStringList{QStringLiteral("Ctrl")});
    down(Qt::Key_Shift, K::keyboard(0xe1));
    EXPECT_TRUE(recorded.empty());
    down(Qt::Key_K, K::letter('k'));
    ASSERT_EQ(recorded.size(), 1u);
    EXPECT_EQ(recorded[0], (HotKey{K::letter('k'), {M::control, M::shift}}));
    EXPECT_EQ(recorder->labels(), (QStringList{QStringLiteral("Ctrl"), QStringLiteral("Shift"), QStringLiteral("K")}));
    EXPECT_EQ(formatHotKeyDisplay(recorded[0]), QStringLiteral("Ctrl + Shift + K"));

    // The right Shift counts as Shift; released keys no longer count.
    up(Qt::Key_K, K::letter('k'));
    up(Qt::Key_Control, K::keyboard(0xe0));
    up(Qt::Key_Shift, K::keyboard(0xe1));
    down(Qt::Key_Shift, K::keyboard(0xe5));
    // Ctrl was released above, so only Shift is left to go with F5. Had its key-up been missed,
    // the second hot key would hold both modifiers.
    down(Qt::Key_F5, K::function(5));
    ASSERT_EQ(recorded.size(), 2u);
    EXPECT_EQ(recorded[1], (HotKey{K::function(5), {M::shift}}));
}

TEST_F(HotKeyRecorderTest, BackPassesAndSelectIsRecordedWithoutPressingTheButton)
{
    down(Qt::Key_Escape, K::escape());
    up(Qt::Key_Escape, K::escape());
    EXPECT_TRUE(recorded.empty()) << "Escape is never recorded";

    // While recording, Select becomes a hot key like other keys. Both halves must be kept from the
    // button, since a release without its key-down could still set something off there.
    down(Qt::Key_Return, K::enter());
    up(Qt::Key_Return, K::enter());
    ASSERT_EQ(recorded.size(), 1u);
    EXPECT_EQ(recorded[0], (HotKey{K::enter(), {}}));
    EXPECT_EQ(presses, 0) << "neither the key-down nor its release pressed the focused button";

    recorder->setRecording(false);
    // The same two events now reach the button and press it once, on the key-down; the list stays
    // at one hot key.
    down(Qt::Key_Return, K::enter());
    up(Qt::Key_Return, K::enter());
    EXPECT_EQ(presses, 1) << "not recording: keys go on to the focus";
    EXPECT_EQ(recorded.size(), 1u);

    recorder.reset();
    recorder = nullptr;
    // The manager outlives the recorder, so dispatching here also shows that nothing calls into
    // the destroyed object; the count goes from 1 to 2.
    down(Qt::Key_Return, K::enter());
    EXPECT_EQ(presses, 2) << "a destroyed recorder stops listening";
}

TEST(PhysicalKeyLabels, TableByUsageElseTheUsageInHex)
{
    // A key without a name shows its whole usage as eight hex digits, so 0 gives Key 0x00000000.
    // The id 0x76 is a gap between the named 0x75 and 0x77, and the left and right Ctrl share one
    // label.
    const std::pair<PhysicalKey, const char *> cases[] = {
            {K::letter('a'), "A"},
            {K::digit(0), "0"},
            {K::function(10), "F10"},
            {K::keyboard(0x31), "\\"},
            {K::keyboard(0x33), ";"},
            {K::keyboard(0x35), "`"},
            {K::keyboard(0x2c), "Space"},
            {K::keyboard(0x76), "Key 0x00070076"},
            {K::keyboard(0x75), "Help"},
            {K::keyboard(0x77), "Select"},
            {K::keyboard(0xe0), "Ctrl"},
            {K::keyboard(0xe4), "Ctrl"},
            {K::keyboard(0xe7), "Meta"},
            {K::enter(), "Enter"},
            {PhysicalKey{0x00000010}, "Hyper"},
            {PhysicalKey{0x00000012}, "Fn"},
            {PhysicalKey{0x00000018}, "Microphone Mute"},
            {PhysicalKey{0x0005ff01}, "Game Button 1"},
            {PhysicalKey{0x0005ff1f}, "Game Button Z"},
            {PhysicalKey{0x000c0030}, "Power"},
            {PhysicalKey{0x000c00cd}, "Play/Pause"},
            {PhysicalKey{0x000c029f}, "Show All Windows"},
            {PhysicalKey{0x00070032}, "Key 0x00070032"},
            {PhysicalKey{0x000c0031}, "Key 0x000c0031"},
            {PhysicalKey{0x00090001}, "Key 0x00090001"},
            {PhysicalKey{0xffffffff}, "Key 0xffffffff"},
            {PhysicalKey{0}, "Key 0x00000000"},
    };
    for (const auto &[key, label] : cases)
        EXPECT_EQ(physicalKeyLabel(key), QString::fromLatin1(label)) << label;
}

// Every usage page the table names, scanned whole: 325 keys have a name, and
// each page's names fall in the runs the table lists.
TEST(PhysicalKeyLabels, TheTableNames325Keys)
{
    int named = 0;
    std::map<quint32, int> perPage;
    // Seven pages of 65536 ids each are scanned. The last two have no names and show that the
    // lookup does not go by the id alone.
    for (const quint32 page : {0x0000u, 0x0001u, 0x0005u, 0x0007u, 0x000cu, 0x0009u, 0x00ffu}) {
        for (quint32 id = 0; id <= 0xffff; ++id) {
            const quint32 usage = (page << 16) | id;
            // A key counts as named when its label lacks the fallback's prefix, so a real name
            // must not begin with those characters.
            if (!physicalKeyLabel(PhysicalKey{usage}).startsWith(QStringLiteral("Key 0x"))) {
                ++named;
                ++perPage[page];
            }
        }
    }
    // The pages 0x0007 and 0x000c are not counted apart: 325 less 9, 3 and 31 leaves 282 names for
    // the two together.
    EXPECT_EQ(named, 325);
    EXPECT_EQ(perPage[0x0000], 9);
    EXPECT_EQ(perPage[0x0001], 3);
    EXPECT_EQ(perPage[0x0005], 31);
    // Indexing a map creates a missing entry as 0, so a page without names passes here.
    EXPECT_EQ(perPage[0x0009], 0);
    EXPECT_EQ(perPage[0x00ff], 0);
}

// Each modifier counts by its physical keys and shows as its first key's name.
TEST(HotKeyModifiers, PhysicalKeysAndTheirCaps)
{
    // The rows must follow the order in which the enum declares its values, and a new modifier
    // needs a row here: the collected order is compared with the full list of enum values below.
    const struct
    {
        HotKeyModifier modifier;
        std::vector<quint32> keys;
        const char *cap;
        const char *name;
    } cases[] = {
            {M::alt, {0x000700e2, 0x000700e6}, "Alt", "alt"},
            {M::capsLock, {0x00070039}, "Caps Lock", "capsLock"},
            {M::control, {0x000700e0, 0x000700e4}, "Ctrl", "control"},
            {M::fn, {0x00000012}, "Fn", "fn"},
            {M::meta, {0x000700e3, 0x000700e7}, "Meta", "meta"},
            {M::shift, {0x000700e1, 0x000700e5}, "Shift", "shift"},
    };
    std::vector<HotKeyModifier> order;
    for (const auto &c : cases) {
        std::vector<quint32> keys;
        for (const PhysicalKey key : hotKeyModifierKeys(c.modifier)) {
            keys.push_back(key.usbHidUsage);
            // Checks the way back as well: a left or right key leads to the modifier that lists
            // it.
            EXPECT_EQ(modifierOfKey(key), c.modifier);
        }
        EXPECT_EQ(keys, c.keys) << c.name;
        EXPECT_EQ(hotKeyDisplayLabels(HotKey{K::letter('x'), {c.modifier}}),
                  (QStringList{QString::fromLatin1(c.cap), QStringLiteral("X")}));
        EXPECT_EQ(enumName(c.modifier), QString::fromLatin1(c.name));
        order.push_back(c.modifier);
    }
    const auto declared = enumValues<HotKeyModifier>();
    EXPECT_EQ(order, std::vector<HotKeyModifier>(declared.begin(), declared.end())) << "declared in this order";
    EXPECT_FALSE(modifierOfKey(K::letter('a')));
}

} // namespace
} // namespace zorvan
