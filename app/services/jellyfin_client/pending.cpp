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

// ---- playback, live TV, downloads, watch state, music and edits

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

} // namespace zorvan
