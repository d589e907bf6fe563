/*
 * Drives MultiServerManager through connecting, health probing, reconnecting, network changes and
 * disconnecting, with fake clients, searches and endpoint storage in place of real servers. The
 * fixture's factories record each client and search they hand out, and can hold one back so that a
 * test decides what arrives first. Time limits and delays pass when a test moves the manual clock
 * and then drains the event loop, so the order of those two steps matters. Results are read from
 * the manager, from the recorded fakes and from the list of status maps. A last test covers how
 * ServerRegistry reads stored servers.
 */
#include "app/exceptions/media_server_exceptions.h"
#include "app/services/servers/multi_server_manager.h"
#include "app/services/servers/multi_server_provider.h"
#include "app/services/servers/server_registry.h"
#include "app/utils/async/task_helpers.h"
#include "app/utils/clock.h"
#include "app/utils/logging/app_logger.h"
#include "tests/support/coro.h"
#include "tests/support/event_loop.h"
#include "tests/support/fake_managed_clients.h"
#include "tests/support/fake_media_server_client.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace zorvan;
using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

namespace {

class FakePlexClient : public test::FakeMediaServerClientT<ManagedPlexClient>
{
public:
    explicit FakePlexClient(PlexClientRequest r)
        : FakeMediaServerClientT(r.serverId, MediaBackend::plex), request(std::move(r)), url(request.baseUrl)
    {
        name = request.serverName;
        scope = request.profileScope;
    }
    // Kept whole so that a test can call its onAllEndpointsExhausted callback as a real client
    // would.
    PlexClientRequest request;
    QString url;
    QString baseUrl() const override { return url; }
    QString profileScope() const override { return scope; }
    // QList::value gives an empty string for an empty list, so this leaves the client without a
    // URL instead of failing.
    void updateEndpointPreferences(QStringList endpoints) override { url = endpoints.value(0); }
    QCoro::Task<bool> applyProfileUpdate(QString newScope, QString) override
    {
        scope = newScope;
        co_return true;
    }
    void setLanguage(QString) override {}
};

// Answers the server's first connection at once unless `hold` is set; then
// next() waits until the test releases it or the search is cancelled.
class FakeSearch : public PlexConnectionSearch
{
public:
    explicit FakeSearch(QList<PlexServerConnection> connections, bool hold)
        : m_connections(std::move(connections)), m_hold(hold)
    {}
    QCoro::Task<std::optional<PlexServerConnection>> next() override
    {
        // The flags are checked again after the wait, since cancel() may be what ended it. A
        // cancelled search gives no connection even when some are left; one that is not cancelled
        // hands them out in order and then gives nullopt.
        if (m_hold && !m_cancelled)
            co_await m_release.future();
        if (m_cancelled || m_connections.isEmpty())
            co_return std::nullopt;
        co_return m_connections.takeFirst();
    }
    void cancel() override
    {
        // Set before release(), so that a waiter which resumes already sees the cancellation.
        m_cancelled = true;
        release();
    }
    void release()
    {
        // Clearing the flag first lets the promise be fulfilled just once, also when a test
        // releases the search and the manager cancels it later. A next() called after that no
        // longer waits.
        if (m_hold) {
            m_hold = false;
            m_release.setValue();
        }
    }
    bool cancelled() const { return m_cancelled; }

private:
    QList<PlexServerConnection> m_connections;
    bool m_hold;
    bool m_cancelled = false;
    Promise<void> m_release;
};

class MemoryEndpointStore : public ServerEndpointStore
{
public:
    QHash<QString, QString> values;
    // Counts save() calls and not clear(), so a test can tell that nothing was stored even if the
    // map ends up the same.
    int writes = 0;
    QCoro::Task<std::optional<QString>> read(QString id) override
    {
        co_return values.contains(id) ? std::optional(values.value(id)) : std::nullopt;
    }
    QCoro::Task<void> save(QString id, QString url) override
    {
        ++writes;
        values.insert(id, url);
        co_return;
    }
    QCoro::Task<void> clear(QString id) override
    {
        values.remove(id);
        co_return;
    }
};

PlexServer managedServer(const QString &id, bool withRelay = false)
{
    PlexServer s{.name = QStringLiteral("Server ") + id, .clientIdentifier = id, .accessToken = QStringLiteral("tok")};
    const auto connection = [&id](int port, bool local, bool relay) {
        return PlexServerConnection{.protocol = QStringLiteral("http"),
                                    .address = QStringLiteral("127.0.0.1"),
                                    .port = port,
                                    .uri = QStringLiteral("http://127.0.0.1:%1/").arg(port) + id,
                                    .local = local,
                                    .relay = relay};
    };
    s.connections << connection(1, true, false);
    if (withRelay)
        s.connections << connection(2, false, true);
    return s;
}

class MultiServerManagerTest : public ::testing::Test
{
protected:
    ManualClock clock;
    // Installs the manual clock before the manager is made; the 6.5 s connect limit and the
    // re-probe delays then take no real time.
    ScopedClock scoped{clock};
    MemoryEndpointStore endpoints;
    ServerClientFactories factories;
    QList<std::shared_ptr<FakePlexClient>> made;
    QList<std::shared_ptr<FakeSearch>> searches;
    QSet<QString> holdSearch; // server ids whose search waits for release
    QSet<QString> holdClientFactory; // server ids whose client creation waits
    // One gate for all held ids. Once its value is set it stays open, so a client created later
    // under a held id no longer waits.
    Promise<void> factoryGate;
    std::unique_ptr<MultiServerManager> manager;
    // Each map the manager announces is appended. Tests clear the list just before the step whose
    // events they count.
    QList<ServerStatusMap> statuses;
    std::optional<NotifierSubscription> statusSub;
    BaseNotifier<QStringList> connectivity;
    QList<std::shared_ptr<test::FakeJellyfinClient>> jellyfinMade;
    // Each made Jellyfin client's report of its endpoints exhausted.
    QList<std::function<void()>> jellyfinExhausted;

