// The request plumbing of a Jellyfin or Emby client: the HTTP verbs, the
// item listings and the single item reads.
#include "app/services/jellyfin/jellyfin_client/parts/jellyfin_server_access.h"

#include "app/exceptions/media_server_exceptions.h"
#include "app/i18n/locale_settings.h"
#include "app/services/jellyfin/jellyfin_client/parts/item_queries.h"
#include "app/services/servers/api_cache.h"
#include "app/services/services_log.h"
#include "app/utils/async/page_walk.h"
#include "app/utils/errors.h"
#include "app/utils/http/media_server_retry.h"
#include "app/utils/logging/app_logger.h"

namespace zorvan {

using namespace jellyfin_queries;

namespace {

// This is both the Limit sent with each page and the measure of a full one: _walkItemPages takes a
// page with fewer rows as the last.
constexpr int kWalkPageSize = 500;

const QString kListingItemsPath = QStringLiteral("/Items");

} // namespace

// The order of the member declarations matters here: m_connection is filled first, because m_paths
// reads the dialect and user id from the member after the parameter has been moved away. m_http
// stays null until setHttp.
JellyfinServerAccess::JellyfinServerAccess(JellyfinConnection connection, JellyfinClientEnvironment environment,
                                           LifeGuard::Token life)
    : m_connection(std::move(connection)),
      m_paths(m_connection.dialect, m_connection.userId),
      m_environment(std::move(environment)),
      m_life(std::move(life))
{}

void JellyfinServerAccess::setHttp(std::unique_ptr<FailoverHttpClient> http)
{
    // This must happen before the first request, as the HTTP verbs and http() dereference m_http
    // without a check.
    m_http = std::move(http);
}

ApiCache *JellyfinServerAccess::cache() const
{
    // The provider itself can be empty, and calling an empty std::function throws, so it is tested
    // first. It is asked again on each call, so a cache that appears later is picked up. The
    // caller gets a plain pointer with no share in the ownership; the environment has to keep the
    // cache alive.
    if (!m_environment.cache)
        return nullptr;
    return m_environment.cache().get();
}

QString JellyfinServerAccess::dialectWord() const
{
    return dialect() == MediaBrowserDialect::emby ? QStringLiteral("Emby") : QStringLiteral("Jellyfin");
}

ApiCache &JellyfinServerAccess::responseCache() const
{
    // For callers that cannot work without a cache. The item reads in this class use cache()
    // instead and treat null as "nothing stored".
    ApiCache *shared = cache();
    if (!shared)
        throw StateError(QStringLiteral("No Jellyfin response cache is set"));
    return *shared;
}

// ---- listings

const i18n::Translations &JellyfinServerAccess::_texts() const
{
    if (m_environment.locale)
        return m_environment.locale->currentTranslations();
    // Built once and kept in the member, since the reference returned below points into it. The
    // method is const, hence the mutable member; use from the UI thread alone makes a lock
    // unnecessary.
    if (!m_baseTexts)
        m_baseTexts = std::make_shared<i18n::LocaleSettings>();
    return m_baseTexts->currentTranslations();
}

QString JellyfinServerAccess::_withDialectRowFields(const QString &fields) const
{
    return withDialectRowFields(fields, dialect());
}

QCoro::Task<MediaServerResponse> JellyfinServerAccess::_getItemsResponse(QString path, QueryParameters query,
                                                                         JellyfinItemsFetch fetch)
{
    // Without a budget there is one request, and the caller's controller can cancel it in flight.
    // The fetch's timeoutMs and allowEndpointFailover apply on this branch only; the retry branch
    // takes its time-out from the budget.
    if (!fetch.retry) {
        MediaServerRequestOptions options;
        options.abort = fetch.abort;
        options.timeoutMs = fetch.timeoutMs;
        co_return co_await _get(std::move(path), std::move(query), std::move(options), fetch.allowEndpointFailover);
    }
    // Every attempt has the whole budget as its time-out and its own abort
    // controller, and stays on the endpoint in use; the caller checks its own
    // controller after the answer.
    std::function<QCoro::Task<MediaServerResponse>(qint64, AbortController &)> attempt =
            [this, path, query](qint64 timeoutMs, AbortController &controller) {
                // The lambda may run several times, so it owns copies of path and query and passes
                // copies on; moving them would leave a second attempt with empty values.
                MediaServerRequestOptions options;
                options.abort = &controller;
                options.timeoutMs = timeoutMs;
                return _get(path, query, std::move(options), false);
            };
    co_return co_await retryTransientMediaServerCall<MediaServerResponse>(std::move(attempt), fetch.retry->deadlineMs,
                                                                          fetch.retry->operation);
}

QCoro::Task<QList<JsonValue>> JellyfinServerAccess::_fetchItemsArray(QString path, QueryParameters query,
                                                                     JellyfinItemsFetch fetch)
{
    const QPointer<AbortController> abort = fetch.abort;
    // Read before the query is moved into the request on the next line.
    const std::optional<qsizetype> asked = askedLimit(query);
    const MediaServerResponse response = co_await _getItemsResponse(std::move(path), std::move(query), fetch);
    // With a retry budget the attempts never see the caller's controller, so this is where its
    // abort takes effect: the answer is dropped and the abort raised. The QPointer is null when no
    // controller was given or it was destroyed during the wait; the check is then skipped.
    if (abort)
        abort->throwIfAborted();
    throwIfHttpError(response);
    co_return itemRows(response.data.json(), asked);
}

QCoro::Task<QList<JsonValue>> JellyfinServerAccess::_safeFetchItemsArray(QString path, QueryParameters query,
                                                                         JellyfinItemsFetch fetch)
{
    HubFetchDiagnostics *diagnostics = fetch.diagnostics;
    try {
        // The path is copied rather than moved, because the handler below still names it in the
        // log line.
        co_return co_await _fetchItemsArray(path, std::move(query), fetch);
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        // A cancelled fetch must not look like an empty listing, so it goes on to the caller
        // unlogged.
        if (isCancellation(error))
            throw;
        // The caller receives an empty list either way; this record is what tells a failed fetch
        // from a listing with no rows.
        if (diagnostics)
            diagnostics->recordFailure(error);
        appLogger(lcServers())
                .warning(QStringLiteral("JellyfinClient: ") + path + QStringLiteral(" failed (treating as empty)"),
                         errorText(error));
    }
    co_return QList<JsonValue>();
}

LibraryPage<MediaItem> JellyfinServerAccess::_pagedItems(const JsonValue &body, int offset, int limit,
                                                         bool singlePage) const
{
    const QList<JsonValue> rows = itemRows(body, limit);
    LibraryPage<MediaItem> page;
    // The total is worked out from the raw row count, before mapping. _mapItems drops rows that
    // give no item, so page.items can be shorter than the rows counted here.
    page.totalCount = pageTotalCount(body, rows.size(), offset, limit, singlePage);
    page.items = _mapItems(rows);
    page.offset = offset;
    return page;
}

QCoro::Task<LibraryPage<MediaItem>> JellyfinServerAccess::_safeFetchMediaPage(QString path, QueryParameters query,
                                                                              QPointer<AbortController> abort,
                                                                              int offset, int limit, bool singlePage)
{
    try {
        MediaServerRequestOptions options;
        options.abort = abort;
        const MediaServerResponse response = co_await _get(path, std::move(query), std::move(options));
        // Raised inside the try block, so an HTTP error status is logged like a connection error.
        // Cancellations are logged here too, unlike in _safeFetchItemsArray.
        throwIfHttpError(response);
        co_return _pagedItems(response.data.json(), offset, limit, singlePage);
    } catch (...) {
        appLogger(lcServers())
                .warning(QStringLiteral("JellyfinClient: ") + path + QStringLiteral(" failed"),
                         errorText(std::current_exception()));
        throw;
    }
}

// With 1200 rows and a reported total of 1200, the requests start at 0, 500 and 1000. onProgress
// hears 500 and then 1000 rows, and the last page of 200 ends the walk. With a total of 1000, the
// second page brings count to 1000, so the loop ends without a second progress call.
QCoro::Task<QList<JsonValue>>
JellyfinServerAccess::_walkItemPages(QueryParameters query, std::function<void(const QList<JsonValue> &)> onProgress)
{
    QList<JsonValue> rows;
    int count = 0;
    std::optional<qint64> total;
    // A server that ignores StartIndex would hand the first page back for ever.
    PageWalkGuard guard(QStringLiteral("JellyfinClient /Items"));
    // Until a page reports a total, only a short or empty page or the guard ends the walk.
    while (!total || count < *total) {
        if (!guard.mayFetch(rows.size()))
            break;
        // Each page starts from a fresh copy, so StartIndex and Limit are appended once per
        // request. The caller's query should not carry either of them.
        QueryParameters pageQuery = query;
        pageQuery.append({QStringLiteral("StartIndex"), QString::number(count)});
        pageQuery.append({QStringLiteral("Limit"), QString::number(kWalkPageSize)});
        const MediaServerResponse response = co_await _get(kListingItemsPath, std::move(pageQuery));
        throwIfHttpError(response);
        const JsonValue body = response.data.json();
        const QList<JsonValue> page = itemRows(body, kWalkPageSize);
        // The guard gets the page's first Id along with its size, or none for an empty page. A
        // page it rejects is dropped before it reaches rows; with keepAndStop the rows are kept
        // and the walk ends after them.
        const PageWalkStep step = guard.check(kWalkPageSize, page.size(),
                                              page.isEmpty() ? std::nullopt : page.first().member("Id").text());
        if (step == PageWalkStep::dropAndStop)
            break;
        rows.append(page);
        if (body.isObject()) {
            // The inner count is the server's total and hides the running offset within this block
            // only. A page without the field leaves the earlier total in place.
            if (const auto count = body.member("TotalRecordCount").integer())
                total = *count;
        }
        if (page.isEmpty() || page.size() < kWalkPageSize || step == PageWalkStep::keepAndStop)
            break;
        count += int(page.size());
        // Not called when the known total is reached, as the caller then gets the full list as the
        // result.
        if (onProgress && (!total || count < *total))
            onProgress(rows);
    }
    co_return rows;
}

// ---- request plumbing

QCoro::Task<MediaServerResponse> JellyfinServerAccess::_get(QString path, QueryParameters query,
                                                            MediaServerRequestOptions options, bool allowFailover)
{
    // Parameters already in the options are kept, and the query is added after them.
    options.queryParameters.append(query);
    // The status is not checked here. Callers that need an error raised pass the response to
    // throwIfHttpError, as _getJson does.
    co_return co_await m_http->get(std::move(path), std::move(options), allowFailover);
}

QCoro::Task<JsonValue> JellyfinServerAccess::_getJson(QString path, QueryParameters query,
                                                      MediaServerRequestOptions options)
{
    const MediaServerResponse response = co_await _get(std::move(path), std::move(query), std::move(options));
    throwIfHttpError(response);
    co_return response.data.json();
}

QCoro::Task<MediaServerResponse> JellyfinServerAccess::_post(QString path, QueryParameters query, RequestBody body,
                                                             MediaServerRequestOptions options)
{
    options.queryParameters.append(query);
    // Replaces any body the options already carried.
    options.body = std::move(body);
    MediaServerResponse response = co_await m_http->post(std::move(path), std::move(options));
    throwIfHttpError(response);
    co_return response;
}

QCoro::Task<MediaServerResponse> JellyfinServerAccess::_delete(QString path, QueryParameters query,
                                                               MediaServerRequestOptions options)
{
    options.queryParameters.append(query);
    MediaServerResponse response = co_await m_http->del(std::move(path), std::move(options));
    throwIfHttpError(response);
    co_return response;
}

// ---- mapping

JellyfinImageAbsolutizer JellyfinServerAccess::_absolutizer() const
{
    return JellyfinImageAbsolutizer(m_connection.baseUrl, m_connection.accessToken, m_connection.baseUrls);
}

std::optional<QString> JellyfinServerAccess::_absolutizeImagePath(const std::optional<QString> &path) const
{
    return _absolutizer().absolutize(path);
}

QString JellyfinServerAccess::_withApiKey(const QString &url) const
{
    return _absolutizer().withApiKey(url);
}

QString JellyfinServerAccess::answerKey() const
{
    // The null character keeps the two parts apart: "ab" with "c" and "a" with "bc" would
    // otherwise give the same key.
    return m_connection.baseUrl + QChar(0) + m_connection.accessToken;
}

// ---- cache rows

QString JellyfinServerAccess::_itemCachePath(const QString &itemId) const
{
    // fetchItem writes and reads its row under this path and fetchItemFreshCacheFirst looks it up
    // there, so a change here orphans the stored rows. User "u1" and item "42" give
    // "/Users/u1/Items/42".
    return QStringLiteral("/Users/") + encodePathId(m_connection.userId) + QStringLiteral("/Items/")
            + encodePathId(itemId);
}

QCoro::Task<void> JellyfinServerAccess::_putCacheRow(QString path, Json data, QString failureMessage)
{
    // Nothing is rethrown, so a failed write cannot cost the caller an item that was already
    // fetched.
    try {
        ApiCache *responses = cache();
        if (responses)
            co_await responses->put(userScope(), path, std::move(data));
    } catch (...) {
        appLogger(lcServers()).warning(failureMessage, errorText(std::current_exception()));
    }
}

// ---- single items

QCoro::Task<std::optional<MediaItem>> JellyfinServerAccess::fetchItem(QString itemId)
{
    if (const auto running = m_inFlightItemLoads.constFind(itemId); running != m_inFlightItemLoads.cend()) {
        // A copy of the future, because the hash entry may be erased while this coroutine waits.
        const SharedFuture<std::optional<MediaItem>> load = *running;
        co_return co_await load;
    }
    const SharedFuture<std::optional<MediaItem>> load = share(_fetchItemOnce(itemId));
    // Entered before the clean-up is registered, so that the clean-up finds the entry whenever it
    // runs.
    m_inFlightItemLoads.insert(itemId, load);
    const LifeGuard::Token life = m_life;
    load.onReady([this, life, itemId, load] {
        // The callback can run after the client is gone, so the captured token is tested before
        // any member is touched.
        if (!life.alive())
            return;
        const auto entry = m_inFlightItemLoads.constFind(itemId);
        // Only the entry of this very load is removed, never one that a later call put under the
        // same id.
        if (entry != m_inFlightItemLoads.cend() && entry->sameAs(load))
            m_inFlightItemLoads.erase(entry);
    });
    co_return co_await load;
}

QCoro::Task<std::optional<MediaItem>> JellyfinServerAccess::_fetchItemOnce(QString itemId)
{
    const QString path = _itemCachePath(itemId);
    // The error is carried out of the handlers because C++ does not allow co_await inside a catch
    // block, and the cache fallback has to be awaited.
    std::exception_ptr failure;
    try {
        // Jellyfin's single item route takes the user alone and answers with
        // every field; Emby's reads the field list. The row keeps the path
        // under the user ("/Users/<user>/Items/<id>") on both servers: the
        // cache resolver finds items by it.
        const QueryParameters query = m_connection.dialect == MediaBrowserDialect::jellyfin
                ? QueryParameters{{QStringLiteral("userId"), m_connection.userId}}
                : QueryParameters{{QStringLiteral("Fields"), singleItemFields}};
        const MediaServerResponse response = co_await _get(m_paths.userItem(itemId), query);
        throwIfHttpError(response);
        const JsonValue body = response.data.json();
        // An answer that is not an object counts as no item: it is neither written to the cache
        // nor replaced by a cached copy.
        if (!body.isObject())
            co_return std::nullopt;
        const QString failure = QStringLiteral("JellyfinClient.fetchItem cache write failed");
        co_await _putCacheRow(path, json_view::toOwned(body), failure);
        co_return _mapItem(body);
    } catch (const MediaServerHttpException &e) {
        // The server answered that the item does not exist, so an old cached copy must not bring
        // it back.
        if (e.statusCode() == 404)
            co_return std::nullopt;
        // Any other status, such as 500, is an answer from the server and goes to the caller, as
        // does a cancellation. Only failures without a status, such as a lost connection, go on to
        // the cache.
        if (e.statusCode() || e.type() == MediaServerHttpErrorType::cancelled)
            throw;
        failure = std::current_exception();
    } catch (...) {
        failure = std::current_exception();
    }
    appLogger(lcServers()).warning(QStringLiteral("JellyfinClient.fetchItem network call failed"), errorText(failure));
    std::optional<MediaItem> cached = co_await _cachedItemFallback(path);
    // The caller sees the original network error; a failure of the cache read is only logged by
    // _cachedItemFallback.
    if (!cached)
        std::rethrow_exception(failure);
    co_return cached;
}

QCoro::Task<std::optional<MediaItem>> JellyfinServerAccess::_cachedItemFallback(QString path)
{
    try {
        ApiCache *responses = cache();
        std::optional<Json> row;
        if (responses)
            row = co_await responses->get(userScope(), path);
        if (row && row->is_object())
            co_return _mapItem(*row);
    } catch (...) {
        appLogger(lcServers())
                .warning(QStringLiteral("JellyfinClient.fetchItem cache fallback failed"),
                         errorText(std::current_exception()));
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<MediaItem>> JellyfinServerAccess::fetchItemFreshCacheFirst(QString itemId)
{
    try {
        ApiCache *responses = cache();
        const QString path = _itemCachePath(itemId);
        std::optional<Json> row;
        if (responses)
            row = co_await responses->getIfFresh(userScope(), path);
        if (row && row->is_object()) {
            // A stored row that gives no item is passed over, and the request below fetches the
            // item anew.
            if (std::optional<MediaItem> item = _mapItem(*row))
                co_return item;
        }
    } catch (...) {
        // A cache failure is only logged, and the read goes on to the network.
        appLogger(lcServers())
                .warning(QStringLiteral("JellyfinClient.fetchItemFreshCacheFirst cache read failed"),
                         errorText(std::current_exception()));
    }
    co_return co_await fetchItem(std::move(itemId));
}

} // namespace zorvan
