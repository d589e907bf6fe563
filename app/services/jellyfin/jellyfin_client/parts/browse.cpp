// Libraries, library content, filters, sort options and thumbnails of
// JellyfinClient.
#include "app/services/jellyfin/jellyfin_client.h"

#include "app/i18n/locale_settings.h"

#include "app/services/jellyfin/jellyfin_client/parts/continue_watching.h"
#include "app/services/jellyfin/jellyfin_client/parts/item_queries.h"
#include "app/services/jellyfin/library_query_translator.h"
#include "app/services/services_log.h"
#include "app/utils/async/page_walk.h"
#include "app/utils/async/task_helpers.h"
#include "app/utils/http/media_server_retry.h"

#include <QUrlQuery>

namespace zorvan {

using namespace jellyfin_queries;

namespace {

// Milliseconds given to each filter request on its own. Outside the Jellyfin dialect, four facet
// requests each get the full limit while they run side by side.
constexpr qint64 kFilterTimeoutMs = 8'000;

const QString kBrowseItemsPath = QStringLiteral("/Items");

} // namespace

// ---- libraries

QCoro::Task<QList<MediaLibrary>> JellyfinClient::fetchLibraries()
{
    // Callers that arrive while a load is running await that same load and return here; only the
    // caller that started it goes on to update the remembered list.
    if (m_pendingLibraries)
        co_return co_await *m_pendingLibraries;
    // The load gets no abort controller, because it is shared: one caller's abort must not end it
    // for the others.
    const SharedFuture<QList<MediaLibrary>> load = share(_fetchLibraries(nullptr));
    // No co_await of this function lies between the check above and this store, so on the UI
    // thread a second caller cannot slip in and start its own load.
    m_pendingLibraries = load;
    const LifeGuard::Token life = m_life.token();
    // Emptying the slot when the load is done makes this sharing, not caching: the next call after
    // that asks the server again.
    load.onReady([this, life, load] {
        // The load can finish after the client is destroyed, so no member may be touched before
        // this check.
        if (!life.alive())
            return;
        // Clears the slot only if it still holds this load; a newer one stored in the meantime
        // stays.
        if (m_pendingLibraries && m_pendingLibraries->sameAs(load))
            m_pendingLibraries.reset();
    });
    QList<MediaLibrary> libraries = co_await load;
    // Reached only when the await returned a list; if it throws, the list remembered before is
    // kept.
    m_rememberedLibraries = libraries;
    co_return libraries;
}

QCoro::Task<QList<MediaLibrary>> JellyfinClient::_fetchLibraries(QPointer<AbortController> abort)
{
    MediaServerRequestOptions options;
    options.abort = abort;
    const QString path = m_server.paths().views();
    // Only the Jellyfin dialect names the user in the query; the other one gets no parameters.
    const QueryParameters query = m_server.dialect() == MediaBrowserDialect::jellyfin
            ? QueryParameters{{QStringLiteral("userId"), m_server.current().userId}}
            : QueryParameters();
    const MediaServerResponse response = co_await m_server._get(path, query, options);
    // The QPointer turns null if the controller was destroyed during the request, hence the test.
    // An abort that came while waiting ends the call before the answer is read.
    if (abort)
        abort->throwIfAborted();
    throwIfHttpError(response);
    QList<MediaLibrary> libraries;
    for (const JsonValue &row : itemRows(response.data.json(), answer_bounds::kMaxLibraries)) {
        const QString collectionType = row.member("CollectionType").text().value_or(QString()).toLower();
        // Compared in lower case, so "BoxSets" is dropped as well. A view without a collection
        // type yields an empty string here and stays in the list.
        if (collectionType == QStringLiteral("boxsets") || collectionType == QStringLiteral("playlists"))
            continue;
        if (std::optional<MediaLibrary> library = JellyfinMappers::library(
                    row, m_server.dialect(), m_server.current().serverMachineId, m_server.current().serverName))
            libraries.append(std::move(*library));
    }
    co_return libraries;
}

QCoro::Task<LibraryPage<MediaItem>> JellyfinClient::fetchLibraryPagedContent(QString libraryId, MediaKind libraryKind,
                                                                             LibraryQuery query, AbortController *abort)
{
    // The library's kind is only a default: a query that brings its own kind or includeKinds keeps
    // them, and an unknown library kind adds no restriction.
    if (!query.kind && query.includeKinds.isEmpty() && libraryKind != MediaKind::unknown)
        query.kind = libraryKind;
    co_return co_await _fetchLibraryContent(std::move(libraryId), std::move(query), abort);
}

QCoro::Task<LibraryPage<MediaItem>> JellyfinClient::_fetchLibraryContent(QString libraryId, LibraryQuery query,
                                                                         QPointer<AbortController> abort)
{
    const std::optional<MediaKind> kind = query.kind;
    // A query without a kind equals neither album nor track, so it takes browseFields.
    const QString &fields = kind == MediaKind::album ? musicAlbumRowFields
            : kind == MediaKind::track               ? folderBrowseFields
                                                     : browseFields;
    const JellyfinLibraryQueryTranslator translator(m_server.current().userId, libraryId,
                                                    m_server._withDialectRowFields(fields));
    QueryParameters parameters = translator.toQueryParameters(query);
    // Album rows are asked for without the per-user data, such as played state and favourite.
    if (kind == MediaKind::album)
        parameters.append({QStringLiteral("EnableUserData"), QStringLiteral("false")});
    const bool artists = kind == MediaKind::artist;
    if (artists) {
        // The album-artists path already settles what is listed, so the type filter and the
        // recursion flag are taken out; the translator's other parameters are sent unchanged.
        parameters.removeIf([](const auto &parameter) {
            return parameter.first == QStringLiteral("IncludeItemTypes")
                    || parameter.first == QStringLiteral("Recursive");
        });
    }
    const QString path = artists ? QStringLiteral("/Artists/AlbumArtists") : kBrowseItemsPath;
    MediaServerRequestOptions options;
    options.abort = abort;
    const MediaServerResponse response = co_await m_server._get(path, std::move(parameters), std::move(options));
    throwIfHttpError(response);
    const JsonValue body = response.data.json();
    const QList<JsonValue> rows = itemRows(body, query.limit);
    std::optional<qint64> total = body.isObject() ? body.member("TotalRecordCount").integer() : std::nullopt;
    // The album-artists listing may say 0 although it answered rows.
    if (artists && total == 0 && !rows.isEmpty())
        total.reset();
    LibraryPage<MediaItem> page;
    // Without a usable total, one is worked out from the raw row count, the offset and the limit.
    // An answer of 50 artists with a total of 0 ends up here, and the empty JsonValue keeps that
    // discarded 0 from being offered again.
    page.totalCount = total ? int(*total) : pageTotalCount(JsonValue(), rows.size(), query.offset, query.limit);
    page.items = m_server._mapItems(rows);
    page.offset = query.offset;
    co_return page;
}

// ---- filters and sort options

QCoro::Task<LibraryFilterResult> JellyfinClient::fetchLibraryFiltersWithValues(QString libraryId, MediaKind libraryKind)
{
    const std::optional<Json> payload = co_await _safeFetchFilterPayload(std::move(libraryId));
    // With no payload, libraryFilters gets a null pointer. Otherwise the pointer refers to the
    // local payload, which lives until the call returns.
    co_return libraryFilters(m_server._texts(), libraryKind, payload ? &*payload : nullptr);
}

QCoro::Task<std::optional<Json>> JellyfinClient::_safeFetchFilterPayload(QString libraryId)
{
    // This branch always yields an object, even when requests fail; nullopt comes only from the
    // Jellyfin path below.
    if (m_server.dialect() != MediaBrowserDialect::jellyfin)
        co_return co_await _safeFetchFilterFacets(std::move(libraryId));
    try {
        MediaServerRequestOptions options;
        options.timeoutMs = kFilterTimeoutMs;
        const QueryParameters query = {{QStringLiteral("userId"), m_server.current().userId},
                                       {QStringLiteral("ParentId"), libraryId}};
        const QString path = QStringLiteral("/Items/Filters");
        const MediaServerResponse response = co_await m_server._get(path, query, options);
        throwIfHttpError(response);
        const JsonValue body = response.data.json();
        if (!body.isObject())
            co_return std::nullopt;
        // The result has to outlive the response it was read from, so it is copied into a Json of
        // its own.
        co_return json_view::toOwned(body);
    } catch (const MediaServerHttpException &e) {
        const auto type = e.type();
        // Only timeouts and failed connections turn into "no filters"; any other error goes on to
        // the caller of fetchLibraryFiltersWithValues.
        if (type != MediaServerHttpErrorType::connectionTimeout && type != MediaServerHttpErrorType::connectionError
            && type != MediaServerHttpErrorType::receiveTimeout)
            throw;
        // Said as it happened: a refused or broken connection did not time out.
        appLogger(lcServers())
                .warning(type == MediaServerHttpErrorType::connectionError
                                 ? QStringLiteral("JellyfinClient: /Items/Filters could not connect (filters disabled)")
                                 : QStringLiteral("JellyfinClient: /Items/Filters timed out (filters disabled)"),
                         errorText(std::current_exception()));
    }
    co_return std::nullopt;
}

QCoro::Task<Json> JellyfinClient::_safeFetchFilterFacets(QString libraryId)
{
    // A QCoro task starts running when it is called, so all four requests are under way before the
    // first await. Answers taking 1, 2, 1 and 3 seconds cost about 3 seconds, not 7.
    auto genres = _safeFetchFilterFacet(QStringLiteral("/Genres"), libraryId);
    auto ratings = _safeFetchFilterFacet(QStringLiteral("/OfficialRatings"), libraryId);
    auto tags = _safeFetchFilterFacet(QStringLiteral("/Tags"), libraryId);
    auto years = _safeFetchFilterFacet(QStringLiteral("/Years"), libraryId);
    Json facets = Json::object();
    // A failed facet arrives as an empty array, so the object has all four keys in every case.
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
        const QueryParameters query = {{QStringLiteral("UserId"), m_server.current().userId},
                                       {QStringLiteral("ParentId"), libraryId},
                                       {QStringLiteral("Recursive"), QStringLiteral("true")}};
        const MediaServerResponse response = co_await m_server._get(path, query, options);
        throwIfHttpError(response);
        const JsonValue body = response.data.json();
        // An answer of another shape leaves the array empty without a warning; entries lacking a
        // non-empty name are skipped.
        if (body.isObject() && body.member("Items").isList()) {
            body.member("Items").forEachElement([&names](const JsonValue &entry) {
                const std::optional<QString> name = entry.isObject() ? entry.member("Name").text() : std::nullopt;
                if (name && !name->isEmpty())
                    names.push_back(toStd(*name));
            });
        }
    } catch (...) {
        // Everything is caught here, so one failing facet does not cost the other three.
        appLogger(lcServers())
                .warning(QStringLiteral("MediaBrowserClient: ") + path + QStringLiteral(" filter facet unavailable"),
                         errorText(std::current_exception()));
        // Drops names gathered before a failure, so a facet is either complete or empty, never
        // partial.
        names = Json::array();
    }
    co_return names;
}

