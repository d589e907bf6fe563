// The Trakt account client's frame: the token refresh before a call and
// after a 401, its failures, the statuses a call accepts, the account lookup,
// the revocation, and the client secret kept out of everything but the token
// calls.

#include "tests/app/trackers/services/trakt/trakt_fixture.h"

namespace zorvan::test {
namespace {

using TraktClientTest = TraktFixture;

// Each test here makes a client on the fake API, queues single answers with enqueue and then
// checks the requests sent, the session updates, the invalidation count and the log. session(100)
// holds a token that is due for a refresh, session() one that is not. In this test both calls find
// the token due, yet one token request serves them and each read goes out after it with the new
// token.
TEST_F(TraktClientTest, TwoCallsOfADueTokenShareOneRefreshAndBothSendTheNewToken)
{
    const std::unique_ptr<TraktClient> client = makeClient(session(100));
    // Both calls are started before either is finished. Run one after the other, the second would
    // simply find a fresh token and say nothing about sharing.
    const auto first = startCall(client->getUserSettings());
    const auto second = startCall(client->getUserSettings());
    EXPECT_EQ(finish(first).username, QStringLiteral("alice"));
    EXPECT_EQ(finish(second).name, QStringLiteral("Alice A."));

    const QList<RecordedRequest> tokens = api.requestsTo(QStringLiteral("/oauth/token"));
    ASSERT_EQ(tokens.size(), 1);
    // Compared as bytes, so the order of the four keys is fixed too.
    EXPECT_EQ(tokens[0].body,
              QByteArray(R"({"refresh_token":"refresh-0","client_id":")") + FakeTraktApi::kClientId
                      + R"(","client_secret":")" + FakeTraktApi::kClientSecret + R"(","grant_type":"refresh_token"})");
    // The token call is authorized by its body; the old access token is not sent along, only the
    // API key header is.
    EXPECT_EQ(tokens[0].header("Authorization"), QByteArray());
    EXPECT_EQ(tokens[0].header("trakt-api-key"), FakeTraktApi::kClientId);
    const QList<RecordedRequest> reads = api.requestsTo(QStringLiteral("/users/settings"));
    ASSERT_EQ(reads.size(), 2);
    for (const RecordedRequest &read : reads) {
        EXPECT_EQ(read.header("Authorization"), "Bearer access-1");
        EXPECT_EQ(read.header("trakt-api-version"), "2");
        EXPECT_EQ(read.header("trakt-api-key"), FakeTraktApi::kClientId);
        EXPECT_EQ(read.header("Accept"), "application/json");
    }

