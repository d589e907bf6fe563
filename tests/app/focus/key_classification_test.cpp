/*
 * Checks the lookups that decide what a key means and the translator that turns Qt key events into
 * the app's own. Classification works on one event without history, so plain tables cover it. The
 * translator remembers which keys are held, so its test depends on the order of the events.
 */
#include "app/focus/focus_node.h"
#include "app/focus/key_event_translator.h"
#include "app/keys/key_classification.h"

#include <QKeyEvent>
#include <QQuickItem>
#include <gtest/gtest.h>

namespace zorvan {
namespace {

AppKeyEvent deviceKey(int logicalKey, KeyDevice device = KeyDevice::keyboard, KeyEventKind kind = KeyEventKind::down)
{
    AppKeyEvent event;
    event.logicalKey = logicalKey;
    event.device = device;
    event.kind = kind;
    return event;
}

struct NavigationCase
{
    const char *name;
    AppKeyEvent event;
    // True makes a plain keyboard Enter count as navigation, as it does from a gamepad.
    bool tvMode;
    bool expected;
};

TEST(KeyClassification, WhichKeyDownsAskForFocusNavigation)
{
    // Enter and Escape depend on where they come from: on a keyboard they don't ask for navigation
    // unless tvMode says so for Enter, while Enter from a gamepad and Escape from a D-pad do. The
    // key-up and the repeat don't count, even for keys whose key-down does.
    const NavigationCase cases[] = {
            {"Tab", deviceKey(Qt::Key_Tab), false, true},
            {"Tab key-up", deviceKey(Qt::Key_Tab, KeyDevice::keyboard, KeyEventKind::up), false, false},
            {"arrow repeat", deviceKey(Qt::Key_Down, KeyDevice::keyboard, KeyEventKind::repeat), false, false},
            {"arrow", deviceKey(Qt::Key_Down), false, true},
            {"context menu", deviceKey(Qt::Key_Menu), false, true},
            {"gamepad X", deviceKey(AppKeys::gamepadX, KeyDevice::gamepad), false, true},
            {"keyboard Enter", deviceKey(Qt::Key_Return), false, false},
            {"keyboard Enter on a TV", deviceKey(Qt::Key_Return), true, true},
            {"Enter from the gamepad", deviceKey(Qt::Key_Return, KeyDevice::gamepad), false, true},
            {"remote Select", deviceKey(Qt::Key_Select), false, true},
            {"gamepad A", deviceKey(AppKeys::gamepadA, KeyDevice::gamepad), false, true},
            {"keyboard Escape", deviceKey(Qt::Key_Escape), false, false},
            {"Escape from a remote", deviceKey(Qt::Key_Escape, KeyDevice::dpad), false, true},
            {"keyboard Browser Back", deviceKey(Qt::Key_Back), false, false},
            {"Go Back", deviceKey(AppKeys::goBack), false, true},
            {"gamepad B", deviceKey(AppKeys::gamepadB, KeyDevice::gamepad), false, true},
            {"a letter", deviceKey(Qt::Key_A), false, false},
    };
    for (const NavigationCase &c : cases)
        EXPECT_EQ(eventRequestsFocusNavigation(c.event, nullptr, c.tvMode), c.expected) << c.name;
}

TEST(KeyClassification, ArrowsANodeOwnsAreNoNavigation)
{
    QQuickItem surface;
    FocusNode *node = FocusNode::of(&surface, true);
    // The claim covers just these two arrows, so Up stays navigation, and so does Tab.
    node->setDirectionalKeys([](int k) { return k == Qt::Key_Left || k == Qt::Key_Right; });
    EXPECT_FALSE(eventRequestsFocusNavigation(deviceKey(Qt::Key_Left), node, false));
    EXPECT_TRUE(eventRequestsFocusNavigation(deviceKey(Qt::Key_Up), node, false));
    EXPECT_TRUE(eventRequestsFocusNavigation(deviceKey(Qt::Key_Tab), node, false));
}

TEST(KeyClassification, KeySetsAndTransportCommands)
{
    EXPECT_TRUE(isSelectKey(Qt::Key_Enter));
    EXPECT_TRUE(isSelectKey(AppKeys::gamepadA));
    EXPECT_FALSE(isSelectKey(Qt::Key_Space));
    EXPECT_TRUE(isBackKey(Qt::Key_Back));
    EXPECT_TRUE(isContextMenuKey(AppKeys::gamepadX));
    EXPECT_TRUE(isReservedControlKey(Qt::Key_Tab));
    EXPECT_FALSE(isReservedControlKey(Qt::Key_PageDown));
    EXPECT_EQ(classifyTransportKey(Qt::Key_MediaTogglePlayPause), TransportCommand::toggle);
    EXPECT_EQ(classifyTransportKey(Qt::Key_MediaPlay), TransportCommand::play);
    EXPECT_EQ(classifyTransportKey(Qt::Key_MediaPause), TransportCommand::pause);
    EXPECT_EQ(classifyTransportKey(Qt::Key_MediaStop), std::nullopt);
    // The same key differs by device: Enter is a TV select from a D-pad but not from a keyboard.
    EXPECT_TRUE(isTvSelectEvent(deviceKey(Qt::Key_Enter, KeyDevice::dpad)));
    EXPECT_FALSE(isTvSelectEvent(deviceKey(Qt::Key_Enter)));
}

TEST(KeyEvents, PhysicalKeysAreHidUsagesOfTheScanCode)
{
    // X11 key codes are evdev codes + 8.
    EXPECT_EQ(hidUsageFromNativeScanCode(38), 0x00070004u); // A
    // 19 - 8 is evdev code 11, the 0 key. The result holds the HID usage page in the upper 16 bits
    // and the usage in the lower: page 0x07, usage 0x27.
    EXPECT_EQ(hidUsageFromNativeScanCode(19), 0x00070027u); // 0
    EXPECT_EQ(hidUsageFromNativeScanCode(36), 0x00070028u); // Enter
    EXPECT_EQ(hidUsageFromNativeScanCode(113), 0x00070050u); // Arrow left
    // This one is on the consumer page, 0x0C, not on the keyboard page.
    EXPECT_EQ(hidUsageFromNativeScanCode(172), 0x000C00CDu); // Media play/pause
    // Codes below 8 have no evdev code behind them, so the result is 0, which stands for no usage.
    EXPECT_EQ(hidUsageFromNativeScanCode(5), 0u);
    EXPECT_EQ(hidUsageFromNativeScanCode(0), 0u);
}

TEST(KeyEvents, AHeldKeyIsOneDownRepeatsAndOneUp)
{
    KeyEventTranslator translator;
    const QKeyEvent press(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier, 116, 116, 0);
    // X11 reports a held key as pairs of release and press, both flagged as auto-repeat here. Scan
    // code 116 is evdev 108, the Down arrow.
    const QKeyEvent x11RepeatRelease(QEvent::KeyRelease, Qt::Key_Down, Qt::NoModifier, 116, 116, 0, QString(), true);
    const QKeyEvent x11RepeatPress(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier, 116, 116, 0, QString(), true);
    const QKeyEvent release(QEvent::KeyRelease, Qt::Key_Down, Qt::NoModifier, 116, 116, 0);

    const auto down = translator.translate(press);
    ASSERT_TRUE(down);
    EXPECT_EQ(down->kind, KeyEventKind::down);
    EXPECT_EQ(down->physicalKey, 0x00070051u);
    EXPECT_TRUE(translator.isHeld(Qt::Key_Down));
    // This release is dropped and the key stays held; passing it on would make one long press look
    // like many short ones.
    EXPECT_FALSE(translator.translate(x11RepeatRelease));
    // The flag isn't needed for this: the unflagged press that follows is a repeat too, because
    // the key is still held.
    EXPECT_EQ(translator.translate(x11RepeatPress)->kind, KeyEventKind::repeat);
    // A second press without a release (a platform that repeats plainly).
    EXPECT_EQ(translator.translate(press)->kind, KeyEventKind::repeat);
    EXPECT_EQ(translator.translate(release)->kind, KeyEventKind::up);
    EXPECT_FALSE(translator.isHeld(Qt::Key_Down));
}

} // namespace
} // namespace zorvan
