/*
 * Runs the watchlist machinery against a scripted service and checks what callers may rely on. A
 * load fetches key pages into a snapshot in which each entry is a group of membership keys, and
 * membership stays unknown until a load succeeds. Adds and removes first resolve the ids, then
 * change the snapshot and tell listeners, and a refusal by the service undoes the change. Gates
 * built on promises hold a fetch or mutation open, so that tests can act while it is out: call
 * again, change the same key or destroy the machinery.
 */
#include "app/catalog/services/catalog_watchlist_machinery.h"

#include "app/utils/async/shared_future.h"
#include "app/utils/errors.h"
#include "tests/support/coro.h"
#include "tests/support/memory_log.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <tuple>

// A namespace of its own: the test sources are compiled in unity batches.
namespace zorvan::test::catalog_watchlist_tests {

// A watchlist service scripted page by page, whose calls can be held open.
class ScriptedWatchlist : public CatalogWatchlistHooks
{
public:
    // Page n answers pages[n - 1]; past the end an empty last page.
    QList<WatchlistKeyPage> pages;
    // The machinery reads this cap through watchlistMaxPages(). With pages that all report more, a
    // load stops after four fetches even if a fifth page is scripted.
    int maxPages = 4;
    // Page numbers start at 1. The refused fetch is still written to `fetched`, because recording
    // comes before the check.
    std::optional<int> failingPage;
    // While set, a page fetch waits for it.
    std::optional<Promise<void>> pageGate;
    // Holds page and limit of each fetch in call order, written before any waiting or failing, so
    // its size counts fetches started rather than fetches that succeeded.
    QList<std::pair<int, int>> fetched;

    bool failMutations = false;
    // While set, a mutation waits for it.
    std::optional<Promise<void>> mutationGate;
    // Records a call as it arrives, before the gate and the refusal, so refused and still waiting
    // changes count too. The last element is true for an add and false for a remove.
    QList<std::tuple<MediaKind, CatalogItemIds, bool>> mutations;

    // Replaces the ids a change is made with, when set.
    std::optional<CatalogItemIds> resolvedIds;
    // Checked before `resolvedIds`, so a test can leave replacement ids set and still make the
    // resolution fail.
    bool failResolve = false;
    bool noKeys = false;

    QCoro::Task<WatchlistKeyPage> fetchWatchlistKeyPage(int page, int limit) override
    {
        fetched << std::pair(page, limit);
        if (pageGate)
            co_await pageGate->future();
        // An empty optional equals no number, so without a failing page this never throws. The
        // check runs after the gate, so a held fetch can still be made to fail before its release.
        if (failingPage == page)
            throw StateError(QStringLiteral("page %1 refused").arg(page));
        co_return pages.value(page - 1);
    }
    int watchlistPageLimit() const override { return 250; }
    int watchlistMaxPages() const override { return maxPages; }
    QString watchlistLogLabel() const override { return QStringLiteral("Scripted: watchlist"); }
    QStringList membershipKeysFor(MediaKind kind, const CatalogItemIds &ids) const override
    {
        return noKeys ? QStringList() : defaultMembershipKeys(kind, ids);
    }
    QCoro::Task<void> performWatchlistMutation(MediaKind kind, CatalogItemIds ids, bool add) override
    {
        mutations << std::tuple(kind, ids, add);
        // The gate and the failure flag are copied before the first wait. A test can then script a
        // second mutation differently while this one is held, without changing how this one ends.
        const std::optional<Promise<void>> gate = mutationGate;
        const bool fail = failMutations;
        if (gate)
            co_await gate->future();
        if (fail)
            throw StateError(QStringLiteral("service refused the change"));
    }
    QCoro::Task<CatalogItemIds> resolveWatchlistMutationIds(MediaKind kind, CatalogItemIds ids) override
    {
        if (failResolve)
            throw StateError(QStringLiteral("no service id"));
        if (resolvedIds)
            co_return CatalogItemIds(*resolvedIds);
        co_return co_await CatalogWatchlistHooks::resolveWatchlistMutationIds(kind, std::move(ids));
    }
};

CatalogItemIds imdbId(const char *imdb)
{
    return {.imdb = QString::fromLatin1(imdb)};
}

CatalogItemIds tmdbId(qint64 tmdb)
{
    return {.tmdb = tmdb};
}

// Connects one machinery to one scripted service and counts the change notifications. Tests that
// need several fresh snapshots build their own pair inside the loop instead.
class WatchlistMachineryTest : public ::testing::Test
{
protected:
    // The member initialisers run before this body, so the machinery already exists when its
    // notifier is connected.
    WatchlistMachineryTest()
    {
        QObject::connect(&machinery->watchlistChanges(), &WatchlistChangeNotifier::changed, [this] { ++notified; });
    }

