/*
 * Checks how the provider turns account clients, Plex sessions and a saved choice into one ordered
 * list of sources, and how it caches watchlist candidates over them. Clients arrive through
 * `update`, which acts at once, while a profile change first reads the preference store and then
 * loads a Plex session, so its steps can be overtaken. The fixture queues gates and answers for
 * these two loaders, which lets a test hold a step back, start something else, and then let the
 * first one finish late. Results are read from three places: the provider, the `ledger` of source
 * events, and `changes`, which counts notifications.
 */
#include "app/catalog/services/catalog_sources_provider.h"

#include "app/catalog/services/catalog_source.h"
#include "app/seerr/services/seerr_auth_service.h"
#include "app/seerr/services/seerr_client.h"
#include "app/services/settings/preference_store.h"
#include "app/trackers/services/mal/mal_client.h"
#include "app/trackers/services/tracker_deployment.h"
#include "app/trackers/services/trakt/trakt_client.h"
#include "app/utils/logging/app_logger.h"
#include "tests/app/catalog/services/scripted_catalog_source.h"
#include "tests/support/coro.h"
#include "tests/support/fake_media_server_client.h"
#include "tests/support/media_items.h"
#include "tests/support/memory_log.h"

#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <deque>
#include <memory>

// A namespace of its own: the test sources are compiled in unity batches.
namespace zorvan::test::catalog_sources_provider_tests {

using Server = FakeMediaServerClientT<>;

// Hands the store over once `gate` is set (at once without a gate).
QCoro::Task<std::shared_ptr<PreferenceStore>> storeAfter(std::optional<SharedFuture<void>> gate,
                                                         std::shared_ptr<PreferenceStore> store)
{
    // Both parameters are copies in the coroutine frame, so the wait may last longer than the
    // locals of the loader that started it.
    if (gate)
        co_await *gate;
    co_return store;
}

// One scripted answer of the Plex session loader.
struct PlexAnswer
{
    // Left empty with `fails` false, this is a normal answer that brings no session, and no Plex
    // source comes from it.
    std::optional<PlexDiscoverSession> session;
    // Takes precedence over `session`: the loader throws even if one is set.
    bool fails = false;
    // Awaited before the answer is given, so a failure can be delayed as well as a session.
    std::optional<SharedFuture<void>> gate;
};

QCoro::Task<std::optional<PlexDiscoverSession>> plexAnswer(PlexAnswer answer)
{
    if (answer.gate)
        co_await *answer.gate;
    if (answer.fails)
        throw StateError(QStringLiteral("no Plex account"));
    co_return std::move(answer.session);
}

// The device id is fixed, so two sessions made here differ in nothing but the token. The test on
// equal sessions relies on that.
PlexDiscoverSession plexSession(const char *token)
{
    return PlexDiscoverSession{.token = QString::fromLatin1(token), .clientIdentifier = QStringLiteral("device-1")};
}

// Returns a new object on every call. The provider tells clients apart by object, so a second call
// stands for a new sign-in although the contents are the same.
std::shared_ptr<TraktClient> traktClient()
{
    return std::make_shared<TraktClient>(
            TrackerSession{}, [] {}, [](const TrackerSession &) {}, TrackerDeployment::standard(), nullptr);
}

class CatalogSourcesProviderTest : public ::testing::Test
{
protected:
    CatalogSourcesProviderTest()
    {
        setLoggerLevel(true);
        MemoryLogOutput::clearLogs();
        // The provider was built before this body ran, but its store loader reads `store` when it
        // is called, so opening the file here is early enough for the first profile change.
        store = runTask(PreferenceStore::open(dir.path() + QStringLiteral("/prefs.json")));
        // Items from `plexItem` have the id "1" by default, so the server knows them by this IMDb
        // id. A source takes part in a resolution once the test gives it a matching entry in
        // `ledger.ids`.
        server->externalIds.insert(QStringLiteral("1"), ExternalIds{.imdb = QStringLiteral("tt0000001")});
    }

    ~CatalogSourcesProviderTest() override
    {
        // The sources go first, while the Seerr client they were made for still exists.
        provider.dispose();
        if (seerrClient)
            seerrClient.reset();
    }

