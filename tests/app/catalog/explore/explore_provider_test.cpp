/*
 * Runs an ExploreProvider on a single thread against scripted catalog sources, a hand-moved clock
 * and an in-memory log, and checks which rows it shows and which requests it sends. A test fills a
 * RowScript, the fixture's factories wrap it in a source, CatalogSourcesProvider hands that source
 * to the provider, and the fetches write what they were asked back into the same script. Because
 * script and source share that object, a test can change answers, failures and gates between two
 * passes or in the middle of one. The source has to be connected before the provider is made, and
 * the provider is disposed before the sources it listens to. Waiting is done by turning the event
 * loop, and time passes only through the clock.
 */
#include "app/catalog/explore/explore_provider.h"

#include "app/catalog/services/catalog_hub_source.h"
#include "app/catalog/services/catalog_sources_provider.h"
#include "app/exceptions/media_server_exceptions.h"
#include "app/i18n/locale_settings.h"
#include "app/i18n/translations.h"
#include "app/services/plex/plex_discover_client.h"
#include "app/trackers/services/mal/mal_client.h"
#include "app/trackers/services/tracker_deployment.h"
#include "app/trackers/services/trakt/trakt_client.h"
#include "app/utils/enum_names.h"
#include "app/utils/errors.h"
#include "app/utils/logging/app_logger.h"
#include "tests/app/catalog/services/scripted_catalog_source.h"
#include "tests/support/coro.h"
#include "tests/support/event_loop.h"
#include "tests/support/memory_log.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>

// A namespace of its own: the test sources are compiled in unity batches.
namespace zorvan::test::explore_provider_tests {

// What one scripted source answers, and what it was asked ("row watchlist 25 1",
// "hubs", "hub shelf-1 100 1").
struct RowScript
{
    // Answered by supportedRows, so the order here is the order of the requests and of the shown
    // rows.
    QList<CatalogRowId> rows;
    // Written before a fetch waits at the gate, so a test can see that a request is out while its
    // answer is still held back.
    QStringList calls;
    // The first page of each row; a row missing here answers an empty page.
    std::map<CatalogRowId, CatalogPage> pages;
    // A row listed here throws even when `pages` holds a page for it, because failures are checked
    // before pages are looked up.
    QList<CatalogRowId> failing;
    // What a failing row throws, when set (else a StateError).
    std::exception_ptr failure;
    // Any page of any row, when set (instead of `pages`).
    std::function<CatalogPage(CatalogRowId, int page)> pageFor;
    // While set, every fetch waits for it (only those of `gatedRows` when that is not empty).
    std::optional<Promise<void>> gate;
    // Looked at by fetchRow alone; fetchHubs waits for any gate that is set, whatever this list
    // holds.
    QList<CatalogRowId> gatedRows;
    // Answered whole, with the first page of a hub already inside it; `hubPages` is what a later
    // request for a single hub gets.
    QList<CatalogHub> hubs;
    bool hubsFail = false;
    std::map<QString, CatalogPage> hubPages;

    // Counts by prefix, so "row watchlist" matches the call whether its limit was 25 or 100.
    // "hubs" does not match the calls for one hub, which start with "hub " and a key.
    int count(const QString &prefix) const
    {
        int n = 0;
        for (const QString &call : calls)
            n += call.startsWith(prefix) ? 1 : 0;
        return n;
    }
};

// Keeps a reference to the script and copies nothing from it, so edits made after the provider is
// bound reach the next fetch. The script has to outlive the source.
class ScriptedRowSource : public CatalogSource
{
public:
    ScriptedRowSource(CatalogSourceId id, RowScript &script) : m_id(id), m_script(script) {}

