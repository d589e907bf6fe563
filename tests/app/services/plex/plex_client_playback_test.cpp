/*
 * Drives a Plex client against the loopback server and checks both the results it returns and the
 * requests it sends. A typical test scripts the server's answers, runs one client call to
 * completion and then compares the result with the recorded requests, often as raw query text, so
 * parameter order and escaping count too. The tests of one fixture share the server, the response
 * cache and a manual clock between their steps. A step that repeats a call therefore has to clear
 * the recorded requests, and also the cache when the metadata must be read again.
 */
#include "app/services/plex/plex_client.h"

#include "app/services/playback/playback_initialization_types.h"
#include "app/services/playback/scrub_frames.h"
#include "app/services/plex/plex_transcode_decision.h"
#include "app/utils/clock.h"
#include "app/utils/http/managed_http_client.h"
#include "app/utils/logging/app_logger.h"
#include "tests/app/services/playback/bif_file.h"
#include "tests/app/services/plex/plex_client_fixture.h"
#include "tests/support/coro.h"
#include "tests/support/expected_failure.h"
#include "tests/support/fake_plex_server.h"
#include "tests/support/memory_log.h"

#include <gtest/gtest.h>

using namespace zorvan;
using test::FakePlexServer;
using test::RecordedRequest;
using test::runTask;
using test::ScriptedResponse;

namespace {

// The 42 in this path has to agree with the item id in the fixture's `options()` and the
// `ratingKey` in `playbackMetadata()`, or the start would ask for a path without a scripted
// answer.
const QString kMetadataPath = QStringLiteral("/library/metadata/42");
const QString kDecisionPath = QStringLiteral("/video/:/transcode/universal/decision");

// A video item's playback metadata: one version, one part with its streams.
Json playbackMetadata(Json subtitleStreams = Json::array(), bool complete = true)
{
    // The two audio tracks are told apart on purpose: 201 has a language but is not selected, 202
    // is selected but has no language. A result of 202 therefore shows the server's selection at
    // work, and 201 a match by language or an explicit id.
    Json streams = Json::array({Json{{"id", 101}, {"streamType", 1}, {"codec", "h264"}},
                                Json{{"id", 201}, {"streamType", 2}, {"codec", "aac"}, {"languageCode", "eng"}},
                                Json{{"id", 202}, {"streamType", 2}, {"codec", "ac3"}, {"selected", true}}});
    for (const Json &s : subtitleStreams)
        streams.push_back(s);
    // Part 555 recurs in the stream selection, preview and download tests, and Media id 9 below is
    // the download source id, so changing either number breaks those tests.
    Json part{{"id", 555}, {"key", "/library/parts/555/file.mkv"}, {"Stream", streams}, {"accessible", true}};
    // Leaving out `exists` gives the copy that the cache test expects to be read again.
    // `accessible` stays true, so the missing key alone makes the difference.
    if (complete)
        part["exists"] = true;
    return Json{
            {"MediaContainer",
             Json{{"Metadata",
                   Json::array({Json{
                           {"ratingKey", "42"},
                           {"type", "movie"},
                           {"title", "Film"},
                           {"Media",
                            Json::array({Json{{"id", 9}, {"container", "mkv"}, {"Part", Json::array({part})}}})}}})}}}};
}

// The key decides how a subtitle can be delivered. A text stream with one is offered as a separate
// file under that path; a stream without one is embedded, so a transcode has to burn it in or give
// up.
Json subtitleStream(int id, const char *codec, bool selected, std::optional<QString> key = std::nullopt)
{
    Json s{{"id", id}, {"streamType", 3}, {"codec", codec}, {"selected", selected}};
    if (key)
        s["key"] = key->toStdString();
    return s;
}

// The general code stays at 1001, so callers vary just the container and the transcode code.
// `decisionAnswer("mp4", 1000)` is the answer that ends as `directPlayOnly` in the outcome table.
QByteArray decisionAnswer(const char *container, int transcodeCode = 1001)
{
    return QByteArray(R"({"MediaContainer":{"generalDecisionCode":1001,"transcodeDecisionCode":)")
            + QByteArray::number(transcodeCode) + R"(,"Metadata":[{"Media":[{"container":")" + container + R"("}]}]}})";
}

using zorvan::test::loggedContaining;

using zorvan::test::expectedFailure;

// Adds a ready client and a controlled clock to the base fixture. Its `client` and `options` hide
// the base functions of the same names, which is why the initialiser below calls those with the
// class name in front.
class PlexPlaybackTest : public test::PlexClientFixture
{
protected:
    // The default preset leads to a transcode decision; passing "original" asks for the untouched
    // file. Both session ids are fixed so that results can be compared with literals.
    PlaybackInitializationOptions options(const QString &preset = QStringLiteral("p720_3mbps"))
    {
        PlaybackInitializationOptions o{
                .item = MediaItem::create(MediaBackend::plex, QStringLiteral("42"), MediaKind::movie)};
        o.qualityPreset = preset;
        o.sessionIdentifier = QStringLiteral("sid");
        o.transcodeSessionId = QStringLiteral("tsid");
        return o;
    }

    // The address expected for direct play, and also for a start that falls back from a failed
    // transcode. The token travels in the query.
    QString partUrl() const
    {
        return server.baseUrl() + QStringLiteral("/library/parts/555/file.mkv?X-Plex-Token=token-1");
    }

    // Time moves just when a test advances it, so the age of a cached copy is exact to the
    // millisecond.
    ManualClock clock{1'700'000'000'000};
    // Declared after the clock it refers to and before the client: the client is then built with
    // the manual clock in place, and on teardown this object goes before the clock does.
    ScopedClock scopedClock{clock};
    std::shared_ptr<PlexClient> client = PlexClientFixture::client([this] {
        PlexClientOptions o = PlexClientFixture::options();
        o.seedTranscoderVideoSupport = true; // no capability probe among the recorded requests
        return o;
    }());
};

} // namespace

