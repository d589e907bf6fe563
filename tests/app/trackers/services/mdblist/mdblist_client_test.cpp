// MDBList's API client: the call frame (headers, token, early and 401
// refreshes, status handling), the token refresh and its failures, the
// account lookup and the token revocation.

#include "app/trackers/core/tracker_errors.h"
#include "app/trackers/services/mdblist/mdblist_client.h"
#include "app/utils/errors.h"
#include "tests/app/trackers/services/http/started_call.h"
#include "tests/app/trackers/services/mdblist/mdblist_fixture.h"
#include "tests/support/coro.h"
#include "tests/support/event_loop.h"

#include <gtest/gtest.h>

namespace zorvan::test {
namespace {

constexpr qint64 kNowMs = 1'700'000'000'000;
// Session expiry is compared in seconds while the clock runs in milliseconds, hence both forms.
constexpr qint64 kNowS = kNowMs / 1000;

// Due times on a manual clock, installed before the fake and the clients.
struct ManualTime
{
    ManualClock clock{kNowMs};
    ScopedClock scoped{clock};
};

// Bases are built in the order they are listed, so the manual clock is in place before the fakes
// and the client, and is removed after them.
class MdblistClientTest : public ::testing::Test, protected ManualTime, protected MdblistFakes
{
protected:
    // Disposes the client while the fakes and the clock still exist, as both bases are destroyed
    // after this body. A test that never asked for a client has nothing to dispose.
    ~MdblistClientTest() override
    {
        if (m_client)
            m_client->dispose();
    }

    // Each call disposes the previous client and builds a new one, by default with a fresh
    // session, so a renewed token is not carried over. References from earlier calls become
    // invalid, which is why tests that need the same client twice keep one in `bound`.
    MdblistClient &client(const TrackerSession &bound = session())
    {
        if (m_client)
            m_client->dispose();
        // The callbacks write to the fixture and not to the client, so counts and updates go on
        // adding up when a client is replaced.
        m_client = std::make_unique<MdblistClient>(
                bound, [this] { ++invalidations; }, [this](const TrackerSession &s) { updates.append(s); },
                *environment);
        return *m_client;
    }

    // Runs the task to its failure and copies the exception out if it is an E, so the copy
    // outlives the exception pointer. A failure of another type gives nullopt, and the caller's
    // ASSERT_TRUE then stops the test.
    template <typename E, typename T>
    static std::optional<E> failureAs(QCoro::Task<T> &&task)
    {
        const std::exception_ptr error = failureOf(std::move(task));
        std::optional<E> found;
        visitError<E>(error, [&](const E &e) { found = e; });
        return found;
    }

    int invalidations = 0;
    QList<TrackerSession> updates;

private:
    std::unique_ptr<MdblistClient> m_client;
};

TEST_F(MdblistClientTest, CallsCarryTheFixedHeadersAndTheBearerTokenAndReadTheAccount)
{
    const std::optional<JsonValue> user = runTask(client().getUser());
    ASSERT_TRUE(user && user->isObject());
    EXPECT_EQ(user->member("username").text(), QStringLiteral("mdb-user"));

    ASSERT_EQ(api.requests().size(), 1);
    const RecordedRequest &request = api.requests()[0];
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.target, "/user");
    EXPECT_EQ(request.header("Accept"), "application/json");
    EXPECT_EQ(request.header("User-Agent"), "ombrix/2");
    EXPECT_EQ(request.header("Authorization"), "Bearer access-1");
    EXPECT_TRUE(updates.isEmpty()); // a token an hour from its expiry is not refreshed

