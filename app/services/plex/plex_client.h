#pragma once

#include "app/media/media_server_client.h"
#include "app/models/plex/plex_config.h"
#include "app/models/plex/plex_connection_discovery.h"
#include "app/models/plex/plex_metadata.h"
#include "app/models/plex/plex_response_models.h"
#include "app/services/plex/plex_api_cache.h"
#include "app/services/plex/plex_client/parts/metadata_edit.h"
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
struct MusicTranscodeRequest;
struct TranscodeStartPathResult;
struct VideoTranscodeRequest;
class PlexLiveTv;
class PlexLiveTvPlaybackSession;

// What the connection probes run on: the device identity whose name the
// probes send, and the maker of the client each probe talks over (a fresh
// platform client when empty). Both must outlive the probes.
struct PlexProbeEnvironment
{
    DeviceIdentityService *identity = nullptr;
    std::function<std::shared_ptr<HttpStreamClient>()> makeClient;
};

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

// What one GET of the request plumbing carries besides its path.
struct PlexGetOptions
{
    QueryParameters queryParameters;
    // Merged over the client's header set; a value here replaces the same name.
    QMap<QString, QString> headers;
    // Replaces both the connect and the receive time-out.
    std::optional<qint64> timeoutMs;
    QPointer<AbortController> abort;
    bool allowEndpointFailover = true;
    // The answer's cap.
    qint64 maxBytes = kMaxAnswerBytes;
};

// One page of items read from one request, with the server's total.
struct PlexContentPage
{
    QList<PlexMetadataDto> items;
    int totalSize = 0;
};

// Reads one page of a walk: (start, size, abort) to the page.
using PlexPageFetcher = std::function<QCoro::Task<PlexContentPage>(int start, int size, QPointer<AbortController>)>;

// The cache scope and header set an operation started under, so its request
// and its cache row stay with that profile even when a profile update
// changes the client's token and scope meanwhile.
struct PlexRequestContext
{
    QString cacheScope;
    QMap<QString, QString> headers;
};

// A live-TV guide provider the server announced.
struct PlexEpgProvider
{
    QString gridEndpoint;
    QString identifier;

    friend bool operator==(const PlexEpgProvider &, const PlexEpgProvider &) = default;
};

// What the server's media providers announce: its library sections, its
// guide providers and the paths of its home, promoted and continue-watching hubs.
struct PlexMediaProviderState
{
    QList<PlexLibraryDto> libraries;
    QList<PlexEpgProvider> epgProviders;
    std::optional<QString> homeHubKey;
    std::optional<QString> promotedHubKey;
    std::optional<QString> continueWatchingHubKey;
};

