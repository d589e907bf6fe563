#pragma once

#include <QColor>
#include <QList>
#include <QQuickPaintedItem>
#include <QSizeF>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

class QPainter;

namespace zorvan {

// The colour wash behind a detail page, from its artwork's ambient colours
// (most dominant first). Four layers, bottom to top: colour 2 at lightness
// 0.1, a glow of colour 2 off the lower right, a glow of colour 3 off the
// left (only with three colours), and a glow of colour 1 on the lower edge of
// the hero art (its share of the page height, limited to 0.2 … 0.8). Nothing
// with fewer than two colours.
void paintAmbientMesh(QPainter &painter, QSizeF size, const QList<QColor> &colors, double heroShare);

// One radial glow: centre in area coordinates (-1 … 1 from edge to edge on
// each axis), radius a fraction of the shorter side.
struct AmbientGlow
{
    QColor color;
    QPointF centre;
    double radius = 0;
};
// The glows `paintAmbientMesh` draws above its solid fill, bottom to top.
QList<AmbientGlow> ambientGlows(const QList<QColor> &colors, double heroShare);

class AmbientMesh : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariantList colors READ colorList WRITE setColorList NOTIFY colorsChanged)
    Q_PROPERTY(double heroShare READ heroShare WRITE setHeroShare NOTIFY heroShareChanged)

public:
    explicit AmbientMesh(QQuickItem *parent = nullptr);

    QVariantList colorList() const;
    void setColorList(const QVariantList &colors);
    void setColors(const QList<QColor> &colors);
    const QList<QColor> &colors() const { return m_colors; }
    double heroShare() const { return m_heroShare; }
    void setHeroShare(double share);

    void paint(QPainter *painter) override;

Q_SIGNALS:
    void colorsChanged();
    void heroShareChanged();

private:
    QList<QColor> m_colors;
    double m_heroShare = 0.5;
};

} // namespace zorvan
