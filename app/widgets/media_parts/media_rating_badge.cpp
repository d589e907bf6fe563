/*
 * Turns an item's ratings into badge texts, icons, widths and QML maps. The ratings are chosen
 * first, and each one is then looked up by source and value for its text and logo. Measuring and
 * drawing take text and aspect ratio from the same lookups, so the width computed for a badge
 * matches the entry built for it.
 */
#include "app/widgets/media_parts/media_rating_badge.h"

#include "app/i18n/formatters.h"
#include "app/media/items/rating_sources.h"

#include <QFontMetricsF>
#include <QVariantMap>

namespace zorvan {

namespace {

constexpr IconGlyph groupIcon{0xF233};
constexpr IconGlyph starIcon{0xE838};

} // namespace

QList<MediaRatingSource> _ratingsFor(const MediaItem &item)
{
    // A present but empty list counts as no list, so the plain rating still gets its chance.
    if (item.ratings() && !item.ratings()->isEmpty())
        return *item.ratings();
    if (item.rating())
        return {MediaRatingSource{.source = QString(), .value = *item.rating()}};
    return {};
}

QList<MediaRatingSource> mediaRatingsFor(const MediaItem &item, const MediaItem *fallback)
{
    QList<MediaRatingSource> ratings = _ratingsFor(item);
    // The fallback replaces an empty result as a whole; ratings of the two items are never mixed.
    if (ratings.isEmpty() && fallback)
        ratings = _ratingsFor(*fallback);
    return ratings;
}

QString mediaRatingLabel(const MediaRatingSource &rating)
{
    if (const auto info = ratingInfoForSource(rating.source, rating.value))
        return info->text;
    return formatRating(rating.value);
}

QString ratingsSemanticLabel(const i18n::Translations &texts, const QList<MediaRatingSource> &ratings)
{
    QStringList entries;
    for (const MediaRatingSource &rating : ratings) {
        const QString text = mediaRatingLabel(rating);
        const auto label = ratingSourceLabel(texts, rating.source);
        entries << (label ? *label + u' ' + text : text);
    }
    return entries.join(QStringLiteral(", "));
}

IconGlyph ratingFallbackIcon(const QString &source)
{
    return source == u"audience" ? groupIcon : starIcon;
}

double inlineRatingBadgeWidth(const MediaRatingSource &rating, double textScale, const QFont &font, double iconSize,
                              double gap)
{
    const auto info = ratingInfoForSource(rating.source, rating.value);
    QFont scaled = font;
    // The same rounding as the metadata line uses for its text parts, so badges and texts on one
    // line are measured at equal sizes.
    if (textScale != 1 && font.pixelSize() > 0)
        scaled.setPixelSize(qMax(1, int(font.pixelSize() * textScale + 0.5)));
    const double textWidth = QFontMetricsF(scaled).horizontalAdvance(mediaRatingLabel(rating));
    // An icon size of 13 with aspect 2, a gap of 4 and a text 20 wide take 26 + 4 + 20 = 50.
    return iconSize * (info ? info->aspectRatio : 1.0) + gap + textWidth;
}

QVariantList ratingBadgeEntries(const QList<MediaRatingSource> &ratings)
{
    QVariantList badges;
    for (const MediaRatingSource &rating : ratings) {
        const auto info = ratingInfoForSource(rating.source, rating.value);
        // The fallback icon is filled in even when there is a logo; an empty "logo" tells that
        // there is none.
        badges << QVariantMap{{QStringLiteral("text"), mediaRatingLabel(rating)},
                              {QStringLiteral("logo"), info ? info->assetPath : QString()},
                              {QStringLiteral("aspectRatio"), info ? info->aspectRatio : 1.0},
                              {QStringLiteral("icon"), int(ratingFallbackIcon(rating.source).codePoint)}};
    }
    return badges;
}

} // namespace zorvan