    CatalogSourceId id() const override { return m_id; }
    QString displayName() const override { return enumName(m_id); }
    QList<CatalogRowId> supportedRows() const override { return m_script.rows; }
    // The order is record, wait, fail, answer. Failures and pages are read after the wait, so what
    // a gated row answers is decided when the gate opens, while an ungated row answers from the
    // script as it stands at the call.
    QCoro::Task<CatalogPage> fetchRow(CatalogRowId row, int limit, int page) override
    {
        RowScript &script = m_script;
        script.calls << QStringLiteral("row %1 %2 %3").arg(enumName(row)).arg(limit).arg(page);
        // The coroutine keeps its own copy across the suspension, so a test may assign the script
        // another gate without touching the object being awaited.
        const std::optional<Promise<void>> gate = script.gate;
        if (gate && (script.gatedRows.isEmpty() || script.gatedRows.contains(row)))
            co_await gate->future();
        // A chosen exception goes first, so a test can pick the error type the provider has to
        // turn into text; without one the row throws the StateError below.
        if (script.failing.contains(row) && script.failure)
            std::rethrow_exception(script.failure);
        if (script.failing.contains(row))
            throw StateError(enumName(row) + QStringLiteral(" refused"));
        // Stays an empty page when nothing matches: a row without an entry in `pages`, or any page
        // after the first. The limit is recorded but does not cut the answer.
        CatalogPage answer;
        if (script.pageFor)
            answer = script.pageFor(row, page);
        else if (const auto found = script.pages.find(row); found != script.pages.end() && page == 1)
            answer = found->second;
        co_return answer;
    }
    QCoro::Task<QList<CatalogItem>> search(QString) override { co_return QList<CatalogItem>(); }
    QCoro::Task<CatalogDetail> fetchDetail(CatalogItem item) override
    {
        CatalogDetail detail;
        detail.item = std::move(item);
        co_return detail;
    }
    QCoro::Task<std::optional<CatalogItemIds>> resolveItemIds(MediaKind, ExternalIds) override
    {
        co_return std::nullopt;
    }
    void dispose() override { m_changes.dispose(); }
    WatchlistChangeNotifier &watchlistChanges() override { return m_changes; }
    bool supportsWatchlist() const override { return true; }
    QCoro::Task<void> ensureWatchlistLoaded() override { co_return; }
    std::optional<bool> isOnWatchlist(MediaKind, const CatalogItemIds &) const override { return std::nullopt; }
    QCoro::Task<void> addToWatchlist(MediaKind, CatalogItemIds) override { co_return; }
    QCoro::Task<void> removeFromWatchlist(MediaKind, CatalogItemIds) override { co_return; }

protected:
    // Gives the hub source below the same script, so that row and hub calls land in one list and
    // their relative order can be checked.
    RowScript &script() { return m_script; }

private:
    CatalogSourceId m_id;
    // Owned by the fixture.
    RowScript &m_script;
    // The tests send their watchlist notices through this notifier, reaching it by way of the
    // provider's bound source.
    WatchlistChangeNotifier m_changes;
};

// A source with hubs of its own, answering as Plex discovery does: a hub's
// first page never reports more, later pages are empty.
class ScriptedHubSource final : public ScriptedRowSource, public CatalogHubSource
{
public:
    using ScriptedRowSource::ScriptedRowSource;

    // Fails as a whole or answers as a whole; a single hub cannot fail on its own in this script.
    QCoro::Task<QList<CatalogHub>> fetchHubs() override
    {
        RowScript &s = script();
        s.calls << QStringLiteral("hubs");
        const std::optional<Promise<void>> gate = s.gate;
        if (gate)
            co_await gate->future();
        if (s.hubsFail)
            throw StateError(QStringLiteral("hubs refused"));
        QList<CatalogHub> answer = s.hubs;
        co_return answer;
    }
    // Neither the gate nor `hubsFail` applies here, so opening one hub works even while the list
    // of hubs is refused.
    QCoro::Task<CatalogPage> fetchHub(QString hubKey, int limit, int page) override
    {
        RowScript &s = script();
        s.calls << QStringLiteral("hub %1 %2 %3").arg(hubKey).arg(limit).arg(page);
        CatalogPage answer;
        if (const auto found = s.hubPages.find(hubKey); found != s.hubPages.end() && page == 1)
            answer = found->second;
        co_return answer;
    }
};

// The number goes into both the title and the Trakt id, whatever the source, so entries with
// different numbers are different items: 7 gives "Film 7" with id 7.
CatalogItem entry(CatalogSourceId source, int n)
{
    CatalogItem item;
    item.source = source;
    item.kind = MediaKind::movie;
    item.title = QStringLiteral("Film %1").arg(n);
    item.ids.trakt = n;
    return item;
}

// Numbers the entries upwards from `first`: first 10 and count 3 give films 10, 11 and 12. `total`
// is independent of the count, so a page can hold 2 entries and report 40.
CatalogPage pageOf(CatalogSourceId source, int first, int count, bool more = false,
                   std::optional<qint64> total = std::nullopt)
{
    CatalogPage page;
    for (int n = first; n < first + count; ++n)
        page.items.append(entry(source, n));
    page.hasMore = more;
    page.total = total;
    return page;
}

// Finishes without waiting for anything, so the Plex source can be created without a sign-in or a
// request.
QCoro::Task<std::optional<PlexDiscoverSession>> plexSession()
{
    co_return PlexDiscoverSession{.token = QStringLiteral("token"), .clientIdentifier = QStringLiteral("device")};
}

// Reduces the shown rows to their keys in display order. A source's row has the form
// "explore:trakt:watchlist", a source's own hub "explore:plex:hub:shelf-1".
QStringList keysOf(const ExploreProvider::RowHubList &rows)
{
    QStringList keys;
    for (const ExploreRowHub &row : *rows)
        keys << row.hub.hubKey;
    return keys;
}

// The members are declared in the order they depend on each other: clock, scripts, clients,
// sources, provider. Destruction runs the other way, so the scripts are still there when the
// sources that refer to them go.
class ExploreProviderTest : public ::testing::Test
{
protected:
    ExploreProviderTest()
    {
        setLoggerLevel(true);
        // The log is shared between tests, and a line left by an earlier one could satisfy a
        // `logged` check here.
        MemoryLogOutput::clearLogs();
        // The default Trakt script covers three situations at once: a page with a total larger
        // than its entries, an empty page, and a page without a total. Three rows are requested
        // and two are shown.
        trakt.rows = {CatalogRowId::watchlist, CatalogRowId::recommendedMovies, CatalogRowId::trendingMovies};
        trakt.pages[CatalogRowId::watchlist] = pageOf(CatalogSourceId::trakt, 1, 2, true, 40);
        trakt.pages[CatalogRowId::recommendedMovies] = CatalogPage{};
        trakt.pages[CatalogRowId::trendingMovies] = pageOf(CatalogSourceId::trakt, 10, 3);
        // The MyAnimeList watchlist gets no page, so it answers empty and airingAnime is the one
        // row shown for that source.
        mal.rows = {CatalogRowId::watchlist, CatalogRowId::airingAnime};
        mal.pages[CatalogRowId::airingAnime] = pageOf(CatalogSourceId::mal, 50, 1);
    }
    ~ExploreProviderTest() override
    {
        // The provider is bound to a source that `sources` manages, so it lets go first.
        if (explore)
            explore->dispose();
        sources.dispose();
    }

