// The PlexClient operations whose building is still under way. Each fails
// with a StateError naming itself, so a caller learns at once that the
// operation is missing instead of getting an empty answer. An operation moves
// out of this file into its own group's file when it is built.

#include "app/services/plex_client.h"

#include <type_traits>

namespace zorvan {

namespace {

[[noreturn]] void unsupported(const char *name)
{
    throw StateError(QStringLiteral("PlexClient.%1 is not supported yet").arg(QLatin1String(name)));
}

template <typename T>
QCoro::Task<T> notBuilt(const char *name)
{
    unsupported(name);
    if constexpr (std::is_void_v<T>) {
        co_return;
    } else {
        std::optional<T> none;
        co_return std::move(*none);
    }
}

} // namespace

// ---- core: browse

QCoro::Task<QList<MediaLibrary>> PlexClient::fetchLibraries()
{
    return notBuilt<QList<MediaLibrary>>("fetchLibraries");
}
QCoro::Task<QList<MediaHub>> PlexClient::fetchLibraryHubs(QString, MediaKind, QString, std::optional<int>, bool,
                                                          HubFetchDiagnostics *)
{
    return notBuilt<QList<MediaHub>>("fetchLibraryHubs");
}
QCoro::Task<QList<MediaHub>> PlexClient::fetchGlobalHubs(HubFetchDiagnostics *)
{
    return notBuilt<QList<MediaHub>>("fetchGlobalHubs");
}
QCoro::Task<QList<MediaHub>> PlexClient::fetchRelatedHubs(QString)
{
    return notBuilt<QList<MediaHub>>("fetchRelatedHubs");
}
QCoro::Task<QList<MediaItem>> PlexClient::fetchMoreHubItems(QString)
{
    return notBuilt<QList<MediaItem>>("fetchMoreHubItems");
}
QCoro::Task<QList<MediaItem>> PlexClient::fetchHubContent(QString)
{
    return notBuilt<QList<MediaItem>>("fetchHubContent");
}
QCoro::Task<LibraryPage<MediaItem>> PlexClient::fetchMoreHubItemsPage(QString, int, int, AbortController *)
{
    return notBuilt<LibraryPage<MediaItem>>("fetchMoreHubItemsPage");
}
QCoro::Task<QList<MediaItem>> PlexClient::fetchContinueWatching(std::optional<int>)
{
    return notBuilt<QList<MediaItem>>("fetchContinueWatching");
}
QCoro::Task<LibraryPage<MediaItem>> PlexClient::fetchLibraryPagedContent(QString, MediaKind, LibraryQuery,
                                                                         AbortController *)
{
    return notBuilt<LibraryPage<MediaItem>>("fetchLibraryPagedContent");
}
QCoro::Task<LibraryFilterResult> PlexClient::fetchLibraryFiltersWithValues(QString, MediaKind)
{
    return notBuilt<LibraryFilterResult>("fetchLibraryFiltersWithValues");
}
QCoro::Task<QList<MediaSort>> PlexClient::fetchSortOptions(QString, std::optional<QString>)
{
    return notBuilt<QList<MediaSort>>("fetchSortOptions");
}
QCoro::Task<QList<MediaItem>> PlexClient::fetchLibraryFolders(QString, PartialItemsCallback)
{
    return notBuilt<QList<MediaItem>>("fetchLibraryFolders");
}
QCoro::Task<QList<MediaItem>> PlexClient::fetchFolderChildren(MediaItem, PartialItemsCallback)
{
    return notBuilt<QList<MediaItem>>("fetchFolderChildren");
}
QCoro::Task<QList<MediaItem>> PlexClient::fetchChildren(QString)
{
    return notBuilt<QList<MediaItem>>("fetchChildren");
}
QCoro::Task<LibraryPage<MediaItem>> PlexClient::fetchChildrenPage(QString, int, int)
{
    return notBuilt<LibraryPage<MediaItem>>("fetchChildrenPage");
}
QCoro::Task<LibraryPage<MediaItem>> PlexClient::fetchSeasonEpisodesPage(QString, QString, int, int)
{
    return notBuilt<LibraryPage<MediaItem>>("fetchSeasonEpisodesPage");
}
QCoro::Task<std::optional<MediaItem>> PlexClient::fetchItem(QString)
{
    return notBuilt<std::optional<MediaItem>>("fetchItem");
}
QCoro::Task<ItemWithOnDeck> PlexClient::fetchItemWithOnDeck(QString, std::function<void(const MediaItem &)>)
{
    return notBuilt<ItemWithOnDeck>("fetchItemWithOnDeck");
}
QCoro::Task<QList<MediaItem>> PlexClient::fetchPlayableDescendants(QString, AbortController *)
{
    return notBuilt<QList<MediaItem>>("fetchPlayableDescendants");
}
QCoro::Task<LibraryPage<MediaItem>> PlexClient::fetchPlayableDescendantsPage(QString, int, int)
{
    return notBuilt<LibraryPage<MediaItem>>("fetchPlayableDescendantsPage");
}
QCoro::Task<std::optional<QList<MediaItem>>> PlexClient::fetchClientSideEpisodeQueue(QString, AbortController *)
{
    return notBuilt<std::optional<QList<MediaItem>>>("fetchClientSideEpisodeQueue");
}
QCoro::Task<QList<MediaItem>> PlexClient::fetchExtras(QString)
{
    return notBuilt<QList<MediaItem>>("fetchExtras");
}
QString PlexClient::thumbnailUrl(const QString &, std::optional<int>, std::optional<int>, bool) const
{
    unsupported("thumbnailUrl");
}
QCoro::Task<QList<MediaItem>> PlexClient::fetchAlbumTracks(QString)
{
    return notBuilt<QList<MediaItem>>("fetchAlbumTracks");
}
QCoro::Task<QList<MediaItem>> PlexClient::fetchArtistAlbums(MediaItem)
{
    return notBuilt<QList<MediaItem>>("fetchArtistAlbums");
}
QCoro::Task<QList<ArtistDiscographyGroup>> PlexClient::fetchArtistDiscography(MediaItem)
{
    return notBuilt<QList<ArtistDiscographyGroup>>("fetchArtistDiscography");
}
QCoro::Task<QList<MediaItem>> PlexClient::fetchInstantMix(QString)
{
    return notBuilt<QList<MediaItem>>("fetchInstantMix");
}
QCoro::Task<PlexClient::MetadataWithOnDeck> PlexClient::getMetadataWithImagesAndOnDeck(QString)
{
    return notBuilt<MetadataWithOnDeck>("getMetadataWithImagesAndOnDeck");
}
QCoro::Task<PlexClient::LibraryContent> PlexClient::fetchLibraryPage(QString, QPointer<AbortController>,
                                                                     QueryParameters, int, int)
{
    return notBuilt<LibraryContent>("fetchLibraryPage");
}
QCoro::Task<QString> PlexClient::buildFolderUri(QString)
{
    return notBuilt<QString>("buildFolderUri");
}
QCoro::Task<QList<MediaFilter>> PlexClient::getLibraryFilters(QString)
{
    return notBuilt<QList<MediaFilter>>("getLibraryFilters");
}
QCoro::Task<QList<MediaFilterValue>> PlexClient::getFilterValues(QString)
{
    return notBuilt<QList<MediaFilterValue>>("getFilterValues");
}
QCoro::Task<QList<LibraryFirstCharacter>> PlexClient::getFirstCharacters(QString, QueryParameters, std::optional<int>)
{
    return notBuilt<QList<LibraryFirstCharacter>>("getFirstCharacters");
}
QString PlexClient::getThumbnailUrl(const QString &) const
{
    unsupported("getThumbnailUrl");
}
QString PlexClient::externalImageUrl(const QString &, bool, std::optional<int>, std::optional<int>) const
{
    unsupported("externalImageUrl");
}

// ---- playback+search: playback, subtitles, progress, search, file info, downloads

double PlexClient::watchedThreshold() const
{
    return 0.9;
}
QMap<QString, QString> PlexClient::streamHeaders() const
{
    return headerMap();
}
bool PlexClient::marksWatchedOnStop() const
{
    return false;
}
QCoro::Task<LibraryPage<MediaItem>> PlexClient::fetchPersonMediaPage(QString, AbortController *, int, int)
{
    return notBuilt<LibraryPage<MediaItem>>("fetchPersonMediaPage");
}
QCoro::Task<QList<MediaItem>> PlexClient::searchItems(QString, AbortController *, QSet<QString>, std::optional<int>)
{
    return notBuilt<QList<MediaItem>>("searchItems");
}
QCoro::Task<QList<MediaItem>> PlexClient::findByExternalIds(ExternalIds, MediaKind, std::optional<QString>,
                                                            std::optional<ExternalSeasonRef>, QStringList,
                                                            std::optional<int>)
{
    return notBuilt<QList<MediaItem>>("findByExternalIds");
}
QCoro::Task<ExternalIds> PlexClient::fetchExternalIds(QString)
{
    return notBuilt<ExternalIds>("fetchExternalIds");
}
QCoro::Task<std::optional<Lyrics>> PlexClient::fetchLyrics(MediaItem)
{
    return notBuilt<std::optional<Lyrics>>("fetchLyrics");
}
QCoro::Task<PlaybackInitializationResult> PlexClient::getPlaybackInitialization(PlaybackInitializationOptions)
{
    return notBuilt<PlaybackInitializationResult>("getPlaybackInitialization");
}
QCoro::Task<PlaybackExtras> PlexClient::fetchPlaybackExtras(QString, std::optional<QString>, std::optional<QString>,
                                                            bool, bool)
{
    return notBuilt<PlaybackExtras>("fetchPlaybackExtras");
}
QCoro::Task<std::optional<PlaybackExtras>> PlexClient::fetchPlaybackExtrasFromCacheOnly(QString, std::optional<QString>,
                                                                                        bool, std::optional<QString>)
{
    return notBuilt<std::optional<PlaybackExtras>>("fetchPlaybackExtrasFromCacheOnly");
}
QCoro::Task<std::optional<ScrubPreviewSource>> PlexClient::createScrubPreviewSource(MediaItem, MediaSourceInfo)
{
    return notBuilt<std::optional<ScrubPreviewSource>>("createScrubPreviewSource");
}
QCoro::Task<std::optional<QString>> PlexClient::resolveExternalPlaybackUrl(MediaItem, int, std::optional<QString>)
{
    return notBuilt<std::optional<QString>>("resolveExternalPlaybackUrl");
}
QCoro::Task<void> PlexClient::reportPlaybackStarted(StartedReport)
{
    return notBuilt<void>("reportPlaybackStarted");
}
QCoro::Task<void> PlexClient::reportPlaybackProgress(ProgressReport)
{
    return notBuilt<void>("reportPlaybackProgress");
}
QCoro::Task<void> PlexClient::reportPlaybackStopped(StoppedReport)
{
    return notBuilt<void>("reportPlaybackStopped");
}
QCoro::Task<std::optional<MediaFileInfo>> PlexClient::getFileInfo(MediaItem)
{
    return notBuilt<std::optional<MediaFileInfo>>("getFileInfo");
}
QCoro::Task<DownloadResolution> PlexClient::resolveDownload(MediaItem, int, std::optional<QString>)
{
    return notBuilt<DownloadResolution>("resolveDownload");
}
QCoro::Task<QList<DownloadArtworkSpec>> PlexClient::resolveDownloadArtwork(MediaItem)
{
    return notBuilt<QList<DownloadArtworkSpec>>("resolveDownloadArtwork");
}
QCoro::Task<void> PlexClient::markWatched(MediaItem)
{
    return notBuilt<void>("markWatched");
}
QCoro::Task<void> PlexClient::markUnwatched(MediaItem)
{
    return notBuilt<void>("markUnwatched");
}
QCoro::Task<void> PlexClient::rate(MediaItem, double)
{
    return notBuilt<void>("rate");
}
QCoro::Task<void> PlexClient::setFavorite(MediaItem, bool)
{
    return notBuilt<void>("setFavorite");
}
QCoro::Task<void> PlexClient::removeFromContinueWatching(MediaItem)
{
    return notBuilt<void>("removeFromContinueWatching");
}

} // namespace zorvan
