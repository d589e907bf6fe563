/*
 * Tests the watchlist button with scripted Trakt and Plex sources that share one ledger. The
 * ledger says which source can place the film, what the watchlists hold and how changes behave,
 * and it logs loads, resolves, additions and removals. The fixture binds both sources through a
 * real provider before a screen opens; a press then goes through the action bar, and the test
 * reads the ledger, the choosers and the snack bars. Ledger settings that concern opening must be
 * made before openFilm().
 */
#include "tests/app/screens/media_detail/media_detail_fixture.h"

#include "app/catalog/services/catalog_sources_provider.h"
#include "app/trackers/services/tracker_deployment.h"
#include "app/trackers/services/trakt/trakt_client.h"
#include "tests/app/catalog/services/scripted_catalog_source.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

// The detail screen's watchlist button over the session's catalogue sources:
// when it exists, what it shows, where the narrow row drops it, and what its
// press changes on which source.

namespace zorvan {
namespace {

using test::q;

// The two icons tell the states apart: the first is shown when the film is off the list or its
// state is unknown, the second when at least one source holds it.
constexpr int kBookmarkAdd = 0xE598;
constexpr int kBookmarkAdded = 0xE599;

QCoro::Task<std::optional<PlexDiscoverSession>> detailPlexSession()
{
    co_return PlexDiscoverSession{.token = q("token"), .clientIdentifier = q("device")};
}

// The recording environment with the session's sources, the application's
// guard of watchlist changes, and a chooser that answers what the test set.
class WatchlistDetailEnvironment : public test::RecordingDetailEnvironment
{
public:
    // Not owned: the fixture's provider outlives its use here. Null stands for a session without
    // catalogue sources.
    CatalogSourcesProvider *provider = nullptr;
    WatchlistMutationGuard inFlight;
    QList<AppMenuRequest> choosers;
    // An empty optional means that the chooser was dismissed; otherwise it holds the chosen
    // source's id, such as "plex".
    std::optional<QVariant> chooserAnswer;

    CatalogSourcesProvider *catalogSources() override { return provider; }
    WatchlistMutationGuard *watchlistMutations() override { return &inFlight; }
    QCoro::Task<std::optional<QVariant>> showWatchlistSourceChooser(AppMenuRequest request) override
    {
        // The request is recorded before the answer is given, so a dismissed chooser is counted as
        // well.
        choosers << request;
        const std::optional<QVariant> answer = chooserAnswer;
        co_return answer;
    }
};

// A film (TMDB 603) on a Jellyfin server, with Trakt and Plex discovery bound
// in the session; which of them can place the film, and what their
// watchlists hold, each test sets in the ledger before opening the screen.
class MediaDetailWatchlistTest : public ::testing::Test
{
protected:
    // The order counts: the Trakt id is in the ledger before the account is bound, and the profile
    // change runs to its end before the environment receives the provider. The ledger has no Plex
    // id by default, so one source can place the film although two are bound.
    MediaDetailWatchlistTest()
    {
        client->items.insert(q("m1"), film);
        client->externalIds.insert(q("m1"), ExternalIds{.tmdb = q("603")});
        ledger.ids.insert_or_assign(CatalogSourceId::trakt, CatalogItemIds{.tmdb = 603});
        provider.update(CatalogAccountClients{.trakt = trakt});
        test::runTask(provider.onActiveProfileChanged(std::nullopt));
        env->provider = &provider;
    }
    // Disposed in the destructor's body, while the ledger and the Trakt client that its sources
    // use are still alive.
    ~MediaDetailWatchlistTest() override { provider.dispose(); }

    // Runs while the provider member is being initialised, so it may rely only on members declared
    // above it. The factories refer to the ledger through this fixture, which must therefore
    // outlive the sources they make.
    CatalogSourcesProviderServices services()
    {
        CatalogSourcesProviderServices made;
        made.plexSessionLoader = [] { return detailPlexSession(); };
        made.factories.trakt = [this](TraktClient &) {
            return std::unique_ptr<CatalogSource>(new test::ScriptedCatalogSource(CatalogSourceId::trakt, ledger));
        };
        made.factories.plex = [this](const PlexDiscoverSession &) {
            return std::unique_ptr<CatalogSource>(new test::ScriptedCatalogSource(CatalogSourceId::plex, ledger));
        };
        return made;
    }

    // Call before openFilm(): with a second source able to place the film, a press needs the
    // chooser instead of toggling at once.
    void placeOnPlexToo() { ledger.ids.insert_or_assign(CatalogSourceId::plex, CatalogItemIds{.plex = q("5d77")}); }

