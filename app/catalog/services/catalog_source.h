#pragma once

#include "app/catalog/core/catalog_item.h"
#include "app/catalog/core/catalog_relation_type.h"
#include "app/media/items/external_ids.h"
#include "app/media/items/media_kind.h"
#include "app/mixins/disposable_change_notifier.h"
#include "app/utils/enum_traits.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <optional>

namespace zorvan {

// The explore rows; a row's name is also the last part of its title's
// translation key ("explore.rows.<name>").
ZORVAN_ENUM(CatalogRowId, watchlist, recommendedMovies, recommendedShows, trendingMovies, trendingShows, popularMovies,
            popularShows, trendingAnime, suggestedAnime, airingAnime, popularAnime, trending, upcomingMovies,
            upcomingShows)

// One page of a row.
struct CatalogPage
{
    // In the service's order.
    QList<CatalogItem> items;
    // The service reports a further page.
    bool hasMore = false;
    // The entry count the service reports; none when it reports none.
    std::optional<qint64> total;

    friend bool operator==(const CatalogPage &, const CatalogPage &) = default;
};

// A page as the program keeps what a catalogue service answered: at most
// `asked` entries (the rest dropped and logged once, naming `what`), each
// entry's texts cut to what a screen shows (app/utils/answer_bounds.h). The
// explore rows and hubs take every page through here.
void boundAnsweredPage(CatalogPage &page, qsizetype asked, const QString &what);
// An entry's texts cut to what a screen shows, its lists to their bounds.
void boundAnsweredEntry(CatalogItem &entry);

// The style of a ready-made hub, read from its style text.
ZORVAN_ENUM(CatalogHubStyle, shelf, availabilityPlatforms)

// "shelf" or "availabilityPlatforms"; none for any other text.
std::optional<CatalogHubStyle> catalogHubStyleFromText(const std::optional<QString> &text);

// A ready-made hub of a discovery home screen.
struct CatalogHub
{
    QString key;
    QString title;
    // Its first page.
    CatalogPage page;
    std::optional<CatalogHubStyle> style;

    friend bool operator==(const CatalogHub &, const CatalogHub &) = default;
};

// The related entries of one kind of relation.
struct CatalogRelation
{
    CatalogRelationType type = CatalogRelationType::other;
    QList<CatalogItem> items;

    friend bool operator==(const CatalogRelation &, const CatalogRelation &) = default;
};

// What a detail fetch answers; every list is present, empty rather than none.
struct CatalogDetail
{
    // The entry enriched with what the detail call learned.
    CatalogItem item;
    QList<CatalogCastMember> cast;
    QList<CatalogItem> recommendations;
    QList<CatalogRelation> relations;

    friend bool operator==(const CatalogDetail &, const CatalogDetail &) = default;
};

// Tells a source's listeners that its watchlist membership changed (the
// snapshot arrived, an optimistic change, its undo). Tells no one once
// disposed. UI thread only.
class WatchlistChangeNotifier : public DisposableChangeNotifier
{
    Q_OBJECT
public:
    using DisposableChangeNotifier::DisposableChangeNotifier;

    // Emits changed() unless disposed.
    void notify() { safeNotifyListeners(); }
    // Sets disposed, then drops every listener.
    void dispose() override;
    bool disposed() const { return isDisposed(); }
};

// An online catalogue the explore and catalogue screens browse: rows, search,
// details, the mapping of a library item's ids, and (for the sources that
// support it) a watchlist whose membership is answered from memory. A source
// that serves a watchlist derives from WatchlistCatalogSource, which keeps it
// through CatalogWatchlistMachinery (catalog_watchlist_machinery.h). UI
// thread only.
class CatalogSource
{
public:
    CatalogSource() = default;
    CatalogSource(const CatalogSource &) = delete;
    CatalogSource &operator=(const CatalogSource &) = delete;
    virtual ~CatalogSource() = default;

    virtual CatalogSourceId id() const = 0;
    virtual QString displayName() const = 0;
    // The rows served, in display order.
    virtual QList<CatalogRowId> supportedRows() const = 0;

    // A row not in supportedRows() fails with ArgumentError "<service> does
    // not serve <row name>" before any request.
    virtual QCoro::Task<CatalogPage> fetchRow(CatalogRowId row, int limit, int page = 1) = 0;
    virtual QCoro::Task<QList<CatalogItem>> search(QString query) = 0;
    virtual QCoro::Task<CatalogDetail> fetchDetail(CatalogItem item) = 0;
    // This source's ids of the library item carrying `externalIds`; none when
    // the source cannot place it.
    virtual QCoro::Task<std::optional<CatalogItemIds>> resolveItemIds(MediaKind kind, ExternalIds externalIds) = 0;

    // Releases the source; at least disposes its watchlist notifier.
    virtual void dispose() = 0;

    // Fires once the snapshot is stored and after every optimistic change and
    // every undo; the source owns it for its whole life.
    virtual WatchlistChangeNotifier &watchlistChanges() = 0;
    virtual bool supportsWatchlist() const = 0;
    // Completes once the snapshot is loaded or its load failed (never throws
    // for a failed load: membership then stays unknown).
    virtual QCoro::Task<void> ensureWatchlistLoaded() = 0;
    // None while membership is not loaded.
    virtual std::optional<bool> isOnWatchlist(MediaKind kind, const CatalogItemIds &ids) const = 0;
    // Fail with the service's error (the optimistic change undone).
    virtual QCoro::Task<void> addToWatchlist(MediaKind kind, CatalogItemIds ids) = 0;
    virtual QCoro::Task<void> removeFromWatchlist(MediaKind kind, CatalogItemIds ids) = 0;
};

} // namespace zorvan
