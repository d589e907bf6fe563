// A hub's "View All" as each screen with hub rows opens it: the hub's own
// listing page, drawn and left again by Back, never a blank page that keeps
// the window dark.

#include "app/catalog/screens/catalog_item_detail_environment.h"
#include "app/composition/context/app_context.h"
#include "app/live_tv/screens/context_live_tv_screen_environment.h"
#include "app/navigation/root_navigation.h"
#include "app/screens/lists/list_pages.h"
#include "app/screens/main/discover_tab_body.h"
#include "app/screens/main/explore_tab_body.h"
#include "app/theme/app_fonts.h"
#include "app/utils/logging/log_redaction_manager.h"
#include "app/utils/material_icons.h"
#include "tests/app/widgets/hubs/browse_fixtures.h"
#include "tests/app/widgets/ui_scene.h"
#include "tests/support/temp_data_root.h"

#include <gtest/gtest.h>

// A namespace of its own: the test sources are compiled in unity batches.
namespace zorvan::test::browse_hub_page_tests {

using namespace Qt::StringLiterals;

// Joins a real app context to the scene's window and navigator, so a hub opens as a real route
// that can be inspected and left by key press.
class BrowseHubPage : public UiScene
{
protected:
    void SetUp() override
    {
        registerIconFonts();
        registerAppFonts();
        runTask(context->preferences().settings());
        // The singletons and fonts are in place before any QML is loaded, since pages look them up
        // by name.
        context->provideQmlSingletons(engine);
        QmlSingletons::provide(engine, navigation);
        loadHome("import QtQuick\nItem {}\n");
        window.resize(1280, 720);
        navigator->setSize(QSizeF(1280, 720));
        // The routes open on this navigator, so both lines must come before the first hub is
        // opened.
        navigation.setRootNavigator(navigator.get());
        registerListPageRoutes(navigation.screenRoutes());
        frame(2);
    }
    void TearDown() override
    {
        // Closes leftover pages while the context still exists. A refused pop ends the loop, so
        // teardown cannot hang.
        while (navigator->depth() > 1 && navigator->pop()) {
            frame(2);
        }
        // The tracked values are shared by the whole process and would otherwise leak into later
        // tests.
        LogRedactionManager::clearTrackedValues();
        UiScene::TearDown();
    }

    // The request of a hub of three films that loads itself.
    static HubDetailRequest request()
    {
        MediaHub hub = browseHub(u"recent"_s, 3, true);
        hub.title = u"Recently Added in Movies"_s;
        // The loader keeps its own copy of the films, because `hub` is gone once this function
        // returns.
        const QList<MediaItem> items = hub.items;
        return HubDetailRequest{.hub = hub, .loadAll = [items]() -> QCoro::Task<QList<MediaItem>> { co_return items; }};
    }

    // Declared before the context, which works on its paths, so the folder is removed last.
    test::TempDataRoot root;
    std::unique_ptr<AppContext> context = std::make_unique<AppContext>(root.paths());
    RootNavigation navigation{nullptr};
};

TEST_F(BrowseHubPage, EveryScreenWithHubRowsOpensTheHubsListingPage)
{
    // This local hides the scene's `home` item, hence `this->home` further down.
    ContextDiscoverScreenEnvironment home(*context, nullptr, nullptr);
    ContextExploreScreenEnvironment explore(*context, nullptr, nullptr);
    ContextLiveTvScreenEnvironment liveTv(*context);
    ContextCatalogItemDetailEnvironment catalogEntry(*context, this->home);
    struct Case
    {
        const char *screen;
        BrowseNavigation *navigation;
    };
    const Case cases[] = {{"home", home.browseNavigation()},
                          {"explore", explore.browseNavigation()},
                          {"live TV", liveTv.browseNavigation()},
                          {"catalog entry", catalogEntry.browseNavigation()}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.screen);
        ASSERT_TRUE(c.navigation);
        c.navigation->openHubDetail(this->home, request());
        frame(3);
        // The home page plus exactly one new page.
        ASSERT_EQ(navigator->depth(), 2);
        QQuickItem *page = navigator->currentRoute()->item();
        ASSERT_TRUE(page);
        EXPECT_EQ(page->objectName(), u"hubDetailScreen"_s);
        press(Qt::Key_Escape);
        frame(3);
        // Back at the start depth, so the next screen begins from the same state.
        EXPECT_EQ(navigator->depth(), 1);
    }
}

} // namespace zorvan::test::browse_hub_page_tests
