/*
 * Takes the menu's watchlist along its whole path: the candidates for a film, a chooser that picks
 * one of them, and the change sent to the picked source. The sources are scripted and note what
 * happens to them in the fixture's `ledger`, so a test reads the outcome from returned values or
 * from the last ledger event. The fixture connects Trakt first and Plex second before a test body
 * runs, which gives the sources the ledger names `trakt#1` and `plex#2`.
 */
#include "app/screens/catalog_menu_watchlist.h"

#include "app/catalog/services/catalog_sources_provider.h"
#include "app/i18n/locale_settings.h"
#include "app/trackers/services/tracker_deployment.h"
#include "app/trackers/services/trakt/trakt_client.h"
#include "tests/app/catalog/services/scripted_catalog_source.h"
#include "tests/support/coro.h"
#include "tests/support/fake_media_server_client.h"
#include "tests/support/media_items.h"

#include <gtest/gtest.h>

#include <memory>

// A namespace of its own: the test sources are compiled in unity batches.
namespace zorvan::test::catalog_menu_watchlist_tests {

using Server = FakeMediaServerClientT<>;

QCoro::Task<std::optional<PlexDiscoverSession>> plexSession()
{
    co_return PlexDiscoverSession{.token = QStringLiteral("token"), .clientIdentifier = QStringLiteral("device")};
}

// Takes the value by copy into the coroutine frame, so a chooser lambda that returns this task
// needs no captures alive after it returns.
QCoro::Task<std::optional<QVariant>> answer(std::optional<QVariant> value)
{
    co_return value;
}

// The menu's watchlist over a provider with Trakt and Plex discovery bound,
// both able to place the film; the film is on Plex's watchlist only.
class CatalogMenuWatchlistTest : public ::testing::Test
{
protected:
    CatalogMenuWatchlistTest()
    {
        // The film's item id is "1", so this entry gives it TMDB id 603 on the server side. The
        // ledger entries below then say under which id each source knows the film: 603 for Trakt,
        // a Plex id for Plex.
        server->externalIds.insert(QStringLiteral("1"), ExternalIds{.tmdb = QStringLiteral("603")});
        ledger.ids.insert_or_assign(CatalogSourceId::trakt, CatalogItemIds{.tmdb = 603});
        ledger.ids.insert_or_assign(CatalogSourceId::plex, CatalogItemIds{.plex = QStringLiteral("5d77")});
        ledger.onWatchlist << QStringLiteral("movie/plex:5d77");
        // Makes the Trakt source at once; the profile change after it loads the Plex session and
        // adds the second source. Swapping the two calls would swap the numbers in the expected
        // ledger events.
        provider.update(CatalogAccountClients{.trakt = trakt});
        runTask(provider.onActiveProfileChanged(std::nullopt));
    }
    ~CatalogMenuWatchlistTest() override { provider.dispose(); }

    CatalogSourcesProviderServices services()
    {
        CatalogSourcesProviderServices made;
        made.plexSessionLoader = [] { return plexSession(); };
        // The client is ignored, so the empty tracker session it was built with is enough.
        made.factories.trakt = [this](TraktClient &) {
            return std::unique_ptr<CatalogSource>(new ScriptedCatalogSource(CatalogSourceId::trakt, ledger));
        };
        made.factories.plex = [this](const PlexDiscoverSession &) {
            return std::unique_ptr<CatalogSource>(new ScriptedCatalogSource(CatalogSourceId::plex, ledger));
        };
        return made;
    }

    // The result points at the fixture's provider and shares its mutation guard, so it must not
    // outlive the test.
    CatalogMenuWatchlist menu(CatalogMenuWatchlist::ShowChooser chooser = {})
    {
        return CatalogMenuWatchlist(&provider, inFlight, locale.currentTranslations(), std::move(chooser));
    }

