#pragma once

#include "app/connection/jellyfin_connection.h"
#include "app/i18n/locale_settings.h"
#include "app/media/media_server_client.h"
#include "app/media/playback/playback_markers.h"
#include "app/profiles/media_server_user_profile.h"
#include "app/services/jellyfin/jellyfin_client/parts/continue_watching.h"
#include "app/services/jellyfin/jellyfin_mappers.h"
#include "app/services/jellyfin/jellyfin_playback_bundle.h"
#include "app/services/jellyfin/jellyfin_playback_urls.h"
#include "app/services/servers/api_cache.h"
#include "app/services/servers/media_browser_paths.h"
#include "app/services/servers/media_server_cache_mixin.h"
#include "app/services/servers/server_connections.h"
#include "app/utils/async/life_guard.h"
#include "app/utils/async/shared_answer.h"
#include "app/utils/async/shared_future.h"
#include "app/utils/device_identity.h"
#include "app/utils/http/failover_http_client.h"
#include "app/utils/http/media_server_http_client.h"
#include "app/utils/http/streamed_http_client.h"
#include "app/utils/json/decoded_json.h"

#include <QCoroTask>
#include <QHash>
#include <QPointer>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace zorvan {

class PlexImageCacheManager;
class PreferenceServices;
namespace i18n {
class LocaleSettings;
class Translations;
} // namespace i18n

// What every Jellyfin and Emby client of a process is made with. Pointers
// must outlive the clients.
struct JellyfinClientEnvironment
{
    // Names the device towards the server; "Zorvan" when null or nameless.
    DeviceIdentityService *identity = nullptr;
    // The one response cache of every Jellyfin and Emby client (null: none yet).
    std::function<std::shared_ptr<ApiCache>()> cache;
    // Preference-backed state of a client (favourite live TV channels).
    PreferenceServices *preferences = nullptr;
    // The transport of the client's requests and probes; a new platform client when empty.
    std::function<std::shared_ptr<HttpStreamClient>()> makeTransport;
    // The version sent to servers; the build's when empty.
    QString clientVersion;
    // The texts of hub titles, filters and sort options; the base texts when null.
    i18n::LocaleSettings *locale = nullptr;
    // The shared image cache trickplay sheets are fetched ahead into (null: they are not).
    PlexImageCacheManager *imageCache = nullptr;
};

// How the listings of JellyfinClient are sent. A call retried after connection errors, all of it within the deadline.
struct JellyfinRetryBudget
{
    qint64 deadlineMs = 0;
    QString operation; // names the call in the budget's error
};
// How one rows fetch is sent.
struct JellyfinItemsFetch
{
    QPointer<AbortController> abort;
    std::optional<JellyfinRetryBudget> retry;
    std::optional<qint64> timeoutMs; // the HTTP client's default when none
    bool allowEndpointFailover = true;
    HubFetchDiagnostics *diagnostics = nullptr; // marked by a safe fetch that failed
};
// The continue, next-up and recently-added hubs of the home or a library.
struct JellyfinPlaybackHubSet
{
    QString prefix;
    QString continueTitle;
    QString nextUpTitle;
    QString recentTitle;
    bool includeNextUp = false;
    bool includePlaybackHubs = true;
    JellyfinRetryBudget budget;
    HubFetchDiagnostics *diagnostics = nullptr;
    std::optional<QString> latestItemTypes;
    std::optional<QString> parentId;
};

