/*
 * Drives the discover provider through whole loading passes against fake servers and checks its
 * rows, load states, outcomes and notifications. The fixture builds the provider on first use,
 * over a real aggregation service and two notifiers that the tests use to send deletion and watch
 * events. Much depends on the event loop: calls made before it turns fold into one pass, and
 * events arrive a turn after they are sent. Some cases therefore let the servers answer a turn
 * late, so that they can act while a pass is still running.
 */
#include "app/media/events/deletion_notifier.h"
#include "app/media/events/watch_state_notifier.h"
#include "app/services/home/data_aggregation_service.h"
#include "app/services/home/discover_provider.h"
#include "app/utils/async/next_turn.h"

#include "tests/support/coro.h"
#include "tests/support/event_loop.h"
#include "tests/support/fake_media_server_client.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

namespace zorvan {
namespace {

using test::drainEvents;
using test::runTask;

using test::FakeMediaServerClientT;
using DiscoverFakeClient = FakeMediaServerClientT<>;

// Server and title are set after `extra` is copied, so they win over whatever it holds; it serves
// for other fields, such as the parents of an episode.
MediaItem discoverTestItem(const QString &server, const QString &id, MediaKind kind = MediaKind::movie,
                           const MediaItem::Changes &extra = {})
{
    MediaItem::Changes fields = extra;
    fields.serverId = server;
    fields.title = QStringLiteral("Title ") + id;
    return MediaItem::create(MediaBackend::plex, id, kind, fields);
}

MediaHub discoverTestHub(const QString &server, const QString &identifier, const QString &title, QList<MediaItem> items)
{
    MediaHub hub;
    hub.hubKey = QStringLiteral("/hubs/") + identifier;
    hub.hubIdentifier = identifier;
    hub.title = title;
    hub.type = QStringLiteral("movie");
    // Must come before the move on the next line, which takes the items out of the parameter.
    hub.size = int(items.size());
    hub.items = std::move(items);
    hub.serverId = server;
    return hub;
}

// Three loopback-free fake servers behind the real aggregation service; the
// provider is made on demand so a case can shape the servers first.
class DiscoverProviderFixture : public ::testing::Test
{
protected:
    // The new server is online at once. The reference stays good until the client is dropped from
    // `clients`, which some cases do between rounds.
    DiscoverFakeClient &addServer(const QString &id)
    {
        auto client = std::make_shared<DiscoverFakeClient>(id);
        clients.append(client);
        online << id;
        return *client;
    }

    // The first call builds the provider and later ones return the same object until `made` is
    // reset. Servers are looked up at each request, so those added or taken offline after the
    // first call count as well.
    DiscoverProvider &provider()
    {
        if (made)
            return *made;
        ServerClientSource source{
                .onlineClients =
                        [this] {
                            ServerClientList list;
                            for (const auto &client : clients)
                                if (online.contains(client->id))
                                    list.append({client->id, client});
                            return list;
                        },
                .getClient = [this](const QString &id) -> std::shared_ptr<MediaServerClient> {
                    for (const auto &client : clients)
                        if (client->id == id)
                            return client;
                    return nullptr;
                },
        };
        aggregation = std::make_unique<DataAggregationService>(
                source, []() -> QCoro::Task<QHash<QString, qint64>> { co_return {}; });
        DiscoverProviderDependencies deps{
                .servers = {.visibleOnlineServerIds = [this] { return online; },
                            .clientFor = source.getClient,
                            .subscribe = {}},
                .aggregation = aggregation.get(),
                .isBindingInProgress = [this] { return binding; },
                .watchEvents = &watchEvents,
                .deletions = &deletions,
        };
        made = std::make_unique<DiscoverProvider>(std::move(deps));
        return *made;
    }

    void await(SharedFuture<void> future)
    {
        // The future is a parameter and not a capture: the lambda is a temporary, while a
        // coroutine keeps its parameters in its own frame across suspensions.
        runTask([](SharedFuture<void> f) -> QCoro::Task<void> { co_await f; }(std::move(future)));
    }

