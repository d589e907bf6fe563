/*
 * Fetches music from the server: album tracks, an artist's albums, instant mixes and lyrics. The
 * list calls differ only in path and query; they share one helper that sends the request and maps
 * the rows to media items. Lyrics go their own way, with a size limit, a dialect check and a
 * parser that keeps the order of the lines. Failed list requests are not caught here and reach the
 * caller.
 */
#include "app/services/jellyfin/jellyfin_client.h"

#include "app/exceptions/media_server_exceptions.h"
#include "app/services/jellyfin/jellyfin_client/parts/item_queries.h"
#include "app/utils/http/url_utils.h"
#include "app/utils/json/jellyfin_time.h"

namespace zorvan {

namespace {

// Lyrics lines in order; a line's start is its "Start" ticks when that is a number.
std::optional<Lyrics> jellyfinLyricsFromJson(const JsonValue &body)
{
    // None is returned only when the reply has no list of lines. An empty list still gives a
    // Lyrics value, built from no lines.
    const JsonValue lines = body.member("Lyrics");
    if (!body.isObject() || !lines.isList())
        return std::nullopt;
    QList<LyricLine> out;
    lines.forEachElement([&](const JsonValue &line) {
        // Entries that are not objects are skipped; an object without text is kept as an empty
        // line, so its start time is not lost.
        if (!line.isObject())
            return;
        LyricLine l;
        l.text = line.member("Text").text().value_or(QString());
        // A tick is 100 nanoseconds, so 15,000,000 ticks are 1,500 ms.
        l.startMs = jellyfinTicksToMs(line.member("Start"));
        out.append(l);
    });
    return Lyrics::fromLines(out);
}

} // namespace

// The limit has to be read before the query is moved into the request. It is then given to
// itemRows together with the reply, so the rows are taken with the requested size known.
QCoro::Task<QList<MediaItem>> JellyfinClient::_fetchMusicItems(QString path, QueryParameters query)
{
    const std::optional<qsizetype> asked = jellyfin_queries::askedLimit(query);
    const JsonValue body = co_await m_server._getJson(std::move(path), std::move(query));
    co_return m_server._mapItems(jellyfin_queries::itemRows(body, asked));
}

// Finds tracks by album id across the whole library and not by listing the album's children, which
// is why Recursive is needed. No limit is set.
QCoro::Task<QList<MediaItem>> JellyfinClient::fetchAlbumTracks(QString albumId)
{
    QueryParameters query{{QStringLiteral("userId"), m_server.current().userId}};
    jellyfin_queries::appendImageParameters(query);
    query.append({QStringLiteral("AlbumIds"), albumId});
    query.append({QStringLiteral("IncludeItemTypes"), QStringLiteral("Audio")});
    query.append({QStringLiteral("Recursive"), QStringLiteral("true")});
    // Disc number first, then track number, then name: disc 1 track 9 comes before disc 2 track 1.
    // Without the first key, the discs of a set would be interleaved.
    query.append({QStringLiteral("SortBy"), QStringLiteral("ParentIndexNumber,IndexNumber,SortName")});
    query.append({QStringLiteral("SortOrder"), QStringLiteral("Ascending")});
    query.append({QStringLiteral("Fields"),
                  jellyfin_queries::withDialectRowFields(QStringLiteral("UserData,PremiereDate,OriginalTitle,SortName"),
                                                         m_server.dialect())});
    co_return co_await _fetchMusicItems(QStringLiteral("/Items"), std::move(query));
}

// Matches on the album artist, so an album where the artist only appears on single tracks is not
// asked for.
QCoro::Task<QList<MediaItem>> JellyfinClient::fetchArtistAlbums(MediaItem artist)
{
    QueryParameters query{{QStringLiteral("userId"), m_server.current().userId}};
    jellyfin_queries::appendImageParameters(query);
    query.append({QStringLiteral("AlbumArtistIds"), artist.id()});
    query.append({QStringLiteral("IncludeItemTypes"), QStringLiteral("MusicAlbum")});
    query.append({QStringLiteral("Recursive"), QStringLiteral("true")});
    query.append({QStringLiteral("SortBy"), QStringLiteral("PremiereDate,ProductionYear,SortName")});
    // Applies to the sort as a whole, so the newest albums come first.
    query.append({QStringLiteral("SortOrder"), QStringLiteral("Descending")});
    query.append({QStringLiteral("Fields"),
                  jellyfin_queries::withDialectRowFields(QStringLiteral("PremiereDate,OriginalTitle,SortName"),
                                                         m_server.dialect())});
    // Leaves out play state and favourite marks, so do not rely on them in the returned albums.
    query.append({QStringLiteral("EnableUserData"), QStringLiteral("false")});
    co_return co_await _fetchMusicItems(QStringLiteral("/Items"), std::move(query));
}

// Everything goes into a single "albums" group. An artist without albums gives no group at all, so
// callers never meet an empty one.
QCoro::Task<QList<ArtistDiscographyGroup>> JellyfinClient::fetchArtistDiscography(MediaItem artist)
{
    const QList<MediaItem> albums = co_await fetchArtistAlbums(std::move(artist));
    if (albums.isEmpty())
        co_return QList<ArtistDiscographyGroup>{};
    co_return QList<ArtistDiscographyGroup>{ArtistDiscographyGroup{DiscographyGroupKind::albums, albums}};
}

// The server picks the tracks from the given seed item, up to 200 of them. No sort is sent, so the
// order is the server's own.
QCoro::Task<QList<MediaItem>> JellyfinClient::fetchInstantMix(QString itemId)
{
    QueryParameters query{{QStringLiteral("userId"), m_server.current().userId}};
    jellyfin_queries::appendImageParameters(query);
    query.append({QStringLiteral("Limit"), QStringLiteral("200")});
    query.append({QStringLiteral("Fields"),
                  jellyfin_queries::withDialectRowFields(
                          QStringLiteral("RecursiveItemCount,ChildCount,OriginalTitle,SortName,Overview,ProviderIds"),
                          m_server.dialect())});
    co_return co_await _fetchMusicItems(
            QStringLiteral("/Items/") + encodePathId(itemId) + QStringLiteral("/InstantMix"), std::move(query));
}

// None covers three cases: the Emby dialect, for which no request is made, a 404 for the track,
// and a reply without a list of lines. Any other failure is thrown.
QCoro::Task<std::optional<Lyrics>> JellyfinClient::fetchLyrics(MediaItem track)
{
    if (m_server.dialect() == MediaBrowserDialect::emby)
        co_return std::nullopt;
    JsonValue body;
    MediaServerRequestOptions options;
    // Caps how much of the answer is accepted, since lyrics are expected to be small.
    options.maxBytes = kMaxLyricsBytes;
    try {
        QCoro::Task<JsonValue> fetching = m_server._getJson(
                QStringLiteral("/Audio/") + encodePathId(track.id()) + QStringLiteral("/Lyrics"), {}, options);
        body = co_await std::move(fetching);
    } catch (const MediaServerHttpException &e) {
        // A 404 here is the normal answer for a track without lyrics. Other statuses are rethrown,
        // so a server problem is not mistaken for missing lyrics.
        if (e.statusCode() == 404)
            co_return std::nullopt;
        throw;
    }
    co_return jellyfinLyricsFromJson(body);
}

} // namespace zorvan
