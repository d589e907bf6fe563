#pragma once

#include "app/catalog/services/catalog_source.h"
#include "app/catalog/services/catalog_watchlist_machinery.h"
#include "app/trackers/core/anilist/anilist_media.h"
#include "app/trackers/core/anime_mapping_rows.h"
#include "app/utils/async/future_coalescer.h"
#include "app/utils/async/life_guard.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>
#include <utility>

namespace zorvan {

class AnilistClient;
class Clock;
class PallixMappingStore;

// An AniList account as a catalogue source: the planning list as the
// watchlist, trending anime, the current season's anime, popular anime, anime
// search and details with cast, crew, recommendations and relations. Ids of
// the other services and the season an entry stands for come from the anime
// id mapping store, reached through the MyAnimeList id AniList reports. The
// client and the store are borrowed. The account's user id is read once (one
// read in flight for every caller) and kept for the life of the source.
//
// A removal never erases watch progress: the entry's live list status is read
// first and the entry is deleted only while it is planning; an add moves only
// an absent or planning entry to planning and fails for any other status.
// UI thread only.
class AnilistCatalogSource final : public WatchlistCatalogSource
{
public:
    // `clock` null: the system clock. It decides the season of the airing row.
    AnilistCatalogSource(AnilistClient &client, PallixMappingStore &mappings, const Clock *clock = nullptr);
    ~AnilistCatalogSource() override;

    // The anime season of a local date-time: January and February "WINTER" of
    // its year, March to May "SPRING", June to August "SUMMER", September to
    // November "FALL", December "WINTER" of the next year.
    static std::pair<QString, int> currentAnimeSeason(const QDateTime &localTime);

    CatalogSourceId id() const override { return CatalogSourceId::anilist; }
    QString displayName() const override;
    QList<CatalogRowId> supportedRows() const override;

    // Another row fails with ArgumentError "AniList does not serve <row>"
    // before any request; the client's failures reach the caller unchanged.
    QCoro::Task<CatalogPage> fetchRow(CatalogRowId row, int limit, int page = 1) override;
    // A blank query answers nothing at once.
    QCoro::Task<QList<CatalogItem>> search(QString query) override;
    // An entry without an AniList id asks nothing.
    QCoro::Task<CatalogDetail> fetchDetail(CatalogItem item) override;
    QCoro::Task<std::optional<CatalogItemIds>> resolveItemIds(MediaKind kind, ExternalIds externalIds) override;

    // Disposes the watchlist; the client stays open.
    void dispose() override;

    // The entry of one media with its mapping row.
    static CatalogItem toCatalogItem(const AnilistMedia &media, const std::optional<PallixMappingRow> &row);

private:
    // CatalogWatchlistHooks
    QCoro::Task<WatchlistKeyPage> fetchWatchlistKeyPage(int page, int limit) override;
    int watchlistPageLimit() const override { return 500; }
    int watchlistMaxPages() const override { return 4; }
    QString watchlistLogLabel() const override;
    QStringList membershipKeysFor(MediaKind kind, const CatalogItemIds &ids) const override;
    QCoro::Task<void> performWatchlistMutation(MediaKind kind, CatalogItemIds ids, bool add) override;
    QCoro::Task<CatalogItemIds> resolveWatchlistMutationIds(MediaKind kind, CatalogItemIds ids) override;

    QCoro::Task<qint64> viewerId();
    QCoro::Task<QList<CatalogItem>> toCatalogItems(QList<AnilistMedia> media);

    AnilistClient &m_client;
    PallixMappingStore &m_mappings;
    const Clock &m_clock;
    FutureCoalescer<qint64> m_viewerIdLoad;
    std::optional<qint64> m_viewerId;
    LifeGuard m_life;
};

} // namespace zorvan
