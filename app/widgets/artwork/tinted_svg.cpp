#include "app/widgets/artwork/tinted_svg.h"

#include <QFile>

namespace zorvan {

QByteArray tintedSvgAsset(const QString &path, const QColor &tint)
{
    if (path.isEmpty())
        return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QByteArray svg = file.readAll();
    const QColor color = tint.isValid() ? tint : QColor(Qt::white);
    svg.replace("currentColor", color.name(QColor::HexRgb).toLatin1());
    if (color.alpha() < 255) {
        // The alpha goes on the whole drawing: SVG colours carry none.
        svg.replace("<svg ", "<svg opacity=\"" + QByteArray::number(color.alphaF(), 'f', 3) + "\" ");
    }
    return svg;
}

} // namespace zorvan
