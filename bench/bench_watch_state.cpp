// The watch-state store on the read path every list takes: 10,000 items passed
// through the store with no patch at all and with 1,000 patches, next to a
// plain hash lookup of the same keys as the yardstick.
#include "app/providers/watch_state_store.h"
#include "app/utils/app_logger.h"

#include <benchmark/benchmark.h>

#include <QHash>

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

struct Fixture {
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
                events.notifyProgress(item, 600'000, 2'400'000, std::nullopt, true, 0.9);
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

} // namespace

BENCHMARK_MAIN();
