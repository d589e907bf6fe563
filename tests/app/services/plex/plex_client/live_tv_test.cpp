/*
 * Drives the Plex live TV code end to end against in-process fake servers and checks both what it
 * returns and the exact requests it sends. The fixture scripts a media server, a second endpoint
 * with the same machine identity and a separate HTTPS guide host, then builds a client and the
 * live TV object over them. Each fixture test scripts answers by method and path, runs a coroutine
 * to completion and inspects the recorded requests. Guide providers are read while the client is
 * built, so announcements have to come before that step. Tuning tests go on to use the returned
 * session, which sends its own decision, subtitle and timeline requests.
 */
#include "app/i18n/locale_settings.h"
#include "app/services/plex/plex_client/parts/live_tv.h"
#include "app/utils/clock.h"
#include "app/utils/http/managed_http_client.h"
#include "tests/app/services/plex/plex_client_fixture.h"
#include "tests/app/utils/started_task.h"
#include "tests/support/coro.h"
#include "tests/support/event_loop.h"
#include "tests/support/fake_http_server.h"
#include "tests/support/fake_plex_server.h"

#include <QUrlQuery>

#include <gtest/gtest.h>

namespace zorvan {
namespace {

using test::FakeHttpServer;
using test::RecordedRequest;
using test::runTask;
using test::ScriptedResponse;

// The two identifiers take different routes in the channel tests: the first has a shared cloud
// line-up that is asked before the provider's own, the second is asked only for its own. The text
// "xmltv" occurs only in the second, which lets a test select it by that fragment.
const QString kCloud = QStringLiteral("tv.plex.providers.epg.cloud:7");
const QString kLocal = QStringLiteral("tv.plex.grabbers.xmltv:12");

// Returns the bytes after the first question mark, still percent-encoded, so that comparisons pin
// down parameter order and escaping as well as values. A target such as "/a?x=1" gives "x=1", and
// one without a query gives an empty array.
QByteArray queryOf(const RecordedRequest &request)
{
    const qsizetype mark = request.target.indexOf('?');
    return mark < 0 ? QByteArray() : request.target.mid(mark + 1);
}

// A Plex server announcing one cloud guide (and a second endpoint of the same
// server it could fail over to), an HTTPS fake for the EPG provider, and a
// live TV side over the client that talks to that fake.
struct PlexLiveTvTest : test::PlexClientFixture
{
    // Built with the first server's machine identifier so that the client can take it for another
    // address of the same server. It must stay above the reference to its HTTP side, because
    // members are initialised in declaration order.
    test::FakePlexServer backupPlex{server.machineIdentifier()};
    FakeHttpServer &http = server.http();
    FakeHttpServer &backup = backupPlex.http();
    FakeHttpServer epg{FakeHttpServer::Mode::https};
    // Counts exhaustion callbacks, while the list below records each endpoint the client reports
    // moving to. Tests that expect no failover check that these stay at zero and empty.
    int exhausted = 0;
    QStringList switches;
    std::shared_ptr<PlexClient> plexClient;
    // Constructed from the client above it and declared after it, so on teardown it is destroyed
    // first.
    std::unique_ptr<PlexLiveTv> liveTv;

    // Scripts the provider list, giving each identifier a grid feature whose key is "/" +
    // identifier + "/grid"; the guide tests script their answers under that same path. Calling
    // this alone does not affect a client that already exists: makeClient() has to follow. An
    // empty list is valid and announces no provider.
    void announceProviders(const QStringList &identifiers)
    {
        Json providers = Json::array();
        for (const QString &identifier : identifiers)
            providers.push_back(
                    Json{{"identifier", identifier.toStdString()},
                         {"protocols", "livetv"},
                         {"Feature",
                          Json::array({Json{{"type", "grid"}, {"key", ("/" + identifier + "/grid").toStdString()}}})}});
        server.container(QStringLiteral("/media/providers"), Json{{"MediaProvider", providers}});
    }

    // Can be called again within a test to replace the client and the live TV object after the
    // announcements have changed.
    void makeClient()
    {
        PlexClientOptions o = options();
        // The main server comes first, so it is the one in use until a failover. The tests compare
        // baseUrl() with it to show that no move took place.
        o.prioritizedEndpoints = {server.baseUrl(), backupPlex.baseUrl()};
        o.onEndpointChanged = [this](QString endpoint) -> QCoro::Task<void> {
            switches.append(endpoint);
            co_return;
        };
        o.onAllEndpointsExhausted = [this] { ++exhausted; };
        o.seedTranscoderVideoSupport = true;
        // The guide fake speaks HTTPS with a test certificate, so the client needs the
        // configuration that accepts the test authority; with a default one the TLS handshake
        // would fail.
        o.httpClient = createPlatformClient(nullptr, test::TestCa::shared().clientConfiguration());
        plexClient = client(o);
        liveTv = std::make_unique<PlexLiveTv>(*plexClient, epg.baseUrl().toString());
        // Drops the requests made while the client was being built. Without this, tests that
        // expect an exact number of requests, or none, would also count the start-up traffic.
        server.clearRequests();
    }

