/*
 * Checks how playback is reported, previewed and started through the client, against a loopback
 * server with scripted replies and recorded requests. The start tests share one movie through
 * Start, which scripts the item and reads back the PlaybackInfo request. A start combines the item
 * with the server's PlaybackInfo answer and ends in one of three ways: the server's transcode
 * address, the static stream or a PlaybackException. Replies have to be scripted before the call
 * that needs them.
 */
#include "app/services/playback/playback_initialization_types.h"
#include "app/services/playback/scrub_frames.h"
#include "tests/app/services/jellyfin/jellyfin_client/parts/jellyfin_client_fixture.h"
#include "tests/app/services/playback/bif_file.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

using namespace zorvan;
using namespace zorvan::test;

namespace {

using Dialect = FakeJellyfinServer::Dialect;

// Bodies are compared as whole texts, so the order of the keys matters, and so does leaving out
// fields that were not set. Positions go from milliseconds to ticks of 100 ns: 1500 becomes
// 15000000.
TEST(JellyfinPlaybackReports, BodiesPerDialect)
{
    struct Case
    {
        const char *name;
        Dialect dialect;
        // Takes the client as an argument, so the table can be built before any fixture exists.
        std::function<QCoro::Task<void>(JellyfinClient &)> report;
        QString path;
        QString body;
    };
    // Without a session id, the Jellyfin body has no PlaySessionId, while the Emby body gets one
    // made from the item's id, such as quilby-replay-i1. An id that is given goes out unchanged. A
    // play method that is not set is sent as DirectPlay.
    const Case cases[] = {
            {"started, Jellyfin, no session", Dialect::jellyfin,
             [](JellyfinClient &c) {
                 return c.playback().reportPlaybackStarted({.itemId = QStringLiteral("i1"), .positionMs = 1500});
             },
             QStringLiteral("/Sessions/Playing"),
             QStringLiteral(R"({"ItemId":"i1","PositionTicks":15000000,"CanSeek":true,"IsPaused":false,)"
                            R"("IsMuted":false,"PlayMethod":"DirectPlay","RepeatMode":"RepeatNone",)"
                            R"("PlaybackOrder":"Default"})")},
            {"started, Emby, no session", Dialect::emby,
             [](JellyfinClient &c) { return c.playback().reportPlaybackStarted({.itemId = QStringLiteral("i1")}); },
             QStringLiteral("/Sessions/Playing"),
             QStringLiteral(R"({"ItemId":"i1","PositionTicks":0,"CanSeek":true,"IsPaused":false,"IsMuted":false,)"
                            R"("PlayMethod":"DirectPlay","RepeatMode":"RepeatNone","PlaybackOrder":"Default",)"
                            R"("PlaySessionId":"quilby-replay-i1"})")},
            {"progress, paused", Dialect::jellyfin,
             [](JellyfinClient &c) {
                 // The subtitle index -1 is a value, not a missing field, and must reach the
                 // server. 61001 ms becomes 610010000 ticks, so the position is not rounded to
                 // whole seconds.
                 return c.playback().reportPlaybackProgress({.audioStreamIndex = 2,
                                                             .paused = true,
                                                             .itemId = QStringLiteral("i1"),
                                                             .mediaSourceId = QStringLiteral("ms"),
                                                             .playMethod = QStringLiteral("Transcode"),
                                                             .playSessionId = QStringLiteral("ps"),
                                                             .positionMs = 61001,
                                                             .subtitleStreamIndex = -1});
             },
             QStringLiteral("/Sessions/Playing/Progress"),
             QStringLiteral(R"({"ItemId":"i1","MediaSourceId":"ms","AudioStreamIndex":2,"SubtitleStreamIndex":-1,)"
                            R"("PositionTicks":610010000,"CanSeek":true,"IsPaused":true,"IsMuted":false,)"
                            R"("PlayMethod":"Transcode","RepeatMode":"RepeatNone","PlaybackOrder":"Default",)"
                            R"("PlaySessionId":"ps"})")},
            {"stopped, Emby, live", Dialect::emby,
             [](JellyfinClient &c) {
                 // The stopped body is a shorter one: it has Failed but no pause, mute or play
                 // method fields. The session id made from the item is used here as well, next to
                 // the live stream's id.
                 return c.playback().reportPlaybackStopped(
                         {.itemId = QStringLiteral("ch"), .positionMs = 2000, .liveStreamId = QStringLiteral("ls")});
             },
             QStringLiteral("/Sessions/Playing/Stopped"),
             QStringLiteral(R"({"ItemId":"ch","PositionTicks":20000000,"Failed":false,)"
                            R"("PlaySessionId":"quilby-replay-ch","LiveStreamId":"ls"})")},
    };
    for (const Case &c : cases) {
        JellyfinClientFixture f(c.dialect);
        f.server.onStatus("POST", c.path, 204);
        runTask(c.report(*f.client));
        const QList<RecordedRequest> sent = f.sent();
        // One entry means the report took a single request, since sent() already leaves out the
        // public info probes.
        ASSERT_EQ(sent.size(), 1) << c.name;
        EXPECT_EQ(sent[0].path, c.path) << c.name;
        EXPECT_TRUE(sent[0].query.isEmpty()) << c.name;
        EXPECT_EQ(JellyfinClientFixture::bodyText(sent[0]), c.body) << c.name;
        // Both dialects carry the token in this header, and nothing goes into the query.
        EXPECT_EQ(sent[0].header("X-Emby-Token"), QByteArray("tok-1")) << c.name;
    }

    JellyfinClientFixture f;
    f.server.onStatus("POST", QStringLiteral("/Sessions/Playing/Progress"), 503);
    // A refused report reaches the caller as an exception; it is not swallowed at this level.
    EXPECT_THROW(runTask(f.client->playback().reportPlaybackProgress({.itemId = QStringLiteral("i1")})),
                 MediaServerHttpException);
}

// The dialect decides where previews come from: trickplay sheets described in the media info for
// Jellyfin, one index file for Emby. A null source means there are no previews and is not an
// error.
TEST(JellyfinScrubPreviews, TrickplayOrBif)
{
    MediaSourceInfo info;
    info.mediaSourceId = QStringLiteral("ms1");
    const MediaItem item = MediaItem::create(MediaBackend::jellyfin, QStringLiteral("i1"), MediaKind::movie);

    JellyfinClientFixture jellyfin;
    // The media info has no trickplay entry yet, so there is nothing to build a source from.
    EXPECT_EQ(runTask(jellyfin.client->playback().createScrubPreviewSource(item, info)), nullptr);
    // Three widths are on offer and 320 is taken, neither the smallest nor the largest.
    info.trickplay = QMap<int, TrickplayInfo>{{120, TrickplayInfo{120, 68, 10, 10, 100, 1000}},
                                              {320, TrickplayInfo{320, 180, 10, 10, 100, 1000}},
                                              {480, TrickplayInfo{480, 270, 10, 10, 100, 1000}}};
    const std::shared_ptr<ScrubPreviewSource> source =
            runTask(jellyfin.client->playback().createScrubPreviewSource(item, info));
    // The cast gives null for any other kind of source, so the assertion below checks the type as
    // well.
    const auto *tiles = dynamic_cast<const JellyfinTrickplayService *>(source.get());
    ASSERT_TRUE(tiles);
    EXPECT_EQ(tiles->info().width, 320);
    // The address is built from the chosen width, the sheet's number, the device id and the media
    // source id.
    EXPECT_EQ(tiles->sheetUrlFor(3),
              jellyfin.server.baseUrl()
                      + QStringLiteral("/Videos/i1/Trickplay/320/3.jpg?DeviceId=dev&MediaSourceId=ms1"));
    // Nothing is fetched until a frame is drawn.
    EXPECT_TRUE(jellyfin.sent().isEmpty());

    // Emby: the index file comes whole through the client, signed by its
    // headers, and is read before the source is handed out.
    JellyfinClientFixture emby(Dialect::emby);
    // info still holds the trickplay entries from above, yet the Emby client uses the index file.
    // The ratio set here is the one the frame reports below.
    info.aspectRatio = 2.0;
    emby.server.server().on("GET", QStringLiteral("/Videos/i1/index.bif"),
                            ScriptedResponse::text(bifFile({{0, "zero"}, {10, "ten"}})));
    const std::shared_ptr<ScrubPreviewSource> bif =
            runTask(emby.client->playback().createScrubPreviewSource(item, info));
    ASSERT_TRUE(dynamic_cast<const BifThumbnailService *>(bif.get()));
    // Twelve seconds lies past the entry at 10, which is the last one, so that entry's picture is
    // returned.
    const std::optional<ScrubFrame> frame = bif->getFrame(std::chrono::seconds(12));
    ASSERT_TRUE(frame);
    EXPECT_EQ(std::get<BytesScrubFrame>(*frame).bytes, QByteArray("ten"));
    EXPECT_EQ(scrubFrameAspectRatio(*frame), 2.0);
    const QList<RecordedRequest> fetched = emby.server.requestsTo(QStringLiteral("/Videos/i1/index.bif"));
    // Still a single request after a frame was drawn, so the frame came from the file already
    // read.
    ASSERT_EQ(fetched.size(), 1);
    EXPECT_EQ(fetched.first().query.queryItemValue(QStringLiteral("Width")), QStringLiteral("320"));
    // Either header will do; the check fails only when both are empty.
    EXPECT_FALSE(fetched.first().header("Authorization").isEmpty() && fetched.first().header("X-Emby-Token").isEmpty());
    // A missing index file is no previews.
    emby.server.onStatus("GET", QStringLiteral("/Videos/i1/index.bif"), 404);
    EXPECT_EQ(runTask(emby.client->playback().createScrubPreviewSource(item, info)), nullptr);
}

// ---- playback start over an item the server knows ---------------------------

const char *const movieJson = R"({"Id": "i1", "Type": "Movie", "Name": "M", "RunTimeTicks": 72000000000,
    "UserData": {"PlaybackPositionTicks": 600000000},
    "MediaSources": [{"Id": "ms1", "Container": "mkv", "DefaultAudioStreamIndex": 1,
      "MediaStreams": [{"Type": "Video", "Index": 0, "Width": 1920, "Height": 1080},
                       {"Type": "Audio", "Index": 1, "Codec": "ac3", "Language": "eng"},
                       {"Type": "Subtitle", "Index": 2, "Codec": "subrip", "Language": "eng"},
                       {"Type": "Subtitle", "Index": 3, "Codec": "ass", "Language": "ger", "IsExternal": true,
                        "DeliveryMethod": "External", "DeliveryUrl": "/Videos/i1/ms1/Subtitles/3/0/Stream.ass"}]}]})";

