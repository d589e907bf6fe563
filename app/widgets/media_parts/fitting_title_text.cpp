#include "app/widgets/media_parts/fitting_title_text.h"

#include <QTextLayout>

#include <algorithm>

namespace zorvan {

namespace {

constexpr int maxLines = 2;

// Lays the title out in at most two lines at `size`; fits when the height
// and the widest line stay within the box (0.1 of slack).
bool fits(const QFont &baseFont, const QString &title, double size, double maxHeight, double maxWidth,
          Qt::Alignment alignment)
{
    QFont font = baseFont;
    // Text draws whole pixel sizes: measure what will be drawn.
    font.setPixelSize(std::max(1, int(size)));
    QTextLayout layout(title, font);
    QTextOption option(alignment);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    double height = 0;
    double widest = 0;
    for (int i = 0; i < maxLines; ++i) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(maxWidth);
        height += line.height();
        widest = std::max(widest, line.naturalTextWidth());
    }
    layout.endLayout();
    return height <= maxHeight + 0.1 && widest <= maxWidth + 0.1;
}

} // namespace

double _fitFontSize(const QFont &baseFont, std::optional<double> baseSize, const QString &title, double textScale,
                    double maxHeight, double maxWidth, Qt::Alignment alignment)
{
    const double start = baseSize.value_or(14.0);
    if (start <= 1)
        return start;
    const auto fitsAt = [&](double size) {
        return fits(baseFont, title, size * textScale, maxHeight, maxWidth, alignment);
    };
    if (fitsAt(start))
        return start;
    if (!fitsAt(1))
        return 1;
    double low = 1;
    double high = start;
    for (int i = 0; i < 12; ++i) {
        const double middle = (low + high) / 2;
        if (fitsAt(middle))
            low = middle;
        else
            high = middle;
    }
    return low;
}

} // namespace zorvan