    void SetUp() override
    {
        MultiServerManagerOptions options;
        // The options take plain pointers to fixture members, so these must stay alive for as long
        // as the manager does.
        options.endpointStore = &endpoints;
        options.clientFactories = &factories;
        options.connectivity = &connectivity;
        ServerClientFactories::Plex plex;
        plex.connectionSearch = [this](PlexConnectionSearchRequest r) {
            // Whether a search is held is decided when it is made. Changing holdSearch later
            // affects new searches and not the ones already waiting.
            auto search =
                    std::make_shared<FakeSearch>(r.server.connections, holdSearch.contains(r.server.clientIdentifier));
            searches << search;
            return search;
        };
        plex.client = [this](PlexClientRequest r) -> QCoro::Task<std::shared_ptr<ManagedPlexClient>> {
            // The request is a by-value parameter and so lives in the coroutine frame across this
            // wait. The client is made and recorded after the gate opens, which is why a test with
            // a held factory sees an empty list until then.
            if (holdClientFactory.contains(r.serverId))
                co_await factoryGate.future();
            auto client = std::make_shared<FakePlexClient>(std::move(r));
            // The list shares ownership, so a test can still ask a client whether it was closed
            // after the manager has dropped it.
            made << client;
            co_return client;
        };
        factories.registerPlex(std::move(plex));
        manager = std::make_unique<MultiServerManager>(std::move(options));
        statusSub.emplace(manager->statusStream().listen([this](const ServerStatusMap &m) { statuses << m; }));
    }
    void TearDown() override
    {
        // Unsubscribing first keeps the shutdown's own events out of the list. The drain lets work
        // left over from the shutdown finish while the manager still exists.
        statusSub.reset();
        test::runTask(manager->shutdown());
        test::drainEvents();
        // Destroyed here and not with the fixture: the connectivity notifier is declared after the
        // manager and would otherwise be destroyed before it.
        manager.reset();
    }
    void advance(qint64 ms)
    {
        // Moving the clock makes timers due; the drain is what lets their continuations run, so a
        // check placed between the two would still see the old state.
        clock.advance(ms);
        test::drainEvents(20);
    }
    struct PendingRefresh
    {
        // Starts with a value no refresh returns, so an empty result can be told from a refresh
        // that has not finished.
        QSet<QString> result{QStringLiteral("unset")};
        bool done = false;
    };
    // Starts a token refresh that the test lets run by driving the clock.
    std::shared_ptr<PendingRefresh> startRefresh(const QList<PlexServer> &servers)
    {
        auto pending = std::make_shared<PendingRefresh>();
        // The lambda captures nothing because it is destroyed when startRefresh returns, while its
        // coroutine may still be waiting. The account is copied into the coroutine frame, and the
        // result is shared with the test.
        auto run = [](MultiServerManager &m, PlexAccountConnection account,
                      std::shared_ptr<PendingRefresh> out) -> QCoro::Task<void> {
            out->result = co_await m.refreshTokensForProfile(account, QStringLiteral("p1"));
            out->done = true;
        };
        const PlexAccountConnection account{
                .id = QStringLiteral("acct"), .clientIdentifier = QStringLiteral("device"), .servers = servers};
        runDetached(run(*manager, account, pending), QStringLiteral("refresh"));
        test::drainEvents(20);
        return pending;
    }
    // Jellyfin clients made from the record they are given, with `racer` when set.
    void registerJellyfin(JellyfinEndpointRacer racer = {})
    {
        // Tests call this after SetUp has made the manager. It still takes effect because the
        // manager holds a pointer to the factories, not a copy.
        ServerClientFactories::MediaBrowser jellyfin;
        jellyfin.client =
                [this](JellyfinConnection c,
                       std::function<void()> exhausted) -> QCoro::Task<std::shared_ptr<ManagedJellyfinClient>> {
            auto client = std::make_shared<test::FakeJellyfinClient>(std::move(c));
            jellyfinMade << client;
            // Appended together with the client, so the same index gives a client and its callback
            // as long as a test clears neither list.
            jellyfinExhausted << std::move(exhausted);
            co_return client;
        };
        jellyfin.endpointRacer = std::move(racer);
        factories.registerMediaBrowser(MediaBackend::jellyfin, std::move(jellyfin));
    }
    bool add(const JellyfinConnection &connection)
    {
        const bool online = test::runTask(manager->addJellyfinConnection(connection));
        // Gives work that was started but not awaited by the add, such as announcing a status,
        // time to settle before the test looks.
        test::drainEvents(20);
        return online;
    }
    int searchesStarted() const { return int(searches.size()); }
    QSet<QString> connect(const QList<PlexServer> &servers)
    {
        const PlexAccountConnection account{
                .id = QStringLiteral("acct"), .clientIdentifier = QStringLiteral("device"), .servers = servers};
        // Waits for the refresh to end, so it suits connects that need no help from the clock. A
        // held search or factory would have to go through startRefresh().
        return test::runTask(manager->refreshTokensForProfile(account, QStringLiteral("p1")));
    }
};

TEST_F(MultiServerManagerTest, ProviderVisibleListFollowsTheStatusStream)
{
    MultiServerProvider provider(*manager);
    // B is expected but not yet visible, and C is in neither set; this separates "may become
    // visible" from "is visible" once all three are online.
    provider.setExpectedVisibleServerIds({QStringLiteral("A"), QStringLiteral("B")});
    provider.setVisibleServerIds({QStringLiteral("A")});
    QList<QSet<QString>> heard;
    provider.addOnlineServersListener([&](const QSet<QString> &ids) { heard << ids; });

    EXPECT_EQ(connect({managedServer("A"), managedServer("B"), managedServer("C")}),
              (QSet<QString>{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}));
    test::drainEvents(20);
    // B is expected, so coming online makes it visible; C stays hidden.
    EXPECT_EQ(provider.onlineServerIds(), (QStringList{QStringLiteral("A"), QStringLiteral("B")}));
    ASSERT_FALSE(heard.isEmpty());
    EXPECT_EQ(heard.last(), (QSet<QString>{QStringLiteral("A"), QStringLiteral("B")}));
    // The visibility filter belongs to the provider: the manager itself still holds all three
    // servers, and it saved one endpoint for each.
    EXPECT_EQ(manager->serverIds().size(), 3);
    EXPECT_EQ(endpoints.writes, 3);
    EXPECT_EQ(made.first()->scope, QStringLiteral("A/~plex-profile/p1"));

    // A health result that changes B's flag reaches the provider's list.
    made[1]->health = HealthStatus::authError;
    // An authentication error takes B off the online list and puts it on a list of its own, so it
    // is not mixed up with a server that cannot be reached.
    test::runTask(manager->checkServerHealth());
    test::drainEvents(20);
    EXPECT_EQ(provider.onlineServerIds(), (QStringList{QStringLiteral("A")}));
    EXPECT_EQ(provider.authErrorServerIds(), (QStringList{QStringLiteral("B")}));
    EXPECT_EQ(heard.last(), (QSet<QString>{QStringLiteral("A")}));

    // The second health check finds the same flags as the first, so the number of recorded maps
    // must not grow.
    const int events = int(statuses.size());
    test::runTask(manager->checkServerHealth()); // unchanged flags: no event
    test::drainEvents(20);
    EXPECT_EQ(statuses.size(), events);
    provider.dispose();
}

TEST_F(MultiServerManagerTest, ExhaustedEndpointsMarkOfflineThenReconnectBringsItBack)
{
    connect({managedServer("A"), managedServer("B"), managedServer("C")});
    const auto first = made[0];
    first->health = HealthStatus::offline;
    // Three reports within 5 s give one probe.
    first->request.onAllEndpointsExhausted();
    advance(2000);
    first->request.onAllEndpointsExhausted();
    first->request.onAllEndpointsExhausted();
    // Cleared before the probe runs, so that the first map is the probe's offline finding and the
    // last one the return.
    statuses.clear();
    advance(MultiServerManager::exhaustionDelayMs);
    // The clock now stands a full delay after the last report and 2 s more than that after the
    // first. A single probe is thus expected whether the delay counts from the first report or
    // from the last.
    EXPECT_EQ(first->calls.count(QStringLiteral("checkHealth")), 1);
    // The probe confirmed it offline, the reconnection built a new client.
    ASSERT_GE(statuses.size(), 2);
    EXPECT_FALSE(statuses[0].value(QStringLiteral("A")));
    EXPECT_TRUE(statuses.last().value(QStringLiteral("A")));
    EXPECT_TRUE(manager->isServerOnline(QStringLiteral("A")));
    // Three clients from the first connect and one from the reconnection. The server is not
    // revived on its old client: that one still answers offline and has to be closed.
    EXPECT_EQ(made.size(), 4);
    EXPECT_EQ(manager->getClient(QStringLiteral("A")), made.last());
    test::drainEvents(20);
    EXPECT_TRUE(first->isClosed());
}

// A server found offline keeps being probed at each failed request of its
// own (its probe is one, every 5 s): only the first finding and the return
// are logged above debug, not every round of a server that stays away.
TEST_F(MultiServerManagerTest, AServerThatStaysOfflineIsProbedAgainQuietly)
{
    registerJellyfin();
    ASSERT_TRUE(add(test::jellyfinUser(u"S"_s, u"alice"_s, u"t1"_s, {u"http://127.0.0.1:1/j"_s})));
    const auto client = jellyfinMade.first();
    // Collects the messages at info level and above; debug lines of the later rounds are allowed
    // and do not count.
    const auto loudLines = [] {
        QStringList lines;
        for (const LogEntry &entry : MemoryLogOutput::getLogs())
            if (entry.level >= LogLevel::info)
                lines << entry.message;
        return lines;
    };
    client->health = HealthStatus::offline;
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        // Cleared in each round, because the loud line of round 0 would otherwise still be found
        // in rounds 1 and 2.
        MemoryLogOutput::clearLogs();
        jellyfinExhausted.first()();
        advance(MultiServerManager::exhaustionDelayMs);
        test::drainEvents(20);
        EXPECT_FALSE(manager->isServerOnline(u"S"_s));
        const QStringList lines = loudLines();
        if (round == 0)
            EXPECT_TRUE(lines.join(u'\n').contains(u"Health probe confirmed S offline"_s))
                    << lines.join(u'\n').toStdString();
        else
            EXPECT_TRUE(lines.isEmpty()) << lines.join(u'\n').toStdString();
    }
    // The server answers again: its return is told.
    client->health = HealthStatus::online;
    MemoryLogOutput::clearLogs();
    jellyfinExhausted.first()();
    advance(MultiServerManager::exhaustionDelayMs);
    test::drainEvents(20);
    EXPECT_TRUE(manager->isServerOnline(u"S"_s));
    EXPECT_FALSE(loudLines().isEmpty());
}

