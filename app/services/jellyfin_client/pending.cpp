// The operations of JellyfinClient whose part is not built yet. Each fails with
// a MediaServerException naming the operation, so a caller sees a clear error
// instead of an empty answer. A part that lands removes its operations here.
#include "app/services/jellyfin_client.h"

#include "app/exceptions/media_server_exceptions.h"

namespace zorvan {

namespace {

QCoro::Task<void> failUnsupported(const char *operation)
{
    throw MediaServerException(QStringLiteral("JellyfinClient.%1 is not supported yet").arg(QLatin1String(operation)));
    co_return;
}

// Awaits the failure above; the tail is never reached.
template <typename T>
QCoro::Task<T> unsupported(const char *operation)
{
    co_await failUnsupported(operation);
    std::terminate();
}

template <>
QCoro::Task<void> unsupported<void>(const char *operation)
{
    co_await failUnsupported(operation);
}

// The live TV side until its part lands: no live TV, every request refused.
class UnsupportedLiveTv : public LiveTvSupport
{
public:
    QCoro::Task<bool> isAvailable() override { co_return false; }
    QCoro::Task<QList<LiveTvChannel>> fetchChannels(std::optional<QString>) override
    {
        return unsupported<QList<LiveTvChannel>>("liveTv.fetchChannels");
    }
    QCoro::Task<QList<LiveTvProgram>> fetchSchedule(QDateTime, QDateTime) override
    {
        return unsupported<QList<LiveTvProgram>>("liveTv.fetchSchedule");
    }
    QCoro::Task<std::shared_ptr<LiveTvPlaybackSession>> startPlayback(QString, QString) override
    {
        return unsupported<std::shared_ptr<LiveTvPlaybackSession>>("liveTv.startPlayback");
    }
    QCoro::Task<QList<FavoriteChannel>> fetchFavoriteChannels() override
    {
        return unsupported<QList<FavoriteChannel>>("liveTv.fetchFavoriteChannels");
    }
    QCoro::Task<void> setFavoriteChannels(QList<FavoriteChannel>) override
    {
        return unsupported<void>("liveTv.setFavoriteChannels");
    }
    QCoro::Task<QString> buildFavoriteChannelSource(QString) override
    {
        return unsupported<QString>("liveTv.buildFavoriteChannelSource");
    }
    FavoriteChannelPersistenceMode favoritePersistenceMode() const override
    {
        return FavoriteChannelPersistenceMode::serverSlice;
    }
    QString favoriteStoreKey() const override { return {}; }
};

} // namespace

// ---- core and mappers: search, external ids and person media

QCoro::Task<LibraryPage<MediaItem>> JellyfinClient::fetchPersonMediaPage(QString, AbortController *, int, int)
{
    return unsupported<LibraryPage<MediaItem>>("fetchPersonMediaPage");
}

QCoro::Task<QList<MediaItem>> JellyfinClient::searchItems(QString, AbortController *, QSet<QString>, std::optional<int>)
{
    return unsupported<QList<MediaItem>>("searchItems");
}

QCoro::Task<QList<MediaItem>> JellyfinClient::findByExternalIds(ExternalIds, MediaKind, std::optional<QString>,
                                                                std::optional<ExternalSeasonRef>, QStringList,
                                                                std::optional<int>)
{
    return unsupported<QList<MediaItem>>("findByExternalIds");
}

QCoro::Task<ExternalIds> JellyfinClient::fetchExternalIds(QString)
{
    return unsupported<ExternalIds>("fetchExternalIds");
}

// ---- browse and cache

QCoro::Task<QList<MediaLibrary>> JellyfinClient::fetchLibraries()
{
    return unsupported<QList<MediaLibrary>>("fetchLibraries");
}

QCoro::Task<QList<MediaHub>> JellyfinClient::fetchLibraryHubs(QString, MediaKind, QString, std::optional<int>, bool,
                                                              HubFetchDiagnostics *)
{
    return unsupported<QList<MediaHub>>("fetchLibraryHubs");
}

QCoro::Task<QList<MediaHub>> JellyfinClient::fetchGlobalHubs(HubFetchDiagnostics *)
{
    return unsupported<QList<MediaHub>>("fetchGlobalHubs");
}

QCoro::Task<QList<MediaHub>> JellyfinClient::fetchRelatedHubs(QString)
{
    return unsupported<QList<MediaHub>>("fetchRelatedHubs");
}

QCoro::Task<QList<MediaItem>> JellyfinClient::fetchMoreHubItems(QString)
{
    return unsupported<QList<MediaItem>>("fetchMoreHubItems");
}

QCoro::Task<LibraryPage<MediaItem>> JellyfinClient::fetchMoreHubItemsPage(QString, int, int, AbortController *)
{
    return unsupported<LibraryPage<MediaItem>>("fetchMoreHubItemsPage");
}

QCoro::Task<QList<MediaItem>> JellyfinClient::fetchContinueWatching(std::optional<int>)
{
    return unsupported<QList<MediaItem>>("fetchContinueWatching");
}

QCoro::Task<LibraryPage<MediaItem>> JellyfinClient::fetchLibraryPagedContent(QString, MediaKind, LibraryQuery,
                                                                             AbortController *)
{
    return unsupported<LibraryPage<MediaItem>>("fetchLibraryPagedContent");
}

QCoro::Task<LibraryFilterResult> JellyfinClient::fetchLibraryFiltersWithValues(QString, MediaKind)
{
    return unsupported<LibraryFilterResult>("fetchLibraryFiltersWithValues");
}

QCoro::Task<QList<MediaSort>> JellyfinClient::fetchSortOptions(QString, std::optional<QString>)
{
    return unsupported<QList<MediaSort>>("fetchSortOptions");
}

QCoro::Task<QList<MediaItem>> JellyfinClient::fetchLibraryFolders(QString, PartialItemsCallback)
{
    return unsupported<QList<MediaItem>>("fetchLibraryFolders");
}

QCoro::Task<QList<MediaItem>> JellyfinClient::fetchFolderChildren(MediaItem, PartialItemsCallback)
{
    return unsupported<QList<MediaItem>>("fetchFolderChildren");
}

QCoro::Task<QList<MediaItem>> JellyfinClient::fetchChildren(QString)
{
    return unsupported<QList<MediaItem>>("fetchChildren");
}

QCoro::Task<LibraryPage<MediaItem>> JellyfinClient::fetchChildrenPage(QString, int, int)
{
    return unsupported<LibraryPage<MediaItem>>("fetchChildrenPage");
}

QCoro::Task<LibraryPage<MediaItem>> JellyfinClient::fetchSeasonEpisodesPage(QString, QString, int, int)
{
    return unsupported<LibraryPage<MediaItem>>("fetchSeasonEpisodesPage");
}

QCoro::Task<std::optional<MediaItem>> JellyfinClient::fetchItem(QString)
{
    return unsupported<std::optional<MediaItem>>("fetchItem");
}

QCoro::Task<ItemWithOnDeck> JellyfinClient::fetchItemWithOnDeck(QString, std::function<void(const MediaItem &)>)
{
    return unsupported<ItemWithOnDeck>("fetchItemWithOnDeck");
}

QCoro::Task<QList<MediaItem>> JellyfinClient::fetchExtras(QString)
{
    return unsupported<QList<MediaItem>>("fetchExtras");
}

QCoro::Task<void> JellyfinClient::refreshLibraryMetadata(QString)
{
    return unsupported<void>("refreshLibraryMetadata");
}

// ---- playback, live TV, downloads, watch state, music and edits

QCoro::Task<QList<MediaItem>> JellyfinClient::fetchAlbumTracks(QString)
{
    return unsupported<QList<MediaItem>>("fetchAlbumTracks");
}

QCoro::Task<QList<MediaItem>> JellyfinClient::fetchArtistAlbums(MediaItem)
{
    return unsupported<QList<MediaItem>>("fetchArtistAlbums");
}

QCoro::Task<QList<ArtistDiscographyGroup>> JellyfinClient::fetchArtistDiscography(MediaItem)
{
    return unsupported<QList<ArtistDiscographyGroup>>("fetchArtistDiscography");
}

QCoro::Task<QList<MediaItem>> JellyfinClient::fetchInstantMix(QString)
{
    return unsupported<QList<MediaItem>>("fetchInstantMix");
}

QCoro::Task<std::optional<Lyrics>> JellyfinClient::fetchLyrics(MediaItem)
{
    return unsupported<std::optional<Lyrics>>("fetchLyrics");
}

QCoro::Task<PlaybackInitializationResult> JellyfinClient::getPlaybackInitialization(PlaybackInitializationOptions)
{
    return unsupported<PlaybackInitializationResult>("getPlaybackInitialization");
}

QCoro::Task<PlaybackExtras> JellyfinClient::fetchPlaybackExtras(QString, std::optional<QString>, std::optional<QString>,
                                                                bool, bool)
{
    return unsupported<PlaybackExtras>("fetchPlaybackExtras");
}

QCoro::Task<std::optional<PlaybackExtras>>
JellyfinClient::fetchPlaybackExtrasFromCacheOnly(QString, std::optional<QString>, bool, std::optional<QString>)
{
    return unsupported<std::optional<PlaybackExtras>>("fetchPlaybackExtrasFromCacheOnly");
}

QCoro::Task<std::optional<ScrubPreviewSource>> JellyfinClient::createScrubPreviewSource(MediaItem, MediaSourceInfo)
{
    return unsupported<std::optional<ScrubPreviewSource>>("createScrubPreviewSource");
}

QCoro::Task<void> JellyfinClient::reportPlaybackStarted(StartedReport)
{
    return unsupported<void>("reportPlaybackStarted");
}

QCoro::Task<void> JellyfinClient::reportPlaybackProgress(ProgressReport)
{
    return unsupported<void>("reportPlaybackProgress");
}

QCoro::Task<void> JellyfinClient::reportPlaybackStopped(StoppedReport)
{
    return unsupported<void>("reportPlaybackStopped");
}

QCoro::Task<std::optional<MediaFileInfo>> JellyfinClient::getFileInfo(MediaItem)
{
    return unsupported<std::optional<MediaFileInfo>>("getFileInfo");
}

QCoro::Task<std::optional<QString>> JellyfinClient::resolveExternalPlaybackUrl(MediaItem, int, std::optional<QString>)
{
    return unsupported<std::optional<QString>>("resolveExternalPlaybackUrl");
}

QCoro::Task<DownloadResolution> JellyfinClient::resolveDownload(MediaItem, int, std::optional<QString>)
{
    return unsupported<DownloadResolution>("resolveDownload");
}

QCoro::Task<QList<DownloadArtworkSpec>> JellyfinClient::resolveDownloadArtwork(MediaItem)
{
    return unsupported<QList<DownloadArtworkSpec>>("resolveDownloadArtwork");
}

QString JellyfinClient::thumbnailUrl(const QString &path, std::optional<int>, std::optional<int>, bool) const
{
    // Until the artwork part lands: the path made absolute on this server, unscaled.
    if (path.isEmpty())
        return {};
    return _absolutizer().absolutize(path);
}

std::unique_ptr<LiveTvSupport> JellyfinClient::makeLiveTvSupport()
{
    return std::make_unique<UnsupportedLiveTv>();
}

QCoro::Task<void> JellyfinClient::markWatched(MediaItem)
{
    return unsupported<void>("markWatched");
}

QCoro::Task<void> JellyfinClient::markUnwatched(MediaItem)
{
    return unsupported<void>("markUnwatched");
}

QCoro::Task<void> JellyfinClient::rate(MediaItem, double)
{
    return unsupported<void>("rate");
}

QCoro::Task<void> JellyfinClient::setFavorite(MediaItem, bool)
{
    return unsupported<void>("setFavorite");
}

QCoro::Task<void> JellyfinClient::removeFromContinueWatching(MediaItem)
{
    return unsupported<void>("removeFromContinueWatching");
}

QCoro::Task<bool> JellyfinClient::deleteMediaItem(MediaItem)
{
    return unsupported<bool>("deleteMediaItem");
}

// ---- not assigned yet: playlists, collections, playable descendants, episode queue

QCoro::Task<QList<MediaItem>> JellyfinClient::fetchPlayableDescendants(QString, AbortController *)
{
    return unsupported<QList<MediaItem>>("fetchPlayableDescendants");
}

QCoro::Task<LibraryPage<MediaItem>> JellyfinClient::fetchPlayableDescendantsPage(QString, int, int)
{
    return unsupported<LibraryPage<MediaItem>>("fetchPlayableDescendantsPage");
}

QCoro::Task<std::optional<QList<MediaItem>>> JellyfinClient::fetchClientSideEpisodeQueue(QString, AbortController *)
{
    return unsupported<std::optional<QList<MediaItem>>>("fetchClientSideEpisodeQueue");
}

QCoro::Task<LibraryPage<MediaPlaylist>> JellyfinClient::fetchPlaylistsPage(AbortController *, QString, int, int,
                                                                           std::optional<bool>)
{
    return unsupported<LibraryPage<MediaPlaylist>>("fetchPlaylistsPage");
}

QCoro::Task<LibraryPage<MediaItem>> JellyfinClient::fetchPlaylistPage(QString, int, int, AbortController *)
{
    return unsupported<LibraryPage<MediaItem>>("fetchPlaylistPage");
}

QCoro::Task<std::optional<MediaPlaylist>> JellyfinClient::createPlaylist(QList<MediaItem>, QString)
{
    return unsupported<std::optional<MediaPlaylist>>("createPlaylist");
}

QCoro::Task<bool> JellyfinClient::addToPlaylist(QList<MediaItem>, QString)
{
    return unsupported<bool>("addToPlaylist");
}

QCoro::Task<bool> JellyfinClient::removeFromPlaylist(MediaItem, QString)
{
    return unsupported<bool>("removeFromPlaylist");
}

QCoro::Task<bool> JellyfinClient::movePlaylistItem(std::optional<MediaItem>, MediaItem, int, QString)
{
    return unsupported<bool>("movePlaylistItem");
}

QCoro::Task<bool> JellyfinClient::deletePlaylist(MediaPlaylist)
{
    return unsupported<bool>("deletePlaylist");
}

QCoro::Task<LibraryPage<MediaItem>> JellyfinClient::fetchCollectionsPage(QString, AbortController *, int, int)
{
    return unsupported<LibraryPage<MediaItem>>("fetchCollectionsPage");
}

QCoro::Task<LibraryPage<MediaItem>> JellyfinClient::fetchCollectionPage(QString, QString, QString, int, int,
                                                                        AbortController *)
{
    return unsupported<LibraryPage<MediaItem>>("fetchCollectionPage");
}

QCoro::Task<std::optional<QString>> JellyfinClient::createCollection(MediaKind, QList<MediaItem>, QString, QString)
{
    return unsupported<std::optional<QString>>("createCollection");
}

QCoro::Task<bool> JellyfinClient::addToCollection(QString, QList<MediaItem>)
{
    return unsupported<bool>("addToCollection");
}

QCoro::Task<bool> JellyfinClient::removeFromCollection(QString, MediaItem)
{
    return unsupported<bool>("removeFromCollection");
}

QCoro::Task<bool> JellyfinClient::deleteCollection(MediaItem)
{
    return unsupported<bool>("deleteCollection");
}

} // namespace zorvan