TEST_F(PlexPlaybackTest, OriginalPlaysDirectlyWithoutADecision)
{
    // The two subtitles take different ways. The selected image subtitle has no key and adds
    // nothing to the external list, while the unselected text stream 302 has one and is listed,
    // which makes exactly one entry.
    const Json metadata = playbackMetadata(
            Json::array({subtitleStream(301, "hdmv_pgs_subtitle", true),
                         subtitleStream(302, "subrip", false, QStringLiteral("/library/streams/302"))}));
    server.json("GET", kMetadataPath, metadata);

    const PlaybackInitializationResult result =
            runTask(client->playback().getPlaybackInitialization(options("original")));
    EXPECT_EQ(result.videoUrl, partUrl());
    EXPECT_FALSE(result.isTranscoding);
    EXPECT_EQ(result.playMethod, u"DirectPlay");
    EXPECT_EQ(result.playSessionId, u"sid");
    EXPECT_FALSE(result.transcodeFallbackReason.has_value());
    ASSERT_EQ(result.externalSubtitles.size(), 1);
    // The stream's key gains an extension for its codec, `subrip` becoming `.srt`, and then the
    // encoding and the token.
    EXPECT_EQ(result.externalSubtitles.first().url,
              server.baseUrl() + QStringLiteral("/library/streams/302.srt?encoding=utf-8&X-Plex-Token=token-1"));
    EXPECT_TRUE(server.requestsTo(kDecisionPath).isEmpty());
    const QList<RecordedRequest> reads = server.requestsTo(kMetadataPath);
    ASSERT_EQ(reads.size(), 1);
    // The undecoded query is compared, so a changed order or a dropped flag fails here even if the
    // server would answer the same.
    EXPECT_EQ(test::rawQuery(reads.first()), "includeMarkers=1&includeChapters=1&checkFiles=1&includeStreams=1");

    // The answer went to the cache: a second start within 300 s sends nothing.
    server.clearRequests();
    // The manual clock has not moved since the first start, so the stored copy is 0 s old.
    runTask(client->playback().getPlaybackInitialization(options("original")));
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(PlexPlaybackTest, AnMpegtsAnswerBringsTheTsProfileAndATokenisedStartUrl)
{
    server.json("GET", kMetadataPath, playbackMetadata());
    // One answer is queued for each of the two decisions this start asks for. The first one names
    // mpegts in reply to a request made with the mp4 profile, which is what triggers the second
    // request.
    server.http().enqueue("GET", kDecisionPath, ScriptedResponse::json(decisionAnswer("mpegts")));
    server.http().enqueue("GET", kDecisionPath, ScriptedResponse::json(decisionAnswer("mpegts")));

    // The log is shared, so it is emptied first; a message found below then belongs to this start.
    MemoryLogOutput::clearLogs();
    const PlaybackInitializationResult result = runTask(client->playback().getPlaybackInitialization(options()));
    const QList<RecordedRequest> decisions = server.requestsTo(kDecisionPath);
    ASSERT_EQ(decisions.size(), 2);
    // The profile is itself a query string inside a query value, so its characters are escaped
    // again. Its `=` appears as %3D and its `&` as %26, while a comma already written as %2C turns
    // into %252C.
    EXPECT_TRUE(test::rawQuery(decisions[0]).contains("container%3Dmp4%26videoCodec%3Dh264%252Chevc"));
    // In the TS profile h264 is followed directly by the escaped `&`, so hevc is no longer
    // offered.
    EXPECT_TRUE(test::rawQuery(decisions[1]).contains("container%3Dmpegts%26videoCodec%3Dh264%26"));
    EXPECT_TRUE(loggedContaining(QStringLiteral("Retrying transcode decision with the TS fallback profile")));

    EXPECT_TRUE(result.isTranscoding);
    EXPECT_EQ(result.playMethod, u"Transcode");
    EXPECT_EQ(result.activeAudioStreamId, 202); // the server's selected track
    const QString &url = result.videoUrl;
    EXPECT_TRUE(url.startsWith(server.baseUrl() + QStringLiteral("/video/:/transcode/universal/start.m3u8?hasMDE=1&")))
            << url.toStdString();
    // Parentheses and the inner comma must keep their escapes in the finished URL. A step that
    // decoded and rebuilt it would lose them.
    EXPECT_TRUE(url.contains(u"%28") && url.contains(u"%29") && url.contains(u"%252C"));
    EXPECT_TRUE(url.contains(u"container%3Dmpegts"));
    EXPECT_TRUE(url.contains(u"&audioStreamID=202&"));
    // The token must appear once, and the next check puts it at the very end.
    EXPECT_EQ(url.count(u"X-Plex-Token"), 1);
    EXPECT_TRUE(url.endsWith(u"&X-Plex-Token=token-1"));
}

TEST_F(PlexPlaybackTest, DecisionOutcomesReachThePlaybackStart)
{
    // Each row pairs metadata and a decision answer with the expected outcome. The first row gets
    // an accepting decision (1001) and still fails, so its reason comes from the embedded captions
    // and not from the server. The fourth fails on an error code inside a successful HTTP answer,
    // the third on the HTTP status itself.
    const struct
    {
        const char *name;
        Json subtitles;
        ScriptedResponse decision;
        // Empty when the transcode is expected to go ahead.
        std::optional<TranscodeFallbackReason> reason;
    } cases[] = {
            {"embedded closed captions cannot be burned", Json::array({subtitleStream(301, "eia_608", true)}),
             ScriptedResponse::json(decisionAnswer("mp4")), TranscodeFallbackReason::decisionFailed},
            {"direct play only", Json::array(), ScriptedResponse::json(decisionAnswer("mp4", 1000)),
             TranscodeFallbackReason::directPlayOnly},
            {"refused", Json::array(), ScriptedResponse::withStatus(500), TranscodeFallbackReason::decisionFailed},
            {"error code", Json::array(), ScriptedResponse::json(R"({"MediaContainer":{"generalDecisionCode":2001}})"),
             TranscodeFallbackReason::decisionFailed},
            {"sidecar subtitle transcodes", Json::array({subtitleStream(302, "srt", true, QStringLiteral("/s/302"))}),
             ScriptedResponse::json(decisionAnswer("mp4")), std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Without this the metadata stored by the previous row would still be fresh, and its
        // subtitles would be used in place of this row's.
        runTask(cache->clearVolatile());
        server.clearRequests();
        server.json("GET", kMetadataPath, playbackMetadata(c.subtitles));
        server.http().enqueue("GET", kDecisionPath, c.decision);
        const PlaybackInitializationResult result = runTask(client->playback().getPlaybackInitialization(options()));
        // One decision is asked for in each row, the captions row included, so the queued answer
        // is used up and cannot leak into the next row.
        EXPECT_EQ(server.requestsTo(kDecisionPath).size(), 1);
        EXPECT_EQ(result.transcodeFallbackReason, c.reason);
        // A fallback is still a playable start: it returns the same file address as plain direct
        // play and adds the reason.
        if (c.reason) {
            EXPECT_EQ(result.videoUrl, partUrl());
            EXPECT_EQ(result.playMethod, u"DirectPlay");
            EXPECT_FALSE(result.isTranscoding);
        } else {
            // The selected subtitle has a key, so it is delivered beside the video and the
            // transcode need not burn it in. Its key `/s/302` becomes `/s/302.srt`.
            EXPECT_TRUE(result.isTranscoding);
            ASSERT_EQ(result.externalSubtitles.size(), 1);
            EXPECT_TRUE(
                    result.externalSubtitles.first().url.endsWith(u"/s/302.srt?encoding=utf-8&X-Plex-Token=token-1"));
        }
    }
}

TEST_F(PlexPlaybackTest, BurnInSelectsTheStreamOnThePartFirst)
{
    // An image subtitle without a key cannot be handed out as a separate file, so this selection
    // forces burning in.
    server.json("GET", kMetadataPath, playbackMetadata(Json::array({subtitleStream(301, "pgs", true)})));
    server.on("PUT", QStringLiteral("/library/parts/555"), ScriptedResponse::withStatus(200));
    server.http().enqueue("GET", kDecisionPath, ScriptedResponse::json(decisionAnswer("mp4")));

    const PlaybackInitializationResult result = runTask(client->playback().getPlaybackInitialization(options()));
    EXPECT_TRUE(result.isTranscoding);
    const QList<RecordedRequest> selections = server.requestsTo(QStringLiteral("/library/parts/555"));
    ASSERT_EQ(selections.size(), 1);
    // The burn-in relies on the server's own selection, so the chosen stream 301 is first stored
    // on part 555, for `allParts`.
    EXPECT_EQ(test::rawQuery(selections.first()), "subtitleStreamID=301&allParts=1");
    EXPECT_TRUE(test::rawQueryPairs(server.requestsTo(kDecisionPath).first()).contains("subtitles=burn"));

    // A server that does not confirm the selection (204) makes the start play directly.
    runTask(cache->clearVolatile());
    server.clearRequests();
    // Replaces the 200 answer above. This half also proves the order of the steps: without a
    // confirmed selection no decision request leaves the client, so the selection has to come
    // first.
    server.on("PUT", QStringLiteral("/library/parts/555"), ScriptedResponse::withStatus(204));
    const PlaybackInitializationResult refused = runTask(client->playback().getPlaybackInitialization(options()));
    EXPECT_EQ(refused.transcodeFallbackReason, TranscodeFallbackReason::decisionFailed);
    EXPECT_TRUE(server.requestsTo(kDecisionPath).isEmpty());
}

TEST_F(PlexPlaybackTest, CachedCopiesAreUsedOnlyWhenFreshAndComplete)
{
    const QString scope = client->scopedServerId();
    // The rows fence in the 300 s limit from both sides: 299 s is served from the cache, 301 s is
    // not. The last two are young enough and are refused for their content, one for the missing
    // `exists`, the other because `MediaContainer` is a list where an object is needed.
    const struct
    {
        const char *name;
        Json cached;
        qint64 ageSeconds;
        bool requested;
    } cases[] = {
            {"fresh and complete", playbackMetadata(), 299, false},
            {"301 s old", playbackMetadata(), 301, true},
            {"a part without exists", playbackMetadata(Json::array(), false), 299, true},
            {"MediaContainer as a list", Json{{"MediaContainer", Json::array()}}, 10, true},
    };
    // The server holds the same metadata as the good copies, so the resulting address is equal in
    // all rows and just the request count tells where the data came from.
    server.json("GET", kMetadataPath, playbackMetadata());
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Writing comes before the clock moves, so the copy is exactly `ageSeconds` old at the
        // start. It also replaces whatever the previous row's start left under this path.
        runTask(cache->put(scope, kMetadataPath, c.cached));
        clock.advance(c.ageSeconds * 1000);
        server.clearRequests();
        const PlaybackInitializationResult result =
                runTask(client->playback().getPlaybackInitialization(options("original")));
        EXPECT_EQ(result.videoUrl, partUrl());
        EXPECT_EQ(server.requestsTo(kMetadataPath).size(), c.requested ? 1 : 0);
    }
}

TEST_F(PlexPlaybackTest, UnreachableServerUsesAnyStoredCopyOrFailsAsUnavailable)
{
    // Stored directly in the cache, so the client has a copy without having reached the server.
    runTask(cache->put(client->scopedServerId(), kMetadataPath, playbackMetadata()));
    // 48 hours are 172,800 s, far beyond the 300 s a copy counts as fresh. With the server
    // stopped, the old copy is used all the same, because age matters just as long as a newer
    // answer can be had.
    clock.advance(48LL * 3600 * 1000);
    server.stop();
    EXPECT_EQ(runTask(client->playback().getPlaybackInitialization(options("original"))).videoUrl, partUrl());

    // With the stored copy gone nothing is left to fall back on, and the same call has to fail.
    runTask(cache->clearVolatile());
    const std::exception_ptr error = expectedFailure(client->playback().getPlaybackInitialization(options("original")));
    // The visitor's return value is not looked at here. An exception of another type would skip
    // the lambda, and the check of the kind below is what catches that.
    visitError<PlaybackException>(
            error, [](const PlaybackException &e) { EXPECT_EQ(e.reason(), PlaybackFailureReason::serverUnavailable); });
    EXPECT_EQ(describeError(error).kind, u"PlaybackException");
}

TEST_F(PlexPlaybackTest, NoPlayablePartFailsWithFileInformationNotAvailable)
{
    // The server answers, but with an empty item list. That must be reported as a missing source
    // and not as an unreachable server.
    server.json("GET", kMetadataPath, Json{{"MediaContainer", Json{{"Metadata", Json::array()}}}});
    const std::exception_ptr error = expectedFailure(client->playback().getPlaybackInitialization(options("original")));
    // `visitError` yields true when the error has the named type, so the outer check guards
    // against the inner ones being skipped.
    EXPECT_TRUE(visitError<PlaybackException>(error, [](const PlaybackException &e) {
        EXPECT_EQ(e.reason(), PlaybackFailureReason::noPlayableSource);
        EXPECT_EQ(e.message(), u"File information not available");
    }));
}

TEST_F(PlexPlaybackTest, MusicTranscodesOnlyBelowOriginal)
{
    server.json("GET", kMetadataPath, playbackMetadata());
    PlaybackInitializationOptions track = options("original");
    // The stored metadata still says `movie`. The kind of the item passed in is what leads to the
    // music endpoints below.
    track.item = MediaItem::create(MediaBackend::plex, QStringLiteral("42"), MediaKind::track);
    track.selectedAudioStreamId = 201;
    // With the preset at original and no audio preset set, the track plays directly and no music
    // decision is needed.
    EXPECT_EQ(runTask(client->playback().getPlaybackInitialization(track)).playMethod, u"DirectPlay");

    // A refused music decision falls back without an active audio stream.
    track.audioQualityPreset = QStringLiteral("medium");
    // The metadata read by the first start is still cached, so the steps from here on differ just
    // in the decision.
    server.on("GET", QStringLiteral("/music/:/transcode/universal/decision"), ScriptedResponse::withStatus(400));
    const PlaybackInitializationResult refused = runTask(client->playback().getPlaybackInitialization(track));
    EXPECT_EQ(refused.transcodeFallbackReason, TranscodeFallbackReason::decisionFailed);
    // Track 201 was chosen explicitly, yet the fallback plays the untouched file and reports no
    // active stream.
    EXPECT_FALSE(refused.activeAudioStreamId.has_value());

    // A general code of 1001 is enough for music. Unlike the video answers, this one has no
    // transcode code and no container.
    server.on("GET", QStringLiteral("/music/:/transcode/universal/decision"),
              ScriptedResponse::json(R"({"MediaContainer":{"generalDecisionCode":1001}})"));
    const PlaybackInitializationResult music = runTask(client->playback().getPlaybackInitialization(track));
    EXPECT_TRUE(music.isTranscoding);
    EXPECT_TRUE(
            music.videoUrl.startsWith(server.baseUrl() + QStringLiteral("/music/:/transcode/universal/start.mp3?")));
    // The preset "medium" comes out as a bitrate of 192 in the address.
    EXPECT_TRUE(music.videoUrl.contains(u"&musicBitrate=192&"));
    EXPECT_TRUE(music.externalSubtitles.isEmpty());
}

TEST_F(PlexPlaybackTest, TimelineReports)
{
    // An empty container carries no termination code, so both reports below complete normally.
    server.json("POST", QStringLiteral("/:/timeline"), Json{{"MediaContainer", Json::object()}});
    runTask(client->playback().reportPlaybackProgress({.durationMs = 5'400'000,
                                                       .paused = true,
                                                       .itemId = QStringLiteral("42"),
                                                       .playSessionId = QStringLiteral("sid"),
                                                       .positionMs = 90'500}));
    // Sent without a duration and without a session id, to show that absent values are left out
    // and not sent empty.
    runTask(client->playback().reportPlaybackStarted({.itemId = QStringLiteral("42"), .positionMs = 0}));
    const QList<RecordedRequest> sent = server.requestsTo(QStringLiteral("/:/timeline"));
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(sent[0].method, "POST");
    // Position and duration go out in milliseconds as given: 90,500 becomes `time=90500`. The item
    // id is sent twice, bare and as its escaped metadata path.
    EXPECT_EQ(test::rawQuery(sent[0]),
              "ratingKey=42&key=%2Flibrary%2Fmetadata%2F42&time=90500&state=paused&duration=5400000");
    EXPECT_EQ(sent[0].header("X-Plex-Session-Identifier"), "sid");
    EXPECT_EQ(test::rawQuery(sent[1]), "ratingKey=42&key=%2Flibrary%2Fmetadata%2F42&time=0&state=playing");
    // A null header means that it was not sent at all, which an empty value would not show.
    EXPECT_TRUE(sent[1].header("X-Plex-Session-Identifier").isNull());
}

TEST_F(PlexPlaybackTest, TheServerCanEndAPlayingSession)
{
    // The code comes as a string in an answer with a normal status, so a report has to read the
    // body to notice that the session was ended.
    server.json("POST", QStringLiteral("/:/timeline"),
                Json{{"MediaContainer", Json{{"terminationCode", "2001"}, {"terminationText", "R"}}}});
    const std::exception_ptr error = expectedFailure(client->playback().reportPlaybackProgress(
            {.durationMs = 1000, .itemId = QStringLiteral("42"), .positionMs = 10}));
    EXPECT_EQ(describeError(error).kind, u"PlaybackSessionTerminatedException");
    // Code and text from the answer are both part of the message, so the viewer's reason survives
    // up to the caller.
    EXPECT_EQ(describeError(error).text, u"Server terminated playback session (code 2001): R");
    // A stopped report is never told to stop.
    runTask(client->playback().reportPlaybackStopped({.itemId = QStringLiteral("42"), .positionMs = 10}));
    // An error status raises the HTTP error.
    server.on("POST", QStringLiteral("/:/timeline"), ScriptedResponse::withStatus(500));
    // Being exempt from termination does not hide transport trouble: a stopped report still raises
    // when the server answers 500.
    EXPECT_EQ(describeError(expectedFailure(client->playback().reportPlaybackStopped({.itemId = QStringLiteral("42")})))
                      .kind,
              u"MediaServerHttpException");
}

TEST_F(PlexPlaybackTest, WatchStateRequests)
{
    const MediaItem item = MediaItem::create(MediaBackend::plex, QStringLiteral("42"), MediaKind::movie);
    for (const char *path : {"/:/scrobble", "/:/unscrobble"})
        server.on("GET", QString::fromLatin1(path), ScriptedResponse::withStatus(200));
    server.on("PUT", QStringLiteral("/:/rate"), ScriptedResponse::withStatus(200));
    server.on("PUT", QStringLiteral("/actions/removeFromContinueWatching"), ScriptedResponse::withStatus(200));
    runTask(client->markWatched(item));
    runTask(client->markUnwatched(item));
    runTask(client->rate(item, 8));
    // A negative rating is passed through as it is and appears below as `rating=-1.0`, just as 8
    // appears as `8.0`.
    runTask(client->rate(item, -1));
    runTask(client->removeFromContinueWatching(item));

    QList<QByteArray> sent;
    // Requests for the two paths excluded here concern the server itself and not the watch state.
    // Skipping them lets the rest be compared as one exact, ordered list.
    for (const RecordedRequest &r : server.requests()) {
        if (r.path != u"/media/providers" && r.path != u"/")
            sent << r.method + ' ' + r.path.toUtf8() + '?' + test::rawQuery(r);
    }
    EXPECT_EQ(sent,
              (QList<QByteArray>{
                      "GET /:/scrobble?key=42&identifier=com.plexapp.plugins.library",
                      "GET /:/unscrobble?key=42&identifier=com.plexapp.plugins.library",
                      "PUT /:/rate?key=42&identifier=com.plexapp.plugins.library&rating=8.0",
                      "PUT /:/rate?key=42&identifier=com.plexapp.plugins.library&rating=-1.0",
                      "PUT /actions/removeFromContinueWatching?ratingKey=42",
              }));
    server.clearRequests();
    // Setting and clearing a favourite both fail with the same text, and the empty request list
    // afterwards shows that the refusal happens before anything is sent.
    for (const bool favourite : {true, false})
        EXPECT_EQ(describeError(expectedFailure(client->setFavorite(item, favourite))).text,
                  u"Plex does not support user favorites.");
    EXPECT_TRUE(server.requests().isEmpty());
    EXPECT_DOUBLE_EQ(client->watchedThreshold(), 0.9);
}

TEST_F(PlexPlaybackTest, StreamSelection)
{
    const QString part = QStringLiteral("/library/parts/555");
    // With neither an audio nor a subtitle id there is nothing to change, so the call succeeds
    // without a request.
    EXPECT_TRUE(runTask(client->playback().selectStreams(555, std::nullopt, std::nullopt)));
    EXPECT_TRUE(server.requestsTo(part).isEmpty());

    // Just 200 confirms a selection. A 204 is also a success status but gives false, which is what
    // makes a burn-in start give up, and a 403 raises.
    const struct
    {
        int status;
        std::optional<bool> result; // none: raises
    } cases[] = {{200, true}, {204, false}, {403, std::nullopt}};
    for (const auto &c : cases) {
        server.on("PUT", part, ScriptedResponse::withStatus(c.status));
        // Emptied for each status, so that the failure message looked for in the raising case
        // comes from that call.
        MemoryLogOutput::clearLogs();
        if (c.result) {
            EXPECT_EQ(runTask(client->playback().selectStreams(555, 201, 301)), *c.result) << c.status;
        } else {
            EXPECT_EQ(describeError(expectedFailure(client->playback().selectStreams(555, 201, 301))).kind,
                      u"MediaServerHttpException");
            EXPECT_TRUE(loggedContaining(QStringLiteral("Failed to select streams")));
        }
    }
    // The list was not cleared between the statuses, so it holds the requests of the whole loop,
    // and they must be alike whatever the server answered.
    for (const RecordedRequest &r : server.requestsTo(part))
        EXPECT_EQ(test::rawQuery(r), "audioStreamID=201&subtitleStreamID=301&allParts=1");
}

namespace {

// Keys count up from `firstKey` but titles from 0, so with the default key 7 belongs to "Film 6".
// The number of films decides whether the client takes the answer as full: 100 reaches its limit,
// 99 does not.
Json searchAnswer(int films, int firstKey = 1)
{
    Json results = Json::array();
    for (int i = 0; i < films; ++i)
        results.push_back(Json{{"score", 1.0},
                               {"Metadata",
                                Json{{"ratingKey", std::to_string(firstKey + i)},
                                     {"type", "movie"},
                                     {"title", "Film " + std::to_string(i)}}}});
    return Json{{"MediaContainer", Json{{"size", films}, {"SearchResult", results}}}};
}

} // namespace

TEST_F(PlexPlaybackTest, SaturatedSearchesFetchTheCrowdedOutCategories)
{
    const QString search = QStringLiteral("/library/search");
    // One handler plays three roles, chosen by the decoded `searchTypes`. The combined search is
    // filled up with 100 films, the tv search brings one repeated film and one new show, and the
    // music search fails.
    server.on("GET", search, [](const RecordedRequest &r) {
        const QString types = r.query.queryItemValue(QStringLiteral("searchTypes"), QUrl::FullyDecoded);
        if (types == u"tv")
            return ScriptedResponse::json(R"({"MediaContainer":{"SearchResult":[
                {"Metadata":{"ratingKey":"7","type":"movie","title":"Again"}},
                {"Metadata":{"ratingKey":"500","type":"show","title":"Series"}}]}})");
        if (types == u"music")
            return ScriptedResponse::withStatus(500);
        return ScriptedResponse::json(FakePlexServer::envelope(searchAnswer(100).at("MediaContainer")));
    });
    // The failing music search must not spoil the call: the films and the show are still returned.
    const QList<MediaItem> items = runTask(client->searchItems(QStringLiteral("a"), nullptr, {}));
    QStringList types;
    for (const RecordedRequest &r : server.requestsTo(search))
        types << r.query.queryItemValue(QStringLiteral("searchTypes"), QUrl::FullyDecoded);
    ASSERT_EQ(types.size(), 3);
    EXPECT_EQ(types.first(), u"movies,tv,music");
    // The two follow-up searches are compared as a set, so the test passes whichever of them
    // reaches the server first.
    EXPECT_EQ(QSet<QString>(types.begin() + 1, types.end()), QSet<QString>({"tv", "music"}));
    // Limit and container size are both 100, the count at which an answer is taken to have crowded
    // out other categories.
    EXPECT_EQ(test::rawQuery(server.requestsTo(search).first()),
              "query=a&limit=100&searchTypes=movies%2Ctv%2Cmusic&includeCollections=1&includeExternalMedia=1"
              "&X-Plex-Container-Size=100");
    // The sum is 100 films plus 2 tv hits minus 1 repeat. Key 7 sits at index 6, since keys begin
    // at 1, and the show lands after the films.
    ASSERT_EQ(items.size(), 101); // film 7 once, at its first place, then the series
    EXPECT_EQ(items[6].id(), u"7");
    EXPECT_EQ(items.last().id(), u"500");

    // 99 hits are a complete answer.
    server.clearRequests();
    // One hit below the limit means that nothing was cut off, so the single combined request is
    // enough.
    server.on("GET", search, ScriptedResponse::json(FakePlexServer::envelope(searchAnswer(99).at("MediaContainer"))));
    EXPECT_EQ(runTask(client->searchItems(QStringLiteral("a"), nullptr, {})).size(), 99);
    EXPECT_EQ(server.requestsTo(search).size(), 1);
}

TEST_F(PlexPlaybackTest, AnAbortedSearchRaisesCancelledEvenWhenTheSupplementsFailedQuietly)
{
    // Declared before the handler, which captures it by reference and is still called while the
    // search runs.
    AbortController abort;
    const QString search = QStringLiteral("/library/search");
    // The first answer has to be full, or there would be no follow-up searches during which to
    // abort. Aborting from inside the handler makes sure that one of them is under way.
    server.on("GET", search, [&abort](const RecordedRequest &r) {
        if (r.query.queryItemValue(QStringLiteral("searchTypes"), QUrl::FullyDecoded) == u"movies,tv,music")
            return ScriptedResponse::json(FakePlexServer::envelope(searchAnswer(100).at("MediaContainer")));
        abort.abort(); // the caller gives up while the supplements run; they fail quietly
        return ScriptedResponse::withStatus(500);
    });
    const std::exception_ptr error = expectedFailure(client->searchItems(QStringLiteral("a"), &abort, {}));
    EXPECT_TRUE(visitError<MediaServerHttpException>(error, [](const MediaServerHttpException &e) {
        // Without a check of the abort at the end, the quiet failures would pass for a finished
        // search and the caller would receive the 100 films.
        EXPECT_EQ(e.type(), MediaServerHttpErrorType::cancelled);
    }));
}

TEST_F(PlexPlaybackTest, ExternalIdLookup)
{
    const QString all = QStringLiteral("/library/all");
    // The attempt limited by year finds nothing, which forces the second attempt without a year.
    // That one gets two entries carrying the wanted id.
    server.on("GET", all, [](const RecordedRequest &r) {
        if (r.query.hasQueryItem(QStringLiteral("year")))
            return ScriptedResponse::json(R"({"MediaContainer":{"Metadata":[]}})");
        // The Guid list names another film; the legacy guid the wanted IMDb id.
        return ScriptedResponse::json(R"({"MediaContainer":{"Metadata":[
            {"ratingKey":"9","type":"movie","title":"Film","guid":"com.plexapp.agents.imdb://tt0133093?lang=en",
             "Guid":[{"id":"tmdb://1"}]},
            {"type":"movie","title":"No key","guid":"com.plexapp.agents.imdb://tt0133093"}]}})");
    });
    const ExternalIds ids{.imdb = QStringLiteral("tt0133093")};
    // The year is widened by one on both sides, so 2004 is asked for as 2003, 2004 and 2005.
    const QList<MediaItem> found =
            runTask(client->findByExternalIds(ids, MediaKind::movie, std::nullopt, std::nullopt,
                                              {QStringLiteral("Film"), QStringLiteral("Other")}, 2004));
    // Key 9 matches through its legacy guid although its `Guid` list holds a different id. The
    // other entry carries the same guid but has no `ratingKey`, so it cannot become an item and is
    // dropped.
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found.first().id(), u"9");
    const QList<RecordedRequest> attempts = server.requestsTo(all);
    // The second title, "Other", is not tried, because "Film" already gave a match.
    ASSERT_EQ(attempts.size(), 2); // the year attempt, then the plain one that matched
    EXPECT_EQ(test::rawQuery(attempts[0]),
              "title=Film&type=1&includeGuids=1&X-Plex-Container-Size=20&year=2003%2C2004%2C2005");
    EXPECT_EQ(test::rawQuery(attempts[1]), "title=Film&type=1&includeGuids=1&X-Plex-Container-Size=20");

    server.clearRequests();
    // An episode, and in the next check a film without titles, give the lookup nothing to search
    // by. Both return an empty list without asking the server.
    EXPECT_TRUE(runTask(client->findByExternalIds(ids, MediaKind::episode, std::nullopt, std::nullopt,
                                                  {QStringLiteral("Film")}, std::nullopt))
                        .isEmpty());
    EXPECT_TRUE(runTask(client->findByExternalIds(ids, MediaKind::movie, std::nullopt, std::nullopt, {}, std::nullopt))
                        .isEmpty());
    EXPECT_TRUE(server.requestsTo(all).isEmpty());
}

