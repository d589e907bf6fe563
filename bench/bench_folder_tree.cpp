// Flattening the open part of a folder tree of 20,000 rows (every folder
// open, children cached) into rows, against a plain recursive copy of the
// same tree into a vector. Target: within 2x. Run: ./bench_folder_tree
#include "app/screens/libraries/folder_tree_view.h"
#include "bench/bench_support.h"

#include <benchmark/benchmark.h>

namespace {

using namespace zorvan;

// 20 top folders, each with 20 folders of 49 movies: 20 + 400 + 19,600 rows.
struct Tree
{
    Tree()
    {
        for (int t = 0; t < 20; ++t) {
            const MediaItem top =
                    MediaItem::create(MediaBackend::plex, QStringLiteral("t%1").arg(t), MediaKind::folder);
            content.rootItems.append(top);
            content.expandedFolders.insert(top.id());
            QList<MediaItem> middles;
            for (int m = 0; m < 20; ++m) {
                const MediaItem middle = MediaItem::create(MediaBackend::plex, QStringLiteral("t%1m%2").arg(t).arg(m),
                                                           MediaKind::folder);
                middles.append(middle);
                content.expandedFolders.insert(middle.id());
                QList<MediaItem> leaves;
                for (int l = 0; l < 49; ++l)
                    leaves.append(MediaItem::create(
                            MediaBackend::plex, QStringLiteral("t%1m%2l%3").arg(t).arg(m).arg(l), MediaKind::movie));
                content.childrenByFolder.insert(middle.id(), leaves);
            }
            content.childrenByFolder.insert(top.id(), middles);
        }
    }
    FolderTreeRules rules;
    FolderTreeContent content;
};

const Tree &tree()
{
    static const Tree shared;
    return shared;
}

void BM_FlattenExpandedTree(benchmark::State &state)
{
    const Tree &t = tree();
    for (auto _ : state) {
        std::vector<FolderTreeRow> rows;
        rows.reserve(size_t(t.content.rootItems.size()));
        flattenTreeItems(t.rules, t.content, t.content.rootItems, 0, QString(), std::nullopt, rows);
        benchmark::DoNotOptimize(rows.data());
        if (rows.size() != 20020)
            state.SkipWithError("unexpected row count");
    }
}
BENCHMARK(BM_FlattenExpandedTree)->Unit(benchmark::kMicrosecond);

// The yardstick: the same walk copying each item with its depth and parent,
// its path made the same way, without the rules.
struct PlainRow
{
    int depth;
    MediaItem item;
    std::optional<MediaItem> parent;
    QString path;
};

void copyTree(const FolderTreeContent &content, const QList<MediaItem> &items, int depth, const QString &prefix,
              const std::optional<MediaItem> &parent, std::vector<PlainRow> &out)
{
    for (qsizetype i = 0; i < items.size(); ++i) {
        const QString path = prefix.isEmpty() ? QString::number(i) : prefix + QLatin1Char('-') + QString::number(i);
        out.push_back(PlainRow{depth, items[i], parent, path});
        const auto children = content.childrenByFolder.constFind(items[i].id());
        if (children != content.childrenByFolder.constEnd())
            copyTree(content, *children, depth + 1, path, items[i], out);
    }
}

void BM_PlainRecursiveCopy(benchmark::State &state)
{
    const Tree &t = tree();
    for (auto _ : state) {
        std::vector<PlainRow> rows;
        rows.reserve(size_t(t.content.rootItems.size()));
        copyTree(t.content, t.content.rootItems, 0, QString(), std::nullopt, rows);
        benchmark::DoNotOptimize(rows.data());
    }
}
BENCHMARK(BM_PlainRecursiveCopy)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    return zorvan::bench::runQuietQtBenchmarks(argc, argv);
}
