// A fling through a 5,000-item grid of media cards (MediaCard.qml over the
// cards' view models: poster artwork through the artwork element, loaded from
// a loopback image server and kept in the artwork cache, the watch-state
// layer, the title and subtitle lines), sized by the grid rules for a
// 1280-wide window at density 5, against the yardstick: a bare GridView of
// 5,000 plain delegates (a coloured box and a title) flung the same way. Each
// frame moves the grid by 40 px and is rendered as one frame of the window's
// own render loop (polish, sync, render, swap); the frame times give the p95
// and the count of frames over 16.7 ms. Target: the card grid's p95 within
// 1.5 times the yardstick's. The view models are made before the fling, as a
// listing's host keeps them.
// Run offscreen or under Xvfb: QT_QPA_PLATFORM=offscreen ./bench_card_grid
#include "app/services/artwork/artwork_image_provider.h"
#include "app/services/artwork/artwork_images.h"
#include "app/services/artwork/image_cache_service.h"
#include "app/services/diagnostics/device_performance.h"
#include "app/theme/app_fonts.h"
#include "app/theme/focus_theme.h"
#include "app/utils/app_paths.h"
#include "app/utils/grid_size_calculator.h"
#include "app/utils/material_icons.h"
#include "app/utils/qml_singletons.h"
#include "bench/bench_artwork.h"
#include "bench/bench_cards.h"
#include "bench/bench_support.h"
#include "bench/loopback_server.h"
#include "bench/quick_bench_scene.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

using namespace zorvan;

constexpr int kItems = 5000;
constexpr int kFrames = 400;
constexpr double kStepPx = 40;
constexpr double kFrameBudgetMs = 16.7;

QByteArray posterPng()
{
    QImage image(320, 480, QImage::Format_RGB32);
    image.fill(QColor(0x33, 0x55, 0x77));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

constexpr auto cardGridQml = R"(
import QtQuick
import Zorvan

GridView {
    id: grid
    property string base
    property real cellW
    property real artH
    property var cards: []
    width: 1280
    height: 720
    model: 5000
    cellWidth: cellW
    cellHeight: artH + 36
    cacheBuffer: 0
    interactive: false
    delegate: MediaCard {
        required property int index
        width: grid.cellW
        height: grid.artH + 36
        card: grid.cards[index]
    }
}
)";

constexpr auto bareGridQml = R"(
import QtQuick

GridView {
    id: grid
    property string base
    property real cellW
    property real artH
    width: 1280
    height: 720
    model: 5000
    cellWidth: cellW
    cellHeight: artH + 36
    cacheBuffer: 0
    interactive: false
    delegate: Item {
        required property int index
        width: grid.cellW
        height: grid.artH + 36
        Rectangle {
            x: 4; y: 4
            width: parent.width - 8
            height: grid.artH - 8
            color: "#335577"
        }
        Text {
            y: grid.artH
            x: 4
            width: parent.width - 8
            text: "Item " + index
            color: "white"
            elide: Text.ElideRight
            font.pixelSize: 14
        }
    }
}
)";

// A window, the artwork services over a fresh cache and the loopback server.
class GridScene : public bench::QuickBenchScene
{
public:
    // Flings `qml` through kFrames frames; the frame times in milliseconds.
    std::vector<double> fling(const char *qml)
    {
        QQmlComponent component(&engine);
        component.setData(qml, QUrl(QStringLiteral("qrc:/bench/grid.qml")));
        const FormFactorContext context{.windowSize = QSizeF(1280, 720)};
        const double cell = GridSizeCalculator::getCellWidth(context, 5, 1280);
        if (cards.isEmpty()) {
            for (int i = 0; i < kItems; ++i) {
                const MediaItem item =
                        MediaItem::create(MediaBackend::plex, QString::number(i), MediaKind::movie,
                                          {.title = QStringLiteral("Item ") + QString::number(i),
                                           .year = 2000 + i % 25,
                                           .thumbPath = server.url() + QStringLiteral("/poster/") + QString::number(i)
                                                   + QStringLiteral(".png?api_key=K")});
                const MediaCardConfig config{.item = item, .height = cell * 1.5 - 8, .forceGridMode = true};
                states.push_back(std::make_unique<MediaCardState>(environment, config));
                cards << QVariant::fromValue(static_cast<QObject *>(states.back().get()));
            }
        }
        const QVariantMap properties{{QStringLiteral("base"), server.url()},
                                     {QStringLiteral("cellW"), cell},
                                     {QStringLiteral("artH"), cell * 1.5},
                                     {QStringLiteral("cards"), cards}};
        std::unique_ptr<QQuickItem> grid(qobject_cast<QQuickItem *>(component.createWithInitialProperties(properties)));
        if (!grid)
            qFatal("%s", qPrintable(component.errorString()));
        grid->setParentItem(window.contentItem());
        window.grabWindow();
        std::vector<double> frames;
        frames.reserve(kFrames);
        QElapsedTimer clock;
        for (int i = 0; i < kFrames; ++i) {
            clock.restart();
            grid->setProperty("contentY", grid->property("contentY").toReal() + kStepPx);
            renderFrame();
            frames.push_back(double(clock.nsecsElapsed()) / 1e6);
            snapshot(i);
        }
        grid.reset();
        QCoreApplication::processEvents();
        return frames;
    }

    bench::BenchArtwork artwork{engine};
    bench::LoopbackServer server{true, posterPng()};
    bench::BenchCardEnvironment environment;
    std::vector<std::unique_ptr<MediaCardState>> states;
    QVariantList cards;
};

void report(benchmark::State &state, const std::vector<double> &frames)
{
    state.counters["p95_ms"] = bench::percentile(frames, 0.95);
    state.counters["p50_ms"] = bench::percentile(frames, 0.50);
    int over = 0;
    for (double ms : frames)
        over += ms > kFrameBudgetMs ? 1 : 0;
    state.counters["frames_over_16_7ms"] = over;
}

void BM_CardGridFling5000(benchmark::State &state)
{
    GridScene scene;
    std::vector<double> all;
    for (auto _ : state) {
        const std::vector<double> frames = scene.fling(cardGridQml);
        double total = 0;
        for (double ms : frames)
            total += ms;
        state.SetIterationTime(total / 1000);
        all.insert(all.end(), frames.begin(), frames.end());
    }
    report(state, all);
}
BENCHMARK(BM_CardGridFling5000)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_BareGridViewFling5000(benchmark::State &state)
{
    GridScene scene;
    std::vector<double> all;
    for (auto _ : state) {
        const std::vector<double> frames = scene.fling(bareGridQml);
        double total = 0;
        for (double ms : frames)
            total += ms;
        state.SetIterationTime(total / 1000);
        all.insert(all.end(), frames.begin(), frames.end());
    }
    report(state, all);
}
BENCHMARK(BM_BareGridViewFling5000)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    return zorvan::bench::runQuickBenchmarks(argc, argv);
}
