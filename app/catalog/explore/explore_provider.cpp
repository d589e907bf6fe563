/*
 * Loads the rows and hubs of the active catalogue source and offers them as media hubs, with a
 * deeper fetch for a single row or hub. A load pass fetches everything at once into a shared
 * PassResults and then merges what arrived into m_rowPages and m_providerHubs, so a failed part
 * keeps its earlier data. Watchlist changes are counted, and a smaller delayed refresh brings the
 * applied count up to the noticed one. Load and refresh can overlap, so each compares counts
 * before applying or rescheduling. A change of source ends the tokens of running passes, clears
 * all of this state and starts a new load.
 */
#include "app/catalog/explore/explore_provider.h"

#include "app/catalog/services/catalog_hub_source.h"
#include "app/catalog/services/catalog_log.h"
#include "app/catalog/services/catalog_sources_provider.h"
#include "app/i18n/translations.h"
#include "app/media/error_message_utils.h"
#include "app/utils/answer_bounds.h"
#include "app/utils/async/next_turn.h"
#include "app/utils/async/task_helpers.h"
#include "app/utils/enum_names.h"
#include "app/utils/logging/app_logger.h"

#include <exception>
#include <vector>

namespace zorvan {

namespace {

AppLogger exploreLog()
{
    return appLogger(lcCatalog());
}

// What the fetches of one pass gathered; shared by the fetches running at once.
struct PassResults
{
    // Keeps the source alive for the raw CatalogHubSource pointer, which points into the same
    // object.
    std::shared_ptr<CatalogSource> source;
    // A row that failed has no entry, while a row that answered with no items has an empty page;
    // the merge relies on that difference.
    std::map<CatalogRowId, CatalogPage> pages;
    // Absent when the source has no hubs or their fetch failed; an empty list is a successful
    // answer.
    std::optional<QList<CatalogHub>> hubs;
    // The first failure, in the order they happened.
    std::exception_ptr firstError;

