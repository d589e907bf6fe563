/*
 * Runs the Trakt, Simkl and MDBList sign-ins against a fake server, from the code request through
 * the polls to the session, and checks what is sent, how answers are read and what is logged. Two
 * kinds of time meet here: the waits between polls follow a manual clock, while the HTTP exchanges
 * need the real event loop. A test scripts the server, calls signIn, lets `run` move the clock
 * second by second, and reads the session or the error through `outcome`. Other tests call a
 * service's probe or code request directly and need no waits.
 */
#include "app/trackers/core/tracker_errors.h"
#include "app/trackers/services/device_code/device_code_auth.h"
#include "app/utils/async/abort_controller.h"
#include "app/utils/clock.h"
#include "app/utils/http/managed_http_client.h"
#include "app/utils/logging/app_logger.h"
#include "app/utils/logging/log_redaction_manager.h"
#include "tests/app/trackers/services/http/started_call.h"
#include "tests/support/coro.h"
#include "tests/support/event_loop.h"
#include "tests/support/fake_tracker_auth_server.h"
#include "tests/support/memory_log.h"

#include <gtest/gtest.h>

#include <vector>

using namespace zorvan;
using test::FakeTrackerAuthServer;
using test::RecordedRequest;
using test::ScriptedResponse;

namespace {

// Wall time at the start of each test, in milliseconds. Session expiry is counted in seconds,
// hence the division by 1000 where it is checked.
constexpr qint64 kNowMs = 1'700'000'000'000;

// The configuration is captured by copy, so the maker can be kept and called after the argument is
// gone. With it the clients accept the fake server's certificate.
TrackerHttpClientMaker clientsTrusting(const QSslConfiguration &ssl)
{
    return [ssl] { return std::shared_ptr<HttpStreamClient>(createPlatformClient(nullptr, ssl)); };
}

// A service whose polls the test can follow: when each began on the clock
// (seconds since `origin`, the start of the sign-in) and how many have answered.
template <typename Service>
class Followed : public Service
{
public:
    Followed(const TrackerDeployment &deployment, const TrackerHttpClientMaker &makeClient, const Clock &clock,
             const qint64 &origin)
        : Service(deployment, makeClient), m_clock(clock), m_origin(origin)
    {}

    // `started` grows before the request and `answered` after it, so a difference between them
    // means a poll is on its way. A probe that throws is not counted as answered; `run` then goes
    // on because the sign-in itself has ended.
    QCoro::Task<DevicePollEvent> probe(DeviceCode code) override
    {
        started.push_back((m_clock.steadyMs() - m_origin) / 1000);
        const DevicePollEvent event = co_await Service::probe(std::move(code));
        ++answered;
        co_return event;
    }

    std::vector<qint64> started;
    int answered = 0;

private:
    const Clock &m_clock;
    // A reference, because the services are built once while signIn sets a new start for each
    // sign-in. It must be bound to a variable that outlives the service, never to a temporary.
    const qint64 &m_origin;
};

class DeviceCodeSignInTest : public ::testing::Test
{
protected:
    // The log is shared by all tests, so lines left by an earlier one could satisfy a check here.
    DeviceCodeSignInTest() { MemoryLogOutput::clearLogs(); }
    // The body of a destructor runs before any member is destroyed, so the services are closed
    // while the server and the clock still exist.
    ~DeviceCodeSignInTest() override
    {
        trakt.dispose();
        simkl.dispose();
        mdblist.dispose();
    }

    using Call = std::shared_ptr<test::StartedCall<std::optional<TrackerSession>>>;

    // Notes the start and the number of codes before authorize begins, as `run` and the services
    // measure against both. There is one start for the whole fixture, so sign-ins have to follow
    // one another and not overlap.
    Call signIn(DeviceCodeAuthServiceBase &service)
    {
        signInStartMs = clock.steadyMs();
        codesBefore = codes.size();
        const auto onCode = [this](const DeviceCode &code) { codes.append(code); };
        return test::startCall(service.authorize(cancel, onCode, [this] { return cancelled; }));
    }

