/*
 * Checks how a library item becomes watchlist candidates and how a change to one of them is
 * guarded. The media server is asked for the item's outside ids, then each catalogue source in
 * turn tries to place the item, and those that can become candidates. A change is identified by
 * source, kind and canonical id, and a guard turns away a second change with the same key while
 * the first is running. A shared ledger scripts the sources and records their calls in order.
 */
#include "app/catalog/services/library_watchlist_candidates.h"

#include "app/catalog/services/catalog_source.h"
#include "app/utils/logging/app_logger.h"
#include "tests/app/catalog/services/scripted_catalog_source.h"
#include "tests/support/coro.h"
#include "tests/support/event_loop.h"
#include "tests/support/fake_media_server_client.h"
#include "tests/support/media_items.h"
#include "tests/support/memory_log.h"

#include <gtest/gtest.h>

#include <memory>

// A namespace of its own: the test sources are compiled in unity batches.
namespace zorvan::test::library_watchlist_candidates_tests {

using Server = FakeMediaServerClientT<>;

CatalogItemIds imdb(const char *id)
{
    return {.imdb = QString::fromLatin1(id)};
}

class LibraryWatchlistCandidatesTest : public ::testing::Test
{
protected:
    LibraryWatchlistCandidatesTest()
    {
        // One test looks for a debug message, so the level is set before anything is resolved, and
        // messages left by earlier tests are cleared.
        setLoggerLevel(true);
        MemoryLogOutput::clearLogs();
        server->externalIds.insert(QStringLiteral("1"), ExternalIds{.imdb = QStringLiteral("tt0000001")});
    }

    std::shared_ptr<CatalogSource> source(CatalogSourceId id)
    {
        // All sources of a test write to the same ledger, which makes the order of calls across
        // different sources visible.
        return std::make_shared<ScriptedCatalogSource>(id, ledger);
    }

    QList<WatchlistCandidate> resolve(QList<std::shared_ptr<CatalogSource>> sources)
    {
        // A failure of the task is thrown again out of this helper, so tests can wrap the call in
        // EXPECT_THROW.
        return runTask(resolveWatchlistCandidates(server, plexItem(MediaKind::movie), std::move(sources)));
    }