// The client of one Plex server, seen through one account profile: the
// MediaServerClient of Plex. Made only by create(), which waits for the
// server's media providers. Every request goes through one FailoverHttpClient
// whose endpoint moves with the failover; the request plumbing (getWithFailover,
// the envelope readers, the page walks, the cache-backed raw reads) serves
// every method group. Live TV and DVR are a separate object (liveTv()). UI
// thread only.
class PlexClient final : public ManagedPlexClient,
                         public MediaListSupport,
                         public MediaPlaybackSupport,
                         public MediaServerCacheMixin<MediaServerResponse>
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

    // One probe of `target.url`: a GET of "/" with the token, successful on
    // status 200 from the expected server. A plain-HTTP endpoint first shows
    // the expected machine identifier on the tokenless "/identity" check and
    // only then is sent the token. Gives up within `timeoutMs`; never throws.
    static QCoro::Task<ConnectionTestResult> testConnectionWithLatency(PlexProbeTarget target, qint64 timeoutMs,
                                                                       PlexProbeEnvironment environment);
    // Two probes of 5 s one after the other, their average latency; the first
    // failure ends the test.
    static QCoro::Task<ConnectionTestResult> testConnectionWithAverageLatency(PlexProbeTarget target,
                                                                              PlexProbeEnvironment environment);
    // Both probes bound to the environment, for the connection search.
    static PlexConnectionProbes connectionProbes(PlexProbeEnvironment environment);

    // ---- identity, state and lifecycle (core)
    MediaBackend backend() const override { return MediaBackend::plex; }
    // The Plex set; video transcoding as the probe found it, true until it answers.
    ServerCapabilities capabilities() const override;
    QString serverName() const override;
    ServerId serverId() const override;
    QString scopedServerId() const override { return m_scopedServerId; }
    ApiCache *cache() const override { return m_cache.get(); }
    LiveTvSupport &liveTv() override;
    MediaPlaybackSupport &playback() override { return *this; }
    MediaListSupport &lists() override { return *this; }
    QCoro::Task<HealthStatus> checkHealth() override;
    QCoro::Task<void> closeGracefully(std::chrono::milliseconds drain) override;
    QString baseUrl() const override { return m_config.baseUrl; }
    QString profileScope() const override { return m_scopedServerId; }
    void updateEndpointPreferences(QStringList endpoints) override;
    QCoro::Task<bool> applyProfileUpdate(QString scope, QString accessToken) override;
    void setLanguage(QString languageCode) override;

    // Whether the server's transcoder handles video: the known answer, else
    // the one probe of "/" every caller shares (an error counts as support).
    QCoro::Task<bool> serverSupportsVideoTranscoding();
    // A copy taken now; nothing fills it, so it is empty.
    QMap<QString, Json> serverPrefs() const { return m_serverPrefs; }
    const PlexConfig &config() const { return m_config; }
    const QList<PlexEpgProvider> &epgProviders() const { return m_providers.epgProviders; }
    const PlexMediaProviderState &mediaProviderState() const { return m_providers; }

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

    // ---- playback, subtitles, progress, search, file info, downloads (playback+search)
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
    QCoro::Task<std::optional<QString>> resolveExternalPlaybackUrl(MediaItem item, int mediaIndex,
                                                                   std::optional<QString> mediaSourceId) override;
    QCoro::Task<void> reportPlaybackStarted(StartedReport report) override;
    QCoro::Task<void> reportPlaybackProgress(ProgressReport report) override;
    QCoro::Task<void> reportPlaybackStopped(StoppedReport report) override;
    QCoro::Task<std::optional<MediaFileInfo>> getFileInfo(MediaItem item) override;
    QCoro::Task<DownloadResolution> resolveDownload(MediaItem item, int mediaIndex,
                                                    std::optional<QString> mediaSourceId) override;
    QCoro::Task<QList<DownloadArtworkSpec>> resolveDownloadArtwork(MediaItem item) override;
    QCoro::Task<void> markWatched(MediaItem item) override;
    QCoro::Task<void> markUnwatched(MediaItem item) override;
    QCoro::Task<void> rate(MediaItem item, double rating) override;
    QCoro::Task<void> setFavorite(MediaItem item, bool favorite) override;
    QCoro::Task<void> removeFromContinueWatching(MediaItem item) override;
    // -- playback+search: public members beyond the contract go here.
    // The item's playback data: a fresh (300 s) cached copy with stream
    // detail, else the server with the stored copy of any age as fall-back.
    QCoro::Task<PlexVideoPlaybackData> getVideoPlaybackData(QString itemId, int mediaIndex = 0,
                                                            std::optional<QString> preferredVersionSignature = {},
                                                            std::optional<QString> selectedMediaSourceId = {});
    // The playback data of a metadata entry on the current endpoint (none: no entry).
    PlexVideoPlaybackData parseVideoPlaybackDataFromJson(const std::optional<Json> &metadata, int mediaIndex,
                                                         std::optional<QString> preferredVersionSignature,
                                                         std::optional<QString> selectedMediaSourceId) const;
    // The direct-play URL of a sidecar subtitle, none for an embedded one.
    std::optional<QString> buildExternalSubtitleUrl(const MediaSubtitleTrack &track) const;
    // Tells the server which subtitle of the part to burn in, when `track`
    // must be burned; StateError without a part id or when the server refuses.
    QCoro::Task<void> selectSubtitleStreamForBurn(std::optional<qint64> partId,
                                                  std::optional<MediaSubtitleTrack> track);
    // True only for 200; raises from 400 on (after logging). No ids: true, nothing sent.
    QCoro::Task<bool> selectStreams(qint64 partId, std::optional<int> audioStreamID = std::nullopt,
                                    std::optional<int> subtitleStreamID = std::nullopt);
    // The on-line subtitles the server offers; empty on any failure.
    QCoro::Task<QList<PlexSubtitleSearchResult>> searchSubtitles(QString itemId, std::optional<QString> language,
                                                                 std::optional<QString> title);
    struct SubtitleDownload
    {
        QString itemId;
        std::optional<QString> codec;
        bool forced = false;
        bool hearingImpaired = false;
        QString key;
        std::optional<QString> language;
        std::optional<QString> providerTitle;
    };
    QCoro::Task<bool> downloadSubtitle(SubtitleDownload download);
    // The start path of a video (HLS) or music transcode after the server's
    // decision; never fails: any error gives {failed, none}.
    QCoro::Task<TranscodeStartPathResult> buildTranscodeStartPath(VideoTranscodeRequest request);
    QCoro::Task<TranscodeStartPathResult> buildMusicTranscodeStartPath(MusicTranscodeRequest request);
    // Keeps a transcode session alive; failures are only logged.
    QCoro::Task<void> pingTranscodeSession(QString transcodeSessionId);
    struct TimelineUpdate
    {
        QString ratingKey;
        std::optional<qint64> durationMs;
        std::optional<QString> sessionIdentifier;
        QString state; // "playing", "paused", "stopped"
        qint64 timeMs = 0;
        PlaybackReportMetadata report;
    };
    // The timeline report; a playing or paused one that the server answers
    // with a termination code raises PlaybackSessionTerminatedException.
    QCoro::Task<void> updateProgress(TimelineUpdate update);
    QCoro::Task<void> markAsWatched(QString ratingKey);
    QCoro::Task<void> markAsUnwatched(QString ratingKey);
    QCoro::Task<void> removeFromOnDeck(QString ratingKey);
    // "LibraryVideoPlayedThreshold" of the server preferences, else 90.
    int watchedThresholdPercent() const;
    // The part's preview index file, at most 200 MiB; none when missing,
    // empty, larger or failed.
    QCoro::Task<std::optional<QByteArray>> downloadBifFile(qint64 partId);

    // ---- live TV, playlists, collections, play queues, editing, administration (live TV+lists+edits)
    QCoro::Task<QList<LiveTvDvr>> fetchDvrs();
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
    QCoro::Task<bool> deleteMediaItem(MediaItem item) override;
    QCoro::Task<void> refreshLibraryMetadata(QString libraryId) override;
    // The server's machine identifier read from "/"; none on any failure.
    QCoro::Task<std::optional<QString>> getMachineIdentifier();
    // "server://<machine id>/com.plexapp.plugins.library/library/metadata/<ids>";
    // fails with "Could not get server machine identifier".
    QCoro::Task<QString> buildMetadataUri(QString ids);
    struct PlayQueueOptions
    {
        std::optional<QString> uri;
        std::optional<QString> playlistID;
        std::optional<QString> key;
        int shuffle = 0;
        int continuous = 0;
        std::optional<QString> librarySectionID;
        std::optional<QString> librarySectionTitle;
    };
    QCoro::Task<std::optional<PlayQueueResponse>> createPlayQueue(QString type, PlayQueueOptions options);
    // -- live TV+lists+edits: public members beyond the contract go here.
    // Playlists and collections addressed by a "server://" item address.
    QCoro::Task<std::optional<MediaPlaylist>> createPlaylistFromUri(QString title,
                                                                    QString type = QStringLiteral("video"),
                                                                    std::optional<QString> uri = std::nullopt);
    QCoro::Task<bool> addItemsToPlaylistByUri(QString playlistId, QString uri);
    QCoro::Task<std::optional<QString>> createCollectionFromUri(QString librarySectionId, QString title,
                                                                std::optional<int> type, QString uri);
    QCoro::Task<bool> addItemsToCollectionByUri(QString collectionId, QString uri);
    QCoro::Task<bool> deleteCollectionById(QString librarySectionId, QString collectionId);
    // Play queues; none on any failure (logged).
    QCoro::Task<std::optional<PlayQueueResponse>>
    createShowPlayQueue(QString librarySectionId, QString librarySectionTitle, QString showRatingKey, int shuffle,
                        std::optional<QString> startingEpisodeKey = std::nullopt);
    QCoro::Task<std::optional<PlayQueueResponse>>
    getPlayQueue(qint64 playQueueId, std::optional<qint64> center = std::nullopt, int window = 50,
                 std::optional<QString> librarySectionID = std::nullopt,
                 std::optional<QString> librarySectionTitle = std::nullopt);
    // Metadata editing and matching; a write that the server answered 200
    // drops the item's cached rows.
    QCoro::Task<bool> updateMetadata(PlexMetadataEdit edit);
    QCoro::Task<QMap<QString, QString>> getMetadataPrefs(QString itemId);
    QCoro::Task<bool> updateMetadataPrefs(QString itemId, QList<std::pair<QString, QString>> prefs);
    QCoro::Task<QList<Json>> getAvailableArtwork(QString itemId, QString kind);
    QCoro::Task<bool> uploadArtwork(QString itemId, QString kind, QByteArray bytes);
    QCoro::Task<bool> setArtworkFromUrl(QString itemId, QString kind, QString url);
    QCoro::Task<QList<PlexMatchResult>> findMatches(QString itemId, QString title, QString year);
    QCoro::Task<bool> applyMatch(QString itemId, QString guid, QString name, std::optional<QString> year);
    QCoro::Task<bool> unmatchItem(QString itemId);
    // Library administration and the server's background activities.
    QCoro::Task<void> scanLibrary(QString librarySectionId);
    QCoro::Task<void> analyzeLibrary(QString librarySectionId);
    QCoro::Task<void> emptyLibraryTrash(QString librarySectionId);
    QCoro::Task<QMap<QString, Json>> getLibrarySectionPrefs(QString librarySectionId);
    // Raises only its own cancellation; any other failure gives an empty list.
    QCoro::Task<QList<PlexActivity>> getActivities(QPointer<AbortController> abort = nullptr);
    QCoro::Task<void> cancelActivity(QString uuid);

    // ---- the request plumbing, for every method group and the live TV object

    // GET through the failover client (failover unless the options forbid
    // it), then "HTTP <status>" MediaServerHttpException from status 400 on.
    QCoro::Task<MediaServerResponse> getWithFailover(QString path, PlexGetOptions options = {});
    // A key from the server's answer (a folder, a filter, lyrics) as the path
    // to request: it must stay on the server's origin (urlOnServer), else
    // ArgumentError "Plex key leaves the server".
    const QString &serverKey(const QString &key) const;
    // Runs the request and parses its answer; any failure is logged at error
    // level with `errorMessage` and gives an empty list.
    template <typename T>
    QCoro::Task<QList<T>> wrapListApiCall(std::function<QCoro::Task<MediaServerResponse>()> request,
                                          std::function<QList<T>(const MediaServerResponse &)> parse,
                                          QString errorMessage);
    // Runs the request: "HTTP <status>" from 400 on, true only for 200; any
    // failure is logged at error level with `errorMessage` and raised again.
    QCoro::Task<bool> wrapBoolApiCall(std::function<QCoro::Task<MediaServerResponse>()> request, QString errorMessage);

    // The answer's `MediaContainer` object; none without one; TypeError when
    // it is not an object.
    static std::optional<JsonValue> mediaContainer(const MediaServerResponse &response);
    static QueryParameters paginationParams(int start, int size);
    // The "X-Plex-Container-Total-Size" header as an integer, none when absent.
    static std::optional<qint64> responseHeaderInt(const MediaServerResponse &response);
    // The header, else the container's `totalSize`, else start + received
    // (+ 1 when a page of size > 0 came back full).
    static int responseTotalSize(const MediaServerResponse &response, qsizetype received, int size, int start);
    // One page of `path` (the paging parameters win over equal keys).
    QCoro::Task<PlexContentPage> fetchPaginatedList(QString path, QPointer<AbortController> abort, int size, int start,
                                                    std::optional<int> librarySectionID = std::nullopt,
                                                    std::optional<QString> librarySectionTitle = std::nullopt,
                                                    QueryParameters queryParameters = {});
    PlexContentPage extractLibraryContentResult(const MediaServerResponse &response,
                                                std::optional<int> librarySectionID, int size, int start,
                                                std::optional<QString> librarySectionTitle = std::nullopt) const;
    // The `Metadata` entries stamped with this server and the library section
    // (an entry's own section first, then the answer's, then the given one).
    QList<PlexMetadataDto>
    extractMetadataListWithLibrary(const MediaServerResponse &response,
                                   std::optional<int> librarySectionID = std::nullopt,
                                   std::optional<QString> librarySectionTitle = std::nullopt) const;
    template <JsonTree V>
    PlexMetadataDto createTaggedMetadataWithLibrary(const V &entry, std::optional<int> librarySectionID,
                                                    std::optional<QString> librarySectionTitle) const;
    template <JsonTree V>
    PlexMetadataDto createTaggedMetadata(const V &entry) const;
    PlexMetadataDto tagMetadataWithLibrary(PlexMetadataDto item, std::optional<int> librarySectionID,
                                           std::optional<QString> librarySectionTitle) const;
    PlexMetadataDto tagMetadata(PlexMetadataDto item) const;
    // The item's own section wins over the given one.
    static PlexMetadataDto plexMetadataWithLibrarySection(PlexMetadataDto item, std::optional<int> librarySectionID,
                                                          std::optional<QString> librarySectionTitle);
    static std::optional<int> librarySectionIdFromString(const std::optional<QString> &text);
    // The `Directory` entries through `parse`; empty without any.
    template <typename T>
    static QList<T> extractDirectoryList(const MediaServerResponse &response,
                                         const std::function<T(const JsonValue &)> &parse);
    // The first present key of the container decides: a list as it is, any
    // other value as a list of one; entries that are no objects are skipped.
    template <typename T>
    static QList<T> extractContainerList(const MediaServerResponse &response, const QList<std::string_view> &keys,
                                         const std::function<T(const JsonValue &)> &reader);
    static std::optional<JsonValue> firstMetadataJson(const MediaServerResponse &response);
    QList<PlexMetadataDto> parseMetadataListFromCachedResponse(const Json &cached) const;
    std::optional<PlexMetadataDto> parseMetadataWithImagesFromCachedResponse(const Json &cached) const;
    // Every page of `path` (200 a page) as one answer holding all entries.
    QCoro::Task<MediaServerResponse> getAllPagesResponse(QString path, QueryParameters queryParameters = {});
    // Every item of a walk of pages of 200.
    QCoro::Task<QList<PlexMetadataDto>> fetchAllPages(PlexPageFetcher fetchPage);
    PlexRequestContext captureCacheFirstRequestContext() const;
    // The raw item of "/library/metadata/<id>": the cached row first, else the server.
    QCoro::Task<std::optional<Json>> fetchRawMetadataJsonCacheFirst(QString itemId,
                                                                    std::optional<PlexRequestContext> context = {});
    // The same read network first, the cached row on failure.
    QCoro::Task<std::optional<Json>> refetchRawMetadataJson(QString itemId, PlexRequestContext context);
    // Only a time-out or connection error may be answered from the cache.
    static bool shouldFallbackPlexItemLookup(const std::exception_ptr &error);
    // The Plex item mapper.
    static MediaItem mapItem(const PlexMetadataDto &record);

    FailoverHttpClient &http() { return *m_http; }
    const FailoverHttpClient &http() const { return *m_http; }
    // The current header set as a map (token included).
    QMap<QString, QString> headerMap() const;
    const PlexClientEnvironment &environment() const { return m_environment; }
    PlexApiCache &plexCache() const { return *m_cache; }
    // The texts of the active locale.
    const i18n::Translations &texts() const;