    // Moves the clock one second at a time, letting each poll that falls due
    // reach the fake and come back before the clock moves on, until the
    // sign-in ends or `seconds` have passed.
    template <typename Service>
    void run(const Call &call, Followed<Service> &service, qint64 seconds = 3600)
    {
        // Waits in real time for the code to arrive. Until then no poll wait is on the clock, and
        // moving it early would shift the poll times. A sign-in that fails at the code request
        // ends this wait as well.
        ASSERT_TRUE(test::spinUntil([&] { return call->done || codes.size() > codesBefore; }));
        for (qint64 s = 0; s < seconds && !call->done; ++s) {
            const std::size_t before = service.started.size();
            clock.advance(1000);
            // A poll began during this second, so its answer is awaited before the clock moves.
            // Otherwise the next seconds would pass while the request is open, delaying the
            // following poll and eating into the poll's own time limit. A failed ASSERT leaves
            // only this helper, not the test that called it.
            if (service.started.size() > before) {
                ASSERT_TRUE(
                        test::spinUntil([&] { return call->done || service.answered == int(service.started.size()); }));
            }
        }
    }

    // Rethrows the sign-in's error so that tests can expect it. Otherwise a sign-in without a
    // session and a call without a value both come back as nullopt.
    std::optional<TrackerSession> outcome(const Call &call)
    {
        EXPECT_TRUE(test::spinUntil([&] { return call->done; }));
        if (call->error)
            std::rethrow_exception(call->error);
        return call->value.value_or(std::nullopt);
    }

    // One poll of `service` answered `response`.
    template <typename Service>
    DevicePollEvent probeOnce(Followed<Service> &service, TrackerService kind, ScriptedResponse response)
    {
        // The answer has to be in the script before the request goes out. The probe is called
        // without authorize, so there is no wait and the clock stays where it is.
        server.step(kind, std::move(response));
        return test::runTask(service.probe(codeFor(kind)));
    }

    // Follows the pattern of the codes the fake hands out, such as "trakt-device" and
    // "TRAKT-CODE", so requests look alike whether a test signs in or probes directly.
    DeviceCode codeFor(TrackerService kind) const
    {
        return DeviceCode{.deviceCode = enumName(kind) + QStringLiteral("-device"),
                          .userCode = enumName(kind).toUpper() + QStringLiteral("-CODE"),
                          .verificationUrl = QStringLiteral("https://example.invalid/activate"),
                          .expiresIn = 600,
                          .interval = 5};
    }

    ManualClock clock{kNowMs};
    ScopedClock scoped{clock};
    qint64 signInStartMs = 0;
    qsizetype codesBefore = 0;
    // The order of these members matters, since they are built from top to bottom: the deployment
    // is taken from the server, and the services below need the deployment, the clock and
    // `signInStartMs`.
    FakeTrackerAuthServer server;
    TrackerDeployment deployment = server.deployment();
    AbortController cancel;
    bool cancelled = false;
    QList<DeviceCode> codes;
    Followed<TraktAuthService> trakt{deployment, clientsTrusting(server.clientSslConfiguration()), clock,
                                     signInStartMs};
    Followed<SimklAuthService> simkl{deployment, clientsTrusting(server.clientSslConfiguration()), clock,
                                     signInStartMs};
    Followed<MdblistAuthService> mdblist{deployment, clientsTrusting(server.clientSslConfiguration()), clock,
                                         signInStartMs};
};

} // namespace