    // The factories ignore the client or session they are given and build scripted sources
    // instead. They capture `this` and look at the scripts when a source is created, not when this
    // method runs.
    CatalogSourcesProviderServices services()
    {
        CatalogSourcesProviderServices made;
        made.plexSessionLoader = [] { return plexSession(); };
        made.factories.trakt = [this](TraktClient &) {
            return std::unique_ptr<CatalogSource>(new ScriptedRowSource(CatalogSourceId::trakt, trakt));
        };
        made.factories.mal = [this](MalClient &) {
            return std::unique_ptr<CatalogSource>(new ScriptedRowSource(CatalogSourceId::mal, mal));
        };
        made.factories.plex = [this](const PlexDiscoverSession &) {
            return std::unique_ptr<CatalogSource>(new ScriptedHubSource(CatalogSourceId::plex, plex));
        };
        return made;
    }

    // Trakt (and MyAnimeList when asked) connected, then the provider made.
    void start(bool withMal = false)
    {
        // With both accounts connected Trakt is the active source, until a test picks the other
        // through setActiveSource.
        CatalogAccountClients clients{.trakt = traktClient};
        if (withMal)
            clients.mal = malClient;
        sources.update(clients);
        makeProvider();
    }
    // Plex discovery the only source.
    void startWithPlex()
    {
        // Run to its end before the provider is made, so the Plex source exists when the provider
        // binds. No tracker client is given, which leaves Plex without competition.
        runTask(sources.onActiveProfileChanged(std::nullopt));
        makeProvider();
    }
    void makeProvider()
    {
        // The provider gets a function for the texts instead of a reference, so the current
        // translations are looked up when they are needed.
        explore = std::make_unique<ExploreProvider>(
                sources, [this]() -> const i18n::Translations & { return locale.currentTranslations(); });
        // Notes the state at each change notice, including notices that leave the state as it was.
        // The list therefore shows how often listeners are told as well as the transitions.
        QObject::connect(explore.get(), &ExploreProvider::changed, [this] { states << explore->loadState(); });
    }

    // Turns the event loop until the pass is over. The ASSERT leaves this helper only: after a
    // timeout the test is marked failed but its body goes on.
    void settle(const SharedFuture<void> &future)
    {
        ASSERT_TRUE(spinUntil([&] { return future.isReady(); }));
    }

    // Asks for the bound source at each call, so after a source change the notice comes from the
    // new one.
    WatchlistChangeNotifier &watchlistNotices() { return explore->boundSource()->watchlistChanges(); }

