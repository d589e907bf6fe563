// The music service's start of a FLAC track served on 127.0.0.1: from
// playFromList to the service's first position after the audio player's
// playback restart, against a direct libmpv client's loadfile of the same URL
// to its playback restart, in turn, on the runner's audio player in-process
// (no sound out). Prints a table of the medians and the target (the direct
// load times 1.2 plus 20 ms).
#include "app/mpv/player_native.h"
#include "app/music/services/music_playback_service_impl.h"
#include "app/services/playback/playback_coordinator.h"
#include "bench/file_server.h"
#include "bench/libmpv_client.h"
#include "engine/binary_messenger.h"
#include "engine/plugin_registrar.h"
#include "runner/player/libmpv.h"
#include "runner/player/mpv_instance.h"
#include "runner/player/mpv_player_plugin.h"

#include <benchmark/benchmark.h>
#include <mpv/client.h>

#include <QCoreApplication>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using bench::Direct;
using namespace zorvan;

// Set by main once the file server is up and before the benchmarks run. The resolver and the
// direct client both read it, so the two sides load the same URL.
QString g_url;
double g_serviceP50 = 0;
double g_directP50 = 0;
double g_serviceP90 = 0;
double g_directP90 = 0;

// Sorts its own copy, so the caller's samples keep their order. The index is size * p / 100
// rounded down: 20 samples give index 10 for p50 and 18 for p90. The clamp keeps p = 100 inside
// the vector, and an empty vector gives 0 before size() - 1 could wrap.
double percentile(std::vector<double> v, int p)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[std::min(v.size() - 1, v.size() * std::size_t(p) / 100)];
}

