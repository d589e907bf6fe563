/*
 * Checks how SeerrClient carries requests over an expired session, against the scripted server of
 * the fixture. A test takes a session from the fake server, builds a client around it, scripts an
 * answer and runs a request. In several tests the sessions are expired in between, so the request
 * is refused and the client signs in again through the auth service. What the client reports comes
 * back through the callbacks of Owner, which counts invalidations and token requests and keeps the
 * updated sessions. Where timing matters, calls are started without blocking and released by
 * advancing a manual clock.
 */
#include "app/seerr/services/seerr_auth_service.h"
#include "app/seerr/services/seerr_client.h"
#include "app/seerr/services/seerr_errors.h"
#include "app/utils/async/shared_future.h"
#include "tests/app/seerr/services/seerr_test_fixture.h"

#include <gtest/gtest.h>

using namespace zorvan;
using namespace zorvan::test;

namespace {

// Completes without waiting for anything, for suppliers that know their answer at once.
QCoro::Task<std::optional<QString>> answerToken(std::optional<QString> token)
{
    co_return token;
}

// Suspends until the future is set. As a free coroutine it keeps its own copy of the future in its
// frame, so it does not depend on the closure of the lambda that started it.
QCoro::Task<std::optional<QString>> awaitToken(SharedFuture<std::optional<QString>> token)
{
    co_return co_await token;
}

// What a client told its owner.
struct Owner
{
    int invalidated = 0;
    QList<SeerrSession> updates;
    int tokenRequests = 0;
    // By default there is no Plex token to give, which the case "plex without token" relies on.
    std::function<QCoro::Task<std::optional<QString>>()> tokens = [] { return answerToken(std::nullopt); };

    // The callbacks hold a pointer to this Owner, so it must stay in place and outlive the client
    // built from them; the tests keep to this by declaring it before the client. The supplier
    // looks up tokens when it is called, so a test can replace it until then.
    SeerrClientCallbacks callbacks()
    {
        return {.onInvalidated = [this] { ++invalidated; },
                .onSessionUpdated = [this](const SeerrSession &session) { updates.append(session); },
                .plexTokenSupplier =
                        [this] {
                            ++tokenRequests;
                            return tokens();
                        }};
    }
};

class SeerrClientFrameTest : public SeerrFixture
{
protected:
    // Every client built here uses the same auth service, while the owner is chosen by the caller
    // so that the reports of two clients can be told apart.
    std::unique_ptr<SeerrClient> client(const SeerrSession &session, Owner &owner)
    {
        return std::make_unique<SeerrClient>(session, auth, owner.callbacks());
    }
    // Hands on the task of the client, so the client must live until that task has finished.
    QCoro::Task<std::optional<JsonValue>> getMovie(SeerrClient &client)
    {
        return client.request(QStringLiteral("GET"), QStringLiteral("/movie/603"));
    }

    SeerrAuthService auth{environment()};
    Owner owner;
};

TEST_F(SeerrClientFrameTest, AnswersTheBodyOrTheServersError)
{
    const auto seerr = client(api.session(), owner);
    api.answer("GET", QStringLiteral("/movie/603"), FakeSeerrApi::jsonAnswer(Json{{"id", 603}}));
    const std::optional<JsonValue> movie = runTask(getMovie(*seerr));
    ASSERT_TRUE(movie);
    EXPECT_EQ(movie->member("id").integer(), 603);
    EXPECT_EQ(FakeSeerrApi::cookieOf(api.requests().last()), seerr->session().cookie.toLatin1());

    // An empty body is no error: the call succeeds with an empty optional.
    api.answer("GET", QStringLiteral("/movie/603"), ScriptedResponse::text(""));
    EXPECT_FALSE(runTask(getMovie(*seerr)));

    // A 404 is passed on with its status and the message from the body. As the checks at the end
    // show, it neither starts a sign-in nor invalidates the session.
    api.answer("GET", QStringLiteral("/movie/603"), FakeSeerrApi::jsonAnswer(Json{{"message", "Not here"}}, 404));
    const auto missing = failsWith<SeerrApiException>(getMovie(*seerr));
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->statusCode(), 404);
    EXPECT_EQ(missing->message(), QStringLiteral("Not here"));

    api.answer("POST", QStringLiteral("/request"), FakeSeerrApi::jsonAnswer(Json::object(), 201));
    runTask(seerr->request(QStringLiteral("POST"), QStringLiteral("/request"), {}, Json{{"mediaId", 1}}));
    EXPECT_EQ(api.requests().last().body, QByteArray(R"({"mediaId":1})"));
    EXPECT_EQ(owner.invalidated, 0);
    EXPECT_TRUE(owner.updates.isEmpty());
    EXPECT_EQ(api.signInCount(), 0);
}

