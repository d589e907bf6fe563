// The ambient colours of a 1920 x 1080 JPEG, as the detail page reads them
// from a downloaded artwork file (decoded to fit 48 x 48, read as RGBA, hue
// histogram), against QImage decoding the file and scaling it to the same
// box alone. Run offscreen: QT_QPA_PLATFORM=offscreen ./bench_artwork_palette
#include "app/services/artwork/artwork_palette_service.h"
#include "app/utils/media_image_helper.h"
#include "bench/bench_support.h"

#include <QImage>
#include <QPainter>
#include <QRadialGradient>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

using namespace zorvan;

// A photograph-like 1920 x 1080 picture: overlapping coloured glows and fine
// noise, so the encoder cannot shrink it to nothing.
const QString &artworkFile()
{
    static QTemporaryDir dir;
    static const QString file = [] {
        QImage image(1920, 1080, QImage::Format_RGB32);
        image.fill(QColor(20, 24, 30));
        QPainter painter(&image);
        const QColor colors[] = {QColor(200, 60, 40), QColor(40, 90, 200), QColor(230, 180, 40)};
        for (int i = 0; i < 3; ++i) {
            QRadialGradient glow(QPointF(400 + i * 550, 300 + i * 200), 700);
            glow.setColorAt(0, colors[i]);
            glow.setColorAt(1, Qt::transparent);
            painter.fillRect(image.rect(), glow);
        }
        painter.end();
        quint32 seed = 12345;
        for (int y = 0; y < image.height(); ++y) {
            auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                seed = seed * 1664525u + 1013904223u;
                const int n = int(seed >> 28) - 8;
                const QRgb c = line[x];
                line[x] =
                        qRgb(qBound(0, qRed(c) + n, 255), qBound(0, qGreen(c) + n, 255), qBound(0, qBlue(c) + n, 255));
            }
        }
        const QString path = dir.filePath(QStringLiteral("art.jpg"));
        image.save(path, "JPEG", 90);
        return path;
    }();
    return file;
}

void BM_AmbientColorsOfJpeg(benchmark::State &state)
{
    const QString &file = artworkFile();
    std::size_t colors = 0;
    for (auto _ : state) {
        const QImage image = media_image_helper::boundedDecode(file, ImageSize{ambientDecodeEdge, ambientDecodeEdge});
        const std::optional<QByteArray> rgba = rgbaPixels(image, ambientDecodeEdge);
        const QList<QColor> found = ambientColorsFromPixels(rgba.value_or(QByteArray()));
        colors = std::size_t(found.size());
        benchmark::DoNotOptimize(found.constData());
    }
    state.counters["colors"] = double(colors);
}
BENCHMARK(BM_AmbientColorsOfJpeg)->Unit(benchmark::kMillisecond);

void BM_QImageDecodeAndScale(benchmark::State &state)
{
    const QString &file = artworkFile();
    for (auto _ : state) {
        const QImage image(file);
        const QImage scaled =
                image.scaled(ambientDecodeEdge, ambientDecodeEdge, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        benchmark::DoNotOptimize(scaled.constBits());
    }
}
BENCHMARK(BM_QImageDecodeAndScale)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