TEST_F(PlexPlaybackTest, PreviewIndexReadsAreCapped)
{
    const QString bif = QStringLiteral("/library/parts/555/indexes/sd");
    server.on("GET", bif, ScriptedResponse::text("BIFDATA"));
    EXPECT_EQ(runTask(client->playback().downloadBifFile(555)), QByteArray("BIFDATA"));
    // For this read the token travels in a header.
    EXPECT_EQ(server.requestsTo(bif).first().header("X-Plex-Token"), "token-1");

    // 300 MiB announced: refused from the head, nothing of the body read.
    server.on("GET", bif, ScriptedResponse::text("").header("Content-Length", "314572800").stallAfter(0));
    EXPECT_EQ(runTask(client->playback().downloadBifFile(555)), std::nullopt);
    // An empty body also counts as no file, so callers need not tell an empty array from a missing
    // one.
    server.on("GET", bif, ScriptedResponse::text(""));
    EXPECT_EQ(runTask(client->playback().downloadBifFile(555)), std::nullopt);

    // Its part id is left unset. Without one there is no index path to build, so the source is
    // null and nothing is requested.
    MediaSourceInfo withoutPart;
    const MediaItem item = MediaItem::create(MediaBackend::plex, QStringLiteral("42"), MediaKind::movie);
    server.clearRequests();
    EXPECT_EQ(runTask(client->playback().createScrubPreviewSource(item, withoutPart)), nullptr);
    EXPECT_TRUE(server.requestsTo(bif).isEmpty());
}

