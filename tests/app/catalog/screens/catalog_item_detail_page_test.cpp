// A catalog entry's page as the running application opens it: through its
// route from a card and from the card's menu, drawn over an entry that
// carries every block, with the fact grid's columns following the width, and
// popped by Back.

#include "app/catalog/screens/catalog_item_detail_environment.h"
#include "app/catalog/screens/catalog_item_menu.h"
#include "app/composition/context/app_context.h"
#include "app/navigation/navigator.h"
#include "app/navigation/root_navigation.h"
#include "app/navigation/screen_routes.h"
#include "app/screens/media_navigation_environment.h"
#include "app/theme/app_fonts.h"
#include "app/utils/logging/log_redaction_manager.h"
#include "app/utils/material_icons.h"
#include "app/widgets/cards/context_media_card_environment.h"
#include "app/widgets/cards/media_card.h"
#include "app/widgets/menus/app_menu.h"
#include "tests/app/widgets/ui_scene.h"
#include "tests/support/coro.h"
#include "tests/support/temp_data_root.h"

#include <QDir>
#include <QQuickItem>
#include <gtest/gtest.h>

// A namespace of its own: the test sources are compiled in unity batches.
namespace zorvan::test::catalog_item_detail_page_tests {

using namespace Qt::StringLiterals;

// The tests drive a MediaCardState directly rather than clicking this item, so no assertion
// depends on the card's position or size.
const char *const sceneQml = R"(
import QtQuick
import Zorvan
Item { FocusableWrapper { objectName: "card"; x: 100; y: 100; width: 120; height: 180; autofocus: true } }
)";

