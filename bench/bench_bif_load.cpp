// The scrub previews' BIF load: a 150 MB file of 3,600 thumbnails (a
// 41,600-byte image every 2 s of a two-hour item) written once into a
// temporary folder, loaded by BifThumbnailService::load (the bytes fetched,
// checked, parsed on a worker into frames that view the one buffer) against
// the yardstick: the same fetch of the file's bytes alone. Both fetch the way
// a download hands its body over, read on the thread pool, and run in turn
// within each iteration. Target: the load within 1.2 times the yardstick.
//
// Beside it, the UI thread's worst lateness during a load: a 1 ms precise
// timer ticks on the UI thread while the load runs, and the longest gap past
// 1 ms is the figure ("load_worst_late_ms"), next to the same timer's over an
// idle loop of as long ("idle_worst_late_ms").
// Run: ./bench_bif_load
#include "app/services/playback/scrub_frames.h"
#include "app/utils/async/pool_run.h"
#include "bench/bench_support.h"

#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>
#include <QtEndian>

#include <algorithm>
#include <memory>

namespace {

using namespace zorvan;

constexpr int kFrames = 3600;
constexpr qint64 kImageBytes = 41'600;

void appendU32(QByteArray &out, quint32 v)
{
    char b[4];
    qToLittleEndian(v, b);
    out.append(b, 4);
}

// The file, written once for the whole run.
struct BifFixture
{
    BifFixture()
    {
        QByteArray file("\x89\x42\x49\x46\x0d\x0a\x1a\x0a", 8);
        appendU32(file, 0);
        appendU32(file, kFrames);
        appendU32(file, 2000);
        file.append(QByteArray(64 - file.size(), '\0'));
        quint32 offset = 64 + 8 * (kFrames + 1);
        for (int i = 0; i < kFrames; ++i) {
            appendU32(file, quint32(i));
            appendU32(file, offset);
            offset += quint32(kImageBytes);
        }
        appendU32(file, 0xffffffffu);
        appendU32(file, offset);
        QByteArray image(kImageBytes, '\0');
        QRandomGenerator generator(7);
        generator.fillRange(reinterpret_cast<quint32 *>(image.data()), kImageBytes / 4);
        for (int i = 0; i < kFrames; ++i)
            file.append(image);
        path = dir.filePath(QStringLiteral("index.bif"));
        QFile out(path);
        if (!out.open(QIODevice::WriteOnly) || out.write(file) != file.size())
            qFatal("could not write the BIF file");
        size = file.size();
    }

    // The file's bytes, read on the pool as a download's body arrives off the UI thread.
    BifThumbnailService::FetchBytes fetch() const
    {
        return [file = path]() -> QCoro::Task<std::optional<QByteArray>> {
            auto read = [file] {
                QFile in(file);
                return in.open(QIODevice::ReadOnly) ? std::optional(in.readAll()) : std::nullopt;
            };
            std::optional<QByteArray> bytes = co_await runInPool(read);
            co_return bytes;
        };
    }

    QTemporaryDir dir;
    QString path;
    qint64 size = 0;
};

BifFixture &fixture()
{
    static BifFixture bif;
    return bif;
}

// Runs `task` to its end on this thread's loop.
template <typename T>
T finish(QCoro::Task<T> task)
{
    return QCoro::waitFor(std::move(task));
}

// The UI thread's worst lateness past a 1 ms tick, in ms, while `running` holds.
double worstLateness(const std::function<bool()> &running)
{
    QElapsedTimer clock;
    clock.start();
    qint64 last = clock.nsecsElapsed();
    qint64 worst = 0;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(1);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        worst = std::max(worst, now - last - 1'000'000);
        last = now;
    });
    tick.start();
    bench::spinUntil([&] { return !running(); }, 60'000);
    return double(std::max<qint64>(worst, 0)) / 1e6;
}

void BM_BifLoadAgainstReadingTheBytes(benchmark::State &state)
{
    BifFixture &bif = fixture();
    const BifThumbnailService::FetchBytes fetch = bif.fetch();
    bench::SideBySide figures("load", "ms", 1e3);
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        {
            BifThumbnailService service;
            finish(service.load(fetch));
            if (!service.isAvailable() || !service.getFrame(PlayerDuration(7'199'000)))
                qFatal("the file gave no frames");
        }
        figures.ours(double(timer.nsecsElapsed()) / 1e9);
        timer.restart();
        {
            const std::optional<QByteArray> bytes = finish(fetch());
            if (!bytes || bytes->size() != bif.size)
                qFatal("the file did not read");
        }
        figures.peer(double(timer.nsecsElapsed()) / 1e9);
    }
    figures.report(state);
    state.counters["file_mb"] = double(bif.size) / 1e6;
}
BENCHMARK(BM_BifLoadAgainstReadingTheBytes)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_UiThreadLatenessDuringALoad(benchmark::State &state)
{
    BifFixture &bif = fixture();
    const BifThumbnailService::FetchBytes fetch = bif.fetch();
    std::vector<double> loads;
    std::vector<double> idles;
    for (auto _ : state) {
        auto service = std::make_shared<BifThumbnailService>();
        bool done = false;
        QElapsedTimer timer;
        timer.start();
        auto load = [](std::shared_ptr<BifThumbnailService> service, BifThumbnailService::FetchBytes fetch,
                       bool *done) -> QCoro::Task<void> {
            co_await service->load(std::move(fetch));
            *done = true;
        };
        QCoro::Task<void> running = load(service, fetch, &done);
        loads.push_back(worstLateness([&] { return !done; }));
        const qint64 took = timer.elapsed();
        if (!service->isAvailable())
            qFatal("the file gave no frames");
        QElapsedTimer idle;
        idle.start();
        idles.push_back(worstLateness([&] { return idle.elapsed() < took; }));
    }
    state.counters["load_worst_late_ms"] = *std::max_element(loads.begin(), loads.end());
    state.counters["idle_worst_late_ms"] = *std::max_element(idles.begin(), idles.end());
    state.counters["load_p50_worst_late_ms"] = bench::percentile(loads, 0.5);
    state.counters["idle_p50_worst_late_ms"] = bench::percentile(idles, 0.5);
}
BENCHMARK(BM_UiThreadLatenessDuringALoad)->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace

int main(int argc, char **argv)
{
    return zorvan::bench::runQuietQtBenchmarks(argc, argv);
}