    // Serves the fixture's own provider and the extra ones a test builds. Since the lambdas
    // capture the fixture, such providers share its ledger, queues and load counter.
    CatalogSourcesProviderServices services()
    {
        CatalogSourcesProviderServices made;
        made.preferenceStore = [this] {
            std::optional<SharedFuture<void>> gate;
            // The gate is taken when the loader is called, not when the wait ends, so the first
            // profile change gets the first gate even if a later one finishes sooner. An empty
            // queue means no wait.
            if (!storeGates.empty()) {
                gate = storeGates.front();
                storeGates.pop_front();
            }
            return storeAfter(gate, store);
        };
        made.plexSessionLoader = [this] {
            // Counted on the call, before any gate, so a test can see that a load has begun while
            // its answer is still held back.
            ++plexLoads;
            // With the queue used up, each further load answers without a session instead of
            // failing.
            PlexAnswer answer = plexAnswers.empty() ? PlexAnswer{} : plexAnswers.front();
            if (!plexAnswers.empty())
                plexAnswers.pop_front();
            return plexAnswer(answer);
        };
        // The `auto &` parameter lets one lambda fit the factories of several client types. `id`
        // is captured by value because the factory runs long after the outer call has returned.
        const auto scripted = [this](CatalogSourceId id) {
            return [this, id](auto &) { return std::unique_ptr<CatalogSource>(makeSource(id)); };
        };
        made.factories.plex = [this](const PlexDiscoverSession &) {
            return std::unique_ptr<CatalogSource>(makeSource(CatalogSourceId::plex));
        };
        made.factories.trakt = scripted(CatalogSourceId::trakt);
        made.factories.mal = scripted(CatalogSourceId::mal);
        made.factories.anilist = scripted(CatalogSourceId::anilist);
        made.factories.simkl = scripted(CatalogSourceId::simkl);
        made.factories.mdblist = scripted(CatalogSourceId::mdblist);
        made.factories.seerr = scripted(CatalogSourceId::seerr);
        return made;
    }

    // Hands over a raw pointer that the calling factory must wrap at once; the provider owns the
    // source from then on.
    ScriptedCatalogSource *makeSource(CatalogSourceId id) { return new ScriptedCatalogSource(id, ledger); }

    // Also accepts a null pointer: the cast then yields null and the answer is "none".
    static QString nameOf(const std::shared_ptr<CatalogSource> &source)
    {
        const auto *scripted = dynamic_cast<const ScriptedCatalogSource *>(source.get());
        return scripted ? scripted->name() : QStringLiteral("none");
    }

    QStringList connectedNames() const
    {
        QStringList names;
        for (const std::shared_ptr<CatalogSource> &source : provider.connectedSources())
            names << nameOf(source);
        return names;
    }

    // Built on first use and kept, so repeated calls pass the same object and do not look like a
    // new sign-in. The fixture keeps ownership, unlike the Trakt client, which is shared.
    SeerrClient *seerr()
    {
        if (!seerrClient) {
            SeerrSession session;
            session.baseUrl = QStringLiteral("https://127.0.0.1:9");
            seerrClient = std::make_unique<SeerrClient>(
                    session, seerrAuth,
                    SeerrClientCallbacks{[] {}, [](const SeerrSession &) {},
                                         []() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; }});
        }
        return seerrClient.get();
    }

    // Declared before `store`, so the directory is removed after the fixture has let go of the
    // store in it.
    QTemporaryDir dir;
    std::shared_ptr<PreferenceStore> store;
    std::deque<SharedFuture<void>> storeGates;
    std::deque<PlexAnswer> plexAnswers;
    int plexLoads = 0;
    // Numbers the sources in the order they are made, whatever their kind: a name such as
    // `trakt#2` tells a rebuilt source from the one before it.
    SourceLedger ledger;
    std::shared_ptr<Server> server = std::make_shared<Server>();
    SeerrAuthService seerrAuth{SeerrEnvironment{}};
    std::unique_ptr<SeerrClient> seerrClient;
    CatalogSourcesProvider provider{services()};
    // Has to follow `provider`, which it listens to. It counts from construction on, so tests
    // either expect absolute numbers or compare with a count taken earlier.
    QSignalSpy changes{&provider, &CatalogSourcesProvider::changed};
};

