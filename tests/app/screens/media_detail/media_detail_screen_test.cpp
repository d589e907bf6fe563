/*
 * Drives the detail screen's state without any QML: a test fills a fake client and a recording
 * environment, opens the screen, and reads the results from its item, episode list, action bar and
 * download parts. The environment logs what the screen did to the outside, such as plays, closes,
 * snack bars and download calls, and the client logs its requests, so many checks compare those
 * logs. Data has to be in place before the screen opens, since mounting starts the loading. Later
 * changes reach the screen through notifiers, presses or the manual clock, and events must be
 * drained before the outcome is read. The last test covers the route function that picks which
 * item to open.
 */
#include "tests/app/screens/media_detail/media_detail_fixture.h"

#include "app/navigation/media_detail_navigation.h"
#include "app/utils/errors.h"
#include "app/utils/json.h"

#include <gtest/gtest.h>

namespace zorvan {
namespace {

using test::q;

class MediaDetailScreenTest : public ::testing::Test
{
protected:
    // Declared before the scope that refers to it, so it is built first and destroyed last.
    ManualClock clock;
    ScopedClock scopedClock{clock};
    // Shared with the states that open() creates. A test that needs a clean slate can replace it
    // between two screens, because open() reads the member anew at each call.
    std::shared_ptr<test::RecordingDetailEnvironment> env = std::make_shared<test::RecordingDetailEnvironment>();