TEST_F(MultiServerManagerTest, OfflineServerComesBackWithinTheReconnectionLimit)
{
    holdSearch.insert(QStringLiteral("B"));
    // A is connected first, with nothing held back for it, so B's time-out must not remove it from
    // the result of the second refresh.
    connect({managedServer("A")});
    // B fails its first connect: the search never answers within 6.5 s.
    const auto pending = startRefresh({managedServer("A"), managedServer("B")});
    advance(MultiServerManager::connectTimeoutMs);
    ASSERT_TRUE(test::spinUntil([&] { return pending->done; }));
    EXPECT_EQ(pending->result, (QSet<QString>{QStringLiteral("A")}));
    EXPECT_EQ(manager->offlineServerIds(), (QStringList{QStringLiteral("B")}));
    // Running into the limit cancels the search itself, so it does not keep looking for endpoints
    // that nobody waits for.
    EXPECT_TRUE(searches.last()->cancelled());

    // Affects the search that the reconnection starts; B's first search was already cancelled and
    // stays so.
    holdSearch.clear();
    bool reconnected = false;
    // The coroutine reaches its captures through this lambda object, so the object must stay in
    // scope until reconnected is set. The spin below ensures that when the test passes.
    auto pass = [&]() -> QCoro::Task<void> {
        co_await manager->reconnectOfflineServers();
        reconnected = true;
    };
    runDetached(pass(), QStringLiteral("reconnect"));
    ASSERT_TRUE(test::spinUntil([&] { return reconnected; }));
    EXPECT_TRUE(manager->isServerOnline(QStringLiteral("B")));
}