TEST_F(SeerrClientFrameTest, SignsInAgainOnceAndRepeatsTheRequest)
{
    const SeerrSession session = api.session();
    const auto seerr = client(session, owner);
    api.answer("GET", QStringLiteral("/movie/603"), FakeSeerrApi::jsonAnswer(Json{{"id", 603}}));
    // Expiring comes after the client has taken its session, so the first request goes out with a
    // cookie the server no longer accepts.
    api.expireSessions();

    EXPECT_TRUE(runTask(getMovie(*seerr)));
    const QList<RecordedRequest> gets = api.requestsTo(QStringLiteral("/movie/603"));
    // One refused request plus one repeat with the new cookie.
    ASSERT_EQ(gets.size(), 2);
    EXPECT_EQ(FakeSeerrApi::cookieOf(gets[0]), session.cookie.toLatin1());
    EXPECT_EQ(FakeSeerrApi::cookieOf(gets[1]), api.lastCookie());
    EXPECT_EQ(api.signInCount(), 1);
    ASSERT_EQ(owner.updates.size(), 1);
    EXPECT_EQ(owner.updates.first(), seerr->session());
    EXPECT_EQ(seerr->session().cookie, QString::fromLatin1(api.lastCookie()));
    // Signing in again renews the cookie but keeps the creation time of the session.
    EXPECT_EQ(seerr->session().createdAt, session.createdAt);
    EXPECT_EQ(owner.invalidated, 0);
    EXPECT_EQ(owner.tokenRequests, 0) << "only Plex sessions ask for a token";
}

TEST_F(SeerrClientFrameTest, TwoClientsOfOneIdentityShareOneSignIn)
{
    // The sign-in delay set below runs on this clock, so the sign-in stays open until the test
    // advances it.
    ScopedClock scoped(clock);
    Owner secondOwner;
    const auto first = client(api.session(), owner);
    const auto second = client(api.session(), secondOwner);
    api.answer("GET", QStringLiteral("/movie/603"), FakeSeerrApi::jsonAnswer(Json{{"id", 603}}));
    api.expireSessions();
    api.setSignInDelayMs(1000);

    int done = 0;
    int succeeded = 0;
    // Counts a failed call as done too, so that the wait below ends and the check of succeeded
    // reports the failure. The coroutine reaches the counters through this lambda, which therefore
    // has to outlive both tasks.
    auto call = [&](SeerrClient &client) -> QCoro::Task<void> {
        try {
            if (co_await getMovie(client))
                ++succeeded;
        } catch (...) {}
        ++done;
    };
    QCoro::Task<void> a = call(*first);
    QCoro::Task<void> b = call(*second);
    // Both requests have been refused at this point, yet a single sign-in is open. Draining events
    // afterwards gives a second sign-in time to show up before the clock lets the first one
    // finish.
    ASSERT_TRUE(spinUntil([&] { return api.unauthorizedCount() == 2 && api.signInCount() == 1; }));
    drainEvents(50);
    clock.advance(1000);
    ASSERT_TRUE(spinUntil([&] { return done == 2; }));

    EXPECT_EQ(succeeded, 2);
    EXPECT_EQ(api.signInCount(), 1);
    const QList<RecordedRequest> gets = api.requestsTo(QStringLiteral("/movie/603"));
    // Two refused requests and two repeats: indexes 0 and 1 went out before the sign-in finished,
    // 2 and 3 after it with the shared new cookie.
    ASSERT_EQ(gets.size(), 4);
    EXPECT_EQ(FakeSeerrApi::cookieOf(gets[2]), api.lastCookie());
    EXPECT_EQ(FakeSeerrApi::cookieOf(gets[3]), api.lastCookie());
    // Each owner hears of the new session from its own client, although one sign-in served both.
    ASSERT_EQ(owner.updates.size(), 1);
    ASSERT_EQ(secondOwner.updates.size(), 1);
    EXPECT_EQ(secondOwner.updates.first().cookie, QString::fromLatin1(api.lastCookie()));
    EXPECT_EQ(reauths->runningCount(), 0u);
}

TEST_F(SeerrClientFrameTest, ASecondRefusalInvalidatesOnce)
{
    const auto seerr = client(api.session(), owner);
    // The 401 is scripted for the route itself, so even the cookie of a successful sign-in is
    // refused. The sequence is request, 401, sign-in, request, 401, and then the client gives up
    // instead of signing in once more.
    api.answer("GET", QStringLiteral("/movie/603"), FakeSeerrApi::jsonAnswer(Json{{"message", "Unauthorized"}}, 401));
    const auto rejected = failsWith<SeerrAuthException>(getMovie(*seerr));
    ASSERT_TRUE(rejected);
    EXPECT_EQ(rejected->message(), QStringLiteral("Session rejected after successful re-auth"));
    EXPECT_EQ(rejected->statusCode(), 401);
    EXPECT_EQ(rejected->localizedMessage(), QStringLiteral("The session was rejected after signing in again"));
    EXPECT_EQ(owner.invalidated, 1);
    EXPECT_EQ(api.signInCount(), 1);
    EXPECT_EQ(api.requestsTo(QStringLiteral("/movie/603")).size(), 2);
}