    // An answer that is not an object names no account.
    api.answer("GET", QStringLiteral("/user"), ScriptedResponse::json("[1]"));
    // The request itself succeeds here; only the shape of the answer makes the account empty, and
    // no exception is thrown.
    EXPECT_FALSE(runTask(client().getUser()));
    api.answer("GET", QStringLiteral("/user"), ScriptedResponse::text("<html>"));
    EXPECT_FALSE(runTask(client().getUser()));
}

TEST_F(MdblistClientTest, QueryParametersReplaceThePathsQueryAndBodiesGoAsJson)
{
    api.answer("GET", QStringLiteral("/search"), ScriptedResponse::json("{}"));
    runTask(client()._request("GET", QStringLiteral("/search?dropped=1"), std::nullopt,
                              QueryParameters{{QStringLiteral("query"), QueryValue(QStringLiteral("a b&c"))},
                                              {QStringLiteral("limit"), QueryValue(20)}}));
    ASSERT_EQ(api.requests().size(), 1);
    // The path's own "dropped=1" is gone: given parameters replace the query and are not added to
    // it.
    EXPECT_EQ(api.requests()[0].target, "/search?query=a%20b%26c&limit=20");

    runTask(client().addToWatched(Json{{"movies", Json::array()}}));
    const RecordedRequest &post = api.requests().last();
    EXPECT_EQ(post.target, "/sync/watched");
    EXPECT_EQ(post.header("Content-Type"), "application/json");
    EXPECT_EQ(post.body, R"({"movies":[]})");

    // The frame sends GET and POST only.
    const auto refused = failureAs<ArgumentError>(client()._send("PUT", QStringLiteral("/user")));
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->message(), QStringLiteral("Unsupported HTTP method: PUT"));
    // Still the GET and the POST from above, so the refused method never reached the server.
    EXPECT_EQ(api.requests().size(), 2);
}

TEST_F(MdblistClientTest, ADueTokenIsRefreshedOnceForCallsStartedTogetherAndBothUseTheNewToken)
{
    // The token has 100 seconds left, which is close enough to its expiry to be refreshed before
    // the call goes out.
    MdblistClient &bound = client(session(100));
    // Both calls start before either is awaited, so the second meets a refresh already in progress
    // and has to wait for its result instead of sending refresh-1 again.
    auto first = startCall(bound.getUser());
    auto second = startCall(bound.getUser());
    ASSERT_TRUE(spinUntil([&] { return first->done && second->done; }));
    ASSERT_FALSE(first->error);
    ASSERT_FALSE(second->error);

    const QList<RecordedRequest> refreshes = api.requestsTo(QStringLiteral("/oauth/token/"));
    ASSERT_EQ(refreshes.size(), 1);
    EXPECT_EQ(refreshes[0].header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(refreshes[0].body, "grant_type=refresh_token&refresh_token=refresh-1&client_id=mdblist-test-client");
    // The refresh identifies itself by the form body alone, so the old bearer token must not go
    // with it.
    EXPECT_TRUE(refreshes[0].header("Authorization").isNull());

    const QList<RecordedRequest> calls = api.requestsTo(QStringLiteral("/user"));
    ASSERT_EQ(calls.size(), 2);
    for (const RecordedRequest &call : calls)
        EXPECT_EQ(call.header("Authorization"), "Bearer new-access");

    // One refresh reports one new session, however many calls were waiting for it.
    ASSERT_EQ(updates.size(), 1);
    EXPECT_EQ(updates[0].accessToken, QStringLiteral("new-access"));
    EXPECT_EQ(updates[0].refreshToken, QStringLiteral("new-refresh"));
    // The expiry is the current time in seconds plus the lifetime from the answer. The clock
    // stands still, so the sum can be compared exactly.
    EXPECT_EQ(updates[0].expiresAt, kNowS + FakeMdblistApi::kExpiresIn);
    EXPECT_EQ(updates[0].username, QStringLiteral("mdb-user"));
    EXPECT_EQ(bound.session(), updates[0]);
    EXPECT_EQ(invalidations, 0);
}

TEST_F(MdblistClientTest, A401RefreshesAndSendsOnceMoreAndASecond401IsAnApiFailure)
{
    MdblistClient &bound = client();
    // This answer serves one request only; the resend gets the fake's usual account again.
    api.answerNext("GET", QStringLiteral("/user"), ScriptedResponse::withStatus(401));
    ASSERT_TRUE(runTask(bound.getUser()));
    QList<RecordedRequest> calls = api.requestsTo(QStringLiteral("/user"));
    ASSERT_EQ(calls.size(), 2);
    EXPECT_EQ(calls[0].header("Authorization"), "Bearer access-1");
    EXPECT_EQ(calls[1].header("Authorization"), "Bearer new-access");
    EXPECT_EQ(updates.size(), 1);

    api.answer("GET", QStringLiteral("/user"), ScriptedResponse::withStatus(401));
    const auto refused = failureAs<TrackerApiException>(bound.getUser());
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->toString(), QStringLiteral("TrackerApiException(mdblist, HTTP 401)"));
    // The count goes on from above: two requests from the first call and two from this one.
    EXPECT_EQ(api.requestsTo(QStringLiteral("/user")).size(), 4); // one resend, no more
    // Each of the two calls caused one refresh. The second 401 came after a successful refresh, so
    // it is reported as an API failure and the session is not invalidated.
    EXPECT_EQ(api.requestsTo(QStringLiteral("/oauth/token/")).size(), 2);
    EXPECT_EQ(invalidations, 0);
}

