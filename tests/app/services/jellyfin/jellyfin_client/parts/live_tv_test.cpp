/*
 * Runs the client's live TV calls against a loopback server and checks both the value that comes
 * back and the requests the server recorded. Each test scripts the replies first, drives the
 * coroutine to its end with runTask and then compares. The tests follow the course of live TV: the
 * availability probe, channels and guide, opening a stream, the started, progress and stopped
 * reports, and the favourites. The table tests build a new fixture for each case, because a client
 * remembers its probe and a server keeps adding to its record of requests.
 */
#include "app/composition/context/app_context.h"
#include "app/services/jellyfin/jellyfin_client/parts/live_tv.h"
#include "app/services/playback/playback_initialization_types.h"
#include "app/services/playback/playback_report_session.h"
#include "app/services/startup/storage_service.h"
#include "tests/app/services/jellyfin/jellyfin_client/parts/jellyfin_client_fixture.h"
#include "tests/support/temp_data_root.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

using namespace zorvan;
using namespace zorvan::test;

namespace {

using Dialect = FakeJellyfinServer::Dialect;

// TotalRecordCount decides when it is present: 0 gives false even though Items holds a channel.
// Without it, a non-empty Items is enough. A bare JSON array and a 500 also read as false and do
// not throw, so the result alone does not tell a server without channels from one that failed.
TEST(JellyfinLiveTv, AvailabilityProbe)
{
    struct Case
    {
        const char *name;
        ScriptedResponse answer;
        bool available;
    };
    const Case cases[] = {
            {"the count wins", ScriptedResponse::json(R"({"TotalRecordCount": 0, "Items": [{"Id": "c"}]})"), false},
            {"items without a count", ScriptedResponse::json(R"({"Items": [{"Id": "c"}]})"), true},
            {"no items", ScriptedResponse::json(R"({"Items": []})"), false},
            {"a list", ScriptedResponse::json(R"([{"Id": "c"}])"), false},
            {"error", ScriptedResponse::withStatus(500), false},
    };
    for (const Case &c : cases) {
        JellyfinClientFixture f;
        f.server.server().on("GET", QStringLiteral("/LiveTv/Channels"), c.answer);
        EXPECT_EQ(runTask(f.client->liveTv().isAvailable()), c.available) << c.name;
        // The probe asks for one row, which is enough to settle the question. value(0) gives an
        // empty request when none was recorded, so a probe that was not sent fails the comparison
        // and does not read past the list.
        EXPECT_EQ(JellyfinClientFixture::query(f.server.requestsTo(QStringLiteral("/LiveTv/Channels")).value(0)),
                  QStringLiteral("limit=1&userId=user-1"))
                << c.name;
    }
}

// The provider's live TV passes of one sign-in overlap and repeat: the probe
// is answered once per client (one sign-in on one server), while an answer
// that is no answer (a failed request, a server error) is asked again.
TEST(JellyfinLiveTv, TheProbeIsAnsweredOncePerSignIn)
{
    const QString path = QStringLiteral("/LiveTv/Channels");
    struct Case
    {
        const char *name;
        ScriptedResponse answer;
        bool available;
        int asksForThree; // three probes, the first two together
    };
    // A JSON reply, with or without channels, and a 404 count as answers and are kept, so three
    // probes cost one request. A 500 or a 401 also reads as false but is not kept: the first two
    // probes share one request and the third sends another, which makes two.
    const Case cases[] = {
            {"channels", ScriptedResponse::json(R"({"TotalRecordCount": 2})"), true, 1},
            {"none", ScriptedResponse::json(R"({"Items": []})"), false, 1},
            {"no live TV service", ScriptedResponse::withStatus(404), false, 1},
            {"server error", ScriptedResponse::withStatus(500), false, 2},
            {"refused", ScriptedResponse::withStatus(401), false, 2},
    };
    for (const Case &c : cases) {
        // A new client for each case; an answer kept from the case before would hide this one's
        // request.
        JellyfinClientFixture f;
        f.server.server().on("GET", path, c.answer);
        // A QCoro task runs from its creation up to its first suspension. Creating both tasks
        // before waiting for either makes the second probe overlap the first, so it has to join
        // the request under way. Waiting for the first before creating the second would raise the
        // count in the server error case from two to three.
        QCoro::Task<bool> first = f.client->liveTv().isAvailable();
        QCoro::Task<bool> overtaking = f.client->liveTv().isAvailable();
        EXPECT_EQ(runTask(std::move(first)), c.available) << c.name;
        EXPECT_EQ(runTask(std::move(overtaking)), c.available) << c.name;
        // This probe begins after both others have finished, so it depends on whether their answer
        // was kept.
        EXPECT_EQ(runTask(f.client->liveTv().isAvailable()), c.available) << c.name;
        EXPECT_EQ(f.server.requestsTo(path).size(), c.asksForThree) << c.name;
    }
}

// Pins how the server's fields map to channels and programmes, and what stands in for a field that
// is missing.
TEST(JellyfinLiveTv, ChannelsAndGuide)
{
    JellyfinClientFixture f(Dialect::emby);
    // The first id holds a space, to show that it is escaped in addresses but left alone in the
    // key. The second channel has both Number and ChannelNumber: Number wins, and ChannelNumber
    // serves when Number is missing, as in the first channel.
    f.server.onJson("GET", QStringLiteral("/LiveTv/Channels"), R"({"Items": [
        {"Id": "c 1", "Name": "One", "ChannelNumber": "7", "ImageTags": {"Primary": "t1"}},
        {"Id": "c2", "Name": "Two", "Number": "2", "ChannelNumber": "9", "CallSign": "TWO"}]})");
    const QList<LiveTvChannel> channels = runTask(f.client->liveTv().fetchChannels());
    ASSERT_EQ(channels.size(), 2);
    EXPECT_EQ(channels[0].key, QStringLiteral("c 1"));
    EXPECT_EQ(channels[0].number, QStringLiteral("7"));
    // The thumbnail address is complete by itself: the image tag comes from ImageTags and the
    // token goes into the query.
    EXPECT_EQ(channels[0].thumb,
              f.server.baseUrl() + QStringLiteral("/Items/c%201/Images/Primary?tag=t1&api_key=tok-1"));
    EXPECT_EQ(channels[0].serverId, QStringLiteral("srv-1"));
    EXPECT_EQ(channels[1].number, QStringLiteral("2"));
    EXPECT_EQ(channels[1].callSign, QStringLiteral("TWO"));

    // p1 has no Name, and its start time has seven fractional digits. p2 has neither a channel nor
    // times. Both rows must still come through.
    f.server.onJson("GET", QStringLiteral("/LiveTv/Programs"), R"({"Items": [
        {"Id": "p1", "ChannelId": "c2", "ChannelName": "Two", "StartDate": "2024-05-01T18:00:00.0000000Z",
         "EndDate": "2024-05-01T19:00:00Z", "IsLive": true},
        {"Id": "p2", "Name": "News", "ProductionYear": 2020}]})");
    // 1714586400 is 2024-05-01 18:00:00 UTC, the start of p1. One hour more is 1714590000, its
    // end.
    const QDateTime start = QDateTime::fromSecsSinceEpoch(1714586400, Qt::UTC);
    const QList<LiveTvProgram> guide = runTask(f.client->liveTv().fetchSchedule(start, start.addSecs(3600)));
    ASSERT_EQ(guide.size(), 2);
    EXPECT_EQ(guide[0].title, QStringLiteral("Unknown Program"));
    EXPECT_EQ(guide[0].beginsAt, 1714586400);
    EXPECT_EQ(guide[0].endsAt, 1714590000);
    // The programme came without a call sign, so the channel's name is used.
    EXPECT_EQ(guide[0].channelCallSign, QStringLiteral("Two"));
    EXPECT_EQ(guide[0].isLive, std::optional<bool>(true));
    EXPECT_EQ(guide[1].year, 2020);
    // Both ends of the window limit the start date, so a programme that began before 18:00 is not
    // asked for even if it is still running. The times are sent in UTC with milliseconds.
    EXPECT_EQ(JellyfinClientFixture::query(f.server.requestsTo(QStringLiteral("/LiveTv/Programs")).value(0)),
              QStringLiteral("userId=user-1&enableImages=true&sortBy=StartDate&sortOrder=Ascending"
                             "&minStartDate=2024-05-01T18:00:00.000Z&maxStartDate=2024-05-01T19:00:00.000Z"));

    // A failed list is an empty list.
    f.server.onStatus("GET", QStringLiteral("/LiveTv/Channels"), 500);
    EXPECT_TRUE(runTask(f.client->liveTv().fetchChannels()).isEmpty());
}

