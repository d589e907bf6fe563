/*
 * Reads and edits the playlists of one Plex server, sending its requests through the PlexRequests
 * it is given. Reads use the failover GET and come back as pages; writes go straight to the HTTP
 * client and have their status checked by wrapBoolApiCall or, on creation, by hand. Creating with
 * items and adding items first ask the server for its machine identifier, because both name the
 * items by a server-wide uri built from it. Removing and moving address the playlist entry
 * instead, so they need items that carry an entry id.
 */
#include "app/services/plex/plex_client/parts/lists.h"

#include "app/services/plex/plex_mappers.h"
#include "app/services/services_log.h"
#include "app/utils/logging/app_logger.h"
#include "app/utils/logging/log_redaction_manager.h"

namespace zorvan {

namespace {

AppLogger listLog()
{
    return appLogger(lcServers());
}

// The id of the item's entry within a playlist, which is not its rating key. Empty for an item of
// another backend and for a Plex item that carries no entry id; callers then answer false without
// a request.
std::optional<qint64> playlistItemIdOf(const MediaItem &item)
{
    const PlexMediaItem *plex = item.asPlex();
    return plex ? plex->playlistItemId : std::nullopt;
}

} // namespace

// `requests` is kept by reference and also used from inside running coroutines, so it must outlive
// this object and its pending calls.
PlexLists::PlexLists(PlexRequests &requests, std::function<std::shared_ptr<SettingsService>()> settings)
    : m_requests(requests), m_settings(std::move(settings))
{}

// ---- the server-wide item address --------------------------------------------

QCoro::Task<std::optional<QString>> PlexLists::getMachineIdentifier()
{
    // Any failure here, an HTTP status from 400 on included, is logged and turned into an empty
    // result. Nothing is cached, so each call costs one GET of the root path.
    try {
        const MediaServerResponse response = co_await m_requests.getWithFailover(QStringLiteral("/"));
        if (const std::optional<JsonValue> container = plexMediaContainer(response))
            co_return container->member("machineIdentifier").text();
    } catch (...) {
        listLog().error(QStringLiteral("Failed to get machine identifier"), errorText(std::current_exception()));
    }
    co_return std::nullopt;
}

QCoro::Task<QString> PlexLists::buildMetadataUri(QString ids)
{
    const std::optional<QString> machineIdentifier = co_await getMachineIdentifier();
    if (!machineIdentifier)
        throw StateError(QStringLiteral("Could not get server machine identifier"));
    co_return QStringLiteral("server://") + *machineIdentifier
            + QStringLiteral("/com.plexapp.plugins.library/library/metadata/") + encodePathSegment(ids);
}

// ---- reading -------------------------------------------------------------------

QList<MediaPlaylist> PlexLists::extractPlaylistList(const MediaServerResponse &response) const
{
    QList<MediaPlaylist> playlists;
    const std::optional<JsonValue> container = plexMediaContainer(response);
    // An answer without a container or without `Metadata` counts as no playlists. A `Metadata` of
    // the wrong shape throws instead, and one entry that is not an object fails the whole list.
    if (!container)
        return playlists;
    const JsonValue metadata = container->member("Metadata");
    if (metadata.isNull())
        return playlists;
    if (!metadata.isList())
        throw TypeError(QStringLiteral("Plex playlist Metadata must be a list"));
    metadata.forEachElement([&](const JsonValue &entry) {
        if (!entry.isObject())
            throw TypeError(QStringLiteral("Plex playlist entry must be an object"));
        // The entry is stamped with this server's id and name before mapping, as these come from
        // the client and not from the parsed entry.
        playlists.append(PlexMappers::mediaPlaylist(
                PlexPlaylistDto::fromJson(entry).copyWith(m_requests.serverId(), m_requests.serverName())));
    });
    return playlists;
}

QCoro::Task<LibraryPage<MediaPlaylist>> PlexLists::fetchPlaylistsPage(AbortController *abort, QString playlistType,
                                                                      int count, int offset, std::optional<bool> smart)
{
    PlexGetOptions options;
    if (!playlistType.isEmpty())
        options.queryParameters.append({QStringLiteral("playlistType"), playlistType});
    options.queryParameters.append(plexPaginationParams(offset, count));
    // `smart` has three states: unset sends no filter and leaves both kinds in, true sends "1" and
    // false sends "0".
    if (smart)
        options.queryParameters.append({QStringLiteral("smart"), *smart ? QStringLiteral("1") : QStringLiteral("0")});
    options.abort = abort;
    const MediaServerResponse response =
            co_await m_requests.getWithFailover(QStringLiteral("/playlists"), std::move(options));
    const QList<MediaPlaylist> playlists = extractPlaylistList(response);
    // The number of playlists read, the count and the offset go along so that the total can be
    // worked out from the page as well as from the answer.
    co_return LibraryPage<MediaPlaylist>{.items = playlists,
                                         .totalCount = plexResponseTotalSize(response, playlists.size(), count, offset),
                                         .offset = offset};
}

QCoro::Task<LibraryPage<MediaItem>> PlexLists::fetchPlaylistPage(QString playlistId, int count, int offset,
                                                                 AbortController *abort)
{
    // No library section is passed, so an item's section comes from its own entry or from the
    // answer's container. At most `count` entries are kept, even if the server sends more.
    const PlexContentPage page = co_await m_requests.fetchPaginatedList(
            QStringLiteral("/playlists/") + encodePathSegment(playlistId) + QStringLiteral("/items"), abort, count,
            offset);
    co_return plexMediaPage(page, offset);
}

// ---- writing -------------------------------------------------------------------

QCoro::Task<std::optional<MediaPlaylist>> PlexLists::createPlaylist(QList<MediaItem> items, QString title)
{
    // An empty playlist needs no uri, so the request for the machine identifier is skipped too.
    if (items.isEmpty())
        co_return co_await createPlaylistFromUri(title);
    // The first item alone decides the type: a track followed by a movie gives "audio", the
    // reverse gives "video".
    const MediaKind first = items.first().kind();
    const bool audio = first == MediaKind::artist || first == MediaKind::album || first == MediaKind::track;
    const QString uri = co_await buildMetadataUri(plexRatingKeysOf(items));
    co_return co_await createPlaylistFromUri(title, audio ? QStringLiteral("audio") : QStringLiteral("video"), uri);
}

QCoro::Task<std::optional<MediaPlaylist>> PlexLists::createPlaylistFromUri(QString title, QString type,
                                                                           std::optional<QString> uri)
{
    MediaServerRequestOptions options;
    options.queryParameters = {{QStringLiteral("type"), type},
                               {QStringLiteral("title"), title},
                               {QStringLiteral("smart"), QStringLiteral("0")},
                               {QStringLiteral("uri"), uri}};
    const MediaServerResponse response =
            co_await m_requests.http().post(QStringLiteral("/playlists"), std::move(options));
    // This POST passes through neither getWithFailover nor wrapBoolApiCall, so the status must be
    // checked here; otherwise an error answer would be read as a playlist list.
    throwIfHttpError(response);
    const QList<MediaPlaylist> playlists = extractPlaylistList(response);
    // Empty means that the request was accepted but its answer listed no playlist; an HTTP error
    // has already thrown by now.
    co_return playlists.isEmpty() ? std::nullopt : std::optional(playlists.first());
}

QCoro::Task<bool> PlexLists::addToPlaylist(QList<MediaItem> items, QString playlistId)
{
    // Nothing to add counts as success, and no request is made.
    if (items.isEmpty())
        co_return true;
    // All items travel in one uri and thus in one PUT. A missing machine identifier throws here,
    // before wrapBoolApiCall is reached.
    const QString uri = co_await buildMetadataUri(plexRatingKeysOf(items));
    co_return co_await addItemsToPlaylistByUri(playlistId, uri);
}

QCoro::Task<bool> PlexLists::addItemsToPlaylistByUri(QString playlistId, QString uri)
{
    listLog().debug(QStringLiteral("Adding to playlist ") + playlistId + QStringLiteral(": ")
                    + LogRedactionManager::redactThenCut(uri, 100));
    // The id and uri are captured by value, so the request owns its copies; `this` is captured as
    // a pointer, so the object must stay alive until the call ends.
    std::function<QCoro::Task<MediaServerResponse>()> request = [this, playlistId, uri] {
        MediaServerRequestOptions options;
        options.queryParameters = {{QStringLiteral("uri"), uri}};
        return m_requests.http().put(QStringLiteral("/playlists/") + encodePathSegment(playlistId)
                                             + QStringLiteral("/items"),
                                     std::move(options));
    };
    co_return co_await m_requests.wrapBoolApiCall(std::move(request), QStringLiteral("Failed to add to playlist"));
}

QCoro::Task<bool> PlexLists::removeFromPlaylist(MediaItem item, QString playlistId)
{
    // False here means that the item has no entry id and nothing was sent. A failed request is
    // thrown by wrapBoolApiCall instead.
    const std::optional<qint64> entry = playlistItemIdOf(item);
    if (!entry)
        co_return false;
    std::function<QCoro::Task<MediaServerResponse>()> request = [this, playlistId, entry] {
        return m_requests.http().del(
                QStringLiteral("/playlists/%1/items/%2").arg(encodePathSegment(playlistId)).arg(*entry));
    };
    co_return co_await m_requests.wrapBoolApiCall(std::move(request), QStringLiteral("Failed to remove from playlist"));
}

// Places the entry behind `preceding`. Moving entry 57 behind entry 41 with `newIndex` 3 sends
// after=41; the 3 itself is never sent, as the index only tells the front from the other places.
QCoro::Task<bool> PlexLists::movePlaylistItem(std::optional<MediaItem> preceding, MediaItem moved, int newIndex,
                                              QString playlistId)
{
    const std::optional<qint64> entry = playlistItemIdOf(moved);
    if (!entry)
        co_return false;
    // Zero stands for the front of the list. With `newIndex` 0 it is sent as it is and `preceding`
    // is ignored.
    qint64 after = 0;
    if (newIndex != 0) {
        const std::optional<qint64> before = preceding ? playlistItemIdOf(*preceding) : std::nullopt;
        // Without the neighbour's entry id the move is given up, since sending the initial 0 would
        // put the item at the front.
        if (!before)
            co_return false;
        after = *before;
    }
    std::function<QCoro::Task<MediaServerResponse>()> request = [this, playlistId, entry, after] {
        MediaServerRequestOptions options;
        options.queryParameters = {{QStringLiteral("after"), after}};
        return m_requests.http().put(
                QStringLiteral("/playlists/%1/items/%2/move").arg(encodePathSegment(playlistId)).arg(*entry),
                std::move(options));
    };
    co_return co_await m_requests.wrapBoolApiCall(std::move(request), QStringLiteral("Failed to move playlist item"));
}

QCoro::Task<bool> PlexLists::deletePlaylist(MediaPlaylist playlist)
{
    // Only the id is copied into the request, not the whole playlist.
    std::function<QCoro::Task<MediaServerResponse>()> request = [this, id = playlist.id] {
        return m_requests.http().del(QStringLiteral("/playlists/") + encodePathSegment(id));
    };
    co_return co_await m_requests.wrapBoolApiCall(std::move(request), QStringLiteral("Failed to delete playlist"));
}

} // namespace zorvan