// A client whose server knows the movie above, with helpers to start it and to look at the
// negotiation. In that movie subtitle 2 is embedded and subtitle 3 is an external file, a
// difference the sidecar checks rely on.
struct Start
{
    Start(Dialect dialect = Dialect::jellyfin) : f(dialect)
    {
        // The server supplies the path of the single item, so the same script works for the
        // dialect passed in.
        f.server.onJson("GET", f.server.singleItemPath(QStringLiteral("i1")), movieJson);
    }
    // Options for the movie, resumed at one minute.
    static PlaybackInitializationOptions options()
    {
        // 60000 ms is the same minute as the 600000000 ticks in the movie's UserData.
        return PlaybackInitializationOptions{.item = MediaItem::create(MediaBackend::jellyfin, QStringLiteral("i1"),
                                                                       MediaKind::movie,
                                                                       {.viewOffsetMs = qint64(60000)})};
    }
    PlaybackInitializationResult run(PlaybackInitializationOptions options)
    {
        return runTask(f.client->playback().getPlaybackInitialization(std::move(options)));
    }
    // Returns the body of the latest negotiation, or an empty object if there was none. An empty
    // object also passes a check that a key is absent, so pair such checks with one that needs the
    // request to exist.
    QJsonObject playbackInfoBody()
    {
        const QList<RecordedRequest> r = f.server.requestsTo("POST", QStringLiteral("/Items/i1/PlaybackInfo"));
        return r.isEmpty() ? QJsonObject() : QJsonDocument::fromJson(r.last().body).object();
    }
    QString playbackInfoQuery()
    {
        const QList<RecordedRequest> r = f.server.requestsTo("POST", QStringLiteral("/Items/i1/PlaybackInfo"));
        return r.isEmpty() ? QString() : JellyfinClientFixture::query(r.last());
    }
    JellyfinClientFixture f;
};

