/*
 * Draws a tinted SVG by reading and parsing the asset on each paint, so a colour change only has
 * to store the colour and schedule a repaint.
 */
#include "app/widgets/artwork/tinted_svg_item.h"

#include "app/widgets/artwork/tinted_svg.h"

#include <QPainter>
#include <QSvgRenderer>

namespace zorvan {

TintedSvgItem::TintedSvgItem(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void TintedSvgItem::setColor(const QColor &color)
{
    if (color == m_color)
        return;
    m_color = color;
    update();
    Q_EMIT colorChanged();
}

void TintedSvgItem::paint(QPainter *painter)
{
    const QByteArray svg = tintedSvgAsset(currentAssetPath(), m_color);
    // Covers an empty asset path as well as an unreadable file.
    if (svg.isEmpty())
        return;
    QSvgRenderer renderer(svg);
    if (!renderer.isValid())
        return;
    renderer.render(painter, QRectF(0, 0, width(), height()));
}

} // namespace zorvan