    // Loads a snapshot of the given entries (one page).
    void load(QList<QStringList> groups)
    {
        service.pages = {{.groups = std::move(groups), .hasMore = false}};
        runTask(machinery->ensureWatchlistLoaded());
        ASSERT_TRUE(machinery->hasSnapshot());
        // The load itself notifies once. Resetting here lets a test count only the notifications
        // of its own changes.
        notified = 0;
    }

    // Gives three answers: no value while no snapshot is loaded, otherwise true or false. Tests
    // compare with std::nullopt to tell "unknown" from "not on the list".
    std::optional<bool> onList(const CatalogItemIds &ids, MediaKind kind = MediaKind::movie) const
    {
        return machinery->isOnWatchlist(kind, ids);
    }

    // Declared before the machinery, which is built on a reference to it, so the service is
    // constructed first and destroyed last.
    ScriptedWatchlist service;
    // Held by pointer so that a test can destroy the machinery while one of its tasks is still
    // waiting.
    std::unique_ptr<CatalogWatchlistMachinery> machinery = std::make_unique<CatalogWatchlistMachinery>(service);
    int notified = 0;
};

// The keys come out in a fixed order, imdb before trakt here, although the ids are given the other
// way round. Ids that are all empty give no key at all, not a bare "show/".
TEST(CatalogWatchlistKeys, DefaultKeysAreTheKindAndEveryIdKey)
{
    const CatalogItemIds ids{.trakt = 42, .imdb = QStringLiteral("tt0000001")};
    EXPECT_EQ(defaultMembershipKeys(MediaKind::movie, ids),
              QStringList({QStringLiteral("movie/imdb:tt0000001"), QStringLiteral("movie/trakt:42")}));
    EXPECT_EQ(defaultMembershipKeys(MediaKind::show, {}), QStringList());
}

TEST_F(WatchlistMachineryTest, LoadsPagesUntilTheLastOrTheCap)
{
    EXPECT_EQ(onList(imdbId("tt1")), std::nullopt);

    struct Case
    {
        const char *name;
        QList<WatchlistKeyPage> pages;
        int expectedPages;
        std::optional<QString> truncation;
    };
    const WatchlistKeyPage more{.groups = {{QStringLiteral("movie/imdb:tt1"), QStringLiteral("movie/tmdb:1")}},
                                .hasMore = true};
    // Two groups of one key each, where `more` is one group of two keys. The repeated tt1 must not
    // be counted again on later pages.
    const WatchlistKeyPage again{.groups = {{QStringLiteral("movie/imdb:tt1")}, {QStringLiteral("show/tmdb:2")}},
                                 .hasMore = true};
    const QList<Case> cases = {
            {"one last page", {{.groups = {{QStringLiteral("movie/imdb:tt1")}}, .hasMore = false}}, 1, std::nullopt},
            {"empty watchlist", {}, 1, std::nullopt},
            // Distinct keys: tt1, tmdb:1 and show/tmdb:2.
            {"always more",
             {more, again, again, again, again},
             4,
             QStringLiteral("Scripted: watchlist snapshot truncated at 3 keys (4 pages)")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MemoryLogOutput::clearLogs();
        ScriptedWatchlist scripted;
        scripted.pages = c.pages;
        CatalogWatchlistMachinery fresh(scripted);
        int changes = 0;
        QObject::connect(&fresh.watchlistChanges(), &WatchlistChangeNotifier::changed, [&] { ++changes; });
        runTask(fresh.ensureWatchlistLoaded());

        ASSERT_EQ(scripted.fetched.size(), c.expectedPages);
        for (int i = 0; i < c.expectedPages; ++i)
            EXPECT_EQ(scripted.fetched[i], std::pair(i + 1, 250));
        // Listeners hear once for a whole load, not once per page: the "always more" case fetches
        // four pages and still expects one change.
        EXPECT_EQ(changes, 1);
        EXPECT_EQ(loggedContaining(QStringLiteral("truncated")), c.truncation.has_value());
        if (c.truncation) {
            EXPECT_TRUE(logged(LogLevel::warning, *c.truncation));
        }
        // Each case with pages has tt1 on its first one. The empty watchlist must answer false and
        // not "unknown", because an empty snapshot is a loaded one.
        EXPECT_EQ(fresh.isOnWatchlist(MediaKind::movie, imdbId("tt1")), !c.pages.isEmpty());
        EXPECT_EQ(fresh.isOnWatchlist(MediaKind::movie, imdbId("tt9")), false);

        // Loaded is final: no further fetch.
        runTask(fresh.ensureWatchlistLoaded());
        EXPECT_EQ(scripted.fetched.size(), c.expectedPages);
    }
}

TEST_F(WatchlistMachineryTest, AFailedLoadKeepsMembershipUnknownUntilTheNextCallLoads)
{
    MemoryLogOutput::clearLogs();
    service.pages = {{.groups = {{QStringLiteral("movie/imdb:tt1")}}, .hasMore = true},
                     {.groups = {{QStringLiteral("movie/imdb:tt2")}}, .hasMore = false}};
    service.failingPage = 2;
    runTask(machinery->ensureWatchlistLoaded()); // completes, does not throw
    EXPECT_TRUE(logged(LogLevel::warning, QStringLiteral("Scripted: watchlist snapshot load failed")));
    EXPECT_EQ(onList(imdbId("tt1")), std::nullopt); // page 1 was dropped
    EXPECT_EQ(notified, 0);

    service.failingPage.reset();
    runTask(machinery->ensureWatchlistLoaded());
    // Two fetches from the failed load and two from the retry, which starts again at page 1
    // instead of resuming at the refused page 2.
    EXPECT_EQ(service.fetched.size(), 4);
    EXPECT_EQ(onList(imdbId("tt2")), true);
    EXPECT_EQ(notified, 1);
}

TEST_F(WatchlistMachineryTest, CallersDuringALoadShareIt)
{
    service.pages = {{.groups = {{QStringLiteral("movie/imdb:tt1")}}, .hasMore = false}};
    service.pageGate.emplace();
    // A QCoro task runs at once up to its first wait, so the first fetch is already out, held by
    // the gate, when the second call is made.
    QCoro::Task<void> first = machinery->ensureWatchlistLoaded();
    QCoro::Task<void> second = machinery->ensureWatchlistLoaded();
    EXPECT_EQ(service.fetched.size(), 1);
    service.pageGate->setValue();
    runTask(std::move(first));
    runTask(std::move(second));
    // The second caller joined the running load: after both tasks end there is still one fetch and
    // one notification.
    EXPECT_EQ(service.fetched.size(), 1);
    EXPECT_EQ(notified, 1);
    EXPECT_EQ(onList(imdbId("tt1")), true);
}

TEST_F(WatchlistMachineryTest, AnEntryIsRemovedWithAllItsKeysAndNoOtherEntrysKey)
{
    // The first and second entries share tmdb:7; the later entry takes it.
    load({{QStringLiteral("movie/imdb:tt1"), QStringLiteral("movie/tmdb:7"), QStringLiteral("movie/imdb:tt1")},
          {QStringLiteral("movie/imdb:tt2"), QStringLiteral("movie/tmdb:7")},
          {QStringLiteral("movie/imdb:tt3"), QStringLiteral("movie/tmdb:3")}});

    // By the shared key: the later entry goes, the first stays.
    runTask(machinery->removeFromWatchlist(MediaKind::movie, tmdbId(7)));
    // After the load tmdb:7 belongs to the tt2 entry, which came later, so removing by tmdb:7 must
    // take tt2 and leave tt1 in place.
    EXPECT_EQ(notified, 1);
    EXPECT_EQ(onList(imdbId("tt2")), false);
    EXPECT_EQ(onList(imdbId("tt1")), true);

    // By one id: every key of the entry goes.
    runTask(machinery->removeFromWatchlist(MediaKind::movie, tmdbId(3)));
    EXPECT_EQ(onList(imdbId("tt3")), false);
    // The kind is part of the key, so a movie's id says nothing about a show. The answer is a
    // plain false because a snapshot exists.
    EXPECT_EQ(onList(imdbId("tt3"), MediaKind::show), false);

    // Not on the list: the service is still asked, nobody told.
    runTask(machinery->removeFromWatchlist(MediaKind::movie, imdbId("tt9")));
    // Still the two notifications of the removals that changed something; the third call reached
    // the service but left the snapshot as it was.
    EXPECT_EQ(notified, 2);
    EXPECT_EQ(service.mutations.size(), 3);
    EXPECT_EQ(std::get<2>(service.mutations.last()), false);
}

TEST_F(WatchlistMachineryTest, AFailedAddNotifiesTwiceAndLeavesMembershipAsItWas)
{
    struct Case
    {
        const char *name;
        QList<QStringList> before;
    };
    const QList<Case> cases = {
            {"not on the list", {}},
            {"already on the list", {{QStringLiteral("movie/imdb:tt1"), QStringLiteral("movie/tmdb:1")}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedWatchlist scripted;
        // With an empty `before` this is still a successful load of an empty list, so membership
        // starts as false and not as unknown.
        scripted.pages = {{.groups = c.before, .hasMore = false}};
        CatalogWatchlistMachinery fresh(scripted);
        runTask(fresh.ensureWatchlistLoaded());
        const bool wasOn = !c.before.isEmpty();
        QList<std::optional<bool>> seen;
        // Reads membership inside the notification, which proves that the snapshot is already
        // updated when listeners are told.
        QObject::connect(&fresh.watchlistChanges(), &WatchlistChangeNotifier::changed,
                         [&] { seen << fresh.isOnWatchlist(MediaKind::movie, imdbId("tt1")); });

        scripted.failMutations = true;
        const std::exception_ptr failure = failureOf(fresh.addToWatchlist(MediaKind::movie, imdbId("tt1")));
        ASSERT_TRUE(failure);
        EXPECT_THROW(std::rethrow_exception(failure), StateError);
        // An entry that was absent reads true, then false. One that was already there reads true
        // both times, so the undo must restore the earlier state and not simply delete the key.
        EXPECT_EQ(seen, (QList<std::optional<bool>>{true, wasOn})); // the change, then its undo
        EXPECT_EQ(fresh.isOnWatchlist(MediaKind::movie, imdbId("tt1")), wasOn);
        EXPECT_EQ(fresh.isOnWatchlist(MediaKind::movie, tmdbId(1)), wasOn);

        // The entry kept its one group: removing it by its other id takes both keys.
        scripted.failMutations = false;
        runTask(fresh.removeFromWatchlist(MediaKind::movie, tmdbId(1)));
        EXPECT_EQ(fresh.isOnWatchlist(MediaKind::movie, imdbId("tt1")), false);
    }
}

TEST_F(WatchlistMachineryTest, AnUndoLeavesAKeyThatAnotherChangeTookMeanwhile)
{
    load({});
    Promise<void> held;
    service.mutationGate = held;
    service.failMutations = true;
    // Runs until it waits at the gate, having taken imdb:tt1 and tmdb:1 into the snapshot and
    // copied the failure flag. Clearing the script afterwards therefore affects only the second
    // add.
    QCoro::Task<void> failing = machinery->addToWatchlist(MediaKind::movie, {.imdb = QStringLiteral("tt1"), .tmdb = 1});
    service.mutationGate.reset();
    service.failMutations = false;
    // A second add takes tmdb:1 while the first is still out.
    runTask(machinery->addToWatchlist(MediaKind::movie, tmdbId(1)));

    held.setValue();
    EXPECT_TRUE(failureOf(std::move(failing)));
    // The undo takes back tt1, which only the failed add had put there, but tmdb:1 now belongs to
    // the second add and has to survive.
    EXPECT_EQ(onList(imdbId("tt1")), false);
    EXPECT_EQ(onList(tmdbId(1)), true);
}

TEST_F(WatchlistMachineryTest, AFailedRemovePutsTheEntryBack)
{
    load({{QStringLiteral("movie/imdb:tt1"), QStringLiteral("movie/tmdb:1")}});
    service.failMutations = true;
    EXPECT_TRUE(failureOf(machinery->removeFromWatchlist(MediaKind::movie, imdbId("tt1"))));
    // One notification for the removal and one for putting the entry back. Both of its keys must
    // return, not only the one used in the call.
    EXPECT_EQ(notified, 2);
    EXPECT_EQ(onList(imdbId("tt1")), true);
    EXPECT_EQ(onList(tmdbId(1)), true);
}

TEST_F(WatchlistMachineryTest, ChangesWithoutASnapshotOrKeysOnlyCallTheService)
{
    // Before any load.
    runTask(machinery->addToWatchlist(MediaKind::movie, imdbId("tt1")));
    // An add does not start a snapshot of its own. Otherwise one known entry would make every
    // other entry read as "not on the list".
    EXPECT_FALSE(machinery->hasSnapshot());
    EXPECT_EQ(onList(imdbId("tt1")), std::nullopt);

    load({});
    service.noKeys = true;
    runTask(machinery->addToWatchlist(MediaKind::movie, imdbId("tt1")));
    service.noKeys = false;
    EXPECT_EQ(onList(imdbId("tt1")), false);
    EXPECT_EQ(notified, 0);
    // Both changes reached the service, the one made before any load and the one without keys.
    // Only the local bookkeeping was skipped.
    EXPECT_EQ(service.mutations.size(), 2);
}

TEST_F(WatchlistMachineryTest, ChangesAreMadeWithTheResolvedIds)
{
    load({});
    service.resolvedIds = CatalogItemIds{.mal = 5};
    runTask(machinery->addToWatchlist(MediaKind::show, tmdbId(1)));
    ASSERT_EQ(service.mutations.size(), 1);
    EXPECT_EQ(std::get<1>(service.mutations[0]), CatalogItemIds{.mal = 5});
    EXPECT_EQ(onList(CatalogItemIds{.mal = 5}, MediaKind::show), true);
    // The entry is stored under the resolved mal id, so asking by the id the caller passed does
    // not find it.
    EXPECT_EQ(onList(tmdbId(1), MediaKind::show), false);

    // A failed resolution changes nothing and calls nothing.
    service.failResolve = true;
    EXPECT_TRUE(failureOf(machinery->removeFromWatchlist(MediaKind::show, tmdbId(1))));
    EXPECT_EQ(service.mutations.size(), 1);
    EXPECT_EQ(onList(CatalogItemIds{.mal = 5}, MediaKind::show), true);
    EXPECT_EQ(notified, 1);
}

TEST_F(WatchlistMachineryTest, ADisposedMachineryTellsNoOne)
{
    machinery->disposeWatchlistMachinery();
    EXPECT_TRUE(machinery->watchlistChanges().disposed());
    machinery->watchlistChanges().notify();
    service.pages = {{.groups = {{QStringLiteral("movie/imdb:tt1")}}, .hasMore = false}};
    runTask(machinery->ensureWatchlistLoaded());
    runTask(machinery->addToWatchlist(MediaKind::movie, imdbId("tt2")));
    EXPECT_EQ(notified, 0);
    // Disposal silences the notifier only: the snapshot was still loaded and the add was still
    // recorded in it.
    EXPECT_EQ(onList(imdbId("tt2")), true);
}

TEST_F(WatchlistMachineryTest, WaitsThatEndAfterTheMachineryIsGoneTouchNothing)
{
    load({});
    Promise<void> held;
    service.mutationGate = held;
    service.failMutations = true;
    QCoro::Task<void> adding = machinery->addToWatchlist(MediaKind::movie, imdbId("tt2"));
    EXPECT_EQ(notified, 1);
    // The add is waiting inside the service at this point. When it resumes, the machinery whose
    // snapshot it would restore no longer exists.
    machinery.reset();
    held.setValue();
    // The service's refusal still reaches the caller; there is nothing to undo.
    EXPECT_TRUE(failureOf(std::move(adding)));
    EXPECT_EQ(notified, 1);

    ScriptedWatchlist other;
    other.pages = {{.groups = {{QStringLiteral("movie/imdb:tt1")}}, .hasMore = false}};
    other.pageGate.emplace();
    auto gone = std::make_unique<CatalogWatchlistMachinery>(other);
    QCoro::Task<void> loading = gone->ensureWatchlistLoaded();
    gone.reset();
    other.pageGate->setValue();
    runTask(std::move(loading));
    // The load ends quietly for its caller once its owner is gone. The page that arrives is
    // dropped and no other fetch follows.
    EXPECT_EQ(other.fetched.size(), 1);
}

} // namespace zorvan::test::catalog_watchlist_tests