    std::unique_ptr<MediaDetailScreenState> open(MediaDetailScreen screen)
    {
        auto state = std::make_unique<MediaDetailScreenState>(std::move(screen), env);
        state->mount();
        settle();
        return state;
    }
    std::unique_ptr<MediaDetailScreenState> openFilm() { return open({.metadata = film}); }
    void settle() { test::drainEvents(10); }

    // Returns a copy, or nothing if the bar has no such button. A test has to call it again after
    // a change, because the copy does not follow the screen.
    static std::optional<DetailAction> watchlistAction(const MediaDetailScreenState &state)
    {
        for (const DetailAction &action : state.actionBar()->fullActions(state.metadata())) {
            if (action.id == q("detail_watchlist"))
                return action;
        }
        return std::nullopt;
    }
    static QString ids(const QList<DetailAction> &actions)
    {
        QStringList out;
        for (const DetailAction &action : actions)
            out << action.id.mid(7);
        return out.join(u',');
    }
    // The position is where a chooser would open. Passing an invalid value simulates a button
    // whose place is unknown.
    void press(MediaDetailScreenState &state, const QVariant &at = QVariant(QPointF(300, 40)))
    {
        state.actionBar()->pressAction(q("detail_watchlist"), at);
        settle();
    }
    // What the sources' change notices do once a change went through.
    void notifySources()
    {
        // One call sends a notice from each bound source, and both Trakt and Plex are included
        // even if Plex cannot place the film.
        for (const std::shared_ptr<CatalogSource> &source : provider.watchlistCapableSources())
            source->watchlistChanges().notify();
        settle();
    }

