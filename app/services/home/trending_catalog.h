#pragma once

#include "app/media/items/media_hub.h"
#include "app/media/items/media_item.h"
#include "app/media/media_server_client.h"

#include <QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QList>

#include <functional>
#include <memory>
#include <optional>

namespace zorvan {

class TmdbTrendingApi;

struct RankedItem
{
    MediaItem item; // its rank is its position in its row, first = 1
};

// The two Top 10 rows: each empty or 3 to 10 long.
struct TrendingRows
{
    QList<RankedItem> movies;
    QList<RankedItem> shows;
};

// Indexes the movie and show libraries of the online servers by TMDB id and
// matches TMDB's weekly trending ids against that index. Rows are cached in
// memory for six hours per set of servers. UI thread only.
class TrendingCatalog
{
public:
    static constexpr qint64 kCacheSeconds = 6 * 60 * 60;
    static constexpr int kPageSize = 200;
    static constexpr int kMaxScannedItems = 1000;
    static constexpr int kMaxTrendingPages = 5;
    static constexpr qsizetype kRowLength = 10;
    static constexpr qsizetype kMinRowLength = 3;

    using Rows = std::shared_ptr<const TrendingRows>;

    TrendingCatalog(TmdbTrendingApi &api, std::function<QDateTime()> now);

    // The rows for these clients; the cached ones (the very same object) for
    // the same servers within six hours. `isStale`, when it answers true at
    // the end, keeps the result out of the cache.
    QCoro::Task<Rows> trendingRows(ServerClientList clients, std::function<bool(const MediaLibrary &)> isHidden,
                                   std::function<bool()> isStale = {});
    void dropCache() { m_cache.reset(); }
    static const Rows &empty();

private:
    using Index = QHash<int, MediaItem>;
    QCoro::Task<void> scanLibrary(std::shared_ptr<MediaServerClient> client, MediaLibrary library, Index &index);
    QCoro::Task<QList<RankedItem>> match(const Index &index, bool shows);

    struct Cache
    {
        QDateTime fetchedAt;
        Rows rows;
        QString serverSignature;
    };
    TmdbTrendingApi &m_api;
    std::function<QDateTime()> m_now;
    std::optional<Cache> m_cache;
};

} // namespace zorvan
