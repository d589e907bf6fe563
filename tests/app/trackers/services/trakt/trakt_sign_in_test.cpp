// Trakt's device-code sign-in against the loopback API on a manual clock:
// the waits between polls, the statuses the polls are read by, and a build
// without the client secret, which sends nothing.

#include "app/trackers/services/device_code/device_code_auth.h"
#include "app/utils/async/abort_controller.h"
#include "tests/app/trackers/services/trakt/trakt_fixture.h"

#include <vector>

namespace zorvan::test {
namespace {

// Trakt's sign-in, counting the polls it starts and the answers it reads.
class FollowedTraktAuth : public TraktAuthService
{
public:
    using TraktAuthService::TraktAuthService;

    QCoro::Task<DevicePollEvent> probe(DeviceCode code) override
    {
        ++started;
        const DevicePollEvent event = co_await TraktAuthService::probe(std::move(code));
        ++answered;
        co_return event;
    }

    int started = 0;
    int answered = 0;
};

class TraktSignInTest : public TraktFixture
{
protected:
    ~TraktSignInTest() override { auth.dispose(); }

    using Call = std::shared_ptr<StartedCall<std::optional<TrackerSession>>>;

    // Signs in, moving the clock a second at a time and letting each poll
    // that falls due answer before it moves on; the seconds since the start
    // at which the polls were sent.
    std::vector<qint64> signIn(Call &call)
    {
        const qint64 startMs = clock.steadyMs();
        bool shown = false;
        call = startCall(auth.authorize(cancel, [&shown](const DeviceCode &) { shown = true; }, {}));
        std::vector<qint64> polls;
        EXPECT_TRUE(spinUntil([&] { return call->done || shown; }));
        for (int s = 0; s < 600 && !call->done; ++s) {
            const int before = auth.started;
            clock.advance(1000);
            if (auth.started > before) {
                polls.push_back((clock.steadyMs() - startMs) / 1000);
                EXPECT_TRUE(spinUntil([&] { return call->done || auth.answered == auth.started; }));
            }
        }
        return polls;
    }

    AbortController cancel;
    FollowedTraktAuth auth{deployment, clients()};
};

TEST_F(TraktSignInTest, TwoSlowDownsLengthenTheWaitsToTenAndFifteenSecondsThenTheTokensMakeASession)
{
    api.enqueuePoll(ScriptedResponse::withStatus(429));
    api.enqueuePoll(ScriptedResponse::withStatus(429));
    api.enqueuePoll(ScriptedResponse::json(R"({"access_token":"a1","refresh_token":"r1","expires_in":7200,)"
                                           R"("created_at":1700000030,"token_type":"bearer"})"));
    Call call;
    EXPECT_EQ(signIn(call), (std::vector<qint64>{5, 15, 30}));
    const std::optional<TrackerSession> session = finish(call);
    ASSERT_TRUE(session);
    EXPECT_EQ(session->accessToken, QStringLiteral("a1"));
    EXPECT_EQ(session->refreshToken, QStringLiteral("r1"));
    EXPECT_EQ(session->expiresAt, 1'700'000'030 + 7200);

    const QList<RecordedRequest> codes = api.requestsTo(QStringLiteral("/oauth/device/code"));
    ASSERT_EQ(codes.size(), 1);
    EXPECT_EQ(codes[0].body, QByteArray(R"({"client_id":")") + FakeTraktApi::kClientId + R"("})");
    EXPECT_EQ(codes[0].header("trakt-api-version"), "2");
    EXPECT_EQ(codes[0].header("Authorization"), QByteArray());
    EXPECT_EQ(api.requestsTo(QStringLiteral("/oauth/device/token"))[0].body,
              QByteArray(R"({"code":"trakt-device","client_id":")") + FakeTraktApi::kClientId + R"(","client_secret":")"
                      + FakeTraktApi::kClientSecret + R"("})");
    EXPECT_TRUE(loggedContaining(LogLevel::debug, QStringLiteral("Trakt POST /oauth/device/code → 200 (")));
}

TEST_F(TraktSignInTest, AnUnexpectedStatusIsLoggedAndThePollingGoesOn)
{
    api.enqueuePoll(ScriptedResponse::withStatus(500));
    api.enqueuePoll(ScriptedResponse::withStatus(400));
    api.enqueuePoll(ScriptedResponse::withStatus(418));
    Call call;
    EXPECT_EQ(signIn(call), (std::vector<qint64>{5, 10, 15}));
    EXPECT_EQ(finish(call), std::nullopt); // refused by the user
    EXPECT_TRUE(logged(LogLevel::warning, QStringLiteral("Trakt device-code unexpected HTTP 500")));
    EXPECT_TRUE(logged(LogLevel::debug, QStringLiteral("Trakt POST /oauth/device/token → 500")));
}

TEST_F(TraktSignInTest, WithoutTheClientSecretTheSignInFailsAtOnceAndSendsNothing)
{
    TrackerDeployment stripped = deployment;
    stripped.traktClientSecret.clear();
    TraktAuthService unconfigured(stripped, clients());
    EXPECT_FALSE(unconfigured.isConfigured());
    const auto failure = errorAs<TrackerNotConfiguredException>(failureOf(unconfigured.authorize(cancel, {}, {})));
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->message(), QStringLiteral("Trakt is not configured in this build"));
    unconfigured.dispose();
    EXPECT_TRUE(api.requests().isEmpty());
}

} // namespace
} // namespace zorvan::test
