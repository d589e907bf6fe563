// The Manage tab of the downloads screen while 5,000 downloads of the active
// profile report progress at 4 Hz each (20,000 progress events a second, a
// sixtieth of them before each frame): the downloads state of a running
// application over its engine (see bench_downloads.h), the screen's state
// (DownloadsScreenState over the application's environment, its tree,
// grids and music list) and the tree's list as the screen shows it
// (DownloadTreeList.qml and its rows), every show, season and album expanded
// (5,200 rows), against the yardstick: a bare ListView of 5,000 rows of a Text
// and a bar over a plain list model whose rows take the same updates. Each
// frame delivers its events as the engine sends them and is rendered as one
// frame of the window's own render loop (polish, sync, render, swap); the
// frame times of both, taken in turn in each iteration, give the p50 and p95.
// Target: the tab's p95 within 1.5 times the yardstick's. Three more frames
// rebuild the whole screen at every event, as it did before a download's
// figures reached its rows alone (rebuild_each_event_p50_ms).
// ZORVAN_BENCH_FRAMES sets the frames per side and iteration (300).
// Run under Xvfb: DISPLAY=:N QT_QPA_PLATFORM=xcb ./bench_downloads_manage

#include "app/downloads/screens/context_downloads_screen_environment.h"
#include "app/downloads/screens/downloads_screen.h"
#include "app/downloads/widgets/download_tree_view.h"
#include "bench/bench_downloads.h"
#include "bench/bench_support.h"
#include "bench/quick_bench_scene.h"

#include <QAbstractListModel>
#include <QElapsedTimer>
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

using namespace zorvan;
using zorvan::bench::DownloadsBenchContext;

constexpr int kEventsPerSecond = bench::kDownloadCount * 4;
constexpr int kFramesPerSecond = 60;

int framesPerSide()
{
    bool ok = false;
    const int frames = qEnvironmentVariableIntValue("ZORVAN_BENCH_FRAMES", &ok);
    return ok && frames > 0 ? frames : 300;
}

constexpr auto manageTabQml = R"(
import QtQuick
import Zorvan

DownloadTreeList {
    width: 1280
    height: 720
}
)";

constexpr auto bareListQml = R"(
import QtQuick

ListView {
    id: list
    required property var rows
    width: 1280
    height: 720
    clip: true
    model: rows
    boundsBehavior: Flickable.StopAtBounds
    delegate: Item {
        id: row
        required property string line
        required property real progress
        width: list.width
        height: 64
        Text {
            x: 16
            y: 12
            width: parent.width - 32
            text: row.line
            color: "white"
            font.pixelSize: 15
            elide: Text.ElideRight
        }
        Rectangle {
            x: 16
            y: 40
            width: parent.width - 32
            height: 4
            radius: 2
            color: "#444444"
            Rectangle {
                width: parent.width * row.progress
                height: parent.height
                radius: 2
                color: "#4488ff"
            }
        }
    }
}
)";

// The yardstick's rows: a title, a percent and a speed each.
class BareProgressModel : public QAbstractListModel
{
public:
    enum Role { LineRole = Qt::UserRole + 1, ProgressRole };

    explicit BareProgressModel(int rows)
    {
        m_rows.reserve(rows);
        for (int i = 0; i < rows; ++i)
            m_rows.push_back({QStringLiteral("Download %1").arg(i), 0, 0});
    }
    void update(int row, int percent, double speed)
    {
        m_rows[row].percent = percent;
        m_rows[row].speed = speed;
        const QModelIndex at = index(row);
        Q_EMIT dataChanged(at, at, {LineRole, ProgressRole});
    }
    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(m_rows.size()); }
    QVariant data(const QModelIndex &index, int role) const override
    {
        const Row &row = m_rows.at(index.row());
        if (role == ProgressRole)
            return row.percent / 100.0;
        if (role == LineRole)
            return row.title + QStringLiteral(" — ") + QString::number(row.percent, 'f', 1) + QStringLiteral("% - ")
                    + QString::number(row.speed / 1e6, 'f', 1) + QStringLiteral(" MB/s");
        return {};
    }
    QHash<int, QByteArray> roleNames() const override { return {{LineRole, "line"}, {ProgressRole, "progress"}}; }

private:
    struct Row
    {
        QString title;
        int percent;
        double speed;
    };
    std::vector<Row> m_rows;
};

// The progress events of the 5,000 downloads, round robin: the percent of a
// download rises by one at each of its events.
class ProgressFeed
{
public:
    explicit ProgressFeed(int downloads) : m_rounds(size_t(downloads), 0) {}

    // Calls deliver(download index, percent, speed) for the events due before frame `frame`.
    template <typename Deliver>
    void frame(qint64 frame, Deliver deliver)
    {
        const qint64 from = frame * kEventsPerSecond / kFramesPerSecond;
        const qint64 to = (frame + 1) * kEventsPerSecond / kFramesPerSecond;
        for (qint64 e = from; e < to; ++e) {
            const size_t i = size_t(e % qint64(m_rounds.size()));
            const int percent = 1 + int((i + size_t(++m_rounds[i])) % 99);
            deliver(int(i), percent, 2'000'000.0 + double(i % 7) * 100'000.0);
        }
    }

private:
    std::vector<int> m_rounds;
};

class ManageScene : public bench::QuickBenchScene
{
public:
    ManageScene() : bench::QuickBenchScene({.focus = true})
    {
        AppContext &context = *bench.context;
        context.provideQmlSingletons(engine);
        DownloadProvider &provider = context.downloadProvider();
        provider.setActiveProfileId(DownloadsBenchContext::profile);
        downloadEngine = &context.startDownloadEngine();
        bench::runToEnd(provider.ensureLoaded());
        for (const bench::SeededDownload &download : bench.downloads)
            keys.append(bench.globalKey(download.ratingKey));
        // One round of events before the tab opens: every download is running.
        ProgressFeed warmUp(int(keys.size()));
        for (int f = 0; f < kFramesPerSecond / 4; ++f)
            warmUp.frame(f, [this](int i, int percent, double speed) { send(i, percent, speed); });
        environment = std::make_unique<ContextDownloadsScreenEnvironment>(context);
        screen = std::make_unique<DownloadsScreenState>(*environment);
        screen->mount();
        expandAll(screen->tree()->tree());
    }
    ~ManageScene()
    {
        screen.reset();
        environment.reset();
    }

