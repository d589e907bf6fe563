/*
 * Paints a colour wash by laying radial gradients over a dark solid fill. ambientGlows turns the
 * colours into glows in relative coordinates, paintAmbientMesh scales them to the area, and the
 * item's paint passes in its stored colours and share. The setters store the value, notify and ask
 * for a repaint, and do none of this when the value is unchanged.
 */
#include "app/widgets/artwork/ambient_mesh.h"

#include <QPainter>
#include <QRadialGradient>

#include <algorithm>

namespace zorvan {

namespace {

QColor withLightness(const QColor &color, float lightness)
{
    const QColor hsl = color.toHsl();
    return QColor::fromHslF(hsl.hslHueF(), hsl.hslSaturationF(), lightness, hsl.alphaF());
}

} // namespace

QList<AmbientGlow> ambientGlows(const QList<QColor> &colors, double heroShare)
{
    if (colors.size() < 2)
        return {};
    const double f = std::clamp(heroShare, 0.2, 0.8);
    QList<AmbientGlow> glows;
    glows << AmbientGlow{.color = colors[1], .centre = QPointF(1.3, 1.2), .radius = 1.7};
    if (colors.size() >= 3)
        glows << AmbientGlow{.color = colors[2], .centre = QPointF(-1.4, 0.5), .radius = 1.5};
    // 2f - 1 turns a share of the height into the -1 … 1 range: 0.9 is limited to 0.8, gives 0.6
    // here, and is painted at (0.6 + 1) / 2 = 0.8 of the height. Appended last, this glow lies on
    // top.
    glows << AmbientGlow{.color = colors[0], .centre = QPointF(0, 2 * f - 1), .radius = 1.5};
    return glows;
}

void paintAmbientMesh(QPainter &painter, QSizeF size, const QList<QColor> &colors, double heroShare)
{
    if (colors.size() < 2 || size.isEmpty())
        return;
    const QRectF area(QPointF(0, 0), size);
    painter.fillRect(area, withLightness(colors[1], 0.1f));
    const double shorter = std::min(size.width(), size.height());
    for (const AmbientGlow &glow : ambientGlows(colors, heroShare)) {
        const QPointF centre((glow.centre.x() + 1) / 2 * size.width(), (glow.centre.y() + 1) / 2 * size.height());
        QRadialGradient gradient(centre, glow.radius * shorter);
        QColor clear = glow.color;
        clear.setAlphaF(0);
        gradient.setColorAt(0, glow.color);
        gradient.setColorAt(1, clear);
        painter.fillRect(area, gradient);
    }
}

AmbientMesh::AmbientMesh(QQuickItem *parent) : QQuickPaintedItem(parent) {}

QVariantList AmbientMesh::colorList() const
{
    QVariantList list;
    for (const QColor &color : m_colors)
        list << color;
    return list;
}

void AmbientMesh::setColorList(const QVariantList &colors)
{
    // A value that is not a colour becomes an invalid QColor but keeps its place, since position
    // decides the layer.
    QList<QColor> list;
    for (const QVariant &value : colors)
        list << value.value<QColor>();
    setColors(list);
}

void AmbientMesh::setColors(const QList<QColor> &colors)
{
    if (colors == m_colors)
        return;
    m_colors = colors;
    Q_EMIT colorsChanged();
    update();
}

void AmbientMesh::setHeroShare(double share)
{
    if (share == m_heroShare)
        return;
    m_heroShare = share;
    Q_EMIT heroShareChanged();
    update();
}

void AmbientMesh::paint(QPainter *painter)
{
    paintAmbientMesh(*painter, size(), m_colors, m_heroShare);
}

} // namespace zorvan
