/*
 * Drives the libraries provider through a fake feed of online servers and checks its list, order,
 * load state and labels. The provider hears of servers through `listener` and fetches through the
 * aggregation service, which asks the fake clients named in `online`. The two must agree, which is
 * what announce() takes care of. Fetching and saving finish over several event loop turns, so
 * tests let those turns pass before they look at the result.
 */
#include "app/services/servers/libraries_provider.h"

#include "app/exceptions/media_server_exceptions.h"
#include "app/services/home/data_aggregation_service.h"
#include "app/utils/async/next_turn.h"
#include "tests/app/services/prefs_fixture.h"
#include "tests/support/fake_media_server_client.h"
#include "tests/support/text.h"

#include <QSignalSpy>

#include <memory>
#include <vector>

using namespace zorvan;
using zorvan::test::FakeMediaServerClient;
using zorvan::test::runTask;

namespace {

using zorvan::test::q;

// The name joins server and id, so library 2 of server `a` is called `a2`, while its global key is
// `a:2`.
MediaLibrary library(const char *server, const char *id)
{
    return MediaLibrary{.id = q(id), .name = q(server) + q(id), .kind = MediaKind::movie, .serverId = q(server)};
}

QStringList libraryKeys(const QList<MediaLibrary> &libraries)
{
    QStringList keys;
    for (const MediaLibrary &l : libraries)
        keys << l.globalKey();
    return keys;
}

// Lets twenty turns pass so that coroutines already started can go on. The number is a margin and
// not tied to the steps of one load.
QCoro::Task<void> settleTurns()
{
    for (int i = 0; i < 20; ++i)
        co_await NextTurn{};
}

// Servers "a" and "b" online, "c" coming later; the provider listens to a
// hand-driven online-servers feed.
class LibrariesProviderTest : public test::PrefsFixture
{
protected:
    LibrariesProviderTest()
    {
        for (const char *id : {"a", "b", "c"})
            clients.push_back(std::make_shared<FakeMediaServerClient>(q(id)));
        clients[0]->libraries = {library("a", "1"), library("a", "2")};
        clients[1]->libraries = {library("b", "1")};
        // Server `c` has its library ready from the start but is left out of `online`, so it is
        // not asked until a test announces it.
        clients[2]->libraries = {library("c", "1")};
        online = {q("a"), q("b")};
        storageService = storage();
        // The lambda reads `online` on every call, so a test can change the set later without
        // building a new service.
        ServerClientSource source{.onlineClients =
                                          [this] {
                                              ServerClientList list;
                                              for (const auto &c : clients)
                                                  if (online.contains(c->id))
                                                      list.append({c->id, c});
                                              return list;
                                          },
                                  .getClient = [](const QString &) { return std::shared_ptr<MediaServerClient>(); }};
        aggregation = std::make_unique<DataAggregationService>(source, LocalPlayHistory{});
    }

    std::unique_ptr<LibrariesProvider> makeProvider()
    {
        LibrariesProvider::SubscribeOnlineServers subscribe = [this](LibrariesProvider::OnlineServersListener l) {
            listener = std::move(l);
            // Unsubscribing empties `listener`, which lets a test see whether the provider has let
            // go of the feed.
            return std::function<void()>([this] { listener = {}; });
        };
        // `binding` is read through the lambda at the time of the call, so a test may set it
        // before or after the provider is made.
        auto provider = std::make_unique<LibrariesProvider>([this] { return binding; }, subscribe, *storageService);
        provider->initialize(*aggregation);
        return provider;
    }

    void announce(QSet<QString> ids)
    {
        // The set is updated first, because the load started by the listener asks the source which
        // clients are online. A provider must be subscribed at this point: calling an empty
        // std::function throws.
        online = ids;
        listener(ids);
        runTask(settleTurns());
    }