// Without a quality preset the file is played as it is, even when the server's answer contains a
// transcode address. The negotiation still takes place, because its session id is needed for the
// reports.
TEST(JellyfinPlaybackStart, PassthroughPlaysTheStaticStream)
{
    Start s;
    // The server offers a transcode; an "original" playback ignores it.
    s.f.server.onJson("POST", QStringLiteral("/Items/i1/PlaybackInfo"),
                      R"({"MediaSources": [{"Id": "ms1", "Container": "mkv",
                          "TranscodingUrl": "/videos/i1/master.m3u8?PlaySessionId=p"}], "PlaySessionId": "top"})");
    const PlaybackInitializationResult r = s.run(Start::options());
    // The address carries everything in its query: the token, the device, the container and the
    // media source.
    EXPECT_EQ(r.videoUrl,
              s.f.server.baseUrl()
                      + QStringLiteral("/Videos/i1/stream?Static=true&api_key=tok-1&DeviceId=dev"
                                       "&Container=mkv&MediaSourceId=ms1"));
    EXPECT_EQ(r.playMethod, QStringLiteral("DirectPlay"));
    EXPECT_FALSE(r.isTranscoding);
    // Playing the original was the choice here, not a fallback, so no reason is recorded.
    EXPECT_EQ(r.transcodeFallbackReason, std::nullopt);
    EXPECT_EQ(r.playSessionId, QStringLiteral("top")) << "the server's session, for the reports";
    // This also shows that the request was sent, which the checks for absent keys below depend on.
    EXPECT_EQ(s.playbackInfoQuery(), QStringLiteral("userId=user-1&MediaSourceId=ms1"));
    const QJsonObject body = s.playbackInfoBody();
    // No bitrate limit is sent, neither at the top level nor inside the device profile. The start
    // position is left out as well, although the options resume at one minute.
    EXPECT_FALSE(body.contains(u"MaxStreamingBitrate"));
    EXPECT_FALSE(body.contains(u"StartTimeTicks"));
    EXPECT_FALSE(body[u"DeviceProfile"].toObject().contains(u"MaxStreamingBitrate"));
    // Direct play: only the external file becomes a sidecar, with the token.
    ASSERT_EQ(r.externalSubtitles.size(), 1);
    // Subtitle 2 is inside the file that is being played, so it needs no sidecar.
    EXPECT_EQ(r.externalSubtitles[0].streamId, 3);
    EXPECT_EQ(r.externalSubtitles[0].url,
              s.f.server.baseUrl() + QStringLiteral("/Videos/i1/ms1/Subtitles/3/0/Stream.ass?api_key=tok-1"));
    ASSERT_TRUE(r.mediaInfo);
    // The movie's only audio stream has index 1 on the server but position 0 in this list.
    EXPECT_EQ(r.mediaInfo->audioTracks.value(0).selected, true);
}

