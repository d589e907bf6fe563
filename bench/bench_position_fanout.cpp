// Ten minutes of playback at 4 Hz: 2,400 position updates fanned out to the
// progress tracker (its 10 s ticks read the player), the media controls
// manager (throttled to one playback-state message a second) and Discord
// presence (linked to a local fake Discord client), next to the same updates
// given to an empty listener. Counters: microseconds per position (target
// under 20) and the playback-state messages the transport controls received
// (target at most 600).
#include "app/media/events/watch_patch_promotion_notifier.h"
#include "app/media/events/watch_state_notifier.h"
#include "app/services/platform/discord_rpc_service.h"
#include "app/services/playback/media_controls_manager.h"
#include "app/services/playback/playback_progress_tracker.h"
#include "app/services/settings/preference_services.h"
#include "app/utils/clock.h"
#include "app/utils/logging/app_logger.h"
#include "engine/method_channel.h"
#include "tests/app/services/fake_player.h"

#include "bench/bench_support.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QCoroTask>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QtEndian>

#include <chrono>
#include <functional>
#include <memory>

using namespace zorvan;
using namespace std::chrono_literals;

namespace {

constexpr int kPositions = 2'400;
// Media position and manual clock both advance by this step, so one pass covers 2,400 * 250 =
// 600,000 ms of each.
constexpr qint64 kStepMs = 250;

// Answers Discord's handshake with READY and counts the activities it gets.
class DiscordPeer
{
public:
    explicit DiscordPeer(const QString &dir)
    {
        const QString path = dir + QStringLiteral("/discord-ipc-0");
        // Listening fails on a path that still holds a socket file, so a left-over one goes first.
        QLocalServer::removeServer(path);
        m_server.listen(path);
        QObject::connect(&m_server, &QLocalServer::newConnection, &m_server, [this] {
            while (QLocalSocket *socket = m_server.nextPendingConnection())
                QObject::connect(socket, &QLocalSocket::readyRead, socket, [this, socket] { read(socket); });
        });
    }
    // Complete frames of every opcode, the handshake included, summed from the start of the
    // connection.
    int frames = 0;

private:
    // A local socket is a byte stream: one readyRead may bring half a frame or several. Bytes
    // therefore gather in m_buffer, and the loop takes off each whole frame, an 8-byte header
    // (opcode, then payload length, both little-endian) and its payload. The buffer is shared by
    // all sockets, which suits a single client.
    void read(QLocalSocket *socket)
    {
        m_buffer += socket->readAll();
        while (m_buffer.size() >= 8) {
            const auto *head = reinterpret_cast<const uchar *>(m_buffer.constData());
            const quint32 opcode = qFromLittleEndian<quint32>(head);
            const quint32 length = qFromLittleEndian<quint32>(head + 4);
            // An incomplete frame stays in the buffer with its header, which is read again when
            // more bytes come. With a length of 40, nothing is taken before 48 bytes are there.
            if (m_buffer.size() < 8 + qsizetype(length))
                return;
            // `head` points into the buffer, so opcode and length had to be copied out before this
            // shifts the bytes.
            m_buffer.remove(0, 8 + length);
            ++frames;
            if (opcode != 0)
                continue;
            const QByteArray ready = R"({"cmd":"DISPATCH","evt":"READY","data":{"v":1}})";
            // Both header halves are written below, so no byte is sent uninitialised. The 47 bytes
            // of JSON make a frame of 55.
            QByteArray answer(8, Qt::Uninitialized);
            qToLittleEndian<quint32>(1, answer.data());
            qToLittleEndian<quint32>(quint32(ready.size()), answer.data() + 4);
            socket->write(answer + ready);
        }
    }
    QLocalServer m_server;
    QByteArray m_buffer;
};

using SteadyClock = std::chrono::steady_clock;

// Microseconds of the timed loops per position.
double perPosition(SteadyClock::duration elapsed, const benchmark::State &state)
{
    // For example, 120 ms over 5 iterations is 120,000 us for 12,000 positions, or 10 us each.
    return std::chrono::duration<double, std::micro>(elapsed).count()
            / (double(kPositions) * double(state.iterations()));
}

// The peer reads and answers on this thread's event loop, and handling one event can queue
// another, so a single round may not be enough. The fixed count keeps the work bounded; it does
// not wait for events still to come.
void drain()
{
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
}

// Player, notifiers, controls and presence wired together on one thread. The order of the members
// matters: each is built after those it refers to and destroyed before them, as with the clock and
// its scope, or the folder and the peer listening in it.
struct Fanout
{
    Fanout()
    {
        // Set before presence is enabled, so that the search for Discord's socket leads to the
        // peer's folder and not to a Discord running on the machine.
        qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
        controls.setMethodCallHandler([this](const engine::MethodCall &call, std::unique_ptr<engine::MethodResult> r) {
            // The comparison adds 0 or 1. Every call gets a reply, so no caller is left waiting
            // for one.
            playbackStates += call.method == u"setPlaybackState";
            r->success();
        });
        player.setPlaying(true);
        player.setDuration(std::chrono::milliseconds(7'200'000));
        tracker = PlaybackProgressTracker::create(
                {.item = item, .player = &player, .watchStateNotifier = &watchState, .promotionNotifier = &promotions});
        tracker->startTracking(std::chrono::milliseconds(0), std::chrono::milliseconds(7'200'000));
        // waitFor runs the event loop until the task ends, which lets the peer on this same thread
        // accept the connection and answer meanwhile.
        QCoro::waitFor(discord.setEnabled(true));
        QCoro::waitFor(discord.startPlayback(item, {}));
        // Messages caused by the setup are delivered here, before the benchmark takes its first
        // count.
        drain();
    }
    ~Fanout() { tracker->stopTracking(); }

