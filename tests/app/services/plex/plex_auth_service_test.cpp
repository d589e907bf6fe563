/*
 * Exercises PlexAuthService against two local HTTPS servers with scripted answers, one in the
 * place of the account API and one of the clients API, and checks tokens, error types and the
 * exact requests sent. A test scripts its answers, builds a service through the fixture and runs
 * the returned tasks on the test event loop. Tests about timeouts and polling install a manual
 * clock before building the service, then let the loop run before moving time on. The last test
 * uses a storage fixture instead and destroys PlexAccountClients while a client is still being
 * made.
 */
#include "app/services/plex/plex_auth_service.h"

#include "app/i18n/locale_settings.h"
#include "app/i18n/translations.h"
#include "app/utils/clock.h"
#include "app/utils/device_identity.h"
#include "app/utils/errors.h"
#include "app/utils/http/managed_http_client.h"
#include "app/utils/logging/app_logger.h"
#include "tests/app/services/prefs_fixture.h"
#include "tests/support/coro.h"
#include "tests/support/event_loop.h"
#include "tests/support/fake_http_server.h"

#include <gtest/gtest.h>

namespace zorvan {
namespace {

using test::FakeHttpServer;
using test::ScriptedResponse;

// Fails every exchange as a refused connection and records when each was sent.
class RefusingClient final : public HttpStreamClient
{
public:
    QList<qint64> sentAt;
    // The co_return after the throw is unreachable, but it makes this function a coroutine. The
    // exception is therefore kept in the task and surfaces where the task is awaited, as a real
    // network failure would, not at the call itself.
    QCoro::Task<StreamedResponse> send(HttpRequest request) override
    {
        sentAt << appClock().steadyMs();
        throw HttpClientException(QStringLiteral("Connection refused"), request.url);
        co_return StreamedResponse{};
    }
    void close() override {}
};

// The two servers are separate so that a test can tell which API a request reached, and can make
// one fail while the other answers.
struct PlexAuthFixture : ::testing::Test
{
    i18n::LocaleSettings locale;
    FakeHttpServer account{FakeHttpServer::Mode::https};
    FakeHttpServer clients{FakeHttpServer::Mode::https};