    // Stands still unless a test advances it, which makes delays and ages exact to the
    // millisecond.
    ManualClock clock;
    // Put in place before the sources and the provider are constructed, so they work with the
    // manual time from the start.
    ScopedClock scopedClock{clock};
    i18n::LocaleSettings locale;
    RowScript trakt;
    RowScript mal;
    RowScript plex;
    // The clients carry empty sessions and are there to make an account count as connected; the
    // scripted factories do not use them.
    std::shared_ptr<TraktClient> traktClient = std::make_shared<TraktClient>(
            TrackerSession{}, [] {}, [](const TrackerSession &) {}, TrackerDeployment::standard(), nullptr);
    std::shared_ptr<MalClient> malClient = std::make_shared<MalClient>(
            TrackerSession{.service = TrackerService::mal}, TrackerDeployment::standard(),
            [] { return std::shared_ptr<HttpStreamClient>(); }, [] {});
    // services() runs here while `explore` and `states` are not yet constructed. That works
    // because it only stores lambdas and touches no member itself.
    CatalogSourcesProvider sources{services()};
    std::unique_ptr<ExploreProvider> explore;
    QList<ExploreLoadState> states;
};

TEST_F(ExploreProviderTest, TheFirstLoadShowsTheRowsWithContentInTheSourcesOrder)
{
    start();
    EXPECT_EQ(explore->loadState(), ExploreLoadState::initial);
    EXPECT_TRUE(explore->rowHubs()->isEmpty());
    EXPECT_TRUE(trakt.calls.isEmpty()) << "made without loading";

    explore->ensureFresh();
    // ensureFresh returns nothing to wait for, unlike load, so the test watches the state.
    ASSERT_TRUE(spinUntil([&] { return explore->loadState() == ExploreLoadState::loaded; }));
    // Two notices for three rows: the pass is applied in one go, and listeners do not see rows
    // arrive one by one.
    EXPECT_EQ(states, QList<ExploreLoadState>({ExploreLoadState::loading, ExploreLoadState::loaded}));
    // A pass asks for the first 25 entries of a row. The empty row is requested too, since its
    // emptiness is known only from the answer.
    EXPECT_EQ(trakt.calls,
              QStringList({QStringLiteral("row watchlist 25 1"), QStringLiteral("row recommendedMovies 25 1"),
                           QStringLiteral("row trendingMovies 25 1")}));

    // Held to the end of the test, where the provider has to hand out an equal list.
    const ExploreProvider::RowHubList rows = explore->rowHubs();
    EXPECT_EQ(keysOf(rows),
              QStringList({QStringLiteral("explore:trakt:watchlist"), QStringLiteral("explore:trakt:trendingMovies")}))
            << "a row whose first page is empty is left out";
    const ExploreRowHub &watchlist = rows->at(0);
    EXPECT_EQ(watchlist.rowId, CatalogRowId::watchlist);
    // Of `rowId` and `hubKey` one is set: the first for a row of the source, the second for a hub
    // of its own. loadAllForHub has to tell the two kinds apart.
    EXPECT_EQ(watchlist.hubKey, std::nullopt);
    EXPECT_EQ(watchlist.totalCount, 40);
    EXPECT_EQ(watchlist.hub.hubIdentifier, QStringLiteral("explore.watchlist"));
    EXPECT_EQ(watchlist.hub.title, QStringLiteral("Watchlist"));
    EXPECT_EQ(watchlist.hub.type, QStringLiteral("mixed"));
    EXPECT_EQ(watchlist.hub.size, 40) << "the reported total";
    EXPECT_TRUE(watchlist.hub.more);
    ASSERT_EQ(watchlist.hub.items.size(), 2);
    // The shown items are catalog entries converted by toMediaItem, so both sides must yield the
    // same global key.
    EXPECT_EQ(watchlist.hub.items.at(0).globalKey(), entry(CatalogSourceId::trakt, 1).toMediaItem().globalKey());
    const ExploreRowHub &trending = rows->at(1);
    EXPECT_EQ(trending.hub.title, QStringLiteral("Trending Movies"));
    EXPECT_EQ(trending.totalCount, std::nullopt);
    EXPECT_EQ(trending.hub.size, 3) << "without a total, the entries";
    EXPECT_FALSE(trending.hub.more);

    EXPECT_EQ(explore->rowHubs(), rows) << "the same list while nothing changed";
    explore->ensureFresh();
    drainEvents();
    EXPECT_EQ(trakt.calls.size(), 3) << "fresh rows are not loaded again";
}

TEST_F(ExploreProviderTest, ARowThatFailsOnAReloadKeepsItsPageAndAnEmptyPassKeepsEverything)
{
    start();
    settle(explore->load());
    // Taken as a base, so the checks below count the passes applied from here on and do not depend
    // on how the first load numbered them.
    const int version = explore->dataVersion();

    // One pass with three outcomes: a new watchlist page, an empty recommendedMovies page and a
    // refused trendingMovies row.
    trakt.failing = {CatalogRowId::trendingMovies};
    trakt.pages[CatalogRowId::watchlist] = pageOf(CatalogSourceId::trakt, 5, 1);
    settle(explore->load());
    EXPECT_TRUE(logged(LogLevel::warning, QStringLiteral("Explore: trakt row trendingMovies failed")));
    EXPECT_EQ(explore->loadState(), ExploreLoadState::loaded);
    // One step for the whole pass, although one of its rows failed.
    EXPECT_EQ(explore->dataVersion(), version + 1);
    const ExploreProvider::RowHubList rows = explore->rowHubs();
    ASSERT_EQ(keysOf(rows),
              QStringList({QStringLiteral("explore:trakt:watchlist"), QStringLiteral("explore:trakt:trendingMovies")}));
    EXPECT_EQ(rows->at(0).hub.items.size(), 1) << "the new watchlist page";
    EXPECT_EQ(rows->at(1).hub.items.size(), 3) << "the earlier trending page";

    // Every row fails: nothing applied, the held rows stay, no error shown.
    const std::optional<QDateTime> loadedAt = explore->loadedAt();
    // Without this step a wrongly renewed load time would equal the old one and the check on
    // loadedAt could not notice it.
    clock.advance(1000);
    trakt.failing = trakt.rows;
    settle(explore->load());
    EXPECT_EQ(explore->loadState(), ExploreLoadState::loaded);
    EXPECT_EQ(explore->errorMessage(), std::nullopt);
    EXPECT_EQ(explore->dataVersion(), version + 1);
    EXPECT_EQ(explore->loadedAt(), loadedAt);
    EXPECT_EQ(explore->rowHubs(), rows);
}

TEST_F(ExploreProviderTest, APassThatProducesNothingWithNothingHeldIsAnError)
{
    struct Case
    {
        const char *name;
        QList<CatalogRowId> rows;
        bool failRows;
        // An empty value means the error state without a text, as for a source that offers no
        // rows. A plain StateError and a 404 give the same general text with the source's name,
        // while a connection error gets a text of its own.
        std::optional<QString> error;
        // Null leaves the row to throw the script's StateError.
        std::exception_ptr failure = nullptr;
    };
    // The text shown says what failed and what to do, never the error's own text.
    const QList<Case> cases = {
            {"no rows at all", {}, false, std::nullopt},
            {"every row fails",
             {CatalogRowId::watchlist, CatalogRowId::trendingMovies},
             true,
             QStringLiteral("Unable to load trakt. Please try again.")},
            {"the discover service answers 404",
             {CatalogRowId::watchlist},
             true,
             QStringLiteral("Unable to load trakt. Please try again."),
             std::make_exception_ptr(PlexDiscoverException(404, QStringLiteral("Request failed")))},
            {"the service cannot be reached",
             {CatalogRowId::watchlist},
             true,
             QStringLiteral("Unable to connect to media server"),
             std::make_exception_ptr(MediaServerHttpException(MediaServerHttpErrorType::connectionError,
                                                              QStringLiteral("Connection refused")))},
    };
    start();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // All cases run on one provider. They do not disturb each other, because a pass that
        // yields nothing leaves nothing held for the next.
        trakt.rows = c.rows;
        trakt.failure = c.failure;
        trakt.failing = c.failRows ? c.rows : QList<CatalogRowId>();
        settle(explore->load());
        EXPECT_EQ(explore->loadState(), ExploreLoadState::error);
        EXPECT_EQ(explore->errorMessage(), c.error);
        // A failed pass leaves no load time, so the rows cannot pass for fresh later.
        EXPECT_EQ(explore->loadedAt(), std::nullopt);
        EXPECT_TRUE(explore->rowHubs()->isEmpty());
    }