TEST_F(CatalogSourcesProviderTest, WithoutAccountsOrPlexNothingIsConnected)
{
    runTask(provider.onActiveProfileChanged(std::nullopt));
    EXPECT_TRUE(provider.connectedSources().isEmpty());
    EXPECT_FALSE(provider.hasAnySource());
    EXPECT_EQ(provider.activeSource(), nullptr);
    EXPECT_EQ(provider.watchlistCapableSource(), nullptr);
    // An entry without a connected source would fall back to the first capable one, but here there
    // is none to fall back to.
    EXPECT_EQ(provider.watchlistSourceFor(CatalogItem{}), nullptr);
    // The load did take place; it found no session, which is different from not asking.
    EXPECT_EQ(plexLoads, 1);
}

TEST_F(CatalogSourcesProviderTest, TheSavedChoiceIsActiveWhileConnectedElseTheFirstSource)
{
    struct Case
    {
        std::optional<QString> saved;
        QString active;
    };
    const QList<Case> cases = {
            {QStringLiteral("plex"), QStringLiteral("plex")},
            {QStringLiteral("trakt"), QStringLiteral("trakt")},
            {QStringLiteral("seerr"), QStringLiteral("trakt")}, // not connected
            {QStringLiteral("Plex"), QStringLiteral("trakt")}, // names no source
            {std::nullopt, QStringLiteral("trakt")},
    };
    const std::shared_ptr<TraktClient> trakt = traktClient();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.saved.value_or(QStringLiteral("(none)")).toStdString());
        if (c.saved)
            runTask(store->setString(QStringLiteral("user_p1_catalog_active_source"), *c.saved));
        else
            runTask(store->remove(QStringLiteral("user_p1_catalog_active_source")));
        // A new provider for every case, as the choice is read on a profile change. The ledger
        // goes on counting across the rounds, so the checks below compare source ids and not
        // numbered names.
        CatalogSourcesProvider fresh(services());
        fresh.update(CatalogAccountClients{.trakt = trakt});
        plexAnswers.push_back(PlexAnswer{.session = plexSession("token")});
        runTask(fresh.onActiveProfileChanged(QStringLiteral("p1")));

        QStringList ids;
        for (const std::shared_ptr<CatalogSource> &source : fresh.connectedSources())
            ids << enumName(source->id());
        EXPECT_EQ(ids, QStringList({QStringLiteral("trakt"), QStringLiteral("plex")}));
        ASSERT_NE(fresh.activeSource(), nullptr);
        // A saved "seerr" is a valid name without a connected source, and "Plex" fails because
        // names are matched with their case. Both end at Trakt, the first in the list.
        EXPECT_EQ(enumName(fresh.activeSource()->id()), c.active);
        fresh.dispose();
    }
}

TEST_F(CatalogSourcesProviderTest, ALaterProfileWinsOverTheReadOfAnEarlierOne)
{
    runTask(store->setString(QStringLiteral("user_a_catalog_active_source"), QStringLiteral("plex")));
    runTask(store->setString(QStringLiteral("user_b_catalog_active_source"), QStringLiteral("mal")));
    Promise<void> readA;
    Promise<void> readB;
    // Profile "a" takes the first gate and "b" the second, so both reads hang and the test decides
    // which ends first.
    storeGates = {readA.future(), readB.future()};
    plexAnswers.push_back(PlexAnswer{.session = plexSession("token-b")});

    auto profileA = startTask(provider.onActiveProfileChanged(QStringLiteral("a")));
    auto profileB = startTask(provider.onActiveProfileChanged(QStringLiteral("b")));
    readA.setValue();
    finishTask(profileA);
    // The read for "a" has finished, but "b" is already the current profile, so the result is
    // thrown away and no Plex load follows from it.
    EXPECT_EQ(provider.activeSourceId(), std::nullopt);
    EXPECT_EQ(plexLoads, 0);
    readB.setValue();
    finishTask(profileB);

    // This is the stored choice, reported even though MAL is not connected; the connected list
    // holds Plex alone.
    EXPECT_EQ(provider.activeSourceId(), CatalogSourceId::mal);
    EXPECT_EQ(plexLoads, 1);
    EXPECT_EQ(connectedNames(), QStringList({QStringLiteral("plex#1")}));
    // The choice made now is B's.
    runTask(provider.setActiveSource(CatalogSourceId::trakt));
    // The value under "a" must stay as it was. A provider that still held the earlier key would
    // have overwritten it.
    EXPECT_EQ(store->getString(QStringLiteral("user_b_catalog_active_source")), QStringLiteral("trakt"));
    EXPECT_EQ(store->getString(QStringLiteral("user_a_catalog_active_source")), QStringLiteral("plex"));
}

