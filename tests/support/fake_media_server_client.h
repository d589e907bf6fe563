/*
 * Provides in-memory doubles for a media server client and its live TV side, so that code above
 * them can be tested without a server. In the client, an asynchronous member first goes through
 * enter(), which logs the call, lets a test hold it and raises a chosen failure. Only then is the
 * answer read from a public field, so a test can still change that field while the call is held.
 * Members without a field give an empty or negative result. The live TV double has its own
 * counters, failures and hold, and its calls do not reach the client's log.
 */
#pragma once

#include "app/media/media_server_client.h"
#include "app/utils/async/shared_future.h"

#include <QCoroTask>
#include <QHash>
#include <QStringList>

#include <chrono>
#include <exception>
#include <functional>

namespace zorvan::test {

// Answers are returned as copies (decltype(x)(x)): a coroutine's co_return of
// a member would move it out, and the next call would find it empty.

// A live TV side with no channels and no DVRs. Its favourites store counts
// its reads and writes, keeps every list written and fails when told to; a
// read waits for `holdFavoritesRead` when set.
class FakeLiveTvSupport : public LiveTvSupport
{
public:
    bool available = false;
    QList<LiveTvChannel> channels;
    QList<FavoriteChannel> favorites;
    QString favoriteSource = QStringLiteral("server://fake/");
    FavoriteChannelPersistenceMode persistenceMode = FavoriteChannelPersistenceMode::serverSlice;
    int favoritesReads = 0;
    // One entry per attempted write, oldest first. A write that fails is kept here too.
    QList<QList<FavoriteChannel>> favoritesWritten;
    // Null means success. Once set, it fails every read until the test clears it; the write
    // failure below works the same way.
    std::exception_ptr favoritesReadFailure;
    std::exception_ptr favoritesWriteFailure;
    std::optional<SharedFuture<void>> holdFavoritesRead;

    QCoro::Task<bool> isAvailable() override { co_return decltype(available)(available); }
    QCoro::Task<QList<LiveTvChannel>> fetchChannels(std::optional<QString>) override
    {
        co_return decltype(channels)(channels);
    }
    QCoro::Task<QList<LiveTvProgram>> fetchSchedule(QDateTime, QDateTime) override { co_return {}; }
    QCoro::Task<std::shared_ptr<LiveTvPlaybackSession>> startPlayback(QString, QString) override
    {
        // The session is null, so a test of a successful start has to override this member.
        co_return std::shared_ptr<LiveTvPlaybackSession>();
    }
    QCoro::Task<QList<FavoriteChannel>> fetchFavoriteChannels() override
    {
        // Counted before the hold, so a test can see that a read has begun while it is still
        // waiting.
        ++favoritesReads;
        // Awaits a copy of the future, so the test may reset `holdFavoritesRead` while a read is
        // suspended on it.
        if (holdFavoritesRead)
            co_await SharedFuture<void>(*holdFavoritesRead);
        // Looked at after the hold, so the failure can be set or cleared while the read waits.
        if (favoritesReadFailure)
            std::rethrow_exception(favoritesReadFailure);
        co_return decltype(favorites)(favorites);
    }
    QCoro::Task<void> setFavoriteChannels(QList<FavoriteChannel> channels) override
    {
        // Logged before the failure check, so failed attempts count, and before the list is moved
        // away below. `channels` is the parameter here and hides the member of that name.
        favoritesWritten.append(channels);
        if (favoritesWriteFailure)
            std::rethrow_exception(favoritesWriteFailure);
        // Reached on success only: after a failed write the next read still gives the old list.
        favorites = std::move(channels);
        co_return;
    }
    QCoro::Task<QString> buildFavoriteChannelSource(QString) override
    {
        co_return decltype(favoriteSource)(favoriteSource);
    }
    FavoriteChannelPersistenceMode favoritePersistenceMode() const override { return persistenceMode; }
    // Two fakes report the same key, "fake:", until a test gives them different `favoritesKey`
    // values; "a" gives "fake:a".
    QString favoriteStoreKey() const override { return QStringLiteral("fake:") + favoritesKey; }