    // From the error state, ensureFresh loads again.
    trakt.rows = {CatalogRowId::trendingMovies};
    // This is what lets the row succeed again: `failure` is looked at only for rows listed in
    // `failing`.
    trakt.failing.clear();
    trakt.failure = nullptr;
    explore->ensureFresh();
    ASSERT_TRUE(spinUntil([&] { return explore->loadState() == ExploreLoadState::loaded; }));
    EXPECT_EQ(explore->errorMessage(), std::nullopt);
    EXPECT_EQ(keysOf(explore->rowHubs()), QStringList({QStringLiteral("explore:trakt:trendingMovies")}));
}

TEST_F(ExploreProviderTest, AHubSourcesOwnHubsFollowItsRowsAndTheirViewAllIsTheFirstPage)
{
    plex.rows = {CatalogRowId::watchlist};
    plex.pages[CatalogRowId::watchlist] = pageOf(CatalogSourceId::plex, 1, 1);
    // Four hubs for the filter: one with style shelf and one without a style are shown, the one of
    // style availabilityPlatforms is left out in spite of its two entries, and so is the one with
    // an empty page.
    plex.hubs = {
            CatalogHub{.key = QStringLiteral("shelf-1"),
                       .title = QStringLiteral("Popular on Plex"),
                       .page = pageOf(CatalogSourceId::plex, 20, 2),
                       .style = CatalogHubStyle::shelf},
            CatalogHub{.key = QStringLiteral("platforms"),
                       .title = QStringLiteral("Where to watch"),
                       .page = pageOf(CatalogSourceId::plex, 30, 2),
                       .style = CatalogHubStyle::availabilityPlatforms},
            CatalogHub{.key = QStringLiteral("empty"),
                       .title = QStringLiteral("Nothing"),
                       .page = CatalogPage{},
                       .style = std::nullopt},
            CatalogHub{.key = QStringLiteral("styleless"),
                       .title = QStringLiteral("Coming soon"),
                       .page = pageOf(CatalogSourceId::plex, 40, 1),
                       .style = std::nullopt},
    };
    // Seven entries against the two that came with the hub, so the count shows whether View All
    // asked again or reused what was held.
    plex.hubPages[QStringLiteral("shelf-1")] = pageOf(CatalogSourceId::plex, 20, 7);
    startWithPlex();
    settle(explore->load());
    // The source's rows are asked for before its hubs, and the shown list keeps that order.
    EXPECT_EQ(plex.calls, QStringList({QStringLiteral("row watchlist 25 1"), QStringLiteral("hubs")}));

    const ExploreProvider::RowHubList rows = explore->rowHubs();
    ASSERT_EQ(keysOf(rows),
              QStringList({QStringLiteral("explore:plex:watchlist"), QStringLiteral("explore:plex:hub:shelf-1"),
                           QStringLiteral("explore:plex:hub:styleless")}));
    const ExploreRowHub &shelf = rows->at(1);
    EXPECT_EQ(shelf.rowId, std::nullopt);
    EXPECT_EQ(shelf.hubKey, QStringLiteral("shelf-1"));
    EXPECT_EQ(shelf.hub.hubIdentifier, QStringLiteral("explore.hub.shelf-1"));
    EXPECT_EQ(shelf.hub.title, QStringLiteral("Popular on Plex"));

    plex.calls.clear();
    // One request with the larger limit of 100, sent to fetchHub because the row hub carries a hub
    // key.
    const QList<MediaItem> all = runTask(explore->loadAllForHub(shelf));
    EXPECT_EQ(all.size(), 7);
    EXPECT_EQ(plex.calls, QStringList({QStringLiteral("hub shelf-1 100 1")}));

    // A row hub of a source row goes through the row's pages.
    plex.calls.clear();
    EXPECT_EQ(runTask(explore->loadAllForHub(rows->at(0))).size(), 1);
    EXPECT_EQ(plex.calls, QStringList({QStringLiteral("row watchlist 100 1")}));
}