    // Declaration order is construction order. The scope needs the clock, the provider needs the
    // ledger, and the client is created through the environment, so these pairs cannot be swapped.
    ManualClock clock;
    ScopedClock scopedClock{clock};
    test::SourceLedger ledger;
    std::shared_ptr<TraktClient> trakt = std::make_shared<TraktClient>(
            TrackerSession{}, [] {}, [](const TrackerSession &) {}, TrackerDeployment::standard(), nullptr);
    CatalogSourcesProvider provider{services()};
    std::shared_ptr<WatchlistDetailEnvironment> env = std::make_shared<WatchlistDetailEnvironment>();
    std::shared_ptr<test::DetailClient> client = env->addClient(q("j1"), MediaBackend::jellyfin);
    const MediaItem film = test::item(MediaBackend::jellyfin, q("m1"), MediaKind::movie, q("j1"), {.title = q("Film")});
};

TEST_F(MediaDetailWatchlistTest, OnlyAnOnlineFilmOrShowWithASessionGetsTheButton)
{
    const MediaItem show = test::item(MediaBackend::jellyfin, q("sh"), MediaKind::show, q("j1"));
    const MediaItem season = test::item(MediaBackend::jellyfin, q("s1"), MediaKind::season, q("j1"), {.index = 1});
    const MediaItem episode = test::item(MediaBackend::jellyfin, q("e1"), MediaKind::episode, q("j1"));
    // Seasons and episodes get an external id as well. Their missing button is thus due to their
    // kind and not to a lack of ids.
    for (const MediaItem &item : {show, season, episode})
        client->externalIds.insert(item.id(), ExternalIds{.tmdb = q("603")});
    const struct
    {
        const char *name;
        MediaItem item;
        bool offline;
        bool session;
        bool button;
    } cases[] = {
            {"an online film", film, false, true, true},  {"an online show", show, false, true, true},
            {"an offline film", film, true, true, false}, {"a season", season, false, true, false},
            {"an episode", episode, false, true, false},  {"a film without a session", film, false, false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        env->provider = c.session ? &provider : nullptr;
        // The ledger is shared by all rows, so the loads are cleared and the resolves counted from
        // here; otherwise the first row's requests would show up in the later ones.
        ledger.watchlistLoads.clear();
        const int resolvesBefore = ledger.count(q("resolve "));
        auto state = open({.metadata = c.item, .isOffline = c.offline});
        EXPECT_EQ(watchlistAction(*state).has_value(), c.button);
        EXPECT_EQ(state->watchlist()->hasCandidates(), c.button);
        // The sources are asked to load, and the item placed, only where a
        // button can exist.
        EXPECT_EQ(ledger.watchlistLoads.isEmpty(), !c.button) << ledger.watchlistLoads.join(u' ').toStdString();
        EXPECT_EQ(ledger.count(q("resolve ")) > resolvesBefore, c.button);
    }
}

TEST_F(MediaDetailWatchlistTest, OneSourceTogglesAtOnceAndTheButtonFollowsItsNotices)
{
    ledger.onWatchlist << q("movie/tmdb:603");
    auto state = openFilm();
    // A source counts as a candidate once it can place the film, not merely by being bound.
    ASSERT_EQ(state->watchlist()->watchlistCandidates().size(), 1) << "Plex discovery cannot place the film";
    EXPECT_EQ(state->watchlist()->summary(), MediaDetailWatchlist::Summary::on);
    std::optional<DetailAction> button = watchlistAction(*state);
    ASSERT_TRUE(button);
    EXPECT_EQ(button->icon, kBookmarkAdded);
    EXPECT_EQ(button->tooltip, q("Remove from Watchlist"));
    EXPECT_TRUE(button->enabled);

    QSignalSpy barChanges(state->actionBar(), &MediaDetailActionBar::changed);
    press(*state);
    EXPECT_TRUE(env->choosers.isEmpty());
    EXPECT_EQ(ledger.events.last(), q("remove trakt#1 movie/tmdb:603"));
    EXPECT_FALSE(state->watchlist()->isTogglingWatchlist());
    // The press has already changed the ledger; the notice makes the bar announce a change, and
    // the button is then read again with its opposite icon and text.
    notifySources();
    EXPECT_GE(barChanges.count(), 1);
    button = watchlistAction(*state);
    ASSERT_TRUE(button);
    EXPECT_EQ(button->icon, kBookmarkAdd);
    EXPECT_EQ(button->tooltip, q("Add to Watchlist"));

    // The same press now adds, since the direction follows the current membership.
    press(*state);
    EXPECT_EQ(ledger.events.last(), q("add trakt#1 movie/tmdb:603"));
    EXPECT_TRUE(env->snackBars.isEmpty()) << env->snackBars.join(u'|').toStdString();
}

TEST_F(MediaDetailWatchlistTest, TheButtonStandsBeforeMoreAndGoesWithTheFirstCompaction)
{
    env->downloadState.engine = true;
    auto state = openFilm();
    const auto forWidth = [&](double width) { return ids(state->actionBar()->actionsForWidth(film, width)); };
    EXPECT_EQ(forWidth(1000), u"play,download,watched,watchlist,more");
    // At this width the watchlist button is the first to go, while download and watched stay in
    // the row.
    EXPECT_EQ(forWidth(300), u"play,download,watched,more");
    EXPECT_EQ(ids(state->actionBar()->mobileActionRow(film)), u"download,watched,rate,watchlist,more");
}

TEST_F(MediaDetailWatchlistTest, SeveralSourcesOpenTheChooserAtTheButton)
{
    placeOnPlexToo();
    // Plex holds the film and Trakt does not, so a single holder must be enough to light the
    // button.
    ledger.onWatchlist << q("movie/plex:5d77");
    auto state = openFilm();
    ASSERT_EQ(state->watchlist()->watchlistCandidates().size(), 2);
    EXPECT_EQ(watchlistAction(*state)->icon, kBookmarkAdded) << "on when any source holds it";

    // The rows run on one screen and build on each other: the Plex row removes the entry and the
    // Trakt row adds one. The first row sets an answer that must stay unused, because without a
    // position no chooser opens.
    const struct
    {
        const char *name;
        QVariant at;
        std::optional<QVariant> answer;
        int choosers;
        QString change; // the source's last event after the press
    } cases[] = {
            {"no button position: no chooser", QVariant(), QVariant(q("plex")), 0, QString()},
            {"dismissed", QVariant(QPointF(300, 40)), std::nullopt, 1, QString()},
            {"Plex chosen", QVariant(QPointF(300, 40)), QVariant(q("plex")), 1, q("remove plex#2 movie/plex:5d77")},
            {"Trakt chosen", QVariant(QPointF(300, 40)), QVariant(q("trakt")), 1, q("add trakt#1 movie/tmdb:603")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        env->choosers.clear();
        env->chooserAnswer = c.answer;
        // Additions and removals are counted together from here, so a change on the wrong source
        // or in the wrong direction would also be noticed.
        const int changesBefore = ledger.count(q("add ")) + ledger.count(q("remove "));
        press(*state, c.at);
        ASSERT_EQ(env->choosers.size(), c.choosers);
        const int changes = ledger.count(q("add ")) + ledger.count(q("remove ")) - changesBefore;
        EXPECT_EQ(changes, c.change.isEmpty() ? 0 : 1);
        if (!c.change.isEmpty()) {
            EXPECT_EQ(ledger.events.last(), c.change);
        }
    }

    // The last chooser: one row per source with what choosing it did then.
    const AppMenuRequest &shown = env->choosers.last();
    // This request was built before its own answer took effect. Trakt's row therefore still offers
    // to add, although the film is on its list by now.
    EXPECT_EQ(shown.position, QPointF(300, 40));
    ASSERT_EQ(shown.entries.size(), 2);
    const auto *traktRow = std::get_if<AppMenuItem>(&shown.entries[0]);
    const auto *plexRow = std::get_if<AppMenuItem>(&shown.entries[1]);
    ASSERT_TRUE(traktRow && plexRow);
    EXPECT_EQ(traktRow->label, q("Source trakt"));
    EXPECT_EQ(traktRow->subtitle, q("Add to Watchlist"));
    EXPECT_EQ(plexRow->subtitle, q("Add to Watchlist")) << "Plex's entry was removed by the press before";
}

TEST_F(MediaDetailWatchlistTest, UnknownAnswersOnlyAskTheSourcesToLoad)
{
    // Trakt can place the film but has not loaded its list, so membership is unknown: neither on
    // nor off.
    ledger.unloadedWatchlists << CatalogSourceId::trakt;
    auto state = openFilm();
    const std::optional<DetailAction> button = watchlistAction(*state);
    ASSERT_TRUE(button);
    EXPECT_FALSE(button->enabled);
    EXPECT_EQ(button->icon, kBookmarkAdd);
    // Opening the screen already asked for a load, so the log is cleared to leave just what the
    // press causes.
    ledger.watchlistLoads.clear();

    // The press is sent although the button is disabled. It must not guess a direction, so it
    // requests the list and changes nothing.
    press(*state);
    EXPECT_EQ(ledger.watchlistLoads, QStringList({q("trakt#1")}));
    EXPECT_EQ(ledger.count(q("add ")) + ledger.count(q("remove ")), 0);
}

TEST_F(MediaDetailWatchlistTest, OneChangeAtATimeAndAFailureSaysSoAndClearsTheFlag)
{
    auto state = openFilm();
    // The gate holds the change open, which makes the time between a press and its result
    // observable.
    ledger.mutationGate.emplace();
    press(*state);
    EXPECT_TRUE(state->watchlist()->isTogglingWatchlist());
    press(*state);
    EXPECT_EQ(ledger.count(q("add ")), 1) << "a second press while the first runs does nothing";
    // Set while the change is still held, so the failure is met once the gate opens. The gate is
    // then removed so that later presses do not wait on it.
    ledger.failMutations = true;
    ledger.mutationGate->setValue();
    ledger.mutationGate.reset();
    settle();

    EXPECT_FALSE(state->watchlist()->isTogglingWatchlist());
    EXPECT_EQ(env->snackBars, QStringList({q("Couldn't update watchlist")}));
    EXPECT_EQ(state->watchlist()->summary(), MediaDetailWatchlist::Summary::off)
            << "the membership stays as the source reports it";

    ledger.failMutations = false;
    // A list that keeps the entry under another status says why.
    ledger.refuseAddsAs = q("CURRENT");
    press(*state);
    settle();
    EXPECT_EQ(env->snackBars.size(), 2);
    EXPECT_EQ(env->snackBars.value(1), q("Not added: you're watching this on Source trakt"));
    EXPECT_FALSE(state->watchlist()->isTogglingWatchlist());

    ledger.refuseAddsAs.reset();
    press(*state);
    // The failed, the refused and the successful attempt make three; the press made during the
    // first one never reached the source.
    EXPECT_EQ(ledger.count(q("add ")), 3);
    EXPECT_TRUE(ledger.onWatchlist.contains(q("movie/tmdb:603")));
}

TEST_F(MediaDetailWatchlistTest, AGoneScreenNoLongerFollowsTheSources)
{
    auto state = openFilm();
    QSignalSpy changes(state->watchlist(), &MediaDetailWatchlist::changed);
    notifySources();
    EXPECT_EQ(changes.count(), 2) << "one notice from each source: Trakt and Plex discovery";
    // The state object still exists after this, so it is unmounting, not destruction, that has to
    // end the subscriptions. The count staying at 2 proves it.
    state->unmount();
    notifySources();
    EXPECT_EQ(changes.count(), 2);
}

} // namespace
} // namespace zorvan
