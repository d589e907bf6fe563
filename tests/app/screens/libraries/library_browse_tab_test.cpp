/*
 * Drives the browse tab's state object with no page drawn: fakes take the place of the servers,
 * the sheet host and the frame clock, and the tests read what the tab asked of them. A test fills
 * the fakes, opens a library, which mounts the tab and settles its first load, then calls the
 * tab's options, letters, scroll or focus parts and settles again before checking. The number of
 * recorded queries tells a reload from an edit in place, so it is noted just before the step under
 * test. Saved choices are stored before the tab opens, because the load picks them up. Grid sizes
 * that a laid-out view would report are set by hand.
 */
#include "app/screens/libraries/tabs/library_browse_tab.h"

#include "app/focus/focus_manager.h"
#include "app/focus/focus_node.h"
#include "app/focus/focusable_wrapper.h"
#include "app/screens/libraries/browse_options_sheet.h"
#include "app/screens/libraries/filters_bottom_sheet.h"
#include "app/screens/libraries/grouping_bottom_sheet.h"
#include "app/widgets/sheets/sort_bottom_sheet.h"
#include "tests/app/focus/synthetic_key.h"
#include "tests/app/screens/libraries/library_tab_fixture.h"
#include "tests/app/widgets/hubs/browse_fixtures.h"
#include "tests/support/text.h"

#include <QQuickWindow>
#include <QThread>
#include <gtest/gtest.h>

#include <algorithm>

using namespace zorvan;
using namespace zorvan::test;

namespace {

using zorvan::test::q;

// Compares names alone, so a parameter sent with an empty value still counts as present.
bool hasParameter(const QueryParameters &parameters, const QString &name)
{
    return std::any_of(parameters.cbegin(), parameters.cend(), [&](const auto &p) { return p.first == name; });
}

// Holds one tab over one fake Plex server, "s1". The counters and lists below belong to the
// fixture, not to a tab, so they keep adding up when a test opens several tabs in a row.
class LibraryBrowseTabTest : public PrefsFixture
{
protected:
    void SetUp() override
    {
        // The servers and the letters are registered in the environment itself, so a test that
        // builds another environment has to register them again before it opens a tab.
        env = std::make_unique<FakeLibraryTabEnvironment>(context(), storage());
        client = std::make_shared<BrowseFakeClient>(q("s1"), MediaBackend::plex);
        env->servers.clients[q("s1")] = client;
        letters = std::make_shared<FakePlexSectionBrowse>();
        env->plex[q("s1")] = letters;
    }
    void TearDown() override
    {
        // The tab was built over the environment, which in turn uses the base fixture's context
        // and storage. Left to the member destructors, the tab would go after the base TearDown
        // had already run.
        tab.reset();
        PrefsFixture::TearDown();
    }

    // The callbacks capture the fixture, so the returned inputs must not be used after it. Each
    // call gives a fresh value that a test can still change before handing it to a tab.
    LibraryBrowseTab inputs(const MediaLibrary &library)
    {
        LibraryBrowseTab widget;
        widget.library = library;
        widget.isActive = true;
        widget.onDataLoaded = [this] { ++dataLoaded; };
        widget.onFiltersActiveChanged = [this](bool active) { filtersActive.append(active); };
        widget.onBack = [this] { ++tabBarFocus; };
        return widget;
    }

    void open(const MediaLibrary &library)
    {
        // The new state is constructed before the assignment destroys the former one, so with a
        // second open() both exist for a moment.
        tab = std::make_unique<LibraryBrowseTabState>(*env, inputs(library));
        tab->mount();
        // Lets the first load finish, so callers can read counts, letters and options as soon as
        // open() returns.
        settle(env->frames);
    }

    // Replaces the server's items rather than adding to them. Call it before open(): the tab
    // learns of the new items from its next request.
    void fill(int count)
    {
        client->all.clear();
        for (int i = 0; i < count; ++i)
            client->all.append(movieItem(i));
    }