    PlexAuthService::Identity identity() const
    {
        return PlexAuthService::Identity{.clientIdentifier = QStringLiteral("client-1"),
                                         .version = QStringLiteral("1.2.3"),
                                         .platformVersion = QStringLiteral("11"),
                                         .platform = QStringLiteral("Windows"),
                                         .deviceName = QStringLiteral("PC")};
    }
    // Starts from the published hosts and replaces just the two API bases, so the sign-in page
    // address checked in SignInPageAddress is still the public one.
    PlexHosts hosts() const
    {
        PlexHosts hosts = PlexHosts::published();
        hosts.accountApi = account.url(QStringLiteral("/api/v2")).toString();
        hosts.clientsApi = clients.url(QStringLiteral("/api/v2")).toString();
        return hosts;
    }
    // Without a client argument the service gets a platform client set up with the account
    // server's SSL configuration, and that same client also talks to the clients server. The
    // polling test passes its own client to keep the network out.
    std::unique_ptr<PlexAuthService> service(std::shared_ptr<HttpStreamClient> client = {})
    {
        if (!client)
            client = createPlatformClient(nullptr, account.clientSslConfiguration());
        return std::make_unique<PlexAuthService>(identity(), locale.currentTranslations(),
                                                 PlexAuthServiceOptions{.hosts = hosts(), .client = client});
    }
};

TEST_F(PlexAuthFixture, PinCheckOutcomes)
{
    // A case with neither token nor error is a valid PIN that nobody has claimed yet: checkPin
    // returns nullopt for it and does not throw.
    struct Case
    {
        ScriptedResponse answer;
        std::optional<QString> token;
        QString error; // the message of the expected failure
        std::optional<int> status;
    };
    const Case cases[] = {
            {ScriptedResponse::json(R"({"id":5,"authToken":null})"), std::nullopt, QString(), std::nullopt},
            {ScriptedResponse::json(R"({"id":5,"authToken":"tok"})"), QStringLiteral("tok"), QString(), std::nullopt},
            {ScriptedResponse::withStatus(410), std::nullopt, QStringLiteral("PIN expired before sign-in"), 410},
            {ScriptedResponse::withStatus(401), std::nullopt, QStringLiteral("Plex PIN check rejected"), 401},
    };
    const auto auth = service();
    for (const Case &c : cases) {
        account.on("GET", QStringLiteral("/api/v2/pins/5"), c.answer);
        try {
            EXPECT_EQ(test::runTask(auth->checkPin(5)), c.token);
            // Reached only when checkPin returned, so a case that expects an error fails here if
            // nothing was thrown.
            EXPECT_TRUE(c.error.isEmpty());
        } catch (const MediaServerAuthException &e) {
            EXPECT_EQ(e.message(), c.error);
            EXPECT_EQ(e.statusCode(), c.status);
            // Both failures arrive through the base type. The 410 must be the derived expired
            // type, while the 401 must not be, and carries the message meant for the user.
            const bool expired = dynamic_cast<const MediaServerPinExpiredException *>(&e) != nullptr;
            EXPECT_EQ(expired, c.status == 410);
            if (!expired)
                EXPECT_EQ(e.userMessage(), QStringLiteral("The Plex PIN check was rejected"));
        }
    }
    // isNull tells a header that was not sent from one sent empty. The PIN check identifies the
    // client but carries neither a token nor the version.
    const test::RecordedRequest request = account.requests().last();
    EXPECT_EQ(request.header("X-Plex-Client-Identifier"), "client-1");
    EXPECT_TRUE(request.header("X-Plex-Token").isNull());
    EXPECT_TRUE(request.header("X-Plex-Version").isNull());
}

TEST_F(PlexAuthFixture, PollingBacksOffThroughConnectionErrorsAndStopsAtTheDeadline)
{
    ManualClock clock;
    ScopedClock scoped(clock);
    const auto refusing = std::make_shared<RefusingClient>();
    const auto auth = service(refusing);
    const qint64 start = clock.steadyMs();
    // The outer optional says whether polling has ended, the inner one whether it produced a
    // token.
    std::optional<std::optional<QString>> result;
    AbortController notStopped;
    // The coroutine reaches its captures through the closure, so the lambda has a name and
    // outlives the task. Calling a temporary lambda would leave the suspended frame with a
    // dangling closure.
    auto poll = [&]() -> QCoro::Task<void> { result = co_await auth->pollPinUntilClaimed(5, &notStopped); };
    auto task = poll();
    for (int second = 0; second < 130 && !result; ++second) {
        // The predicate is false on purpose: the loop just runs for a moment, so the poll can
        // finish its attempt and start its next wait before the clock moves. Bigger or hastier
        // steps would blur the recorded seconds.
        test::spinUntil([] { return false; }, 5);
        clock.advance(1'000);
    }
    ASSERT_TRUE(test::spinUntil([&] { return result.has_value(); }));
    EXPECT_EQ(*result, std::nullopt);
    QList<qint64> seconds;
    for (const qint64 at : refusing->sentAt)
        seconds << (at - start) / 1'000;
    // The waits grow 1, 2, 4 and then stay at 5 seconds, giving 0, 1, 3, 7, 12, 17 and so on. The
    // last attempt is at 117, because 122 would lie past the 120 second deadline.
    QList<qint64> expected{0, 1, 3, 7};
    for (qint64 at = 12; at < 120; at += 5)
        expected << at;
    EXPECT_EQ(seconds, expected);

    const auto cancelled = std::make_shared<RefusingClient>();
    const auto idle = service(cancelled);
    AbortController stopped;
    // Aborted before polling starts, so the result is nullopt and not even the first request,
    // otherwise due at second 0, is sent.
    stopped.abort();
    EXPECT_EQ(test::runTask(idle->pollPinUntilClaimed(5, &stopped)), std::nullopt);
    EXPECT_TRUE(cancelled->sentAt.isEmpty());
}

TEST_F(PlexAuthFixture, ClientsApiReadsFallBackOnlyWhenUnreachable)
{
    ManualClock clock;
    ScopedClock scoped(clock);
    // The clients API accepts the request but does not answer, so the profile can come only from
    // the account server.
    clients.on("GET", QStringLiteral("/api/v2/user"), ScriptedResponse::hang());
    account.on("GET", QStringLiteral("/api/v2/user"),
               ScriptedResponse::json(R"({"profile":{"autoSelectAudio":false,"defaultAudioLanguage":"de"}})"));
    const auto auth = service();
    std::optional<PlexUserProfile> profile;
    auto read = [&]() -> QCoro::Task<void> { profile = co_await auth->getUserProfile(QStringLiteral("tok")); };
    auto task = read();
    // The request has to be under way before time moves; otherwise the 15 seconds could pass
    // before its timeout is running.
    ASSERT_TRUE(test::spinUntil([&] { return clients.requests().size() == 1; }));
    clock.advance(15'000);
    ASSERT_TRUE(test::spinUntil([&] { return profile.has_value(); }));
    EXPECT_FALSE(profile->autoSelectAudio);
    EXPECT_EQ(profile->defaultAudioLanguage, QStringLiteral("de"));
    EXPECT_EQ(account.requestsTo(QStringLiteral("/api/v2/user")).first().header("X-Plex-Token"), "tok");

    // Drops the profile request recorded above, so that the final emptiness check speaks of
    // getHomeUsers alone.
    account.clearRequests();
    // A 500 is still an answer from a reachable host, so it goes to the caller as an error and the
    // account server must not be asked.
    clients.on("GET", QStringLiteral("/api/v2/home/users"), ScriptedResponse::withStatus(500));
    try {
        test::runTask(auth->getHomeUsers(QStringLiteral("tok")));
        ADD_FAILURE() << "a 500 is an error";
    } catch (const MediaServerHttpException &e) {
        EXPECT_EQ(e.statusCode(), 500);
    }
    EXPECT_TRUE(account.requests().isEmpty());
}

TEST_F(PlexAuthFixture, ServersFromResources)
{
    // Three kinds of resource: a complete server, a server without an access token, and a player,
    // which does not provide a server at all.
    const QByteArray valid = R"({"provides":"server","name":"A","clientIdentifier":"m1","accessToken":"t",)"
                             R"("connections":[{"protocol":"https","address":"1.2.3.4","port":32400,)"
                             R"("uri":"https://1-2-3-4.abc.plex.direct:32400"}]})";
    const QByteArray noToken = R"({"provides":"server","name":"B","clientIdentifier":"m2",)"
                               R"("connections":[{"protocol":"http","address":"a","port":1,"uri":"http://a:1"}]})";
    const QByteArray player = R"({"provides":"player,client","name":"TV"})";
    struct Case
    {
        QByteArray body;
        int servers;
        QString error;
    };
    // A malformed server is dropped silently as long as a valid one remains. If none remains the
    // call throws, and the count in its message is 1 for two resources, because the player is not
    // counted. A list with only a player is simply empty.
    const Case cases[] = {
            {"[" + valid + "," + noToken + "," + player + "]", 1, QString()},
            {"[" + noToken + "," + player + "]", 0,
             QStringLiteral("No valid servers found. All 1 server(s) have malformed data.")},
            {"[" + player + "]", 0, QString()},
    };
    const auto auth = service();
    for (const Case &c : cases) {
        clients.on("GET", QStringLiteral("/api/v2/resources"), ScriptedResponse::json(c.body));
        try {
            const QList<PlexServer> servers = test::runTask(auth->fetchServers(QStringLiteral("tok")));
            EXPECT_EQ(servers.size(), c.servers);
            EXPECT_TRUE(c.error.isEmpty());
        } catch (const ServerParsingException &e) {
            EXPECT_EQ(e.message(), c.error);
        }
    }
    EXPECT_EQ(clients.requests().last().target, "/api/v2/resources?includeHttps=1&includeRelay=1&includeIPv6=1");
}

TEST_F(PlexAuthFixture, SwitchToUserSendsThePinInTheQueryAndNeverLogsIt)
{
    setLoggerLevel(true);
    MemoryLogOutput::clearLogs();
    const QString path = QStringLiteral("/api/v2/home/users/u-1/switch");
    // The three answers are used up in order, one for each switchToUser call below: a token, a
    // refusal, and an empty token.
    clients.enqueue("POST", path, ScriptedResponse::json(R"({"authToken":"user-token"})"));
    clients.enqueue("POST", path, ScriptedResponse::withStatus(403));
    clients.enqueue("POST", path, ScriptedResponse::json(R"({"authToken":""})"));
    const auto auth = service();
    EXPECT_EQ(test::runTask(
                      auth->switchToUser(QStringLiteral("u-1"), QStringLiteral("admin-tok"), QStringLiteral("1234"))),
              QStringLiteral("user-token"));
    const test::RecordedRequest sent = clients.requests().first();
    // Comparing the whole target fixes the order of the query items too, with the PIN last.
    EXPECT_EQ(sent.target,
              "/api/v2/home/users/u-1/switch?includeSubscriptions=1&includeProviders=1&includeSettings=1"
              "&includeSharedSettings=1&X-Plex-Product=Zorvan&X-Plex-Version=1.2.3&X-Plex-Client-Identifier=client-1"
              "&X-Plex-Platform=Windows&X-Plex-Platform-Version=11&X-Plex-Token=admin-tok&X-Plex-Language=en&pin=1234");
    EXPECT_EQ(sent.header("Content-Length"), "0");
    EXPECT_EQ(sent.header("Accept"), "application/json");

    QString failure;
    try {
        test::runTask(auth->switchToUser(QStringLiteral("u-1"), QStringLiteral("admin-tok"), QStringLiteral("1234")));
    } catch (const MediaServerHttpException &e) {
        EXPECT_EQ(e.statusCode(), 403);
        // Gathers several text forms of the error, since a secret could leak through any one of
        // them.
        failure = e.toString() + QLatin1Char(' ') + QString::fromUtf8(e.what())
                + describeError(std::current_exception()).text;
    }
    EXPECT_FALSE(failure.isEmpty());
    // An empty token counts as a malformed answer, not as a successful switch. This call passes no
    // PIN, so the query must lack the item altogether.
    EXPECT_THROW(test::runTask(auth->switchToUser(QStringLiteral("u-1"), QStringLiteral("admin-tok"))),
                 FormatException);
    EXPECT_FALSE(clients.requests().last().query.hasQueryItem(QStringLiteral("pin")));

    QString logged;
    for (const LogEntry &entry : MemoryLogOutput::getLogs())
        logged += entry.message + entry.error.value_or(QString()) + QLatin1Char('\n');
    // Shows that the switch was logged at all; without it the checks for secrets would also pass
    // on an empty log.
    EXPECT_TRUE(logged.contains(QLatin1String("switch"))) << logged.toStdString();
    for (const QString &secret : {QStringLiteral("1234"), QStringLiteral("admin-tok")}) {
        EXPECT_FALSE(logged.contains(secret)) << logged.toStdString();
        EXPECT_FALSE(failure.contains(secret)) << failure.toStdString();
    }
}

TEST_F(PlexAuthFixture, SignInPageAddress)
{
    // The space in the code becomes %20 and the brackets of the context key become %5B and %5D.
    const auto auth = service();
    EXPECT_EQ(auth->getAuthUrl(QStringLiteral("AB C")),
              QStringLiteral("https://app.plex.tv/auth#?clientID=client-1&code=AB%20C"
                             "&context%5Bdevice%5D%5Bproduct%5D=Zorvan"));
}

// The account clients and the device identity belong to a context that may go
// while a client is being made (the application quits during the start). The
// call then ends with a StateError and touches neither, whether it was waiting
// for the storage to open or for the client identifier to be written.
class PlexAccountClientsTeardown : public test::PrefsFixture
{
protected:
    i18n::LocaleSettings locale;
};

TEST_F(PlexAccountClientsTeardown, AClientMadeAsItsContextGoesFailsWithoutTouchingIt)
{
    for (const bool storageOpen : {false, true}) {
        SCOPED_TRACE(storageOpen ? "waiting for the identifier's write" : "waiting for the storage");
        restart();
        // With the storage already open, create() gets past that wait and is held at the writing
        // of the identifier instead.
        if (storageOpen)
            storage();
        auto identity = std::make_unique<DeviceIdentityService>([] { return QStringLiteral("PC"); });
        auto clients = std::make_unique<PlexAccountClients>(prefs(), *identity, locale);
        QCoro::Task<std::unique_ptr<PlexAuthService>> pending = clients->create();
        // The clients go first because they were built with a reference to the identity service.
        // The pending task outlives both, and must notice that when it resumes.
        clients.reset();
        identity.reset();
        const std::exception_ptr failure = test::failureOf(std::move(pending));
        ASSERT_TRUE(failure);
        EXPECT_THROW(std::rethrow_exception(failure), StateError);
    }
}

} // namespace
} // namespace zorvan
