/*
 * Turns an artwork height into the font, outline and left inset of its rank number.
 */
#include "app/widgets/cards/rank_numeral.h"

#include <QFontMetricsF>

#include <algorithm>

namespace zorvan {

QFont RankNumeral::fontFor(double size)
{
    QFont font(QStringLiteral("MPLUSRounded1c"));
    font.setPixelSize(std::max(1, int(size + 0.5)));
    font.setWeight(QFont::Black);
    font.setLetterSpacing(QFont::AbsoluteSpacing, -0.04 * size);
    return font;
}

double RankNumeral::strokeWidthFor(double size)
{
    return std::clamp(0.024 * size, 1.5, 5.0);
}

double RankNumeral::overlapFor(double height)
{
    return height * 0.55 * 0.16;
}

double RankNumeral::insetFor(int rank, double height)
{
    const QFontMetricsF metrics(fontFor(fontSizeFor(height)));
    // At height 200 the overlap is 17.6, so a number 60 wide needs 42.4; one narrower than the
    // overlap needs no room.
    return std::max(0.0, metrics.horizontalAdvance(QString::number(rank)) - overlapFor(height));
}

} // namespace zorvan
