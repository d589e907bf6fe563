// MyAnimeList's client against a loopback fake of its API and token host: the
// request frame (token, refresh before and after a 401, failures), the
// refresh itself, and the exact queries of the catalog reads.

#include "app/trackers/core/tracker_errors.h"
#include "app/trackers/services/mal/mal_client.h"
#include "app/utils/clock.h"
#include "app/utils/logging/app_logger.h"
#include "tests/app/trackers/services/http/started_call.h"
#include "tests/support/coro.h"
#include "tests/support/event_loop.h"
#include "tests/support/fake_mal_api.h"
#include "tests/support/memory_log.h"

#include <gtest/gtest.h>

// A namespace of its own: the test sources are compiled in unity batches.
namespace zorvan::test::mal_client_tests {

// The manual clock counts milliseconds, while a session's expiry and creation times are seconds;
// kNow is the same instant in the session's unit.
constexpr qint64 kNowMs = 1'700'000'000'000;
constexpr qint64 kNow = kNowMs / 1000;

// The default refresh token and the user name are recognisable texts, so a test can tell what a
// refresh replaced from what it had to keep.
TrackerSession malSession(std::optional<qint64> expiresAt,
                          std::optional<QString> refreshToken = QStringLiteral("old-refresh"))
{
    TrackerSession session;
    session.service = TrackerService::mal;
    session.accessToken = QStringLiteral("old-access");
    session.refreshToken = std::move(refreshToken);
    session.expiresAt = expiresAt;
    session.username = QStringLiteral("kept-name");
    session.createdAt = kNow - 1000;
    return session;
}

// Runs the task to its failure and copies the exception out, because the visitor sees it just by
// reference. The result stays nullopt when the failure is not an E, so ASSERT_TRUE on it checks
// the type as well.
template <typename E, typename T>
std::optional<E> failureAs(QCoro::Task<T> &&task)
{
    const std::exception_ptr error = failureOf(std::move(task));
    std::optional<E> found;
    visitError<E>(error, [&](const E &e) { found = e; });
    return found;
}

class MalClientTest : public ::testing::Test
{
protected:
    // The log memory is static and outlives a test, so lines from an earlier test could otherwise
    // satisfy a later check.
    MalClientTest() { MemoryLogOutput::clearLogs(); }
    ~MalClientTest() override
    {
        // A test that never asked for a client has nothing to dispose.
        if (m_client)
            m_client->dispose();
    }

    // Makes a new client on each call and lets go of the one before, so a reference from an
    // earlier call must not be used after the next. The default session has an hour left, well
    // outside the refresh window, so no token request appears unless a test asks for one.
    MalClient &client(TrackerSession session = malSession(kNow + 3600))
    {
        m_client = std::make_shared<MalClient>(
                std::move(session), api.deployment(), api.clients(), [this] { ++invalidated; },
                [this](const TrackerSession &updated) { sessions.append(updated); });
        return *m_client;
    }

