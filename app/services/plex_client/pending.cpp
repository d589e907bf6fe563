// The PlexClient operations whose building is still under way. Each fails
// with a StateError naming itself, so a caller learns at once that the
// operation is missing instead of getting an empty answer. An operation moves
// out of this file into its own group's file when it is built.

#include "app/services/plex_client.h"
#include "app/services/plex_client/parts/live_tv.h"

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

QCoro::Task<LibraryPage<MediaItem>> PlexClient::fetchPersonMediaPage(QString, AbortController *, int, int)
{
    return notBuilt<LibraryPage<MediaItem>>("fetchPersonMediaPage");
}

// ---- live TV+lists+edits: live TV, playlists, collections, play queues, editing, administration

QCoro::Task<QList<LiveTvDvr>> PlexClient::fetchDvrs()
{
    return m_liveTv->fetchDvrs();
}
QCoro::Task<LibraryPage<MediaPlaylist>> PlexClient::fetchPlaylistsPage(AbortController *, QString, int, int,
                                                                       std::optional<bool>)
{
    return notBuilt<LibraryPage<MediaPlaylist>>("fetchPlaylistsPage");
}
QCoro::Task<LibraryPage<MediaItem>> PlexClient::fetchPlaylistPage(QString, int, int, AbortController *)
{
    return notBuilt<LibraryPage<MediaItem>>("fetchPlaylistPage");
}
QCoro::Task<std::optional<MediaPlaylist>> PlexClient::createPlaylist(QList<MediaItem>, QString)
{
    return notBuilt<std::optional<MediaPlaylist>>("createPlaylist");
}
QCoro::Task<bool> PlexClient::addToPlaylist(QList<MediaItem>, QString)
{
    return notBuilt<bool>("addToPlaylist");
}
QCoro::Task<bool> PlexClient::removeFromPlaylist(MediaItem, QString)
{
    return notBuilt<bool>("removeFromPlaylist");
}
QCoro::Task<bool> PlexClient::movePlaylistItem(std::optional<MediaItem>, MediaItem, int, QString)
{
    return notBuilt<bool>("movePlaylistItem");
}
QCoro::Task<bool> PlexClient::deletePlaylist(MediaPlaylist)
{
    return notBuilt<bool>("deletePlaylist");
}
QCoro::Task<LibraryPage<MediaItem>> PlexClient::fetchCollectionsPage(QString, AbortController *, int, int)
{
    return notBuilt<LibraryPage<MediaItem>>("fetchCollectionsPage");
}
QCoro::Task<LibraryPage<MediaItem>> PlexClient::fetchCollectionPage(QString, QString, QString, int, int,
                                                                    AbortController *)
{
    return notBuilt<LibraryPage<MediaItem>>("fetchCollectionPage");
}
QCoro::Task<std::optional<QString>> PlexClient::createCollection(MediaKind, QList<MediaItem>, QString, QString)
{
    return notBuilt<std::optional<QString>>("createCollection");
}
QCoro::Task<bool> PlexClient::addToCollection(QString, QList<MediaItem>)
{
    return notBuilt<bool>("addToCollection");
}
QCoro::Task<bool> PlexClient::removeFromCollection(QString, MediaItem)
{
    return notBuilt<bool>("removeFromCollection");
}
QCoro::Task<bool> PlexClient::deleteCollection(MediaItem)
{
    return notBuilt<bool>("deleteCollection");
}
QCoro::Task<bool> PlexClient::deleteMediaItem(MediaItem)
{
    return notBuilt<bool>("deleteMediaItem");
}
QCoro::Task<void> PlexClient::refreshLibraryMetadata(QString)
{
    return notBuilt<void>("refreshLibraryMetadata");
}
QCoro::Task<std::optional<QString>> PlexClient::getMachineIdentifier()
{
    return notBuilt<std::optional<QString>>("getMachineIdentifier");
}
QCoro::Task<QString> PlexClient::buildMetadataUri(QString)
{
    return notBuilt<QString>("buildMetadataUri");
}
QCoro::Task<std::optional<PlayQueueResponse>> PlexClient::createPlayQueue(QString, PlayQueueOptions)
{
    return notBuilt<std::optional<PlayQueueResponse>>("createPlayQueue");
}

// The stand-in live TV side: no channels, no DVRs.
PlexLiveTv::PlexLiveTv(PlexClient &client) : m_client(client) {}
PlexLiveTv::~PlexLiveTv() = default;
QCoro::Task<bool> PlexLiveTv::isAvailable()
{
    return notBuilt<bool>("liveTv.isAvailable");
}
QCoro::Task<QList<LiveTvChannel>> PlexLiveTv::fetchChannels(std::optional<QString>)
{
    return notBuilt<QList<LiveTvChannel>>("liveTv.fetchChannels");
}
QCoro::Task<QList<LiveTvProgram>> PlexLiveTv::fetchSchedule(QDateTime, QDateTime)
{
    return notBuilt<QList<LiveTvProgram>>("liveTv.fetchSchedule");
}
QCoro::Task<std::shared_ptr<LiveTvPlaybackSession>> PlexLiveTv::startPlayback(QString, QString)
{
    return notBuilt<std::shared_ptr<LiveTvPlaybackSession>>("liveTv.startPlayback");
}
QCoro::Task<QList<FavoriteChannel>> PlexLiveTv::fetchFavoriteChannels()
{
    return notBuilt<QList<FavoriteChannel>>("liveTv.fetchFavoriteChannels");
}
QCoro::Task<void> PlexLiveTv::setFavoriteChannels(QList<FavoriteChannel>)
{
    return notBuilt<void>("liveTv.setFavoriteChannels");
}
QCoro::Task<QString> PlexLiveTv::buildFavoriteChannelSource(QString)
{
    return notBuilt<QString>("liveTv.buildFavoriteChannelSource");
}
FavoriteChannelPersistenceMode PlexLiveTv::favoritePersistenceMode() const
{
    return FavoriteChannelPersistenceMode::sharedFullList;
}
QString PlexLiveTv::favoriteStoreKey() const
{
    return QStringLiteral("plex:") + m_client.serverId().value();
}
QCoro::Task<QList<LiveTvDvr>> PlexLiveTv::fetchDvrs()
{
    return notBuilt<QList<LiveTvDvr>>("liveTv.fetchDvrs");
}

} // namespace zorvan