    void SetUp() override
    {
        announceProviders({kCloud});
        makeClient();
    }
};

// ---- favourites -------------------------------------------------------------

TEST_F(PlexLiveTvTest, FavouritesTravelToTheEpgProviderWithTheirHeaders)
{
    // The second entry has only a "key" and no "id", "source" or "title", which covers the
    // fallback: its key "c2" ends up as the channel's id.
    epg.on("GET", QStringLiteral("/settings/favoriteChannels"),
           ScriptedResponse::json(R"({"MediaContainer":{"FavoriteChannel":[
               {"source":"server://machine-1/tv.plex.providers.epg.cloud:7","id":"c1","title":"One"},{"key":"c2"}]}})"));
    epg.on("PUT", QStringLiteral("/settings/favoriteChannels"), ScriptedResponse::withStatus(200));

    const QList<FavoriteChannel> favorites = runTask(liveTv->fetchFavoriteChannels());
    ASSERT_EQ(favorites.size(), 2);
    EXPECT_EQ(favorites[0].title, QStringLiteral("One"));
    EXPECT_EQ(favorites[1].id, "c2");

    // Writes back the sparse entry. The body checked below is a bare array in which the missing
    // source becomes an empty string, the identifier is sent as "id" and the absent title is left
    // out.
    runTask(liveTv->setFavoriteChannels({favorites[1]}));
    ASSERT_EQ(epg.requests().size(), 2);
    for (const RecordedRequest &request : epg.requests()) {
        EXPECT_EQ(request.header("X-Plex-Provider-Version"), "5.1") << request.method.constData();
        EXPECT_EQ(request.header("X-Plex-Token"), "token-1") << request.method.constData();
    }
    EXPECT_EQ(epg.requests()[1].body, R"([{"source":"","id":"c2"}])");
    EXPECT_EQ(epg.requests()[1].header("Content-Type"), "application/json");
    // Favourites go only to the guide host; the media server sees none of this traffic, although
    // the same token is sent along.
    EXPECT_TRUE(http.requests().isEmpty());
    EXPECT_EQ(liveTv->favoriteStoreKey(), "plex:device-1");
    EXPECT_EQ(liveTv->favoritePersistenceMode(), FavoriteChannelPersistenceMode::sharedFullList);
}

// The guide host is not one of the client's endpoints, so its 503 must reach the caller as an HTTP
// exception without feeding the failover logic. Otherwise an outage there could push a healthy
// media server connection onto the backup address.
TEST_F(PlexLiveTvTest, AnEpgOutageNeitherMovesTheServerNorExhaustsIt)
{
    epg.on("GET", QStringLiteral("/settings/favoriteChannels"), ScriptedResponse::withStatus(503));
    try {
        runTask(liveTv->fetchFavoriteChannels());
        FAIL() << "no error";
    } catch (const MediaServerHttpException &e) {
        EXPECT_EQ(e.statusCode(), 503);
    }
    EXPECT_TRUE(switches.isEmpty());
    EXPECT_EQ(exhausted, 0);
    EXPECT_TRUE(backup.requests().isEmpty());
    EXPECT_EQ(plexClient->baseUrl(), server.baseUrl());
}

TEST_F(PlexLiveTvTest, MalformedFavouriteAnswersFail)
{
    // Three levels of damage: no container at all, a channel list that is text, and a list holding
    // a number instead of an object. Each must raise an error rather than pass for an empty list,
    // which a caller could not tell from a user without favourites.
    const char *bodies[] = {R"({"other":{}})", R"({"MediaContainer":{"FavoriteChannel":"c1"}})",
                            R"({"MediaContainer":{"FavoriteChannel":[3]}})"};
    for (const char *body : bodies) {
        epg.on("GET", QStringLiteral("/settings/favoriteChannels"), ScriptedResponse::json(body));
        EXPECT_THROW(runTask(liveTv->fetchFavoriteChannels()), Error) << body;
    }
    epg.on("PUT", QStringLiteral("/settings/favoriteChannels"), ScriptedResponse::withStatus(500));
    // An empty list is still sent, which is why the scripted 500 surfaces here. Clearing all
    // favourites is thus a real write and not a shortcut.
    EXPECT_THROW(runTask(liveTv->setFavoriteChannels({})), MediaServerHttpException);
}

// ---- DVRs, channels, guide ----------------------------------------------------