TEST_F(MdblistClientTest, RefreshFailuresOnThe401Path)
{
    struct Case
    {
        const char *name;
        std::optional<QString> refreshToken;
        int refreshStatus;
        bool permanent;
        QString message;
        int tokenRequests;
    };
    // A 400, 401 or 403 from the token endpoint means the refresh token is refused, so the failure
    // is permanent; a 503 may pass and is not. Without a usable refresh token the failure is
    // permanent too, but no token request is sent.
    const Case cases[] = {
            {"service unavailable", QStringLiteral("refresh-1"), 503, false, QStringLiteral("Refresh failed: HTTP 503"),
             1},
            {"refused 400", QStringLiteral("refresh-1"), 400, true, QStringLiteral("Refresh failed: HTTP 400"), 1},
            {"refused 401", QStringLiteral("refresh-1"), 401, true, QStringLiteral("Refresh failed: HTTP 401"), 1},
            {"refused 403", QStringLiteral("refresh-1"), 403, true, QStringLiteral("Refresh failed: HTTP 403"), 1},
            {"no refresh token", std::nullopt, 200, true, QStringLiteral("Missing refresh token"), 0},
            {"empty refresh token", QString(), 200, true, QStringLiteral("Missing refresh token"), 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Requests, logs, invalidations and updates are all reset, because the checks below count
        // from zero for each case.
        api.http().clearRequests();
        MemoryLogOutput::clearLogs();
        invalidations = 0;
        updates.clear();
        MdblistClient &bound = client(session(3600, c.refreshToken));
        api.answerNext("GET", QStringLiteral("/user"), ScriptedResponse::withStatus(401));
        // In the two cases without a refresh token the 200 only fills the column: no token request
        // is expected, so no answer is scripted.
        if (c.refreshStatus != 200)
            api.answerNext("POST", QStringLiteral("/oauth/token/"), ScriptedResponse::withStatus(c.refreshStatus));

        const auto failure = failureAs<TrackerAuthException>(bound.getUser());
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->service(), TrackerService::mdblist);
        EXPECT_EQ(failure->message(), c.message);
        EXPECT_EQ(failure->permanent(), c.permanent);
        // Only a permanent failure gives up the session, and it says so exactly once.
        EXPECT_EQ(invalidations, c.permanent ? 1 : 0);
        EXPECT_TRUE(updates.isEmpty());
        EXPECT_EQ(bound.session().accessToken, QStringLiteral("access-1")); // the session stays
        EXPECT_EQ(api.requestsTo(QStringLiteral("/oauth/token/")).size(), c.tokenRequests);
        // The call is not sent again after a failed refresh, as it could only repeat the old
        // token.
        EXPECT_EQ(api.requestsTo(QStringLiteral("/user")).size(), 1);
        EXPECT_TRUE(loggedContaining(LogLevel::warning, QStringLiteral("MDBList: refresh failed")));
        // The warning names a status only where the token endpoint was asked; the other cases have
        // none to report.
        if (c.tokenRequests) {
            EXPECT_TRUE(logged(LogLevel::warning,
                               QStringLiteral("MDBList: refresh failed (HTTP %1)").arg(c.refreshStatus)));
        }
    }
}

