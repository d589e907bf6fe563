// Text search, the lookup of library copies by outside ids, the outside ids of
// an item and a person's media of JellyfinClient.
#include "app/services/jellyfin/jellyfin_client.h"

#include "app/services/jellyfin/jellyfin_client/parts/item_queries.h"
#include "app/utils/async/task_helpers.h"

#include <algorithm>

namespace zorvan {

using namespace jellyfin_queries;

namespace {

// How many libraries are searched at the same time: seven run as 3, 3 and 1. A music library sends
// three requests of its own, so one batch can have up to nine in flight.
constexpr qsizetype kSearchBatchSize = 3;

const QString kSearchItemsPath = QStringLiteral("/Items");
const QString kArtistsPath = QStringLiteral("/Artists");

// Turns a task with a result into a void task, so that requests can be awaited together by
// awaitAll. The target must stay alive at the same address until the task ends. If the task
// throws, nothing is written and the exception passes on.
template <typename T>
QCoro::Task<void> storeInto(QCoro::Task<T> task, T *out)
{
    *out = co_await std::move(task);
}

void throwIfAborted(const QPointer<AbortController> &abort)
{
    if (abort)
        abort->throwIfAborted();
}

// Without a limit the parameter is left out entirely, and the server decides how many rows to
// return.
void appendLimit(QueryParameters &query, const std::optional<int> &limit)
{
    if (limit)
        query.append({QStringLiteral("Limit"), QString::number(*limit)});
}

// A row is a copy of the wanted title when it shares its IMDb, TMDB or TVDB id.
bool sharesAnId(const ExternalIds &wanted, const JsonValue &row)
{
    const JsonValue providerIds = row.member("ProviderIds");
    if (!providerIds.isObject())
        return false;
    const ExternalIds found = ExternalIds::fromJellyfinProviderIds(providerIds);
    // Each id must be present before it is compared, because two missing ids would compare equal
    // and make unrelated titles match. One shared id is enough, even if the others differ.
    return (wanted.imdb && wanted.imdb == found.imdb) || (wanted.tmdb && wanted.tmdb == found.tmdb)
            || (wanted.tvdb && wanted.tvdb == found.tvdb);
}

} // namespace

// ---- search

QCoro::Task<QList<MediaItem>> JellyfinClient::searchItems(QString query, AbortController *abortController,
                                                          QSet<QString> excludedLibraryIds, std::optional<int> limit)
{
    // Guards the raw pointer across the suspensions below, during which the controller may be
    // destroyed.
    const QPointer<AbortController> abort = abortController;
    QList<MediaLibrary> libraries;
    // The library list is fetched once and then reused by later searches, so only the first search
    // pays for that request.
    if (m_rememberedLibraries) {
        libraries = *m_rememberedLibraries;
    } else {
        libraries = co_await _fetchLibraries(abort);
        // Looked up again because another call may have filled the list while this one was
        // waiting. The list stored first is kept, and this search carries on with the one it
        // fetched.
        if (!m_rememberedLibraries)
            m_rememberedLibraries = libraries;
    }
    throwIfAborted(abort);

    QList<MediaLibrary> searched;
    for (const MediaLibrary &library : std::as_const(libraries)) {
        if (!excludedLibraryIds.contains(library.id))
            searched.append(library);
    }
    if (searched.isEmpty())
        co_return QList<MediaItem>();

    // One slot per library, sized up front and never grown, since the tasks hold pointers into it.
    // The slots also keep the results in library order, whichever library answers first.
    std::vector<QList<MediaItem>> perLibrary(static_cast<size_t>(searched.size()));
    for (qsizetype start = 0; start < searched.size(); start += kSearchBatchSize) {
        // An abort between batches stops the remaining libraries from being asked at all.
        throwIfAborted(abort);
        std::vector<QCoro::Task<void>> batch;
        const qsizetype end = std::min(start + kSearchBatchSize, searched.size());
        for (qsizetype i = start; i < end; ++i)
            batch.push_back(
                    storeInto(_searchLibrary(searched[i], query, abort, limit), &perLibrary[static_cast<size_t>(i)]));
        // The whole batch has to finish before the next one starts, which is what keeps the number
        // of parallel requests bounded.
        co_await awaitAll(std::move(batch));
    }

    QList<MediaItem> collected;
    QSet<QString> seen;
    for (const QList<MediaItem> &items : perLibrary) {
        for (const MediaItem &item : items) {
            // An item found through two libraries is kept once, with the library id and title of
            // the earlier one in the list.
            if (seen.contains(item.id()))
                continue;
            seen.insert(item.id());
            collected.append(item);
        }
    }
    co_return collected;
}

QCoro::Task<QList<MediaItem>> JellyfinClient::_searchLibrary(MediaLibrary library, QString text,
                                                             QPointer<AbortController> abort, std::optional<int> limit)
{
    const ItemsFetch fetch{.abort = abort};
    QList<JsonValue> rows;
    // A music library is searched with three requests, because artists come from their own
    // endpoint and albums and tracks ask for different fields. Other libraries need one request
    // with mixed types.
    if (library.kind == MediaKind::artist) {
        QueryParameters albumsQuery = {{QStringLiteral("userId"), m_server.current().userId},
                                       {QStringLiteral("SearchTerm"), text},
                                       {QStringLiteral("Recursive"), QStringLiteral("true")}};
        // The limit applies to each request, not to the whole search. With a limit of 20, a music
        // library can give 60 rows, and searchItems does not trim the joined list.
        appendLimit(albumsQuery, limit);
        albumsQuery += QueryParameters{{QStringLiteral("IncludeItemTypes"), QStringLiteral("MusicAlbum")},
                                       {QStringLiteral("ParentId"), library.id},
                                       {QStringLiteral("Fields"), m_server._withDialectRowFields(musicAlbumRowFields)},
                                       {QStringLiteral("EnableUserData"), QStringLiteral("false")},
                                       {QStringLiteral("EnableTotalRecordCount"), QStringLiteral("false")}};
        appendImageParameters(albumsQuery);

        QueryParameters tracksQuery = {{QStringLiteral("userId"), m_server.current().userId},
                                       {QStringLiteral("SearchTerm"), text},
                                       {QStringLiteral("Recursive"), QStringLiteral("true")}};
        appendLimit(tracksQuery, limit);
        tracksQuery += QueryParameters{{QStringLiteral("IncludeItemTypes"), QStringLiteral("Audio")},
                                       {QStringLiteral("ParentId"), library.id},
                                       {QStringLiteral("Fields"), m_server._withDialectRowFields(folderBrowseFields)},
                                       {QStringLiteral("EnableTotalRecordCount"), QStringLiteral("false")}};
        appendImageParameters(tracksQuery);

        QueryParameters artistsQuery = {{QStringLiteral("userId"), m_server.current().userId},
                                        {QStringLiteral("searchTerm"), text}};
        appendLimit(artistsQuery, limit);
        artistsQuery += QueryParameters{{QStringLiteral("parentId"), library.id},
                                        {QStringLiteral("EnableTotalRecordCount"), QStringLiteral("false")}};
        appendImageParameters(artistsQuery);

        // The three lists are separate so that parallel answers do not write to the same target.
        // They live in this coroutine's frame until the requests have finished.
        QList<JsonValue> albums;
        QList<JsonValue> tracks;
        QList<JsonValue> artists;
        std::vector<QCoro::Task<void>> requests;
        requests.push_back(
                storeInto(m_server._fetchItemsArray(kSearchItemsPath, std::move(albumsQuery), fetch), &albums));
        requests.push_back(
                storeInto(m_server._fetchItemsArray(kSearchItemsPath, std::move(tracksQuery), fetch), &tracks));
        requests.push_back(
                storeInto(m_server._safeFetchItemsArray(kArtistsPath, std::move(artistsQuery), fetch), &artists));
        co_await awaitAll(std::move(requests));
        // Albums come first, then tracks, then artists, regardless of which answer arrived first.
        rows = albums + tracks + artists;
    } else {
        QueryParameters query = {{QStringLiteral("userId"), m_server.current().userId},
                                 {QStringLiteral("SearchTerm"), text},
                                 {QStringLiteral("Recursive"), QStringLiteral("true")}};
        appendLimit(query, limit);
        query += QueryParameters{
                {QStringLiteral("IncludeItemTypes"), QStringLiteral("Movie,Series,Episode,MusicAlbum,Audio")},
                {QStringLiteral("ParentId"), library.id},
                {QStringLiteral("Fields"), m_server._withDialectRowFields(browseFields)},
                {QStringLiteral("EnableTotalRecordCount"), QStringLiteral("false")}};
        appendImageParameters(query);
        rows = co_await m_server._fetchItemsArray(kSearchItemsPath, std::move(query), fetch);
    }
    throwIfAborted(abort);

    QList<MediaItem> items;
    // Each item is stamped with the library it was searched in, since searchItems merges the
    // libraries into one list and the origin would otherwise be lost.
    for (const MediaItem &item : m_server._mapItems(rows))
        items.append(item.copyWith({.libraryId = library.id, .libraryTitle = library.name}));
    co_return items;
}

// ---- outside ids

QCoro::Task<QList<MediaItem>> JellyfinClient::findByExternalIds(ExternalIds ids, MediaKind kind, std::optional<QString>,
                                                                std::optional<ExternalSeasonRef> season,
                                                                QStringList searchTitles, std::optional<int> year)
{
    QString itemType;
    if (kind == MediaKind::movie)
        itemType = QStringLiteral("Movie");
    else if (kind == MediaKind::show)
        itemType = QStringLiteral("Series");
    // Only movies and shows can be looked up. Without an id there is nothing to verify a hit with,
    // and without a title nothing to search for, so these cases return empty before any request.
    if (itemType.isEmpty() || ids.isEmpty() || searchTitles.isEmpty())
        co_return QList<MediaItem>();

    // A missing season, or one without an agreed number, becomes 0. Both 0 and 1 leave the season
    // filter off; it starts at season 2 and applies to shows only.
    const int seasonNumber = season ? season->agreedSeasonNumber().value_or(0) : 0;
    const bool filterBySeason = kind == MediaKind::show && seasonNumber > 1;
    const bool sequel = season && season->isSequel();
    // ProviderIds has to be requested explicitly here, because sharesAnId rejects a row that lacks
    // it.
    const QString fields = QStringLiteral("ProviderIds,") + m_server._withDialectRowFields(browseFields);

    // Titles are tried in order, and the first one that yields an id match decides the result.
    // Later titles are fallbacks with a larger limit and no year filter.
    for (qsizetype i = 0; i < searchTitles.size(); ++i) {
        QueryParameters query = {{QStringLiteral("userId"), m_server.current().userId},
                                 {QStringLiteral("SearchTerm"), searchTitles[i]},
                                 {QStringLiteral("Recursive"), QStringLiteral("true")},
                                 {QStringLiteral("Limit"), i == 0 ? QStringLiteral("20") : QStringLiteral("50")},
                                 {QStringLiteral("IncludeItemTypes"), itemType},
                                 {QStringLiteral("Fields"), fields}};
        // Allows one year either way: 2010 is sent as 2009,2010,2011. A sequel is searched without
        // the years.
        if (i == 0 && year && !sequel)
            query.append(
                    {QStringLiteral("years"), QStringLiteral("%1,%2,%3").arg(*year - 1).arg(*year).arg(*year + 1)});
        appendImageParameters(query);
        const QList<JsonValue> rows = co_await m_server._fetchItemsArray(kSearchItemsPath, std::move(query));

        QList<JsonValue> matching;
        // The text search only supplies candidates. A row with the same title but no shared id is
        // dropped.
        for (const JsonValue &row : rows) {
            if (sharesAnId(ids, row))
                matching.append(row);
        }
        QList<MediaItem> matched = m_server._mapItems(matching);
        if (matched.isEmpty())
            continue;

        if (filterBySeason) {
            // The children of all matches are fetched in parallel, with slot m belonging to match
            // m, so the two lists can be walked side by side below.
            std::vector<QList<MediaItem>> children(static_cast<size_t>(matched.size()));
            std::vector<QCoro::Task<void>> lookups;
            for (qsizetype m = 0; m < matched.size(); ++m)
                lookups.push_back(storeInto(fetchChildren(matched[m].id()), &children[static_cast<size_t>(m)]));
            co_await awaitAll(std::move(lookups));
            QList<MediaItem> kept;
            for (qsizetype m = 0; m < matched.size(); ++m) {
                const QList<MediaItem> &seasons = children[static_cast<size_t>(m)];
                // For season 3, a show stays only if one of its children is a season with index 3.
                const bool hasSeason =
                        std::any_of(seasons.cbegin(), seasons.cend(), [seasonNumber](const MediaItem &c) {
                            return c.isSeason() && c.index() == seasonNumber;
                        });
                if (hasSeason)
                    kept.append(matched[m]);
            }
            // The show was found by its id and merely lacks the season, so the search ends here
            // instead of trying the next title.
            if (kept.isEmpty())
                co_return QList<MediaItem>();
            matched = kept;
        }

        // Each task reads one element and later writes the completed item back to the same slot.
        // The vector must not be resized while they run.
        std::vector<MediaItem> located(matched.cbegin(), matched.cend());
        std::vector<QCoro::Task<void>> lookups;
        for (size_t m = 0; m < located.size(); ++m)
            lookups.push_back(storeInto(_withLibraryFromAncestors(located[m]), &located[m]));
        co_await awaitAll(std::move(lookups));
        co_return QList<MediaItem>(located.cbegin(), located.cend());
    }
    // Reached only when none of the titles produced a row with a shared id.
    co_return QList<MediaItem>();
}

// The ids are read from the raw JSON kept with the item. An unknown item, one without raw data and
// one without provider ids all give the same empty result, so a caller cannot tell them apart.
QCoro::Task<ExternalIds> JellyfinClient::fetchExternalIds(QString itemId)
{
    const std::optional<MediaItem> item = co_await fetchItem(std::move(itemId));
    if (!item || !item->raw())
        co_return ExternalIds();
    const Json &raw = item->raw()->get();
    // Raw data that is not an object yields end(), so the check below covers it together with a
    // missing key.
    const auto providerIds = raw.is_object() ? raw.find("ProviderIds") : raw.end();
    if (providerIds == raw.end() || !providerIds->is_object())
        co_return ExternalIds();
    co_return ExternalIds::fromJellyfinProviderIds(*providerIds);
}

// ---- a person's media

QCoro::Task<LibraryPage<MediaItem>> JellyfinClient::fetchPersonMediaPage(QString personId, AbortController *abort,
                                                                         int count, int offset)
{
    // SortOrder carries one direction for each SortBy key: newest premiere first, then newest
    // production year, then names from A to Z. Collapsing is turned off so that films in a
    // collection are listed one by one.
    QueryParameters query = {{QStringLiteral("userId"), m_server.current().userId},
                             {QStringLiteral("PersonIds"), personId},
                             {QStringLiteral("IncludeItemTypes"), QStringLiteral("Movie,Series")},
                             {QStringLiteral("Recursive"), QStringLiteral("true")},
                             {QStringLiteral("StartIndex"), QString::number(offset)},
                             {QStringLiteral("Limit"), QString::number(count)},
                             {QStringLiteral("Fields"), m_server._withDialectRowFields(browseFields)},
                             {QStringLiteral("SortBy"), QStringLiteral("PremiereDate,ProductionYear,SortName")},
                             {QStringLiteral("SortOrder"), QStringLiteral("Descending,Descending,Ascending")},
                             {QStringLiteral("CollapseBoxSetItems"), QStringLiteral("false")}};
    appendImageParameters(query);
    // The offset and count must be the same values that went into StartIndex and Limit, as they
    // describe the page being returned.
    co_return co_await m_server._safeFetchMediaPage(kSearchItemsPath, std::move(query), abort, offset, count);
}

} // namespace zorvan