// A refusal that signing in again cannot cure invalidates the session. A failure that may pass,
// such as a 503 or a missing Plex token, leaves it valid for a later try.
TEST_F(SeerrClientFrameTest, FailedSignInsInvalidateOnlyWhenRefused)
{
    struct Case
    {
        const char *name;
        // Runs inside the loop, after the fake server has been reset, because it may change the
        // server as well as build the session.
        std::function<SeerrSession()> setUp;
        QString kind;
        QString message;
        bool invalidates;
    };
    const QList<Case> cases = {
            {"refused",
             [&] {
                 api.answerNext("POST", QStringLiteral("/auth/local"),
                                FakeSeerrApi::jsonAnswer(Json{{"message", "Access denied."}}, 403));
                 return api.session();
             },
             QStringLiteral("SeerrAuthException"), QStringLiteral("Access denied."), true},
            {"another user",
             [&] {
                 // The sign-in succeeds, but for user 8 instead of the user the session belongs
                 // to.
                 api.user()["id"] = 8;
                 return api.session();
             },
             QStringLiteral("SeerrAuthException"), QStringLiteral("Silent re-auth signed in as another user"), true},
            {"no cookie",
             [&] {
                 // The sign-in is answered without a Set-Cookie header, so there is no new cookie
                 // to go on with.
                 api.setCookieHeaders([](const QByteArray &) { return test::HttpHeaders{}; });
                 return api.session();
             },
             QStringLiteral("SeerrAuthException"), QStringLiteral("Seerr did not issue a session cookie"), true},
            {"no credentials",
             [&] {
                 SeerrSession session = api.session(SeerrAuthMethod::jellyfin);
                 session.secret.clear();
                 return session;
             },
             QStringLiteral("SeerrAuthException"), QStringLiteral("No stored credentials for silent re-auth"), true},
            {"server down",
             [&] {
                 // Same route as in the first case, but a 503 says nothing about the credentials:
                 // the 403 ends in one invalidation, the 503 in none.
                 api.answerNext("POST", QStringLiteral("/auth/local"),
                                FakeSeerrApi::jsonAnswer(Json{{"message", "Maintenance"}}, 503));
                 return api.session();
             },
             QStringLiteral("SeerrApiException"), QStringLiteral("Maintenance"), false},
            {"plex without token", [&] { return api.session(SeerrAuthMethod::plex); },
             QStringLiteral("SeerrReauthUnavailableException"),
             QStringLiteral("No Plex token available for silent re-auth"), false},
    };
    api.answer("GET", QStringLiteral("/movie/603"), FakeSeerrApi::jsonAnswer(Json{{"id", 603}}));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Earlier cases change the user id and the cookie headers. Without this reset the case
        // after "another user" would still run with id 8.
        api.user()["id"] = FakeSeerrApi::kUserId;
        api.setCookieHeaders([](const QByteArray &cookie) {
            return test::HttpHeaders{{"Set-Cookie", "connect.sid=" + cookie + "; Path=/"}};
        });
        api.clearRequests();
        Owner fresh;
        const SeerrSession session = c.setUp();
        const auto seerr = client(session, fresh);
        // The session is made first and expired afterwards, otherwise the request could succeed
        // without any sign-in.
        api.expireSessions();

        const std::exception_ptr error = failureOf(getMovie(*seerr));
        ASSERT_TRUE(error);
        const ErrorDescription description = describeError(error);
        EXPECT_EQ(description.kind, c.kind);
        // An exception that is no Error leaves the test body here, which GoogleTest reports as a
        // failure.
        try {
            std::rethrow_exception(error);
        } catch (const Error &e) {
            EXPECT_EQ(e.message(), c.message);
        }
        EXPECT_EQ(fresh.invalidated, c.invalidates ? 1 : 0);
        EXPECT_TRUE(fresh.updates.isEmpty());
        EXPECT_EQ(seerr->session(), session) << "nothing of the failed sign-in is kept";
        EXPECT_EQ(api.requestsTo(QStringLiteral("/movie/603")).size(), 1) << "the request is not repeated";
    }
}

