// The Simkl request frame: fixed headers and query entries, the token only
// towards the API, the statuses that count as success and what a 401 ends.

#include "app/utils/clock.h"
#include "tests/app/trackers/services/http/started_call.h"
#include "tests/app/trackers/services/simkl/simkl_fixture.h"
#include "tests/support/event_loop.h"

namespace zorvan::test {
namespace {

class SimklClientTest : public SimklClientFixture
{};

TEST_F(SimklClientTest, AnApiRequestCarriesTheFixedHeadersTheTokenAndTheFixedQueryAfterItsOwn)
{
    // The test scripts no answer for this path, so the name checked below comes from the fake's
    // own reply.
    const std::optional<JsonValue> settings = runTask(client->getUserSettings());
    ASSERT_TRUE(settings.has_value());
    EXPECT_EQ(settings->member("user").member("name").text(), QStringLiteral("Simkl Tester"));

    ASSERT_EQ(fake.requests().size(), 1);
    const RecordedRequest &sent = fake.requests()[0];
    EXPECT_EQ(sent.method, "GET");
    // The call has no query of its own, so the fixed entries are all there is.
    EXPECT_EQ(sent.target, "/simkl/users/settings?client_id=simkl-test-client&app-name=ombrix&app-version=2");
    EXPECT_EQ(sent.header("Authorization"), "Bearer simkl-access-token");
    EXPECT_EQ(sent.header("simkl-api-key"), "simkl-test-client");
    EXPECT_EQ(sent.header("User-Agent"), "ombrix/2");
    EXPECT_EQ(sent.header("Accept"), "application/json");
    EXPECT_EQ(sent.header("Content-Type"), "application/json");

    // A query naming a fixed entry keeps its place with the built-in value.
    fake.on("GET", QStringLiteral("/probe"), ScriptedResponse::json("[]"));
    // The request tries to override two fixed entries and also puts a query into its path. The
    // overrides keep their positions but lose their values, app-version, which the caller did not
    // name, is added at the end, and dropped=1 is not sent.
    SimklRequest own{.method = "GET",
                     .path = QStringLiteral("/probe?dropped=1"),
                     .query = {{QStringLiteral("client_id"), QueryValue(QStringLiteral("someone-else"))},
                               {QStringLiteral("q"), QueryValue(QStringLiteral("a b&c"))},
                               {QStringLiteral("app-name"), QueryValue(QStringLiteral("other"))}}};
    runTask(client->_request(std::move(own)));
    // In the caller's value "a b&c" the ampersand is sent as %26; left as it is, it would split q
    // into two entries.
    EXPECT_EQ(fake.requests().last().target,
              "/simkl/probe?client_id=simkl-test-client&q=a%20b%26c&app-name=ombrix&app-version=2");
}

// A 401 ends the session only when it comes from the API. This host is never shown the token, so
// its refusal says nothing about the session.
TEST_F(SimklClientTest, TheStaticHostGetsNoTokenAndItsRefusalIsAPlainApiFailure)
{
    fake.onStatic(QStringLiteral("/discover/trending/tv/week_100.json"), ScriptedResponse::withStatus(401));
    const auto failure = failureAs<TrackerApiException>(client->getTrending(SimklCatalogType::tv));
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->toString(), QStringLiteral("TrackerApiException(simkl, HTTP 401)"));
    EXPECT_EQ(invalidations, 0);