TEST_F(ExploreProviderTest, AHubSourceWithFailingRowsAndNoHubsIsAnErrorWithTheFirstFailure)
{
    // The script has no hubs at this point, so fetchHubs succeeds with an empty list and the
    // refused row is the only failure of the first pass.
    plex.rows = {CatalogRowId::watchlist};
    plex.failing = {CatalogRowId::watchlist};
    startWithPlex();
    settle(explore->load());
    EXPECT_EQ(explore->loadState(), ExploreLoadState::error);
    // What the screen shows says what failed and what to do, never the error's text.
    EXPECT_EQ(explore->errorMessage(), QStringLiteral("Unable to load plex. Please try again."));

    plex.hubsFail = true;
    settle(explore->load());
    // A full load logs "provider hubs failed"; the watchlist refresh logs "provider hub refresh
    // failed". The two texts tell the paths apart.
    EXPECT_TRUE(logged(LogLevel::warning, QStringLiteral("Explore: plex provider hubs failed")));
    EXPECT_EQ(explore->loadState(), ExploreLoadState::error);

    // Rows that succeed are shown although the hubs fail.
    plex.failing.clear();
    // `hubsFail` stays set, so this pass has a good row next to refused hubs.
    plex.pages[CatalogRowId::watchlist] = pageOf(CatalogSourceId::plex, 1, 2);
    settle(explore->load());
    EXPECT_EQ(explore->loadState(), ExploreLoadState::loaded);
    EXPECT_EQ(keysOf(explore->rowHubs()), QStringList({QStringLiteral("explore:plex:watchlist")}));
}

TEST_F(ExploreProviderTest, WatchlistNoticesWithinASecondGiveOneRefreshASecondAfterTheLast)
{
    start();
    settle(explore->load());
    trakt.calls.clear();
    trakt.pages[CatalogRowId::watchlist] = pageOf(CatalogSourceId::trakt, 7, 4);

    // The notices come at 0, 400 and 800 ms, and each one restarts the wait. The refresh is due at
    // 1800 ms: nothing has been sent at 1799, and one more millisecond releases it.
    watchlistNotices().notify();
    clock.advance(400);
    watchlistNotices().notify();
    clock.advance(400);
    watchlistNotices().notify();
    // Counts the notices as they arrive, before any refresh has run.
    EXPECT_EQ(explore->watchlistGeneration(), 3);
    clock.advance(999);
    EXPECT_TRUE(trakt.calls.isEmpty()) << "not before a second after the last notice";
    clock.advance(1);
    // The timer only starts the fetch; its answer is applied while the events are worked off.
    drainEvents();
    EXPECT_EQ(trakt.calls, QStringList({QStringLiteral("row watchlist 25 1")}));
    // Jumps from 0 to 3 with a single request, because the refresh covers the notices that came
    // before it.
    EXPECT_EQ(explore->appliedWatchlistGeneration(), 3);
    EXPECT_FALSE(explore->isRefreshScheduled());
    EXPECT_EQ(explore->rowHubs()->at(0).hub.items.size(), 4);
    clock.advance(5000);
    EXPECT_EQ(trakt.calls.size(), 1);
}

TEST_F(ExploreProviderTest, ANoticeWithoutAWatchlistRowOnlyCountsAndTheNextEnsureFreshRefreshes)
{
    start();
    // Refused on the first load with no earlier page to fall back on, so the watchlist is missing
    // from the shown rows.
    trakt.failing = {CatalogRowId::watchlist};
    settle(explore->load());
    ASSERT_EQ(keysOf(explore->rowHubs()), QStringList({QStringLiteral("explore:trakt:trendingMovies")}));
    trakt.calls.clear();

    watchlistNotices().notify();
    EXPECT_FALSE(explore->isRefreshScheduled());
    clock.advance(2000);
    EXPECT_TRUE(trakt.calls.isEmpty());

    trakt.failing.clear();
    // The rows are two seconds old and would count as fresh by age. What triggers the request is
    // the notice: the watchlist generation is 1 while the applied one is still 0.
    explore->ensureFresh();
    drainEvents();
    EXPECT_EQ(trakt.calls, QStringList({QStringLiteral("row watchlist 25 1")})) << "at once, only the watchlist";
    // The watchlist takes its place in the source's order and is not added at the end.
    EXPECT_EQ(keysOf(explore->rowHubs()),
              QStringList({QStringLiteral("explore:trakt:watchlist"), QStringLiteral("explore:trakt:trendingMovies")}));
    EXPECT_EQ(explore->appliedWatchlistGeneration(), 1);
}