TEST(JellyfinLiveTv, StreamAndLiveReports)
{
    struct Case
    {
        const char *name;
        QByteArray answer;
        bool session;
    };
    // An HLS address gives a session, and its extension is matched in any letter case. An mp4
    // address and an empty list of sources give a null session without an exception. The live
    // stream and play session ids stand only in the address's query, so the reports checked below
    // must take them from there.
    const Case cases[] = {
            {"HLS in capitals", R"({"MediaSources": [{"Id": "ms", "TranscodingUrl":
                "/videos/c1/MASTER.M3U8?LiveStreamId=ls&PlaySessionId=ps"}]})",
             true},
            {"mp4", R"({"MediaSources": [{"Id": "ms", "TranscodingUrl": "/videos/c1/stream.mp4"}]})", false},
            {"no sources", R"({"MediaSources": []})", false},
    };
    for (const Case &c : cases) {
        JellyfinClientFixture f;
        f.server.onJson("POST", QStringLiteral("/Items/c1/PlaybackInfo"), c.answer);
        const std::shared_ptr<LiveTvPlaybackSession> session =
                runTask(f.client->liveTv().startPlayback(QStringLiteral("c1"), QString()));
        ASSERT_EQ(bool(session), c.session) << c.name;
        // Checked before the cases without a session are skipped, since the request is the same
        // whatever the answer. Direct play and direct stream are switched off, while copying the
        // video and audio streams stays allowed.
        const QString query = JellyfinClientFixture::query(
                f.server.requestsTo("POST", QStringLiteral("/Items/c1/PlaybackInfo")).value(0));
        EXPECT_EQ(query,
                  QStringLiteral("userId=user-1&MaxStreamingBitrate=100000000&AutoOpenLiveStream=true"
                                 "&EnableDirectPlay=false&EnableDirectStream=false&EnableTranscoding=true"
                                 "&AllowVideoStreamCopy=true&AllowAudioStreamCopy=true"))
                << c.name;
        if (!session)
            continue;
        // The server's path keeps its capitals and its query; the base address goes in front and
        // the token at the end.
        EXPECT_EQ(runTask(session->streamUrlAt()),
                  f.server.baseUrl()
                          + QStringLiteral("/videos/c1/MASTER.M3U8?LiveStreamId=ls&PlaySessionId=ps&api_key=tok-1"));
        // A live stream cannot be opened at an offset, so asking for one gives no address.
        EXPECT_EQ(runTask(session->streamUrlAt(30)), std::nullopt);

        // Started first, progress after, stopped once; all "Transcode" with the live stream.
        for (const char *path : {"/Sessions/Playing", "/Sessions/Playing/Progress", "/Sessions/Playing/Stopped"})
            f.server.onStatus("POST", QString::fromLatin1(path), 204);
        // The second argument is the position in milliseconds, sent as ticks of 100 ns: 1000
        // becomes 10000000. The fourth call repeats the stop and must send nothing.
        runTask(session->reportTimeline(0, 1000, QStringLiteral("playing")));
        runTask(session->reportTimeline(0, 2000, QStringLiteral("paused")));
        runTask(session->reportTimeline(0, 3000, QStringLiteral("stopped")));
        runTask(session->reportTimeline(0, 4000, QStringLiteral("stopped")));
        // Gives the body only when exactly one request went to the path. Otherwise it gives a text
        // with the count, so that a repeated or absent report shows up in the failed comparison.
        const auto body = [&](const char *path) {
            const QList<RecordedRequest> r = f.server.requestsTo("POST", QString::fromLatin1(path));
            return r.size() == 1 ? JellyfinClientFixture::bodyText(r[0])
                                 : QStringLiteral("sent %1 times").arg(r.size());
        };
        EXPECT_EQ(body("/Sessions/Playing"),
                  QStringLiteral(R"({"ItemId":"c1","MediaSourceId":"ms","PositionTicks":10000000,"CanSeek":true,)"
                                 R"("IsPaused":false,"IsMuted":false,"PlayMethod":"Transcode",)"
                                 R"("RepeatMode":"RepeatNone","PlaybackOrder":"Default","PlaySessionId":"ps",)"
                                 R"("LiveStreamId":"ls"})"));
        EXPECT_TRUE(body("/Sessions/Playing/Progress").contains(u"\"IsPaused\":true"));
        // The position belongs to the first stop: 3000 ms, or 30000000 ticks.
        EXPECT_EQ(body("/Sessions/Playing/Stopped"),
                  QStringLiteral(R"({"ItemId":"c1","MediaSourceId":"ms","PositionTicks":30000000,"Failed":false,)"
                                 R"("PlaySessionId":"ps","LiveStreamId":"ls"})"));
    }

    JellyfinClientFixture f;
    // A source that is not an object makes the reply malformed, and that throws; the empty list
    // above is well formed and just gives no session.
    f.server.onJson("POST", QStringLiteral("/Items/c1/PlaybackInfo"), R"({"MediaSources": [5]})");
    try {
        runTask(f.client->liveTv().startPlayback(QStringLiteral("c1"), QString()));
        FAIL() << "a malformed source";
    } catch (const PlaybackException &e) {
        EXPECT_EQ(e.reason(), PlaybackFailureReason::invalidPlaybackData);
        EXPECT_EQ(e.message(), QStringLiteral("Jellyfin returned invalid Live TV playback data"));
    }
}

