/*
 * Reports watch state and ratings for library items to the Plex server and reads the percentage at
 * which a video counts as watched. Marking goes through getWithFailover on m_requests, while
 * rating and the on-deck removal put straight through its http() client and raise HTTP errors
 * themselves with throwIfHttpError. The threshold comes from m_serverPrefs without a request.
 */
#include "app/services/plex/plex_client.h"

#include "app/utils/errors.h"

// Watch state (watched, unwatched, rating, continue watching), the server's
// watched threshold and the headers a stream is played with.
namespace zorvan {

namespace {

const QString kLibraryIdentifier = QStringLiteral("com.plexapp.plugins.library");

// An item of the library plug-in, as scrobble, unscrobble and rate name it.
QueryParameters libraryItemQuery(const QString &ratingKey)
{
    return {{QStringLiteral("key"), ratingKey}, {QStringLiteral("identifier"), kLibraryIdentifier}};
}

} // namespace

QMap<QString, QString> PlexClient::streamHeaders() const
{
    return m_requests->headers();
}

bool PlexClient::marksWatchedOnStop() const
{
    return false;
}

QCoro::Task<void> PlexClient::markWatched(MediaItem item)
{
    co_await markAsWatched(item.id());
}

QCoro::Task<void> PlexClient::markUnwatched(MediaItem item)
{
    co_await markAsUnwatched(item.id());
}

QCoro::Task<void> PlexClient::markAsWatched(QString ratingKey)
{
    PlexGetOptions options;
    options.queryParameters = libraryItemQuery(ratingKey);
    co_await m_requests->getWithFailover(QStringLiteral("/:/scrobble"), std::move(options));
}

QCoro::Task<void> PlexClient::markAsUnwatched(QString ratingKey)
{
    PlexGetOptions options;
    options.queryParameters = libraryItemQuery(ratingKey);
    co_await m_requests->getWithFailover(QStringLiteral("/:/unscrobble"), std::move(options));
}

QCoro::Task<void> PlexClient::rate(MediaItem item, double rating)
{
    MediaServerRequestOptions options;
    // A real in its JSON form: 8 is sent as "8.0".
    options.queryParameters = libraryItemQuery(item.id());
    options.queryParameters.append({QStringLiteral("rating"), rating});
    const MediaServerResponse response = co_await m_requests->http().put(QStringLiteral("/:/rate"), std::move(options));
    throwIfHttpError(response);
}

QCoro::Task<void> PlexClient::setFavorite(MediaItem, bool)
{
    throw StateError(QStringLiteral("Plex does not support user favorites."));
    // Never reached, but its presence makes this function a coroutine, so the StateError is
    // delivered through the awaited task instead of being thrown at the call.
    co_return;
}

QCoro::Task<void> PlexClient::removeFromContinueWatching(MediaItem item)
{
    co_await removeFromOnDeck(item.id());
}

QCoro::Task<void> PlexClient::removeFromOnDeck(QString ratingKey)
{
    MediaServerRequestOptions options;
    options.queryParameters = {{QStringLiteral("ratingKey"), ratingKey}};
    const MediaServerResponse response =
            co_await m_requests->http().put(QStringLiteral("/actions/removeFromContinueWatching"), std::move(options));
    throwIfHttpError(response);
}

// The preference may be stored as an integer or as text: 85 and " 85 " both give 85. A missing
// entry, text that is no integer, or any other JSON type, such as the real 85.0, gives 90.
int PlexClient::watchedThresholdPercent() const
{
    const auto it = m_serverPrefs.constFind(QStringLiteral("LibraryVideoPlayedThreshold"));
    if (it == m_serverPrefs.constEnd())
        return 90;
    const Json &value = *it;
    if (value.is_number_integer())
        return int(value.get<qint64>());
    if (value.is_string()) {
        bool ok = false;
        const int parsed = QString::fromStdString(value.get<std::string>()).trimmed().toInt(&ok);
        if (ok)
            return parsed;
    }
    return 90;
}

double PlexClient::watchedThreshold() const
{
    // The same threshold as a fraction, so the fallback of 90 becomes 0.9; dividing by 100.0
    // rather than 100 avoids integer division, which would give 0.
    return watchedThresholdPercent() / 100.0;
}

} // namespace zorvan
