/*
 * Serves Simkl's catalogue rows, search, details and plan-to-watch list, with SimklClient making
 * the requests and m_mapping converting the records. A row is read whole by fetchWholeRow, stored
 * by loadRow and cut into pages by fetchRow. The plan-to-watch row and the membership keys are
 * built from one held copy, m_watchlistItems. Changing the list drops that copy and the row
 * together, and tokens from m_watchlistReads keep a read begun before the change from being stored
 * after it. Client requests are awaited through m_life.guard, which the destructor ends.
 */
#include "app/catalog/services/simkl_catalog_source.h"

#include "app/catalog/services/catalog_log.h"
#include "app/trackers/services/simkl/simkl_client.h"
#include "app/utils/async/shared_future.h"
#include "app/utils/clock.h"
#include "app/utils/errors.h"
#include "app/utils/json.h"
#include "app/utils/logging/app_logger.h"

#include <algorithm>
#include <utility>

namespace zorvan {

namespace {

// A row is read again on page 1 once it is this old.
constexpr qint64 kSimklRowFreshMs = 15 * 60 * 1000;
// Asked of each of the three catalogues separately, so a search brings up to 30 results when every
// page is full.
constexpr int kSimklSearchLimit = 10;
constexpr qsizetype kSimklSearchCap = 30;
constexpr qsizetype kSimklRecommendationCap = 20;

// The media of a plan-to-watch entry: its movie, else its show.
const SimklAllItemsMedia *simklEntryMedia(const SimklAllItemsEntry &entry)
{
    // The result points into `entry`, so the entry has to outlive it. Callers skip entries for
    // which it is null.
    if (entry.movie)
        return &*entry.movie;
    if (entry.show)
        return &*entry.show;
    return nullptr;
}

// Two id sets name one title when they share any id.
bool simklSharesAnId(const SimklIds &a, const SimklIds &b)
{
    // Both ids have to be present: two missing ids are not a match.
    const auto same = [](const std::optional<qint64> &x, const std::optional<qint64> &y) { return x && y && *x == *y; };
    // IMDb ids are texts, so two blank ones have to be kept from matching each other; letter case
    // and outer blanks are ignored.
    const bool sameImdb = a.imdb && b.imdb && !a.imdb->trimmed().isEmpty()
            && a.imdb->trimmed().compare(b.imdb->trimmed(), Qt::CaseInsensitive) == 0;
    return same(a.simkl, b.simkl) || sameImdb || same(a.tmdb, b.tmdb) || same(a.tvdb, b.tvdb) || same(a.mal, b.mal)
            || same(a.anilist, b.anilist);
}

// Whether the entry of `ids` is on the plan-to-watch list `items`, in any of its lists.
bool simklIsPlanned(const SimklAllItems &items, const SimklIds &ids)
{
    // All three lists are searched whatever the kind asked about, because an anime film is a movie
    // by kind but sits on the anime list.
    for (const QList<SimklAllItemsEntry> *list : {&items.movies, &items.shows, &items.anime}) {
        for (const SimklAllItemsEntry &entry : *list) {
            const SimklAllItemsMedia *media = simklEntryMedia(entry);
            if (media && simklSharesAnId(media->ids, ids))
                return true;
        }
    }
    return false;
}

// {<list word>: [<entry>]}
Json simklListBody(MediaKind kind, Json entry)
{
    Json list = Json::array();
    list.push_back(std::move(entry));
    Json body = Json::object();
    // There is no word for anime here: an anime is sent under "shows" or "movies" according to its
    // kind.
    body[kind == MediaKind::show ? "shows" : "movies"] = std::move(list);
    return body;
}

} // namespace

// `clock` may be null, in which case the application's clock measures the age of rows.
SimklCatalogSource::SimklCatalogSource(SimklClient &client, const Clock *clock)
    : m_client(client), m_clock(clock), m_mapping(client.constants().imageBase())
{}

SimklCatalogSource::~SimklCatalogSource()
{
    // Runs before the members are destroyed, so the guard has ended by the time the caches and the
    // mapping go away.
    m_life.end();
}

const Clock &SimklCatalogSource::clock() const
{
    if (m_clock)
        return *m_clock;
    return appClock();
}

QString SimklCatalogSource::displayName() const
{
    return QStringLiteral("Simkl");
}

QList<CatalogRowId> SimklCatalogSource::supportedRows() const
{
    // Has to agree with the switch in fetchWholeRow: a row listed here without a case there passes
    // the check in fetchRow and then throws.
    return {CatalogRowId::watchlist,     CatalogRowId::trendingMovies, CatalogRowId::trendingShows,
            CatalogRowId::trendingAnime, CatalogRowId::popularShows,   CatalogRowId::popularAnime};
}

std::optional<CatalogAirStatus> SimklCatalogSource::airStatusFor(const std::optional<QString> &status, MediaKind kind)
{
    return SimklCatalogMapping::airStatusFor(status, kind);
}

// ---- rows ----

bool SimklCatalogSource::isStale(CatalogRowId row, int page) const
{
    // Later pages never count as stale, so paging on continues through the list that page 1 came
    // from. If that list is 20 minutes old, page 2 is still cut from it, while asking for page 1
    // reads the row again.
    if (page != 1)
        return false;
    const auto stored = m_rowTimes.find(row);
    // A row without a stored time is not stale, so callers check the cache as well. At exactly 15
    // minutes, 900,000 ms, the row is stale.
    return stored != m_rowTimes.end() && clock().nowMs() - stored->second >= kSimklRowFreshMs;
}

QCoro::Task<CatalogPage> SimklCatalogSource::fetchRow(CatalogRowId row, int limit, int page)
{
    if (!supportedRows().contains(row))
        throw ArgumentError(QStringLiteral("Simkl does not serve %1").arg(enumName(row)));
    page = std::max(page, 1);
    limit = std::max(limit, 1);

    QList<CatalogItem> items;
    const auto cached = m_rowCache.find(row);
    if (cached != m_rowCache.end() && !isStale(row, page)) {
        items = cached->second;
    } else {
        // The load reads the whole row; `page` is passed on only so that loadRow can judge
        // staleness the same way.
        auto load = [this, row, page] { return loadRow(row, page); };
        const SharedFuture<QList<CatalogItem>> loading = m_rowLoads.run(row, load);
        items = co_await m_life.guard(loading);
    }

    const qint64 count = items.size();
    // Worked out in 64 bits, as limit times page may exceed an int. With 45 items and a limit of
    // 20, page 2 covers 20 to 40 with more to come, page 3 covers 40 to 45 and is the last, and
    // page 4 starts at 60 and comes back empty.
    const qint64 offset = qint64(limit) * (page - 1);
    CatalogPage out;
    if (offset >= count)
        co_return out;
    const qint64 end = std::clamp<qint64>(qint64(page) * limit, 0, count);
    out.items = items.mid(offset, end - offset);
    out.hasMore = end < count;
    co_return out;
}

QCoro::Task<QList<CatalogItem>> SimklCatalogSource::loadRow(CatalogRowId row, int page)
{
    const auto cached = m_rowCache.find(row);
    // Checked again so that a load starting after another one has filled the cache does not ask
    // Simkl a second time.
    if (cached != m_rowCache.end() && !isStale(row, page))
        co_return QList<CatalogItem>(cached->second);
    // A cached watchlist row that gets this far is stale. The held items have to go too, or
    // fetchPlanToWatchRow would rebuild the row from the same old copy. This comes before the
    // token is taken, because invalidating supersedes the tokens handed out earlier.
    if (row == CatalogRowId::watchlist && cached != m_rowCache.end())
        invalidateWatchlistCache();
    // A plan-to-watch row read before a change is handed out but not kept.
    const LifeGuard::Token reads = m_watchlistReads.current();
    // If this throws, nothing is stored, and a row other than the watchlist keeps its older list
    // for later pages.
    QList<CatalogItem> items = co_await m_life.guard(fetchWholeRow(row));
    if (row != CatalogRowId::watchlist || reads.alive()) {
        // List and time are written together, since isStale judges the one by the other.
        m_rowCache.insert_or_assign(row, items);
        m_rowTimes.insert_or_assign(row, clock().nowMs());
    }
    co_return items;
}

QCoro::Task<QList<CatalogItem>> SimklCatalogSource::fetchWholeRow(CatalogRowId row)
{
    // The switch sets exactly one of these two, returns or throws, which is why the else branch
    // below can read `best` without a test.
    std::optional<SimklCatalogType> trending;
    std::optional<SimklCatalogType> best;
    switch (row) {
    case CatalogRowId::watchlist:
        co_return co_await fetchPlanToWatchRow();
    case CatalogRowId::trendingMovies:
        trending = SimklCatalogType::movies;
        break;
    case CatalogRowId::trendingShows:
        trending = SimklCatalogType::tv;
        break;
    case CatalogRowId::trendingAnime:
        trending = SimklCatalogType::anime;
        break;
    case CatalogRowId::popularShows:
        best = SimklCatalogType::tv;
        break;
    case CatalogRowId::popularAnime:
        best = SimklCatalogType::anime;
        break;
    default:
        throw ArgumentError(QStringLiteral("Simkl does not serve %1").arg(enumName(row)));
    }

    QList<CatalogItem> out;
    if (trending) {
        const QList<SimklTrendingItem> entries = co_await m_life.guard(m_client.getTrending(*trending));
        for (const SimklTrendingItem &entry : entries) {
            // Entries without an id are left out, as details and list matching both work by id.
            if (entry.ids.hasId())
                out.append(m_mapping.fromTrending(entry, *trending));
        }
    } else {
        const QList<SimklBestItem> entries = co_await m_life.guard(m_client.getBest(*best));
        for (const SimklBestItem &entry : entries) {
            if (entry.ids.hasId())
                out.append(m_mapping.fromBest(entry, *best));
        }
    }
    co_return out;
}

QCoro::Task<QList<CatalogItem>> SimklCatalogSource::fetchPlanToWatchRow()
{
    const SimklAllItems items = co_await m_life.guard(getWatchlistItems());
    QList<CatalogItem> out;
    // This order is the order of the row: movies, shows, then anime. The type passed along also
    // makes the mapping remember the anime ids.
    const std::pair<const QList<SimklAllItemsEntry> *, SimklCatalogType> lists[] = {
            {&items.movies, SimklCatalogType::movies},
            {&items.shows, SimklCatalogType::tv},
            {&items.anime, SimklCatalogType::anime}};
    for (const auto &[entries, type] : lists) {
        for (const SimklAllItemsEntry &entry : *entries) {
            const SimklAllItemsMedia *media = simklEntryMedia(entry);
            if (media && media->ids.hasId())
                out.append(m_mapping.fromPlanToWatch(entry, *media, type));
        }
    }
    co_return out;
}

// ---- search and detail ----

QCoro::Task<QList<CatalogItem>> SimklCatalogSource::search(QString query)
{
    const QString trimmed = query.trimmed();
    // A blank query is answered without any request.
    if (trimmed.isEmpty())
        co_return QList<CatalogItem>();
    // The three run at once.
    const SharedFuture<TrackerPage<SimklSearchResult>> movies =
            share(m_client.searchCatalog(SimklCatalogType::movies, trimmed, kSimklSearchLimit));
    const SharedFuture<TrackerPage<SimklSearchResult>> shows =
            share(m_client.searchCatalog(SimklCatalogType::tv, trimmed, kSimklSearchLimit));
    const SharedFuture<TrackerPage<SimklSearchResult>> anime =
            share(m_client.searchCatalog(SimklCatalogType::anime, trimmed, kSimklSearchLimit));
    // Awaited only after all three requests have been made; awaiting each one where it is created
    // would run them one after another.
    const TrackerPage<SimklSearchResult> moviesPage = co_await m_life.guard(movies);
    const TrackerPage<SimklSearchResult> showsPage = co_await m_life.guard(shows);
    const TrackerPage<SimklSearchResult> animePage = co_await m_life.guard(anime);

    QList<CatalogItem> out;
    const std::pair<const TrackerPage<SimklSearchResult> *, SimklCatalogType> pages[] = {
            {&moviesPage, SimklCatalogType::movies},
            {&showsPage, SimklCatalogType::tv},
            {&animePage, SimklCatalogType::anime}};
    // Results are joined catalogue by catalogue and not interleaved, so movies come first and
    // anime last.
    for (const auto &[found, type] : pages) {
        for (const SimklSearchResult &result : found->items) {
            if (result.ids.hasId())
                out.append(m_mapping.fromSearch(result, type));
        }
    }
    // Takes effect only if a page holds more than was asked for; the cut is made at the end, so
    // anime results go first.
    if (out.size() > kSimklSearchCap)
        out.resize(kSimklSearchCap);
    co_return out;
}

QCoro::Task<CatalogDetail> SimklCatalogSource::fetchDetail(CatalogItem item)
{
    // The request needs a Simkl id, so an item without one is returned unchanged.
    if (!item.ids.simkl)
        co_return CatalogDetail{std::move(item), {}, {}, {}};
    const qint64 simklId = *item.ids.simkl;
    SimklCatalogType type = item.kind == MediaKind::movie ? SimklCatalogType::movies : SimklCatalogType::tv;
    // The kind can't tell anime apart, as an anime film is a movie by kind, so any one of these
    // signs overrides it. An item from the popular anime row has no format and is recognised by
    // its remembered id, or by a MyAnimeList or AniList id.
    if (item.format || m_mapping.isAnime(simklId) || item.ids.mal || item.ids.anilist)
        type = SimklCatalogType::anime;

    const std::optional<SimklDetail> detail = co_await m_life.guard(m_client.getDetail(type, simklId));
    if (!detail)
        co_return CatalogDetail{std::move(item), {}, {}, {}};

    CatalogDetail out;
    // The cap counts records before the id check below, so fewer than 20 may remain.
    const qsizetype taken = std::min(kSimklRecommendationCap, detail->recommendations.size());
    for (qsizetype i = 0; i < taken; ++i) {
        const SimklRecommendation &recommendation = detail->recommendations[i];
        // This also remembers recommended anime, so that opening one later asks the anime
        // catalogue.
        if (recommendation.ids.hasId())
            out.recommendations.append(m_mapping.fromRecommendation(recommendation));
    }
    out.item = item.enrichedWith(m_mapping.fromDetail(*detail, type));
    co_return out;
}

QCoro::Task<std::optional<CatalogItemIds>> SimklCatalogSource::resolveItemIds(MediaKind kind, ExternalIds externalIds)
{
    Q_UNUSED(kind);
    const CatalogItemIds ids = CatalogItemIds::fromExternal(externalIds);
    // Only these three ids count, and they are taken over without a request to Simkl; with none of
    // them there is no answer.
    if (!ids.imdb && !ids.tmdb && !ids.tvdb)
        co_return std::nullopt;
    co_return ids;
}

void SimklCatalogSource::dispose()
{
    // Also supersedes a plan-to-watch read still under way, so its result can't fill the cleared
    // caches again.
    invalidateWatchlistCache();
    m_rowCache.clear();
    m_rowTimes.clear();
    m_mapping.forgetAnime();
    disposeWatchlistMachinery();
}

// ---- watchlist ----

QString SimklCatalogSource::watchlistLogLabel() const
{
    return QStringLiteral("Simkl: Plan to Watch");
}

QStringList SimklCatalogSource::membershipKeysFor(MediaKind kind, const CatalogItemIds &ids) const
{
    return defaultMembershipKeys(kind, ids);
}

QCoro::Task<WatchlistKeyPage> SimklCatalogSource::fetchWatchlistKeyPage(int page, int limit)
{
    // The list arrives whole from one read, so page and limit have no effect and hasMore is false
    // below.
    Q_UNUSED(page);
    Q_UNUSED(limit);
    const SimklAllItems items = co_await m_life.guard(getWatchlistItems());
    WatchlistKeyPage out;
    // Builds one group per entry, holding the entry's keys for every kind given; an anime's movie
    // and show keys thus share a group.
    const auto addGroups = [&](const QList<SimklAllItemsEntry> &entries, std::initializer_list<MediaKind> kinds) {
        for (const SimklAllItemsEntry &entry : entries) {
            const SimklAllItemsMedia *media = simklEntryMedia(entry);
            if (!media)
                continue;
            const CatalogItemIds ids = media->ids.toCatalogItemIds();
            QStringList group;
            for (const MediaKind kind : kinds)
                group << membershipKeysFor(kind, ids);
            out.groups.append(std::move(group));
        }
    };
    addGroups(items.movies, {MediaKind::movie});
    addGroups(items.shows, {MediaKind::show});
    // An anime may be asked about as a movie or as a show.
    addGroups(items.anime, {MediaKind::movie, MediaKind::show});
    out.hasMore = false;
    co_return out;
}

QCoro::Task<SimklAllItems> SimklCatalogSource::getWatchlistItems()
{
    // Handed out as a copy, so a caller that is still using the items is not affected when the
    // held ones are reset.
    if (m_watchlistItems)
        co_return SimklAllItems(*m_watchlistItems);
    // The row and the membership keys both come through here, so a shared load can serve the two.
    auto read = [this] { return readWatchlistItems(); };
    const SharedFuture<SimklAllItems> loading = m_watchlistLoad.run(read);
    co_return co_await m_life.guard(loading);
}

QCoro::Task<SimklAllItems> SimklCatalogSource::readWatchlistItems()
{
    // Taken before the request. If the list is changed while the answer is on its way, the token
    // is no longer alive: the caller still gets the items, but they are not held for the next one.
    const LifeGuard::Token read = m_watchlistReads.current();
    SimklAllItems items = co_await m_life.guard(m_client.getAllItems());
    if (read.alive())
        m_watchlistItems = items;
    co_return items;
}

void SimklCatalogSource::invalidateWatchlistCache()
{
    // Marks reads already under way as outdated, which keeps readWatchlistItems and loadRow from
    // storing their results after this point.
    m_watchlistReads.supersede();
    m_watchlistItems.reset();
    // Without this, the next caller could join the old load and receive the list as it was before
    // the change.
    m_watchlistLoad.reset();
    m_rowCache.erase(CatalogRowId::watchlist);
    m_rowTimes.erase(CatalogRowId::watchlist);
}

QCoro::Task<void> SimklCatalogSource::performWatchlistMutation(MediaKind kind, CatalogItemIds ids, bool add)
{
    const Json idObject = SimklIds::fromCatalogItemIds(ids).toJson();
    // Checked before any request, so an entry without a usable id changes nothing and the caches
    // stay.
    if (idObject.empty())
        throw StateError(QStringLiteral("Simkl: the entry has no id Simkl knows"));
    if (add) {
        Json entry = Json::object();
        entry["to"] = "plantowatch";
        entry["ids"] = idObject;
        Json body = simklListBody(kind, std::move(entry));
        co_await m_life.guard(m_client.addToList(std::move(body)));
    } else {
        // Removal takes its own path because it goes through the history, which needs a look at
        // the live list first.
        co_await m_life.guard(removeIfPlanned(kind, std::move(ids)));
    }
    // Reached only when the request did not throw, so after a failure the held list remains. It
    // also runs when removeIfPlanned found nothing to remove, since the held list may then be out
    // of date.
    invalidateWatchlistCache();
}

QCoro::Task<void> SimklCatalogSource::removeIfPlanned(MediaKind kind, CatalogItemIds ids)
{
    const SimklIds simklIds = SimklIds::fromCatalogItemIds(ids);
    // Read as the service has it now, not as held: a history removal of a
    // title the user has begun or finished would erase that progress.
    const SimklAllItems live = co_await m_life.guard(m_client.getAllItems());
    if (!simklIsPlanned(live, simklIds)) {
        appLogger(lcCatalog())
                .info(QStringLiteral("Simkl: Plan to Watch entry %1 is no longer planned; its history is kept")
                              .arg(ids.canonicalKey().value_or(QStringLiteral("null"))));
        // A normal return, so the caller treats the removal as done and reads the list afresh.
        co_return;
    }
    Json entry = Json::object();
    // All the known ids are sent, the same set that was matched against the live list above.
    entry["ids"] = simklIds.toJson();
    Json body = simklListBody(kind, std::move(entry));
    co_await m_life.guard(m_client.removeFromHistory(std::move(body)));
}

} // namespace zorvan