TEST_F(PlexLiveTvTest, DvrsInheritTheContainersChannelMappingUnlessTheyHaveTheirOwn)
{
    // The first DVR has one mapping of its own and keeps just that one; the second has none and
    // receives both of the container's, hence the sizes 1 and 2 below.
    http.on("GET", QStringLiteral("/livetv/dvrs"), ScriptedResponse::json(R"({"MediaContainer":{
        "ChannelMapping":[{"channelKey":"shared1"},{"channelKey":"shared2"}],
        "Dvr":[{"key":"1","ChannelMapping":[{"channelKey":"own"}]},{"key":"2","lineup":"L"}]}})"));
    const QList<LiveTvDvr> dvrs = runTask(liveTv->fetchDvrs());
    ASSERT_EQ(dvrs.size(), 2);
    EXPECT_EQ(dvrs[0].channelMappings.size(), 1);
    EXPECT_EQ(dvrs[1].channelMappings.size(), 2);
    EXPECT_TRUE(runTask(liveTv->isAvailable()));

    // Scripting the same method and path again replaces the earlier answer, so the next fetch sees
    // the new body.
    http.on("GET", QStringLiteral("/livetv/dvrs"), ScriptedResponse::json(R"({"MediaContainer":{"Dvr":{"key":"1"}}})"));
    EXPECT_TRUE(runTask(liveTv->fetchDvrs()).isEmpty()); // not a list: logged, empty
    http.on("GET", QStringLiteral("/livetv/dvrs"), ScriptedResponse::json(R"({"MediaContainer":{}})"));
    // A container without a "Dvr" entry is a normal answer meaning there is none, not an error.
    EXPECT_FALSE(runTask(liveTv->hasDvr()));
}

TEST_F(PlexLiveTvTest, ChannelsFallBackFromAnEmptyCloudLineupToTheProvidersOwn)
{
    // Replaces the single provider from SetUp(), and the client is then rebuilt so that it picks
    // up both.
    announceProviders({kCloud, kLocal});
    makeClient();
    // An empty shared line-up is the trigger for the fallback: the cloud provider's own line-up is
    // asked next and supplies "c1". The entry with a title but no key is dropped, since a channel
    // cannot be addressed without one.
    http.on("GET", QStringLiteral("/lineups/plex/channels"),
            ScriptedResponse::json(R"({"MediaContainer":{"Channel":[]}})"));
    http.on("GET", QStringLiteral("/") + kCloud + QStringLiteral("/lineups/dvr/channels"),
            ScriptedResponse::json(R"({"MediaContainer":{"Channel":[{"key":"c1"},{"title":"keyless"}]}})"));
    // Here the channel arrives under "Metadata" and as a single object rather than a list; both
    // variations have to be read as one channel.
    http.on("GET", QStringLiteral("/") + kLocal + QStringLiteral("/lineups/dvr/channels"),
            ScriptedResponse::json(R"({"MediaContainer":{"Metadata":{"key":"x1"}}})"));

    const QList<LiveTvChannel> all = runTask(liveTv->fetchChannels());
    ASSERT_EQ(all.size(), 2);
    EXPECT_EQ(all[0].key, "c1");
    EXPECT_EQ(all[0].serverId, server.machineIdentifier());
    EXPECT_EQ(all[0].serverName, QStringLiteral("Den"));
    EXPECT_EQ(all[1].key, "x1");

    http.clearRequests();
    // The fragment matches one provider, so only its channel "x1" comes back. The recorded
    // requests were cleared just before so that the count covers this call alone.
    const QList<LiveTvChannel> local = runTask(liveTv->fetchChannels(QStringLiteral("xmltv")));
    ASSERT_EQ(local.size(), 1);
    EXPECT_EQ(http.requests().size(), 1); // a grabber's own line-up: no cloud guide to ask first
    // A filter that matches no provider does not give an empty result; it falls back to all
    // providers and again yields both channels.
    EXPECT_EQ(runTask(liveTv->fetchChannels(QStringLiteral("nothing"))).size(), 2);
    EXPECT_EQ(runTask(liveTv->buildFavoriteChannelSource(QStringLiteral("xmltv"))), "server://machine-1/" + kLocal);
}

// With no provider announced, the guide calls return empty results without touching the network.
// Building a favourite's source must still produce a usable string, so it falls back to a fixed
// provider identifier.
TEST_F(PlexLiveTvTest, WithoutGuideProvidersNothingIsAsked)
{
    announceProviders({});
    makeClient();
    EXPECT_TRUE(runTask(liveTv->getEpgGrid(1, 2)).isEmpty());
    EXPECT_TRUE(runTask(liveTv->getLiveTvHubs()).isEmpty());
    EXPECT_TRUE(runTask(liveTv->getEpgChannels(std::nullopt)).isEmpty());
    EXPECT_EQ(runTask(liveTv->buildFavoriteChannelSource(QString())), "server://machine-1/tv.plex.provider.epg");
    EXPECT_TRUE(http.requests().isEmpty());
}