TEST_F(PlexPlaybackTest, ScrubPreviewsAreThePartsIndexFileReadBeforeTheyAreHandedOut)
{
    const QString bif = QStringLiteral("/library/parts/555/indexes/sd");
    // Two frames, stamped 0 and 5, with different contents so that the lookup below shows which
    // one was picked.
    server.on("GET", bif, ScriptedResponse::text(test::bifFile({{0, "first"}, {5, "second"}}, 1000)));
    MediaSourceInfo source;
    source.partId = 555;
    // The ratio is taken from the media source and handed on with the frame, since the index bytes
    // used here say nothing about it.
    source.aspectRatio = 2.4;
    const MediaItem item = MediaItem::create(MediaBackend::plex, QStringLiteral("42"), MediaKind::movie);
    const std::shared_ptr<ScrubPreviewSource> previews =
            runTask(client->playback().createScrubPreviewSource(item, source));
    ASSERT_TRUE(previews && previews->isAvailable());
    // No frame is stamped 6, so the last one before that time, stamped 5, is returned.
    const std::optional<ScrubFrame> frame = previews->getFrame(std::chrono::seconds(6));
    ASSERT_TRUE(frame);
    EXPECT_EQ(std::get<BytesScrubFrame>(*frame).bytes, QByteArray("second"));
    EXPECT_EQ(scrubFrameAspectRatio(*frame), 2.4);
    // Counted after a frame was fetched: the single read happened when the source was created, and
    // frames are then served from memory.
    EXPECT_EQ(server.requestsTo(bif).size(), 1);
    // An index file without frames is no source.
    server.on("GET", bif, ScriptedResponse::text("not an index"));
    // A download that succeeds is not enough. Bytes that cannot be read as an index give null, so
    // the caller sees no source in place of an empty one.
    EXPECT_EQ(runTask(client->playback().createScrubPreviewSource(item, source)), nullptr);
}

