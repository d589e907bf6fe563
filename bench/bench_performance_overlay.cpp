// The statistics panel's poll (33 properties, as the panel asks them: 21 at
// once, then the 12 of a video track) through the player channels, against
// libmpv's own synchronous mpv_get_property of the same 33 on the same file
// (p50, p95 of one whole poll).
#include "app/video_controls/widgets/performance_stats.h"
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
#include <dlfcn.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using bench::Direct;
QString g_folder;
QString g_media;

// The app-side player with the test file open at its first frame.
struct AppSide : zorvan::bench::AppPlayerSide
{
    AppSide() : AppPlayerSide(g_folder)
    {
        // The listener is attached before the open is awaited, because waitFor runs the event loop
        // and the restart may arrive during it. The flag then lets the loop below end at once.
        bool restarted = false;
        auto sub = player->streams().playbackRestart.listen([&](zorvan::PlayerSignal) { restarted = true; });
        QCoro::waitFor(player->open({.uri = g_media}, {.play = false}));
        while (!restarted)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
};

double percentile(std::vector<double> v, int p)
{
    // Sorts a copy and rounds the index down: 300 samples give index 150 for p50 and 285 for p95.
    // An empty vector gives 0.
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[std::min(v.size() - 1, v.size() * std::size_t(p) / 100)];
}

void BM_OverlayPoll(benchmark::State &state)
{
    using GetProperty = int (*)(mpv_handle *, const char *, mpv_format, void *);
    using Free = void (*)(void *);
    // RTLD_NOLOAD yields a handle only if the library is already in the process, so the direct
    // calls go to the loaded copy and never bring in a second one. A null handle leads to the skip
    // below.
    void *library = dlopen("libmpv.so.2", RTLD_NOW | RTLD_NOLOAD);
    const auto getProperty = library ? reinterpret_cast<GetProperty>(dlsym(library, "mpv_get_property")) : nullptr;
    const auto freeText = library ? reinterpret_cast<Free>(dlsym(library, "mpv_free")) : nullptr;
    if (!getProperty || !freeText)
        return state.SkipWithError("mpv_get_property not found");
    Direct direct;
    const char *load[] = {"loadfile", nullptr, "replace", nullptr};
    const QByteArray file = g_media.toUtf8();
    // `file` owns the text that load[1] points to, so it has to stay alive through the command.
    load[1] = file.constData();
    mpv_command(direct.h, load);
    bench::waitFor(direct.h, MPV_EVENT_PLAYBACK_RESTART);
    AppSide app;

    // Converted to UTF-8 up front, so the direct timing holds property calls and no string
    // conversion.
    QList<QByteArray> names;
    for (const QString &n : zorvan::performanceFirstBatch() + zorvan::performanceVideoBatch())
        names.append(n.toUtf8());

    zorvan::PerformanceStatsService service(*app.player, {});
    int snapshots = 0;
    auto sub = service.statsStream().listen([&](const zorvan::PerformanceStats &) { ++snapshots; });

    std::vector<double> pollUs, directUs;
    for (auto _ : state) {
        // All 300 rounds of both sides sit in one iteration, so the library's own time covers the
        // lot; the figures per poll are in the counters.
        for (int i = 0; i < 300; ++i) {
            // The count is taken before polling starts and a change in it ends the wait, so the
            // time runs from startPolling to the first snapshot published after it.
            const int before = snapshots;
            auto t0 = Clock::now();
            service.startPolling();
            while (snapshots == before)
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            pollUs.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
            // Polling stops before the direct calls are timed, so that the two measurements do not
            // overlap.
            service.stopPolling();

            t0 = Clock::now();
            for (const QByteArray &name : names) {
                char *text = nullptr;
                // On success libmpv allocates the string and the caller must release it with
                // mpv_free. On an error there is nothing to free, but the time of the call still
                // counts.
                if (getProperty(direct.h, name.constData(), MPV_FORMAT_STRING, &text) >= 0)
                    freeText(text);
            }
            directUs.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
        }
    }
    const double pollP95 = percentile(pollUs, 95);
    const double directP95 = percentile(directUs, 95);
    state.counters["poll_p50_us"] = percentile(pollUs, 50);
    state.counters["poll_p95_us"] = pollP95;
    state.counters["direct_p50_us"] = percentile(directUs, 50);
    state.counters["direct_p95_us"] = directP95;
    // 300 us against 100 us gives 3.0, just the target ratio. A direct time of 0 gives 0 and
    // avoids the division.
    state.counters["ratio_p95"] = directP95 > 0 ? pollP95 / directP95 : 0;
    state.counters["target_ratio"] = 3.0;
}

BENCHMARK(BM_OverlayPoll)->Iterations(1)->Unit(benchmark::kMillisecond);

// A 5 s 1280x720 24 fps H.264 clip with AC-3 audio.
bool makeClip(const QString &path)
{
    // Both inputs are generated, so no sample file is needed. -y overwrites without asking,
    // -nostdin keeps ffmpeg off the terminal, and -ac 6 turns the tone into six channels. Only
    // exit code 0 gives true; a failure to start returns a negative number.
    return QProcess::execute(QStringLiteral("ffmpeg"),
                             {QStringLiteral("-hide_banner"),
                              QStringLiteral("-loglevel"),
                              QStringLiteral("error"),
                              QStringLiteral("-nostdin"),
                              QStringLiteral("-y"),
                              QStringLiteral("-f"),
                              QStringLiteral("lavfi"),
                              QStringLiteral("-i"),
                              QStringLiteral("testsrc2=size=1280x720:rate=24:duration=5"),
                              QStringLiteral("-f"),
                              QStringLiteral("lavfi"),
                              QStringLiteral("-i"),
                              QStringLiteral("sine=frequency=440:duration=5"),
                              QStringLiteral("-c:v"),
                              QStringLiteral("libx264"),
                              QStringLiteral("-preset"),
                              QStringLiteral("ultrafast"),
                              QStringLiteral("-pix_fmt"),
                              QStringLiteral("yuv420p"),
                              QStringLiteral("-c:a"),
                              QStringLiteral("ac3"),
                              QStringLiteral("-ac"),
                              QStringLiteral("6"),
                              path})
            == 0;
}

} // namespace

int main(int argc, char **argv)
{
    // Qt reads the platform name while the application object is constructed, so this has to come
    // first. A value that is already set is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QTemporaryDir media;
    g_folder = media.path();
    g_media = media.path() + QStringLiteral("/overlay_720p.mkv");
    if (!makeClip(g_media))
        return 1;
    // The benchmark's dlopen depends on this check, since it does not load the library itself.
    if (!zorvan::runner::LibmpvLibrary::shared().isLoaded())
        return 1;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The players get up to 10 s to close while the application object and the clip's folder still
    // exist.
    zorvan::runner::MpvInstance::waitForTeardowns(std::chrono::seconds(10));
    return 0;
}
