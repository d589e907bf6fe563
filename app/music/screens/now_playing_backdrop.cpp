/*
 * Paints a strongly blurred copy of the current track's artwork behind the player. A new track key
 * leads to start(), which drops the old picture and launches load(); that fetches a small image,
 * blurs it on a pool thread, stores it and asks for a repaint. The stored picture doubles as the
 * ready flag, so each change between null and not null is followed by readyChanged. A change of
 * server id or image path alone starts nothing; the values are read when start() runs. The blur
 * functions work on plain buffers and know nothing of the item.
 */
#include "app/music/screens/now_playing_backdrop.h"

#include "app/music/services/music_log.h"
#include "app/services/artwork/artwork_images.h"
#include "app/utils/async/pool_run.h"
#include "app/utils/async/task_helpers.h"
#include "app/utils/media_image_helper.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <vector>

namespace zorvan {

namespace {

std::vector<float> gaussianKernel(double sigma)
{
    // Three sigmas to each side hold about 99.7% of a Gaussian's weight. A sigma of 2 gives radius
    // 6 and 13 weights; a very small sigma still gets radius 1.
    const int radius = std::max(1, int(std::ceil(sigma * 3)));
    std::vector<float> kernel(size_t(2 * radius + 1));
    double sum = 0;
    for (int i = -radius; i <= radius; ++i) {
        const double value = std::exp(-(i * i) / (2 * sigma * sigma));
        kernel[size_t(i + radius)] = float(value);
        sum += value;
    }
    // Scaled to a sum of 1, so that an evenly coloured area keeps its brightness in spite of the
    // cut-off tails.
    for (float &value : kernel)
        value = float(value / sum);
    return kernel;
}

// The index `i` of a line `n` long, reflected at both ends (…2 1 0 1 2…).
int mirrored(int i, int n)
{
    // A single pixel would make the period 0 and the remainder below a division by zero.
    if (n == 1)
        return 0;
    // With n = 4 the period is 6: index 4 gives 6 - 4 = 2, and index -1 becomes 5 and then 1. The
    // remainder also covers kernels wider than the picture, where one reflection would not be
    // enough. The correction is needed because C++ keeps the sign of a negative dividend.
    const int period = 2 * (n - 1);
    i %= period;
    if (i < 0)
        i += period;
    return i < n ? i : period - i;
}

// One pass along rows (horizontal) or columns of four-channel float pixels.
void blurPass(const std::vector<float> &in, std::vector<float> &out, int width, int height,
              const std::vector<float> &kernel, bool horizontal)
{
    const int radius = int(kernel.size() / 2);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            float acc[4] = {0, 0, 0, 0};
            for (int k = -radius; k <= radius; ++k) {
                const int sx = horizontal ? mirrored(x + k, width) : x;
                const int sy = horizontal ? y : mirrored(y + k, height);
                const float weight = kernel[size_t(k + radius)];
                const float *pixel = &in[(size_t(sy) * size_t(width) + size_t(sx)) * 4];
                for (int c = 0; c < 4; ++c)
                    acc[c] += weight * pixel[c];
            }
            // `out` must be another buffer than `in`, since pixels still to come read unblurred
            // neighbours.
            float *target = &out[(size_t(y) * size_t(width) + size_t(x)) * 4];
            std::copy(acc, acc + 4, target);
        }
    }
}

} // namespace

QImage gaussianBlurMirrored(const QImage &source, double sigma)
{
    if (source.isNull())
        return source;
    // Averaging premultiplied channels weights each colour by its alpha, so transparent pixels do
    // not bleed their colour into visible ones.
    QImage image = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // Written as a negation so that a NaN sigma also leaves here.
    if (!(sigma > 0))
        return image;
    const int width = image.width();
    const int height = image.height();
    std::vector<float> pixels(size_t(width) * size_t(height) * 4);
    for (int y = 0; y < height; ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < width; ++x) {
            float *p = &pixels[(size_t(y) * size_t(width) + size_t(x)) * 4];
            p[0] = float(qAlpha(line[x]));
            p[1] = float(qRed(line[x]));
            p[2] = float(qGreen(line[x]));
            p[3] = float(qBlue(line[x]));
        }
    }
    const std::vector<float> kernel = gaussianKernel(sigma);
    std::vector<float> pass(pixels.size());
    // A Gaussian splits into a row pass and a column pass with the same result as one square
    // kernel. At radius 6 that is 26 samples per pixel instead of 169. The second pass writes back
    // into `pixels`, which holds the final result; keeping floats in between avoids rounding
    // twice.
    blurPass(pixels, pass, width, height, kernel, true);
    blurPass(pass, pixels, width, height, kernel, false);
    const auto channel = [](float value) { return std::clamp(int(std::lround(value)), 0, 255); };
    for (int y = 0; y < height; ++y) {
        // The non-const scanLine() detaches the image if it still shares its data, so the caller's
        // source is not changed.
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const float *p = &pixels[(size_t(y) * size_t(width) + size_t(x)) * 4];
            const int alpha = channel(p[0]);
            // Premultiplied channels never exceed their alpha.
            line[x] = qRgba(std::min(channel(p[1]), alpha), std::min(channel(p[2]), alpha),
                            std::min(channel(p[3]), alpha), alpha);
        }
    }
    return image;
}

