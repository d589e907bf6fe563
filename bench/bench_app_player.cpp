// The application's player over the player channel against a direct libmpv
// client: open of the test file to its first frame (playback restart), and
// one property read (p50, p99) of an observed property ("pause") and of one
// the player does not observe ("dwidth"), next to libmpv's own synchronous read
// and its asynchronous one (the request and the wait for its reply), all in
// turn.
#include "bench/app_player_side.h"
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
#include <QEventLoop>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <dlfcn.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using bench::Direct;
// Set in main before the benchmarks run, since a benchmark function is handed nothing but its
// state.
QString g_folder;
QString g_media;

using zorvan::bench::AppPlayerSide;

// Sorts a copy, so the caller's samples keep their order. With 30 samples p = 50 picks index 15;
// with 2000, p = 99 picks index 1980. p must stay below 100, which would index one past the end.
double percentile(std::vector<double> v, int p)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() * std::size_t(p) / 100];
}

// Loads the file directly and then through the player in each iteration, so both meet the same
// machine conditions. Just the player's time is given as the iteration time; the direct one
// appears in the counters.
void BM_OpenToFirstFrame(benchmark::State &state)
{
    Direct direct;
    AppPlayerSide app(g_folder);
    const QByteArray file = g_media.toUtf8();
    std::vector<double> directMs, playerMs;
    for (auto _ : state) {
        directMs.push_back(direct.loadMs(file));
        bool restarted = false;
        // Listens before the open starts, so a restart signalled while the open is still being
        // awaited is not missed.
        auto sub = app.player->streams().playbackRestart.listen([&](zorvan::PlayerSignal) { restarted = true; });
        const auto t0 = Clock::now();
        QCoro::waitFor(app.player->open({.uri = g_media}, {.play = false}));
        // The finished open does not yet mean a frame, so the event loop turns until the restart
        // signal. If that came during the open, nothing is waited for.
        while (!restarted)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        playerMs.push_back(ms);
        state.SetIterationTime(ms / 1000.0);
        // Comes after the time was taken, so stopping is not counted.
        QCoro::waitFor(app.player->stop());
    }
    const double d = percentile(directMs, 50);
    const double p = percentile(playerMs, 50);
    state.counters["direct_p50_ms"] = d;
    state.counters["player_p50_ms"] = p;
    // The direct median plus a tenth and 5 ms: 20 ms direct gives a target of 27 ms. It is
    // reported for comparison and not enforced.
    state.counters["target_ms"] = d * 1.1 + 5.0;
}

void BM_PropertyRead(benchmark::State &state)
{
    // The runner forwards no synchronous read; take libmpv's own from the
    // library the runner opened.
    using GetProperty = int (*)(mpv_handle *, const char *, mpv_format, void *);
    // RTLD_NOLOAD gives a handle just when the library is already loaded, so no second copy is
    // brought in. Otherwise the handle is null and the benchmark ends with an error.
    void *library = dlopen("libmpv.so.2", RTLD_NOW | RTLD_NOLOAD);
    const auto getProperty = library ? reinterpret_cast<GetProperty>(dlsym(library, "mpv_get_property")) : nullptr;
    if (!getProperty)
        return state.SkipWithError("mpv_get_property not found");
    Direct direct;
    AppPlayerSide app(g_folder);
    // Initialised, and the observations' first values in.
    QCoro::waitFor(app.player->getProperty(QStringLiteral("pause")));
    for (int i = 0; i < 100; ++i)
        QCoreApplication::processEvents();
    const auto since = [](Clock::time_point t0) {
        return std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
    };
    std::vector<double> playerUs, unobservedUs, directUs, asyncUs;
    for (auto _ : state) {
        // The four reads take turns within a round, so a slow spell of the machine falls on them
        // alike and not on one kind.
        for (int i = 0; i < 2000; ++i) {
            auto t0 = Clock::now();
            QCoro::waitFor(app.player->getProperty(QStringLiteral("pause")));
            playerUs.push_back(since(t0));
            t0 = Clock::now();
            QCoro::waitFor(app.player->getProperty(QStringLiteral("dwidth")));
            unobservedUs.push_back(since(t0));
            t0 = Clock::now();
            // libmpv writes a flag as an int, so a bool would be too small here.
            int paused = 0;
            getProperty(direct.h, "pause", MPV_FORMAT_FLAG, &paused);
            directUs.push_back(since(t0));
            t0 = Clock::now();
            benchmark::DoNotOptimize(direct.asyncRead("pause"));
            asyncUs.push_back(since(t0));
        }
    }
    state.counters["player_p50_us"] = percentile(playerUs, 50);
    state.counters["player_p99_us"] = percentile(playerUs, 99);
    state.counters["unobserved_p50_us"] = percentile(unobservedUs, 50);
    state.counters["direct_p50_us"] = percentile(directUs, 50);
    state.counters["direct_p99_us"] = percentile(directUs, 99);
    state.counters["async_p50_us"] = percentile(asyncUs, 50);
    // A ratio of the two medians, not the median of ratios taken round by round.
    state.counters["ratio_to_async"] = percentile(playerUs, 50) / percentile(asyncUs, 50);
}

// Manual time makes the library use the value from SetIterationTime, leaving out the direct load
// and the stop. The fixed 30 iterations give 30 samples for each median.
BENCHMARK(BM_OpenToFirstFrame)->UseManualTime()->Iterations(30)->Unit(benchmark::kMillisecond);
// One iteration is enough, as it holds 2000 rounds of its own.
BENCHMARK(BM_PropertyRead)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // Must come before the QGuiApplication, which picks its platform when constructed. A platform
    // already set in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QTemporaryDir media;
    if (!bench::makeTestMedia(media.path()))
        return 1;
    g_folder = media.path();
    g_media = media.path() + QStringLiteral("/av_10s.mkv");
    // BM_PropertyRead relies on this: it looks up a library that is already loaded.
    if (!zorvan::runner::LibmpvLibrary::shared().isLoaded())
        return 1;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Gives player teardowns up to 10 seconds to end while the application object and the media
    // folder still exist.
    zorvan::runner::MpvInstance::waitForTeardowns(std::chrono::seconds(10));
    return 0;
}
