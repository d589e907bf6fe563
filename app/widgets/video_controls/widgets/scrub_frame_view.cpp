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
    return int(std::clamp<qint64>(std::llround(length * devicePixelRatio), 1, 8192));
}

ScrubFrameBytesView::ScrubFrameBytesView(QQuickItem *parent) : QQuickPaintedItem(parent) {}

void ScrubFrameBytesView::setBytes(const QByteArray &bytes)
{
    // The same frame is the same buffer: nothing to decode again.
    if (bytes.constData() == m_bytes.constData() && bytes.size() == m_bytes.size())
        return;
    m_bytes = bytes;
    decode();
    Q_EMIT bytesChanged();
}

void ScrubFrameBytesView::decode()
{
    if (m_bytes.isEmpty())
        return;
    QBuffer buffer(&m_bytes);
    QImageReader reader(&buffer);
    const double ratio = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    const std::optional<int> w = scrubFrameCacheDimension(width(), ratio);
    const std::optional<int> h = scrubFrameCacheDimension(height(), ratio);
    const QSize natural = reader.size();
    if (w && h && natural.isValid())
        reader.setScaledSize(natural.scaled(*w, *h, Qt::KeepAspectRatioByExpanding));
    QImage picture = reader.read();
    if (picture.isNull()) {
        m_picture = QImage();
    } else {
        m_picture = std::move(picture);
    }
    update();
}

void ScrubFrameBytesView::paint(QPainter *painter)
{
    if (m_picture.isNull() || width() <= 0 || height() <= 0)
        return;
    const QSizeF cover = QSizeF(m_picture.size()).scaled(size(), Qt::KeepAspectRatioByExpanding);
    const QRectF target((width() - cover.width()) / 2, (height() - cover.height()) / 2, cover.width(), cover.height());
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->drawImage(target, m_picture);
}

} // namespace zorvan