// The tracker on its own: one report session for all its reports, the
// server's session started, moved on and stopped; a failed report is only
// logged and the next one goes out as usual.
TEST(JellyfinLiveTv, ATrackerStartsProgressesAndStopsTheServersSession)
{
    JellyfinClientFixture f;
    f.server.onStatus("POST", QStringLiteral("/Sessions/Playing"), 204);
    // Progress fails until it is scripted again below, so one report meets the failure and the
    // next does not.
    f.server.onStatus("POST", QStringLiteral("/Sessions/Playing/Progress"), 500);
    f.server.onStatus("POST", QStringLiteral("/Sessions/Playing/Stopped"), 204);
    // Given no play session id, the tracker makes one of 24 characters. The report session does
    // not exist yet; it comes with the first report.
    JellyfinLiveSessionTracker tracker(QStringLiteral("ls"), QStringLiteral("ms"));
    EXPECT_EQ(tracker.playSessionId().size(), 24);
    EXPECT_EQ(tracker.playMethod(), QStringLiteral("Transcode"));
    EXPECT_FALSE(tracker.reportSession());

    using std::chrono::milliseconds;
    // Waits for each report to finish, so the server records them in the order of the calls.
    const auto report = [&](qint64 positionMs, const char *state) {
        runTask(tracker.report(f.client, milliseconds(0), QStringLiteral("c1"), milliseconds(positionMs),
                               QString::fromLatin1(state)));
    };
    report(1000, "playing");
    const std::shared_ptr<PlaybackReportSession> first = tracker.reportSession();
    ASSERT_TRUE(first);
    report(2000, "playing"); // answered 500
    f.server.onStatus("POST", QStringLiteral("/Sessions/Playing/Progress"), 204);
    report(3000, "paused");
    report(4000, "stopped");
    // Neither the failed progress nor the stop replaces the report session.
    EXPECT_EQ(tracker.reportSession(), first);

    QStringList sent;
    // The server records other requests too, so only the session paths are kept. Each report has
    // its own position, which makes the entries easy to tell apart: 20000000 is the one answered
    // with 500, and it appears once because it is not sent again.
    for (const RecordedRequest &r : f.server.requests()) {
        if (r.path.startsWith(u"/Sessions/"))
            sent << r.path + u' ' + QString::number(QJsonDocument::fromJson(r.body)["PositionTicks"].toInteger());
    }
    EXPECT_EQ(sent,
              (QStringList{QStringLiteral("/Sessions/Playing 10000000"),
                           QStringLiteral("/Sessions/Playing/Progress 20000000"),
                           QStringLiteral("/Sessions/Playing/Progress 30000000"),
                           QStringLiteral("/Sessions/Playing/Stopped 40000000")}));
    const QList<RecordedRequest> stopped = f.server.requestsTo("POST", QStringLiteral("/Sessions/Playing/Stopped"));
    ASSERT_EQ(stopped.size(), 1);
    const QJsonObject body = QJsonDocument::fromJson(stopped[0].body).object();
    // The id the tracker made is the one the server receives, and it is still the same after the
    // stop.
    EXPECT_EQ(body["PlaySessionId"].toString(), tracker.playSessionId());
    EXPECT_EQ(body["LiveStreamId"].toString(), QStringLiteral("ls"));
    EXPECT_EQ(body["MediaSourceId"].toString(), QStringLiteral("ms"));
    const QList<RecordedRequest> progress = f.server.requestsTo("POST", QStringLiteral("/Sessions/Playing/Progress"));
    ASSERT_EQ(progress.size(), 2);
    EXPECT_TRUE(JellyfinClientFixture::bodyText(progress[1]).contains(u"\"IsPaused\":true"));
    EXPECT_TRUE(JellyfinClientFixture::bodyText(progress[1]).contains(u"\"PlayMethod\":\"Transcode\""));

    // A play session id given by the server is kept.
    EXPECT_EQ(JellyfinLiveSessionTracker(std::nullopt, std::nullopt, QStringLiteral("ps")).playSessionId(),
              QStringLiteral("ps"));
}

