/*
 * Runs the PIN sign-in flow against a loopback HTTPS server and a clock that moves when the test
 * moves it. The server is scripted first, then makeFlow() builds the flow, a start call requests a
 * PIN, and drive() alternates real time for the network with steps of clock time for the waits
 * between polls. What comes out is read from the fixture: tokens handed to the host, addresses
 * opened, requests counted by path. Because network answers and timers live on different clocks, a
 * test has to let both run before it judges a result.
 */
#include "app/widgets/account/plex_pin_auth_flow.h"

#include "app/i18n/locale_settings.h"
#include "app/i18n/translations.h"
#include "app/services/plex/plex_auth_service.h"
#include "app/utils/clock.h"
#include "app/utils/http/managed_http_client.h"
#include "app/utils/logging/app_logger.h"
#include "app/widgets/account/qr_code_image_provider.h"
#include "app/widgets/dialogs/update_notice.h"
#include "tests/support/coro.h"
#include "tests/support/event_loop.h"
#include "tests/support/fake_http_server.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace zorvan {
namespace {

using test::FakeHttpServer;
using test::ScriptedResponse;

// Records what the flow opens; the desktop has no in-app browser, so the
// base class refuses the in-app open.
struct RecordingLauncher final : UrlLauncher
{
    // Addresses in the order they were opened; the QR tests expect it to stay empty.
    QList<QUrl> opened;
    int closes = 0;
    bool canLaunch(const QUrl &) override { return true; }
    bool launch(const QUrl &url) override
    {
        opened << url;
        return true;
    }
    void closeInAppWebView() override { ++closes; }
};

// Fails every exchange the way Qt does for an unreachable host: the message
// names the whole address, query included.
class LeakyFailingClient final : public HttpStreamClient
{
public:
    // The co_return after the throw is never reached, but it makes this function a coroutine.
    // Without it the exception would leave at the call itself; with it the exception is kept in
    // the task and surfaces where the task is awaited, as a network failure would.
    QCoro::Task<StreamedResponse> send(HttpRequest request) override
    {
        // The request's own query is removed before the made-up one is added, so the two markers
        // the test searches for are known exactly.
        throw HttpClientException(QStringLiteral("Error transferring %1?X-Plex-Token=tok123&pin=1234 - server "
                                                 "replied: Bad Gateway")
                                          .arg(request.url.toString(QUrl::RemoveQuery)),
                                  request.url);
        co_return StreamedResponse{};
    }
    void close() override {}
};

struct PlexPinAuthFlowFixture : ::testing::Test
{
    ManualClock clock;
    // Puts the manual clock in place for the life of the fixture. It follows clock in the
    // declaration order, so it is undone before clock is destroyed.
    ScopedClock scopedClock{clock};
    i18n::LocaleSettings locale;
    FakeHttpServer account{FakeHttpServer::Mode::https};
    RecordingLauncher launcher;
    // Null means the real platform client talking to the fake server. A test that sets it must do
    // so before the flow creates its service.
    std::shared_ptr<HttpStreamClient> client;
    // Read through a lambda when the flow asks, so a test sets it before makeFlow().
    bool tv = false;
    QStringList tokens;
    QStringList viewsDuringHandler;

    const i18n::Translations &texts() const { return locale.currentTranslations(); }