double nowPlayingBackdropSigma(int edge, double coverEdge)
{
    if (edge <= 0 || !(coverEdge > 0))
        return 0;
    // A picture 96 pixels wide over a cover of 960 points gets 60 * 96 / 960 = 6 pixels.
    return NowPlayingBackdrop::sigmaPoints * edge / coverEdge;
}

NowPlayingBackdrop::NowPlayingBackdrop(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(false);
}

NowPlayingBackdrop::~NowPlayingBackdrop()
{
    // Ends any load in flight, whose continuation would otherwise write to a destroyed item.
    m_loads.end();
}

void NowPlayingBackdrop::setTrackKey(const QString &key)
{
    if (key == m_trackKey)
        return;
    m_trackKey = key;
    Q_EMIT trackKeyChanged();
    // Before completion nothing is started here, because componentComplete() starts the first load
    // once the initial properties are set.
    if (isComponentComplete())
        // After the bindings of the same change (the new track's artwork) have applied.
        QMetaObject::invokeMethod(this, &NowPlayingBackdrop::start, Qt::QueuedConnection);
}

void NowPlayingBackdrop::componentComplete()
{
    QQuickPaintedItem::componentComplete();
    start();
}

void NowPlayingBackdrop::start()
{
    // Comes before the clearing, so that an older load cannot bring back the previous track's
    // picture. ready() is read next, as it is derived from the very image that is then reset.
    m_loads.supersede();
    const bool hadImage = ready();
    m_blurred = QImage();
    if (hadImage) {
        Q_EMIT readyChanged();
        update();
    }
    if (m_trackKey.isEmpty() || m_imagePath.isEmpty())
        return;
    runDetached(load(m_serverId, m_imagePath), QStringLiteral("Music: the background artwork failed"), LogLevel::debug);
}

// The strings are taken by value because the members can change while the coroutine waits.
QCoro::Task<void> NowPlayingBackdrop::load(QString serverId, QString imagePath)
{
    const LifeGuard::Token request = m_loads.begin();
    ArtworkImages *images = ArtworkImages::of(this);
    if (!images)
        co_return;
    const std::shared_ptr<const ArtworkUrlBuilder> urls = images->urlBuilder(serverId);
    const QString url = urls ? urls->thumbnailUrl(imagePath, decodeEdge, decodeEdge) : QString();
    if (url.isEmpty())
        co_return;
    const ImageSize decode{decodeEdge, decodeEdge};
    const QImage decoded = co_await request.guard(images->load(url, decode));
    if (decoded.isNull())
        co_return;
    const double coverEdge = std::max({width(), height(), 1.0});
    // The shorter side becomes 96, so the longer one can exceed it: 96 by 48 turns into 192 by 96.
    // The sigma is therefore worked out from the longer edge of the scaled picture, not from the
    // constant.
    const QImage small =
            decoded.scaled(decodeEdge, decodeEdge, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    const double sigma = nowPlayingBackdropSigma(std::max(small.width(), small.height()), coverEdge);
    // Captures only values, so the pool thread touches no member of the item.
    auto blur = [small, sigma] { return gaussianBlurMirrored(small, sigma); };
    QImage blurred = co_await request.guard(runInPool(std::move(blur)));
    m_blurred = std::move(blurred);
    Q_EMIT readyChanged();
    update();
}

void NowPlayingBackdrop::paint(QPainter *painter)
{
    if (m_blurred.isNull() || width() <= 0 || height() <= 0)
        return;
    // Cover fit: the picture's shorter side fills the item, centred.
    const QSizeF target = QSizeF(m_blurred.size()).scaled(size(), Qt::KeepAspectRatioByExpanding);
    // A square picture in an item of 400 by 200 is scaled to 400 by 400 and starts at y = -100,
    // which cuts the same amount off at top and bottom.
    const QRectF rect((width() - target.width()) / 2, (height() - target.height()) / 2, target.width(),
                      target.height());
    painter->setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter->drawImage(rect, m_blurred);
}

} // namespace zorvan