TEST_F(PlexPlaybackTest, DownloadsKeepTheTokenOnTheServer)
{
    server.json("GET", kMetadataPath,
                playbackMetadata(
                        Json::array({subtitleStream(302, "subrip", false, QStringLiteral("/s/302")),
                                     Json{{"id", 303}, {"streamType", 3}, {"codec", "srt"}, {"external", true}}})));
    // The poster lies on a foreign host and the background on the Plex server, which is the
    // difference that matters for the token.
    const MediaItem item = MediaItem::create(MediaBackend::plex, QStringLiteral("42"), MediaKind::movie,
                                             {.thumbPath = QStringLiteral("https://img.example.org/p.jpg"),
                                              .artPath = QStringLiteral("/library/metadata/42/art/1")});
    const QList<DownloadArtworkSpec> artwork = runTask(client->playback().resolveDownloadArtwork(item));
    ASSERT_EQ(artwork.size(), 2);
    // An absolute address is passed on untouched. Adding the token here would hand it to another
    // host.
    EXPECT_EQ(artwork[0].url, u"https://img.example.org/p.jpg");
    // A path relative to the server gets the base address and the token, because the server asks
    // for it.
    EXPECT_EQ(artwork[1].url, server.baseUrl() + QStringLiteral("/library/metadata/42/art/1?X-Plex-Token=token-1"));

    // The spaces around the 9 are trimmed before it is compared with the Media ids, and the result
    // carries the plain "9".
    const DownloadResolution resolution = runTask(client->playback().resolveDownload(item, 0, QStringLiteral(" 9 ")));
    EXPECT_EQ(resolution.videoUrl, partUrl());
    EXPECT_EQ(resolution.mediaSourceId, u"9");
    EXPECT_TRUE(resolution.subtitlesResolved);
    ASSERT_EQ(resolution.subtitles.size(), 1); // the external stream without a key is left out
    // The index is the stream's own id, not its place in the list.
    EXPECT_EQ(resolution.subtitles.first().index, 302);
    // An unknown source id fails. Quietly taking version 9 instead would download a different file
    // from the one asked for.
    EXPECT_EQ(describeError(expectedFailure(client->playback().resolveDownload(item, 0, QStringLiteral("10")))).text,
              u"Requested Plex download source is no longer available");
}