    // Declared before the tab, so that member destruction, which runs in reverse order, also
    // removes the tab first.
    std::unique_ptr<FakeLibraryTabEnvironment> env;
    std::shared_ptr<BrowseFakeClient> client;
    std::shared_ptr<FakePlexSectionBrowse> letters;
    std::unique_ptr<LibraryBrowseTabState> tab;
    int dataLoaded = 0;
    int tabBarFocus = 0;
    // Reports in the order they came. Tests read last(), which needs at least one report to have
    // arrived.
    QList<bool> filtersActive;
};

// The first page is sized to the window, or to the grid once it has laid out
// its rows, and holds at least what the standing grid asks for: the cells on
// screen and one row more, the range load's margin (half a later page) and
// the prefetch's next screen.
TEST_F(LibraryBrowseTabTest, FirstPageIsSizedToTheWindowAndTheGrid)
{
    // What a laid-out grid would tell the tab. The rows a first page must cover are viewportHeight
    // / rowExtent rounded up, plus one.
    struct Grid
    {
        int columns;
        double rowExtent;
        double viewportHeight;
    };
    struct Case
    {
        MediaBackend backend;
        QSizeF window;
        // Empty when no grid has reported yet, which leaves the window size, or failing that a
        // fixed page, to decide the limit.
        std::optional<Grid> grid;
        int expected;
    };
    // The expected limit is the larger of two sums: cells plus the margin, or cells plus another
    // screen. The margin is 100 for Plex and 36 for Jellyfin, half of the 200 and 72 asked for
    // when neither window nor grid has a size. Plex with 50 cells: 50 + 100 = 150 beats 50 + 50.
    // Plex with 110 cells: 110 + 110 = 220 beats 110 + 100 = 210.
    const Case cases[] = {
            {MediaBackend::plex, {1920, 1080}, std::nullopt, 150},
            // 50 cells estimated: 50 + 36 and the next 50.
            {MediaBackend::jellyfin, {1920, 1080}, std::nullopt, 100},
            {MediaBackend::plex, {0, 0}, std::nullopt, 200},
            {MediaBackend::jellyfin, {0, 0}, std::nullopt, 72},
            // 8 x (3 + 1) cells on the grid (28 estimated): 32 + 36.
            {MediaBackend::jellyfin, {1280, 720}, Grid{8, 200, 560}, 68},
            // 10 x (10 + 1) cells: the next 110 too.
            {MediaBackend::plex, {1920, 1080}, Grid{10, 100, 1000}, 220},
            {MediaBackend::jellyfin, {0, 0}, Grid{10, 100, 1000}, 220},
    };
    for (const Case &c : cases) {
        env->window = c.window;
        auto browse = std::make_shared<BrowseFakeClient>(q("s1"), c.backend);
        // One item is enough, because the checks read the limit that was asked for and not what
        // came back.
        browse->all = {movieItem(1)};
        env->servers.clients[q("s1")] = browse;
        MediaLibrary library = plexLibrary(q("1"), MediaKind::movie);
        library.backend = c.backend;
        tab = std::make_unique<LibraryBrowseTabState>(*env, inputs(library));
        // The grid lays out its rows while the load asks for the options,
        // after the load has forgotten the last metrics.
        if (c.grid) {
            // The grid is copied into the hook, so the hook does not depend on the optional in the
            // case table.
            browse->beforeCall = [this, grid = *c.grid](QString method) -> QCoro::Task<void> {
                // The paged request already carries its limit, so reporting the grid during that
                // call would come too late to affect it. Any earlier call of the load will do.
                if (method != u"fetchLibraryPagedContent") {
                    tab->scroll()->setGridGeometry(grid.columns, grid.rowExtent, 150, 220);
                    tab->onScrollChanged(0, grid.viewportHeight, 0);
                }
                co_return;
            };
        }
        tab->mount();
        settle(env->frames);
        // Stops the test before first() is called on an empty list.
        ASSERT_FALSE(browse->queries.isEmpty());
        EXPECT_EQ(browse->queries.first().offset, 0);
        EXPECT_EQ(browse->queries.first().limit, c.expected) << c.window.width() << " " << c.grid.has_value();
        EXPECT_EQ(dataLoaded, 1);
        // The counter is shared by the whole loop; without the reset the second case would see 2.
        dataLoaded = 0;
    }
}

// An unknown kind together with isShared leads to the "all" grouping, and there the type parameter
// lists four ids instead of being left out as it is for a library that is not shared.
TEST_F(LibraryBrowseTabTest, SharedLibrarySortedByTitleDescendingAsksForEveryVideoType)
{
    client->sorts = {MediaSort{.key = q("titleSort"), .descKey = std::nullopt, .title = q("Title")}};
    // The key is the server id and the library id joined by a colon, and the last argument means
    // descending. It has to be stored before open(), as the sort is restored while the tab loads.
    runTask(storage()->saveLibrarySort(q("s1:1"), q("titleSort"), true));
    MediaLibrary library = plexLibrary(q("1"), MediaKind::unknown);
    library.isShared = true;
    fill(3);
    open(library);

    EXPECT_EQ(tab->options()->grouping(), q("all"));
    const QMap<QString, QString> params = tab->buildFilterParams();
    EXPECT_EQ(params.value(q("type")), q("1,2,3,4"));
    // The sort option has no descKey of its own, so the descending form is the plain key with
    // ":desc" added.
    EXPECT_EQ(params.value(q("sort")), q("titleSort:desc"));
    EXPECT_EQ(params.value(q("includeCollections")), q("1"));
    EXPECT_FALSE(params.contains(q("alphaPrefix")));
    ASSERT_FALSE(client->queries.isEmpty());
    // The same choice must also reach the neutral query as a field and a direction, apart from the
    // string form in the parameters.
    const LibraryQuery &query = client->queries.last();
    ASSERT_TRUE(query.sort);
    EXPECT_EQ(query.sort->field, q("titleSort"));
    EXPECT_EQ(query.sort->direction, LibrarySortDirection::descending);
    // A shared library has no letters: no first-character request.
    EXPECT_TRUE(letters->letterQueries.isEmpty());
}

// Three libraries are opened in turn. The kind, the type parameter and the list of included kinds
// are separate ways to narrow a page, and which of them is filled depends on the grouping and the
// backend.
TEST_F(LibraryBrowseTabTest, GroupingTypeAndMediaBrowserDefaultKinds)
{
    fill(2);
    // "all" on a library of the user's own server: no "type", the library's kind.
    open(plexLibrary(q("1"), MediaKind::photo));
    EXPECT_EQ(tab->options()->grouping(), q("all"));
    EXPECT_FALSE(tab->buildFilterParams().contains(q("type")));
    ASSERT_FALSE(client->queries.isEmpty());
    EXPECT_EQ(client->queries.last().kind, MediaKind::photo);
    // Any other grouping sends its type id.
    open(plexLibrary(q("1"), MediaKind::movie));
    EXPECT_EQ(tab->buildFilterParams().value(q("type")), q("1"));

    // A Jellyfin mixed library pages in "all" with its default browse kinds.
    auto jellyfin = std::make_shared<BrowseFakeClient>(q("j1"), MediaBackend::jellyfin);
    jellyfin->all = {movieItem(1, q("j1"))};
    env->servers.clients[q("j1")] = jellyfin;
    // The helper makes a Plex library, so the backend is overwritten afterwards. The folder kind
    // says nothing about what the library holds; browseKinds does.
    MediaLibrary mixed = plexLibrary(q("7"), MediaKind::folder, q("j1"));
    mixed.backend = MediaBackend::jellyfin;
    mixed.browseKinds = {MediaKind::movie, MediaKind::show};
    open(mixed);
    // This client is new, so any query it holds was made by the mixed library and not by the two
    // tabs before it.
    ASSERT_FALSE(jellyfin->queries.isEmpty());
    EXPECT_EQ(jellyfin->queries.last().includeKinds, (QList<MediaKind>{MediaKind::movie, MediaKind::show}));
}

// A deletion is applied to the pages already held: the item goes, later items move up one index
// and the total falls by one, all without a request.
TEST_F(LibraryBrowseTabTest, DeletionsEditTheLoadedPagesInPlace)
{
    fill(120);
    open(plexLibrary(q("1"), MediaKind::movie));
    ASSERT_EQ(tab->totalCount(), 120);
    const int requests = int(client->queries.size());
    // The id is copied out now, because after the deletion the same item is found at index 10.
    const QString former11 = tab->loadedItemAt(11)->id();

    context().deletionNotifier().notifyDeletedItem(*tab->loadedItemAt(10));
    settle(env->frames);
    EXPECT_EQ(tab->totalCount(), 119);
    EXPECT_EQ(tab->loadedItemAt(10)->id(), former11);
    // An equal number of queries shows that item 11 moved up locally and did not come from a fresh
    // page.
    EXPECT_EQ(client->queries.size(), requests);

    // A downloaded file only: nothing changes.
    context().deletionNotifier().notifyDeletedItem(*tab->loadedItemAt(10), true);
    settle(env->frames);
    EXPECT_EQ(tab->totalCount(), 119);
}

TEST_F(LibraryBrowseTabTest, EpisodeDeletionLowersTheLoadedShowsLeafCount)
{
    // The show is the loaded item, while the deleted episode is not loaded itself. The tab finds
    // the show through the event's parents.
    client->all = {MediaItem::create(MediaBackend::plex, q("show"), MediaKind::show,
                                     {.title = q("Show"), .leafCount = 6, .serverId = q("s1")})};
    open(plexLibrary(q("2"), MediaKind::show));
    DeletionEvent event;
    event.itemId = q("ep1");
    event.globalKey = q("s1:ep1");
    event.serverId = q("s1");
    // Nearest parent first: the season, then the show. The season is not among the loaded items,
    // so the show is the one that changes.
    event.parents = {q("season1"), q("show")};
    event.type = q("episode");
    context().deletionNotifier().notify(event);
    settle(env->frames);
    ASSERT_EQ(tab->totalCount(), 1);
    // The event carries no leafCount, so it counts as one episode: 6 - 1 = 5.
    EXPECT_EQ(tab->loadedItemAt(0)->leafCount(), 5);

    // Now the event stands for five episodes. 5 - 5 leaves none, and a show with no episodes left
    // is taken out of the grid, so the total drops to 0.
    event.leafCount = 5;
    context().deletionNotifier().notify(event);
    settle(env->frames);
    EXPECT_EQ(tab->totalCount(), 0);
}

// A watched episode changes the counts of its parents. The tab asks again for each loaded item
// that the event names as a parent, one by one, and keeps its pages as they are.
TEST_F(LibraryBrowseTabTest, WatchedEventRefetchesOnlyTheLoadedShowAndSeason)
{
    client->all = {
            MediaItem::create(MediaBackend::plex, q("show"), MediaKind::show, {.title = q("A"), .serverId = q("s1")}),
            MediaItem::create(MediaBackend::plex, q("season1"), MediaKind::season,
                              {.title = q("B"), .serverId = q("s1")}),
            MediaItem::create(MediaBackend::plex, q("other"), MediaKind::show, {.title = q("C"), .serverId = q("s1")}),
    };
    // The server's newer copy differs in its title, so the last check can tell that the refetched
    // item really replaced the loaded one.
    client->refetched.insert(q("show"), client->all.at(0).copyWith({.title = q("A fresh")}));
    open(plexLibrary(q("2"), MediaKind::show));
    const int pages = int(client->queries.size());

    WatchStateEvent event;
    event.itemId = q("ep1");
    event.globalKey = q("s1:ep1");
    event.serverId = q("s1");
    event.parents = {q("season1"), q("show")};
    // Progress alone does not alter a show's watched state, so this first event must cause no item
    // request.
    event.changeType = WatchStateChangeType::progressUpdate;
    context().watchStateNotifier().notify(event);
    settle(env->frames);
    EXPECT_FALSE(client->calls.contains(q("fetchItem:show")));

    event.changeType = WatchStateChangeType::watched;
    context().watchStateNotifier().notify(event);
    settle(env->frames);
    EXPECT_TRUE(client->calls.contains(q("fetchItem:show")));
    EXPECT_TRUE(client->calls.contains(q("fetchItem:season1")));
    // This show is loaded too but is not a parent of the episode; a refetch of everything on
    // screen would be caught here.
    EXPECT_FALSE(client->calls.contains(q("fetchItem:other")));
    EXPECT_EQ(client->queries.size(), pages);
    EXPECT_EQ(tab->loadedItemAt(0)->title(), q("A fresh"));
}

// Walks grouping, sort and one filter through the same tab, checking one reload for each, then
// opens the library again over the stored preferences to see all three come back.
TEST_F(LibraryBrowseTabTest, OptionsReloadOnceEachAndAreRestoredAfterARestart)
{
    client->sorts = {MediaSort{.key = q("titleSort"), .descKey = std::nullopt, .title = q("Title")},
                     MediaSort{.key = q("addedAt"), .descKey = std::nullopt, .title = q("Date Added")},
                     MediaSort{.key = q("year"), .descKey = std::nullopt, .title = q("Year")}};
    client->filterResult.filters = {MediaFilter{
            .filter = q("unwatched"), .filterType = q("boolean"), .key = q("/unwatched"), .title = q("Unwatched")}};
    fill(5);
    env->servers.clients[q("s1")] = client;
    open(plexLibrary(q("2"), MediaKind::show));
    ASSERT_EQ(tab->options()->grouping(), q("shows"));

    // Taken again before each step, so that each check counts the queries of that step alone.
    int before = int(client->queries.size());
    tab->options()->handleGroupingSelection(q("episodes"));
    settle(env->frames);
    EXPECT_EQ(client->queries.size(), before + 1);
    // Episodes send type id 4, where the movies grouping sends 1.
    EXPECT_EQ(tab->buildFilterParams().value(q("type")), q("4"));

    // Three options tried in the sheet, then one close: one reload.
    before = int(client->queries.size());
    int closes = 0;
    // The callback is what the sheet would call to close itself. Picking an option must not call
    // it, hence the 0 expected below.
    SortBottomSheetState *sortSheet = tab->options()->openSortSheet([&] { ++closes; });
    sortSheet->handleSortSelect(0);
    sortSheet->handleSortSelect(1);
    sortSheet->handleSortSelect(2);
    settle(env->frames);
    EXPECT_EQ(client->queries.size(), before);
    // Tells the options that the sheet has gone, as its host would. This is the moment when the
    // last pick, "year", is applied.
    tab->options()->sortSheetClosed();
    settle(env->frames);
    EXPECT_EQ(client->queries.size(), before + 1);
    EXPECT_EQ(tab->options()->selectedSort()->key, q("year"));
    EXPECT_EQ(closes, 0);

    // The "unwatched" switch applies at once and closes the sheet.
    before = int(client->queries.size());
    FiltersBottomSheetState *filtersSheet = tab->options()->openFiltersSheet([&] { ++closes; });
    ASSERT_EQ(filtersSheet->sortedFilters().size(), 1);
    filtersSheet->setBooleanFilter(0, true);
    EXPECT_EQ(closes, 1);
    // The filters are stored first, then the items reload.
    for (int i = 0; i < 200 && client->queries.size() == before; ++i) {
        // The stored filters arrive outside the frames that settle runs, so the loop gives them
        // real time: up to 200 tries with 5 ms of sleep, about a second, ending as soon as a query
        // appears.
        settle(env->frames, 1);
        QThread::msleep(5);
    }
    // Finishes the reload, and gives an unwanted second one the chance to show up before the count
    // is compared.
    settle(env->frames);
    EXPECT_EQ(client->queries.size(), before + 1);
    EXPECT_EQ(filtersActive.last(), true);

    // The tab goes first, then the preferences restart, then the environment is built over what
    // context() and storage() return from then on. The fake client and letters are kept, since the
    // server itself has not restarted.
    tab.reset();
    restart();
    env = std::make_unique<FakeLibraryTabEnvironment>(context(), storage());
    env->servers.clients[q("s1")] = client;
    env->plex[q("s1")] = letters;
    open(plexLibrary(q("2"), MediaKind::show));
    EXPECT_EQ(tab->options()->grouping(), q("episodes"));
    ASSERT_TRUE(tab->options()->selectedSort());
    EXPECT_EQ(tab->options()->selectedSort()->key, q("year"));
    // A boolean filter that is switched on is stored as the string "1".
    EXPECT_EQ(tab->options()->selectedFilters(), (QMap<QString, QString>{{q("unwatched"), q("1")}}));
    EXPECT_EQ(filtersActive.last(), true);
}

// Select on the sort and filters chips opens their sheets over the tab. The
// sort sheet's choices apply once, when it has closed; the filters apply at
// once and close the sheet.
TEST_F(LibraryBrowseTabTest, ChipsOpenTheirSheetsAndEachAppliesItsChoice)
{
    // "Year" prefers descending. Choosing ascending for it below therefore shows that the arrow's
    // direction wins over the option's default.
    client->sorts = {
            MediaSort{.key = q("titleSort"), .descKey = std::nullopt, .title = q("Title")},
            MediaSort{.key = q("year"), .descKey = std::nullopt, .title = q("Year"), .defaultDirection = q("desc")}};
    client->filterResult.filters = {MediaFilter{
            .filter = q("unwatched"), .filterType = q("boolean"), .key = q("/unwatched"), .title = q("Unwatched")}};
    fill(5);
    open(plexLibrary(q("1"), MediaKind::movie));
    ASSERT_TRUE(tab->options()->isSortChipVisible());
    ASSERT_TRUE(tab->options()->isFiltersChipVisible());
    const auto select = [this](const QString &chip) {
        // Sends a whole press, down and then up. One press must open one sheet, which the list of
        // shown sheets confirms.
        for (const KeyEventKind kind : {KeyEventKind::down, KeyEventKind::up})
            tab->focusNodes()->handleChipKey(
                    chip, {.kind = kind, .logicalKey = Qt::Key_Return, .device = KeyDevice::keyboard});
    };

    int before = int(client->queries.size());
    select(q("sort_chip"));
    ASSERT_EQ(env->shownSheets, QStringList{q("SortBottomSheet.qml")});
    // The cast gives null if another kind of sheet was shown, so the assertion after it also
    // checks the state's type.
    auto *sort = qobject_cast<SortBottomSheetState *>(env->sheetState.data());
    ASSERT_NE(sort, nullptr);
    EXPECT_EQ(sort->titles(), (QStringList{q("Title"), q("Year")}));
    sort->handleSortSelect(1);
    settle(env->frames);
    EXPECT_EQ(client->queries.size(), before);
    // The choice is held in the sheet: no query yet, and the sheet stays open for a direction to
    // be picked.
    EXPECT_EQ(env->sheetCloses, 0);
    // The direction arrow closes the sheet; then the choice applies.
    sort->handleDirectionChange(1, false);
    EXPECT_EQ(env->sheetCloses, 1);
    settle(env->frames);
    EXPECT_EQ(client->queries.size(), before + 1);
    ASSERT_TRUE(tab->options()->selectedSort());
    EXPECT_EQ(tab->options()->selectedSort()->key, q("year"));
    EXPECT_FALSE(tab->options()->isSortDescending());

    before = int(client->queries.size());
    tab->options()->activateChip(q("filters_chip"));
    ASSERT_EQ(env->shownSheets, (QStringList{q("SortBottomSheet.qml"), q("FiltersBottomSheet.qml")}));
    auto *filters = qobject_cast<FiltersBottomSheetState *>(env->sheetState.data());
    ASSERT_NE(filters, nullptr);
    filters->setBooleanFilter(0, true);
    // The environment counts closes over the whole test, so this is the sort sheet's close plus
    // this one.
    EXPECT_EQ(env->sheetCloses, 2);
    for (int i = 0; i < 200 && client->queries.size() == before; ++i) {
        settle(env->frames, 1);
        QThread::msleep(5);
    }
    settle(env->frames);
    EXPECT_EQ(client->queries.size(), before + 1);
    EXPECT_EQ(tab->options()->selectedFilters(), (QMap<QString, QString>{{q("unwatched"), q("1")}}));

    // The grouping chip opens the grouping sheet; choosing the current
    // grouping there closes it and changes nothing.
    before = int(client->queries.size());
    tab->options()->activateChip(q("grouping_chip"));
    ASSERT_EQ(env->shownSheets.size(), 3);
    EXPECT_EQ(env->shownSheets.last(), q("GroupingBottomSheet.qml"));
    auto *grouping = qobject_cast<GroupingBottomSheetState *>(env->sheetState.data());
    ASSERT_NE(grouping, nullptr);
    // A movie library offers a single grouping, so row 0 is the current one.
    EXPECT_EQ(grouping->groupings(), QStringList{q("movies")});
    EXPECT_FALSE(grouping->hasBack());
    grouping->select(0);
    EXPECT_EQ(env->sheetCloses, 3);
    settle(env->frames);
    EXPECT_EQ(client->queries.size(), before);
}

// Every sheet and page of the tab's options suppresses the select key
// before it opens, so the press that opened it does not act in it.
TEST_F(LibraryBrowseTabTest, EverySheetSuppressesTheSelectKeyBeforeItOpens)
{
    client->sorts = {MediaSort{.key = q("titleSort"), .descKey = std::nullopt, .title = q("Title")}};
    client->filterResult.filters = {MediaFilter{
            .filter = q("unwatched"), .filterType = q("boolean"), .key = q("/unwatched"), .title = q("Unwatched")}};
    fill(5);
    open(plexLibrary(q("1"), MediaKind::movie));
    ASSERT_TRUE(tab->options()->isSortChipVisible());
    ASSERT_TRUE(tab->options()->isFiltersChipVisible());
    // Records what one opening does, in order. The list is emptied first, so that steps from an
    // earlier opening do not mix in.
    const auto opened = [this](const std::function<void()> &open) {
        env->sheetSteps.clear();
        open();
        // Copied before the sheet is closed, so the list describes the opening alone.
        const QStringList steps = env->sheetSteps;
        env->closeSheet();
        settle(env->frames);
        return steps;
    };
    const QString suppress = q("suppress select");
    for (const auto &[chip, page] :
         {std::pair{"grouping_chip", "GroupingBottomSheet.qml"}, std::pair{"sort_chip", "SortBottomSheet.qml"},
          std::pair{"filters_chip", "FiltersBottomSheet.qml"}}) {
        // The lists are compared whole, so both the order and the number of steps count: the
        // suppression first, then exactly one page.
        EXPECT_EQ(opened([&] { tab->options()->activateChip(q(chip)); }), (QStringList{suppress, q(page)})) << chip;
    }
    // The handheld options sheet, and each page pushed onto it.
    EXPECT_EQ(opened([&] { tab->options()->showBrowseOptionsSheet(); }),
              (QStringList{suppress, q("BrowseOptionsSheet.qml")}));
    for (const auto &[row, page] :
         {std::pair{"grouping", "GroupingOptionsPage.qml"}, std::pair{"filters", "FiltersOptionsPage.qml"},
          std::pair{"sort", "SortOptionsPage.qml"}}) {
        // This lambda returns nothing, as ASSERT_NE inside it requires. A failed assertion leaves
        // the lambda but not the test, and the comparison below then fails too, since the page was
        // not pushed.
        const QStringList steps = opened([&] {
            tab->options()->showBrowseOptionsSheet();
            BrowseOptionsSheetState *options = tab->options()->browseOptionsSheet();
            const QList<BrowseOptionsRow> &rows = options->rows();
            // The row is looked up by its page name, so the test does not depend on the order of
            // the rows.
            const auto at =
                    std::find_if(rows.begin(), rows.end(), [&](const BrowseOptionsRow &r) { return r.page == q(row); });
            ASSERT_NE(at, rows.end());
            options->open(int(at - rows.begin()));
        });
        // The suppression appears twice: once for the options sheet and once more for the page
        // pushed onto it.
        EXPECT_EQ(steps, (QStringList{suppress, q("BrowseOptionsSheet.qml"), suppress, q(page)})) << row;
    }
}

// Through the window's key road: the select press on the grouping chip opens
// the grouping sheet and its first row takes the focus; the rest of that
// press (its repeat and its release) is swallowed before the row sees it.
// The next press acts on the row.
TEST_F(LibraryBrowseTabTest, TheSelectThatOpensASheetDoesNotActOnItsFirstRow)
{
    fill(5);
    open(plexLibrary(q("1"), MediaKind::movie));
    QQuickWindow window;
    FocusManager &manager = FocusManager::install(window, {.frames = &env->frames});
    // Plays the sheet's first row, as no real sheet is drawn here. It is declared after the window
    // and so is destroyed before it.
    FocusableWrapperState firstRow;
    firstRow.setSize(QSizeF(200, 48));
    firstRow.setY(100);
    firstRow.setParentItem(window.contentItem());
    QList<KeyEventKind> rowSaw;
    int rowSelects = 0;
    firstRow.setKeyEventHandler([&rowSaw](const AppKeyEvent &event) {
        rowSaw.append(event.kind);
        // The handler just listens. Returning ignored lets the wrapper go on with its own
        // handling, which emits select.
        return KeyResult::ignored;
    });
    QObject::connect(&firstRow, &FocusableWrapperState::select, [&rowSelects] { ++rowSelects; });
    // Joins the tab's request to the window's real guard, which then holds back the select key
    // until its release.
    env->onSuppressSelect = [&manager] { manager.guards().selectKeyUp.suppressUntilKeyUp(); };
    // Moves the focus while the opening press is still being handled, which is the case where the
    // rest of the press could land on the row.
    env->onSheetShown = [&firstRow](const QString &) { firstRow.requestFocus(); };
    FocusNode *chip = tab->focusNodes()->chipFocusNode(q("grouping_chip"));
    chip->item()->setSize(QSizeF(100, 32));
    // The chip's item needs a size and a place in the window before its node can take the focus,
    // which the next line insists on.
    chip->item()->setParentItem(window.contentItem());
    ASSERT_TRUE(chip->requestFocus());
    const auto send = [&manager](KeyEventKind kind) {
        return manager.dispatchKey(
                {.kind = kind, .logicalKey = Qt::Key_Return, .device = KeyDevice::keyboard, .synthetic = true});
    };

    EXPECT_TRUE(send(KeyEventKind::down));
    EXPECT_EQ(env->shownSheets, QStringList{q("GroupingBottomSheet.qml")});
    ASSERT_EQ(manager.primaryFocus(), FocusNode::of(&firstRow));
    // A true result with nothing in rowSaw means the event was consumed on its way to the row.
    EXPECT_TRUE(send(KeyEventKind::repeat));
    EXPECT_TRUE(send(KeyEventKind::up));
    EXPECT_TRUE(rowSaw.isEmpty());
    EXPECT_EQ(rowSelects, 0);
    // The release that was swallowed also disarmed the guard; otherwise the next press would be
    // lost as well.
    EXPECT_FALSE(manager.guards().selectKeyUp.isArmed());

    send(KeyEventKind::down);
    send(KeyEventKind::up);
    EXPECT_EQ(rowSaw, (QList<KeyEventKind>{KeyEventKind::down, KeyEventKind::up}));
    EXPECT_EQ(rowSelects, 1);
    env->closeSheet();
    settle(env->frames);
    // The chip's item belongs to the tab, which lives until TearDown, while this window ends with
    // the test. Detaching it keeps it from hanging in a window that is gone.
    chip->item()->setParentItem(nullptr);
}

// The server names a filter value by a whole path with a query. What is stored and sent is the
// value after "genre=", here 12, not the path.
TEST_F(LibraryBrowseTabTest, AChosenFilterValueIsStoredAsItsValue)
{
    client->filterResult.filters = {MediaFilter{.filter = q("genre"),
                                                .filterType = q("string"),
                                                .key = q("/library/sections/1/genre"),
                                                .title = q("Genre")}};
    fill(3);
    // Replaces the fixture's section browse, so it must be in place before open().
    auto plex = std::make_shared<FakePlexSectionBrowse>();
    plex->values[q("/library/sections/1/genre")] = {
            MediaFilterValue{.key = q("/library/sections/1/all?genre=12"), .title = q("Drama")}};
    env->plex[q("s1")] = plex;
    open(plexLibrary(q("1"), MediaKind::movie));
    FiltersBottomSheetState *sheet = tab->options()->openFiltersSheet([] {});
    // Values are loaded for one filter at a time; until this task has ended filterValues() has
    // nothing to choose from.
    runTask(sheet->loadFilterValues(sheet->sortedFilters().at(0)));
    ASSERT_EQ(sheet->filterValues().size(), 1);
    sheet->chooseValue(0);
    settle(env->frames);
    EXPECT_EQ(storage()->getLibraryFilters(q("s1:1")), (QMap<QString, QString>{{q("genre"), q("12")}}));
    EXPECT_EQ(tab->buildFilterParams().value(q("genre")), q("12"));
}

// Four calls that must leave the tab alone: no grouping chosen, the grouping already set, one that
// a show library does not offer, and a sort sheet outcome with nothing in it.
TEST_F(LibraryBrowseTabTest, UnchangedOrDismissedChoicesDoNothing)
{
    client->sorts = {MediaSort{.key = q("titleSort"), .descKey = std::nullopt, .title = q("Title")}};
    fill(5);
    open(plexLibrary(q("2"), MediaKind::show));
    const int before = int(client->queries.size());
    tab->options()->handleGroupingSelection(std::nullopt);
    tab->options()->handleGroupingSelection(q("shows"));
    tab->options()->handleGroupingSelection(q("movies"));
    tab->options()->applySortSheetOutcome({});
    settle(env->frames);
    EXPECT_EQ(client->queries.size(), before);
    // Nothing may be stored either, or the next opening would restore a choice the user did not
    // make.
    EXPECT_FALSE(storage()->getLibraryGrouping(q("s1:2")));
}

// Here a letter is a filter and not a scroll position: each jump sends a new query with a name
// prefix, and the same letter a second time takes the prefix away.
TEST_F(LibraryBrowseTabTest, MediaBrowserLettersApplyAndClearThePrefix)
{
    auto jellyfin = std::make_shared<BrowseFakeClient>(q("j1"), MediaBackend::jellyfin);
    for (int i = 0; i < 100; ++i)
        jellyfin->all.append(movieItem(i, q("j1")));
    env->servers.clients[q("j1")] = jellyfin;
    MediaLibrary library = plexLibrary(q("9"), MediaKind::movie, q("j1"));
    library.backend = MediaBackend::jellyfin;
    open(library);
    ASSERT_EQ(tab->letters()->firstCharacters().size(), 27);
    EXPECT_TRUE(tab->letters()->shouldShowAlphaJumpBar());

    const int k = int(tab->letters()->alphaJumpHelper().letters().indexOf(q("K")));
    const int m = int(tab->letters()->alphaJumpHelper().letters().indexOf(q("M")));
    // The jumps are K, K, M. The first sets K, the second clears it, and M then applies without a
    // second press.
    const QStringList expected{q("K"), q(""), q("M")};
    for (int i = 0; i < 3; ++i) {
        tab->letters()->jumpToIndex(i == 2 ? m : k);
        settle(env->frames);
        // value_or turns a missing prefix into a null string, which Qt treats as equal to the
        // empty string expected for the cleared step.
        EXPECT_EQ(jellyfin->queries.last().nameStartsWith.value_or(QString()), expected.at(i)) << i;
        EXPECT_EQ(tab->letters()->alphaPrefix().value_or(QString()), expected.at(i));
    }
}

TEST_F(LibraryBrowseTabTest, PlexAlphaBarThresholdsAndJump)
{
    // The counts add up to 80 over six letters, the smallest numbers of items and letters with
    // which the bar is shown.
    letters->letters = {{q("A"), 40}, {q("B"), 20}, {q("C"), 10}, {q("D"), 5}, {q("E"), 3}, {q("F"), 2}};
    fill(80);
    open(plexLibrary(q("1"), MediaKind::movie));
    EXPECT_TRUE(tab->letters()->shouldShowAlphaJumpBar());
    ASSERT_EQ(letters->letterQueries.size(), 1);
    EXPECT_TRUE(hasParameter(letters->letterQueries.first(), q("includeCollections")));
    EXPECT_EQ(letters->letterTypes.first(), 1);

    QList<std::tuple<double, bool, int>> scrolls;
    // Nothing is drawn, so no view carries out the scroll. The request is recorded together with
    // its id, which is needed later to report the animation's end.
    QObject::connect(tab->scroll(), &LibraryBrowseScroll::scrollRequested, [&](double offset, bool animate, int id) {
        scrolls.append({offset, animate, id});
    });
    tab->scroll()->setGridGeometry(6, 300, 180, 290);
    tab->onScrollChanged(0, 1000, 5000);
    // "C" starts at 60: row 10, below the chips bar and the top padding.
    tab->letters()->jumpToIndex(*tab->letters()->alphaJumpHelper().indexForLetter(q("C")));
    ASSERT_EQ(scrolls.size(), 1);
    // A and B hold 40 + 20 items, so C begins at index 60. With 6 columns that is row 60 / 6 = 10,
    // and 38 + 10 * 300 = 3038.
    EXPECT_DOUBLE_EQ(std::get<0>(scrolls.first()), 38 + 10 * 300);
    EXPECT_TRUE(std::get<1>(scrolls.first()));
    EXPECT_EQ(tab->letters()->currentLetter(), q("C"));
    // The animation's own scroll events leave the letter alone.
    tab->onScrollChanged(900, 1000, 5000);
    EXPECT_EQ(tab->letters()->currentLetter(), q("C"));
    // The id ties the end of the animation to the jump that asked for it. After this, scroll
    // events choose the letter again.
    tab->scroll()->onScrollAnimationFinished(std::get<2>(scrolls.first()));
    tab->onScrollChanged(0, 1000, 5000);
    // The trailing update lands 20 ms after the last scroll event.
    for (int i = 0; i < 10 && tab->letters()->currentLetter() != q("A"); ++i) {
        QThread::msleep(10);
        // Sleeping does not run the event loop, so the timer behind the trailing update can fire
        // only while events are processed here.
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(tab->letters()->currentLetter(), q("A"));
}

TEST_F(LibraryBrowseTabTest, AlphaBarHidesBelowThresholdsAndForOtherSorts)
{
    // Each case sits on one side of a single limit: 80 items, six letters, or sorting by title.
    struct Case
    {
        int items;
        int letterCount;
        const char *sort;
        bool shown;
    };
    // The order matters. A null sort stores nothing, so whatever an earlier case saved stays in
    // force; a null case placed right after "addedAt" would still be sorted by date.
    const Case cases[] = {
            {79, 6, nullptr, false},    {80, 5, nullptr, false}, {80, 6, "addedAt", false},
            {80, 6, "titleSort", true}, {80, 6, nullptr, true},
    };
    for (const Case &c : cases) {
        letters->letters.clear();
        // Every letter holds one item, so the letters add up to far less than 80. The item limit
        // therefore goes by the library's total and not by the sum of the letters.
        for (int i = 0; i < c.letterCount; ++i)
            letters->letters.append({QString(QChar(u'A' + i)), 1});
        fill(c.items);
        client->sorts = {MediaSort{.key = q("titleSort"), .descKey = std::nullopt, .title = q("Title")},
                         MediaSort{.key = q("addedAt"), .descKey = std::nullopt, .title = q("Date")}};
        if (c.sort)
            runTask(storage()->saveLibrarySort(q("s1:1"), q(c.sort), false));
        open(plexLibrary(q("1"), MediaKind::movie));
        EXPECT_EQ(tab->letters()->shouldShowAlphaJumpBar(), c.shown) << c.items << " " << c.letterCount;
    }
}

// With 23 items in five columns the last row is short: it holds 20, 21 and 22. The helpers return
// either the index to move to or a named target outside the cells.
TEST_F(LibraryBrowseTabTest, CellKeyTargetsInAFiveColumnGrid)
{
    letters->letters = {{q("A"), 5}, {q("B"), 5}, {q("C"), 5}, {q("D"), 5}, {q("E"), 2}, {q("F"), 1}};
    fill(23);
    open(plexLibrary(q("1"), MediaKind::movie));
    ASSERT_EQ(tab->totalCount(), 23);
    EXPECT_EQ(tab->focusNodes()->cellDownTarget(21, 5), LibraryBrowseFocus::targetDefault);
    // 17 + 5 = 22 is the last item that exists, so the move stays in the grid.
    EXPECT_EQ(tab->focusNodes()->cellDownTarget(17, 5), 22);
    // 20 is a multiple of 5 and so in the first column.
    EXPECT_EQ(tab->focusNodes()->cellLeftTarget(20, 5), LibraryBrowseFocus::targetSidebar);
    EXPECT_EQ(tab->focusNodes()->cellUpTarget(3, 5), LibraryBrowseFocus::targetChips);
    EXPECT_EQ(tab->focusNodes()->cellUpTarget(8, 5), 3);
    // No alpha bar below 80 items: Right at the last column has no handler.
    EXPECT_FALSE(tab->letters()->shouldShowAlphaJumpBar());
    // 19 ends its row although 20 exists; Right does not wrap to the next row. 22 stops because no
    // item follows it.
    EXPECT_EQ(tab->focusNodes()->cellRightTarget(19, 5), LibraryBrowseFocus::targetDefault);
    EXPECT_EQ(tab->focusNodes()->cellRightTarget(22, 5), LibraryBrowseFocus::targetDefault);

    fill(100);
    open(plexLibrary(q("1"), MediaKind::movie));
    ASSERT_TRUE(tab->letters()->shouldShowAlphaJumpBar());
    // The same cell as before, but with 100 items the bar is shown, so Right now has somewhere to
    // go.
    EXPECT_EQ(tab->focusNodes()->cellRightTarget(19, 5), LibraryBrowseFocus::targetAlphaBar);
}

// The browse tab's cards open their items through the card environment.
struct BrowseTabKeysCardEnvironment : FakeLibraryTabEnvironment
{
    using FakeLibraryTabEnvironment::FakeLibraryTabEnvironment;
    // Not owned, and null until the test sets it, which it does before this environment replaces
    // the fixture's.
    MediaCardEnvironment *cards = nullptr;
    MediaCardEnvironment *cardEnvironment() const override { return cards; }
};

// The arrows never leave the grid past its last row or card (the default
// traversal would reach the side rail or the app bar), and Select on a card
// opens its item as a click does, the Menu key its item menu.
TEST_F(LibraryBrowseTabTest, CellKeysStayInTheGridAndSelectOpensTheItem)
{
    BrowseCardEnvironment cards;
    auto withCards = std::make_unique<BrowseTabKeysCardEnvironment>(context(), storage());
    withCards->cards = &cards;
    withCards->servers.clients[q("s1")] = client;
    withCards->plex[q("s1")] = letters;
    env = std::move(withCards);
    fill(23);
    open(plexLibrary(q("1"), MediaKind::movie));
    // handleCellKey is given no column count, so it depends on this geometry. In a drawn tab the
    // view would report it.
    tab->scroll()->setGridGeometry(5, 300, 150, 280);
    ASSERT_EQ(tab->totalCount(), 23);

    // Last row, last card, a card above the short last row, and a card with
    // its neighbour: each key is handled by the grid.
    for (const auto &[index, key] : {std::pair{21, Qt::Key_Down}, std::pair{22, Qt::Key_Right},
                                     std::pair{18, Qt::Key_Down}, std::pair{3, Qt::Key_Right}}) {
        // 18 + 5 = 23 is one past the last index, and 3 moves to its neighbour 4. Handled means
        // the key does not travel on to the default traversal.
        EXPECT_EQ(tab->handleCellKey(index, test::syntheticKey(key)), KeyResult::handled) << index;
    }

    EXPECT_EQ(tab->handleCellKey(2, test::syntheticKey(Qt::Key_Return)), KeyResult::handled);
    settle(env->frames);
    ASSERT_EQ(cards.navigations.size(), 1);
    EXPECT_EQ(cards.navigations.first(), tab->loadedItemAt(2)->globalKey());

    // The Menu key opens the card's item menu, once per press.
    EXPECT_EQ(tab->handleCellKey(4, test::syntheticKey(Qt::Key_Menu)), KeyResult::handled);
    // The release is consumed too but opens nothing, so one press gives one menu.
    EXPECT_EQ(tab->handleCellKey(4, test::syntheticKey(Qt::Key_Menu, KeyEventKind::up)), KeyResult::handled);
    settle(env->frames);
    ASSERT_EQ(cards.menus.size(), 1);
    EXPECT_EQ(cards.menus.first(), tab->loadedItemAt(4)->globalKey());
    EXPECT_EQ(cards.navigations.size(), 1);
}

// Leaving the bar puts the focus on the cell nearest to it, the last one in the row the letter
// starts in, and not on the letter's first item.
TEST_F(LibraryBrowseTabTest, LeftOnTheAlphaBarGoesToTheEndOfTheLettersRow)
{
    letters->letters = {{q("A"), 26}, {q("B"), 30}, {q("C"), 20}, {q("D"), 10}, {q("E"), 10}, {q("F"), 4}};
    fill(100);
    open(plexLibrary(q("1"), MediaKind::movie));
    ASSERT_TRUE(tab->letters()->shouldShowAlphaJumpBar());
    tab->scroll()->setGridGeometry(6, 300, 180, 290);
    tab->onScrollChanged(0, 700, 5000);
    // The bar's jump to "B" (its first item is 26).
    tab->letters()->alphaBar()->setHasFocus(true);
    tab->letters()->jumpToIndex(*tab->letters()->alphaJumpHelper().indexForLetter(q("B")));
    // No view answers the scroll here, so the visible index comes from the jump itself.
    EXPECT_EQ(tab->scroll()->visibleIndex(), 26);
    // 26 lies in row 26 / 6 = 4, which runs from 24 to 29, so its end is 29.
    EXPECT_EQ(tab->gridNearScrollTarget(), 29);
    // The bar's own inputs follow the tab: its letters and Left.
    EXPECT_EQ(tab->letters()->alphaBar()->helper().letters().size(), 6);
}

TEST_F(LibraryBrowseTabTest, HandheldLayoutHasNoChipsBar)
{
    env->mobile = true;
    env->phone = true;
    fill(100);
    open(plexLibrary(q("1"), MediaKind::movie));
    EXPECT_TRUE(tab->usesMobileBrowseOptions());
    // With no chips above the grid the content starts at 6, against 38 in the layout that has
    // them.
    EXPECT_DOUBLE_EQ(tab->scroll()->contentStartScrollOffset(), 6);
    // Up from the first row goes to the screen's tab bar.
    tab->navigateToChips();
    // inputs() counts onBack here, the way the tab hands the focus to the screen.
    EXPECT_EQ(tabBarFocus, 1);
    EXPECT_DOUBLE_EQ(tab->rightPadding(), 8);
}

// Phones and tablets: "Library options" lists grouping, filters and sort;
// each row pushes its page onto the same sheet, Back returns to the list, and
// every choice reloads once.
TEST_F(LibraryBrowseTabTest, HandheldOptionsSheetPushesItsPagesAndEachChoiceReloadsOnce)
{
    env->mobile = true;
    client->sorts = {MediaSort{.key = q("titleSort"), .descKey = std::nullopt, .title = q("Title")},
                     MediaSort{.key = q("addedAt"), .descKey = std::nullopt, .title = q("Date Added")}};
    client->filterResult.filters = {MediaFilter{
            .filter = q("unwatched"), .filterType = q("boolean"), .key = q("/unwatched"), .title = q("Unwatched")}};
    fill(5);
    open(plexLibrary(q("2"), MediaKind::show));
    // Reads the rows afresh at each call, so it shows the titles and subtitles as they stand after
    // the latest choice.
    const auto rowTexts = [this] {
        QStringList out;
        for (const BrowseOptionsRow &row : tab->options()->browseOptionsSheet()->rows())
            out << row.page + q(" ") + row.title + q(" / ") + row.subtitle;
        return out;
    };

    tab->options()->showBrowseOptionsSheet();
    ASSERT_EQ(env->shownSheets, QStringList{q("BrowseOptionsSheet.qml")});
    BrowseOptionsSheetState *options = tab->options()->browseOptionsSheet();
    EXPECT_EQ(env->sheetState.data(), options);
    // The filters and sort subtitles are empty because nothing has been chosen or stored yet.
    EXPECT_EQ(rowTexts(), (QStringList{q("grouping Grouping / TV Shows"), q("filters Filters / "), q("sort Sort / ")}));

    // Grouping: Back returns without a change; a choice closes the whole sheet.
    int before = int(client->queries.size());
    options->open(0);
    ASSERT_EQ(env->shownSheets.last(), q("GroupingOptionsPage.qml"));
    auto *grouping = qobject_cast<GroupingBottomSheetState *>(env->sheetState.data());
    ASSERT_NE(grouping, nullptr);
    EXPECT_TRUE(grouping->hasBack());
    EXPECT_EQ(grouping->groupings(), (QStringList{q("shows"), q("seasons"), q("episodes")}));
    EXPECT_EQ(grouping->initialFocusIndex(), 0);
    grouping->back();
    settle(env->frames);
    // Back removes one page and leaves the options sheet open, so row 0 can be opened again
    // without showing the sheet anew.
    EXPECT_EQ(env->sheetPops, 1);
    EXPECT_EQ(client->queries.size(), before);
    options->open(0);
    // The state is fetched again after reopening, since the one from before belonged to the page
    // that was popped.
    grouping = qobject_cast<GroupingBottomSheetState *>(env->sheetState.data());
    grouping->select(2);
    EXPECT_EQ(env->sheetCloses, 1);
    settle(env->frames);
    EXPECT_EQ(client->queries.size(), before + 1);
    EXPECT_EQ(tab->options()->grouping(), q("episodes"));
    EXPECT_EQ(storage()->getLibraryGrouping(q("s1:2")), q("episodes"));
    EXPECT_EQ(rowTexts().first(), q("grouping Grouping / Episodes"));

    // Sort: two options tried, then Back: one reload with the last one.
    tab->options()->showBrowseOptionsSheet();
    // Showing the sheet again may give another state object, so the pointer is renewed with it.
    options = tab->options()->browseOptionsSheet();
    before = int(client->queries.size());
    options->open(2);
    ASSERT_EQ(env->shownSheets.last(), q("SortOptionsPage.qml"));
    auto *sort = qobject_cast<SortBottomSheetState *>(env->sheetState.data());
    ASSERT_NE(sort, nullptr);
    EXPECT_TRUE(sort->hasBack());
    sort->handleSortSelect(0);
    sort->handleSortSelect(1);
    settle(env->frames);
    EXPECT_EQ(client->queries.size(), before);
    // Leaving by Back counts as closing the sort page, so the last pick applies, unlike on the
    // grouping page, where Back drops out with no change.
    sort->back();
    settle(env->frames);
    EXPECT_EQ(client->queries.size(), before + 1);
    ASSERT_TRUE(tab->options()->selectedSort());
    EXPECT_EQ(tab->options()->selectedSort()->key, q("addedAt"));
    EXPECT_EQ(rowTexts().last(), q("sort Sort / Date Added"));

    // Filters: the switch applies at once and closes the whole sheet.
    before = int(client->queries.size());
    // Noted because the earlier grouping choice already closed the sheet once; the check is for
    // one close more.
    const int closes = env->sheetCloses;
    options->open(1);
    ASSERT_EQ(env->shownSheets.last(), q("FiltersOptionsPage.qml"));
    auto *filters = qobject_cast<FiltersBottomSheetState *>(env->sheetState.data());
    ASSERT_NE(filters, nullptr);
    EXPECT_TRUE(filters->hasBack());
    filters->setBooleanFilter(0, true);
    EXPECT_EQ(env->sheetCloses, closes + 1);
    for (int i = 0; i < 200 && client->queries.size() == before; ++i) {
        settle(env->frames, 1);
        QThread::msleep(5);
    }
    settle(env->frames);
    EXPECT_EQ(client->queries.size(), before + 1);
    EXPECT_EQ(filtersActive.last(), true);
    // The number of active filters goes into the row's title, while its subtitle stays empty.
    EXPECT_EQ(rowTexts().at(1), q("filters Filters (1) / "));
}

// The library changes while the first one's sort options are still on their way. When that answer
// arrives it belongs to a library no longer shown and must not lead to a page request.
TEST_F(LibraryBrowseTabTest, LibraryChangeWhileOptionsLoadDropsTheOldAnswers)
{
    bool hold = true;
    client->beforeCall = [&](QString method) -> QCoro::Task<void> {
        if (hold && method == q("fetchSortOptions")) {
            // Cleared before the wait, so that one request is delayed. The second library asks for
            // its own sort options meanwhile and must get them at once.
            hold = false;
            co_await sleepFor(50);
        }
    };
    fill(4);
    LibraryBrowseTab first = inputs(plexLibrary(q("1"), MediaKind::movie));
    tab = std::make_unique<LibraryBrowseTabState>(*env, first);
    tab->mount();
    // Lets the first load run up to the held request. The tab is not settled here, as the change
    // has to arrive in the middle of the load.
    QCoreApplication::processEvents();
    tab->updateBrowseWidget(inputs(plexLibrary(q("2"), MediaKind::show)));
    // Twenty rounds of 5 ms give about 100 ms, longer than the 50 ms hold, so the late answer has
    // come in before the checks.
    for (int i = 0; i < 20; ++i) {
        settle(env->frames, 1);
        QThread::msleep(5);
    }
    EXPECT_EQ(tab->library().id, q("2"));
    EXPECT_EQ(tab->options()->grouping(), q("shows"));
    // The first library is of movies, so a single query of that kind would show that its load had
    // gone on after the change.
    for (const LibraryQuery &query : client->queries)
        EXPECT_EQ(query.kind, MediaKind::show);
}

} // namespace