TEST_F(MultiServerManagerTest, TimedOutConnectClosesTheLateClientAndPersistsNothing)
{
    // Here the search answers at once and the creation of the client is what hangs, so the limit
    // has to cover the whole connect and not just the search.
    holdClientFactory.insert(QStringLiteral("A"));
    const auto pending = startRefresh({managedServer("A")});
    advance(MultiServerManager::connectTimeoutMs);
    ASSERT_TRUE(test::spinUntil([&] { return pending->done; }));
    EXPECT_TRUE(pending->result.isEmpty());
    EXPECT_FALSE(manager->isServerOnline(QStringLiteral("A")));
    EXPECT_TRUE(searches.first()->cancelled());

    factoryGate.setValue(); // the client arrives after the limit
    // The client is recorded after the gate opens, so the list is checked for being empty before
    // its first element is read.
    ASSERT_TRUE(test::spinUntil([&] { return !made.isEmpty() && made.first()->isClosed(); }));
    EXPECT_EQ(manager->getClient(QStringLiteral("A")), nullptr);
    // The search did find a direct endpoint. Nothing is written because the connect as a whole did
    // not succeed in time.
    EXPECT_EQ(endpoints.writes, 0);
}

TEST_F(MultiServerManagerTest, RelayEndpointIsNeverStoredAndEscapesWithGrowingDelays)
{
    PlexServer relayOnly = managedServer("R", true);
    // Removes the local connection on port 1 and leaves the relay on port 2.
    relayOnly.connections.removeFirst(); // only the relay answers
    connect({relayOnly});
    EXPECT_EQ(endpoints.writes, 0);
    ASSERT_EQ(made.size(), 1);
    // Re-probes are counted from here, since the connect itself also started a search.
    const int before = int(searches.size());
    // Both sides of each of the first two limits are tested: no new search at 29 s and one at 30
    // s, then none 59 s later and one at 60 s. With the 120 s step the searches fall 30, 90 and
    // 210 s after the connect.
    advance(29'000);
    EXPECT_EQ(searches.size(), before);
    advance(1'000); // 30 s: the first re-probe
    EXPECT_EQ(searches.size(), before + 1);
    advance(59'000);
    EXPECT_EQ(searches.size(), before + 1);
    advance(1'000); // then 60 s
    EXPECT_EQ(searches.size(), before + 2);
    advance(120'000); // then 120 s
    EXPECT_EQ(searches.size(), before + 3);
    // The re-probes find the relay again, and it is not stored then either.
    EXPECT_EQ(endpoints.writes, 0);
}

TEST_F(MultiServerManagerTest, DisconnectMakesARunningRefreshStale)
{
    holdClientFactory.insert(QStringLiteral("A"));
    const auto pending = startRefresh({managedServer("A")});
    statuses.clear();
    manager->disconnectAll();
    test::drainEvents(20);
    // The disconnect announces one empty map. The count is checked again at the end, to show that
    // the late client causes no further event.
    ASSERT_EQ(statuses.size(), 1);
    EXPECT_TRUE(statuses.first().isEmpty());
    factoryGate.setValue();
    ASSERT_TRUE(test::spinUntil([&] { return pending->done; }));
    // The client was created in the end, but the disconnect has overtaken this refresh, so it
    // reports no server online and the client is closed.
    EXPECT_TRUE(pending->result.isEmpty());
    ASSERT_TRUE(test::spinUntil([&] { return !made.isEmpty() && made.first()->isClosed(); }));
    EXPECT_EQ(statuses.size(), 1);
}

TEST_F(MultiServerManagerTest, JellyfinUsersAreAddedReusedReplacedAndRemoved)
{
    registerJellyfin();
    QList<JellyfinConnection> persisted;
    manager->setJellyfinConnectionPersister([&](JellyfinConnection c) -> QCoro::Task<void> {
        persisted << c;
        co_return;
    });
    const QString url = QStringLiteral("http://127.0.0.1:1/j");
    const JellyfinConnection alice = test::jellyfinUser(QStringLiteral("S"), QStringLiteral("alice"), u"t1"_s, {url});

    // One stored URL: no race, nothing persisted.
    EXPECT_TRUE(add(alice));
    ASSERT_EQ(jellyfinMade.size(), 1);
    EXPECT_EQ(manager->getClient(u"S"_s), jellyfinMade[0]);
    EXPECT_TRUE(manager->isServerOnline(u"S"_s));
    EXPECT_TRUE(persisted.isEmpty());
    EXPECT_TRUE(manager->isNetworkMonitoringActive());

    // The same dialect, token, device and set of URLs: the held client serves again.
    JellyfinConnection again = alice;
    // The URLs are compared as a set, so {url, url} equals the stored {url} and no new client is
    // needed.
    again.baseUrls = {url, url};
    EXPECT_TRUE(add(again));
    EXPECT_EQ(jellyfinMade.size(), 1);
    // One check for each of the two adds: a reused client is probed again instead of being taken
    // as online.
    EXPECT_EQ(jellyfinMade[0]->calls.count(u"checkHealth"_s), 2);

    // A new token: a new client, the old one closed.
    JellyfinConnection renewed = alice;
    renewed.accessToken = u"t2"_s;
    EXPECT_TRUE(add(renewed));
    ASSERT_EQ(jellyfinMade.size(), 2);
    EXPECT_TRUE(jellyfinMade[0]->isClosed());
    EXPECT_EQ(manager->getClient(u"S"_s), jellyfinMade[1]);

    // A second user of the server becomes its active client; both are held.
    const JellyfinConnection bob = test::jellyfinUser(u"S"_s, u"bob"_s, u"t3"_s, {url});
    EXPECT_TRUE(add(bob));
    ASSERT_EQ(jellyfinMade.size(), 3);
    // The server id now leads to bob's client, while alice's is still found through her own
    // connection id. The renewed record is a copy of alice's and has the same id, so her id gives
    // the client with the new token.
    EXPECT_EQ(manager->getClient(u"S"_s), jellyfinMade[2]);
    EXPECT_EQ(manager->getJellyfinClientByCompoundId(alice.id), jellyfinMade[1]);
    EXPECT_EQ(manager->getClientByScope(bob.id), jellyfinMade[2]);

    // A changed record from the active client is persisted and announced.
    statuses.clear();
    JellyfinConnection promoted = bob;
    promoted.isAdministrator = true;
    jellyfinMade[2]->onUpdate(promoted);
    test::drainEvents(20);
    ASSERT_EQ(persisted.size(), 1);
    EXPECT_TRUE(persisted.first().isAdministrator);
    EXPECT_EQ(statuses.size(), 1);
    // One from a replaced client is ignored.
    jellyfinMade[0]->onUpdate(alice);
    // The replaced client reports the record with token "t1". Persisting it would overwrite the
    // renewed one, which has "t2".
    test::drainEvents(20);
    EXPECT_EQ(persisted.size(), 1);

    // Removing the user who is not active keeps the server; removing the active one forgets it.
    statuses.clear();
    manager->removeJellyfinConnection(renewed);
    test::drainEvents(20);
    EXPECT_TRUE(jellyfinMade[1]->isClosed());
    EXPECT_EQ(manager->getClient(u"S"_s), jellyfinMade[2]);
    // The server stays online through bob's client, so its flag does not change and no event is
    // due.
    EXPECT_TRUE(statuses.isEmpty());
    manager->removeJellyfinConnection(bob);
    test::drainEvents(20);
    EXPECT_TRUE(jellyfinMade[2]->isClosed());
    EXPECT_EQ(manager->getClient(u"S"_s), nullptr);
    EXPECT_TRUE(manager->serverIds().isEmpty());
    ASSERT_EQ(statuses.size(), 1);
    // A forgotten server is missing from the map. One that is offline would still be listed, with
    // the value false.
    EXPECT_FALSE(statuses.first().contains(u"S"_s));
}

TEST_F(MultiServerManagerTest, StoredJellyfinEndpointsAreRacedAndOnlyAChangeIsPersisted)
{
    const QString u1 = QStringLiteral("http://127.0.0.1:1/j");
    const QString u2 = QStringLiteral("http://127.0.0.1:2/j");
    enum class Race { winsSecond, keepsRecord, fails };
    struct Case
    {
        const char *name;
        QStringList stored;
        Race race;
        // The expected number of calls, which tells a race that was skipped from one that ran and
        // changed nothing; both leave persisted at 0.
        int raceCalls;
        QString usedUrl;
        QStringList usedUrls;
        int persisted;
    };
    const Case cases[] = {
            {"OneUrlIsNotRaced", {u1}, Race::winsSecond, 0, u1, {u1}, 0},
            {"AnotherWinnerIsPersisted", {u1, u2}, Race::winsSecond, 1, u2, {u2, u1}, 1},
            {"AnUnchangedRecordIsNotPersisted", {u1, u2}, Race::keepsRecord, 1, u1, {u1, u2}, 0},
            {"AFailedRaceUsesTheActiveUrlOnly", {u1, u2}, Race::fails, 1, u1, {u1}, 0},
    };
    // The racer is registered once and reads this variable by reference, so the loop selects its
    // behaviour by assigning it before each add.
    Race race = Race::winsSecond;
    int raceCalls = 0;
    registerJellyfin([&](JellyfinConnection c) -> QCoro::Task<JellyfinConnection> {
        ++raceCalls;
        if (race == Race::fails)
            throw MediaServerException(u"no endpoint answered"_s);
        if (race == Race::winsSecond) {
            // For {u1, u2} the active URL becomes u2. The new list is built from the old one
            // before it is assigned, which gives {u2, u1}: the winner first and the loser kept.
            c.baseUrl = c.baseUrls.value(1);
            c.baseUrls = {c.baseUrls.value(1), c.baseUrls.value(0)};
        }
        co_return c;
    });
    int persisted = 0;
    manager->setJellyfinConnectionPersister([&](JellyfinConnection) -> QCoro::Task<void> {
        ++persisted;
        co_return;
    });
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        race = c.race;
        raceCalls = 0;
        persisted = 0;
        // Makes index 0 the client of the current case. The manager has its own reference to the
        // earlier clients.
        jellyfinMade.clear();
        // The case name serves as the server id. With one shared id, a case could be served by the
        // client of an earlier one, as user and token are the same throughout.
        EXPECT_TRUE(add(test::jellyfinUser(QString::fromUtf8(c.name), u"u"_s, u"t"_s, c.stored)));
        EXPECT_EQ(raceCalls, c.raceCalls);
        ASSERT_EQ(jellyfinMade.size(), 1);
        EXPECT_EQ(jellyfinMade[0]->record.baseUrl, c.usedUrl);
        // After a failed race the client gets u1 alone although two URLs are stored. That narrowed
        // list is not persisted, so the stored record keeps both.
        EXPECT_EQ(jellyfinMade[0]->record.baseUrls, c.usedUrls);
        EXPECT_EQ(persisted, c.persisted);
    }
}

TEST_F(MultiServerManagerTest, ABackendWithoutFactoriesFailsItsConnectsCleanly)
{
    JellyfinConnection emby = test::jellyfinUser(u"E"_s, u"u"_s, u"t"_s, {u"http://127.0.0.1:1/e"_s});
    // Changed after the record was built, so its name still reads "Jellyfin E". That is why the
    // expected message says "Emby server Jellyfin E".
    emby.dialect = MediaBrowserDialect::emby;
    registerJellyfin(); // Jellyfin only
    MemoryLogOutput::clearLogs();
    // The missing factory shows up as a failed add and a logged error, not as an exception that
    // reaches the caller.
    EXPECT_FALSE(add(emby));
    EXPECT_TRUE(jellyfinMade.isEmpty());
    EXPECT_TRUE(manager->serverIds().isEmpty());
    const QList<LogEntry> logs = MemoryLogOutput::getLogs();
    EXPECT_TRUE(std::any_of(logs.cbegin(), logs.cend(), [](const LogEntry &e) {
        return e.message == u"Failed to add Emby server Jellyfin E"_s && e.error
                && e.error->contains(u"No Emby client factory is set"_s);
    }));
}

TEST_F(MultiServerManagerTest, NetworkChangesReoptimiseAfterTheDebounceUntilDisconnected)
{
    EXPECT_FALSE(manager->isNetworkMonitoringActive());
    connect({managedServer("A"), managedServer("B")});
    EXPECT_TRUE(manager->isNetworkMonitoringActive());
    test::drainEvents(20);
    // Taken after the connects have settled, because they start searches and health checks of
    // their own.
    const int before = searchesStarted();
    const auto healthChecks = [&] { return made[0]->calls.count(u"checkHealth"_s); };
    const int checked = int(healthChecks());
    // A change reaches the manager in a later turn, before the clock moves on.
    const auto change = [&](const QStringList &types) {
        connectivity.notify(types);
        test::drainEvents(20);
    };

    // Two changes within the debounce give one pass: a new search per Plex server and a health check.
    change({u"wifi"_s});
    advance(1'000);
    change({u"ethernet"_s});
    // The second change restarts the delay: the changes come at 0 and 1,000 ms, and the pass runs
    // at 3,000 ms. Counted from the first change it would have run at 2,000 ms, and the check at
    // 2,999 ms would already see it.
    advance(1'999);
    EXPECT_EQ(searchesStarted(), before);
    advance(1);
    // One new search each for A and B, and one health check on A's client, although two changes
    // were reported.
    EXPECT_EQ(searchesStarted(), before + 2);
    EXPECT_EQ(healthChecks(), checked + 1);

    // No network: nothing is started.
    change({});
    advance(10'000);
    EXPECT_EQ(searchesStarted(), before + 2);

    // After a disconnect the manager no longer listens.
    manager->disconnectAll();
    EXPECT_FALSE(manager->isNetworkMonitoringActive());
    change({u"wifi"_s});
    // Five times the debounce, so a pass that was merely waiting would have run by now.
    advance(10'000);
    EXPECT_EQ(searchesStarted(), before + 2);
}

TEST(ServerRegistry, ReadsStoredServersLeniently)
{
    struct Case
    {
        std::optional<QString> stored;
        int expected;
    };
    // A missing value, text that is not JSON and JSON that is not an array all give an empty list.
    // In the last case the entry with just a name is dropped and the complete one is kept, so one
    // bad entry does not cost the whole list.
    const Case cases[] = {
            {std::nullopt, 0},
            {QStringLiteral("not json"), 0},
            {QStringLiteral("{}"), 0},
            {QStringLiteral(
                     R"([{"name":"Home","clientIdentifier":"abc","accessToken":"t","owned":true,)"
                     R"("connections":[{"protocol":"https","address":"1.2.3.4","port":32400,"uri":"https://1.2.3.4:32400"}]},)"
                     R"({"name":"x"}])"),
             1},
    };
    for (const Case &c : cases) {
        // The lambda refers to the current case. The registry is local to the loop body and its
        // task runs to the end there, so the reference stays valid.
        ServerRegistry registry(
                [&]() -> QCoro::Task<std::optional<QString>> { co_return std::optional<QString>(c.stored); });
        const auto servers = test::runTask(registry.getServers());
        EXPECT_EQ(servers.size(), c.expected) << c.stored.value_or(QStringLiteral("null")).toStdString();
    }
}

} // namespace
