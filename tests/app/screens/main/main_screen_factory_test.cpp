#include "app/screens/main/main_screen_factory.h"

#include "app/focus/focus_manager.h"
#include "app/focus/key_event.h"
#include "app/navigation/navigator.h"
#include "app/navigation/root_navigation.h"
#include "app/services/app_context.h"
#include "tests/support/temp_data_root.h"

#include <QQuickWindow>
#include <gtest/gtest.h>

namespace zorvan {
namespace {

TEST(MainScreenFactory, BuildsAMountedStateOverTheContextThatItsOwnerRemoves)
{
    test::TempDataRoot root;
    AppContext context(root.paths());
    RootNavigation navigation{nullptr};
    QQuickItem view;
    auto owner = std::make_unique<QObject>();
    MainScreenState *state = createMainScreenState(context, navigation, &view, {}, owner.get());
    ASSERT_NE(state, nullptr);
    EXPECT_TRUE(state->isMounted());
    // No server offers live TV, no catalog source: the online tabs without them.
    EXPECT_EQ(state->visibleTabs(),
              (QList<NavigationTabId>{NavigationTabId::discover, NavigationTabId::libraries, NavigationTabId::search,
                                      NavigationTabId::downloads, NavigationTabId::settings}));
    EXPECT_EQ(state->selectedTab(), NavigationTabId::discover);
    owner.reset();
}

// The main screen's view is made while its route is pushed, before it is in
// the window: its keys still go through the window's key road (a Back from
// the content reaches the rail), taken from the root navigator's window.
TEST(MainScreenFactory, AViewNotYetInTheWindowGetsTheWindowsKeyRoad)
{
    test::TempDataRoot root;
    AppContext context(root.paths());
    QQuickWindow window;
    FocusManager::install(window);
    Navigator rootNavigator(window.contentItem());
    RootNavigation navigation{nullptr};
    navigation.setRootNavigator(&rootNavigator);
    QQuickItem view;
    auto owner = std::make_unique<QObject>();
    MainScreenState *state = createMainScreenState(context, navigation, &view, {}, owner.get());
    ASSERT_NE(state, nullptr);
    for (const KeyEventKind kind : {KeyEventKind::down, KeyEventKind::up})
        state->handleKey({.kind = kind, .logicalKey = Qt::Key_Back, .device = KeyDevice::keyboard});
    EXPECT_TRUE(state->isSidebarFocused());
    owner.reset();
}

} // namespace
} // namespace zorvan
