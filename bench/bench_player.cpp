// Player channel costs: load-to-first-frame of the test file through the
// channel against a minimal direct libmpv client on the same file and options,
// and the round trip of getProperty("pause") through the channel next to
// libmpv's own asynchronous read of it (the request and the wait for its
// reply) on a direct client, in turn.
#include "bench/libmpv_client.h"
#include "engine/binary_messenger.h"
#include "engine/event_channel.h"
#include "engine/method_channel.h"
#include "engine/plugin_registrar.h"
#include "runner/player/libmpv.h"
#include "runner/player/mpv_player_plugin.h"

#include <benchmark/benchmark.h>
#include <mpv/client.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// Each benchmark builds a player channel and a direct libmpv client side by side, works them
// alternately, times both with a steady clock and reports percentiles as counters. Replies and
// events of the channel reach this thread through the Qt event loop, so every wait on the channel
// pumps that loop. main() makes the media in a temporary directory, stores its path here and opens
// libmpv before the benchmarks run, which keeps the cost of opening the library out of their
// figures.
QString g_media;

using Clock = std::chrono::steady_clock;
using bench::Direct;

// Sorts its own copy, so the caller's samples keep their order. An even count yields the upper of
// the two middle values: 50 samples give index 25, the 26th smallest. No samples give 0.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// ---- through the player channel ------------------------------------------------

struct Channel
{
    // Declared first because the registrar and both channels below are constructed from its two
    // ends: the plugin on the platform side, the callers on the app side.
    engine::MessengerPair messengers;
    engine::PluginRegistrar registrar{QStringLiteral("MpvPlayerPlugin"), messengers.platform()};
    engine::MethodChannel video{zorvan::runner::kVideoPlayerChannel, messengers.app()};
    engine::EventStream events{zorvan::runner::kVideoPlayerChannel + QStringLiteral("/events"), messengers.app()};
    engine::EventSubscription subscription;
    QString lastEvent;

    Channel()
    {
        zorvan::runner::PlayerPluginOptions options;
        // Null outputs keep a display and a sound device out of the timing, and starting paused
        // keeps the file from playing on after its first frame.
        options.overrides = {{"vo", "null"}, {"ao", "null"}, {"pause", "yes"}};
        zorvan::runner::MpvPlayerPluginRegisterWithRegistrar(registrar, options);
        // Listening starts before "initialize" is sent, so events raised during it already have a
        // listener. Only the newest event name is kept; values that are not maps are ignored.
        subscription = events.listen([this](const engine::Value &v) {
            if (v.isMap())
                lastEvent = v[u"name"].asString();
        });
        call(QStringLiteral("initialize"));
    }

    // Makes the asynchronous invoke blocking: the handler fills the optional while the loop sleeps
    // until more events come. The handler writes to a local by reference, which holds because this
    // function does not return before the reply is in.
    engine::MethodResponse call(const QString &method, engine::Value args = {})
    {
        std::optional<engine::MethodResponse> response;
        video.invoke(method, args, [&](const engine::MethodResponse &r) { response = r; });
        while (!response)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        return *response;
    }
    // Passes no reply handler, for commands whose completion is told by an event instead of by the
    // reply.
    void send(const QString &method, engine::Value args) { video.invoke(method, args, {}); }
    // Returns at once if the name is already the latest one, so clear lastEvent before sending the
    // command that should cause the event.
    void waitForEvent(const QString &name)
    {
        while (lastEvent != name)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
};

engine::Value words(std::initializer_list<QString> items)
{
    engine::ValueList list;
    for (const QString &w : items)
        list.append(w);
    return engine::ValueMap{{QStringLiteral("args"), list}};
}

// Load of the test file until its first frame is shown (playback restart),
// direct and through the channel in turn, so both see the same machine load.
void BM_LoadToFirstFrame(benchmark::State &state)
{
    Direct direct;
    Channel channel;
    const QByteArray file = g_media.toUtf8();
    std::vector<double> directMs, channelMs, overheadMs;
    for (auto _ : state) {
        // Runs before t0 is taken, so the direct load adds nothing to the channel's time.
        const double d = direct.loadMs(file);
        const auto t0 = Clock::now();
        // A name left from the previous round must not satisfy the wait below.
        channel.lastEvent.clear();
        channel.send(QStringLiteral("command"),
                     words({QStringLiteral("loadfile"), g_media, QStringLiteral("replace")}));
        channel.waitForEvent(QStringLiteral("playback-restart"));
        const double c = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        // Outside the timed span. Waiting for end-file lets the next round start with the file
        // unloaded instead of replacing one still open.
        channel.call(QStringLiteral("command"), words({QStringLiteral("stop")}));
        channel.waitForEvent(QStringLiteral("end-file"));
        directMs.push_back(d);
        channelMs.push_back(c);
        // Differences are taken per round, so the overhead counter is the median of differences,
        // not the difference of medians. Direct 10, 20, 30 and channel 12, 21, 37 give overheads
        // 2, 1, 7 with median 2, while the medians differ by 1.
        overheadMs.push_back(c - d);
        state.SetIterationTime(c / 1000.0);
    }
    state.counters["direct_p50_ms"] = median(directMs);
    state.counters["channel_p50_ms"] = median(channelMs);
    state.counters["overhead_p50_ms"] = median(overheadMs);
}

void BM_GetPauseRoundTrip(benchmark::State &state)
{
    Channel c;
    Direct direct;
    const engine::Value args = engine::ValueMap{{QStringLiteral("name"), "pause"}};
    std::vector<double> micros, asyncMicros;
    // Room for all samples up front keeps reallocation out of the loop; clear() below keeps the
    // capacity.
    micros.reserve(10000);
    asyncMicros.reserve(10000);
    for (auto _ : state) {
        micros.clear();
        asyncMicros.clear();
        for (int i = 0; i < 10000; ++i) {
            auto t0 = Clock::now();
            c.call(QStringLiteral("getProperty"), args);
            micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
            t0 = Clock::now();
            benchmark::DoNotOptimize(direct.asyncRead("pause"));
            asyncMicros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
        }
    }
    std::sort(micros.begin(), micros.end());
    std::sort(asyncMicros.begin(), asyncMicros.end());
    state.counters["p50_us"] = micros[micros.size() / 2];
    // Integer index into the sorted samples: 10000 * 99 / 100 is 9900, and the median above is
    // index 5000.
    state.counters["p99_us"] = micros[micros.size() * 99 / 100];
    state.counters["async_p50_us"] = asyncMicros[asyncMicros.size() / 2];
    state.counters["calls"] = double(micros.size());
}

BENCHMARK(BM_LoadToFirstFrame)->UseManualTime()->Iterations(50)->Unit(benchmark::kMillisecond);
// One iteration is enough, as it takes 10,000 samples of each kind itself.
BENCHMARK(BM_GetPauseRoundTrip)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // Must precede the QGuiApplication, which picks its platform plugin when constructed. A value
    // set by the caller wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QTemporaryDir media;
    if (!bench::makeTestMedia(media.path()))
        return 1;
    g_media = media.path() + QStringLiteral("/av_10s.mkv");
    // What the first player's initialisation pays on top: opening libmpv.
    const auto t0 = Clock::now();
    if (!zorvan::runner::LibmpvLibrary::shared().isLoaded())
        return 1;
    std::printf("libmpv opened by the first initialisation in %.1f ms\n",
                std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The benchmarks' players are gone by now; their teardown gets up to ten seconds before the
    // application object is destroyed.
    zorvan::runner::MpvInstance::waitForTeardowns(std::chrono::seconds(10));
    return 0;
}