    void send(int download, int percent, double speed)
    {
        DownloadProgress event;
        event.globalKey = keys.at(download);
        event.status = DownloadStatus::downloading;
        event.progress = percent;
        event.downloadedBytes = qint64(percent) * 10'000'000;
        event.totalBytes = 1'000'000'000;
        event.speed = speed;
        event.currentFile = QStringLiteral("video");
        // As the engine reports a transfer's progress.
        Q_EMIT downloadEngine->progress(event);
    }

    // Renders `frames` frames of `view`, each after its events; the frame times in ms.
    template <typename Deliver>
    std::vector<double> run(int frames, ProgressFeed &feed, qint64 &frame, Deliver deliver)
    {
        std::vector<double> times;
        times.reserve(size_t(frames));
        QElapsedTimer clock;
        for (int i = 0; i < frames; ++i) {
            clock.restart();
            feed.frame(frame++, deliver);
            renderFrame();
            times.push_back(double(clock.nsecsElapsed()) / 1e6);
            snapshot(i);
        }
        return times;
    }

    DownloadsBenchContext bench{int(toIndex(DownloadStatus::paused)), 0};
    DownloadManagerService *downloadEngine = nullptr;
    QStringList keys;
    std::unique_ptr<ContextDownloadsScreenEnvironment> environment;
    std::unique_ptr<DownloadsScreenState> screen;

private:
    void expandAll(const QList<DownloadTreeNode> &nodes)
    {
        for (const DownloadTreeNode &node : nodes) {
            if (!node.hasChildren())
                continue;
            if (!screen->tree()->expandedKeys().contains(node.key))
                screen->tree()->toggleExpansion(node.key);
            expandAll(node.children);
        }
    }
};

void BM_DownloadsManageTabProgress5000(benchmark::State &state)
{
    ManageScene scene;
    const int frames = framesPerSide();
    DownloadTreeView *tree = scene.screen->tree();
    std::vector<double> ours, peer;
    ProgressFeed ourFeed(int(scene.keys.size()));
    ProgressFeed peerFeed(int(scene.keys.size()));
    qint64 ourFrame = kFramesPerSecond / 4, peerFrame = 0;
    for (auto _ : state) {
        {
            std::unique_ptr<QQuickItem> view = scene.load(
                    manageTabQml, {{QStringLiteral("tree"), QVariant::fromValue(static_cast<QObject *>(tree))}});
            scene.grab();
            const std::vector<double> times =
                    scene.run(frames, ourFeed, ourFrame,
                              [&scene](int i, int percent, double speed) { scene.send(i, percent, speed); });
            ours.insert(ours.end(), times.begin(), times.end());
        }
        QCoreApplication::processEvents();
        {
            BareProgressModel model(bench::kDownloadCount);
            std::unique_ptr<QQuickItem> view = scene.load(
                    bareListQml, {{QStringLiteral("rows"), QVariant::fromValue(static_cast<QObject *>(&model))}});
            scene.grab();
            const std::vector<double> times =
                    scene.run(frames, peerFeed, peerFrame,
                              [&model](int i, int percent, double speed) { model.update(i, percent, speed); });
            peer.insert(peer.end(), times.begin(), times.end());
        }
        QCoreApplication::processEvents();
    }
    // As the screen ran before a running download's figures had their own
    // road: every event read the whole screen again (tree, grids, music).
    std::vector<double> rebuilt;
    {
        std::unique_ptr<QQuickItem> view =
                scene.load(manageTabQml, {{QStringLiteral("tree"), QVariant::fromValue(static_cast<QObject *>(tree))}});
        scene.grab();
        rebuilt = scene.run(3, ourFeed, ourFrame, [&scene](int i, int percent, double speed) {
            scene.send(i, percent, speed);
            Q_EMIT scene.environment->downloadsChanged();
        });
    }
    QCoreApplication::processEvents();
    state.counters["rebuild_each_event_p50_ms"] = bench::percentile(rebuilt, 0.50);
    state.counters["manage_p50_ms"] = bench::percentile(ours, 0.50);
    state.counters["manage_p95_ms"] = bench::percentile(ours, 0.95);
    state.counters["peer_p50_ms"] = bench::percentile(peer, 0.50);
    state.counters["peer_p95_ms"] = bench::percentile(peer, 0.95);
    const double peerP95 = bench::percentile(peer, 0.95);
    state.counters["p95_ratio"] = peerP95 > 0 ? bench::percentile(ours, 0.95) / peerP95 : 0;
    state.counters["target_ratio"] = 1.5;
    state.counters["rows"] = tree->rows()->count();
    state.counters["downloads"] = double(scene.bench.context->downloadProvider().progress().owned().size());
}
BENCHMARK(BM_DownloadsManageTabProgress5000)->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    return zorvan::bench::runQuickBenchmarks(argc, argv);
}
