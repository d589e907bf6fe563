/*
 * Exercises the Plex connection probes, the connection search and the per-server client against
 * scripted HTTP servers on loopback. The probe tests build an environment whose clients pass
 * through a resolver, then run a single probe, an averaged one or a whole search and compare the
 * outcome with the requests each fake recorded. The client tests share a fixture with one fake
 * server and script its answers, some of them before the client is created because creation
 * already sends requests. The last tests feed hand-built responses to the parsing helpers.
 * Coroutines are driven to completion by a test event loop.
 */
#include "app/services/plex/plex_client.h"

#include "app/utils/clock.h"
#include "app/utils/http/managed_http_client.h"
#include "tests/support/coro.h"
#include "tests/support/event_loop.h"
#include "tests/support/fake_http_server.h"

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
    // A port of 0 means plain requests keep the port already in their URL.
    LoopbackResolver(std::shared_ptr<HttpStreamClient> inner, quint16 httpPort)
        : m_inner(std::move(inner)), m_httpPort(httpPort)
    {}
    QCoro::Task<StreamedResponse> send(HttpRequest request) override
    {
        // The suffix test leaves other hosts alone, so fakes addressed by their own base URL are
        // reached unchanged through the same client.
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

// The extra text is pasted straight after the quote that closes the identifier, so it must start
// with a comma to keep the JSON valid. Neither argument is escaped. With "m1" and no extra the
// result is {"MediaContainer":{"machineIdentifier":"m1"}}.
QByteArray container(const char *machineId, const char *extra = "")
{
    return QByteArrayLiteral(R"({"MediaContainer":{"machineIdentifier":")") + machineId + "\"" + extra + "}}";
}

// Gives the same identity on both paths, since a probe may ask /identity first and then the root.
// The delay holds back both answers, which lets a test decide which server is faster. A test can
// script either path again afterwards to replace its answer.
void serveAs(FakeHttpServer &server, const char *machineId, qint64 delayMs = 0)
{
    server.on("GET", QStringLiteral("/identity"), ScriptedResponse::json(container(machineId)).after(delayMs));
    server.on("GET", QStringLiteral("/"), ScriptedResponse::json(container(machineId)).after(delayMs));
}

// Looks at every path the fake recorded, so a token leaked on an unexpected request is found as
// well. A null header value stands for a header that was not sent.
bool sawToken(const FakeHttpServer &server)
{
    for (const test::RecordedRequest &request : server.requests())
        if (!request.header("X-Plex-Token").isNull())
            return true;
    return false;
}

struct PlexProbeFixture : ::testing::Test
{
    // The name holds a non-ASCII letter on purpose: ProbeOutcomes expects it to arrive in the
    // request header folded to plain ASCII.
    DeviceIdentityService identity{[] { return QStringLiteral("Büro-PC"); }};
    // Read each time a client is made, not when the environment is built, so a test may set it any
    // time before the probe creates its client.
    quint16 httpPort = 0;
    // The result holds a pointer to the identity service and a lambda that captures the fixture,
    // so it must not be used after the test object is gone. The client configuration comes from
    // the test CA, which the https fake needs for its certificate to be accepted.
    PlexProbeEnvironment environment()
    {
        return PlexProbeEnvironment{
                .identity = &identity, .makeClient = [this] {
                    return std::make_shared<LoopbackResolver>(
                            createPlatformClient(nullptr, test::TestCa::shared().clientConfiguration()), httpPort);
                }};
    }
    // Passing std::nullopt as the expected identity leaves out the /identity request, and the
    // probe goes straight to the root. The default "m1" makes the probe confirm the server before
    // it sends the token.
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
    // Replaces the root answer that serveAs just set, so it has to come second. The padded,
    // upper-case text checks that the capability is trimmed and read without regard to case.
    right.on("GET", QStringLiteral("/"), ScriptedResponse::json(container("m1", R"(,"transcoderVideo":" TRUE ")")));
    FakeHttpServer foreign;
    serveAs(foreign, "other");
    FakeHttpServer denying;
    // The identity matches here, so the probe gets past the first check and the 401 comes from the
    // root request that carries the token.
    denying.on("GET", QStringLiteral("/identity"), ScriptedResponse::json(container("m1")));
    denying.on("GET", QStringLiteral("/"), ScriptedResponse::withStatus(401));

    struct Case
    {
        const char *name;
        QString url;
        bool success;
        // Compared as a prefix, which leaves the wording after it open.
        QString errorStart;
        // Stays empty for a failed probe, which keeps "not learnt" apart from a server that says
        // it cannot transcode.
        std::optional<bool> transcoder;
    };
    const Case cases[] = {
            {"the expected server", right.baseUrl().toString(), true, QString(), true},
            {"a foreign server", foreign.baseUrl().toString(), false, QStringLiteral("Unexpected server identity"),
             std::nullopt},
            {"a refused token", denying.baseUrl().toString(), false, QStringLiteral("HTTP 401"), std::nullopt},
            {"nobody listening", test::refusedLoopbackUrl(), false, QStringLiteral("Connection error"), std::nullopt},
    };
    for (const Case &c : cases) {
        const ConnectionTestResult result =
                test::runTask(testPlexConnectionWithLatency(target(c.url), 2'000, environment()));
        EXPECT_EQ(result.success, c.success) << c.name;
        EXPECT_TRUE(result.error.value_or(QString()).startsWith(c.errorStart))
                << c.name << ": " << result.error.value_or(QString()).toStdString();
        EXPECT_EQ(result.transcoderVideo, c.transcoder) << c.name;
    }
    // The foreign server failed the identity check, and that check has to finish before any
    // request with the token is sent.
    EXPECT_FALSE(sawToken(foreign));
    const test::RecordedRequest root = right.requestsTo(QStringLiteral("/")).last();
    EXPECT_EQ(root.header("X-Plex-Token"), "secret-token");
    EXPECT_EQ(root.header("X-Plex-Client-Identifier"), "client-1");
    EXPECT_EQ(root.header("X-Plex-Product"), "Zorvan");
    EXPECT_EQ(root.header("X-Plex-Device-Name"), "Buro-PC");
    // Even the right server gets no token on /identity, because at that point the probe does not
    // yet know who is answering.
    EXPECT_TRUE(right.requestsTo(QStringLiteral("/identity")).first().header("X-Plex-Token").isNull());
}

// Time is a manual clock, so the latencies are exact and do not depend on how busy the machine is.
// Each advance must fall between the arrival of a request and its answer, or it would not count
// towards that probe.
TEST_F(PlexProbeFixture, AverageLatencyOfTwoProbes)
{
    ManualClock clock;
    ScopedClock scoped(clock);
    FakeHttpServer server;
    // Queued answers are used up in order, one per request, so the two probes get different
    // delays.
    server.enqueue("GET", QStringLiteral("/"), ScriptedResponse::json(container("m1")).after(120));
    server.enqueue("GET", QStringLiteral("/"), ScriptedResponse::json(container("m1")).after(131));
    std::optional<ConnectionTestResult> result;
    // The coroutine reaches its captures through the lambda object, so the lambda is kept in a
    // named variable that outlives the task. Calling a temporary here would leave the references
    // dangling after the first suspension.
    auto run = [&]() -> QCoro::Task<void> {
        result = co_await testPlexConnectionWithAverageLatency(target(server.baseUrl().toString(), std::nullopt),
                                                               environment());
    };
    auto task = run();
    ASSERT_TRUE(test::spinUntil([&] { return server.requests().size() == 1; }));
    // The predicate never holds, so this simply runs the event loop until the wait ends. The false
    // it returns is expected and ignored.
    test::spinUntil([] { return false; }, 50);
    clock.advance(120);
    // The second request arrives after the first answer, which shows that the probes run one after
    // the other and do not overlap.
    ASSERT_TRUE(test::spinUntil([&] { return server.requests().size() == 2; }));
    test::spinUntil([] { return false; }, 50);
    clock.advance(131);
    ASSERT_TRUE(test::spinUntil([&] { return result.has_value(); }));
    EXPECT_TRUE(result->success);
    // (120 + 131) / 2 is 125.5, and the fraction is dropped.
    EXPECT_EQ(result->latencyMs, 125);

    FakeHttpServer failing;
    failing.on("GET", QStringLiteral("/"), ScriptedResponse::withStatus(500));
    const ConnectionTestResult failed = test::runTask(
            testPlexConnectionWithAverageLatency(target(failing.baseUrl().toString(), std::nullopt), environment()));
    EXPECT_FALSE(failed.success);
    // The averaged probe reports a failure without a text, unlike the single probe, which gives
    // one such as "HTTP 401".
    EXPECT_EQ(failed.error, std::nullopt);
    EXPECT_EQ(failing.requests().size(), 1); // the second probe is not sent
}

// The scheme is taken from the URI so that the two cannot disagree. The connection is marked
// local, as the search gets this flag along with the address.
PlexConnection localConnection(const QString &uri, quint16 port)
{
    return PlexConnection{.protocol = QUrl(uri).scheme(),
                          .address = QStringLiteral("127.0.0.1"),
                          .port = port,
                          .uri = uri,
                          .local = true};
}

// Returns the URI of each connection the search emits, in order, so a test can check the first
// winner and any later upgrade. The list is read after the stream has ended, which means an
// unwanted extra event shows up too.
QStringList runSearch(PlexServer server, PlexConnectionProbes probes)
{
    QStringList events;
    bool done = false;
    auto listen = [&]() -> QCoro::Task<void> {
        PlexConnectionSearchOptions options{.clientIdentifier = QStringLiteral("client-1"), .probes = probes};
        auto stream = findBestWorkingConnection(std::move(server), std::move(options));
        auto it = co_await stream.begin();
        while (it != stream.end()) {
            events << (*it).uri;
            // The next event may arrive much later than the first, so moving on suspends until
            // there is one or the stream ends.
            co_await ++it;
        }
        done = true;
    };
    auto task = listen();
    // EXPECT is used because the ASSERT macros return without a value and this function has to
    // return one. If the wait runs out, the caller gets the events collected so far and the test
    // is already marked as failed.
    EXPECT_TRUE(test::spinUntil([&] { return done; }, 30'000));
    return events;
}

TEST_F(PlexProbeFixture, ForeignServerAtALocalAddressNeverWinsNorSeesTheToken)
{
    FakeHttpServer foreign;
    // The foreign server answers after 10 ms and the right one after 50 ms, so a search that went
    // by speed alone would choose the wrong one.
    serveAs(foreign, "other", 10);
    FakeHttpServer right;
    serveAs(right, "m1", 50);
    PlexServer server{.name = QStringLiteral("Home"),
                      .clientIdentifier = QStringLiteral("m1"),
                      .accessToken = QStringLiteral("secret-token")};
    server.connections << localConnection(foreign.baseUrl().toString(), foreign.port())
                       << localConnection(right.baseUrl().toString(), right.port());
    const QStringList events = runSearch(server, plexConnectionProbes(environment()));
    EXPECT_EQ(events, QStringList{right.baseUrl().toString()});
    EXPECT_FALSE(sawToken(foreign));
    // Keeps the check above meaningful: the search did send the token, just not to the foreign
    // server.
    EXPECT_TRUE(sawToken(right));
}

TEST_F(PlexProbeFixture, PlainPlexDirectWinnerIsUpgradedToHttps)
{
    FakeHttpServer secure(FakeHttpServer::Mode::https);
    // The queued 503 is used for the first root request and the standing answer from serveAs takes
    // over after it. The https form therefore loses at first but works when the search tries it
    // again.
    secure.enqueue("GET", QStringLiteral("/"), ScriptedResponse::withStatus(503)); // fails in the race
    serveAs(secure, "m1");
    FakeHttpServer plain;
    serveAs(plain, "m1");
    // Must be set before the search makes its clients, or the plain form of the direct name would
    // end up on the https port.
    httpPort = plain.port();
    const QString direct = QStringLiteral("https://127-0-0-1.abc.plex.direct:%1").arg(secure.port());
    // The server lists a single https connection. The http address expected below is therefore
    // derived by the code under test.
    const QString json = QStringLiteral(R"({"name":"Home","clientIdentifier":"m1","accessToken":"secret-token",)"
                                        R"("connections":[{"protocol":"https","address":"127.0.0.1","port":%1,)"
                                        R"("uri":"%2","local":true}]})")
                                 .arg(secure.port())
                                 .arg(direct);
    const PlexServer server = PlexServer::fromJson(DecodedJson::parse(json.toUtf8()));
    const QStringList events = runSearch(server, plexConnectionProbes(environment()));
    // The plain form wins first and the https form follows as a second event. Both URIs show the
    // secure server's port, because the resolver changes the port just for the request and not in
    // the reported address.
    EXPECT_EQ(events, (QStringList{QStringLiteral("http://127-0-0-1.abc.plex.direct:%1").arg(secure.port()), direct}));
}

} // namespace
} // namespace zorvan

// ---- the client of one server

#include "tests/app/services/plex/plex_client_fixture.h"

namespace zorvan {
namespace {

using test::FakePlexServer;
using test::hub;
using test::PlexClientFixture;
using test::q;
using test::rawQuery;
using test::runTask;

// No answer is scripted for /media/providers, and the client must still be created and find its
// data on the two older paths.
TEST_F(PlexClientFixture, ProvidersAnswering404LeaveLibrariesAndHubsToTheFallbackPaths)
{
    server.container(q("/library/sections"),
                     Json{{"Directory", Json::array({Json{{"key", "1"}, {"title", "Films"}, {"type", "movie"}}})}});
    server.container(q("/hubs"),
                     Json{{"Hub", Json::array({hub("/hubs/recent", Json::array({test::metadata(q("5"), "movie")}))})}});
    const std::shared_ptr<PlexClient> client = this->client();
    // The providers were asked once while the client was being created, before any library or hub
    // was fetched.
    ASSERT_EQ(server.requestsTo(q("/media/providers")).size(), 1);

    const QList<MediaLibrary> libraries = runTask(client->fetchLibraries());
    ASSERT_EQ(libraries.size(), 1);
    EXPECT_EQ(libraries[0].id, q("1"));
    EXPECT_EQ(libraries[0].serverId, q("machine-1"));
    const QList<MediaHub> hubs = runTask(client->fetchGlobalHubs());
    ASSERT_EQ(hubs.size(), 1);
    ASSERT_EQ(server.requestsTo(q("/hubs")).size(), 1);
    EXPECT_EQ(rawQuery(server.requestsTo(q("/hubs"))[0]), "count=20&includeGuids=1");
}

TEST_F(PlexClientFixture, MediaProvidersAnnounceLibrariesHubsAndGuides)
{
    // Two of these entries become libraries, "7" and "abc". The numeric id is turned into text,
    // and a shared key marks the library as shared. Entries with other keys are dropped, the bare
    // 5 is skipped without an error, and the first hubKey wins over the second.
    const Json directories = Json::array({
            Json{{"id", 7}, {"key", "/library/sections/7"}, {"title", "Films"}, {"type", "movie"}},
            Json{{"id", "abc"}, {"key", "/library/shared/abc"}, {"title", "Shared"}, {"type", "show"}},
            Json{{"id", "xyz"}, {"key", "/elsewhere"}, {"title", "Dropped"}, {"type", "movie"}},
            Json{{"id", 8}, {"key", "/playlists"}, {"title", "Lists"}, {"type", "playlist"}},
            Json{{"hubKey", "/hubs/home"}, {"title", "Home"}},
            Json{{"hubKey", "/hubs/second-home"}, {"title", "Later"}},
            5,
    });
    const Json library{{"identifier", "com.plexapp.plugins.library"},
                       {"Feature",
                        Json::array({Json{{"type", "promoted"}, {"key", "/hubs/promoted"}},
                                     Json{{"type", "continuewatching"}, {"key", "/hubs/continue"}},
                                     Json{{"type", "content"}, {"Directory", directories}}})}};
    // The second grid feature has no key and must not produce a guide, so one provider is expected
    // from two features.
    const Json guide{{"identifier", "tv.plex.providers.epg.cloud:3"},
                     {"protocols", "livetv,download"},
                     {"Feature",
                      Json::array({Json{{"type", "grid"}, {"key", "/tv.plex.providers.epg.cloud:3/grid"}},
                                   Json{{"type", "grid"}}})}};
    server.container(q("/media/providers"), Json{{"MediaProvider", Json::array({library, guide})}});
    server.container(q("/hubs/promoted"), Json{{"Hub", Json::array()}});

    const std::shared_ptr<PlexClient> client = this->client();
    const QList<MediaLibrary> libraries = runTask(client->fetchLibraries());
    // Libraries announced by the providers are used as they are, so the fallback path is not
    // asked.
    EXPECT_TRUE(server.requestsTo(q("/library/sections")).isEmpty());
    ASSERT_EQ(libraries.size(), 2);
    EXPECT_EQ(libraries[0].id, q("7"));
    EXPECT_FALSE(libraries[0].isShared);
    EXPECT_EQ(libraries[1].id, q("abc"));
    EXPECT_TRUE(libraries[1].isShared);
    EXPECT_EQ(libraries[1].serverName, q("Den"));
    const PlexMediaProviderState &state = client->mediaProviderState();
    EXPECT_EQ(state.homeHubKey, q("/hubs/home"));
    EXPECT_EQ(state.continueWatchingHubKey, q("/hubs/continue"));
    EXPECT_EQ(client->epgProviders(),
              (QList<PlexEpgProvider>{{q("/tv.plex.providers.epg.cloud:3/grid"), q("tv.plex.providers.epg.cloud:3")}}));
    runTask(client->fetchGlobalHubs());
    // The promoted hub key from the provider answer takes the place of the /hubs path.
    EXPECT_EQ(server.requestsTo(q("/hubs/promoted")).size(), 1);
}

TEST_F(PlexClientFixture, FailoverEndsOnTheEndpointThatIsTheSameServer)
{
    const QString refused = test::refusedLoopbackUrl();
    FakePlexServer foreign(q("machine-2"));
    foreign.container(q("/media/providers"), Json{{"MediaProvider", Json::array()}});
    server.container(q("/media/providers"), Json{{"MediaProvider", Json::array()}});
    QStringList changed;
    // Starts at -1 so that a callback that never ran can be told from one that ran before the
    // retry reached the server, which would give 0.
    qsizetype retriesSeenWhenTold = -1;
    PlexClientOptions o = options();
    o.prioritizedEndpoints = {refused, foreign.baseUrl(), server.baseUrl()};
    o.onEndpointChanged = [&](QString endpoint) -> QCoro::Task<void> {
        changed << endpoint;
        retriesSeenWhenTold = server.requestsTo(q("/media/providers")).size();
        co_return;
    };
    const std::shared_ptr<PlexClient> client = this->client(o, refused);

    EXPECT_EQ(changed, QStringList{server.baseUrl()});
    // The endpoint change is announced after the failed request has been repeated on the new
    // endpoint, not as soon as the identity matched.
    EXPECT_EQ(retriesSeenWhenTold, 1);
    EXPECT_EQ(client->baseUrl(), server.baseUrl());
    // The foreign server was asked who it is, without the token, and nothing else.
    ASSERT_EQ(foreign.requests().size(), 1);
    EXPECT_EQ(foreign.requests()[0].path, q("/identity"));
    EXPECT_TRUE(foreign.requests()[0].header("X-Plex-Token").isNull());
    // The matching endpoint is also asked for its identity first, and the token goes out with the
    // repeated request.
    ASSERT_EQ(server.requests().size(), 2);
    EXPECT_EQ(server.requests()[0].path, q("/identity"));
    EXPECT_EQ(server.requests()[1].path, q("/media/providers"));
    EXPECT_EQ(server.requests()[1].header("X-Plex-Token"), "token-1");
}

TEST_F(PlexClientFixture, OverlappingProfileUpdatesOnlyTheLastCommits)
{
    const std::shared_ptr<PlexClient> client = this->client();
    auto both = [](PlexClient &c) -> QCoro::Task<std::pair<bool, bool>> {
        // A QCoro task starts running when it is called, so both updates are under way before the
        // first is awaited. The later call replaces the earlier one, which then reports false and
        // throws nothing.
        QCoro::Task<bool> first = c.applyProfileUpdate(q("machine-1/~plex-profile/p2"), q("token-2"));
        QCoro::Task<bool> second = c.applyProfileUpdate(q("machine-1/~plex-profile/p3"), q("token-3"));
        const bool a = co_await std::move(first);
        const bool b = co_await std::move(second);
        co_return std::pair{a, b};
    };
    const auto [first, second] = runTask(both(*client));
    EXPECT_FALSE(first);
    EXPECT_TRUE(second);
    EXPECT_EQ(client->scopedServerId(), q("machine-1/~plex-profile/p3"));
    server.clearRequests();
    EXPECT_EQ(runTask(client->checkHealth()), HealthStatus::online);
    // The new token is in use for ordinary requests, so the commit reached the request headers as
    // well as the scoped id.
    EXPECT_EQ(server.requests().last().header("X-Plex-Token"), "token-3");

    // A token that answers for another server changes nothing.
    server.on("GET", q("/"), [](const test::RecordedRequest &request) {
        // The answer depends on the token, so the rejected profile sees another server while later
        // requests with token-3 still get the right one.
        const char *id = request.header("X-Plex-Token") == "token-x" ? "machine-9" : "machine-1";
        return test::ScriptedResponse::json(FakePlexServer::envelope(Json{{"machineIdentifier", id}}));
    });
    try {
        runTask(client->applyProfileUpdate(q("machine-1/~plex-profile/px"), q("token-x")));
        // Reached just when the update did not throw. A try block is used because the fields of
        // the exception are checked too.
        ADD_FAILURE() << "no error";
    } catch (const MediaServerException &error) {
        EXPECT_EQ(error.kind(), q("MediaServerUrlException"));
        EXPECT_EQ(error.message(), q("Plex profile token resolved to an unexpected server identity"));
        EXPECT_EQ(error.userMessage(), q("The Plex profile token resolved to an unexpected server"));
    }
    // The identity is checked before anything is stored, so both the scoped id and the token are
    // still those of the last successful update.
    EXPECT_EQ(client->scopedServerId(), q("machine-1/~plex-profile/p3"));
    EXPECT_EQ(runTask(client->checkHealth()), HealthStatus::online);
    EXPECT_EQ(server.requests().last().header("X-Plex-Token"), "token-3");
}

TEST_F(PlexClientFixture, TranscoderCapabilityFromTheRootAnswer)
{
    // Text is trimmed and compared without regard to case. Only 0 and false, as text or as values,
    // turn the capability off. Unclear answers such as 2, "yes" or null count as support.
    const std::vector<std::pair<Json, bool>> cases{
            {" 1 ", true},  {" TRUE ", true}, {true, true}, {1, true},     {"0", false},    {"false", false},
            {false, false}, {0, false},       {2, true},    {"yes", true}, {nullptr, true},
    };
    for (const auto &[value, expected] : cases) {
        SCOPED_TRACE(value.dump());
        server.root(Json{{"transcoderVideo", value}});
        server.clearRequests();
        // Each case needs a new client, because a client keeps the first answer it gets.
        const std::shared_ptr<PlexClient> client = this->client();
        EXPECT_EQ(runTask(client->transcoderCapability().serverSupportsVideoTranscoding()), expected);
        EXPECT_EQ(runTask(client->transcoderCapability().serverSupportsVideoTranscoding()), expected);
        EXPECT_EQ(client->capabilities().supportsVideoTranscoding, expected);
        // Two questions and one request: the second call is served from what the first one learnt.
        EXPECT_EQ(server.requestsTo(q("/")).size(), 1);
    }
    // A capability a connection probe already learnt is not asked again.
    server.clearRequests();
    PlexClientOptions seeded = options();
    // The root still has the null answer from the last case, which reads as true. A false result
    // can therefore be traced to the seed.
    seeded.seedTranscoderVideoSupport = false;
    const std::shared_ptr<PlexClient> client = this->client(seeded);
    EXPECT_FALSE(runTask(client->transcoderCapability().serverSupportsVideoTranscoding()));
    EXPECT_TRUE(server.requestsTo(q("/")).isEmpty());
}

TEST_F(PlexClientFixture, HealthByAnswer)
{
    const std::shared_ptr<PlexClient> client = this->client();
    // A 204 is a success status but still counts as offline. Both 401 and 403 are reported as a
    // sign-in problem and not as an unreachable server.
    const std::vector<std::pair<int, HealthStatus>> cases{{200, HealthStatus::online},
                                                          {204, HealthStatus::offline},
                                                          {401, HealthStatus::authError},
                                                          {403, HealthStatus::authError},
                                                          {500, HealthStatus::offline}};
    for (const auto &[status, expected] : cases) {
        SCOPED_TRACE(status);
        server.on("GET", q("/"), test::ScriptedResponse::json(FakePlexServer::envelope(Json::object()), status));
        EXPECT_EQ(runTask(client->checkHealth()), expected);
    }
    // With nobody listening the check must return offline rather than throw. This comes last
    // because the fake is gone afterwards.
    server.stop();
    EXPECT_EQ(runTask(client->checkHealth()), HealthStatus::offline);
}

TEST_F(PlexClientFixture, LanguageAndEndpointPreferences)
{
    const std::shared_ptr<PlexClient> client = this->client();
    client->setLanguage(q("de"));
    runTask(client->checkHealth());
    EXPECT_EQ(server.requests().last().header("X-Plex-Language"), "de");
    // An empty language removes the header altogether instead of sending it with an empty value.
    client->setLanguage(q(""));
    runTask(client->checkHealth());
    EXPECT_TRUE(server.requests().last().header("X-Plex-Language").isNull());

    // Without endpoints there is nothing to reorder or switch to.
    client->updateEndpointPreferences({test::refusedLoopbackUrl()});
    EXPECT_EQ(client->baseUrl(), server.baseUrl());
    EXPECT_TRUE(client->requests().http().endpoints().isEmpty());
}

// ---- request plumbing

MediaServerResponse answer(const char *body, QMap<QString, QString> headers = {})
{
    // Builds a parsed 200 response in memory, so the helpers below can be tested without a
    // request. Header names are given in lower case, as the total size lookup expects.
    MediaServerResponse response;
    response.statusCode = 200;
    response.data = ResponseData(DecodedJson::parse(QByteArray(body)));
    response.headers = std::move(headers);
    return response;
}

// The header wins over the body, and a total given as text is accepted. Without either, the total
// is estimated from the page: a full page of 50 from 100 gives 100 + 50 + 1 = 151, so that callers
// ask for more, while 20 of 50 gives 120. An empty page adds nothing, even when the requested size
// was 0.
TEST(PlexClientPlumbing, TotalSizeOfAPage)
{
    struct Case
    {
        const char *body;
        QMap<QString, QString> headers;
        qsizetype received;
        int size;
        int start;
        int total;
    };
    const std::vector<Case> cases{
            {R"({"MediaContainer":{"totalSize":60}})", {{q("x-plex-container-total-size"), q("57")}}, 10, 10, 0, 57},
            {R"({"MediaContainer":{"totalSize":"60"}})", {}, 10, 10, 0, 60},
            {R"({"MediaContainer":{}})", {}, 50, 50, 100, 151},
            {R"({"MediaContainer":{}})", {}, 20, 50, 100, 120},
            {R"({"MediaContainer":{}})", {}, 0, 0, 100, 100},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.body);
        EXPECT_EQ(plexResponseTotalSize(answer(c.body, c.headers), c.received, c.size, c.start), c.total);
    }
}

TEST(PlexClientPlumbing, LibrarySectionFromText)
{
    EXPECT_EQ(plexLibrarySectionNumber(q("shared")), std::nullopt);
    EXPECT_EQ(plexLibrarySectionNumber(q("12")), 12);
    EXPECT_EQ(plexLibrarySectionNumber(q("/hubs/sections/3/all")), 3);
    // The section comes from the query and not from the 5 in the path, which belongs to the
    // playlist.
    EXPECT_EQ(plexLibrarySectionNumber(q("/playlists/5/items?sectionID=8")), 8);
    EXPECT_EQ(plexLibrarySectionNumber(std::nullopt), std::nullopt);
}

TEST_F(PlexClientFixture, ItemsAreStampedWithServerAndTheirOwnSectionFirst)
{
    const std::shared_ptr<PlexClient> client = this->client();
    const MediaServerResponse response = answer(
            R"({"MediaContainer":{"librarySectionID":9,"librarySectionTitle":"Films","Metadata":[
                {"ratingKey":"1","type":"movie","librarySectionID":4},{"ratingKey":"2","type":"movie"}]}})");
    // The first item keeps its own section 4. The second has none and takes 9 from the container,
    // which goes before the 2 passed here.
    const QList<PlexMetadataDto> items = client->requests().extractMetadataListWithLibrary(response, 2);
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0].librarySectionID, 4);
    EXPECT_EQ(items[1].librarySectionID, 9);
    EXPECT_EQ(items[1].librarySectionTitle, q("Films"));
    EXPECT_EQ(items[1].serverId, q("machine-1"));
    EXPECT_EQ(items[1].serverName, q("Den"));
    // No `Directory` is an empty list, not an error; `Metadata` that holds no objects is.
    const std::function<QString(const JsonValue &)> title = [](const JsonValue &e) {
        return *e.member("title").text();
    };
    EXPECT_TRUE(plexDirectoryList(response, title).isEmpty());
    EXPECT_THROW(client->requests().extractMetadataListWithLibrary(answer(R"({"MediaContainer":{"Metadata":[1]}})")),
                 TypeError);
}