TEST_F(MdblistClientTest, ARefreshAnswerThatIsNoTokenAnswerFailsTheCallAndKeepsTheSession)
{
    MdblistClient &bound = client();
    // The first answer is no JSON at all; the second holds both tokens but no lifetime. Both
    // arrive with a success status, so only their content can fail.
    for (const QByteArray &answer : {QByteArray("<html>"), QByteArray(R"({"access_token":"a","refresh_token":"r"})")}) {
        api.answerNext("GET", QStringLiteral("/user"), ScriptedResponse::withStatus(401));
        api.answerNext("POST", QStringLiteral("/oauth/token/"), ScriptedResponse::json(answer));
        const std::exception_ptr failure = failureOf(bound.getUser());
        EXPECT_TRUE(failure);
        // visitError() returns false when the type does not match. The failure must not be an auth
        // failure, which fits the session being kept and no invalidation being reported.
        EXPECT_FALSE(visitError<TrackerAuthException>(failure, [](const TrackerAuthException &) {}));
    }
    EXPECT_EQ(bound.session().accessToken, QStringLiteral("access-1"));
    EXPECT_TRUE(updates.isEmpty());
    EXPECT_EQ(invalidations, 0);
}

TEST_F(MdblistClientTest, AFailedEarlyRefreshLetsTheCallGoOutWithTheOldToken)
{
    MdblistClient &bound = client(session(100));
    // Only the early refresh fails. The old token still has 100 seconds, so the call can succeed
    // with it, whereas a failed refresh after a 401 ends the call.
    api.answerNext("POST", QStringLiteral("/oauth/token/"), ScriptedResponse::withStatus(503));
    ASSERT_TRUE(runTask(bound.getUser()));
    const QList<RecordedRequest> calls = api.requestsTo(QStringLiteral("/user"));
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls[0].header("Authorization"), "Bearer access-1");
    EXPECT_EQ(invalidations, 0);

    // Refused for good, the session is given up, and the call still goes out.
    api.answerNext("POST", QStringLiteral("/oauth/token/"), ScriptedResponse::withStatus(400));
    // The session still holds the old token, so this call tries the early refresh again and meets
    // the 400.
    ASSERT_TRUE(runTask(bound.getUser()));
    // The one invalidation comes from the 400; the 503 before it added none.
    EXPECT_EQ(invalidations, 1);
    EXPECT_EQ(api.requestsTo(QStringLiteral("/user")).size(), 2);
}

TEST_F(MdblistClientTest, StatusesOutsideTheSuccessSetFailTyped)
{
    struct Case
    {
        const char *name;
        ScriptedResponse answer;
        std::optional<qint64> retryAfter; // a rate limit
        int apiStatus; // otherwise
    };
    // An apiStatus of 0 marks a rate limit. Retry-After is read as a number of seconds only, so
    // the date form gives no value, just like an absent header. 202 is listed because the frame
    // refuses it although it is a 2xx status.
    const Case cases[] = {
            {"429 with seconds", ScriptedResponse::withStatus(429).header("Retry-After", "30"), 30, 0},
            {"429 with a date",
             ScriptedResponse::withStatus(429).header("Retry-After", "Wed, 21 Oct 2026 07:28:00 GMT"), std::nullopt, 0},
            {"429 without the header", ScriptedResponse::withStatus(429), std::nullopt, 0},
            {"409", ScriptedResponse::json("{}", 409), std::nullopt, 409},
            {"202", ScriptedResponse::json("{}", 202), std::nullopt, 202},
            {"500", ScriptedResponse::text("oops", 500), std::nullopt, 500},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        api.answerNext("POST", QStringLiteral("/scrobble/start"), c.answer);
        // The action becomes the last part of the path, so "start" reaches the address scripted
        // above.
        const std::exception_ptr failure = failureOf(client().scrobble(QStringLiteral("start"), Json::object()));
        if (c.apiStatus == 0) {
            std::optional<TrackerRateLimitException> limited;
            visitError<TrackerRateLimitException>(failure, [&](const TrackerRateLimitException &e) { limited = e; });
            ASSERT_TRUE(limited);
            EXPECT_EQ(limited->service(), TrackerService::mdblist);
            // Compares optionals, so a 429 without usable seconds must give nullopt and not 0.
            EXPECT_EQ(limited->retryAfter(), c.retryAfter);
        } else {
            std::optional<TrackerApiException> refused;
            visitError<TrackerApiException>(failure, [&](const TrackerApiException &e) { refused = e; });
            ASSERT_TRUE(refused);
            EXPECT_EQ(refused->statusCode(), c.apiStatus);
        }
    }

    // 204 without a body, and 200 with one that is not JSON, give no value.
    api.answerNext("GET", QStringLiteral("/user"), ScriptedResponse::withStatus(204));
    EXPECT_FALSE(runTask(client()._request("GET", QStringLiteral("/user"))));
    api.answerNext("GET", QStringLiteral("/user"), ScriptedResponse::text("{not json"));
    // A success status with an unreadable body is no failure of the frame; the caller gets an
    // empty optional, the same as for the 204.
    EXPECT_FALSE(runTask(client()._request("GET", QStringLiteral("/user"))));
}

