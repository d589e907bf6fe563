#pragma once

#include <QByteArray>
#include <QColor>
#include <QString>

namespace zorvan {

// The SVG file at `path` (a resource path) with every "currentColor" replaced
// by `tint` (white when invalid); a tint that is not opaque goes on the whole
// drawing as its opacity. Empty when the file cannot be read.
QByteArray tintedSvgAsset(const QString &path, const QColor &tint);

} // namespace zorvan
