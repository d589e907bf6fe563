/*
 * Checks how a Plex transcode is negotiated: request and configuration become an ordered parameter
 * list, the list is encoded into a decision request and a start path, and the server's answer is
 * reduced to an outcome and a container. Most tests call one of these steps directly, without a
 * network. The last one runs the whole exchange against a local fake server, where each answer has
 * to be queued before the call that consumes it. The log and the registered tokens are reached
 * through static calls and outlive a single test, so they are cleared where they matter.
 */
#include "app/services/plex/plex_transcode_decision.h"

#include "app/utils/http/media_server_http_client.h"
#include "app/utils/logging/app_logger.h"
#include "app/utils/logging/log_redaction_manager.h"
#include "tests/support/coro.h"
#include "tests/support/fake_http_server.h"
#include "tests/support/memory_log.h"

#include <gtest/gtest.h>

using namespace zorvan;
using test::FakeHttpServer;
using test::runTask;
using test::ScriptedResponse;
using DecisionOutcome = TranscodeDecisionOutcome;

namespace {

// The address only fills the field, since the builders here make no connection and the exchange
// test uses its own server. Passing no device is how a test checks that X-Plex-Device is left out.
PlexConfig config(std::optional<QString> device = QStringLiteral("Linux"))
{
    PlexConfig c;
    c.baseUrl = QStringLiteral("http://127.0.0.1:1");
    c.token = QStringLiteral("tok");
    c.clientIdentifier = QStringLiteral("client-1");
    c.version = QStringLiteral("1.2.3");
    c.platform = QStringLiteral("Linux");
    c.device = std::move(device);
    c.deviceName = QStringLiteral("Desk");
    return c;
}

// Keeps the order of the parameters, so comparing the result pins sequence, missing entries and
// duplicates at once.
QStringList names(const PlexTranscodeParams &params)
{
    QStringList out;
    for (const auto &[name, value] : params)
        out << name;
    return out;
}

QString paramValue(const PlexTranscodeParams &params, const QString &name)
{
    for (const auto &[n, value] : params) {
        if (n == name)
            return value;
    }
    // A marker instead of an empty string, so that a missing parameter cannot pass for one sent
    // with an empty value.
    return QStringLiteral("<absent>");
}

// No key is set, so the track can only be reached inside the media file. Setting a key turns it
// into one that can be fetched separately.
MediaSubtitleTrack embedded(const char *codec)
{
    MediaSubtitleTrack t;
    t.id = 3;
    t.codec = QString::fromLatin1(codec);
    return t;
}

using zorvan::test::loggedContaining;

} // namespace

TEST(PlexTranscodeDecision, OutcomeOfDecisionAnswers)
{
    // Codes may arrive as numbers or as text. A general code of 2001 fails even beside a transcode
    // code of 1001, and 3000 fails even when acceptance is forced. Forcing only changes the 1000
    // case, from direct play only to an accepted transcode. An object without any code counts as
    // accepted, but a body that is a list or plain text fails.
    const struct
    {
        const char *body;
        bool forceAccept;
        DecisionOutcome expected;
    } cases[] = {
            {R"({"MediaContainer":{"generalDecisionCode":1001,"transcodeDecisionCode":1001}})", false,
             DecisionOutcome::transcodeOk},
            {R"({"MediaContainer":{"transcodeDecisionCode":"1000"}})", false, DecisionOutcome::directPlayOnly},
            {R"({"MediaContainer":{"generalDecisionCode":2001,"transcodeDecisionCode":1001}})", false,
             DecisionOutcome::failed},
            {R"({"MediaContainer":{"mdeDecisionCode":"3000"}})", true, DecisionOutcome::failed},
            {R"({"MediaContainer":{}})", false, DecisionOutcome::transcodeOk},
            {R"({"MediaContainer":{"transcodeDecisionCode":1000}})", true, DecisionOutcome::transcodeOk},
            {R"({"MediaContainer":{"generalDecisionCode":1000}})", false, DecisionOutcome::directPlayOnly},
            // transcode 1001 is read before general 1000
            {R"({"MediaContainer":{"generalDecisionCode":1000,"transcodeDecisionCode":1001}})", false,
             DecisionOutcome::transcodeOk},
            // without a MediaContainer object the body itself carries the codes
            {R"({"MediaContainer":[1],"transcodeDecisionCode":1000})", false, DecisionOutcome::directPlayOnly},
            {R"([{"transcodeDecisionCode":1000}])", false, DecisionOutcome::failed},
            {R"("text")", true, DecisionOutcome::failed},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(parseTranscodeDecisionOutcome(DecodedJson::parse(c.body), c.forceAccept), c.expected) << c.body;
    }
    EXPECT_EQ(transcodeDecisionOutcomeText(DecisionOutcome::directPlayOnly),
              u"TranscodeDecisionOutcome.directPlayOnly");
}

