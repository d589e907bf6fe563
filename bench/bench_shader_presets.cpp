// Anime4K HQ B+B applied to a player: the shader service (its files from the
// warm shader cache, then the clear and five appends of "glsl-shaders" through
// the player channel to the runner's libmpv host, in-process), against the
// same six commands given to a direct libmpv handle with mpv_command (p50,
// p95 of one whole apply; target within 2x).
#include "app/mpv/player_native.h"
#include "app/services/playback/shader_asset_loader.h"
#include "app/services/playback/shader_service.h"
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
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using bench::Direct;
// Times whole preset applies on two players in one process: the application's player behind
// AppSide and a bare libmpv handle. main() sets g_folder and g_media, makes the clip and checks
// that libmpv is loaded before the benchmark runs, as AppSide and the benchmark read both globals.
// The benchmark opens the clip on both sides, applies the preset once to fill the cache, then
// takes the two timings in turn and reports them as counters.
QString g_folder;
QString g_media;

// Takes v by value because it sorts. The index is size * p / 100 in whole numbers, held to the
// last element: with 300 samples p50 is index 150 and p95 is index 285. An empty list gives 0.
double percentile(std::vector<double> v, int p)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[std::min(v.size() - 1, v.size() * std::size_t(p) / 100)];
}

// The application's player over the player channel, allowed to read the files of `g_folder`.
struct AppSide
{
    ::engine::MessengerPair messengers;
    ::engine::PluginRegistrar registrar{QStringLiteral("MpvPlayerPlugin"), messengers.platform()};
    zorvan::PlayerChannelOwners owners;
    // Declared last so that it is destroyed first: it is made with the messenger and the owners
    // above. The destructor disposes it while those are still alive.
    std::unique_ptr<zorvan::PlayerNative> player;

    AppSide()
    {
        zorvan::runner::PlayerPluginOptions options;
        options.overrides = {{"vo", "null"}, {"ao", "null"}, {"pause", "yes"}};
        const std::string allowed = g_folder.toStdString();
        options.folders = [allowed] { return std::vector<std::string>{allowed}; };
        zorvan::runner::MpvPlayerPluginRegisterWithRegistrar(registrar, options);
        player = zorvan::createVideoPlayer(
                {.messenger = messengers.app(), .owners = &owners, .uriPolicy = {.allowedFolders = {g_folder}}});
        QCoro::waitFor(player->setLogLevel(QStringLiteral("warn")));
        // Listening starts before open(), so a restart signal that arrives during the open is not
        // missed. The loop below sleeps in the event loop between events.
        bool restarted = false;
        auto sub = player->streams().playbackRestart.listen([&](zorvan::PlayerSignal) { restarted = true; });
        QCoro::waitFor(player->open({.uri = g_media}, {.play = false}));
        while (!restarted)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    ~AppSide() { QCoro::waitFor(player->dispose()); }
};

void BM_ApplyAnime4KHqBB(benchmark::State &state)
{
    Direct direct;
    const QByteArray file = g_media.toUtf8();
    const char *load[] = {"loadfile", file.constData(), "replace", nullptr};
    mpv_command(direct.h, load);
    bench::waitFor(direct.h, MPV_EVENT_PLAYBACK_RESTART);
    AppSide app;

    zorvan::ShaderAssetLoader loader(g_folder + QStringLiteral("/cache/shaders"),
                                     g_folder + QStringLiteral("/support/custom_shaders"));
    zorvan::MpvShaderService service(*app.player, &loader);
    const zorvan::ShaderPreset preset =
            zorvan::ShaderPreset::anime4kPreset(zorvan::Anime4KQuality::hq, zorvan::Anime4KMode::modeBB);
    // Warm: the files are in the cache and verified.
    QCoro::waitFor(service.applyPreset(preset));
    // Resolved once, outside the timing. The list also owns the bytes that the append commands
    // point to, so it has to outlive the loop.
    QList<QByteArray> paths;
    for (const QString &path : QCoro::waitFor(loader.getShadersForPreset(preset)))
        paths.append(path.toUtf8());
    if (paths.size() != 5)
        return state.SkipWithError("the chain has not five files");

    std::vector<double> serviceUs, directUs;
    for (auto _ : state) {
        // One benchmark iteration holds 300 applies per side, so the percentiles come from single
        // applies and the time that the library prints is the total of all 300 pairs. Taking the
        // sides in turn spreads a change in machine load over both.
        for (int i = 0; i < 300; ++i) {
            auto t0 = Clock::now();
            QCoro::waitFor(service.applyPreset(preset));
            serviceUs.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());

            t0 = Clock::now();
            const char *clear[] = {"change-list", "glsl-shaders", "clr", "", nullptr};
            mpv_command(direct.h, clear);
            for (const QByteArray &path : paths) {
                const char *append[] = {"change-list", "glsl-shaders", "append", path.constData(), nullptr};
                mpv_command(direct.h, append);
            }
            directUs.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
        }
    }
    // Checks that the service really replaced the list: without its clear, the warm apply and the
    // 300 timed ones would have left 301 * 5 = 1505 entries.
    const std::optional<QString> list = QCoro::waitFor(app.player->getProperty(QStringLiteral("glsl-shaders")));
    if (!list || list->count(QStringLiteral(".glsl")) != 5)
        return state.SkipWithError("the player's list is not the chain");
    const double serviceP50 = percentile(serviceUs, 50);
    const double directP50 = percentile(directUs, 50);
    state.counters["service_p50_us"] = serviceP50;
    state.counters["service_p95_us"] = percentile(serviceUs, 95);
    state.counters["direct_p50_us"] = directP50;
    state.counters["direct_p95_us"] = percentile(directUs, 95);
    state.counters["ratio_p50"] = directP50 > 0 ? serviceP50 / directP50 : 0;
    state.counters["target_ratio"] = 2.0;
    state.counters["extractions"] = loader.extractionCount();
}

BENCHMARK(BM_ApplyAnime4KHqBB)->Iterations(1)->Unit(benchmark::kMillisecond);

// A 5 s 1280x720 24 fps H.264 clip.
bool makeClip(const QString &path)
{
    // execute() returns a negative number when ffmpeg can't be started or crashes, so that counts
    // as a failure just like a non-zero exit code.
    return QProcess::execute(QStringLiteral("ffmpeg"),
                             {QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                              QStringLiteral("-nostdin"), QStringLiteral("-y"), QStringLiteral("-f"),
                              QStringLiteral("lavfi"), QStringLiteral("-i"),
                              QStringLiteral("testsrc2=size=1280x720:rate=24:duration=5"), QStringLiteral("-c:v"),
                              QStringLiteral("libx264"), QStringLiteral("-preset"), QStringLiteral("ultrafast"),
                              QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"), path})
            == 0;
}

} // namespace

int main(int argc, char **argv)
{
    // The platform is chosen when QGuiApplication is constructed, so the variable must be set
    // before it. A value already in the environment wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QTemporaryDir media;
    g_folder = media.path();
    g_media = media.path() + QStringLiteral("/shaders_720p.mkv");
    if (!makeClip(g_media))
        return 1;
    if (!zorvan::runner::LibmpvLibrary::shared().isLoaded())
        return 1;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Gives player teardowns up to ten seconds to end before main() returns, since returning also
    // deletes the temporary folder with the clip and the shader cache.
    zorvan::runner::MpvInstance::waitForTeardowns(std::chrono::seconds(10));
    return 0;
}