protected:
    ApiCache &responseCache() const override { return *m_cache; }
    QString responseCacheScope() const override { return m_scopedServerId; }

private:
    PlexClient(PlexConfig config, PlexClientOptions options, PlexClientEnvironment environment);

    // ---- core
    QCoro::Task<bool> validateFailoverCandidate(QString endpoint, QPointer<AbortController> abort);
    QCoro::Task<void> handleEndpointSwitch(QString endpoint, bool persist);
    QCoro::Task<void> initMediaProviders();
    QCoro::Task<PlexMediaProviderState> fetchMediaProviders(std::optional<QMap<QString, QString>> headers = {});
    void commitMediaProviders(PlexMediaProviderState state);
    QCoro::Task<bool> probeTranscoderCapability();
    std::shared_ptr<HttpStreamClient> makePlatformClient() const;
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

    // ---- playback+search: private helpers go here.
    QCoro::Task<PlaybackInitializationResult> initializePlayback(PlaybackInitializationOptions options);

    // ---- live TV+lists+edits: private helpers go here.
    // The items' rating keys joined by "," for an item address.
    static QString ratingKeysOf(const QList<MediaItem> &items);
    QList<MediaPlaylist> extractPlaylistList(const MediaServerResponse &response) const;
    LibraryPage<MediaItem> mediaPage(const PlexContentPage &page, int offset) const;
    PlayQueueResponse parsePlayQueueResponse(const MediaServerResponse &response,
                                             std::optional<qint64> fallbackSectionId,
                                             std::optional<QString> fallbackSectionTitle) const;
    QCoro::Task<bool> wrapEditCall(QString itemId, std::function<QCoro::Task<MediaServerResponse>()> request,
                                   QString errorMessage);
    QCoro::Task<void> deleteMetadataEditCache(QString itemId);
    static QMap<QString, Json> parseSettingsMap(const MediaServerResponse &response);
    friend class PlexLiveTv;
    friend class PlexLiveTvPlaybackSession;

    PlexClientEnvironment m_environment;
    PlexConfig m_config;
    std::shared_ptr<PlexApiCache> m_cache;
    QString m_serverId;
    QString m_scopedServerId;
    std::optional<QString> m_serverName;
    std::function<QCoro::Task<void>(QString)> m_onEndpointChanged;
    std::unique_ptr<FailoverHttpClient> m_http;
    std::optional<bool> m_transcoderVideoSupport;
    std::optional<SharedFuture<bool>> m_transcoderCapabilityProbe;
    PlexMediaProviderState m_providers;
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

