/*
 * Runs the real aggregation service over fake servers and checks how their answers become one
 * result: merging, order, limits, hidden libraries, and the sorting of servers into succeeded,
 * failed and cancelled. The fixture owns the clients, the set of offline ids and the play history,
 * and the service reads them through closures. A case therefore shapes that state first, then runs
 * one service call to its end. Delays counted in event loop turns make servers answer out of
 * order, which shows where a result follows client order and where it follows answer order.
 */
#include "app/services/home/data_aggregation_service.h"

#include "app/exceptions/media_server_exceptions.h"
#include "app/utils/async/abort_controller.h"
#include "app/utils/async/next_turn.h"
#include "tests/app/database/database_test_support.h"
#include "tests/support/coro.h"
#include "tests/support/fake_media_server_client.h"
#include "tests/support/media_items.h"
#include "tests/support/text.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace zorvan;
using zorvan::test::FakeMediaServerClient;
using zorvan::test::LogCapture;
using zorvan::test::runTask;

namespace {

using zorvan::test::q;

// Finishes after `count` turns of the event loop; with 0 it never suspends.
QCoro::Task<void> turns(int count)
{
    for (int i = 0; i < count; ++i)
        co_await NextTurn{};
}

// Holds every call of a client open for `count` turns of the event loop.
void answerAfter(FakeMediaServerClient &client, int count)
{
    // The count is captured by value because the hook outlives this function. It stays in place
    // for later calls on the client until a test replaces it.
    client.beforeCall = [count](QString) { return turns(count); };
}

// Kept apart from serverError because the service puts the two kinds of failure in different sets:
// cancelledServerIds and failedServerIds.
std::exception_ptr cancelledError()
{
    return std::make_exception_ptr(MediaServerHttpException::cancelled());
}

std::exception_ptr serverError()
{
    return std::make_exception_ptr(MediaServerHttpException(MediaServerHttpErrorType::unknown, q("HTTP 500"), 500));
}

// The viewing time decides the place in the continue-watching row, newest first. Without a library
// the item carries no library id for a hidden library to match.
MediaItem watchedMovie(const char *server, const char *id, const char *title, qint64 viewedAt,
                       std::optional<QString> library = std::nullopt)
{
    return MediaItem::create(
            MediaBackend::plex, q(id), MediaKind::movie,
            {.title = q(title), .lastViewedAt = viewedAt, .libraryId = library, .serverId = q(server)});
}

// The episode is tied to its show by grandparentId, which is also the id under which a test files
// the show's external ids.
MediaItem viewedEpisode(const char *server, const char *id, const char *show, const char *showId, qint64 viewedAt)
{
    return MediaItem::create(
            MediaBackend::plex, q(id), MediaKind::episode,
            {.grandparentId = q(showId), .grandparentTitle = q(show), .lastViewedAt = viewedAt, .serverId = q(server)});
}

MediaLibrary kindLibrary(const char *server, const char *id, MediaKind kind, bool hidden = false)
{
    return MediaLibrary{
            .id = q(id), .name = q("Library ") + q(id), .kind = kind, .hidden = hidden, .serverId = q(server)};
}

MediaHub keyedHub(const char *key, QList<MediaItem> items)
{
    // Read before the list is moved into the hub, since afterwards `items` can no longer be relied
    // on for its length.
    const int size = int(items.size());
    return MediaHub{.hubKey = q(key), .title = q(key), .type = q("mixed"), .items = std::move(items), .size = size};
}

using zorvan::test::keysOf;

QStringList hubKeysOf(const QList<MediaHub> &hubs)
{
    QStringList keys;
    for (const MediaHub &h : hubs)
        keys << h.hubKey;
    return keys;
}

// Three fake servers "a", "b", "c", online in that order.
class AggregationTest : public ::testing::Test
{
protected:
    AggregationTest()
    {
        for (const char *id : {"a", "b", "c"})
            clients.push_back(std::make_shared<FakeMediaServerClient>(q(id)));
    }

    FakeMediaServerClient &client(int index) { return *clients[index]; }