double msSince(Clock::time_point t0)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// Lets the event loop run for `ms` (the player's position reports are
// throttled to one in 250 ms: a new load starts past the window).
void settle(int ms)
{
    // processEvents returns as soon as nothing is pending, so this loop spins until the time is up
    // rather than sleeping.
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// Every track is the served file.
class LoopbackResolver final : public MusicSourceResolver
{
public:
    // Finishes without waiting on anything, so resolving adds no request of its own to the
    // measured start.
    QCoro::Task<MusicSource> resolve(MediaItem) override { co_return MusicSource{.url = g_url}; }
};

// The music service over the runner's audio player, in-process.
struct MusicSide
{
    ::engine::MessengerPair messengers;
    ::engine::PluginRegistrar registrar{QStringLiteral("MpvAudioPlayerPlugin"), messengers.platform()};
    // Members are destroyed in reverse order: the service goes first, while the owners, the
    // coordinator and the messengers that it and its player factory refer to still exist.
    PlayerChannelOwners owners;
    PlaybackCoordinator coordinator;
    std::unique_ptr<MusicPlaybackServiceImpl> service;

    MusicSide()
    {
        runner::PlayerPluginOptions options;
        options.overrides = {{"vo", "null"}, {"ao", "null"}};
        runner::MpvAudioPlayerPluginRegisterWithRegistrar(registrar, options);
        service = std::make_unique<MusicPlaybackServiceImpl>(MusicPlaybackServiceDependencies{
                .coordinator = &coordinator,
                .playerFactory = [this]() -> std::unique_ptr<Player> {
                    // The player talks through the app end of the messenger pair whose platform
                    // end the registrar holds. The lambda keeps `this`, so a MusicSide must stay
                    // where it was built.
                    return createAudioPlayer({.messenger = messengers.app(), .owners = &owners});
                },
                .resolver = std::make_shared<LoopbackResolver>(),
        });
    }
    ~MusicSide()
    {
        // The stop is awaited before the service is disposed; the event loop then gets 200 ms for
        // late events while the members are still alive.
        QCoro::waitFor(service->stop());
        service->dispose();
        settle(200);
    }

    // playFromList to the first position the service publishes after the
    // player's playback restart.
    double startMs(int n)
    {
        // The benchmark passes a new n for each call, so the service sees a different track id
        // although the URL stays the same.
        const MediaItem track = MediaItem::create(MediaBackend::plex, QString::number(n), MediaKind::track,
                                                  {.title = QStringLiteral("Tone"), .durationMs = 3000});
        // A position that arrives before the restart leaves `positioned` false, so it cannot end
        // the timing early.
        bool restarted = false;
        bool positioned = false;
        NotifierSubscription restart;
        if (Player *player = service->player())
            restart = player->streams().playbackRestart.listen([&](PlayerSignal) { restarted = true; });
        NotifierSubscription position = service->positionStream().listen([&](const PlayerDuration &) {
            if (restarted)
                positioned = true;
        });
        const auto t0 = Clock::now();
        auto started = service->playFromList(MusicPlayContext{.label = QStringLiteral("Tones")}, {track});
        // Without a player before the call, there was nothing to listen to. QCoro tasks start
        // running at once, so playFromList has already run to its first suspension here and may
        // have made the player.
        if (!restart.isActive() && service->player())
            restart = service->player()->streams().playbackRestart.listen([&](PlayerSignal) { restarted = true; });
        while (!positioned)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        // Read before the task is awaited and the player stopped, so the clean-up is not in the
        // result. The 300 ms pause below outlasts the 250 ms report window.
        const double ms = msSince(t0);
        QCoro::waitFor(std::move(started));
        QCoro::waitFor(service->player()->stop());
        settle(300);
        return ms;
    }
};

void BM_PlayFromListToFirstPosition(benchmark::State &state)
{
    Direct direct;
    const char *unpause[] = {"set", "pause", "no", nullptr};
    mpv_command(direct.h, unpause);
    MusicSide music;
    const QByteArray url = g_url.toUtf8();
    // The first start also makes the player and starts libmpv: not measured.
    music.startMs(0);
    direct.loadMs(url);
    std::vector<double> directMs, serviceMs;
    int n = 1;
    for (auto _ : state) {
        // Direct load and service start alternate, so a slow spell of the machine tends to touch
        // both sets of samples and not just one.
        directMs.push_back(direct.loadMs(url));
        const double ms = music.startMs(n++);
        serviceMs.push_back(ms);
        // Only the service start counts as the iteration's time, in seconds (42 ms becomes 0.042);
        // the direct load and the pauses stay out.
        state.SetIterationTime(ms / 1000.0);
    }
    g_directP50 = percentile(directMs, 50);
    g_serviceP50 = percentile(serviceMs, 50);
    g_directP90 = percentile(directMs, 90);
    g_serviceP90 = percentile(serviceMs, 90);
    state.counters["direct_p50_ms"] = g_directP50;
    state.counters["service_p50_ms"] = g_serviceP50;
    // A direct median of 30 ms gives a target of 30 * 1.2 + 20 = 56 ms.
    state.counters["target_ms"] = g_directP50 * 1.2 + 20.0;
}

// With a fixed count the library does not probe with growing iteration numbers, which would build
// both players again for each probe.
BENCHMARK(BM_PlayFromListToFirstPosition)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QTemporaryDir media;
    const QString file = media.path() + QStringLiteral("/tone_440_3s.flac");
    // execute blocks until ffmpeg ends and returns its exit code, or a negative number if it
    // cannot start or crashes, so each of these failures ends the program here.
    if (QProcess::execute(QStringLiteral("ffmpeg"),
                          {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-f"), QStringLiteral("lavfi"),
                           QStringLiteral("-i"), QStringLiteral("sine=frequency=440:duration=3:sample_rate=44100"),
                           QStringLiteral("-c:a"), QStringLiteral("flac"), file})
        != 0)
        return 1;
    QFile flac(file);
    if (!flac.open(QIODevice::ReadOnly))
        return 1;
    zorvan::bench::FileServer server;
    server.on("GET", "/tone.flac",
              zorvan::bench::FileServer::Answer{.body = flac.readAll(), .contentType = "audio/flac", .ranged = true});
    g_url = server.url(QStringLiteral("/tone.flac"));
    if (!runner::LibmpvLibrary::shared().isLoaded())
        return 1;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const double target = g_directP50 * 1.2 + 20.0;
    std::printf("\n%-34s %10s %10s\n", "FLAC on 127.0.0.1, to playback", "p50 ms", "p90 ms");
    std::printf("%-34s %10.1f %10.1f\n", "libmpv loadfile (direct)", g_directP50, g_directP90);
    std::printf("%-34s %10.1f %10.1f\n", "playFromList to first position", g_serviceP50, g_serviceP90);
    std::printf("%-34s %10.1f %10s   %s\n", "target (1.2 x direct + 20 ms)", target, "",
                g_serviceP50 <= target ? "met" : "missed");
    // Gives the players up to 10 s to close while the application object and the file server still
    // exist.
    runner::MpvInstance::waitForTeardowns(std::chrono::seconds(10));
    return 0;
}
