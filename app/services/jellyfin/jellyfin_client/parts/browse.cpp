// Item queries and paging, libraries, library content, filters and sort
// options of JellyfinClient.
#include "app/services/jellyfin/jellyfin_client.h"

#include "app/i18n/locale_settings.h"

#include "app/services/jellyfin/jellyfin_client/parts/continue_watching.h"
#include "app/services/jellyfin/jellyfin_client/parts/item_queries.h"
#include "app/services/jellyfin/library_query_translator.h"
#include "app/services/services_log.h"
#include "app/utils/async/page_walk.h"
#include "app/utils/async/task_helpers.h"
#include "app/utils/http/media_server_retry.h"

namespace zorvan {

using namespace jellyfin_queries;

namespace {

constexpr int kWalkPageSize = 500;
constexpr qint64 kFilterTimeoutMs = 8'000;

const QString kBrowseItemsPath = QStringLiteral("/Items");

bool isCancellationBrowse(const std::exception_ptr &error)
{
    bool cancelled = false;
    visitError<MediaServerHttpException>(error, [&](const MediaServerHttpException &e) {
        cancelled = e.type() == MediaServerHttpErrorType::cancelled;
    });
    return cancelled;
}

void logFailure(const QString &message, const std::exception_ptr &error)
{
    appLogger(lcServers()).warning(message, errorText(error));
}

} // namespace

// ---- item queries

const i18n::Translations &JellyfinClient::_texts() const
{
    if (m_environment.locale)
        return m_environment.locale->currentTranslations();
    if (!m_baseTexts)
        m_baseTexts = std::make_shared<i18n::LocaleSettings>();
    return m_baseTexts->currentTranslations();
}

QString JellyfinClient::_withDialectRowFields(const QString &fields) const
{
    return withDialectRowFields(fields, dialect());
}

QCoro::Task<MediaServerResponse> JellyfinClient::_getItemsResponse(QString path, QueryParameters query,
                                                                   ItemsFetch fetch)
{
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
                MediaServerRequestOptions options;
                options.abort = &controller;
                options.timeoutMs = timeoutMs;
                return _get(path, query, std::move(options), false);
            };
    co_return co_await retryTransientMediaServerCall<MediaServerResponse>(std::move(attempt), fetch.retry->deadlineMs,
                                                                          fetch.retry->operation);
}

QCoro::Task<QList<JsonValue>> JellyfinClient::_fetchItemsArray(QString path, QueryParameters query, ItemsFetch fetch)
{
    const QPointer<AbortController> abort = fetch.abort;
    const MediaServerResponse response = co_await _getItemsResponse(std::move(path), std::move(query), fetch);
    if (abort)
        abort->throwIfAborted();
    throwIfHttpError(response);
    co_return itemRows(response.data.json());
}

QCoro::Task<QList<JsonValue>> JellyfinClient::_safeFetchItemsArray(QString path, QueryParameters query,
                                                                   ItemsFetch fetch)
{
    HubFetchDiagnostics *diagnostics = fetch.diagnostics;
    try {
        co_return co_await _fetchItemsArray(path, std::move(query), fetch);
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        if (isCancellationBrowse(error))
            throw;
        if (diagnostics)
            diagnostics->recordFailure(error);
        logFailure(QStringLiteral("JellyfinClient: ") + path + QStringLiteral(" failed (treating as empty)"), error);
    }
    co_return QList<JsonValue>();
}

LibraryPage<MediaItem> JellyfinClient::_pagedItems(const JsonValue &body, int offset, int limit, bool singlePage) const
{
    const QList<JsonValue> rows = itemRows(body);
    LibraryPage<MediaItem> page;
    page.totalCount = pageTotalCount(body, rows.size(), offset, limit, singlePage);
    page.items = _mapItems(rows);
    page.offset = offset;
    return page;
}

QCoro::Task<LibraryPage<MediaItem>> JellyfinClient::_safeFetchMediaPage(QString path, QueryParameters query,
                                                                        QPointer<AbortController> abort, int offset,
                                                                        int limit, bool singlePage)
{
    try {
        MediaServerRequestOptions options;
        options.abort = abort;
        const MediaServerResponse response = co_await _get(path, std::move(query), std::move(options));
        throwIfHttpError(response);
        co_return _pagedItems(response.data.json(), offset, limit, singlePage);
    } catch (...) {
        logFailure(QStringLiteral("JellyfinClient: ") + path + QStringLiteral(" failed"), std::current_exception());
        throw;
    }
}

