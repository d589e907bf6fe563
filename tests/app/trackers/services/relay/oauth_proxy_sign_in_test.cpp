/*
 * Drives both OAuth proxy sign-ins against a scripted fake relay and checks the session, empty
 * result or error that comes out. A test first scripts the relay's answers, then starts a call
 * with signIn, spins the event loop and reads the outcome through finish or from the call itself.
 * Time is a manual clock, so time-outs, retry pauses and expiry stamps move only when a test
 * advances it, and can be checked to the millisecond. The abort controller and the list of
 * recorded starts are shared by all sign-ins within one test.
 */
#include "app/trackers/core/tracker_errors.h"
#include "app/trackers/services/oauth_proxy/oauth_proxy_auth.h"
#include "app/utils/async/abort_controller.h"
#include "app/utils/clock.h"
#include "app/utils/http/managed_http_client.h"
#include "app/utils/logging/app_logger.h"
#include "tests/app/trackers/services/http/started_call.h"
#include "tests/support/coro.h"
#include "tests/support/event_loop.h"
#include "tests/support/fake_signin_relay.h"
#include "tests/support/memory_log.h"

#include <gtest/gtest.h>

using namespace zorvan;
using zorvan::test::runTask;

namespace {

// A whole number of seconds, so the division loses nothing: sessions are stamped in seconds, here
// 1'700'000'000, while the clock is set and advanced in milliseconds.
constexpr qint64 kRelayNowMs = 1'700'000'000'000;
constexpr qint64 kRelayNow = kRelayNowMs / 1000;

class OAuthProxySignInTest : public ::testing::Test
{
protected:
    OAuthProxySignInTest() { MemoryLogOutput::clearLogs(); }
    // The services are disposed in the destructor body because the relay, the abort controller and
    // the manual clock are still alive there; members go only after the body ends.
    ~OAuthProxySignInTest() override
    {
        mal.dispose();
        anilist.dispose();
    }

    // The lambda holds its own copy of the TLS configuration instead of the fixture pointer, so a
    // service may call it at any time to make another client that accepts the relay's certificate.
    TrackerHttpClientMaker clients()
    {
        const QSslConfiguration ssl = relay.clientSslConfiguration();
        return [ssl] { return std::shared_ptr<HttpStreamClient>(createPlatformClient(nullptr, ssl)); };
    }
    std::optional<WatchTogetherRelayEndpoint> endpoint() const
    {
        return WatchTogetherRelayEndpoint::tryParseCustom(relay.baseUrl().toString());
    }

    // Starts a sign-in that records what the dialog would be shown.
    std::shared_ptr<test::StartedCall<std::optional<TrackerSession>>> signIn(OAuthProxyAuthServiceBase &service)
    {
        // Every start is appended, not overwritten, so a test can tell one shown page from two, or
        // from none.
        const auto onStart = [this](const OAuthProxyStart &start) { starts.append(start); };
        // Cancellation reaches the service in two ways, as the controller and as this predicate.
        // Both read the same member, so they cannot disagree.
        const auto isCancelled = [this] { return cancel.isAborted(); };
        return test::startCall(service.authorize(cancel, onStart, isCancelled));
    }
    // Turns a finished call into a session or nothing. An error is rethrown, so tests that expect
    // one read call->error themselves. The value is an optional inside an optional: a call without
    // a value and one that ended with an empty session both come back as nullopt.
    std::optional<TrackerSession> finish(const std::shared_ptr<test::StartedCall<std::optional<TrackerSession>>> &call)
    {
        EXPECT_TRUE(test::spinUntil([&] { return call->done; }));
        if (call->error)
            std::rethrow_exception(call->error);
        return call->value.value_or(std::nullopt);
    }
    // Counts polls as they reach the relay, answered or not, so a held call already counts as one.
    int resultCalls() const { return int(relay.resultRequests().size()); }

    // Declaration order matters from here on: the scoped clock refers to this one, and both come
    // before the relay and the services so that those are built and destroyed under manual time.
    ManualClock clock{kRelayNowMs};
    ScopedClock scoped{clock};
    test::FakeSigninRelay relay;
    AbortController cancel;
    QList<OAuthProxyStart> starts;
    // clients() and endpoint() read the relay while the members are being initialised, so the
    // relay must stay declared above both services.
    MalAuthService mal{clients(), endpoint()};
    AnilistAuthService anilist{clients(), endpoint()};
};

} // namespace