    QString favoritesKey;
};

// A MediaServerClient whose answers tests set. Every asynchronous member
// records its name in `calls`, then awaits `beforeCall(name)` when set (to
// hold a call open on the test clock), then fails with `failures[name]` when
// set, else answers from the fields below (empty by default).
// Subclass it to answer one member differently.
// `Base` is MediaServerClient or an interface derived from it.
template <class Base = MediaServerClient>
class FakeMediaServerClientT : public Base, public MediaListSupport, public MediaPlaybackSupport
{
public:
    using StartedReport = MediaPlaybackSupport::StartedReport;
    using ProgressReport = MediaPlaybackSupport::ProgressReport;
    using StoppedReport = MediaPlaybackSupport::StoppedReport;

    // The initialisers of `name` and `scope` read `id`, which works because `id` is declared
    // before them; keep that order. With the defaults, `name` is "server-1" and `scope` is
    // "server-1/user".
    explicit FakeMediaServerClientT(QString serverId = QStringLiteral("server-1"),
                                    MediaBackend backend = MediaBackend::plex)
        : id(std::move(serverId)),
          backendValue(backend),
          name(id),
          scope(id + QStringLiteral("/user")),
          caps(ServerCapabilities::forBackend(backend))
    {}

    // Identity.
    QString id;
    // Changing this after construction changes backend() and marksWatchedOnStop(), but `caps`
    // stays as built for the first backend.
    MediaBackend backendValue;
    QString name;
    QString scope;
    ServerCapabilities caps;
    double threshold = 0.9;
    QMap<QString, QString> headers;
    // Not owned: nothing here deletes it, so the test must keep the cache alive while cache() is
    // in use.
    ApiCache *apiCache = nullptr;
    // liveTv() hands this out by reference, so it must not be used after the client is gone.
    FakeLiveTvSupport live;

    // Health and closing.
    HealthStatus health = HealthStatus::online;
    // A count and not a flag, so that a test can tell a second close from the first.
    int closeCount = 0;
    // The drain time of the latest close, empty until there has been one.
    std::optional<std::chrono::milliseconds> lastDrain;
    bool isClosed() const { return closeCount > 0; }

    // Answers.
    QList<MediaLibrary> libraries;
    // An id without an entry reads as an empty list, not as an error; the same goes for `children`
    // and `descendants`.
    QHash<QString, QList<MediaHub>> libraryHubs; // by library id
    QList<MediaHub> globalHubs;
    QList<MediaItem> continueWatching;
    QHash<QString, MediaItem> items; // fetchItem by id
    // Also serves album tracks by album id, playlist items by playlist id, a library's collections
    // by library id and a collection's items by collection id. All share one key space, so an id
    // used for two purposes gives the same list for both.
    QHash<QString, QList<MediaItem>> children; // fetchChildren/Page, fetchSeasonEpisodesPage by parent id
    // Also the source of fetchClientSideEpisodeQueue, by show id.
    QHash<QString, QList<MediaItem>> descendants; // fetchPlayableDescendants by item id
    QList<MediaItem> searchResults;
    QHash<QString, ExternalIds> externalIds;

    // Hooks.
    QStringList calls;
    QList<std::optional<MediaKind>> childrenParentKinds; // what each fetchChildren call was told
    // The key is the exact member name, such as "fetchItem". An entry is not used up by a call: it
    // fails each later one until removed.
    QHash<QString, std::exception_ptr> failures;
    // Gets the member's name, so one hook can hold some calls and let others pass. An exception
    // thrown by the hook fails the call as well.
    std::function<QCoro::Task<void>(QString)> beforeCall;

    MediaBackend backend() const override { return backendValue; }
    ServerCapabilities capabilities() const override { return caps; }
    QString serverName() const override { return name; }
    ServerId serverId() const override { return ServerId(id); }
    QString scopedServerId() const override { return scope; }
    double watchedThreshold() const override { return threshold; }
    QMap<QString, QString> streamHeaders() const override { return headers; }
    ApiCache *cache() const override { return apiCache; }
    LiveTvSupport &liveTv() override { return live; }
    // The client is its own playback and list support, so those calls share `calls`, `failures`
    // and `beforeCall` with the rest.
    MediaPlaybackSupport &playback() override { return *this; }
    MediaListSupport &lists() override { return *this; }
    // True for every backend but Plex. It follows `backendValue`, not `caps`.
    bool marksWatchedOnStop() const override { return backendValue != MediaBackend::plex; }