QCoro::Task<QList<JsonValue>> JellyfinClient::_walkItemPages(QueryParameters query,
                                                             std::function<void(const QList<JsonValue> &)> onProgress)
{
    QList<JsonValue> rows;
    int count = 0;
    std::optional<qint64> total;
    // A server that ignores StartIndex would hand the first page back for ever.
    PageWalkGuard guard(QStringLiteral("JellyfinClient /Items"));
    while (!total || count < *total) {
        if (!guard.mayFetch(rows.size()))
            break;
        QueryParameters pageQuery = query;
        pageQuery.append({QStringLiteral("StartIndex"), QString::number(count)});
        pageQuery.append({QStringLiteral("Limit"), QString::number(kWalkPageSize)});
        const MediaServerResponse response = co_await _get(kBrowseItemsPath, std::move(pageQuery));
        throwIfHttpError(response);
        const JsonValue body = response.data.json();
        const QList<JsonValue> page = itemRows(body);
        const PageWalkStep step = guard.check(kWalkPageSize, page.size(),
                                              page.isEmpty() ? std::nullopt : page.first().member("Id").text());
        if (step == PageWalkStep::dropAndStop)
            break;
        rows.append(page);
        if (body.isObject()) {
            if (const auto count = body.member("TotalRecordCount").integer())
                total = *count;
        }
        if (page.isEmpty() || page.size() < kWalkPageSize || step == PageWalkStep::keepAndStop)
            break;
        count += int(page.size());
        if (onProgress && (!total || count < *total))
            onProgress(rows);
    }
    co_return rows;
}

// ---- libraries

QCoro::Task<QList<MediaLibrary>> JellyfinClient::fetchLibraries()
{
    if (m_pendingLibraries)
        co_return co_await *m_pendingLibraries;
    const SharedFuture<QList<MediaLibrary>> load = share(_fetchLibraries(nullptr));
    m_pendingLibraries = load;
    const LifeGuard::Token life = m_life.token();
    load.onReady([this, life, load] {
        if (!life.alive())
            return;
        if (m_pendingLibraries && m_pendingLibraries->sameAs(load))
            m_pendingLibraries.reset();
    });
    QList<MediaLibrary> libraries = co_await load;
    m_rememberedLibraries = libraries;
    co_return libraries;
}

QCoro::Task<QList<MediaLibrary>> JellyfinClient::_fetchLibraries(QPointer<AbortController> abort)
{
    MediaServerRequestOptions options;
    options.abort = abort;
    const QString path = paths().user() + QStringLiteral("/Views");
    const MediaServerResponse response = co_await _get(path, QueryParameters(), options);
    if (abort)
        abort->throwIfAborted();
    throwIfHttpError(response);
    QList<MediaLibrary> libraries;
    for (const JsonValue &row : itemRows(response.data.json())) {
        const QString collectionType = row.member("CollectionType").text().value_or(QString()).toLower();
        if (collectionType == QStringLiteral("boxsets") || collectionType == QStringLiteral("playlists"))
            continue;
        if (std::optional<MediaLibrary> library =
                    JellyfinMappers::library(row, dialect(), m_connection.serverMachineId, m_connection.serverName))
            libraries.append(std::move(*library));
    }
    co_return libraries;
}

QCoro::Task<LibraryPage<MediaItem>> JellyfinClient::fetchLibraryPagedContent(QString libraryId, MediaKind libraryKind,
                                                                             LibraryQuery query, AbortController *abort)
{
    if (!query.kind && query.includeKinds.isEmpty() && libraryKind != MediaKind::unknown)
        query.kind = libraryKind;
    co_return co_await _fetchLibraryContent(std::move(libraryId), std::move(query), abort);
}

QCoro::Task<LibraryPage<MediaItem>> JellyfinClient::_fetchLibraryContent(QString libraryId, LibraryQuery query,
                                                                         QPointer<AbortController> abort)
{
    const std::optional<MediaKind> kind = query.kind;
    const QString &fields = kind == MediaKind::album ? musicAlbumRowFields
            : kind == MediaKind::track               ? folderBrowseFields
                                                     : browseFields;
    const JellyfinLibraryQueryTranslator translator(m_connection.userId, libraryId, _withDialectRowFields(fields));
    QueryParameters parameters = translator.toQueryParameters(query);
    if (kind == MediaKind::album)
        parameters.append({QStringLiteral("EnableUserData"), QStringLiteral("false")});
    const bool artists = kind == MediaKind::artist;
    if (artists) {
        parameters.removeIf([](const auto &parameter) {
            return parameter.first == QStringLiteral("IncludeItemTypes")
                    || parameter.first == QStringLiteral("Recursive");
        });
    }
    const QString path = artists ? QStringLiteral("/Artists/AlbumArtists") : kBrowseItemsPath;
    MediaServerRequestOptions options;
    options.abort = abort;
    const MediaServerResponse response = co_await _get(path, std::move(parameters), std::move(options));
    throwIfHttpError(response);
    const JsonValue body = response.data.json();
    const QList<JsonValue> rows = itemRows(body);
    std::optional<qint64> total = body.isObject() ? body.member("TotalRecordCount").integer() : std::nullopt;
    // The album-artists listing may say 0 although it answered rows.
    if (artists && total == 0 && !rows.isEmpty())
        total.reset();
    LibraryPage<MediaItem> page;
    page.totalCount = total ? int(*total) : pageTotalCount(JsonValue(), rows.size(), query.offset, query.limit);
    page.items = _mapItems(rows);
    page.offset = query.offset;
    co_return page;
}

