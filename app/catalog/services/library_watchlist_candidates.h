#pragma once

#include "app/catalog/core/catalog_item.h"
#include "app/media/items/media_item.h"
#include "app/media/items/media_kind.h"

#include <QCoroTask>
#include <QList>
#include <QSet>
#include <QString>

#include <memory>

namespace zorvan {

class CatalogSource;
class MediaServerClient;

// One watchlist-capable source and the ids it knows a library item by. The
// source is held weakly: the sources provider replaces sources as accounts
// change, and a candidate that outlives its source only fails to change
// anything (StateError "The watchlist source is gone").
struct WatchlistCandidate
{
    CatalogItemIds ids;
    std::weak_ptr<CatalogSource> source;

    // The source while it lives; null once the provider let it go.
    std::shared_ptr<CatalogSource> lockedSource() const { return source.lock(); }
};

// The watchlist changes running now, by "<source>/<kind>/<canonical key>":
// at most one change of one entry at a time, across every caller of the
// process. Held by the application context. UI thread only.
class WatchlistMutationGuard
{
public:
    WatchlistMutationGuard() = default;
    WatchlistMutationGuard(const WatchlistMutationGuard &) = delete;
    WatchlistMutationGuard &operator=(const WatchlistMutationGuard &) = delete;

    // Takes the key; false when a change of it is already running.
    bool tryBegin(const QString &key);
    void end(const QString &key);
    bool isRunning(const QString &key) const { return m_running.contains(key); }

private:
    QSet<QString> m_running;
};

// "<source id name>/<kind name>/<canonical key>", the canonical key empty when
// the ids have none: trakt/movie/imdb:tt0000001.
QString watchlistMutationKey(CatalogSourceId source, MediaKind kind, const CatalogItemIds &ids);

// The watchlist entries a library item has on `sources`, in their order. Asks
// the item's server for its outside ids (a failure there is the caller's), then
// each source in turn for its own ids: a source that cannot place the item is
// left out, one that fails is logged at debug level and left out. No source,
// or an item whose server knows no outside ids, gives an empty list.
QCoro::Task<QList<WatchlistCandidate>> resolveWatchlistCandidates(std::shared_ptr<MediaServerClient> client,
                                                                  MediaItem item,
                                                                  QList<std::shared_ptr<CatalogSource>> sources);

// Adds the candidate's entry to its source's watchlist (or removes it). False
// at once, without a call, while a change of the same entry runs; true once
// the source accepted the change; otherwise fails with the source's error.
QCoro::Task<bool> mutateWatchlistMembership(WatchlistMutationGuard &inFlight, MediaKind kind,
                                            WatchlistCandidate candidate, bool add);

} // namespace zorvan
