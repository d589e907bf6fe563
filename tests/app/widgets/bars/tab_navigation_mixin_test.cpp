/*
 * Checks how a row of tab chips turns keys and gamepad buttons into tab switches, focus moves and
 * callbacks. A small screen counts what the mixin reports, and the tests reach it by three routes:
 * the handlers built for a chip, shoulder presses sent through the gamepad service, and key values
 * as the view reports them. Focus results are read from the manager installed on the fixture's
 * window. The last test covers the table that ties chip slots to focus nodes.
 */
#include "app/focus/focus_manager.h"
#include "app/focus/focus_node.h"
#include "app/focus/frame_scheduler.h"
#include "app/services/input/gamepad_service.h"
#include "app/widgets/bars/tab_navigation_mixin.h"
#include "tests/app/services/fake_gamepad_source.h"
#include "tests/support/coro.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <gtest/gtest.h>

namespace zorvan {
namespace {

using test::FakeGamepadSource;

// A screen with three tab chips in a row.
class TabbedScreen : public TabNavigationMixin
{
public:
    explicit TabbedScreen(QQuickItem *parent)
    {
        for (int i = 0; i < 3; ++i) {
            // The parent item owns the chip, so the chips outlive the screen object, which keeps
            // just their focus nodes.
            auto *chip = new QQuickItem(parent);
            chip->setSize(QSizeF(50, 20));
            chip->setX(60 * i);
            chips.append(FocusNode::of(chip, true));
        }
    }
    QList<FocusNode *> tabChipFocusNodes() const override { return chips; }
    void onTabChanged() override { ++changes; }
    void onTabBarBack() override { ++sidebar; }