TEST_F(SeerrClientFrameTest, PlexSessionsWaitForTheTokenOnTheClock)
{
    const SeerrSession session = api.session(SeerrAuthMethod::plex);
    api.answer("GET", QStringLiteral("/movie/603"), FakeSeerrApi::jsonAnswer(Json{{"id", 603}}));

    // A token that arrives signs in with it.
    owner.tokens = [] { return answerToken(QLatin1String(FakeSeerrApi::kPlexToken)); };
    const auto seerr = client(session, owner);
    api.expireSessions();
    EXPECT_TRUE(runTask(getMovie(*seerr)));
    ASSERT_EQ(api.requestsTo(QStringLiteral("/auth/plex")).size(), 1);
    EXPECT_EQ(api.requestsTo(QStringLiteral("/auth/plex")).first().body, QByteArray(R"({"authToken":"plex-token-1"})"));
    EXPECT_EQ(owner.updates.size(), 1);

    // A supplier that never answers gives up after 20 s of the clock.
    Owner waiting;
    // Stays unset until the end of the test, so the supplier that awaits it remains suspended.
    Promise<std::optional<QString>> never;
    waiting.tokens = [future = never.future()] { return awaitToken(future); };
    const auto stuck = client(api.session(SeerrAuthMethod::plex), waiting);
    api.expireSessions();
    std::exception_ptr error;
    bool done = false;
    auto call = [&]() -> QCoro::Task<void> {
        try {
            co_await getMovie(*stuck);
        } catch (...) {
            error = std::current_exception();
        }
        done = true;
    };
    QCoro::Task<void> running = call();
    // The wait for the token has to be running before the clock moves, or the advance would not
    // count towards its limit.
    ASSERT_TRUE(spinUntil([&] { return waiting.tokenRequests == 1; }));
    // 19 999 ms is one short of the limit, so the call must still be open. The single millisecond
    // that follows reaches 20 000 and ends it.
    clock.advance(19'999);
    drainEvents();
    EXPECT_FALSE(done);
    clock.advance(1);
    ASSERT_TRUE(spinUntil([&] { return done; }));
    EXPECT_EQ(describeError(error).kind, QStringLiteral("SeerrReauthUnavailableException"));
    EXPECT_EQ(waiting.invalidated, 0);
    // The one request is the sign-in of the first client above; the stuck client added none.
    EXPECT_EQ(api.requestsTo(QStringLiteral("/auth/plex")).size(), 1) << "no sign-in without a token";
    // The supplier answers at last, long after the client gave up: its
    // waiting frames end here instead of staying suspended past the test.
    never.setValue(std::nullopt);
    drainEvents();
}

TEST_F(SeerrClientFrameTest, PublicSettingsAreFetchedOncePerClient)
{
    const auto seerr = client(api.session(), owner);
    // The second call is answered from what the client kept, so a single request reaches the
    // server for both.
    EXPECT_EQ(runTask(seerr->getPublicSettings()).instanceLabel(), QLatin1String(FakeSeerrApi::kApplicationTitle));
    EXPECT_TRUE(runTask(seerr->getPublicSettings()).initialized);
    ASSERT_EQ(api.requestsTo(QStringLiteral("/settings/public")).size(), 1);
    EXPECT_FALSE(FakeSeerrApi::cookieOf(api.requests().first()).value_or(QByteArray()).isEmpty());

    const auto other = client(api.session(), owner);
    // This needs a new client, since the first would answer from its stored settings. It asks the
    // server itself and rejects the array with a TypeError.
    api.answer("GET", QStringLiteral("/settings/public"), FakeSeerrApi::jsonAnswer(Json::array()));
    EXPECT_TRUE(failsWith<TypeError>(other->getPublicSettings()));
}

TEST_F(SeerrClientFrameTest, UpdateSessionChangesTheCookieSilentlyAndDisposeEndsRequests)
{
    const auto seerr = client(api.session(), owner);
    api.answer("GET", QStringLiteral("/movie/603"), FakeSeerrApi::jsonAnswer(Json{{"id", 603}}));
    SeerrSession replaced = seerr->session();
    replaced.cookie = QString::fromLatin1(api.issueCookie());
    // Replaces the session in place: the next request carries the new cookie, and onSessionUpdated
    // is not called for it.
    seerr->updateSession(replaced);
    runTask(getMovie(*seerr));
    EXPECT_EQ(FakeSeerrApi::cookieOf(api.requests().last()), api.lastCookie());
    EXPECT_TRUE(owner.updates.isEmpty());

    // Counted before disposing, so the last check proves that the failed call sent nothing.
    const int sent = int(api.requests().size());
    seerr->dispose();
    EXPECT_TRUE(seerr->isDisposed());
    EXPECT_TRUE(failureOf(getMovie(*seerr)));
    EXPECT_EQ(api.requests().size(), sent);
}

} // namespace