TEST_F(CatalogSourcesProviderTest, SettingTheChoiceStoresItUnderTheProfilesKey)
{
    runTask(provider.onActiveProfileChanged(std::nullopt));
    // The profile change may have notified already, so the checks count from here.
    const int before = changes.count();
    runTask(provider.setActiveSource(CatalogSourceId::simkl));
    // Without a profile the key has no user prefix. The choice is stored although Simkl is not
    // connected, so it can take effect once it is.
    EXPECT_EQ(store->getString(QStringLiteral("catalog_active_source")), QStringLiteral("simkl"));
    EXPECT_EQ(changes.count(), before + 1);
    // The same choice again does nothing.
    runTask(provider.setActiveSource(CatalogSourceId::simkl));
    EXPECT_EQ(changes.count(), before + 1);
}

TEST_F(CatalogSourcesProviderTest, ANewClientObjectRebuildsItsSourceAndTheSameObjectsChangeNothing)
{
    const std::shared_ptr<TraktClient> first = traktClient();
    ledger.ids.insert_or_assign(CatalogSourceId::trakt, CatalogItemIds{.imdb = QStringLiteral("tt0000001")});
    provider.update(CatalogAccountClients{.trakt = first});
    EXPECT_EQ(connectedNames(), QStringList({QStringLiteral("trakt#1")}));
    EXPECT_EQ(changes.count(), 1);
    const MediaItem item = plexItem(MediaKind::movie, {.serverId = QStringLiteral("server-1")});
    EXPECT_EQ(runTask(provider.watchlistCandidatesFor(item, server)).size(), 1);
    // Sets up the next two checks: the same list must survive an update with equal clients and be
    // gone after a rebuild.
    ASSERT_TRUE(provider.cachedWatchlistCandidatesFor(item));

    // The same objects again: no rebuild, no notification, the candidates kept.
    provider.update(CatalogAccountClients{.trakt = first});
    EXPECT_EQ(changes.count(), 1);
    // One `make` event in total shows that the source object itself was kept, which the unchanged
    // notification count alone would not prove.
    EXPECT_EQ(ledger.count(QStringLiteral("make")), 1);
    EXPECT_TRUE(provider.cachedWatchlistCandidatesFor(item));

    // A new client object (a new sign-in): the new source is made before the old one is disposed.
    provider.update(CatalogAccountClients{.trakt = traktClient()});
    EXPECT_EQ(ledger.events.mid(ledger.events.size() - 2),
              QStringList({QStringLiteral("make trakt#2"), QStringLiteral("dispose trakt#1")}));
    EXPECT_EQ(connectedNames(), QStringList({QStringLiteral("trakt#2")}));
    EXPECT_EQ(changes.count(), 2);
    // The cached candidates referred to the replaced source, so the rebuild has to drop them.
    EXPECT_FALSE(provider.cachedWatchlistCandidatesFor(item));

    // A client left out of the update counts as signed out: its source is disposed and listeners
    // are told once more.
    provider.update(CatalogAccountClients{});
    EXPECT_EQ(ledger.events.last(), QStringLiteral("dispose trakt#2"));
    EXPECT_TRUE(provider.connectedSources().isEmpty());
    EXPECT_EQ(changes.count(), 3);
}

