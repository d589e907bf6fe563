#include "app/focus/focus_manager.h"
#include "app/focus/focus_node.h"
#include "app/focus/frame_scheduler.h"
#include "app/focus/key_actions.h"
#include "app/services/input/hot_key_recorder.h"
#include "app/services/input/keyboard_shortcuts_service.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <gtest/gtest.h>

namespace zorvan {
namespace {

using K = PhysicalKey;
using M = HotKeyModifier;

// A window whose focused "button" presses on Select's key-down, and a
// recorder over its key road.
class HotKeyRecorderTest : public ::testing::Test
{
protected:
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
        manager->dispatchKey({.kind = kind, .logicalKey = logical, .physicalKey = physical.usbHidUsage});
    }
    void down(int logical, PhysicalKey physical) { key(KeyEventKind::down, logical, physical); }
    void up(int logical, PhysicalKey physical) { key(KeyEventKind::up, logical, physical); }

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
    down(Qt::Key_Control, K::keyboard(0xe0));
    EXPECT_TRUE(recorded.empty()) << "a modifier alone records nothing";
    EXPECT_EQ(recorder->labels(), QStringList{QStringLiteral("Control Left")});
    down(Qt::Key_Shift, K::keyboard(0xe1));
    EXPECT_TRUE(recorded.empty());
    down(Qt::Key_K, K::letter('k'));
    ASSERT_EQ(recorded.size(), 1u);
    EXPECT_EQ(recorded[0], (HotKey{K::letter('k'), {M::control, M::shift}}));
    EXPECT_EQ(recorder->labels(),
              (QStringList{QStringLiteral("Control Left"), QStringLiteral("Shift Left"), QStringLiteral("K")}));
    EXPECT_EQ(formatHotKeyDisplay(recorded[0]), QStringLiteral("Control Left + Shift Left + K"));

    // The right Shift counts as Shift; released keys no longer count.
    up(Qt::Key_K, K::letter('k'));
    up(Qt::Key_Control, K::keyboard(0xe0));
    up(Qt::Key_Shift, K::keyboard(0xe1));
    down(Qt::Key_Shift, K::keyboard(0xe5));
    down(Qt::Key_F5, K::function(5));
    ASSERT_EQ(recorded.size(), 2u);
    EXPECT_EQ(recorded[1], (HotKey{K::function(5), {M::shift}}));
}

TEST_F(HotKeyRecorderTest, BackPassesAndSelectIsRecordedWithoutPressingTheButton)
{
    down(Qt::Key_Escape, K::escape());
    up(Qt::Key_Escape, K::escape());
    EXPECT_TRUE(recorded.empty()) << "Escape is never recorded";

    down(Qt::Key_Return, K::enter());
    up(Qt::Key_Return, K::enter());
    ASSERT_EQ(recorded.size(), 1u);
    EXPECT_EQ(recorded[0], (HotKey{K::enter(), {}}));
    EXPECT_EQ(presses, 0) << "neither the key-down nor its release pressed the focused button";

    recorder->setRecording(false);
    down(Qt::Key_Return, K::enter());
    up(Qt::Key_Return, K::enter());
    EXPECT_EQ(presses, 1) << "not recording: keys go on to the focus";
    EXPECT_EQ(recorded.size(), 1u);

    recorder.reset();
    recorder = nullptr;
    down(Qt::Key_Return, K::enter());
    EXPECT_EQ(presses, 2) << "a destroyed recorder stops listening";
}

TEST(PhysicalKeyLabels, TableByUsageElseTheUsageInHex)
{
    const std::pair<PhysicalKey, const char *> cases[] = {
            {K::letter('a'), "A"},
            {K::digit(0), "0"},
            {K::function(10), "F10"},
            {K::keyboard(0xe4), "Control Right"},
            {K::enter(), "Enter"},
            {PhysicalKey{0x00090001}, "Game Button A"},
            {PhysicalKey{0x000c00cd}, "Key 0x000c00cd"},
    };
    for (const auto &[key, label] : cases)
        EXPECT_EQ(physicalKeyLabel(key), QString::fromLatin1(label)) << label;
}

} // namespace
} // namespace zorvan