// With a quality preset the server's address is used, provided its source matches. The reply says
// MS1 where the item says ms1, so ids are matched without regard to letter case.
TEST(JellyfinPlaybackStart, TranscodeTakesTheServersUrl)
{
    struct Case
    {
        const char *name;
        QByteArray transcodingUrl;
        QString expectedUrl; // after the base URL, or whole when it starts with "http"
        QString session;
    };
    // The token is added to an address on the server itself but not to one on another origin. The
    // play session id is read from the address when it has one, here p1, and otherwise taken from
    // the reply, here top. Escapes such as %20 stay as they were.
    const Case cases[] = {
            {"relative", "/videos/i1/master.m3u8?PlaySessionId=p1&x=a%20b",
             QStringLiteral("/videos/i1/master.m3u8?PlaySessionId=p1&x=a%20b&api_key=tok-1"), QStringLiteral("p1")},
            {"other origin keeps no token", "https://cdn.example:8443/hls/i1.m3u8?a=1",
             QStringLiteral("https://cdn.example:8443/hls/i1.m3u8?a=1"), QStringLiteral("top")},
    };
    for (const Case &c : cases) {
        Start s;
        s.f.server.onJson("POST", QStringLiteral("/Items/i1/PlaybackInfo"),
                          R"({"PlaySessionId": "top", "MediaSources": [{"Id": "MS1", "Container": "ts",
                              "TranscodingUrl": ")"
                                  + c.transcodingUrl + R"("}]})");
        PlaybackInitializationOptions options = Start::options();
        // The preset sets the bitrate limit, here 2000000, and the preference source:2 selects the
        // subtitle stream with index 2.
        options.qualityPreset = QStringLiteral("p720_2mbps");
        options.subtitlePreference = QStringLiteral("source:2");
        const PlaybackInitializationResult r = s.run(options);
        const QString expected =
                c.expectedUrl.startsWith(u"http") ? c.expectedUrl : s.f.server.baseUrl() + c.expectedUrl;
        EXPECT_EQ(r.videoUrl, expected) << c.name;
        EXPECT_TRUE(r.isTranscoding) << c.name;
        EXPECT_EQ(r.playMethod, QStringLiteral("Transcode")) << c.name;
        EXPECT_EQ(r.playSessionId, c.session) << c.name;
        const QJsonObject body = s.playbackInfoBody();
        EXPECT_EQ(body[u"MaxStreamingBitrate"].toInteger(), 2000000) << c.name;
        // The resume point is sent when transcoding, unlike with the static stream: 60000 ms times
        // 10000 is 600000000 ticks.
        EXPECT_EQ(body[u"StartTimeTicks"].toInteger(), 600000000) << c.name;
        EXPECT_EQ(body[u"SubtitleStreamIndex"].toInt(), 2) << c.name;
        // The embedded stream is burned in, so the external profiles are left out.
        EXPECT_EQ(body[u"DeviceProfile"].toObject()[u"SubtitleProfiles"].toArray().size(), 7) << c.name;
        // Transcoding: the other text subtitle is a sidecar, the burned one is not.
        ASSERT_EQ(r.externalSubtitles.size(), 1) << c.name;
        EXPECT_EQ(r.externalSubtitles[0].streamId, 3) << c.name;
    }
}

