// MDBList's catalog calls: the addresses, queries and bodies they send, the
// answers they hand back (an answer that is no object reads as an empty
// one), and the frame's failures reaching the caller.

#include "app/trackers/core/tracker_errors.h"
#include "app/trackers/services/mdblist/mdblist_client.h"
#include "tests/app/trackers/services/mdblist/mdblist_fixture.h"
#include "tests/support/coro.h"

#include <gtest/gtest.h>

#include <functional>

// A namespace of its own: the test sources are compiled in unity batches.
namespace zorvan::test::mdblist_catalog_reads_tests {

// The fakes are a base class, so they exist before the client that is built on them and are
// destroyed after it.
class MdblistCatalogReadsTest : public ::testing::Test, protected MdblistFakes
{
protected:
    // A destructor's body runs before members and bases are destroyed, so the client is disposed
    // while the fake server and environment still exist.
    ~MdblistCatalogReadsTest() override { client.dispose(); }

    // Gives the target as it was sent, percent-encoding included, so tests can compare exact
    // bytes. At least one request must have been recorded, since last() needs a non-empty list.
    QByteArray lastTarget() const { return api.requests().last().target; }

    // The two callbacks do nothing because no test here looks at a lost or renewed session.
    MdblistClient client{session(), [] {}, [](const TrackerSession &) {}, *environment};
};

TEST_F(MdblistCatalogReadsTest, ReadsSendTheirQueriesInOrder)
{
    api.answer("GET", QStringLiteral("/search/any"), ScriptedResponse::json(R"({"search":[{"title":"x"}]})"));
    const JsonValue hits = runTask(client.searchCatalog(QStringLiteral("the matrix & co")));
    // An unescaped "&" would end the query value early, so it must go out as %26. The limit of 30
    // comes from the client, as the call passes none.
    EXPECT_EQ(lastTarget(), "/search/any?query=the%20matrix%20%26%20co&limit=30");
    EXPECT_EQ(api.requests().last().query.queryItemValue(QStringLiteral("query"), QUrl::FullyDecoded),
              QStringLiteral("the matrix & co"));
    EXPECT_EQ(api.requests().last().header("Authorization"), "Bearer access-1");
    EXPECT_EQ(hits.member("search").size(), 1);

    struct Case
    {
        int limit;
        int offset;
        const char *target;
    };
    // An offset is sent only when it is above zero: 200 appears in the target, while 0 and -5
    // leave the parameter out. The limit goes through as given, and the commas in the last value
    // are sent as %2C.
    const Case pages[] = {
            {100, 200, "/watchlist/items?limit=100&offset=200&append_to_response=genres%2Cposter%2Cdescription"},
            {250, 0, "/watchlist/items?limit=250&append_to_response=genres%2Cposter%2Cdescription"},
            {1, -5, "/watchlist/items?limit=1&append_to_response=genres%2Cposter%2Cdescription"},
    };
    api.answer("GET", QStringLiteral("/watchlist/items"), ScriptedResponse::json(R"({"movies":[]})"));
    for (const Case &c : pages) {
        const JsonValue answer = runTask(client.getWatchlist(c.limit, c.offset));
        EXPECT_EQ(lastTarget(), c.target);
        EXPECT_EQ(api.requests().last().method, "GET");
        EXPECT_TRUE(answer.member("movies").isList());
    }
}

TEST_F(MdblistCatalogReadsTest, AnAnswerThatIsNoObjectReadsAsAnEmptyOne)
{
    // A list, an empty body, broken JSON, a string and null: valid JSON of the wrong kind must end
    // the same way as no JSON.
    const char *const bodies[] = {"[1, 2]", "", "not json", "\"text\"", "null"};
    for (const char *answer : bodies) {
        api.answer("GET", QStringLiteral("/search/any"), ScriptedResponse::text(answer));
        api.answer("GET", QStringLiteral("/watchlist/items"), ScriptedResponse::text(answer));
        // Both calls finish while the list is built, before the loop body runs, and the list keeps
        // the two values alive for the whole loop.
        for (const JsonValue &read :
             {runTask(client.searchCatalog(QStringLiteral("x"))), runTask(client.getWatchlist(10, 0))}) {
            EXPECT_TRUE(read.isObject()) << answer;
            EXPECT_EQ(read.size(), 0) << answer;
        }
    }
}

TEST_F(MdblistCatalogReadsTest, WatchlistChangesPostTheirBodies)
{
    const Json body{{"movies", Json::array({Json{{"imdb", "tt0111161"}, {"tmdb", 278}}})}};
    api.answer("POST", QStringLiteral("/watchlist/items/add"), ScriptedResponse::json(R"({"added":{"movies":1}})"));
    const JsonValue added = runTask(client.addToWatchlist(body));
    EXPECT_EQ(added.member("added").member("movies").integer(), 1);
    api.answer("POST", QStringLiteral("/watchlist/items/remove"), ScriptedResponse::text("", 204));
    const JsonValue removed = runTask(client.removeFromWatchlist(body));
    // Changes differ from the reads above: a 204 without a body comes back as null, not as an
    // empty object.
    EXPECT_TRUE(removed.isNull());

    ASSERT_EQ(api.requests().size(), 2);
    for (const auto &[request, target] : {std::pair(api.requests()[0], "/watchlist/items/add"),
                                          std::pair(api.requests()[1], "/watchlist/items/remove")}) {
        EXPECT_EQ(request.method, "POST");
        EXPECT_EQ(request.target, target);
        // Both requests must carry the caller's body, with the id 278 still a number and not
        // turned into a string.
        EXPECT_EQ(request.body, R"({"movies":[{"imdb":"tt0111161","tmdb":278}]})");
    }
}

TEST_F(MdblistCatalogReadsTest, TheFramesFailuresReachTheCaller)
{
    api.answer("GET", QStringLiteral("/search/any"), ScriptedResponse::withStatus(429).header("Retry-After", "12"));
    const std::exception_ptr limited = failureOf(client.searchCatalog(QStringLiteral("x")));
    // Stays empty if the failure has another type, so the comparison with 12 checks the type as
    // well as the value.
    std::optional<qint64> retryAfter;
    visitError<TrackerRateLimitException>(limited,
                                          [&](const TrackerRateLimitException &e) { retryAfter = e.retryAfter(); });
    EXPECT_EQ(retryAfter, 12);

    // Wrapped in functions because a QCoro task starts when it is called; this way nothing is sent
    // before the failing answers are scripted.
    const std::function<QCoro::Task<JsonValue>()> calls[] = {
            [&] { return client.getWatchlist(10, 0); },
            [&] { return client.addToWatchlist(Json::object()); },
            [&] { return client.removeFromWatchlist(Json::object()); },
    };
    api.answer("GET", QStringLiteral("/watchlist/items"), ScriptedResponse::withStatus(500));
    api.answer("POST", QStringLiteral("/watchlist/items/add"), ScriptedResponse::withStatus(403));
    api.answer("POST", QStringLiteral("/watchlist/items/remove"), ScriptedResponse::withStatus(404));
    QList<int> statuses;
    for (const auto &call : calls)
        visitError<TrackerApiException>(failureOf(call()),
                                        [&](const TrackerApiException &e) { statuses.append(e.statusCode()); });
    // A call that failed with another type would add nothing, so the list checks type, status and
    // order together.
    EXPECT_EQ(statuses, (QList<int>{500, 403, 404}));
}

} // namespace zorvan::test::mdblist_catalog_reads_tests
