/*
 * Drives TrackerHttpClient against a fake HTTP server and a hand-moved clock, then looks at what
 * came back, what the server recorded and what was logged. Tests that send requests share a
 * fixture, which gives unscripted requests a 200 with an empty JSON object. The plain tests near
 * the end cover JSON decoding and pagination headers, which need no server. Calls are mostly run
 * to their end with runTask; the timeout test instead leaves its call open with startCall, so the
 * clock can move while it waits.
 */
#include "app/trackers/services/tracker_http_client.h"
#include "app/utils/clock.h"
#include "app/utils/errors.h"
#include "app/utils/http/managed_http_client.h"
#include "app/utils/logging/app_logger.h"
#include "tests/app/trackers/services/http/started_call.h"
#include "tests/support/coro.h"
#include "tests/support/event_loop.h"
#include "tests/support/fake_http_server.h"
#include "tests/support/memory_log.h"
#include "tests/support/oversized_answers.h"

#include <gtest/gtest.h>

using namespace zorvan;
using zorvan::test::runTask;

namespace {

class TrackerHttpClientTest : public ::testing::Test
{
protected:
    // The log store is reached through a static call and so outlives a single test; without
    // clearing it, a line logged by an earlier test could satisfy a later check.
    TrackerHttpClientTest()
    {
        server.otherwise([](const test::RecordedRequest &) { return test::ScriptedResponse::json("{}"); });
        MemoryLogOutput::clearLogs();
    }
    // The body of the destructor runs before the members are destroyed, so the client is disposed
    // while the server and the clock still exist.
    ~TrackerHttpClientTest() override { client.dispose(); }

    // Declaration order matters here: scoped refers to clock and must come after it. Destruction
    // runs in reverse, so the client goes first and the clock last.
    ManualClock clock;
    ScopedClock scoped{clock};
    test::FakeHttpServer server;
    TrackerHttpClient client{QStringLiteral("Trakt"), createPlatformClient(nullptr)};
};

// Keys are compared with case in a QMap, so "content-type" and "Content-Type" would be two
// entries; an exact repeat replaces the earlier value.
QMap<QString, QString> headerMap(std::initializer_list<std::pair<QString, QString>> pairs)
{
    QMap<QString, QString> map;
    for (const auto &[name, value] : pairs)
        map.insert(name, value);
    return map;
}

// Counts matches without regard to letter case, each comparison adding 0 or 1. Looking up a
// header's value alone would not reveal that it was sent twice.
int headerCount(const test::RecordedRequest &request, QByteArrayView name)
{
    int count = 0;
    for (const auto &header : request.headers)
        count += header.first.compare(name, Qt::CaseInsensitive) == 0;
    return count;
}

} // namespace

TEST_F(TrackerHttpClientTest, AMethodTheEndpointDoesNotAllowIsRefusedBeforeSending)
{
    TrackerRequestOptions getOrPost;
    getOrPost.allowedMethods = {"GET", "POST"};
    try {
        // The refusal must reach the caller as an exception. If the call returns normally, FAIL
        // ends the test at once, before the checks on the server.
        runTask(client.send("DELETE", server.url(QStringLiteral("/sync/history")), std::nullopt, std::nullopt,
                            getOrPost));
        FAIL() << "DELETE was sent";
    } catch (const ArgumentError &error) {
        EXPECT_EQ(error.message(), QStringLiteral("Unsupported HTTP method: DELETE"));
    }
    // Pending events are run first, so that a request which had slipped out gets the chance to
    // arrive before the server is found empty.
    test::drainEvents();
    EXPECT_TRUE(server.requests().isEmpty());

    // The defaults allow the five methods the services use.
    for (const QByteArray method : {"GET", "POST", "PATCH", "PUT", "DELETE"})
        EXPECT_EQ(runTask(client.send(method, server.url(QStringLiteral("/x")))).statusCode, 200) << method.data();
    // Five in total, not six: the refused DELETE from the first half left no trace.
    EXPECT_EQ(server.requests().size(), 5);
}