    // The order of the members matters: scoped refers to clock and must be destroyed before it,
    // and m_client, declared last, goes before the fake, the counter and the list that its
    // callbacks write to.
    ManualClock clock{kNowMs};
    ScopedClock scoped{clock};
    FakeMalApi api;
    // Counts how often the client declared its session invalid; sessions collects the updated ones
    // it handed out, in order.
    int invalidated = 0;
    QList<TrackerSession> sessions;

private:
    std::shared_ptr<MalClient> m_client;
};

TEST_F(MalClientTest, ACallCarriesTheBearerTokenAndReadsTheAnswer)
{
    const std::optional<JsonValue> user = runTask(client().getMyUser());
    ASSERT_TRUE(user.has_value());
    EXPECT_EQ(user->member("name").text(), QString::fromLatin1(FakeMalApi::kUsername));

    ASSERT_EQ(api.requests().size(), 1);
    const RecordedRequest &request = api.requests().front();
    EXPECT_EQ(request.target, "/v2/users/@me");
    EXPECT_EQ(request.header("Authorization"), "Bearer old-access");
    EXPECT_EQ(request.header("Accept"), "application/json");
    EXPECT_TRUE(request.body.isEmpty());
    // With an hour left on the token, the call goes straight to the API.
    EXPECT_TRUE(api.tokenRequests().isEmpty());
}

TEST_F(MalClientTest, ATokenDueWithinFiveMinutesIsRefreshedOnceForTwoCalls)
{
    MalClient &mal = client(malSession(kNow + 100));
    // Both calls are started before either is awaited, so the second arrives while the first one's
    // refresh is still open and has to join it. The token has 100 seconds left, less than the 300
    // of the window.
    const auto first = startCall(mal.getMyUser());
    const auto second = startCall(mal.getMyUser());
    ASSERT_TRUE(spinUntil([&] { return first->done && second->done; }));
    ASSERT_FALSE(first->error);
    ASSERT_FALSE(second->error);

    ASSERT_EQ(api.tokenRequests().size(), 1);
    const RecordedRequest token = api.tokenRequests().front();
    EXPECT_EQ(token.header("Content-Type"), "application/x-www-form-urlencoded");
    // The whole body is compared, so the order of the form fields is fixed too.
    EXPECT_EQ(token.body,
              QByteArray("client_id=") + FakeMalApi::kClientId + "&grant_type=refresh_token&refresh_token=old-refresh");
    const QList<RecordedRequest> calls = api.apiRequests();
    ASSERT_EQ(calls.size(), 2);
    for (const RecordedRequest &call : calls)
        EXPECT_EQ(call.header("Authorization"), QByteArray("Bearer ") + FakeMalApi::kNewAccessToken);

    // One refresh means one notice to the owner, even with two calls waiting on it.
    ASSERT_EQ(sessions.size(), 1);
    EXPECT_EQ(sessions.front().accessToken, QString::fromLatin1(FakeMalApi::kNewAccessToken));
    EXPECT_EQ(sessions.front().refreshToken, QString::fromLatin1(FakeMalApi::kNewRefreshToken));
    // The answer gives a lifetime in seconds, which is added to the current time. The manual clock
    // stands still, so the sum can be compared exactly.
    EXPECT_EQ(sessions.front().expiresAt, kNow + FakeMalApi::kExpiresIn);
    // The token answer replaces the tokens and the expiry; the rest of the session must survive.
    EXPECT_EQ(sessions.front().username, QStringLiteral("kept-name"));
    EXPECT_EQ(mal.session(), sessions.front());
}

TEST_F(MalClientTest, AFailedEarlyRefreshLeavesTheCallToTheOldToken)
{
    // The token still has ten seconds to live, so a failed early refresh is no reason to fail the
    // call: it goes out with the old token. A 503 says nothing final about the account, hence no
    // invalidation.
    api.tokenNext(ScriptedResponse::withStatus(503));
    MalClient &mal = client(malSession(kNow + 10));
    EXPECT_TRUE(runTask(mal.getMyUser()).has_value());
    ASSERT_EQ(api.apiRequests().size(), 1);
    EXPECT_EQ(api.apiRequests().front().header("Authorization"), "Bearer old-access");
    EXPECT_EQ(invalidated, 0);
    // Two lines are expected: one from the refresh with its status, one from the caller that goes
    // on without it.
    EXPECT_TRUE(logged(LogLevel::warning, QStringLiteral("MAL: refresh failed (HTTP 503)")));
    EXPECT_TRUE(logged(LogLevel::warning, QStringLiteral("MAL: refresh failed")));
}

TEST_F(MalClientTest, AnEarlyRefreshThatTimesOutLeavesTheCallToTheOldToken)
{
    api.tokenNext(ScriptedResponse::hang());
    MalClient &mal = client(malSession(kNow + 10));
    const auto call = startCall(mal.getMyUser());
    // The clock may be moved only once the token request has reached the fake; until then it is
    // not certain that there is a refresh to time out. Draining the events afterwards shows that
    // the call really waits for it.
    ASSERT_TRUE(spinUntil([&] { return api.tokenRequests().size() == 1; }));
    drainEvents();
    EXPECT_FALSE(call->done);

    // Moves the manual clock by exactly the timeout, so the test does not wait in real time.
    clock.advance(MalAuthService::kRefreshTimeoutMs);
    ASSERT_TRUE(spinUntil([&] { return call->done; }));
    EXPECT_FALSE(call->error);
    ASSERT_EQ(api.apiRequests().size(), 1);
    EXPECT_EQ(api.apiRequests().front().header("Authorization"), "Bearer old-access");
    EXPECT_EQ(invalidated, 0);
    // The timeout is told apart by the entry's error text, since its message is the same as for
    // any failed refresh; that is why the entries are searched by hand here.
    bool timedOut = false;
    for (const LogEntry &entry : MemoryLogOutput::getLogs())
        timedOut |= entry.message == QStringLiteral("MAL: refresh failed")
                && entry.error.value_or(QString()).contains(QStringLiteral("MAL token refresh timed out"));
    EXPECT_TRUE(timedOut);
}

TEST_F(MalClientTest, A401IsRefreshedAndSentOnceMore)
{
    api.answerNext("GET", QStringLiteral("/users/@me"), ScriptedResponse::withStatus(401));
    EXPECT_TRUE(runTask(client().getMyUser()).has_value());
    const QList<RecordedRequest> calls = api.apiRequests();
    // The scripted 401 serves a single request, so the second send meets the fake's normal answer.
    ASSERT_EQ(calls.size(), 2);
    EXPECT_EQ(calls[0].header("Authorization"), "Bearer old-access");
    EXPECT_EQ(calls[1].header("Authorization"), QByteArray("Bearer ") + FakeMalApi::kNewAccessToken);
    EXPECT_EQ(api.tokenRequests().size(), 1);

    // A second 401 after the refresh is the call's failure; no third send.
    api.answerNext("GET", QStringLiteral("/users/@me"), ScriptedResponse::withStatus(401));
    // Two scripted answers, one for the first send and one for the repeat.
    api.answerNext("GET", QStringLiteral("/users/@me"), ScriptedResponse::withStatus(401));
    const auto failure = failureAs<TrackerApiException>(client().getMyUser());
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->statusCode(), 401);
    // The fake's record runs on from the first half: two sends there and two here.
    EXPECT_EQ(api.apiRequests().size(), 4);
}