    // One refresh gives one update, however many calls waited for it.
    ASSERT_EQ(updates.size(), 1u);
    EXPECT_EQ(updates[0].accessToken, QStringLiteral("access-1"));
    EXPECT_EQ(updates[0].refreshToken, QStringLiteral("refresh-1"));
    // The new expiry is counted from the test clock's time plus the lifetime granted by the fake.
    EXPECT_EQ(updates[0].expiresAt, kNow + FakeTraktApi::kExpiresIn);
    // The user name is carried over from the stored session, not taken from the "alice" that the
    // account lookup returns.
    EXPECT_EQ(updates[0].username, QStringLiteral("alice-stored"));
    EXPECT_EQ(client->session(), updates[0]);
    EXPECT_EQ(invalidations, 0);
    EXPECT_TRUE(logged(LogLevel::debug, QStringLiteral("Trakt: refreshing access token")));
}

TEST_F(TraktClientTest, ARefusedRefreshInvalidatesOnlyWhenTheRefusalIsForGood)
{
    // The status is the token call's answer; permanent says whether the session is lost with it.
    struct Case
    {
        int status;
        bool permanent;
        QString warning;
    };
    // A server error such as 500 or 503 may pass, so the session is kept. With 400, 401 or 403 the
    // grant itself is refused, and the invalidation callback runs.
    const Case cases[] = {
            {503, false, QStringLiteral("Trakt: refresh failed (503), will retry later")},
            {500, false, QStringLiteral("Trakt: refresh failed (500), will retry later")},
            {400, true, QStringLiteral("Trakt: refresh failed permanently (400), session invalidated")},
            {401, true, QStringLiteral("Trakt: refresh failed permanently (401), session invalidated")},
            {403, true, QStringLiteral("Trakt: refresh failed permanently (403), session invalidated")},
    };
    for (const Case &c : cases) {
        // The counter and the log belong to the fixture and the process, so both start afresh each
        // round; otherwise the 403 case would count three invalidations and old warnings could
        // match.
        invalidations = 0;
        MemoryLogOutput::clearLogs();
        // A new client for each case, because one that was refused for good sends no further
        // refresh.
        const std::unique_ptr<TraktClient> client = makeClient(session());
        api.http().enqueue("POST", QStringLiteral("/oauth/token"), ScriptedResponse::withStatus(c.status));
        const std::exception_ptr error = failureOf(client->refresh());
        const std::optional<TrackerAuthException> auth = errorAs<TrackerAuthException>(error);
        ASSERT_TRUE(auth) << c.status;
        EXPECT_EQ(auth->message(), QStringLiteral("Refresh failed: HTTP %1").arg(c.status));
        EXPECT_EQ(auth->statusCode(), c.status);
        EXPECT_EQ(auth->permanent(), c.permanent) << c.status;
        EXPECT_EQ(invalidations, c.permanent ? 1 : 0) << c.status;
        EXPECT_TRUE(logged(LogLevel::warning, c.warning)) << c.status;
        // The client only reports the loss. It leaves its own session as it was, even after a
        // permanent refusal.
        EXPECT_EQ(client->session(), session()) << c.status;
    }
    EXPECT_TRUE(updates.empty());
}

TEST_F(TraktClientTest, ASessionRefusedForGoodIsInvalidatedOnceAndNeverRefreshedAgain)
{
    // The due token's refresh is refused; the call goes on, meets a 401, and fails without a second token call.
    const std::unique_ptr<TraktClient> client = makeClient(session(100));
    api.http().enqueue("POST", QStringLiteral("/oauth/token"), ScriptedResponse::withStatus(400));
    api.http().enqueue("GET", QStringLiteral("/users/settings"), ScriptedResponse::withStatus(401));
    // The caller sees the refresh refusal with its 400, not the 401 of the read, since the 401
    // only leads back to the refusal already known.
    const std::optional<TrackerAuthException> refused =
            errorAs<TrackerAuthException>(failureOf(client->getUserSettings()));
    ASSERT_TRUE(refused);
    EXPECT_TRUE(refused->permanent());
    EXPECT_EQ(refused->message(), QStringLiteral("Refresh failed: HTTP 400"));
    // Asking for a refresh directly gives the same kind of error without a request: the token path
    // still counts one call and the callback has run once.
    EXPECT_TRUE(errorAs<TrackerAuthException>(failureOf(client->refresh())));
    EXPECT_EQ(api.requestsTo(QStringLiteral("/oauth/token")).size(), 1);
    EXPECT_EQ(invalidations, 1);
}

TEST_F(TraktClientTest, AnEarlyRefreshThatFailsLetsTheCallGoOnWithTheOldToken)
{
    const std::unique_ptr<TraktClient> client = makeClient(session(100));
    // The refresh was only a precaution, as the old token is still accepted. Its failure is logged
    // and the read goes out with access-0.
    api.http().enqueue("POST", QStringLiteral("/oauth/token"), ScriptedResponse::withStatus(503));
    EXPECT_EQ(runTask(client->getUserSettings()).username, QStringLiteral("alice"));
    EXPECT_EQ(api.requestsTo(QStringLiteral("/users/settings"))[0].header("Authorization"), "Bearer access-0");
    EXPECT_EQ(invalidations, 0);
    EXPECT_TRUE(logged(LogLevel::warning, QStringLiteral("Trakt: refresh failed (503), will retry later")));
}

TEST_F(TraktClientTest, A401RefreshesOnceAndSendsAgain)
{
    // The fake has moved on to newer tokens than the session holds; the session's refresh token still works.
    const std::unique_ptr<TraktClient> client = makeClient(session());
    // Only the first read gets the 401; the resend falls through to the fake's usual answer.
    api.http().enqueue("GET", QStringLiteral("/users/settings"), ScriptedResponse::withStatus(401));
    EXPECT_EQ(runTask(client->getUserSettings()).username, QStringLiteral("alice"));
    const QList<RecordedRequest> reads = api.requestsTo(QStringLiteral("/users/settings"));
    ASSERT_EQ(reads.size(), 2);
    EXPECT_EQ(reads[0].header("Authorization"), "Bearer access-0");
    EXPECT_EQ(reads[1].header("Authorization"), "Bearer access-1");
    EXPECT_EQ(updates.size(), 1u);

    // A resend that is refused again fails with the status; there is no third send.
    api.http().enqueue("GET", QStringLiteral("/users/settings"), ScriptedResponse::withStatus(401));
    // One refusal is for the first send and one for the resend.
    api.http().enqueue("GET", QStringLiteral("/users/settings"), ScriptedResponse::withStatus(401));
    const std::exception_ptr error = failureOf(client->getUserSettings());
    const std::optional<TrackerApiException> api401 = errorAs<TrackerApiException>(error);
    ASSERT_TRUE(api401);
    EXPECT_EQ(api401->toString(), QStringLiteral("TrackerApiException(trakt, HTTP 401)"));
    // Two sends from the first call and two from this one make four. The refresh in between was
    // granted again, hence two in all.
    EXPECT_EQ(api.requestsTo(QStringLiteral("/users/settings")).size(), 4);
    EXPECT_EQ(api.grantedRefreshes(), 2);

    // On the 401 path a failed refresh is the call's failure.
    api.http().enqueue("GET", QStringLiteral("/users/settings"), ScriptedResponse::withStatus(401));
    // This time the token call fails as well. Unlike the early refresh, there is no going on, as
    // the server has just refused the old token.
    api.http().enqueue("POST", QStringLiteral("/oauth/token"), ScriptedResponse::withStatus(503));
    const std::optional<TrackerAuthException> refused =
            errorAs<TrackerAuthException>(failureOf(client->getUserSettings()));
    ASSERT_TRUE(refused);
    // A 503 is temporary, so the call fails but the session is kept and no invalidation is
    // reported.
    EXPECT_FALSE(refused->permanent());
    EXPECT_EQ(invalidations, 0);
}

TEST_F(TraktClientTest, ASessionWithoutExpiryIsNeverRefreshedEarlyAndWithoutRefreshTokenIsDroppedOn401)
{
    // No expiry means there is no moment at which a refresh is due, so the first call goes
    // straight to the read.
    TrackerSession bare = session(std::nullopt);
    bare.refreshToken.reset();
    const std::unique_ptr<TraktClient> client = makeClient(bare);
    EXPECT_EQ(runTask(client->getUserSettings()).username, QStringLiteral("alice"));
    EXPECT_TRUE(api.requestsTo(QStringLiteral("/oauth/token")).isEmpty());

    // With nothing to refresh with, the 401 is final: the session is invalidated without a token
    // request, which could not succeed.
    api.http().enqueue("GET", QStringLiteral("/users/settings"), ScriptedResponse::withStatus(401));
    const std::optional<TrackerAuthException> missing =
            errorAs<TrackerAuthException>(failureOf(client->getUserSettings()));
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->message(), QStringLiteral("Missing refresh token"));
    EXPECT_TRUE(missing->permanent());
    EXPECT_EQ(invalidations, 1);
    EXPECT_TRUE(api.requestsTo(QStringLiteral("/oauth/token")).isEmpty());
}