TEST(PlexTranscodeDecision, SelectedContainerNeedsTheFullShape)
{
    // Only the first Metadata entry and its first Media are looked at. Unlike the playback
    // metadata check, a leading 1 is not skipped, so the mp4 behind it is not found, and a single
    // object in place of the Metadata list is not accepted either.
    const struct
    {
        const char *body;
        std::optional<QString> expected;
    } cases[] = {
            {R"({"MediaContainer":{"Metadata":[{"Media":[{"container":"mpegts"}]}]}})", QStringLiteral("mpegts")},
            {R"({"MediaContainer":{"Metadata":[{"Media":[{}]}]}})", std::nullopt},
            {R"({"MediaContainer":{"Metadata":{"Media":[{"container":"mp4"}]}}})", std::nullopt},
            {R"({"MediaContainer":{"Metadata":[]}})", std::nullopt},
            {R"({"MediaContainer":{"Metadata":[1,{"Media":[{"container":"mp4"}]}]}})", std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(decisionSelectedContainer(DecodedJson::parse(c.body)), c.expected) << c.body;
}

TEST(PlexTranscodeDecision, EncodingLeavesOnlyUnreservedCharacters)
{
    // Letters, digits and - . _ ~ stay as they are; the brackets, star, quote and exclamation mark
    // are escaped too. é becomes its two UTF-8 bytes, %C3%A9. Text that is already escaped is
    // escaped again, so %2C turns into %252C, which the codec lists in the client profile depend
    // on.
    EXPECT_EQ(plexEncode(QStringLiteral("a b(c)*'!~-_.é,%2C")), u"a%20b%28c%29%2A%27%21~-_.%C3%A9%2C%252C");
}

TEST(PlexTranscodeDecision, VideoParametersAndStartPath)
{
    VideoTranscodeRequest request{.audioStreamId = 12,
                                  .mediaIndex = 1,
                                  .partId = 77,
                                  .partIndex = 0,
                                  .preset = TranscodeQualityPreset::p720_3mbps,
                                  .itemId = QStringLiteral("42"),
                                  .sessionIdentifier = QStringLiteral("sid"),
                                  .transcodeSessionId = QStringLiteral("tsid")};
    // The last argument picks the segment container: false gives mp4 with h264 and hevc, true
    // gives mpegts with h264 only.
    const PlexTranscodeParams params = buildVideoTranscodeParams(request, config(), false);
    // The complete list in order. A new or moved parameter has to be entered here too, because the
    // start path is written in the same sequence.
    EXPECT_EQ(names(params),
              QStringList({"hasMDE",
                           "path",
                           "mediaIndex",
                           "partIndex",
                           "protocol",
                           "fastSeek",
                           "directPlay",
                           "directStream",
                           "subtitleSize",
                           "audioBoost",
                           "location",
                           "addDebugOverlay",
                           "autoAdjustQuality",
                           "videoResolution",
                           "videoQuality",
                           "directStreamAudio",
                           "mediaBufferSize",
                           "session",
                           "subtitles",
                           "audioStreamID",
                           "Accept-Language",
                           "X-Plex-Session-Identifier",
                           "X-Plex-Client-Profile-Extra",
                           "X-Plex-Incomplete-Segments",
                           "X-Plex-Features",
                           "X-Plex-Model",
                           "X-Plex-Language",
                           "X-Plex-Product",
                           "X-Plex-Version",
                           "X-Plex-Client-Identifier",
                           "X-Plex-Platform",
                           "X-Plex-Client-Profile-Name",
                           "X-Plex-Device",
                           "X-Plex-Device-Name",
                           "X-Plex-Token"}));
    // The 720p preset shows up in two places: as resolution and quality here, and as the 3000
    // bitrate limit inside the client profile below. It also switches direct play off.
    EXPECT_EQ(paramValue(params, "videoResolution"), u"1280x720");
    EXPECT_EQ(paramValue(params, "videoQuality"), u"75");
    EXPECT_EQ(paramValue(params, "directPlay"), u"0");
    EXPECT_EQ(paramValue(params, "path"), u"/library/metadata/42");
    // The commas between codecs are escaped inside the value, because the profile has its own
    // syntax. The value is then escaped as a whole when it goes into an address: h264%2Chevc here
    // becomes h264%252Chevc in the path below.
    EXPECT_EQ(paramValue(params, "X-Plex-Client-Profile-Extra"),
              u"add-settings(DirectPlayStreamSelection=true)"
              "+add-limitation(scope=videoCodec&scopeName=*&type=upperBound&name=video.bitrate&value=3000&replace=true)"
              "+add-transcode-target(type=videoProfile&context=streaming&protocol=hls&container=mp4"
              "&videoCodec=h264%2Chevc&audioCodec=aac%2Cac3%2Ceac3%2Cmp3)"
              "+add-transcode-target(type=subtitleProfile&context=streaming&protocol=hls&container=webvtt"
              "&subtitleCodec=webvtt)");

    // The token is the last parameter in the list, but the start path leaves it out and so ends
    // with the device name.
    const QString path = buildTranscodeStartPathFromParams(params, kVideoTranscodeStartPath);
    EXPECT_TRUE(path.startsWith(u"/video/:/transcode/universal/start.m3u8?hasMDE=1&path=%2Flibrary%2Fmetadata%2F42&"))
            << path.toStdString();
    EXPECT_TRUE(path.contains(u"X-Plex-Client-Profile-Extra=add-settings%28DirectPlayStreamSelection%3Dtrue%29%2B"));
    EXPECT_TRUE(path.contains(u"videoCodec%3Dh264%252Chevc"));
    EXPECT_TRUE(path.endsWith(u"&X-Plex-Device-Name=Desk")) << path.toStdString();
    EXPECT_FALSE(path.contains(u"X-Plex-Token"));

    // The TS profile and an original request without an audio stream.
    request.preset = TranscodeQualityPreset::original;
    request.audioStreamId.reset();
    // Each absent name has its own cause: the original preset drops resolution and quality, the
    // reset id drops audioStreamID, and the configuration without a device drops X-Plex-Device.
    const PlexTranscodeParams original = buildVideoTranscodeParams(request, config(std::nullopt), true);
    for (const char *absent : {"videoResolution", "videoQuality", "audioStreamID", "X-Plex-Device"})
        EXPECT_FALSE(names(original).contains(QString::fromLatin1(absent))) << absent;
    EXPECT_EQ(paramValue(original, "directPlay"), u"1");
    EXPECT_EQ(paramValue(original, "directStream"), u"1");
    // The bitrate limitation is gone because the original preset sets no limit, and hevc is gone
    // because of the mpegts profile.
    EXPECT_EQ(paramValue(original, "X-Plex-Client-Profile-Extra"),
              u"add-settings(DirectPlayStreamSelection=true)"
              "+add-transcode-target(type=videoProfile&context=streaming&protocol=hls&container=mpegts"
              "&videoCodec=h264&audioCodec=aac%2Cac3%2Ceac3%2Cmp3)"
              "+add-transcode-target(type=subtitleProfile&context=streaming&protocol=hls&container=webvtt"
              "&subtitleCodec=webvtt)");
}

TEST(PlexTranscodeDecision, EmbeddedSubtitlesBurnOnlyWhenTheServerCanConvertThem)
{
    // Burning draws the subtitle into the picture, so the file can no longer be played directly
    // and directPlay falls to 0 even at original quality. "SRT" shows that the codec's case does
    // not matter. Codec eia_608 is not burned, and a track with a key is left to be loaded beside
    // the video.
    const struct
    {
        std::optional<MediaSubtitleTrack> track;
        const char *subtitles;
        const char *directPlay; // at the original preset
    } cases[] = {
            {embedded("hdmv_pgs_subtitle"), "burn", "0"},
            {embedded("SRT"), "burn", "0"},
            {embedded("eia_608"), "none", "1"},
            {[] {
                 MediaSubtitleTrack t = embedded("srt");
                 t.key = QStringLiteral("/library/streams/3");
                 return t;
             }(),
             "none", "1"},
            {std::nullopt, "none", "1"},
    };
    for (const auto &c : cases) {
        // Only the track is set, so the rows differ in nothing else and a directPlay of 0 can only
        // come from burning.
        const VideoTranscodeRequest request{.subtitleTrack = c.track};
        const PlexTranscodeParams params = buildVideoTranscodeParams(request, config(), false);
        EXPECT_EQ(paramValue(params, "subtitles"), QString::fromLatin1(c.subtitles));
        EXPECT_EQ(paramValue(params, "directPlay"), QString::fromLatin1(c.directPlay));
    }
}

TEST(PlexTranscodeDecision, MusicParameters)
{
    const MusicTranscodeRequest request{.mediaIndex = 0,
                                        .partIndex = 0,
                                        .preset = AudioQualityPreset::medium,
                                        .itemId = QStringLiteral("9"),
                                        .sessionIdentifier = QStringLiteral("sid"),
                                        .transcodeSessionId = QStringLiteral("tsid")};
    // Music sends a shorter list than video, without resolution, subtitle or language entries.
    // Having no device in the configuration removes X-Plex-Device here as well.
    const PlexTranscodeParams params = buildMusicTranscodeParams(request, config(std::nullopt));
    EXPECT_EQ(names(params),
              QStringList({"hasMDE", "path", "mediaIndex", "partIndex", "protocol", "directPlay", "directStream",
                           "musicBitrate", "session", "X-Plex-Session-Identifier", "X-Plex-Client-Profile-Extra",
                           "X-Plex-Product", "X-Plex-Version", "X-Plex-Client-Identifier", "X-Plex-Platform",
                           "X-Plex-Device-Name", "X-Plex-Token"}));
    EXPECT_EQ(paramValue(params, "protocol"), u"http");
    EXPECT_EQ(paramValue(params, "musicBitrate"), u"192");
    // The medium preset asks for 192, while original must send no musicBitrate at all, since any
    // number would ask for a limit.
    const MusicTranscodeRequest original{.preset = AudioQualityPreset::original};
    EXPECT_FALSE(names(buildMusicTranscodeParams(original, config())).contains(u"musicBitrate"_qs));
    // The decision path is derived from the start path, so both requests of one negotiation stay
    // under the same prefix.
    EXPECT_EQ(transcodeDecisionPath(kMusicTranscodeStartPath), u"/music/:/transcode/universal/decision");
}

TEST(PlexTranscodeDecision, LoggedBodyIsCut)
{
    // An answer without a body is logged as a visible marker and not as blank text.
    EXPECT_EQ(transcodeDecisionLogBody(ResponseData()), u"<empty>");
    const QString body(5000, QLatin1Char('x'));
    // 5000 characters are cut to the first 2000 plus an ellipsis. Exactly 2000 is still within the
    // limit, so the next check expects the text unchanged and without the ellipsis.
    EXPECT_EQ(transcodeDecisionLogBody(ResponseData(body)), QString(2000, QLatin1Char('x')) + QStringLiteral("…"));
    EXPECT_EQ(transcodeDecisionLogBody(ResponseData(body.left(2000))), body.left(2000));

    // A token the cut would split is hidden whole first: neither half survives.
    LogRedactionManager::registerToken(u"plex-token-4242"_qs);
    const QString straddling = body.left(1995) + u" plex-token-4242 end"_qs;
    const QString logged = transcodeDecisionLogBody(ResponseData(straddling));
    // Has to come after the body was formatted, or there would be nothing left to hide, and before
    // the test ends, or the token would stay registered for later tests.
    LogRedactionManager::clearTrackedValues();
    EXPECT_FALSE(logged.contains(u"plex-"_qs)) << logged.right(20).toStdString();
    EXPECT_TRUE(logged.endsWith(u"…"_qs));
}

TEST(PlexTranscodeDecision, ExchangeWithTheServer)
{
    // Declared before the client because the client needs its address, which also means that the
    // server is destroyed last.
    FakeHttpServer server;
    MediaServerHttpClient http(MediaServerHttpClientOptions{.baseUrl = server.baseUrl().toString()});
    // Short list made by hand: a space, profile punctuation and an already escaped comma exercise
    // the encoding, and the token shows which of the two addresses carries it.
    const PlexTranscodeParams params = {{"session", "s 1"},
                                        {"X-Plex-Client-Profile-Extra", "add-settings(a=b)+t(c=h264%2Chevc)"},
                                        {"X-Plex-Token", "tok"}};
    const QString decision = QStringLiteral("/video/:/transcode/universal/decision");
    const QByteArray mpegts = R"({"MediaContainer":{"generalDecisionCode":1001,"transcodeDecisionCode":1001,
                                 "Metadata":[{"Media":[{"container":"mpegts"}]}]}})";

    // The answer names another container: not honoured, but the start path is built.
    server.enqueue("GET", decision, ScriptedResponse::json(mpegts));
    // Cleared so that the container message checked below must come from this call.
    MemoryLogOutput::clearLogs();
    TranscodeDecisionResult result =
            runTask(runTranscodeDecision(http, params, false, kVideoTranscodeStartPath, QStringLiteral("mp4")));
    // A different container does not make the decision fail: the outcome stays accepted and a
    // start path is returned. A caller that insists on mp4 has to look at this flag.
    EXPECT_FALSE(result.containerHonored);
    EXPECT_EQ(result.outcome, DecisionOutcome::transcodeOk);
    // Compare this with the request actually sent, below. The start path escapes the brackets as
    // %28 and %29 and has no token, whereas the request keeps the brackets plain and carries the
    // token. The comma ends up as %252C in both.
    EXPECT_EQ(result.startPath,
              u"/video/:/transcode/universal/start.m3u8?session=s%201"
              "&X-Plex-Client-Profile-Extra=add-settings%28a%3Db%29%2Bt%28c%3Dh264%252Chevc%29");
    EXPECT_TRUE(loggedContaining(QStringLiteral("Transcode decision did not honour container=mp4 (got mpegts)")));
    // Stops the test if nothing was sent, because first() on an empty list is not allowed.
    ASSERT_EQ(server.requests().size(), 1);
    const test::RecordedRequest &sent = server.requests().first();
    EXPECT_EQ(sent.target,
              "/video/:/transcode/universal/decision?session=s%201"
              "&X-Plex-Client-Profile-Extra=add-settings(a%3Db)%2Bt(c%3Dh264%252Chevc)&X-Plex-Token=tok");
    EXPECT_EQ(sent.header("Accept"), "application/json");
    EXPECT_EQ(sent.header("Accept-Language"), "en");

    // The same answer with the container that was required; and without any requirement.
    server.enqueue("GET", decision, ScriptedResponse::json(mpegts));
    result = runTask(runTranscodeDecision(http, params, false, kVideoTranscodeStartPath, QStringLiteral("mpegts")));
    EXPECT_TRUE(result.containerHonored);
    EXPECT_TRUE(result.startPath.has_value());

    // Direct play only honours any container.
    server.enqueue("GET", decision, ScriptedResponse::json(R"({"MediaContainer":{"transcodeDecisionCode":1000}})"));
    // This answer names no container at all, yet mp4 counts as honoured, since no transcoded
    // output is involved. The start path is still built.
    result = runTask(runTranscodeDecision(http, params, false, kVideoTranscodeStartPath, QStringLiteral("mp4")));
    EXPECT_TRUE(result.containerHonored);
    EXPECT_EQ(result.outcome, DecisionOutcome::directPlayOnly);
    EXPECT_TRUE(result.startPath.has_value());

    // Another status is a failure without a start path, whatever the body says.
    server.enqueue("GET", decision, ScriptedResponse::json(mpegts, 400));
    // The body is the one accepted twice above, so only the 400 status can cause the failure. The
    // true argument and the absence of a required container do not change that.
    result = runTask(runTranscodeDecision(http, params, true, kVideoTranscodeStartPath, std::nullopt));
    EXPECT_EQ(result.outcome, DecisionOutcome::failed);
    EXPECT_FALSE(result.startPath.has_value());
    EXPECT_TRUE(loggedContaining(QStringLiteral("Transcode decision returned 400")));
}
