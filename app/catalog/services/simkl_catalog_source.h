#pragma once

#include "app/catalog/services/catalog_source.h"
#include "app/catalog/services/catalog_watchlist_machinery.h"
#include "app/catalog/services/simkl_catalog_mapping.h"
#include "app/trackers/core/simkl/simkl_catalog.h"
#include "app/utils/async/future_coalescer.h"
#include "app/utils/async/life_guard.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <map>
#include <optional>

namespace zorvan {

class Clock;
class SimklClient;

// A signed-in Simkl account as a catalogue source: the plan-to-watch list,
// the weekly trending movies, shows and anime, the most watched shows and
// anime, search over the three catalogues, details with recommendations, and
// plan-to-watch membership and changes.
//
// A row is read whole once and paged from memory; page 1 reads it again once
// it is 15 minutes old on the clock. The plan-to-watch list is read once for
// the watchlist row and the membership keys alike, and read again after every
// change. A removal goes out as a history removal only while the entry is on
// the plan-to-watch list as the service has it at that moment, so progress on
// a title the user has begun is never erased. The client is borrowed and must
// outlive the source (the sources provider keeps it). UI thread only.
class SimklCatalogSource final : public WatchlistCatalogSource
{
public:
    // `clock` null: the process clock.
    explicit SimklCatalogSource(SimklClient &client, const Clock *clock = nullptr);
    ~SimklCatalogSource() override;

    CatalogSourceId id() const override { return CatalogSourceId::simkl; }
    QString displayName() const override;
    QList<CatalogRowId> supportedRows() const override;

    // `limit` items of the whole row from `page` (both at least 1); `total`
    // stays none. Another row fails with ArgumentError "Simkl does not serve
    // <row>" before any request. The client's failures reach the caller.
    QCoro::Task<CatalogPage> fetchRow(CatalogRowId row, int limit, int page = 1) override;
    // Movies, shows and anime (10 of each asked at once), at most 30, in that
    // order; a blank query answers nothing at once. Fails when any of the
    // three fails.
    QCoro::Task<QList<CatalogItem>> search(QString query) override;
    // The entry enriched by its detail, with its first 20 recommendations; an
    // entry without a Simkl id, or whose detail is no object, comes back as it
    // is with empty lists.
    QCoro::Task<CatalogDetail> fetchDetail(CatalogItem item) override;
    // The IMDb, TMDB and TVDB ids, none without any; no request.
    QCoro::Task<std::optional<CatalogItemIds>> resolveItemIds(MediaKind kind, ExternalIds externalIds) override;

    // Drops every cache and disposes the notifier; the client is its owner's.
    void dispose() override;

    // The air status a Simkl status text names for an entry of `kind`.
    static std::optional<CatalogAirStatus> airStatusFor(const std::optional<QString> &status, MediaKind kind);

private:
    // ---- watchlist hooks ----
    // One key group per plan-to-watch entry; never more than one page.
    QCoro::Task<WatchlistKeyPage> fetchWatchlistKeyPage(int page, int limit) override;
    int watchlistPageLimit() const override { return 1; }
    int watchlistMaxPages() const override { return 1; }
    QString watchlistLogLabel() const override;
    QStringList membershipKeysFor(MediaKind kind, const CatalogItemIds &ids) const override;
    QCoro::Task<void> performWatchlistMutation(MediaKind kind, CatalogItemIds ids, bool add) override;

    const Clock &clock() const;
    QCoro::Task<QList<CatalogItem>> loadRow(CatalogRowId row, int page);
    QCoro::Task<QList<CatalogItem>> fetchWholeRow(CatalogRowId row);
    QCoro::Task<QList<CatalogItem>> fetchPlanToWatchRow();
    // The held plan-to-watch list, or one read shared by every caller.
    QCoro::Task<SimklAllItems> getWatchlistItems();
    QCoro::Task<SimklAllItems> readWatchlistItems();
    // A removal as a history removal while the entry is still planned.
    QCoro::Task<void> removeIfPlanned(MediaKind kind, CatalogItemIds ids);
    void invalidateWatchlistCache();
    bool isStale(CatalogRowId row, int page) const;

    SimklClient &m_client;
    const Clock *m_clock;
    SimklCatalogMapping m_mapping;
    std::map<CatalogRowId, QList<CatalogItem>> m_rowCache;
    // Wall-clock milliseconds at which each cached row was stored.
    std::map<CatalogRowId, qint64> m_rowTimes;
    KeyedFutureCoalescer<CatalogRowId, QList<CatalogItem>> m_rowLoads;
    FutureCoalescer<SimklAllItems> m_watchlistLoad;
    std::optional<SimklAllItems> m_watchlistItems;
    // Superseded at every invalidation: a plan-to-watch read begun before it is
    // handed to its waiters but not kept.
    LifeGuard m_watchlistReads;
    LifeGuard m_life;
};

} // namespace zorvan
