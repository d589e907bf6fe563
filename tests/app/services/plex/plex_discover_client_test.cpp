/*
 * Runs a Discover client against a local fake server and checks both sides: the exact requests it
 * sends, and how it turns answers into items, pages or errors. Tests script answers by method and
 * path, run a call to its end, then compare the result and the recorded requests. The fixture
 * builds its client from its own server's address, so the two are tied together. The tests about
 * timing put a manual clock in place first and start the call without waiting, so that they can
 * move time while it is in flight.
 */
#include "app/services/plex/plex_discover_client.h"

#include "app/utils/clock.h"
#include "app/utils/http/managed_http_client.h"
#include "tests/app/utils/started_task.h"
#include "tests/support/coro.h"
#include "tests/support/event_loop.h"
#include "tests/support/expected_failure.h"
#include "tests/support/fake_http_server.h"
#include "tests/support/oversized_answers.h"

#include <gtest/gtest.h>

using namespace zorvan;
using test::FakeHttpServer;
using test::RecordedRequest;
using test::runTask;
using test::ScriptedResponse;

namespace {

// {"MediaContainer": {<members>}} as bytes.
QByteArray discoverContainer(const QByteArray &members)
{
    // The members come as raw JSON text without outer braces, so callers can join several with
    // commas, such as a list followed by a totalSize.
    return "{\"MediaContainer\":{" + members + "}}";
}

// A "Metadata" list of `count` items whose ratingKeys are first, first+1, ...
QByteArray metadataList(int count, int first = 0)
{
    // metadataList(2, 100) gives "Metadata":[{"ratingKey":"100"},{"ratingKey":"101"}], and a count
    // of 0 gives an empty list. The distinct keys let a test tell which slice of a longer list
    // came back.
    QByteArrayList items;
    for (int i = 0; i < count; ++i)
        items.append("{\"ratingKey\":\"" + QByteArray::number(first + i) + "\"}");
    return "\"Metadata\":[" + items.join(',') + "]";
}

// An item without a textual ratingKey becomes "?" instead of being dropped, so the result keeps
// one entry per item and a malformed item shows up in the comparison.
QStringList ratingKeys(const QList<JsonValue> &items)
{
    QStringList keys;
    for (const JsonValue &item : items)
        keys.append(item.member("ratingKey").text().value_or(QStringLiteral("?")));
    return keys;
}

using zorvan::test::expectedFailure;

// Joins the error's kind and text so that one comparison checks both. For PlexDiscoverException
// the name appears twice in expected strings, because the text itself starts with it.
QString kindAndText(const std::exception_ptr &error)
{
    const ErrorDescription d = describeError(error);
    return d.kind + QStringLiteral(": ") + d.text;
}

// GoogleTest builds a new fixture for each test, so scripted routes and recorded requests do not
// carry over from one test to the next.
class PlexDiscoverClientTest : public ::testing::Test
{
protected:
    std::unique_ptr<PlexDiscoverClient> makeClient()
    {
        // The HTTP client gets the server's own SSL configuration because the fixture's server
        // speaks HTTPS. This reads from the server, which must therefore exist already.
        return std::make_unique<PlexDiscoverClient>(
                PlexDiscoverSession{QStringLiteral("account-token"), QStringLiteral("client-id")},
                PlexDiscoverClientOptions{.hosts = PlexHosts{.discoverProvider = server.baseUrl().toString()},
                                          .client = createPlatformClient(nullptr, server.clientSslConfiguration())});
    }

    // Must stay declared before the client: members are initialised in declaration order and
    // makeClient() reads this one. Destruction runs the other way, so the client goes first.
    FakeHttpServer server{FakeHttpServer::Mode::https};
    std::unique_ptr<PlexDiscoverClient> client = makeClient();
};

} // namespace