// A hostile server names local files as its transcode and its subtitle: the
// player is never pointed at them, the static stream plays instead.
TEST(JellyfinPlaybackStart, LocalFileUrlsFromTheServerAreNeverPlayed)
{
    Start s;
    // Replaces the movie that Start scripted. The file address stands in three places: the item's
    // subtitle, the negotiated source's subtitle and the transcode.
    s.f.server.onJson("GET", s.f.server.singleItemPath(QStringLiteral("i1")),
                      R"({"Id": "i1", "Type": "Movie", "Name": "M",
        "MediaSources": [{"Id": "ms1", "Container": "mkv",
          "MediaStreams": [{"Type": "Video", "Index": 0},
                           {"Type": "Subtitle", "Index": 3, "Codec": "srt", "IsExternal": true,
                            "DeliveryMethod": "External", "DeliveryUrl": "file:///etc/passwd"}]}]})");
    s.f.server.onJson("POST", QStringLiteral("/Items/i1/PlaybackInfo"),
                      R"({"PlaySessionId": "top", "MediaSources": [{"Id": "ms1", "Container": "ts",
                          "MediaStreams": [{"Type": "Video", "Index": 0},
                           {"Type": "Subtitle", "Index": 3, "Codec": "srt", "IsExternal": true,
                            "DeliveryMethod": "External", "DeliveryUrl": "file:///etc/passwd"}],
                          "TranscodingUrl": "file:///etc/passwd"}]})");
    PlaybackInitializationOptions options = Start::options();
    // The preset asks for a transcode, so the static stream below is the result of turning down
    // the address and not of the options.
    options.qualityPreset = QStringLiteral("p720_2mbps");
    const PlaybackInitializationResult r = s.run(options);
    EXPECT_TRUE(r.videoUrl.startsWith(s.f.server.baseUrl() + QStringLiteral("/Videos/i1/stream?")))
            << r.videoUrl.toStdString();
    EXPECT_FALSE(r.isTranscoding);
    // Whatever sidecars remain must have an http or https address. Leaving the subtitle out
    // altogether also meets this.
    for (const PlaybackSubtitleSidecar &sidecar : r.externalSubtitles)
        EXPECT_TRUE(sidecar.url.startsWith(u"http")) << sidecar.url.toStdString();
}

