/*
 * Drives the recommended, collections and playlists tabs through loads, refreshes, focus requests
 * and card taps, against a fake server, frames run by hand and a clock moved by hand. The fixture
 * registers one client as server s1; a test builds a tab from inputs(), mounts it, calls settle(),
 * and then checks the tab's items and signals and the calls the client recorded. To catch a tab in
 * the middle of a load, a beforeCall hook sleeps on the manual clock, and the load ends only after
 * the test advances that clock and settles again. The last test checks the grid's neighbour
 * arithmetic without any tab.
 */
#include "app/focus/focus_manager.h"
#include "app/focus/focus_node.h"
#include "app/i18n/locale_settings.h"
#include "app/i18n/translations.h"
#include "app/media/events/deletion_notifier.h"
#include "app/media/events/library_refresh_notifier.h"
#include "app/media/events/watch_state_notifier.h"
#include "app/screens/libraries/tabs/library_recommended_tab.h"
#include "app/screens/libraries/tabs/paginated_card_grid_tab.h"
#include "app/services/servers/provider_extensions.h"
#include "app/utils/clock.h"
#include "app/utils/errors.h"
#include "app/widgets/hubs/hub_section.h"
#include "tests/support/coro.h"
#include "tests/support/fake_media_server_client.h"

#include <QAbstractItemModelTester>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace zorvan {
namespace {

// One server's client by id.
class Servers final : public ServerClientLookup
{
public:
    std::shared_ptr<MediaServerClient> client(const QString &serverId) const override
    {
        // An unknown id gives a null pointer, which is how the tests with server "gone" get a tab
        // that has no client.
        return clients.value(serverId);
    }
    // Null even for a registered server, so code asking for this client type finds none, although
    // the items built below carry the Plex backend.
    std::shared_ptr<ManagedPlexClient> plexClient(const QString &) const override { return nullptr; }
    QStringList visibleOnlineServerIds() const override { return clients.keys(); }
    QHash<QString, std::shared_ptr<MediaServerClient>> clients;
};

// Owns its notifiers, so a test can send events directly and no listener is left over from another
// test. The mode flags are read at call time, and changing one emits nothing.
class FakeTabEnvironment final : public LibraryTabEnvironment
{
public:
    explicit FakeTabEnvironment(const i18n::Translations &texts) : m_texts(texts), m_clients(&servers, texts) {}
    const i18n::Translations &texts() const override { return m_texts; }
    const ProviderExtensions &clients() const override { return m_clients; }
    bool isKeyboardMode() const override { return keyboard; }
    void addPostFrameCallback(std::function<void()> callback) override { pending.push_back(std::move(callback)); }
    WatchStateNotifier &watchStateNotifier() override { return watch; }
    DeletionNotifier &deletionNotifier() override { return deletions; }
    LibraryRefreshNotifier &libraryRefreshNotifier() override { return refreshes; }
    std::shared_ptr<StorageService> storage() const override { return nullptr; }
    bool isMobile() const override { return false; }
    bool isPhone() const override { return false; }
    bool isTv() const override { return tv; }
    QSizeF windowSize() const override { return {1280, 720}; }
    int libraryDensity() const override { return 3; }
    bool listViewMode() const override { return list; }
    int episodePosterMode() const override { return 0; }
    bool tvFullCardLayout() const override { return false; }
    bool tvCornerSpotlightBackdrop() const override { return cornerBackdrop; }
    void focusSidebar() override { ++sidebarFocuses; }
    MediaCardEnvironment *cardEnvironment() const override { return cards; }
    std::shared_ptr<PlexSectionBrowse> plexSectionBrowse(const QString &) const override { return nullptr; }
    void frame()
    {
        std::vector<std::function<void()>> now;
        // The queue is swapped out before it runs, so a callback that asks for another frame lands
        // in the next one and does not grow the vector while it is being walked.
        now.swap(pending);
        for (auto &fn : now)
            fn();
    }

