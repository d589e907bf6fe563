/*
 * Tests signing in to a media server by password and by Quick Connect, against a fake HTTP server
 * with scripted answers. Each test registers answers, runs a call of JellyfinConnectionAuthService
 * to its end, then checks the result or the exception together with the requests the server
 * recorded. Quick Connect goes in steps: ask whether it is enabled, start it, poll until it is
 * approved, then exchange the secret for a token. The polling tests run on a manual clock, so the
 * pauses between polls cost no real time and can be checked exactly.
 */
#include "app/services/jellyfin/jellyfin_auth_service.h"

#include "app/exceptions/media_server_exceptions.h"
#include "app/i18n/locale_settings.h"
#include "app/i18n/translations.h"
#include "app/utils/clock.h"
#include "app/utils/errors.h"
#include "app/utils/logging/log_redaction_manager.h"
#include "tests/support/coro.h"
#include "tests/support/event_loop.h"
#include "tests/support/fake_jellyfin_server.h"

#include <gtest/gtest.h>

namespace zorvan {
namespace {

using test::FakeJellyfinServer;
using test::RecordedRequest;
using test::ScriptedResponse;

// ServerId differs from the fixture's info.id and the image tag is blank on purpose, so a test can
// see that the first is not used and the second counts as absent.
const QByteArray kSignedIn =
        R"({"AccessToken":"new-token","User":{"Id":"u9","Name":"alice","PrimaryImageTag":"  "},"ServerId":"other"})";

class JellyfinAuthTest : public ::testing::Test
{
protected:
    i18n::LocaleSettings locale;
    FakeJellyfinServer server;
    JellyfinServerInfo info{.name = "Den", .id = "srv-1", .version = "10.9", .dialect = MediaBrowserDialect::jellyfin};

    // Sign-in registers addresses and secrets with the process-wide redaction.
    void TearDown() override { LogRedactionManager::clearTrackedValues(); }