TEST_F(PlexLiveTvTest, GridGivesOneProgrammePerAiringAndReadsHubs)
{
    // The five programmes add up as one for "Once", three for "Thrice", none for "Broken" because
    // its "Media" is text, and one for "InHub", which is kept although it lists no airing. The
    // number 7 in the hub list is skipped without spoiling the rest.
    http.on("GET", QStringLiteral("/") + kCloud + QStringLiteral("/grid"), ScriptedResponse::json(R"({
        "MediaContainer":{"Metadata":[
            {"title":"Once","Media":[{"beginsAt":10,"channelIdentifier":"c1"}]},
            {"title":"Thrice","Media":[{"beginsAt":1},{"beginsAt":2},{"beginsAt":3}]},
            {"title":"Broken","Media":"x"}],
          "Hub":[{"Metadata":[{"title":"InHub"}]},7]}})"));
    // Times go out as whole seconds with the remainder cut off, so 100'999 ms becomes 100 and not
    // 101.
    const QList<LiveTvProgram> programs = runTask(
            liveTv->fetchSchedule(QDateTime::fromMSecsSinceEpoch(100'999), QDateTime::fromMSecsSinceEpoch(200'000)));
    ASSERT_EQ(programs.size(), 5);
    EXPECT_EQ(programs[0].channelIdentifier, QStringLiteral("c1"));
    // Index 2 is the second airing of "Thrice" and index 3 its third: airings keep their order and
    // programmes found in hubs come after the plain ones.
    EXPECT_EQ(programs[2].title, "Thrice");
    EXPECT_EQ(programs[3].beginsAt, 3);
    EXPECT_EQ(programs[4].title, "InHub");
    EXPECT_EQ(programs[4].providerIdentifier, kCloud);
    EXPECT_EQ(programs[4].serverName, QStringLiteral("Den"));
    ASSERT_EQ(http.requests().size(), 1);
    // The comparison signs are part of the parameter names and travel encoded, so the query reads
    // endsAt>=100 and beginsAt<=200. That selects everything overlapping the window, including
    // programmes already running when it opens.
    EXPECT_EQ(queryOf(http.requests()[0]), "endsAt%3E=100&beginsAt%3C=200");
}

TEST_F(PlexLiveTvTest, WhatsOnHubsLiftCoverImagesAndDropUnreadableHubs)
{
    // Only the first hub survives: the second has an entry whose title is a number, and the third
    // has no entries. The first has no title, so a placeholder is used. Among its images the
    // poster wins over both the cover art and the older "thumb" value, and the background image
    // becomes the art.
    http.on("GET", QStringLiteral("/") + kCloud + QStringLiteral("/hubs/discover"), ScriptedResponse::json(R"({
        "MediaContainer":{"Hub":[
            {"key":"/h1","Metadata":[{"ratingKey":"1","type":"episode","title":"A","thumb":"/old","Image":[
                {"type":"background","url":"/bg"},{"type":"coverArt","url":"/cover"},{"type":"coverPoster","url":"/poster"}]}]},
            {"title":"Broken","Metadata":[{"title":5}]},
            {"title":"Empty","Metadata":[]}]}})"));
    const QList<LiveTvHubResult> hubs = runTask(liveTv->getLiveTvHubs());
    ASSERT_EQ(hubs.size(), 1);
    EXPECT_EQ(hubs[0].title, "Unknown");
    EXPECT_EQ(hubs[0].key, "/h1");
    ASSERT_EQ(hubs[0].entries.size(), 1);
    EXPECT_EQ(hubs[0].entries[0].program.thumb, QStringLiteral("/poster"));
    EXPECT_EQ(hubs[0].entries[0].program.art, QStringLiteral("/bg"));
    EXPECT_EQ(hubs[0].entries[0].item.serverId(), server.machineIdentifier());
    EXPECT_EQ(queryOf(http.requests()[0]),
              "count=12&includeStations=1&includeRecentChannels=1&includeMeta=1&includeExternalMetadata=1");
}

// ---- DVR ----------------------------------------------------------------------