TEST_F(CatalogSourcesProviderTest, TheSourcesComeInTheFixedOrderAndTheWatchlistSourceFollowsTheEntry)
{
    // Plex is connected before the account clients, yet it is expected third below. The order of
    // the list does not depend on when a source arrived.
    plexAnswers.push_back(PlexAnswer{.session = plexSession("token")});
    runTask(provider.onActiveProfileChanged(std::nullopt));
    const std::shared_ptr<TraktClient> trakt = traktClient();
    const auto mal = std::make_shared<MalClient>(
            TrackerSession{.service = TrackerService::mal}, TrackerDeployment::standard(),
            [] { return std::shared_ptr<HttpStreamClient>(); }, [] {});
    provider.update(CatalogAccountClients{.trakt = trakt, .mal = mal, .seerr = seerr()});
    QStringList ids;
    for (const std::shared_ptr<CatalogSource> &source : provider.connectedSources())
        ids << enumName(source->id());
    EXPECT_EQ(ids,
              QStringList({QStringLiteral("trakt"), QStringLiteral("mal"), QStringLiteral("plex"),
                           QStringLiteral("seerr")}));
    QStringList capable;
    for (const std::shared_ptr<CatalogSource> &source : provider.watchlistCapableSources())
        capable << enumName(source->id());
    EXPECT_EQ(capable, QStringList({QStringLiteral("trakt"), QStringLiteral("mal"), QStringLiteral("plex")}));

    struct Case
    {
        CatalogSourceId entrySource;
        std::optional<CatalogSourceId> watchlist;
    };
    const QList<Case> cases = {
            {CatalogSourceId::mal, CatalogSourceId::mal},
            {CatalogSourceId::plex, CatalogSourceId::plex},
            {CatalogSourceId::seerr, std::nullopt}, // connected, keeps no watchlist
            {CatalogSourceId::anilist, CatalogSourceId::trakt}, // not connected: the first capable one
    };
    // The entry's own source decides first. If it is connected but keeps no watchlist, as Seerr,
    // the answer is none and not another source; the fallback to the first capable source applies
    // when the entry's source is not connected, as with AniList.
    for (const Case &c : cases) {
        CatalogItem entry;
        entry.source = c.entrySource;
        const std::shared_ptr<CatalogSource> found = provider.watchlistSourceFor(entry);
        EXPECT_EQ(found ? std::optional(found->id()) : std::nullopt, c.watchlist)
                << enumName(c.entrySource).toStdString();
    }
}

TEST_F(CatalogSourcesProviderTest, EqualPlexSessionsKeepTheSameSource)
{
    plexAnswers = {PlexAnswer{.session = plexSession("token")}, PlexAnswer{.session = plexSession("token")},
                   PlexAnswer{.session = plexSession("other")}};
    runTask(provider.onActiveProfileChanged(std::nullopt));
    // Holding this pointer keeps the first source in memory, so a rebuilt one could not get the
    // same address and pass the comparison by chance.
    const std::shared_ptr<CatalogSource> first = provider.activeSource();
    const int afterFirst = changes.count();

    runTask(provider.onProfileBindingStateChanged(true));
    runTask(provider.onProfileBindingStateChanged(false));
    // Two loads so far: one for the profile and one for the end of the binding. The start of a
    // binding loads nothing.
    EXPECT_EQ(plexLoads, 2);
    EXPECT_EQ(provider.activeSource(), first);
    EXPECT_EQ(changes.count(), afterFirst);

    runTask(provider.onProfileBindingStateChanged(true));
    runTask(provider.onProfileBindingStateChanged(false));
    // The third answer has another token, so the sessions are no longer equal and the source is
    // made anew.
    EXPECT_EQ(connectedNames(), QStringList({QStringLiteral("plex#2")}));
    EXPECT_TRUE(ledger.events.contains(QStringLiteral("dispose plex#1")));
}

