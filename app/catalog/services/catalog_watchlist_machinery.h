#pragma once

#include "app/catalog/services/catalog_source.h"
#include "app/utils/async/future_coalescer.h"
#include "app/utils/async/life_guard.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace zorvan {

// One page of a watchlist as membership keys: one list of keys per entry on
// the page, and whether a further page exists.
struct WatchlistKeyPage
{
    QList<QStringList> groups;
    bool hasMore = false;
};

// What a source supplies to the watchlist machinery. A membership key is any
// text by which the source knows one of its watchlist entries; two requests
// about the same entry must share at least one key.
class CatalogWatchlistHooks
{
public:
    virtual ~CatalogWatchlistHooks() = default;

    // Page numbers count from 1.
    virtual QCoro::Task<WatchlistKeyPage> fetchWatchlistKeyPage(int page, int limit) = 0;
    virtual int watchlistPageLimit() const = 0;
    // The highest page loaded.
    virtual int watchlistMaxPages() const = 0;
    // The prefix of the machinery's log lines ("Trakt: watchlist").
    virtual QString watchlistLogLabel() const = 0;
    // May be empty. defaultMembershipKeys() is the usual form.
    virtual QStringList membershipKeysFor(MediaKind kind, const CatalogItemIds &ids) const = 0;
    // Completes once the service accepted the change; throws otherwise.
    virtual QCoro::Task<void> performWatchlistMutation(MediaKind kind, CatalogItemIds ids, bool add) = 0;
    // The ids a change is made with; by default the ids as given. A source
    // whose service needs ids of its own looks them up here.
    virtual QCoro::Task<CatalogItemIds> resolveWatchlistMutationIds(MediaKind kind, CatalogItemIds ids);
};

// "<kind name>/<key>" for each key of ids.allKeys(), as movie/imdb:tt0000001.
QStringList defaultMembershipKeys(MediaKind kind, const CatalogItemIds &ids);

// The watchlist half of a catalogue source, shared by every source that keeps
// one: a snapshot of the whole watchlist as membership keys, loaded once per
// source object (one load in flight for every caller; a failed load is tried
// again only by the next call), membership answered from it without a network
// call, and adds and removes applied to it before the service call and undone
// when that call fails. Every change is announced through the notifier.
//
// A key group is the set of keys of one watchlist entry; each of its keys maps
// to that same group. An undo restores exactly what the change replaced: an
// add that fails gives each key back the group it had before (so an entry that
// was already on the list stays on it), and leaves alone a key another change
// took meanwhile. The source owns the machinery, and the machinery the
// notifier; coroutines still running when the source is destroyed touch
// neither. UI thread only.
class CatalogWatchlistMachinery
{
public:
    explicit CatalogWatchlistMachinery(CatalogWatchlistHooks &hooks);
    ~CatalogWatchlistMachinery();
    CatalogWatchlistMachinery(const CatalogWatchlistMachinery &) = delete;
    CatalogWatchlistMachinery &operator=(const CatalogWatchlistMachinery &) = delete;

    WatchlistChangeNotifier &watchlistChanges() { return *m_notifier; }

    // Completes at once when the snapshot exists, else joins or starts its load.
    QCoro::Task<void> ensureWatchlistLoaded();
    // None while the snapshot is absent; else whether a key of the entry is in it.
    std::optional<bool> isOnWatchlist(MediaKind kind, const CatalogItemIds &ids) const;
    QCoro::Task<void> addToWatchlist(MediaKind kind, CatalogItemIds ids);
    QCoro::Task<void> removeFromWatchlist(MediaKind kind, CatalogItemIds ids);
    // Disposes the notifier: nothing is announced afterwards.
    void disposeWatchlistMachinery();

    bool hasSnapshot() const { return m_snapshot != nullptr; }

private:
    using KeyGroup = std::shared_ptr<const QStringList>;
    using Snapshot = QHash<QString, KeyGroup>;
    // Keys with the group each had (none: it had none).
    using Replaced = std::vector<std::pair<QString, KeyGroup>>;

    QCoro::Task<void> mutateWatchlist(MediaKind kind, CatalogItemIds ids, bool add);
    QCoro::Task<void> loadWatchlistSnapshot();
    static Replaced takeGroups(Snapshot &snapshot, const QStringList &keys);

    CatalogWatchlistHooks &m_hooks;
    std::unique_ptr<WatchlistChangeNotifier> m_notifier;
    FutureCoalescer<void> m_loadCoalescer;
    // Absent until the first successful load; then only edited in place.
    std::shared_ptr<Snapshot> m_snapshot;
    LifeGuard m_life;
};

// A catalogue source that keeps a watchlist: the watchlist half of the
// contract answered by its own machinery, fed by the hooks the source
// implements. A source's dispose() calls disposeWatchlistMachinery().
class WatchlistCatalogSource : public CatalogSource, protected CatalogWatchlistHooks
{
public:
    WatchlistCatalogSource() : m_watchlist(*this) {}

    WatchlistChangeNotifier &watchlistChanges() final { return m_watchlist.watchlistChanges(); }
    bool supportsWatchlist() const final { return true; }
    QCoro::Task<void> ensureWatchlistLoaded() final { return m_watchlist.ensureWatchlistLoaded(); }
    std::optional<bool> isOnWatchlist(MediaKind kind, const CatalogItemIds &ids) const final
    {
        return m_watchlist.isOnWatchlist(kind, ids);
    }
    QCoro::Task<void> addToWatchlist(MediaKind kind, CatalogItemIds ids) final
    {
        return m_watchlist.addToWatchlist(kind, std::move(ids));
    }
    QCoro::Task<void> removeFromWatchlist(MediaKind kind, CatalogItemIds ids) final
    {
        return m_watchlist.removeFromWatchlist(kind, std::move(ids));
    }

protected:
    void disposeWatchlistMachinery() { m_watchlist.disposeWatchlistMachinery(); }

private:
    CatalogWatchlistMachinery m_watchlist;
};

} // namespace zorvan