    // In the order a, b, c, which the tests rely on when they use the indexes 0 to 2.
    std::vector<std::shared_ptr<FakeMediaServerClient>> clients;
    QSet<QString> online;
    bool binding = false;
    std::shared_ptr<StorageService> storageService;
    std::unique_ptr<DataAggregationService> aggregation;
    LibrariesProvider::OnlineServersListener listener;
};

} // namespace

TEST_F(LibrariesProviderTest, LaterServersAreAddedByDeltaInTheStoredOrder)
{
    // `gone:9` matches no library and is passed over. `a:1` has no stored place, so it follows the
    // ranked ones: b:1, a:2, a:1.
    runTask(storageService->saveLibraryOrder({q("b:1"), q("gone:9"), q("a:2")}));
    auto provider = makeProvider();
    announce({q("a"), q("b")});
    EXPECT_EQ(provider->loadState(), LibrariesLoadState::loaded);
    EXPECT_EQ(libraryKeys(provider->libraries()), (QStringList{q("b:1"), q("a:2"), q("a:1")}));

    announce({q("a"), q("b"), q("c")});
    EXPECT_EQ(libraryKeys(provider->libraries()), (QStringList{q("b:1"), q("a:2"), q("a:1"), q("c:1")}));
    EXPECT_EQ(clients[0]->calls.count(q("fetchLibraries")), 1); // a was not asked again
    EXPECT_EQ(provider->libraryCountForServer(q("a")), 2);
    EXPECT_EQ(provider->libraryByGlobalKey(q("c:1"))->name, q("c1"));

    // Reordering is adopted at once and kept for the next load.
    QList<MediaLibrary> reordered = provider->libraries();
    std::reverse(reordered.begin(), reordered.end());
    provider->updateLibraryOrder(reordered);
    // The new order is saved asynchronously, so storage is read only after some turns. `gone:9` is
    // no longer in it.
    runTask(settleTurns());
    EXPECT_EQ(storageService->getLibraryOrder(), (QStringList{q("c:1"), q("a:1"), q("a:2"), q("b:1")}));
}

TEST_F(LibrariesProviderTest, NothingHappensBeforeInitializeOrForAnEmptySet)
{
    // The provider is built by hand here because makeProvider() would also call initialize().
    LibrariesProvider::SubscribeOnlineServers subscribe = [this](LibrariesProvider::OnlineServersListener l) {
        listener = std::move(l);
        return std::function<void()>([] {});
    };
    LibrariesProvider provider([] { return false; }, subscribe, *storageService);
    // This call reaches the provider, as it subscribes in its constructor, but without the
    // aggregation service it must not start a load.
    announce({q("a")});
    EXPECT_EQ(provider.loadState(), LibrariesLoadState::initial);
    EXPECT_TRUE(clients[0]->calls.isEmpty());
    provider.initialize(*aggregation);
    announce({});
    EXPECT_EQ(provider.loadState(), LibrariesLoadState::initial);
}

TEST_F(LibrariesProviderTest, ARefreshFailingEverywhereKeepsTheListAndAsksAgainByDelta)
{
    auto provider = makeProvider();
    runTask(provider->refresh());
    ASSERT_EQ(provider->libraries().size(), 3);
    // `c` is set to fail as well, which has no effect while it is offline.
    for (const auto &c : clients)
        c->failures.insert(q("fetchLibraries"),
                           std::make_exception_ptr(
                                   MediaServerHttpException(MediaServerHttpErrorType::connectionError, q("down"))));
    // Created after the first load, so a count of zero speaks for the failed refresh alone.
    QSignalSpy changed(provider.get(), &DisposableChangeNotifier::changed);
    runTask(provider->refresh());
    EXPECT_EQ(provider->libraries().size(), 3);
    EXPECT_EQ(provider->loadState(), LibrariesLoadState::loaded);
    EXPECT_EQ(changed.count(), 0);

    for (const auto &c : clients)
        c->failures.clear();
    // QCoro's co_return of a member moves it out: the fake's answers are
    // spent by the first load, so they are given again.
    clients[0]->libraries = {library("a", "1"), library("a", "2")};
    clients[1]->libraries = {library("b", "1")};
    // The same two servers as before. They are asked again only because the last refresh failed
    // for them; otherwise the set would hold nothing new.
    announce({q("a"), q("b")});
    EXPECT_EQ(clients[0]->calls.count(q("fetchLibraries")), 3); // load, refresh, delta
    EXPECT_EQ(libraryKeys(provider->libraries()), (QStringList{q("a:1"), q("a:2"), q("b:1")}));
}