// Pages hold 200 entries. With 413 the third page brings 13 and ends the walk because it is short.
// With 400 the second page is full, so a third request from 400 is needed, and its empty page ends
// the walk.
TEST_F(PlexClientFixture, WholeListWalkEndsOnAShortOrEmptyPage)
{
    const std::shared_ptr<PlexClient> client = this->client();
    for (const int count : {413, 400}) {
        SCOPED_TRACE(count);
        Json entries = Json::array();
        for (int i = 0; i < count; ++i)
            entries.push_back(test::metadata(QString::number(i), "episode"));
        // Totals are left out, so the walk has to find the end from the page sizes alone.
        server.servePages(q("/list"), entries, {.sendTotals = false});
        server.clearRequests();
        const MediaServerResponse all =
                runTask(client->requests().getAllPagesResponse(q("/list"), {{q("includeStreams"), 1}}));
        const QList<test::RecordedRequest> asked = server.requestsTo(q("/list"));
        ASSERT_EQ(asked.size(), 3);
        // The caller's own query is repeated on later pages, with the paging values added after
        // it.
        EXPECT_EQ(rawQuery(asked[2]), "includeStreams=1&X-Plex-Container-Start=400&X-Plex-Container-Size=200");
        const JsonValue container = all.data.json().member("MediaContainer");
        EXPECT_EQ(container.member("Metadata").size(), count);
        // The merged container describes the whole list, so both counts are rewritten and do not
        // keep the values of a single page.
        EXPECT_EQ(container.member("size").integer(), count);
        EXPECT_EQ(container.member("totalSize").integer(), count);
    }
}

} // namespace
} // namespace zorvan
