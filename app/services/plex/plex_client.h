#pragma once

#include "app/media/media_server_client.h"
#include "app/models/plex/plex_config.h"
#include "app/models/plex/plex_connection_discovery.h"
#include "app/models/plex/plex_metadata.h"
#include "app/models/plex/plex_response_models.h"
#include "app/services/plex/plex_api_cache.h"
#include "app/services/plex/plex_client/parts/administration.h"
#include "app/services/plex/plex_client/parts/lists.h"
#include "app/services/plex/plex_client/parts/media_providers.h"
#include "app/services/plex/plex_client/parts/metadata_edit.h"
#include "app/services/plex/plex_client/parts/playback.h"
#include "app/services/plex/plex_client/parts/requests.h"
#include "app/services/plex/plex_client/parts/transcoder_capability.h"
#include "app/services/plex/plex_playback_mapper.h"
#include "app/services/servers/media_server_cache_mixin.h"
#include "app/services/servers/server_connections.h"
#include "app/utils/async/life_guard.h"
#include "app/utils/async/shared_future.h"
#include "app/utils/device_identity.h"
#include "app/utils/http/failover_http_client.h"
#include "app/utils/http/streamed_http_client.h"
#include "app/utils/json/json_view.h"

#include <QCoroTask>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>
#include <string_view>

namespace zorvan {

namespace i18n {
class LocaleSettings;
class Translations;
} // namespace i18n
class SettingsService;
class PlexLiveTv;

// What the connection probes run on: the device identity whose name the
// probes send, and the maker of the client each probe talks over (a fresh
// platform client when empty). Both must outlive the probes.
struct PlexProbeEnvironment
{
    DeviceIdentityService *identity = nullptr;
    std::function<std::shared_ptr<HttpStreamClient>()> makeClient;
};

// One probe of `target.url`: a GET of "/" with the token, successful on
// status 200 from the expected server. A plain-HTTP endpoint first shows
// the expected machine identifier on the tokenless "/identity" check and
// only then is sent the token. Gives up within `timeoutMs`; never throws.
QCoro::Task<ConnectionTestResult> testPlexConnectionWithLatency(PlexProbeTarget target, qint64 timeoutMs,
                                                                PlexProbeEnvironment environment);
// Two probes of 5 s one after the other, their average latency; the first
// failure ends the test.
QCoro::Task<ConnectionTestResult> testPlexConnectionWithAverageLatency(PlexProbeTarget target,
                                                                       PlexProbeEnvironment environment);
// Both probes bound to the environment, for the connection search.
PlexConnectionProbes plexConnectionProbes(PlexProbeEnvironment environment);

// The process's services a Plex client reads; all must outlive the client.
struct PlexClientEnvironment
{
    // The context's Plex response cache (PlexApiCache::instance).
    std::shared_ptr<PlexApiCache> cache;
    // The texts of the active locale (hub titles the server leaves out, error
    // texts); the base texts without.
    const i18n::LocaleSettings *locale = nullptr;
    // The settings some reads follow ("specials_ordering"), looked up at each
    // read; the defaults when empty or null.
    std::function<std::shared_ptr<SettingsService>()> settings;
    // Makes the platform client of each HTTP client the client builds (its
    // own and the short-lived ones of candidate checks); a fresh managed
    // platform client when empty.
    std::function<std::shared_ptr<HttpStreamClient>()> makeClient;
};

// The server and profile one client serves, and who hears of its endpoint.
struct PlexClientOptions
{
    QString serverId; // the machine identifier; a blank one fails create with ArgumentError
    QString profileScopeId; // the client scope of the profile: the cache scope of its rows
    std::optional<QString> serverName;
    // The server's endpoints, preferred first; none: the client never fails over.
    QStringList prioritizedEndpoints;
    // Told once a switch to another endpoint held (the retry there succeeded).
    std::function<QCoro::Task<void>(QString endpoint)> onEndpointChanged;
    std::function<void()> onAllEndpointsExhausted;
    // The transcoder capability a connection probe already learnt.
    std::optional<bool> seedTranscoderVideoSupport;
    // Replaces the platform client of the client's own HTTP client.
    std::shared_ptr<HttpStreamClient> httpClient;
};

// The cache scope and header set an operation started under, so its request
// and its cache row stay with that profile even when a profile update
// changes the client's token and scope meanwhile.
struct PlexRequestContext
{
    QString cacheScope;
    QMap<QString, QString> headers;
};

// The client of one Plex server, seen through one account profile: the
// MediaServerClient of Plex. Made only by create(), which waits for the
// server's media providers. Every request goes through its request plumbing
// (requests(): the FailoverHttpClient whose endpoint moves with the failover,
// the header set, the page walks, the stamping of answers with this server),
// which serves every part; the client points it at each new endpoint and
// header set. Its playback side (playback()), its playlists, collections and
// play queues (lists()), metadata editing (metadataEditor()), library
// administration (administration()), live TV and DVR (liveTv()), the media
// providers and the transcoder probe are member objects of their own; the
// browse, search, music, watch state and health are the client's. UI thread
// only.
class PlexClient final : public ManagedPlexClient, public MediaServerCacheMixin<MediaServerResponse>
{
public:
    // Checks the server id, builds the client, reads the media providers (a
    // failure gives the empty state) and starts the transcoder probe when no
    // seed was given. A missing cache in the environment fails with StateError.
    static QCoro::Task<std::shared_ptr<PlexClient>> create(PlexConfig config, PlexClientOptions options,
                                                           PlexClientEnvironment environment);
    ~PlexClient() override;
    PlexClient(const PlexClient &) = delete;
    PlexClient &operator=(const PlexClient &) = delete;

