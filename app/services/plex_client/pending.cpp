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