TEST_F(TraktClientTest, TheStatusesACallAcceptsAndTheFailuresOfTheOthers)
{
    const std::unique_ptr<TraktClient> client = makeClient(session());
    const QString path = QStringLiteral("/checkin");
    // With apiStatus empty and rateLimited false, the call is expected to succeed.
    struct Case
    {
        const char *name;
        ScriptedResponse response;
        QList<int> allow;
        std::optional<int> apiStatus; // the TrackerApiException expected
        bool rateLimited;
        std::optional<qint64> retryAfter;
    };
    // The same 409 passes or fails by the list of allowed statuses alone. A 429 has an exception
    // of its own, and its wait is read only from a plain number of seconds: "30" gives 30, while a
    // date or a missing header leaves it absent.
    const Case cases[] = {
            {"409 allowed", ScriptedResponse::json(R"({"expires_at":"x"})", 409), {200, 201, 409}, {}, false, {}},
            {"409 not allowed", ScriptedResponse::withStatus(409), TraktClient::kDefaultAllowStatuses, 409, false, {}},
            {"429 retry-after 30",
             ScriptedResponse::withStatus(429).header("Retry-After", "30"),
             TraktClient::kDefaultAllowStatuses,
             {},
             true,
             30},
            {"429 without retry-after",
             ScriptedResponse::withStatus(429),
             TraktClient::kDefaultAllowStatuses,
             {},
             true,
             {}},
            {"429 with a date",
             ScriptedResponse::withStatus(429).header("retry-after", "Wed, 21 Oct 2026 07:28:00 GMT"),
             TraktClient::kDefaultAllowStatuses,
             {},
             true,
             {}},
            {"500", ScriptedResponse::withStatus(500), TraktClient::kDefaultAllowStatuses, 500, false, {}},
    };
    for (const Case &c : cases) {
        api.http().enqueue("POST", path, c.response);
        const std::exception_ptr error = failureOf(client->request("POST", path, Json::object(), c.allow));
        // Cases expected to succeed end here; the checks below need an error to look into.
        if (!c.apiStatus && !c.rateLimited) {
            EXPECT_FALSE(error) << c.name;
            continue;
        }
        if (c.rateLimited) {
            const std::optional<TrackerRateLimitException> limited = errorAs<TrackerRateLimitException>(error);
            ASSERT_TRUE(limited) << c.name;
            EXPECT_EQ(limited->retryAfter(), c.retryAfter) << c.name;
            // A rate limit must not also match the general API exception, or a handler for that
            // one would catch it first.
            EXPECT_FALSE(errorAs<TrackerApiException>(error)) << c.name;
        } else {
            const std::optional<TrackerApiException> failed = errorAs<TrackerApiException>(error);
            ASSERT_TRUE(failed) << c.name;
            EXPECT_EQ(failed->statusCode(), *c.apiStatus) << c.name;
            EXPECT_EQ(failed->service(), TrackerService::trakt) << c.name;
        }
    }

    // An accepted answer without a body, or with one that is not JSON, reads as null.
    api.http().enqueue("POST", path, ScriptedResponse::withStatus(204));
    // No status list is passed, so this also shows that 204 is among the defaults.
    EXPECT_TRUE(runTask(client->request("POST", path)).isNull());
    api.http().enqueue("POST", path, ScriptedResponse::text("<html>", 200));
    EXPECT_TRUE(runTask(client->request("POST", path)).isNull());
    // The frame sends no method outside its set.
    EXPECT_TRUE(errorAs<ArgumentError>(failureOf(client->request("PATCH", path))));
}

