#include "app/services/plex/plex_client/parts/lists.h"

#include "app/services/services_log.h"
#include "app/utils/logging/app_logger.h"
#include "app/utils/plex/plex_library_section_utils.h"

namespace zorvan {

namespace {

// The Plex metadata type of a collection's items; none for other kinds.
std::optional<int> collectionTypeOf(MediaKind kind)
{
    switch (kind) {
    case MediaKind::movie:
        return 1;
    case MediaKind::show:
        return 2;
    case MediaKind::season:
        return 3;
    case MediaKind::episode:
        return 4;
    default:
        return std::nullopt;
    }
}

// Gives the section id as the number that fetchPaginatedList takes. Text that holds no section id
// gives none, and the page is then requested without one instead of failing.
std::optional<int> sectionOf(const QString &text)
{
    const std::optional<qint64> id = plexLibrarySectionIdFromString(text);
    return id ? std::optional<int>(int(*id)) : std::nullopt;
}

} // namespace

QCoro::Task<LibraryPage<MediaItem>> PlexLists::fetchCollectionsPage(QString libraryId, AbortController *abort,
                                                                    int count, int offset)
{
    QueryParameters query{{QStringLiteral("includeGuids"), 1}};
    const PlexContentPage page = co_await m_requests.fetchPaginatedList(
            QStringLiteral("/library/sections/") + encodePathSegment(libraryId) + QStringLiteral("/collections"), abort,
            count, offset, sectionOf(libraryId), std::nullopt, std::move(query));
    co_return plexMediaPage(page, offset);
}

QCoro::Task<LibraryPage<MediaItem>> PlexLists::fetchCollectionPage(QString collectionId, QString libraryId,
                                                                   QString libraryTitle, int count, int offset,
                                                                   AbortController *abort)
{
    const PlexContentPage page = co_await m_requests.fetchPaginatedList(
            QStringLiteral("/library/collections/") + encodePathSegment(collectionId) + QStringLiteral("/children"),
            abort, count, offset, sectionOf(libraryId), libraryTitle);
    co_return plexMediaPage(page, offset);
}

// The items are sent as one uri built from their rating keys, not one by one. Without items the
// uri stays empty and the machine identifier is not looked up; with items, a failed lookup throws
// before anything is posted.
QCoro::Task<std::optional<QString>> PlexLists::createCollection(MediaKind kind, QList<MediaItem> items,
                                                                QString libraryId, QString title)
{
    QString uri;
    if (!items.isEmpty())
        uri = co_await buildMetadataUri(plexRatingKeysOf(items));
    co_return co_await createCollectionFromUri(libraryId, title, collectionTypeOf(kind), uri);
}

QCoro::Task<std::optional<QString>> PlexLists::createCollectionFromUri(QString librarySectionId, QString title,
                                                                       std::optional<int> type, QString uri)
{
    MediaServerRequestOptions options;
    options.queryParameters = {{QStringLiteral("type"), type},
                               {QStringLiteral("title"), title},
                               {QStringLiteral("smart"), 0},
                               {QStringLiteral("sectionId"), librarySectionId},
                               {QStringLiteral("uri"), uri}};
    const MediaServerResponse response =
            co_await m_requests.http().post(QStringLiteral("/library/collections"), std::move(options));
    // An HTTP error throws, but an accepted request whose answer names no key gives none. A none
    // therefore does not prove that nothing was created.
    throwIfHttpError(response);
    const std::optional<JsonValue> container = plexMediaContainer(response);
    if (!container)
        co_return std::nullopt;
    const QList<JsonValue> entries = container->member("Metadata").list();
    if (entries.isEmpty() || !entries.first().isObject())
        co_return std::nullopt;
    // A key made of blanks counts as missing after trimming; " 512 " gives "512".
    const QString ratingKey = json_view::textOf(entries.first().member("ratingKey")).value_or(QString()).trimmed();
    co_return ratingKey.isEmpty() ? std::nullopt : std::optional(ratingKey);
}

QCoro::Task<bool> PlexLists::addToCollection(QString collectionId, QList<MediaItem> items)
{
    // Nothing to add counts as success and sends no request, not even the one for the machine
    // identifier.
    if (items.isEmpty())
        co_return true;
    const QString uri = co_await buildMetadataUri(plexRatingKeysOf(items));
    co_return co_await addItemsToCollectionByUri(collectionId, uri);
}

QCoro::Task<bool> PlexLists::addItemsToCollectionByUri(QString collectionId, QString uri)
{
    // The request is passed as a callable that holds its own copies of the id and the uri, so it
    // builds fresh options whenever it is run.
    std::function<QCoro::Task<MediaServerResponse>()> request = [this, collectionId, uri] {
        MediaServerRequestOptions options;
        options.queryParameters = {{QStringLiteral("uri"), uri}};
        return m_requests.http().put(QStringLiteral("/library/collections/") + encodePathSegment(collectionId)
                                             + QStringLiteral("/items"),
                                     std::move(options));
    };
    co_return co_await m_requests.wrapBoolApiCall(std::move(request),
                                                  QStringLiteral("Failed to add items to collection"));
}

QCoro::Task<bool> PlexLists::removeFromCollection(QString collectionId, MediaItem item)
{
    // Only the item's id is kept. Both ids are encoded as single path segments, so a slash inside
    // one cannot change which path is deleted.
    std::function<QCoro::Task<MediaServerResponse>()> request = [this, collectionId, id = item.id()] {
        return m_requests.http().del(QStringLiteral("/library/collections/") + encodePathSegment(collectionId)
                                     + QStringLiteral("/items/") + encodePathSegment(id));
    };
    co_return co_await m_requests.wrapBoolApiCall(std::move(request),
                                                  QStringLiteral("Failed to remove item from collection"));
}

QCoro::Task<bool> PlexLists::deleteCollection(MediaItem collection)
{
    // The section id is used only for the log line in deleteCollectionById, so a collection
    // without a library is deleted just the same.
    co_return co_await deleteCollectionById(collection.libraryId().value_or(QString()), collection.id());
}

QCoro::Task<bool> PlexLists::deleteCollectionById(QString librarySectionId, QString collectionId)
{
    appLogger(lcServers())
            .debug(QStringLiteral("Deleting collection %1 of section %2").arg(collectionId, librarySectionId));
    std::function<QCoro::Task<MediaServerResponse>()> request = [this, collectionId] {
        return m_requests.http().del(QStringLiteral("/library/collections/") + encodePathSegment(collectionId));
    };
    co_return co_await m_requests.wrapBoolApiCall(std::move(request), QStringLiteral("Failed to delete collection"));
}

} // namespace zorvan
