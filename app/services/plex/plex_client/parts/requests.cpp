/*
 * Carries the requests of one Plex server and turns its answers into metadata records stamped with
 * that server and a library section. A GET passes through getWithFailover, which raises HTTP
 * errors, and its answer is then read by the extract methods; cached JSON enters through the parse
 * methods and ends in the same tagging steps. Two walks collect long lists in pages: one joins the
 * raw entries into a single answer, the other gathers finished records. The header set and base
 * address are held both here and in the HTTP client, so they must be changed through setHeaders
 * and moveTo to stay equal.
 */
#include "app/services/plex/plex_client/parts/requests.h"

#include "app/services/services_log.h"
#include "app/utils/answer_bounds.h"
#include "app/utils/async/page_walk.h"
#include "app/utils/http/url_utils.h"
#include "app/utils/json/detached_entries.h"
#include "app/utils/json/plex_cache_parser.h"
#include "app/utils/logging/app_logger.h"
#include "app/utils/plex/plex_library_section_utils.h"

namespace zorvan {

namespace {

// Page size of both walks. getAllPagesResponse also takes a page of fewer entries as the last one
// when the server gives no total.
constexpr int kAllPagesSize = 200;

} // namespace

// The total is the server's and not the number of items here: 50 items at offset 100 of 230 give
// 50 items, totalCount 230 and offset 100.
LibraryPage<MediaItem> plexMediaPage(const PlexContentPage &page, int offset)
{
    LibraryPage<MediaItem> result{.totalCount = page.totalSize, .offset = offset};
    for (const PlexMetadataDto &record : page.items)
        result.items.append(mapPlexItem(record));
    return result;
}

PlexRequests::PlexRequests(FailoverHttpClientOptions http, QString serverId, std::optional<QString> serverName)
    : m_headers(http.defaultHeaders),
      m_baseUrl(http.baseUrl),
      m_serverId(std::move(serverId)),
      m_serverName(std::move(serverName))
{
    // Built in the body and not in the initializer list: `m_http` is declared first in the class,
    // so it would be initialized first and `http` would be moved from before the headers and base
    // address were copied out of it.
    m_http = std::make_unique<FailoverHttpClient>(std::move(http));
}

void PlexRequests::setHeaders(QMap<QString, QString> headers)
{
    m_headers = std::move(headers);
    // Passes the member, since the parameter has just been moved from.
    m_http->setDefaultHeaders(m_headers);
}

void PlexRequests::moveTo(QString endpoint)
{
    // The client gets its copy before `endpoint` is moved into the member; in the reverse order it
    // would receive a moved-from string. `m_baseUrl` must follow the client, because serverKey and
    // getWithFailover judge the origin by it.
    m_http->setBaseUrl(endpoint);
    m_baseUrl = std::move(endpoint);
}

namespace {

// The first entry's key of a raw page, for telling a repeated page apart.
std::optional<QString> firstEntryKey(const JsonValue &entries)
{
    std::optional<QString> key;
    bool first = true;
    entries.forEachElement([&](const JsonValue &entry) {
        // The element walk is not stopped early, so later entries are skipped by this flag. If the
        // first entry has neither key, the result stays empty and no later entry stands in for it.
        if (!first)
            return;
        first = false;
        key = json_view::textOf(entry.member("ratingKey"));
        if (!key)
            key = entry.member("key").text();
    });
    return key;
}

} // namespace

namespace {

// A page entry as the page-walk guard tells entries apart: by rating key.
struct KeyedMetadata
{
    PlexMetadataDto record;
    QString globalKey() const { return record.ratingKey; }
};

} // namespace

const QString &PlexRequests::serverKey(const QString &key) const
{
    // The error leaves the value empty, so the refused key itself does not reach its text. On
    // success the caller's own string is returned by reference and must outlive the use of the
    // result.
    if (!urlOnServer(m_baseUrl, key))
        throw ArgumentError(QStringLiteral("Plex key leaves the server"), QStringLiteral("key"), QString());
    return key;
}

QCoro::Task<MediaServerResponse> PlexRequests::getWithFailover(QString path, PlexGetOptions options)
{
    // Another origin (a Plex web service) never moves this server's endpoint.
    const bool onServer = urlOnServer(m_baseUrl, path).has_value();
    MediaServerRequestOptions request;
    request.abort = options.abort;
    request.headers = std::move(options.headers);
    request.queryParameters = std::move(options.queryParameters);
    request.timeoutMs = options.timeoutMs;
    request.maxBytes = options.maxBytes;
    // Failover needs both the caller's consent and a path on this server. `onServer` was worked
    // out above, before `path` is moved away.
    MediaServerResponse response =
            co_await m_http->get(std::move(path), std::move(request), options.allowEndpointFailover && onServer);
    throwIfHttpError(response);
    co_return response;
}

QCoro::Task<bool> PlexRequests::wrapBoolApiCall(std::function<QCoro::Task<MediaServerResponse>()> request,
                                                QString errorMessage)
{
    try {
        const MediaServerResponse response = co_await request();
        throwIfHttpError(response);
        // Stricter than the check before it: a 204 raises nothing but gives false.
        co_return response.statusCode == 200;
    } catch (...) {
        appLogger(lcServers()).error(errorMessage, errorText(std::current_exception()));
        // Raised again after logging, so a caller can tell a failed request from one answered with
        // another status than 200.
        throw;
    }
}

QCoro::Task<PlexContentPage> PlexRequests::fetchPaginatedList(QString path, QPointer<AbortController> abort, int size,
                                                              int start, std::optional<int> librarySectionID,
                                                              std::optional<QString> librarySectionTitle,
                                                              QueryParameters queryParameters)
{
    PlexGetOptions options;
    // Paging keys given by the caller are left out, so that each is sent once and with the values
    // of `start` and `size`.
    for (const auto &[key, value] : queryParameters) {
        if (key != QLatin1String("X-Plex-Container-Start") && key != QLatin1String("X-Plex-Container-Size"))
            options.queryParameters.append({key, value});
    }
    options.queryParameters.append(plexPaginationParams(start, size));
    options.abort = abort;
    const MediaServerResponse response = co_await getWithFailover(std::move(path), std::move(options));
    // The section arguments are only fallbacks here; `size` goes along as the cap on the entries
    // kept.
    co_return extractLibraryContentResult(response, librarySectionID, size, start, std::move(librarySectionTitle));
}

PlexContentPage PlexRequests::extractLibraryContentResult(const MediaServerResponse &response,
                                                          std::optional<int> librarySectionID, int size, int start,
                                                          std::optional<QString> librarySectionTitle) const
{
    PlexContentPage page;
    page.items = extractMetadataListWithLibrary(response, librarySectionID, std::move(librarySectionTitle), size);
    // Uses the number of entries kept, so the list has to be extracted first.
    page.totalSize = plexResponseTotalSize(response, page.items.size(), size, start);
    return page;
}

QList<PlexMetadataDto> PlexRequests::extractMetadataListWithLibrary(const MediaServerResponse &response,
                                                                    std::optional<int> librarySectionID,
                                                                    std::optional<QString> librarySectionTitle,
                                                                    std::optional<qsizetype> asked) const
{
    QList<PlexMetadataDto> items;
    const std::optional<JsonValue> container = plexMediaContainer(response);
    if (!container)
        return items;
    const JsonValue metadata = container->member("Metadata");
    if (metadata.isNull())
        return items;
    if (!metadata.isList())
        throw TypeError(QStringLiteral("Plex Metadata must be a list"));
    // The container's section replaces the argument, and createTaggedMetadataWithLibrary lets the
    // entry's own replace both: argument 1, container 2 and entry 3 give 3, while an entry without
    // a section gets 2.
    if (const std::optional<qint64> own = plexLibrarySectionIdFromJson(*container))
        librarySectionID = int(*own);
    if (std::optional<QString> own = plexLibrarySectionTitleFromJson(*container))
        librarySectionTitle = std::move(own);
    // With 50 asked and 80 answered, the first 50 are kept and the other 30 are passed over
    // without even a check of their shape.
    const qsizetype take = answer_bounds::entriesToTake(asked);
    const qsizetype answered = metadata.size();
    QList<JsonValue> entries;
    entries.reserve(std::min(answered, take));
    metadata.forEachElement([&](const JsonValue &entry) {
        if (entries.size() >= take)
            return;
        if (!entry.isObject())
            throw TypeError(QStringLiteral("Plex Metadata entry must be an object"));
        entries.append(entry);
    });
    if (answered > take) {
        answer_bounds::logDroppedEntries(appLogger(lcServers()), QStringLiteral("Plex metadata"), take, answered);
        // The entries kept would each keep the whole answer alive.
        entries = answer_bounds::detachedEntries(entries);
    }
    // Records are built only after the cut, so dropped entries are never parsed into records.
    items.reserve(entries.size());
    for (const JsonValue &entry : std::as_const(entries))
        items.append(createTaggedMetadataWithLibrary(entry, librarySectionID, librarySectionTitle));
    return items;
}

// `librarySectionID` and `librarySectionTitle` are replaced independently, so an entry that names
// only its id still takes the title from the caller.
template <JsonTree V>
PlexMetadataDto PlexRequests::createTaggedMetadataWithLibrary(const V &entry, std::optional<int> librarySectionID,
                                                              std::optional<QString> librarySectionTitle) const
{
    PlexMetadataDto item = PlexMetadataDto::fromJson(entry);
    if (const std::optional<qint64> own = plexLibrarySectionIdFromJson(entry))
        librarySectionID = int(*own);
    if (std::optional<QString> own = plexLibrarySectionTitleFromJson(entry))
        librarySectionTitle = std::move(own);
    return tagMetadataWithLibrary(std::move(item), librarySectionID, std::move(librarySectionTitle));
}

template <JsonTree V>
PlexMetadataDto PlexRequests::createTaggedMetadata(const V &entry) const
{
    return tagMetadata(PlexMetadataDto::fromJson(entry));
}

PlexMetadataDto PlexRequests::tagMetadataWithLibrary(PlexMetadataDto item, std::optional<int> librarySectionID,
                                                     std::optional<QString> librarySectionTitle) const
{
    return plexMetadataWithLibrarySection(tagMetadata(std::move(item)), librarySectionID,
                                          std::move(librarySectionTitle));
}

// Sets the server id on every record, but the name only if the client has one.
PlexMetadataDto PlexRequests::tagMetadata(PlexMetadataDto item) const
{
    PlexMetadataDto::Changes changes;
    changes.serverId = m_serverId;
    if (m_serverName)
        changes.serverName = *m_serverName;
    return std::move(item).copyWith(changes);
}

// The cached counterpart of extractMetadataListWithLibrary, with the same order of sections but no
// cap on the entries. A cache without a metadata list gives an empty list.
QList<PlexMetadataDto> PlexRequests::parseMetadataListFromCachedResponse(const Json &cached) const
{
    QList<PlexMetadataDto> items;
    const Json *container = PlexCacheParser::extractMediaContainer(&cached);
    std::optional<int> sectionId;
    std::optional<QString> sectionTitle;
    if (container) {
        if (const std::optional<qint64> id = plexLibrarySectionIdFromJson(*container))
            sectionId = int(*id);
        sectionTitle = plexLibrarySectionTitleFromJson(*container);
    }
    const Json *metadata = PlexCacheParser::extractMetadataList(&cached);
    if (!metadata)
        return items;
    items.reserve(qsizetype(metadata->size()));
    for (const Json &entry : *metadata)
        items.append(createTaggedMetadataWithLibrary(entry, sectionId, sectionTitle));
    return items;
}

std::optional<PlexMetadataDto> PlexRequests::parseMetadataWithImagesFromCachedResponse(const Json &cached) const
{
    const Json *entry = PlexCacheParser::extractFirstMetadata(&cached);
    if (!entry)
        return std::nullopt;
    const Json *container = PlexCacheParser::extractMediaContainer(&cached);
    // The section is settled here, entry first and container second, because this path parses with
    // fromJsonWithImages and so bypasses createTaggedMetadataWithLibrary. Id and title fall back
    // separately.
    std::optional<qint64> sectionId = plexLibrarySectionIdFromJson(*entry);
    if (!sectionId && container)
        sectionId = plexLibrarySectionIdFromJson(*container);
    std::optional<QString> sectionTitle = plexLibrarySectionTitleFromJson(*entry);
    if (!sectionTitle && container)
        sectionTitle = plexLibrarySectionTitleFromJson(*container);
    return tagMetadataWithLibrary(PlexMetadataDto::fromJsonWithImages(*entry),
                                  sectionId ? std::optional<int>(int(*sectionId)) : std::nullopt, sectionTitle);
}

// Walks the pages and writes one JSON container around their entries. With 412 entries the offsets
// are 0, 200 and 400, the last page brings 12, and the joined answer states 412 as both size and
// totalSize. An exception on any page ends the walk without a partial result.
QCoro::Task<MediaServerResponse> PlexRequests::getAllPagesResponse(QString path, QueryParameters queryParameters)
{
    // The answer is put together from the raw texts of the pages' entries and
    // decoded once, so no entry is converted into another tree on the way.
    std::optional<MediaServerResponse> firstResponse;
    std::optional<QByteArray> containerMembers; // the first container's members but the list and its counts
    QByteArray entries;
    qsizetype count = 0;
    int offset = 0;
    PageWalkGuard guard(QStringLiteral("Plex ") + path);
    while (guard.mayFetch(count)) {
        PlexGetOptions options;
        options.queryParameters = queryParameters;
        options.queryParameters.append(plexPaginationParams(offset, kAllPagesSize));
        MediaServerResponse response = co_await getWithFailover(path, std::move(options));
        const std::optional<JsonValue> pageContainer = plexMediaContainer(response);
        JsonValue metadata;
        // Without a list `metadata` keeps its default value, and the page is treated as one
        // without entries.
        if (pageContainer && pageContainer->member("Metadata").isList())
            metadata = pageContainer->member("Metadata");
        const qsizetype received = metadata.size();
        // Checked before the entries are added, so that a page to be dropped never reaches the
        // joined text; keepAndStop lets the page in and ends the loop further down.
        const PageWalkStep step = guard.check(kAllPagesSize, received, firstEntryKey(metadata));
        if (!firstResponse)
            firstResponse = response;
        // Kept apart from `firstResponse`, as the first answer may have no container and a later
        // one then supplies the members.
        if (pageContainer && !containerMembers) {
            QByteArray members;
            pageContainer->forEachMember([&](std::string_view name, const JsonValue &value) {
                // These three are written anew at the end from the joined entries; copying them
                // would put the same names into the object twice.
                if (name == "Metadata" || name == "size" || name == "totalSize")
                    return;
                // The name goes through the JSON writer to be quoted and escaped. The trailing
                // comma is right because `Metadata` always follows these members.
                members += QByteArray::fromStdString(Json(std::string(name)).dump()) + ':' + value.toJson() + ',';
            });
            containerMembers = std::move(members);
        }
        if (step == PageWalkStep::dropAndStop)
            break;
        metadata.forEachElement([&](const JsonValue &entry) {
            if (count++ > 0)
                entries += ',';
            entries += entry.toJson();
        });
        // The total is taken from the response header, else from the container's totalSize, else
        // guessed. In the guess a full page counts one more than seen: 200 entries at offset 0
        // give 201, so the walk goes on; 50 more at offset 200 give 250, so it stops.
        int total = 0;
        if (const std::optional<qint64> header = plexResponseHeaderInt(response))
            total = int(*header);
        else if (const std::optional<qint64> own =
                         pageContainer ? json_view::flexibleInt(pageContainer->member("totalSize")) : std::nullopt)
            total = int(*own);
        else
            total = offset + int(received) + (received >= kAllPagesSize ? 1 : 0);
        if (received == 0 || offset + received >= total || step == PageWalkStep::keepAndStop)
            break;
        // Advances by what was received and not by the page size, so a server that sends shorter
        // pages leaves no gap.
        offset += int(received);
    }
    const QByteArray countText = QByteArray::number(count);
    // With no container and no entries this still yields a valid object with an empty list and
    // counts of 0.
    QByteArray body = QByteArrayLiteral("{\"MediaContainer\":{") + containerMembers.value_or(QByteArray())
            + QByteArrayLiteral("\"Metadata\":[") + entries + QByteArrayLiteral("],\"size\":") + countText
            + QByteArrayLiteral(",\"totalSize\":") + countText + QByteArrayLiteral("}}");
    MediaServerResponse result;
    // Status, headers and request address come from the first page; only the body stands for the
    // whole walk.
    if (firstResponse) {
        result.statusCode = firstResponse->statusCode;
        result.headers = firstResponse->headers;
        result.requestUri = firstResponse->requestUri;
        result.finalUrl = firstResponse->requestUri;
    }
    result.data =
            co_await decodeResponseBody(std::move(body), QByteArrayLiteral("application/json"), m_http->jsonParsers());
    co_return result;
}

QCoro::Task<QList<PlexMetadataDto>> PlexRequests::fetchAllPages(PlexPageFetcher fetchPage)
{
    // Wraps each record so that the page walk can ask it for a key. The fetcher gets no abort
    // controller. This lambda is a coroutine, whose captures live in the lambda object and not in
    // the coroutine frame, so that object must outlive each page being read.
    PageFetcher<KeyedMetadata> pages = [fetchPage](int offset, int limit) -> QCoro::Task<LibraryPage<KeyedMetadata>> {
        PlexContentPage page = co_await fetchPage(offset, limit, nullptr);
        LibraryPage<KeyedMetadata> keyed{{}, page.totalSize, offset};
        keyed.items.reserve(page.items.size());
        for (PlexMetadataDto &record : page.items)
            keyed.items.append(KeyedMetadata{std::move(record)});
        co_return keyed;
    };
    QList<KeyedMetadata> keyed = co_await drainPages(std::move(pages), kAllPagesSize);
    QList<PlexMetadataDto> records;
    records.reserve(keyed.size());
    // Takes the records out of their wrappers by move, in the order in which the pages gave them.
    for (KeyedMetadata &entry : keyed)
        records.append(std::move(entry.record));
    co_return records;
}

// The template bodies are in this source file, so other files can link only against the tree types
// named here. Another JSON tree type needs its own lines.
template PlexMetadataDto PlexRequests::createTaggedMetadataWithLibrary<Json>(const Json &, std::optional<int>,
                                                                             std::optional<QString>) const;
template PlexMetadataDto PlexRequests::createTaggedMetadataWithLibrary<JsonValue>(const JsonValue &, std::optional<int>,
                                                                                  std::optional<QString>) const;
template PlexMetadataDto PlexRequests::createTaggedMetadata<Json>(const Json &) const;
template PlexMetadataDto PlexRequests::createTaggedMetadata<JsonValue>(const JsonValue &) const;

} // namespace zorvan
