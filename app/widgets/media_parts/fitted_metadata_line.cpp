/*
 * Fits a line by measuring the items once and then lowering per-part kept counts until the total
 * is within the width. The counts are the only state of the search, so what stays is a prefix of
 * each part's items and the parts keep their order. Both public functions use the same item
 * widths, separator and summing, so a width asked for with the returned counts equals the one the
 * fitting compared.
 */
#include "app/widgets/media_parts/fitted_metadata_line.h"

#include "app/widgets/media_parts/media_rating_badge.h"

#include <QFontMetricsF>

#include <cmath>

namespace zorvan {

namespace {

QFont scaledFont(const MetadataLineStyle &style)
{
    QFont font = style.font;
    // A font sized in points reports a pixel size of -1 and stays unscaled. Otherwise the size
    // rounds to the nearest pixel: 13 at a scale of 1.2 gives 15.6, so 16.
    if (style.textScale != 1 && font.pixelSize() > 0)
        font.setPixelSize(qMax(1, int(font.pixelSize() * style.textScale + 0.5)));
    return font;
}

// The widths of each part's items.
QList<QList<double>> itemWidths(const QList<MetadataLinePart> &parts, const MetadataLineStyle &style)
{
    const QFontMetricsF metrics(scaledFont(style));
    QList<QList<double>> widths;
    for (const MetadataLinePart &part : parts) {
        if (const auto *text = std::get_if<MetadataLineText>(&part)) {
            widths.append(QList<double>{metrics.horizontalAdvance(text->text)});
            continue;
        }
        QList<double> badges;
        // The badge width applies the text scale itself, so it gets the unscaled font; the scaled
        // one would count the scale twice.
        for (const MediaRatingSource &rating : std::get<MetadataLineRatings>(part).ratings)
            badges << inlineRatingBadgeWidth(rating, style.textScale, style.font, style.iconSize, style.iconGap);
        widths.append(badges);
    }
    return widths;
}

double partWidth(const QList<double> &widths, int kept, double spacing)
{
    double width = 0;
    for (int i = 0; i < kept; ++i)
        width += widths[i];
    return kept > 1 ? width + spacing * (kept - 1) : width;
}

double totalWidth(const QList<QList<double>> &widths, const QList<int> &kept, double separator, double spacing)
{
    double width = 0;
    int shown = 0;
    for (qsizetype i = 0; i < widths.size(); ++i) {
        // A part with nothing kept adds no separator either. Widths 40 and {20, 20} with separator
        // 10 and spacing 12 make 40 + 10 + 52 = 102.
        if (kept[i] < 1)
            continue;
        width += partWidth(widths[i], kept[i], spacing);
        if (shown++ > 0)
            width += separator;
    }
    return width;
}

int priorityOf(const MetadataLinePart &part)
{
    return std::visit([](const auto &p) { return p.dropPriority; }, part);
}

} // namespace

QList<int> fitMetadataLine(const QList<MetadataLinePart> &parts, const MetadataLineStyle &style, double availableWidth)
{
    const QList<QList<double>> widths = itemWidths(parts, style);
    QList<int> kept;
    for (const QList<double> &w : widths)
        kept << int(w.size());
    if (!std::isfinite(availableWidth))
        return kept;
    const double separator =
            QFontMetricsF(scaledFont(style)).horizontalAdvance(QString::fromUtf16(metadataLineSeparator));
    while (totalWidth(widths, kept, separator, style.badgeSpacing) > availableWidth) {
        qsizetype drop = -1;
        for (qsizetype i = 0; i < parts.size(); ++i) {
            // The >= lets a later part win a tie: with priorities 0, 2, 2 the third part empties
            // first, then the second, then the first.
            if (kept[i] > 0 && (drop < 0 || priorityOf(parts[i]) >= priorityOf(parts[drop])))
                drop = i;
        }
        // With nothing left the width is 0, which still exceeds a negative limit; without this
        // exit the loop would index with -1.
        if (drop < 0)
            break;
        --kept[drop];
    }
    return kept;
}

double metadataLineWidth(const QList<MetadataLinePart> &parts, const QList<int> &kept, const MetadataLineStyle &style)
{
    const double separator =
            QFontMetricsF(scaledFont(style)).horizontalAdvance(QString::fromUtf16(metadataLineSeparator));
    return totalWidth(itemWidths(parts, style), kept, separator, style.badgeSpacing);
}

} // namespace zorvan