    // ---- identity, state and lifecycle (core)
    MediaBackend backend() const override { return MediaBackend::plex; }
    // The Plex set; video transcoding as the probe found it, true until it answers.
    ServerCapabilities capabilities() const override;
    QString serverName() const override;
    ServerId serverId() const override;
    QString scopedServerId() const override { return m_scopedServerId; }
    ApiCache *cache() const override { return m_cache.get(); }
    LiveTvSupport &liveTv() override;
    PlexPlayback &playback() override { return *m_playback; }
    PlexLists &lists() override { return *m_lists; }
    QCoro::Task<HealthStatus> checkHealth() override;
    QCoro::Task<void> closeGracefully(std::chrono::milliseconds drain) override;
    QString baseUrl() const override { return m_config.baseUrl; }
    QString profileScope() const override { return m_scopedServerId; }
    void updateEndpointPreferences(QStringList endpoints) override;
    QCoro::Task<bool> applyProfileUpdate(QString scope, QString accessToken) override;
    void setLanguage(QString languageCode) override;

    // Whether the server's transcoder handles video.
    PlexTranscoderCapability &transcoderCapability() { return *m_transcoderCapability; }
    // A copy taken now; nothing fills it, so it is empty.
    QMap<QString, Json> serverPrefs() const { return m_serverPrefs; }
    const PlexConfig &config() const { return m_config; }
    const QList<PlexEpgProvider> &epgProviders() const { return m_providers->state().epgProviders; }
    const PlexMediaProviderState &mediaProviderState() const { return m_providers->state(); }