    SourceLedger ledger;
    std::shared_ptr<TraktClient> trakt = std::make_shared<TraktClient>(
            TrackerSession{}, [] {}, [](const TrackerSession &) {}, TrackerDeployment::standard(), nullptr);
    std::shared_ptr<Server> server = std::make_shared<Server>();
    i18n::LocaleSettings locale;
    WatchlistMutationGuard inFlight;
    // Declared after the ledger, so it is destroyed before the ledger its sources write to.
    CatalogSourcesProvider provider{services()};
    const MediaItem film = plexItem(MediaKind::movie, {.serverId = QStringLiteral("server-1")});
};

TEST_F(CatalogMenuWatchlistTest, CandidatesCarryTheSourcesNamesAndMembership)
{
    CatalogMenuWatchlist watchlist = menu();
    EXPECT_TRUE(watchlist.hasWatchlistSource());
    // Nothing is cached until `candidatesFor` has finished once for this film; the same query at
    // the end of the test has a value.
    EXPECT_FALSE(watchlist.cachedCandidatesFor(film));

    const QList<MediaWatchlistCandidate> candidates = runTask(watchlist.candidatesFor(film, server));
    const QList<MediaWatchlistCandidate> expected = {
            {.sourceId = QStringLiteral("trakt"), .sourceName = QStringLiteral("Source trakt"), .onWatchlist = false},
            {.sourceId = QStringLiteral("plex"), .sourceName = QStringLiteral("Source plex"), .onWatchlist = true},
    };
    ASSERT_EQ(candidates.size(), expected.size());
    for (qsizetype i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(candidates[i].sourceId, expected[i].sourceId);
        EXPECT_EQ(candidates[i].sourceName, expected[i].sourceName);
        EXPECT_EQ(candidates[i].onWatchlist, expected[i].onWatchlist);
    }
    ASSERT_TRUE(watchlist.cachedCandidatesFor(film));
    EXPECT_EQ(watchlist.cachedCandidatesFor(film)->size(), 2);
}

TEST_F(CatalogMenuWatchlistTest, TheChooserShowsOneRowPerSourceWithWhatChoosingItDoes)
{
    // Written by the chooser, so an empty value afterwards means the chooser was not called.
    std::optional<AppMenuRequest> shown;
    CatalogMenuWatchlist watchlist = menu([&shown](AppMenuRequest request) {
        shown = request;
        return answer(QVariant(QStringLiteral("plex")));
    });
    const QList<MediaWatchlistCandidate> candidates = runTask(watchlist.candidatesFor(film, server));
    const std::optional<MediaWatchlistCandidate> chosen =
            runTask(watchlist.chooseSource(candidates, true, QPointF(10, 20)));

    ASSERT_TRUE(shown);
    EXPECT_TRUE(shown->focusFirstItem);
    EXPECT_EQ(shown->position, QPointF(10, 20));
    ASSERT_EQ(shown->entries.size(), 2);
    const auto *traktRow = std::get_if<AppMenuItem>(&shown->entries[0]);
    const auto *plexRow = std::get_if<AppMenuItem>(&shown->entries[1]);
    ASSERT_TRUE(traktRow && plexRow);
    EXPECT_EQ(traktRow->label, QStringLiteral("Source trakt"));
    EXPECT_EQ(traktRow->subtitle, QStringLiteral("Add to Watchlist"));
    // A row carries its source id as value, and the chooser's answer is matched against the
    // candidates by that id: "plex" comes back as the second candidate.
    EXPECT_EQ(plexRow->value, QVariant(QStringLiteral("plex")));
    // The subtitle is the opposite of the current membership: Trakt has `onWatchlist` false and
    // offers to add, Plex has it true and offers to remove.
    EXPECT_EQ(plexRow->subtitle, QStringLiteral("Remove from Watchlist"));
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->sourceId, QStringLiteral("plex"));

    // Dismissed: no choice.
    CatalogMenuWatchlist dismissed = menu([](AppMenuRequest) { return answer(std::nullopt); });
    EXPECT_FALSE(runTask(dismissed.chooseSource(candidates, false, std::nullopt)));
}

TEST_F(CatalogMenuWatchlistTest, AChangeGoesToTheSourceTheMenuShowed)
{
    CatalogMenuWatchlist watchlist = menu();
    const QList<MediaWatchlistCandidate> candidates = runTask(watchlist.candidatesFor(film, server));
    // The flag is the wanted state, not a toggle: false removes the film, true adds it. The event
    // shows the id the source itself uses, so Plex gets its own id and Trakt gets `tmdb:603`.
    EXPECT_TRUE(runTask(watchlist.mutate(film, candidates[1], false)));
    EXPECT_EQ(ledger.events.last(), QStringLiteral("remove plex#2 movie/plex:5d77"));
    EXPECT_TRUE(runTask(watchlist.mutate(film, candidates[0], true)));
    EXPECT_EQ(ledger.events.last(), QStringLiteral("add trakt#1 movie/tmdb:603"));

    // A source the item has no candidate of.
    MediaWatchlistCandidate unknown{.sourceId = QStringLiteral("simkl"), .sourceName = QStringLiteral("Simkl")};
    EXPECT_THROW(runTask(watchlist.mutate(film, unknown, true)), StateError);
}

TEST_F(CatalogMenuWatchlistTest, WithoutAProviderNoSourceKeepsAWatchlist)
{
    CatalogMenuWatchlist none(nullptr, inFlight, locale.currentTranslations(), {});
    EXPECT_FALSE(none.hasWatchlistSource());
    EXPECT_TRUE(runTask(none.candidatesFor(film, server)).isEmpty());
    // The fixture's destructor disposes the provider a second time, so `dispose` has to bear being
    // called twice.
    provider.dispose();
    EXPECT_FALSE(menu().hasWatchlistSource());
}

} // namespace zorvan::test::catalog_menu_watchlist_tests
