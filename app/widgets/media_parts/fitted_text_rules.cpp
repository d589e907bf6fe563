/*
 * Translates between QML values and the typed fitting functions, keeping no state of its own. A
 * metadata line goes from variant maps to typed parts, through the fitting as kept counts, and
 * back to maps holding only what is shown. Sentinel numbers from QML become an absent size or an
 * unbounded width on the way in.
 */
#include "app/widgets/media_parts/fitted_text_rules.h"

#include "app/widgets/media_parts/fitted_metadata_line.h"
#include "app/widgets/media_parts/fitting_title_text.h"
#include "app/widgets/media_parts/media_rating_badge.h"

#include <QVariantMap>

#include <limits>

namespace zorvan {

double FittedTextRules::fitFontSize(const QFont &font, double baseSize, const QString &title, double textScale,
                                    double maxHeight, double maxWidth) const
{
    return _fitFontSize(font, baseSize > 0 ? std::optional<double>(baseSize) : std::nullopt, title, textScale,
                        maxHeight, maxWidth);
}

QVariantList FittedTextRules::fitMetadataLine(const QVariantList &parts, const QFont &font, double textScale,
                                              double iconSize, double iconGap, double badgeSpacing, double width) const
{
    QList<MetadataLinePart> lineParts;
    for (const QVariant &value : parts) {
        const QVariantMap map = value.toMap();
        // A missing priority converts to 0.
        const int priority = map.value(QStringLiteral("dropPriority")).toInt();
        // The presence of the "ratings" key decides the kind, even when its list is empty; such a
        // part has no items and never reaches the result.
        if (map.contains(QStringLiteral("ratings"))) {
            MetadataLineRatings ratings{.dropPriority = priority};
            for (const QVariant &r : map.value(QStringLiteral("ratings")).toList()) {
                const QVariantMap rating = r.toMap();
                ratings.ratings << MediaRatingSource{.source = rating.value(QStringLiteral("source")).toString(),
                                                     .value = rating.value(QStringLiteral("value")).toDouble()};
            }
            lineParts << ratings;
        } else {
            lineParts << MetadataLineText{.text = map.value(QStringLiteral("text")).toString(),
                                          .dropPriority = priority};
        }
    }
    // The icon size falls back to the font's unscaled pixel size, and to 13 when the font has no
    // pixel size, as with one sized in points.
    const MetadataLineStyle style{.font = font,
                                  .textScale = textScale,
                                  .iconSize = iconSize > 0       ? iconSize
                                          : font.pixelSize() > 0 ? double(font.pixelSize())
                                                                 : 13.0,
                                  .iconGap = iconGap,
                                  .badgeSpacing = badgeSpacing};
    // The qualified name is needed because this method hides the free function of the same name. A
    // width of 0 is a real limit, not an unbounded one: it drops items until nothing with a width
    // is left.
    const QList<int> kept =
            zorvan::fitMetadataLine(lineParts, style, width < 0 ? std::numeric_limits<double>::infinity() : width);
    QVariantList shown;
    for (qsizetype i = 0; i < lineParts.size(); ++i) {
        if (kept[i] < 1)
            continue;
        if (const auto *text = std::get_if<MetadataLineText>(&lineParts[i])) {
            shown << QVariantMap{{QStringLiteral("text"), text->text}};
            continue;
        }
        const auto &ratings = std::get<MetadataLineRatings>(lineParts[i]).ratings;
        // Badges are dropped from the end, so the kept ones are the first kept[i]. The count
        // starts at the list's size and only falls, which keeps first() in range.
        shown << QVariantMap{{QStringLiteral("badges"), ratingBadgeEntries(ratings.first(kept[i]))}};
    }
    return shown;
}

} // namespace zorvan
