#pragma once

#include "app/database/app_database.h"
#include "app/downloads/services/insertion_ordered_map.h"
#include "app/media/items/media_item.h"
#include "app/utils/async/life_guard.h"
#include "app/utils/async/serial_future_queue.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace zorvan {

class DownloadManagerService;
class DownloadStorageService;
class WatchPatchPromotionNotifier;
class WatchStateNotifier;
class WatchStateStore;
struct WatchStateEvent;
class NotifierSubscription;

// The artwork of one download as its server names it (the thumbnail path).
struct DownloadedArtwork
{
    std::optional<QString> thumbPath;

    // The downloaded file of that artwork on the server's storage; none for
    // no path and until the storage knows its artwork folder.
    std::optional<QString> getLocalPath(const DownloadStorageService &storage, const QString &serverId) const;
    bool operator==(const DownloadedArtwork &) const = default;
};

// Pinned metadata of a profile's downloads, by global key (the server part
// may be a client scope of the profile on that server).
using PinnedMetadataMap = std::map<QString, MediaItem>;

// The metadata of the downloaded items the active profile owns and of their
// parents (seasons, shows, albums, artists), the artwork of every download on
// the device, and the watch-state overlay laid over both: the watch actions
// taken offline that still wait to reach their servers, and this run's live
// watch-state events. Reads pass every item through the overlay; the map
// itself keeps the items as stored. Owned by the downloads provider
// (DownloadProvider), which fills it and tells its own listeners of the puts
// and removals; changed() follows each change of the overlay. UI thread only.
class DownloadMetadataStore : public QObject
{
    Q_OBJECT

public:
    // `events` and `promotions` must outlive the store; the engine is set once
    // it runs (setEngine), the database is read through `database`.
    DownloadMetadataStore(AppDatabaseAccess database, WatchStateNotifier &events,
                          WatchPatchPromotionNotifier &promotions, QObject *parent = nullptr);
    ~DownloadMetadataStore() override;

    void setEngine(DownloadManagerService *engine) { m_engine = engine; }

    // The profile whose offline actions are laid over the items; a new id
    // drops the overlay and the scopes of the old one.
    void setActiveProfileId(const std::optional<QString> &profileId);
    const std::optional<QString> &activeProfileId() const { return m_activeProfileId; }

    // --- the items as stored ---
    const InsertionOrderedMap<MediaItem> &metadata() const { return m_metadata; }
    std::optional<MediaItem> stored(const QString &globalKey) const { return m_metadata.value(globalKey); }
    void put(const QString &globalKey, MediaItem item);
    void remove(const QString &globalKey);
    void clearMetadata();

    // --- artwork, of every download of the device ---
    const InsertionOrderedMap<DownloadedArtwork> &artworkPaths() const { return m_artwork; }
    std::optional<DownloadedArtwork> artwork(const QString &globalKey) const { return m_artwork.value(globalKey); }
    void putArtwork(const QString &globalKey, DownloadedArtwork artwork);
    void removeArtwork(const QString &globalKey);
    void clearArtwork();

    // --- the items with the overlay ---
    MediaItem applyWatchState(const MediaItem &item) const;
    std::optional<MediaItem> resolved(const QString &globalKey) const;
    // Every stored entry with the overlay, in map order.
    InsertionOrderedMap<MediaItem> resolvedItems() const;

    // Stores the item's show or artist and its season or album from the
    // pinned map (under the profile's `clientScopeId`, then the server id)
    // unless they are stored already; never fetches.
    void loadParentMetadataFromMap(const MediaItem &item, const PinnedMetadataMap &pinned,
                                   const std::optional<QString> &clientScopeId);
    // Rebuilds the overlay from the profile's queued offline watch actions for
    // every stored item and its parents; a run `isStale` (when given) says
    // is stale ends without effect. Failures are logged; the old overlay stays.
    QCoro::Task<void> hydrateOfflineWatchOverlay(std::function<bool()> isStale = {});
    // The scope of the active profile's data on the server; none without a profile.
    QCoro::Task<std::optional<QString>> _offlineWatchScopeForServer(QString serverId);

    // The listener of the watch-state broadcast: the server's active scope is
    // recorded, and a watched flag of a stored item is written to its API
    // cache (one write after the other).
    void _onWatchStateChanged(const WatchStateEvent &event);

    // Stops listening and disposes the overlay; no change is reported after.
    void dispose();
    bool isDisposed() const { return m_disposed; }

    // The overlay's own store (not the screens' per-profile one).
    WatchStateStore &overlay() { return *m_overlay; }

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<void> writeWatchedToCache(QString globalKey, MediaItem item, bool watched, QString scope);
    void reportChange();

    AppDatabaseAccess m_database;
    DownloadManagerService *m_engine = nullptr;
    std::unique_ptr<WatchStateStore> m_overlay;
    std::unique_ptr<NotifierSubscription> m_watchStateSubscription;
    InsertionOrderedMap<MediaItem> m_metadata;
    InsertionOrderedMap<DownloadedArtwork> m_artwork;
    std::map<QString, std::optional<QString>> m_scopes; // server id -> client scope
    std::optional<QString> m_activeProfileId;
    // The API cache writes of watch states, one after the other.
    SerialFutureQueue m_cacheWrites;
    bool m_disposed = false;
    LifeGuard m_life;
};

} // namespace zorvan