TEST_F(PlexPlaybackTest, LyricsTrustACachedCopyWithStreams)
{
    const QString scope = client->scopedServerId();
    // The `Stream` list is there but empty. That counts as stream data saying that the track has
    // no lyrics, so the answer is final and no request follows.
    const Json withoutLyrics = parseJson(std::string_view(
            R"({"MediaContainer":{"Metadata":[{"ratingKey":"42","Media":[{"Part":[{"Stream":[]}]}]}]}})"));
    runTask(cache->put(scope, kMetadataPath, withoutLyrics));
    const MediaItem track = MediaItem::create(MediaBackend::plex, QStringLiteral("42"), MediaKind::track);
    EXPECT_EQ(runTask(client->fetchLyrics(track)), std::nullopt);
    EXPECT_TRUE(server.requestsTo(kMetadataPath).isEmpty());

    // A copy without any stream data brings one metadata read, then the lyrics.
    runTask(cache->put(scope, kMetadataPath,
                       parseJson(std::string_view(R"({"MediaContainer":{"Metadata":[{"ratingKey":"42"}]}})"))));
    // Two lyrics streams are offered, and the `lrc` one is picked although the plain text stream
    // stands first.
    server.on("GET", kMetadataPath, ScriptedResponse::json(R"({"MediaContainer":{"Metadata":[{"Media":[{"Part":[
        {"Stream":[{"streamType":4,"key":"/library/streams/76","format":"txt"},
                   {"streamType":4,"key":"/library/streams/77","format":"lrc"}]}]}]}]}})"));
    // Only stream 77 has a scripted answer. The request asks for `format=xml`, yet a plain text
    // reply with a time tag must still be understood.
    server.on("GET", QStringLiteral("/library/streams/77"),
              ScriptedResponse::text("[00:01.00]Hello").header("Content-Type", "text/plain"));
    const std::optional<Lyrics> lyrics = runTask(client->fetchLyrics(track));
    ASSERT_EQ(server.requestsTo(kMetadataPath).size(), 1);
    // This read asks for streams but not for markers or chapters, unlike the one at playback
    // start.
    EXPECT_EQ(test::rawQuery(server.requestsTo(kMetadataPath).first()), "checkFiles=1&includeStreams=1");
    ASSERT_EQ(server.requestsTo(QStringLiteral("/library/streams/77")).size(), 1);
    EXPECT_EQ(test::rawQuery(server.requestsTo(QStringLiteral("/library/streams/77")).first()), "format=xml");
    ASSERT_TRUE(lyrics.has_value());
    // The time tag `[00:01.00]` in the reply is what makes the lyrics timed.
    EXPECT_TRUE(lyrics->synced);
}