TEST_F(PlexLiveTvTest, RecordingRuleRequestsCarryTheirQueriesAsSent)
{
    // The same path serves creating and listing rules, told apart by method. The list answer
    // further down holds a single object instead of an array and must still count as one rule.
    http.on("POST", QStringLiteral("/media/subscriptions"),
            ScriptedResponse::json(R"({"MediaContainer":{"MediaSubscription":[{"key":"r1"}]}})"));
    http.on("PUT", QStringLiteral("/media/subscriptions/r1"), ScriptedResponse::json(R"({"MediaContainer":{}})"));
    http.on("GET", QStringLiteral("/media/subscriptions"),
            ScriptedResponse::json(R"({"MediaContainer":{"MediaSubscription":{"key":"r1"}}})"));

    // The template's parameters are already percent-encoded and must be passed on untouched;
    // encoding them again would turn "%5B" into "%255B". The preference with a null value is left
    // out of the query.
    const MediaSubscriptionCreateRequest withTemplate{
            .targetLibrarySectionID = 3,
            .type = 2,
            .parameters = QStringLiteral("hints%5Btitle%5D=A%20B"),
            .prefs = {{QStringLiteral("minVideoQuality"), Json(0)}, {QStringLiteral("skip"), Json()}}};
    const std::optional<MediaSubscription> created = runTask(liveTv->createRecordingRule(withTemplate));
    ASSERT_TRUE(created);
    EXPECT_EQ(created->key, "r1");
    // Template parameters come first, then the section and type, then preferences with encoded
    // brackets. A preference of 0 is sent, so only null counts as absent.
    EXPECT_EQ(queryOf(http.requests().last()),
              "hints%5Btitle%5D=A%20B&targetLibrarySectionID=3&type=2&prefs%5BminVideoQuality%5D=0");

    // Without a template the query starts directly with the section, with no leading separator and
    // no empty parameters.
    const MediaSubscriptionCreateRequest bare{.targetLibrarySectionID = 3, .type = 1};
    runTask(liveTv->createRecordingRule(bare));
    EXPECT_EQ(queryOf(http.requests().last()), "targetLibrarySectionID=3&type=1");

    // The update succeeds, but the answer contains no rule, so the result is empty; an empty
    // result does not mean failure. Preference text is encoded on the way, with the space becoming
    // "%20".
    EXPECT_FALSE(runTask(liveTv->updateRecordingRule(QStringLiteral("r1"), {{QStringLiteral("a"), Json("b c")}})));
    EXPECT_EQ(queryOf(http.requests().last()), "prefs%5Ba%5D=b%20c");

    EXPECT_EQ(runTask(liveTv->fetchRecordingRules(false)).size(), 1);
    EXPECT_EQ(queryOf(http.requests().last()), "includeGrabs=1&includeStorage=0");

    // A refused creation is thrown with its status, so a caller can tell a conflict from the empty
    // result of a successful call.
    http.on("POST", QStringLiteral("/media/subscriptions"), ScriptedResponse::withStatus(409));
    try {
        runTask(liveTv->createRecordingRule(bare));
        FAIL() << "no error";
    } catch (const MediaServerHttpException &e) {
        EXPECT_EQ(e.statusCode(), 409);
    }
}

// An operation may be named by its bare id or by its path, with or without the leading slash. All
// three forms must end at one path; prefixing blindly would double it.
TEST_F(PlexLiveTvTest, CancelGrabNamesOnePathHoweverTheIdIsGiven)
{
    http.on("DELETE", QStringLiteral("/media/grabbers/operations/N1"), ScriptedResponse::withStatus(200));
    for (const char *id : {"N1", "media/grabbers/operations/N1", "/media/grabbers/operations/N1"})
        runTask(liveTv->cancelGrab(QString::fromUtf8(id)));
    ASSERT_EQ(http.requests().size(), 3);
    for (const RecordedRequest &request : http.requests())
        EXPECT_EQ(request.target, "/media/grabbers/operations/N1");

    // An empty id is rejected before anything is sent, and a mapping request without channels
    // returns empty at once. The unchanged count of three confirms both.
    EXPECT_THROW(runTask(liveTv->cancelGrab(QString())), ArgumentError);
    EXPECT_TRUE(runTask(liveTv->fetchSubscriptionMapping(kCloud, {})).isEmpty());
    EXPECT_EQ(http.requests().size(), 3);
    // Placed after the count because this call does reach the server, where no answer has been
    // scripted for that rule.
    EXPECT_THROW(runTask(liveTv->deleteRecordingRule(QStringLiteral("gone"))), MediaServerHttpException);
}

// ---- tuning and the live session ----------------------------------------------

const char *kTuned = R"({"MediaContainer":{"status":"0","MediaSubscription":[{"MediaGrabOperation":[{"Metadata":{
    "key":"/livetv/sessions/abc","ratingKey":"prog1","type":"episode","title":"News","duration":"3600000",
    "rating":" 7.5 ","year":"soon",
    "Media":[{"beginsAt":1700000000,"Part":[{"id":77,"Stream":[
        {"streamType":3,"id":5,"codec":"pgs"},{"streamType":3,"id":6,"codec":"srt"},
        {"streamType":3,"codec":"pgs"},{"streamType":3,"id":8,"codec":"pgs","key":"/ext"}]}]}]}}]}],
    "TranscodeSession":[{"timeStamp":1.5,"minOffsetAvailable":0,"maxOffsetAvailable":60}]}})";

