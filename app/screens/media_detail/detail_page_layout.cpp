/*
 * Turns page size, media item data, key events and focus flags into plain decisions for the detail
 * page. The sizes build on one another: the hero height gives the content height, and a height of
 * that kind is then split among title, chips and action bar. The text functions share one helper
 * for the leading facts, so chips and meta line keep the same order. No state is kept here, but
 * the two back-key functions change the suppress flag that the caller owns and passes by
 * reference.
 */
#include "app/screens/media_detail/detail_page_layout.h"

#include "app/i18n/formatters.h"
#include "app/i18n/translations.h"
#include "app/keys/key_classification.h"
#include "app/media/items/media_quality_labels.h"
#include "app/services/servers/provider_extensions.h"

#include <algorithm>
#include <cmath>

namespace zorvan::detail_page {

namespace {

const QString kDot = QStringLiteral(" · ");

// An empty string counts as missing, so it never becomes an empty chip, row or stray separator.
bool present(const std::optional<QString> &text)
{
    return text && !text->isEmpty();
}

// Year, edition (Plex), content rating and running time, in that order.
QStringList leadingFacts(const i18n::Translations &texts, const MediaItem &item)
{
    QStringList facts;
    if (item.year())
        facts << QString::number(*item.year());
    if (const auto *plex = item.asPlex(); plex && present(plex->editionTitle))
        facts << *plex->editionTitle;
    if (present(item.contentRating()))
        facts << formatContentRating(*item.contentRating());
    // A running time of zero or less is left out, not shown as a zero duration.
    if (item.durationMs() && *item.durationMs() > 0)
        facts << formatDurationTextual(texts, *item.durationMs());
    return facts;
}

} // namespace

double heroHeight(double pageHeight)
{
    return 0.6 * pageHeight;
}

double heroArtHeight(QSizeF page, double hero)
{
    const double byWidth = page.width() * 9.0 / 16.0;
    // The upper bound is never below the hero height, which std::clamp needs. A 1600 × 1000 page
    // with a hero of 600 wants 900 by width and gets 860; a 1000 × 1000 page wants 562.5 and gets
    // 600.
    const double upper = std::max(hero, 0.86 * page.height());
    return std::clamp(byWidth, hero, upper);
}

double heroContentHeight(double hero)
{
    if (!std::isfinite(hero))
        return unboundedHeroContentHeight;
    // A hero shorter than its padding gives 0, not a negative height.
    return std::max(0.0, hero - heroBottomPadding);
}

double titleWidth(double availableWidth)
{
    return std::min(maxTitleWidth, availableWidth);
}

double titleFontSize(double titleHeight, bool mobile)
{
    // Heights up to about 63 stay at 24. A title 80 high gets 30.4, and the full 120 would give
    // 45.6, so the upper limit applies.
    return std::clamp(0.38 * titleHeight, 24.0, mobile ? 36.0 : 40.0);
}

DesktopHeroBudget desktopHeroBudget(double height, double width, bool hasFactChips, bool hasGenres)
{
    // Space is handed out by priority: action bar, fact chips, genres, and the title takes what is
    // left. With height 264 and everything available, the bar takes 48 and leaves 216, chips take
    // 68, the gap 16 and genres 40. That leaves 92: a gap of 12 and a title of 80, and the block
    // adds up to 264.
    DesktopHeroBudget b;
    if (height <= 0 || width <= 0)
        return b;
    b.showActionBar = height >= actionBarHeight;
    const double rest = b.showActionBar ? height - actionBarHeight : height;
    // With 88 left, one chip row of 32 and a gap of at most 16 still leave 40, more than the
    // minimum title height.
    b.showFactChips = hasFactChips && rest >= 88;
    if (b.showFactChips)
        b.factChipsHeight = rest >= 170 ? 68 : 32;
    if (b.showFactChips && b.showActionBar)
        b.gapAboveActionBar = height >= 180 ? 16 : 8;
    // Genres appear only if at least 52 remains for the title and its gap after their own 40 is
    // taken.
    b.showGenres = b.showFactChips && hasGenres && rest - b.factChipsHeight - b.gapAboveActionBar - 40 >= 52;
    if (b.showGenres)
        b.genresHeight = 40;
    const double titleSpace = rest - b.factChipsHeight - b.gapAboveActionBar - b.genresHeight;
    // From 52 up, even the larger gap leaves a title of 40, so adding the gap cannot push the
    // title under its minimum. Below 52 the title keeps the whole space.
    if (titleSpace >= 52 && (b.showFactChips || b.showActionBar))
        b.gapBelowTitle = height >= 180 ? 12 : 8;
    b.titleHeight = std::clamp(titleSpace - b.gapBelowTitle, 0.0, maxTitleHeight);
    b.showTitle = b.titleHeight >= minTitleHeight;
    // A title that is too low is dropped together with its gap, so neither counts in the block
    // height. At height 60 the bar leaves 12, the title goes and the block is 48.
    if (!b.showTitle) {
        b.titleHeight = 0;
        b.gapBelowTitle = 0;
    }
    b.titleWidth = titleWidth(width);
    b.titleFontSize = titleFontSize(b.titleHeight, false);
    const double block = b.titleHeight + b.gapBelowTitle + b.factChipsHeight + b.genresHeight + b.gapAboveActionBar
            + (b.showActionBar ? actionBarHeight : 0);
    b.blockHeight = std::clamp(block, 0.0, height);
    return b;
}

double mobileTitleHeight(double contentHeight, bool hasMetaLine, bool hasRatingBadges)
{
    // A content height of 100 with both lines leaves 46; when the lines need more than there is,
    // the result is 0.
    double h = contentHeight;
    if (hasMetaLine)
        h -= 28;
    if (hasRatingBadges)
        h -= 26;
    return std::clamp(h, 0.0, maxTitleHeight);
}

double topScrimHeight(double topInset)
{
    return topInset + topScrimExtent;
}

double topScrimOpacity(double scrollOffset)
{
    return std::clamp(scrollOffset / 100.0, 0.0, 1.0);
}

bool topScrimIgnoresPointer(double scrollOffset)
{
    return scrollOffset < 50;
}

QList<double> heroBackdropOverlayStops()
{
    // Each stop pairs with the opacity at the same index in heroBackdropOverlayOpacities, so all
    // these lists must keep ten entries.
    return {0, 0.125, 0.25, 0.375, 0.5, 0.625, 0.75, 0.875, 0.9375, 1.0};
}

QList<double> heroBackdropOverlayOpacities(bool mobile)
{
    if (mobile)
        return {0.3, 0.1, 0, 0, 0.06, 0.14, 0.22, 0.2, 0.1, 0};
    return {0.2, 0.22, 0.26, 0.3, 0.33, 0.36, 0.38, 0.3, 0.16, 0};
}

LogoOrTitle chooseLogoOrTitle(const MediaItem &item, const std::optional<QString> &tmdbLogoUrl, bool hasDownloadedLogo)
{
    const bool ownLogo = present(item.clearLogoPath());
    if (present(tmdbLogoUrl) && (!ownLogo || item.backend() == MediaBackend::plex))
        return LogoOrTitle::tmdbLogo;
    if (!ownLogo)
        return LogoOrTitle::title;
    // Reached only when the item has its own logo and the TMDB one was not chosen, so a downloaded
    // file never outranks a chosen TMDB logo.
    return hasDownloadedLogo ? LogoOrTitle::downloadedLogo : LogoOrTitle::serverLogo;
}

QStringList heroFactChips(const i18n::Translations &texts, const MediaItem &item)
{
    return leadingFacts(texts, item) + buildMediaQualityLabels(texts, item);
}

std::optional<QString> heroMetaLine(const i18n::Translations &texts, const MediaItem &item)
{
    QStringList parts = leadingFacts(texts, item);
    // mid() returns fewer entries when the list is shorter, so one genre or none needs no extra
    // check.
    if (item.genres())
        parts += item.genres()->mid(0, 2);
    if (parts.isEmpty())
        return std::nullopt;
    return parts.join(kDot);
}

std::optional<QString> mobileTechLine(const i18n::Translations &texts, const MediaItem &item)
{
    QStringList parts = buildMediaVideoLabels(texts, item);
    // The audio label can be unset or empty; both are skipped, so the joined line has no trailing
    // separator.
    if (const auto audio = buildMediaAudioLabel(texts, item); present(audio))
        parts << *audio;
    if (parts.isEmpty())
        return std::nullopt;
    return parts.join(kDot);
}

UserRatingChip userRatingChip(const i18n::Translations &texts, const MediaItem &item, bool supportsStarRating)
{
    UserRatingChip chip;
    chip.text = texts.mediaMenu()->rate();
    if (!supportsStarRating) {
        chip.icon = heartIcon;
        chip.heart = true;
        // An unknown favourite state shows as an inactive heart. The heart keeps the "rate" text
        // in both states.
        chip.active = item.isFavorite().value_or(false);
        return chip;
    }
    chip.icon = starIcon;
    const double rating = item.userRating().value_or(0);
    chip.active = rating > 0;
    // The stored rating is halved for the five-star scale, so 7 is formatted as 3.5. Zero or no
    // rating keeps the "rate" text.
    if (chip.active)
        chip.text = formatRating(rating / 2);
    return chip;
}

RatingChipKey ratingChipKey(const AppKeyEvent &event)
{
    // Key-ups pass before any key is looked at, even for keys whose press is consumed below.
    if (event.isUp())
        return RatingChipKey::passOn;
    if (isDownKey(event.logicalKey))
        return RatingChipKey::focusPlayButton;
    if (isUpKey(event.logicalKey) || isLeftKey(event.logicalKey) || isRightKey(event.logicalKey))
        return RatingChipKey::consume;
    // Select also needs isDown(), unlike the direction keys above, which act on every event that
    // is not a key-up.
    if (event.isDown() && isSelectKey(event.logicalKey))
        return RatingChipKey::openRating;
    return RatingChipKey::passOn;
}

bool hasInfoRows(const MediaItem &item)
{
    // These conditions must match the ones in infoRows(): the focus map uses this answer to decide
    // whether it can move focus to the rows.
    return present(item.studio()) || (item.directors() && !item.directors()->isEmpty())
            || present(item.contentRating());
}

QList<InfoRow> infoRows(const i18n::Translations &texts, const MediaItem &item)
{
    QList<InfoRow> rows;
    const auto *d = texts.discover();
    if (present(item.studio()))
        rows.append({d->studio(), *item.studio()});
    if (item.directors() && !item.directors()->isEmpty()) {
        const QStringList &names = *item.directors();
        rows.append({names.size() == 1 ? d->director() : d->directors(), names.join(QStringLiteral(", "))});
    }
    if (present(item.contentRating()))
        rows.append({d->rating(), formatContentRating(*item.contentRating())});
    return rows;
}

bool consumeBackAfterChildPop(bool &suppress, const AppKeyEvent &event)
{
    if (!suppress || !isBackKey(event.logicalKey))
        return false;
    // The flag stays set through the press and its repeats, so the key-up of the same press is
    // swallowed too. The next back press then works normally.
    if (event.isUp())
        suppress = false;
    return true;
}

bool shouldPopAfterSystemBack(bool &suppress)
{
    // The suppression is used up by one system back; the following one pops the page.
    if (suppress) {
        suppress = false;
        return false;
    }
    return true;
}

InitialFocusTarget initialFocusTarget(const InitialFocusInputs &in)
{
    // Without an initial episode or season there is nothing to place, and the TV page is left out
    // altogether. The function only reads alreadyApplied, so the caller must set it.
    if (in.tv || in.alreadyApplied || !(in.hasInitialEpisodeId || in.hasInitialSeasonTarget))
        return InitialFocusTarget::none;
    if (in.hasInitialEpisodeId) {
        if (in.episodesContainInitialTarget)
            return InitialFocusTarget::initialEpisode;
        // An unresolved episode that is not in the list asks for more episodes. Once it is
        // resolved and still absent, the choice falls through to the season tab or the first
        // episode.
        if (!in.initialEpisodeResolved)
            return InitialFocusTarget::loadMoreForInitialEpisode;
    }
    if (in.showsSeasonTabs && in.seasonsLoaded && in.hasSelectedSeasonTab)
        return InitialFocusTarget::seasonTab;
    if ((in.isSeason || (in.isShow && in.showEpisodesDirectly)) && in.episodesLoaded)
        return InitialFocusTarget::firstEpisode;
    return InitialFocusTarget::none;
}

} // namespace zorvan::detail_page