TEST_F(MalClientTest, A401WithAFailingRefreshIsAnApiFailureOf401)
{
    // How a status of the token host is judged: 400, 401 and 403 mean the refresh token is no
    // longer accepted, so the session is invalidated; 500 and 503 are passing troubles and leave
    // it alone. In both cases the caller sees the API's 401, not the token host's status.
    struct Case
    {
        int tokenStatus;
        bool invalidates;
    };
    const Case cases[] = {{400, true}, {401, true}, {403, true}, {500, false}, {503, false}};
    for (const Case &c : cases) {
        // The counter belongs to the fixture, so each case starts it at zero.
        invalidated = 0;
        api.answerNext("GET", QStringLiteral("/users/@me"), ScriptedResponse::withStatus(401));
        api.tokenNext(ScriptedResponse::withStatus(c.tokenStatus));
        const auto failure = failureAs<TrackerApiException>(client().getMyUser());
        ASSERT_TRUE(failure) << c.tokenStatus;
        EXPECT_EQ(failure->toString(), QStringLiteral("TrackerApiException(mal, HTTP 401)")) << c.tokenStatus;
        EXPECT_EQ(invalidated, c.invalidates ? 1 : 0) << c.tokenStatus;
        // The log is not cleared between cases; the status in the message ties the line to its
        // case.
        EXPECT_TRUE(logged(LogLevel::warning, QStringLiteral("MAL: refresh failed (HTTP %1)").arg(c.tokenStatus)));
    }

    // No refresh token: the permanent failure comes before any token request.
    api.http().clearRequests();
    // The record was cleared above, so the empty token list at the end speaks for this call alone.
    invalidated = 0;
    api.answerNext("GET", QStringLiteral("/users/@me"), ScriptedResponse::withStatus(401));
    const auto missing = failureAs<TrackerApiException>(client(malSession(std::nullopt, std::nullopt)).getMyUser());
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->statusCode(), 401);
    EXPECT_EQ(invalidated, 1);
    EXPECT_TRUE(api.tokenRequests().isEmpty());
}

