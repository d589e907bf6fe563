#include "app/catalog/screens/catalog_item_menu.h"
#include "app/composition/context/app_context.h"
#include "app/navigation/navigator.h"
#include "app/navigation/root_navigation.h"
#include "app/navigation/screen_routes.h"
#include "app/screens/media_navigation_environment.h"
#include "app/utils/logging/log_redaction_manager.h"
#include "app/widgets/cards/context_media_card_environment.h"
#include "app/widgets/cards/media_card.h"
#include "app/widgets/menus/app_menu.h"
#include "tests/app/widgets/ui_scene.h"
#include "tests/support/coro.h"
#include "tests/support/temp_data_root.h"

#include <QQuickItem>
#include <gtest/gtest.h>

// A namespace of its own: the test sources are compiled in unity batches.
namespace zorvan::test::catalog_item_menu_wiring_tests {

using namespace Qt::StringLiterals;

const char *const sceneQml = R"(
import QtQuick
import Zorvan
Item { FocusableWrapper { objectName: "card"; x: 100; y: 100; width: 120; height: 180; autofocus: true } }
)";

// Stands in for the entry page: an item named after the entry, pushed over
// the element that asked, until it is popped.
QCoro::Task<QVariant> pushEntryPage(AppContext &, QQuickItem *from, CatalogItem item)
{
    Navigator *navigator = Navigator::of(from);
    auto *page = new QQuickItem;
    page->setObjectName(u"entryPage:"_s + item.identityKey());
    co_return co_await navigator->push(page);
}

// A catalogue entry's card in the running application: its environment made
// by the screens' card hooks, the routes registered by hand as app/main.cpp
// registers them.
class CatalogItemMenuWiring : public UiScene
{
protected:
    void SetUp() override
    {
        runTask(context->preferences().settings());
        context->provideQmlSingletons(engine);
        QmlSingletons::provide(engine, navigation);
        loadHome(sceneQml);
        navigation.setRootNavigator(navigator.get());
        frame(2);
        cards = std::make_unique<ContextMediaCardEnvironment>(*context, nullptr,
                                                              mediaCardHooks(*context, [this] { return home; }));
        card = std::make_unique<MediaCardState>(*cards, MediaCardConfig{.item = entry.toMediaItem()});
    }
    void TearDown() override
    {
        card.reset();
        cards.reset();
        LogRedactionManager::clearTrackedValues();
        UiScene::TearDown();
    }

    QString topName()
    {
        frame(2);
        Route *top = navigator->currentRoute();
        return top && top->item() ? top->item()->objectName() : QString();
    }
    AppMenuPopupState *popup()
    {
        frame(2);
        Route *top = navigator->currentRoute();
        return top && top->item() ? top->item()->findChild<AppMenuPopupState *>() : nullptr;
    }

    test::TempDataRoot root;
    std::unique_ptr<AppContext> context = std::make_unique<AppContext>(root.paths());
    RootNavigation navigation{nullptr};
    const CatalogItem entry{.source = CatalogSourceId::trakt,
                            .kind = MediaKind::movie,
                            .title = u"The Matrix"_s,
                            .ids = CatalogItemIds{.tmdb = 603}};
    std::unique_ptr<ContextMediaCardEnvironment> cards;
    std::unique_ptr<MediaCardState> card;
};

TEST_F(CatalogItemMenuWiring, ACardsMenuOffersViewDetailsOnceTheEntryPageIsRegisteredAndOpensIt)
{
    // No menu registered, then a menu with nothing to offer: nothing opens.
    card->showContextMenu();
    EXPECT_EQ(topName(), QString());
    EXPECT_EQ(navigator->depth(), 1);
    registerCatalogItemMenuRoute(navigation.screenRoutes());
    card->showContextMenu();
    EXPECT_EQ(navigator->depth(), 1);

    navigation.screenRoutes().add<CatalogItem>(screen_route::catalogItemDetail, &pushEntryPage);
    card->showContextMenu();
    AppMenuPopupState *menu = popup();
    ASSERT_TRUE(menu);
    ASSERT_EQ(menu->entries().size(), 1);
    EXPECT_EQ(menu->entries().at(0).toMap().value(u"label"_s).toString(), u"View details"_s);
    // Asked for by key: the first row takes the focus.
    EXPECT_TRUE(menu->focusFirstItem());
    menu->choose(0);
    EXPECT_EQ(topName(), u"entryPage:movie/tmdb:603"_s);
    EXPECT_TRUE(navigator->pop());
    EXPECT_EQ(navigator->depth(), 1);

    // Activating the card opens the same page.
    card->tap();
    EXPECT_EQ(topName(), u"entryPage:movie/tmdb:603"_s);
    EXPECT_TRUE(navigator->pop());
    frame(2);
}

} // namespace zorvan::test::catalog_item_menu_wiring_tests
