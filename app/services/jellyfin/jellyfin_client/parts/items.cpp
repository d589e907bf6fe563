// An item with its next episode, children, seasons, folders and extras of
// JellyfinClient (single items are read through its JellyfinServerAccess).
// Full listings are written to the response cache, so detail pages and
// offline use can read them back.
#include "app/services/jellyfin/jellyfin_client.h"

#include "app/services/jellyfin/jellyfin_client/parts/item_queries.h"
#include "app/services/services_log.h"

#include <algorithm>

namespace zorvan {

using namespace jellyfin_queries;

namespace {

// Reads items and their listings from the server and turns the JSON rows into MediaItem values.
// Each method builds a query for the current user, sends it through m_server and lets m_server map
// the rows. Children of a possible series are looked up as seasons first and by parent id on
// "/Items" when that yields nothing; plain folders are read by two walks, folders and the rest,
// that are merged and sorted. The full listings of children and folders are written to the
// response cache before they are returned, under keys that name parent and user, while the page
// methods hand back one window and write no cache row here.
const QString kItemsPath = QStringLiteral("/Items");
// The sort keys and the orders in the next constant are matched by position, so both lists need
// the same number of entries. Episode 9 of season 1 comes before episode 1 of season 2, and
// SortName settles rows with equal numbers. The full walk and the page method share both
// constants, which keeps their order the same.
const QString kChildrenSortBy = QStringLiteral("ParentIndexNumber,IndexNumber,SortName");
const QString kChildrenSortOrder = QStringLiteral("Ascending,Ascending,Ascending");

// {"Items": rows, "TotalRecordCount": their number}, as a full listing is cached.
Json listingRow(const QList<JsonValue> &rows)
{
    Json items = Json::array();
    // Rows still refer to the answer they were read from; owned copies let the listing stand on
    // its own.
    for (const JsonValue &row : rows)
        items.push_back(json_view::toOwned(row));
    Json listing = Json::object();
    listing["Items"] = std::move(items);
    // The rows may have been joined from several pages, so the total is counted here and not taken
    // from an answer. No rows give an empty list and 0.
    listing["TotalRecordCount"] = rows.size();
    return listing;
}

// A textual "Type" decides alone, in any case. "IsFolder" is asked only when there is no type,
// because servers also set it on containers such as series and seasons, which must not sort among
// the folders.
bool isFolderRow(const JsonValue &row)
{
    const JsonValue type = row.member("Type");
    if (const std::optional<QString> text = type.text()) {
        const QString lower = text->toLower();
        return lower == QStringLiteral("folder") || lower == QStringLiteral("collectionfolder");
    }
    // A type that is neither text nor null, such as a number, makes the row a non-folder whatever
    // "IsFolder" says.
    if (!type.isNull())
        return false;
    return row.member("IsFolder").boolean().value_or(false);
}

// Lower case makes the order ignore capitals: compared as they stand, "Banana" would come before
// "apple", since capitals have the smaller character codes. A row with neither name gets the empty
// text and so leads its group.
QString folderSortName(const JsonValue &row)
{
    if (auto sortName = row.member("SortName").text())
        return sortName->toLower();
    if (auto name = row.member("Name").text())
        return name->toLower();
    return QString();
}

} // namespace

// ---- single items

QCoro::Task<std::optional<MediaItem>> JellyfinClient::fetchItem(QString itemId)
{
    // Hands on the server's task without being a coroutine itself, so a failure there reaches
    // whoever awaits the task.
    return m_server.fetchItem(std::move(itemId));
}

// Gives the item in two steps: onItemReady gets it as soon as it is read, and the returned result
// follows after the lookups of its library and next episode. An item that is not found ends the
// call with an empty result and without the callback.
QCoro::Task<ItemWithOnDeck> JellyfinClient::fetchItemWithOnDeck(QString itemId,
                                                                std::function<void(const MediaItem &)> onItemReady)
{
    const std::optional<MediaItem> item = co_await fetchItem(itemId);
    if (!item)
        co_return ItemWithOnDeck{};
    // Called before the ancestors are asked, so this item may still lack the library id and title
    // that result.item carries.
    if (onItemReady)
        onItemReady(*item);
    ItemWithOnDeck result;
    result.item = co_await _withLibraryFromAncestors(*item);
    // Next up exists for shows alone; for other kinds onDeckEpisode keeps its default. One row is
    // asked for because just the first is used.
    if (item->isShow()) {
        QueryParameters query = {{QStringLiteral("seriesId"), itemId},
                                 {QStringLiteral("userId"), m_server.current().userId},
                                 {QStringLiteral("Limit"), QStringLiteral("1")},
                                 {QStringLiteral("Fields"), m_server._withDialectRowFields(episodeRowFields)}};
        appendImageParameters(query);
        const QString path = QStringLiteral("/Shows/NextUp");
        const QList<JsonValue> rows = co_await m_server._safeFetchItemsArray(path, std::move(query));
        // A show with no next episode answers with no rows, and first() must not be called on an
        // empty list.
        if (!rows.isEmpty())
            result.onDeckEpisode = m_server._mapItem(rows.first());
    }
    co_return result;
}

// Fills in library id and title from the nearest "CollectionFolder" in the answer's order. The
// lookup is an extra: when it fails or finds none, the item comes back as it was given.
QCoro::Task<MediaItem> JellyfinClient::_withLibraryFromAncestors(MediaItem item)
{
    std::optional<std::pair<QString, QString>> ancestor;
    // The HTTP check lies inside the try as well, so an error status ends in the debug log and
    // does not cost the caller the item already loaded.
    try {
        const QueryParameters query = {{QStringLiteral("userId"), m_server.current().userId}};
        const QString path = QStringLiteral("/Items/") + encodePathId(item.id()) + QStringLiteral("/Ancestors");
        const MediaServerResponse response = co_await m_server._get(path, query);
        throwIfHttpError(response);
        // The walk over the entries is not stopped early, so the check of ancestor makes the first
        // match win. For Season, Series, CollectionFolder the third entry is taken and later ones
        // are passed over. An entry without a textual type compares as different and is skipped.
        response.data.json().forEachElement([&ancestor](const JsonValue &entry) {
            if (ancestor || !entry.isObject() || entry.member("Type").text() != QStringLiteral("CollectionFolder"))
                return;
            ancestor.emplace(entry.member("Id").text().value_or(QString()),
                             entry.member("Name").text().value_or(QString()));
        });
    } catch (...) {
        appLogger(lcServers())
                .debug(QStringLiteral("Jellyfin ancestors lookup failed for ") + item.id(),
                       errorText(std::current_exception()));
    }
    if (!ancestor)
        co_return item;
    co_return item.copyWith({.libraryId = ancestor->first, .libraryTitle = ancestor->second});
}

// ---- children

QCoro::Task<QList<MediaItem>> JellyfinClient::fetchChildren(QString itemId, std::optional<MediaKind> parentKind)
{
    // An unknown kind is tried as a series too, at the price of one request that may fail. A known
    // other kind, such as a season, goes straight to the listing by parent.
    const bool mayBeSeries = !parentKind || *parentKind == MediaKind::show;
    co_return co_await _fetchChildrenInternal(std::move(itemId), PartialItemsCallback(), mayBeSeries);
}

// Tries the seasons route first when allowed, then walks the children by parent id. onPage is used
// by the walk alone: seasons come in one answer and are returned without progress.
QCoro::Task<QList<MediaItem>> JellyfinClient::_fetchChildrenInternal(QString parentId, PartialItemsCallback onPage,
                                                                     bool mayBeSeries)
{
    // A series answers with its seasons; "/Shows/{id}/Seasons" takes a series id only.
    if (mayBeSeries) {
        // Just HTTP exceptions lead on to the listing by parent; an exception of another type
        // leaves the method.
        try {
            QueryParameters query = {{QStringLiteral("userId"), m_server.current().userId},
                                     {QStringLiteral("Fields"), m_server._withDialectRowFields(browseFields)}};
            appendImageParameters(query);
            const QString seasonsPath = QStringLiteral("/Shows/") + encodePathId(parentId) + QStringLiteral("/Seasons");
            const MediaServerResponse response = co_await m_server._get(seasonsPath, query);
            const JsonValue body = response.data.json();
            const QList<JsonValue> rows = itemRows(body);
            // A 200 without rows also falls through to the listing below. The body must be an
            // object because it is cached as it came: with rows present, that means it has the
            // "Items" form that listingRow builds for the other listings.
            if (response.statusCode == 200 && !rows.isEmpty() && body.isObject()) {
                ApiCache *responses = cache();
                // This is a cache key and not the request path: it holds the parent id unencoded
                // and the user id as a query part. Code that reads the row back has to build
                // exactly the same text.
                const QString seasonsRow = QStringLiteral("/Shows/") + parentId + QStringLiteral("/Seasons?userId=")
                        + m_server.current().userId;
                // Without a cache the seasons are still returned; they are just not kept.
                if (responses)
                    co_await responses->put(m_server.userScope(), seasonsRow, json_view::toOwned(body));
                co_return m_server._mapItems(rows);
            }
        } catch (const MediaServerHttpException &) {
            // Not a series: list the children by parent.
            appLogger(lcServers())
                    .debug(QStringLiteral("JellyfinClient: no seasons for ") + parentId,
                           errorText(std::current_exception()));
        }
    }

    // Reached for parents that are no series, and for those whose seasons request failed or gave
    // no rows. The children may be episodes, hence the field set that includes "MediaSources".
    QueryParameters query = {{QStringLiteral("userId"), m_server.current().userId},
                             {QStringLiteral("ParentId"), parentId},
                             {QStringLiteral("Fields"), m_server._withDialectRowFields(episodeRowFields)},
                             {QStringLiteral("SortBy"), kChildrenSortBy},
                             {QStringLiteral("SortOrder"), kChildrenSortOrder}};
    appendImageParameters(query);
    // Stays empty without onPage, so no rows are mapped just for progress. The callback uses this
    // client, which must therefore live until the walk has ended.
    std::function<void(const QList<JsonValue> &)> progress;
    if (onPage)
        progress = [this, onPage](const QList<JsonValue> &rows) { onPage(m_server._mapItems(rows)); };
    const QList<JsonValue> rows = co_await m_server._walkItemPages(std::move(query), progress);
    const QString listingPath =
            QStringLiteral("/Items?ParentId=") + parentId + QStringLiteral("&userId=") + m_server.current().userId;
    const QString failure = QStringLiteral("JellyfinClient.fetchChildren cache write failed");
    // Written once, after the whole walk, so that the row holds the full listing and not a single
    // page of it.
    co_await m_server._putCacheRow(listingPath, listingRow(rows), failure);
    co_return m_server._mapItems(rows);
}

// One window of children, with the same two attempts as the full listing. The parent's kind is not
// known here, so the seasons route is tried for each parent.
QCoro::Task<LibraryPage<MediaItem>> JellyfinClient::fetchChildrenPage(QString parentId, int limit, int offset)
{
    // Gives both attempts the same window: limit 50 and offset 100 ask for the rows from index 100
    // up to 149. The total is requested so that the caller can tell how many there are beyond it.
    const auto paging = [&](QueryParameters &query) {
        query.append({QStringLiteral("StartIndex"), QString::number(offset)});
        query.append({QStringLiteral("Limit"), QString::number(limit)});
        query.append({QStringLiteral("EnableTotalRecordCount"), QStringLiteral("true")});
    };
    try {
        QueryParameters query = {{QStringLiteral("userId"), m_server.current().userId}};
        paging(query);
        query.append({QStringLiteral("Fields"), m_server._withDialectRowFields(browseFields)});
        appendImageParameters(query);
        const QString path = QStringLiteral("/Shows/") + encodePathId(parentId) + QStringLiteral("/Seasons");
        const MediaServerResponse response = co_await m_server._get(path, std::move(query));
        const JsonValue body = response.data.json();
        // Tells a page past the end from a parent without seasons. For a show with 8 seasons and
        // offset 50 the answer has no rows but a total of 8; it must count as the seasons answer,
        // or the "/Items" listing would mix other rows into the same paging.
        const bool counted = body.isObject() && body.member("TotalRecordCount").integer().value_or(0) > 0;
        if (response.statusCode == 200 && (!itemRows(body, limit).isEmpty() || counted))
            co_return m_server._pagedItems(body, offset, limit);
    } catch (const MediaServerHttpException &) {
        appLogger(lcServers())
                .debug(QStringLiteral("JellyfinClient: no season page for ") + parentId,
                       errorText(std::current_exception()));
    }
    QueryParameters query = {{QStringLiteral("userId"), m_server.current().userId},
                             {QStringLiteral("ParentId"), parentId}};
    paging(query);
    query.append({QStringLiteral("Fields"), m_server._withDialectRowFields(episodeRowFields)});
    query.append({QStringLiteral("SortBy"), kChildrenSortBy});
    query.append({QStringLiteral("SortOrder"), kChildrenSortOrder});
    appendImageParameters(query);
    const MediaServerResponse response = co_await m_server._get(kItemsPath, std::move(query));
    // There is no further route to try, so an error status is thrown to the caller here, unlike in
    // the attempt above.
    throwIfHttpError(response);
    co_return m_server._pagedItems(response.data.json(), offset, limit);
}

QCoro::Task<LibraryPage<MediaItem>> JellyfinClient::fetchSeasonEpisodesPage(QString showId, QString seasonId, int limit,
                                                                            int offset)
{
    // The show id goes into the path and is encoded there, while the season narrows the list as a
    // query parameter.
    QueryParameters query = {{QStringLiteral("userId"), m_server.current().userId},
                             {QStringLiteral("SeasonId"), seasonId},
                             {QStringLiteral("StartIndex"), QString::number(offset)},
                             {QStringLiteral("Limit"), QString::number(limit)},
                             {QStringLiteral("Fields"), m_server._withDialectRowFields(episodeRowFields)}};
    // Filtered by the server and not afterwards, so that offset, limit and total count the same
    // rows.
    appendPresentEpisodesOnly(query, m_server.dialect());
    appendImageParameters(query);
    const QString path = QStringLiteral("/Shows/") + encodePathId(showId) + QStringLiteral("/Episodes");
    const MediaServerResponse response = co_await m_server._get(path, query);
    throwIfHttpError(response);
    co_return m_server._pagedItems(response.data.json(), offset, limit);
}

// ---- folders

QCoro::Task<QList<MediaItem>> JellyfinClient::fetchFolderChildren(MediaItem folder, PartialItemsCallback onPage)
{
    // Shows and seasons use the children listing, with the seasons route tried for shows alone;
    // any other item is listed as a plain folder, subfolders first.
    if (folder.isShow() || folder.isSeason())
        co_return co_await _fetchChildrenInternal(folder.id(), std::move(onPage), folder.isShow());
    co_return co_await _fetchFolderChildren(folder.id(), std::move(onPage));
}

QCoro::Task<QList<MediaItem>> JellyfinClient::fetchLibraryFolders(QString libraryId, PartialItemsCallback onPage)
{
    co_return co_await _fetchFolderChildren(std::move(libraryId), std::move(onPage));
}

QCoro::Task<QList<JsonValue>> JellyfinClient::_pageFolderQuery(QString parentId, QueryParameters extra, QString fields,
                                                               std::function<void(const QList<JsonValue> &)> onRawPage)
{
    // The part both folder walks share: direct children of one parent, by sort name. What differs,
    // the type filter and the fields, comes in through extra and fields.
    QueryParameters query = {{QStringLiteral("userId"), m_server.current().userId},
                             {QStringLiteral("ParentId"), parentId},
                             {QStringLiteral("Recursive"), QStringLiteral("false")},
                             {QStringLiteral("EnableTotalRecordCount"), QStringLiteral("true")},
                             {QStringLiteral("SortBy"), QStringLiteral("SortName")},
                             {QStringLiteral("SortOrder"), QStringLiteral("Ascending")},
                             {QStringLiteral("Fields"), fields}};
    query.append(extra);
    appendImageParameters(query);
    co_return co_await m_server._walkItemPages(std::move(query), std::move(onRawPage));
}

// Lists a folder by two walks, one for subfolders with few fields and no user data, one for
// everything else. Both results are joined, sorted and cached as a single listing.
QCoro::Task<QList<MediaItem>> JellyfinClient::_fetchFolderChildren(QString parentId, PartialItemsCallback onPage)
{
    // Progress of the other rows is told only once the folders are known, the
    // folders first.
    struct Progress
    {
        // A flag of its own, because an empty folder list is a valid result: a place without
        // subfolders must still report progress.
        bool foldersDone = false;
        QList<MediaItem> folders;
    };
    // Shared by this coroutine and the callback of the other walk, so it lives as long as either
    // still holds it.
    auto progress = std::make_shared<Progress>();
    const QueryParameters folderExtra = {
            {QStringLiteral("IncludeItemTypes"), QStringLiteral("Folder,CollectionFolder")},
            {QStringLiteral("EnableUserData"), QStringLiteral("false")}};
    const QueryParameters otherExtra = {
            {QStringLiteral("ExcludeItemTypes"), QStringLiteral("Folder,CollectionFolder")}};
    std::function<void(const QList<JsonValue> &)> onOthers;
    if (onPage) {
        onOthers = [this, progress, onPage](const QList<JsonValue> &rows) {
            // Rows reported before this point are not told, but they are not lost: the returned
            // list contains them.
            if (!progress->foldersDone)
                return;
            // Each report starts with the folders: 2 folders and 50 other rows are told as 52
            // items.
            QList<MediaItem> items = progress->folders;
            items.append(m_server._mapItems(rows));
            onPage(items);
        };
    }
    // Both walks are started before either is awaited, so they run side by side.
    auto folderWalk = _pageFolderQuery(parentId, folderExtra, m_server._withDialectRowFields(folderRowFields), {});
    auto otherWalk =
            _pageFolderQuery(parentId, otherExtra, m_server._withDialectRowFields(folderBrowseFields), onOthers);
    // The folders must be awaited first. With the order reversed, the flag would still be false
    // during the whole other walk and onPage would never be called.
    QList<JsonValue> rows = co_await std::move(folderWalk);
    progress->folders = m_server._mapItems(rows);
    progress->foldersDone = true;
    rows.append(co_await std::move(otherWalk));
    // Folders come first, then names within each group; rows with equal names keep the order they
    // arrived in. Folder "b", file "a" and folder "A" end up as "A", "b", "a".
    std::stable_sort(rows.begin(), rows.end(), [](const JsonValue &a, const JsonValue &b) {
        const bool aFolder = isFolderRow(a);
        const bool bFolder = isFolderRow(b);
        if (aFolder != bFolder)
            return aFolder;
        return folderSortName(a) < folderSortName(b);
    });
    // "Recursive=false" keeps this key apart from the one _fetchChildrenInternal writes for the
    // same parent, so neither listing overwrites the other.
    const QString listingPath = QStringLiteral("/Items?ParentId=") + parentId
            + QStringLiteral("&Recursive=false&userId=") + m_server.current().userId;
    const QString failure = QStringLiteral("JellyfinClient.fetchFolderChildren cache write failed");
    // Cached after the sort, so the stored row has the same order as the returned list.
    co_await m_server._putCacheRow(listingPath, listingRow(rows), failure);
    co_return m_server._mapItems(rows);
}

// ---- extras

QCoro::Task<QList<MediaItem>> JellyfinClient::fetchExtras(QString itemId)
{
    QueryParameters query = {{QStringLiteral("userId"), m_server.current().userId}};
    // Jellyfin's extras routes take the user alone (their items carry their
    // image tags anyway); Emby's take the image parameters too.
    if (m_server.dialect() == MediaBrowserDialect::emby)
        appendImageParameters(query);
    // Both requests run at once and share one query, which is why it is not moved. Awaiting
    // trailers first puts them ahead of the other extras.
    auto trailers = m_server._safeFetchItemsArray(m_server.paths().localTrailers(itemId), query);
    auto features = m_server._safeFetchItemsArray(m_server.paths().specialFeatures(itemId), query);
    QList<JsonValue> rows = co_await std::move(trailers);
    rows.append(co_await std::move(features));
    QList<MediaItem> extras;
    QSet<QString> seen;
    for (const MediaItem &item : m_server._mapItems(rows)) {
        // Keeps items of the three playable video kinds and drops the rest, such as folders.
        const MediaKind kind = item.kind();
        if (kind != MediaKind::movie && kind != MediaKind::episode && kind != MediaKind::clip)
            continue;
        // An item named by both routes is kept once, at its first place: trailers 7, 8 and
        // features 8, 9 give 7, 8, 9.
        if (seen.contains(item.id()))
            continue;
        seen.insert(item.id());
        extras.append(item);
    }
    co_return extras;
}

} // namespace zorvan