TEST_F(LibrariesProviderTest, AFirstLoadWithoutSuccess)
{
    struct Case
    {
        const char *name;
        bool cancelled;
        bool binding;
        LibrariesLoadState expected;
    };
    // An empty result counts as final only in the last case. After a cancelled request or during
    // binding the state stays at loading.
    const std::vector<Case> cases = {
            {"a server cancelled", true, false, LibrariesLoadState::loading},
            {"binding still runs", false, true, LibrariesLoadState::loading},
            {"plainly nothing", false, false, LibrariesLoadState::loaded},
    };
    for (const Case &c : cases) {
        // With `a` as the single online server, its failure means that no server succeeded.
        online = {q("a")};
        clients[0]->failures.insert(q("fetchLibraries"),
                                    c.cancelled ? std::make_exception_ptr(MediaServerHttpException::cancelled())
                                                : std::make_exception_ptr(MediaServerHttpException(
                                                        MediaServerHttpErrorType::unknown, q("500"))));
        binding = c.binding;
        auto provider = makeProvider();
        runTask(provider->refresh());
        EXPECT_EQ(provider->loadState(), c.expected) << c.name;
        EXPECT_TRUE(provider->libraries().isEmpty()) << c.name;
    }
}

TEST_F(LibrariesProviderTest, LabelsOnlyWhereAServerHasSeveralLibraries)
{
    auto provider = makeProvider();
    runTask(provider->refresh());
    const auto item = [](const char *server, std::optional<QString> libraryId, std::optional<QString> title) {
        return MediaItem::create(MediaBackend::plex, q("i"), MediaKind::movie,
                                 {.libraryId = libraryId, .libraryTitle = title, .serverId = q(server)});
    };
    // Server `b` has one library, so no label is needed. Server `a` has two, and its item gets the
    // name `a2` unless it carries a title. An id the provider does not know, such as 9, gives no
    // label.
    EXPECT_EQ(provider->libraryLabelFor(item("b", q("1"), std::nullopt)), std::nullopt);
    EXPECT_EQ(provider->libraryLabelFor(item("a", q("2"), std::nullopt)), q("a2"));
    EXPECT_EQ(provider->libraryLabelFor(item("a", q("2"), q("Own"))), q("Own"));
    EXPECT_EQ(provider->libraryLabelFor(item("a", q("9"), std::nullopt)), std::nullopt);
}

TEST_F(LibrariesProviderTest, ALoadInFlightAtDisposeChangesNothing)
{
    // Holds back the answer of `a` for twenty turns, so the load is surely unfinished when
    // dispose() is called.
    clients[0]->beforeCall = [](QString) { return settleTurns(); };
    auto provider = makeProvider();
    QSignalSpy changed(provider.get(), &DisposableChangeNotifier::changed);
    // Called directly instead of through announce(), which would let turns pass before the loading
    // state could be seen.
    listener({q("a"), q("b")});
    EXPECT_EQ(provider->loadState(), LibrariesLoadState::loading);
    provider->dispose();
    // The first round uses up the delay, the second gives the rest of the load time to run and, if
    // it wrongly could, to change the list.
    runTask(settleTurns());
    runTask(settleTurns());
    EXPECT_TRUE(provider->libraries().isEmpty());
    EXPECT_EQ(provider->loadState(), LibrariesLoadState::loading);
    EXPECT_EQ(changed.count(), 1); // the loading state only
    EXPECT_FALSE(listener); // unregistered
}