    void failed(std::exception_ptr error)
    {
        // Later failures are still logged by their fetch, but only the first can become the
        // message shown to the user.
        if (!firstError)
            firstError = std::move(error);
    }
};

// Failures end here: they are logged and recorded in the pass, so one bad row does not keep the
// others from being applied.
QCoro::Task<void> fetchRowInto(std::shared_ptr<PassResults> pass, CatalogRowId row, QString failureMessage)
{
    try {
        QCoro::Task<CatalogPage> fetch = pass->source->fetchRow(row, ExploreProvider::kFirstPageLimit, 1);
        CatalogPage page = co_await std::move(fetch);
        // The page is bounded before it is stored, so an answer longer than was asked for does not
        // reach the shared results.
        boundAnsweredPage(page, ExploreProvider::kFirstPageLimit, QStringLiteral("Explore: row ") + enumName(row));
        pass->pages.insert_or_assign(row, std::move(page));
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        exploreLog().warning(failureMessage, errorText(error));
        pass->failed(error);
    }
}

// The hub counterpart of fetchRowInto. All hubs come from one call, so a failure loses the whole
// list and leaves pass->hubs absent.
QCoro::Task<void> fetchHubsInto(std::shared_ptr<PassResults> pass, CatalogHubSource *hubs, QString failureMessage)
{
    try {
        QCoro::Task<QList<CatalogHub>> fetch = hubs->fetchHubs();
        QList<CatalogHub> got = co_await std::move(fetch);
        // Limits apply at three levels: the number of hubs, the length of each title and the
        // entries of each page.
        if (got.size() > answer_bounds::kMaxNestedEntries)
            got.resize(answer_bounds::kMaxNestedEntries);
        for (CatalogHub &hub : got) {
            hub.title = answer_bounds::cut(std::move(hub.title), answer_bounds::kMaxNameLength);
            boundAnsweredPage(hub.page, answer_bounds::kMaxPageEntries, QStringLiteral("Explore: hub ") + hub.key);
        }
        pass->hubs = std::move(got);
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        exploreLog().warning(failureMessage, errorText(error));
        pass->failed(error);
    }
}

using PageFetch = std::function<QCoro::Task<CatalogPage>(int page)>;

// Up to three pages, stopping at the first that reports no more. `keep`
// holds the source the fetch reads for as long as it runs.
QCoro::Task<QList<MediaItem>> allPages([[maybe_unused]] std::shared_ptr<CatalogSource> keep, PageFetch fetch,
                                       QString label)
{
    // An exception from a page fetch is not caught here: it reaches the awaiting caller, and the
    // items gathered so far are lost with it.
    QList<MediaItem> items;
    for (int page = 1; page <= ExploreProvider::kViewAllMaxPages; ++page) {
        QCoro::Task<CatalogPage> next = fetch(page);
        CatalogPage got = co_await std::move(next);
        boundAnsweredPage(got, ExploreProvider::kViewAllPageLimit, label);
        for (const CatalogItem &entry : got.items)
            items.append(entry.toMediaItem());
        // Only hasMore ends the loop early; an empty page that still reports more is followed by
        // the next one.
        if (!got.hasMore)
            co_return items;
    }
    // Reached when the last permitted page still reports more, so the list returned is known to be
    // incomplete.
    exploreLog().warning(QStringLiteral("Explore: %1 View All truncated at %2 items (%3 pages)")
                                 .arg(label)
                                 .arg(items.size())
                                 .arg(ExploreProvider::kViewAllMaxPages));
    co_return items;
}

// Wraps a list already at hand in a task, so that the View All methods return one type whether or
// not they need to fetch.
QCoro::Task<QList<MediaItem>> readyItems(QList<MediaItem> items)
{
    co_return items;
}

MediaHub exploreHub(QString key, QString identifier, QString title, const CatalogPage &page)
{
    MediaHub hub;
    hub.hubKey = std::move(key);
    hub.hubIdentifier = std::move(identifier);
    hub.title = std::move(title);
    hub.type = QStringLiteral("mixed");
    hub.items.reserve(page.items.size());
    for (const CatalogItem &entry : page.items)
        hub.items.append(entry.toMediaItem());
    // The size is the source's own total when it gives one, so it can exceed the items held: a
    // page of 20 out of 250 has size 250. Without a total it is the number of items.
    hub.size = page.total ? int(*page.total) : int(page.items.size());
    hub.more = page.hasMore;
    hub.isRanked = false;
    return hub;
}

} // namespace

// Both snapshots start as empty objects rather than null pointers, because the rest of the class
// dereferences them unchecked. The constructor binds the current source but fetches nothing; the
// first load comes from load() or ensureFresh().
ExploreProvider::ExploreProvider(CatalogSourcesProvider &sources, Texts texts, QObject *parent)
    : DisposableChangeNotifier(parent),
      m_sources(&sources),
      m_texts(std::move(texts)),
      m_rowPages(std::make_shared<const std::map<CatalogRowId, CatalogPage>>()),
      m_providerHubs(std::make_shared<const QList<CatalogHub>>())
{
    m_sourcesConnection = connect(&sources, &CatalogSourcesProvider::changed, this, &ExploreProvider::onSourcesChanged);
    bind(sources.activeSource());
}

ExploreProvider::~ExploreProvider()
{
    // dispose() returns at once when it has already run, so an earlier explicit call does no harm.
    dispose();
}

QString ExploreProvider::rowTitle(const i18n::Translations &texts, CatalogRowId row)
{
    const auto *rows = texts.explore()->rows();
    switch (row) {
    case CatalogRowId::watchlist:
        return rows->watchlist();
    case CatalogRowId::recommendedMovies:
        return rows->recommendedMovies();
    case CatalogRowId::recommendedShows:
        return rows->recommendedShows();
    case CatalogRowId::trendingMovies:
        return rows->trendingMovies();
    case CatalogRowId::trendingShows:
        return rows->trendingShows();
    case CatalogRowId::popularMovies:
        return rows->popularMovies();
    case CatalogRowId::popularShows:
        return rows->popularShows();
    case CatalogRowId::trendingAnime:
        return rows->trendingAnime();
    case CatalogRowId::suggestedAnime:
        return rows->suggestedAnime();
    case CatalogRowId::airingAnime:
        return rows->airingAnime();
    case CatalogRowId::popularAnime:
        return rows->popularAnime();
    case CatalogRowId::trending:
        return rows->trending();
    case CatalogRowId::upcomingMovies:
        return rows->upcomingMovies();
    case CatalogRowId::upcomingShows:
        return rows->upcomingShows();
    }
    return {};
}

SharedFuture<void> ExploreProvider::load()
{
    return m_loadCoalescer.run([this] { return runLoadPass(); });
}

// One full pass: yield, fetch all rows and hubs, then merge. The token is taken before the first
// suspension and checked after each one.
QCoro::Task<void> ExploreProvider::runLoadPass()
{
    // A pass begun before a source change (even during the yield) drops its results.
    const LifeGuard::Token source = m_sourceChanges.current();
    co_await NextTurn{};
    if (!source.alive() || isDisposed() || !m_boundSource)
        co_return;

    // The count is taken before fetching, so a change noticed during the fetches stays above it
    // and is still treated as pending afterwards.
    const int watchlistAtStart = m_watchlistNotices;
    m_loadState = ExploreLoadState::loading;
    m_errorMessage.reset();
    safeNotifyListeners();

    auto pass = std::make_shared<PassResults>();
    pass->source = m_boundSource;
    const QString sourceName = enumName(m_boundSource->id());
    std::vector<QCoro::Task<void>> fetches;
    for (const CatalogRowId row : m_boundSource->supportedRows())
        fetches.push_back(
                fetchRowInto(pass, row, QStringLiteral("Explore: %1 row %2 failed").arg(sourceName, enumName(row))));
    // Hubs are an optional ability of a source, found by a cross-cast; a source without it leaves
    // pass->hubs absent.
    if (auto *hubs = dynamic_cast<CatalogHubSource *>(m_boundSource.get()))
        fetches.push_back(
                fetchHubsInto(pass, hubs, QStringLiteral("Explore: %1 provider hubs failed").arg(sourceName)));
    co_await awaitAll(std::move(fetches));
    // The token is asked first, so a pass whose guard has ended returns without reading the
    // provider's members.
    if (!source.alive() || isDisposed())
        co_return;

    // A watchlist refresh applied newer data while this pass ran.
    if (m_appliedWatchlist > watchlistAtStart) {
        pass->pages.erase(CatalogRowId::watchlist);
        pass->hubs.reset();
    }

    // An empty hub list counts as an answer if nothing failed, so a source with nothing to list
    // ends as loaded; together with a failure it counts as nothing.
    const bool producedNothing = pass->pages.empty() && (!pass->hubs || (pass->hubs->isEmpty() && pass->firstError));
    if (producedNothing) {
        // The error state is kept for when there is nothing to show. With older data on hand the
        // state returns to loaded, and m_loadedAt stays as it was, so the data still ages from its
        // last successful load.
        if (m_rowPages->empty() && m_providerHubs->isEmpty()) {
            m_loadState = ExploreLoadState::error;
            if (pass->firstError)
                m_errorMessage =
                        localizedLoadErrorMessage(m_texts(), pass->firstError, QString(), pass->source->displayName());
        } else {
            m_loadState = ExploreLoadState::loaded;
        }
    } else {
        // The map is copied, changed and swapped in, since the published snapshot is shared and
        // const. Rows missing from this pass keep the page they had.
        auto pages = std::make_shared<std::map<CatalogRowId, CatalogPage>>(*m_rowPages);
        for (auto &[row, page] : pass->pages)
            pages->insert_or_assign(row, page);
        m_rowPages = std::move(pages);
        if (pass->hubs)
            m_providerHubs = std::make_shared<const QList<CatalogHub>>(std::move(*pass->hubs));
        m_loadState = ExploreLoadState::loaded;
        m_loadedAt = appClock().now();
        ++m_dataVersion;
        // The applied count moves only when the watchlist row itself arrived, and only upwards.
        if (pass->pages.contains(CatalogRowId::watchlist) && watchlistAtStart > m_appliedWatchlist)
            m_appliedWatchlist = watchlistAtStart;
    }
    // Picks up changes noticed during the pass, and earlier ones whose row failed to load while an
    // older row is held.
    if (holdsWatchlistRow() && m_appliedWatchlist < m_watchlistNotices)
        scheduleWatchlistRefresh();
    safeNotifyListeners();
}

// Chooses the least work that brings the data up to date: a full load if there is none or it is
// too old, a watchlist refresh if only changes are pending, otherwise nothing.
void ExploreProvider::ensureFresh()
{
    if (!m_boundSource || isDisposed())
        return;
    if (m_loadState == ExploreLoadState::initial || m_loadState == ExploreLoadState::error) {
        load();
        return;
    }
    if (m_loadedAt && appClock().nowMs() - m_loadedAt->toMSecsSinceEpoch() > kStaleAfterMs) {
        load();
        return;
    }
    // Catches changes that were counted without scheduling a refresh, and refreshes that failed;
    // it runs without the usual delay.
    if (m_appliedWatchlist < m_watchlistNotices)
        refreshWatchlist();
}

SharedFuture<void> ExploreProvider::refreshWatchlist()
{
    // Uses a coalescer of its own, so a refresh does not wait for a load pass; the change counts
    // settle which of the two holds newer data.
    return m_refreshCoalescer.run([this] { return runWatchlistRefresh(); });
}

void ExploreProvider::scheduleWatchlistRefresh()
{
    // Restarting the timer moves the refresh back with each new change, so a burst of changes ends
    // in one fetch.
    m_refreshTimer.stop();
    m_refreshTimer.start(kWatchlistRefreshDelayMs, [this] { refreshWatchlist(); });
}

// Fetches the watchlist row and, where the source has them, the hubs. It leaves the load state,
// error message and m_loadedAt alone, so a failed refresh is only logged and does not put off the
// next full load.
QCoro::Task<void> ExploreProvider::runWatchlistRefresh()
{
    if (!m_boundSource || isDisposed())
        co_return;
    const LifeGuard::Token source = m_sourceChanges.current();
    const int watchlistAtStart = m_watchlistNotices;

    auto pass = std::make_shared<PassResults>();
    pass->source = m_boundSource;
    auto *hubs = dynamic_cast<CatalogHubSource *>(m_boundSource.get());
    std::vector<QCoro::Task<void>> fetches;
    fetches.push_back(
            fetchRowInto(pass, CatalogRowId::watchlist, QStringLiteral("Explore: watchlist row refresh failed")));
    if (hubs)
        fetches.push_back(fetchHubsInto(
                pass, hubs,
                QStringLiteral("Explore: %1 provider hub refresh failed").arg(enumName(m_boundSource->id()))));
    co_await awaitAll(std::move(fetches));
    if (!source.alive() || isDisposed())
        co_return;

    // A hub source whose hubs failed: the watchlist row is applied, and the
    // refresh tried once more for this count of changes.
    const bool partial = hubs && !pass->hubs;
    const auto watchlist = pass->pages.find(CatalogRowId::watchlist);
    const bool gotWatchlist = watchlist != pass->pages.end();
    // With neither part fetched nothing is marked as applied, so the change stays pending for
    // ensureFresh().
    if (!gotWatchlist && !pass->hubs)
        co_return;

    if (gotWatchlist) {
        auto pages = std::make_shared<std::map<CatalogRowId, CatalogPage>>(*m_rowPages);
        pages->insert_or_assign(CatalogRowId::watchlist, watchlist->second);
        m_rowPages = std::move(pages);
        // A partial refresh shows the new row but leaves the count pending, because the hubs have
        // not caught up with the change.
        if (!partial) {
            m_appliedWatchlist = watchlistAtStart;
            m_retriedWatchlist = -1;
        }
    }
    if (pass->hubs)
        m_providerHubs = std::make_shared<const QList<CatalogHub>>(std::move(*pass->hubs));
    ++m_dataVersion;
    safeNotifyListeners();

    if (!gotWatchlist)
        co_return;
    // A complete refresh is repeated only if another change came in while it ran; otherwise a
    // timer still waiting has nothing left to do.
    if (!partial) {
        if (watchlistAtStart < m_watchlistNotices)
            scheduleWatchlistRefresh();
        else
            m_refreshTimer.stop();
    } else if (watchlistAtStart != m_retriedWatchlist) {
        m_retriedWatchlist = watchlistAtStart;
        scheduleWatchlistRefresh();
    }
}

void ExploreProvider::onWatchlistChanged()
{
    if (isDisposed())
        return;
    // Counted even when no watchlist row is held, so that a running pass or a later ensureFresh()
    // can tell that its data is behind.
    ++m_watchlistNotices;
    if (holdsWatchlistRow())
        scheduleWatchlistRefresh();
}

void ExploreProvider::onSourcesChanged()
{
    if (isDisposed() || !m_sources)
        return;
    std::shared_ptr<CatalogSource> active = m_sources->activeSource();
    // The notifier can fire for reasons other than a new active source; the same object keeps its
    // data and running passes.
    if (active == m_boundSource)
        return;
    bind(std::move(active));

    // Running passes of the old source now find their token ended and drop their results. The
    // change counts belong to one source, so they restart at 0, and -1 is a value no count takes.
    m_sourceChanges.supersede();
    m_refreshTimer.stop();
    m_loadCoalescer.reset();
    m_refreshCoalescer.reset();
    m_watchlistNotices = 0;
    m_appliedWatchlist = 0;
    m_retriedWatchlist = -1;
    // New empty snapshots are put in place instead of clearing the old ones, which a reader may
    // still hold.
    m_rowPages = std::make_shared<const std::map<CatalogRowId, CatalogPage>>();
    m_providerHubs = std::make_shared<const QList<CatalogHub>>();
    m_loadedAt.reset();
    m_errorMessage.reset();
    m_loadState = ExploreLoadState::initial;
    ++m_dataVersion;
    safeNotifyListeners();
    // Without a source the state stays initial and nothing is fetched; ensureFresh() returns early
    // in that case as well.
    if (m_boundSource)
        load();
}

void ExploreProvider::bind(std::shared_ptr<CatalogSource> source)
{
    // The old connection goes first, so that notices from the former source are not counted for
    // the new one. On the first call there is none yet, and disconnecting an empty connection has
    // no effect.
    disconnect(m_watchlistConnection);
    m_boundSource = std::move(source);
    if (m_boundSource)
        m_watchlistConnection = connect(&m_boundSource->watchlistChanges(), &WatchlistChangeNotifier::changed, this,
                                        &ExploreProvider::onWatchlistChanged);
}

bool ExploreProvider::holdsWatchlistRow() const
{
    // An empty watchlist page counts as held, so a first addition to the list still schedules a
    // refresh.
    return m_rowPages->contains(CatalogRowId::watchlist);
}

// Builds the visible list, source rows in supportedRows() order and then provider hubs, and
// returns the same shared list until the key changes. Code that changes the pages or hubs must
// raise m_dataVersion, or the old list would be returned.
ExploreProvider::RowHubList ExploreProvider::rowHubs()
{
    if (!m_boundSource)
        return std::make_shared<const QList<ExploreRowHub>>();
    const i18n::Translations &texts = m_texts();
    // The watchlist title stands for the language in the key: when it reads differently the rows
    // are rebuilt, though the data version is unchanged.
    std::pair<int, QString> key(m_dataVersion, rowTitle(texts, CatalogRowId::watchlist));
    if (m_rowHubs && m_rowHubsKey == key)
        return m_rowHubs;

    const QString sourceName = enumName(m_boundSource->id());
    QList<ExploreRowHub> rows;
    for (const CatalogRowId row : m_boundSource->supportedRows()) {
        const auto found = m_rowPages->find(row);
        if (found == m_rowPages->end() || found->second.items.isEmpty())
            continue;
        const CatalogPage &page = found->second;
        const QString rowName = enumName(row);
        rows.append(ExploreRowHub{
                .rowId = row,
                .hubKey = std::nullopt,
                .totalCount = page.total,
                .hub = exploreHub(QStringLiteral("explore:%1:%2").arg(sourceName, rowName),
                                  QStringLiteral("explore.") + rowName, rowTitle(texts, row), page),
        });
    }
    for (const CatalogHub &hub : *m_providerHubs) {
        if (hub.style == CatalogHubStyle::availabilityPlatforms || hub.page.items.isEmpty())
            continue;
        // The extra "hub" part keeps the two kinds of key apart: a provider hub with the key
        // watchlist gets explore:trakt:hub:watchlist, the row gets explore:trakt:watchlist.
        rows.append(ExploreRowHub{
                .rowId = std::nullopt,
                .hubKey = hub.key,
                .totalCount = hub.page.total,
                .hub = exploreHub(QStringLiteral("explore:%1:hub:%2").arg(sourceName, hub.key),
                                  QStringLiteral("explore.hub.") + hub.key, hub.title, hub.page),
        });
    }
    m_rowHubs = std::make_shared<const QList<ExploreRowHub>>(std::move(rows));
    m_rowHubsKey = std::move(key);
    return m_rowHubs;
}

// An entry from rowHubs() has either a row id or a hub key, and that decides which fetch is used.
// This is a plain function that returns another coroutine's task, so the lambda copies the key
// instead of referring to the parameter.
QCoro::Task<QList<MediaItem>> ExploreProvider::loadAllForHub(ExploreRowHub row)
{
    if (row.rowId)
        return loadAllForRow(*row.rowId);
    auto *hubs = dynamic_cast<CatalogHubSource *>(m_boundSource.get());
    if (row.hubKey && hubs) {
        const QString key = *row.hubKey;
        PageFetch fetch = [hubs, key](int page) { return hubs->fetchHub(key, kViewAllPageLimit, page); };
        return allPages(m_boundSource, std::move(fetch), key);
    }
    // With no row id and no hub to fetch from, the items already in the entry are the whole
    // answer.
    return readyItems(row.hub.items);
}

QCoro::Task<QList<MediaItem>> ExploreProvider::loadAllForRow(CatalogRowId row)
{
    if (!m_boundSource)
        return readyItems({});
    CatalogSource *source = m_boundSource.get();
    PageFetch fetch = [source, row](int page) { return source->fetchRow(row, kViewAllPageLimit, page); };
    // The lambda holds a raw pointer; the shared_ptr passed beside it keeps the source alive until
    // the last page, even if another source is bound meanwhile.
    return allPages(m_boundSource, std::move(fetch), enumName(row));
}

void ExploreProvider::dispose()
{
    if (isDisposed())
        return;
    // Disposal comes first, so the isDisposed() checks in the other methods already hold while the
    // guard, connections and timer are shut down.
    DisposableChangeNotifier::dispose();
    m_sourceChanges.end();
    disconnect(m_sourcesConnection);
    disconnect(m_watchlistConnection);
    m_refreshTimer.stop();
}

} // namespace zorvan
