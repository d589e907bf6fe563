// Ranking the pooled results of a cross-server search: 500 items (five
// servers of 100) scored against an exact title, a title prefix, the tokens
// of a title shuffled, and a query nothing matches (BM_Rank/<kind>), next to
// normalising what every ranking must normalise alone: the query and the
// five scored fields of every item (BM_NormalizeFieldsAlone). Targets: each
// ranking within 3x of the normalising alone, and under 4 ms.
//
// BM_Rank times each ranking and the normalising alone one after the other
// in every iteration, so both see the same machine load; its counters are
// the medians of both and their ratio, the figure held to the 3x target.
#include "app/media/items/media_item.h"
#include "app/utils/text/search_relevance.h"

#include <benchmark/benchmark.h>

#include <QList>
#include <QString>

#include <algorithm>
#include <chrono>
#include <vector>

using namespace zorvan;

namespace {

const char *const kWords[] = {"star",  "night", "river", "ghost", "empire", "silent", "garden", "winter",
                              "black", "ocean", "city",  "last",  "stone",  "fire",   "dream",  "island"};

QString titleOf(int n)
{
    QString title;
    for (int w = 0; w < 2 + n % 3; ++w) {
        if (w > 0)
            title += QLatin1Char(' ');
        title += QString::fromLatin1(kWords[(n * 7 + w * 5) % 16]);
    }
    return title.left(1).toUpper() + title.mid(1) + QStringLiteral(": Part %1").arg(n % 9);
}

// 500 items, five servers, movies and episodes with their parent titles.
const QList<MediaItem> &pooledItems()
{
    static const QList<MediaItem> items = [] {
        QList<MediaItem> list;
        for (int n = 0; n < 500; ++n) {
            const QString server = QStringLiteral("server-%1").arg(n / 100);
            if (n % 2 == 0) {
                list << MediaItem::create(MediaBackend::plex, QString::number(n), MediaKind::movie,
                                          {.title = titleOf(n), .titleSort = titleOf(n), .serverId = server});
            } else {
                list << MediaItem::create(MediaBackend::jellyfin, QString::number(n), MediaKind::episode,
                                          {.title = titleOf(n),
                                           .originalTitle = titleOf(n + 1),
                                           .parentTitle = QStringLiteral("Season %1").arg(n % 5),
                                           .grandparentTitle = titleOf(n + 3),
                                           .serverId = server});
            }
        }
        return list;
    }();
    return items;
}

QString queryFor(int kind)
{
    switch (kind) {
    case 0:
        return titleOf(42); // exact
    case 1:
        return titleOf(42).left(6); // prefix
    case 2:
        return QStringLiteral("river star night"); // shuffled tokens
    default:
        return QStringLiteral("zzqx vbnm"); // no match
    }
}

// Normalising alone: the query once and the five scored fields of every item,
// read in place as the ranking reads them.
qsizetype normalizeFields(const QList<MediaItem> &items, const QString &query)
{
    qsizetype total = normalizeSearchText(query).size();
    for (const MediaItem &item : items) {
        for (const std::optional<QString> *field :
             {&item.title(), &item.titleSort(), &item.originalTitle(), &item.grandparentTitle(), &item.parentTitle()})
            total += normalizeSearchText(*field).size();
    }
    return total;
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::nth_element(values.begin(), values.begin() + std::ptrdiff_t(values.size() / 2), values.end());
    return values[values.size() / 2];
}

void BM_Rank(benchmark::State &state)
{
    using Clock = std::chrono::steady_clock;
    const QList<MediaItem> &items = pooledItems();
    const QString query = queryFor(int(state.range(0)));
    std::vector<double> rankUs;
    std::vector<double> normalizeUs;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        QList<MediaItem> ranked = rankMediaSearchResults(items, query);
        benchmark::DoNotOptimize(ranked);
        const Clock::time_point rankedAt = Clock::now();
        qsizetype total = normalizeFields(items, query);
        benchmark::DoNotOptimize(total);
        const Clock::time_point normalizedAt = Clock::now();
        const double rank = std::chrono::duration<double, std::micro>(rankedAt - start).count();
        rankUs.push_back(rank);
        normalizeUs.push_back(std::chrono::duration<double, std::micro>(normalizedAt - rankedAt).count());
        state.SetIterationTime(rank / 1e6);
    }
    const double rank = median(rankUs);
    const double normalize = median(normalizeUs);
    state.counters["rank_p50_us"] = rank;
    state.counters["normalize_p50_us"] = normalize;
    state.counters["ratio"] = normalize > 0 ? rank / normalize : 0;
    state.SetLabel(std::array{"exact", "prefix", "shuffled", "noMatch"}[state.range(0)]);
}
BENCHMARK(BM_Rank)->DenseRange(0, 3)->UseManualTime()->MinTime(0.5)->Unit(benchmark::kMicrosecond);

void BM_NormalizeFieldsAlone(benchmark::State &state)
{
    const QList<MediaItem> &items = pooledItems();
    const QString query = queryFor(0);
    for (auto _ : state) {
        qsizetype total = normalizeFields(items, query);
        benchmark::DoNotOptimize(total);
    }
}
BENCHMARK(BM_NormalizeFieldsAlone)->MinTime(0.5)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
