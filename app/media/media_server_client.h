#pragma once

#include "app/media/events/watch_state_notifier.h"
#include "app/media/items/media_file_info.h"
#include "app/media/items/media_hub.h"
#include "app/media/items/media_item.h"
#include "app/media/items/server_id.h"
#include "app/media/loading/library_query.h"
#include "app/media/media_backend.h"
#include "app/media/media_list_support.h"
#include "app/media/playback/live_tv_support.h"
#include "app/media/playback/lyrics.h"
#include "app/media/playback/media_playback_support.h"
#include "app/media/playback/playback_types.h"
#include "app/media/server_capabilities.h"
#include "app/utils/async/abort_controller.h"
#include "app/utils/enum_traits.h"

#include <QCoroTask>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace zorvan {

class ApiCache;

// The result of one health probe: success is online, 401 or 403 authError,
// anything else (another status, a transport error, a time-out) offline.
ZORVAN_ENUM(HealthStatus, online, offline, authError)

// Partial results of a folder listing, as pages arrive.
using PartialItemsCallback = std::function<void(const QList<MediaItem> &)>;

// The contract every media-server client fulfils: one server connection (one
// Plex server, or one Jellyfin/Emby user on one server). Callers hold clients
// only through it. "abort" cancels the requests of one call. Server and
// transport errors surface as MediaServerException; checkHealth never fails.
class MediaServerClient
{
public:
    virtual ~MediaServerClient() = default;

    // Identity and state.
    virtual MediaBackend backend() const = 0;
    virtual ServerCapabilities capabilities() const = 0;
    virtual QString serverName() const = 0;
    virtual ServerId serverId() const = 0;
    // The client scope: the Plex profile scope or the Jellyfin/Emby user scope.
    virtual QString scopedServerId() const = 0;
    // Progress fraction (0..1) from which an item counts as watched.
    virtual double watchedThreshold() const = 0;
    // Headers to send with stream and image URLs.
    virtual QMap<QString, QString> streamHeaders() const = 0;
    // The response cache behind the cache-backed fetches; owned by the process.
    virtual ApiCache *cache() const = 0;
    virtual LiveTvSupport &liveTv() = 0;
    // Playback, its reports, file information and downloads.
    virtual MediaPlaybackSupport &playback() = 0;
    // Playlists and collections.
    virtual MediaListSupport &lists() = 0;
    // True when the server records the watched state from the stop report itself.
    virtual bool marksWatchedOnStop() const = 0;
    // One probe with an 8 s time-out; never fails.
    virtual QCoro::Task<HealthStatus> checkHealth() = 0;
    // Closes the HTTP client, letting requests in flight finish within `drain`.
    virtual QCoro::Task<void> closeGracefully(std::chrono::milliseconds drain) = 0;

