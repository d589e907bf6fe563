/*
 * Reads and edits the metadata of one server item, lists and sets its artwork, and asks whether
 * the user may delete it. Requests go through the shared request plumbing, which is held by
 * reference and must outlive this object. The three edits post their change and then hand the
 * status code to one common step, which drops the item's cached responses before it reports
 * success or failure. The reads leave that cache step out and turn an unusable body into an empty
 * result.
 */
#include "app/services/jellyfin/jellyfin_client/parts/jellyfin_metadata_editor.h"

#include "app/services/jellyfin/jellyfin_client/parts/jellyfin_requests.h"

#include "app/exceptions/media_server_exceptions.h"
#include "app/services/jellyfin/jellyfin_client/parts/item_queries.h"
#include "app/services/servers/api_cache.h"
#include "app/services/services_log.h"
#include "app/utils/async/abort_controller.h"
#include "app/utils/async/named_timeout.h"
#include "app/utils/logging/app_logger.h"

namespace zorvan {

using namespace jellyfin_queries;

namespace {

// In milliseconds, so 3 s; it bounds both the request itself and the wait around it.
constexpr qint64 kDeletePermissionTimeoutMs = 3000;

// The id is encoded before it joins the path, and callers append their suffix afterwards, as in
// "/Items/42/RemoteImages" for id 42.
QString itemPath(const QString &itemId)
{
    return QStringLiteral("/Items/") + encodePathId(itemId);
}

} // namespace

JellyfinMetadataEditor::JellyfinMetadataEditor(JellyfinRequests &requests) : m_requests(requests) {}

QCoro::Task<std::optional<Json>> JellyfinMetadataEditor::fetchEditableMetadataItem(QString itemId)
{
    const QString path = m_requests.paths().userItem(itemId);
    QueryParameters query;
    // Only the Jellyfin dialect gets the user id as a query parameter; otherwise the path from
    // userItem goes out alone.
    if (m_requests.dialect() == MediaBrowserDialect::jellyfin)
        query.append({QStringLiteral("userId"), m_requests.connection().userId});
    const MediaServerResponse response = co_await m_requests._get(path, std::move(query));
    // Tested before throwIfHttpError so that a missing item gives none, while other HTTP errors
    // throw. A body that is not an object gives none too, so callers cannot tell the two cases
    // apart.
    if (response.statusCode == 404)
        co_return std::nullopt;
    throwIfHttpError(response);
    const JsonValue body = response.data.json();
    if (!body.isObject())
        co_return std::nullopt;
    co_return json_view::toOwned(body);
}

// Clears the cache whatever the status, then accepts 200 to 299: 204 gives true, 304 and 404 give
// false. When the post itself throws, this step is not reached.
QCoro::Task<bool> JellyfinMetadataEditor::_acceptedEdit(QString itemId, int statusCode)
{
    co_await _deleteMetadataEditCache(std::move(itemId));
    co_return statusCode >= 200 && statusCode < 300;
}

QCoro::Task<bool> JellyfinMetadataEditor::updateMetadataItem(QString itemId, Json record)
{
    RequestBody body = std::move(record);
    QueryParameters noQuery;
    const MediaServerResponse response =
            co_await m_requests._post(itemPath(itemId), std::move(noQuery), std::move(body));
    co_return co_await _acceptedEdit(std::move(itemId), response.statusCode);
}

// Asks for a single batch of up to 60 candidates from index 0, with no further paging. An answer
// that is not an object becomes an empty object.
QCoro::Task<Json> JellyfinMetadataEditor::getRemoteImages(QString itemId, QString imageType)
{
    QueryParameters query{{QStringLiteral("type"), imageType},
                          {QStringLiteral("startIndex"), 0},
                          {QStringLiteral("limit"), 60},
                          {QStringLiteral("includeAllLanguages"), false}};
    const JsonValue body =
            co_await m_requests._getJson(itemPath(itemId) + QStringLiteral("/RemoteImages"), std::move(query));
    if (!body.isObject())
        co_return Json::object();
    co_return json_view::toOwned(body);
}

// Only the image's URL is sent, as a query parameter with no body; the server does the download.
QCoro::Task<bool> JellyfinMetadataEditor::downloadRemoteImage(QString itemId, QString imageType, QString imageUrl)
{
    QueryParameters query{{QStringLiteral("type"), imageType}, {QStringLiteral("imageUrl"), imageUrl}};
    const MediaServerResponse response =
            co_await m_requests._post(itemPath(itemId) + QStringLiteral("/RemoteImages/Download"), std::move(query));
    co_return co_await _acceptedEdit(std::move(itemId), response.statusCode);
}

QCoro::Task<bool> JellyfinMetadataEditor::uploadItemImage(QString itemId, QByteArray bytes, QString contentType,
                                                          QString imageType)
{
    MediaServerRequestOptions options;
    options.headers.insert(QStringLiteral("Content-Type"), contentType);
    // The body is Base64 text although the header names the image's own type. Every 3 bytes become
    // 4 characters, so a 3 MB picture sends about 4 MB.
    RequestBody body = bytes.toBase64();
    const QString path = itemPath(itemId) + QStringLiteral("/Images/") + encodePathId(imageType);
    QueryParameters noQuery;
    const MediaServerResponse response =
            co_await m_requests._post(path, std::move(noQuery), std::move(body), std::move(options));
    co_return co_await _acceptedEdit(std::move(itemId), response.statusCode);
}

QCoro::Task<void> JellyfinMetadataEditor::_deleteMetadataEditCache(QString itemId)
{
    // The server has already answered the edit by now, so a cache failure is logged and swallowed;
    // letting it escape would replace the edit's result with an exception.
    try {
        co_await m_requests.responseCache().deleteForItem(m_requests.userScope(), itemId);
    } catch (...) {
        appLogger(lcServers())
                .warning(QStringLiteral("Jellyfin metadata edit cache invalidation failed"),
                         errorText(std::current_exception()));
    }
}

// Looks the item up by id and reads its CanDelete flag. Each path ends in true, false or an
// exception, and an answer without rows counts as false.
QCoro::Task<std::optional<bool>> JellyfinMetadataEditor::fetchDeletePermission(MediaItem item)
{
    const auto controller = std::make_shared<AbortController>();
    const QueryParameters query = {{QStringLiteral("ids"), item.id()},
                                   {QStringLiteral("userId"), m_requests.connection().userId},
                                   {QStringLiteral("Fields"), QStringLiteral("CanDelete")},
                                   {QStringLiteral("EnableImages"), QStringLiteral("false")},
                                   {QStringLiteral("EnableUserData"), QStringLiteral("false")},
                                   {QStringLiteral("EnableTotalRecordCount"), QStringLiteral("false")}};
    MediaServerRequestOptions options;
    options.abort = controller.get();
    options.timeoutMs = kDeletePermissionTimeoutMs;
    // The query is passed without a move because askedLimit reads it again below.
    QCoro::Task<MediaServerResponse> request =
            m_requests._get(QStringLiteral("/Items"), query, std::move(options), false);
    MediaServerResponse response;
    try {
        response = co_await namedTimeout(std::move(request), kDeletePermissionTimeoutMs,
                                         QStringLiteral("jellyfin delete permission"));
    } catch (const TimeoutException &) {
        // The timeout ends the wait, and the abort tells the request itself to stop. The error is
        // then rethrown as a MediaServerHttpException; exceptions of other types pass through
        // unchanged.
        controller->abort();
        throw MediaServerHttpException::from(std::current_exception());
    }
    throwIfHttpError(response);
    const QList<JsonValue> rows = itemRows(response.data.json(), askedLimit(query));
    if (rows.isEmpty())
        co_return false;
    co_return rows.first().member("CanDelete").boolean();
}

} // namespace zorvan