    QCoro::Task<HealthStatus> checkHealth() override
    {
        // A failure set for "checkHealth", or thrown by the hook, becomes an offline answer and
        // does not reach the caller. The `health` field is then ignored.
        try {
            co_await enter(QStringLiteral("checkHealth"));
        } catch (...) {
            co_return HealthStatus::offline;
        }
        co_return decltype(health)(health);
    }
    QCoro::Task<void> closeGracefully(std::chrono::milliseconds drain) override
    {
        // Recorded before enter(), so isClosed() is already true while the hook holds the close,
        // and stays true if the close fails.
        ++closeCount;
        lastDrain = drain;
        co_await enter(QStringLiteral("closeGracefully"));
    }

    QCoro::Task<QList<MediaLibrary>> fetchLibraries() override
    {
        co_await enter(QStringLiteral("fetchLibraries"));
        co_return decltype(libraries)(libraries);
    }
    QCoro::Task<QList<MediaHub>> fetchLibraryHubs(QString libraryId, MediaKind, QString, std::optional<int>, bool,
                                                  HubFetchDiagnostics *) override
    {
        co_await enter(QStringLiteral("fetchLibraryHubs"));
        // value() returns a copy, so the map keeps its entry without the decltype form used for
        // plain members.
        co_return libraryHubs.value(libraryId);
    }
    QCoro::Task<QList<MediaHub>> fetchGlobalHubs(HubFetchDiagnostics *) override
    {
        co_await enter(QStringLiteral("fetchGlobalHubs"));
        co_return decltype(globalHubs)(globalHubs);
    }
    QCoro::Task<QList<MediaHub>> fetchRelatedHubs(QString) override
    {
        co_await enter(QStringLiteral("fetchRelatedHubs"));
        co_return {};
    }
    QCoro::Task<QList<MediaItem>> fetchMoreHubItems(QString) override
    {
        co_await enter(QStringLiteral("fetchMoreHubItems"));
        co_return {};
    }
    QCoro::Task<LibraryPage<MediaItem>> fetchMoreHubItemsPage(QString, int, int offset, AbortController *) override
    {
        co_await enter(QStringLiteral("fetchMoreHubItemsPage"));
        // An empty page with a list size of 0 that still echoes the offset asked for: a request at
        // 40 gets 40 back.
        co_return LibraryPage<MediaItem>{{}, 0, offset};
    }
    QCoro::Task<QList<MediaItem>> fetchContinueWatching(std::optional<int>) override
    {
        co_await enter(QStringLiteral("fetchContinueWatching"));
        co_return decltype(continueWatching)(continueWatching);
    }
    QCoro::Task<LibraryPage<MediaItem>> fetchLibraryPagedContent(QString, MediaKind, LibraryQuery query,
                                                                 AbortController *) override
    {
        co_await enter(QStringLiteral("fetchLibraryPagedContent"));
        // The library looks empty whatever the query says; a test that needs items here has to
        // override the member.
        co_return LibraryPage<MediaItem>{{}, 0, query.offset};
    }
    QCoro::Task<LibraryFilterResult> fetchLibraryFiltersWithValues(QString, MediaKind) override
    {
        co_await enter(QStringLiteral("fetchLibraryFiltersWithValues"));
        co_return LibraryFilterResult{};
    }
    QCoro::Task<QList<MediaSort>> fetchSortOptions(QString, std::optional<QString>) override
    {
        co_await enter(QStringLiteral("fetchSortOptions"));
        co_return {};
    }
    QCoro::Task<QList<MediaItem>> fetchLibraryFolders(QString, PartialItemsCallback) override
    {
        co_await enter(QStringLiteral("fetchLibraryFolders"));
        co_return {};
    }
    QCoro::Task<QList<MediaItem>> fetchFolderChildren(MediaItem, PartialItemsCallback) override
    {
        co_await enter(QStringLiteral("fetchFolderChildren"));
        co_return {};
    }
    QCoro::Task<QList<MediaItem>> fetchChildren(QString itemId,
                                                std::optional<MediaKind> parentKind = std::nullopt) override
    {
        // Stored before enter(), so held and failed calls are included and the entries line up one
        // to one with the "fetchChildren" names in `calls`.
        childrenParentKinds.append(parentKind);
        co_await enter(QStringLiteral("fetchChildren"));
        co_return children.value(itemId);
    }
    QCoro::Task<LibraryPage<MediaItem>> fetchChildrenPage(QString parentId, int count, int offset) override
    {
        co_await enter(QStringLiteral("fetchChildrenPage"));
        co_return page(children.value(parentId), count, offset);
    }
    QCoro::Task<LibraryPage<MediaItem>> fetchSeasonEpisodesPage(QString, QString seasonId, int count,
                                                                int offset) override
    {
        co_await enter(QStringLiteral("fetchSeasonEpisodesPage"));
        // Only the season id selects the episodes; the first argument is ignored. The entry is the
        // one fetchChildren gives for the same id.
        co_return page(children.value(seasonId), count, offset);
    }
    QCoro::Task<std::optional<MediaItem>> fetchItem(QString itemId) override
    {
        co_await enter(QStringLiteral("fetchItem"));
        // Uses constFind() and not value(), so that an unknown id gives nullopt instead of a
        // default-built item.
        if (const auto it = items.constFind(itemId); it != items.constEnd())
            co_return MediaItem(*it);
        co_return std::nullopt;
    }
    QCoro::Task<ItemWithOnDeck> fetchItemWithOnDeck(QString itemId, std::function<void(const MediaItem &)>) override
    {
        co_await enter(QStringLiteral("fetchItemWithOnDeck"));
        ItemWithOnDeck result;
        // An unknown id leaves the result as default-built and raises no error. Nothing but `item`
        // is ever filled in, and the callback is not called.
        if (const auto it = items.constFind(itemId); it != items.constEnd())
            result.item = *it;
        co_return decltype(result)(result);
    }
    QCoro::Task<QList<MediaItem>> fetchPlayableDescendants(QString itemId, AbortController *) override
    {
        co_await enter(QStringLiteral("fetchPlayableDescendants"));
        co_return descendants.value(itemId);
    }
    QCoro::Task<LibraryPage<MediaItem>> fetchPlayableDescendantsPage(QString itemId, int count, int offset) override
    {
        co_await enter(QStringLiteral("fetchPlayableDescendantsPage"));
        co_return page(descendants.value(itemId), count, offset);
    }
    QCoro::Task<std::optional<QList<MediaItem>>> fetchClientSideEpisodeQueue(QString showId, AbortController *) override
    {
        co_await enter(QStringLiteral("fetchClientSideEpisodeQueue"));
        // The optional always holds a list: an unknown show gives an empty queue, not nullopt.
        co_return descendants.value(showId);
    }
    QCoro::Task<QList<MediaItem>> fetchExtras(QString) override
    {
        co_await enter(QStringLiteral("fetchExtras"));
        co_return {};
    }
    QCoro::Task<LibraryPage<MediaItem>> fetchPersonMediaPage(QString, AbortController *, int, int offset) override
    {
        co_await enter(QStringLiteral("fetchPersonMediaPage"));
        co_return LibraryPage<MediaItem>{{}, 0, offset};
    }
    QCoro::Task<QList<MediaItem>> searchItems(QString, AbortController *, QSet<QString>, std::optional<int>) override
    {
        co_await enter(QStringLiteral("searchItems"));
        // All arguments are ignored, the limit too, so the whole list comes back in the order the
        // test set.
        co_return decltype(searchResults)(searchResults);
    }
    QCoro::Task<QList<MediaItem>> findByExternalIds(ExternalIds, MediaKind, std::optional<QString>,
                                                    std::optional<ExternalSeasonRef>, QStringList,
                                                    std::optional<int>) override
    {
        co_await enter(QStringLiteral("findByExternalIds"));
        // Not linked to `externalIds`: the lookup finds nothing even for ids that a test has
        // stored there.
        co_return {};
    }
    QCoro::Task<ExternalIds> fetchExternalIds(QString itemId) override
    {
        co_await enter(QStringLiteral("fetchExternalIds"));
        co_return externalIds.value(itemId);
    }
    QCoro::Task<void> refreshLibraryMetadata(QString) override
    {
        co_await enter(QStringLiteral("refreshLibraryMetadata"));
    }
    QString thumbnailUrl(const QString &path, std::optional<int>, std::optional<int>, bool) const override
    {
        return path.isEmpty() ? QString() : QStringLiteral("http://127.0.0.1") + path;
    }

