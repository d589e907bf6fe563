// The playable items under a container and the episodes of a show in watch
// order: Jellyfin and Emby keep no play queue of their own, so lists are
// played from these flattened listings.
#include "app/services/jellyfin/jellyfin_client.h"

#include "app/media/items/episode_collection.h"
#include "app/services/jellyfin/jellyfin_client/parts/item_queries.h"
#include "app/services/settings/preference_services.h"
#include "app/services/settings/settings_keys.h"
#include "app/services/settings/settings_service.h"
#include "app/utils/async/page_walk.h"

namespace zorvan {

using namespace jellyfin_queries;

namespace {

// Serves both as the Limit sent and as the size a page is measured against, so a page with fewer
// rows ends the episode walk. 450 episodes arrive as 200, 200 and 50.
constexpr int kQueuePageSize = 200;

// Sent as IncludeItemTypes, which keeps containers such as seasons and albums out of the recursive
// listing.
const QString kPlayableTypes = QStringLiteral("Movie,Episode,Audio");
const QString kAudioTypes = QStringLiteral("Audio");
const QString kFolderTypes = QStringLiteral("Movie,Episode,Video,MusicVideo");

// A null pointer means that no controller was given or that it has been destroyed since; both
// count as not aborted.
void throwIfAbortedQueues(const QPointer<AbortController> &abort)
{
    if (abort && abort->isAborted())
        throw MediaServerHttpException::cancelled();
}

// Awaits a page request. A request ended by the abort fails here as the
// "Operation cancelled" seen between pages, never with the transport's own text.
QCoro::Task<MediaServerResponse> awaitPage(QCoro::Task<MediaServerResponse> request, QPointer<AbortController> abort)
{
    try {
        co_return co_await std::move(request);
    } catch (const MediaServerHttpException &e) {
        // Only a cancellation that this controller asked for falls through to the uniform
        // exception below. A cancellation from elsewhere, or any other error, is rethrown
        // unchanged.
        if (e.type() != MediaServerHttpErrorType::cancelled || !abort || !abort->isAborted())
            throw;
    }
    throw MediaServerHttpException::cancelled();
}

} // namespace

QCoro::Task<LibraryPage<MediaItem>> JellyfinClient::_fetchPlayableDescendantsPage(QString id,
                                                                                  QPointer<AbortController> abort,
                                                                                  QString types, int limit, int offset,
                                                                                  bool byAlbumArtist)
{
    QueryParameters query = {{QStringLiteral("userId"), m_server.current().userId}};
    // An artist is matched through the album artist field rather than the folder tree, so the same
    // id goes out under a different parameter name. Exactly one of the two is sent.
    query.append({byAlbumArtist ? QStringLiteral("AlbumArtistIds") : QStringLiteral("ParentId"), id});
    query.append({QStringLiteral("Recursive"), QStringLiteral("true")});
    query.append({QStringLiteral("IncludeItemTypes"), types});
    query.append({QStringLiteral("StartIndex"), QString::number(offset)});
    query.append({QStringLiteral("Limit"), QString::number(limit)});
    query.append({QStringLiteral("Fields"), m_server._withDialectRowFields(episodeRowFields)});
    appendImageParameters(query);
    MediaServerRequestOptions options;
    options.abort = abort;
    QCoro::Task<MediaServerResponse> request =
            m_server._get(QStringLiteral("/Items"), std::move(query), std::move(options));
    const MediaServerResponse response = co_await awaitPage(std::move(request), abort);
    // The abort may come after the response has arrived. Checking it before the HTTP status makes
    // a cancelled call end as cancelled even if the server answered with an error.
    throwIfAbortedQueues(abort);
    throwIfHttpError(response);
    co_return m_server._pagedItems(response.data.json(), offset, limit);
}

QCoro::Task<QList<MediaItem>> JellyfinClient::_fetchAllPlayableDescendants(QString id, QPointer<AbortController> abort,
                                                                           QString types, bool byAlbumArtist)
{
    // The fetcher receives offset then limit, while the page method takes limit then offset. Both
    // are plain ints, so swapping them would still compile. The strings are captured by value, but
    // the client is held by a bare pointer and has to outlive the drain.
    PageFetcher<MediaItem> fetch = [this, id, abort, types, byAlbumArtist](int offset, int limit) {
        return _fetchPlayableDescendantsPage(id, abort, types, limit, offset, byAlbumArtist);
    };
    DrainOptions options;
    options.abort = abort;
    co_return co_await drainPages<MediaItem>(std::move(fetch), kQueuePageSize, std::move(options));
}

QCoro::Task<QList<MediaItem>> JellyfinClient::fetchPlayableDescendants(QString itemId, AbortController *abort)
{
    const QPointer<AbortController> guard(abort);
    QList<MediaItem> items = co_await _fetchAllPlayableDescendants(itemId, guard, kPlayableTypes);
    // Without this check, an aborted first listing that came back empty would look like an artist
    // and start the second listing.
    throwIfAbortedQueues(guard);
    if (!items.isEmpty())
        co_return items;
    // Nothing under it as a parent: a music artist, whose tracks are found by album artist.
    co_return co_await _fetchAllPlayableDescendants(itemId, guard, kAudioTypes, true);
}

// The requested count is ignored: asking for 50 at offset 0 still sends Limit=200. Callers should
// therefore advance by the rows they received. No controller is passed on, so this request cannot
// be aborted from here.
QCoro::Task<LibraryPage<MediaItem>> JellyfinClient::fetchPlayableDescendantsPage(QString itemId, int, int offset)
{
    co_return co_await _fetchPlayableDescendantsPage(std::move(itemId), nullptr, kPlayableTypes, kQueuePageSize,
                                                     offset);
}

QCoro::Task<QList<MediaItem>> JellyfinClient::fetchPlayableFolderDescendants(QString folderId,
                                                                             QPointer<AbortController> abort)
{
    co_return co_await _fetchAllPlayableDescendants(std::move(folderId), abort, kFolderTypes);
}

QCoro::Task<std::optional<QList<MediaItem>>> JellyfinClient::fetchClientSideEpisodeQueue(QString showId,
                                                                                         AbortController *abort)
{
    // Taken before the first suspension, because the controller may be destroyed while a page is
    // awaited; the guard then reads as null instead of dangling.
    const QPointer<AbortController> guardedAbort(abort);
    const QString path = QStringLiteral("/Shows/") + encodePathId(showId) + QStringLiteral("/Episodes");
    QList<MediaItem> episodes;
    int start = 0;
    // Stays empty until a response carries a TotalRecordCount. Until then the loop condition
    // holds, and a short page or the walk guard ends the walk.
    std::optional<qint64> total;
    // A server that ignores StartIndex would hand the first page back for ever.
    PageWalkGuard walk(QStringLiteral("JellyfinClient episode queue"));
    while (!total || start < *total) {
        throwIfAbortedQueues(guardedAbort);
        if (!walk.mayFetch(episodes.size()))
            break;
        QueryParameters query = {{QStringLiteral("userId"), m_server.current().userId},
                                 {QStringLiteral("Fields"), m_server._withDialectRowFields(queueFields)},
                                 {QStringLiteral("StartIndex"), QString::number(start)},
                                 {QStringLiteral("Limit"), QString::number(kQueuePageSize)},
                                 {QStringLiteral("SortBy"), QStringLiteral("ParentIndexNumber,IndexNumber,SortName")}};
        appendPresentEpisodesOnly(query, m_server.dialect());
        appendImageParameters(query);
        MediaServerRequestOptions options;
        options.abort = guardedAbort;
        QCoro::Task<MediaServerResponse> request = m_server._get(path, std::move(query), std::move(options));
        const MediaServerResponse response = co_await awaitPage(std::move(request), guardedAbort);
        throwIfAbortedQueues(guardedAbort);
        throwIfHttpError(response);
        const JsonValue body = response.data.json();
        const QList<JsonValue> rows = itemRows(body, kQueuePageSize);
        // The guard compares pages by the id of their first row. An empty page has no first row to
        // read, so it passes nullopt.
        const PageWalkStep step = walk.check(kQueuePageSize, rows.size(),
                                             rows.isEmpty() ? std::nullopt : rows.first().member("Id").text());
        // Leaves before the append, so the rows of a rejected page never enter the queue. The
        // keepAndStop case appends its rows first and stops at the end of the loop body.
        if (step == PageWalkStep::dropAndStop)
            break;
        episodes.append(m_server._mapItems(rows));
        throwIfAbortedQueues(guardedAbort);
        // A later page may correct the total, and a page without a count leaves the earlier value
        // in place.
        if (body.isObject()) {
            if (const std::optional<qint64> count = body.member("TotalRecordCount").integer())
                total = *count;
        }
        // Counted in rows as the server sent them, not in mapped episodes, since StartIndex is a
        // position in the server's own list.
        start += int(rows.size());
        if (rows.size() < kQueuePageSize || step == PageWalkStep::keepAndStop)
            break;
    }
    throwIfAbortedQueues(guardedAbort);

    const std::shared_ptr<SettingsService> settings =
            m_server.environment().preferences ? m_server.environment().preferences->settingsOrNull() : nullptr;
    // With no preferences or no settings service available, the catalogue default decides the
    // order.
    const SpecialsOrdering ordering = settings ? SettingsCatalogue::specialsOrdering.readFrom(*settings)
                                               : SettingsCatalogue::specialsOrdering.defaultValue;
    // Sorting waits until all pages are joined, because a special may belong among episodes from
    // another page. Under respectServer the order asked for through SortBy is left alone.
    if (ordering != SpecialsOrdering::respectServer)
        sortEpisodesByWatchOrder(episodes, ordering);
    // The optional is filled on every normal return, with an empty list when the show has no
    // episodes.
    co_return episodes;
}

} // namespace zorvan
