#pragma once

#include "app/media/items/media_item.h"
#include "app/widgets/media_parts/fitted_metadata_line.h"

#include <QList>
#include <QString>

#include <optional>

namespace zorvan {

namespace i18n {
class Translations;
}

// The left panel of the TV detail page: the item's logo or title, a metadata
// line, the genres, a description and the action row. The line and the
// description follow the episode focused in an episode rail. Its layout is
// arithmetic on the box it is given; no text is measured to decide it.
namespace tv_detail_foreground {

// The panel's box height when it is unbounded.
inline constexpr double unboundedHeight = 264;

struct Layout
{
    bool visible = false;
    double descriptionFontSize = 0; // 18 × s, or 16.2 × s in a box under 260 × s
    int descriptionLines = 0;
    double descriptionBlockHeight = 0; // 6 × s + size × 1.35 × lines
    double genresHeight = 0; // 28 × s with genres
    double titleBudget = 0; // T of the box
    bool showTitle = false;
    double titleHeight = 0; // clamp(T, 0, 220 × s)
    double titleWidth = 0; // min(W, 790 × s)
    double titleStartFontSize = 0; // 56 × s
    double metadataLineHeight = 0; // 22 × s
    double actionRowHeight = 0; // 46 × s
    double gapBelowTitle = 0; // 10 × s
    double gapAboveActionRow = 0; // 12 × s
    double gapAboveDescription = 0; // 6 × s
    double columnHeight = 0; // what is shown, at most H
};
Layout layoutFor(double height, double width, double scale, bool hasDescription, bool hasGenres);

// The description of one item: its summary unless spoilers are hidden for it
// (an unwatched episode with hide-spoilers on); then, when the fallback is
// allowed and it is an episode, its title; else none.
std::optional<QString> itemDescription(const MediaItem &item, bool hideSpoilers, bool spoilerFallback = true);
// The season of `seasons` an episode belongs to (by parent id, else parent
// index), else the screen's item when it is that season.
std::optional<MediaItem> seasonForEpisode(const MediaItem &episode, const MediaItem &screenItem,
                                          const QList<MediaItem> &seasons);
// What the panel describes: the focused episode (its own summary, its
// season's, the screen item's, then its title when spoilers are hidden), else
// the screen's item.
std::optional<QString> description(const MediaItem &screenItem, const std::optional<MediaItem> &focusedEpisode,
                                   const QList<MediaItem> &seasons, bool hideSpoilers);

// The metadata line's parts of the focused episode, else the screen's item,
// each with its drop priority (the highest goes first when the line is too wide).
QList<MetadataLinePart> metadataParts(const i18n::Translations &texts, const MediaItem &shown,
                                      const MediaItem &screenItem);
// Screen readers hear the item's title, the focused episode's, the line's
// parts, the genres and the description, without empty or repeated pieces.
QString informationSemanticLabel(const i18n::Translations &texts, const MediaItem &screenItem,
                                 const std::optional<MediaItem> &focusedEpisode, const QList<MetadataLinePart> &parts,
                                 const std::optional<QString> &description);
// The item's genres joined by "  •  ".
QString genresLine(const MediaItem &item);

} // namespace tv_detail_foreground

} // namespace zorvan
