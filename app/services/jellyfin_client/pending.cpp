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

// ---- playback, live TV, downloads, watch state, music and edits

QCoro::Task<bool> JellyfinClient::deleteMediaItem(MediaItem)
{
    return unsupported<bool>("deleteMediaItem");
}

// ---- not assigned yet: playlists, collections, playable descendants, episode queue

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
