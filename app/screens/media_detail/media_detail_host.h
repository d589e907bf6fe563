#pragma once

#include "app/media/items/media_item.h"
#include "app/media/items/media_version.h"
#include "app/media/loading/paged_media_list_state.h"

#include <QList>
#include <QString>

#include <optional>

namespace zorvan {

// What the detail page's layouts and sections read of the screen's state and
// ask of it: the item and its loading, the seasons and episode paging, the
// focus of the sections they do not draw, and the routes they open. The
// screen's state implements it; the layouts hold no copy of these fields.
class MediaDetailHost
{
public:
    virtual ~MediaDetailHost() = default;

    // ---- the item ----
    virtual bool isMounted() const = 0;
    // The full metadata, else the item the screen was opened with, with the
    // newest watch state applied.
    virtual MediaItem detailItem() const = 0;
    virtual std::optional<MediaItem> onDeckEpisode() const = 0;
    virtual bool isLoadingMetadata() const = 0;
    virtual bool isOffline() const = 0;
    virtual bool isTv() const = 0;
    // Phones and tablets (not TV, an iOS or Android platform).
    virtual bool isMobile() const = 0;
    virtual std::optional<QString> initialEpisodeId() const = 0;

    // ---- seasons and episodes ----
    virtual QList<MediaItem> seasons() const = 0;
    virtual int selectedSeasonIndex() const = 0;
    virtual bool isLoadingSeasons() const = 0;
    virtual bool seasonsLoadFailed() const = 0;
    virtual bool seasonsSettled() const = 0;
    virtual bool showEpisodesDirectly() const = 0;
    virtual QList<MediaItem> episodes() const = 0;
    virtual PagedMediaListState<MediaItem> allEpisodesState() const = 0;
    virtual bool episodesSettled() const = 0;
    // The season page cache: the entry of a season id (the empty state when
    // there is none) and whether there is one.
    virtual PagedMediaListState<MediaItem> seasonPageState(const QString &seasonId) const = 0;
    virtual bool hasSeasonPageState(const QString &seasonId) const = 0;
    // Number of season tabs drawn (0 while they have not been built).
    virtual int seasonTabCount() const = 0;

    // ---- loaders of the seasons and episodes ----
    virtual void loadSeasons() = 0;
    virtual void fetchSeasonEpisodes(int index) = 0;
    virtual void loadMoreSeasonEpisodes() = 0;
    virtual void fetchAllEpisodes() = 0;
    virtual void loadMoreAllEpisodes() = 0;
    virtual void prefetchAdjacentSeasonEpisodePages(int index) = 0;
    virtual void maybeLoadMoreForInitialEpisode() = 0;
    // Selects season `index` from its cached first page: the cache entry is
    // applied again as a completed first page and the episode list becomes
    // a copy of its items.
    virtual void selectCachedSeason(int index) = 0;
    // Selects season `index` with an empty list and starts its first page.
    virtual void selectSeasonAndLoad(int index) = 0;

    // ---- focus of the other sections ----
    virtual void focusPlayButton() = 0;
    virtual void focusRatingChip() = 0;
    virtual void focusOverview() = 0;
    virtual void focusSelectedSeasonTab() = 0;
    virtual void focusFirstEpisode() = 0;
    // Focuses the last loaded episode without asking for the next page.
    virtual void focusLastEpisodeWithoutPaging() = 0;
    // False when the strip has not been built.
    virtual bool focusCastStrip() = 0;
    virtual void focusExtrasRow() = 0;
    // The related hub row `index` from its remembered entry; false when the
    // row has not been built.
    virtual bool focusRelatedHubFromMemory(int index) = 0;
    virtual void focusInfoRows() = 0;
    virtual void focusTvRail() = 0;

    // ---- scrolling ----
    enum class Section { overview, episodes, cast, extras, infoRows };
    virtual void scrollSectionIntoView(Section section) = 0;
    virtual void scrollToTop() = 0;

    // ---- what the page opens ----
    virtual void playEpisode(const MediaItem &episode) = 0;
    virtual void playExtra(const MediaItem &extra) = 0;
    virtual void openExtraContextMenu(int index) = 0;
    virtual void openPerson(const MediaRole &role) = 0;
    // Pops the screen with its changed flag, unless the back that closed a
    // route above it is still being swallowed: then only that ends.
    virtual void popIfBackNotSuppressed() = 0;
    // Refetches one item and patches it into every list of the screen.
    virtual void refreshItemInPlace(const MediaItem &item) = 0;
};

} // namespace zorvan