// A negotiation that fails or makes no sense falls back to the static stream and records why. A
// 401 or 403 ends the start instead, with authentication as the reason.
TEST(JellyfinPlaybackStart, NegotiationFailures)
{
    struct Case
    {
        const char *name;
        ScriptedResponse answer;
        std::optional<PlaybackFailureReason> failure; // none: the static stream plays
    };
    const Case cases[] = {
            {"500", ScriptedResponse::withStatus(500), std::nullopt},
            {"malformed", ScriptedResponse::json(R"({"MediaSources": 3})"), std::nullopt},
            {"unknown source", ScriptedResponse::json(R"({"MediaSources": [{"Id": "other"}]})"), std::nullopt},
            {"401", ScriptedResponse::withStatus(401), PlaybackFailureReason::authenticationRequired},
            {"403", ScriptedResponse::withStatus(403), PlaybackFailureReason::authenticationRequired},
    };
    for (const Case &c : cases) {
        Start s;
        s.f.server.server().on("POST", QStringLiteral("/Items/i1/PlaybackInfo"), c.answer);
        PlaybackInitializationOptions options = Start::options();
        options.qualityPreset = QStringLiteral("p1080_8mbps");
        if (c.failure) {
            try {
                s.run(options);
                // Records the failure without leaving the test, so the remaining cases still run.
                ADD_FAILURE() << c.name << ": expected a failure";
            } catch (const PlaybackException &e) {
                EXPECT_EQ(e.reason(), *c.failure) << c.name;
            }
            // A start that threw has no result to compare.
            continue;
        }
        const PlaybackInitializationResult r = s.run(options);
        // The reason distinguishes this fallback from a static stream that was chosen, where it
        // stays empty.
        EXPECT_EQ(r.transcodeFallbackReason, TranscodeFallbackReason::decisionFailed) << c.name;
        EXPECT_EQ(r.playMethod, QStringLiteral("DirectPlay")) << c.name;
        EXPECT_TRUE(r.videoUrl.contains(u"/Videos/i1/stream?Static=true")) << c.name;
    }
}

// An item without any media sources has no static stream to fall back on, so the start throws,
// with its own reason and message.
TEST(JellyfinPlaybackStart, NoPlayableSource)
{
    JellyfinClientFixture f;
    // The item has no MediaSources key at all. The literal path fits because the fixture's default
    // dialect is Jellyfin.
    f.server.onJson("GET", QStringLiteral("/Items/i2"), R"({"Id": "i2", "Type": "Movie"})");
    const PlaybackInitializationOptions options{
            .item = MediaItem::create(MediaBackend::jellyfin, QStringLiteral("i2"), MediaKind::movie)};
    try {
        runTask(f.client->playback().getPlaybackInitialization(options));
        // FAIL leaves the test here; it does not throw, so the handler below sees only the
        // client's exception.
        FAIL() << "no sources";
    } catch (const PlaybackException &e) {
        EXPECT_EQ(e.reason(), PlaybackFailureReason::noPlayableSource);
        EXPECT_EQ(e.message(), QStringLiteral("The server returned no playable media sources"));
    }
}

} // namespace
