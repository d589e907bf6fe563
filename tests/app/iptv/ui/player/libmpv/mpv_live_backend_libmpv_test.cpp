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

    runner::PlayerPluginOptions options = runner::test::PlayerHarness::nullOutputs();
    options.overrides.push_back({"config", "no"});
    runner::test::PlayerHarness harness(options);
    PlayerChannelOwners owners;
    std::unique_ptr<PlayerNative> native =
            createVideoPlayer({.messenger = harness.messengers.app(), .owners = &owners});
    test::CommandTapPlayer player(*native);
    MpvLiveBackend backend(player);
    QStringList events;
    QObject::connect(&backend, &LiveBackend::event, [&events](LiveBackendEvent e) { events.append(toString(e)); });

    runTask(backend.prepare());
    // libmpv says what it opens at this level: the address must still not show.
    runTask(player.setLogLevel(QStringLiteral("v")));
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
    const qsizetype commandsBefore = player.commands.size();
    runTask(backend.seekBy(-10));
    EXPECT_EQ(player.commands.mid(commandsBefore), QStringList{"seek -10.0 relative+exact"});
    const auto movedBack = [before](const PlayerReading &r) {
        return r.buffer && std::abs(r.buffer->position - (before - 10)) < 1.5;
    };
    EXPECT_TRUE(readUntil<PlayerReading>(readPlayer, movedBack, 15000).has_value());

    runTask(backend.stop());
    runTask(backend.dispose());
    runTask(native->dispose());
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
    QFile media(QStringLiteral(ZORVAN_TEST_MEDIA_DIR "/e2e_live_60s.ts"));
    ASSERT_TRUE(media.open(QIODevice::ReadOnly));
    const QByteArray segment = media.readAll();
    test::FakeHttpServer server;
    for (const char *channel : {"1", "2"}) {
        const QString name = QString::fromLatin1(channel);
        test::ScriptedResponse playlist;
        playlist.headers = {{"Content-Type", "application/vnd.apple.mpegurl"}};
        playlist.body = "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:60\n#EXT-X-MEDIA-SEQUENCE:0\n"
                        "#EXTINF:60.0,\nsegment-"
                + QByteArray(channel) + ".ts\n#EXT-X-ENDLIST\n";
        server.on("GET", QStringLiteral("/live/u/pw/%1.m3u8").arg(name), playlist);
        server.on("GET", QStringLiteral("/live/u/pw/segment-%1.ts").arg(name),
                  [segment](const test::RecordedRequest &request) {
                      return test::ScriptedResponse::ranged(request, segment, "video/mp2t");
                  });
    }
    const auto restore = qScopeGuard([] { LogRedactionManager::clearTrackedValues(); });

    runner::PlayerPluginOptions options = runner::test::PlayerHarness::nullOutputs();
    options.overrides.push_back({"config", "no"});
    runner::test::PlayerHarness harness(options);
    PlayerChannelOwners owners;
    std::unique_ptr<PlayerNative> native =
            createVideoPlayer({.messenger = harness.messengers.app(), .owners = &owners});
    test::CommandTapPlayer player(*native);
    MpvLiveBackend backend(player);
    int firstFrames = 0;
    QObject::connect(&backend, &LiveBackend::event,
                     [&firstFrames](LiveBackendEvent e) { firstFrames += e == LiveBackendEvent::firstFrame; });
    const StreamHeaders headers{.userAgent = QStringLiteral("Box/1.0 (Linux, like VLC)"),
                                .referrer = QStringLiteral("http://127.0.0.1/portal/")};
    const auto segmentsAsked = [&server](const char *channel) {
        return server.requestsTo(QStringLiteral("/live/u/pw/segment-%1.ts").arg(QString::fromLatin1(channel))).size();
    };
    runTask(backend.load(ChannelStream{server.url(QStringLiteral("/live/u/pw/1.m3u8")).toString(), headers}));
    ASSERT_TRUE(spinUntil([&] { return firstFrames == 1 && segmentsAsked("1") > 0; }, 60000));
    runTask(backend.load(ChannelStream{server.url(QStringLiteral("/live/u/pw/2.m3u8")).toString(), headers}));
    ASSERT_TRUE(spinUntil([&] { return firstFrames == 2 && segmentsAsked("2") > 0; }, 60000));

    EXPECT_EQ(server.requestsTo(QStringLiteral("/live/u/pw/1.m3u8")).size(), 1);
    EXPECT_EQ(server.requestsTo(QStringLiteral("/live/u/pw/2.m3u8")).size(), 1);
    for (const test::RecordedRequest &request : server.requests()) {
        SCOPED_TRACE(request.target.toStdString());
        EXPECT_EQ(request.header("User-Agent"), "Box/1.0 (Linux, like VLC)");
        EXPECT_EQ(request.header("Referer"), "http://127.0.0.1/portal/");
    }

    runTask(backend.stop());
    runTask(backend.dispose());
    runTask(native->dispose());
}

} // namespace
} // namespace zorvan