    // Each call makes a new service, but all of them look at the fixture's current state, so a
    // client swapped or taken offline between two calls is seen by the next. The closures hold
    // `this`, so a service must not outlive the fixture.
    DataAggregationService service()
    {
        ServerClientSource source{.onlineClients =
                                          [this] {
                                              ServerClientList online;
                                              // Being offline removes a server from this list
                                              // only; getClient below still finds it by id.
                                              for (const auto &c : clients)
                                                  if (!offline.contains(c->id))
                                                      online.append({c->id, c});
                                              return online;
                                          },
                                  .getClient = [this](const QString &id) -> std::shared_ptr<MediaServerClient> {
                                      for (const auto &c : clients)
                                          if (c->id == id)
                                              return c;
                                      return nullptr;
                                  }};
        return DataAggregationService(source, [this]() -> QCoro::Task<QHash<QString, qint64>> { co_return history; });
    }

    std::vector<std::shared_ptr<FakeMediaServerClient>> clients;
    QSet<QString> offline;
    // Local play times by global key, as "c:m9"; the service gets them when it asks.
    QHash<QString, qint64> history;
};

} // namespace

TEST_F(AggregationTest, ContinueWatchingFromThreeServersMergedDeduplicatedAndCapped)
{
    // The same movie on a and c (one IMDb id), one show's episodes on a and
    // b (one TVDB id), and filler enough to pass the row's 21.
    client(0).continueWatching = {watchedMovie("a", "m1", "Heat", 900),
                                  viewedEpisode("a", "e1", "Lost", "show-a", 700)};
    client(1).continueWatching = {viewedEpisode("b", "e2", "Lost", "show-b", 800)};
    client(2).continueWatching = {watchedMovie("c", "m9", "heat", 600)};
    // Filler times run from 500 down to 476, below those of the named items (600 to 900), so the
    // fillers take the end of the row in the order f0, f1 and on.
    for (int i = 0; i < 25; ++i)
        client(2).continueWatching.append(watchedMovie("c", QString(q("f%1").arg(i)).toUtf8().constData(),
                                                       QString(q("Filler %1").arg(i)).toUtf8().constData(), 500 - i));
    client(0).externalIds.insert(q("m1"), ExternalIds{.imdb = q("tt0113277")});
    // The two copies differ in letter case, in the title as well as in the id, and still have to
    // merge.
    client(2).externalIds.insert(q("m9"), ExternalIds{.imdb = q("TT0113277")});
    client(0).externalIds.insert(q("show-a"), ExternalIds{.tvdb = q("4607")});
    client(1).externalIds.insert(q("show-b"), ExternalIds{.tvdb = q("4607")});
    // The older copy of the movie was played here last; the show keeps its newest.
    history = {{q("c:m9"), 5000}};
    answerAfter(client(0), 3);

    const ContinueWatchingAggregation result = runTask(service().getOnDeckFromAllServers({}, 21));
    // 29 items arrive (2 + 1 + 26). Merging the movie and the show leaves 27, and the limit cuts
    // that to 21.
    ASSERT_EQ(result.items.size(), 21);
    // The movie is shown as c's copy because 5000 from the history beats a's 900. For the show,
    // b's 800 beats a's 700. Then come the fillers at 500 and 499.
    EXPECT_EQ(keysOf(result.items).mid(0, 4), (QStringList{q("c:m9"), q("b:e2"), q("c:f0"), q("c:f1")}));
    EXPECT_EQ(result.succeededServerIds.ids(), (QStringList{q("a"), q("b"), q("c")}));
    // Observed in answer order: a answered last.
    ASSERT_EQ(result.observedItems.size(), 2 + 1 + 26);
    // b and c answer without delay and b comes first in client order; a waits three turns, so its
    // second item closes the list.
    EXPECT_EQ(result.observedItems.first().clientScope, q("b/user"));
    EXPECT_EQ(result.observedItems.last().item.globalKey(), q("a:e1"));
}