    // Has to stay declared above m_clients, which is built with its address: this way the lookup
    // exists first and is destroyed last.
    Servers servers;
    WatchStateNotifier watch;
    DeletionNotifier deletions;
    LibraryRefreshNotifier refreshes;
    bool keyboard = true;
    bool list = false;
    bool tv = false;
    bool cornerBackdrop = false;
    int sidebarFocuses = 0;
    MediaCardEnvironment *cards = nullptr;
    std::vector<std::function<void()>> pending;

private:
    const i18n::Translations &m_texts;
    ProviderExtensions m_clients;
};

// The cards' side of the tabs: records what a card opened.
class OpenedCards final : public MediaCardEnvironment
{
public:
    explicit OpenedCards(const i18n::Translations &texts) : m_texts(texts) {}
    const i18n::Translations &texts() const override { return m_texts; }
    MediaCardSettings settings() const override { return {}; }
    QCoro::Task<MediaNavigationResult> navigateToMediaItem(MediaItem item, MediaNavigationOptions) override
    {
        opened << item.globalKey();
        co_return MediaNavigationResult::navigated;
    }
    QCoro::Task<MediaNavigationResult> navigateToPlaylist(MediaPlaylist playlist) override
    {
        // The prefix keeps playlists apart from media items in the shared list: "playlist s1:p1"
        // against "s1:c1".
        opened << u"playlist "_s + playlist.globalKey();
        co_return MediaNavigationResult::navigated;
    }
    void navigateToMediaItemDetails(const MediaItem &, bool, std::function<void(const MediaItem &)>) override {}
    QCoro::Task<void> showMediaContextMenu(MediaContextMenuRequest, std::optional<QPointF>) override { co_return; }
    void showCatalogItemMenu(const CatalogItem &, std::optional<QPointF>) override {}
    void showAppSnackBar(const QString &) override {}
    // Lets a test announce a settings change after it has altered the environment's fields, since
    // those fields tell no one by themselves.
    void layoutSettingChanged() { Q_EMIT settingsChanged(); }

    QStringList opened;

private:
    const i18n::Translations &m_texts;
};

// Leaves backend and serverName at their defaults. The server parameter exists for cases that need
// a library whose server has no client.
MediaLibrary libraryOfKind(const QString &id, MediaKind kind = MediaKind::movie, const QString &server = u"s1"_s)
{
    MediaLibrary out;
    out.id = id;
    out.name = u"Library "_s + id;
    out.kind = kind;
    out.serverId = server;
    return out;
}

MediaItem tabItem(const QString &id, MediaKind kind = MediaKind::movie, const MediaItem::Changes &fields = {})
{
    MediaItem::Changes changes = fields;
    // Set after the copy, so it replaces any server id the caller passed and the items match
    // events sent for s1.
    changes.serverId = u"s1"_s;
    return MediaItem::create(MediaBackend::plex, id, kind, changes);
}

MediaHub itemsHub(const QString &key, QList<MediaItem> items)
{
    MediaHub out;
    out.hubKey = key;
    out.title = key;
    // Read before the list is moved from, because a moved-from list need not keep its length.
    out.size = int(items.size());
    out.items = std::move(items);
    out.serverId = u"s1"_s;
    return out;
}

// Answers the next pages of collections and playlists from lists; records the asks.
class GridClient final : public test::FakeMediaServerClient
{
public:
    using test::FakeMediaServerClientT<>::FakeMediaServerClientT;
    QCoro::Task<LibraryPage<MediaItem>> fetchCollectionsPage(QString libraryId, AbortController *, int count,
                                                             int offset) override
    {
        // Recorded ahead of the failure check, so an ask that fails is listed too. The text holds
        // library id, count and offset, as in "collections 7 36 0".
        asks.append(u"collections %1 %2 %3"_s.arg(libraryId).arg(count).arg(offset));
        if (failure)
            std::rethrow_exception(failure);
        // mid() stops at the end of the list while totalCount reports its full length: with 40
        // collections, offset 36 gives 4 items and a total of 40.
        co_return LibraryPage<MediaItem>{.items = collections.mid(offset, count),
                                         .totalCount = int(collections.size())};
    }
    QCoro::Task<LibraryPage<MediaPlaylist>> fetchPlaylistsPage(AbortController *, QString type, int count, int offset,
                                                               std::optional<bool>) override
    {
        // The request carries no library id, so the playlist type stands in its place, as in
        // "playlists audio 200 0".
        asks.append(u"playlists %1 %2 %3"_s.arg(type).arg(count).arg(offset));
        co_return LibraryPage<MediaPlaylist>{.items = playlists.mid(offset, count),
                                             .totalCount = int(playlists.size())};
    }
    QList<MediaItem> collections;
    QList<MediaPlaylist> playlists;
    QStringList asks;
    std::exception_ptr failure;
};

// Gives a test its client, environment and clock, plus counters for the callbacks passed to the
// tabs. The counters belong to the fixture, so two tabs in one test add to the same dataLoaded and
// backs.
class LibraryTabsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        client = std::make_shared<GridClient>(u"s1"_s);
        environment.servers.clients.insert(u"s1"_s, client);
    }
    void settle()
    {
        // Six rounds let chains of callbacks and posted events play out. The manual clock is not
        // moved, so an answer held by sleepFor() stays held however often this runs.
        for (int i = 0; i < 6; ++i) {
            environment.frame();
            QCoreApplication::processEvents();
        }
    }
    // A ready set of inputs for an active tab that may take the focus. Tests that need a hidden
    // tab change the returned copy.
    BaseLibraryTab inputs(const MediaLibrary &shown)
    {
        return BaseLibraryTab{.library = shown,
                              .onDataLoaded = [this] { ++dataLoaded; },
                              .isActive = true,
                              .suppressAutoFocus = false,
                              .onBack = [this] { ++backs; }};
    }
    static QStringList titles(const QList<MediaHub> &hubs)
    {
        QStringList out;
        // Prints the hub's size field and not the length of its items, so tests that care about
        // single items look at those separately.
        for (const MediaHub &h : hubs)
            out.append(h.hubKey + u":"_s + QString::number(h.size));
        return out;
    }

    ManualClock clock;
    // Refers to clock, so it has to be declared after it. Both stand above the environment and the
    // client and therefore outlive them.
    ScopedClock scopedClock{clock};
    i18n::LocaleSettings locale;
    FakeTabEnvironment environment{locale.currentTranslations()};
    std::shared_ptr<GridClient> client;
    int dataLoaded = 0;
    int backs = 0;
};

