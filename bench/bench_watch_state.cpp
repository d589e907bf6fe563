// The watch-state store on the read path every list takes: 10,000 items passed
// through the store with no patch at all and with 1,000 patches, next to a
// plain hash lookup of the same keys as the yardstick; and promotions of a
// pending patch among 1,000 and 100,000 live ones, back to back and one at a
// time from cold caches.
#include "app/services/watch/watch_state_store.h"
#include "app/utils/logging/app_logger.h"

#include <benchmark/benchmark.h>

#include <QHash>

#include <algorithm>
#include <chrono>
#include <vector>

using namespace zorvan;

namespace {

constexpr int kItems = 10'000;
constexpr int kPatches = 1'000;

// Episodes of 100 shows with 10 seasons of 10 episodes each, on two servers.
QList<MediaItem> items()
{
    QList<MediaItem> out;
    out.reserve(kItems);
    for (int i = 0; i < kItems; ++i) {
        out.append(MediaItem::create(MediaBackend::plex, QString::number(100000 + i), MediaKind::episode,
                                     {.title = QStringLiteral("Episode %1").arg(i),
                                      .parentId = QStringLiteral("season-%1").arg(i / 10),
                                      .index = i % 10 + 1,
                                      .grandparentId = QStringLiteral("show-%1").arg(i / 100),
                                      .durationMs = 2'400'000,
                                      .serverId = i % 2 ? QStringLiteral("server-b") : QStringLiteral("server-a")}));
    }
    return out;
}

struct Fixture
{
    WatchStateNotifier events;
    WatchPatchPromotionNotifier promotions;
    WatchStateStore store{events, promotions};
    QList<MediaItem> list = items();

    explicit Fixture(int patches)
    {
        setLoggerLevel(false);
        // Without an application object the notifiers deliver at once.
        for (int i = 0; i < patches; ++i) {
            const MediaItem &item = list[i * (kItems / kPatches)];
            if (i % 2)
                events.notifyWatched(item, true, std::nullopt);
            else
                events.notifyProgress(item,
                                      {.positionMs = 600'000, .durationMs = 2'400'000, .serverAcknowledged = true});
        }
    }
};

void BM_StoreApplyAll(benchmark::State &state)
{
    Fixture f(int(state.range(0)));
    for (auto _ : state) {
        QList<MediaItem> out = f.store.applyAll(f.list);
        benchmark::DoNotOptimize(out);
    }
    state.SetItemsProcessed(state.iterations() * kItems);
}
BENCHMARK(BM_StoreApplyAll)->Arg(0)->Arg(kPatches)->Unit(benchmark::kMicrosecond);

void BM_StorePatchForItem(benchmark::State &state)
{
    Fixture f(int(state.range(0)));
    for (auto _ : state) {
        int found = 0;
        for (const MediaItem &item : std::as_const(f.list))
            found += f.store.patchForItem(item).has_value();
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * kItems);
}
BENCHMARK(BM_StorePatchForItem)->Arg(0)->Arg(kPatches)->Unit(benchmark::kMicrosecond);

// One snapshot applied to one item (a watch mark and a resume offset).
void BM_SnapshotApply(benchmark::State &state)
{
    const QList<MediaItem> list = items();
    const WatchStateSnapshot snapshot{true, true, 0};
    qsizetype i = 0;
    for (auto _ : state) {
        MediaItem out = snapshot.apply(list[i++ % kItems]);
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_SnapshotApply);

// The yardstick: one hash of 1,000 snapshots, looked up by each item's key.
QHash<QString, WatchStateSnapshot> plainPatches(const QList<MediaItem> &list)
{
    QHash<QString, WatchStateSnapshot> patches;
    for (int i = 0; i < kPatches; ++i)
        patches.insert(list[i * (kItems / kPatches)].globalKey(), WatchStateSnapshot::watchedState());
    return patches;
}

void BM_PlainHashLookup(benchmark::State &state)
{
    const QList<MediaItem> list = items();
    const QHash<QString, WatchStateSnapshot> patches = plainPatches(list);
    QStringList keys;
    for (const MediaItem &item : list)
        keys << item.globalKey();
    for (auto _ : state) {
        int found = 0;
        for (const QString &key : std::as_const(keys))
            found += patches.contains(key);
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * kItems);
}
BENCHMARK(BM_PlainHashLookup)->Unit(benchmark::kMicrosecond);

// The same lookup with each item's key built on the way, as the store must.
void BM_PlainHashLookupBuildingKeys(benchmark::State &state)
{
    const QList<MediaItem> list = items();
    const QHash<QString, WatchStateSnapshot> patches = plainPatches(list);
    for (auto _ : state) {
        int found = 0;
        for (const MediaItem &item : list)
            found += patches.contains(item.globalKey());
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * kItems);
}
BENCHMARK(BM_PlainHashLookupBuildingKeys)->Unit(benchmark::kMicrosecond);

// `live` live patches, each made by its own event, and their ids.
struct LivePatches
{
    WatchStateNotifier events;
    WatchPatchPromotionNotifier promotions;
    WatchStateStore store{events, promotions};
    std::vector<WatchPatchId> ids;

    explicit LivePatches(int live)
    {
        setLoggerLevel(false);
        ids.reserve(size_t(live));
        for (int i = 0; i < live; ++i) {
            const MediaItem item = MediaItem::create(
                    MediaBackend::plex, QString::number(500000 + i), MediaKind::movie,
                    {.title = QStringLiteral("Movie %1").arg(i), .serverId = QStringLiteral("server-a")});
            if (auto id = events.notifyWatched(item, true, std::nullopt))
                ids.push_back(*id);
        }
    }
    // Strides through the ids so each promotion lands somewhere else in the order.
    const WatchPatchId &next()
    {
        m_next = (m_next + 7919) % ids.size();
        return ids[m_next];
    }

private:
    size_t m_next = 0;
};

// Promotions back to back (a pending patch reached its server): the store's
// tables stay in the caches as far as they fit, which at 100,000 patches they
// do not.
void BM_Promotion(benchmark::State &state)
{
    LivePatches f(int(state.range(0)));
    if (f.ids.empty())
        return state.SkipWithError("no patch was made");
    for (auto _ : state)
        f.promotions.promote(f.next());
}
BENCHMARK(BM_Promotion)->ArgName("live")->Arg(1'000)->Arg(100'000)->Unit(benchmark::kMicrosecond);

// One promotion now and then, as the app sees them: between two, other work
// has taken the caches (64 MiB are written over), whatever the store's size.
void BM_PromotionFromColdCaches(benchmark::State &state)
{
    LivePatches f(int(state.range(0)));
    if (f.ids.empty())
        return state.SkipWithError("no patch was made");
    std::vector<char> other(64 << 20);
    char fill = 0;
    for (auto _ : state) {
        std::fill(other.begin(), other.end(), ++fill);
        benchmark::ClobberMemory();
        const WatchPatchId &id = f.next();
        const auto start = std::chrono::steady_clock::now();
        f.promotions.promote(id);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
}
BENCHMARK(BM_PromotionFromColdCaches)
        ->ArgName("live")
        ->Arg(1'000)
        ->Arg(100'000)
        ->UseManualTime()
        ->Iterations(300)
        ->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