TEST_F(AggregationTest, ContinueWatchingReportsFailedAndCancelledServersAndHidesLibraries)
{
    // The library ids are local to the server; the hidden set names them together with it, as
    // "a:2".
    client(0).continueWatching = {watchedMovie("a", "m1", "One", 10, q("1")),
                                  watchedMovie("a", "m2", "Two", 20, q("2"))};
    client(1).failures.insert(q("fetchContinueWatching"), serverError());
    client(2).failures.insert(q("fetchContinueWatching"), cancelledError());
    const ContinueWatchingAggregation result = runTask(service().getOnDeckFromAllServers({q("a:2")}));
    // m2 is the newer of the two and would lead the row if its library were not hidden.
    EXPECT_EQ(keysOf(result.items), QStringList{q("a:m1")});
    EXPECT_EQ(result.observedItems.size(), 2); // observed before the hidden ones go
    EXPECT_EQ(result.succeededServerIds.ids(), QStringList{q("a")});
    EXPECT_EQ(result.failedServerIds.ids(), QStringList{q("b")});
    EXPECT_EQ(result.cancelledServerIds.ids(), QStringList{q("c")});

    // With nobody online the result is empty, not an error.
    offline = {q("a"), q("b"), q("c")};
    EXPECT_TRUE(runTask(service().getOnDeckFromAllServers({})).items.isEmpty());
}

TEST_F(AggregationTest, MergeContinueWatchingDropsRepeatsAndKeeps21)
{
    // Twenty shown items with times from 100 down to 81, one short of the cap.
    QList<MediaItem> shown;
    for (int i = 0; i < 20; ++i)
        shown.append(watchedMovie("a", QString(q("m%1").arg(i)).toUtf8().constData(),
                                  QString(q("Title %1").arg(i)).toUtf8().constData(), 100 - i));
    QList<MediaItem> incoming = {watchedMovie("a", "m0", "Title 0", 100), watchedMovie("b", "x", "New", 200),
                                 watchedMovie("b", "y", "Newer", 300)};
    // m0 twice, same server and id: one stands, by its guid-less global key it
    // needs an id lookup: the fake gives the same IMDb id.
    client(0).externalIds.insert(q("m0"), ExternalIds{.imdb = q("tt1")});
    const QList<MediaItem> merged = runTask(service().mergeContinueWatching(shown, incoming));
    // Twenty shown and three incoming, with m0 counted once, make 22 different items. The cap of
    // 21 drops the oldest, m19 with time 81.
    ASSERT_EQ(merged.size(), 21);
    EXPECT_EQ(keysOf(merged).mid(0, 4), (QStringList{q("b:y"), q("b:x"), q("a:m0"), q("a:m1")}));
}

TEST_F(AggregationTest, LibrariesComeInClientOrderWithEveryServerInOneSet)
{
    // Both servers use the library id "1", so only the global keys "a:1" and "b:1" keep the two
    // apart.
    client(0).libraries = {kindLibrary("a", "1", MediaKind::movie)};
    client(1).libraries = {kindLibrary("b", "1", MediaKind::show)};
    client(2).failures.insert(q("fetchLibraries"), cancelledError());
    answerAfter(client(0), 4); // the first server answers last
    LibrariesAggregation result = runTask(service().getMediaLibrariesFromAllServers());
    QStringList keys;
    for (const MediaLibrary &l : result.libraries)
        keys << l.globalKey();
    EXPECT_EQ(keys, (QStringList{q("a:1"), q("b:1")}));
    EXPECT_EQ(result.succeededServerIds.ids(), (QStringList{q("a"), q("b")}));
    EXPECT_EQ(result.cancelledServerIds.ids(), QStringList{q("c")});
    // c was cancelled, and a cancelled server must not be counted as failed too.
    EXPECT_TRUE(result.failedServerIds.isEmpty());

    // The set limits which servers are asked. An id without a server, "gone", is passed over and
    // does not turn up among the succeeded.
    result = runTask(service().getMediaLibrariesFromAllServers(QSet<QString>{q("b"), q("gone")}));
    EXPECT_EQ(result.succeededServerIds.ids(), QStringList{q("b")});

    offline = {q("a"), q("b"), q("c")};
    // Created before the call so that the line logged during it is caught.
    LogCapture log;
    EXPECT_TRUE(runTask(service().getMediaLibrariesFromAllServers()).libraries.isEmpty());
    EXPECT_TRUE(log.contains("No online servers available for fetching libraries (neutral)"));
}