// The stored list must match what the server took, not what was asked for: an accepted addition is
// saved and a refused removal is not, even though the call ends in an exception.
TEST(JellyfinLiveTv, FavouritesFollowWhatTheServerAccepted)
{
    // The order matters: the context uses the folder's paths and the client holds a pointer to the
    // context's preferences. Locals are destroyed in reverse, so each goes before what it depends
    // on.
    TempDataRoot root;
    AppContext context(root.paths());
    JellyfinClientFixture f(Dialect::jellyfin, &context.preferences());
    LiveTvSupport &live = f.client->liveTv();
    // The key contains the connection's id, which the fixture builds as server id, slash, user id,
    // so two users of one server have separate lists. The channel source names the server alone.
    EXPECT_EQ(live.favoriteStoreKey(), QStringLiteral("jellyfin:srv-1/user-1"));
    EXPECT_EQ(runTask(live.buildFavoriteChannelSource(QString())), QStringLiteral("server://srv-1/jellyfin"));

    // Stored under the older key: moved to the connection's key on first read.
    const std::shared_ptr<StorageService> storage = runTask(context.preferences().storage());
    runTask(storage->writeString(QStringLiteral("jellyfin_fav_channels:srv-1"),
                                 QStringLiteral(R"([{"source":"s","id":"B","title":"b","thumb":null,"vcn":"2"},)"
                                                R"({"source":"s","id":"C","title":"c","thumb":null,"vcn":null}])")));
    const QList<FavoriteChannel> stored = runTask(live.fetchFavoriteChannels());
    ASSERT_EQ(stored.size(), 2);
    EXPECT_EQ(stored[0].vcn, QStringLiteral("2"));
    // The old entry is gone after the read, so it cannot be moved again over later changes.
    EXPECT_EQ(storage->readNullableString(QStringLiteral("jellyfin_fav_channels:srv-1")), std::nullopt);

    // [A, B] over [B, C]: A is added, C removed; the removal fails.
    f.server.onStatus("POST", QStringLiteral("/UserFavoriteItems/A"), 200);
    f.server.onStatus("DELETE", QStringLiteral("/UserFavoriteItems/C"), 500);
    const FavoriteChannel a{QStringLiteral("s"), QStringLiteral("A"), QStringLiteral("a"), std::nullopt, std::nullopt};
    EXPECT_THROW(runTask(live.setFavoriteChannels({a, stored[0]})), MediaServerHttpException);
    QStringList ids;
    for (const FavoriteChannel &channel : runTask(live.fetchFavoriteChannels()))
        ids << channel.id;
    // A and B stand in the order requested. C is still a favourite on the server, so it stays,
    // after them. B is in both lists and therefore causes no request.
    EXPECT_EQ(ids, (QStringList{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}));
    EXPECT_EQ(f.server.requestsTo("POST", QStringLiteral("/UserFavoriteItems/B")).size(), 0);
}

} // namespace