// The scripted tune answer above nests the programme in a grab operation and sends several numbers
// as text. Of its four subtitle streams only id 5 qualifies: 6 is a text format, the third has no
// id, and 8 has a key of its own, which marks it as external.
TEST_F(PlexLiveTvTest, ATimedOutTuneIsRetriedOnceWithTheSameSession)
{
    // The manual clock has to be installed before the tune starts, so that the request's timeout
    // is armed on it and the test need not wait thirty real seconds.
    ManualClock clock;
    ScopedClock scoped(clock);
    const QString tunePath = QStringLiteral("/livetv/dvrs/d1/channels/c1/tune");
    // The queued answer is used up by the first request; the standing one below then serves the
    // retry.
    http.enqueue("POST", tunePath, ScriptedResponse::hang());
    http.on("POST", tunePath, ScriptedResponse::json(kTuned));

    // Started without waiting for completion, because the first request hangs until the clock is
    // moved by hand.
    auto call = test::start(liveTv->startPlayback(QStringLiteral("c1"), QStringLiteral("d1")));
    // Time may only advance once the request has arrived; by then its timer exists and is the next
    // one due.
    ASSERT_TRUE(test::spinUntil([&] { return http.requests().size() == 1; }));
    EXPECT_EQ(clock.msToNextTimer(), 30'000);
    clock.advance(30'000);
    ASSERT_TRUE(test::spinUntil([&] { return call->done; }));
    // Brings out an exception from the coroutine before its value is read, so a failure shows its
    // real cause.
    call->rethrow();
    ASSERT_TRUE(*call->value);

    const QList<RecordedRequest> tunes = http.requestsTo(tunePath);
    ASSERT_EQ(tunes.size(), 2);
    const QString first = tunes[0].query.queryItemValue(QStringLiteral("X-Plex-Session-Identifier"));
    EXPECT_EQ(first.size(), 24);
    // Both attempts must carry one identifier, so that the retry refers to the same session as the
    // attempt that timed out.
    EXPECT_EQ(tunes[1].query.queryItemValue(QStringLiteral("X-Plex-Session-Identifier")), first);

    const auto *session = dynamic_cast<PlexLiveTvPlaybackSession *>(call->value->get());
    ASSERT_TRUE(session);
    EXPECT_EQ(session->sessionIdentifier(), first);
    EXPECT_EQ(session->sessionPath(), "/livetv/sessions/abc");
    EXPECT_EQ(session->program().ratingKey, QStringLiteral("prog1"));
    EXPECT_EQ(session->program().durationMs, 3'600'000); // sent as text
    EXPECT_EQ(session->program().beginsAt, 1'700'000'000);
    ASSERT_TRUE(session->captureBuffer());
    EXPECT_DOUBLE_EQ(session->captureBuffer()->maxOffsetAvailable, 60);
    ASSERT_EQ(session->subtitleTracks().size(), 1); // image codecs only, not external, malformed skipped
    EXPECT_EQ(session->subtitleTracks()[0].id, 5);
    EXPECT_EQ(session->backgroundPolicy(), LiveTvBackgroundPolicy::retainSession);
}

TEST_F(PlexLiveTvTest, TuneFailuresGiveNoSession)
{
    const QString tunePath = QStringLiteral("/livetv/dvrs/d1/channels/c1/tune");
    struct Case
    {
        const char *name;
        ScriptedResponse response;
        bool tuned;
    };
    // Failure can sit at different levels: the HTTP status, a status inside a successful response,
    // missing metadata, or metadata without the session key. The last row shows that metadata
    // directly in the container is enough, and that a start time sent as the text "9" is read as
    // 9.
    const Case cases[] = {
            {"httpError", ScriptedResponse::withStatus(500), false},
            {"serverStatus", ScriptedResponse::json(R"({"MediaContainer":{"status":500,"message":"busy"}})"), false},
            {"noMetadata", ScriptedResponse::json(R"({"MediaContainer":{"status":200}})"), false},
            {"noSessionPath", ScriptedResponse::json(R"({"MediaContainer":{"Metadata":{"title":"x"}}})"), false},
            {"containerMetadataOnly",
             ScriptedResponse::json(
                     R"({"MediaContainer":{"status":200,"Metadata":{"key":"/s","Media":[{"beginsAt":"9"}]}}})"),
             true},
    };
    for (const Case &c : cases) {
        // Resets the record so that the request count below applies to this case alone.
        http.clearRequests();
        http.on("POST", tunePath, c.response);
        const std::shared_ptr<LiveTvPlaybackSession> session =
                runTask(liveTv->startPlayback(QStringLiteral("c1"), QStringLiteral("d1")));
        EXPECT_EQ(session != nullptr, c.tuned) << c.name;
        EXPECT_EQ(http.requests().size(), 1) << c.name; // an HTTP error status is no reason to retry
        if (session)
            EXPECT_EQ(session->program().beginsAt, 9) << c.name;
    }
}

TEST_F(PlexLiveTvTest, StreamAddressAsksForADecisionAndEndsWithTheToken)
{
    const QString tunePath = QStringLiteral("/livetv/dvrs/d1/channels/c1/tune");
    http.on("POST", tunePath, ScriptedResponse::json(kTuned));
    http.on("GET", QStringLiteral("/video/:/transcode/universal/decision"),
            ScriptedResponse::json(R"({"MediaContainer":{}})"));
    std::shared_ptr<LiveTvPlaybackSession> session =
            runTask(liveTv->startPlayback(QStringLiteral("c1"), QStringLiteral("d1")));
    ASSERT_TRUE(session);
    const auto *tuned = static_cast<PlexLiveTvPlaybackSession *>(session.get());

    // An offset of 0 is an explicit request for the start of the buffer and is sent as such.
    // Calling without an offset asks for the live position, and the parameter is then left out;
    // the two must not be merged.
    const std::optional<QString> atStart = runTask(session->streamUrlAt(0));
    ASSERT_TRUE(atStart);
    EXPECT_TRUE(atStart->startsWith(server.baseUrl() + "/video/:/transcode/universal/start.m3u8?hasMDE=1&"))
            << atStart->toStdString();
    EXPECT_TRUE(atStart->endsWith(QStringLiteral("&offset=0&X-Plex-Token=token-1"))) << atStart->toStdString();
    EXPECT_TRUE(atStart->contains(QStringLiteral("&session=") + tuned->playbackSessionId() + "&subtitles=none&"));
    // The token is appended once at the very end, so it must not also appear among the common
    // client parameters.
    EXPECT_EQ(atStart->count(QStringLiteral("X-Plex-Token")), 1);
    // The profile extra's own "%2C" travels encoded again.
    EXPECT_TRUE(atStart->contains(QStringLiteral("videoCodec%3Dh264%252Chevc%252Cmpeg2video")));

    // The decision request ends with the same offset and token as the playback address, so the
    // server decides on the same parameters the player will use.
    const RecordedRequest decision = http.requestsTo(QStringLiteral("/video/:/transcode/universal/decision")).last();
    EXPECT_TRUE(queryOf(decision).endsWith("&offset=0&X-Plex-Token=token-1"));
    EXPECT_EQ(decision.header("Accept-Language"), "en");

    const std::optional<QString> live = runTask(session->streamUrlAt());
    ASSERT_TRUE(live);
    EXPECT_FALSE(live->contains(QStringLiteral("offset=")));

    // When the server refuses the decision, the caller gets no address instead of an exception.
    http.on("GET", QStringLiteral("/video/:/transcode/universal/decision"), ScriptedResponse::withStatus(400));
    EXPECT_FALSE(runTask(session->streamUrlAt()));
}

TEST_F(PlexLiveTvTest, BurnInIsConfirmedOnceAndNeedsAPart)
{
    const QString tunePath = QStringLiteral("/livetv/dvrs/d1/channels/c1/tune");
    http.on("POST", tunePath, ScriptedResponse::json(kTuned));
    http.on("PUT", QStringLiteral("/library/parts/77"), ScriptedResponse::withStatus(200));
    http.on("GET", QStringLiteral("/video/:/transcode/universal/decision"),
            ScriptedResponse::json(R"({"MediaContainer":{}})"));
    std::shared_ptr<LiveTvPlaybackSession> session =
            runTask(liveTv->startPlayback(QStringLiteral("c1"), QStringLiteral("d1")));
    ASSERT_TRUE(session);
    const MediaSubtitleTrack track = session->subtitleTracks().first();

    // Asking twice for the same track must yield a burn-in address both times but select the
    // stream on the server only once, since the session remembers the confirmed selection.
    for (int i = 0; i < 2; ++i) {
        const std::optional<QString> url = runTask(session->streamUrlAt(std::nullopt, track));
        ASSERT_TRUE(url);
        EXPECT_TRUE(url->contains(QStringLiteral("&subtitles=burn&")));
    }
    const QList<RecordedRequest> selections = http.requestsTo(QStringLiteral("/library/parts/77"));
    ASSERT_EQ(selections.size(), 1);
    EXPECT_EQ(queryOf(selections[0]), "subtitleStreamID=5&allParts=1");

    // A different id is not covered by the earlier confirmation, so a new selection is sent. The
    // 204 answer does not count as confirmation although it is a success status, and no address is
    // given.
    MediaSubtitleTrack other = track;
    other.id = 9;
    http.on("PUT", QStringLiteral("/library/parts/77"), ScriptedResponse::withStatus(204));
    EXPECT_FALSE(runTask(session->streamUrlAt(std::nullopt, other)));

    // Without a part there is no id to build the selection path from, so burn-in fails before any
    // request. The total therefore stays at two: one for track 5 and one for track 9.
    http.on("POST", tunePath,
            ScriptedResponse::json(R"({"MediaContainer":{"Metadata":[{"key":"/s","Media":[{"Part":[]}]}]}})"));
    std::shared_ptr<LiveTvPlaybackSession> partless =
            runTask(liveTv->startPlayback(QStringLiteral("c1"), QStringLiteral("d1")));
    ASSERT_TRUE(partless);
    EXPECT_FALSE(runTask(partless->streamUrlAt(std::nullopt, track)));
    EXPECT_EQ(http.requestsTo(QStringLiteral("/library/parts/77")).size(), 2);
}

TEST_F(PlexLiveTvTest, TimelineReportsSendTheLongerDurationAndReadTheWindow)
{
    // The programme is tuned without a duration, so the durations in the reports below come from
    // the values passed in.
    http.on("POST", QStringLiteral("/livetv/dvrs/d1/channels/c1/tune"),
            ScriptedResponse::json(R"({"MediaContainer":{"Metadata":{"key":"/s","ratingKey":"p9"}}})"));
    http.on("GET", QStringLiteral("/:/timeline"), ScriptedResponse::json(R"({"MediaContainer":{"CaptureBuffer":[
        {"TranscodeSession":{"timeStamp":2,"minOffsetAvailable":1,"maxOffsetAvailable":90}}]}})"));
    std::shared_ptr<LiveTvPlaybackSession> session =
            runTask(liveTv->startPlayback(QStringLiteral("c1"), QStringLiteral("d1")));
    ASSERT_TRUE(session);
    const auto *tuned = static_cast<PlexLiveTvPlaybackSession *>(session.get());

    // Given 1000 and 5000, the report carries 5000 as time, duration and playback time alike. The
    // available window is read from the transcode session nested in the first capture buffer
    // entry.
    const std::optional<CaptureBuffer> window = runTask(session->reportTimeline(1000, 5000, QStringLiteral("playing")));
    ASSERT_TRUE(window);
    EXPECT_DOUBLE_EQ(window->maxOffsetAvailable, 90);
    EXPECT_EQ(queryOf(http.requests().last()),
              "ratingKey=p9&key=%2Fs&state=playing&hasMDE=1&time=5000&duration=5000&playbackTime=5000"
              "&X-Plex-Session-Identifier="
                      + tuned->sessionIdentifier().toUtf8());

    // An empty session list is a valid answer without a window, so the result is empty and nothing
    // is thrown.
    http.on("GET", QStringLiteral("/:/timeline"),
            ScriptedResponse::json(R"({"MediaContainer":{"TranscodeSession":[]}})"));
    EXPECT_FALSE(runTask(session->reportTimeline(0, 700, QStringLiteral("stopped"))));
    EXPECT_TRUE(http.requests().last().target.contains("&time=700&duration=700&"));

    // Unlike a refused decision, a failed report is thrown.
    http.on("GET", QStringLiteral("/:/timeline"), ScriptedResponse::withStatus(503));
    EXPECT_THROW(runTask(session->reportTimeline(0, 1, QStringLiteral("playing"))), MediaServerHttpException);
    EXPECT_TRUE(switches.isEmpty()); // timeline reports never fail over
    EXPECT_TRUE(backup.requests().isEmpty());

    // A recovery is a fresh tune with fresh identifiers.
    const std::shared_ptr<LiveTvPlaybackSession> recovered = runTask(session->recover(false, true));
    ASSERT_TRUE(recovered);
    const auto *again = static_cast<PlexLiveTvPlaybackSession *>(recovered.get());
    EXPECT_NE(again->sessionIdentifier(), tuned->sessionIdentifier());
    EXPECT_NE(again->playbackSessionId(), tuned->playbackSessionId());
    // The recovery uses the same DVR and channel as the first tune, which makes two requests on
    // this path in total.
    EXPECT_EQ(http.requestsTo(QStringLiteral("/livetv/dvrs/d1/channels/c1/tune")).size(), 2);

    // A session outliving its client answers nothing and sends nothing.
    liveTv.reset();
    // The test still holds the session, so it now outlives the client it came from. Each call
    // below must notice that and return empty instead of reaching into a destroyed object.
    plexClient.reset();
    http.clearRequests();
    EXPECT_FALSE(runTask(session->reportTimeline(0, 1, QStringLiteral("stopped"))));
    EXPECT_FALSE(runTask(session->streamUrlAt()));
    EXPECT_FALSE(runTask(session->recover(true, true)));
    EXPECT_TRUE(http.requests().isEmpty());
}

} // namespace
} // namespace zorvan

namespace zorvan {
namespace {

// Conversion works in place and by field name: numeric fields given as text become numbers, with
// surrounding blanks ignored, while text that is not a number, such as "soon", becomes null.
// Values that are already numbers or null stay as they are.
TEST(PlexCoerceNumericFields, TextNumbersBecomeNumbersAndOtherTextNull)
{
    Json metadata = parseJson(QByteArrayLiteral(
            R"({"duration":"3600000","rating":" 7.5 ","year":"soon","index":4,"title":"12","viewCount":null})"));
    plexCoerceNumericFields(metadata);
    EXPECT_EQ(metadata["duration"], Json(3600000));
    // Checked separately because JSON equality treats 3600000 and 3600000.0 as equal; whole
    // numbers have to stay integers.
    EXPECT_TRUE(metadata["duration"].is_number_integer());
    EXPECT_EQ(metadata["rating"], Json(7.5));
    EXPECT_TRUE(metadata["year"].is_null());
    EXPECT_EQ(metadata["index"], Json(4));
    EXPECT_EQ(metadata["title"], Json("12")); // not one of the numeric fields
    EXPECT_TRUE(metadata["viewCount"].is_null());
}

} // namespace
} // namespace zorvan