TEST_F(TraktClientTest, TheAccountLookupNeedsAUserObject)
{
    const std::unique_ptr<TraktClient> client = makeClient(session());
    // An answer without "user" is a FormatException that names the field, while a user name of the
    // wrong type is a TypeError. Only the display name may be missing, as the last answer shows.
    api.answer("GET", QStringLiteral("/users/settings"), ScriptedResponse::json(R"({"account":{}})"));
    const std::optional<FormatException> missing = errorAs<FormatException>(failureOf(client->getUserSettings()));
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->message(), QStringLiteral("Trakt /users/settings response missing \"user\" field"));

    api.answer("GET", QStringLiteral("/users/settings"), ScriptedResponse::json(R"({"user":{"username":7}})"));
    EXPECT_TRUE(errorAs<TypeError>(failureOf(client->getUserSettings())));

    api.answer("GET", QStringLiteral("/users/settings"), ScriptedResponse::json(R"({"user":{"username":"bob"}})"));
    const TraktUser user = runTask(client->getUserSettings());
    EXPECT_EQ(user.username, QStringLiteral("bob"));
    EXPECT_EQ(user.name, std::nullopt);
}

TEST_F(TraktClientTest, RevokeSendsTheTokenAndNeverFails)
{
    const std::unique_ptr<TraktClient> client = makeClient(session());
    api.http().enqueue("POST", QStringLiteral("/oauth/revoke"), ScriptedResponse::withStatus(500));
    // runTask would pass on an exception, so merely getting past this line shows that the 500 was
    // swallowed.
    runTask(client->revoke());
    const QList<RecordedRequest> revokes = api.requestsTo(QStringLiteral("/oauth/revoke"));
    ASSERT_EQ(revokes.size(), 1);
    // It is the access token that is revoked, and it travels in the body; no Authorization header
    // goes with it.
    EXPECT_EQ(revokes[0].body,
              QByteArray(R"({"token":"access-0","client_id":")") + FakeTraktApi::kClientId + R"(","client_secret":")"
                      + FakeTraktApi::kClientSecret + R"("})");
    EXPECT_EQ(revokes[0].header("Authorization"), QByteArray());

    // A server that never answers: the call returns once its 10 s are up.
    api.http().enqueue("POST", QStringLiteral("/oauth/revoke"), ScriptedResponse::hang());
    // The client is a parameter and not a capture: the lambda object is gone at the end of this
    // statement while its coroutine is still suspended, and a capture would be read from a
    // destroyed object.
    const auto hanging = startCall([](TraktClient &c) -> QCoro::Task<bool> {
        co_await c.revoke();
        co_return true;
    }(*client));
    // Wait for the request to be out before the clock moves. It is the second one, as the earlier
    // revocation is counted too.
    ASSERT_TRUE(spinUntil([&] { return api.requestsTo(QStringLiteral("/oauth/revoke")).size() == 2; }));
    // 9,999 ms is one short of the limit, and the single millisecond added below completes the 10
    // s.
    clock.advance(9'999);
    // The condition is always false, so this just runs the event loop for a while and gives a
    // timeout that came too early the chance to show.
    spinUntil([] { return false; }, 50);
    EXPECT_FALSE(hanging->done);
    clock.advance(1);
    EXPECT_TRUE(finish(hanging));
    EXPECT_TRUE(logged(LogLevel::debug, QStringLiteral("Trakt: revoke failed (non-fatal)")));
    client->dispose();
}