TEST_F(DeviceCodeSignInTest, TwoSlowDownsThenSuccessWaitFiveTenAndFifteenSecondsAndGiveTheSession)
{
    server.slowDown(TrackerService::trakt, 2).success(TrackerService::trakt);
    const Call call = signIn(trakt);
    run(call, trakt);
    const std::optional<TrackerSession> session = outcome(call);

    // The wait starts at 5 s and each slow-down adds 5: 5, then 5 + 10 = 15, then 15 + 15 = 30.
    EXPECT_EQ(trakt.started, std::vector<qint64>({5, 15, 30}));
    ASSERT_TRUE(session.has_value());
    EXPECT_EQ(session->service, TrackerService::trakt);
    EXPECT_EQ(session->accessToken, QString::fromLatin1(FakeTrackerAuthServer::kAccessToken));
    EXPECT_EQ(session->refreshToken, QString::fromLatin1(FakeTrackerAuthServer::kRefreshToken));
    // The lifetime counts from the poll that brought the token, 30 s into the sign-in:
    // 1,700,000,000 + 30 + kExpiresIn.
    EXPECT_EQ(session->expiresAt, kNowMs / 1000 + 30 + FakeTrackerAuthServer::kExpiresIn);

    // The code was shown once, with the page the code is filled in on.
    ASSERT_EQ(codes.size(), 1);
    EXPECT_EQ(codes[0].userCode, QStringLiteral("TRAKT-CODE"));
    EXPECT_EQ(codes[0].verificationUrlComplete, codes[0].verificationUrl + QStringLiteral("/TRAKT-CODE"));

    // What Trakt was sent: its API headers, the client id, then the device code with the secret.
    const QList<RecordedRequest> codeRequests = server.codeRequests(TrackerService::trakt);
    ASSERT_EQ(codeRequests.size(), 1);
    EXPECT_EQ(codeRequests[0].header("trakt-api-key"), "trakt-test-client");
    EXPECT_EQ(codeRequests[0].header("trakt-api-version"), "2");
    EXPECT_EQ(codeRequests[0].header("Content-Type"), "application/json");
    // Bodies are compared as text, so the order of the members counts as well as their values.
    EXPECT_EQ(codeRequests[0].body, R"({"client_id":"trakt-test-client"})");
    const QList<RecordedRequest> polls = server.pollRequests(TrackerService::trakt);
    ASSERT_EQ(polls.size(), 3);
    EXPECT_EQ(polls[0].body,
              R"({"code":"trakt-device","client_id":"trakt-test-client","client_secret":"trakt-test-secret"})");
    // The line carries the method, path and status of a slow-down answer, and neither the device
    // code nor the secret.
    EXPECT_TRUE(test::logged(QStringLiteral("Trakt POST /oauth/device/token → 429")));
}

