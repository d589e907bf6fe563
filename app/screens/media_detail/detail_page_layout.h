#pragma once

#include "app/keys/key_event.h"
#include "app/media/items/media_item.h"
#include "app/utils/material_icons.h"

#include <QSizeF>
#include <QString>
#include <QStringList>

#include <optional>

namespace zorvan {

namespace i18n {
class Translations;
}

// The measures of the detail page on the desktop and on phones, in logical
// pixels. Pure arithmetic on the page's size: the page decides them on every
// build and keeps nothing between builds.
namespace detail_page {

inline constexpr double heroBottomPadding = 16;
inline constexpr double heroSidePadding = 16;
// The hero content's height when its space is unbounded.
inline constexpr double unboundedHeroContentHeight = 264;
inline constexpr double actionBarHeight = 48;
inline constexpr double maxTitleHeight = 120;
inline constexpr double maxTitleWidth = 400;
inline constexpr double minTitleHeight = 24;
inline constexpr double topScrimExtent = 58;

// 0.6 of the page height (the TV page uses all of it).
double heroHeight(double pageHeight);
// page width × 9 / 16, at least the hero height, at most the larger of the
// hero height and 0.86 of the page height.
double heroArtHeight(QSizeF page, double heroHeight);
// The hero height less its bottom padding; the unbounded height when the
// hero height is not finite.
double heroContentHeight(double heroHeight);

// What the desktop hero shows in its content height H and width W.
struct DesktopHeroBudget
{
    bool showActionBar = false;
    bool showFactChips = false;
    double factChipsHeight = 0; // 68 for two rows, 32 for one
    double gapAboveActionBar = 0;
    bool showGenres = false;
    double genresHeight = 0; // a gap of 8 and one row of 32
    double gapBelowTitle = 0;
    bool showTitle = false;
    double titleHeight = 0;
    double titleWidth = 0;
    double titleFontSize = 24;
    // Everything shown, stacked; at most H.
    double blockHeight = 0;
};
DesktopHeroBudget desktopHeroBudget(double height, double width, bool hasFactChips, bool hasGenres);

// The mobile hero's title: the content height less the meta line (28) and the
// rating badges (26), clamped to 0..120.
double mobileTitleHeight(double contentHeight, bool hasMetaLine, bool hasRatingBadges);
// 0.38 of the title height, clamped to 24..40 on the desktop, 24..36 on mobile.
double titleFontSize(double titleHeight, bool mobile);
double titleWidth(double availableWidth);

// The top scrim: top inset + 58 high, its opacity the scroll offset / 100
// clamped to 0..1; it lets the pointer through while the offset is under 50.
double topScrimHeight(double topInset);
double topScrimOpacity(double scrollOffset);
bool topScrimIgnoresPointer(double scrollOffset);

// Opacities of the page-colour gradient over the backdrop at the stops
// 0, 0.125, ... 0.9375, 1.0.
QList<double> heroBackdropOverlayStops();
QList<double> heroBackdropOverlayOpacities(bool mobile);

// What fills the logo-or-title box.
enum class LogoOrTitle { tmdbLogo, title, downloadedLogo, serverLogo };
// The TMDB logo when it is known and the item has no logo of its own or comes
// from Plex; the title without any logo; else the item's own logo, from the
// downloads when there is a downloaded file of it.
LogoOrTitle chooseLogoOrTitle(const MediaItem &item, const std::optional<QString> &tmdbLogoUrl, bool hasDownloadedLogo);

// The fact chips of the desktop hero: year, edition (Plex), content rating,
// running time, quality labels; rating chips come after them.
QStringList heroFactChips(const i18n::Translations &texts, const MediaItem &item);
// The mobile meta line: year, edition (Plex), content rating, running time and
// the first two genres, joined by " · "; none when all are missing.
std::optional<QString> heroMetaLine(const i18n::Translations &texts, const MediaItem &item);
// The mobile video and audio line, joined by " · "; none when both are empty.
std::optional<QString> mobileTechLine(const i18n::Translations &texts, const MediaItem &item);

// The user's own rating chip: a star out of five on servers with star
// ratings, a heart (favourite) on the others.
struct UserRatingChip
{
    IconGlyph icon;
    bool heart = false;
    bool active = false;
    QString text;
};
UserRatingChip userRatingChip(const i18n::Translations &texts, const MediaItem &item, bool supportsStarRating);
// Keys on the rating chip: Down moves to the play button; Up, Left and Right
// are consumed without a move; what else arrives passes.
enum class RatingChipKey { passOn, consume, focusPlayButton, openRating };
RatingChipKey ratingChipKey(const AppKeyEvent &event);

// The section labels of the content column.
struct InfoRow
{
    QString label;
    QString value;
};
// "Studio", "Director"/"Directors", "Rating", each only when present.
QList<InfoRow> infoRows(const i18n::Translations &texts, const MediaItem &item);
bool hasInfoRows(const MediaItem &item);

// ---- back key ----
// While a route above the page has just closed (`suppress`), a back key is
// swallowed, down, repeat and up alike, and its key-up clears the flag. True
// when the event was taken.
bool consumeBackAfterChildPop(bool &suppress, const AppKeyEvent &event);
// The sheet host's system back: clears a set suppression instead of popping;
// true when the page should pop.
bool shouldPopAfterSystemBack(bool &suppress);

// ---- first focus ----
// What the page knows when it places its first focus.
struct InitialFocusInputs
{
    bool tv = false;
    bool alreadyApplied = false;
    bool hasInitialEpisodeId = false;
    bool hasInitialSeasonTarget = false; // initialSeasonId or initialSeasonIndex
    bool episodesContainInitialTarget = false;
    bool initialEpisodeResolved = false;
    bool isShow = false;
    bool isSeason = false;
    bool showsSeasonTabs = false; // a show with seasons, not shown directly
    bool seasonsLoaded = false;
    bool hasSelectedSeasonTab = false;
    bool showEpisodesDirectly = false;
    bool episodesLoaded = false;
};
enum class InitialFocusTarget {
    none, // nothing (yet)
    initialEpisode,
    loadMoreForInitialEpisode, // ask for more episodes and wait
    seasonTab,
    firstEpisode,
};
InitialFocusTarget initialFocusTarget(const InitialFocusInputs &in);

inline constexpr IconGlyph starIcon{0xE838};
inline constexpr IconGlyph heartIcon{0xE87D};

} // namespace detail_page

} // namespace zorvan
