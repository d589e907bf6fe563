/*
 * Turns encoded thumbnail bytes into a scene graph image in separate stages. New bytes or a new
 * size only mark the picture pending and ask for a polish. decode() then runs before the next
 * frame, or sooner if picture() is called, and takes the image from the cache or the decoder.
 * updatePaintNode() makes a texture from m_picture only when m_textureStale is set, so every
 * change of m_picture must set that flag.
 */
#include "app/video_controls/widgets/scrub_frame_view.h"

#include <QBuffer>
#include <QImageReader>
#include <QQuickWindow>
#include <QSGImageNode>

#include <algorithm>
#include <cmath>
#include <utility>

namespace zorvan {

std::optional<int> scrubFrameCacheDimension(double length, double devicePixelRatio)
{
    if (!std::isfinite(length) || length <= 0)
        return std::nullopt;
    // A length of 160 at a ratio of 1.5 gives 240, and one of 0.2 at a ratio of 1 rounds to 0 and
    // is raised to 1. The clamp works in 64 bits, before the narrowing to int.
    return int(std::clamp<qint64>(std::llround(length * devicePixelRatio), 1, 8192));
}

ScrubFrameBytesView::ScrubFrameBytesView(QQuickItem *parent) : QQuickItem(parent)
{
    setFlag(ItemHasContents);
}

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
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    // A move alone keeps the picture, since the decode size depends only on the item's size.
    if (newGeometry.size() != oldGeometry.size() && !m_bytes.isEmpty()) {
        m_pending = true;
        polish();
    }
}

void ScrubFrameBytesView::decode()
{
    // Cleared before the attempt, so bytes that fail to decode are not tried again for each frame.
    m_pending = false;
    if (m_bytes.isEmpty())
        return;
    const double ratio = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    const std::optional<int> w = scrubFrameCacheDimension(width(), ratio);
    const std::optional<int> h = scrubFrameCacheDimension(height(), ratio);
    const QSize box = w && h ? QSize(*w, *h) : QSize();
    const CacheKey key{m_bytes.constData(), m_bytes.size(), box};
    if (const auto found = m_cacheIndex.constFind(key); found != m_cacheIndex.cend()) {
        m_picture = (*found)->picture;
        m_textureStale = true;
        // splice() moves the entry to the newest end without invalidating its iterator, so the
        // index stays correct.
        m_cache.splice(m_cache.end(), m_cache, *found);
        update();
        return;
    }
    QBuffer buffer(&m_bytes);
    QImageReader reader(&buffer);
    const QSize natural = reader.size();
    // The scaled picture covers the box: 1920 x 1080 for a box of 160 x 160 is decoded at 284 x
    // 160.
    if (box.isValid() && natural.isValid())
        reader.setScaledSize(natural.scaled(box, Qt::KeepAspectRatioByExpanding));
    m_picture = reader.read();
    m_textureStale = true;
    ++m_decodes;
    m_cache.push_back(Cached{m_bytes, box, m_picture});
    m_cacheIndex.insert(key, std::prev(m_cache.end()));
    m_cacheBytes += m_picture.sizeInBytes();
    // The newest entry stays even when it alone exceeds the budget. The index key is built from
    // the oldest entry, so it is removed before the entry is popped.
    while (m_cache.size() > 1 && m_cacheBytes > cacheBudgetBytes) {
        const Cached &oldest = m_cache.front();
        m_cacheBytes -= oldest.picture.sizeInBytes();
        m_cacheIndex.remove(CacheKey{oldest.bytes.constData(), oldest.bytes.size(), oldest.size});
        m_cache.pop_front();
    }
    update();
}

QSGNode *ScrubFrameBytesView::updatePaintNode(QSGNode *old, UpdatePaintNodeData *)
{
    auto *node = static_cast<QSGImageNode *>(old);
    if (m_picture.isNull() || width() <= 0 || height() <= 0) {
        delete node;
        m_textureStale = true;
        return nullptr;
    }
    if (!node) {
        node = window()->createImageNode();
        node->setOwnsTexture(true);
        node->setFiltering(QSGTexture::Linear);
        m_textureStale = true;
    }
    if (std::exchange(m_textureStale, false))
        node->setTexture(window()->createTextureFromImage(m_picture));
    // The picture covers the box: the part of it that falls inside is drawn
    // over the whole box.
    const QSizeF picture = m_picture.size();
    const QSizeF cover = picture.scaled(size(), Qt::KeepAspectRatioByExpanding);
    // Maps the box back to picture pixels: 320 x 180 in a box of 160 x 160 has a scale of 1.125,
    // so 180 x 180 pixels are shown, starting at x = 70.
    const double scale = picture.width() / cover.width();
    const QSizeF shown = size() * scale;
    node->setSourceRect(
            QRectF(QPointF((picture.width() - shown.width()) / 2, (picture.height() - shown.height()) / 2), shown));
    node->setRect(boundingRect());
    return node;
}

} // namespace zorvan