    // Browse and search.
    virtual QCoro::Task<QList<MediaLibrary>> fetchLibraries() = 0;
    virtual QCoro::Task<QList<MediaHub>> fetchLibraryHubs(QString libraryId, MediaKind libraryKind,
                                                          QString libraryTitle, std::optional<int> limit = std::nullopt,
                                                          bool includePlaybackHubs = true,
                                                          HubFetchDiagnostics *diagnostics = nullptr) = 0;
    virtual QCoro::Task<QList<MediaHub>> fetchGlobalHubs(HubFetchDiagnostics *diagnostics = nullptr) = 0;
    virtual QCoro::Task<QList<MediaHub>> fetchRelatedHubs(QString itemId) = 0;
    virtual QCoro::Task<QList<MediaItem>> fetchMoreHubItems(QString hubKey) = 0;
    virtual QCoro::Task<LibraryPage<MediaItem>> fetchMoreHubItemsPage(QString hubKey, int count, int offset,
                                                                      AbortController *abort = nullptr) = 0;
    virtual QCoro::Task<QList<MediaItem>> fetchContinueWatching(std::optional<int> limit = std::nullopt) = 0;
    virtual QCoro::Task<LibraryPage<MediaItem>> fetchLibraryPagedContent(QString libraryId, MediaKind libraryKind,
                                                                         LibraryQuery query,
                                                                         AbortController *abort = nullptr) = 0;
    virtual QCoro::Task<LibraryFilterResult> fetchLibraryFiltersWithValues(QString libraryId,
                                                                           MediaKind libraryKind) = 0;
    virtual QCoro::Task<QList<MediaSort>> fetchSortOptions(QString libraryId,
                                                           std::optional<QString> libraryType = std::nullopt) = 0;
    virtual QCoro::Task<QList<MediaItem>> fetchLibraryFolders(QString libraryId, PartialItemsCallback onPartial) = 0;
    virtual QCoro::Task<QList<MediaItem>> fetchFolderChildren(MediaItem folder, PartialItemsCallback onPartial) = 0;
    // The direct children of an item; `parentKind`, when the caller knows it,
    // spares a backend the requests that only fit another kind of parent.
    virtual QCoro::Task<QList<MediaItem>> fetchChildren(QString itemId,
                                                        std::optional<MediaKind> parentKind = std::nullopt) = 0;
    // One page of the direct children of an item, with the server's total.
    virtual QCoro::Task<LibraryPage<MediaItem>> fetchChildrenPage(QString parentId, int count, int offset) = 0;
    // One page of a season's episodes, with the server's total.
    virtual QCoro::Task<LibraryPage<MediaItem>> fetchSeasonEpisodesPage(QString showId, QString seasonId, int count,
                                                                        int offset) = 0;
    // Null when the server does not know the item.
    virtual QCoro::Task<std::optional<MediaItem>> fetchItem(QString itemId) = 0;
    virtual QCoro::Task<ItemWithOnDeck>
    fetchItemWithOnDeck(QString itemId, std::function<void(const MediaItem &)> onItemReady = {}) = 0;
    // Every playable leaf under an item (an album's tracks, all episodes of a
    // show), in the server's order.
    virtual QCoro::Task<QList<MediaItem>> fetchPlayableDescendants(QString itemId,
                                                                   AbortController *abort = nullptr) = 0;
    virtual QCoro::Task<LibraryPage<MediaItem>> fetchPlayableDescendantsPage(QString itemId, int count, int offset) = 0;
    // All episodes of a show in watch order; null when the server cannot say.
    virtual QCoro::Task<std::optional<QList<MediaItem>>>
    fetchClientSideEpisodeQueue(QString showId, AbortController *abort = nullptr) = 0;
    virtual QCoro::Task<QList<MediaItem>> fetchExtras(QString itemId) = 0;
    virtual QCoro::Task<LibraryPage<MediaItem>> fetchPersonMediaPage(QString personId, AbortController *abort,
                                                                     int count, int offset) = 0;
    // `excludedLibraryIds`: hidden libraries, skipped where the server searches library by library.
    virtual QCoro::Task<QList<MediaItem>> searchItems(QString query, AbortController *abort,
                                                      QSet<QString> excludedLibraryIds,
                                                      std::optional<int> limit = std::nullopt) = 0;
    virtual QCoro::Task<QList<MediaItem>> findByExternalIds(ExternalIds ids, MediaKind kind,
                                                            std::optional<QString> guid,
                                                            std::optional<ExternalSeasonRef> season,
                                                            QStringList searchTitles, std::optional<int> year) = 0;
    virtual QCoro::Task<ExternalIds> fetchExternalIds(QString itemId) = 0;
    virtual QCoro::Task<void> refreshLibraryMetadata(QString libraryId) = 0;
    // Absolute image URL, scaled by the server when a size is given; "" for an empty path.
    virtual QString thumbnailUrl(const QString &path, std::optional<int> width = std::nullopt,
                                 std::optional<int> height = std::nullopt, bool cover = true) const = 0;

    // Music.
    virtual QCoro::Task<QList<MediaItem>> fetchAlbumTracks(QString albumId) = 0;
    virtual QCoro::Task<QList<MediaItem>> fetchArtistAlbums(MediaItem artist) = 0;
    virtual QCoro::Task<QList<ArtistDiscographyGroup>> fetchArtistDiscography(MediaItem artist) = 0;
    virtual QCoro::Task<QList<MediaItem>> fetchInstantMix(QString itemId) = 0;
    virtual QCoro::Task<std::optional<Lyrics>> fetchLyrics(MediaItem track) = 0;

    // Watch state.
    virtual QCoro::Task<void> markWatched(MediaItem item) = 0;
    virtual QCoro::Task<void> markUnwatched(MediaItem item) = 0;
    // -1 clears the rating.
    virtual QCoro::Task<void> rate(MediaItem item, double rating) = 0;
    virtual QCoro::Task<void> setFavorite(MediaItem item, bool favorite) = 0;
    virtual QCoro::Task<void> removeFromContinueWatching(MediaItem item) = 0;

    // Deletion: the item and its media files, after the user confirmed.
    virtual QCoro::Task<bool> deleteMediaItem(MediaItem item) = 0;
};

// The key under which caches, watch-state events and offline actions of a
// client are stored: its scopedServerId.
inline QString cacheServerId(const MediaServerClient &client)
{
    return client.scopedServerId();
}

// Announces the item as watched under the client's cache server id, not yet
// acknowledged by the server; the optimistic patch's id.
std::optional<WatchPatchId> notifyWatchedFromPlaybackSession(const MediaServerClient &client,
                                                             WatchStateNotifier &notifier, const MediaItem &item);

// At the end of playback: marks the item watched on a server that does not do
// so from its stop report, then announces it (acknowledged when this side sent
// the mark).
QCoro::Task<void> markWatchedFromPlaybackStop(MediaServerClient &client, WatchStateNotifier &notifier, MediaItem item);

// The client's DVR operations when its capabilities offer DVRs; else null.
LiveTvDvrSupport *liveTvDvr(MediaServerClient &client);

// Clients by server id, in the owner's order.
using ServerClientList = QList<std::pair<QString, std::shared_ptr<MediaServerClient>>>;

} // namespace zorvan
