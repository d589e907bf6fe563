/*
 * Writes a user's watched state, rating, favourites and Continue Watching entries to the server.
 * Setting a state posts to a path, and clearing it sends a delete to the same path. Nothing is
 * returned, so callers see only completion or an exception. Marking an item watched may need a
 * second request, which depends on the answer to the first.
 */
#include "app/services/jellyfin/jellyfin_client.h"

#include "app/exceptions/media_server_exceptions.h"
#include "app/services/services_log.h"
#include "app/utils/json/jellyfin_time.h"
#include "app/utils/logging/app_logger.h"

namespace zorvan {

namespace {

QueryParameters userQuery(const QString &userId)
{
    return QueryParameters{{QStringLiteral("userId"), userId}};
}

} // namespace

QCoro::Task<void> JellyfinClient::markWatched(MediaItem item)
{
    const QString itemId = item.id();
    const MediaServerResponse response =
            co_await m_server._post(m_server.paths().playedItem(itemId), userQuery(m_server.current().userId));
    const JsonValue body = response.data.json();
    // Converts 100-nanosecond ticks: 6,000,000,000 become 600,000 ms, or ten minutes. A body that
    // is not an object counts as having no position.
    const std::optional<qint64> resumeMs =
            body.isObject() ? jellyfinTicksToMs(body.member("PlaybackPositionTicks")) : std::nullopt;
    // The extra request is sent only when the server still reports a position above zero, since
    // the item would otherwise remain resumable although it is marked as played.
    if (resumeMs && *resumeMs > 0) {
        appLogger(lcServers())
                .debug(QStringLiteral("JellyfinClient: ") + itemId
                       + QStringLiteral(" stayed resumable after mark-played; clearing its resume position"));
        co_await _clearResumePosition(itemId);
    }
}

QCoro::Task<void> JellyfinClient::_clearResumePosition(QString itemId)
{
    Json data = Json::object();
    data["PlaybackPositionTicks"] = 0;
    RequestBody body = std::move(data);
    co_await m_server._post(m_server.paths().userItemData(itemId), userQuery(m_server.current().userId),
                            std::move(body));
}

QCoro::Task<void> JellyfinClient::markUnwatched(MediaItem item)
{
    co_await m_server._delete(m_server.paths().playedItem(item.id()), userQuery(m_server.current().userId));
}

QCoro::Task<void> JellyfinClient::rate(MediaItem item, double rating)
{
    const QString path = m_server.paths().itemRating(item.id());
    // A negative rating means removing the rating, not a dislike.
    if (rating < 0) {
        co_await m_server._delete(path, userQuery(m_server.current().userId));
        co_return;
    }
    // A rating that is not a number counts as not liked.
    QueryParameters query = userQuery(m_server.current().userId);
    // The server stores only like or dislike here, so the scale is cut at 6: 6.0 is sent as true,
    // 5.9 as false.
    query.append({QStringLiteral("Likes"), rating >= 6 ? QStringLiteral("true") : QStringLiteral("false")});
    co_await m_server._post(path, std::move(query));
}

QCoro::Task<void> JellyfinClient::setFavorite(MediaItem item, bool favorite)
{
    co_await setItemFavorite(item.id(), favorite);
}

QCoro::Task<void> JellyfinClient::setItemFavorite(QString itemId, bool favorite)
{
    const QString path = m_server.paths().favoriteItem(itemId);
    if (favorite)
        co_await m_server._post(path, userQuery(m_server.current().userId));
    else
        co_await m_server._delete(path, userQuery(m_server.current().userId));
}

QCoro::Task<void> JellyfinClient::removeFromContinueWatching(MediaItem item)
{
    // Refused before any request is sent.
    if (m_server.dialect() == MediaBrowserDialect::jellyfin)
        throw MediaServerException(m_server.dialectWord()
                                   + QStringLiteral(" does not support removing items from Continue Watching."));
    QueryParameters query{{QStringLiteral("Hide"), QStringLiteral("true")}};
    co_await m_server._post(m_server.paths().hideFromResume(item.id()), std::move(query));
}

} // namespace zorvan