TEST_F(OAuthProxySignInTest, PendingAnswersAreFollowedAtOnceUntilTheResultComes)
{
    relay.pending(10).result(QStringLiteral("mal-access"), QStringLiteral("mal-refresh"), 2'592'000);
    // The clock never moves: a pause between the calls would keep the sign-in waiting.
    const auto call = signIn(mal);
    const std::optional<TrackerSession> session = finish(call);

    ASSERT_TRUE(session.has_value());
    EXPECT_EQ(session->service, TrackerService::mal);
    EXPECT_EQ(session->accessToken, QStringLiteral("mal-access"));
    EXPECT_EQ(session->refreshToken, QStringLiteral("mal-refresh"));
    EXPECT_EQ(session->createdAt, kRelayNow);
    // The lifetime is added to the time of the result: 1'700'000'000 + 2'592'000 = 1'702'592'000.
    EXPECT_EQ(session->expiresAt, kRelayNow + 2'592'000);
    // Ten pending answers and the one that carries the result.
    EXPECT_EQ(resultCalls(), 11);

    // One start for the relay's name of the service, shown once.
    ASSERT_EQ(relay.startRequests().size(), 1);
    const test::RecordedRequest start = relay.startRequests().front();
    EXPECT_EQ(start.header("Content-Type"), "application/json");
    // Compared as parsed JSON, so key order and spacing in the body do not matter.
    EXPECT_EQ(tryParseJson(start.body), (Json{{"service", "mal"}}));
    ASSERT_EQ(starts.size(), 1);
    EXPECT_EQ(starts.front().session, QStringLiteral("session-1"));
    EXPECT_EQ(starts.front().url, relay.http().url(QStringLiteral("/auth/page/session-1")).toString());
    for (const test::RecordedRequest &poll : relay.resultRequests())
        EXPECT_EQ(poll.query.queryItemValue(QStringLiteral("session")), QStringLiteral("session-1"));
}

TEST_F(OAuthProxySignInTest, AnAnilistResultWithoutALifetimeLastsAYear)
{
    // Nulls stand for absent values here. AniList accepts a result without a refresh token, which
    // the MyAnimeList service refuses with an error.
    relay.answer(Json{{"accessToken", "ani-access"}, {"refreshToken", nullptr}, {"expiresIn", nullptr}});
    const std::optional<TrackerSession> session = finish(signIn(anilist));
    ASSERT_TRUE(session.has_value());
    EXPECT_EQ(session->service, TrackerService::anilist);
    // 365 days of 86'400 seconds, used when the relay gives no lifetime.
    EXPECT_EQ(session->expiresAt, kRelayNow + 31'536'000);
    EXPECT_FALSE(session->refreshToken.has_value());
    EXPECT_EQ(tryParseJson(relay.startRequests().front().body), (Json{{"service", "anilist"}}));
}

TEST_F(OAuthProxySignInTest, CancellingEndsAWaitingCallAtOnce)
{
    relay.hold();
    const auto call = signIn(anilist);
    // The abort must find a poll already held by the relay; sent earlier, it could end the start
    // call instead and prove nothing about a waiting poll.
    ASSERT_TRUE(test::spinUntil([&] { return resultCalls() == 1; }));
    test::drainEvents();
    EXPECT_FALSE(call->done);

    cancel.abort();
    // The clock has not moved, so only the abort can have ended the call. Cancelling gives an
    // empty result, as finish would rethrow an error.
    EXPECT_FALSE(finish(call).has_value());
    EXPECT_EQ(resultCalls(), 1);
    // The held call was given up, not left to its time-out.
    EXPECT_TRUE(test::spinUntil([&] { return relay.http().closedWhileWaiting() == 1; }));
    // An aborted poll must not be taken for a network failure, which would log this line and wait
    // for a retry.
    EXPECT_FALSE(test::loggedContaining(QStringLiteral("oauth proxy: poll transient error")));
}