TEST_F(CatalogSourcesProviderTest, ABindingThatStartsDropsTheRefreshInFlightAndItsEndRefreshesAgain)
{
    Promise<void> slow;
    plexAnswers = {PlexAnswer{.session = plexSession("stale"), .gate = slow.future()},
                   PlexAnswer{.session = plexSession("fresh")}};
    // The first call with false does nothing.
    runTask(provider.onProfileBindingStateChanged(false));
    EXPECT_EQ(plexLoads, 0);

    auto profile = startTask(provider.onActiveProfileChanged(std::nullopt));
    // The store is read before the session is loaded, so the test waits until the load has begun.
    // Starting the binding earlier would cancel the change before it reached the gated answer.
    EXPECT_TRUE(spinUntil([&] { return plexLoads == 1; }));
    runTask(provider.onProfileBindingStateChanged(true));
    slow.setValue();
    finishTask(profile);
    // The stale session did arrive after the gate opened, but the binding had made its refresh
    // obsolete, so no source was made from it.
    EXPECT_TRUE(provider.connectedSources().isEmpty());

    runTask(provider.onProfileBindingStateChanged(false));
    EXPECT_EQ(plexLoads, 2);
    // The number 1 confirms it: had the stale session produced a source, this one would be
    // `plex#2`.
    EXPECT_EQ(connectedNames(), QStringList({QStringLiteral("plex#1")}));
}

TEST_F(CatalogSourcesProviderTest, AFailedPlexRefreshRemovesThePlexSourceOnlyAfterAProfileChange)
{
    // The first load succeeds and the two after it fail, one at the end of a binding and one on a
    // profile change, so the same failure is seen in both situations.
    plexAnswers = {PlexAnswer{.session = plexSession("token")}, PlexAnswer{.fails = true}, PlexAnswer{.fails = true}};
    runTask(provider.onActiveProfileChanged(std::nullopt));
    ASSERT_EQ(connectedNames(), QStringList({QStringLiteral("plex#1")}));

    // The end of a binding keeps what it had.
    runTask(provider.onProfileBindingStateChanged(true));
    runTask(provider.onProfileBindingStateChanged(false));
    EXPECT_TRUE(logged(LogLevel::warning, QStringLiteral("Plex Discover session hydrate failed")));
    EXPECT_EQ(connectedNames(), QStringList({QStringLiteral("plex#1")}));

    // A profile change does not.
    runTask(provider.onActiveProfileChanged(QStringLiteral("p2")));
    // The source was made for the previous profile's session, so after the change a failed load
    // must not leave it connected.
    EXPECT_TRUE(provider.connectedSources().isEmpty());
    EXPECT_EQ(ledger.events.last(), QStringLiteral("dispose plex#1"));
}

TEST_F(CatalogSourcesProviderTest, CandidatesAreResolvedOnceForEveryCallerAndCachedPerItem)
{
    ledger.ids.insert_or_assign(CatalogSourceId::trakt, CatalogItemIds{.imdb = QStringLiteral("tt0000001")});
    provider.update(CatalogAccountClients{.trakt = traktClient(), .seerr = seerr()});
    const MediaItem item = plexItem(MediaKind::movie, {.serverId = QStringLiteral("server-1")});

    // Without a client: an empty answer, nothing cached.
    EXPECT_TRUE(runTask(provider.watchlistCandidatesFor(item, nullptr)).isEmpty());
    EXPECT_FALSE(provider.cachedWatchlistCandidatesFor(item));

    Promise<void> serverGate;
    // The gate lives in the lambda stored in `beforeCall`, not in the coroutine frame, so the hook
    // must stay in place until the waiting call has resumed.
    server->beforeCall = [gate = serverGate.future()](QString) -> QCoro::Task<void> { co_await gate; };
    auto first = startTask(provider.watchlistCandidatesFor(item, server));
    // Started while the first request still waits at the server, so it has to join that
    // resolution; the cache is empty at this point.
    auto second = startTask(provider.watchlistCandidatesFor(item, server));
    serverGate.setValue();
    const QList<WatchlistCandidate> candidates = finishTask(first);
    EXPECT_EQ(finishTask(second).size(), 1);
    // Seerr keeps no watchlist and is not asked.
    ASSERT_EQ(candidates.size(), 1);
    EXPECT_EQ(candidates[0].lockedSource()->id(), CatalogSourceId::trakt);
    EXPECT_EQ(server->calls.count(QStringLiteral("fetchExternalIds")), 1);

    // Later asks answer the cached list without a call.
    EXPECT_EQ(runTask(provider.watchlistCandidatesFor(item, server)).size(), 1);
    EXPECT_EQ(server->calls.count(QStringLiteral("fetchExternalIds")), 1);
    // One `resolve` for three requests and two connected sources: the second caller joined, the
    // third was answered from the cache, and Seerr was left out.
    EXPECT_EQ(ledger.count(QStringLiteral("resolve")), 1);
}