    // One position to everything that follows the player.
    void position(std::chrono::milliseconds at)
    {
        // The player moves first, so a tracker tick that reads it finds the new position.
        player.setPosition(at);
        // The task is not awaited: a QCoro task starts when called and runs on after its handle is
        // gone. What it leaves to the event loop is handled by the later drain().
        QCoro::Task<void> state = manager.updatePlaybackState(true, at, 1.0);
        Q_UNUSED(state);
        discord.updatePosition(at);
    }

    ManualClock clock;
    ScopedClock scopedClock{clock};
    QTemporaryDir runtime;
    DiscordPeer peer{runtime.path()};
    QTemporaryDir data;
    PreferenceServices preferences{AppPaths(data.path())};
    MediaItem item = MediaItem::create(MediaBackend::plex, QStringLiteral("m1"), MediaKind::movie,
                                       {.title = QStringLiteral("Movie"),
                                        .year = 2010,
                                        .durationMs = 7'200'000,
                                        .serverId = QStringLiteral("server-1")});
    test::FakePlayer player;
    WatchStateNotifier watchState;
    WatchPatchPromotionNotifier promotions;
    std::shared_ptr<PlaybackProgressTracker> tracker;
    engine::MessengerPair pair;
    engine::MethodChannel controls{keelson::kMethodsChannel, pair.platform()};
    MediaControlsManager manager{keelson::Keelson::overChannels(pair.app())};
    DiscordRPCService discord{
            preferences, DiscordRpcOptions{.clientId = QStringLiteral("123456789012345678"), .posterHost = QUrl()}};
    int playbackStates = 0;
    // Carried from one iteration to the next: five passes end at 3,000,000 ms, still inside the
    // 7,200,000 ms film.
    qint64 positionMs = 0;
};

void BM_PositionFanout(benchmark::State &state)
{
    Fanout f;
    int messages = 0;
    SteadyClock::duration elapsed{};
    for (auto _ : state) {
        const auto start = SteadyClock::now();
        const int before = f.playbackStates;
        for (int i = 0; i < kPositions; ++i) {
            f.position(std::chrono::milliseconds(f.positionMs));
            f.positionMs += kStepMs;
            // Without this step the run would take no time by the manual clock. At 250 ms a step,
            // a limit of one message a second lets every fourth update through: 2,400 / 4 = 600.
            f.clock.advance(kStepMs);
        }
        // Inside the timed span and before the count, so work the updates only queued is charged
        // to them and its messages are included.
        drain();
        elapsed += SteadyClock::now() - start;
        // Overwritten each time, so the counter shows the last iteration alone, while
        // discord_frames covers the whole life of the fixture.
        messages = f.playbackStates - before;
    }
    state.counters["us_per_position"] = perPosition(elapsed, state);
    state.counters["playback_state_messages"] = messages;
    state.counters["discord_frames"] = f.peer.frames;
}
BENCHMARK(BM_PositionFanout)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// The yardstick: the same positions and clock steps to a listener that does nothing.
void BM_EmptyListener(benchmark::State &state)
{
    ManualClock clock;
    ScopedClock scopedClock{clock};
    std::function<void(std::chrono::milliseconds)> listener = [](std::chrono::milliseconds) {};
    qint64 positionMs = 0;
    SteadyClock::duration elapsed{};
    for (auto _ : state) {
        const auto start = SteadyClock::now();
        for (int i = 0; i < kPositions; ++i) {
            listener(std::chrono::milliseconds(positionMs));
            positionMs += kStepMs;
            clock.advance(kStepMs);
        }
        // Drained as in the fan-out, so the cost of the event rounds is in both figures.
        drain();
        elapsed += SteadyClock::now() - start;
    }
    state.counters["us_per_position"] = perPosition(elapsed, state);
}
BENCHMARK(BM_EmptyListener)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

} // namespace

int main(int argc, char **argv)
{
    return zorvan::bench::runQuietQtBenchmarks(argc, argv);
}
