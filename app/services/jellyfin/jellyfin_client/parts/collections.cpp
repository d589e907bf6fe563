// Collections of JellyfinClient: the user's BoxSets view, the items of one
// collection and the edits; also the delete-permission probe of the item
// context menu.
#include "app/services/jellyfin/jellyfin_client.h"

#include "app/exceptions/media_server_exceptions.h"
#include "app/services/jellyfin/jellyfin_client/parts/item_queries.h"
#include "app/services/services_log.h"
#include "app/utils/async/abort_controller.h"
#include "app/utils/async/named_timeout.h"

namespace zorvan {

using namespace jellyfin_queries;

namespace {

const QString kCollectionsItemsPath = QStringLiteral("/Items");
constexpr qint64 kDeletePermissionTimeoutMs = 3000;

LibraryPage<MediaItem> emptyPage(int offset)
{
    LibraryPage<MediaItem> page;
    page.totalCount = 0;
    page.offset = offset;
    return page;
}

QString collectionItemsPath(const QString &collectionId)
{
    return QStringLiteral("/Collections/") + encodePathId(collectionId) + QStringLiteral("/Items");
}

} // namespace

QCoro::Task<std::optional<QString>> JellyfinClient::_fetchBoxSetsViewId(QPointer<AbortController> abort)
{
    if (m_boxSetsViewId)
        co_return std::optional<QString>(m_boxSetsViewId);
    MediaServerRequestOptions options;
    options.abort = abort;
    const QString path = QStringLiteral("/Users/") + encodePathId(m_connection.userId) + QStringLiteral("/Views");
    QueryParameters noQuery;
    const MediaServerResponse response = co_await _get(path, std::move(noQuery), std::move(options));
    throwIfHttpError(response);
    for (const JsonValue &view : itemRows(response.data.json())) {
        const std::optional<QString> type = view.member("CollectionType").text();
        const std::optional<QString> id = view.member("Id").text();
        if (type && type->toLower() == QStringLiteral("boxsets") && id && !id->isEmpty()) {
            m_boxSetsViewId = *id;
            co_return id;
        }
    }
    co_return std::nullopt;
}

// Collections are the user's server-wide BoxSets view, whatever library asks.
QCoro::Task<LibraryPage<MediaItem>> JellyfinClient::fetchCollectionsPage(QString, AbortController *abort, int limit,
                                                                         int offset)
{
    const QPointer<AbortController> guard = abort;
    const std::optional<QString> viewId = co_await _fetchBoxSetsViewId(guard);
    if (!viewId)
        co_return emptyPage(offset);
    QueryParameters query = {{QStringLiteral("userId"), m_connection.userId},
                             {QStringLiteral("ParentId"), *viewId},
                             {QStringLiteral("IncludeItemTypes"), QStringLiteral("BoxSet")},
                             {QStringLiteral("Recursive"), QStringLiteral("true")},
                             {QStringLiteral("StartIndex"), QString::number(offset)},
                             {QStringLiteral("Limit"), QString::number(limit)},
                             {QStringLiteral("SortBy"), QStringLiteral("SortName")},
                             {QStringLiteral("SortOrder"), QStringLiteral("Ascending")},
                             {QStringLiteral("Fields"), _withDialectRowFields(browseFields)}};
    appendImageParameters(query);
    co_return co_await _safeFetchMediaPage(kCollectionsItemsPath, std::move(query), guard, offset, limit);
}

QCoro::Task<LibraryPage<MediaItem>> JellyfinClient::fetchCollectionPage(QString collectionId, QString, QString,
                                                                        int limit, int offset, AbortController *abort)
{
    QueryParameters query = {{QStringLiteral("userId"), m_connection.userId},
                             {QStringLiteral("ParentId"), collectionId},
                             {QStringLiteral("StartIndex"), QString::number(offset)},
                             {QStringLiteral("Limit"), QString::number(limit)},
                             {QStringLiteral("Fields"), _withDialectRowFields(browseFields)}};
    appendImageParameters(query);
    co_return co_await _safeFetchMediaPage(kCollectionsItemsPath, std::move(query), abort, offset, limit);
}

QCoro::Task<std::optional<QString>> JellyfinClient::createCollection(MediaKind, QList<MediaItem> items,
                                                                     QString libraryId, QString title)
{
    QueryParameters query = {{QStringLiteral("Name"), title}};
    if (!items.isEmpty())
        query.append({QStringLiteral("Ids"), _joinedIds(items)});
    if (!libraryId.isEmpty())
        query.append({QStringLiteral("ParentId"), libraryId});
    const MediaServerResponse response = co_await _post(QStringLiteral("/Collections"), std::move(query));
    const JsonValue body = response.data.json();
    if (!body.isObject())
        co_return std::nullopt;
    co_return body.member("Id").text();
}

QCoro::Task<bool> JellyfinClient::addToCollection(QString collectionId, QList<MediaItem> items)
{
    if (items.isEmpty())
        co_return true;
    const QueryParameters query = {{QStringLiteral("Ids"), _joinedIds(items)}};
    co_await _post(collectionItemsPath(collectionId), query);
    co_return true;
}

QCoro::Task<bool> JellyfinClient::removeFromCollection(QString collectionId, MediaItem item)
{
    const QueryParameters query = {{QStringLiteral("Ids"), item.id()}};
    co_await _delete(collectionItemsPath(collectionId), query);
    co_return true;
}

QCoro::Task<bool> JellyfinClient::deleteCollection(MediaItem collection)
{
    co_await _delete(QStringLiteral("/Items/") + encodePathId(collection.id()));
    co_return true;
}

QCoro::Task<std::optional<bool>> JellyfinClient::fetchDeletePermission(MediaItem item)
{
    const auto controller = std::make_shared<AbortController>();
    const QueryParameters query = {{QStringLiteral("ids"), item.id()},
                                   {QStringLiteral("userId"), m_connection.userId},
                                   {QStringLiteral("Fields"), QStringLiteral("CanDelete")},
                                   {QStringLiteral("EnableImages"), QStringLiteral("false")},
                                   {QStringLiteral("EnableUserData"), QStringLiteral("false")},
                                   {QStringLiteral("EnableTotalRecordCount"), QStringLiteral("false")}};
    MediaServerRequestOptions options;
    options.abort = controller.get();
    options.timeoutMs = kDeletePermissionTimeoutMs;
    QCoro::Task<MediaServerResponse> request = _get(kCollectionsItemsPath, query, std::move(options), false);
    MediaServerResponse response;
    try {
        response = co_await namedTimeout(std::move(request), kDeletePermissionTimeoutMs,
                                         QStringLiteral("jellyfin delete permission"));
    } catch (const TimeoutException &) {
        controller->abort();
        throw MediaServerHttpException::from(std::current_exception());
    }
    throwIfHttpError(response);
    const QList<JsonValue> rows = itemRows(response.data.json());
    if (rows.isEmpty())
        co_return false;
    co_return rows.first().member("CanDelete").boolean();
}

} // namespace zorvan