TEST_F(CatalogSourcesProviderTest, AFailedResolutionIsNotCachedAndARebuildDropsALateResult)
{
    ledger.ids.insert_or_assign(CatalogSourceId::trakt, CatalogItemIds{.imdb = QStringLiteral("tt0000001")});
    provider.update(CatalogAccountClients{.trakt = traktClient()});
    const MediaItem item = plexItem(MediaKind::movie, {.serverId = QStringLiteral("server-1")});

    server->failures.insert(QStringLiteral("fetchExternalIds"),
                            std::make_exception_ptr(StateError(QStringLiteral("server down"))));
    // The error reaches the caller instead of turning into an empty list, which would look like a
    // film that no source knows.
    EXPECT_THROW(runTask(provider.watchlistCandidatesFor(item, server)), StateError);
    EXPECT_FALSE(provider.cachedWatchlistCandidatesFor(item));
    server->failures.clear();

    // A source rebuilt while the candidates are resolved: the callers get them,
    // the cache does not.
    Promise<void> serverGate;
    server->beforeCall = [gate = serverGate.future()](QString) -> QCoro::Task<void> { co_await gate; };
    auto running = startTask(provider.watchlistCandidatesFor(item, server));
    // A new client object replaces the Trakt source while the server call is still waiting, so the
    // candidates being resolved belong to a list of sources that is already out of date.
    provider.update(CatalogAccountClients{.trakt = traktClient()});
    serverGate.setValue();
    EXPECT_EQ(finishTask(running).size(), 1);
    // Had the late result been stored, later requests would get candidates of the replaced source
    // without a new resolution.
    EXPECT_FALSE(provider.cachedWatchlistCandidatesFor(item));
}

TEST(CatalogWatchlistItemKeyTest, IsServerAndItemId)
{
    EXPECT_EQ(CatalogSourcesProvider::watchlistItemKey(plexItem(MediaKind::movie, {.serverId = QStringLiteral("s1")})),
              QStringLiteral("s1/1"));
    // Without a server id the separator stays, so the key "/1" cannot be mistaken for one that has
    // a server part.
    EXPECT_EQ(CatalogSourcesProvider::watchlistItemKey(plexItem(MediaKind::movie)), QStringLiteral("/1"));
}

TEST_F(CatalogSourcesProviderTest, DisposeDisposesEverySourceAndThenTellsNoOne)
{
    plexAnswers.push_back(PlexAnswer{.session = plexSession("token")});
    runTask(provider.onActiveProfileChanged(std::nullopt));
    provider.update(CatalogAccountClients{.trakt = traktClient(), .seerr = seerr()});
    // Taken before `dispose`, so the comparison at the end covers the disposal itself as well as
    // the two late calls.
    const int before = changes.count();
    provider.dispose();
    // Plex, Trakt and Seerr, one event each.
    EXPECT_EQ(ledger.count(QStringLiteral("dispose")), 3);
    EXPECT_TRUE(provider.connectedSources().isEmpty());

    // Calls that come in after disposal must make no sources, as nothing would dispose them later.
    provider.update(CatalogAccountClients{.trakt = traktClient()});
    runTask(provider.onActiveProfileChanged(QStringLiteral("p2")));
    EXPECT_EQ(changes.count(), before);
    EXPECT_TRUE(provider.connectedSources().isEmpty());
}

} // namespace zorvan::test::catalog_sources_provider_tests
