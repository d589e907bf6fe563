#pragma once

#include "app/media/items/media_item.h"
#include "app/utils/material_icons.h"

#include <QFont>
#include <QList>
#include <QString>
#include <QVariantList>

namespace zorvan {

namespace i18n {
class Translations;
}

// The ratings an item shows: its own, else (when it has none) the fallback
// item's (the show of an episode on the TV detail page).
QList<MediaRatingSource> mediaRatingsFor(const MediaItem &item, const MediaItem *fallback = nullptr);
// The item's ratings list, else its plain rating under the empty key.
QList<MediaRatingSource> _ratingsFor(const MediaItem &item);
// The badge text: the service's own format, else formatRating's.
QString mediaRatingLabel(const MediaRatingSource &rating);
// "IMDb 7.3, TMDB 73%": label and text per rating, the text alone without a label.
QString ratingsSemanticLabel(const i18n::Translations &texts, const QList<MediaRatingSource> &ratings);
// The icon of a rating without a logo: a group for "audience", else a star.
IconGlyph ratingFallbackIcon(const QString &source);
// The logo's aspect (1 without a logo) × the icon size, the gap and the text's
// one-line width at the text scale: what one badge takes.
double inlineRatingBadgeWidth(const MediaRatingSource &rating, double textScale, const QFont &font, double iconSize,
                              double gap);

// The badges as InlineRatingBadges.qml draws them: one map per rating
// ("text", "logo", "aspectRatio", "icon").
QVariantList ratingBadgeEntries(const QList<MediaRatingSource> &ratings);

} // namespace zorvan
