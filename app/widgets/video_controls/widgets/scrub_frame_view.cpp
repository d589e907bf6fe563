/*
 * Decodes an encoded thumbnail near the size it is shown at and paints it centred to cover the
 * item. New bytes or a new size set m_pending and request a polish; updatePolish, or an earlier
 * call to picture, then runs decode once for the latest state. Decode takes the picture from the
 * cache or reads it, and paint draws whatever m_picture holds.
 */
#include "app/widgets/video_controls/widgets/scrub_frame_view.h"

#include <QBuffer>
#include <QImageReader>
#include <QPainter>
#include <QQuickWindow>

#include <algorithm>
#include <cmath>

namespace zorvan {

std::optional<int> scrubFrameCacheDimension(double length, double devicePixelRatio)
{
    if (!std::isfinite(length) || length <= 0)
        return std::nullopt;
    // For example 160 at a ratio of 1.5 gives 240, 0.3 at 1 rises to 1, and 10000 at 1 is cut to
    // 8192.
    return int(std::clamp<qint64>(std::llround(length * devicePixelRatio), 1, 8192));
}

ScrubFrameBytesView::ScrubFrameBytesView(QQuickItem *parent) : QQuickPaintedItem(parent) {}

void ScrubFrameBytesView::setBytes(const QByteArray &bytes)
{
    // The same frame is the same buffer: nothing to decode again.
    if (bytes.constData() == m_bytes.constData() && bytes.size() == m_bytes.size())
        return;
    m_bytes = bytes;
    m_pending = true;
    polish();
    Q_EMIT bytesChanged();
}

const QImage &ScrubFrameBytesView::picture()
{
    if (m_pending)
        decode();
    return m_picture;
}

void ScrubFrameBytesView::updatePolish()
{
    if (m_pending)
        decode();
}

void ScrubFrameBytesView::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickPaintedItem::geometryChange(newGeometry, oldGeometry);
    // Moving the item alone needs no new decode.
    if (newGeometry.size() != oldGeometry.size() && !m_bytes.isEmpty()) {
        m_pending = true;
        polish();
    }
}

void ScrubFrameBytesView::decode()
{
    m_pending = false;
    // Empty bytes leave the previous picture in place.
    if (m_bytes.isEmpty())
        return;
    const double ratio = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    const std::optional<int> w = scrubFrameCacheDimension(width(), ratio);
    const std::optional<int> h = scrubFrameCacheDimension(height(), ratio);
    const QSize box = w && h ? QSize(*w, *h) : QSize();
    // Searches from the newest entry. Comparing addresses is enough because each entry shares
    // ownership of its buffer, so that address cannot be reused while the entry exists.
    for (qsizetype i = m_cache.size() - 1; i >= 0; --i) {
        const Cached &cached = m_cache.at(i);
        if (cached.bytes.constData() == m_bytes.constData() && cached.bytes.size() == m_bytes.size()
            && cached.size == box) {
            m_picture = cached.picture;
            // Moves the hit to the newest end, which makes eviction drop the least recently used
            // picture.
            m_cache.move(i, m_cache.size() - 1);
            update();
            return;
        }
    }
    QBuffer buffer(&m_bytes);
    QImageReader reader(&buffer);
    const QSize natural = reader.size();
    // Scales to cover: a 320 x 180 picture in a 160 x 120 box decodes at 213 x 120.
    if (box.isValid() && natural.isValid())
        reader.setScaledSize(natural.scaled(box, Qt::KeepAspectRatioByExpanding));
    m_picture = reader.read();
    ++m_decodes;
    // A failed read is stored too, as a null picture of 0 bytes, so it is not retried while the
    // entry lasts.
    m_cache.append(Cached{m_bytes, box, m_picture});
    m_cacheBytes += m_picture.sizeInBytes();
    // The newest picture stays even if it alone exceeds the budget.
    while (m_cache.size() > 1 && m_cacheBytes > cacheBudgetBytes) {
        m_cacheBytes -= m_cache.constFirst().picture.sizeInBytes();
        m_cache.removeFirst();
    }
    update();
}

void ScrubFrameBytesView::paint(QPainter *painter)
{
    if (m_picture.isNull() || width() <= 0 || height() <= 0)
        return;
    const QSizeF cover = QSizeF(m_picture.size()).scaled(size(), Qt::KeepAspectRatioByExpanding);
    // A 213 x 120 picture in a 160 x 120 item starts at x = -26.5, so both sides overhang equally.
    const QRectF target((width() - cover.width()) / 2, (height() - cover.height()) / 2, cover.width(), cover.height());
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->drawImage(target, m_picture);
}

} // namespace zorvan
