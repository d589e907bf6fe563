#include "app/screens/main/main_screen_factory.h"

#include "app/navigation/root_navigation.h"
#include "app/services/app_context.h"
#include "tests/support/temp_data_root.h"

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

} // namespace
} // namespace zorvan
