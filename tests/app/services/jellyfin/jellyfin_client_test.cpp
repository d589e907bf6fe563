/*
 * Tests the client as a whole against fake servers: the headers it sends, how its health check
 * reads an answer, how it changes between addresses, and how AppContext connects it. connectionTo
 * builds a stored record, and the fixture's clientFor turns it into a client whose callbacks count
 * exhausted failovers and collect changed records. A typical test scripts the user record, runs
 * checkHealth, then compares the returned status with those two counters and with the requests the
 * server saw. Tests that depend on the age of a cached answer install a manual clock first.
 */
#include "app/services/jellyfin/jellyfin_client.h"

#include "app/composition/context/app_context.h"
#include "app/exceptions/media_server_exceptions.h"
#include "app/services/jellyfin/jellyfin_auth_header.h"
#include "app/utils/clock.h"
#include "app/utils/errors.h"
#include "app/utils/logging/log_redaction_manager.h"
#include "tests/support/coro.h"
#include "tests/support/fake_jellyfin_server.h"
#include "tests/support/temp_data_root.h"

#include <gtest/gtest.h>

#include <QScopeGuard>

#include <memory>

namespace zorvan {
namespace {

using test::FakeHttpServer;
using test::FakeJellyfinServer;
using test::ScriptedResponse;

MediaBrowserDialect serverDialect(const FakeJellyfinServer &server)
{
    return server.isEmby() ? MediaBrowserDialect::emby : MediaBrowserDialect::jellyfin;
}

// The ids and names come from the given server, but the addresses may belong to others, which is
// how the failover tests describe one server reachable at several places. Without a list the
// server's own address is used, so first() below has an element to return. The first address
// becomes the active one.
JellyfinConnection connectionTo(const FakeJellyfinServer &server, QStringList baseUrls = {},
                                const QString &token = QStringLiteral("tok-1"))
{
    if (baseUrls.isEmpty())
        baseUrls = {server.baseUrl()};
    JellyfinConnectionFields fields;
    fields.id = JellyfinConnection::connectionId(server.options().serverId, server.options().userId);
    fields.createdAt = QDateTime::fromSecsSinceEpoch(1'700'000'000);
    fields.dialect = serverDialect(server);
    fields.baseUrl = baseUrls.first();
    fields.baseUrls = baseUrls;
    fields.serverName = server.options().serverName;
    fields.serverMachineId = server.options().serverId;
    fields.userId = server.options().userId;
    fields.userName = server.options().userName;
    fields.accessToken = token;
    fields.deviceId = QStringLiteral("dev-1");
    return JellyfinConnection(fields);
}

// GoogleTest builds a new fixture object for each test, so the counter starts at 0 and the list
// empty. Clients are locals of the test body and go away before the members their callbacks write
// to.
class JellyfinClientTest : public ::testing::Test
{
protected:
    // Clients register tokens and addresses with the process-wide redaction.
    void TearDown() override { LogRedactionManager::clearTrackedValues(); }

    // Its address is handed to clients through the environment, so it has to live as long as they
    // do.
    DeviceIdentityService identity{[] { return QStringLiteral("Living Room PC"); }};
    // Goes up once each time a client reports that it has run out of addresses to try.
    int exhausted = 0;
    // Records passed to the update callback, oldest first.
    QList<JellyfinConnection> updates;

    JellyfinClientEnvironment environmentFor(const FakeJellyfinServer &server)
    {
        return {.identity = &identity, .makeTransport = server.transportFactory(), .clientVersion = "1.2"};
    }

    // The server argument supplies the transport, while the connection decides which addresses are
    // called. The two may name different servers, and the failover tests make use of that.
    std::shared_ptr<JellyfinClient> clientFor(const FakeJellyfinServer &server, JellyfinConnection connection)
    {
        auto client = test::runTask(JellyfinClient::create(
                std::move(connection), [this] { ++exhausted; }, environmentFor(server)));
        // Set only after create has finished, so a record that changed during creation would not
        // appear in updates.
        client->setConnectionUpdateCallback([this](JellyfinConnection c) { updates << c; });
        return client;
    }
};

TEST_F(JellyfinClientTest, EveryRequestCarriesTheAuthorizationOfTheConnection)
{
    for (const auto dialect : {FakeJellyfinServer::Dialect::jellyfin, FakeJellyfinServer::Dialect::emby}) {
        FakeJellyfinServer server({.dialect = dialect});
        auto client = clientFor(server, connectionTo(server));
        EXPECT_EQ(test::runTask(client->checkHealth()), HealthStatus::online);

        const auto requests = server.requestsTo("GET", server.currentUserPath());
        ASSERT_EQ(requests.size(), 1);
        // The device name "Living Room PC" is percent-encoded inside its quotes, and the version
        // is the fixed "1.2" of the fixture's environment.
        EXPECT_EQ(
                requests[0].header("Authorization"),
                R"(MediaBrowser Client="Zorvan", Device="Living%20Room%20PC", DeviceId="dev-1", Version="1.2", Token="tok-1")");
        EXPECT_EQ(requests[0].header("X-Emby-Token"), "tok-1");
        EXPECT_EQ(requests[0].header("Accept"), "application/json");
        EXPECT_EQ(client->backend(),
                  dialect == FakeJellyfinServer::Dialect::emby ? MediaBackend::emby : MediaBackend::jellyfin);
        EXPECT_EQ(client->capabilities().supportsRemoveFromContinueWatching,
                  dialect == FakeJellyfinServer::Dialect::emby);
        // Server id and user id joined by a slash, so two users of one server get different
        // scopes.
        EXPECT_EQ(client->scopedServerId(), "srv-1/user-1");
        EXPECT_EQ(client->serverId().value(), "srv-1");
    }
    // A client's token joins the log redaction (the fixture's "tok-1" is too
    // short to be registered).
    FakeJellyfinServer server;
    // The returned client is dropped at the end of this statement, yet its token is still tracked
    // on the next line. TearDown is what removes it.
    clientFor(server, connectionTo(server, {}, QStringLiteral("jf-token-0123456789")));
    EXPECT_TRUE(LogRedactionManager::trackedTokens().contains("jf-token-0123456789"));
}

TEST_F(JellyfinClientTest, AnEmptyTokenIsSentEmptyAndLeftOutOfTheAuthorization)
{
    FakeJellyfinServer server;
    // An empty list keeps the server's own address, and QString() replaces the default token.
    auto client = clientFor(server, connectionTo(server, {}, QString()));
    test::runTask(client->checkHealth());
    const auto request = server.requestsTo("GET", "/Users/Me").value(0);
    EXPECT_FALSE(request.header("Authorization").contains("Token="));
    EXPECT_TRUE(request.header("X-Emby-Token").isEmpty());
}

TEST_F(JellyfinClientTest, HealthFollowsTheStatusAndStoresChangedUserFacts)
{
    // A tag is trimmed before it is compared: "   " equals no tag and causes no update, while " t2
    // " is stored as "t2". A stored "t1" that the answer no longer mentions is cleared. A list
    // instead of an object still counts as online, but nothing is read from it. 401 and 403 mean
    // authError; 404 and a body that cannot be parsed mean offline.
    const struct
    {
        const char *name;
        int status;
        QByteArray body;
        std::optional<QString> storedTag;
        HealthStatus expected;
        int updates;
        bool administrator;
        // The tag expected in the reported record. It is looked at only in cases that expect an
        // update; the others check that the stored tag is unchanged.
        std::optional<QString> tag;
    } cases[] = {
            {"admin flag changes", 200, R"({"Policy":{"IsAdministrator":true}})", std::nullopt, HealthStatus::online, 1,
             true, std::nullopt},
            {"nothing changes", 200, R"({"Id":"user-1"})", std::nullopt, HealthStatus::online, 0, false, std::nullopt},
            {"tag cleared", 200, R"({"Policy":{"IsAdministrator":false}})", QString("t1"), HealthStatus::online, 1,
             false, std::nullopt},
            {"blank tag is no tag", 200, R"({"PrimaryImageTag":"   "})", std::nullopt, HealthStatus::online, 0, false,
             std::nullopt},
            {"new tag trimmed", 200, R"({"PrimaryImageTag":" t2 "})", QString("t1"), HealthStatus::online, 1, false,
             QString("t2")},
            {"a list body", 200, R"([{"PrimaryImageTag":"t9"}])", std::nullopt, HealthStatus::online, 0, false,
             std::nullopt},
            {"401", 401, "{}", std::nullopt, HealthStatus::authError, 0, false, std::nullopt},
            {"403", 403, "{}", std::nullopt, HealthStatus::authError, 0, false, std::nullopt},
            {"404", 404, "{}", std::nullopt, HealthStatus::offline, 0, false, std::nullopt},
            {"broken JSON", 200, "{", std::nullopt, HealthStatus::offline, 0, false, std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        FakeJellyfinServer server;
        server.setUserRecord(c.body, c.status);
        JellyfinConnection stored = connectionTo(server);
        stored.primaryImageTag = c.storedTag;
        // The list belongs to the fixture and outlives one round of the loop, so updates of the
        // case before would be counted again.
        updates.clear();
        auto client = clientFor(server, stored);
        EXPECT_EQ(test::runTask(client->checkHealth()), c.expected);
        // Guards the access to updates[0] below.
        ASSERT_EQ(updates.size(), c.updates);
        EXPECT_EQ(client->connection().isAdministrator, c.administrator);
        if (c.updates)
            EXPECT_EQ(updates[0].primaryImageTag, c.tag);
        else
            EXPECT_EQ(client->connection().primaryImageTag, c.storedTag);
    }
}

TEST_F(JellyfinClientTest, AFailingUpdateCallbackLeavesTheServerOnline)
{
    FakeJellyfinServer server;
    // The stored record has no administrator flag and this answer sets it. That difference is what
    // makes the client call the callback at all.
    server.setUserRecord(FakeJellyfinServer::userRecord("user-1", "alice", true));
    auto client = clientFor(server, connectionTo(server));
    // Takes the place of the collecting callback that clientFor installed.
    client->setConnectionUpdateCallback([](JellyfinConnection) { throw StateError(QStringLiteral("store failed")); });
    EXPECT_EQ(test::runTask(client->checkHealth()), HealthStatus::online);
    EXPECT_TRUE(client->connection().isAdministrator) << "the client keeps what the server said";
}

TEST_F(JellyfinClientTest, AServerThatIsGoneIsOffline)
{
    auto server = std::make_unique<FakeJellyfinServer>();
    // Built while the server exists, because its address and ids are read from it.
    const JellyfinConnection connection = connectionTo(*server);
    auto client = clientFor(*server, connection);
    server.reset();
    EXPECT_EQ(test::runTask(client->checkHealth()), HealthStatus::offline);
    // The record holds a single address, so losing it uses up the list at once.
    EXPECT_EQ(exhausted, 1);
}

TEST_F(JellyfinClientTest, UserProfileReadsTheConfigurationAndFailsQuietly)
{
    // Time stands still unless the test moves it. The clock is declared before the client and
    // therefore outlives it.
    ManualClock clock;
    ScopedClock scoped{clock};
    // Each ask comes after the previous answer has stopped serving.
    const auto later = [&] { clock.advance(JellyfinClient::kCurrentUserReuseMs); };
    FakeJellyfinServer server;
    auto client = clientFor(server, connectionTo(server));
    server.setUserRecord(
            R"({"Configuration":{"PlayDefaultAudioTrack":false,"AudioLanguagePreference":"fre","SubtitleLanguagePreference":"","SubtitleMode":" OnlyForced "}})");
    auto profile = test::runTask(client->fetchUserProfile());
    ASSERT_TRUE(profile);
    EXPECT_FALSE(profile->autoSelectAudio);
    EXPECT_EQ(profile->defaultAudioLanguage, "fre");
    // An empty language string counts as no preference, and the spaces around "OnlyForced" do not
    // keep the mode from being recognised.
    EXPECT_EQ(profile->defaultSubtitleLanguage, std::nullopt);
    EXPECT_EQ(profile->subtitleMode, SubtitlePlaybackMode::onlyForced);

    later();
    server.setUserRecord(R"({"Name":"x"})");
    profile = test::runTask(client->fetchUserProfile());
    ASSERT_TRUE(profile);
    // Without a Configuration object there is still a profile, made of defaults: audio is selected
    // automatically and no subtitle mode is set.
    EXPECT_TRUE(profile->autoSelectAudio);
    EXPECT_EQ(profile->subtitleMode, std::nullopt);

    // A language of the wrong type, or a body that cannot be read: no profile.
    for (const QByteArray body : {QByteArray(R"({"Configuration":{"AudioLanguagePreference":5}})"),
                                  QByteArray(R"({"Configuration":{},"x":)")}) {
        later();
        server.setUserRecord(body);
        EXPECT_FALSE(test::runTask(client->fetchUserProfile())) << body.constData();
    }
    later();
    server.setUserRecord("{}", 500);
    // The error becomes an empty optional. An exception here would fail the test, as nothing
    // catches it.
    EXPECT_FALSE(test::runTask(client->fetchUserProfile()));
}

// The health check and the user profile read the same record: the calls of
// one sign-in that land together (or within a few seconds) make one request;
// an error is never reused, and another token or an older answer asks again.
TEST_F(JellyfinClientTest, CurrentUserCallsThatLandTogetherShareOneRequest)
{
    ManualClock clock;
    ScopedClock scoped{clock};
    FakeJellyfinServer server;
    server.setUserRecord(FakeJellyfinServer::userRecord("user-1", "alice", false));
    auto client = clientFor(server, connectionTo(server));
    const auto asked = [&] { return server.requestsTo("GET", "/Users/Me").size(); };

    // QCoro tasks start running when they are created, so all three calls are under way before the
    // first is waited for. Waiting for each one in turn would only show that a finished answer is
    // reused.
    QCoro::Task<HealthStatus> health = client->checkHealth();
    QCoro::Task<std::optional<MediaServerUserProfile>> profile = client->fetchUserProfile();
    QCoro::Task<HealthStatus> reconnect = client->checkHealth();
    // Tasks can only be moved, hence std::move for each one that was stored.
    EXPECT_EQ(test::runTask(std::move(health)), HealthStatus::online);
    EXPECT_TRUE(test::runTask(std::move(profile)).has_value());
    EXPECT_EQ(test::runTask(std::move(reconnect)), HealthStatus::online);
    EXPECT_EQ(asked(), 1) << "calls in flight together share the request";

    // The clock has not moved since the answer, so its age is now one millisecond below the limit
    // and it still serves. One more millisecond makes the age equal to the limit, and the record
    // is asked for again.
    clock.advance(JellyfinClient::kCurrentUserReuseMs - 1);
    EXPECT_EQ(test::runTask(client->checkHealth()), HealthStatus::online);
    EXPECT_EQ(asked(), 1) << "a fresh answer serves";
    clock.advance(1);
    EXPECT_EQ(test::runTask(client->checkHealth()), HealthStatus::online);
    EXPECT_EQ(asked(), 2) << "an older one does not";

    // The last good answer has to age first, or it would be served and the 401 never seen. From
    // here on the clock stands still: two refusals bring the count from 2 to 4, and the 500 and
    // the check after it bring it to 6.
    clock.advance(JellyfinClient::kCurrentUserReuseMs);
    server.setUserRecord("{}", 401);
    EXPECT_EQ(test::runTask(client->checkHealth()), HealthStatus::authError);
    EXPECT_EQ(test::runTask(client->checkHealth()), HealthStatus::authError);
    EXPECT_EQ(asked(), 4) << "a refusal is asked again";
    server.setUserRecord("{}", 500);
    EXPECT_FALSE(test::runTask(client->fetchUserProfile()));
    server.setUserRecord(FakeJellyfinServer::userRecord("user-1", "alice", false));
    EXPECT_EQ(test::runTask(client->checkHealth()), HealthStatus::online);
    EXPECT_EQ(asked(), 6) << "a server error is asked again";

    // The sixth answer is still fresh at this point, so the seventh request comes from the new
    // client and not from age.
    auto signedInAgain = clientFor(server, connectionTo(server, {}, QStringLiteral("tok-2")));
    EXPECT_EQ(test::runTask(signedInAgain->checkHealth()), HealthStatus::online);
    ASSERT_EQ(asked(), 7) << "another token asks";
    EXPECT_EQ(server.requestsTo("GET", "/Users/Me").last().header("X-Emby-Token"), "tok-2");
}

TEST_F(JellyfinClientTest, AnHttpsClientFailsOverOnlyToHttpsAndKeepsTheEndpointThatServed)
{
    // Held by pointer so that this server can be shut down in the middle of the test while the
    // other two keep running.
    auto a = std::make_unique<FakeJellyfinServer>(FakeJellyfinServer::Options{.mode = FakeHttpServer::Mode::https});
    FakeJellyfinServer https({.mode = FakeHttpServer::Mode::https});
    FakeJellyfinServer http;
    // Copied because the address is still compared after the server is gone.
    const QString aUrl = a->baseUrl();

    // Both clients start on the same address and differ only in their second one, https or plain
    // http. They are created while the first server still answers, so they lose an address that
    // worked.
    auto toHttps = clientFor(https, connectionTo(*a, {aUrl, https.baseUrl()}));
    auto toHttp = clientFor(https, connectionTo(*a, {aUrl, http.baseUrl()}));
    a.reset();

    EXPECT_EQ(test::runTask(toHttps->checkHealth()), HealthStatus::online);
    EXPECT_EQ(toHttps->connection().baseUrl, https.baseUrl());
    ASSERT_FALSE(updates.isEmpty());
    EXPECT_EQ(updates.last().baseUrl, https.baseUrl());
    EXPECT_EQ(updates.last().baseUrls, QStringList({https.baseUrl(), aUrl})) << "the record keeps its active URL first";
    // A failover that finds a working address does not count as exhausted.
    EXPECT_EQ(exhausted, 0);

    // Removes what the first client reported, so that the empty list below speaks for the second
    // client alone.
    updates.clear();
    EXPECT_EQ(test::runTask(toHttp->checkHealth()), HealthStatus::offline);
    EXPECT_TRUE(http.requests().isEmpty()) << "neither the probe nor the token went to plain http";
    EXPECT_EQ(exhausted, 1);
    EXPECT_TRUE(updates.isEmpty());
    // A failover without a winner leaves the active address as it was.
    EXPECT_EQ(toHttp->connection().baseUrl, aUrl);
}

TEST_F(JellyfinClientTest, AnEndpointOfAnotherServerIsNotTaken)
{
    auto a = std::make_unique<FakeJellyfinServer>();
    // The stored record names the default server id "srv-1", so this server answers at a listed
    // address but under the wrong identity.
    FakeJellyfinServer other({.serverId = "srv-2"});
    auto client = clientFor(other, connectionTo(*a, {a->baseUrl(), other.baseUrl()}));
    a.reset();
    EXPECT_EQ(test::runTask(client->checkHealth()), HealthStatus::offline);
    // The public information is asked once and reveals the other id. After that the address is
    // rejected before the request for the user record goes out.
    EXPECT_EQ(other.requestsTo("/System/Info/Public").size(), 1);
    EXPECT_TRUE(other.requestsTo("/Users/Me").isEmpty());
    EXPECT_EQ(exhausted, 1);
}

TEST_F(JellyfinClientTest, ItemsMapOnTheCurrentEndpointWithTheToken)
{
    FakeJellyfinServer server;
    auto client = clientFor(server, connectionTo(server));
    // The row in the middle has no Id and is skipped, so three rows give two items.
    const JsonValue rows = DecodedJson::parse(
            R"([{"Id":"m1","Type":"Movie","ImageTags":{"Primary":"p 1"}},{"Name":"no id"},{"Id":"m2","Type":"Series"}])");
    const QList<MediaItem> items = client->requests()._mapItems(rows);
    ASSERT_EQ(items.size(), 2);
    // The tag "p 1" is percent-encoded. The address already has a query, so the token is added
    // with "&"; the subtitle address below has none and gets "?".
    EXPECT_EQ(items[0].thumbPath(), server.baseUrl() + "/Items/m1/Images/Primary?tag=p%201&api_key=tok-1");
    EXPECT_EQ(items[0].serverId(), "srv-1");
    EXPECT_EQ(items[1].kind(), MediaKind::show);
    // An address on another host comes back unchanged, which keeps the token from being sent
    // there. The comparison with the client's own address ignores case, as the upper-case variant
    // shows, and leaves the spelling as it was given.
    EXPECT_EQ(client->requests()._withApiKey("https://elsewhere.example/x.srt"), "https://elsewhere.example/x.srt");
    EXPECT_EQ(client->requests()._withApiKey(server.baseUrl().toUpper() + "/Videos/1/x.srt"),
              server.baseUrl().toUpper() + "/Videos/1/x.srt?api_key=tok-1");
}

TEST_F(JellyfinClientTest, TheBindTimeRaceKeepsHttpsAboveAFasterHttp)
{
    FakeJellyfinServer https({.mode = FakeHttpServer::Mode::https});
    FakeJellyfinServer http;
    const auto factories = jellyfinClientFactories(MediaBrowserDialect::jellyfin, environmentFor(https));
    // The racer is a callable that may be empty, and calling an empty std::function would throw.
    ASSERT_TRUE(factories.endpointRacer);
    // The plain http address stands first and is the active one in the stored record, so https in
    // the result can only come from the race.
    const JellyfinConnection stored = connectionTo(http, {http.baseUrl(), https.baseUrl()});
    const JellyfinConnection raced = test::runTask(factories.endpointRacer(stored));
    EXPECT_EQ(raced.baseUrl, https.baseUrl());
    EXPECT_EQ(raced.baseUrls.first(), https.baseUrl());
    // The id is made from server and user ids and not from an address, so it survives a change of
    // endpoint.
    EXPECT_EQ(raced.id, stored.id);
}

// The context's own makers: the manager connects a Jellyfin and an Emby user
// over the real client, which names this device and the build's version.
TEST(JellyfinWiring, TheContextConnectsBothDialects)
{
    // This test has no fixture and so no TearDown. The guard is declared first and thus runs last,
    // after the context and its clients are gone.
    const auto forgetSecrets = qScopeGuard([] { LogRedactionManager::clearTrackedValues(); });
    // The context takes its paths from this directory, so the directory is declared first and
    // outlives it.
    test::TempDataRoot root;
    AppContext context(root.paths(), {.computerNameReader = [] { return QStringLiteral("Den PC"); }});
    FakeJellyfinServer jellyfin;
    // Both servers have the same default user, so the different server id keeps the two
    // connections apart.
    FakeJellyfinServer emby({.dialect = FakeJellyfinServer::Dialect::emby, .serverId = "emby-1"});
    for (const FakeJellyfinServer *server : {&jellyfin, &emby}) {
        const JellyfinConnection connection = connectionTo(*server);
        // The manager knows the client only after this call has finished, so the lookup by
        // connection id has to follow it.
        EXPECT_TRUE(test::runTask(context.serverManager().addJellyfinConnection(connection)));
        const auto client = context.serverManager().getJellyfinClientByCompoundId(connection.id);
        ASSERT_TRUE(client);
        EXPECT_EQ(client->backend(), server->isEmby() ? MediaBackend::emby : MediaBackend::jellyfin);
        const QByteArray authorization = server->requestsTo(server->currentUserPath()).value(0).header("Authorization");
        EXPECT_TRUE(authorization.contains(R"(Device="Den%20PC")")) << authorization.constData();
        EXPECT_TRUE(authorization.contains(("Version=\"" + jellyfinClientVersion() + "\"").toUtf8()))
                << authorization.constData();
    }
    EXPECT_NE(jellyfinClientVersion(), "1.0") << "the build's version is sent";
    // Sorted before the comparison so that the test does not depend on the order in which the
    // manager lists its servers. The entries are plain server ids, without the user part.
    QStringList online = context.serverManager().onlineServerIds();
    online.sort();
    EXPECT_EQ(online, QStringList({"emby-1", "srv-1"}));
}

} // namespace
} // namespace zorvan