TEST_F(MalClientTest, StatusesOutside2xxAreApiFailuresAndEmptyBodiesReadAsNone)
{
    // These statuses are not answered with a refresh or a repeat: the first answer is the result,
    // and its status reaches the caller.
    for (const int status : {404, 429, 500}) {
        api.answerNext("GET", QStringLiteral("/users/@me"), ScriptedResponse::withStatus(status));
        const auto failure = failureAs<TrackerApiException>(client().getMyUser());
        ASSERT_TRUE(failure) << status;
        EXPECT_EQ(failure->statusCode(), status);
    }
    // Three answers that succeed but carry no object: no body, a body that is not JSON, and a JSON
    // list. Each reads as nullopt, not as an exception, so callers must expect a missing value.
    api.answerNext("GET", QStringLiteral("/users/@me"), ScriptedResponse::withStatus(204));
    EXPECT_FALSE(runTask(client().getMyUser()).has_value());
    api.answerNext("GET", QStringLiteral("/users/@me"), ScriptedResponse::text("not json"));
    EXPECT_FALSE(runTask(client().getMyUser()).has_value());
    api.answerNext("GET", QStringLiteral("/users/@me"), ScriptedResponse::json("[1]"));
    EXPECT_FALSE(runTask(client().getMyUser()).has_value());
}

TEST_F(MalClientTest, ListCallsSendTheirQueriesFormEncoded)
{
    MalClient &mal = client();
    // Form encoding escapes the commas of the field list; the detail and character calls below
    // keep them as they are.
    const QByteArray fields = MalConstants::listFields().toLatin1().replace(",", "%2C");
    runTask(mal.searchAnime(QStringLiteral("Cowboy Bebop")));
    // Pages count from 1: page 3 of 25 starts at (3 - 1) * 25 = 50. The first page leaves the
    // offset out altogether, as the next call shows.
    runTask(mal.getSuggestedAnime(25, 3));
    runTask(mal.getSuggestedAnime(25, 1));
    runTask(mal.getAnimeRanking(MalRankingType::bypopularity, 10, 2));
    runTask(mal.getPlanToWatch(100, 1));
    runTask(mal.searchAnime(QStringLiteral("K-On! (ä)~")));

    const QList<RecordedRequest> calls = api.apiRequests();
    ASSERT_EQ(calls.size(), 6);
    // The written-out start checks the encoding without the help of listFields; the comparison
    // after it covers the whole target.
    EXPECT_TRUE(calls[0].target.startsWith("/v2/anime?q=Cowboy+Bebop&limit=30&fields=id%2Ctitle%2C"))
            << calls[0].target.data();
    EXPECT_EQ(calls[0].target, "/v2/anime?q=Cowboy+Bebop&limit=30&fields=" + fields);
    EXPECT_EQ(calls[1].target, "/v2/anime/suggestions?limit=25&offset=50&fields=" + fields);
    EXPECT_EQ(calls[2].target, "/v2/anime/suggestions?limit=25&fields=" + fields);
    EXPECT_EQ(calls[3].target, "/v2/anime/ranking?ranking_type=bypopularity&limit=10&offset=10&fields=" + fields);
    EXPECT_EQ(calls[4].target,
              "/v2/users/@me/animelist?status=plan_to_watch&sort=list_updated_at&nsfw=true&limit=100&fields=" + fields);
    // A space becomes a plus, the marks and brackets are percent-encoded, the umlaut becomes its
    // two UTF-8 bytes, and the hyphen and tilde stay.
    EXPECT_TRUE(calls[5].target.startsWith("/v2/anime?q=K-On%21+%28%C3%A4%29~&limit=30&")) << calls[5].target.data();
}

TEST_F(MalClientTest, DetailAndCharacterQueriesAreSentLiterally)
{
    MalClient &mal = client();
    // The blank background checks that a text with nothing but spaces is read as missing.
    api.setAnime(1, Json{{"id", 1}, {"title", "Cowboy Bebop"}, {"background", "  "}});
    const std::optional<MalAnimeDetail> detail = runTask(mal.getAnimeDetail(1));
    ASSERT_TRUE(detail.has_value());
    EXPECT_EQ(detail->anime.title, QStringLiteral("Cowboy Bebop"));
    EXPECT_FALSE(detail->background.has_value());
    runTask(mal.getAnimeCharacters(1));

    const QList<RecordedRequest> calls = api.apiRequests();
    ASSERT_EQ(calls.size(), 2);
    const QByteArray list = MalConstants::listFields().toLatin1();
    // The same field list goes out three times, twice nested in braces. Here just the braces are
    // escaped and the commas stay literal, so this query must not be sent through the form encoder
    // of the list calls.
    EXPECT_EQ(calls[0].target,
              "/v2/anime/1?fields=" + list + ",recommendations%7B" + list + "%7D,related_anime%7B" + list
                      + "%7D,statistics,background");
    EXPECT_EQ(calls[1].target, "/v2/anime/1/characters?limit=20&fields=role,main_picture,first_name,last_name");

    // A list in place of the record gives nullopt, not an error.
    api.answer("GET", QStringLiteral("/anime/2"), ScriptedResponse::json("[]"));
    EXPECT_FALSE(runTask(mal.getAnimeDetail(2)).has_value());
}