    // ---- browse (core)
    QCoro::Task<QList<MediaLibrary>> fetchLibraries() override;
    QCoro::Task<QList<MediaHub>> fetchLibraryHubs(QString libraryId, MediaKind libraryKind, QString libraryTitle,
                                                  std::optional<int> limit = std::nullopt,
                                                  bool includePlaybackHubs = true,
                                                  HubFetchDiagnostics *diagnostics = nullptr) override;
    QCoro::Task<QList<MediaHub>> fetchGlobalHubs(HubFetchDiagnostics *diagnostics = nullptr) override;
    QCoro::Task<QList<MediaHub>> fetchRelatedHubs(QString itemId) override;
    QCoro::Task<QList<MediaItem>> fetchMoreHubItems(QString hubKey) override;
    QCoro::Task<QList<MediaItem>> fetchHubContent(QString hubKey);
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
    QCoro::Task<QList<MediaItem>> fetchExtras(QString itemId) override;
    QString thumbnailUrl(const QString &path, std::optional<int> width = std::nullopt,
                         std::optional<int> height = std::nullopt, bool cover = true) const override;
    // The music browse.
    QCoro::Task<QList<MediaItem>> fetchAlbumTracks(QString albumId) override;
    QCoro::Task<QList<MediaItem>> fetchArtistAlbums(MediaItem artist) override;
    QCoro::Task<QList<ArtistDiscographyGroup>> fetchArtistDiscography(MediaItem artist) override;
    QCoro::Task<QList<MediaItem>> fetchInstantMix(QString itemId) override;
    // Plex browse beyond the contract.
    // {"metadata", "onDeckEpisode"}: the item read with its images and the episode to play next.
    struct MetadataWithOnDeck
    {
        std::optional<PlexMetadataDto> metadata;
        std::optional<PlexMetadataDto> onDeckEpisode;
    };
    QCoro::Task<MetadataWithOnDeck> getMetadataWithImagesAndOnDeck(QString itemId);
    struct LibraryContent
    {
        QList<MediaItem> items;
        int totalSize = 0;
    };
    QCoro::Task<LibraryContent> fetchLibraryPage(QString libraryId, QPointer<AbortController> abort,
                                                 QueryParameters queryParameters, int limit, int offset);
    QCoro::Task<QString> buildFolderUri(QString folderPath);
    QCoro::Task<QList<MediaFilter>> getLibraryFilters(QString libraryId);
    QCoro::Task<QList<MediaFilterValue>> getFilterValues(QString filterKey);
    QCoro::Task<QList<LibraryFirstCharacter>>
    getFirstCharacters(QString libraryId, QueryParameters extraParameters = {}, std::optional<int> type = std::nullopt);
    // The image on the current endpoint with the token; an absolute URL of
    // another origin unchanged and without the token; "" for an empty path.
    QString getThumbnailUrl(const QString &path) const;
    QString externalImageUrl(const QString &url, bool cover, std::optional<int> height, std::optional<int> width) const;

    // ---- search, lyrics and watch state (the playback side is playback())
    double watchedThreshold() const override;
    QMap<QString, QString> streamHeaders() const override;
    bool marksWatchedOnStop() const override;
    QCoro::Task<LibraryPage<MediaItem>> fetchPersonMediaPage(QString personId, AbortController *abort, int count,
                                                             int offset) override;
    QCoro::Task<QList<MediaItem>> searchItems(QString query, AbortController *abort, QSet<QString> excludedLibraryIds,
                                              std::optional<int> limit = std::nullopt) override;
    QCoro::Task<QList<MediaItem>> findByExternalIds(ExternalIds ids, MediaKind kind, std::optional<QString> guid,
                                                    std::optional<ExternalSeasonRef> season, QStringList searchTitles,
                                                    std::optional<int> year) override;
    QCoro::Task<ExternalIds> fetchExternalIds(QString itemId) override;
    QCoro::Task<std::optional<Lyrics>> fetchLyrics(MediaItem track) override;
    QCoro::Task<void> markWatched(MediaItem item) override;
    QCoro::Task<void> markUnwatched(MediaItem item) override;
    QCoro::Task<void> rate(MediaItem item, double rating) override;
    QCoro::Task<void> setFavorite(MediaItem item, bool favorite) override;
    QCoro::Task<void> removeFromContinueWatching(MediaItem item) override;
    QCoro::Task<void> markAsWatched(QString ratingKey);
    QCoro::Task<void> markAsUnwatched(QString ratingKey);
    QCoro::Task<void> removeFromOnDeck(QString ratingKey);
    // "LibraryVideoPlayedThreshold" of the server preferences, else 90.
    int watchedThresholdPercent() const;

    // ---- library writes of the contract, and the parts beyond it
    QCoro::Task<bool> deleteMediaItem(MediaItem item) override;
    QCoro::Task<void> refreshLibraryMetadata(QString libraryId) override;
    // Metadata editing and matching of the server's items.
    PlexMetadataEditor &metadataEditor() { return *m_metadataEditor; }
    // Library administration and the server's background activities.
    PlexAdministration &administration() { return *m_administration; }