TEST_F(DeviceCodeSignInTest, RefusedCancelledAndRunOutSignInsGiveNoSession)
{
    // Refused with time left.
    server.pending(TrackerService::mdblist).denied(TrackerService::mdblist);
    const Call refused = signIn(mdblist);
    run(refused, mdblist);
    // A refusal is an ordinary outcome without a session, not an error. It came at the second
    // poll, long before the code would have run out.
    EXPECT_EQ(outcome(refused), std::nullopt);
    EXPECT_EQ(mdblist.started, std::vector<qint64>({5, 10}));

    // Cancelled while waiting for the second poll: it ends without another poll.
    codes.clear();
    trakt.started.clear();
    // Nothing is scripted for Trakt, and the fake's answer to the poll leaves the sign-in waiting.
    const Call cancelledCall = signIn(trakt);
    // Seven seconds cover the poll at 5 s and stop inside the wait that would end at 10 s.
    run(cancelledCall, trakt, 7);
    ASSERT_FALSE(cancelledCall->done);
    // The flag is what the sign-in asks for, the abort is what wakes it from its wait.
    cancelled = true;
    cancel.abort();
    EXPECT_EQ(outcome(cancelledCall), std::nullopt);
    // A minute more shows that no poll is left over that would have run later.
    clock.advance(60'000);
    EXPECT_EQ(trakt.started, std::vector<qint64>({5}));
    EXPECT_EQ(server.pollRequests(TrackerService::trakt).size(), 1);
}

TEST_F(DeviceCodeSignInTest, ASimklCodeWithoutIntervalOrLifetimePollsEveryFiveSecondsForFifteenMinutes)
{
    const Call call = signIn(simkl);
    run(call, simkl);
    EXPECT_EQ(outcome(call), std::nullopt);
    // Polls at 5, 10, ... 900 s (the poll whose wait began before 900 s still runs), then expired.
    ASSERT_EQ(simkl.started.size(), 180u);
    EXPECT_EQ(simkl.started.front(), 5);
    EXPECT_EQ(simkl.started.back(), 900);

    ASSERT_EQ(codes.size(), 1);
    // The answer gave neither value, so both come from the service's own defaults. They lead to
    // the count above: 900 / 5 = 180 polls.
    EXPECT_EQ(codes[0].expiresIn, 900);
    EXPECT_EQ(codes[0].interval, 5);
    // Simkl has no filled-in page, so pageToOpen falls back to the plain one and the user has to
    // type the code.
    EXPECT_EQ(codes[0].verificationUrlComplete, std::nullopt);
    EXPECT_EQ(codes[0].pageToOpen(), codes[0].verificationUrl);

    // The PIN request names the relay's page first, then Simkl's fixed entries; a poll names the user code.
    const QList<RecordedRequest> codeRequests = server.codeRequests(TrackerService::simkl);
    ASSERT_EQ(codeRequests.size(), 1);
    // The address is encoded as a whole, which keeps its own colon and slashes from being read as
    // part of the request's query.
    const QByteArray redirect = QUrl::toPercentEncoding(server.baseUrl().toString() + QStringLiteral("/auth/done"));
    EXPECT_EQ(codeRequests[0].target,
              "/simkl/oauth/pin?redirect=" + redirect + "&client_id=simkl-test-client&app-name=ombrix&app-version=2");
    EXPECT_EQ(codeRequests[0].header("simkl-api-key"), "simkl-test-client");
    EXPECT_EQ(codeRequests[0].header("User-Agent"), "ombrix/2");
    EXPECT_EQ(server.pollRequests(TrackerService::simkl)[0].target,
              "/simkl/oauth/pin/SIMKL-CODE?client_id=simkl-test-client&app-name=ombrix&app-version=2");
}

// The services put the state of a sign-in in different places: Trakt in the HTTP status, Simkl in
// the `result` of its body, MDBList in the `error` of its body. Each probe has to turn these into
// the same few kinds of event.
TEST_F(DeviceCodeSignInTest, EachServiceReadsItsPollAnswers)
{
    using Kind = DevicePollEvent::Kind;
    struct Case
    {
        const char *name;
        TrackerService service;
        ScriptedResponse response;
        Kind expected;
    };
    const auto json = [](const char *body, int status) { return ScriptedResponse::json(body, status); };
    // Some neighbours differ on purpose. A 500 leaves a Trakt sign-in pending but ends a Simkl one
    // as expired. Trakt's 418 means denied just like its 409. Simkl's OK without a token is still
    // pending, and MDBList takes a token only with a 200, so the same body with a 400 is pending.
    const Case cases[] = {
            {"Trakt 400", TrackerService::trakt, ScriptedResponse::withStatus(400), Kind::pending},
            {"Trakt 404", TrackerService::trakt, ScriptedResponse::withStatus(404), Kind::expired},
            {"Trakt 410", TrackerService::trakt, ScriptedResponse::withStatus(410), Kind::expired},
            {"Trakt 409", TrackerService::trakt, ScriptedResponse::withStatus(409), Kind::denied},
            {"Trakt 418", TrackerService::trakt, ScriptedResponse::withStatus(418), Kind::denied},
            {"Trakt 429", TrackerService::trakt, ScriptedResponse::withStatus(429), Kind::slowDown},
            {"Trakt 500", TrackerService::trakt, ScriptedResponse::withStatus(500), Kind::pending},
            {"Trakt 200", TrackerService::trakt, FakeTrackerAuthServer::successAnswer(TrackerService::trakt),
             Kind::success},
            {"Simkl KO", TrackerService::simkl, json(R"({"result":"KO"})", 200), Kind::pending},
            {"Simkl OK without a token", TrackerService::simkl, json(R"({"result":"OK","access_token":null})", 200),
             Kind::pending},
            {"Simkl 404", TrackerService::simkl, ScriptedResponse::withStatus(404), Kind::expired},
            {"Simkl 500", TrackerService::simkl, ScriptedResponse::withStatus(500), Kind::expired},
            {"Simkl OK", TrackerService::simkl, json(R"({"result":"OK","access_token":"t"})", 200), Kind::success},
            {"MDBList pending", TrackerService::mdblist, json(R"({"error":"authorization_pending"})", 400),
             Kind::pending},
            {"MDBList slow_down", TrackerService::mdblist, json(R"({"error":"slow_down"})", 400), Kind::slowDown},
            {"MDBList access_denied", TrackerService::mdblist, json(R"({"error":"access_denied"})", 400), Kind::denied},
            {"MDBList expired_token", TrackerService::mdblist, json(R"({"error":"expired_token"})", 400),
             Kind::expired},
            {"MDBList device_not_found", TrackerService::mdblist, json(R"({"error":"device_not_found"})", 400),
             Kind::expired},
            {"MDBList empty object", TrackerService::mdblist, json("{}", 200), Kind::pending},
            {"MDBList not JSON", TrackerService::mdblist, ScriptedResponse::text("<html>", 502), Kind::pending},
            {"MDBList token on 400", TrackerService::mdblist, json(R"({"access_token":"t"})", 400), Kind::pending},
            {"MDBList 200", TrackerService::mdblist, FakeTrackerAuthServer::successAnswer(TrackerService::mdblist),
             Kind::success},
    };
    for (const Case &c : cases) {
        DevicePollEvent event = DevicePollEvent::pending();
        // probeOnce is a template over the followed service, so the object has to be chosen by its
        // type here and not through the common base.
        if (c.service == TrackerService::trakt)
            event = probeOnce(trakt, c.service, c.response);
        else if (c.service == TrackerService::simkl)
            event = probeOnce(simkl, c.service, c.response);
        else
            event = probeOnce(mdblist, c.service, c.response);
        EXPECT_EQ(event.kind(), c.expected) << c.name;
    }
    // An answer the service does not know is treated as pending but leaves a warning with its
    // status, so that it can be found later.
    EXPECT_TRUE(test::logged(LogLevel::warning, QStringLiteral("Trakt device-code unexpected HTTP 500")));
    EXPECT_TRUE(test::logged(LogLevel::warning,
                             QStringLiteral("MDBList device-code unexpected response (HTTP 200, error=null)")));

    // MDBList's token poll is a form in the service's order; Simkl is polled by the user code alone.
    const QList<RecordedRequest> mdblistPolls = server.pollRequests(TrackerService::mdblist);
    ASSERT_FALSE(mdblistPolls.isEmpty());
    EXPECT_EQ(mdblistPolls[0].header("Content-Type"), "application/x-www-form-urlencoded");
    // The form is compared byte for byte: the colons of the grant type are sent as %3A, and the
    // fields keep this order.
    EXPECT_EQ(mdblistPolls[0].body,
              "grant_type=urn%3Aietf%3Aparams%3Aoauth%3Agrant-type%3Adevice_code"
              "&device_code=mdblist-device&client_id=mdblist-test-client");
    EXPECT_FALSE(server.pollRequests(TrackerService::simkl)[0].target.contains("simkl-device"));
}

// The fake takes the request and holds back its answer. A poll that runs into its time limit must
// count as pending, so that one lost request does not end a sign-in the user can still complete.
TEST_F(DeviceCodeSignInTest, APollThatGetsNoAnswerCountsAsPending)
{
    const struct
    {
        TrackerService service;
        DeviceCodeAuthServiceBase *auth;
        const char *logLine;
    } cases[] = {
            {TrackerService::trakt, &trakt, "Trakt device-code poll error (transient)"},
            {TrackerService::simkl, &simkl, "Simkl device-code poll error (transient)"},
            {TrackerService::mdblist, &mdblist, "MDBList device-code poll error (transient)"},
    };
    for (const auto &c : cases) {
        server.hold(c.service);
        const auto call = test::startCall(c.auth->probe(codeFor(c.service)));
        // The clock moves only after the request has reached the server, so what runs out is the
        // wait for the answer.
        ASSERT_TRUE(test::spinUntil([&] { return server.pollRequests(c.service).size() == 1; })) << c.logLine;
        clock.advance(15'000); // the poll's time limit
        ASSERT_TRUE(test::spinUntil([&] { return call->done; })) << c.logLine;
        // The timeout stays inside the probe: an exception here would have ended the whole
        // sign-in.
        ASSERT_FALSE(call->error) << c.logLine;
        EXPECT_EQ(call->value->kind(), DevicePollEvent::Kind::pending) << c.logLine;
        // Logged at debug level, while unexpected answers are logged as warnings.
        EXPECT_TRUE(test::logged(LogLevel::debug, QString::fromUtf8(c.logLine)));
    }
}

// The answer names only the two codes. The page then comes from the deployment, the lifetime is
// 1800 s and the interval 5 s, and the space in "AB CD" becomes %20 in the filled-in address.
TEST_F(DeviceCodeSignInTest, MdblistCodesGetTheirFilledInPageWhenTheServiceNamesNone)
{
    server.setCodeResponse(TrackerService::mdblist,
                           ScriptedResponse::json(R"({"device_code":"d","user_code":"AB CD"})", 200));
    const DeviceCode code = test::runTask(mdblist.createDeviceCode());
    EXPECT_EQ(code.verificationUrl, deployment.mdblistDevicePage.toString());
    EXPECT_EQ(code.verificationUrlComplete,
              deployment.mdblistDevicePage.toString() + QStringLiteral("?user_code=AB%20CD"));
    EXPECT_EQ(code.expiresIn, 1800);
    EXPECT_EQ(code.interval, 5);
    // A query already in the page's address is replaced, not extended: "old=1" is gone. The
    // ampersand in the code is sent as %26, since a plain one would cut the code short and begin
    // another parameter.
    EXPECT_EQ(MdblistAuthService::verificationUrlFor(QStringLiteral("X&Y"), QStringLiteral("https://h/p/?old=1")),
              QStringLiteral("https://h/p/?user_code=X%26Y"));

    const QList<RecordedRequest> requests = server.codeRequests(TrackerService::mdblist);
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].body, "client_id=mdblist-test-client&scope=write");
    EXPECT_TRUE(test::logged(QStringLiteral("MDBList POST /oauth/device-authorization/ → 200")));
}

