#pragma once

#include <QColor>
#include <QQuickPaintedItem>
#include <QRectF>
#include <QSizeF>
#include <QtQml/qqmlregistration.h>

namespace zorvan {

// The three-bar icon that marks the current track (EqualizerIcon.qml feeds
// it a phase from a repeating 900 ms animation). Bars are (W - 5) / 3 wide
// with 2.5 between them, bottom-aligned, corner radius 1.5. It repaints only
// when the phase, the colour or the animating flag changes.
class EqualizerPainter : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double phase READ phase WRITE setPhase NOTIFY phaseChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
    Q_PROPERTY(bool animating READ animating WRITE setAnimating NOTIFY animatingChanged)

public:
    static constexpr int barCount = 3;
    static constexpr double gap = 2.5;
    static constexpr double radius = 1.5;

    explicit EqualizerPainter(QQuickItem *parent = nullptr);

    double phase() const { return m_phase; }
    void setPhase(double phase);
    QColor color() const { return m_color; }
    void setColor(const QColor &color);
    bool animating() const { return m_animating; }
    void setAnimating(bool animating);

    // The height fraction of bar `index`: 0.3 + 0.7 × (0.5 + 0.5 × sin(2π(t +
    // offset))) with offsets 0, 0.35 and 0.7 while animating; 0.55, 0.9 and
    // 0.4 when still.
    static double barFraction(int index, double phase, bool animating);
    // Where bar `index` of fraction `fraction` is drawn in `size`.
    static QRectF barRect(int index, QSizeF size, double fraction);

    void paint(QPainter *painter) override;

Q_SIGNALS:
    void phaseChanged();
    void colorChanged();
    void animatingChanged();

private:
    double m_phase = 0;
    QColor m_color = Qt::white;
    bool m_animating = false;
};

} // namespace zorvan