// Fills enough fields for every block the second test looks up to be drawn. Emptying one can
// remove a block or change an asserted text, so change the two together.
CatalogItem richEntry()
{
    CatalogItem item{.source = CatalogSourceId::trakt,
                     .kind = MediaKind::show,
                     .title = u"Frieren"_s,
                     .ids = CatalogItemIds{.tmdb = 209867}};
    // Year, runtime and certification are joined into the meta line: 2023, 24 and TV-14 are
    // expected as "2023 • 24min • TV-14".
    item.year = 2023;
    item.runtimeMinutes = 24;
    item.certification = u"TV-14"_s;
    item.tagline = u"The journey after the journey"_s;
    item.genres = QStringList{u"Adventure"_s, u"Fantasy"_s};
    item.overview = u"An elf mage outlives her party and sets out again."_s;
    item.background = u"Adapted from the manga."_s;
    item.rating = 9.1;
    item.votes = 48'200;
    item.airStatus = CatalogAirStatus::airing;
    item.episodeCount = 28;
    item.network = u"Nippon TV"_s;
    // Near-duplicates on purpose: these two titles differ only in outer spaces, and the two
    // country codes below only in case.
    item.altTitles = {u"Sousou no Frieren"_s, u" Sousou no Frieren "_s};
    item.studios = QStringList{u"Madhouse"_s};
    item.countries = QStringList{u"jp"_s, u"JP"_s};
    item.languages = QStringList{u"ja"_s};
    item.releaseDate = QDateTime(QDate(2023, 9, 29), QTime(12, 0));
    item.ratings = QList<MediaRatingSource>{{.source = u"imdb"_s, .value = 8.9, .votes = 30'000},
                                            {.source = u"trakt"_s, .value = 8.7}};
    item.broadcast = CatalogBroadcast{.weekday = 5, .time = u"23:00"_s, .timezone = u"Asia/Tokyo"_s};
    item.credits = QList<CatalogCredit>{{.name = u"Keiichirou Saitou"_s, .role = CatalogCreditRole::director}};
    item.recommenders = QList<CatalogRecommender>{
            {.username = u"himmel"_s, .note = u"Worth it"_s, .reason = CatalogRecommendationReason::recommended}};
    // One plain tag and one spoiler, so the tag list can be checked both before and after the
    // reveal.
    item.tags =
            QList<CatalogTag>{{.name = u"Elves"_s, .rank = 90}, {.name = u"Ending"_s, .rank = 80, .isSpoiler = true}};
    // Each label ends up in a link's text after "Open on", and the test expects the two in this
    // order.
    item.links = QList<CatalogLink>{
            {.label = u"Crunchyroll"_s, .url = u"https://crunchyroll.example/frieren"_s, .isStreaming = true},
            {.label = u"Trakt"_s, .url = u"https://trakt.example/shows/frieren"_s}};
    return item;
}

// Runs a real AppContext on a temporary data root and stacks routes on the scene's navigator. The
// tests act through the card state and then read the item tree of whichever route is on top.
class CatalogItemDetailPage : public UiScene
{
protected:
    void SetUp() override
    {
        registerIconFonts();
        registerAppFonts();
        runTask(context->preferences().settings());
        // The singletons go into the engine before loadHome, because the QML loaded there may
        // already refer to them.
        context->provideQmlSingletons(engine);
        QmlSingletons::provide(engine, navigation);
        loadHome(sceneQml);
        // Window and navigator are sized separately, so a test that changes the width has to set
        // both.
        window.resize(1280, 720);
        navigator->setSize(QSizeF(1280, 720));
        navigation.setRootNavigator(navigator.get());
        registerCatalogItemMenuRoute(navigation.screenRoutes());
        registerCatalogItemDetailRoute(navigation.screenRoutes());
        frame(2);
        // The lambda reads `home` when it is called, not when the hooks are built.
        cards = std::make_unique<ContextMediaCardEnvironment>(*context, nullptr,
                                                              mediaCardHooks(*context, [this] { return home; }));
    }
    void TearDown() override
    {
        // Pops down to the home route while the card and its environment still exist. A refused
        // pop ends the loop instead of spinning forever.
        while (navigator->depth() > 1 && navigator->pop()) {
            frame(2);
        }
        // The card was built on a reference to `cards`, so it has to go first.
        card.reset();
        cards.reset();
        LogRedactionManager::clearTrackedValues();
        UiScene::TearDown();
    }

    // Replaces any earlier card and keeps the new one alive after the tap, which lets a test open
    // the menu from the same card later. The page is reached through the entry's media item form,
    // not from the CatalogItem directly.
    void openCard(const CatalogItem &entry)
    {
        card = std::make_unique<MediaCardState>(*cards, MediaCardConfig{.item = entry.toMediaItem()});
        card->tap();
        frame(3);
    }
    // Returns the item of the top route, whatever that is, or null if there is none. The tests
    // therefore check its objectName before trusting it as the detail page.
    QQuickItem *page()
    {
        Route *top = navigator->currentRoute();
        return top ? top->item() : nullptr;
    }
    // Finds hidden items too, so a non-null result does not mean the item is shown; check
    // isVisible() for that.
    QQuickItem *inPage(const char *name) { return findItem(page(), QString::fromLatin1(name)); }
    // The texts (or `property`) of the shown items named `name`, in tree order.
    QStringList textsOf(const char *name, const char *property = "text")
    {
        QStringList found;
        collect(page(), QString::fromLatin1(name), property, found);
        return found;
    }
    // Walks parents before children over visual children, which gives the tree order. A hidden
    // item is skipped but its children are still visited, and a missing property adds an empty
    // string.
    static void collect(QQuickItem *item, const QString &name, const char *property, QStringList &found)
    {
        if (!item)
            return;
        if (item->objectName() == name && item->isVisible())
            found << item->property(property).toString();
        for (QQuickItem *child : item->childItems())
            collect(child, name, property, found);
    }
    // Does nothing unless the environment variable names a folder. The folder must already exist,
    // since saving does not create it and the result is not checked.
    void shoot(const char *name)
    {
        const QString folder = qEnvironmentVariable("ZORVAN_SCENE_SHOTS");
        if (!folder.isEmpty())
            window.grabWindow().save(QDir(folder).filePath(QString::fromLatin1(name) + u".png"_s));
    }

    // Declaration order matters: the context is built from these paths, and members are destroyed
    // in reverse, so the directory outlives the context.
    test::TempDataRoot root;
    std::unique_ptr<AppContext> context = std::make_unique<AppContext>(root.paths());
    RootNavigation navigation{nullptr};
    std::unique_ptr<ContextMediaCardEnvironment> cards;
    std::unique_ptr<MediaCardState> card;
};

TEST_F(CatalogItemDetailPage, ACardOpensTheEntryPageAndItsMenuOffersIt)
{
    const CatalogItem entry{.source = CatalogSourceId::trakt,
                            .kind = MediaKind::movie,
                            .title = u"The Matrix"_s,
                            .ids = CatalogItemIds{.tmdb = 603}};
    openCard(entry);
    ASSERT_TRUE(page());
    EXPECT_EQ(page()->objectName(), u"catalogItemDetailScreen"_s);
    // Two routes: home and the page above it.
    EXPECT_EQ(navigator->depth(), 2);
    ASSERT_TRUE(inPage("catalog_detail_scroll"));
    ASSERT_TRUE(inPage("catalogDetailTitle"));
    EXPECT_EQ(inPage("catalogDetailTitle")->property("text").toString(), u"The Matrix"_s);
    // Without a profile session there is no library to look in.
    EXPECT_EQ(textsOf("catalogDetailNotInLibrary"), (QStringList{u"Not in your library"_s}));
    // A bare entry: the header and the library section only.
    EXPECT_TRUE(inPage("catalogDetailBlock_header"));
    EXPECT_TRUE(inPage("catalogDetailBlock_library"));
    EXPECT_FALSE(inPage("catalogDetailBlock_stats"));
    // Unlike the stats block, which is absent altogether, the backdrop and the actions exist but
    // are hidden, so these checks dereference the result.
    EXPECT_FALSE(inPage("catalogDetailBackdrop")->isVisible());
    EXPECT_FALSE(inPage("catalogDetailActions")->isVisible());
    shoot("catalog_detail_bare");
    // Back at depth 1, the page found after the menu choice must be a newly opened one, not this
    // one.
    EXPECT_TRUE(navigator->pop());
    frame(2);
    EXPECT_EQ(navigator->depth(), 1);

    card->showContextMenu();
    frame(2);
    Route *top = navigator->currentRoute();
    // The popup state is looked up among the QObject children of the top route's item, so this is
    // null if no menu opened.
    auto *menu = top && top->item() ? top->item()->findChild<AppMenuPopupState *>() : nullptr;
    ASSERT_TRUE(menu);
    ASSERT_FALSE(menu->entries().isEmpty());
    EXPECT_EQ(menu->entries().at(0).toMap().value(u"label"_s).toString(), u"View details"_s);
    // Index 0 is the entry whose label was just checked. The page must then be the top route, with
    // no menu left above it.
    menu->choose(0);
    frame(3);
    ASSERT_TRUE(page());
    EXPECT_EQ(page()->objectName(), u"catalogItemDetailScreen"_s);
}

TEST_F(CatalogItemDetailPage, AnEntryWithEveryBlockDrawsThemAndItsGridFollowsTheWidth)
{
    openCard(richEntry());
    ASSERT_TRUE(page());
    ASSERT_EQ(page()->objectName(), u"catalogItemDetailScreen"_s);
    // EXPECT rather than ASSERT, so one run reports every missing block by its kind.
    for (const char *kind : {"header", "stats", "overview", "background", "facts", "recommenders", "ratings",
                             "schedule", "crew", "tags", "watchOn", "links", "library"}) {
        const QByteArray name = QByteArray("catalogDetailBlock_") + kind;
        EXPECT_TRUE(inPage(name.constData())) << kind;
    }
    EXPECT_EQ(inPage("catalogDetailMeta")->property("text").toString(), u"2023 • 24min • TV-14"_s);
    EXPECT_EQ(inPage("catalogDetailGenres")->property("text").toString(), u"Adventure • Fantasy"_s);
    // The spoiler tag is held back at first, leaving one of the two. Tags expose their text as
    // `label`, not `text`.
    EXPECT_EQ(textsOf("catalogDetailTag", "label"), (QStringList{u"Elves"_s}));
    EXPECT_TRUE(inPage("catalogDetailRevealSpoilers")->isVisible());
    EXPECT_EQ(textsOf("catalogDetailLink"), (QStringList{u"Open on Crunchyroll"_s, u"Open on Trakt"_s}));

    QQuickItem *grid = inPage("catalogDetailFactGrid");
    ASSERT_TRUE(grid);
    EXPECT_EQ(grid->property("columns").toInt(), 3);
    shoot("catalog_detail_rich_1280");

    // Narrowing from 1280 to 800 takes the grid from three columns to two. The grid is looked up
    // again afterwards rather than reusing the earlier pointer.
    window.resize(800, 720);
    navigator->setSize(QSizeF(800, 720));
    frame(3);
    EXPECT_EQ(inPage("catalogDetailFactGrid")->property("columns").toInt(), 2);
    shoot("catalog_detail_rich_800");

    // Revealing the spoilers shows every tag and takes the button away.
    auto *state = page()->property("screen").value<CatalogItemDetailScreenState *>();
    // The conversion gives null if the property is missing or holds another type, so it is checked
    // before use.
    ASSERT_TRUE(state);
    state->revealSpoilerTags();
    frame(2);
    EXPECT_EQ(textsOf("catalogDetailTag", "label"), (QStringList{u"Elves"_s, u"Ending"_s}));
    EXPECT_FALSE(inPage("catalogDetailRevealSpoilers")->isVisible());
}

} // namespace zorvan::test::catalog_item_detail_page_tests
