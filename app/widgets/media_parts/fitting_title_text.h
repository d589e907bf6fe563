#pragma once

#include <QFont>
#include <QString>

#include <optional>

namespace zorvan {

// The largest font size, at most the style's (14 without one), at which the
// title fits in two lines of a `maxWidth` × `maxHeight` box: the style's size
// when it fits, 1 when even that does not, else a 12-step halving search.
// `baseFont` gives family and weight, `baseSize` the style's size.
double _fitFontSize(const QFont &baseFont, std::optional<double> baseSize, const QString &title, double textScale,
                    double maxHeight, double maxWidth, Qt::Alignment alignment = Qt::AlignLeft);

} // namespace zorvan
