/*
 * Drives the explore screen's state without drawing it and checks what it shows for the connected
 * sources, the loaded rows and the typed query. A test prepares the scripts, calls start(), acts
 * on the screen and compares its state with what was scripted or logged. Time stands still on a
 * manual clock, so a search begins once the clock is moved past the debounce. Answers arrive
 * through the event loop, which is why tests wait with spinUntil() or settle() before comparing
 * them.
 */
#include "tests/app/catalog/screens/explore_screen_fixtures.h"

#include "app/focus/focus_memory.h"
#include "app/utils/logging/app_logger.h"
#include "tests/support/coro.h"
#include "tests/support/event_loop.h"
#include "tests/support/memory_log.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <gtest/gtest.h>

// A namespace of its own: the test sources are compiled in unity batches.
namespace zorvan::test::explore_screen_tests {

using namespace explore_screen;

class ExploreScreenStateTest : public ::testing::Test
{
protected:
    // Runs after the members below are made, so clearing the log also drops what building the
    // world wrote. A warning found later comes from the test itself.
    ExploreScreenStateTest()
    {
        setLoggerLevel(true);
        MemoryLogOutput::clearLogs();
    }

    // Moves the clock by exactly the debounce and drains the loop, so the search is under way on
    // return but may not have its answer. Callers wait for the view they expect.
    void type(const QString &text)
    {
        world.screen->search()->setSearchText(text);
        clock.advance(DebouncedMediaSearch::debounceMs);
        drainEvents();
    }

    // The order matters: the manual clock is installed before the world is made and taken away
    // after the world is destroyed.
    ManualClock clock;
    ScopedClock scopedClock{clock};
    ExploreWorld world;
    // Short names for the world's parts.
    RecordingEnvironment &env = world.env;
    SourceScript &trakt = world.trakt;
    SourceScript &mal = world.mal;
    // References to the owning pointers, not to the objects, so they stay right when the provider
    // and the screen are replaced.
    std::unique_ptr<ExploreProvider> &explore = world.explore;
    std::unique_ptr<ExploreScreenState> &screen = world.screen;
    CatalogSourcesProvider &sources = world.sources;

