#pragma once

#include <QMarginsF>

namespace zorvan {

// Insets that keep content clear of uneven system padding.
class ContentInsets
{
public:
    // Only the excess of the larger side: left − right or right − left, the
    // other side, top and bottom 0.
    static QMarginsF unevenSides(const QMarginsF &padding);
    // The left and right padding; the handheld widening never applies here.
    static QMarginsF horizontal(const QMarginsF &padding, qreal width, qreal maxWidth = 720);
};

} // namespace zorvan
