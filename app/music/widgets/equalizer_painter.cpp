/*
 * Draws a small bar icon from a phase, a colour and an animating flag. The setters store a value,
 * signal it and ask for a repaint; paint() then combines the two static functions, one for a bar's
 * height fraction and one for its rectangle.
 */
#include "app/music/widgets/equalizer_painter.h"

#include <QPainter>
#include <QPainterPath>

#include <array>
#include <cmath>
#include <numbers>

namespace zorvan {

EqualizerPainter::EqualizerPainter(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void EqualizerPainter::setPhase(double phase)
{
    if (phase == m_phase)
        return;
    m_phase = phase;
    Q_EMIT phaseChanged();
    // A still icon draws the same bars at every phase.
    if (m_animating)
        update();
}

void EqualizerPainter::setColor(const QColor &color)
{
    if (color == m_color)
        return;
    m_color = color;
    Q_EMIT colorChanged();
    update();
}

void EqualizerPainter::setAnimating(bool animating)
{
    if (animating == m_animating)
        return;
    m_animating = animating;
    Q_EMIT animatingChanged();
    update();
}

double EqualizerPainter::barFraction(int index, double phase, bool animating)
{
    static constexpr std::array<double, barCount> still{0.55, 0.9, 0.4};
    static constexpr std::array<double, barCount> offsets{0, 0.35, 0.7};
    // Guards the array lookups below; an index out of range gives a bar without height.
    if (index < 0 || index >= barCount)
        return 0;
    if (!animating)
        return still[index];
    // The result stays within 0.3 to 1. Bar 0 has 0.65 at phase 0, 1 at 0.25 and 0.3 at 0.75, and
    // phase 1 matches phase 0, so a repeating phase shows no jump.
    return 0.3 + 0.7 * (0.5 + 0.5 * std::sin(2 * std::numbers::pi * (phase + offsets[index])));
}

QRectF EqualizerPainter::barRect(int index, QSizeF size, double fraction)
{
    // For a width of 20 the bars are 5 wide and start at 0, 7.5 and 15.
    const double w = (size.width() - 2 * gap) / barCount;
    const double top = size.height() - fraction * size.height();
    return {index * (w + gap), top, w, size.height() - top};
}

void EqualizerPainter::paint(QPainter *painter)
{
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(m_color);
    const QSizeF size(width(), height());
    for (int i = 0; i < barCount; ++i)
        painter->drawRoundedRect(barRect(i, size, barFraction(i, m_phase, m_animating)), radius, radius);
}

} // namespace zorvan