TEST_F(PlexPlaybackTest, ExtrasAndFileInformationFromTheCacheAndTheServer)
{
    const QString scope = client->scopedServerId();
    // This copy has chapters but no `Stream` list in its part. It is complete enough for extras
    // and too thin for file information, and the two halves of the test rest on that difference.
    const Json listCopy = parseJson(std::string_view(R"({"MediaContainer":{"Metadata":[{"ratingKey":"42",
        "Chapter":[{"id":1,"index":1,"tag":"Intro","startTimeOffset":0,"endTimeOffset":60000}],
        "Media":[{"id":9,"Part":[{"id":555,"key":"/p"}]}]}]}})"));
    runTask(cache->put(scope, kMetadataPath, listCopy));

    // Cache first: the stored chapters, no request.
    const PlaybackExtras cached = runTask(client->playback().fetchPlaybackExtras(QStringLiteral("42")));
    EXPECT_EQ(cached.chapters.size(), 1);
    EXPECT_TRUE(server.requestsTo(kMetadataPath).isEmpty());
    // The cache-only variant finds the same row; having a value is how it reports that a copy was
    // there.
    EXPECT_TRUE(runTask(client->playback().fetchPlaybackExtrasFromCacheOnly(QStringLiteral("42"), std::nullopt, false,
                                                                            std::nullopt))
                        .has_value());

    // Refresh: the server first; its failure falls back to the row, and a
    // failure with no row gives empty extras.
    server.on("GET", kMetadataPath, ScriptedResponse::withStatus(500));
    // The last argument asks for a refresh, which is why the server is contacted here although the
    // stored row would do.
    const PlaybackExtras refreshed = runTask(
            client->playback().fetchPlaybackExtras(QStringLiteral("42"), std::nullopt, std::nullopt, false, true));
    EXPECT_EQ(server.requestsTo(kMetadataPath).size(), 1);
    EXPECT_EQ(refreshed.chapters.size(), 1);
    // Item 43 has neither a stored row nor a scripted answer. The call still returns normally, so
    // a player can start without extras.
    const PlaybackExtras none = runTask(client->playback().fetchPlaybackExtras(QStringLiteral("43")));
    EXPECT_TRUE(none.chapters.isEmpty() && none.markers.isEmpty());

    // File information: the list copy lacks stream detail, so the server is
    // asked; unreachable, the stored copy serves.
    server.clearRequests();
    const MediaItem item = MediaItem::create(MediaBackend::plex, QStringLiteral("42"), MediaKind::movie);
    // The 500 answer set above still applies, so the one request fails and the information is
    // built from the stored copy.
    const std::optional<MediaFileInfo> info = runTask(client->playback().getFileInfo(item));
    EXPECT_EQ(server.requestsTo(kMetadataPath).size(), 1);
    ASSERT_TRUE(info.has_value());
}

TEST_F(PlexPlaybackTest, SubtitleSearchDownloadAndKeepalive)
{
    const QString subtitles = QStringLiteral("/library/metadata/42/subtitles");
    // An answer without a `Stream` list is a valid empty result. It must not be logged as a
    // failure, which the cleared log makes visible.
    server.on("GET", subtitles, ScriptedResponse::json(R"({"MediaContainer":{"size":0}})"));
    MemoryLogOutput::clearLogs();
    EXPECT_TRUE(runTask(client->playback().searchSubtitles(QStringLiteral("42"), QStringLiteral("en"), QString()))
                        .isEmpty());
    EXPECT_FALSE(loggedContaining(QStringLiteral("Failed to search subtitles")));
    // Both flags are sent as 0 when not asked for, while the empty title is left out.
    EXPECT_EQ(test::rawQuery(server.requestsTo(subtitles).first()), "language=en&hearingImpaired=0&forced=0");

    // The list mixes a proper stream with the bare number 3. One unreadable entry spoils the whole
    // answer: the search gives an empty list and logs, and the good entry is not returned either.
    server.on("GET", subtitles,
              ScriptedResponse::json(R"({"MediaContainer":{"Stream":[{"id":1,"key":"/s/1","codec":"srt"},3]}})"));
    EXPECT_TRUE(runTask(client->playback().searchSubtitles(QStringLiteral("42"), std::nullopt, QStringLiteral("T")))
                        .isEmpty());
    EXPECT_TRUE(loggedContaining(QStringLiteral("Failed to search subtitles")));

    server.on("PUT", subtitles, ScriptedResponse::withStatus(200));
    PlexPlayback::SubtitleDownload download{.itemId = QStringLiteral("42"),
                                            .codec = QStringLiteral("srt"),
                                            .forced = true,
                                            .key = QStringLiteral("/s/1"),
                                            .language = QStringLiteral("en"),
                                            .providerTitle = QStringLiteral("P")};
    EXPECT_TRUE(runTask(client->playback().downloadSubtitle(download)));
    const QList<RecordedRequest> puts = server.requestsTo(subtitles);
    // The two searches used the same path, so the list begins with their GET requests and just the
    // last entry is the PUT.
    EXPECT_EQ(test::rawQuery(puts.last()),
              "key=%2Fs%2F1&codec=srt&language=en&hearingImpaired=0&forced=1&providerTitle=P");

    // A keepalive to a server that is gone only logs.
    server.stop();
    // The test passes if this returns at all: an exception would come out of `runTask` and fail
    // it.
    runTask(client->playback().pingTranscodeSession(QStringLiteral("tsid")));
}