// Three calls cover the cases: a body with no content type given, a body whose caller names its
// own type, and no body at all. In the second the caller's type wins, even though its header name
// is written in unusual case.
TEST_F(TrackerHttpClientTest, JsonBodiesGetOneContentTypeAndNoBodyGetsNone)
{
    const QUrl url = server.url(QStringLiteral("/scrobble/start"));
    runTask(client.sendJson("POST", url, Json{{"progress", 12.5}, {"movie", {{"ids", {{"trakt", 7}}}}}},
                            headerMap({{QStringLiteral("trakt-api-version"), QStringLiteral("2")}})));
    runTask(client.sendJson("POST", url, Json{{"a", 1}},
                            headerMap({{QStringLiteral("content-TYPE"), QStringLiteral("application/vnd.api+json")}})));
    runTask(client.sendJson("GET", url, std::nullopt,
                            headerMap({{QStringLiteral("Authorization"), QStringLiteral("Bearer t")}})));

    ASSERT_EQ(server.requests().size(), 3);
    const test::RecordedRequest &plain = server.requests()[0];
    EXPECT_EQ(plain.header("Content-Type"), "application/json");
    EXPECT_EQ(headerCount(plain, "content-type"), 1);
    EXPECT_EQ(plain.header("trakt-api-version"), "2");
    EXPECT_EQ(tryParseJson(plain.body), (Json{{"progress", 12.5}, {"movie", {{"ids", {{"trakt", 7}}}}}}));

    const test::RecordedRequest &typed = server.requests()[1];
    EXPECT_EQ(headerCount(typed, "content-type"), 1);
    EXPECT_EQ(typed.header("Content-Type"), "application/vnd.api+json");

    const test::RecordedRequest &bare = server.requests()[2];
    EXPECT_TRUE(bare.body.isEmpty());
    EXPECT_EQ(headerCount(bare, "content-type"), 0);
    EXPECT_EQ(bare.header("Authorization"), "Bearer t");
}

// The second value holds the characters that would break a form if left raw. A space becomes +,
// while & becomes %26, = becomes %3D, a real + becomes %2B, and é becomes its two UTF-8 bytes,
// %C3%A9. A null value keeps its name and the equals sign.
TEST_F(TrackerHttpClientTest, FormFieldsAreEncodedInTheirOrderWithOneSeparatorEach)
{
    const TrackerFormFields fields = {{QStringLiteral("grant_type"), QStringLiteral("refresh_token")},
                                      {QStringLiteral("refresh_token"), QStringLiteral("a b&c=d+é")},
                                      {QStringLiteral("client id"), QString()}};
    EXPECT_EQ(TrackerHttpClient::encodeForm(fields),
              "grant_type=refresh_token&refresh_token=a+b%26c%3Dd%2B%C3%A9&client+id=");

    // Unlike sendJson, sendForm overrides the caller's content type: text/plain is passed in, and
    // the form type is what arrives, once.
    runTask(client.sendForm("POST", server.url(QStringLiteral("/oauth/token")), fields,
                            headerMap({{QStringLiteral("content-type"), QStringLiteral("text/plain")}})));
    ASSERT_EQ(server.requests().size(), 1);
    const test::RecordedRequest &request = server.requests().front();
    EXPECT_EQ(request.body, TrackerHttpClient::encodeForm(fields));
    // Three fields need two separators. The & inside the token is escaped, so a third one here
    // would mean a raw value or a doubled separator.
    EXPECT_EQ(request.body.count('&'), 2);
    EXPECT_EQ(headerCount(request, "content-type"), 1);
    EXPECT_EQ(request.header("Content-Type"), "application/x-www-form-urlencoded");
    // QUrlQuery leaves + as it is, so the pluses that stand for spaces are turned into %20 before
    // decoding. The plus that belongs to the value is still %2B at that point and is not touched.
    const QUrlQuery decoded(QString::fromLatin1(request.body).replace(QLatin1Char('+'), QStringLiteral("%20")));
    EXPECT_EQ(decoded.queryItemValue(QStringLiteral("refresh_token"), QUrl::FullyDecoded), QStringLiteral("a b&c=d+é"));
}

TEST_F(TrackerHttpClientTest, EveryStatusIsHandedBackAndLoggedOnce)
{
    // A 500 is an ordinary result, not an exception, so callers have to look at statusCode
    // themselves. The logged path lacks ?limit=10, and the duration is 0ms because nothing moves
    // the manual clock.
    server.on("GET", QStringLiteral("/sync/history"),
              test::ScriptedResponse::json("[]", 500).header("x-pagination-page", "2"));
    const HttpResponse failed = runTask(client.send("GET", server.url(QStringLiteral("/sync/history?limit=10"))));
    EXPECT_EQ(failed.statusCode, 500);
    EXPECT_EQ(failed.body, "[]");
    EXPECT_TRUE(test::logged(LogLevel::debug, QStringLiteral("Trakt GET /sync/history -> 500 (0ms)")));

    // An operation name takes the place of the service, method and path in the log line.
    TrackerRequestOptions named;
    named.operation = QStringLiteral("Trakt token refresh");
    server.on("POST", QStringLiteral("/oauth/token"), test::ScriptedResponse::withStatus(401));
    EXPECT_EQ(runTask(client.sendForm("POST", server.url(QStringLiteral("/oauth/token")), {}, std::nullopt, named))
                      .statusCode,
              401);
    EXPECT_TRUE(test::logged(LogLevel::debug, QStringLiteral("Trakt token refresh -> 401 (0ms)")));
}