// A refused request gives a DeviceCodeAuthFlowException that names the service and the status. A
// 200 whose body cannot be used fails with another kind of Error.
TEST_F(DeviceCodeSignInTest, AFailedCodeRequestOrAnUnusableAnswerFailsTheSignIn)
{
    struct Case
    {
        const char *name;
        TrackerService service;
        ScriptedResponse response;
        QString message; // empty: any failure other than DeviceCodeAuthFlowException
    };
    // The last two rows guard the conversion to milliseconds: 1e300 does not fit a 64-bit integer
    // at all, and 2^63 - 1 does, but a thousand times that does not.
    const Case cases[] = {
            {"Trakt 503", TrackerService::trakt, ScriptedResponse::withStatus(503),
             QStringLiteral("Trakt device code request failed: HTTP 503")},
            {"Simkl 401", TrackerService::simkl, ScriptedResponse::withStatus(401),
             QStringLiteral("Simkl PIN request failed: HTTP 401")},
            {"MDBList 400", TrackerService::mdblist, ScriptedResponse::withStatus(400),
             QStringLiteral("MDBList device code request failed: HTTP 400")},
            {"Trakt answer without a device code",
             TrackerService::trakt,
             ScriptedResponse::json(R"({"user_code":"u","verification_url":"v","expires_in":1,"interval":1})"),
             {}},
            {"Simkl answer that is a list", TrackerService::simkl, ScriptedResponse::json("[]"), {}},
            // Spans no sign-in has: refused before they become milliseconds.
            {"Trakt interval of 1e300 seconds",
             TrackerService::trakt,
             ScriptedResponse::json(
                     R"({"device_code":"d","user_code":"u","verification_url":"v","expires_in":600,"interval":1e300})"),
             {}},
            {"Trakt lifetime of 2^63 - 1 seconds",
             TrackerService::trakt,
             ScriptedResponse::json(
                     R"({"device_code":"d","user_code":"u","verification_url":"v","expires_in":9223372036854775807,"interval":5})"),
             {}},
    };
    for (const Case &c : cases) {
        codes.clear();
        server.setCodeResponse(c.service, c.response);
        // The followed services are separate template types, so each branch is cast to the common
        // base to give the conditional one type.
        DeviceCodeAuthServiceBase &service = c.service == TrackerService::trakt
                ? static_cast<DeviceCodeAuthServiceBase &>(trakt)
                : c.service == TrackerService::simkl ? static_cast<DeviceCodeAuthServiceBase &>(simkl)
                                                     : static_cast<DeviceCodeAuthServiceBase &>(mdblist);
        const Call call = signIn(service);
        // `run` is not needed, as the failure comes before the first wait and the clock can stand
        // still.
        ASSERT_TRUE(test::spinUntil([&] { return call->done; })) << c.name;
        ASSERT_TRUE(call->error) << c.name;
        try {
            std::rethrow_exception(call->error);
        } catch (const DeviceCodeAuthFlowException &error) {
            // A row without a message that ends up here fails this comparison, because the
            // exception's text is not empty.
            EXPECT_EQ(error.message(), c.message) << c.name;
            EXPECT_EQ(error.toString(), QStringLiteral("DeviceCodeAuthFlowException: ") + c.message) << c.name;
        } catch (const Error &) {
            // The reverse check: a row with a message must not end in another kind of error. An
            // exception outside Error is not caught here and fails the test.
            EXPECT_TRUE(c.message.isEmpty()) << c.name;
        }
        // A code that cannot be used must not be shown to the user, so the callback has not run.
        EXPECT_TRUE(codes.isEmpty()) << c.name;
    }
    // The sign-in ended with the code request, so no poll followed for any of the Trakt rows.
    EXPECT_TRUE(server.pollRequests(TrackerService::trakt).isEmpty());
}