// Counts the hub requests in flight on one client.
class CountingClient : public FakeMediaServerClient
{
public:
    using FakeMediaServerClient::FakeMediaServerClient;
    int inFlight = 0;
    // The highest value inFlight has reached; it never goes down.
    int peak = 0;
    QCoro::Task<QList<MediaHub>> fetchLibraryHubs(QString libraryId, MediaKind kind, QString title,
                                                  std::optional<int> limit, bool playback,
                                                  HubFetchDiagnostics *diagnostics) override
    {
        // Counted before the first suspension, so requests that overlap see one another.
        peak = std::max(peak, ++inFlight);
        // Library 1 waits 2 turns, library 2 waits 3 and library 3 waits 1, so the third answers
        // first and the order of the result cannot come from the order of the answers.
        co_await turns(libraryId.toInt() % 3 + 1); // later libraries may finish first
        --inFlight;
        // The failure is recorded, not thrown: the rows of library 5 still come back.
        if (libraryId == q("5") && diagnostics)
            diagnostics->recordFailure(std::make_exception_ptr(std::runtime_error("one row failed")));
        co_return co_await FakeMediaServerClient::fetchLibraryHubs(libraryId, kind, title, limit, playback,
                                                                   diagnostics);
    }
};

TEST_F(AggregationTest, LibraryHubsAtMostThreeAtATimeInLibraryOrderWithoutHiddenOnes)
{
    auto counting = std::make_shared<CountingClient>(q("a"));
    // Replaces server a in the fixture's list, where the service's closures look it up.
    clients[0] = counting;
    offline = {q("b"), q("c")};
    for (int i = 1; i <= 8; ++i) {
        const QByteArray id = QByteArray::number(i);
        // Library 7 is hidden by the server itself, unlike library 8, which the caller hides
        // through "a:8".
        counting->libraries.append(kindLibrary("a", id.constData(), MediaKind::movie, /*hidden=*/i == 7));
        counting->libraryHubs.insert(
                q(id.constData()),
                {keyedHub(id.constData(), {watchedMovie("a", "x" + id, "X", 1, q(id.constData()))})});
    }
    counting->libraries.append(kindLibrary("a", "9", MediaKind::photo)); // not a hub kind
    // Library 8 is hidden by the user; library 2's rows also hold an item of
    // hidden library 8, which goes while the row stays.
    counting->libraryHubs[q("2")][0].items.append(watchedMovie("a", "y", "Y", 1, q("8")));
    counting->libraryHubs[q("2")][0].size = 2;

    const HubsAggregation result = runTask(service().getHubsFromAllServers({q("a:8")}, false));
    // 7 and 8 are hidden and 9 holds photos, which leaves 1 to 6 in library order.
    EXPECT_EQ(hubKeysOf(result.hubs), (QStringList{q("1"), q("2"), q("3"), q("4"), q("5"), q("6")}));
    // The hub's size follows its items down from 2 to 1 when y is filtered out.
    EXPECT_EQ(result.hubs[1].size, 1);
    EXPECT_LE(counting->peak, 3);
    // Reaching three matters as much as not passing it: asking one library after another would
    // give a peak of 1.
    EXPECT_EQ(counting->peak, 3);
    EXPECT_EQ(counting->calls.count(q("fetchLibraryHubs")), 6);
    // Library 5 swallowed a failure: the server succeeded and failed at once.
    EXPECT_EQ(result.succeededServerIds.ids(), QStringList{q("a")});
    EXPECT_EQ(result.failedServerIds.ids(), QStringList{q("a")});
    // x1 to x6. Unlike in the continue-watching row, the item from the hidden library is not
    // counted as observed here.
    EXPECT_EQ(result.observedItems.size(), 6);
    EXPECT_EQ(result.observedItems.first().clientScope, q("a/user"));
}