// ---- template members of the plumbing

template <typename T>
QCoro::Task<QList<T>> PlexClient::wrapListApiCall(std::function<QCoro::Task<MediaServerResponse>()> request,
                                                  std::function<QList<T>(const MediaServerResponse &)> parse,
                                                  QString errorMessage)
{
    try {
        const MediaServerResponse response = co_await request();
        co_return parse(response);
    } catch (...) {
        appLogger(lcServers()).error(errorMessage, errorText(std::current_exception()));
    }
    co_return QList<T>{};
}

template <typename T>
QList<T> PlexClient::extractDirectoryList(const MediaServerResponse &response,
                                          const std::function<T(const JsonValue &)> &parse)
{
    QList<T> result;
    const std::optional<JsonValue> container = mediaContainer(response);
    if (!container)
        return result;
    const JsonValue directory = container->member("Directory");
    if (directory.isNull())
        return result;
    if (!directory.isList())
        throw TypeError(QStringLiteral("Plex Directory must be a list"));
    directory.forEachElement([&](const JsonValue &entry) {
        if (!entry.isObject())
            throw TypeError(QStringLiteral("Plex Directory entry must be an object"));
        result.append(parse(entry));
    });
    return result;
}

template <typename T>
QList<T> PlexClient::extractContainerList(const MediaServerResponse &response, const QList<std::string_view> &keys,
                                          const std::function<T(const JsonValue &)> &reader)
{
    QList<T> result;
    const std::optional<JsonValue> container = mediaContainer(response);
    if (!container)
        return result;
    for (const std::string_view key : keys) {
        const JsonValue value = container->member(key);
        if (value.isNull())
            continue;
        if (value.isList()) {
            value.forEachElement([&](const JsonValue &entry) {
                if (entry.isObject())
                    result.append(reader(entry));
            });
        } else if (value.isObject()) {
            result.append(reader(value));
        }
        return result;
    }
    return result;
}

} // namespace zorvan