TEST_F(LibraryTabsTest, RecommendedPutsContinueWatchingFirstAndDropsStaleLoads)
{
    // One hub moves to the front and the others keep their order; inprogress gets no such
    // treatment and stays last.
    EXPECT_EQ(titles(continueWatchingFirst({itemsHub(u"recentlyAdded"_s, {}), itemsHub(u"continueWatching"_s, {}),
                                            itemsHub(u"recentlyReleased"_s, {}), itemsHub(u"inprogress"_s, {})})),
              (QStringList{u"continueWatching:0"_s, u"recentlyAdded:0"_s, u"recentlyReleased:0"_s, u"inprogress:0"_s}));

    client->libraryHubs[u"1"_s] = {itemsHub(u"recentlyAdded"_s, {tabItem(u"a"_s)}),
                                   itemsHub(u"continueWatching"_s, {tabItem(u"b"_s)})};
    client->libraryHubs[u"2"_s] = {itemsHub(u"other"_s, {tabItem(u"c"_s)})};
    // The first library's answer is held until the library has changed.
    client->beforeCall = [this](QString name) -> QCoro::Task<void> {
        // The count already includes the current call, so 1 means the first request. The request
        // for library 2 makes it 2 and is answered at once.
        if (name == u"fetchLibraryHubs"_s && client->calls.count(name) == 1)
            co_await sleepFor(100);
    };
    LibraryRecommendedTabState tab(environment, {inputs(libraryOfKind(u"1"_s))});
    tab.mount();
    settle();
    tab.updateRecommendedWidget({inputs(libraryOfKind(u"2"_s))});
    settle();
    // The held answer for library 1 arrives now, when library 2 is already shown. It has to be
    // dropped: the items stay "other:1" and one load is reported, not two.
    clock.advance(100);
    settle();
    EXPECT_EQ(titles(tab.items()), QStringList{u"other:1"_s});
    EXPECT_EQ(dataLoaded, 1);

    // No client for the server: the empty state, not an error.
    LibraryRecommendedTabState orphan(environment, {inputs(libraryOfKind(u"9"_s, MediaKind::movie, u"gone"_s))});
    orphan.mount();
    settle();
    EXPECT_TRUE(orphan.items().isEmpty());
    EXPECT_TRUE(orphan.errorMessageText().isEmpty());
    EXPECT_EQ(orphan.emptyMessage(), u"No recommendations available"_s);
}