    SourceLedger ledger;
    std::shared_ptr<Server> server = std::make_shared<Server>();
};

TEST_F(LibraryWatchlistCandidatesTest, SourcesThatPlaceTheItemGiveCandidatesInTheirOrder)
{
    // Only trakt and plex can place the item. mal is set to fail and simkl has no ids in the
    // ledger, which covers both ways of being left out.
    ledger.ids.insert_or_assign(CatalogSourceId::trakt, imdb("tt0000001"));
    ledger.ids.insert_or_assign(CatalogSourceId::plex, CatalogItemIds{.plex = QStringLiteral("5d77")});
    ledger.failingResolves << CatalogSourceId::mal;
    const std::shared_ptr<CatalogSource> plex = source(CatalogSourceId::plex);
    const std::shared_ptr<CatalogSource> mal = source(CatalogSourceId::mal);
    const std::shared_ptr<CatalogSource> simkl = source(CatalogSourceId::simkl);
    const std::shared_ptr<CatalogSource> trakt = source(CatalogSourceId::trakt);

    const QList<WatchlistCandidate> candidates = resolve({plex, mal, simkl, trakt});

    // A failing source and one that cannot place the item are left out; the
    // others are asked one after another in the given order.
    ASSERT_EQ(candidates.size(), 2);
    EXPECT_EQ(candidates[0].lockedSource(), plex);
    EXPECT_EQ(candidates[0].ids, CatalogItemIds{.plex = QStringLiteral("5d77")});
    EXPECT_EQ(candidates[1].lockedSource(), trakt);
    EXPECT_EQ(candidates[1].ids, imdb("tt0000001"));
    // The first four events are skipped. The rest must be exactly four resolve calls in list
    // order, so mal's failure does not stop simkl and trakt from being asked.
    EXPECT_EQ(ledger.events.mid(4),
              QStringList({QStringLiteral("resolve plex#1"), QStringLiteral("resolve mal#2"),
                           QStringLiteral("resolve simkl#3"), QStringLiteral("resolve trakt#4")}));
    EXPECT_TRUE(logged(LogLevel::debug, QStringLiteral("Watchlist external-id resolution failed for mal")));
    // The outside ids are fetched once and shared by all four sources.
    EXPECT_EQ(server->calls, QStringList({QStringLiteral("fetchExternalIds")}));
}

TEST_F(LibraryWatchlistCandidatesTest, NoSourceOrNoOutsideIdsAsksNoSource)
{
    // With no source to ask, the server is not contacted either.
    EXPECT_TRUE(resolve({}).isEmpty());
    EXPECT_TRUE(server->calls.isEmpty());

    server->externalIds.clear();
    // trakt could place the item, so the empty result comes from the missing outside ids and not
    // from the source.
    ledger.ids.insert_or_assign(CatalogSourceId::trakt, imdb("tt0000001"));
    EXPECT_TRUE(resolve({source(CatalogSourceId::trakt)}).isEmpty());
    EXPECT_EQ(ledger.count(QStringLiteral("resolve")), 0);
}

TEST_F(LibraryWatchlistCandidatesTest, TheServersFailureIsTheCallers)
{
    server->failures.insert(QStringLiteral("fetchExternalIds"),
                            std::make_exception_ptr(StateError(QStringLiteral("server down"))));
    // Unlike a failing source, which is only logged and skipped, a failing server ends the whole
    // resolution before any source is asked.
    EXPECT_THROW(resolve({source(CatalogSourceId::trakt)}), StateError);
    EXPECT_EQ(ledger.count(QStringLiteral("resolve")), 0);
}

TEST(WatchlistMutationKeyTest, NamesSourceKindAndCanonicalKey)
{
    struct Case
    {
        CatalogSourceId source;
        MediaKind kind;
        CatalogItemIds ids;
        QString key;
    };
    // The canonical id need not be the source's own: with anilist 21 and tmdb 37854 the anilist
    // key ends in tmdb:37854. Empty ids leave the last part blank but keep the slash.
    const QList<Case> cases = {
            {CatalogSourceId::trakt, MediaKind::movie, imdb("tt0000001"), QStringLiteral("trakt/movie/imdb:tt0000001")},
            {CatalogSourceId::anilist, MediaKind::show, CatalogItemIds{.anilist = 21, .tmdb = 37854},
             QStringLiteral("anilist/show/tmdb:37854")},
            {CatalogSourceId::plex, MediaKind::show, CatalogItemIds{}, QStringLiteral("plex/show/")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(watchlistMutationKey(c.source, c.kind, c.ids), c.key);
}

class WatchlistMembershipTest : public LibraryWatchlistCandidatesTest
{
protected:
    WatchlistCandidate candidate(CatalogItemIds ids)
    {
        return WatchlistCandidate{.ids = std::move(ids), .source = trakt};
    }

    WatchlistMutationGuard inFlight;
    // The fixture is the only owner of this source, because a candidate does not keep its source
    // alive. Resetting it leaves candidates without a source.
    std::shared_ptr<CatalogSource> trakt = source(CatalogSourceId::trakt);
};

TEST_F(WatchlistMembershipTest, ASecondChangeOfTheSameEntryInFlightReturnsFalseWithoutACall)
{
    ledger.mutationGate = Promise<void>();
    // Starts the change and leaves it waiting at the ledger's gate, so its key stays taken during
    // the calls below.
    auto first = startTask(mutateWatchlistMembership(inFlight, MediaKind::movie, candidate(imdb("tt0000001")), true));
    // The same entry, added or removed, also by other ids of the same canonical key.
    EXPECT_FALSE(runTask(mutateWatchlistMembership(inFlight, MediaKind::movie, candidate(imdb("tt0000001")), false)));
    EXPECT_FALSE(runTask(mutateWatchlistMembership(
            inFlight, MediaKind::movie, candidate(CatalogItemIds{.trakt = 9, .imdb = QStringLiteral("tt0000001")}),
            true)));
    // Two of the three calls were turned away before they reached the source, so only the first
    // one counts.
    EXPECT_EQ(ledger.count(QStringLiteral("add")) + ledger.count(QStringLiteral("remove")), 1);
    // Another kind is another entry.
    auto show = startTask(mutateWatchlistMembership(inFlight, MediaKind::show, candidate(imdb("tt0000001")), true));
    EXPECT_EQ(ledger.count(QStringLiteral("add")), 2);

    ledger.mutationGate->setValue();
    EXPECT_TRUE(finishTask(first));
    EXPECT_TRUE(finishTask(show));
    // The refused removal was dropped, not queued, so the entry is on the list once the add has
    // finished.
    EXPECT_TRUE(ledger.onWatchlist.contains(QStringLiteral("movie/imdb:tt0000001")));
    EXPECT_FALSE(inFlight.isRunning(QStringLiteral("trakt/movie/imdb:tt0000001")));
}

TEST_F(WatchlistMembershipTest, AFailedChangeFreesTheEntryAndReachesTheCaller)
{
    ledger.failMutations = true;
    EXPECT_THROW(runTask(mutateWatchlistMembership(inFlight, MediaKind::movie, candidate(imdb("tt0000001")), true)),
                 StateError);
    ledger.failMutations = false;
    // Returns true, not false: had the failed change kept its key, this retry would be refused as
    // still running.
    EXPECT_TRUE(runTask(mutateWatchlistMembership(inFlight, MediaKind::movie, candidate(imdb("tt0000001")), true)));
    EXPECT_EQ(ledger.count(QStringLiteral("add")), 2);
}

TEST_F(WatchlistMembershipTest, EntriesWithoutCanonicalKeyShareOneKey)
{
    // Two entries without any id: both are "trakt/movie/".
    ledger.mutationGate = Promise<void>();
    auto first = startTask(mutateWatchlistMembership(inFlight, MediaKind::movie, candidate(CatalogItemIds{}), true));
    EXPECT_TRUE(inFlight.isRunning(QStringLiteral("trakt/movie/")));
    // Without ids the guard cannot tell two entries apart, so the second is refused even if it
    // stands for another item.
    EXPECT_FALSE(runTask(mutateWatchlistMembership(inFlight, MediaKind::movie, candidate(CatalogItemIds{}), false)));
    ledger.mutationGate->setValue();
    EXPECT_TRUE(finishTask(first));
    EXPECT_EQ(ledger.count(QStringLiteral("add")) + ledger.count(QStringLiteral("remove")), 1);
}

TEST_F(WatchlistMembershipTest, ACandidateOutlivingItsSourceChangesNothing)
{
    const WatchlistCandidate orphan = candidate(imdb("tt0000001"));
    trakt.reset();
    // A vanished source is an error and not a false, since false means that the same change is
    // already running. The key must not stay taken afterwards.
    EXPECT_THROW(runTask(mutateWatchlistMembership(inFlight, MediaKind::movie, orphan, true)), StateError);
    EXPECT_EQ(ledger.count(QStringLiteral("add")), 0);
    EXPECT_FALSE(inFlight.isRunning(QStringLiteral("trakt/movie/imdb:tt0000001")));
}

} // namespace zorvan::test::library_watchlist_candidates_tests