// The client of one user on one Jellyfin or Emby server; the connection's
// dialect steers the few paths that differ. Made only by create(). Its
// operations live in part files under services/jellyfin_client/parts/, one
// per group of the contract; each group has its own private section below.
// The connection is an immutable value replaced as a whole (after an
// endpoint switch, after a health check that saw changed user facts), so an
// operation keeps the value it read. UI thread only.
class JellyfinClient : public ManagedJellyfinClient,
                       public MediaListSupport,
                       public MediaPlaybackSupport,
                       protected MediaServerCacheMixin<MediaServerResponse>
{
public:
    // Builds the client over the connection's active base URL; GETs fail
    // over between the connection's base URLs that still prove to be the
    // same server (never from https to http). Does not race endpoints.
    static QCoro::Task<std::shared_ptr<JellyfinClient>> create(JellyfinConnection connection,
                                                               std::function<void()> onAllEndpointsExhausted,
                                                               JellyfinClientEnvironment environment = {});
    // Registers the connection's token and base URLs with the log redaction.
    static void registerConnectionDiagnostics(const JellyfinConnection &connection);

    ~JellyfinClient() override;

    // ---- managed client
    JellyfinConnection connection() const override { return m_connection; }
    void setConnectionUpdateCallback(std::function<void(JellyfinConnection)> callback) override;

    // ---- identity and state (core)
    MediaBackend backend() const override;
    ServerCapabilities capabilities() const override;
    QString serverName() const override;
    ServerId serverId() const override;
    QString scopedServerId() const override;
    double watchedThreshold() const override { return 0.9; }
    QMap<QString, QString> streamHeaders() const override { return {}; }
    ApiCache *cache() const override;
    LiveTvSupport &liveTv() override;
    MediaPlaybackSupport &playback() override { return *this; }
    MediaListSupport &lists() override { return *this; }
    bool marksWatchedOnStop() const override;
    // How long a current-user answer serves the callers after the one that
    // asked (the sign-in's health check, reconnect pass and profile settings).
    static constexpr qint64 kCurrentUserReuseMs = 5'000;
    QCoro::Task<HealthStatus> checkHealth() override;
    QCoro::Task<void> closeGracefully(std::chrono::milliseconds drain) override;
    // The user's playback settings; none on any failure (logged).
    // `fresh`: asked after the sign-in changed (a new token on the profile's
    // link), so an answer kept from before must not serve.
    QCoro::Task<std::optional<MediaServerUserProfile>> fetchUserProfile(bool fresh = false);

    // ---- browse (parts/browse.cpp)
    QCoro::Task<QList<MediaLibrary>> fetchLibraries() override;
    QCoro::Task<QList<MediaHub>> fetchLibraryHubs(QString libraryId, MediaKind libraryKind, QString libraryTitle,
                                                  std::optional<int> limit = std::nullopt,
                                                  bool includePlaybackHubs = true,
                                                  HubFetchDiagnostics *diagnostics = nullptr) override;
    QCoro::Task<QList<MediaHub>> fetchGlobalHubs(HubFetchDiagnostics *diagnostics = nullptr) override;
    QCoro::Task<QList<MediaHub>> fetchRelatedHubs(QString itemId) override;
    QCoro::Task<QList<MediaItem>> fetchMoreHubItems(QString hubKey) override;
    QCoro::Task<LibraryPage<MediaItem>> fetchMoreHubItemsPage(QString hubKey, int count, int offset,
                                                              AbortController *abort = nullptr) override;
    QCoro::Task<QList<MediaItem>> fetchContinueWatching(std::optional<int> limit = std::nullopt) override;
    QCoro::Task<LibraryPage<MediaItem>> fetchLibraryPagedContent(QString libraryId, MediaKind libraryKind,
                                                                 LibraryQuery query,
                                                                 AbortController *abort = nullptr) override;
    QCoro::Task<LibraryFilterResult> fetchLibraryFiltersWithValues(QString libraryId, MediaKind libraryKind) override;
    QCoro::Task<QList<MediaSort>> fetchSortOptions(QString libraryId,
                                                   std::optional<QString> libraryType = std::nullopt) override;
    QCoro::Task<QList<MediaItem>> fetchLibraryFolders(QString libraryId, PartialItemsCallback onPartial) override;
    QCoro::Task<QList<MediaItem>> fetchFolderChildren(MediaItem folder, PartialItemsCallback onPartial) override;
    QCoro::Task<QList<MediaItem>> fetchChildren(QString itemId,
                                                std::optional<MediaKind> parentKind = std::nullopt) override;
    QCoro::Task<LibraryPage<MediaItem>> fetchChildrenPage(QString parentId, int count, int offset) override;
    QCoro::Task<LibraryPage<MediaItem>> fetchSeasonEpisodesPage(QString showId, QString seasonId, int count,
                                                                int offset) override;
    QCoro::Task<std::optional<MediaItem>> fetchItem(QString itemId) override;
    // The cached copy of the item when it is under 300 s old (no request); else fetchItem.
    QCoro::Task<std::optional<MediaItem>> fetchItemFreshCacheFirst(QString itemId);
    QCoro::Task<ItemWithOnDeck> fetchItemWithOnDeck(QString itemId,
                                                    std::function<void(const MediaItem &)> onItemReady = {}) override;
    QCoro::Task<QList<MediaItem>> fetchPlayableDescendants(QString itemId, AbortController *abort = nullptr) override;
    QCoro::Task<LibraryPage<MediaItem>> fetchPlayableDescendantsPage(QString itemId, int count, int offset) override;
    QCoro::Task<std::optional<QList<MediaItem>>> fetchClientSideEpisodeQueue(QString showId,
                                                                             AbortController *abort = nullptr) override;
    // Every movie, episode, video and music video under a folder, in pages of 200 (parts/queues.cpp).
    QCoro::Task<QList<MediaItem>> fetchPlayableFolderDescendants(QString folderId, QPointer<AbortController> abort);
    QCoro::Task<QList<MediaItem>> fetchExtras(QString itemId) override;
    QCoro::Task<void> refreshLibraryMetadata(QString libraryId) override;
    QString thumbnailUrl(const QString &path, std::optional<int> width = std::nullopt,
                         std::optional<int> height = std::nullopt, bool cover = true) const override;

    // ---- search, external ids and person media (parts/search.cpp)
    QCoro::Task<LibraryPage<MediaItem>> fetchPersonMediaPage(QString personId, AbortController *abort, int count,
                                                             int offset) override;
    QCoro::Task<QList<MediaItem>> searchItems(QString query, AbortController *abort, QSet<QString> excludedLibraryIds,
                                              std::optional<int> limit = std::nullopt) override;
    QCoro::Task<QList<MediaItem>> findByExternalIds(ExternalIds ids, MediaKind kind, std::optional<QString> guid,
                                                    std::optional<ExternalSeasonRef> season, QStringList searchTitles,
                                                    std::optional<int> year) override;
    QCoro::Task<ExternalIds> fetchExternalIds(QString itemId) override;

    // ---- music (parts/music.cpp)
    QCoro::Task<QList<MediaItem>> fetchAlbumTracks(QString albumId) override;
    QCoro::Task<QList<MediaItem>> fetchArtistAlbums(MediaItem artist) override;
    QCoro::Task<QList<ArtistDiscographyGroup>> fetchArtistDiscography(MediaItem artist) override;
    QCoro::Task<QList<MediaItem>> fetchInstantMix(QString itemId) override;
    QCoro::Task<std::optional<Lyrics>> fetchLyrics(MediaItem track) override;

    // ---- playback (parts/playback.cpp)
    QCoro::Task<PlaybackInitializationResult> getPlaybackInitialization(PlaybackInitializationOptions options) override;
    QCoro::Task<PlaybackExtras> fetchPlaybackExtras(QString itemId, std::optional<QString> introPattern = std::nullopt,
                                                    std::optional<QString> creditsPattern = std::nullopt,
                                                    bool forceChapterFallback = false,
                                                    bool forceRefresh = false) override;
    QCoro::Task<std::optional<PlaybackExtras>>
    fetchPlaybackExtrasFromCacheOnly(QString itemId, std::optional<QString> creditsPattern, bool forceChapterFallback,
                                     std::optional<QString> introPattern) override;
    QCoro::Task<std::shared_ptr<ScrubPreviewSource>> createScrubPreviewSource(MediaItem item,
                                                                              MediaSourceInfo source) override;
    QCoro::Task<void> reportPlaybackStarted(StartedReport report) override;
    QCoro::Task<void> reportPlaybackProgress(ProgressReport report) override;
    QCoro::Task<void> reportPlaybackStopped(StoppedReport report) override;
    // The URL of one trickplay tile sheet, with the token.
    QString buildTrickplayTileUrl(const QString &itemId, int tileWidth, int tileIndex,
                                  const std::optional<QString> &mediaSourceId) const;
    // The whole preview index file at `path`; none when missing, failed or too large.
    QCoro::Task<std::optional<QByteArray>> downloadScrubIndex(QString path);

    // ---- file information (parts/file_info.cpp)
    QCoro::Task<std::optional<MediaFileInfo>> getFileInfo(MediaItem item) override;

    // ---- images and downloads (parts/images_downloads.cpp)
    QCoro::Task<std::optional<QString>> resolveExternalPlaybackUrl(MediaItem item, int mediaIndex,
                                                                   std::optional<QString> mediaSourceId) override;
    QCoro::Task<DownloadResolution> resolveDownload(MediaItem item, int mediaIndex,
                                                    std::optional<QString> mediaSourceId) override;
    QCoro::Task<QList<DownloadArtworkSpec>> resolveDownloadArtwork(MediaItem item) override;

    // ---- watch state (parts/watch_state.cpp)
    QCoro::Task<void> markWatched(MediaItem item) override;
    QCoro::Task<void> markUnwatched(MediaItem item) override;
    QCoro::Task<void> rate(MediaItem item, double rating) override;
    QCoro::Task<void> setFavorite(MediaItem item, bool favorite) override;
    QCoro::Task<void> removeFromContinueWatching(MediaItem item) override;

    // ---- playlists (parts/playlists.cpp)
    QCoro::Task<LibraryPage<MediaPlaylist>> fetchPlaylistsPage(AbortController *abort, QString playlistType, int count,
                                                               int offset,
                                                               std::optional<bool> smart = std::nullopt) override;
    QCoro::Task<LibraryPage<MediaItem>> fetchPlaylistPage(QString playlistId, int count, int offset,
                                                          AbortController *abort = nullptr) override;
    QCoro::Task<std::optional<MediaPlaylist>> createPlaylist(QList<MediaItem> items, QString title) override;
    QCoro::Task<bool> addToPlaylist(QList<MediaItem> items, QString playlistId) override;
    QCoro::Task<bool> removeFromPlaylist(MediaItem item, QString playlistId) override;
    QCoro::Task<bool> movePlaylistItem(std::optional<MediaItem> preceding, MediaItem moved, int newIndex,
                                       QString playlistId) override;
    QCoro::Task<bool> deletePlaylist(MediaPlaylist playlist) override;
    // The playlist behind an item id; none when the server does not know it.
    QCoro::Task<std::optional<MediaPlaylist>> fetchPlaylistMetadata(QString playlistId);

    // ---- collections (parts/collections.cpp)
    QCoro::Task<LibraryPage<MediaItem>> fetchCollectionsPage(QString libraryId, AbortController *abort, int count,
                                                             int offset) override;
    QCoro::Task<LibraryPage<MediaItem>> fetchCollectionPage(QString collectionId, QString libraryId,
                                                            QString libraryTitle, int count, int offset,
                                                            AbortController *abort = nullptr) override;
    QCoro::Task<std::optional<QString>> createCollection(MediaKind kind, QList<MediaItem> items, QString libraryId,
                                                         QString title) override;
    QCoro::Task<bool> addToCollection(QString collectionId, QList<MediaItem> items) override;
    QCoro::Task<bool> removeFromCollection(QString collectionId, MediaItem item) override;
    QCoro::Task<bool> deleteCollection(MediaItem collection) override;
    // Whether the user may delete the item: the server's "CanDelete" (none
    // when it does not say), false when it does not return the item. Bounded
    // to 3 s without endpoint failover; the expiry is a MediaServerHttpException.
    QCoro::Task<std::optional<bool>> fetchDeletePermission(MediaItem item);

    // ---- metadata editing (parts/metadata_edit.cpp)
    QCoro::Task<bool> deleteMediaItem(MediaItem item) override;
    // The editable record of an item; none when the server does not know it.
    QCoro::Task<std::optional<Json>> fetchEditableMetadataItem(QString itemId);
    // The edits below raise on a status of 400 or more; otherwise they drop
    // the item's cached answers and tell whether the status was 2xx.
    QCoro::Task<bool> updateMetadataItem(QString itemId, Json record);
    // The server's answer (an empty object when it is not one).
    QCoro::Task<Json> getRemoteImages(QString itemId, QString imageType);
    QCoro::Task<bool> downloadRemoteImage(QString itemId, QString imageType, QString imageUrl);
    QCoro::Task<bool> uploadItemImage(QString itemId, QByteArray bytes, QString contentType, QString imageType);

    // ---- request plumbing every part uses
    MediaBrowserDialect dialect() const { return m_connection.dialect; }
    // "Jellyfin" or "Emby", for messages and log lines.
    QString dialectWord() const;
    const MediaBrowserPaths &paths() const { return m_paths; }
    FailoverHttpClient &http() const { return *m_http; }
    const JellyfinClientEnvironment &environment() const { return m_environment; }
    // The cache scope of this user: the connection id.
    QString userScope() const { return m_connection.id; }

    // A GET through the failover client (a GET may move to another endpoint).
    QCoro::Task<MediaServerResponse> _get(QString path, QueryParameters query = {},
                                          MediaServerRequestOptions options = {}, bool allowFailover = true);
    // _get, a status of 400 or more raised, the decoded JSON body (a null
    // value for an empty or non-JSON body).
    QCoro::Task<JsonValue> _getJson(QString path, QueryParameters query = {}, MediaServerRequestOptions options = {});
    // POST and DELETE never fail over; a status of 400 or more raises.
    QCoro::Task<MediaServerResponse> _post(QString path, QueryParameters query = {}, RequestBody body = {},
                                           MediaServerRequestOptions options = {});
    QCoro::Task<MediaServerResponse> _delete(QString path, QueryParameters query = {},
                                             MediaServerRequestOptions options = {});

    // ---- mapping (jellyfin_mappers)
    // A new absolutizer from the current base URL and token.
    JellyfinImageAbsolutizer _absolutizer() const;
    std::optional<QString> _absolutizeImagePath(const std::optional<QString> &path) const;
    // `url` with the token as "api_key" when it is relative or on one of the
    // connection's own origins; other URLs unchanged, without the token.
    QString _withApiKey(const QString &url) const;
    // An item of this server from one row; none for a row without an Id.
    template <JsonTree V>
    std::optional<MediaItem> _mapItem(const V &record) const;
    // _mapItem over a list in order, rows without an item dropped.
    template <JsonTree V>
    QList<MediaItem> _mapItems(const V &records) const;
    template <JsonTree V>
    QList<MediaItem> _mapItems(const QList<V> &records) const;

protected:
    ApiCache &responseCache() const override;
    QString responseCacheScope() const override { return userScope(); }

private:
    JellyfinClient(JellyfinConnection connection, JellyfinClientEnvironment environment);

    // ---- core (jellyfin_client.cpp)
    // Applies an endpoint chosen by the HTTP client; stores it (through the
    // update callback) when `persist`.
    QCoro::Task<void> _handleEndpointSwitch(QString url, bool persist);
    void _publishConnection();
    // The current user's record for the health check and the user profile.
    // Callers that land together share one request, and a 2xx answer serves
    // for a few seconds while the address and the token are unchanged.
    QCoro::Task<MediaServerResponse> _getCurrentUser(std::optional<qint64> timeoutMs);
    // The key of answers that belong to this address and sign-in.
    QString _answerKey() const;

    JellyfinConnection m_connection;
    MediaBrowserPaths m_paths;
    JellyfinClientEnvironment m_environment;
    std::unique_ptr<FailoverHttpClient> m_http;
    std::function<void(JellyfinConnection)> m_onConnectionUpdate;
    // Keeps the object's coroutines from touching it after destruction.
    LifeGuard m_life;
    SharedAnswer<MediaServerResponse> m_currentUser{kCurrentUserReuseMs};

    // ---- browse and cache (parts/browse.cpp, parts/hubs.cpp, parts/items.cpp)
    using RetryBudget = JellyfinRetryBudget;
    using ItemsFetch = JellyfinItemsFetch;
    using PlaybackHubSet = JellyfinPlaybackHubSet;
    static RetryBudget _libraryHubsBudget();
    // The current translations: the locale's, else the base texts.
    const i18n::Translations &_texts() const;
    QString _withDialectRowFields(const QString &fields) const;
    // One GET of an items listing; with a budget, retried after connection
    // errors on the endpoint in use, each attempt with its own controller.
    QCoro::Task<MediaServerResponse> _getItemsResponse(QString path, QueryParameters query, ItemsFetch fetch);
    // The rows of a listing; every failure reaches the caller.
    QCoro::Task<QList<JsonValue>> _fetchItemsArray(QString path, QueryParameters query, ItemsFetch fetch = {});
    // The rows of a listing; a failure other than a cancellation is logged and gives none.
    QCoro::Task<QList<JsonValue>> _safeFetchItemsArray(QString path, QueryParameters query, ItemsFetch fetch = {});
    LibraryPage<MediaItem> _pagedItems(const JsonValue &body, int offset, int limit, bool singlePage = false) const;
    // One page of items; a failure is logged and reaches the caller.
    QCoro::Task<LibraryPage<MediaItem>> _safeFetchMediaPage(QString path, QueryParameters query,
                                                            QPointer<AbortController> abort, int offset, int limit,
                                                            bool singlePage = false);
    // Every row of "/Items" with `query`, 500 a page, guarded against a
    // server that ignores StartIndex; `onProgress` hears the rows so far
    // after each full page while more may follow.
    QCoro::Task<QList<JsonValue>> _walkItemPages(QueryParameters query,
                                                 std::function<void(const QList<JsonValue> &)> onProgress = {});
    QCoro::Task<QList<MediaLibrary>> _fetchLibraries(QPointer<AbortController> abort);
    QCoro::Task<LibraryPage<MediaItem>> _fetchLibraryContent(QString libraryId, LibraryQuery query,
                                                             QPointer<AbortController> abort);
    QCoro::Task<std::optional<Json>> _safeFetchFilterPayload(QString libraryId);
    QCoro::Task<Json> _safeFetchFilterFacets(QString libraryId);
    QCoro::Task<Json> _safeFetchFilterFacet(QString path, QString libraryId);
    QString _latestPath() const;
    QueryParameters _embyResumeWindowQuery(const std::optional<QString> &parentId) const;
    template <JsonTree V>
    MediaHub _hub(const QString &identifier, const QList<V> &rows, const QString &title, const QString &type,
                  std::optional<int> previewLimit) const;
    QCoro::Task<QList<jellyfin_continue::SeriesLastPlayed>>
    _fetchRecentlyPlayedSeriesIds(QPointer<AbortController> abort, std::optional<QString> parentId);
    QCoro::Task<QList<Json>> _stampEmbyNextUpRows(QList<JsonValue> rows, QPointer<AbortController> abort,
                                                  std::optional<QString> parentId);
    QCoro::Task<std::pair<QString, std::optional<qint64>>> _fetchSeriesLastPlayed(QString seriesId,
                                                                                  QPointer<AbortController> abort);
    QCoro::Task<QList<MediaItem>> _attachSeriesLastPlayed(QList<MediaItem> items);
    QCoro::Task<QList<MediaHub>> _playbackHubSet(PlaybackHubSet set);
    QCoro::Task<QList<MediaHub>> _fetchMusicLibraryHubs(QString libraryId, HubFetchDiagnostics *diagnostics,
                                                        bool includePlaybackHubs, QString libraryName);
    // "/Users/<user>/Items/<item>", both encoded: the item's cache row.
    QString _itemCachePath(const QString &itemId) const;
    // Writes a cache row of this user; a failure is logged with `failureMessage`.
    QCoro::Task<void> _putCacheRow(QString path, Json data, QString failureMessage);
    QCoro::Task<std::optional<MediaItem>> _fetchItemOnce(QString itemId);
    QCoro::Task<std::optional<MediaItem>> _cachedItemFallback(QString path);
    QCoro::Task<MediaItem> _withLibraryFromAncestors(MediaItem item);
    // `mayBeSeries`: the parent may be a series, whose seasons are asked for first.
    QCoro::Task<QList<MediaItem>> _fetchChildrenInternal(QString parentId, PartialItemsCallback onPage,
                                                         bool mayBeSeries);
    QCoro::Task<QList<JsonValue>> _pageFolderQuery(QString parentId, QueryParameters extra, QString fields,
                                                   std::function<void(const QList<JsonValue> &)> onRawPage);
    QCoro::Task<QList<MediaItem>> _fetchFolderChildren(QString parentId, PartialItemsCallback onPage);

    // The running fetchLibraries, shared by concurrent callers.
    std::optional<SharedFuture<QList<MediaLibrary>>> m_pendingLibraries;
    // The last list fetchLibraries delivered.
    std::optional<QList<MediaLibrary>> m_rememberedLibraries;
    // One request per item id for concurrent fetchItem calls.
    QHash<QString, SharedFuture<std::optional<MediaItem>>> m_inFlightItemLoads;
    // The base texts when the environment names no locale; made on first use.
    mutable std::shared_ptr<i18n::LocaleSettings> m_baseTexts;

    // ---- search (parts/search.cpp)
    // One library's matches of a search, each given the library's id and name;
    // a music library asks for albums, tracks and artists at once.
    QCoro::Task<QList<MediaItem>> _searchLibrary(MediaLibrary library, QString text, QPointer<AbortController> abort,
                                                 std::optional<int> limit);

    // ---- music (parts/music.cpp)
    // An item list answer ("Items", or the body itself when it is a list) mapped in order.
    QCoro::Task<QList<MediaItem>> _fetchMusicItems(QString path, QueryParameters query);

    // ---- playback (parts/playback.cpp)
    // One PlaybackInfo negotiation; a body without a "MediaSources" list is
    // a MediaServerHttpException "Malformed Jellyfin PlaybackInfo response".
    QCoro::Task<JsonValue> getPlaybackInfo(QString itemId, JellyfinPlaybackInfoOptions options);
    // The source of an item chosen for playback, a download or an outside player.
    QCoro::Task<std::optional<JellyfinPlaybackBundle>> fetchPlaybackBundle(QString itemId,
                                                                           std::optional<QString> requestedSourceId,
                                                                           int selectedIndex,
                                                                           std::optional<QString> preferredSignature);
    QString buildDirectStreamUrl(const QString &itemId, const std::optional<QString> &container,
                                 const std::optional<QString> &mediaSourceId) const;
    QString buildAudioDirectStreamUrl(const QString &itemId, const std::optional<QString> &container,
                                      const std::optional<QString> &mediaSourceId) const;
    QList<PlaybackSubtitleSidecar> buildExternalSubtitles(const QString &itemId, const std::optional<QString> &sourceId,
                                                          const MediaSourceInfo &info, std::optional<int> burnedIndex,
                                                          bool transcoding) const;
    QCoro::Task<void> _postPlayingState(QString path, JellyfinPlayingState state);
    QCoro::Task<QList<MediaMarker>> _fetchMediaSegmentMarkers(QString itemId);

    // ---- live TV (parts/live_tv.cpp)
    friend class JellyfinLiveTvSupport;
    friend class JellyfinLiveTvPlaybackSession;
    // The live TV side bound to this client; made on first use.
    std::unique_ptr<LiveTvSupport> makeLiveTvSupport();
    std::unique_ptr<LiveTvSupport> m_liveTv;
    // Whether the server offers live TV to this sign-in: asked once, kept
    // when the server gave an answer (not after a failure).
    SharedAnswer<std::optional<bool>> m_liveTvProbe;

    // ---- watch state (parts/watch_state.cpp)
    QCoro::Task<void> _setItemFavorite(QString itemId, bool favorite);
    QCoro::Task<void> _clearResumePosition(QString itemId);

    // ---- playable descendants and episode queue (parts/queues.cpp)
    // Every item of `types` under `id` (or, with byAlbumArtist, by that album artist).
    QCoro::Task<QList<MediaItem>> _fetchAllPlayableDescendants(QString id, QPointer<AbortController> abort,
                                                               QString types, bool byAlbumArtist = false);
    QCoro::Task<LibraryPage<MediaItem>> _fetchPlayableDescendantsPage(QString id, QPointer<AbortController> abort,
                                                                      QString types, int limit, int offset,
                                                                      bool byAlbumArtist = false);

    // ---- playlists and collections (parts/playlists.cpp, parts/collections.cpp)
    // A playlist of the list answer; `defaultMediaType` when the row names none.
    MediaPlaylist _playlistFromJson(const JsonValue &row, const QString &defaultMediaType) const;
    // The items' ids joined with ",", as the edits send them.
    static QString _joinedIds(const QList<MediaItem> &items);
    // The id of the user's BoxSets view, remembered once found; none while it has none.
    QCoro::Task<std::optional<QString>> _fetchBoxSetsViewId(QPointer<AbortController> abort);
    std::optional<QString> m_boxSetsViewId;

    // ---- file information (parts/file_info.cpp)

    // ---- images and downloads (parts/images_downloads.cpp)

    // ---- metadata editing (parts/metadata_edit.cpp)
    // Drops the item's cached answers, then tells whether the status was 2xx.
    QCoro::Task<bool> _acceptedEdit(QString itemId, int statusCode);
    // Failures are logged, never raised.
    QCoro::Task<void> _deleteMetadataEditCache(QString itemId);
};