    // The lambdas capture the fixture, and the launcher and texts are passed as pointers into it.
    // A flow must therefore not outlive the fixture; the tests keep theirs in local variables.
    PlexPinAuthFlowDependencies deps()
    {
        return {.createService = [this]() -> QCoro::Task<std::unique_ptr<PlexAuthService>> {
                    // Starts from the published hosts and points both API addresses at the fake
                    // server, leaving the sign-in page address real. That is why a test can expect
                    // app.plex.tv in the opened URL without contacting it.
                    PlexHosts hosts = PlexHosts::published();
                    hosts.accountApi = account.url(QStringLiteral("/api/v2")).toString();
                    hosts.clientsApi = hosts.accountApi;
                    // The server speaks HTTPS, so the platform client needs the matching TLS
                    // configuration to accept it.
                    auto http = client ? client : createPlatformClient(nullptr, account.clientSslConfiguration());
                    co_return std::make_unique<PlexAuthService>(
                            PlexAuthService::Identity{.clientIdentifier = QStringLiteral("client-1"),
                                                      .version = QStringLiteral("1.0.0"),
                                                      .platformVersion = QStringLiteral("11"),
                                                      .platform = QStringLiteral("Windows"),
                                                      .deviceName = QStringLiteral("PC")},
                            texts(), PlexAuthServiceOptions{.hosts = hosts, .client = http});
                },
                .launcher = &launcher,
                .isTv = [this] { return tv; },
                .texts = &texts()};
    }

    // Returns a flow that is initialised and no longer busy. The check is an EXPECT because an
    // ASSERT cannot be used in a function that returns a value.
    std::unique_ptr<PlexPinAuthFlowState> makeFlow(bool autoStartQrOnTv = false)
    {
        auto flow = std::make_unique<PlexPinAuthFlowState>(
                deps(),
                [this](QString token) -> QCoro::Task<void> {
                    tokens << token;
                    co_return;
                },
                autoStartQrOnTv, true);
        flow->initialize();
        EXPECT_TRUE(test::spinUntil([&] { return !flow->busy(); }));
        return flow;
    }

    // Scripts one PIN whose token comes with the given poll. With 3, two answers without a token
    // are queued and used up first, then the standing answer carries tok-abc. Tests that want no
    // token pass 1000, which queues 999 empty answers.
    void servePin(int tokenOnPoll)
    {
        account.on("POST", QStringLiteral("/api/v2/pins"), ScriptedResponse::json(R"({"id":42,"code":"ABCD"})"));
        for (int poll = 1; poll < tokenOnPoll; ++poll)
            account.enqueue("GET", QStringLiteral("/api/v2/pins/42"), ScriptedResponse::json(R"({"id":42})"));
        account.on("GET", QStringLiteral("/api/v2/pins/42"),
                   ScriptedResponse::json(R"({"id":42,"authToken":"tok-abc"})"));
    }

    int polls() const { return int(account.requestsTo(QStringLiteral("/api/v2/pins/42")).size()); }

