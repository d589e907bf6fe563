// The music queue of 2,000 tracks scrolled with the pointer in its list
// (QueueList.qml over QueueListState, the track rows as the sheet shows them,
// over a recording music service), against the yardstick: a bare ListView of
// 2,000 plain delegates (a rectangle and two texts, 56 high, 2 apart) flung
// the same way. Each frame drags the view by 40 px and is rendered as one
// frame of the window's own render loop (polish, sync, render, swap); the
// frame times give the p95. Target: the queue's p95 within 2 times the
// yardstick's.
// Run under Xvfb: DISPLAY=:N QT_QPA_PLATFORM=xcb ./bench_queue_sheet_scroll

#include "app/music/widgets/queue_sheet.h"
#include "bench/bench_support.h"
#include "bench/pointer_fling.h"
#include "bench/quick_bench_scene.h"
#include "tests/app/music/support/fake_music_service.h"

#include <QAbstractListModel>
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

using namespace zorvan;

constexpr int kTracks = 2000;
constexpr int kFrames = 400;
constexpr double kStepPx = 40;

constexpr auto queueListQml = R"(
import QtQuick
import Zorvan

QueueList {
    width: 720
    height: 720
}
)";

constexpr auto bareListQml = R"(
import QtQuick

ListView {
    id: list
    required property var rows
    width: 720
    height: 720
    clip: true
    spacing: 2
    model: rows
    boundsBehavior: Flickable.StopAtBounds
    delegate: Rectangle {
        id: row
        required property string title
        required property string artist
        width: list.width
        height: 56
        radius: 5
        color: "#1c1c1c"
        Text {
            x: 52
            y: 10
            text: row.title
            color: "white"
            font.pixelSize: 14
        }
        Text {
            x: 52
            y: 30
            text: row.artist
            color: "#999999"
            font.pixelSize: 12
        }
    }
}
)";

class BareRows : public QAbstractListModel
{
public:
    enum Role { TitleRole = Qt::UserRole + 1, ArtistRole };
    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : kTracks; }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (role == TitleRole)
            return QStringLiteral("Track %1").arg(index.row());
        if (role == ArtistRole)
            return QStringLiteral("Artist %1").arg(index.row() % 17);
        return {};
    }
    QHash<int, QByteArray> roleNames() const override { return {{TitleRole, "title"}, {ArtistRole, "artist"}}; }
};

QList<MediaItem> queueTracks()
{
    QList<MediaItem> tracks;
    tracks.reserve(kTracks);
    for (int i = 0; i < kTracks; ++i)
        tracks.append(MediaItem::create(MediaBackend::plex, QString::number(i), MediaKind::track,
                                        {.title = QStringLiteral("Track %1").arg(i),
                                         .originalTitle = QStringLiteral("Artist %1").arg(i % 17),
                                         .index = i % 12 + 1,
                                         .grandparentTitle = QStringLiteral("Band"),
                                         .durationMs = 180000 + i,
                                         .serverId = QStringLiteral("s1")}));
    return tracks;
}

QQuickItem *listViewIn(QQuickItem *view)
{
    if (view->inherits("QQuickListView"))
        return view;
    for (QQuickItem *candidate : view->findChildren<QQuickItem *>()) {
        if (candidate->inherits("QQuickListView"))
            return candidate;
    }
    qFatal("no list view to fling");
    return nullptr;
}

void report(benchmark::State &state, const std::vector<double> &frames)
{
    state.counters["p95_ms"] = bench::percentile(frames, 0.95);
    state.counters["p50_ms"] = bench::percentile(frames, 0.50);
}

double total(const std::vector<double> &frames)
{
    double sum = 0;
    for (double ms : frames)
        sum += ms;
    return sum;
}

void BM_QueueSheetScroll2000(benchmark::State &state)
{
    bench::QuickBenchScene scene({.texts = true, .focus = true});
    test::FakeMusicPlaybackService service;
    const QList<MediaItem> tracks = queueTracks();
    service.setState(MusicPlaybackStatus::playing, tracks.first(), tracks, 0);
    std::vector<double> all;
    for (auto _ : state) {
        std::unique_ptr<QQuickItem> view = scene.load(queueListQml);
        auto *list = qobject_cast<QueueListState *>(view.get());
        list->setService(&service);
        scene.window.grabWindow();
        const std::vector<double> frames =
                bench::flingWithPointer(scene, listViewIn(view.get()), {.frames = kFrames, .stepPx = kStepPx});
        state.SetIterationTime(total(frames) / 1000);
        all.insert(all.end(), frames.begin(), frames.end());
        view.reset();
        QCoreApplication::processEvents();
    }
    report(state, all);
    state.counters["target_ratio"] = 2;
}
BENCHMARK(BM_QueueSheetScroll2000)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_BareListView2000(benchmark::State &state)
{
    bench::QuickBenchScene scene({.texts = true, .focus = true});
    BareRows rows;
    std::vector<double> all;
    for (auto _ : state) {
        std::unique_ptr<QQuickItem> view =
                scene.load(bareListQml, {{QStringLiteral("rows"), QVariant::fromValue(static_cast<QObject *>(&rows))}});
        scene.window.grabWindow();
        const std::vector<double> frames =
                bench::flingWithPointer(scene, listViewIn(view.get()), {.frames = kFrames, .stepPx = kStepPx});
        state.SetIterationTime(total(frames) / 1000);
        all.insert(all.end(), frames.begin(), frames.end());
        view.reset();
        QCoreApplication::processEvents();
    }
    report(state, all);
}
BENCHMARK(BM_BareListView2000)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    return zorvan::bench::runQuickBenchmarks(argc, argv);
}