    // The transport comes from the fake server, so requests are recorded there. The dialect is the
    // only thing that varies between tests.
    JellyfinConnectionAuthService service(MediaBrowserDialect dialect = MediaBrowserDialect::jellyfin)
    {
        return JellyfinConnectionAuthService({.dialect = dialect,
                                              .version = "1.2",
                                              .deviceName = "Den PC",
                                              .makeTransport = server.transportFactory()},
                                             locale.currentTranslations());
    }
};

TEST_F(JellyfinAuthTest, PasswordSignInBuildsTheConnection)
{
    server.onJson("POST", "/Users/AuthenticateByName", kSignedIn);
    auto auth = service();
    // The base URL gets a trailing slash and the user name a trailing space. The slash must be
    // gone from the stored address, while the name has to be sent exactly as typed.
    const JellyfinConnection connection = test::runTask(auth.authenticateByName(
            server.baseUrl() + "/", {server.baseUrl()}, "dev-1", "p\u00e4ss \"w\"", info, "alice "));

    const RecordedRequest request = server.requestsTo("POST", "/Users/AuthenticateByName").value(0);
    // The body is compared byte for byte: the name keeps its space, the umlaut goes out as UTF-8
    // and the quotes in the password are escaped.
    EXPECT_EQ(request.body,
              QByteArray(R"({"Username":"alice ","Pw":"p)") + QString("\u00e4").toUtf8() + R"(ss \"w\""})");
    // There is no Token field, since nobody is signed in yet.
    EXPECT_EQ(request.header("Authorization"),
              R"(MediaBrowser Client="Zorvan", Device="Den%20PC", DeviceId="dev-1", Version="1.2")");
    EXPECT_EQ(request.header("Content-Type"), "application/json");
    // The connection id joins the machine id from info and the user id from the answer: "srv-1"
    // and "u9" give "srv-1/u9".
    EXPECT_EQ(connection.id, "srv-1/u9");
    EXPECT_EQ(connection.serverMachineId, "srv-1") << "the server id of the race, not of the answer";
    EXPECT_EQ(connection.serverName, "Den");
    EXPECT_EQ(connection.baseUrl, server.baseUrl());
    EXPECT_EQ(connection.accessToken, "new-token");
    // Taken from the answer's User.Name, so the trailing space that was typed is gone.
    EXPECT_EQ(connection.userName, "alice");
    EXPECT_EQ(connection.deviceId, "dev-1");
    EXPECT_FALSE(connection.isAdministrator);
    EXPECT_EQ(connection.primaryImageTag, std::nullopt);
    EXPECT_TRUE(connection.lastAuthenticatedAt.has_value());
}

TEST_F(JellyfinAuthTest, PasswordSignInFailures)
{
    const struct
    {
        int status;
        QByteArray body;
        const char *message; // empty: an HTTP error
        // Set only where the server refused the credentials. A 200 with an unusable body is an
        // authentication failure too, but carries no status.
        std::optional<int> carriedStatus;
    } cases[] = {
            {401, "{}", "Invalid username or password", 401},
            {403, "{}", "Invalid username or password", 403},
            {400, "{}", "", std::nullopt},
            {200, "[1]", "Authentication response was not JSON", std::nullopt},
            {200, R"({"AccessToken":"t"})", "Authentication response missing AccessToken or User", std::nullopt},
            {200, R"({"AccessToken":"t","User":{"Id":"u"}})", "Authentication response missing User.Id or User.Name",
             std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.status);
        server.onJson("POST", "/Users/AuthenticateByName", c.body, c.status);
        auto auth = service();
        const std::exception_ptr failure = test::failureOf(
                auth.authenticateByName(server.baseUrl(), {server.baseUrl()}, "dev-1", "pw", info, "a"));
        ASSERT_TRUE(failure);
        // Which handler runs is part of the check. 401, 403 and unusable 200 answers must arrive
        // as authentication errors and the plain 400 as an HTTP error; an exception of another
        // type escapes and fails the test.
        try {
            std::rethrow_exception(failure);
        } catch (const MediaServerAuthException &e) {
            EXPECT_EQ(e.message(), c.message);
            EXPECT_EQ(e.statusCode(), c.carriedStatus);
            if (c.status == 401)
                EXPECT_EQ(e.userMessage(), "Invalid username or password");
        } catch (const MediaServerHttpException &e) {
            EXPECT_EQ(QString(c.message), "");
            EXPECT_EQ(e.statusCode(), 400);
        }
    }
    // A device id that cannot travel in a header stops the sign-in before any request.
    server.server().clearRequests();
    auto auth = service();
    // The quote in the device id is the fault here. The request list was cleared before, so an
    // empty list proves that nothing was sent.
    EXPECT_THROW(test::runTask(auth.authenticateByName(server.baseUrl(), {}, "d\"1", "pw", info, "a")), ArgumentError);
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(JellyfinAuthTest, QuickConnectIsOfferedOnlyByJellyfinThatSaysSo)
{
    const struct
    {
        int status;
        QByteArray body;
        bool enabled;
    } cases[] = {{200, "true", true}, {200, "false", false}, {200, R"("true")", false}, {404, "true", false}};
    // Only the JSON value true in a successful answer enables Quick Connect. The string "true"
    // does not, nor does a 404 whose body says true.
    for (const auto &c : cases) {
        server.onJson("GET", "/QuickConnect/Enabled", c.body, c.status);
        auto auth = service();
        EXPECT_EQ(test::runTask(auth.isQuickConnectEnabled(server.baseUrl())), c.enabled) << c.body.constData();
    }
    EXPECT_TRUE(server.requestsTo("/QuickConnect/Enabled").value(0).header("Authorization").isNull());

    server.server().clearRequests();
    // For the Emby dialect both calls are settled locally: the first answers false, the second
    // throws without a status, and the server sees no request.
    auto emby = service(MediaBrowserDialect::emby);
    EXPECT_FALSE(test::runTask(emby.isQuickConnectEnabled(server.baseUrl())));
    try {
        test::runTask(emby.initiateQuickConnect(server.baseUrl(), "dev-1"));
        ADD_FAILURE() << "Emby started Quick Connect";
    } catch (const MediaServerAuthException &e) {
        EXPECT_EQ(e.message(), "Quick Connect rejected by server");
        EXPECT_EQ(e.statusCode(), std::nullopt);
    }
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(JellyfinAuthTest, StartingQuickConnect)
{
    server.onJson("POST", "/QuickConnect/Initiate", R"({"Code":"123456","Secret":"sec"})");
    auto auth = service();
    const JellyfinQuickConnectInitiation started = test::runTask(auth.initiateQuickConnect(server.baseUrl(), "dev-1"));
    EXPECT_EQ(started.code, "123456");
    EXPECT_EQ(started.secret, "sec");
    // One POST and no GET: the older method is not tried while the server accepts the newer one.
    EXPECT_EQ(server.requestsTo("POST", "/QuickConnect/Initiate").size(), 1);
    EXPECT_TRUE(server.requestsTo("GET", "/QuickConnect/Initiate").isEmpty());

    // A server older than the published API refuses the POST: it takes a GET.
    FakeJellyfinServer older(FakeJellyfinServer::Options{.checkAgainstPublishedApi = false});
    // The 405 makes initiateQuickConnect try again with GET. The same service object is used for
    // both servers, as the address is passed with each call.
    older.onStatus("POST", "/QuickConnect/Initiate", 405);
    older.onJson("GET", "/QuickConnect/Initiate", R"({"Code":"654321","Secret":"old"})");
    EXPECT_EQ(test::runTask(auth.initiateQuickConnect(older.baseUrl(), "dev-1")).code, "654321");
    EXPECT_EQ(older.requestsTo("GET", "/QuickConnect/Initiate").size(), 1);

    const struct
    {
        int status;
        QByteArray body;
        const char *message;
    } failures[] = {
            {401, "{}", "Quick Connect rejected by server"},
            {200, "\"x\"", "Quick Connect response was not JSON"},
            {200, R"({"Code":"1","Secret":7})", "Quick Connect response missing Code or Secret"},
    };
    // Registering an answer again replaces the one before it. In the last case Secret is the
    // number 7, which is treated like a missing one and not turned into text.
    for (const auto &c : failures) {
        server.onJson("POST", "/QuickConnect/Initiate", c.body, c.status);
        try {
            test::runTask(auth.initiateQuickConnect(server.baseUrl(), "dev-1"));
            ADD_FAILURE() << c.message;
        } catch (const MediaServerAuthException &e) {
            EXPECT_EQ(e.message(), c.message);
        }
    }
}

// Adds a scripted poll endpoint and a manual clock to the sign-in fixture. A test fills answers,
// calls wait, then reads polledAt to see when the polls came.
class JellyfinQuickConnectPolling : public JellyfinAuthTest
{
protected:
    ManualClock clock;
    ScopedClock scoped{clock};
    QList<qint64> polledAt;
    QList<ScriptedResponse> answers; // one per poll, the last repeated

    JellyfinQuickConnectPolling()
    {
        // Each poll is noted with the manual clock's time and must carry the secret that wait
        // passes. A test has to fill answers before it waits, because first() needs at least one
        // element.
        server.server().on("GET", "/QuickConnect/Connect", [this](const RecordedRequest &request) {
            polledAt << appClock().steadyMs();
            EXPECT_EQ(request.query.queryItemValue("secret"), "sec");
            return answers.size() > 1 ? answers.takeFirst() : answers.first();
        });
    }

    // Runs the wait, moving the clock over each pause once the poll before it
    // has been answered; with `stopAfterPolls`, the wait is stopped in the
    // pause after that many polls instead.
    std::exception_ptr wait(std::optional<JellyfinConnection> &result, int stopAfterPolls = 0)
    {
        AbortController stop;
        auto auth = service();
        std::exception_ptr failure;
        bool done = false;
        const QStringList urls{server.baseUrl()};
        // The coroutine reads its captures through this lambda object, so the lambda has to be a
        // named local that outlives the task. Called as a temporary, it would leave the coroutine
        // with dangling captures after its first suspension.
        auto run = [&]() -> QCoro::Task<void> {
            try {
                result = co_await auth.authenticateByQuickConnect(server.baseUrl(), urls, "dev-1", "sec", info, &stop);
            } catch (...) {
                // Kept and returned, so that the loop below can end normally and the test can look
                // at the exception.
                failure = std::current_exception();
            }
            done = true;
        };
        auto task = run();
        // A pause is the only timer of 5 s or less; a request in flight holds
        // its 8 s time-outs.
        const auto pausing = [&] { return clock.msToNextTimer() && *clock.msToNextTimer() <= 5'000; };
        while (!done) {
            // The network answer arrives in real time, so the event loop runs until the wait is
            // over or has reached a pause. Moving the clock earlier could set off the time-outs of
            // a request still in flight.
            test::spinUntil([&] { return done || pausing(); });
            if (done || !pausing())
                continue;
            // The count is looked at only during a pause, after the latest poll was answered, so a
            // stop never cuts a request short.
            if (stopAfterPolls && polledAt.size() >= stopAfterPolls)
                stop.abort(); // the pause ends at once, its timer with it
            else
                clock.advance(*clock.msToNextTimer());
        }
        return failure;
    }
};

TEST_F(JellyfinQuickConnectPolling, ApprovalOnTheThirdPollThenTheExchange)
{
    answers = {ScriptedResponse::json(R"({"Authenticated":false})"), ScriptedResponse::withStatus(500),
               ScriptedResponse::json(R"({"Authenticated":true})")};
    server.onJson("POST", "/Users/AuthenticateWithQuickConnect", kSignedIn);
    std::optional<JellyfinConnection> result;
    EXPECT_FALSE(wait(result));
    // The pauses are 1 s and then 2 s, which puts the polls at 0, 1000 and 3000 ms. The 500 on the
    // second poll does not end the wait.
    EXPECT_EQ(polledAt, QList<qint64>({0, 1'000, 3'000}));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->accessToken, "new-token");
    // The exchange sends only the secret; the user comes back in the answer.
    EXPECT_EQ(server.requestsTo("POST", "/Users/AuthenticateWithQuickConnect").value(0).body, R"({"Secret":"sec"})");
}

TEST_F(JellyfinQuickConnectPolling, WithdrawnRefusedStoppedOrRefusedExchange)
{
    // An object without Authenticated counts as not yet approved, so polling goes on. The 404 then
    // ends the wait with neither a connection nor an exception.
    answers = {ScriptedResponse::json("{}"), ScriptedResponse::withStatus(404)};
    std::optional<JellyfinConnection> result;
    EXPECT_FALSE(wait(result));
    EXPECT_FALSE(result) << "a request the server forgot ends the wait";
    EXPECT_EQ(polledAt.size(), 2);

    // Cleared before each further wait, because stopAfterPolls and the counts below look at the
    // whole list.
    polledAt.clear();
    answers = {ScriptedResponse::withStatus(403)};
    std::exception_ptr failure = wait(result);
    ASSERT_TRUE(failure);
    try {
        std::rethrow_exception(failure);
    } catch (const MediaServerAuthException &e) {
        EXPECT_EQ(e.message(), "Quick Connect poll rejected by server");
        EXPECT_EQ(e.statusCode(), 403);
    }

    polledAt.clear();
    answers = {ScriptedResponse::json("{}")};
    // Stopping in the pause after the second poll ends the wait quietly: no third poll, no result
    // and no exception.
    EXPECT_FALSE(wait(result, 2));
    EXPECT_FALSE(result);
    EXPECT_EQ(polledAt.size(), 2);

    polledAt.clear();
    answers = {ScriptedResponse::json(R"({"Authenticated":true})")};
    // The approval succeeds but the exchange is refused. Here a 400 becomes an authentication
    // error with its status, whereas the same status on a password sign-in stays an HTTP error.
    server.onJson("POST", "/Users/AuthenticateWithQuickConnect", "{}", 400);
    failure = wait(result);
    ASSERT_TRUE(failure);
    try {
        std::rethrow_exception(failure);
    } catch (const MediaServerAuthException &e) {
        EXPECT_EQ(e.message(), "Quick Connect exchange rejected by server");
        EXPECT_EQ(e.statusCode(), 400);
    }
}

} // namespace
} // namespace zorvan