TEST_F(ExploreProviderTest, AHubRefreshThatFailsAppliesTheWatchlistAndIsRetriedOnce)
{
    plex.rows = {CatalogRowId::watchlist};
    plex.pages[CatalogRowId::watchlist] = pageOf(CatalogSourceId::plex, 1, 1);
    plex.hubs = {CatalogHub{.key = QStringLiteral("shelf-1"),
                            .title = QStringLiteral("Popular"),
                            .page = pageOf(CatalogSourceId::plex, 20, 2),
                            .style = CatalogHubStyle::shelf}};
    startWithPlex();
    settle(explore->load());
    // Cleared after the load, so the counts of "hubs" below begin with the refresh: 1 for it, 2
    // after the retry.
    plex.calls.clear();
    plex.hubsFail = true;
    plex.pages[CatalogRowId::watchlist] = pageOf(CatalogSourceId::plex, 1, 3);

    watchlistNotices().notify();
    clock.advance(1000);
    drainEvents();
    // For a source with hubs a watchlist refresh asks for the hubs as well, and for the watchlist
    // first.
    EXPECT_EQ(plex.calls, QStringList({QStringLiteral("row watchlist 25 1"), QStringLiteral("hubs")}));
    EXPECT_TRUE(logged(LogLevel::warning, QStringLiteral("Explore: plex provider hub refresh failed")));
    EXPECT_EQ(explore->rowHubs()->at(0).hub.items.size(), 3) << "the watchlist row is applied";
    EXPECT_EQ(keysOf(explore->rowHubs()).size(), 2) << "the held hubs stay";
    EXPECT_EQ(explore->appliedWatchlistGeneration(), 0) << "a partial refresh does not count as current";

    // The retry comes after the same delay of one second, without a further notice.
    clock.advance(1000);
    drainEvents();
    EXPECT_EQ(plex.count(QStringLiteral("hubs")), 2) << "retried once";
    clock.advance(5000);
    drainEvents();
    EXPECT_EQ(plex.count(QStringLiteral("hubs")), 2) << "and only once for this change";
}

TEST_F(ExploreProviderTest, ALoadDoesNotOverwriteANewerWatchlistThatARefreshAppliedWhileItRan)
{
    start();
    settle(explore->load());
    // The gate holds trendingMovies alone. The load gets its watchlist page, the one with a single
    // entry, and then hangs on the other row.
    trakt.gate = Promise<void>();
    trakt.gatedRows = {CatalogRowId::trendingMovies};
    trakt.pages[CatalogRowId::watchlist] = pageOf(CatalogSourceId::trakt, 100, 1);
    const SharedFuture<void> pass = explore->load();
    // One call from the first load and one from this pass. Once the second is recorded, the pass
    // has sent its requests and its watchlist answer is already fixed.
    ASSERT_TRUE(spinUntil([&] { return trakt.count(QStringLiteral("row trendingMovies")) == 2; }));

    // The watchlist changes while the load waits for its other rows.
    trakt.pages[CatalogRowId::watchlist] = pageOf(CatalogSourceId::trakt, 200, 5);
    watchlistNotices().notify();
    clock.advance(1000);
    drainEvents();
    // Five entries are the refresh's page and one would be the load's, so the size tells which of
    // them is shown.
    ASSERT_EQ(explore->rowHubs()->at(0).hub.items.size(), 5);
    EXPECT_EQ(explore->appliedWatchlistGeneration(), 1);

    trakt.gate->setValue();
    settle(pass);
    drainEvents();
    EXPECT_EQ(explore->rowHubs()->at(0).hub.items.size(), 5) << "the load's older watchlist page is dropped";
    EXPECT_FALSE(explore->isRefreshScheduled());
    // Two loads and one refresh. A fourth call would mean that the load's end had set off another
    // refresh.
    EXPECT_EQ(trakt.count(QStringLiteral("row watchlist")), 3);
}

TEST_F(ExploreProviderTest, EnsureFreshReloadsOnlyWhenTheRowsAreMoreThanFifteenMinutesOld)
{
    start();
    settle(explore->load());
    trakt.calls.clear();

    // 900,000 ms, exactly at the limit; the rows become old at 900,001.
    clock.advance(15 * 60 * 1000);
    explore->ensureFresh();
    drainEvents();
    EXPECT_TRUE(trakt.calls.isEmpty()) << "exactly 15 minutes is still fresh";

    clock.advance(1);
    explore->ensureFresh();
    drainEvents();
    EXPECT_EQ(trakt.calls.size(), 3);
    // Equal to the millisecond because the manual clock stands still while the rows load.
    EXPECT_EQ(explore->loadedAt(), clock.now());
}

