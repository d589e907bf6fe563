// The channel logos of a guide's worth of channels: 1,000 different logo
// addresses on a loopback server, fetched, cached on disk, decoded for
// display and for the tile colours by the tiles' loader, against a bare
// QNetworkAccessManager fetch of the same addresses and a QImageReader
// decode of each at 64 pixels. Both start every request at once and end when
// the last logo is ready, as a screen full of tiles does.

#include "app/iptv/ui/widgets/logo_loader.h"
#include "bench/bench_support.h"
#include "bench/loopback_server.h"

#include <QBuffer>
#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPainter>
#include <QTemporaryDir>

#include <vector>

namespace zorvan::bench {
namespace {

constexpr int kLogos = 1000;

// A 400 by 160 logo: a coloured plate with a light band, as PNG.
QByteArray logoPng()
{
    QImage image(400, 160, QImage::Format_ARGB32);
    image.fill(QColor(0xE6, 0x00, 0x00));
    QPainter painter(&image);
    painter.fillRect(QRect(40, 50, 320, 60), QColor(0xFF, 0xF0, 0xF0));
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QStringList logoUrls(const LoopbackServer &server, int round)
{
    QStringList urls;
    for (int i = 0; i < kLogos; ++i)
        urls.append(server.url(QStringLiteral("/logo/%1/%2.png").arg(round).arg(i)));
    return urls;
}

void spinUntilCount(const int &count, int target)
{
    QEventLoop loop;
    while (count < target)
        loop.processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
}

QCoro::Task<void> loadOne(LogoLoader &loader, QString url, int &done, int &shown)
{
    const SharedLogoArt art = co_await loader.load(url);
    if (art && !art->image.isNull())
        ++shown;
    ++done;
}

// Seconds until all logos are ready through the tiles' loader, its cache
// folder empty at the start.
double throughLoader(const QStringList &urls)
{
    QTemporaryDir cache;
    LogoLoader loader(cache.path());
    int done = 0;
    int shown = 0;
    std::vector<QCoro::Task<void>> loads;
    loads.reserve(urls.size());
    QElapsedTimer timer;
    timer.start();
    for (const QString &url : urls)
        loads.push_back(loadOne(loader, url, done, shown));
    spinUntilCount(done, int(urls.size()));
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    if (shown != urls.size())
        qFatal("only %d of %d logos were shown", shown, int(urls.size()));
    return seconds;
}

// Seconds until all logos are fetched and decoded at 64 pixels, bare.
double bareFetchAndDecode(const QStringList &urls)
{
    QNetworkAccessManager manager;
    int done = 0;
    int decoded = 0;
    QElapsedTimer timer;
    timer.start();
    for (const QString &url : urls) {
        QNetworkReply *reply = manager.get(QNetworkRequest(QUrl(url)));
        QObject::connect(reply, &QNetworkReply::finished, reply, [reply, &done, &decoded] {
            QBuffer body;
            body.setData(reply->readAll());
            body.open(QIODevice::ReadOnly);
            QImageReader reader(&body);
            const QSize size = reader.size();
            const double scale = 64.0 / std::max(size.width(), size.height());
            reader.setScaledSize(
                    QSize(std::max(1, qRound(size.width() * scale)), std::max(1, qRound(size.height() * scale))));
            if (!reader.read().isNull())
                ++decoded;
            ++done;
            reply->deleteLater();
        });
    }
    spinUntilCount(done, int(urls.size()));
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    if (decoded != urls.size())
        qFatal("only %d of %d logos were decoded", decoded, int(urls.size()));
    return seconds;
}

void BM_LogosOfAThousandChannels(benchmark::State &state)
{
    LoopbackServer server(true, logoPng());
    SideBySide figures("loader", "ms", 1e3);
    int round = 0;
    for (auto _ : state) {
        // Fresh addresses each time, so neither side is served from a cache.
        figures.ours(throughLoader(logoUrls(server, round++)));
        figures.peer(bareFetchAndDecode(logoUrls(server, round++)));
    }
    figures.report(state);
}
BENCHMARK(BM_LogosOfAThousandChannels)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
} // namespace zorvan::bench

int main(int argc, char **argv)
{
    return zorvan::bench::runOffscreenGuiBenchmarks(argc, argv);
}