TEST_F(MdblistClientTest, RatingsAreTheListOfTheAskedKind)
{
    // Covers three ways to have no ratings: "shows" is not a list, "episodes" is absent, and
    // further down the whole answer is a list where an object is expected. Each reads as an empty
    // list, without a failure.
    api.setRatings(Json{{"movies", Json::array({Json{{"rating", 7}}})}, {"shows", "not a list"}});
    EXPECT_EQ(runTask(client().getRatings(QStringLiteral("movies"))).size(), 1);
    EXPECT_TRUE(runTask(client().getRatings(QStringLiteral("shows"))).isEmpty());
    EXPECT_TRUE(runTask(client().getRatings(QStringLiteral("episodes"))).isEmpty());
    api.setRatings(Json::array());
    EXPECT_TRUE(runTask(client().getRatings(QStringLiteral("movies"))).isEmpty());
}

TEST_F(MdblistClientTest, RevokeSendsTheTokenWithoutBearerAndNeverFails)
{
    runTask(client().revoke());
    QList<RecordedRequest> revokes = api.requestsTo(QStringLiteral("/oauth/revoke_token/"));
    ASSERT_EQ(revokes.size(), 1);
    EXPECT_EQ(revokes[0].method, "POST");
    // The token to revoke travels in the form body, so the request needs no Authorization header.
    EXPECT_EQ(revokes[0].body, "token=access-1&client_id=mdblist-test-client");
    EXPECT_EQ(revokes[0].header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(revokes[0].header("User-Agent"), "ombrix/2");
    EXPECT_TRUE(revokes[0].header("Authorization").isNull());

    // Whatever the answer, and without one, revoking ends normally.
    api.answer("POST", QStringLiteral("/oauth/revoke_token/"), ScriptedResponse::withStatus(500));
    EXPECT_FALSE(failureOf(client().revoke()));
    // Here no answer arrives at all. The failure is caught inside revoke() and leaves only a debug
    // entry, so a caller can sign out without handling errors.
    api.answer("POST", QStringLiteral("/oauth/revoke_token/"), ScriptedResponse::closeConnection());
    EXPECT_FALSE(failureOf(client().revoke()));
    EXPECT_TRUE(logged(LogLevel::debug, QStringLiteral("MDBList: revoke failed (non-fatal)")));
}

TEST_F(MdblistClientTest, ACallMadeBeforeDisposeStillEnds)
{
    MdblistClient &bound = client();
    // The answer is held back for 1000 ms of the manual clock, so it cannot arrive before the test
    // moves the time.
    api.answerNext("GET", QStringLiteral("/user"), ScriptedResponse::json(R"({"username":"late"})").after(1000));
    auto call = startCall(bound.getUser());
    // Waits until the server has seen the request; otherwise dispose() could run before the call
    // is really in flight.
    ASSERT_TRUE(spinUntil([&] { return !api.requestsTo(QStringLiteral("/user")).isEmpty(); }));
    bound.dispose();
    // Releases the delayed answer only after the client has been disposed.
    clock.advance(1000);
    // Requires only that the call ends; whether it ends with the account or with a failure is left
    // open. A call that never ended would leave its caller waiting.
    ASSERT_TRUE(spinUntil([&] { return call->done; }));
}

} // namespace
} // namespace zorvan::test