    // Returns a mounted screen whose immediate loads have already run. Work that waits for the
    // manual clock is still pending, and the test has to call advance() to finish it.
    std::unique_ptr<MediaDetailScreenState> open(MediaDetailScreen screen)
    {
        auto state = std::make_unique<MediaDetailScreenState>(std::move(screen), env);
        state->mount();
        settle();
        return state;
    }
    void settle() { test::drainEvents(10); }
    // Moves the time first and drains afterwards, so whatever falls due at the new time has run
    // before the next expectation.
    void advance(qint64 ms)
    {
        clock.advance(ms);
        settle();
    }
};

// The title and library always replace what the caller passed; other changes, such as the raw JSON
// in the flattening cases, are kept.
MediaItem show(MediaBackend backend, const QString &server, MediaItem::Changes changes = {})
{
    changes.title = q("The Show");
    changes.libraryId = q("lib");
    return test::item(backend, q("show"), MediaKind::show, server, changes);
}

// The id is built from the season's number, so season 2 is "s2". Tests store its episodes under
// that same key, and a differing id would leave the season empty.
MediaItem serverSeason(MediaBackend backend, int number, const QString &server)
{
    return test::item(backend, q("s%1").arg(number), MediaKind::season, server,
                      {.title = q("Season %1").arg(number), .parentId = q("show"), .index = number});
}

// ---- loading ----

TEST_F(MediaDetailScreenTest, AnEarlyItemEndsTheLoadingAtOnceAndTheOnDeckEpisodeFollowsWithTheResult)
{
    auto client = env->addClient(q("j1"), MediaBackend::jellyfin);
    // The client hands out a first copy at once, while the complete result with the on-deck
    // episode takes another 500 ms of manual time.
    client->earlyItem = true;
    client->itemDelayMs = 500;
    client->items.insert(q("show"), show(MediaBackend::jellyfin, q("j1")));
    const MediaItem next = test::item(MediaBackend::jellyfin, q("e7"), MediaKind::episode, q("j1"),
                                      {.title = q("Seven"), .parentIndex = 2, .index = 7});
    client->onDeck.insert(q("show"), next);
    client->children.insert(
            q("show"),
            {serverSeason(MediaBackend::jellyfin, 1, q("j1")), serverSeason(MediaBackend::jellyfin, 2, q("j1"))});

    auto state = open({.metadata = show(MediaBackend::jellyfin, q("j1"))});
    EXPECT_FALSE(state->item()->isLoadingMetadata()) << "the early copy ends the loading view";
    EXPECT_FALSE(state->item()->onDeckEpisode());
    // The two steps add up to exactly 500 ms: at 499 the episode must still be missing, and one
    // millisecond later it must be there.
    advance(499);
    EXPECT_FALSE(state->item()->onDeckEpisode());
    advance(1);
    ASSERT_TRUE(state->item()->onDeckEpisode());
    EXPECT_EQ(state->item()->onDeckEpisode()->id(), u"e7");
    EXPECT_EQ(state->actionBar()->playButtonLabel(state->metadata()), u"S2:E7");
    EXPECT_EQ(state->episodeList()->seasons().size(), 2);
    // The on-deck episode names season number 2, which is position 1 in the list of tabs. A mix-up
    // of number and position would show here.
    EXPECT_EQ(state->episodeList()->selectedSeasonIndex(), 1) << "the on-deck episode's season";
}

TEST_F(MediaDetailScreenTest, AFailedFetchStillLoadsTheSeasonsAndAShowWithoutClientFetchesNothing)
{
    auto client = env->addClient(q("p1"), MediaBackend::plex);
    // Failures are keyed by the client method that throws. The season list comes from a different
    // call and so still succeeds.
    client->failures.insert(q("fetchItemWithOnDeck"), std::make_exception_ptr(StateError(q("down"))));
    client->children.insert(
            q("show"), {serverSeason(MediaBackend::plex, 1, q("p1")), serverSeason(MediaBackend::plex, 2, q("p1"))});
    auto failed = open({.metadata = show(MediaBackend::plex, q("p1"))});
    EXPECT_FALSE(failed->item()->isLoadingMetadata());
    EXPECT_EQ(failed->episodeList()->seasons().size(), 2);
    EXPECT_EQ(failed->item()->title(), u"The Show");
    // The extras and related hubs count as loaded although the item's fetch failed; otherwise
    // their sections would wait for a result that never comes.
    EXPECT_TRUE(failed->item()->extrasLoaded() && failed->item()->relatedHubsLoaded());

    // No client is registered for this server id, so the screen has nothing but the item it was
    // opened with. It must still settle on an empty section instead of loading forever.
    auto orphan = open({.metadata = show(MediaBackend::plex, q("gone"))});
    EXPECT_FALSE(orphan->item()->isLoadingMetadata());
    EXPECT_EQ(orphan->item()->title(), u"The Show");
    EXPECT_EQ(orphan->episodeList()->section()->episodeSectionView(), EpisodeSectionView::empty);
    EXPECT_EQ(orphan->episodeList()->section()->episodeSectionText(), u"No seasons found");
    EXPECT_TRUE(orphan->episodeList()->seasonsSettled() && orphan->item()->extrasLoaded()
                && orphan->item()->relatedHubsLoaded());
    // The one recorded call belongs to the first screen, whose fetch failed.
    EXPECT_EQ(client->calls.count(q("fetchItemWithOnDeck")), 1) << "nothing asked for the show without a client";
}

TEST_F(MediaDetailScreenTest, WatchStateEventsMarkChangesAndAWatchedOneRefetchesTheItem)
{
    auto client = env->addClient(q("j1"), MediaBackend::jellyfin);
    client->items.insert(q("m1"), test::item(MediaBackend::jellyfin, q("m1"), MediaKind::movie, q("j1")));
    auto state = open({.metadata = test::item(MediaBackend::jellyfin, q("m1"), MediaKind::movie, q("j1"))});
    // Opening the screen fetches the item too, so later counts are compared with this baseline and
    // not with zero.
    const int fetches = int(client->calls.count(q("fetchItemWithOnDeck")));

    // The global key is the server id and the item id joined by a colon, and all three fields must
    // agree with the opened film for the event to describe it.
    WatchStateEvent progress;
    progress.itemId = q("m1");
    progress.globalKey = q("j1:m1");
    progress.serverId = q("j1");
    progress.changeType = WatchStateChangeType::progressUpdate;
    progress.isNowWatched = false;
    env->watchNotifier.notify(progress);
    settle();
    EXPECT_TRUE(state->hasChanges());
    EXPECT_EQ(client->calls.count(q("fetchItemWithOnDeck")), fetches) << "progress alone fetches nothing";

    // Differs from the progress event in its type and watched flag alone, so the extra fetch can
    // be put down to those.
    WatchStateEvent watched = progress;
    watched.changeType = WatchStateChangeType::watched;
    watched.isNowWatched = true;
    env->watchNotifier.notify(watched);
    settle();
    EXPECT_EQ(client->calls.count(q("fetchItemWithOnDeck")), fetches + 1);

    // Leaving after a change closes the screen with the result true, which tells the caller that
    // something changed.
    state->goBack();
    ASSERT_EQ(env->closes.size(), 1);
    EXPECT_EQ(env->closes.first(), std::optional<bool>(true));
}

// ---- seasons and paging ----

TEST_F(MediaDetailScreenTest, ASeasonOf450PagesBy200AndReselectingItSendsNothing)
{
    auto client = env->addClient(q("j1"), MediaBackend::jellyfin);
    client->items.insert(q("show"), show(MediaBackend::jellyfin, q("j1")));
    client->children.insert(
            q("show"),
            {serverSeason(MediaBackend::jellyfin, 1, q("j1")), serverSeason(MediaBackend::jellyfin, 2, q("j1"))});
    // With pages of 200 the season arrives as 200, 200 and 50 episodes, at offsets 0, 200 and 400.
    client->children.insert(q("s1"), test::episodesOf(MediaBackend::jellyfin, q("s1"), 1, 450, q("j1")));
    client->children.insert(q("s2"), test::episodesOf(MediaBackend::jellyfin, q("s2"), 2, 3, q("j1")));
    auto state = open({.metadata = show(MediaBackend::jellyfin, q("j1"))});
    ASSERT_EQ(state->episodeList()->episodes().size(), 200);
    // Opening the screen loaded the first page, and these calls fetch the second and third. The
    // last call finds the list complete and sends nothing, which is why three requests are logged
    // and not four.
    test::runTask(state->episodeList()->paging()->loadMoreEpisodeList());
    test::runTask(state->episodeList()->paging()->loadMoreEpisodeList());
    test::runTask(state->episodeList()->paging()->loadMoreEpisodeList());
    EXPECT_EQ(state->episodeList()->episodes().size(), 450);
    EXPECT_FALSE(state->episodeList()->episodeListHasMore());
    EXPECT_EQ(client->requests, QStringList({q("season s1 0 200"), q("season s1 200 200"), q("season s1 400 200")}));

    // Going to the second season costs one request. Coming back to the first shows its cached 450
    // episodes, and selecting it again while it is current is free, so the total is 3 + 1 = 4.
    state->episodeList()->section()->selectSeason(1);
    settle();
    state->episodeList()->section()->selectSeason(0);
    settle();
    EXPECT_EQ(state->episodeList()->episodes().size(), 450) << "the cached pages show at once";
    state->episodeList()->section()->selectSeason(0);
    settle();
    EXPECT_EQ(client->requests.size(), 4) << "only season 2's first page was asked for";
}

TEST_F(MediaDetailScreenTest, SeasonTabsReadTheSeasonsOwnTitlesNotTheShows)
{
    auto client = env->addClient(q("j1"), MediaBackend::jellyfin);
    client->items.insert(q("show"), show(MediaBackend::jellyfin, q("j1")));
    // The show's title appears in both the parent and grandparent fields here. A tab that
    // preferred either of them to the season's own title would read "The Show" twice.
    QList<MediaItem> seasons;
    for (int number : {1, 2}) {
        // As a server lists them: each season names its show.
        seasons << test::item(MediaBackend::jellyfin, q("s%1").arg(number), MediaKind::season, q("j1"),
                              {.title = q("Season %1").arg(number),
                               .parentId = q("show"),
                               .parentTitle = q("The Show"),
                               .index = number,
                               .grandparentTitle = q("The Show")});
    }
    client->children.insert(q("show"), seasons);
    client->children.insert(q("s1"), test::episodesOf(MediaBackend::jellyfin, q("s1"), 1, 2, q("j1")));
    auto state = open({.metadata = show(MediaBackend::jellyfin, q("j1"))});
    EXPECT_EQ(state->episodeList()->section()->seasonTitles(), QStringList({q("Season 1"), q("Season 2")}));
}

TEST_F(MediaDetailScreenTest, AnEmptyPageEndsThePagingWhateverTheTotalSays)
{
    auto client = env->addClient(q("j1"), MediaBackend::jellyfin);
    client->items.insert(q("show"), show(MediaBackend::jellyfin, q("j1")));
    client->children.insert(
            q("show"),
            {serverSeason(MediaBackend::jellyfin, 1, q("j1")), serverSeason(MediaBackend::jellyfin, 2, q("j1"))});
    client->children.insert(q("s1"), test::episodesOf(MediaBackend::jellyfin, q("s1"), 1, 400, q("j1")));
    // The server claims 999 episodes but has 400, so a pager that trusted the total would keep
    // asking for pages beyond the end.
    client->claimedTotals.insert(q("s1"), 999);
    auto state = open({.metadata = show(MediaBackend::jellyfin, q("j1"))});
    // The first of these calls brings the list to 400. The second asks at offset 400 and gets an
    // empty page, which must end the paging even though 999 has not been reached.
    test::runTask(state->episodeList()->paging()->loadMoreEpisodeList());
    test::runTask(state->episodeList()->paging()->loadMoreEpisodeList());
    EXPECT_EQ(state->episodeList()->episodes().size(), 400);
    EXPECT_FALSE(state->episodeList()->episodeListHasMore());
    // The empty page also corrects the total to the number of episodes really loaded.
    EXPECT_EQ(state->episodeList()->selectedSeasonEpisodeState().totalCount, 400);
    // One more call after the end sends nothing: the three requests are the opening page, the
    // second page and the empty one.
    test::runTask(state->episodeList()->paging()->loadMoreEpisodeList());
    EXPECT_EQ(client->requests.size(), 3);
}

TEST_F(MediaDetailScreenTest, OnTvTheNeighboursOfTheSelectedSeasonArePrefetched)
{
    env->tv = true;
    auto client = env->addClient(q("j1"), MediaBackend::jellyfin);
    client->items.insert(q("show"), show(MediaBackend::jellyfin, q("j1")));
    QList<MediaItem> seasons;
    for (int i = 1; i <= 5; ++i) {
        seasons << serverSeason(MediaBackend::jellyfin, i, q("j1"));
        client->children.insert(q("s%1").arg(i),
                                test::episodesOf(MediaBackend::jellyfin, q("s%1").arg(i), i, 4, q("j1")));
    }
    client->children.insert(q("show"), seasons);
    // The initial season is given by its number, not its position: season 3 sits at position 2 in
    // the list.
    auto state = open({.metadata = show(MediaBackend::jellyfin, q("j1")), .initialSeasonIndex = 3});
    EXPECT_EQ(state->episodeList()->selectedSeasonIndex(), 2);
    // The order matters: the selected season is requested first, then the one before it and the
    // one after it. Seasons 1 and 5 are not neighbours and stay unrequested.
    EXPECT_EQ(client->requests, QStringList({q("season s3 0 200"), q("season s2 0 200"), q("season s4 0 200")}));
    // The prefetched seasons are already filled without having been selected, so moving to a
    // neighbouring tab has episodes to show.
    EXPECT_FALSE(state->episodeList()->seasonEpisodePager().stateFor(q("s2")).isInitialLoading);
    EXPECT_EQ(state->episodeList()->seasonEpisodePager().stateFor(q("s4")).items.size(), 4);
}

// One row of the flattening table. The raw JSON is the show's own data and may carry its own
// setting, while a null section value means that no section preference is stored at all.
struct FlattenCase
{
    const char *name;
    MediaBackend backend;
    int seasons;
    const char *showRaw;
    const char *sectionFlatten;
    bool flat;
};

TEST_F(MediaDetailScreenTest, TheFlattenedListIsChosenByBackendSectionAndShow)
{
    // Without a preference, a Jellyfin show is flattened when it has a single season. Section
    // value "2" gives Plex the same behaviour: flat with one season, tabs with two. In the last
    // row the section would flatten with "1", but the show's own 0 wins.
    const FlattenCase cases[] = {
            {"jellyfin, one season", MediaBackend::jellyfin, 1, "{}", nullptr, true},
            {"jellyfin, two seasons", MediaBackend::jellyfin, 2, "{}", nullptr, false},
            {"plex, section 2, one season", MediaBackend::plex, 1, "{}", "2", true},
            {"plex, section 2, two seasons", MediaBackend::plex, 2, "{}", "2", false},
            {"plex, show 0 beats section 1", MediaBackend::plex, 1, R"({"flattenSeasons":0})", "1", false},
    };
    for (const FlattenCase &c : cases) {
        // A new environment for each row, because section preferences and clients left from the
        // previous row would otherwise influence the next one.
        env = std::make_shared<test::RecordingDetailEnvironment>();
        auto client = env->addClient(q("x1"), c.backend);
        if (c.sectionFlatten)
            env->sectionPreferences.insert(q("flattenSeasons"), q(c.sectionFlatten));
        // The same item is both opened and returned by the client, so the show's own setting is
        // still there after the fetch replaces the metadata.
        MediaItem opened = show(c.backend, q("x1"), {.raw = SharedJson(parseJson(QByteArray(c.showRaw)))});
        client->items.insert(q("show"), opened);
        QList<MediaItem> seasons;
        for (int i = 1; i <= c.seasons; ++i) {
            seasons << serverSeason(c.backend, i, q("x1"));
            client->children.insert(q("s%1").arg(i), test::episodesOf(c.backend, q("s%1").arg(i), i, 2, q("x1")));
        }
        client->children.insert(q("show"), seasons);
        auto state = open({.metadata = opened});
        EXPECT_EQ(state->episodeList()->showEpisodesDirectly(), c.flat) << c.name;
        EXPECT_EQ(state->episodeList()->section()->showSeasonTabs(), !c.flat) << c.name;
        // Two episodes in both layouts: a flat row has one season of two, and a row with two
        // seasons lists the selected season and not all four episodes.
        EXPECT_EQ(state->episodeList()->episodes().size(), 2) << c.name;
    }
}

TEST_F(MediaDetailScreenTest, ASeasonPageWithoutAClientFailsWithARetryInsteadOfAnEmptySeason)
{
    auto client = env->addClient(q("j1"), MediaBackend::jellyfin);
    client->items.insert(q("show"), show(MediaBackend::jellyfin, q("j1")));
    client->children.insert(
            q("show"),
            {serverSeason(MediaBackend::jellyfin, 1, q("j1")), serverSeason(MediaBackend::jellyfin, 2, q("j1"))});
    auto state = open({.metadata = show(MediaBackend::jellyfin, q("j1"))});
    // The client disappears after the season list has loaded. The tabs are therefore known, and
    // the page request for the second season is what fails.
    env->servers.clients.clear();
    state->episodeList()->section()->selectSeason(1);
    settle();
    EXPECT_EQ(state->episodeList()->section()->episodeSectionView(), EpisodeSectionView::error);
    EXPECT_EQ(state->episodeList()->section()->episodeSectionText(), u"Couldn't load episodes");

    // The same client returns, now with episodes for the season. The retry has to look the client
    // up again and repeat the request, since no other season is selected in between.
    env->servers.clients.insert(q("j1"), client);
    client->children.insert(q("s2"), test::episodesOf(MediaBackend::jellyfin, q("s2"), 2, 3, q("j1")));
    state->episodeList()->section()->retryEpisodeSection();
    settle();
    EXPECT_EQ(state->episodeList()->episodes().size(), 3);
}

TEST_F(MediaDetailScreenTest, DeletingTheLastEpisodeOfAFlattenedSeasonClosesTheScreen)
{
    auto client = env->addClient(q("j1"), MediaBackend::jellyfin);
    // The screen is opened on the season itself, not on its show, so its episodes are the whole
    // content.
    const MediaItem opened = test::item(MediaBackend::jellyfin, q("s1"), MediaKind::season, q("j1"),
                                        {.title = q("Season 1"), .parentId = q("show"), .index = 1});
    client->items.insert(q("s1"), opened);
    client->children.insert(q("s1"), test::episodesOf(MediaBackend::jellyfin, q("s1"), 1, 1, q("j1")));
    auto state = open({.metadata = opened});
    ASSERT_EQ(state->episodeList()->episodes().size(), 1);
    EXPECT_EQ(state->episodeList()->section()->episodeListFocusLabel(0), u"first_episode")
            << "one card: no last-episode node";
    // The event names the episode and its ancestors, from the season up to the show. The id
    // "s1-e1" is the first episode that the fixture made for season "s1".
    DeletionEvent deleted;
    deleted.itemId = q("s1-e1");
    deleted.globalKey = q("j1:s1-e1");
    deleted.serverId = q("j1");
    deleted.parents = {q("s1"), q("show")};
    env->deletions.notify(deleted);
    settle();
    EXPECT_TRUE(state->episodeList()->episodes().isEmpty());
    // With its last episode gone the season has nothing left to show, so the screen closes itself.
    // The result is empty, unlike the true that goBack() gives after a watch change.
    ASSERT_EQ(env->closes.size(), 1);
    EXPECT_EQ(env->closes.first(), std::nullopt) << "closed without a result";
}

// ---- action bar ----

TEST_F(MediaDetailScreenTest, TheDesktopRowDropsTrailerThenDownloadThenWatched)
{
    auto client = env->addClient(q("p1"), MediaBackend::plex);
    // Two versions of the film are what bring the version button into the row.
    const MediaItem movie = test::item(
            MediaBackend::plex, q("m1"), MediaKind::movie, q("p1"),
            {.title = q("Movie"),
             .mediaVersions = QList<MediaVersion>{MediaVersion{.id = q("v1")}, MediaVersion{.id = q("v2")}}});
    client->items.insert(q("m1"), movie);
    const MediaItem trailer =
            test::item(MediaBackend::plex, q("t1"), MediaKind::clip, q("p1"),
                       {.title = q("Trailer"), .raw = SharedJson(parseJson(QByteArray(R"({"Type":"Trailer"})")))});
    client->extras = {trailer};
    auto state = open({.metadata = movie});

    // Strips the seven characters of the "detail_" prefix from the action ids, so "detail_trailer"
    // reads "trailer" and the expected rows stay short.
    const auto ids = [&](double width) {
        QStringList out;
        for (const DetailAction &action : state->actionBar()->actionsForWidth(state->metadata(), width))
            out << action.id.mid(7);
        return out.join(u',');
    };
    // Each narrower width loses one more button in a fixed order: trailer at 300, download at 250
    // and watched at 200. Play, the version choice and the overflow menu remain throughout.
    EXPECT_EQ(ids(1000), u"play,play_version,trailer,download,watched,more");
    EXPECT_EQ(ids(300), u"play,play_version,download,watched,more");
    EXPECT_EQ(ids(250), u"play,play_version,watched,more");
    EXPECT_EQ(ids(200), u"play,play_version,more");
    // An unbounded width must behave like a wide one and drop nothing.
    EXPECT_EQ(ids(std::numeric_limits<double>::infinity()), ids(1000));
    EXPECT_EQ(state->actionBar()->playButtonWidthEstimate(state->metadata()), 64)
            << "a movie's play button has no text";

    // Actions are pressed by their full id, with the prefix that the helper above removes.
    state->actionBar()->pressAction(q("detail_trailer"));
    EXPECT_EQ(env->played, QStringList({q("trailer p1:t1")}));
}

TEST_F(MediaDetailScreenTest, AShowWithoutOnDeckEpisodeReadsS1E1AndPlaysTheFirstEpisode)
{
    auto client = env->addClient(q("j1"), MediaBackend::jellyfin);
    client->items.insert(q("show"), show(MediaBackend::jellyfin, q("j1")));
    client->children.insert(
            q("show"),
            {serverSeason(MediaBackend::jellyfin, 1, q("j1")), serverSeason(MediaBackend::jellyfin, 2, q("j1"))});
    client->children.insert(q("s1"), test::episodesOf(MediaBackend::jellyfin, q("s1"), 1, 2, q("j1")));
    auto state = open({.metadata = show(MediaBackend::jellyfin, q("j1"))});
    // The client was given no on-deck episode, so this one comes from the loaded first season. It
    // depends on the episodes having arrived, not on the item's fetch alone.
    ASSERT_TRUE(state->item()->onDeckEpisode()) << "the first unwatched loaded episode stands in";
    EXPECT_EQ(state->item()->onDeckEpisode()->id(), u"s1-e1");

    // This server has no client, so no episode can load and none can stand in. The label then
    // falls back to the first episode of the first season.
    auto bare = open({.metadata = show(MediaBackend::jellyfin, q("nowhere"))});
    EXPECT_EQ(bare->actionBar()->playButtonLabel(bare->metadata()), u"S1:E1");
    EXPECT_EQ(bare->actionBar()->playButtonText(), u"Play S1:E1");
}

TEST_F(MediaDetailScreenTest, OnMobileTheBarHasTwoRowsWithRestartAndRate)
{
    env->mobile = true;
    auto client = env->addClient(q("j1"), MediaBackend::jellyfin);
    // Stopped at 25 of 100 seconds, which gives the progress fraction 25,000 / 100,000 = 0.25 and
    // makes the play button offer to resume.
    const MediaItem movie = test::item(MediaBackend::jellyfin, q("m1"), MediaKind::movie, q("j1"),
                                       {.durationMs = qint64(100'000), .viewOffsetMs = qint64(25'000)});
    client->items.insert(q("m1"), movie);
    auto state = open({.metadata = movie});
    const auto ids = [](const QList<DetailAction> &actions) {
        QStringList out;
        for (const DetailAction &action : actions)
            out << action.id.mid(7);
        return out.join(u',');
    };
    EXPECT_EQ(ids(state->actionBar()->mobilePlayRow(state->metadata())), u"play,restart");
    EXPECT_EQ(ids(state->actionBar()->mobileActionRow(state->metadata())), u"download,watched,rate,more");
    EXPECT_EQ(state->actionBar()->playProgressFraction(state->metadata()), 0.25);
    EXPECT_TRUE(state->actionBar()->playButtonText().startsWith(q("Resume \u2022 ")))
            << state->actionBar()->playButtonText().toStdString();
    EXPECT_TRUE(state->actionBar()->playButtonText().endsWith(q(" left")));

    // The film has a stored position of 25,000 ms, so an offset of 0 shows that restart ignores it
    // instead of resuming.
    state->actionBar()->pressAction(q("detail_restart"));
    settle();
    EXPECT_EQ(env->played, QStringList({q("j1:m1")}));
    EXPECT_EQ(env->lastPlayedOffset, 0) << "restart plays from the beginning";
}

// ---- downloads ----

TEST_F(MediaDetailScreenTest, APartialShowWithoutRuleOffersToCompleteItAndQueuesTheMissingEpisodesOnce)
{
    auto client = env->addClient(q("j1"), MediaBackend::jellyfin);
    client->items.insert(q("show"), show(MediaBackend::jellyfin, q("j1")));
    // Download entries are keyed by server and item, "j1:show". The current-file text is shown to
    // the user: it becomes the "3/10 episodes" part of the tooltip.
    env->downloadState.progress.insert(
            q("j1:show"),
            DownloadProgress{.status = DownloadStatus::partial, .progress = 30, .currentFile = q("3/10 episodes")});
    // Ten episodes less the three downloaded leave seven to queue.
    env->downloadState.missingEpisodes = 7;
    auto state = open({.metadata = show(MediaBackend::jellyfin, q("j1"))});
    const DownloadButtonLook look = state->downloadAction()->downloadButtonLook(state->metadata());
    EXPECT_EQ(look.icon, 0xF001);
    EXPECT_EQ(look.colour, u"orange");
    EXPECT_EQ(look.tooltip, u"Downloaded 3/10 episodes - Click to complete");

    state->actionBar()->pressAction(q("detail_download"));
    settle();
    // One call for the whole show; the bar neither deletes what is there nor queues the complete
    // show again.
    EXPECT_EQ(env->downloadState.calls, QStringList({q("queueMissingEpisodes j1:show")}));
    EXPECT_EQ(env->snackBars.size(), 1);
}

// What the film's download button draws tells each download state apart, in
// the badges' status colours: not downloaded, queued, paused and downloaded
// never look alike.
TEST_F(MediaDetailScreenTest, TheDownloadButtonDrawsEachStateInItsColour)
{
    auto client = env->addClient(q("j1"), MediaBackend::jellyfin);
    const MediaItem movie = test::item(MediaBackend::jellyfin, q("m1"), MediaKind::movie, q("j1"));
    client->items.insert(q("m1"), movie);
    auto state = open({.metadata = movie});
    // An empty status means that no download entry exists. Not downloaded and completed share the
    // icon 0xF090, so the tint alone tells those two apart, and an invalid tint means that no
    // status colour is set.
    const struct
    {
        std::optional<DownloadStatus> status;
        int icon;
        QVariant tint;
    } cases[] = {
            {std::nullopt, 0xF090, QVariant()},
            {DownloadStatus::queued, 0xEFD6, QVariant()},
            {DownloadStatus::paused, 0xE1A2, QColor(0xFF, 0xC1, 0x07)},
            {DownloadStatus::failed, 0xF8B6, QColor(0xF4, 0x43, 0x36)},
            {DownloadStatus::completed, 0xF090, QColor(0xFF, 0x98, 0x00)},
    };
    for (const auto &c : cases) {
        // The previous row's entry is removed first, so that a row without a status really has
        // none. The screen stays open throughout, which means the button row has to read the
        // current download state at each call.
        env->downloadState.progress.remove(q("j1:m1"));
        if (c.status)
            env->downloadState.progress.insert(q("j1:m1"), DownloadProgress{.status = *c.status});
        const QVariantMap row = state->downloadAction()->downloadButtonRow();
        const std::string name = c.status ? std::to_string(int(*c.status)) : "none";
        EXPECT_EQ(row.value(q("kind")).toInt(), int(MediaDetailDownloadAction::ButtonKind::icon)) << name;
        EXPECT_EQ(row.value(q("icon")).toInt(), c.icon) << name;
        EXPECT_EQ(row.value(q("tint")), c.tint) << name;
    }
    // A running download changes the kind of button, from an icon to a progress display. The
    // stored percentage 40 becomes the fraction 0.4, and the badge gets the status by its index.
    env->downloadState.progress.insert(q("j1:m1"),
                                       DownloadProgress{.status = DownloadStatus::downloading, .progress = 40});
    const QVariantMap row = state->downloadAction()->downloadButtonRow();
    EXPECT_EQ(row.value(q("kind")).toInt(), int(MediaDetailDownloadAction::ButtonKind::progress));
    EXPECT_DOUBLE_EQ(row.value(q("fraction")).toDouble(), 0.4);
    EXPECT_EQ(row.value(q("badgeStatus")).toInt(), int(toIndex(DownloadStatus::downloading)));
}

// Without a download engine the bar offers no download, on the desktop and
// the handheld rows alike.
TEST_F(MediaDetailScreenTest, NoDownloadButtonWithoutADownloadEngine)
{
    auto client = env->addClient(q("j1"), MediaBackend::jellyfin);
    const MediaItem movie = test::item(MediaBackend::jellyfin, q("m1"), MediaKind::movie, q("j1"));
    client->items.insert(q("m1"), movie);
    // Set before the screen opens, so the bar is built without an engine from the start.
    env->downloadState.engine = false;
    auto state = open({.metadata = movie});
    QStringList ids;
    for (const DetailAction &action :
         state->actionBar()->fullActions(movie) + state->actionBar()->mobileActionRow(movie))
        ids << action.id;
    // The two rows are checked as one list. The watched button must be present, which proves that
    // the list was filled and the missing download is not just an empty result.
    EXPECT_FALSE(ids.contains(q("detail_download"))) << ids.join(u',').toStdString();
    EXPECT_TRUE(ids.contains(q("detail_watched")));
}

TEST_F(MediaDetailScreenTest, TheCancelledDownloadDialogDeletesOnlyOnItsDeleteButton)
{
    auto client = env->addClient(q("j1"), MediaBackend::jellyfin);
    const MediaItem movie = test::item(MediaBackend::jellyfin, q("m1"), MediaKind::movie, q("j1"));
    client->items.insert(q("m1"), movie);
    env->downloadState.progress.insert(q("j1:m1"), DownloadProgress{.status = DownloadStatus::cancelled});
    auto state = open({.metadata = movie});
    EXPECT_EQ(state->downloadAction()->downloadButtonLook(movie).icon, 0xE888);

    // Escape must not count as an answer. The dialog count shows that the dialog did open, so the
    // empty call list is due to the dismissal and not to a press that did nothing.
    env->choice = DialogChoice::dismissed; // Escape
    test::runTask(state->downloadAction()->handleDownloadButtonPressed(movie));
    EXPECT_EQ(env->choiceDialogs, 1);
    EXPECT_TRUE(env->downloadState.calls.isEmpty()) << "a dismissal changes nothing";

    // The choice named cancel is the one that deletes here, so it must never be treated as the
    // harmless way out of this dialog.
    env->choice = DialogChoice::cancel; // the Delete button
    test::runTask(state->downloadAction()->handleDownloadButtonPressed(movie));
    EXPECT_EQ(env->downloadState.calls, QStringList({q("deleteDownload j1:m1")}));
}

TEST_F(MediaDetailScreenTest, ARetryRefusedOnCellularKeepsTheOldDownload)
{
    auto client = env->addClient(q("j1"), MediaBackend::jellyfin);
    const MediaItem movie = test::item(MediaBackend::jellyfin, q("m1"), MediaKind::movie, q("j1"));
    client->items.insert(q("m1"), movie);
    env->downloadState.progress.insert(q("j1:m1"), DownloadProgress{.status = DownloadStatus::failed});
    // A retry deletes the failed entry and queues a new one. The cellular check has to come before
    // the deletion, or a refusal would leave the user with neither.
    env->downloadState.cellularBlocked = true;
    auto state = open({.metadata = movie});
    test::runTask(state->downloadAction()->handleDownloadButtonPressed(movie));
    EXPECT_TRUE(env->downloadState.calls.isEmpty());
    EXPECT_EQ(env->snackBars, QStringList({q("Downloads are blocked on cellular. Use Wi-Fi or change the setting.")}));

    env->downloadState.cellularBlocked = false;
    env->snackBars.clear();
    test::runTask(state->downloadAction()->handleDownloadButtonPressed(movie));
    // Deletion comes first, then the queueing; in the opposite order the new entry would be
    // deleted, as both use the same key.
    EXPECT_EQ(env->downloadState.calls, QStringList({q("deleteDownload j1:m1"), q("queueDownload j1:m1")}));
    EXPECT_EQ(env->snackBars, QStringList({q("Download queued")}));
}

// ---- the route ----

TEST(MediaDetailNavigation, AnEpisodeOpensItsShowOnItsSeasonOrItsSeason)
{
    // The grandparent id is what makes the show reachable. The episode then opens its show, and
    // its season and its own id travel along as the initial selection.
    const MediaItem full = test::item(MediaBackend::plex, q("e1"), MediaKind::episode, q("p1"),
                                      {.parentId = q("s2"), .parentIndex = 2, .grandparentId = q("show")});
    MediaDetailRouteArgs args = mediaDetailNavigationTargetFor(full, false);
    EXPECT_EQ(args.metadata.id(), u"show");
    EXPECT_TRUE(args.metadata.isShow());
    // This is the season's number, taken from the episode's parent index, and not a position in
    // the tab list.
    EXPECT_EQ(args.initialSeasonIndex, 2);
    EXPECT_EQ(args.initialSeasonId, q("s2"));
    EXPECT_EQ(args.initialEpisodeId, q("e1"));
    EXPECT_EQ(args.metadata.serverId(), q("p1"));

    // Without a grandparent id no show can be opened, so the season becomes the target and the
    // episode is still passed on for selection.
    const MediaItem seasonOnly =
            test::item(MediaBackend::plex, q("e1"), MediaKind::episode, q("p1"), {.parentId = q("s2")});
    args = mediaDetailNavigationTargetFor(seasonOnly, true);
    EXPECT_TRUE(args.metadata.isSeason());
    EXPECT_EQ(args.metadata.id(), u"s2");
    EXPECT_EQ(args.initialEpisodeId, q("e1"));
    EXPECT_TRUE(args.isOffline);

    const MediaItem movie = test::item(MediaBackend::plex, q("m1"), MediaKind::movie, q("p1"));
    args = mediaDetailNavigationTargetFor(movie, false);
    EXPECT_EQ(args.metadata.id(), u"m1");
    // The arguments are assigned as a whole, so the episode id from the season case does not
    // linger; a film has none.
    EXPECT_FALSE(args.initialEpisodeId);
}

} // namespace
} // namespace zorvan