    QList<std::shared_ptr<DiscoverFakeClient>> clients;
    QStringList online;
    bool binding = false;
    WatchStateNotifier watchEvents;
    DeletionNotifier deletions;
    std::unique_ptr<DataAggregationService> aggregation;
    // Declared last and so destroyed first, while the aggregation service and the notifiers it
    // points to still exist.
    std::unique_ptr<DiscoverProvider> made;
};

TEST_F(DiscoverProviderFixture, OnDeckKeepsTwentyAndTellsWhetherMoreExist)
{
    struct Case
    {
        int served;
        // Items in the row after the load, at most 20 however many were served.
        qsizetype shown;
        bool hasMore;
    };
    // 21 and 20 sit on either side of the limit: more exists only when an item beyond the
    // twentieth came, and a row that is exactly full does not count.
    for (const Case &c : {Case{21, 20, true}, Case{20, 20, false}, Case{3, 3, false}}) {
        SCOPED_TRACE(c.served);
        clients.clear();
        online.clear();
        // The old provider has to go before the next one is built, because building replaces the
        // aggregation service to which it holds a plain pointer.
        made.reset();
        DiscoverFakeClient &server = addServer(QStringLiteral("s1"));
        for (int i = 0; i < c.served; ++i)
            server.continueWatching << discoverTestItem(QStringLiteral("s1"), QString::number(i + 1));
        await(provider().load());
        EXPECT_EQ(provider().onDeck()->size(), c.shown);
        EXPECT_EQ(provider().hasMoreContinueWatching(), c.hasMore);
        EXPECT_EQ(provider().onDeckLoadState(), DiscoverLoadState::loaded);
        EXPECT_EQ(provider().hubsLoadState(), DiscoverLoadState::loaded);
    }
}

TEST_F(DiscoverProviderFixture, OneFailingServerDegradesThePassAndAdvancesTheGeneration)
{
    for (const QString &id : {QStringLiteral("s1"), QStringLiteral("s2"), QStringLiteral("s3")})
        addServer(id).continueWatching << discoverTestItem(id, QStringLiteral("m-") + id);
    // The third server fails for both rows, the continue-watching row here and the hubs below.
    clients[2]->failures.insert(QStringLiteral("fetchContinueWatching"),
                                std::make_exception_ptr(std::runtime_error("down")));
    clients[2]->failures.insert(QStringLiteral("fetchGlobalHubs"), std::make_exception_ptr(std::runtime_error("down")));
    await(provider().load());
    EXPECT_EQ(provider().lastRefreshOutcome(), DiscoverRefreshOutcome::degraded);
    // A degraded pass still counts as new content, so the generation moves from 0 to 1.
    EXPECT_EQ(provider().contentGeneration(), 1);
    // The items of the two servers that answered are shown without waiting for the third to
    // recover.
    EXPECT_EQ(provider().onDeck()->size(), 2);

    // The same servers all answering: refreshed, and the generation moves again.
    clients[2]->failures.clear();
    await(provider().load());
    EXPECT_EQ(provider().lastRefreshOutcome(), DiscoverRefreshOutcome::refreshed);
    EXPECT_EQ(provider().contentGeneration(), 2);
}

TEST_F(DiscoverProviderFixture, WithoutServersTheRowsFailUnlessABindingRuns)
{
    // No server was added, so the pass has nobody to ask.
    await(provider().load());
    EXPECT_EQ(provider().onDeckLoadState(), DiscoverLoadState::error);
    EXPECT_EQ(provider().hubsLoadState(), DiscoverLoadState::error);
    EXPECT_EQ(provider().errorMessage(), QStringLiteral("No servers available"));
    EXPECT_EQ(provider().lastRefreshOutcome(), DiscoverRefreshOutcome::failed);

    // The same provider goes back from error to loading and drops its message: while a binding
    // runs, having no servers is taken as not yet, and the outcome is cancelled, not failed.
    binding = true;
    await(provider().load());
    EXPECT_EQ(provider().onDeckLoadState(), DiscoverLoadState::loading);
    EXPECT_EQ(provider().hubsLoadState(), DiscoverLoadState::loading);
    EXPECT_FALSE(provider().errorMessage());
    EXPECT_EQ(provider().lastRefreshOutcome(), DiscoverRefreshOutcome::cancelled);
}

TEST_F(DiscoverProviderFixture, ContentShownSurvivesAPassWithoutServers)
{
    addServer(QStringLiteral("s1")).continueWatching << discoverTestItem(QStringLiteral("s1"), QStringLiteral("1"));
    await(provider().load());
    ASSERT_EQ(provider().onDeck()->size(), 1);
    // The only server leaves after its row was shown, so the next pass has nobody to ask.
    online.clear();
    await(provider().load());
    EXPECT_EQ(provider().onDeck()->size(), 1);
    // The state and the message stay as they were, in contrast to a first load without servers;
    // only the outcome shows that this pass failed.
    EXPECT_EQ(provider().onDeckLoadState(), DiscoverLoadState::loaded);
    EXPECT_FALSE(provider().errorMessage());
    EXPECT_EQ(provider().lastRefreshOutcome(), DiscoverRefreshOutcome::failed);
}

TEST_F(DiscoverProviderFixture, LoadsAskedForDuringAPassFoldIntoOneMore)
{
    addServer(QStringLiteral("s1"));
    // The event loop does not turn between these four calls, so they all fall before the pass has
    // asked anything, and the first and the last share one future.
    const SharedFuture<void> first = provider().load();
    provider().load();
    provider().load();
    const SharedFuture<void> last = provider().load();
    EXPECT_TRUE(first.sameAs(last));
    await(last);
    EXPECT_EQ(clients[0]->calls.count(QStringLiteral("fetchContinueWatching")), 1);
    // Asked for while the pass runs (after its first turn): one more pass, not three.
    // The server answers a turn later, so the pass still runs after its first turn.
    clients[0]->beforeCall = [](QString) -> QCoro::Task<void> { co_await NextTurn{}; };
    const SharedFuture<void> running = provider().load();
    // One turn lets the pass ask its server, which makes the following loads too late to join it.
    drainEvents(1);
    provider().load();
    provider().load();
    provider().load();
    await(running);
    // One fetch from the first part, one from the running pass and one from the pass that answers
    // the three later loads together.
    EXPECT_EQ(clients[0]->calls.count(QStringLiteral("fetchContinueWatching")), 3);
}

// The servers announced online while a full pass asks them are answered by
// that pass; what it could not make authoritative, or a server it did not ask,
// is loaded after it.
TEST_F(DiscoverProviderFixture, ServersAnnouncedDuringAPassAreAnsweredByIt)
{
    // Each case gives the number of continue-watching fetches expected on either server once
    // everything has settled.
    struct Case
    {
        const char *name;
        bool firstAnswerFails; // s1's first continue-watching answer fails
        bool secondServerArrives; // s2 comes online once the pass has asked
        int s1Asked;
        int s2Asked;
    };
    // Traced for s1: a good answer settles both announcements with 1 fetch; a failed one is asked
    // for again, making 2; and when s2 joins, s1 is asked once more along with it, making 2 and 1.
    for (const Case &c : {Case{"announced twice", false, false, 1, 0}, Case{"its answer failed", true, false, 2, 0},
                          Case{"a server it did not ask", false, true, 2, 1}}) {
        SCOPED_TRACE(c.name);
        clients.clear();
        online.clear();
        made.reset();
        DiscoverFakeClient &s1 = addServer(QStringLiteral("s1"));
        DiscoverFakeClient &s2 = addServer(QStringLiteral("s2"));
        // s2 exists from the start but is offline, so its calls can be counted even in the cases
        // where it should get none.
        online.removeAll(QStringLiteral("s2"));
        if (c.firstAnswerFails)
            s1.failures.insert(QStringLiteral("fetchContinueWatching"),
                               std::make_exception_ptr(std::runtime_error("down")));
        // The server answers a turn later, so the pass still runs after it
        // asked; a failure scripted is its first answer only.
        s1.beforeCall = [client = &s1](QString name) -> QCoro::Task<void> {
            // From the second call of a name on, the scripted failure is removed before that call
            // is answered, so the retry succeeds.
            if (client->calls.count(name) > 1)
                client->failures.remove(name);
            co_await NextTurn{};
        };
        const SharedFuture<void> running = provider().load();
        // Announced before the pass asks: it asks them anyway.
        provider().syncToOnlineServers({QStringLiteral("s1")});
        drainEvents(1);
        // Checks the premise of the case: if the pass had not asked yet, the announcement below
        // would prove nothing.
        ASSERT_EQ(s1.calls.count(QStringLiteral("fetchContinueWatching")), 1);
        if (c.secondServerArrives)
            online << QStringLiteral("s2");
        // Announces whoever is online now: s1 alone in the first two cases, s1 and s2 in the
        // third.
        provider().syncToOnlineServers(QSet<QString>(online.begin(), online.end()));
        await(running);
        // Loads that follow the pass have to run out before the calls are counted.
        drainEvents();
        EXPECT_EQ(s1.calls.count(QStringLiteral("fetchContinueWatching")), c.s1Asked);
        EXPECT_EQ(s2.calls.count(QStringLiteral("fetchContinueWatching")), c.s2Asked);
        EXPECT_EQ(provider().onDeckLoadState(), DiscoverLoadState::loaded);
        EXPECT_EQ(provider().hubsLoadState(), DiscoverLoadState::loaded);
    }
}

// A continue-watching refresh asked before a full pass has asked for the row
// is answered by the pass; one asked later fetches the row again.
TEST_F(DiscoverProviderFixture, ARefreshAskedBeforeThePassFetchesJoinsIt)
{
    DiscoverFakeClient &server = addServer(QStringLiteral("s1"));
    server.continueWatching = {discoverTestItem(QStringLiteral("s1"), QStringLiteral("m"))};
    // Nothing turns the event loop before the refresh, so the pass has not yet asked for the row.
    const SharedFuture<void> loading = provider().load();
    const SharedFuture<void> refreshing = provider().refreshContinueWatching();
    EXPECT_TRUE(refreshing.sameAs(loading));
    await(refreshing);
    drainEvents();
    EXPECT_EQ(server.calls.count(QStringLiteral("fetchContinueWatching")), 1);
    ASSERT_EQ(provider().onDeck()->size(), 1);

    // The pass is over, so there is nothing left to join and the refresh makes its own request.
    await(provider().refreshContinueWatching());
    EXPECT_EQ(server.calls.count(QStringLiteral("fetchContinueWatching")), 2);
}

// The rows are current after a pass every server answered, not after a
// failure (a failure is not kept as an answer), and no longer once a server
// shown has gone offline.
TEST_F(DiscoverProviderFixture, TheRowsAreCurrentOnlyAfterAPassEveryServerAnswered)
{
    DiscoverFakeClient &server = addServer(QStringLiteral("s1"));
    // Before the first load there is no content that could be current.
    EXPECT_FALSE(provider().hasCurrentContent());
    // One failing request is enough: the server still answers for continue watching, but its hubs
    // are missing.
    server.failures.insert(QStringLiteral("fetchGlobalHubs"), std::make_exception_ptr(std::runtime_error("down")));
    await(provider().load());
    EXPECT_FALSE(provider().hasCurrentContent());
    server.failures.clear();
    await(provider().load());
    EXPECT_TRUE(provider().hasCurrentContent());

    online.clear();
    provider().syncToOnlineServers({});
    EXPECT_FALSE(provider().hasCurrentContent());
    online << QStringLiteral("s1");
    provider().syncToOnlineServers({QStringLiteral("s1")}); // still fully loaded: no pass
    drainEvents();
    // Coming back online does not make the rows current again; that takes the new load below.
    EXPECT_FALSE(provider().hasCurrentContent());
    await(provider().load());
    EXPECT_TRUE(provider().hasCurrentContent());
}

TEST_F(DiscoverProviderFixture, TheServersOwnContinueWatchingHubsNeverShow)
{
    DiscoverFakeClient &server = addServer(QStringLiteral("s1"));
    // The same movie sits in all four hubs, so what decides is the hub's title or identifier and
    // not its contents.
    const MediaItem movie = discoverTestItem(QStringLiteral("s1"), QStringLiteral("9"));
    // The last three are each recognised by something else: the title "On Deck" under a neutral
    // identifier, "CONTINUE" in capitals inside an identifier, and "nextup" in an identifier whose
    // title says nothing of it.
    server.globalHubs = {
            discoverTestHub(QStringLiteral("s1"), QStringLiteral("home.recent"), QStringLiteral("Recently Added"),
                            {movie}),
            discoverTestHub(QStringLiteral("s1"), QStringLiteral("x"), QStringLiteral("On Deck"), {movie}),
            discoverTestHub(QStringLiteral("s1"), QStringLiteral("home.CONTINUE"), QStringLiteral("Other"), {movie}),
            discoverTestHub(QStringLiteral("s1"), QStringLiteral("tv.nextup"), QStringLiteral("Up"), {movie}),
    };
    await(provider().load());
    ASSERT_EQ(provider().hubs()->size(), 1);
    EXPECT_EQ(provider().hubs()->at(0).title, QStringLiteral("Recently Added"));
}

TEST_F(DiscoverProviderFixture, DeletingASeasonEmptiesItsEpisodesEverywhere)
{
    DiscoverFakeClient &server = addServer(QStringLiteral("s1"));
    // Both episodes name "season" as their parent, which is how the deletion finds them; the movie
    // has no parent.
    const MediaItem e1 =
            discoverTestItem(QStringLiteral("s1"), QStringLiteral("e1"), MediaKind::episode,
                             {.parentId = QStringLiteral("season"), .grandparentId = QStringLiteral("show")});
    const MediaItem e2 =
            discoverTestItem(QStringLiteral("s1"), QStringLiteral("e2"), MediaKind::episode,
                             {.parentId = QStringLiteral("season"), .grandparentId = QStringLiteral("show")});
    const MediaItem other = discoverTestItem(QStringLiteral("s1"), QStringLiteral("m"));
    server.continueWatching = {e1, other};
    server.globalHubs = {
            discoverTestHub(QStringLiteral("s1"), QStringLiteral("a"), QStringLiteral("Recent"), {e1, e2}),
            discoverTestHub(QStringLiteral("s1"), QStringLiteral("b"), QStringLiteral("Popular"), {other, e2}),
    };
    await(provider().load());
    // Attached after the load, so the notifications of the load are not counted.
    QSignalSpy notified(&provider(), &DiscoverProvider::changed);
    const auto hubsBefore = provider().hubs();
    // The continue-watching refresh the deletion starts answers a turn later.
    server.beforeCall = [](QString) -> QCoro::Task<void> { co_await NextTurn{}; };

    // The event names the season alone. e1 and e2 have to be found through their parentId, in the
    // row and in both hubs.
    deletions.notify(DeletionEvent{.itemId = QStringLiteral("season"),
                                   .globalKey = QStringLiteral("s1:season"),
                                   .serverId = QStringLiteral("s1"),
                                   .parents = {QStringLiteral("show")},
                                   .type = QStringLiteral("season")});
    drainEvents(1); // the notifier delivers in the next turn
    // The row and the hubs change together under one notification.
    EXPECT_EQ(notified.count(), 1);
    ASSERT_EQ(provider().onDeck()->size(), 1);
    EXPECT_EQ(provider().onDeck()->at(0).id(), QStringLiteral("m"));
    ASSERT_EQ(provider().hubs()->size(), 2);
    EXPECT_NE(provider().hubs(), hubsBefore);
    // This hub held nothing but the two episodes. It stays in the list empty, so the hub after it
    // keeps its index.
    EXPECT_TRUE(provider().hubs()->at(0).items.isEmpty());
    EXPECT_EQ(provider().hubs()->at(0).size, 2); // an emptied hub keeps its size
    // A hub that also holds other items loses e2 alone.
    ASSERT_EQ(provider().hubs()->at(1).items.size(), 1);
    EXPECT_EQ(provider().hubs()->at(1).items.at(0).id(), QStringLiteral("m"));
    drainEvents(); // the refresh ends before the servers go
}

TEST_F(DiscoverProviderFixture, WatchStateEventsPatchOrEvictTheRow)
{
    DiscoverFakeClient &server = addServer(QStringLiteral("s1"));
    // Served first, so the movie is at index 1 when its progress is checked below.
    const MediaItem e1 =
            discoverTestItem(QStringLiteral("s1"), QStringLiteral("e1"), MediaKind::episode,
                             {.parentId = QStringLiteral("season"), .grandparentId = QStringLiteral("show")});
    const MediaItem movie = discoverTestItem(QStringLiteral("s1"), QStringLiteral("m"));
    server.continueWatching = {e1, movie};
    await(provider().load());
    QSignalSpy notified(&provider(), &DiscoverProvider::changed);

    WatchStateEvent progress{.itemId = QStringLiteral("m"),
                             .globalKey = QStringLiteral("s1:m"),
                             .serverId = QStringLiteral("s1"),
                             .changeType = WatchStateChangeType::progressUpdate,
                             .viewOffset = 42000};
    watchEvents.notify(progress);
    drainEvents(1); // the notifier delivers in the next turn
    // The fake server still holds the movie without an offset, so 42000 can only have come from
    // the event.
    EXPECT_EQ(provider().onDeck()->at(1).viewOffsetMs(), 42000);
    EXPECT_EQ(notified.count(), 1);
    watchEvents.notify(progress); // the same offset again changes nothing
    drainEvents(1);
    EXPECT_EQ(notified.count(), 1);

    // Marking the show watched evicts its episodes at once.
    server.continueWatching = {movie};
    // The event names the show, which e1 carries as its grandparentId; its parentId is the season
    // and would not match.
    watchEvents.notify(WatchStateEvent{.itemId = QStringLiteral("show"),
                                       .globalKey = QStringLiteral("s1:show"),
                                       .serverId = QStringLiteral("s1"),
                                       .changeType = WatchStateChangeType::watched});
    drainEvents(1);
    ASSERT_EQ(provider().onDeck()->size(), 1);
    EXPECT_EQ(provider().onDeck()->at(0).id(), QStringLiteral("m"));
}

TEST_F(DiscoverProviderFixture, UpdateItemReplacesEveryOccurrenceAndNotifiesOnce)
{
    DiscoverFakeClient &server = addServer(QStringLiteral("s1"));
    const MediaItem movie = discoverTestItem(QStringLiteral("s1"), QStringLiteral("m"));
    server.continueWatching = {movie};
    server.globalHubs = {discoverTestHub(QStringLiteral("s1"), QStringLiteral("a"), QStringLiteral("A"), {movie}),
                         discoverTestHub(QStringLiteral("s1"), QStringLiteral("b"), QStringLiteral("B"), {movie})};
    await(provider().load());
    // Added after the load, so the rows start out with the old title and the new one has to be
    // fetched.
    server.items.insert(QStringLiteral("m"),
                        MediaItem::create(MediaBackend::plex, QStringLiteral("m"), MediaKind::movie,
                                          {.title = QStringLiteral("Fresh"), .serverId = QStringLiteral("s1")}));
    QSignalSpy notified(&provider(), &DiscoverProvider::changed);
    // The item passed in still has the old title; it tells which item to fetch, and the server's
    // copy replaces it.
    runTask(provider().updateItem(movie));
    // Three places hold the movie, one in the row and two in the hubs, yet listeners are told
    // once.
    EXPECT_EQ(notified.count(), 1);
    EXPECT_EQ(provider().onDeck()->at(0).title(), QStringLiteral("Fresh"));
    for (const MediaHub &hub : *provider().hubs())
        EXPECT_EQ(hub.items.at(0).title(), QStringLiteral("Fresh"));
}

TEST_F(DiscoverProviderFixture, RefreshNowAfterDisposeIsCancelled)
{
    addServer(QStringLiteral("s1"));
    // The provider object still exists after this, and calls on it must end at once instead of
    // starting a pass.
    provider().dispose();
    EXPECT_EQ(runTask(provider().refreshNow()), DiscoverRefreshOutcome::cancelled);
    // The future is ready straight away, so a caller that awaits a load after disposal does not
    // hang.
    EXPECT_TRUE(provider().load().isReady());
}

} // namespace
} // namespace zorvan