TEST_F(MalClientTest, ListStatusWritesAreFormPutsAndDeletes)
{
    MalClient &mal = client();
    runTask(mal.updateMyListStatus(5,
                                   {{QStringLiteral("status"), QStringLiteral("plan_to_watch")},
                                    {QStringLiteral("comments"), QStringLiteral("a b&c")}}));
    runTask(mal.deleteMyListStatus(5));
    const QList<RecordedRequest> calls = api.apiRequests();
    ASSERT_EQ(calls.size(), 2);
    EXPECT_EQ(calls[0].method, "PUT");
    EXPECT_EQ(calls[0].target, "/v2/anime/5/my_list_status");
    EXPECT_EQ(calls[0].header("Content-Type"), "application/x-www-form-urlencoded");
    // The ampersand inside the comment has to be escaped, or it would start a new field. The
    // fields keep the order in which they were passed.
    EXPECT_EQ(calls[0].body, "status=plan_to_watch&comments=a+b%26c");
    EXPECT_EQ(calls[1].method, "DELETE");
    EXPECT_EQ(calls[1].target, "/v2/anime/5/my_list_status");

    // The delete of an entry MyAnimeList does not have is reported as such.
    api.answerNext("DELETE", QStringLiteral("/anime/6/my_list_status"), ScriptedResponse::withStatus(404));
    // The client passes the 404 on; it is the tracker's removal that treats a missing entry as
    // done.
    const auto failure = failureAs<TrackerApiException>(mal.deleteMyListStatus(6));
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->statusCode(), 404);
}

TEST_F(MalClientTest, SnapshotAndScoreReads)
{
    MalClient &mal = client();
    // The flag and the rewatch count are given as texts on purpose: both must still be read, as
    // true and 2.
    api.setAnime(7,
                 Json{{"num_episodes", 12},
                      {"my_list_status",
                       {{"status", "watching"}, {"is_rewatching", "1"}, {"num_times_rewatched", "2"}, {"score", 8}}}});
    const std::optional<AnimeListSnapshot> snapshot = runTask(mal.getAnimeListSnapshot(7));
    ASSERT_TRUE(snapshot.has_value());
    EXPECT_EQ(snapshot->totalEpisodes, 12);
    EXPECT_TRUE(snapshot->isRewatching);
    EXPECT_FALSE(snapshot->isCompleted);
    EXPECT_EQ(snapshot->rewatchCount, 2);
    EXPECT_EQ(runTask(mal.getMyListScore(7)), 8);
    // The score read asks for less than the snapshot read. The tracker's tests tell the two apart
    // by num_episodes in the target.
    EXPECT_EQ(api.apiRequests()[0].target, "/v2/anime/7?fields=num_episodes,my_list_status");
    EXPECT_EQ(api.apiRequests()[1].target, "/v2/anime/7?fields=my_list_status");

    // Zero stands for unknown in both places: a total of 0 and a score of 0 leave the snapshot
    // equal to an empty one and the score nullopt.
    api.setAnime(8, Json{{"num_episodes", 0}, {"my_list_status", {{"score", 0}}}});
    EXPECT_EQ(runTask(mal.getAnimeListSnapshot(8)), AnimeListSnapshot{});
    EXPECT_EQ(runTask(mal.getMyListScore(8)), std::nullopt);
    // Unknown to MyAnimeList: no score; another failure is the caller's.
    EXPECT_EQ(runTask(mal.getMyListScore(9)), std::nullopt);
    api.answerNext("GET", QStringLiteral("/anime/9"), ScriptedResponse::withStatus(500));
    EXPECT_TRUE(failureAs<TrackerApiException>(mal.getMyListScore(9)));
}

} // namespace zorvan::test::mal_client_tests