// Makes no request: the options depend on the library type and the texts alone, and the library id
// is ignored.
QCoro::Task<QList<MediaSort>> JellyfinClient::fetchSortOptions(QString, std::optional<QString> libraryType)
{
    co_return sortOptions(m_server._texts(), libraryType);
}

QCoro::Task<void> JellyfinClient::refreshLibraryMetadata(QString libraryId)
{
    // Asks the server to fetch all metadata anew, but with both replace flags off, so existing
    // metadata and images are not to be thrown away first.
    const QueryParameters query = {{QStringLiteral("metadataRefreshMode"), QStringLiteral("FullRefresh")},
                                   {QStringLiteral("imageRefreshMode"), QStringLiteral("Default")},
                                   {QStringLiteral("replaceAllMetadata"), QStringLiteral("false")},
                                   {QStringLiteral("replaceAllImages"), QStringLiteral("false")}};
    // The id is encoded so that it stays a single path segment.
    const QString path = QStringLiteral("/Items/") + encodePathId(libraryId) + QStringLiteral("/Refresh");
    co_await m_server._post(path, query);
}

// ---- thumbnails

QString JellyfinClient::thumbnailUrl(const QString &path, std::optional<int> width, std::optional<int> height,
                                     bool) const
{
    // Joining an empty path would give the bare server address, which is no image.
    if (path.isEmpty())
        return QString();
    const JellyfinImageAbsolutizer absolutizer = m_server._absolutizer();
    QUrl url = JellyfinImageAbsolutizer::joinUri(absolutizer.baseUrl(), path);
    QUrlQuery query(url);
    // QUrlQuery matches names case-sensitively, so both spellings have to be tried.
    const auto has = [&](const char *a, const char *b = nullptr) {
        return query.hasQueryItem(QString::fromLatin1(a)) || (b && query.hasQueryItem(QString::fromLatin1(b)));
    };
    // A size already in the path wins: with "MaxWidth=300" there, a requested width of 200 is not
    // added.
    if (width && !has("maxWidth", "MaxWidth"))
        query.addQueryItem(QStringLiteral("maxWidth"), QString::number(*width));
    if (height && !has("maxHeight", "MaxHeight"))
        query.addQueryItem(QStringLiteral("maxHeight"), QString::number(*height));
    url.setQuery(query);
    const QString sized = url.toString(QUrl::FullyEncoded);
    // The token rides only on the server's own origin, and never replaces one already there.
    if (has("api_key"))
        return sized;
    return m_server._withApiKey(sized);
}

} // namespace zorvan