template <JsonTree V>
std::optional<MediaItem> JellyfinClient::_mapItem(const V &record) const
{
    const JellyfinImageAbsolutizer absolutizer = _absolutizer();
    std::optional<JellyfinMediaItem> item = JellyfinMappers::mediaItem(
            record, &absolutizer, m_connection.dialect, m_connection.serverMachineId, m_connection.serverName);
    if (!item)
        return std::nullopt;
    return MediaItem(std::move(*item));
}

template <JsonTree V>
QList<MediaItem> JellyfinClient::_mapItems(const V &records) const
{
    const JellyfinImageAbsolutizer absolutizer = _absolutizer();
    // A decoded page is mapped through borrowed values, a large one in parts side by side.
    if constexpr (std::is_same_v<V, JsonValue>) {
        return JellyfinMappers::mediaItems(records, &absolutizer, m_connection.dialect, m_connection.serverMachineId,
                                           m_connection.serverName);
    } else {
        QList<MediaItem> items;
        json_view::forEachElement(records, [&](const V &record) {
            std::optional<JellyfinMediaItem> item = JellyfinMappers::mediaItem(
                    record, &absolutizer, m_connection.dialect, m_connection.serverMachineId, m_connection.serverName);
            if (item)
                items.append(MediaItem(std::move(*item)));
        });
        return items;
    }
}

template <JsonTree V>
QList<MediaItem> JellyfinClient::_mapItems(const QList<V> &records) const
{
    const JellyfinImageAbsolutizer absolutizer = _absolutizer();
    if constexpr (std::is_same_v<V, JsonValue>) {
        return JellyfinMappers::mediaItems(records, &absolutizer, m_connection.dialect, m_connection.serverMachineId,
                                           m_connection.serverName);
    } else {
        QList<MediaItem> items;
        items.reserve(records.size());
        for (const V &record : records) {
            std::optional<JellyfinMediaItem> item = JellyfinMappers::mediaItem(
                    record, &absolutizer, m_connection.dialect, m_connection.serverMachineId, m_connection.serverName);
            if (item)
                items.append(MediaItem(std::move(*item)));
        }
        return items;
    }
}

// The makers the multi-server manager uses for one dialect: the client and
// the race of a connection's stored base URLs (https kept above http).
ServerClientFactories::MediaBrowser jellyfinClientFactories(MediaBrowserDialect dialect,
                                                            JellyfinClientEnvironment environment);

} // namespace zorvan