    QCoro::Task<QList<MediaItem>> fetchAlbumTracks(QString albumId) override
    {
        co_await enter(QStringLiteral("fetchAlbumTracks"));
        // Reads the same entry as fetchChildren but adds nothing to `childrenParentKinds`.
        co_return children.value(albumId);
    }
    QCoro::Task<QList<MediaItem>> fetchArtistAlbums(MediaItem) override
    {
        co_await enter(QStringLiteral("fetchArtistAlbums"));
        co_return {};
    }
    QCoro::Task<QList<ArtistDiscographyGroup>> fetchArtistDiscography(MediaItem) override
    {
        co_await enter(QStringLiteral("fetchArtistDiscography"));
        co_return {};
    }
    QCoro::Task<QList<MediaItem>> fetchInstantMix(QString) override
    {
        co_await enter(QStringLiteral("fetchInstantMix"));
        co_return {};
    }
    QCoro::Task<std::optional<Lyrics>> fetchLyrics(MediaItem) override
    {
        co_await enter(QStringLiteral("fetchLyrics"));
        co_return std::nullopt;
    }

    QCoro::Task<PlaybackInitializationResult> getPlaybackInitialization(PlaybackInitializationOptions) override
    {
        co_await enter(QStringLiteral("getPlaybackInitialization"));
        co_return PlaybackInitializationResult{};
    }
    QCoro::Task<PlaybackExtras> fetchPlaybackExtras(QString, std::optional<QString>, std::optional<QString>, bool,
                                                    bool) override
    {
        co_await enter(QStringLiteral("fetchPlaybackExtras"));
        co_return PlaybackExtras{};
    }
    QCoro::Task<std::optional<PlaybackExtras>> fetchPlaybackExtrasFromCacheOnly(QString, std::optional<QString>, bool,
                                                                                std::optional<QString>) override
    {
        co_await enter(QStringLiteral("fetchPlaybackExtrasFromCacheOnly"));
        // Always a cache miss, where fetchPlaybackExtras gives default-built extras.
        co_return std::nullopt;
    }
    QCoro::Task<std::shared_ptr<ScrubPreviewSource>> createScrubPreviewSource(MediaItem, MediaSourceInfo) override
    {
        co_await enter(QStringLiteral("createScrubPreviewSource"));
        // A null source, so callers see an item without scrub previews.
        co_return std::shared_ptr<ScrubPreviewSource>();
    }
    QCoro::Task<std::optional<QString>> resolveExternalPlaybackUrl(MediaItem, int, std::optional<QString>) override
    {
        co_await enter(QStringLiteral("resolveExternalPlaybackUrl"));
        co_return std::nullopt;
    }
    // The report itself is not kept, here or in the two members below; `calls` shows only that one
    // was made. A test that checks positions or ids has to override the member.
    QCoro::Task<void> reportPlaybackStarted(StartedReport) override
    {
        co_await enter(QStringLiteral("reportPlaybackStarted"));
    }
    QCoro::Task<void> reportPlaybackProgress(ProgressReport) override
    {
        co_await enter(QStringLiteral("reportPlaybackProgress"));
    }
    QCoro::Task<void> reportPlaybackStopped(StoppedReport) override
    {
        co_await enter(QStringLiteral("reportPlaybackStopped"));
    }
    QCoro::Task<std::optional<MediaFileInfo>> getFileInfo(MediaItem) override
    {
        co_await enter(QStringLiteral("getFileInfo"));
        co_return std::nullopt;
    }