TEST_F(DeviceCodeSignInTest, ATokenAnswerTheSessionCannotBeMadeOfFailsTheSignIn)
{
    // Trakt's sessions need a refresh token; a 200 that is no JSON object cannot be read.
    server.step(TrackerService::trakt, ScriptedResponse::json(R"({"access_token":"a","expires_in":60})"));
    // The poll succeeds and carries an access token, but a Trakt session cannot be built without a
    // refresh token. The sign-in ends with an error instead of a session that could not be
    // renewed.
    const Call noRefresh = signIn(trakt);
    run(noRefresh, trakt);
    EXPECT_ANY_THROW(outcome(noRefresh));

    server.step(TrackerService::trakt, ScriptedResponse::json("[1]"));
    const Call notObject = signIn(trakt);
    run(notObject, trakt);
    // The error reaches the caller and is not taken for a pending answer, so the polling does not
    // go on after a 200.
    EXPECT_ANY_THROW(outcome(notObject));

    // A Simkl session needs only its access token.
    server.success(TrackerService::simkl);
    const Call simklCall = signIn(simkl);
    run(simklCall, simkl);
    const std::optional<TrackerSession> session = outcome(simklCall);
    ASSERT_TRUE(session.has_value());
    EXPECT_EQ(session->service, TrackerService::simkl);
    // The session says plainly that there is no refresh token, with no value rather than an empty
    // text.
    EXPECT_EQ(session->refreshToken, std::nullopt);
}