TEST_F(AggregationTest, GlobalHubsFailureDropsThatServersRowsOnly)
{
    // a: Plex with global hubs whose fetch fails after its music rows came;
    // b: Jellyfin (no global hubs) whose library fetch fails: no rows, no hub
    // request; c: Plex whose library fetch fails: global hubs, no music rows.
    clients[1] = std::make_shared<FakeMediaServerClient>(q("b"), MediaBackend::jellyfin);
    client(0).libraries = {kindLibrary("a", "m", MediaKind::artist), kindLibrary("a", "v", MediaKind::movie)};
    // The hub needs no items, since the case only looks at which hub keys come through.
    client(0).libraryHubs.insert(q("m"), {keyedHub("a-music", {})});
    client(0).failures.insert(q("fetchGlobalHubs"), serverError());
    answerAfter(client(0), 2);
    client(1).failures.insert(q("fetchLibraries"), serverError());
    client(2).failures.insert(q("fetchLibraries"), serverError());
    client(2).globalHubs = {keyedHub("c-global", {})};

    const HubsAggregation result = runTask(service().getHubsFromAllServers({}, true));
    // a's music row was fetched but is not shown, because the failed global hubs take the whole
    // server's rows with them.
    EXPECT_EQ(hubKeysOf(result.hubs), QStringList{q("c-global")});
    EXPECT_TRUE(result.failedServerIds.contains(q("a")));
    EXPECT_TRUE(result.failedServerIds.contains(q("b")));
    EXPECT_TRUE(result.succeededServerIds.contains(q("c")));
    EXPECT_FALSE(client(1).calls.contains(q("fetchLibraryHubs")));
    EXPECT_FALSE(client(2).calls.contains(q("fetchLibraryHubs")));
    EXPECT_EQ(client(0).calls.count(q("fetchLibraryHubs")), 1); // the music library only
}

TEST_F(AggregationTest, SearchSendsNothingForBlankQueriesAndFailsWhenAborted)
{
    // Spaces alone count as blank, and the check comes before any server is asked.
    EXPECT_TRUE(runTask(service().searchAcrossServers(q("   "), nullptr, {})).items.isEmpty());
    for (const auto &c : clients)
        EXPECT_TRUE(c->calls.isEmpty());

    client(0).searchResults = {watchedMovie("a", "1", "Alien", 1, q("1")), watchedMovie("a", "2", "Aliens", 1, q("2"))};
    client(1).searchResults = {watchedMovie("b", "3", "Alien", 1)};
    // Of the hidden ids only "a:2" names a server and a library. ":x" has no server and "b" no
    // library, so they hide nothing and b's result stays.
    const SearchAggregation found =
            runTask(service().searchAcrossServers(q("alien"), nullptr, {q("a:2"), q(":x"), q("b")}));
    EXPECT_EQ(keysOf(found.candidates), (QStringList{q("a:1"), q("b:3")}));
    EXPECT_EQ(found.succeededServerIds.size(), 3);

    AbortController abort;
    answerAfter(client(1), 2);
    // The abort is raised from inside a's own call, so the search has already begun, and b's call
    // takes two turns to finish.
    client(0).beforeCall = [&abort](QString) -> QCoro::Task<void> {
        abort.abort();
        return turns(1);
    };
    // An aborted search fails as a whole and gives no partial result.
    EXPECT_THROW(runTask(service().searchAcrossServers(q("alien"), &abort, {})), MediaServerHttpException);
}

TEST(AggregationSteps, HiddenLibraryIdsOfOneServer)
{
    // The server id ends at the first colon, so "a:2:x" yields the library id "2:x".
    const QSet<QString> hidden = {q("a:1"), q("a:2:x"), q("b:3"), q(":4"), q("nocolon")};
    EXPECT_EQ(hiddenLibraryIdsOn(q("a"), hidden), (QSet<QString>{q("1"), q("2:x")}));
    EXPECT_TRUE(hiddenLibraryIdsOn(q("a"), {}).isEmpty());
    // An empty server id matches nothing, not even ":4", whose server part is empty as well.
    EXPECT_TRUE(hiddenLibraryIdsOn(q(""), hidden).isEmpty());
}