// ---- filters and sort options

QCoro::Task<LibraryFilterResult> JellyfinClient::fetchLibraryFiltersWithValues(QString libraryId, MediaKind libraryKind)
{
    const std::optional<Json> payload = co_await _safeFetchFilterPayload(std::move(libraryId));
    co_return libraryFilters(_texts(), libraryKind, payload ? &*payload : nullptr);
}

QCoro::Task<std::optional<Json>> JellyfinClient::_safeFetchFilterPayload(QString libraryId)
{
    if (dialect() != MediaBrowserDialect::jellyfin)
        co_return co_await _safeFetchFilterFacets(std::move(libraryId));
    try {
        MediaServerRequestOptions options;
        options.timeoutMs = kFilterTimeoutMs;
        const QueryParameters query = {{QStringLiteral("userId"), m_connection.userId},
                                       {QStringLiteral("ParentId"), libraryId}};
        const QString path = QStringLiteral("/Items/Filters");
        const MediaServerResponse response = co_await _get(path, query, options);
        throwIfHttpError(response);
        const JsonValue body = response.data.json();
        if (!body.isObject())
            co_return std::nullopt;
        co_return json_view::toOwned(body);
    } catch (const MediaServerHttpException &e) {
        const auto type = e.type();
        if (type != MediaServerHttpErrorType::connectionTimeout && type != MediaServerHttpErrorType::connectionError
            && type != MediaServerHttpErrorType::receiveTimeout)
            throw;
        // Said as it happened: a refused or broken connection did not time out.
        logFailure(type == MediaServerHttpErrorType::connectionError
                           ? QStringLiteral("JellyfinClient: /Items/Filters could not connect (filters disabled)")
                           : QStringLiteral("JellyfinClient: /Items/Filters timed out (filters disabled)"),
                   std::current_exception());
    }
    co_return std::nullopt;
}

QCoro::Task<Json> JellyfinClient::_safeFetchFilterFacets(QString libraryId)
{
    auto genres = _safeFetchFilterFacet(QStringLiteral("/Genres"), libraryId);
    auto ratings = _safeFetchFilterFacet(QStringLiteral("/OfficialRatings"), libraryId);
    auto tags = _safeFetchFilterFacet(QStringLiteral("/Tags"), libraryId);
    auto years = _safeFetchFilterFacet(QStringLiteral("/Years"), libraryId);
    Json facets = Json::object();
    facets["Genres"] = co_await std::move(genres);
    facets["OfficialRatings"] = co_await std::move(ratings);
    facets["Tags"] = co_await std::move(tags);
    facets["Years"] = co_await std::move(years);
    co_return facets;
}

QCoro::Task<Json> JellyfinClient::_safeFetchFilterFacet(QString path, QString libraryId)
{
    Json names = Json::array();
    try {
        MediaServerRequestOptions options;
        options.timeoutMs = kFilterTimeoutMs;
        const QueryParameters query = {{QStringLiteral("UserId"), m_connection.userId},
                                       {QStringLiteral("ParentId"), libraryId},
                                       {QStringLiteral("Recursive"), QStringLiteral("true")}};
        const MediaServerResponse response = co_await _get(path, query, options);
        throwIfHttpError(response);
        const JsonValue body = response.data.json();
        if (body.isObject() && body.member("Items").isList()) {
            body.member("Items").forEachElement([&names](const JsonValue &entry) {
                const std::optional<QString> name = entry.isObject() ? entry.member("Name").text() : std::nullopt;
                if (name && !name->isEmpty())
                    names.push_back(toStd(*name));
            });
        }
    } catch (...) {
        logFailure(QStringLiteral("MediaBrowserClient: ") + path + QStringLiteral(" filter facet unavailable"),
                   std::current_exception());
        names = Json::array();
    }
    co_return names;
}

QCoro::Task<QList<MediaSort>> JellyfinClient::fetchSortOptions(QString, std::optional<QString> libraryType)
{
    co_return sortOptions(_texts(), libraryType);
}

QCoro::Task<void> JellyfinClient::refreshLibraryMetadata(QString libraryId)
{
    const QueryParameters query = {{QStringLiteral("metadataRefreshMode"), QStringLiteral("FullRefresh")},
                                   {QStringLiteral("imageRefreshMode"), QStringLiteral("Default")},
                                   {QStringLiteral("replaceAllMetadata"), QStringLiteral("false")},
                                   {QStringLiteral("replaceAllImages"), QStringLiteral("false")}};
    const QString path = QStringLiteral("/Items/") + encodePathId(libraryId) + QStringLiteral("/Refresh");
    co_await _post(path, query);
}

} // namespace zorvan