TEST_F(TrackerHttpClientTest, ACallWithoutAnAnswerTimesOutUnderItsOperationsName)
{
    server.on("GET", QStringLiteral("/users/settings"), test::ScriptedResponse::hang());
    TrackerRequestOptions options;
    options.timeoutMs = 10'000;
    const auto call = test::startCall(
            client.send("GET", server.url(QStringLiteral("/users/settings")), std::nullopt, std::nullopt, options));
    // The clock may move only once the request has reached the server, so that the time passes
    // while the call is waiting for its answer.
    ASSERT_TRUE(test::spinUntil([&] { return server.requests().size() == 1; }));
    // Tests the edge of the limit: at 9,999 ms the call is still open, and one more millisecond
    // makes the full 10,000 and ends it.
    clock.advance(9'999);
    test::drainEvents();
    EXPECT_FALSE(call->done);
    clock.advance(1);
    ASSERT_TRUE(test::spinUntil([&] { return call->done; }));
    const ErrorDescription error = describeError(call->error);
    EXPECT_EQ(error.kind, QStringLiteral("TimeoutException"));
    EXPECT_EQ(error.text, QStringLiteral("Trakt GET /users/settings timed out"));
}

// The JSON word null decodes to a value of kind null, whereas empty, broken or cut-off text gives
// no value. Callers can therefore tell an answer of null from an unreadable one.
TEST(TrackerHttpJson, DecodesAnyJsonAndGivesNoneForTheRest)
{
    const struct
    {
        QByteArray body;
        std::optional<JsonValue::Kind> kind;
    } cases[] = {{"", std::nullopt},
                 {"not json", std::nullopt},
                 {"{\"a\":", std::nullopt},
                 {"[1,2,3]", JsonValue::Kind::list},
                 {"{\"a\":1}", JsonValue::Kind::object},
                 {"\"text\"", JsonValue::Kind::text},
                 {"null", JsonValue::Kind::null}};
    for (const auto &c : cases) {
        const std::optional<JsonValue> value = TrackerHttpClient::decodeJson(c.body);
        EXPECT_EQ(value.has_value(), c.kind.has_value()) << c.body.constData();
        // EXPECT_EQ does not stop the test, so both optionals are checked again before being
        // dereferenced.
        if (value && c.kind) {
            EXPECT_EQ(value->kind(), *c.kind) << c.body.constData();
        }
    }
    EXPECT_EQ(TrackerHttpClient::decodeJson("[1,2,3]")->size(), 3);
}

// Missing or unreadable page numbers fall back to 1 of 1, which reads as a single complete page;
// the item count has no such default and stays empty. "7.5" is rejected, not cut down to 7.
TEST(TrackerHttpPage, ReadsItsPositionFromThePaginationHeaders)
{
    const struct
    {
        const char *name;
        HttpHeaderList headers;
        int page;
        int pageCount;
        std::optional<qint64> itemCount;
    } cases[] = {
            {"no headers", {}, 1, 1, std::nullopt},
            {"all three, any letter case",
             {{"X-Pagination-Page", "3"}, {"x-pagination-page-count", "7"}, {"X-PAGINATION-ITEM-COUNT", "650"}},
             3,
             7,
             650},
            {"not integers",
             {{"x-pagination-page", "two"}, {"x-pagination-page-count", "7.5"}, {"x-pagination-item-count", "many"}},
             1,
             1,
             std::nullopt},
    };
    for (const auto &c : cases) {
        HttpResponse response;
        response.statusCode = 200;
        response.headers = c.headers;
        // The items are handed over already decoded; the response here has no body and supplies
        // only its headers.
        const TrackerPage<int> page = TrackerPage<int>::fromResponse({4, 5}, response);
        EXPECT_EQ(page.items, (QList<int>{4, 5})) << c.name;
        EXPECT_EQ(page.page, c.page) << c.name;
        EXPECT_EQ(page.pageCount, c.pageCount) << c.name;
        EXPECT_EQ(page.itemCount, c.itemCount) << c.name;
    }
}

// A tracker's answer is held to the answer cap: announced longer or endless,
// the call fails with the cap's error and the body stops being read.
TEST_F(TrackerHttpClientTest, AnAnswerPastTheCapFails)
{
    const QUrl url = server.url(QStringLiteral("/users/settings"));
    // The call is passed as a lambda, so a new request starts whenever the helper invokes it.
    test::expectOversizedAnswersFail(server, "GET", url.path(),
                                     [&] { return test::failureOf(client.send("GET", url)); });
}
