// The 1,000th write into the tracker write queue (read the profile's queue,
// coalesce, serialise 1,000 items, one durable preference write) next to the
// durable preference write of the same 1,000-item array alone, in a store of
// a typical installation's 200 other keys.
#include "app/services/settings/preference_services.h"
#include "app/services/settings/preference_store.h"
#include "app/trackers/services/tracker_write_queue.h"
#include "app/utils/app_paths.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QCoroTask>
#include <QTemporaryDir>

using namespace zorvan;

namespace {

constexpr int kQueued = 1000;

QCoro::Task<std::shared_ptr<PreferenceStore>> givenStore(std::shared_ptr<PreferenceStore> store)
{
    co_return store;
}

std::shared_ptr<PreferenceStore> typicalStore(const QString &path)
{
    auto store = QCoro::waitFor(PreferenceStore::open(path));
    for (int i = 0; i < 200; ++i)
        store->setString(QStringLiteral("setting_%1").arg(i), QStringLiteral("value of setting number %1").arg(i));
    QCoro::waitFor(store->flush());
    return store;
}

// A Trakt watched write of episode `n` of a show, as the coordinator queues it.
TrackerWriteQueueItem episodeWrite(int n, const QString &ratingKey)
{
    ExternalIds ids;
    ids.imdb = QStringLiteral("tt%1").arg(900000 + n / 20);
    ids.tvdb = QString::number(80000 + n / 20);
    ids.tmdb = QString::number(1000 + n / 20);
    TrackerWriteQueueItem item;
    item.service = TrackerService::trakt;
    item.ctx = TrackerContext::episode(std::nullopt, n % 20 + 1, ids, QStringLiteral("c0ffee1234567890:12"), ratingKey,
                                       n % 3 + 1);
    item.coalesceKey =
            *trackerItemCoalesceKey(TrackerService::trakt, item.ctx, trackerExternalRowIdentity(item.ctx.external));
    item.watchedAtIso = QStringLiteral("2026-12-30T20:15:00.000Z");
    return item;
}

struct QueueBench
{
    QTemporaryDir dir;
    std::shared_ptr<PreferenceStore> store = typicalStore(dir.path() + QStringLiteral("/prefs.json"));
    PreferenceServices preferences{AppPaths(dir.path()), [this] { return givenStore(store); }};
    TrackerWriteQueue queue{preferences};

    QueueBench()
    {
        for (int n = 0; n < kQueued - 1; ++n)
            QCoro::waitFor(queue.enqueue(QStringLiteral("p1"), episodeWrite(n, QString::number(n))));
    }
};

void BM_EnqueueThousandthWrite(benchmark::State &state)
{
    QueueBench bench;
    // The same row each time with new content: the queue holds 1,000 items
    // after every enqueue, and each one is a real change of the stored array.
    qint64 i = 0;
    for (auto _ : state)
        QCoro::waitFor(bench.queue.enqueue(QStringLiteral("p1"), episodeWrite(kQueued - 1, QString::number(++i))));
    const auto items = QCoro::waitFor(bench.queue.load(QStringLiteral("p1")));
    if (items.size() != kQueued)
        state.SkipWithError("the queue does not hold 1,000 items");
    state.counters["queue_bytes"] =
            double(bench.store->getString(QStringLiteral("user_p1_tracker_write_queue"))->toUtf8().size());
}
BENCHMARK(BM_EnqueueThousandthWrite)->UseRealTime()->Unit(benchmark::kMicrosecond);

// The yardstick: one durable write of the same array under the same key.
void BM_DurableWriteOfTheArray(benchmark::State &state)
{
    QueueBench bench;
    QCoro::waitFor(bench.queue.enqueue(QStringLiteral("p1"), episodeWrite(kQueued - 1, QStringLiteral("a"))));
    const QString key = QStringLiteral("user_p1_tracker_write_queue");
    const QString first = *bench.store->getString(key);
    QCoro::waitFor(bench.queue.enqueue(QStringLiteral("p1"), episodeWrite(kQueued - 1, QStringLiteral("b"))));
    const QString second = *bench.store->getString(key);
    bool flip = false;
    for (auto _ : state) {
        flip = !flip;
        QCoro::waitFor(bench.store->setString(key, flip ? first : second));
    }
    state.counters["queue_bytes"] = double(first.toUtf8().size());
}
BENCHMARK(BM_DurableWriteOfTheArray)->UseRealTime()->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
