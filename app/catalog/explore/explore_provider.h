#pragma once

#include "app/catalog/services/catalog_source.h"
#include "app/media/items/media_hub.h"
#include "app/media/items/media_item.h"
#include "app/mixins/disposable_change_notifier.h"
#include "app/utils/async/future_coalescer.h"
#include "app/utils/async/life_guard.h"
#include "app/utils/async/shared_future.h"
#include "app/utils/clock.h"
#include "app/utils/enum_traits.h"

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QMetaObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>

namespace zorvan {

namespace i18n {
class Translations;
}

class CatalogSourcesProvider;

ZORVAN_ENUM(ExploreLoadState, initial, loading, loaded, error)

// One row of the explore screen: a row of the source (rowId set) or one of
// the source's own hubs (hubKey set), never both.
struct ExploreRowHub
{
    std::optional<CatalogRowId> rowId;
    std::optional<QString> hubKey;
    // The total the source reported for the row; none when it reported none.
    std::optional<qint64> totalCount;
    MediaHub hub;
};

// The rows of the explore screen for the active catalogue source: the first
// page of every row the source serves and, for a source with hubs of its own
// (CatalogHubSource), those hubs after them. Follows the active source (a
// change drops everything and loads the new source), refreshes the watchlist
// row one second after the last watchlist change, reloads rows older than
// 15 minutes when asked to be fresh, and serves a row's View All list (at
// most three pages of 100). A failing row is logged and left out; earlier
// content survives failed passes. Published maps and lists are replaced whole,
// never changed in place. Emits changed() after every change and never once
// disposed. UI thread only.
class ExploreProvider : public DisposableChangeNotifier
{
    Q_OBJECT
public:
    using RowHubList = std::shared_ptr<const QList<ExploreRowHub>>;
    using RowPages = std::shared_ptr<const std::map<CatalogRowId, CatalogPage>>;
    using HubList = std::shared_ptr<const QList<CatalogHub>>;
    // The current translations (for the row titles).
    using Texts = std::function<const i18n::Translations &()>;

    static constexpr int kFirstPageLimit = 25;
    static constexpr int kViewAllPageLimit = 100;
    static constexpr int kViewAllMaxPages = 3;
    static constexpr qint64 kWatchlistRefreshDelayMs = 1000;
    static constexpr qint64 kStaleAfterMs = 15 * 60 * 1000;

    // Binds the sources' active source at once; loads nothing until
    // ensureFresh() or a change of the active source. `sources` must outlive
    // the provider (or its dispose()).
    ExploreProvider(CatalogSourcesProvider &sources, Texts texts, QObject *parent = nullptr);
    ~ExploreProvider() override;

    // The row's title in the language of `texts` ("explore.rows.<row>").
    static QString rowTitle(const i18n::Translations &texts, CatalogRowId row);

    // Loads the first page of every row (and the source's hubs); while a pass
    // runs every call joins it. Never fails.
    SharedFuture<void> load();
    // Loads when nothing is loaded, the last load failed or is more than 15
    // minutes old; else refreshes the watchlist row at once when it is behind.
    void ensureFresh();

    // The rows to show, in order; the same list object until the content or
    // the language changes. Empty without a bound source.
    RowHubList rowHubs();

    // View All of a row: every entry of up to three pages of 100 (a hub of
    // the source: its own pages; anything else: what the row shows). A
    // failing page fails the whole list.
    QCoro::Task<QList<MediaItem>> loadAllForHub(ExploreRowHub row);
    QCoro::Task<QList<MediaItem>> loadAllForRow(CatalogRowId row);

    ExploreLoadState loadState() const { return m_loadState; }
    const std::optional<QString> &errorMessage() const { return m_errorMessage; }
    const std::shared_ptr<CatalogSource> &boundSource() const { return m_boundSource; }
    const RowPages &rowPages() const { return m_rowPages; }
    const HubList &providerHubs() const { return m_providerHubs; }
    const std::optional<QDateTime> &loadedAt() const { return m_loadedAt; }
    int dataVersion() const { return m_dataVersion; }
    int watchlistGeneration() const { return m_watchlistNotices; }
    int appliedWatchlistGeneration() const { return m_appliedWatchlist; }
    bool isRefreshScheduled() const { return m_refreshTimer.isActive(); }

    // Stops following the sources and the watchlist, cancels the pending
    // refresh; passes in flight finish without effect.
    void dispose() override;

private:
    QCoro::Task<void> runLoadPass();
    QCoro::Task<void> runWatchlistRefresh();
    SharedFuture<void> refreshWatchlist();
    void scheduleWatchlistRefresh();
    void onSourcesChanged();
    void onWatchlistChanged();
    void bind(std::shared_ptr<CatalogSource> source);
    bool holdsWatchlistRow() const;

    QPointer<CatalogSourcesProvider> m_sources;
    Texts m_texts;
    std::shared_ptr<CatalogSource> m_boundSource;
    QMetaObject::Connection m_watchlistConnection;
    QMetaObject::Connection m_sourcesConnection;

    RowPages m_rowPages;
    HubList m_providerHubs;
    ExploreLoadState m_loadState = ExploreLoadState::initial;
    std::optional<QString> m_errorMessage;
    std::optional<QDateTime> m_loadedAt;
    // Source changes: a pass begun under an older source drops its results.
    LifeGuard m_sourceChanges;
    // Watchlist change notices of the bound source, the count the held
    // watchlist row reflects, and the count a partial refresh was retried for.
    int m_watchlistNotices = 0;
    int m_appliedWatchlist = 0;
    int m_retriedWatchlist = -1;
    int m_dataVersion = 0;
    ClockTimer m_refreshTimer;
    FutureCoalescer<void> m_loadCoalescer;
    FutureCoalescer<void> m_refreshCoalescer;
    // The rows built for (data version, watchlist title).
    std::optional<std::pair<int, QString>> m_rowHubsKey;
    RowHubList m_rowHubs;
};

} // namespace zorvan