    // Lets the event loop and the manual clock run until `done`, at most `maxMs` of clock time.
    template <typename Pred>
    // Steps the clock 250 ms at a time, giving the loopback server up to
    // `realMsPerStep` of real time to answer between steps.
    bool drive(Pred done, qint64 maxMs, int realMsPerStep = 20)
    {
        // The condition is tried before the clock moves, so something that is already true costs
        // no clock time. A condition that is never true turns this into a plain way to let time
        // pass.
        for (qint64 spent = 0; spent <= maxMs; spent += 250) {
            if (test::spinUntil(done, realMsPerStep))
                return true;
            clock.advance(250);
        }
        // The last step may have fired a timer that fulfils the condition, so it is checked once
        // more.
        return done();
    }
};

TEST_F(PlexPinAuthFlowFixture, BrowserSignInOpensTheSignInPageAndHandsOverTheTokenOfTheThirdPoll)
{
    servePin(3);
    auto flow = makeFlow();
    flow->startBrowser();
    // Waits for the token and not for a poll count, so the handler has run by the time the count
    // is compared.
    ASSERT_TRUE(drive([&] { return !tokens.isEmpty(); }, 10'000));
    EXPECT_EQ(tokens, QStringList{QStringLiteral("tok-abc")});
    EXPECT_EQ(polls(), 3);
    ASSERT_EQ(launcher.opened.size(), 1) << "the in-app open is unavailable, so the external browser opens";
    // Fully encoded, because the brackets in the context parameter must appear as %5B and %5D in
    // what the browser receives.
    const QString url = launcher.opened.front().toString(QUrl::FullyEncoded);
    EXPECT_TRUE(url.startsWith(QStringLiteral("https://app.plex.tv/auth#?clientID=client-1&code=ABCD&")))
            << url.toStdString();
    EXPECT_TRUE(url.contains(QStringLiteral("context%5Bdevice%5D%5Bproduct%5D=Zorvan"))) << url.toStdString();
    EXPECT_EQ(launcher.closes, 1);
    // The handler gets the token before the flow has finished tidying up, so the return to idle is
    // waited for separately.
    ASSERT_TRUE(test::spinUntil([&] { return flow->view() == PlexPinAuthFlowState::View::idle; }));
    EXPECT_TRUE(flow->error().isEmpty());
}

TEST_F(PlexPinAuthFlowFixture, QrModeShowsTheSignInAddressAsACodeThatDecodesToIt)
{
    servePin(1000);
    auto flow = makeFlow();
    EXPECT_EQ(flow->view(), PlexPinAuthFlowState::View::idle);
    flow->startQr();
    // Up to two seconds of real time per step let the server answer the PIN request with hardly
    // any clock time spent, so a slow machine does not run out of steps.
    ASSERT_TRUE(drive([&] { return flow->view() == PlexPinAuthFlowState::View::qr; }, 1'000, 2'000));
    const QString url = flow->qrUrl();
    EXPECT_TRUE(url.contains(QStringLiteral("code=ABCD")));
    EXPECT_TRUE(launcher.opened.isEmpty());

    const QString zbar = QStandardPaths::findExecutable(QStringLiteral("zbarimg"));
    // The skip ends the test here, after the checks that need no external tool have already run.
    if (zbar.isEmpty())
        GTEST_SKIP() << "zbarimg (zbar-tools) is not installed";
    QTemporaryDir dir;
    const QString png = dir.filePath(QStringLiteral("qr.png"));
    ASSERT_TRUE(renderQrCode(url, 300).save(png));
    QProcess decode;
    // With --raw the tool prints the bare content without a symbol type in front, and -q leaves
    // out the statistics. The trim below removes the line break it adds.
    decode.start(zbar, {QStringLiteral("--raw"), QStringLiteral("-q"), png});
    ASSERT_TRUE(decode.waitForFinished(20'000));
    EXPECT_EQ(QString::fromUtf8(decode.readAllStandardOutput()).trimmed(), url);
    flow->cancel();
}

// A cancel stops the polling where it is: its wait between two checks ends
// at once and keeps no timer, so the attempt lets go of its account client
// then, not at the next check.
TEST_F(PlexPinAuthFlowFixture, ACancelEndsTheWaitBetweenTwoChecksAtOnce)
{
    servePin(1000);
    auto flow = makeFlow();
    flow->startQr();
    ASSERT_TRUE(drive([&] { return flow->view() == PlexPinAuthFlowState::View::qr; }, 1'000));
    // The first check has been answered and the wait before the next one runs:
    // its second is then the clock's only timer (a check in flight holds its
    // longer time-out instead).
    ASSERT_TRUE(test::spinUntil(
            [&] { return polls() == 1 && clock.pendingTimers() == 1 && clock.msToNextTimer() <= 1'000; }));
    // No event is processed between this call and the next two checks, so they hold only if the
    // cancel takes effect inside the call.
    flow->cancel();
    EXPECT_EQ(clock.pendingTimers(), 0);
    EXPECT_EQ(flow->view(), PlexPinAuthFlowState::View::idle);
    test::drainEvents();
    // Ten seconds is far past the wait of at most one second seen above, so a poll that was still
    // scheduled would show up in the count.
    clock.advance(10'000);
    test::drainEvents();
    EXPECT_EQ(polls(), 1);
    EXPECT_EQ(clock.pendingTimers(), 0);
}

TEST_F(PlexPinAuthFlowFixture, AnUnclaimedPinTimesOutButACancelledAttemptSaysNothing)
{
    servePin(1000);
    auto flow = makeFlow();
    flow->startBrowser();
    // The limit only has to lie beyond the flow's own time-out. The 999 empty answers outlast it
    // at about one poll a second, so no token can end the attempt early.
    ASSERT_TRUE(drive([&] { return !flow->isPolling(); }, 130'000));
    EXPECT_EQ(flow->error(), QStringLiteral("Authentication timed out. Please try again."));
    EXPECT_EQ(flow->view(), PlexPinAuthFlowState::View::idle);
    EXPECT_TRUE(tokens.isEmpty());

    // Without this, polls() would still count the first attempt and the comparison with 4 below
    // would be meaningless.
    account.clearRequests();
    flow->startBrowser();
    EXPECT_TRUE(flow->error().isEmpty()) << "a new attempt clears the old text";
    // Cancel while the poller sits in a wait between checks.
    ASSERT_TRUE(drive([&] { return polls() == 4; }, 20'000));
    flow->cancel();
    EXPECT_EQ(flow->view(), PlexPinAuthFlowState::View::idle);
    // Nothing fulfils this condition, so the full time passes: 521 passes of up to 20 ms each,
    // roughly ten seconds of real time.
    drive([] { return false; }, 130'000);
    EXPECT_EQ(polls(), 4) << "the poller stopped at its next check";
    EXPECT_TRUE(flow->error().isEmpty());
    EXPECT_FALSE(flow->isPolling());
}

TEST_F(PlexPinAuthFlowFixture, RetryMakesANewPinAndDropsTheOldAttempt)
{
    account.on("POST", QStringLiteral("/api/v2/pins"), ScriptedResponse::json(R"({"id":42,"code":"OLD"})"));
    // The answer is held back for three seconds so that the first check is still unanswered when
    // the retry comes.
    account.on("GET", QStringLiteral("/api/v2/pins/42"), ScriptedResponse::json(R"({"id":42})").after(3'000));
    auto flow = makeFlow();
    flow->startQr();
    ASSERT_TRUE(drive([&] { return polls() == 1; }, 1'000));
    // The second PIN is scripted before retry(), so whichever moment the flow picks for its
    // request, it gets 43 and not 42 again.
    account.on("POST", QStringLiteral("/api/v2/pins"), ScriptedResponse::json(R"({"id":43,"code":"NEW"})"));
    account.on("GET", QStringLiteral("/api/v2/pins/43"), ScriptedResponse::json(R"({"id":43,"authToken":"new"})"));
    // The old check answers with a token only after the retry.
    account.on("GET", QStringLiteral("/api/v2/pins/42"),
               ScriptedResponse::json(R"({"id":42,"authToken":"old"})").after(500));
    flow->retry();
    // The path is matched exactly: the poll to /pins/42 is not counted here, so 1 is the first
    // attempt's own request.
    EXPECT_TRUE(account.requestsTo(QStringLiteral("/api/v2/pins")).size() == 1) << "the new PIN waits 100 ms";
    ASSERT_TRUE(drive([&] { return !tokens.isEmpty(); }, 10'000));
    // Five more seconds give a late answer for the old PIN time to arrive. If the dropped attempt
    // still reported, its token would join the list compared next.
    drive([] { return false; }, 5'000);
    EXPECT_EQ(tokens, QStringList{QStringLiteral("new")});
    EXPECT_TRUE(flow->useQr()) << "the retry keeps the mode";
    EXPECT_EQ(account.requestsTo(QStringLiteral("/api/v2/pins")).size(), 2);
}

TEST_F(PlexPinAuthFlowFixture, FailuresShowTheirTextWithoutQueriesOrTokens)
{
    struct Case
    {
        const char *name;
        ScriptedResponse check;
        QString shown;
    };
    // Two pairs of status codes share a text: 404 and 410 mean the PIN is gone, 401 and 403 that
    // the check was refused.
    const QList<Case> cases{
            {"expired", ScriptedResponse::withStatus(404),
             QStringLiteral("PIN expired before sign-in. Please try again.")},
            {"gone", ScriptedResponse::withStatus(410),
             QStringLiteral("PIN expired before sign-in. Please try again.")},
            {"rejected", ScriptedResponse::withStatus(401), QStringLiteral("The Plex PIN check was rejected")},
            {"forbidden", ScriptedResponse::withStatus(403), QStringLiteral("The Plex PIN check was rejected")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        account.on("POST", QStringLiteral("/api/v2/pins"), ScriptedResponse::json(R"({"id":42,"code":"ABCD"})"));
        // Replaces the answer of the previous pass on the same path, which is why one server
        // serves the whole loop.
        account.on("GET", QStringLiteral("/api/v2/pins/42"), c.check);
        auto flow = makeFlow();
        flow->startBrowser();
        // Polling ends well inside five seconds, so these answers stop the attempt at once and are
        // not polled again until the time-out.
        ASSERT_TRUE(drive([&] { return !flow->isPolling(); }, 5'000));
        EXPECT_EQ(flow->error(), c.shown);
    }

    // A transport failure names the address it failed on, query and all.
    MemoryLogOutput::clearLogs();
    // Set before makeFlow(), because the service factory looks at client when it is called.
    client = std::make_shared<LeakyFailingClient>();
    auto flow = makeFlow();
    flow->startBrowser();
    ASSERT_TRUE(drive([&] { return !flow->isPolling(); }, 5'000));
    EXPECT_TRUE(flow->error().startsWith(QStringLiteral("Could not reach the server: ")))
            << flow->error().toStdString();
    // The path has to survive: the text still tells where the failure happened, and just the query
    // is gone.
    EXPECT_TRUE(flow->error().contains(QStringLiteral("/api/v2/pins")));
    // The text on screen and the log are searched together, since the client's message can reach
    // both. An entry's error is optional and counts as empty text when absent.
    QStringList logged{flow->error()};
    for (const LogEntry &entry : MemoryLogOutput::getLogs())
        logged << entry.message << entry.error.value_or(QString());
    for (const QString &text : logged) {
        EXPECT_FALSE(text.contains(QStringLiteral("tok123"))) << text.toStdString();
        EXPECT_FALSE(text.contains(QStringLiteral("pin=1234"))) << text.toStdString();
    }
}

TEST_F(PlexPinAuthFlowFixture, OnTheTvLayoutTheQrCodeComesUpByItself)
{
    servePin(1000);
    tv = true;
    // Neither start call is made here; the true argument allows the automatic start and the TV
    // flag triggers it.
    auto flow = makeFlow(true);
    ASSERT_TRUE(drive([&] { return flow->view() == PlexPinAuthFlowState::View::qr; }, 1'000, 2'000));
    flow->cancel();

    tv = false;
    // Same argument, other layout: the automatic start needs both conditions, so this flow has to
    // stay idle for the whole second.
    auto desktop = makeFlow(true);
    drive([] { return false; }, 1'000);
    EXPECT_EQ(desktop->view(), PlexPinAuthFlowState::View::idle) << "without the TV layout the idle view waits";
}

TEST_F(PlexPinAuthFlowFixture, DisposalStopsPollingAndNeverCallsTheHost)
{
    servePin(3);
    auto flow = makeFlow();
    flow->startQr();
    ASSERT_TRUE(drive([&] { return polls() == 1; }, 1'000));
    // Destroys the flow while its attempt is still running, with no cancel() beforehand.
    flow.reset();
    // Long enough for the third poll, which would have brought the token. Both the poll count and
    // the token list must stay as they were at the reset.
    drive([] { return false; }, 10'000);
    EXPECT_EQ(polls(), 1);
    EXPECT_TRUE(tokens.isEmpty());
}

} // namespace
} // namespace zorvan
