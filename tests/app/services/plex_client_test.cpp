#include "app/services/plex_client.h"

#include "app/utils/clock.h"
#include "app/utils/managed_http_client.h"
#include "tests/support/coro.h"
#include "tests/support/event_loop.h"
#include "tests/support/fake_http_server.h"

#include <QTcpServer>

#include <gtest/gtest.h>

namespace zorvan {
namespace {

using test::FakeHttpServer;
using test::ScriptedResponse;

// Resolves Plex direct names to 127.0.0.1 (their plain form to `httpPort`
// when given), so loopback fakes can stand in for a server's addresses.
class LoopbackResolver final : public HttpStreamClient
{
public:
    LoopbackResolver(std::shared_ptr<HttpStreamClient> inner, quint16 httpPort)
        : m_inner(std::move(inner)), m_httpPort(httpPort)
    {}
    QCoro::Task<StreamedResponse> send(HttpRequest request) override
    {
        // Only the host changes here, so an https address keeps the port it was given. A plain
        // http one moves to the second fake's port, which lets a single advertised port stand for
        // a TLS server and a plain one. A port of 0 leaves http addresses alone too.
        if (request.url.host().endsWith(QLatin1String(".plex.direct"))) {
            request.url.setHost(QStringLiteral("127.0.0.1"));
            if (request.url.scheme() == QLatin1String("http") && m_httpPort)
                request.url.setPort(m_httpPort);
        }
        return m_inner->send(std::move(request));
    }
    void close() override { m_inner->close(); }

private:
    std::shared_ptr<HttpStreamClient> m_inner;
    quint16 m_httpPort;
};

// The extra text goes inside the MediaContainer object straight after the identifier, so it must
// begin with a comma to keep the JSON valid.
QByteArray container(const char *machineId, const char *extra = "")
{
    return QByteArrayLiteral(R"({"MediaContainer":{"machineIdentifier":")") + machineId + "\"" + extra + "}}";
}

// Answers both the identity check, made without a token, and the root request that carries it, so
// a test can tell how far a probe got.
void serveAs(FakeHttpServer &server, const char *machineId, qint64 delayMs = 0)
{
    server.on("GET", QStringLiteral("/identity"), ScriptedResponse::json(container(machineId)).after(delayMs));
    server.on("GET", QStringLiteral("/"), ScriptedResponse::json(container(machineId)).after(delayMs));
}

// Looks at requests to every path, so a token sent along with the identity check would count too.
bool sawToken(const FakeHttpServer &server)
{
    for (const test::RecordedRequest &request : server.requests())
        if (!request.header("X-Plex-Token").isNull())
            return true;
    return false;
}

// The system picks a free port for the listener; closing it at once leaves an address that refuses
// connections.
QString refusedUrl()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    const quint16 port = probe.serverPort();
    probe.close();
    return QStringLiteral("http://127.0.0.1:%1").arg(port);
}

struct PlexProbeFixture : ::testing::Test
{
    // The umlaut is deliberate: the device name header is expected in plain ASCII, so "Büro-PC"
    // must arrive as "Buro-PC".
    DeviceIdentityService identity{[] { return QStringLiteral("Büro-PC"); }};
    quint16 httpPort = 0;
    PlexProbeEnvironment environment()
    {
        // The factory reads httpPort when a client is made, not when the environment is built, and
        // it points back at the fixture, which must outlive the probe.
        return PlexProbeEnvironment{.identity = &identity, .makeClient = [this] {
                                        return std::make_shared<LoopbackResolver>(
                                                createPlatformClient(test::TestCa::shared().clientConfiguration()),
                                                httpPort);
                                    }};
    }
    // Passing nullopt for the expected identifier drops the identity check, so the probe sends its
    // root request alone; the latency test counts on that.
    PlexProbeTarget target(const QString &url, std::optional<QString> expected = QStringLiteral("m1"))
    {
        return PlexProbeTarget{.url = url,
                               .token = QStringLiteral("secret-token"),
                               .clientIdentifier = QStringLiteral("client-1"),
                               .expectedMachineIdentifier = std::move(expected)};
    }
};

TEST_F(PlexProbeFixture, ProbeOutcomes)
{
    FakeHttpServer right;
    serveAs(right, "m1");
    // Takes the place of the root answer set by serveAs. The padded, upper-case value shows that "
    // TRUE " is still read as true.
    right.on("GET", QStringLiteral("/"), ScriptedResponse::json(container("m1", R"(,"transcoderVideo":" TRUE ")")));
    FakeHttpServer foreign;
    serveAs(foreign, "other");
    FakeHttpServer denying;
    // The identity check passes here, so the 401 can only come from the root request that follows
    // it.
    denying.on("GET", QStringLiteral("/identity"), ScriptedResponse::json(container("m1")));
    denying.on("GET", QStringLiteral("/"), ScriptedResponse::withStatus(401));

    struct Case
    {
        const char *name;
        QString url;
        bool success;
        QString errorStart;
        std::optional<bool> transcoder;
    };
    const Case cases[] = {
            {"the expected server", right.baseUrl().toString(), true, QString(), true},
            {"a foreign server", foreign.baseUrl().toString(), false, QStringLiteral("Unexpected server identity"),
             std::nullopt},
            {"a refused token", denying.baseUrl().toString(), false, QStringLiteral("HTTP 401"), std::nullopt},
            {"nobody listening", refusedUrl(), false, QStringLiteral("Connection error"), std::nullopt},
    };
    for (const Case &c : cases) {
        const ConnectionTestResult result =
                test::runTask(PlexClient::testConnectionWithLatency(target(c.url), 2'000, environment()));
        EXPECT_EQ(result.success, c.success) << c.name;
        // An empty errorStart matches any text, so the successful row checks nothing about the
        // error.
        EXPECT_TRUE(result.error.value_or(QString()).startsWith(c.errorStart))
                << c.name << ": " << result.error.value_or(QString()).toStdString();
        EXPECT_EQ(result.transcoderVideo, c.transcoder) << c.name;
    }
    EXPECT_FALSE(sawToken(foreign));
    const test::RecordedRequest root = right.requestsTo(QStringLiteral("/")).last();
    EXPECT_EQ(root.header("X-Plex-Token"), "secret-token");
    EXPECT_EQ(root.header("X-Plex-Client-Identifier"), "client-1");
    EXPECT_EQ(root.header("X-Plex-Product"), "Zorvan");
    EXPECT_EQ(root.header("X-Plex-Device-Name"), "Buro-PC");
    EXPECT_TRUE(right.requestsTo(QStringLiteral("/identity")).first().header("X-Plex-Token").isNull());
}

// The test moves the clock by hand, so the two measured times are exact: 120 and 131 add up to
// 251, and half of that, 125.5, is reported as 125.
TEST_F(PlexProbeFixture, AverageLatencyOfTwoProbes)
{
    ManualClock clock;
    ScopedClock scoped(clock);
    FakeHttpServer server;
    server.enqueue("GET", QStringLiteral("/"), ScriptedResponse::json(container("m1")).after(120));
    server.enqueue("GET", QStringLiteral("/"), ScriptedResponse::json(container("m1")).after(131));
    std::optional<ConnectionTestResult> result;
    auto run = [&]() -> QCoro::Task<void> {
        result = co_await PlexClient::testConnectionWithAverageLatency(
                target(server.baseUrl().toString(), std::nullopt), environment());
    };
    auto task = run();
    ASSERT_TRUE(test::spinUntil([&] { return server.requests().size() == 1; }));
    // The condition never holds, so this merely runs the event loop for 50 ms before the clock
    // moves; its result is ignored on purpose.
    test::spinUntil([] { return false; }, 50);
    clock.advance(120);
    ASSERT_TRUE(test::spinUntil([&] { return server.requests().size() == 2; }));
    test::spinUntil([] { return false; }, 50);
    clock.advance(131);
    ASSERT_TRUE(test::spinUntil([&] { return result.has_value(); }));
    EXPECT_TRUE(result->success);
    EXPECT_EQ(result->latencyMs, 125);

    FakeHttpServer failing;
    failing.on("GET", QStringLiteral("/"), ScriptedResponse::withStatus(500));
    const ConnectionTestResult failed = test::runTask(PlexClient::testConnectionWithAverageLatency(
            target(failing.baseUrl().toString(), std::nullopt), environment()));
    EXPECT_FALSE(failed.success);
    // Unlike the single probe, the averaged one reports a failure without any error text.
    EXPECT_EQ(failed.error, std::nullopt);
    EXPECT_EQ(failing.requests().size(), 1); // the second probe is not sent
}

// The protocol is taken from the URI, while the address is fixed to loopback and the entry marked
// as local.
PlexConnection localConnection(const QString &uri, quint16 port)
{
    return PlexConnection{.protocol = QUrl(uri).scheme(),
                          .address = QStringLiteral("127.0.0.1"),
                          .port = port,
                          .uri = uri,
                          .local = true};
}

// Returns the addresses in the order the search announced them, once its stream has ended. An
// improved address shows up as a further entry, not as a replacement.
QStringList runSearch(PlexServer server, PlexConnectionProbes probes)
{
    QStringList events;
    bool done = false;
    // The coroutine uses the captures stored in this lambda, so the lambda has to stay alive in a
    // named variable until the search is done.
    auto listen = [&]() -> QCoro::Task<void> {
        PlexConnectionSearchOptions options{.clientIdentifier = QStringLiteral("client-1"), .probes = probes};
        auto stream = findBestWorkingConnection(std::move(server), std::move(options));
        auto it = co_await stream.begin();
        while (it != stream.end()) {
            events << (*it).uri;
            co_await ++it;
        }
        done = true;
    };
    auto task = listen();
    EXPECT_TRUE(test::spinUntil([&] { return done; }, 30'000));
    return events;
}

// The foreign server answers after 10 ms and the right one after 50 ms, so a race decided by speed
// alone would pick the wrong one.
TEST_F(PlexProbeFixture, ForeignServerAtALocalAddressNeverWinsNorSeesTheToken)
{
    FakeHttpServer foreign;
    serveAs(foreign, "other", 10);
    FakeHttpServer right;
    serveAs(right, "m1", 50);
    PlexServer server{.name = QStringLiteral("Home"),
                      .clientIdentifier = QStringLiteral("m1"),
                      .accessToken = QStringLiteral("secret-token")};
    server.connections << localConnection(foreign.baseUrl().toString(), foreign.port())
                       << localConnection(right.baseUrl().toString(), right.port());
    const QStringList events = runSearch(server, PlexClient::connectionProbes(environment()));
    EXPECT_EQ(events, QStringList{right.baseUrl().toString()});
    EXPECT_FALSE(sawToken(foreign));
    EXPECT_TRUE(sawToken(right));
}

TEST_F(PlexProbeFixture, PlainPlexDirectWinnerIsUpgradedToHttps)
{
    FakeHttpServer secure(FakeHttpServer::Mode::https);
    // A queued answer is used once and before the standing ones: the first root request over TLS
    // gets 503, and later ones succeed.
    secure.enqueue("GET", QStringLiteral("/"), ScriptedResponse::withStatus(503)); // fails in the race
    serveAs(secure, "m1");
    FakeHttpServer plain;
    serveAs(plain, "m1");
    // Sends the plain form of the name, which carries the TLS server's port, to the plain fake
    // instead.
    httpPort = plain.port();
    const QString direct = QStringLiteral("https://127-0-0-1.abc.plex.direct:%1").arg(secure.port());
    const QString json = QStringLiteral(R"({"name":"Home","clientIdentifier":"m1","accessToken":"secret-token",)"
                                        R"("connections":[{"protocol":"https","address":"127.0.0.1","port":%1,)"
                                        R"("uri":"%2","local":true}]})")
                                 .arg(secure.port())
                                 .arg(direct);
    const PlexServer server = PlexServer::fromJson(DecodedJson::parse(json.toUtf8()));
    const QStringList events = runSearch(server, PlexClient::connectionProbes(environment()));
    // The JSON lists only the https address, yet its http form on the same port wins first; the
    // https one follows once it answers.
    EXPECT_EQ(events, (QStringList{QStringLiteral("http://127-0-0-1.abc.plex.direct:%1").arg(secure.port()), direct}));
}

} // namespace
} // namespace zorvan
