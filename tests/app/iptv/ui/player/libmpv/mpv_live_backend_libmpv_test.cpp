// The live backend over real libmpv (the runner's player plug-in in-process,
// outputs off) on a loopback MPEG-TS channel: 1920x1080 at 25 fps with
// 6-channel audio.

#include "app/iptv/core/playback/stream_format.h"
#include "app/iptv/ui/player/mpv_live_backend.h"
#include "app/mpv/player_native.h"
#include "app/utils/logging/app_logger.h"
#include "app/utils/logging/log_redaction_manager.h"
#include "runner/runner_log.h"
#include "tests/app/iptv/ui/player/libmpv/command_tap_player.h"
#include "tests/runner/player/player_harness.h"
#include "tests/support/coro.h"
#include "tests/support/event_loop.h"
#include "tests/support/fake_http_server.h"
#include "tests/support/fake_live_stream_server.h"

#include <QElapsedTimer>
#include <QFile>
#include <QScopeGuard>

#include <utility>

#include <gtest/gtest.h>

namespace zorvan {
namespace {

using test::runTask;
using test::spinUntil;

// Asks `read` again (a tenth of a second apart) until `done` holds of its
// answer; the limit only stops a broken run from hanging.
template <typename T, typename Read, typename Done>
std::optional<T> readUntil(Read read, Done done, int limitMs)
{
    std::optional<T> answer;
    QElapsedTimer elapsed;
    elapsed.start();
    while (elapsed.elapsed() < limitMs) {
        answer = runTask(read());
        if (answer && done(*answer))
            return answer;
        spinUntil([] { return false; }, 100);
    }
    return answer;
}

// The live backend over the runner's player plug-in in-process (outputs off,
// no configuration) and the events it emitted.
struct LiveBackendOverLibmpv
{
    LiveBackendOverLibmpv()
        : harness(pluginOptions()),
          native(createVideoPlayer({.messenger = harness.messengers.app(), .owners = &owners})),
          player(*native),
          backend(player)
    {
        QObject::connect(&backend, &LiveBackend::event, [this](LiveBackendEvent e) { events.append(toString(e)); });
    }
    ~LiveBackendOverLibmpv()
    {
        close();
        LogRedactionManager::clearTrackedValues();
    }
    // Stops the stream and lets the player go.
    void close()
    {
        if (std::exchange(closed, true))
            return;
        runTask(backend.stop());
        runTask(backend.dispose());
        runTask(native->dispose());
    }
    qsizetype firstFrames() const { return events.count(QStringLiteral("LiveFirstFrame")); }
    // A property of the file that plays, as libmpv reads it.
    std::optional<QString> property(const QString &name) { return runTask(native->getProperty(name)); }

    static runner::PlayerPluginOptions pluginOptions()
    {
        runner::PlayerPluginOptions options = runner::test::PlayerHarness::nullOutputs();
        options.overrides.push_back({"config", "no"});
        return options;
    }

