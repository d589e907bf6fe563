// Ranking the pooled results of a cross-server search: 500 items (five
// servers of 100) scored against an exact title, a title prefix, the tokens
// of a title shuffled, and a query nothing matches (BM_Rank/<kind>), next to
// normalising the same five fields of the same items alone
// (BM_NormalizeFieldsAlone), which every ranking must do. Targets: each
// ranking within 3x of the normalising alone, and under 4 ms.
#include "app/media/media_item.h"
#include "app/utils/search_relevance.h"

#include <benchmark/benchmark.h>

#include <QList>
#include <QString>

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

void BM_Rank(benchmark::State &state)
{
    const QList<MediaItem> &items = pooledItems();
    const QString query = queryFor(int(state.range(0)));
    for (auto _ : state) {
        QList<MediaItem> ranked = rankMediaSearchResults(items, query);
        benchmark::DoNotOptimize(ranked);
    }
    state.SetLabel(std::array{"exact", "prefix", "shuffled", "noMatch"}[state.range(0)]);
}
BENCHMARK(BM_Rank)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

void BM_NormalizeFieldsAlone(benchmark::State &state)
{
    const QList<MediaItem> &items = pooledItems();
    for (auto _ : state) {
        qsizetype total = 0;
        for (const MediaItem &item : items) {
            for (const std::optional<QString> &field :
                 {item.title(), item.titleSort(), item.originalTitle(), item.grandparentTitle(), item.parentTitle()})
                total += normalizeSearchText(field).size();
        }
        benchmark::DoNotOptimize(total);
    }
}
BENCHMARK(BM_NormalizeFieldsAlone)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