TEST_F(LibraryTabsTest, OnTvRecommendedIsASpotlightPageOverARailOfItsHubs)
{
    environment.tv = true;
    environment.cornerBackdrop = true;
    client->libraryHubs[u"1"_s] = {itemsHub(u"recentlyAdded"_s, {tabItem(u"a"_s)}),
                                   itemsHub(u"continueWatching"_s, {tabItem(u"b"_s)})};
    LibraryRecommendedTabState tab(environment, {inputs(libraryOfKind(u"1"_s))});
    EXPECT_TRUE(tab.isTv());
    TvBrowseRailState rail;
    TvSpotlightScaffoldState spotlight;
    // Attached before mount(), so both parts are in place when the first load delivers its hubs.
    tab.attachSpotlight(&spotlight);
    tab.attachTvRail(&rail);
    tab.mount();
    settle();
    ASSERT_EQ(rail.hubCount(), 2);
    // The client sent recentlyAdded first, so this shows that the rail gets the reordered hubs.
    EXPECT_EQ(rail.inputs().hubs.at(0).hubKey, u"continueWatching"_s);
    EXPECT_GT(spotlight.railArea(), 0);
    EXPECT_TRUE(spotlight.cornerBackdrop()) << "the corner backdrop follows its setting";

    // Left goes to the side navigation, Up from the first hub back to the
    // screen's tabs.
    rail.inputs().onNavigateLeft();
    EXPECT_EQ(environment.sidebarFocuses, 1);
    rail.inputs().onNavigateUp();
    EXPECT_EQ(backs, 1);
}

// The view may draw the hub rows after the tab asked for the first row's
// focus (it reads the hubs a frame after they load): the first row takes the
// focus when it attaches, unless the ask is too old, the tab is no longer
// shown or another row took the focus meanwhile.
TEST_F(LibraryTabsTest, TheFirstHubRowDrawnAfterTheFocusAskTakesTheFocusWhileTheAskStands)
{
    client->libraryHubs[u"1"_s] = {itemsHub(u"recentlyAdded"_s, {tabItem(u"a"_s)}),
                                   itemsHub(u"recentlyReleased"_s, {tabItem(u"b"_s)})};
    struct Case
    {
        const char *what;
        qint64 waitMs;
        bool deactivate;
        bool otherRowFirst;
        bool focused;
    };
    // 3001 ms is just past the 3 s limit and 200 ms is well within it. The two other refusals
    // leave the clock still, so the age of the ask cannot be what denies the focus there.
    for (const Case &c : {Case{"a row drawn soon after the ask", 200, false, false, true},
                          Case{"an ask over 3 s old", 3001, false, false, false},
                          Case{"the tab hidden meanwhile", 0, true, false, false},
                          Case{"another row focused meanwhile", 0, false, true, false}}) {
        SCOPED_TRACE(c.what);
        QQuickWindow window;
        // A new window with its own focus manager for each case keeps the focus of one case out of
        // the next.
        FocusManager::install(window, {});
        window.resize(800, 600);
        LibraryRecommendedTabState tab(environment, {inputs(libraryOfKind(u"1"_s))});
        tab.mount();
        // The tab asks for the first row's focus during this settle, while no row is attached yet,
        // so the ask is left standing.
        settle();
        ASSERT_EQ(tab.items().size(), 2);
        ASSERT_EQ(tab.hubList().size(), 2) << "the view reads the hubs after the ask";
        auto *first = new HubSectionState;
        auto *second = new HubSectionState;
        // setParentItem() puts the row into the window's item tree but does not own it. That is
        // why both rows are deleted at the end of the round, while the window and the tab still
        // exist.
        first->setParentItem(window.contentItem());
        second->setParentItem(window.contentItem());
        clock.advance(c.waitMs);
        if (c.deactivate) {
            BaseLibraryTab hidden = inputs(libraryOfKind(u"1"_s));
            hidden.isActive = false;
            tab.updateRecommendedWidget({hidden});
        }
        if (c.otherRowFirst) {
            // Attached ahead of the first row, then focused by its own request. Attaching row 0
            // afterwards must leave the focus where it is.
            tab.attachHubSection(1, second);
            ASSERT_TRUE(second->hubFocusNode()->requestFocus());
        }
        tab.attachHubSection(0, first);
        ASSERT_TRUE(first->hubFocusNode());
        // Checked without settling, so the focus has to move within attachHubSection() itself.
        EXPECT_EQ(first->hasFocusNow(), c.focused);
        delete first;
        delete second;
    }
}