    QCoro::Task<DownloadResolution> resolveDownload(MediaItem, int, std::optional<QString>) override
    {
        co_await enter(QStringLiteral("resolveDownload"));
        co_return DownloadResolution{};
    }
    QCoro::Task<QList<DownloadArtworkSpec>> resolveDownloadArtwork(MediaItem) override
    {
        co_await enter(QStringLiteral("resolveDownloadArtwork"));
        co_return {};
    }

    // This and the next four members change no answer field: after markWatched(), fetchItem()
    // still gives the item as the test set it.
    QCoro::Task<void> markWatched(MediaItem) override { co_await enter(QStringLiteral("markWatched")); }
    QCoro::Task<void> markUnwatched(MediaItem) override { co_await enter(QStringLiteral("markUnwatched")); }
    QCoro::Task<void> rate(MediaItem, double) override { co_await enter(QStringLiteral("rate")); }
    QCoro::Task<void> setFavorite(MediaItem, bool) override { co_await enter(QStringLiteral("setFavorite")); }
    QCoro::Task<void> removeFromContinueWatching(MediaItem) override
    {
        co_await enter(QStringLiteral("removeFromContinueWatching"));
    }

    QCoro::Task<LibraryPage<MediaPlaylist>> fetchPlaylistsPage(AbortController *, QString, int, int offset,
                                                               std::optional<bool>) override
    {
        co_await enter(QStringLiteral("fetchPlaylistsPage"));
        co_return LibraryPage<MediaPlaylist>{{}, 0, offset};
    }
    QCoro::Task<LibraryPage<MediaItem>> fetchPlaylistPage(QString playlistId, int count, int offset,
                                                          AbortController *) override
    {
        co_await enter(QStringLiteral("fetchPlaylistPage"));
        // An unknown playlist gives an empty page, not an error.
        co_return page(children.value(playlistId), count, offset);
    }
    QCoro::Task<std::optional<MediaPlaylist>> createPlaylist(QList<MediaItem>, QString) override
    {
        co_await enter(QStringLiteral("createPlaylist"));
        // Playlist and collection edits report that nothing was done: nullopt from the two that
        // create, false from the others. A test of the success path overrides the member
        // concerned.
        co_return std::nullopt;
    }
    QCoro::Task<bool> addToPlaylist(QList<MediaItem>, QString) override
    {
        co_await enter(QStringLiteral("addToPlaylist"));
        co_return false;
    }
    QCoro::Task<bool> removeFromPlaylist(MediaItem, QString) override
    {
        co_await enter(QStringLiteral("removeFromPlaylist"));
        co_return false;
    }
    QCoro::Task<bool> movePlaylistItem(std::optional<MediaItem>, MediaItem, int, QString) override
    {
        co_await enter(QStringLiteral("movePlaylistItem"));
        co_return false;
    }
    QCoro::Task<bool> deletePlaylist(MediaPlaylist) override
    {
        co_await enter(QStringLiteral("deletePlaylist"));
        co_return false;
    }
    QCoro::Task<LibraryPage<MediaItem>> fetchCollectionsPage(QString libraryId, AbortController *, int count,
                                                             int offset) override
    {
        co_await enter(QStringLiteral("fetchCollectionsPage"));
        // Collections are looked up under the library id, so the entry must hold the collections
        // themselves and not the library's items.
        co_return page(children.value(libraryId), count, offset);
    }
    QCoro::Task<LibraryPage<MediaItem>> fetchCollectionPage(QString collectionId, QString, QString, int count,
                                                            int offset, AbortController *) override
    {
        co_await enter(QStringLiteral("fetchCollectionPage"));
        co_return page(children.value(collectionId), count, offset);
    }
    QCoro::Task<std::optional<QString>> createCollection(MediaKind, QList<MediaItem>, QString, QString) override
    {
        co_await enter(QStringLiteral("createCollection"));
        co_return std::nullopt;
    }
    QCoro::Task<bool> addToCollection(QString, QList<MediaItem>) override
    {
        co_await enter(QStringLiteral("addToCollection"));
        co_return false;
    }
    QCoro::Task<bool> removeFromCollection(QString, MediaItem) override
    {
        co_await enter(QStringLiteral("removeFromCollection"));
        co_return false;
    }
    QCoro::Task<bool> deleteCollection(MediaItem) override
    {
        co_await enter(QStringLiteral("deleteCollection"));
        co_return false;
    }
    QCoro::Task<bool> deleteMediaItem(MediaItem) override
    {
        co_await enter(QStringLiteral("deleteMediaItem"));
        co_return false;
    }

protected:
    // Records the call, waits on the hook and raises the configured failure.
    QCoro::Task<void> enter(QString method)
    {
        // QCoro::Task starts running when it is called, so the name is logged at the call itself,
        // even if the caller awaits the result later.
        calls << method;
        if (beforeCall)
            co_await beforeCall(method);
        // Looked up after the hook, so a test can choose the outcome while the call is held. A
        // name without an entry yields a null exception_ptr, which means success.
        if (const auto failure = failures.value(method))
            std::rethrow_exception(failure);
    }

    // Cuts one page from a full list and reports the size of the whole list with it, so a caller
    // can tell that more is to come. With 5 items, count 2 and offset 4, it gives 1 item, size 5
    // and offset 4; an offset of 5 gives no items but still size 5.
    static LibraryPage<MediaItem> page(const QList<MediaItem> &all, int count, int offset)
    {
        return LibraryPage<MediaItem>{all.mid(offset, count), int(all.size()), offset};
    }
};

using FakeMediaServerClient = FakeMediaServerClientT<>;

} // namespace zorvan::test
