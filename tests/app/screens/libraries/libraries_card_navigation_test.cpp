#include "app/composition/context/app_context.h"
#include "app/screens/libraries/context_libraries_screen_environment.h"
#include "app/screens/libraries/tabs/library_recommended_tab.h"
#include "app/screens/libraries/tabs/library_tab_environment.h"
#include "app/utils/logging/log_redaction_manager.h"
#include "app/widgets/cards/media_card.h"
#include "app/widgets/hubs/browse_navigation.h"
#include "tests/app/widgets/ui_scene.h"
#include "tests/support/coro.h"
#include "tests/support/temp_data_root.h"

#include <gtest/gtest.h>

namespace zorvan {
namespace {

using namespace Qt::StringLiterals;

// The libraries page's view inside a navigator of the main screen's kind
// (made by the engine, as the shell makes it).
constexpr auto homeQml = R"(
import QtQuick
import Zorvan
Item {
    Navigator {
        objectName: "contentNavigator"
        anchors.fill: parent
        Item { objectName: "librariesView"; anchors.fill: parent }
    }
}
)";

// The libraries page of the running application over its context: what its
// tabs' cards and rows open.
class LibrariesCardNavigation : public test::UiScene
{
protected:
    void SetUp() override
    {
        // The page's controls read their preferences, as the started program's do.
        test::runTask(context->preferences().settings());
        context->provideQmlSingletons(engine);
        loadHome(homeQml);
        frame(2);
        content = qobject_cast<Navigator *>(item("contentNavigator"));
        ASSERT_TRUE(content);
        view = item("librariesView");
        content->pushRoute(view);
        frame(2);
        libraries.setView(view);
        recommended = libraries.tabFactory()(LibraryTabType::recommended, {.library = films});
        ASSERT_TRUE(recommended);
        auto *tab = qobject_cast<LibraryRecommendedTabState *>(recommended->object());
        ASSERT_TRUE(tab);
        tabs = &tab->environment();
    }
    void TearDown() override
    {
        recommended.reset();
        LogRedactionManager::clearTrackedValues();
        UiScene::TearDown();
    }

    // The page on top of the content navigator, once the push has run.
    QString openedPage()
    {
        frame(2);
        Route *top = content->currentRoute();
        return top && top->item() ? top->item()->objectName() : QString();
    }

    test::TempDataRoot root;
    std::unique_ptr<AppContext> context = std::make_unique<AppContext>(root.paths());
    ContextLibrariesScreenEnvironment libraries{*context, nullptr, nullptr};
    const MediaLibrary films{.id = u"1"_s, .name = u"Films"_s, .kind = MediaKind::movie, .serverId = u"S"_s};
    const MediaItem film = MediaItem::create(MediaBackend::jellyfin, u"m1"_s, MediaKind::movie,
                                             {.title = u"Film"_s, .serverId = u"S"_s});
    Navigator *content = nullptr;
    QQuickItem *view = nullptr;
    std::unique_ptr<LibraryTabHandle> recommended;
    LibraryTabEnvironment *tabs = nullptr;
};

// A card of the Browse grid (a card over the tabs' card environment) and a
// card of a Recommended row (through the rows' browse navigation) open the
// film's detail page, as a card of the search screen does.
TEST_F(LibrariesCardNavigation, ACardOfTheBrowseGridOrOfARecommendedRowOpensTheItemsDetailPage)
{
    ASSERT_TRUE(tabs->cardEnvironment());
    MediaCardState card(*tabs->cardEnvironment(), MediaCardConfig{.item = film});
    card.tap();
    EXPECT_EQ(openedPage(), u"mediaDetailScreen"_s) << "from the Browse grid";
    EXPECT_TRUE(content->pop(false));
    frame(2);
    EXPECT_EQ(content->currentRoute()->item(), view);

    ASSERT_TRUE(tabs->browseNavigation());
    std::optional<MediaNavigationResult> result;
    QCoro::Task<void> opened =
            test::captureInto(tabs->browseNavigation()->navigateToMediaItem(view, film, {}), &result);
    EXPECT_EQ(openedPage(), u"mediaDetailScreen"_s) << "from a Recommended row";
    EXPECT_TRUE(content->pop(false));
    frame(2);
    test::runTask(std::move(opened));
    EXPECT_EQ(result, MediaNavigationResult::navigated);
}

} // namespace
} // namespace zorvan