// A missing value has to be noticed before any request, so that the user gets a clear message and
// no half-configured call goes out.
TEST_F(DeviceCodeSignInTest, AServiceThisBuildIsNotConfiguredForFailsAtOnceAndSendsNothing)
{
    struct Case
    {
        const char *name;
        std::function<void(TrackerDeployment &)> strip;
        TrackerService service;
        QString message;
    };
    // Each row takes one value away and leaves the rest, so the failure can be put down to that
    // value. Trakt needs its id and secret, Simkl its id and the relay, MDBList its id.
    const Case cases[] = {
            {"Trakt without its secret", [](TrackerDeployment &d) { d.traktClientSecret.clear(); },
             TrackerService::trakt, QStringLiteral("Trakt is not configured in this build")},
            {"Trakt without its client id", [](TrackerDeployment &d) { d.traktClientId.clear(); },
             TrackerService::trakt, QStringLiteral("Trakt is not configured in this build")},
            {"Simkl without the relay", [](TrackerDeployment &d) { d.relay.reset(); }, TrackerService::simkl,
             QStringLiteral("Simkl is not configured in this build")},
            {"Simkl without its client id", [](TrackerDeployment &d) { d.simklClientId.clear(); },
             TrackerService::simkl, QStringLiteral("Simkl is not configured in this build")},
            {"MDBList without its client id", [](TrackerDeployment &d) { d.mdblistClientId.clear(); },
             TrackerService::mdblist, QStringLiteral("MDBList is not configured in this build")},
    };
    for (const Case &c : cases) {
        // Works on a copy, because the complete deployment is needed again for the next row and
        // for the checks after the loop.
        TrackerDeployment stripped = deployment;
        c.strip(stripped);
        EXPECT_FALSE(stripped.isConfigured(c.service)) << c.name;
        std::unique_ptr<DeviceCodeAuthServiceBase> service;
        const TrackerHttpClientMaker clients = clientsTrusting(server.clientSslConfiguration());
        if (c.service == TrackerService::trakt)
            service = std::make_unique<TraktAuthService>(stripped, clients);
        else if (c.service == TrackerService::simkl)
            service = std::make_unique<SimklAuthService>(stripped, clients);
        else
            service = std::make_unique<MdblistAuthService>(stripped, clients);
        EXPECT_FALSE(service->isConfigured()) << c.name;
        try {
            // Empty callbacks will do: the sign-in fails before there is a code to show or a
            // cancel to ask for.
            test::runTask(service->authorize(cancel, {}, {}));
            ADD_FAILURE() << c.name;
        } catch (const TrackerNotConfiguredException &error) {
            EXPECT_EQ(error.message(), c.message) << c.name;
        }
        // This service is not a member of the fixture, whose destructor would otherwise dispose of
        // it.
        service->dispose();
    }
    // Looks at the requests of all services together, after every row has run.
    EXPECT_TRUE(server.http().requests().isEmpty());

    // The relay alone serves AniList; MyAnimeList also needs its client id,
    // which its token refreshes carry.
    TrackerDeployment relayOnly;
    relayOnly.relay = deployment.relay;
    EXPECT_FALSE(relayOnly.isConfigured(TrackerService::mal));
    EXPECT_TRUE(relayOnly.isConfigured(TrackerService::anilist));
    // Simkl also needs its client id, so the relay alone does not configure it.
    EXPECT_FALSE(relayOnly.isConfigured(TrackerService::simkl));
    relayOnly.malClientId = QStringLiteral("mal-client");
    EXPECT_TRUE(relayOnly.isConfigured(TrackerService::mal));
    EXPECT_FALSE(TrackerDeployment().isConfigured(TrackerService::mal));
    // The full deployment configures every tracker, so the failures above come from what was taken
    // out and not from a gap in the test data.
    for (TrackerService service : allTrackerServices)
        EXPECT_TRUE(deployment.isConfigured(service)) << enumName(service).toStdString();
}

// Covers two ways in: the redaction called directly on a text, and the same text sent through the
// logger to the captured log.
TEST_F(DeviceCodeSignInTest, TraktsSecretNeverReachesTheLog)
{
    // The service registers the secret it was made with; every logged text is redacted with it.
    const QString line = QStringLiteral("poll body carried %1").arg(deployment.traktClientSecret);
    EXPECT_FALSE(LogRedactionManager::redact(line).contains(deployment.traktClientSecret));
    appLogger().warning(line);
    // Searches for the bare secret inside the captured lines rather than for the whole line, which
    // redaction has changed.
    EXPECT_FALSE(test::loggedContaining(deployment.traktClientSecret));
}
