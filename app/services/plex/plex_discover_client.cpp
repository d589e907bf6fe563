/*
 * Queries the Plex Discover provider and turns its JSON answers into hubs, pages, search results
 * and metadata. The query methods all end in request(), which keeps the target on the configured
 * origin, attaches the session token and raises PlexDiscoverException for a failing status. The
 * home screen is built in two stages: one request lists the hubs, then a few workers that share a
 * HubFetch load their items. Watchlist reads ask for a whole page first and fall back to smaller
 * ranges when the server rejects the size.
 */
#include "app/services/plex/plex_discover_client.h"

#include "app/services/services_log.h"
#include "app/utils/async/task_helpers.h"
#include "app/utils/clock.h"
#include "app/utils/http/abortable_http_request.h"
#include "app/utils/http/managed_http_client.h"
#include "app/utils/http/media_server_http_client.h"
#include "app/utils/json/flexible_json_readers.h"
#include "app/utils/json/json_view.h"
#include "app/utils/logging/app_logger.h"

#include <algorithm>
#include <set>
#include <vector>

namespace zorvan {

namespace {

// The first object of the answer's "MediaContainer" (an object, or a list
// holding one); a null value, read as an empty object, otherwise.
JsonValue mediaContainer(const std::optional<JsonValue> &answer)
{
    // request() gives no answer only for a 404 its caller allowed. That case and a missing
    // container both end as a null value, so callers can go on with member() without a check.
    if (!answer)
        return {};
    return flexible::firstMap(answer->member("MediaContainer")).value_or(JsonValue());
}

QList<JsonValue> metadataOf(const JsonValue &container)
{
    return flexible::mapList(container.member("Metadata"));
}

// A member's text form, trimmed; none when absent or empty.
std::optional<QString> trimmedTextForm(const JsonValue &object, std::string_view name)
{
    const std::optional<QString> text = json_view::textOf(object.member(name));
    // Blank text counts as absent, which lets getHomeHubs move on to its next candidate for a key
    // or identifier.
    if (!text || text->trimmed().isEmpty())
        return std::nullopt;
    return text->trimmed();
}

// The message of an error body: {"Error": [{"message": ...}]} or its "error".
QString errorMessage(const QByteArray &body)
{
    // A body that is not JSON must not replace the HTTP failure with a parse error: the exception
    // is logged here and the caller still reports the status, with the generic message below.
    try {
        const JsonValue decoded = DecodedJson::parse(body);
        if (const std::optional<JsonValue> error = flexible::firstMap(decoded.member("Error"))) {
            for (std::string_view name : {std::string_view("message"), std::string_view("error")}) {
                if (std::optional<QString> text = json_view::textOf(error->member(name)))
                    return *text;
            }
        }
    } catch (const JsonBodyError &) {
        appLogger(lcServers())
                .debug(QStringLiteral("Plex Discover: the error body is no JSON"), errorText(std::current_exception()));
    }
    return QStringLiteral("Request failed");
}

} // namespace

QString PlexDiscoverException::toString() const
{
    // The message is filled in last because each arg() call scans the whole string again; a "%2"
    // inside the message would otherwise be taken for a placeholder.
    return QStringLiteral("PlexDiscoverException(%1): %2").arg(m_statusCode).arg(message());
}

// State shared by getHomeHubs and its workers, held by shared_ptr so that it lives as long as any
// of them. pages[i] belongs to hubs[i], and a slot stays empty when its fetch failed.
struct PlexDiscoverClient::HubFetch
{
    struct Hub
    {
        QString id;
        QString key;
        QString title;
        std::optional<QString> style;
    };
    std::vector<Hub> hubs;
    std::vector<std::optional<PlexDiscoverPage>> pages;
    size_t next = 0;
    // Later failures are only logged. This one reaches the caller only if no hub gave a page.
    std::exception_ptr firstError;
};

PlexDiscoverClient::PlexDiscoverClient(PlexDiscoverSession session, PlexDiscoverClientOptions options)
    : m_session(std::move(session)),
      m_baseUrl(options.hosts.discoverProvider),
      m_client(std::move(options.client)),
      m_timeoutMs(options.timeoutMs)
{
    if (!m_client)
        m_client = createPlatformClient(nullptr);
}

PlexDiscoverClient::~PlexDiscoverClient() = default;

void PlexDiscoverClient::dispose()
{
    // Closes the client whether it came in through the options or was created by the constructor.
    m_client->close();
}

// Sends one GET or PUT and gives the decoded object. No value means a 404 that allowNotFound
// permits; any other status outside 200 to 299 throws. Path and query are taken by value because
// the coroutine frame must keep them across its suspension points.
QCoro::Task<std::optional<JsonValue>> PlexDiscoverClient::request(const char *methodName, QString path,
                                                                  QueryParameters query, bool allowNotFound)
{
    const QByteArray method(methodName);
    // Only a path on the provider's origin may carry the token.
    const QUrl reference(path);
    if (!reference.isValid() || !reference.scheme().isEmpty() || !reference.authority().isEmpty()
        || !reference.path().startsWith(u'/'))
        throw ArgumentError(QStringLiteral("Plex Discover paths must stay on the provider host"),
                            QStringLiteral("path"), path);
    if (method != "GET" && method != "PUT")
        throw ArgumentError(QStringLiteral("Unsupported Plex Discover method"), QStringLiteral("method"),
                            QString::fromLatin1(method));

    // Joining the strings keeps a path prefix of the base URL: with a base path of "/v1",
    // "/hubs/x" becomes "/v1/hubs/x", whereas QUrl::resolved() would drop the prefix. A fragment
    // in the path is left out, since only its path and query are copied.
    QByteArray target = m_baseUrl.toEncoded(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::StripTrailingSlash)
            + reference.path(QUrl::FullyEncoded).toUtf8();
    QByteArrayList queryParts;
    // A hub key may carry a query of its own. It goes first and the parameters follow:
    // "/hubs/a?x=1" with limit 5 gives "?x=1&limit=5". Names present in both are not merged.
    if (reference.hasQuery() && !reference.query().isEmpty())
        queryParts.append(reference.query(QUrl::FullyEncoded).toUtf8());
    if (const QByteArray extra = encodeQueryParameters(query); !extra.isEmpty())
        queryParts.append(extra);
    if (!queryParts.isEmpty())
        target += '?' + queryParts.join('&');
    const QUrl url = QUrl::fromEncoded(target, QUrl::StrictMode);
    // Checks the origin again on the assembled URL, since that is the one the request with the
    // token is sent to.
    if (!url.isValid() || url.host() != m_baseUrl.host() || url.scheme() != m_baseUrl.scheme()
        || url.port() != m_baseUrl.port())
        throw ArgumentError(QStringLiteral("Plex Discover paths must stay on the provider host"),
                            QStringLiteral("path"), path);

    AbortableHttpRequest http;
    http.method = method;
    http.url = url;
    // Only the path goes into the log and the operation name; the query, which may hold search
    // text, stays out.
    const QString loggedPath = reference.path(QUrl::FullyEncoded);
    http.operationName = QStringLiteral("Discover ") + QString::fromLatin1(method) + u' ' + loggedPath;
    http.timeoutMs = m_timeoutMs;
    http.headers = {
            {QStringLiteral("Accept"), QStringLiteral("application/json")},
            {QStringLiteral("Content-Type"), QStringLiteral("application/json")},
            {QStringLiteral("X-Plex-Token"), m_session.token},
            {QStringLiteral("X-Plex-Client-Identifier"), m_session.clientIdentifier},
            {QStringLiteral("X-Plex-Product"), QStringLiteral("Zorvan")},
            {QStringLiteral("X-Plex-Version"), QStringLiteral("2")},
    };
    const qint64 sentAt = appClock().steadyMs();
    const HttpResponse response = co_await sendAbortableHttpRequest(*m_client, std::move(http));
    appLogger(lcServers())
            .debug(QStringLiteral("Discover %1 %2 → %3 (%4ms)")
                           .arg(QString::fromLatin1(method), loggedPath)
                           .arg(response.statusCode)
                           .arg(appClock().steadyMs() - sentAt));

    // Has to come before the range check below, which would throw for a 404 as well.
    if (allowNotFound && response.statusCode == 404)
        co_return std::nullopt;
    if (response.statusCode < 200 || response.statusCode > 299)
        throw PlexDiscoverException(response.statusCode, errorMessage(response.body));
    const ResponseData decoded = co_await decodeResponseBody(response.body, QByteArrayLiteral("application/json"));
    const JsonValue json = decoded.json();
    // A list or plain value becomes a null JsonValue rather than no value, so that nullopt keeps
    // its one meaning of a permitted 404.
    co_return json.isObject() ? json : JsonValue();
}

// Lists the hubs, has the workers fill one page for each, then builds the result by index. The
// hubs thus keep the server's order, whichever fetch ends first.
QCoro::Task<QList<PlexDiscoverHub>> PlexDiscoverClient::getHomeHubs(bool tvMode)
{
    const QueryParameters query = {{QStringLiteral("includeMeta"), 1}};
    const std::optional<JsonValue> answer = co_await request("GET", QStringLiteral("/hubs/sections/home"), query);
    auto fetch = std::make_shared<HubFetch>();
    std::set<QString> identifiers;
    for (const JsonValue &entry : flexible::mapList(mediaContainer(answer).member("Hub"))) {
        const std::optional<QString> type = trimmedTextForm(entry, "type");
        std::optional<QString> key = trimmedTextForm(entry, "key");
        // The key falls back to "hubKey" and the identifier to the key, so an entry with just a
        // hubKey "/hubs/a" and a title is kept, with "/hubs/a" as both.
        if (!key)
            key = trimmedTextForm(entry, "hubKey");
        std::optional<QString> identifier = trimmedTextForm(entry, "hubIdentifier");
        if (!identifier)
            identifier = key;
        const std::optional<QString> title = trimmedTextForm(entry, "title");
        // The insert stands last so that only an entry passing the other tests claims its
        // identifier. A skipped clip hub therefore does not block a later usable hub of the same
        // identifier; among usable ones the first wins.
        if (type == u"directory" || type == u"clip" || !key || !identifier || !title
            || !identifiers.insert(*identifier).second)
            continue;
        fetch->hubs.push_back({*identifier, *key, *title, trimmedTextForm(entry, "style")});
    }
    if (fetch->hubs.empty())
        co_return QList<PlexDiscoverHub>();

    // The slots must exist before the first worker is called: QCoro tasks start running at the
    // call, and the workers write by index.
    fetch->pages.resize(fetch->hubs.size());
    std::vector<QCoro::Task<void>> workers;
    const size_t workerCount = std::min<size_t>(kHomeHubFetchesAtOnce, fetch->hubs.size());
    for (size_t i = 0; i < workerCount; ++i)
        workers.push_back(fetchHubPages(fetch, tvMode));
    co_await awaitAll(std::move(workers));

    const bool anyPage = std::any_of(fetch->pages.cbegin(), fetch->pages.cend(),
                                     [](const std::optional<PlexDiscoverPage> &page) { return page.has_value(); });
    // One loaded page, even an empty one, is enough to return what there is; the error is rethrown
    // only when every hub failed.
    if (fetch->firstError && !anyPage)
        std::rethrow_exception(fetch->firstError);

    QList<PlexDiscoverHub> hubs;
    for (size_t i = 0; i < fetch->hubs.size(); ++i) {
        const std::optional<PlexDiscoverPage> &fetched = fetch->pages[i];
        if (!fetched || fetched->items.isEmpty())
            continue;
        const HubFetch::Hub &hub = fetch->hubs[i];
        PlexDiscoverPage page;
        page.items = fetched->items.first(std::min<qsizetype>(kHomeHubItemLimit, fetched->items.size()));
        // The workers ask for one item above the limit. That extra item is cut off above and
        // serves only as a sign that more exist; a totalSize above the limit says the same when
        // the server sent fewer items.
        page.hasMore = fetched->items.size() > kHomeHubItemLimit || fetched->totalSize.value_or(0) > kHomeHubItemLimit;
        page.totalSize = fetched->totalSize;
        hubs.append(PlexDiscoverHub{hub.id, hub.key, hub.title, hub.style, std::move(page)});
    }
    co_return hubs;
}

// One of the workers of getHomeHubs: takes the next hub not yet taken until
// none is left. The workers run on one event loop, so the shared index and
// slots need no lock.
QCoro::Task<void> PlexDiscoverClient::fetchHubPages(std::shared_ptr<HubFetch> fetch, bool tvMode)
{
    while (fetch->next < fetch->hubs.size()) {
        // The index is advanced before the co_await, so another worker that runs during the
        // suspension takes the following hub and not this one.
        const size_t index = fetch->next++;
        const HubFetch::Hub hub = fetch->hubs[index];
        // Catching inside the loop confines a failure to its own hub: the slot stays empty and the
        // worker goes on to the next.
        try {
            fetch->pages[index] = co_await getHub(hub.key, tvMode, kHomeHubItemLimit + 1);
        } catch (...) {
            appLogger(lcServers())
                    .warning(QStringLiteral("Plex Discover: home hub %1 failed").arg(hub.id),
                             errorText(std::current_exception()));
            if (!fetch->firstError)
                fetch->firstError = std::current_exception();
        }
    }
}

QCoro::Task<PlexDiscoverPage> PlexDiscoverClient::getHub(QString hubKey, bool tvMode, int limit)
{
    // A limit of 0 becomes 1 and 900 becomes 500. The clamped value is both sent and enforced on
    // the answer below.
    limit = std::clamp(limit, 1, 500);
    const QueryParameters query = {
            {QStringLiteral("limit"), limit},
            {QStringLiteral("includeGuids"), 1},
            {QStringLiteral("includeMeta"), 1},
            {QStringLiteral("includeUserState"), 1},
            {QStringLiteral("excludeElements"), tvMode ? QStringLiteral("Media") : QStringLiteral("Media,Image")},
    };
    const std::optional<JsonValue> answer = co_await request("GET", hubKey, query);
    const JsonValue container = mediaContainer(answer);
    QList<JsonValue> items = metadataOf(container);
    // Items may sit directly in the container or inside its first "Hub"; the nested list is read
    // only when the direct one is empty.
    if (items.isEmpty()) {
        if (const std::optional<JsonValue> hub = flexible::firstMap(container.member("Hub")))
            items = metadataOf(*hub);
    }
    if (items.size() > limit)
        items.resize(limit);
    // hasMore is always false here. getHomeHubs works out its own from the item count and
    // totalSize.
    co_return PlexDiscoverPage{std::move(items), false, json_view::flexibleInt(container.member("totalSize"))};
}

// Pages count from 1, and lower numbers are read as 1. Page 3 of size 50 starts at 100; the cast
// to qint64 comes before the multiplication so that a large page number cannot overflow int.
QCoro::Task<PlexDiscoverPage> PlexDiscoverClient::getWatchlist(int pageSize, int pageNumber)
{
    const int size = std::clamp(pageSize, 1, 500);
    const qint64 start = (qint64(std::max(pageNumber, 1)) - 1) * size;
    std::exception_ptr failure;
    try {
        co_return co_await watchlistRange(start, size);
    } catch (const PlexDiscoverException &e) {
        // Chunking is tried only for a 400 whose message names the container size, and only if a
        // chunk would be smaller than the size refused. Every other failure goes to the caller
        // unchanged.
        if (size <= kWatchlistChunkSize || e.statusCode() != 400 || !e.message().toLower().contains(u"container-size"))
            throw;
        // C++ forbids co_await inside a catch handler, so the exception is kept for the log and
        // the refetch runs after the block.
        failure = std::current_exception();
    }
    appLogger(lcServers())
            .warning(QStringLiteral("Plex Discover: container size %1 rejected, refetching in chunks of %2")
                             .arg(size)
                             .arg(kWatchlistChunkSize),
                     errorText(failure));
    PlexDiscoverPage collected;
    PlexDiscoverPage chunk;
    // The start moves by the number of items received, so a short chunk leaves no gap. If the
    // chunk size were 50, a size of 120 would ask for 50, 50 and 20. An empty chunk ends the loop
    // even if hasMore is set, as the same start would otherwise be requested again and again.
    do {
        const int chunkSize = std::min<int>(kWatchlistChunkSize, size - int(collected.items.size()));
        chunk = co_await watchlistRange(start + collected.items.size(), chunkSize);
        collected.items.append(chunk.items);
    } while (collected.items.size() < size && chunk.hasMore && !chunk.items.isEmpty());
    // The last chunk measured hasMore from its own end, which is also the end of the collected
    // range, so its value holds for the whole page.
    collected.hasMore = chunk.hasMore;
    collected.totalSize = chunk.totalSize;
    co_return collected;
}

QCoro::Task<PlexDiscoverPage> PlexDiscoverClient::watchlistRange(qint64 start, int size)
{
    const QueryParameters query = {
            {QStringLiteral("X-Plex-Container-Start"), start},
            {QStringLiteral("X-Plex-Container-Size"), size},
            {QStringLiteral("includeGuids"), 1},
            {QStringLiteral("includeMeta"), 1},
    };
    const std::optional<JsonValue> answer =
            co_await request("GET", QStringLiteral("/library/sections/watchlist/all"), query);
    const JsonValue container = mediaContainer(answer);
    PlexDiscoverPage page{metadataOf(container), false, json_view::flexibleInt(container.member("totalSize"))};
    // The total falls back from "totalSize" to "size" and then to the number of items received; in
    // that last case hasMore is always false.
    const qint64 total =
            page.totalSize.value_or(json_view::flexibleInt(container.member("size")).value_or(page.items.size()));
    // With start 100, 50 items and a total of 180, 150 is below 180 and more remain.
    page.hasMore = start + page.items.size() < total;
    co_return page;
}

QCoro::Task<void> PlexDiscoverClient::setWatchlisted(QString ratingKey, bool watchlisted)
{
    const QString path =
            watchlisted ? QStringLiteral("/actions/addToWatchlist") : QStringLiteral("/actions/removeFromWatchlist");
    const QueryParameters query = {{QStringLiteral("ratingKey"), ratingKey}};
    // The answer's body is not used. A failure, 404 included, reaches the caller as an exception.
    co_await request("PUT", path, query);
}

// Flattens the groups of the answer into one list, keeping the order of groups and of hits within
// them; a hit without a metadata object is dropped.
QCoro::Task<QList<PlexDiscoverSearchResult>> PlexDiscoverClient::search(QString query)
{
    const QueryParameters parameters = {
            {QStringLiteral("query"), query},
            {QStringLiteral("limit"), 30},
            {QStringLiteral("searchTypes"), QStringLiteral("movies,tv")},
            {QStringLiteral("searchProviders"), QStringLiteral("discover")},
            {QStringLiteral("includeGuids"), 1},
            {QStringLiteral("includeMetadata"), 1},
            {QStringLiteral("filterPeople"), 1},
    };
    const std::optional<JsonValue> answer = co_await request("GET", QStringLiteral("/library/search"), parameters);
    QList<PlexDiscoverSearchResult> results;
    for (const JsonValue &group : flexible::mapList(mediaContainer(answer).member("SearchResults"))) {
        for (const JsonValue &hit : flexible::mapList(group.member("SearchResult"))) {
            if (std::optional<JsonValue> metadata = flexible::firstMap(hit.member("Metadata")))
                results.append(PlexDiscoverSearchResult{std::move(*metadata)});
        }
    }
    co_return results;
}

QCoro::Task<std::optional<JsonValue>> PlexDiscoverClient::getMetadata(QString ratingKey)
{
    // The encoding keeps the rating key within one path segment: a "/" or "?" in it would
    // otherwise change the path or begin a query.
    const QString path = QStringLiteral("/library/metadata/") + QString::fromLatin1(encodeUriComponent(ratingKey));
    const QueryParameters query = {{QStringLiteral("includeGuids"), 1}};
    const std::optional<JsonValue> answer = co_await request("GET", path, query, /*allowNotFound=*/true);
    if (!answer)
        co_return std::nullopt;
    // No value can thus mean a 404 or an answer without metadata; callers cannot tell the two
    // apart.
    co_return flexible::firstMap(mediaContainer(answer).member("Metadata"));
}

QCoro::Task<QList<JsonValue>> PlexDiscoverClient::getRelated(QString ratingKey)
{
    const QString path = QStringLiteral("/library/metadata/") + QString::fromLatin1(encodeUriComponent(ratingKey))
            + QStringLiteral("/related");
    const QueryParameters noQuery;
    const std::optional<JsonValue> answer = co_await request("GET", path, noQuery, /*allowNotFound=*/true);
    if (!answer)
        co_return QList<JsonValue>();
    const JsonValue container = mediaContainer(answer);
    // With a "Hub" member the items of all hubs are joined in order, and an item listed in two
    // hubs appears twice. Without one the container's own list is used. A 404 has already given an
    // empty list.
    if (!container.has("Hub"))
        co_return metadataOf(container);
    QList<JsonValue> items;
    for (const JsonValue &hub : flexible::mapList(container.member("Hub")))
        items.append(metadataOf(hub));
    co_return items;
}

QCoro::Task<std::optional<JsonValue>> PlexDiscoverClient::match(ExternalIds ids)
{
    auto present = [](const std::optional<QString> &id) { return id && !id->isEmpty(); };
    QString guid;
    if (present(ids.imdb))
        guid = QStringLiteral("imdb://") + *ids.imdb;
    else if (present(ids.tmdb))
        guid = QStringLiteral("tmdb://") + *ids.tmdb;
    else if (present(ids.tvdb))
        guid = QStringLiteral("tvdb://") + *ids.tvdb;
    else
        co_return std::nullopt;
    const QueryParameters query = {{QStringLiteral("guid"), guid}, {QStringLiteral("includeGuids"), 1}};
    const std::optional<JsonValue> answer =
            co_await request("GET", QStringLiteral("/library/metadata/matches"), query, /*allowNotFound=*/true);
    if (!answer)
        co_return std::nullopt;
    // Only the first match is returned, even if the server lists several.
    co_return flexible::firstMap(mediaContainer(answer).member("Metadata"));
}

} // namespace zorvan