TEST_F(TraktClientTest, WithoutAClientSecretNoTokenCallIsSent)
{
    // Cleared before the client is made, so that the client is built from a deployment without a
    // secret.
    deployment.traktClientSecret.clear();
    const std::unique_ptr<TraktClient> client = makeClient(session(100));
    // The due refresh is not sent; the call goes on with the token it has.
    EXPECT_EQ(runTask(client->getUserSettings()).username, QStringLiteral("alice"));
    // A direct refresh reports the missing configuration to its caller, while the revocation below
    // ends quietly. Neither is taken as a refusal of the session, so nothing is invalidated.
    EXPECT_TRUE(errorAs<TrackerNotConfiguredException>(failureOf(client->refresh())));
    runTask(client->revoke());
    for (const RecordedRequest &request : api.requests())
        EXPECT_FALSE(request.path.startsWith(QStringLiteral("/oauth/"))) << request.path.toStdString();
    EXPECT_EQ(invalidations, 0);
}

TEST_F(TraktClientTest, TheClientSecretNeverReachesTheLogWithDebugLoggingOn)
{
    // The due token brings a granted refresh first; then follow a refused one and a revocation, so
    // each kind of call that carries the secret has run before the log is searched.
    const std::unique_ptr<TraktClient> client = makeClient(session(100));
    runTask(client->getUserSettings());
    api.http().enqueue("POST", QStringLiteral("/oauth/token"), ScriptedResponse::withStatus(503));
    EXPECT_TRUE(failureOf(client->refresh()));
    runTask(client->revoke());
    // Even a line that names it is written without it.
    appLogger().debug(QStringLiteral("token call body: ") + QString::fromLatin1(api.requests().first().body));
    // Without any entries the searches below would pass while proving nothing.
    ASSERT_FALSE(MemoryLogOutput::getLogs().isEmpty());
    EXPECT_FALSE(loggedContaining(QString::fromLatin1(FakeTraktApi::kClientSecret)));
    // The error text is a field apart from the message, so it is searched separately.
    for (const LogEntry &entry : MemoryLogOutput::getLogs())
        EXPECT_FALSE(entry.error.value_or(QString()).contains(QString::fromLatin1(FakeTraktApi::kClientSecret)));
}

} // namespace
} // namespace zorvan::test
