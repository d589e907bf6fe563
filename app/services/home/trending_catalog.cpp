/*
 * Builds the Top 10 rows from titles the user's servers hold. trendingRows first fills two
 * indexes, movies and shows, by paging through the visible libraries with scanLibrary. match then
 * walks TMDB's trending pages in order and picks the indexed items, so TMDB decides the rank and
 * the servers decide what can appear. Failures of a server, a library page or a trending page are
 * absorbed, and the rows are made from what was read.
 */
#include "app/services/home/trending_catalog.h"

#include "app/media/loading/library_query.h"
#include "app/services/home/tmdb_trending_api.h"
#include "app/services/services_log.h"
#include "app/utils/logging/app_logger.h"

#include <QSet>

namespace zorvan {

namespace {

AppLogger trendingLog()
{
    return appLogger(lcServers());
}

QList<RankedItem> trendingRowOrEmpty(QList<RankedItem> row)
{
    // Two matches give no row at all; three are enough to show one.
    return row.size() < TrendingCatalog::kMinRowLength ? QList<RankedItem>() : row;
}

} // namespace

TrendingCatalog::TrendingCatalog(TmdbTrendingApi &api, std::function<QDateTime()> now)
    : m_api(api), m_now(std::move(now))
{}

const TrendingCatalog::Rows &TrendingCatalog::empty()
{
    // A single shared object, so that callers comparing Rows pointers see repeated empty results
    // as unchanged.
    static const Rows none = std::make_shared<const TrendingRows>();
    return none;
}

QCoro::Task<TrendingCatalog::Rows> TrendingCatalog::trendingRows(ServerClientList clients,
                                                                 std::function<bool(const MediaLibrary &)> isHidden,
                                                                 std::function<bool()> isStale)
{
    if (clients.isEmpty())
        co_return empty();
    QStringList ids;
    for (const auto &entry : clients)
        ids << entry.first;
    // Sorting makes the signature independent of client order: servers "b" and "a" give "a,b"
    // either way.
    ids.sort();
    const QString signature = ids.join(QLatin1Char(','));
    // Read before the scan, so the age of the cache counts from the start of the work, not its
    // end.
    const QDateTime now = m_now();
    // The limit is exclusive: at 21599 seconds the rows are reused, at 21600 they are built again.
    if (m_cache && m_cache->serverSignature == signature && m_cache->fetchedAt.secsTo(now) < kCacheSeconds)
        co_return Rows(m_cache->rows);

    Index movies;
    Index shows;
    for (const auto &[serverId, client] : clients) {
        QList<MediaLibrary> libraries;
        try {
            libraries = co_await client->fetchLibraries();
        } catch (...) {
            trendingLog().debug(QStringLiteral("Trending: fetchLibraries failed for %1").arg(serverId),
                                errorText(std::current_exception()));
            // One unreachable server costs its own titles; the others still fill the rows.
            continue;
        }
        for (const MediaLibrary &library : libraries) {
            if (library.hidden || (isHidden && isHidden(library)))
                continue;
            if (library.kind == MediaKind::movie)
                co_await scanLibrary(client, library, movies);
            else if (library.kind == MediaKind::show && !library.name.toLower().contains(u"anime"))
                co_await scanLibrary(client, library, shows);
        }
    }
    QList<RankedItem> movieRow = co_await match(movies, false);
    QList<RankedItem> showRow = co_await match(shows, true);
    Rows rows = std::make_shared<const TrendingRows>(
            TrendingRows{trendingRowOrEmpty(std::move(movieRow)), trendingRowOrEmpty(std::move(showRow))});
    // Asked after the last wait, so a change during the scan or the matching is noticed. The rows
    // are returned either way and the caller has to judge them.
    if (!isStale || !isStale())
        m_cache = Cache{now, rows, signature};
    co_return rows;
}

QCoro::Task<void> TrendingCatalog::scanLibrary(std::shared_ptr<MediaServerClient> client, MediaLibrary library,
                                               Index &index)
{
    // With 200 items a page and a cap of 1000, the offsets are 0, 200, 400, 600 and 800: at most
    // five requests per library.
    for (int offset = 0; offset < kMaxScannedItems; offset += kPageSize) {
        LibraryQuery query;
        query.offset = offset;
        query.limit = kPageSize;
        query.includeWatched = true;
        query.favoritesOnly = false;
        LibraryPage<MediaItem> page;
        try {
            page = co_await client->fetchLibraryPagedContent(library.id, library.kind, query, nullptr);
        } catch (...) {
            trendingLog().debug(
                    QStringLiteral("Trending: library %1 page %2 failed").arg(library.globalKey()).arg(offset),
                    errorText(std::current_exception()));
            // Gives up on this library, but items from its earlier pages stay in the index.
            co_return;
        }
        // The first item with a TMDB id wins, so when two servers hold the same title the earlier
        // client supplies it. Items without a TMDB id cannot be matched and are passed over.
        for (const MediaItem &item : page.items)
            if (item.tmdbId() && !index.contains(*item.tmdbId()))
                index.insert(*item.tmdbId(), item);
        // A short page is the last one. A library of exactly 400 items takes a third request,
        // which comes back empty.
        if (page.items.size() < kPageSize)
            co_return;
    }
}

QCoro::Task<QList<RankedItem>> TrendingCatalog::match(const Index &index, bool shows)
{
    QList<RankedItem> row;
    // With nothing to match against, TMDB is not asked.
    if (index.isEmpty())
        co_return row;
    QSet<QString> listed;
    for (int page = 1; page <= kMaxTrendingPages; ++page) {
        const QList<int> ids = co_await m_api.trendingIds(page, shows);
        // An empty page means the list has ended or the request failed; both keep the matches
        // found so far.
        if (ids.isEmpty())
            break;
        for (int id : ids) {
            const auto found = index.constFind(id);
            if (found == index.constEnd())
                continue;
            const QString key = found->globalKey();
            // An id repeated on a later trending page leads to the same item, which must not take
            // two ranks.
            if (listed.contains(key))
                continue;
            listed.insert(key);
            row << RankedItem{*found};
            if (row.size() >= kRowLength)
                co_return row;
        }
    }
    co_return row;
}

} // namespace zorvan
