// Collections of JellyfinLists: the user's BoxSets view, the items of one
// collection and the edits.
#include "app/services/jellyfin/jellyfin_client/parts/jellyfin_lists.h"

#include "app/services/jellyfin/jellyfin_client/parts/jellyfin_requests.h"

#include "app/exceptions/media_server_exceptions.h"
#include "app/services/jellyfin/jellyfin_client/parts/item_queries.h"
#include "app/services/services_log.h"
#include "app/utils/async/abort_controller.h"

namespace zorvan {

using namespace jellyfin_queries;

namespace {

// Both page fetches read this one listing path; the ParentId in their query decides whether it
// answers with collections or with the contents of one.
const QString kCollectionsItemsPath = QStringLiteral("/Items");

// Stands in for a server answer when the user has no BoxSets view. It keeps the asked offset, so a
// request at offset 40 gets a page that still says 40, with a total of 0.
LibraryPage<MediaItem> emptyPage(int offset)
{
    LibraryPage<MediaItem> page;
    page.totalCount = 0;
    page.offset = offset;
    return page;
}

// The id becomes part of the path here, so it goes through encodePathId; in the queries of this
// class ids are passed as plain parameter values instead.
QString collectionItemsPath(const QString &collectionId)
{
    return QStringLiteral("/Collections/") + encodePathId(collectionId) + QStringLiteral("/Items");
}

} // namespace

// Only an id that was found is kept in m_boxSetsViewId. Later calls then return without a request,
// while a user whose views hold no BoxSets entry is looked up again on each call.
QCoro::Task<std::optional<QString>> JellyfinLists::_fetchBoxSetsViewId(QPointer<AbortController> abort)
{
    if (m_boxSetsViewId)
        co_return std::optional<QString>(m_boxSetsViewId);
    MediaServerRequestOptions options;
    options.abort = abort;
    const QString path = m_requests.paths().views();
    QueryParameters query;
    // The user id joins the query only for the Jellyfin dialect; for the other one the request
    // carries no parameters at all.
    if (m_requests.dialect() == MediaBrowserDialect::jellyfin)
        query.append({QStringLiteral("userId"), m_requests.connection().userId});
    const MediaServerResponse response = co_await m_requests._get(path, std::move(query), std::move(options));
    throwIfHttpError(response);
    for (const JsonValue &view : itemRows(response.data.json(), answer_bounds::kMaxLibraries)) {
        const std::optional<QString> type = view.member("CollectionType").text();
        const std::optional<QString> id = view.member("Id").text();
        // The type is compared in lower case, so "BoxSets" and "boxsets" both match. A view with
        // an empty id is passed over, because that id would later be sent as ParentId and would
        // also be cached.
        if (type && type->toLower() == QStringLiteral("boxsets") && id && !id->isEmpty()) {
            m_boxSetsViewId = *id;
            co_return id;
        }
    }
    co_return std::nullopt;
}

// Collections are the user's server-wide BoxSets view, whatever library asks.
QCoro::Task<LibraryPage<MediaItem>> JellyfinLists::fetchCollectionsPage(QString, AbortController *abort, int limit,
                                                                        int offset)
{
    // The raw pointer is wrapped before the first co_await. If the controller is destroyed while
    // the view lookup is suspended, the guard reads as null instead of dangling when the second
    // request uses it.
    const QPointer<AbortController> guard = abort;
    const std::optional<QString> viewId = co_await _fetchBoxSetsViewId(guard);
    // Without a view there is no ParentId to narrow the listing by, so no second request is sent.
    if (!viewId)
        co_return emptyPage(offset);
    // Offset and limit count rows, not pages: the third page of 20 is StartIndex 40 with Limit 20.
    // The explicit sort gives successive pages one common order.
    QueryParameters query = {{QStringLiteral("userId"), m_requests.connection().userId},
                             {QStringLiteral("ParentId"), *viewId},
                             {QStringLiteral("IncludeItemTypes"), QStringLiteral("BoxSet")},
                             {QStringLiteral("Recursive"), QStringLiteral("true")},
                             {QStringLiteral("StartIndex"), QString::number(offset)},
                             {QStringLiteral("Limit"), QString::number(limit)},
                             {QStringLiteral("SortBy"), QStringLiteral("SortName")},
                             {QStringLiteral("SortOrder"), QStringLiteral("Ascending")},
                             {QStringLiteral("Fields"), m_requests._withDialectRowFields(browseFields)}};
    appendImageParameters(query);
    co_return co_await m_requests._safeFetchMediaPage(kCollectionsItemsPath, std::move(query), guard, offset, limit);
}

QCoro::Task<LibraryPage<MediaItem>> JellyfinLists::fetchCollectionPage(QString collectionId, QString, QString,
                                                                       int limit, int offset, AbortController *abort)
{
    // Unlike the list of collections, this query names no item type, recursion or sort, so entries
    // of different types can come back and their order is the server's.
    QueryParameters query = {{QStringLiteral("userId"), m_requests.connection().userId},
                             {QStringLiteral("ParentId"), collectionId},
                             {QStringLiteral("StartIndex"), QString::number(offset)},
                             {QStringLiteral("Limit"), QString::number(limit)},
                             {QStringLiteral("Fields"), m_requests._withDialectRowFields(browseFields)}};
    appendImageParameters(query);
    co_return co_await m_requests._safeFetchMediaPage(kCollectionsItemsPath, std::move(query), abort, offset, limit);
}

// Ids and ParentId are sent only when there is something to put in them, so an empty collection
// can be created by name alone. The result is the new id, or nothing when the body is no object or
// its "Id" is no text.
QCoro::Task<std::optional<QString>> JellyfinLists::createCollection(MediaKind, QList<MediaItem> items,
                                                                    QString libraryId, QString title)
{
    QueryParameters query = {{QStringLiteral("Name"), title}};
    if (!items.isEmpty())
        query.append({QStringLiteral("Ids"), jellyfinJoinedIds(items)});
    if (!libraryId.isEmpty())
        query.append({QStringLiteral("ParentId"), libraryId});
    const MediaServerResponse response = co_await m_requests._post(QStringLiteral("/Collections"), std::move(query));
    const JsonValue body = response.data.json();
    if (!body.isObject())
        co_return std::nullopt;
    co_return body.member("Id").text();
}

QCoro::Task<bool> JellyfinLists::addToCollection(QString collectionId, QList<MediaItem> items)
{
    // An empty list counts as done: no request goes out and the answer is true.
    if (items.isEmpty())
        co_return true;
    const QueryParameters query = {{QStringLiteral("Ids"), jellyfinJoinedIds(items)}};
    co_await m_requests._post(collectionItemsPath(collectionId), query);
    co_return true;
}

// Uses the same path as addToCollection; the HTTP method alone tells adding from removing.
QCoro::Task<bool> JellyfinLists::removeFromCollection(QString collectionId, MediaItem item)
{
    const QueryParameters query = {{QStringLiteral("Ids"), item.id()}};
    co_await m_requests._delete(collectionItemsPath(collectionId), query);
    co_return true;
}

// A collection is itself an item on the server, so it is deleted through the general item path by
// its own id.
QCoro::Task<bool> JellyfinLists::deleteCollection(MediaItem collection)
{
    co_await m_requests._delete(QStringLiteral("/Items/") + encodePathId(collection.id()));
    co_return true;
}

} // namespace zorvan