TEST_F(PlexPlaybackTest, SequelSeasonsGateTheLookupAndOutsideIdsAreRead)
{
    // Both shows come back for the same guid, so the guid alone cannot decide. Their season lists
    // have to.
    server.on("GET", QStringLiteral("/library/all"), ScriptedResponse::json(R"({"MediaContainer":{"Metadata":[
        {"ratingKey":"10","type":"show","title":"A"},{"ratingKey":"11","type":"show","title":"B"}]}})"));
    server.on("GET", QStringLiteral("/library/metadata/10/children"),
              ScriptedResponse::json(R"({"MediaContainer":{"size":2,"totalSize":2,"Metadata":[
        {"ratingKey":"101","type":"season","index":1},{"ratingKey":"103","type":"season","index":3}]}})"));
    server.on("GET", QStringLiteral("/library/metadata/11/children"),
              ScriptedResponse::json(R"({"MediaContainer":{"size":1,"totalSize":1,"Metadata":[
        {"ratingKey":"111","type":"season","index":1}]}})"));
    // Season 3 is asked for. Show 10 has seasons 1 and 3 and stays; show 11 has just season 1 and
    // is dropped.
    const QList<MediaItem> found =
            runTask(client->findByExternalIds({}, MediaKind::show, QStringLiteral("plex://show/abc"),
                                              ExternalSeasonRef{.tvdb = 3, .tmdb = 3}, {}, std::nullopt));
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found.first().id(), u"10");
    EXPECT_EQ(test::rawQuery(server.requestsTo(QStringLiteral("/library/all")).first()),
              "guid=plex%3A%2F%2Fshow%2Fabc&type=2&includeGuids=1");

    // The `Guid` list has no TVDB entry, so that id can come just from the legacy guid, as the
    // part between `://` and the `?`.
    server.on("GET", kMetadataPath, ScriptedResponse::json(R"({"MediaContainer":{"Metadata":[{"ratingKey":"42",
        "guid":"com.plexapp.agents.thetvdb://81189?lang=en","Guid":[{"id":"imdb://tt0903747"},{"id":"tmdb://1396"}]}]}})"));
    const ExternalIds ids = runTask(client->fetchExternalIds(QStringLiteral("42")));
    EXPECT_EQ(ids.imdb, u"tt0903747");
    EXPECT_EQ(ids.tmdb, u"1396");
    EXPECT_EQ(ids.tvdb, u"81189"); // filled from the legacy guid
    EXPECT_EQ(test::rawQuery(server.requestsTo(kMetadataPath).first()), "includeGuids=1");
    server.on("GET", kMetadataPath, ScriptedResponse::withStatus(500));
    // A failing lookup gives empty ids and does not raise, so callers can carry on without them.
    EXPECT_TRUE(runTask(client->fetchExternalIds(QStringLiteral("42"))).isEmpty());
}

TEST_F(PlexPlaybackTest, AudioStreamOfATranscode)
{
    server.json("GET", kMetadataPath, playbackMetadata());
    // Set as a standing answer and not queued, because every row below asks for a decision.
    server.on("GET", kDecisionPath, ScriptedResponse::json(decisionAnswer("mp4")));
    MediaAudioTrack japanese;
    // No stream has the id 900, so a preserved track cannot be found again by id and its language
    // has to do it. English leads to stream 201; no stream is marked `jpn`.
    japanese.id = 900;
    japanese.languageCode = QStringLiteral("jpn");
    japanese.language = QStringLiteral("Japanese");
    MediaAudioTrack english = japanese;
    english.languageCode = QStringLiteral("eng");
    english.language = QStringLiteral("English");
    // Three sources are tried: an explicit id, a preserved track, the server's own selection. Id
    // 12 is in no metadata and is sent all the same. A preserved track that is not found does not
    // fall back to 202; the parameter is then left out and no active stream is reported.
    const struct
    {
        const char *name;
        std::optional<int> selected;
        std::optional<MediaAudioTrack> preserved;
        QByteArray parameter; // "" when none is sent
        std::optional<int> active;
    } cases[] = {
            {"an explicit id is sent unchanged", 12, std::nullopt, "audioStreamID=12", 12},
            {"the server's selected track", std::nullopt, std::nullopt, "audioStreamID=202", 202},
            {"a preserved track found again", std::nullopt, english, "audioStreamID=201", 201},
            {"a preserved track found nowhere", std::nullopt, japanese, "", std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        server.clearRequests();
        PlaybackInitializationOptions o = options();
        o.selectedAudioStreamId = c.selected;
        o.preservedAudioTrack = c.preserved;
        const PlaybackInitializationResult result = runTask(client->playback().getPlaybackInitialization(o));
        EXPECT_TRUE(result.isTranscoding);
        EXPECT_EQ(result.activeAudioStreamId, c.active);
        const QList<QByteArray> pairs = test::rawQueryPairs(server.requestsTo(kDecisionPath).first());
        // Searches by prefix, because the last row has to show that no value was sent, whatever it
        // might have been.
        const bool sent = std::any_of(pairs.begin(), pairs.end(),
                                      [](const QByteArray &p) { return p.startsWith("audioStreamID="); });
        EXPECT_EQ(sent, !c.parameter.isEmpty());
        if (sent) {
            EXPECT_TRUE(pairs.contains(c.parameter));
        }
    }
    // In direct play only a preserved track that was found again is reported.
    PlaybackInitializationOptions direct = options("original");
    // The server's selected track 202 is not reported here either: the original file plays, and
    // the requested language was not found in it.
    direct.preservedAudioTrack = japanese;
    EXPECT_FALSE(runTask(client->playback().getPlaybackInitialization(direct)).activeAudioStreamId.has_value());
}