    // ---- the request plumbing, lent to every part of the client
    PlexRequests &requests() { return *m_requests; }
    const PlexRequests &requests() const { return *m_requests; }
    // The cache-first raw reads under the header set and cache scope of now.
    PlexRequestContext captureCacheFirstRequestContext() const;
    // The raw item of "/library/metadata/<id>": the cached row first, else the server.
    QCoro::Task<std::optional<Json>> fetchRawMetadataJsonCacheFirst(QString itemId,
                                                                    std::optional<PlexRequestContext> context = {});
    // The same read network first, the cached row on failure.
    QCoro::Task<std::optional<Json>> refetchRawMetadataJson(QString itemId, PlexRequestContext context);
    const PlexClientEnvironment &environment() const { return m_environment; }
    PlexApiCache &plexCache() const { return *m_cache; }
    // The texts of the active locale.
    const i18n::Translations &texts() const;
    // Ends with the client: work that outlives a call (a live session) checks
    // it before touching the client.
    LifeGuard::Token lifeToken() const { return m_life.token(); }

protected:
    ApiCache &responseCache() const override { return *m_cache; }
    QString responseCacheScope() const override { return m_scopedServerId; }

private:
    PlexClient(PlexConfig config, PlexClientOptions options, PlexClientEnvironment environment);

    // ---- core
    QCoro::Task<void> handleEndpointSwitch(QString endpoint, bool persist);
    // -- core: private helpers of the browse.
    QCoro::Task<QList<PlexMetadataDto>> backfillMissingLogos(QList<PlexMetadataDto> items);
    QCoro::Task<std::optional<PlexMetadataDto>>
    getMetadataWithImages(QString itemId, std::function<bool(const std::exception_ptr &)> shouldFallback = {});
    // A list of items read network first under `cachePath`, the cached row on failure.
    QCoro::Task<QList<PlexMetadataDto>> fetchMetadataList(QString cachePath,
                                                          std::function<QCoro::Task<MediaServerResponse>()> network);
    QCoro::Task<PlexContentPage> grandchildrenPage(QString itemId, int size, int start,
                                                   QPointer<AbortController> abort);
    QCoro::Task<MediaKind> fetchItemKind(QString itemId);
    QCoro::Task<QList<PlexMetadataDto>> artistAlbums(MediaItem artist);
    QCoro::Task<QHash<QString, DiscographyGroupKind>> fetchDiscographyKinds(QString artistId, QStringList albumIds);
    QCoro::Task<void> fetchDiscographyChunk(QString cachePath, QStringList ids,
                                            std::shared_ptr<QList<PlexMetadataDto>> out);
    QList<MediaItem> extractMetadataAndDirectories(const MediaServerResponse &response, std::optional<int> sectionId,
                                                   std::optional<QString> sectionTitle) const;

    PlexClientEnvironment m_environment;
    PlexConfig m_config;
    std::shared_ptr<PlexApiCache> m_cache;
    QString m_serverId;
    QString m_scopedServerId;
    std::optional<QString> m_serverName;
    std::function<QCoro::Task<void>(QString)> m_onEndpointChanged;
    std::unique_ptr<PlexRequests> m_requests;
    std::unique_ptr<PlexTranscoderCapability> m_transcoderCapability;
    std::unique_ptr<PlexMediaProviders> m_providers;
    std::unique_ptr<PlexPlayback> m_playback;
    std::unique_ptr<PlexLists> m_lists;
    std::unique_ptr<PlexMetadataEditor> m_metadataEditor;
    std::unique_ptr<PlexAdministration> m_administration;
    LifeGuard m_profileUpdates; // a newer profile update supersedes an older one
    QMap<QString, Json> m_serverPrefs;
    std::unique_ptr<PlexLiveTv> m_liveTv;
    mutable std::unique_ptr<i18n::LocaleSettings> m_baseTexts; // when the environment gives no locale
    // Shared with detached work, which checks it before touching the client.
    LifeGuard m_life;
};

// The connection search the multi-server manager runs for each Plex server.
PlexConnectionSearchFactory makePlexConnectionSearchFactory(PlexProbeEnvironment environment,
                                                            PlexHosts hosts = PlexHosts::published());

// What the manager's Plex client maker builds clients over.
struct PlexClientFactoryEnvironment
{
    DeviceIdentityService *identity = nullptr;
    // The context's Plex cache, looked up at each connect (StateError before it is installed).
    std::function<std::shared_ptr<PlexApiCache>()> cache;
    const i18n::LocaleSettings *locale = nullptr;
    std::function<std::shared_ptr<SettingsService>()> settings;
    std::function<std::shared_ptr<HttpStreamClient>()> makeClient;
};

// The manager's maker of Plex clients.
PlexClientFactory makePlexClientFactory(PlexClientFactoryEnvironment environment);

} // namespace zorvan