    QList<FocusNode *> chips;
    int changes = 0;
    int sidebar = 0;
};

class TabNavigationTest : public ::testing::Test
{
protected:
    TabNavigationTest()
    {
        manager = &FocusManager::install(window, {.frames = &frames});
        auto owned = std::make_unique<FakeGamepadSource>();
        // Keep the raw pointer before the move: the service owns the source from then on, and the
        // tests still need it to press buttons. It stays valid as long as gamepad does.
        pad = owned.get();
        gamepad = std::make_unique<GamepadService>(std::move(owned));
        gamepad->attachWindow(*manager);
        test::runTask(gamepad->start());
        gamepad->onWindowFocus();
    }
    // Declared before window and gamepad, so the scheduler whose address the focus manager
    // received is destroyed after both.
    ManualFrameScheduler frames;
    QQuickWindow window;
    FocusManager *manager = nullptr;
    FakeGamepadSource *pad = nullptr;
    std::unique_ptr<GamepadService> gamepad;
};

TEST_F(TabNavigationTest, ChipRowRules)
{
    TabbedScreen screen(window.contentItem());
    screen.initTabNavigation(gamepad.get(), [] { return true; });
    int downs = 0;
    int ups = 0;
    int activations = 0;
    // Builds new handlers at each call, so chip(1) twice gives two objects over the same screen;
    // what carries over is the screen's state and the counters captured by reference.
    auto chip = [&](int i) {
        return screen.buildTabChip(
                i, [&] { ++downs; }, [&] { ++ups; }, [&] { ++activations; });
    };

    // Left on the first chip has no tab to go to and ends in the sidebar, as Back does from chip
    // 1: two sidebar calls, no tab change.
    chip(0).onNavigateLeft();
    chip(1).onBack();
    EXPECT_EQ(screen.sidebar, 2);
    EXPECT_EQ(screen.currentTabIndex(), 0);
    EXPECT_FALSE(screen.isTabBarFocused);

    // Selecting another chip switches the tab and leaves the flag alone.
    chip(1).onSelect();
    EXPECT_EQ(screen.currentTabIndex(), 1);
    EXPECT_FALSE(screen.isTabBarFocused);
    // Chip 1 is now the current tab, so the same select that switched tabs above activates it
    // instead.
    chip(1).onSelect();
    EXPECT_EQ(activations, 1);

    chip(1).onNavigateRight();
    EXPECT_EQ(screen.currentTabIndex(), 2);
    EXPECT_TRUE(screen.isTabBarFocused);
    EXPECT_EQ(manager->primaryFocus(), screen.chips[2]);
    chip(2).onNavigateRight();
    EXPECT_EQ(screen.currentTabIndex(), 2);
    EXPECT_EQ(ups, 1) << "Right past the last chip reaches the app bar, like Up";
    chip(2).onNavigateDown();
    EXPECT_EQ(downs, 1);
    // Two changes in total: 0 to 1 by select and 1 to 2 by Right. The sidebar exits, the repeated
    // select and Right on the last chip add none.
    EXPECT_EQ(screen.changes, 2);
}

TEST_F(TabNavigationTest, ShoulderButtonsSwitchOnlyTheVisibleScreenAndStopAtTheEnds)
{
    TabbedScreen covered(window.contentItem());
    TabbedScreen visible(window.contentItem());
    // Both screens listen to the same gamepad; the predicate given here is what keeps the covered
    // one still.
    covered.initTabNavigation(gamepad.get(), [] { return false; });
    visible.initTabNavigation(gamepad.get(), [] { return true; });

    pad->press(GamepadButton::leftShoulder);
    EXPECT_EQ(visible.currentTabIndex(), 0) << "nothing before the first tab";
    for (int i = 0; i < 4; ++i)
        pad->press(GamepadButton::rightShoulder);
    EXPECT_EQ(visible.currentTabIndex(), 2);
    // Of the four right presses, the first two move 0 to 1 to 2 and the other two find no further
    // tab, so they must not report a change either.
    EXPECT_EQ(visible.changes, 2);
    EXPECT_EQ(manager->primaryFocus(), visible.chips[2]);
    EXPECT_EQ(covered.currentTabIndex(), 0);

    visible.disposeTabNavigation();
    pad->press(GamepadButton::leftShoulder);
    EXPECT_EQ(visible.currentTabIndex(), 2);
}

// The view reports a chip's key; each key reaches its rule, and a value that
// is no key does nothing.
TEST_F(TabNavigationTest, ChipActionsByKey)
{
    TabbedScreen screen(window.contentItem());
    screen.initTabNavigation(gamepad.get(), [] { return true; });
    int downs = 0;
    int ups = 0;
    int activations = 0;
    const auto act = [&](int index, TabChipKey key) {
        screen.tabChipAction(
                index, key, [&] { ++downs; }, [&] { ++ups; }, [&] { ++activations; });
    };

    // Tab 0 is already current, so select counts as an activation and not as a switch.
    act(0, TabChipKey::select);
    act(0, TabChipKey::down);
    act(0, TabChipKey::up);
    act(0, TabChipKey::left);
    act(2, TabChipKey::back);
    EXPECT_EQ(activations, 1);
    EXPECT_EQ(downs, 1);
    EXPECT_EQ(ups, 1);
    EXPECT_EQ(screen.sidebar, 2);
    act(0, TabChipKey::right);
    EXPECT_EQ(screen.currentTabIndex(), 1);
    EXPECT_EQ(manager->primaryFocus(), screen.chips[1]);

    act(1, TabChipKey(-1));
    act(1, TabChipKey(99));
    EXPECT_EQ(screen.currentTabIndex(), 1);
    // 1 activation, 1 down, 1 up and 2 sidebar calls make 5, the same sum as before the two
    // invalid keys.
    EXPECT_EQ(activations + downs + ups + screen.sidebar, 5);
}

TEST(TabChipNodes, ASlotHoldsItsChipsNodeWhileTheChipLives)
{
    TabChipNodes nodes(3);
    auto chip = std::make_unique<QQuickItem>();
    // With three slots the valid indexes are 0 to 2, so 3 and -1 are refused, as is a null chip in
    // a valid slot. A refusal leaves the slots as they were.
    EXPECT_FALSE(nodes.attach(3, chip.get(), QStringLiteral("tab_chip_far")));
    EXPECT_FALSE(nodes.attach(-1, chip.get(), QStringLiteral("tab_chip_before")));
    EXPECT_FALSE(nodes.attach(0, nullptr, QStringLiteral("tab_chip_none")));
    EXPECT_EQ(nodes.nodes(), (QList<FocusNode *>{nullptr, nullptr, nullptr}));

    ASSERT_TRUE(nodes.attach(1, chip.get(), QStringLiteral("tab_chip_music")));
    FocusNode *node = FocusNode::of(chip.get());
    EXPECT_EQ(nodes.nodes(), (QList<FocusNode *>{nullptr, node, nullptr}));
    EXPECT_EQ(node->debugLabel(), "tab_chip_music");

    chip.reset();
    // The slot turns null but is not removed, so the size stays 3 and the other slots keep their
    // indexes.
    EXPECT_EQ(nodes.nodes(), (QList<FocusNode *>{nullptr, nullptr, nullptr})) << "a chip that goes empties its slot";
    EXPECT_EQ(nodes.size(), 3);
}

} // namespace
} // namespace zorvan
