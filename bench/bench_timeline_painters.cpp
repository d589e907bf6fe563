// The on-demand timeline's track: BufferRangePainter with 50 chapters and 20
// buffered ranges on a 1920 x 24 track, against QPainter filling the same
// rounded rectangles from a list made beforehand (the painter's own work is
// finding them). Run offscreen: QT_QPA_PLATFORM=offscreen ./bench_timeline_painters
#include "app/video_controls/timeline_painters.h"
#include "bench/bench_support.h"

#include <QColor>
#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>

namespace {

using namespace zorvan;
using std::chrono::milliseconds;

const QSize kTrack(1920, 24);
constexpr qint64 kDurationMs = 2 * 60 * 60 * 1000;

// 50 chapter starts spread over the two hours, unevenly.
QList<MediaChapter> chapters()
{
    QList<MediaChapter> list;
    for (int i = 0; i < 50; ++i)
        list.append(MediaChapter{.id = i, .startTimeOffset = qint64(i) * 140'000 + (i % 7) * 9'000});
    return list;
}

// 20 buffered ranges, most of them across a chapter start or two.
QList<BufferRange> ranges()
{
    QList<BufferRange> list;
    for (int i = 0; i < 20; ++i) {
        const qint64 start = qint64(i) * 350'000 + 20'000;
        list.append(BufferRange{milliseconds(start), milliseconds(start + 60'000 + (i % 5) * 70'000)});
    }
    return list;
}

struct Shape
{
    QRectF rect;
    QColor color;
};

// The rounded rectangles the painter fills, in its order: the segments, then
// the buffered pieces.
std::vector<Shape> shapesOf(const BufferRangePainter &painter)
{
    QColor track(Qt::white);
    track.setAlphaF(0.3f);
    QColor buffered(Qt::white);
    buffered.setAlphaF(0.5f);
    const QList<QRectF> segments = painter.segments(QSizeF(kTrack));
    std::vector<Shape> shapes;
    for (const QRectF &segment : segments)
        shapes.push_back({segment, track});
    for (const QRectF &piece : painter.bufferedPieces(QSizeF(kTrack), segments))
        shapes.push_back({piece, buffered});
    return shapes;
}

void BM_BufferRangePainter(benchmark::State &state)
{
    const BufferRangePainter painter(ranges(), milliseconds(kDurationMs), chapters());
    QImage image(kTrack, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        image.fill(Qt::transparent);
        QPainter p(&image);
        painter.paint(p, QSizeF(kTrack));
        p.end();
        benchmark::DoNotOptimize(image.constBits());
    }
    state.counters["rects"] = double(shapesOf(painter).size());
}
BENCHMARK(BM_BufferRangePainter)->Unit(benchmark::kMicrosecond);

void BM_DirectRoundedRects(benchmark::State &state)
{
    const std::vector<Shape> shapes = shapesOf(BufferRangePainter(ranges(), milliseconds(kDurationMs), chapters()));
    QImage image(kTrack, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        for (const Shape &shape : shapes) {
            p.setBrush(shape.color);
            p.drawRoundedRect(shape.rect, 4, 4);
        }
        p.end();
        benchmark::DoNotOptimize(image.constBits());
    }
    state.counters["rects"] = double(shapes.size());
}
BENCHMARK(BM_DirectRoundedRects)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    return zorvan::bench::runOffscreenGuiBenchmarks(argc, argv);
}
