#pragma once

#include "app/connection/jellyfin_connection.h"
#include "app/i18n/locale_settings.h"
#include "app/media/media_server_client.h"
#include "app/media/playback/playback_markers.h"
#include "app/profiles/media_server_user_profile.h"
#include "app/services/jellyfin/jellyfin_client/parts/continue_watching.h"
#include "app/services/jellyfin/jellyfin_client/parts/jellyfin_hubs.h"
#include "app/services/jellyfin/jellyfin_client/parts/jellyfin_lists.h"
#include "app/services/jellyfin/jellyfin_client/parts/jellyfin_metadata_editor.h"
#include "app/services/jellyfin/jellyfin_client/parts/jellyfin_playback.h"
#include "app/services/jellyfin/jellyfin_client/parts/jellyfin_requests.h"
#include "app/services/jellyfin/jellyfin_client/parts/jellyfin_server_access.h"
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

// The client of one user on one Jellyfin or Emby server; the connection's
// dialect steers the few paths that differ. Made only by create(). Its
// operations live in part files under services/jellyfin_client/parts/, one
// per group of the contract; each group has its own private section below.
// The playback side, the playlists and collections, the item edits and the
// hub assembly are member objects of their own (JellyfinPlayback,
// JellyfinLists, JellyfinMetadataEditor, JellyfinHubs); they and the parts
// reach the server through the request plumbing of JellyfinServerAccess.
// The connection is an immutable value replaced as a whole (after an
// endpoint switch, after a health check that saw changed user facts), so an
// operation keeps the value it read. UI thread only.
class JellyfinClient : public ManagedJellyfinClient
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
    JellyfinConnection connection() const override { return m_server.current(); }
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
    // The client's lifetime: work that outlives a call checks it before touching the client.
    LifeGuard::Token lifeToken() const { return m_life.token(); }
    // Marks the item as a favourite of the signed-in user, or unmarks it.
    QCoro::Task<void> setItemFavorite(QString itemId, bool favorite);
    JellyfinPlayback &playback() override { return *m_playback; }
    JellyfinLists &lists() override { return *m_lists; }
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

    // ---- watch state (parts/watch_state.cpp)
    QCoro::Task<void> markWatched(MediaItem item) override;
    QCoro::Task<void> markUnwatched(MediaItem item) override;
    QCoro::Task<void> rate(MediaItem item, double rating) override;
    QCoro::Task<void> setFavorite(MediaItem item, bool favorite) override;
    QCoro::Task<void> removeFromContinueWatching(MediaItem item) override;

    // ---- item edits (parts/jellyfin_metadata_editor.h; deleteMediaItem: pending.cpp)
    QCoro::Task<bool> deleteMediaItem(MediaItem item) override;
    // The metadata and image edits of items and the delete-permission probe.
    JellyfinMetadataEditor &metadataEditor() { return *m_metadataEditor; }

    // ---- request plumbing (parts/jellyfin_server_access.h)
    // What the client's parts and member objects reach the server through:
    // the connection in use, the requests, the listings and the single item reads.
    JellyfinServerAccess &requests() { return m_server; }
    const JellyfinServerAccess &requests() const { return m_server; }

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

    // Keeps the object's coroutines (and those of its member objects) from
    // touching it after destruction; declared first, so it outlives them.
    LifeGuard m_life;
    // The connection in use, the HTTP client and the environment, with the
    // request plumbing over them.
    JellyfinServerAccess m_server;
    std::function<void(JellyfinConnection)> m_onConnectionUpdate;
    SharedAnswer<MediaServerResponse> m_currentUser{kCurrentUserReuseMs};

    // ---- browse (parts/browse.cpp, parts/items.cpp)
    using RetryBudget = JellyfinRetryBudget;
    using ItemsFetch = JellyfinItemsFetch;
    QCoro::Task<QList<MediaLibrary>> _fetchLibraries(QPointer<AbortController> abort);
    QCoro::Task<LibraryPage<MediaItem>> _fetchLibraryContent(QString libraryId, LibraryQuery query,
                                                             QPointer<AbortController> abort);
    QCoro::Task<std::optional<Json>> _safeFetchFilterPayload(QString libraryId);
    QCoro::Task<Json> _safeFetchFilterFacets(QString libraryId);
    QCoro::Task<Json> _safeFetchFilterFacet(QString path, QString libraryId);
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

    // ---- search (parts/search.cpp)
    // One library's matches of a search, each given the library's id and name;
    // a music library asks for albums, tracks and artists at once.
    QCoro::Task<QList<MediaItem>> _searchLibrary(MediaLibrary library, QString text, QPointer<AbortController> abort,
                                                 std::optional<int> limit);

    // ---- music (parts/music.cpp)
    // An item list answer ("Items", or the body itself when it is a list) mapped in order.
    QCoro::Task<QList<MediaItem>> _fetchMusicItems(QString path, QueryParameters query);

    // ---- hubs, continue watching and next up (parts/jellyfin_hubs.*)
    std::unique_ptr<JellyfinHubs> m_hubs;

    // ---- playback, file information and downloads (parts/jellyfin_playback.*)
    std::unique_ptr<JellyfinPlayback> m_playback;

    // ---- live TV (parts/live_tv.cpp)
    // The live TV side bound to this client; made on first use.
    std::unique_ptr<LiveTvSupport> makeLiveTvSupport();
    std::unique_ptr<LiveTvSupport> m_liveTv;
    // Whether the server offers live TV to this sign-in: asked once, kept
    // when the server gave an answer (not after a failure).
    SharedAnswer<std::optional<bool>> m_liveTvProbe;

    // ---- watch state (parts/watch_state.cpp)
    QCoro::Task<void> _clearResumePosition(QString itemId);

    // ---- playable descendants and episode queue (parts/queues.cpp)
    // Every item of `types` under `id` (or, with byAlbumArtist, by that album artist).
    QCoro::Task<QList<MediaItem>> _fetchAllPlayableDescendants(QString id, QPointer<AbortController> abort,
                                                               QString types, bool byAlbumArtist = false);
    QCoro::Task<LibraryPage<MediaItem>> _fetchPlayableDescendantsPage(QString id, QPointer<AbortController> abort,
                                                                      QString types, int limit, int offset,
                                                                      bool byAlbumArtist = false);

    // ---- playlists and collections (parts/jellyfin_lists.h)
    std::unique_ptr<JellyfinLists> m_lists;

    // ---- item edits (parts/jellyfin_metadata_editor.h)
    std::unique_ptr<JellyfinMetadataEditor> m_metadataEditor;
};

// The makers the multi-server manager uses for one dialect: the client and
// the race of a connection's stored base URLs (https kept above http).
ServerClientFactories::MediaBrowser jellyfinClientFactories(MediaBrowserDialect dialect,
                                                            JellyfinClientEnvironment environment);

} // namespace zorvan
