#pragma once

#include "app/catalog/services/catalog_source.h"
#include "app/catalog/services/catalog_watchlist_machinery.h"
#include "app/trackers/core/anime_mapping_rows.h"
#include "app/trackers/core/mal/mal_anime.h"
#include "app/utils/async/life_guard.h"

#include <QList>
#include <QString>

#include <optional>

namespace zorvan {

class MalClient;
class PallixMappingStore;

// The signed-in MyAnimeList account as a catalogue source: the Plan to Watch
// list as the watchlist, suggestions, the airing and popularity rankings,
// anime search and details with characters, related anime and
// recommendations. Ids of the other services and the season an entry stands
// for come from the anime id mapping store. The client and the store are
// borrowed: disposing the source leaves both open. The watchlist's membership
// key of an anime is "mal:<id>" whatever kind the caller sees it as.
//
// A removal never erases watch progress: the entry's live list status is read
// first and the entry is deleted only while it is planned; an add moves only
// an absent or planned entry to plan to watch and fails for any other status.
// UI thread only.
class MalCatalogSource final : public WatchlistCatalogSource
{
public:
    MalCatalogSource(MalClient &client, PallixMappingStore &mappings);
    ~MalCatalogSource() override;

    CatalogSourceId id() const override { return CatalogSourceId::mal; }
    QString displayName() const override;
    QList<CatalogRowId> supportedRows() const override;

    // Another row fails with ArgumentError "MAL does not serve <row>" before
    // any request; the client's failures reach the caller unchanged.
    QCoro::Task<CatalogPage> fetchRow(CatalogRowId row, int limit, int page = 1) override;
    // Fewer than three characters after trimming answer nothing at once.
    QCoro::Task<QList<CatalogItem>> search(QString query) override;
    // The detail and the characters asked together; a failed load is logged
    // and degrades. An entry without a MyAnimeList id asks nothing.
    QCoro::Task<CatalogDetail> fetchDetail(CatalogItem item) override;
    // The MyAnimeList id of the mapping row that fits the kind, with the
    // IMDb, TMDB and TVDB ids asked with; none when no row has one.
    QCoro::Task<std::optional<CatalogItemIds>> resolveItemIds(MediaKind kind, ExternalIds externalIds) override;

    // Disposes the watchlist; the client stays open.
    void dispose() override;

    // The entry of one anime; `row` is its mapping row, `rankingRank` and
    // `rankScope` the position in the ranking the anime was listed by.
    static CatalogItem toCatalogItem(const MalAnime &anime, const std::optional<PallixMappingRow> &row,
                                     std::optional<int> rankingRank = std::nullopt,
                                     std::optional<CatalogRankScope> rankScope = std::nullopt,
                                     std::optional<qint64> recommendationCount = std::nullopt,
                                     const std::optional<MalStatistics> &statistics = std::nullopt,
                                     const std::optional<QString> &background = std::nullopt);

private:
    // CatalogWatchlistHooks
    QCoro::Task<WatchlistKeyPage> fetchWatchlistKeyPage(int page, int limit) override;
    int watchlistPageLimit() const override { return 500; }
    int watchlistMaxPages() const override { return 4; }
    QString watchlistLogLabel() const override;
    QStringList membershipKeysFor(MediaKind kind, const CatalogItemIds &ids) const override;
    QCoro::Task<void> performWatchlistMutation(MediaKind kind, CatalogItemIds ids, bool add) override;
    QCoro::Task<CatalogItemIds> resolveWatchlistMutationIds(MediaKind kind, CatalogItemIds ids) override;

    // The anime with an id, each with its mapping row, in the input's order.
    QCoro::Task<QList<CatalogItem>> toCatalogItems(QList<MalAnime> anime, QList<std::optional<int>> ranks = {},
                                                   std::optional<CatalogRankScope> rankScope = std::nullopt,
                                                   QList<std::optional<qint64>> recommendationCounts = {});
    QCoro::Task<std::optional<MalAnimeDetail>> loadAnimeDetail(qint64 malId);
    QCoro::Task<QList<CatalogCastMember>> loadCast(qint64 malId);
    QCoro::Task<void> deleteEntry(qint64 malId);

    MalClient &m_client;
    PallixMappingStore &m_mappings;
    LifeGuard m_life;
};

} // namespace zorvan