TEST_F(ExploreProviderTest, ViewAllReadsAtMostThreePagesOfAHundred)
{
    struct Case
    {
        const char *name;
        // Page n reports more while n is at most this number. With 1, page 1 reports more and page
        // 2 does not, which gives two requests and 200 items.
        int fullPages; // pages that report more
        int items;
        // True when the third page still reports more, so that entries are left unread.
        bool truncated;
    };
    const QList<Case> cases = {
            {"three full pages", 3, 300, true},
            {"the second page is the last", 1, 200, false},
            {"a single page", 0, 100, false},
    };
    start();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The first case logs the warning; without clearing, the later cases would find it and
        // fail.
        MemoryLogOutput::clearLogs();
        trakt.calls.clear();
        // Captures the case by reference, which holds because the function is replaced in the next
        // round and again after the loop. Page 2 starts at film 2000, so no entry repeats across
        // pages.
        trakt.pageFor = [&c](CatalogRowId, int page) {
            return pageOf(CatalogSourceId::trakt, page * 1000, 100, page <= c.fullPages);
        };
        // No load has run before this: View All asks the bound source directly.
        const QList<MediaItem> all = runTask(explore->loadAllForRow(CatalogRowId::watchlist));
        EXPECT_EQ(all.size(), c.items);
        // One request more than there are pages reporting more, capped at three: 3 gives 3, 1
        // gives 2, 0 gives 1.
        EXPECT_EQ(trakt.calls.size(), std::min(c.fullPages + 1, 3));
        EXPECT_EQ(trakt.calls.value(0), QStringLiteral("row watchlist 100 1"));
        EXPECT_EQ(logged(LogLevel::warning,
                         QStringLiteral("Explore: watchlist View All truncated at 300 items (3 pages)")),
                  c.truncated);
    }

    // A failing page fails the whole list.
    trakt.pageFor = [](CatalogRowId, int page) {
        // Page 1 has arrived with 100 entries by now, yet the caller gets the exception and not a
        // partial list.
        if (page == 2)
            throw StateError(QStringLiteral("page 2 refused"));
        return pageOf(CatalogSourceId::trakt, 1, 100, true);
    };
    EXPECT_THROW(runTask(explore->loadAllForRow(CatalogRowId::watchlist)), StateError);
}

TEST_F(ExploreProviderTest, ASourceChangeDuringALoadDropsTheOldPassAndLoadsTheNewSource)
{
    start(true);
    // With `gatedRows` empty the gate holds back every Trakt row. MyAnimeList has its own script
    // without a gate and can finish first.
    trakt.gate = Promise<void>();
    const SharedFuture<void> traktPass = explore->load();
    // All three calls are recorded while none has been answered, so a pass sends its row requests
    // without waiting between them.
    ASSERT_TRUE(spinUntil([&] { return trakt.calls.size() == 3; }));

    // The provider follows the change by itself: it binds to the new source and loads it without a
    // call from the test.
    runTask(sources.setActiveSource(CatalogSourceId::mal));
    EXPECT_EQ(explore->boundSource()->id(), CatalogSourceId::mal);
    ASSERT_TRUE(spinUntil([&] { return explore->loadState() == ExploreLoadState::loaded; }));
    // The `initial` in the middle is the reset on the source change, before the new source's own
    // pass begins.
    EXPECT_EQ(states,
              QList<ExploreLoadState>({ExploreLoadState::loading, ExploreLoadState::initial, ExploreLoadState::loading,
                                       ExploreLoadState::loaded}));
    EXPECT_EQ(keysOf(explore->rowHubs()), QStringList({QStringLiteral("explore:mal:airingAnime")}));

    const int version = explore->dataVersion();
    trakt.gate->setValue();
    // The replaced pass still completes its future, so whoever waits for it is released although
    // its rows are dropped.
    settle(traktPass);
    drainEvents();
    EXPECT_EQ(explore->dataVersion(), version) << "the old source's rows are dropped";
    EXPECT_EQ(keysOf(explore->rowHubs()), QStringList({QStringLiteral("explore:mal:airingAnime")}));
}

TEST_F(ExploreProviderTest, AfterDisposeAPassInFlightEndsWithoutEffect)
{
    start(true);
    trakt.gate = Promise<void>();
    const SharedFuture<void> pass = explore->load();
    ASSERT_TRUE(spinUntil([&] { return trakt.calls.size() == 3; }));
    // Drops the `loading` notice of the pass, so that anything found later was sent during or
    // after dispose.
    states.clear();
    explore->dispose();
    trakt.gate->setValue();
    // The future completes after dispose as well, so a waiting caller does not hang.
    settle(pass);
    drainEvents();
    EXPECT_TRUE(states.isEmpty());
    EXPECT_TRUE(explore->rowPages()->empty());
    // A source change after dispose must not make the provider bind or load again.
    runTask(sources.setActiveSource(CatalogSourceId::mal));
    EXPECT_TRUE(states.isEmpty());
}

} // namespace zorvan::test::explore_provider_tests