TEST_F(OAuthProxySignInTest, ACallTheRelayHoldsPastItsTimeIsFollowedByTheNext)
{
    relay.hold().result(QStringLiteral("ani-access"), std::nullopt, 3'600);
    const auto call = signIn(anilist);
    ASSERT_TRUE(test::spinUntil([&] { return resultCalls() == 1; }));
    // One millisecond short of the 65'000 a held poll is given, so the second poll must not have
    // gone out yet.
    clock.advance(64'999);
    test::drainEvents();
    EXPECT_EQ(resultCalls(), 1);
    clock.advance(1);
    const std::optional<TrackerSession> session = finish(call);
    ASSERT_TRUE(session.has_value());
    EXPECT_EQ(resultCalls(), 2);
    // Expiry counts from the arrival of the result, not from the start of the sign-in:
    // 1'700'000'000 + 65 + 3'600 = 1'700'003'665.
    EXPECT_EQ(session->expiresAt, kRelayNow + 65 + 3'600);
}

TEST_F(OAuthProxySignInTest, ASignInLeftOpenKeepsPollingUntilTheRelayEndsIt)
{
    // Twenty held calls are twenty-one minutes and forty seconds of a user
    // still on the sign-in page; the relay then ends the stale sign-in.
    constexpr int kHeld = 20;
    for (int i = 0; i < kHeld; ++i)
        relay.hold();
    relay.gone();
    const auto call = signIn(mal);
    for (int expected = 1; expected <= kHeld; ++expected) {
        // Each poll must have arrived before the clock moves, so that every advance of 65 s ends
        // exactly one held call.
        ASSERT_TRUE(test::spinUntil([&] { return resultCalls() == expected; }));
        test::drainEvents();
        EXPECT_FALSE(call->done) << "gave up after " << expected - 1 << " held calls";
        clock.advance(65'000);
    }
    ASSERT_TRUE(test::spinUntil([&] { return call->done; }));
    EXPECT_EQ(resultCalls(), kHeld + 1);
    EXPECT_EQ(describeError(call->error).text, QStringLiteral("OAuthProxyException: Session expired or already used"));
}

TEST_F(OAuthProxySignInTest, RelayErrorsEndTheSignInAsTheyName)
{
    const struct
    {
        const char *name;
        std::function<void(test::FakeSigninRelay &)> script;
        const char *failure; // none: the sign-in ends without a session and without an error
    } cases[] = {
            {"refused", [](test::FakeSigninRelay &r) { r.pending(2).error(QStringLiteral("access_denied")); }, nullptr},
            {"no code", [](test::FakeSigninRelay &r) { r.error(QStringLiteral("missing_code")); },
             "OAuthProxyException: OAuth proxy failed: missing authorization code"},
            {"exchange", [](test::FakeSigninRelay &r) { r.error(QStringLiteral("exchange_failed")); },
             "OAuthProxyException: OAuth proxy failed: token exchange failed"},
            {"another error", [](test::FakeSigninRelay &r) { r.error(QStringLiteral("server_error")); },
             "OAuthProxyException: OAuth proxy failed: upstream authorization failed"},
            {"an error that is no text",
             [](test::FakeSigninRelay &r) {
                 // A number in the error field still counts as a failure and gets the same general
                 // message as an unknown error name.
                 r.answer(Json{{"error", 3}});
             },
             "OAuthProxyException: OAuth proxy failed: upstream authorization failed"},
            {"gone", [](test::FakeSigninRelay &r) { r.pending(1).gone(); },
             "OAuthProxyException: Session expired or already used"},
            {"another status", [](test::FakeSigninRelay &r) { r.status(500); },
             "OAuthProxyException: OAuth proxy poll failed: HTTP 500"},
            {"no access token",
             [](test::FakeSigninRelay &r) {
                 r.answer(Json{{"refreshToken", "r"}});
             },
             "TypeError"},
            // Lifetimes no token has: refused before a sum is made with them.
            {"a lifetime of 2^63 - 1 seconds",
             [](test::FakeSigninRelay &r) {
                 // Added to the current time, this would overflow a signed 64-bit integer.
                 r.answer(Json{{"accessToken", "a"}, {"refreshToken", "r"}, {"expiresIn", INT64_MAX}});
             },
             "TypeError"},
            {"a lifetime of 1e300 seconds",
             [](test::FakeSigninRelay &r) {
                 // Far outside the 64-bit range, so it cannot even be converted to a count of
                 // seconds.
                 r.answer(Json{{"accessToken", "a"}, {"refreshToken", "r"}, {"expiresIn", 1e300}});
             },
             "TypeError"},
            {"a negative lifetime",
             [](test::FakeSigninRelay &r) {
                 // Would give a session that expired one second before it was created.
                 r.answer(Json{{"accessToken", "a"}, {"refreshToken", "r"}, {"expiresIn", -1}});
             },
             "TypeError"},
            {"a MyAnimeList result without a refresh token",
             [](test::FakeSigninRelay &r) { r.result(QStringLiteral("a"), std::nullopt, 60); },
             "TrackerAuthException(mal): Missing refresh token"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has its own relay and service, so a step left over from one script cannot
        // answer the next case.
        test::FakeSigninRelay caseRelay;
        c.script(caseRelay);
        const QSslConfiguration ssl = caseRelay.clientSslConfiguration();
        MalAuthService service([ssl] { return std::shared_ptr<HttpStreamClient>(createPlatformClient(nullptr, ssl)); },
                               WatchTogetherRelayEndpoint::tryParseCustom(caseRelay.baseUrl().toString()));
        const auto call = signIn(service);
        ASSERT_TRUE(test::spinUntil([&] { return call->done; }));
        // A refusal by the user ends like a cancel: done, with neither error nor session.
        if (!c.failure) {
            EXPECT_FALSE(call->error);
            EXPECT_FALSE(call->value.value_or(std::nullopt).has_value());
        } else {
            const ErrorDescription error = describeError(call->error);
            // For this marker only the kind of error is compared; the other cases must match the
            // whole text.
            if (QByteArrayView(c.failure) == "TypeError") {
                EXPECT_EQ(error.kind, QStringLiteral("TypeError"));
            } else {
                EXPECT_EQ(error.text, QLatin1String(c.failure));
            }
        }
        service.dispose();
    }
}

TEST_F(OAuthProxySignInTest, AFailedStartRaisesAndPollsNothing)
{
    relay.failStart(500);
    const auto call = signIn(mal);
    ASSERT_TRUE(test::spinUntil([&] { return call->done; }));
    EXPECT_EQ(describeError(call->error).text,
              QStringLiteral("OAuthProxyException: OAuth proxy start failed: HTTP 500"));
    // The page is announced only after a good start, so a failed one leaves the dialog nothing to
    // show.
    EXPECT_TRUE(starts.isEmpty());
    EXPECT_EQ(resultCalls(), 0);
}

TEST_F(OAuthProxySignInTest, ANetworkFailureIsRetriedTwoSecondsLater)
{
    // Qt sends a call dropped on a reused connection again by itself a few
    // times; the failures that reach the poll each wait 2 s before the next call.
    for (int i = 0; i < 6; ++i)
        relay.dropConnection();
    relay.result(QStringLiteral("ani-access"));
    const auto call = signIn(anilist);
    ASSERT_TRUE(test::spinUntil([&] {
        return test::loggedContaining(LogLevel::debug, QStringLiteral("oauth proxy: poll transient error"));
    }));
    // Six drops are scripted, so six rounds are enough even if every one of them reaches the poll.
    for (int retry = 0; retry < 6 && !call->done; ++retry) {
        const int calls = resultCalls();
        // The pause is pinned from both sides: no new call after 1'999 ms, then one more
        // millisecond lets it go.
        clock.advance(1'999);
        test::drainEvents();
        EXPECT_EQ(resultCalls(), calls);
        clock.advance(1);
        test::spinUntil([&] { return call->done || resultCalls() > calls; });
        // The outcome is ignored on purpose: if this retry was dropped too, the call is not done
        // and the loop goes round again.
        test::spinUntil([&] { return call->done; }, 1'000);
    }
    const std::optional<TrackerSession> session = finish(call);
    ASSERT_TRUE(session.has_value());
    EXPECT_EQ(session->accessToken, QStringLiteral("ani-access"));
    // No scripted step is left, so the session came after all six drops and not before them.
    EXPECT_EQ(relay.steps(), 0);
}

TEST_F(OAuthProxySignInTest, WithoutARelayTheServicesAreNotConfiguredAndSendNothing)
{
    // This build names no relay, and a built-in relay must be https.
    EXPECT_FALSE(WatchTogetherRelayEndpoint::defaultEndpoint().has_value());
    EXPECT_FALSE(WatchTogetherRelayEndpoint::parseBuiltIn(QStringLiteral("http://relay.example")).has_value());
    EXPECT_TRUE(WatchTogetherRelayEndpoint::parseBuiltIn(QStringLiteral("https://relay.example/base/")).has_value());

    int made = 0;
    const TrackerHttpClientMaker counting = [&made] {
        ++made;
        return std::shared_ptr<HttpStreamClient>(createPlatformClient(nullptr));
    };
    MalAuthService unconfiguredMal(counting, std::nullopt);
    AnilistAuthService unconfiguredAnilist(counting, std::nullopt);
    EXPECT_TRUE(mal.isConfigured());
    EXPECT_FALSE(unconfiguredMal.isConfigured());
    EXPECT_FALSE(unconfiguredAnilist.isConfigured());
    // Checked before any sign-in, so the count covers construction alone.
    EXPECT_EQ(made, 1); // only MyAnimeList's token-refresh client

    const struct
    {
        OAuthProxyAuthServiceBase *service;
        const char *text;
    } cases[] = {{&unconfiguredMal, "MyAnimeList is not configured in this build"},
                 {&unconfiguredAnilist, "AniList is not configured in this build"}};
    for (const auto &c : cases) {
        const auto call = signIn(*c.service);
        ASSERT_TRUE(test::spinUntil([&] { return call->done; }));
        const ErrorDescription error = describeError(call->error);
        EXPECT_EQ(error.kind, QStringLiteral("TrackerNotConfiguredException"));
        EXPECT_EQ(error.text, QLatin1String(c.text));
    }
    EXPECT_TRUE(starts.isEmpty());
    // Looks at all requests, not only polls, so a start call sent by mistake would show as well.
    EXPECT_TRUE(relay.http().requests().isEmpty());
    unconfiguredMal.dispose();
    unconfiguredAnilist.dispose();
}
