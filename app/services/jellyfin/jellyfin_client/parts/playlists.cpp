// Playlists of JellyfinLists: the user's playlists, their entries, and the
// edits (create, add, remove, move, delete). Removing and moving address an
// entry by the playlist entry id the entries listing carries.
#include "app/services/jellyfin/jellyfin_client/parts/jellyfin_lists.h"

#include "app/services/jellyfin/jellyfin_client/parts/jellyfin_requests.h"

#include "app/i18n/translations.h"
#include "app/services/jellyfin/jellyfin_client/parts/item_queries.h"
#include "app/services/services_log.h"
#include "app/utils/logging/app_logger.h"

namespace zorvan {

using namespace jellyfin_queries;

namespace {

// Requested by the playlist listing only. ChildCount is what fills the entry count in
// _playlistFromJson.
const QString kPlaylistListFields = QStringLiteral("Overview,DateCreated,DateLastSaved,DateModified,ChildCount,Tags");

// The server's media type of a playlist type; an empty type has none.
// Types the server does not know give false.
bool serverMediaType(const QString &type, std::optional<QString> &mediaType)
{
    // Matching is exact and in lower case, so the caller must lower the type first, as
    // fetchPlaylistsPage does.
    static const QStringList known = {QStringLiteral("video"), QStringLiteral("audio"), QStringLiteral("photo"),
                                      QStringLiteral("book"), QStringLiteral("unknown")};
    // Empty succeeds with no media type, meaning "do not filter"; this differs from the false
    // returned for an unknown type, where `mediaType` is left untouched.
    if (type.isEmpty()) {
        mediaType.reset();
        return true;
    }
    if (!known.contains(type))
        return false;
    // Only the first letter changes: "audio" becomes "Audio".
    mediaType = type.left(1).toUpper() + type.mid(1);
    return true;
}

// None unless the row has a "Primary" tag and the id is usable in a path. The id check comes first
// because playlists without an id reach this with an empty string.
std::optional<QString> imageTagPath(const QString &itemId, const JsonValue &imageTags)
{
    if (!imageTags.isObject() || !isPathId(itemId))
        return std::nullopt;
    const std::optional<QString> tag = imageTags.member("Primary").text();
    if (!tag)
        return std::nullopt;
    return QStringLiteral("/Items/") + encodePathId(itemId) + QStringLiteral("/Images/Primary?tag=")
            + QString::fromLatin1(QUrl::toPercentEncoding(*tag));
}

// Track and album playlists hold audio, photos photos; anything else video.
QString playlistMediaType(const MediaItem &item)
{
    switch (item.kind()) {
    case MediaKind::track:
    case MediaKind::album:
        return QStringLiteral("audio");
    case MediaKind::photo:
        return QStringLiteral("photo");
    default:
        return QStringLiteral("video");
    }
}

void logEntryFailure(const QString &message)
{
    appLogger(lcServers()).error(message);
}

// The playlist entry id of an item read from a playlist; false (logged) when
// the item is not a Jellyfin item or was not read from a playlist.
bool playlistEntryId(const MediaItem &item, const QString &operation, QString &entryId)
{
    // Null for an item of another backend, which has no playlist entry id to offer.
    const JellyfinMediaItem *jellyfin = item.asJellyfin();
    if (!jellyfin) {
        logEntryFailure(operation + QStringLiteral(": expected JellyfinMediaItem, got ")
                        + QString::fromUtf16(PlexMediaItem::typeName.data(), qsizetype(PlexMediaItem::typeName.size()))
                        + QStringLiteral(" (id=") + item.id() + QStringLiteral(")"));
        return false;
    }
    // An absent and an empty entry id are refused alike. An empty one would produce a request that
    // names no entry.
    if (!jellyfin->playlistItemId || jellyfin->playlistItemId->isEmpty()) {
        logEntryFailure(QStringLiteral("Jellyfin ") + operation + QStringLiteral(" failed: missing playlist entry ID"));
        return false;
    }
    // Written only on success, so the caller must not use `entryId` after a false result.
    entryId = *jellyfin->playlistItemId;
    return true;
}

} // namespace

JellyfinLists::JellyfinLists(JellyfinRequests &requests) : m_requests(requests) {}

// Keeps the order of the items: ids a, b, c give "a,b,c". An empty list gives an empty string.
QString jellyfinJoinedIds(const QList<MediaItem> &items)
{
    QStringList ids;
    ids.reserve(items.size());
    for (const MediaItem &item : items)
        ids.append(item.id());
    return ids.join(QLatin1Char(','));
}

// Builds a playlist from a listing row. A missing id becomes empty text and a missing name the
// translated default. `defaultMediaType` is used only when the row names no media type of its own.
MediaPlaylist JellyfinLists::_playlistFromJson(const JsonValue &row, const QString &defaultMediaType) const
{
    MediaPlaylist playlist;
    playlist.id = row.member("Id").text().value_or(QString());
    playlist.backend = m_requests.backend();
    playlist.name = row.member("Name").text().value_or(m_requests._texts().playlists()->playlist());
    playlist.overview = row.member("Overview").text();
    playlist.smart = false;
    const std::optional<QString> mediaType = row.member("MediaType").text();
    // Lowered so that it has the same form as the types callers pass in: "Audio" from the server
    // becomes "audio".
    playlist.mediaType = mediaType ? mediaType->toLower() : defaultMediaType;
    // Set only when the server sent a number, so an unknown count is not shown as zero.
    if (const std::optional<qint64> count = row.member("ChildCount").integer())
        playlist.childCount = int(*count);
    playlist.thumb = m_requests._absolutizeImagePath(imageTagPath(playlist.id, row.member("ImageTags")));
    playlist.serverId = m_requests.connection().serverMachineId;
    playlist.serverName = m_requests.connection().serverName;
    return playlist;
}

// Two requests are answered without asking the server: smart playlists, as every playlist built
// here is marked not smart, and types missing from the known list. Both give an empty page with
// total 0 and the caller's offset. HTTP errors throw.
QCoro::Task<LibraryPage<MediaPlaylist>> JellyfinLists::fetchPlaylistsPage(AbortController *abort, QString playlistType,
                                                                          int limit, int offset,
                                                                          std::optional<bool> smart)
{
    LibraryPage<MediaPlaylist> empty;
    empty.totalCount = 0;
    empty.offset = offset;
    // Only an explicit true stops here; false and "not given" both list the ordinary playlists.
    if (smart.value_or(false))
        co_return empty;
    const QString type = playlistType.toLower();
    std::optional<QString> mediaType;
    if (!serverMediaType(type, mediaType))
        co_return empty;

    QueryParameters query = {{QStringLiteral("userId"), m_requests.connection().userId},
                             {QStringLiteral("IncludeItemTypes"), QStringLiteral("Playlist")},
                             {QStringLiteral("Recursive"), QStringLiteral("true")}};
    // The type filter goes to Jellyfin only. With the other dialect the request is not narrowed by
    // type.
    if (mediaType && m_requests.dialect() == MediaBrowserDialect::jellyfin)
        query.append({QStringLiteral("MediaTypes"), *mediaType});
    query.append({QStringLiteral("StartIndex"), QString::number(offset)});
    query.append({QStringLiteral("Limit"), QString::number(limit)});
    query.append({QStringLiteral("Fields"), kPlaylistListFields});
    appendImageParameters(query);
    MediaServerRequestOptions options;
    // Lets the caller cancel the request while it is under way.
    options.abort = abort;
    const MediaServerResponse response =
            co_await m_requests._get(QStringLiteral("/Items"), std::move(query), std::move(options));
    // Must come before the body is read, or an error reply would be taken for an empty page.
    throwIfHttpError(response);

    const JsonValue body = response.data.json();
    const QList<JsonValue> rows = itemRows(body, limit);
    // The label for rows without a media type: the requested type, or "video" when none was
    // requested.
    const QString defaultMediaType = type.isEmpty() ? QStringLiteral("video") : type;
    LibraryPage<MediaPlaylist> page;
    page.items.reserve(rows.size());
    for (const JsonValue &row : rows)
        page.items.append(_playlistFromJson(row, defaultMediaType));
    // Worked out from the reply together with the row count, offset and limit, so the paging
    // values must be the ones that were sent.
    page.totalCount = pageTotalCount(body, rows.size(), offset, limit);
    page.offset = offset;
    co_return page;
}

// Lists the entries of one playlist. Removing and moving need items that came from such a listing,
// since an item found elsewhere has no playlist entry id.
QCoro::Task<LibraryPage<MediaItem>> JellyfinLists::fetchPlaylistPage(QString playlistId, int limit, int offset,
                                                                     AbortController *abort)
{
    QueryParameters query = {{QStringLiteral("userId"), m_requests.connection().userId},
                             {QStringLiteral("StartIndex"), QString::number(offset)},
                             {QStringLiteral("Limit"), QString::number(limit)},
                             {QStringLiteral("Fields"), m_requests._withDialectRowFields(browseFields)}};
    appendImageParameters(query);
    const QString path = QStringLiteral("/Playlists/") + encodePathId(playlistId) + QStringLiteral("/Items");
    co_return co_await m_requests._safeFetchMediaPage(path, std::move(query), abort, offset, limit);
}

// Creates the playlist with its items in one request, then reads it back, because only the new id
// is taken from the reply. None means that the reply had no id or that the new playlist could not
// be found.
QCoro::Task<std::optional<MediaPlaylist>> JellyfinLists::createPlaylist(QList<MediaItem> items, QString title)
{
    // The first item alone decides the type: a track followed by a film makes an "Audio" playlist,
    // and an empty list makes a "Video" one.
    const bool audio = !items.isEmpty() && isMusicKind(items.first().kind());
    const QueryParameters query = {
            {QStringLiteral("Name"), title},
            {QStringLiteral("Ids"), jellyfinJoinedIds(items)},
            {QStringLiteral("UserId"), m_requests.connection().userId},
            {QStringLiteral("MediaType"), audio ? QStringLiteral("Audio") : QStringLiteral("Video")}};
    const MediaServerResponse response = co_await m_requests._post(QStringLiteral("/Playlists"), query);
    const JsonValue body = response.data.json();
    const std::optional<QString> id = body.isObject() ? body.member("Id").text() : std::nullopt;
    if (!id || id->isEmpty())
        co_return std::nullopt;
    co_return co_await fetchPlaylistMetadata(*id);
}

// Loads the playlist as an ordinary library item and copies the fields over, so it also carries a
// duration, which _playlistFromJson does not set. None when no such item is found.
QCoro::Task<std::optional<MediaPlaylist>> JellyfinLists::fetchPlaylistMetadata(QString playlistId)
{
    const std::optional<MediaItem> item = co_await m_requests.fetchItem(playlistId);
    if (!item)
        co_return std::nullopt;
    MediaPlaylist playlist;
    playlist.id = item->id();
    playlist.backend = m_requests.backend();
    playlist.name = item->title().value_or(m_requests._texts().playlists()->playlist());
    playlist.overview = item->summary();
    playlist.smart = false;
    playlist.mediaType = playlistMediaType(*item);
    playlist.durationMs = item->durationMs();
    // The entries of the playlist itself, not the episodes or tracks below them.
    playlist.childCount = item->childCount();
    playlist.thumb = item->thumbPath();
    playlist.serverId = m_requests.connection().serverMachineId;
    playlist.serverName = m_requests.connection().serverName;
    co_return playlist;
}

QCoro::Task<bool> JellyfinLists::addToPlaylist(QList<MediaItem> items, QString playlistId)
{
    // Nothing to add counts as success, and no request is sent.
    if (items.isEmpty())
        co_return true;
    const QueryParameters query = {{QStringLiteral("Ids"), jellyfinJoinedIds(items)},
                                   {QStringLiteral("UserId"), m_requests.connection().userId}};
    const QString path = QStringLiteral("/Playlists/") + encodePathId(playlistId) + QStringLiteral("/Items");
    co_await m_requests._post(path, query);
    co_return true;
}

// Removes by entry id and not by item id: when the same track is in the playlist twice, only the
// chosen entry goes. An item without an entry id gives false and no request.
QCoro::Task<bool> JellyfinLists::removeFromPlaylist(MediaItem item, QString playlistId)
{
    QString entryId;
    if (!playlistEntryId(item, QStringLiteral("removeFromPlaylist"), entryId))
        co_return false;
    const QueryParameters query = {{QStringLiteral("entryIds"), entryId}};
    const QString path = QStringLiteral("/Playlists/") + encodePathId(playlistId) + QStringLiteral("/Items");
    co_await m_requests._delete(path, query);
    co_return true;
}

// The first argument is not used; the position is given by `newIndex` alone, which is sent as it
// is, without a range check. Moving entry e of playlist p to the front posts to
// "/Playlists/p/Items/e/Move/0".
QCoro::Task<bool> JellyfinLists::movePlaylistItem(std::optional<MediaItem>, MediaItem moved, int newIndex,
                                                  QString playlistId)
{
    QString entryId;
    if (!playlistEntryId(moved, QStringLiteral("movePlaylistItem"), entryId))
        co_return false;
    const QString path = QStringLiteral("/Playlists/") + encodePathId(playlistId) + QStringLiteral("/Items/")
            + encodePathId(entryId) + QStringLiteral("/Move/") + QString::number(newIndex);
    co_await m_requests._post(path);
    co_return true;
}

// A playlist is itself a library item, so it is deleted through the items path. Its entries are
// separate items and are not named in the request.
QCoro::Task<bool> JellyfinLists::deletePlaylist(MediaPlaylist playlist)
{
    co_await m_requests._delete(QStringLiteral("/Items/") + encodePathId(playlist.id));
    co_return true;
}

} // namespace zorvan
