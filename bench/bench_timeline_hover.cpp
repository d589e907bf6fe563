// A mouse sweeping one pixel per event across a 1920-pixel on-demand
// timeline of a two-hour item with a 3,600-frame BIF index (a 160 x 90 JPEG
// every 2 s, each frame a view into the one file), against a bare Qt Quick Controls
// Slider of the same width fed the same events. Each event is one mouse move
// delivered to the window; every 16th event renders a frame, as a display
// would between the moves of a fast mouse. The timeline's counters, for one
// sweep: "rebuilds" is how many times the drawn preview was rebuilt (handed
// to the scene once per frame at most, however many moves came between two
// frames), "hover_changes" how many times the hover's state changed (a move
// to a new media second, 4-pixel bucket or frame, each marking the preview
// dirty for the next frame). Run offscreen:
// QT_QPA_PLATFORM=offscreen ./bench_timeline_hover
#include "app/services/playback/scrub_frames.h"
#include "app/video_controls/widgets/timeline_slider.h"
#include "bench/quick_bench_scene.h"

#include <QBuffer>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QtEndian>
#include <cstdio>

namespace {

using namespace zorvan;

constexpr int kWidth = 1920;
constexpr int kFrames = 3600;
constexpr qint64 kDurationMs = 2 * 60 * 60 * 1000;
constexpr int kRenderEvery = 16;

QByteArray u32(quint32 v)
{
    QByteArray b(4, '\0');
    qToLittleEndian(v, b.data());
    return b;
}

// A BIF file of kFrames JPEG thumbnails, one every 2 s.
QByteArray bifFile()
{
    QImage picture(160, 90, QImage::Format_RGB32);
    picture.fill(QColor(40, 90, 160));
    QPainter(&picture).fillRect(20, 20, 60, 40, Qt::white);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "JPEG", 70);

    QByteArray file("\x89\x42\x49\x46\x0d\x0a\x1a\x0a", 8);
    file += u32(0) + u32(kFrames) + u32(2000);
    file += QByteArray(64 - file.size(), '\0');
    quint32 offset = 64 + 8 * (kFrames + 1);
    for (int i = 0; i < kFrames; ++i) {
        file += u32(quint32(i)) + u32(offset);
        offset += quint32(jpeg.size());
    }
    file += u32(0xffffffffu) + u32(offset);
    for (int i = 0; i < kFrames; ++i)
        file += jpeg;
    return file;
}

// Makes `qml` in the scene, telling the component's errors before giving up.
std::unique_ptr<QQuickItem> loadPage(bench::QuickBenchScene &scene, const char *qml)
{
    QQmlComponent component(&scene.engine);
    component.setData(qml, QUrl(QStringLiteral("qrc:/bench/page.qml")));
    if (component.isError()) {
        std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        std::abort();
    }
    return scene.make(component);
}

void moveTo(QQuickWindow &window, double x)
{
    const QPointF at(x, 40);
    QMouseEvent move(QEvent::MouseMove, at, at, window.mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &move);
}

void sweep(bench::QuickBenchScene &scene)
{
    for (int x = 0; x < kWidth; ++x) {
        moveTo(scene.window, x + 0.5);
        if (x % kRenderEvery == kRenderEvery - 1)
            scene.grab();
    }
}

// Leaves the bar and comes back to its left end, so each sweep starts alike.
void resetPointer(bench::QuickBenchScene &scene)
{
    moveTo(scene.window, -10);
    QCoreApplication::processEvents();
}

void BM_HoverSweepOverTheTimeline(benchmark::State &state)
{
    bench::QuickBenchScene scene;
    scene.window.resize(kWidth, 200);
    const std::unique_ptr<QQuickItem> page = loadPage(scene, R"(
        import QtQuick
        import Zorvan
        Item {
            width: 1920
            height: 200
            TimelineSlider {
                objectName: "slider"
                y: 28
                width: 1920
                height: 24
            }
        })");
    auto *slider = page->findChild<TimelineSliderState *>(QStringLiteral("slider"));
    BifThumbnailService bif;
    BifThumbnailService::FetchBytes fetch = [file = bifFile()]() -> QCoro::Task<std::optional<QByteArray>> {
        co_return QByteArray(file);
    };
    QCoro::waitFor(bif.load(fetch));
    if (!slider || !bif.isAvailable())
        qFatal("the timeline or its index did not build");
    slider->setDurationMs(kDurationMs);
    slider->setThumbnailLookup([&bif](PlayerDuration at) { return bif.getFrame(at); });
    scene.grab();
    int rebuilds = 0;
    int hoverChanges = 0;
    for (auto _ : state) {
        state.PauseTiming();
        resetPointer(scene);
        const int drawnBefore = slider->drawnBuilds();
        const int changesBefore = slider->builds();
        state.ResumeTiming();
        sweep(scene);
        state.PauseTiming();
        rebuilds = slider->drawnBuilds() - drawnBefore;
        hoverChanges = slider->builds() - changesBefore;
        state.ResumeTiming();
    }
    state.counters["rebuilds"] = rebuilds;
    state.counters["hover_changes"] = hoverChanges;
    state.counters["events"] = kWidth;
}
BENCHMARK(BM_HoverSweepOverTheTimeline)->Unit(benchmark::kMillisecond);

void BM_HoverSweepOverABareSlider(benchmark::State &state)
{
    bench::QuickBenchScene scene;
    scene.window.resize(kWidth, 200);
    const std::unique_ptr<QQuickItem> page = loadPage(scene, R"(
        import QtQuick
        import QtQuick.Controls.Basic
        Item {
            width: 1920
            height: 200
            Slider {
                y: 28
                width: 1920
                height: 24
                from: 0
                to: 7200000
                hoverEnabled: true
            }
        })");
    scene.grab();
    for (auto _ : state) {
        state.PauseTiming();
        resetPointer(scene);
        state.ResumeTiming();
        sweep(scene);
    }
    state.counters["events"] = kWidth;
}
BENCHMARK(BM_HoverSweepOverABareSlider)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    return zorvan::bench::runQuickBenchmarks(argc, argv);
}