    ASSERT_EQ(fake.staticRequests().size(), 1);
    const RecordedRequest &sent = fake.staticRequests()[0];
    EXPECT_EQ(sent.target,
              "/discover/trending/tv/week_100.json?client_id=simkl-test-client&app-name=ombrix&app-version=2");
    // A null value means that the header was not sent at all, which is stricter than its being
    // empty.
    EXPECT_TRUE(sent.header("Authorization").isNull());
    EXPECT_EQ(sent.header("simkl-api-key"), "simkl-test-client");
    EXPECT_TRUE(fake.requests().isEmpty());
}

TEST_F(SimklClientTest, AnApiRefusalInvalidatesTheSessionOnceAndFailsEveryCallPermanently)
{
    // Two different endpoints refuse, to show that the single report belongs to the client's
    // session and not to one call.
    fake.on("GET", QStringLiteral("/users/settings"), ScriptedResponse::withStatus(401));
    fake.on("POST", QStringLiteral("/sync/history"), ScriptedResponse::withStatus(401));
    const auto first = failureAs<TrackerAuthException>(client->getUserSettings());
    ASSERT_TRUE(first);
    EXPECT_EQ(first->toString(), QStringLiteral("TrackerAuthException(simkl): Session invalidated (401)"));
    EXPECT_EQ(first->statusCode(), 401);
    // Marks a failure that trying again with the same session will not mend.
    EXPECT_TRUE(first->permanent());
    EXPECT_EQ(invalidations, 1);

    // A second refusal of the same session fails the same way and tells no one again.
    EXPECT_TRUE(failureAs<TrackerAuthException>(client->addToHistory(Json::object())));
    // The count stays at 1 although both calls failed.
    EXPECT_EQ(invalidations, 1);
}

TEST_F(SimklClientTest, ARefusalArrivingAfterTheClientWasLetGoTellsNoOne)
{
    // The clock must be declared before the scope that installs it, since locals are destroyed in
    // reverse order and the scope refers to the clock.
    ManualClock clock{1'700'000'000'000};
    ScopedClock scoped{clock};
    // The answer is held back until the manual clock has moved on by 1000, which leaves room to
    // let the client go in between.
    fake.on("GET", QStringLiteral("/users/settings"), ScriptedResponse::withStatus(401).after(1000));
    // A separate client, because the fixture still disposes its own one at the end of the test.
    std::shared_ptr<SimklClient> other = makeClient();
    const auto call = startCall(other->getUserSettings());
    // Waits until the request has reached the fake; otherwise dispose() could run before anything
    // was under way.
    ASSERT_TRUE(spinUntil([&] { return !fake.requests().isEmpty(); }));
    // The client is disposed and the test's reference given up while the answer is outstanding, so
    // the call has to finish without the test keeping the client alive.
    other->dispose();
    other.reset();
    clock.advance(1000);
    ASSERT_TRUE(spinUntil([&] { return call->done; }));
    // The caller still gets an error instead of waiting forever; only the report about the session
    // is held back.
    EXPECT_TRUE(call->error);
    EXPECT_EQ(invalidations, 0);
}

TEST_F(SimklClientTest, StatusesOutsideTwoHundredsAndTheCallsOwnAreApiFailures)
{
    struct Case
    {
        const char *name;
        int status;
        // Passed on to scrobble(), where it widens what counts as success: a 409 is accepted for a
        // stop but is a failure for a start.
        bool isStop;
        // The status that the exception must carry, or nothing where the call has to succeed.
        std::optional<int> failure;
    };
    const Case cases[] = {
            {"201 start", 201, false, std::nullopt}, {"204 stop", 204, true, std::nullopt},
            {"409 stop", 409, true, std::nullopt},   {"409 start", 409, false, 409},
            {"429 start", 429, false, 429},          {"500 stop", 500, true, 500},
            {"302 start", 302, false, 302},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString action = c.isStop ? QStringLiteral("stop") : QStringLiteral("start");
        fake.enqueue("POST", QStringLiteral("/scrobble/") + action, ScriptedResponse::withStatus(c.status));
        const std::exception_ptr error = failureOf(client->scrobble(action, Json::object(), c.isStop));
        if (!c.failure) {
            EXPECT_FALSE(error);
            continue;
        }
        // The error was taken first to tell success from failure, so its type is picked out here
        // instead of through failureAs, which would need the task itself.
        std::optional<TrackerApiException> api;
        visitError<TrackerApiException>(error, [&](const TrackerApiException &e) { api = e; });
        ASSERT_TRUE(api);
        EXPECT_EQ(api->toString(), QStringLiteral("TrackerApiException(simkl, HTTP %1)").arg(*c.failure));
    }
    // The failures here include no 401, so none of them may end the session.
    EXPECT_EQ(invalidations, 0);
}

// A missing body, broken JSON and a list are all read as no settings, without an exception.
TEST_F(SimklClientTest, EmptyMalformedAndNonObjectBodiesReadAsNothing)
{
    const ScriptedResponse answers[] = {ScriptedResponse::withStatus(204), ScriptedResponse::json("{not json"),
                                        ScriptedResponse::json("[1,2]")};
    for (const ScriptedResponse &answer : answers) {
        fake.enqueue("GET", QStringLiteral("/users/settings"), answer);
        EXPECT_EQ(runTask(client->getUserSettings()), std::nullopt);
    }
    SimklRequest request{.method = "GET", .path = QStringLiteral("/users/settings")};
    fake.enqueue("GET", QStringLiteral("/users/settings"), ScriptedResponse::withStatus(204));
    // At this level an empty body is a null JSON value; getUserSettings turns the same answer into
    // an empty optional.
    EXPECT_TRUE(runTask(client->_request(std::move(request))).isNull());
}

TEST_F(SimklClientTest, OnlyGetAndPostAreSent)
{
    SimklRequest request{.method = "DELETE", .path = QStringLiteral("/sync/history")};
    const auto refused = failureAs<ArgumentError>(client->_request(std::move(request)));
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->message(), QStringLiteral("Unsupported HTTP method: DELETE"));
    // The method is checked before anything is sent.
    EXPECT_TRUE(fake.requests().isEmpty());
}

TEST(SimklConstantsTest, TheApiIsTheBaseOriginAndPathOnly)
{
    TrackerDeployment deployment;
    // Set before the constants are built, as they are made from the deployment passed to them.
    deployment.simklApiBase = QUrl(QStringLiteral("https://127.0.0.1:4000/simkl"));
    const SimklConstants constants(deployment);
    struct Case
    {
        const char *address;
        bool api;
    };
    const Case cases[] = {
            {"https://127.0.0.1:4000/simkl/users/settings", true},  {"https://127.0.0.1:4000/simkl", true},
            {"https://127.0.0.1:4001/simkl/users/settings", false}, // another port
            {"http://127.0.0.1:4000/simkl/users/settings", false}, // another scheme
            {"https://127.0.0.1:4000/simkl-static/x.json", false}, // beside the API's path
            {"https://localhost:4000/simkl/users/settings", false},
    };
    // The path has to match by whole segments. A plain text prefix would take /simkl-static for
    // the API, as it also begins with /simkl.
    for (const Case &c : cases)
        EXPECT_EQ(constants.isApiAddress(QUrl(QString::fromLatin1(c.address))), c.api) << c.address;

    // The code is made into one path segment: its slashes become %2F and its question mark %3F, so
    // it can neither add segments nor start a query.
    EXPECT_EQ(constants.pinPollUrl(QStringLiteral("AB/../C?")).toString(QUrl::FullyEncoded),
              QStringLiteral("https://127.0.0.1:4000/simkl/oauth/pin/AB%2F..%2FC%3F"));
    // A code of just two dots has nothing to encode and would remain a step to the parent path, so
    // it is refused.
    EXPECT_THROW(constants.pinPollUrl(QStringLiteral("..")), ArgumentError);
}

} // namespace
} // namespace zorvan::test