TEST_F(PlexDiscoverClientTest, SignsRequestsAndKeepsThemOnTheProviderHost)
{
    // The route is given in decoded form, while the target checked below is the raw one. There the
    // slash in the id must appear as %2F, or the id would split into two path segments. Metadata
    // is a single object here rather than a list, and is accepted as the item.
    server.on("GET", QStringLiteral("/library/metadata/a/b c"),
              ScriptedResponse::json(discoverContainer("\"Metadata\":{\"ratingKey\":\"x\"}")));
    const std::optional<JsonValue> item = runTask(client->getMetadata(QStringLiteral("a/b c")));
    ASSERT_TRUE(item);
    EXPECT_EQ(item->member("ratingKey").text(), QStringLiteral("x"));
    // value(0) gives a default-constructed request when none was recorded, so a missing request
    // fails the comparisons instead of indexing out of range.
    const RecordedRequest sent = server.requests().value(0);
    EXPECT_EQ(sent.target, "/library/metadata/a%2Fb%20c?includeGuids=1");
    const std::pair<const char *, QByteArray> headers[] = {
            {"Accept", "application/json"},
            {"X-Plex-Token", "account-token"},
            {"X-Plex-Client-Identifier", "client-id"},
            {"X-Plex-Product", "Zorvan"},
            {"X-Plex-Version", "2"},
    };
    for (const auto &[name, value] : headers)
        EXPECT_EQ(sent.header(name), value) << name;

    // A path of its own scheme or host is refused before anything is sent.
    server.clearRequests();
    // Covers a full URL, a URL with a host but no scheme, a path without its leading slash, a
    // scheme without a host, and a loopback address with a port.
    for (const char *path : {"https://elsewhere.example/hubs", "//elsewhere.example/hubs", "hubs/relative",
                             "http:/hubs", "https://127.0.0.1:1/hubs"}) {
        EXPECT_EQ(kindAndText(expectedFailure(client->getHub(QString::fromUtf8(path), false, 10))),
                  QStringLiteral("ArgumentError: Plex Discover paths must stay on the provider host"))
                << path;
    }
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(PlexDiscoverClientTest, FailuresCarryTheProviderMessageAndNotFoundIsEmpty)
{
    // The message comes from the first entry of an Error list or from the "error" text of an Error
    // object. A body that is not JSON, is JSON but no object, or is empty falls back to "Request
    // failed".
    const struct
    {
        const char *path;
        ScriptedResponse response;
        const char *expected;
    } cases[] = {
            {"/e1", ScriptedResponse::json(R"({"Error":[{"message":"Token expired"}]})", 401),
             "PlexDiscoverException: PlexDiscoverException(401): Token expired"},
            {"/e2", ScriptedResponse::json(R"({"Error":{"error":"Slow down"}})", 429),
             "PlexDiscoverException: PlexDiscoverException(429): Slow down"},
            {"/e3", ScriptedResponse::text("<html>gateway</html>", 502),
             "PlexDiscoverException: PlexDiscoverException(502): Request failed"},
            {"/e4", ScriptedResponse::json(R"(["no map"])", 500),
             "PlexDiscoverException: PlexDiscoverException(500): Request failed"},
            {"/e5", ScriptedResponse::withStatus(404),
             "PlexDiscoverException: PlexDiscoverException(404): Request failed"},
    };
    // getHub() is used because it reports 404 as a failure like the other statuses, unlike the
    // three calls after the loop.
    for (const auto &c : cases) {
        server.on("GET", QString::fromUtf8(c.path), c.response);
        EXPECT_EQ(kindAndText(expectedFailure(client->getHub(QString::fromUtf8(c.path), false, 5))),
                  QString::fromUtf8(c.expected));
    }
    // Where a missing item is an answer, 404 gives none or an empty list.
    EXPECT_FALSE(runTask(client->getMetadata(QStringLiteral("gone"))));
    EXPECT_TRUE(runTask(client->getRelated(QStringLiteral("gone"))).isEmpty());
    EXPECT_FALSE(runTask(client->match(ExternalIds{.tmdb = QStringLiteral("1")})));
}

TEST_F(PlexDiscoverClientTest, HomeHubsSkipUnusableHubsAndCutPagesTo25)
{
    // Of these ten entries three come back: big, nested and more. The key of big has spaces around
    // it that must be trimmed before it is requested, and copy repeats its identifier, so the
    // earlier entry wins.
    server.on("GET", QStringLiteral("/hubs/sections/home"), ScriptedResponse::json(discoverContainer(R"("Hub":[
        {"type":"clip","key":"/hubs/clip","hubIdentifier":"clip","title":"Clips"},
        {"type":"directory","key":"/hubs/dir","hubIdentifier":"dir","title":"Dirs"},
        {"type":"movie","key":"/hubs/untitled","hubIdentifier":"untitled","title":"  "},
        {"type":"movie","key":" /hubs/big ","hubIdentifier":"big","title":"Big","style":"shelf"},
        {"type":"movie","key":"/hubs/copy","hubIdentifier":"big","title":"Copy of big"},
        {"type":"show","hubKey":"/hubs/nested","title":"Nested"},
        {"type":"movie","key":"/hubs/more","hubIdentifier":"more","title":"More"},
        {"type":"movie","key":"/hubs/empty","hubIdentifier":"empty","title":"Empty"},
        {"type":"movie","key":"https://elsewhere.example/hubs","hubIdentifier":"away","title":"Away"},
        "not a hub"])")));
    // One item more than a page holds: the surplus item is cut off, but proves that there is more
    // even without a total.
    server.on("GET", QStringLiteral("/hubs/big"), ScriptedResponse::json(discoverContainer(metadataList(26))));
    // Here the items sit inside a nested Hub entry instead of directly in the container, and must
    // be found there too.
    server.on("GET", QStringLiteral("/hubs/nested"),
              ScriptedResponse::json(discoverContainer("\"Hub\":[{" + metadataList(2, 100) + "}]")));
    // Ten items are fewer than a page, so hasMore can only come from the total of 40.
    server.on("GET", QStringLiteral("/hubs/more"),
              ScriptedResponse::json(discoverContainer(metadataList(10, 200) + ",\"totalSize\":40")));
    // A hub that answers successfully but has no items is left out of the result.
    server.on("GET", QStringLiteral("/hubs/empty"), ScriptedResponse::json(discoverContainer(metadataList(0))));

    const QList<PlexDiscoverHub> hubs = runTask(client->getHomeHubs(false));
    // An assertion rather than an expectation, since the lines below index into the list.
    ASSERT_EQ(hubs.size(), 3);
    EXPECT_EQ(hubs[0].id, QStringLiteral("big"));
    EXPECT_EQ(hubs[0].key, QStringLiteral("/hubs/big"));
    EXPECT_EQ(hubs[0].style, QStringLiteral("shelf"));
    EXPECT_EQ(hubs[0].page.items.size(), 25);
    EXPECT_TRUE(hubs[0].page.hasMore);
    EXPECT_EQ(hubs[1].id, QStringLiteral("/hubs/nested")); // the key stands in for a missing identifier
    EXPECT_EQ(ratingKeys(hubs[1].page.items), QStringList({"100", "101"}));
    EXPECT_FALSE(hubs[1].page.hasMore);
    EXPECT_EQ(hubs[2].id, QStringLiteral("more"));
    EXPECT_TRUE(hubs[2].page.hasMore);
    EXPECT_EQ(hubs[2].page.totalSize, 40);

    EXPECT_EQ(server.requests().first().target, "/hubs/sections/home?includeMeta=1");
    // The limit of 26 is the page size of 25 plus the one item used to detect a further page.
    EXPECT_EQ(server.requestsTo(QStringLiteral("/hubs/big")).value(0).target,
              "/hubs/big?limit=26&includeGuids=1&includeMeta=1&includeUserState=1&excludeElements=Media%2CImage");
    // The duplicate is dropped before the hubs are fetched, so it costs no request.
    EXPECT_TRUE(server.requestsTo(QStringLiteral("/hubs/copy")).isEmpty());

    // TV mode keeps the artwork elements.
    server.clearRequests();
    // The path brings its own query, which must be kept and extended with &, not a second question
    // mark. The requested 1000 is lowered to 500.
    runTask(client->getHub(QStringLiteral("/hubs/big?sort=x"), true, 1000));
    EXPECT_EQ(server.requests().value(0).target,
              "/hubs/big?sort=x&limit=500&includeGuids=1&includeMeta=1&includeUserState=1&excludeElements=Media");
}

TEST_F(PlexDiscoverClientTest, HomeHubsFetchSixAtOnceAndFailOnlyWhenEveryHubFails)
{
    // The delayed answers below wait on this clock, so the test decides when they arrive.
    ManualClock clock;
    ScopedClock scoped(clock);
    QByteArrayList hubs;
    // These hubs have no identifier, so their keys stand in for it. The keys differ, which keeps
    // the duplicate check from dropping any.
    for (int i = 0; i < 8; ++i)
        hubs.append("{\"key\":\"/hubs/h" + QByteArray::number(i) + "\",\"title\":\"H\"}");
    server.on("GET", QStringLiteral("/hubs/sections/home"),
              ScriptedResponse::json(discoverContainer("\"Hub\":[" + hubs.join(',') + "]")));
    for (int i = 0; i < 8; ++i)
        server.on("GET", QStringLiteral("/hubs/h%1").arg(i),
                  ScriptedResponse::json(discoverContainer(metadataList(1, i))).after(50));

    // Started without being awaited, so that the test can count requests and move the clock while
    // the call is pending.
    auto call = test::start(client->getHomeHubs(false));
    // Seven is the home list plus the first six hubs.
    ASSERT_TRUE(test::spinUntil([&] { return server.requests().size() == 7; }));
    // The condition is never true, so this runs the event loop for the full 200 and gives a
    // surplus request time to show up. Its result is ignored on purpose.
    test::spinUntil([] { return false; }, 200); // no seventh hub is asked for meanwhile
    EXPECT_EQ(server.requests().size(), 7);
    // Releases the first six answers, which frees places for the remaining two hubs: 1 + 8 = 9
    // requests.
    clock.advance(50);
    ASSERT_TRUE(test::spinUntil([&] { return server.requests().size() == 9; }));
    // The last two hubs were requested after the first step, so their delay needs a second one.
    clock.advance(50);
    ASSERT_TRUE(test::spinUntil([&] { return call->done; }));
    // Raises a stored failure before the value is dereferenced below.
    call->rethrow();
    QStringList order;
    for (const PlexDiscoverHub &hub : *call->value)
        order.append(ratingKeys(hub.page.items));
    // Hub i returns one item with key i, so this shows that the result follows the home list's
    // order across both batches.
    EXPECT_EQ(order, QStringList({"0", "1", "2", "3", "4", "5", "6", "7"}));

    // Every hub failing fails the whole with the first error.
    for (int i = 0; i < 8; ++i)
        server.on("GET", QStringLiteral("/hubs/h%1").arg(i),
                  ScriptedResponse::json(R"({"Error":[{"message":"down"}]})", 503));
    // The failing answers carry no delay, so the call can finish although the clock stands still.
    EXPECT_EQ(kindAndText(expectedFailure(client->getHomeHubs(true))),
              QStringLiteral("PlexDiscoverException: PlexDiscoverException(503): down"));
}

TEST_F(PlexDiscoverClientTest, WatchlistRefetchesARejectedContainerSizeInChunksOf25)
{
    // The provider refuses sizes above 25 (when `limit` is set) and holds `total` entries.
    qint64 total = 1000;
    bool limit = true;
    // The handler captures total and limit by reference, so changing them later alters the answers
    // without scripting the route again.
    server.on("GET", QStringLiteral("/library/sections/watchlist/all"), [&](const RecordedRequest &r) {
        const qint64 start = r.query.queryItemValue(QStringLiteral("X-Plex-Container-Start")).toLongLong();
        const qint64 size = r.query.queryItemValue(QStringLiteral("X-Plex-Container-Size")).toLongLong();
        if (limit && size > 25)
            return ScriptedResponse::json(
                    R"j({"Error":[{"message":"Invalid X-Plex-Container-Size (Container-Size above 25)"}]})j", 400);
        // With 260 entries, start 250 and size 25 this gives 10. A start past the end would give a
        // negative count, which is raised to 0.
        const int count = int(std::clamp<qint64>(total - start, 0, size));
        return ScriptedResponse::json(
                discoverContainer(metadataList(count, int(start)) + ",\"totalSize\":" + QByteArray::number(total)));
    });
    // Returns the start and size of each recorded request and clears the record, so each
    // comparison covers just the calls made since the previous one.
    auto starts = [&] {
        QList<std::pair<QString, QString>> sent;
        for (const RecordedRequest &r : server.requests())
            sent.append({r.query.queryItemValue(QStringLiteral("X-Plex-Container-Start")),
                         r.query.queryItemValue(QStringLiteral("X-Plex-Container-Size"))});
        server.clearRequests();
        return sent;
    };
    using Sent = QList<std::pair<QString, QString>>;

    // Pages count from 1, so page 3 of 100 starts at (3 - 1) * 100 = 200. The full size is tried
    // first and refused, then the same range is fetched as four chunks of 25.
    PlexDiscoverPage page = runTask(client->getWatchlist(100, 3));
    EXPECT_EQ(starts(), Sent({{"200", "100"}, {"200", "25"}, {"225", "25"}, {"250", "25"}, {"275", "25"}}));
    EXPECT_EQ(page.items.size(), 100);
    EXPECT_EQ(ratingKeys(page.items).first(), QStringLiteral("200"));
    // The page ends at 200 + 100 = 300, below the total of 1000.
    EXPECT_TRUE(page.hasMore);
    EXPECT_EQ(page.totalSize, 1000);

    // A short chunk ends the refetch.
    total = 260;
    // The chunks bring 25, 25 and 10 items. The third is short, so 275 is not requested, and 200 +
    // 60 reaches the total of 260.
    page = runTask(client->getWatchlist(100, 3));
    EXPECT_EQ(starts(), Sent({{"200", "100"}, {"200", "25"}, {"225", "25"}, {"250", "25"}}));
    EXPECT_EQ(page.items.size(), 60);
    EXPECT_FALSE(page.hasMore);

    // At 25 or less, and for other 400s, the rejection is passed on.
    EXPECT_TRUE(runTask(client->getWatchlist(20, 0)).items.size() == 20);
    // Page 0 is treated as the first page, so the start is 0 and not negative.
    EXPECT_EQ(starts(), Sent({{"0", "20"}}));
    // A queued answer is used once, ahead of the handler set for the route. This one complains
    // about the container size, but the page asked for is only 20, so no chunked refetch follows.
    server.enqueue("GET", QStringLiteral("/library/sections/watchlist/all"),
                   ScriptedResponse::json(R"({"Error":[{"message":"container-size too large"}]})", 400));
    EXPECT_EQ(kindAndText(expectedFailure(client->getWatchlist(20, 1))),
              QStringLiteral("PlexDiscoverException: PlexDiscoverException(400): container-size too large"));
    EXPECT_EQ(starts(), Sent({{"0", "20"}}));
    // The page of 100 is large enough to split, but this message says nothing about the container
    // size, so one request is made and the error is passed on.
    server.enqueue("GET", QStringLiteral("/library/sections/watchlist/all"),
                   ScriptedResponse::json(R"({"Error":[{"message":"bad"}]})", 400));
    EXPECT_EQ(kindAndText(expectedFailure(client->getWatchlist(100, 1))),
              QStringLiteral("PlexDiscoverException: PlexDiscoverException(400): bad"));
    EXPECT_EQ(starts().size(), 1);

    // Without a total the container's size, else the item count, bounds the paging.
    limit = false;
    server.on("GET", QStringLiteral("/library/sections/watchlist/all"),
              ScriptedResponse::json(discoverContainer(metadataList(5) + ",\"size\":12")));
    // Page 2 of 5 ends at 5 + 5 = 10, below the size of 12, so more follows. Page 3 would end at
    // 15, past it.
    EXPECT_TRUE(runTask(client->getWatchlist(5, 2)).hasMore);
    EXPECT_FALSE(runTask(client->getWatchlist(5, 3)).hasMore);
}

TEST_F(PlexDiscoverClientTest, SearchRelatedMatchAndWatchlistWrites)
{
    // SearchResult and Metadata each appear both as a list and as a single object. The result
    // without Metadata and the bare number 7 are skipped without failing the search, and the order
    // is kept.
    server.on("GET", QStringLiteral("/library/search"), ScriptedResponse::json(discoverContainer(R"("SearchResults":[
        {"SearchResult":[{"Metadata":{"ratingKey":"s1"}},{"score":1},{"Metadata":[7,{"ratingKey":"s2"}]}]},
        {"SearchResult":{"Metadata":{"ratingKey":"s3"}}}])")));
    QStringList found;
    for (const PlexDiscoverSearchResult &r : runTask(client->search(QStringLiteral("big fish"))))
        found.append(r.metadata.member("ratingKey").text().value_or(QString()));
    EXPECT_EQ(found, QStringList({"s1", "s2", "s3"}));
    EXPECT_EQ(server.requests().last().target,
              "/library/search?query=big%20fish&limit=30&searchTypes=movies%2Ctv"
              "&searchProviders=discover&includeGuids=1&includeMetadata=1&filterPeople=1");

    // The items of the hubs are joined in order, and the empty hub adds nothing. Item 99 beside
    // the hubs must not appear; r2 below shows that such a list is used when there are no hubs.
    server.on("GET", QStringLiteral("/library/metadata/r1/related"),
              ScriptedResponse::json(discoverContainer("\"Hub\":[{" + metadataList(2, 10) + "},{},{"
                                                       + metadataList(1, 20) + "}]," + metadataList(1, 99))));
    server.on("GET", QStringLiteral("/library/metadata/r2/related"),
              ScriptedResponse::json(discoverContainer(metadataList(1, 30))));
    EXPECT_EQ(ratingKeys(runTask(client->getRelated(QStringLiteral("r1")))), QStringList({"10", "11", "20"}));
    EXPECT_EQ(ratingKeys(runTask(client->getRelated(QStringLiteral("r2")))), QStringList({"30"}));

    server.on("GET", QStringLiteral("/library/metadata/matches"),
              ScriptedResponse::json(discoverContainer(metadataList(1, 5))));
    // With several ids the imdb one is taken before tmdb. An anidb id alone cannot be looked up,
    // so match() gives no value without contacting the server.
    const struct
    {
        ExternalIds ids;
        const char *guid; // nullptr: nothing is sent
    } matches[] = {
            {{.imdb = QStringLiteral("tt1"), .tmdb = QStringLiteral("2")}, "imdb://tt1"},
            {{.tvdb = QStringLiteral("3")}, "tvdb://3"},
            {{.anidb = QStringLiteral("4")}, nullptr},
    };
    for (const auto &m : matches) {
        // Without this, value(0) would still be the request of the previous case.
        server.clearRequests();
        const std::optional<JsonValue> hit = runTask(client->match(m.ids));
        EXPECT_EQ(hit.has_value(), m.guid != nullptr);
        if (!m.guid) {
            EXPECT_TRUE(server.requests().isEmpty());
            continue;
        }
        // Decoded fully, so the check does not depend on whether the colon and slashes of the guid
        // were percent-encoded.
        EXPECT_EQ(server.requests().value(0).query.queryItemValue(QStringLiteral("guid"), QUrl::FullyDecoded),
                  QString::fromUtf8(m.guid));
    }

    server.clearRequests();
    // Both a 200 and a 204 without a body count as success, so a write must not try to parse an
    // answer.
    server.on("PUT", QStringLiteral("/actions/addToWatchlist"), ScriptedResponse::withStatus(200));
    server.on("PUT", QStringLiteral("/actions/removeFromWatchlist"), ScriptedResponse::withStatus(204));
    runTask(client->setWatchlisted(QStringLiteral("k 1"), true));
    runTask(client->setWatchlisted(QStringLiteral("k2"), false));
    ASSERT_EQ(server.requests().size(), 2);
    EXPECT_EQ(server.requests()[0].target, "/actions/addToWatchlist?ratingKey=k%201");
    EXPECT_EQ(server.requests()[1].target, "/actions/removeFromWatchlist?ratingKey=k2");
    // The rating key travels in the query alone.
    EXPECT_TRUE(server.requests()[0].body.isEmpty());
}

TEST_F(PlexDiscoverClientTest, ARequestGivesUpAfter20Seconds)
{
    ManualClock clock;
    ScopedClock scoped(clock);
    server.on("GET", QStringLiteral("/library/search"), ScriptedResponse::hang());
    auto call = test::start(client->search(QStringLiteral("x")));
    // Time is moved only once the server has the request, so the limit is tested on a call already
    // under way.
    ASSERT_TRUE(test::spinUntil([&] { return !server.requests().isEmpty(); }));
    clock.advance(19'999);
    // Lets a timer that came due too early fire before the check, which would otherwise pass
    // merely because no event had been handled.
    test::drainEvents();
    EXPECT_FALSE(call->done);
    clock.advance(1);
    ASSERT_TRUE(test::spinUntil([&] { return call->done; }));
    // The message names the method and path but leaves out the query, and so the search text.
    EXPECT_EQ(kindAndText(call->error), QStringLiteral("TimeoutException: Discover GET /library/search timed out"));

    // After disposal a new call must fail rather than reach the server; the kind of error is left
    // open.
    client->dispose();
    EXPECT_ANY_THROW(runTask(client->search(QStringLiteral("y"))));
}

// A Discover answer is held to the answer cap: announced longer or endless,
// the call fails with the cap's error and the body stops being read.
TEST_F(PlexDiscoverClientTest, AnAnswerPastTheCapFails)
{
    // This clock is never advanced, so the request timeout cannot end the call and be mistaken for
    // the cap's failure.
    ManualClock frozen{1'700'000'000'000};
    ScopedClock scopedClock{frozen};
    FakeHttpServer plain;
    // A separate client is needed because the fixture's one points at the fixture's server.
    // Declared after the plain server, it is destroyed before it.
    PlexDiscoverClient discover(
            PlexDiscoverSession{QStringLiteral("account-token"), QStringLiteral("client-id")},
            PlexDiscoverClientOptions{.hosts = PlexHosts{.discoverProvider = plain.baseUrl().toString()},
                                      .client = createPlatformClient(nullptr)});
    // The lambda starts a new request on each run and hands back its failure, so the helper can
    // repeat the call for different answers.
    test::expectOversizedAnswersFail(plain, "GET", QStringLiteral("/library/metadata/big"),
                                     [&] { return test::failureOf(discover.getMetadata(QStringLiteral("big"))); });
    discover.dispose();
}