    void start(bool withTrakt = true, bool withMal = false) { world.start(withTrakt, withMal); }
    void settle() { world.settle(); }
    QList<std::shared_ptr<HubSectionState>> attachSections() { return world.attachSections(); }
};

TEST_F(ExploreScreenStateTest, TheTitleSwitcherAndTvToolbarFollowTheConnectedSources)
{
    struct Case
    {
        const char *name;
        bool trakt;
        bool mal;
        QString title;
        bool switcher;
        QStringList tvActions;
        int menuEntries;
    };
    // After the name come the two connections, then the expected title, switcher, TV actions and
    // menu size. The search action needs one source, the switcher two.
    const QList<Case> cases{
            {"no source", false, false, QStringLiteral("Explore"), false, {QStringLiteral("refresh")}, 0},
            {"one source",
             true,
             false,
             QStringLiteral("Name of trakt"),
             false,
             {QStringLiteral("search"), QStringLiteral("refresh")},
             1},
            {"two sources",
             true,
             true,
             QStringLiteral("Name of trakt"),
             true,
             {QStringLiteral("switcher"), QStringLiteral("search"), QStringLiteral("refresh")},
             2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The old screen and provider go before start() makes new ones over the same sources. On
        // the first pass explore is still null.
        screen.reset();
        if (explore)
            explore->dispose();
        start(c.trakt, c.mal);
        EXPECT_EQ(screen->title(), c.title);
        EXPECT_EQ(screen->showSwitcher(), c.switcher);
        EXPECT_EQ(screen->tvActions(), c.tvActions);
        EXPECT_EQ(screen->sourceMenu()->rowCount(), c.menuEntries);
        if (!c.trakt && !c.mal) {
            EXPECT_TRUE(screen->hubKeys().isEmpty());
            // The hint is "Search " followed by the source's name, which is empty here; with
            // MyAnimeList active it reads "Search Name of mal".
            EXPECT_EQ(screen->searchHint(), QStringLiteral("Search "));
            screen->openCatalogSearch();
            EXPECT_TRUE(env.asks.isEmpty()) << "no search page without a source";
        }
    }
}

TEST_F(ExploreScreenStateTest, TheSourceMenuListsEverySourceAndChoosingOneShowsItsRows)
{
    start(true, true);
    // In Fatal mode the testers abort the run on an inconsistent model. They stay attached during
    // the switch below, so the models are checked while they change.
    QAbstractItemModelTester tester(screen->sourceMenu(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    QAbstractItemModelTester rowsTester(screen->rows(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    const QList<ExploreSourceMenuModel::Entry> expected{
            {CatalogSourceId::trakt, QStringLiteral("Name of trakt"), true},
            {CatalogSourceId::mal, QStringLiteral("Name of mal"), false},
    };
    EXPECT_EQ(screen->sourceMenu()->entries(), expected);
    EXPECT_EQ(screen->sourceMenuEntries().at(1).toMap().value(QStringLiteral("value")).toString(), u"mal");

    screen->chooseSource(QStringLiteral("mal"));
    // Waiting for the new title first keeps settle() from returning at once on the finished load
    // of the old source.
    ASSERT_TRUE(spinUntil([this] { return screen->title() == u"Name of mal"; }));
    settle();
    EXPECT_TRUE(screen->sourceMenu()->entries().at(1).selected);
    EXPECT_FALSE(screen->sourceMenu()->entries().at(0).selected);
    ASSERT_TRUE(spinUntil([this] { return screen->hubKeys().size() == 1; }));
    EXPECT_EQ(screen->rowHubs().at(0).rowId, CatalogRowId::airingAnime);
    EXPECT_EQ(screen->activeSourceId(), u"mal");

    screen->chooseSource(QStringLiteral("file:///etc"));
    // Draining gives a wrongly accepted value the chance to take effect before the check.
    drainEvents();
    EXPECT_EQ(screen->activeSourceId(), u"mal") << "an unknown value changes nothing";
}

TEST_F(ExploreScreenStateTest, TheContentShowsLoadingRowsErrorOrEmpty)
{
    start();
    EXPECT_EQ(screen->content(), ExploreScreenState::Content::Rows);
    EXPECT_EQ(screen->hubKeys().size(), 2) << "the empty recommended row is left out";

    // Every row failing with nothing shown: the error state with the message, then a retry.
    trakt.failing = trakt.rows;
    // A new provider starts with no rows, whereas the old one already has two to show. The screen
    // goes first because it refers to the provider through env.
    screen.reset();
    explore->dispose();
    explore = std::make_unique<ExploreProvider>(
            sources, [this]() -> const i18n::Translations & { return env.locale.currentTranslations(); });
    env.exploreProvider = explore.get();
    screen = std::make_unique<ExploreScreenState>(env);
    // Checked before the event loop turns, as settle() would carry the load to its end.
    EXPECT_EQ(screen->content(), ExploreScreenState::Content::Loading) << "made: the first load runs";
    settle();
    EXPECT_EQ(screen->content(), ExploreScreenState::Content::Error);
    EXPECT_FALSE(screen->errorText().isEmpty());

    // Rows that answer nothing: the empty state naming the source.
    trakt.failing.clear();
    // The rows stay listed in trakt.rows, so they still belong to the source and come back empty
    // rather than failing.
    trakt.pages.clear();
    screen->reload();
    settle();
    EXPECT_EQ(screen->content(), ExploreScreenState::Content::Empty);
    EXPECT_EQ(screen->emptyMessage(),
              QStringLiteral("Rows from Name of trakt will appear here once they have content."));
}

TEST_F(ExploreScreenStateTest, EachRowSectionGetsItsIconTotalAndViewAllOnlyWithMore)
{
    start();
    ASSERT_EQ(screen->rowHubs().size(), 2);
    const QList<std::shared_ptr<HubSectionState>> sections = attachSections();
    const HubSectionInputs &watchlist = sections.at(0)->inputs();
    EXPECT_EQ(watchlist.totalResults, 40);
    EXPECT_TRUE(bool(watchlist.loadAllItems)) << "the watchlist has more";
    EXPECT_EQ(watchlist.icon.codePoint, char32_t(0xE8E7));
    EXPECT_TRUE(bool(watchlist.onNavigateUp)) << "Up from the first row reaches the search field";
    // Index 1 is trendingMovies, because the empty recommendedMovies row between the two gets no
    // section. Its page states no total and no more, unlike the watchlist with its 40.
    const HubSectionInputs &trending = sections.at(1)->inputs();
    EXPECT_FALSE(trending.totalResults.has_value());
    EXPECT_FALSE(bool(trending.loadAllItems)) << "no View All without more";
    EXPECT_EQ(trending.icon.codePoint, char32_t(0xE8E5));
    EXPECT_FALSE(bool(trending.onNavigateUp));

    trending.onNavigateLeft();
    EXPECT_EQ(env.asks, QStringList{QStringLiteral("sidebar")});
}

TEST(ExploreRowIcons, EveryRowHasItsIcon)
{
    // An empty row stands for a hub that belongs to no catalog row; it shares its glyph with the
    // recommendations. The last field says whether the icon is mirrored.
    const QList<std::tuple<std::optional<CatalogRowId>, char32_t, bool>> table{
            {std::nullopt, 0xF577, false},
            {CatalogRowId::watchlist, 0xE8E7, false},
            {CatalogRowId::recommendedMovies, 0xF577, false},
            {CatalogRowId::suggestedAnime, 0xF577, false},
            {CatalogRowId::trendingShows, 0xE8E5, true},
            {CatalogRowId::airingAnime, 0xE8E5, true},
            {CatalogRowId::trending, 0xE8E5, true},
            {CatalogRowId::popularAnime, 0xE80E, false},
            {CatalogRowId::upcomingShows, 0xF238, true},
    };
    for (const auto &[row, glyph, mirrored] : table) {
        SCOPED_TRACE(row ? enumName(*row).toStdString() : std::string("provider hub"));
        const ExploreRowIcon icon = ExploreScreenState::rowIcon(row);
        EXPECT_EQ(icon.glyph.codePoint, glyph);
        EXPECT_EQ(icon.mirrored, mirrored);
    }
}

TEST_F(ExploreScreenStateTest, TypingShowsNothingThenProgressThenTheSourcesResults)
{
    start();
    // Set before typing, so the search stays open long enough to see the Searching view.
    trakt.searchGate = Promise<void>();
    // The spaces matter: the log checked below must read "search dune", so the query has to be
    // trimmed on its way to the source.
    screen->search()->setSearchText(QStringLiteral(" dune "));
    EXPECT_EQ(screen->content(), ExploreScreenState::Content::SearchResults);
    EXPECT_EQ(screen->searchView(), ExploreScreenState::SearchView::Nothing) << "inside the debounce";
    EXPECT_EQ(trakt.count(QStringLiteral("search")), 0);

    clock.advance(DebouncedMediaSearch::debounceMs);
    drainEvents();
    EXPECT_EQ(screen->searchView(), ExploreScreenState::SearchView::Searching);
    EXPECT_EQ(screen->searchFieldDownTarget(), ExploreScreenState::FocusTarget::None) << "results still loading";

    // Opening the gate lets the waiting search finish; after the reset, later searches find no
    // gate.
    trakt.searchGate->setValue();
    trakt.searchGate.reset();
    ASSERT_TRUE(spinUntil([this] { return screen->searchView() == ExploreScreenState::SearchView::Results; }));
    EXPECT_EQ(trakt.calls.filter(QStringLiteral("search")), QStringList{QStringLiteral("search dune")});
    EXPECT_EQ(titlesOf(screen->search()->searchResults()),
              (QStringList{QStringLiteral("Film 100"), QStringLiteral("Film 101")}));
    EXPECT_EQ(screen->resultCount(), 2);
    EXPECT_EQ(screen->searchFieldDownTarget(), ExploreScreenState::FocusTarget::FirstResult);

    // The script has no entry for this query, so the source answers an empty list, a different
    // outcome from the failure below.
    type(QStringLiteral("nothing"));
    ASSERT_TRUE(spinUntil([this] { return screen->searchView() == ExploreScreenState::SearchView::NoResults; }));
    EXPECT_EQ(screen->searchEmptyText(), QStringLiteral("No results for \"nothing\""));

    // The script still has results for "dune", so the Failed view has to come from the throw.
    trakt.searchFails = true;
    type(QStringLiteral("dune"));
    ASSERT_TRUE(spinUntil([this] { return screen->searchView() == ExploreScreenState::SearchView::Failed; }));
    EXPECT_TRUE(loggedContaining(LogLevel::warning, QStringLiteral("ExploreSearch: search failed")));

    type(QString());
    EXPECT_EQ(screen->content(), ExploreScreenState::Content::Rows) << "emptying the text shows the rows again";
    EXPECT_EQ(screen->searchView(), ExploreScreenState::SearchView::Nothing);
}

TEST_F(ExploreScreenStateTest, DownFromTheSearchFieldGoesWhereTheQueryAllows)
{
    start();
    EXPECT_EQ(screen->searchFieldDownTarget(), ExploreScreenState::FocusTarget::FirstRow);
    // The target follows from the loaded rows, but moving there needs an attached section, and
    // attachSections() has not run yet.
    EXPECT_FALSE(screen->navigateDownFromSearchField()) << "no row section drawn yet";

    // The first row's remembered item takes the focus.
    const QList<std::shared_ptr<HubSectionState>> sections = attachSections();
    // The watchlist holds two items, so the remembered index 1 is its last valid position.
    screen->focusMemory().setForHub(sections.at(0)->focusMemoryKey(), 1);
    EXPECT_TRUE(screen->navigateDownFromSearchField());
    EXPECT_EQ(sections.at(0)->focusedIndex(), 1);

    // No rows at all: nowhere.
    trakt.pages.clear();
    screen->reload();
    settle();
    EXPECT_EQ(screen->searchFieldDownTarget(), ExploreScreenState::FocusTarget::None);
    EXPECT_FALSE(screen->navigateDownFromSearchField());
}

TEST_F(ExploreScreenStateTest, VerticalNavigationMovesBetweenRowsAndUpToTheSearchField)
{
    start();
    const QList<std::shared_ptr<HubSectionState>> sections = attachSections();
    QSignalSpy fieldFocus(screen.get(), &ExploreScreenState::searchFieldFocusRequested);
    // The second argument is true for up. From row 0 that asks for the field through a signal,
    // which the spy counts.
    EXPECT_TRUE(screen->handleVerticalNavigation(0, true));
    EXPECT_EQ(fieldFocus.count(), 1) << "above the first row: the search field";
    EXPECT_TRUE(screen->handleVerticalNavigation(1, false)) << "below the last row the key is taken";
    EXPECT_EQ(fieldFocus.count(), 1);
    EXPECT_TRUE(screen->handleVerticalNavigation(0, false));
    EXPECT_EQ(fieldFocus.count(), 1);
}

TEST_F(ExploreScreenStateTest, RefreshRerunsATypedSearchAndOtherwiseReloadsTheRows)
{
    start();
    // Taken from the first load instead of written as a number, so the checks below compare one
    // load with the next.
    const int rowFetches = trakt.count(QStringLiteral("row"));
    type(QStringLiteral("dune"));
    ASSERT_TRUE(spinUntil([this] { return screen->searchView() == ExploreScreenState::SearchView::Results; }));

    // The indicator shows until the search it ran has its answer.
    trakt.searchGate = Promise<void>();
    screen->pullToRefresh();
    drainEvents();
    EXPECT_TRUE(screen->isRefreshing());
    EXPECT_EQ(trakt.count(QStringLiteral("search dune")), 2);
    trakt.searchGate->setValue();
    trakt.searchGate.reset();
    ASSERT_TRUE(spinUntil([this] { return !screen->isRefreshing(); }));
    EXPECT_EQ(trakt.count(QStringLiteral("row")), rowFetches) << "the rows are left alone";

    // With the text emptied, the same gesture reloads the rows: the row count doubles and the
    // search count stays at 2.
    type(QString());
    screen->pullToRefresh();
    ASSERT_TRUE(spinUntil([this] { return !screen->isRefreshing(); }));
    EXPECT_EQ(trakt.count(QStringLiteral("row")), 2 * rowFetches);
    EXPECT_EQ(trakt.count(QStringLiteral("search dune")), 2);
}

TEST_F(ExploreScreenStateTest, SwitchingTheSourceWhileAQueryIsTypedSearchesTheNewSource)
{
    start(true, true);
    type(QStringLiteral("dune"));
    ASSERT_TRUE(spinUntil([this] { return screen->searchView() == ExploreScreenState::SearchView::Results; }));

    // The clock is not moved after this, so the new source must be asked without another debounce.
    screen->chooseSource(QStringLiteral("mal"));
    ASSERT_TRUE(spinUntil([this] { return mal.count(QStringLiteral("search dune")) == 1; }));
    // The call is logged before its answer is in, so the results need a wait of their own. Film
    // 200 is in the MyAnimeList script, not in Trakt's.
    ASSERT_TRUE(spinUntil(
            [this] { return titlesOf(screen->search()->searchResults()) == QStringList{QStringLiteral("Film 200")}; }));
    EXPECT_EQ(screen->searchHint(), QStringLiteral("Search Name of mal"));
}

TEST_F(ExploreScreenStateTest, FullRefreshClearsTheQueryAndReloadsTheRows)
{
    start();
    type(QStringLiteral("dune"));
    ASSERT_TRUE(spinUntil([this] { return screen->searchView() == ExploreScreenState::SearchView::Results; }));
    // Made after typing, so it counts just what the refresh emits.
    QSignalSpy textRequests(screen.get(), &ExploreScreenState::searchTextRequested);
    const int rowFetches = trakt.count(QStringLiteral("row"));

    screen->fullRefresh();
    settle();
    EXPECT_FALSE(screen->searchIsActive());
    ASSERT_EQ(textRequests.count(), 1);
    EXPECT_EQ(textRequests.at(0).at(0).toString(), QString());
    EXPECT_EQ(trakt.count(QStringLiteral("row")), 2 * rowFetches);
    EXPECT_EQ(screen->content(), ExploreScreenState::Content::Rows);
}

TEST_F(ExploreScreenStateTest, TvModeHasNoInlineSearchAndItsSearchActionOpensTheSourcesPage)
{
    // Set before start(), so the screen is in TV mode from its construction.
    env.tv = true;
    start();
    screen->search()->setSearchText(QStringLiteral("dune"));
    EXPECT_EQ(screen->content(), ExploreScreenState::Content::Rows) << "no inline search on TV";
    screen->search()->setSearchText(QString());
    screen->openCatalogSearch();
    EXPECT_EQ(env.asks, QStringList{QStringLiteral("catalog search trakt")});
}

} // namespace zorvan::test::explore_screen_tests
