/*
 * Computes what the TV detail page shows over its artwork: the sizes of the text column, the
 * description, the metadata line, the genres and a spoken label. These are free functions that
 * keep no state, so each result depends only on the arguments. The description falls back from the
 * focused episode to its season and then to the screen's item, and the label is assembled from
 * metadata parts and a description that the caller passes in.
 */
#include "app/screens/media_detail/tv_detail_foreground.h"

#include "app/i18n/formatters.h"
#include "app/i18n/translations.h"
#include "app/media/items/media_quality_labels.h"
#include "app/services/servers/provider_extensions.h"
#include "app/widgets/media_parts/media_rating_badge.h"

#include <algorithm>

namespace zorvan::tv_detail_foreground {

namespace {

bool presentTvDetailForeground(const std::optional<QString> &text)
{
    return text && !text->isEmpty();
}

} // namespace

// Gives the fixed rows their space first, then the description, and leaves the rest to the title.
// With s = 1, height 300, a description and genres, the fixed rows and gaps take 118, three lines
// take 6 + 18 * 1.35 * 3 = 78.9, and the title gets 103.1. An empty area returns the default
// layout before visible is set.
Layout layoutFor(double height, double width, double s, bool hasDescription, bool hasGenres)
{
    Layout l;
    if (height <= 0 || width <= 0)
        return l;
    l.visible = true;
    l.descriptionFontSize = height >= 260 * s ? 18 * s : 16.2 * s;
    l.genresHeight = hasGenres ? 28 * s : 0;
    l.metadataLineHeight = 22 * s;
    l.actionRowHeight = 46 * s;
    l.gapBelowTitle = 10 * s;
    l.gapAboveActionRow = 12 * s;
    l.gapAboveDescription = 6 * s;
    l.titleStartFontSize = 56 * s;
    int lines = hasDescription ? 3 : 0;
    // With no lines the gap above the description goes too, so the block takes no space at all.
    auto blockFor = [&](int n) { return n > 0 ? 6 * s + l.descriptionFontSize * 1.35 * n : 0.0; };
    auto budgetFor = [&](int n) {
        return height
                - (l.gapBelowTitle + l.metadataLineHeight + l.genresHeight + blockFor(n) + l.gapAboveActionRow
                   + l.actionRowHeight);
    };
    double budget = budgetFor(lines);
    // Description lines are given up one at a time until the title has at least 60 * s. At height
    // 200 with s = 1 and genres, the budget goes from 10.39 to 32.26 to 54.13 to 82, so no line is
    // left.
    while (budget < 60 * s && lines > 0) {
        --lines;
        budget = budgetFor(lines);
    }
    l.descriptionLines = lines;
    l.descriptionBlockHeight = blockFor(lines);
    l.titleBudget = budget;
    // Even without a description the budget can be used up: at height 110 with s = 1 and genres it
    // is -8, so the title is hidden.
    l.showTitle = budget > 0;
    if (l.showTitle) {
        // The cap means that a tall area leaves the column shorter than the available height.
        l.titleHeight = std::clamp(budget, 0.0, 220 * s);
        l.titleWidth = std::min(width, 790 * s);
    }
    // A hidden title takes its gap with it. In the height 110 case the column is 22 + 28 + 12 + 46
    // = 108.
    const double column = (l.showTitle ? l.titleHeight + l.gapBelowTitle : 0) + l.metadataLineHeight + l.genresHeight
            + l.descriptionBlockHeight + l.gapAboveActionRow + l.actionRowHeight;
    // Needed when the fixed rows alone are taller than the area.
    l.columnHeight = std::min(column, height);
    return l;
}

std::optional<QString> itemDescription(const MediaItem &item, bool hideSpoilers, bool spoilerFallback)
{
    const bool hidden = hideSpoilers && item.shouldHideSpoiler();
    if (!hidden && presentTvDetailForeground(item.summary()))
        return *item.summary();
    // The title stands in only for a summary withheld as a spoiler. An episode that simply has no
    // summary gets no text here.
    if (hidden && spoilerFallback && item.isEpisode())
        return item.displayTitle();
    return std::nullopt;
}

// Matches by parent id or by season number, and a number missing on either side never matches. The
// first match in the list wins; the screen's own item is tried last, for a season page whose list
// does not contain it.
std::optional<MediaItem> seasonForEpisode(const MediaItem &episode, const MediaItem &screenItem,
                                          const QList<MediaItem> &seasons)
{
    auto matches = [&](const MediaItem &season) {
        if (episode.parentId() && season.id() == *episode.parentId())
            return true;
        return episode.parentIndex() && season.index() && *season.index() == *episode.parentIndex();
    };
    for (const MediaItem &season : seasons) {
        if (matches(season))
            return season;
    }
    if (screenItem.isSeason() && matches(screenItem))
        return screenItem;
    return std::nullopt;
}

std::optional<QString> description(const MediaItem &screenItem, const std::optional<MediaItem> &focusedEpisode,
                                   const QList<MediaItem> &seasons, bool hideSpoilers)
{
    if (!focusedEpisode)
        return itemDescription(screenItem, hideSpoilers);
    const MediaItem &episode = *focusedEpisode;
    // The fallback is switched off so that a hidden episode does not answer with its title here,
    // which would keep the season and screen texts from being tried.
    if (auto own = itemDescription(episode, hideSpoilers, false))
        return own;
    if (const auto season = seasonForEpisode(episode, screenItem, seasons)) {
        if (auto text = itemDescription(*season, hideSpoilers))
            return text;
    }
    if (auto text = itemDescription(screenItem, hideSpoilers))
        return text;
    // The last resort: the episode's title appears only when its summary is hidden and neither the
    // season nor the screen's item had any text.
    if (hideSpoilers && episode.shouldHideSpoiler())
        return episode.displayTitle();
    return std::nullopt;
}

QList<MetadataLinePart> metadataParts(const i18n::Translations &texts, const MediaItem &shown,
                                      const MediaItem &screenItem)
{
    QList<MetadataLinePart> parts;
    if (shown.isEpisode()) {
        if (const auto label = formatSeasonEpisodeLabel(shown.parentIndex(), shown.index()))
            parts << MetadataLineText{*label, 0};
    }
    // An episode with an air date shows that date in place of the year. An episode without one
    // falls through to the year, like other items.
    if (shown.isEpisode() && presentTvDetailForeground(shown.originallyAvailableAt()))
        parts << MetadataLineText{formatAbbreviatedDate(texts, *shown.originallyAvailableAt()), 0};
    else if (shown.year())
        parts << MetadataLineText{QString::number(*shown.year()), 0};
    if (presentTvDetailForeground(shown.contentRating()))
        parts << MetadataLineText{formatContentRating(*shown.contentRating()), 2};
    if (shown.durationMs() && *shown.durationMs() > 0)
        parts << MetadataLineText{formatDurationTextual(texts, *shown.durationMs()), 1};
    for (const QString &label : buildMediaQualityLabels(texts, shown))
        parts << MetadataLineText{label, 3};
    const QList<MediaRatingSource> ratings = mediaRatingsFor(shown, &screenItem);
    if (!ratings.isEmpty())
        parts << MetadataLineRatings{ratings, 4};
    return parts;
}

QString genresLine(const MediaItem &item)
{
    if (!item.genres())
        return {};
    return item.genres()->join(QString::fromUtf16(metadataLineSeparator));
}

QString informationSemanticLabel(const i18n::Translations &texts, const MediaItem &screenItem,
                                 const std::optional<MediaItem> &focusedEpisode, const QList<MetadataLinePart> &parts,
                                 const std::optional<QString> &description)
{
    QStringList pieces;
    // Drops empty pieces and exact repeats, so an episode titled like its show is read out once.
    // Only whole pieces are compared: a word that also occurs inside the description stays.
    auto add = [&](const QString &piece) {
        if (!piece.isEmpty() && !pieces.contains(piece))
            pieces << piece;
    };
    add(screenItem.displayTitle());
    if (focusedEpisode)
        add(focusedEpisode->displayTitle());
    for (const MetadataLinePart &part : parts) {
        if (const auto *text = std::get_if<MetadataLineText>(&part))
            add(text->text);
        else
            add(ratingsSemanticLabel(texts, std::get<MetadataLineRatings>(part).ratings));
    }
    // Joined with commas instead of the visual separator used by genresLine(), and added as a
    // single piece, so the repeat test sees the whole genre list and not each genre.
    if (screenItem.genres())
        add(screenItem.genres()->join(QStringLiteral(", ")));
    if (description)
        add(*description);
    return pieces.join(QStringLiteral(", "));
}

} // namespace zorvan::tv_detail_foreground