    runner::test::PlayerHarness harness;
    PlayerChannelOwners owners;
    std::unique_ptr<PlayerNative> native;
    test::CommandTapPlayer player;
    MpvLiveBackend backend;
    QStringList events;
    bool closed = false;
};

// The loopback channels' 60 seconds of 1080p MPEG-TS.
QByteArray liveSegment()
{
    QFile media(QStringLiteral(ZORVAN_TEST_MEDIA_DIR "/e2e_live_60s.ts"));
    EXPECT_TRUE(media.open(QIODevice::ReadOnly));
    return media.readAll();
}

// Serves the HLS channel `name` on `server`: "/live/u/pw/<name>.m3u8", a
// playlist of one 60-second segment, "segment-<name>.ts", the playlist
// `playlistDelayMs` late. With `userAgent` given, every request without that
// agent is refused with a 403.
void serveHlsChannel(test::FakeHttpServer &server, const QString &name, const QByteArray &segment,
                     const std::optional<QByteArray> &userAgent = std::nullopt, qint64 playlistDelayMs = 0)
{
    const auto refused = [userAgent](const test::RecordedRequest &request) {
        return userAgent && request.header("User-Agent") != *userAgent;
    };
    const QByteArray playlist = "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:60\n#EXT-X-MEDIA-SEQUENCE:0\n"
                                "#EXTINF:60.0,\nsegment-"
            + name.toUtf8() + ".ts\n#EXT-X-ENDLIST\n";
    server.on("GET", QStringLiteral("/live/u/pw/%1.m3u8").arg(name),
              [refused, playlist, playlistDelayMs](const test::RecordedRequest &request) {
                  test::ScriptedResponse response;
                  response.delayMs = playlistDelayMs;
                  response.status = refused(request) ? 403 : 200;
                  response.headers = {{"Content-Type", "application/vnd.apple.mpegurl"}};
                  response.body = response.status == 200 ? playlist : QByteArray();
                  return response;
              });
    server.on("GET", QStringLiteral("/live/u/pw/segment-%1.ts").arg(name),
              [refused, segment](const test::RecordedRequest &request) {
                  if (refused(request)) {
                      test::ScriptedResponse response;
                      response.status = 403;
                      return response;
                  }
                  return test::ScriptedResponse::ranged(request, segment, "video/mp2t");
              });
}

TEST(MpvLiveBackendLibmpv, PlaysRewindsAndKeepsTheAddressOutOfTheLog)
{
    test::FakeLiveStreamServer server;
    ASSERT_TRUE(server.start());
    const QString address = server.url().toString();
    ASSERT_TRUE(address.endsWith(u"/live/u/pw/1.ts"));

    MemoryLogOutput::clearLogs();
    auto &mirror = const_cast<QLoggingCategory &>(runner::lcRunnerMpvMirror());
    mirror.setEnabled(QtDebugMsg, true);
    const auto restore = qScopeGuard([&mirror] {
        mirror.setEnabled(QtDebugMsg, false);
        LogRedactionManager::clearTrackedValues();
    });

    LiveBackendOverLibmpv live;
    MpvLiveBackend &backend = live.backend;
    const QStringList &events = live.events;

    runTask(backend.prepare());
    // libmpv says what it opens at this level: the address must still not show.
    runTask(live.player.setLogLevel(QStringLiteral("v")));
    runTask(backend.load(ChannelStream{address, {}}));
    ASSERT_TRUE(spinUntil([&] { return events.contains(u"LiveFirstFrame"); }, 60000))
            << events.join(u", ").toStdString();
    EXPECT_EQ(server.requests(), QStringList{"/live/u/pw/1.ts"});

    const auto complete = [](const StreamFormat &f) { return f.width && f.height && f.fps && f.channels; };
    const auto readFormat = [&backend] { return backend.streamFormat(); };
    const std::optional<StreamFormat> format = readUntil<StreamFormat>(readFormat, complete, 30000);
    EXPECT_EQ(format, (StreamFormat{.width = 1920, .height = 1080, .fps = 25, .channels = 6}));
    EXPECT_EQ(StreamBadges::of(format.value_or(StreamFormat{})), (QStringList{"FHD", "25 FPS", "5.1"}));

    // Rewinding needs more than ten seconds held behind the playhead.
    const auto readPlayer = [&backend] { return backend.playerReading(); };
    const auto heldTen = [](const PlayerReading &r) { return r.buffer && r.buffer->position - r.buffer->start > 11; };
    ASSERT_TRUE(readUntil<PlayerReading>(readPlayer, heldTen, 90000).has_value());
    runTask(backend.setPaused(true));
    const std::optional<PlayerReading> paused = readUntil<PlayerReading>(
            readPlayer, [](const PlayerReading &r) { return r.buffer.has_value(); }, 5000);
    ASSERT_TRUE(paused && paused->buffer);
    EXPECT_LE(paused->buffer->start, paused->buffer->position);
    EXPECT_GE(paused->buffer->end, paused->buffer->position);
    const double before = paused->buffer->position;
    const qsizetype commandsBefore = live.player.commands.size();
    runTask(backend.seekBy(-10));
    EXPECT_EQ(live.player.commands.mid(commandsBefore), QStringList{"seek -10.0 relative+exact"});
    const auto movedBack = [before](const PlayerReading &r) {
        return r.buffer && std::abs(r.buffer->position - (before - 10)) < 1.5;
    };
    EXPECT_TRUE(readUntil<PlayerReading>(readPlayer, movedBack, 15000).has_value());

    live.close();
    server.stop();

    const QList<LogEntry> logs = MemoryLogOutput::getLogs();
    EXPECT_TRUE(std::any_of(logs.begin(), logs.end(), [](const LogEntry &e) { return e.message.startsWith(u"MPV ["); }))
            << "the mirror wrote nothing";
    for (const LogEntry &entry : logs) {
        for (const QString &text : {entry.message, entry.error.value_or(QString())}) {
            EXPECT_FALSE(text.contains(u"/live/u/pw/1.ts")) << text.toStdString();
            EXPECT_FALSE(text.contains(u"u/pw")) << text.toStdString();
        }
    }
}

// Two HLS channels of one segment each: a switch from one to the other asks
// each server for its playlist once (libavformat reads the playlist the
// player's request brought), and every request, the segments' too, carries
// the channel's headers.
TEST(MpvLiveBackendLibmpv, AChannelSwitchAsksForEachHlsPlaylistOnce)
{
    const QByteArray segment = liveSegment();
    test::FakeHttpServer server;
    for (const QString &channel : {QStringLiteral("1"), QStringLiteral("2")})
        serveHlsChannel(server, channel, segment);
    LiveBackendOverLibmpv live;
    const StreamHeaders headers{.userAgent = QStringLiteral("Box/1.0 (Linux, like VLC)"),
                                .referrer = QStringLiteral("http://127.0.0.1/portal/")};
    const auto segmentsAsked = [&server](const char *channel) {
        return server.requestsTo(QStringLiteral("/live/u/pw/segment-%1.ts").arg(QString::fromLatin1(channel))).size();
    };
    runTask(live.backend.load(ChannelStream{server.url(QStringLiteral("/live/u/pw/1.m3u8")).toString(), headers}));
    ASSERT_TRUE(spinUntil([&] { return live.firstFrames() == 1 && segmentsAsked("1") > 0; }, 60000));
    runTask(live.backend.load(ChannelStream{server.url(QStringLiteral("/live/u/pw/2.m3u8")).toString(), headers}));
    ASSERT_TRUE(spinUntil([&] { return live.firstFrames() == 2 && segmentsAsked("2") > 0; }, 60000));

    EXPECT_EQ(server.requestsTo(QStringLiteral("/live/u/pw/1.m3u8")).size(), 1);
    EXPECT_EQ(server.requestsTo(QStringLiteral("/live/u/pw/2.m3u8")).size(), 1);
    for (const test::RecordedRequest &request : server.requests()) {
        SCOPED_TRACE(request.target.toStdString());
        EXPECT_EQ(request.header("User-Agent"), "Box/1.0 (Linux, like VLC)");
        EXPECT_EQ(request.header("Referer"), "http://127.0.0.1/portal/");
    }
}

// Two HLS channels whose servers each refuse another agent, switched back
// and forth as soon as a channel asks for its segment, then the first one
// left for the second while it still opens (its playlist comes late and the
// second channel's open waits at the player until the first one has asked
// for its segment): every request of a channel, its playlist's and its
// segment's, carries that channel's headers and none of the other's.
TEST(MpvLiveBackendLibmpv, EveryRequestOfAChannelCarriesItsOwnHeaders)
{
    const QByteArray segment = liveSegment();
    test::FakeHttpServer server;
    const QByteArray firstAgent("Box/1.0 (Linux, like VLC)");
    serveHlsChannel(server, QStringLiteral("1"), segment, firstAgent);
    serveHlsChannel(server, QStringLiteral("2"), segment, QByteArray("SetTop/2.0"));
    LiveBackendOverLibmpv live;
    const ChannelStream first{server.url(QStringLiteral("/live/u/pw/1.m3u8")).toString(),
                              {.userAgent = QStringLiteral("Box/1.0 (Linux, like VLC)"),
                               .referrer = QStringLiteral("http://127.0.0.1/portal/")}};
    const ChannelStream second{
            server.url(QStringLiteral("/live/u/pw/2.m3u8")).toString(),
            {.userAgent = QStringLiteral("SetTop/2.0"), .origin = QStringLiteral("http://127.0.0.1")}};
    const auto segmentsAsked = [&server](const char *channel) {
        return server.requestsTo(QStringLiteral("/live/u/pw/segment-%1.ts").arg(QString::fromLatin1(channel))).size();
    };
    runTask(live.backend.load(first));
    ASSERT_TRUE(spinUntil([&] { return segmentsAsked("1") > 0; }, 60000));
    runTask(live.backend.load(second));
    ASSERT_TRUE(spinUntil([&] { return segmentsAsked("2") > 0; }, 60000));
    live.events.clear();
    const qsizetype firstAsked = segmentsAsked("1");
    runTask(live.backend.load(first));
    ASSERT_TRUE(spinUntil([&] { return live.firstFrames() == 1 && segmentsAsked("1") > firstAsked; }, 60000))
            << live.events.join(u", ").toStdString();

    EXPECT_EQ(server.requestsTo(QStringLiteral("/live/u/pw/2.m3u8")).size(), 1);
    EXPECT_EQ(server.requestsTo(QStringLiteral("/live/u/pw/1.m3u8")).size(), 2);

    serveHlsChannel(server, QStringLiteral("1"), segment, firstAgent, 1000);
    const qsizetype firstAskedBefore = segmentsAsked("1");
    const qsizetype secondAskedBefore = segmentsAsked("2");
    runTask(live.backend.load(first));
    live.player.openGate.emplace();
    std::optional<qsizetype> framesAtSwitch;
    auto switchToSecond = [&]() -> QCoro::Task<void> {
        co_await live.backend.load(second);
        framesAtSwitch = live.firstFrames();
    };
    QCoro::Task<void> switching = switchToSecond();
    ASSERT_TRUE(spinUntil([&] { return segmentsAsked("1") > firstAskedBefore; }, 60000));
    Promise<void> gate = *live.player.openGate;
    live.player.openGate.reset();
    gate.setValue();
    // A wrong header on the first channel's segment fails it; the requests
    // below tell which.
    EXPECT_TRUE(spinUntil(
            [&] {
                return framesAtSwitch && live.firstFrames() > *framesAtSwitch && segmentsAsked("2") > secondAskedBefore;
            },
            60000))
            << live.events.join(u", ").toStdString();
    for (const test::RecordedRequest &request : server.requests()) {
        SCOPED_TRACE(request.target.toStdString());
        const bool ofFirst = request.path.endsWith(u"1.m3u8") || request.path.endsWith(u"segment-1.ts");
        EXPECT_EQ(request.header("User-Agent"), ofFirst ? "Box/1.0 (Linux, like VLC)" : "SetTop/2.0");
        EXPECT_EQ(request.header("Referer"), ofFirst ? QByteArray("http://127.0.0.1/portal/") : QByteArray());
        EXPECT_EQ(request.header("Origin"), ofFirst ? QByteArray() : QByteArray("http://127.0.0.1"));
    }
}

// An MPEG-TS channel over HTTP after an HLS one: only the HLS stream goes
// without libmpv's exceptions for libavformat's formats, and the next stream
// plays with them on again, its requests with its own headers.
TEST(MpvLiveBackendLibmpv, AStreamOtherThanHlsPlaysWithTheFormatExceptions)
{
    const QByteArray segment = liveSegment();
    test::FakeHttpServer server;
    serveHlsChannel(server, QStringLiteral("1"), segment);
    server.on("GET", QStringLiteral("/live/u/pw/3.ts"), [segment](const test::RecordedRequest &request) {
        return test::ScriptedResponse::ranged(request, segment, "video/mp2t");
    });
    LiveBackendOverLibmpv live;
    runTask(live.backend.load(ChannelStream{server.url(QStringLiteral("/live/u/pw/1.m3u8")).toString(), {}}));
    ASSERT_TRUE(spinUntil([&] { return live.firstFrames() == 1; }, 60000)) << live.events.join(u", ").toStdString();
    EXPECT_EQ(live.property(QStringLiteral("demuxer-lavf-hacks")), QStringLiteral("no"));

    const QString tsAddress = server.url(QStringLiteral("/live/u/pw/3.ts")).toString();
    runTask(live.backend.load(ChannelStream{tsAddress, {.referrer = QStringLiteral("http://127.0.0.1/tv/")}}));
    ASSERT_TRUE(spinUntil([&] { return live.firstFrames() == 2; }, 60000)) << live.events.join(u", ").toStdString();
    EXPECT_EQ(live.property(QStringLiteral("demuxer-lavf-hacks")), QStringLiteral("yes"));
    EXPECT_TRUE(live.property(QStringLiteral("demuxer-lavf-o")).value_or(QString()).contains(u"referer="));
    const QList<test::RecordedRequest> asked = server.requestsTo(QStringLiteral("/live/u/pw/3.ts"));
    ASSERT_FALSE(asked.isEmpty());
    for (const test::RecordedRequest &request : asked)
        EXPECT_EQ(request.header("Referer"), "http://127.0.0.1/tv/");
    EXPECT_EQ(live.events.count(QStringLiteral("LiveStreamError")), 0);
}

} // namespace
} // namespace zorvan
