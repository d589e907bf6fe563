/*
 * Reads an item's raw record for editing and sends changed records and artwork back to the server.
 * Each edit builds its path from the item id, posts, and finishes in one shared step that drops
 * the item's cached responses and turns the status into a bool. A refused edit is thus a false
 * result, while the reads report HTTP errors as exceptions.
 */
#include "app/services/jellyfin/jellyfin_client.h"

#include "app/exceptions/media_server_exceptions.h"
#include "app/services/services_log.h"
#include "app/utils/logging/app_logger.h"

namespace zorvan {

namespace {

// The id is encoded here, so callers pass it raw; encoding it beforehand would encode it twice.
QString itemPath(const QString &itemId)
{
    return QStringLiteral("/Items/") + encodePathId(itemId);
}

} // namespace

// Reads through the user's own path. None means the item was not found or the reply was not an
// object; other HTTP errors throw. The result is an owned copy, so it can be changed without the
// response staying alive.
QCoro::Task<std::optional<Json>> JellyfinClient::fetchEditableMetadataItem(QString itemId)
{
    const QString path = paths().user() + QStringLiteral("/Items/") + encodePathId(itemId);
    const MediaServerResponse response = co_await _get(path);
    if (response.statusCode == 404)
        co_return std::nullopt;
    throwIfHttpError(response);
    const JsonValue body = response.data.json();
    if (!body.isObject())
        co_return std::nullopt;
    co_return json_view::toOwned(body);
}

// The cache is cleared before the status is looked at, so it happens for refused edits too. Only
// 200 to 299 count as accepted: 204 gives true, 400 gives false.
QCoro::Task<bool> JellyfinClient::_acceptedEdit(QString itemId, int statusCode)
{
    co_await _deleteMetadataEditCache(std::move(itemId));
    co_return statusCode >= 200 && statusCode < 300;
}

// The record is sent as the whole body with nothing merged in, so callers should start from the
// one fetchEditableMetadataItem returned.
QCoro::Task<bool> JellyfinClient::updateMetadataItem(QString itemId, Json record)
{
    RequestBody body = std::move(record);
    QueryParameters noQuery;
    const MediaServerResponse response = co_await _post(itemPath(itemId), std::move(noQuery), std::move(body));
    co_return co_await _acceptedEdit(std::move(itemId), response.statusCode);
}

// Asks for the first 60 candidates only, with no paging. A reply that is not an object becomes an
// empty object, so callers can read members without a check.
QCoro::Task<Json> JellyfinClient::getRemoteImages(QString itemId, QString imageType)
{
    QueryParameters query{{QStringLiteral("type"), imageType},
                          {QStringLiteral("startIndex"), 0},
                          {QStringLiteral("limit"), 60},
                          {QStringLiteral("includeAllLanguages"), false}};
    const JsonValue body = co_await _getJson(itemPath(itemId) + QStringLiteral("/RemoteImages"), std::move(query));
    if (!body.isObject())
        co_return Json::object();
    co_return json_view::toOwned(body);
}

// The server fetches the picture from `imageUrl` itself; no image bytes pass through the client.
QCoro::Task<bool> JellyfinClient::downloadRemoteImage(QString itemId, QString imageType, QString imageUrl)
{
    QueryParameters query{{QStringLiteral("type"), imageType}, {QStringLiteral("imageUrl"), imageUrl}};
    const MediaServerResponse response =
            co_await _post(itemPath(itemId) + QStringLiteral("/RemoteImages/Download"), std::move(query));
    co_return co_await _acceptedEdit(std::move(itemId), response.statusCode);
}

QCoro::Task<bool> JellyfinClient::uploadItemImage(QString itemId, QByteArray bytes, QString contentType,
                                                  QString imageType)
{
    MediaServerRequestOptions options;
    options.headers.insert(QStringLiteral("Content-Type"), contentType);
    // The body is the Base64 text of the image, three bytes becoming four characters, while the
    // Content-Type header still names the image's own type.
    RequestBody body = bytes.toBase64();
    const QString path = itemPath(itemId) + QStringLiteral("/Images/") + encodePathId(imageType);
    QueryParameters noQuery;
    const MediaServerResponse response = co_await _post(path, std::move(noQuery), std::move(body), std::move(options));
    co_return co_await _acceptedEdit(std::move(itemId), response.statusCode);
}

QCoro::Task<void> JellyfinClient::_deleteMetadataEditCache(QString itemId)
{
    // Catches everything, because the edit has already been answered by the server: a cache
    // failure must not replace that result with an exception.
    try {
        co_await responseCache().deleteForItem(userScope(), itemId);
    } catch (...) {
        appLogger(lcServers())
                .warning(QStringLiteral("Jellyfin metadata edit cache invalidation failed"),
                         errorText(std::current_exception()));
    }
}

} // namespace zorvan