// The hub rows stay drawn when the hubs change (a watched item, a refresh):
// a drawn row gets its hub again, and a row is told of its hub only when the
// hubs changed.
TEST_F(LibraryTabsTest, DrawnHubRowsFollowTheHubsWithoutBeingDrawnAgain)
{
    client->libraryHubs[u"1"_s] = {itemsHub(u"recentlyAdded"_s, {tabItem(u"show"_s, MediaKind::show)})};
    // The hub's copy of the show has no title, while this one, handed out when the item is fetched
    // again, does. The title therefore tells whether the refresh reached the tab and the row.
    client->items.insert(u"show"_s, tabItem(u"show"_s, MediaKind::show, {.title = u"Fresh show"_s}));
    QQuickWindow window;
    FocusManager::install(window, {});
    LibraryRecommendedTabState tab(environment, {inputs(libraryOfKind(u"1"_s))});
    // In Fatal mode the tester aborts the run as soon as the model's signals and its contents
    // disagree.
    QAbstractItemModelTester tester(tab.hubModel(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    tab.mount();
    settle();
    ASSERT_EQ(tab.hubModel()->count(), 1);
    auto section = std::make_unique<HubSectionState>();
    section->setParentItem(window.contentItem());
    tab.attachHubSection(0, section.get());
    // The spies start after the first load, so filling the model at the beginning does not count
    // as a reset.
    QSignalSpy rowsReset(tab.hubModel(), &QAbstractItemModel::modelReset);
    QSignalSpy rowsRemoved(tab.hubModel(), &QAbstractItemModel::rowsRemoved);
    QSignalSpy hubChanged(section.get(), &HubSectionState::hubChanged);

    // The watched episode is not in any hub; its parent show is. The event has to reach the drawn
    // row through the parents list.
    environment.watch.notify(WatchStateEvent{.itemId = u"e1"_s,
                                             .globalKey = u"s1:e1"_s,
                                             .serverId = u"s1"_s,
                                             .changeType = WatchStateChangeType::watched,
                                             .parents = {u"show"_s}});
    settle();
    ASSERT_EQ(tab.items().at(0).items.at(0).title(), u"Fresh show"_s);
    EXPECT_EQ(section->inputs().hub.items.at(0).title(), u"Fresh show"_s) << "the drawn row shows the fresh item";
    // The title must change in place: a reset or a removed row would make the view build the
    // section anew.
    EXPECT_EQ(rowsReset.count() + rowsRemoved.count(), 0) << "the row was drawn again";
    // Kept as a baseline because a refresh may tell the row more than once; what matters is that
    // the number does not grow afterwards.
    const int toldBefore = int(hubChanged.count());
    EXPECT_GE(toldBefore, 1);

    // A change of the tab that leaves the hubs alone tells the row nothing.
    Q_EMIT tab.stateChanged();
    EXPECT_EQ(hubChanged.count(), toldBefore);
}

// The screen may put the focus into a tab that still loads (the rail's
// Return on a library, under load): the tab bar does not take it meanwhile,
// where it would keep the content from taking it, and the content takes it
// once the load ends.
TEST_F(LibraryTabsTest, AFocusAskedWhileTheTabLoadsGoesToTheContentWhenTheLoadEnds)
{
    client->libraryHubs[u"1"_s] = {itemsHub(u"recentlyAdded"_s, {tabItem(u"a"_s)})};
    client->beforeCall = [](QString name) -> QCoro::Task<void> {
        if (name == u"fetchLibraryHubs"_s)
            co_await sleepFor(100);
    };
    LibraryRecommendedTabState tab(environment, {inputs(libraryOfKind(u"1"_s))});
    QSignalSpy firstHub(&tab, &LibraryRecommendedTabState::focusFirstHubRequested);
    tab.mount();
    // Takes the load as far as the held answer and no further, since the clock stands still.
    settle();
    ASSERT_TRUE(tab.isLoadingNow());
    tab.focusContentOrChrome();
    settle();
    EXPECT_EQ(backs, 0) << "the tab bar took the focus while the tab loaded";
    // With both counters at zero the ask is pending: it has gone neither to the tab bar nor to the
    // hubs.
    EXPECT_EQ(firstHub.count(), 0);
    // Covers the hook's whole 100 ms, so the settle after it can finish the load and carry out the
    // pending ask.
    clock.advance(100);
    settle();
    EXPECT_FALSE(tab.isLoadingNow());
    EXPECT_EQ(firstHub.count(), 1) << "the content takes the focus when the load ends";
    EXPECT_EQ(backs, 0);
}

TEST_F(LibraryTabsTest, RecommendedFollowsWatchStateAndDeletions)
{
    // The episode names its season and its show as ancestors, which ties it to events about either
    // of them.
    const MediaItem episode =
            tabItem(u"e1"_s, MediaKind::episode, {.parentId = u"season"_s, .grandparentId = u"show"_s});
    client->libraryHubs[u"1"_s] = {
            itemsHub(u"recentlyAdded"_s, {tabItem(u"m"_s), episode, tabItem(u"show"_s, MediaKind::show)}),
            itemsHub(u"continueWatching"_s, {tabItem(u"m"_s), tabItem(u"season"_s, MediaKind::season)})};
    client->items.insert(u"show"_s, tabItem(u"show"_s, MediaKind::show, {.title = u"Fresh show"_s}));
    client->items.insert(u"season"_s, tabItem(u"season"_s, MediaKind::season, {.title = u"Fresh season"_s}));
    client->items.insert(u"e1"_s, tabItem(u"e1"_s, MediaKind::episode, {.title = u"Fresh episode"_s}));
    LibraryRecommendedTabState tab(environment, {inputs(libraryOfKind(u"1"_s))});
    tab.mount();
    settle();
    // The client listed recentlyAdded first, but continueWatching moves up, so index 0 below is
    // the hub with m and the season, and index 1 the hub with m, the episode and the show.
    ASSERT_EQ(titles(tab.items()), (QStringList{u"continueWatching:2"_s, u"recentlyAdded:3"_s}));

    // A progress update changes nothing; a watched episode refreshes itself, its season and its show.
    const int fetchesBefore = int(client->calls.count(u"fetchItem"_s));
    environment.watch.notify(WatchStateEvent{.itemId = u"e1"_s,
                                             .globalKey = u"s1:e1"_s,
                                             .serverId = u"s1"_s,
                                             .changeType = WatchStateChangeType::progressUpdate});
    settle();
    EXPECT_EQ(client->calls.count(u"fetchItem"_s), fetchesBefore);
    environment.watch.notify(WatchStateEvent{.itemId = u"e1"_s,
                                             .globalKey = u"s1:e1"_s,
                                             .serverId = u"s1"_s,
                                             .changeType = WatchStateChangeType::watched,
                                             .parents = {u"season"_s, u"show"_s}});
    settle();
    // One fetch each for e1, season and show. They are spread over two hubs, so the count goes by
    // item and not by hub.
    EXPECT_EQ(client->calls.count(u"fetchItem"_s), fetchesBefore + 3);
    ASSERT_EQ(titles(tab.items()), (QStringList{u"continueWatching:2"_s, u"recentlyAdded:3"_s}));
    ASSERT_EQ(tab.items()[1].items.size(), 3);
    EXPECT_EQ(tab.items()[1].items[2].title(), u"Fresh show"_s);
    EXPECT_EQ(tab.items()[0].items[1].title(), u"Fresh season"_s);
    EXPECT_EQ(titles(tab.items()), (QStringList{u"continueWatching:2"_s, u"recentlyAdded:3"_s}));

    // Another server's event never applies.
    environment.deletions.notify(DeletionEvent{.itemId = u"m"_s, .globalKey = u"s2:m"_s, .serverId = u"s2"_s});
    settle();
    EXPECT_EQ(tab.items()[0].items.size(), 2);

    // Removed from continue watching: only that hub loses it, then everything reloads.
    const int hubLoads = int(client->calls.count(u"fetchLibraryHubs"_s));
    // Holding the hub request for 50 ms stops the test in the middle of the reload: the request is
    // counted while its answer is still waiting.
    client->beforeCall = [](QString name) -> QCoro::Task<void> {
        if (name == u"fetchLibraryHubs"_s)
            co_await sleepFor(50);
    };
    environment.watch.notify(WatchStateEvent{.itemId = u"m"_s,
                                             .globalKey = u"s1:m"_s,
                                             .serverId = u"s1"_s,
                                             .changeType = WatchStateChangeType::removedFromContinueWatching});
    settle();
    // The reload shows the loading state; the removal was applied before it.
    EXPECT_EQ(client->calls.count(u"fetchLibraryHubs"_s), hubLoads + 1);
    // Lets the held reload finish, so it cannot mix with the one the next deletion starts.
    clock.advance(50);
    settle();

    // A season deleted: it and its episodes leave every hub, then a reload.
    client->beforeCall = {};
    // The server's answer is changed before the event is sent, so the single hub expected below
    // can only come from a new load; the tab held two hubs until now.
    client->libraryHubs[u"1"_s] = {itemsHub(u"recentlyAdded"_s, {tabItem(u"m"_s)})};
    environment.deletions.notify(DeletionEvent{
            .itemId = u"season"_s, .globalKey = u"s1:season"_s, .serverId = u"s1"_s, .parents = {u"show"_s}});
    settle();
    EXPECT_EQ(titles(tab.items()), QStringList{u"recentlyAdded:1"_s});
    const int loads = int(client->calls.count(u"fetchLibraryHubs"_s));
    environment.deletions.notify(
            DeletionEvent{.itemId = u"m"_s, .globalKey = u"s1:m"_s, .serverId = u"s1"_s, .isDownloadOnly = true});
    settle();
    // With isDownloadOnly set the event starts no reload, even though m is shown and the server
    // matches.
    EXPECT_EQ(client->calls.count(u"fetchLibraryHubs"_s), loads);
}

TEST_F(LibraryTabsTest, CardGridsPageTheirListsAndNameTheirErrors)
{
    // 40 is more than one page of 36, so the list needs a second request.
    for (int i = 0; i < 40; ++i)
        client->collections.append(tabItem(u"c"_s + QString::number(i), MediaKind::collection));
    LibraryCollectionsTabState collections(environment, inputs(libraryOfKind(u"7"_s)));
    collections.mount();
    settle();
    EXPECT_EQ(client->asks, QStringList{u"collections 7 36 0"_s});
    EXPECT_EQ(collections.totalCount(), 40);
    EXPECT_EQ(dataLoaded, 1);
    EXPECT_FALSE(collections.squareCards());
    // One request was listed after a full settle. The second follows this look at index 38, beyond
    // the first page's 0 to 35, and asks for just the 40 - 36 = 4 items that are left.
    EXPECT_FALSE(collections.isLoadedAt(38));
    settle();
    EXPECT_EQ(client->asks.last(), u"collections 7 4 36"_s);

    // A refresh notice of the collections reloads only the collections tab.
    LibraryPlaylistsTabState music(environment, inputs(libraryOfKind(u"8"_s, MediaKind::artist)));
    LibraryPlaylistsTabState videos(environment, inputs(libraryOfKind(u"9"_s)));
    music.mount();
    videos.mount();
    settle();
    EXPECT_TRUE(client->asks.contains(u"playlists audio 200 0"_s));
    EXPECT_TRUE(client->asks.contains(u"playlists video 200 0"_s));
    EXPECT_TRUE(music.squareCards());
    // Cleared so that what is listed afterwards comes from the notice alone. The exact comparison
    // then shows that the collections start again at offset 0 and that neither playlists tab asked
    // for anything.
    client->asks.clear();
    environment.refreshes.notifyCollectionsChanged();
    settle();
    EXPECT_EQ(client->asks, QStringList{u"collections 7 36 0"_s});

    // Music collections of a Plex music library are square.
    LibraryCollectionsTabState musicCollections(environment, inputs(libraryOfKind(u"7"_s, MediaKind::artist)));
    musicCollections.mount();
    settle();
    EXPECT_TRUE(musicCollections.squareCards());

    // Failures name the tab: a generic one, and no client at all.
    client->failure = std::make_exception_ptr(StateError(u"boom"_s));
    LibraryCollectionsTabState failing(environment, inputs(libraryOfKind(u"7"_s)));
    failing.mount();
    settle();
    EXPECT_EQ(failing.errorMessageText(), u"Unable to load Collections. Please try again."_s);
    // The client's failure covers collections only, so this error comes from the missing client.
    // The recommended tab shows its empty state in the same situation.
    LibraryPlaylistsTabState orphan(environment, inputs(libraryOfKind(u"1"_s, MediaKind::movie, u"gone"_s)));
    orphan.mount();
    settle();
    EXPECT_EQ(orphan.errorMessageText(), u"Unable to load Playlists. Please try again."_s);
}

TEST_F(LibraryTabsTest, CardGridCellsAreCardsThatOpenTheirCollectionOrPlaylist)
{
    // Declared before the tabs, so the cards' environment outlives the cards that use it.
    OpenedCards cards(locale.currentTranslations());
    environment.cards = &cards;
    client->collections = {tabItem(u"c0"_s, MediaKind::collection, {.title = u"Heists"_s}),
                           tabItem(u"c1"_s, MediaKind::collection, {.title = u"Space"_s})};
    client->playlists = {MediaPlaylist{.id = u"p0"_s, .name = u"Road Trip"_s, .serverId = u"s1"_s},
                         MediaPlaylist{.id = u"p1"_s, .name = u"Late Night"_s, .serverId = u"s1"_s}};
    LibraryCollectionsTabState collections(environment, inputs(libraryOfKind(u"7"_s)));
    LibraryPlaylistsTabState playlists(environment, inputs(libraryOfKind(u"9"_s)));
    collections.mount();
    playlists.mount();
    settle();

    // Each loaded cell is a media card, made once; a cell past the list has none.
    MediaCardState *heists = collections.cardAt(0);
    ASSERT_NE(heists, nullptr);
    EXPECT_EQ(heists->title(), u"Heists"_s);
    EXPECT_EQ(collections.cardAt(0), heists);
    // Two collections fill indexes 0 and 1, so 2 is the first index past the end.
    EXPECT_EQ(collections.cardAt(2), nullptr);
    MediaCardState *lateNight = playlists.cardAt(1);
    ASSERT_NE(lateNight, nullptr);
    EXPECT_EQ(lateNight->title(), u"Late Night"_s);

    // Select on a card (and a click, its pointer tap) opens what it shows.
    collections.cardAt(1)->handleTap();
    lateNight->handleTap();
    playlists.cardAt(0)->tap();
    settle();
    // The order is that of the taps, and the cards tapped are not the first of their lists
    // throughout, so a card opening its neighbour's entry would show.
    EXPECT_EQ(cards.opened, (QStringList{u"s1:c1"_s, u"playlist s1:p1"_s, u"playlist s1:p0"_s}));

    // A changed layout setting lays the cards out again: list rows now.
    EXPECT_EQ(heists->presentation(), MediaCardPresentation::grid);
    // Has no effect until the signal below tells the tab to read the setting again.
    environment.list = true;
    QSignalSpy relaid(&collections, &LibraryCollectionsTabState::stateChanged);
    cards.layoutSettingChanged();
    EXPECT_GE(relaid.count(), 1);
    EXPECT_TRUE(collections.gridListMode());
    // Asked for again, because the pointer taken before the new layout need not be the card now in
    // use.
    MediaCardState *row = collections.cardAt(0);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->presentation(), MediaCardPresentation::list);
    // Runs what the new layout left queued while the cards' environment and the tabs still exist.
    settle();
}

TEST(GridTargets, FiveColumnsOfTwelve)
{
    // Index 3 is in the top row, so Up leaves the grid; 7 goes up to 7 - 5 = 2.
    EXPECT_EQ(gridUpTarget(3, 5), gridTargetTabBar);
    EXPECT_EQ(gridUpTarget(7, 5), 2);
    // Twelve items fill the rows 0 to 4, 5 to 9 and 10 to 11. Down from 7 would be 12, past the
    // last index 11, while 6 lands on 11.
    EXPECT_EQ(gridDownTarget(7, 5, 12), gridTargetNone);
    EXPECT_EQ(gridDownTarget(6, 5, 12), 11);
    // Right stops at the end of a row, as at 4, and at the last item, as at 11, even though that
    // row has free columns.
    EXPECT_EQ(gridRightTarget(4, 5, 12), gridTargetNone);
    EXPECT_EQ(gridRightTarget(11, 5, 12), gridTargetNone);
    EXPECT_EQ(gridRightTarget(10, 5, 12), 11);
    // 5 is in the first column (5 % 5 = 0), so Left goes to the sidebar, while 6 moves to 5.
    EXPECT_EQ(gridLeftTarget(5, 5), gridTargetSidebar);
    EXPECT_EQ(gridLeftTarget(6, 5), 5);
    // 5 columns of 23: Down at 21 takes the default traversal.
    EXPECT_EQ(gridDownTarget(21, 5, 23), gridTargetNone);
}

} // namespace
} // namespace zorvan
