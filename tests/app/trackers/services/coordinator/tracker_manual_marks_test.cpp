/*
 * Marks items watched or unwatched by hand through the coordinator and checks which tracker
 * receives which write. A show is expanded into the episodes the fake media server lists; history
 * trackers get one write for each episode, anime trackers one for each series entry. The entries
 * come from small mapping files placed in the support directory, which must exist before the mark
 * that reads them. Further tests cover marks that must do nothing, failures, and a profile switch
 * in the middle of a show.
 */
#include "app/trackers/core/tracker_errors.h"
#include "app/trackers/services/tracker_watched_writes.h"
#include "tests/app/trackers/services/coordinator/coordinator_fixture.h"
#include "tests/support/memory_log.h"

#include <QSet>

namespace zorvan::test {
namespace {

// Two anime entries of the show with TVDB id 81189: season 1 is AniDB 100
// (MyAnimeList 5114, AniList 21), season 2 AniDB 200 (MyAnimeList 6000,
// AniList 42).
constexpr const char *kManualMarkPallixRows = R"([
  {"anidb_id": 100, "mal_id": 5114, "anilist_id": 21, "tvdb_id": 81189, "season": {"tvdb": 1}, "type": "TV"},
  {"anidb_id": 200, "mal_id": 6000, "anilist_id": 42, "tvdb_id": 81189, "season": {"tvdb": 2}, "type": "TV"}
])";
// Both seasons numbered on AniDB as on TVDB.
constexpr const char *kManualMarkAnimeLists = R"(<?xml version="1.0" encoding="UTF-8"?>
<anime-list>
  <anime anidbid="100" tvdbid="81189" defaulttvdbseason="1" episodeoffset="0"/>
  <anime anidbid="200" tvdbid="81189" defaulttvdbseason="2" episodeoffset="0"/>
</anime-list>
)";

// Sets up the two anime entries of one show and the helpers that build and mark it. The tests
// differ mainly in whether the episode mapping file is present.
class TrackerManualMarksTest : public CoordinatorFixture
{
protected:
    TrackerManualMarksTest()
    {
        // Makes both anime trackers depend on the mapping files, so that an episode is tied to an
        // entry through them.
        fakes.mal.setNeedsPallixMapping(true);
        fakes.anilist.setNeedsPallixMapping(true);
        client->externalIds.insert(QStringLiteral("show-1"), externalIds("tt0388629", 81189));
        client->externalIds.insert(QStringLiteral("m-1"), externalIds("tt0133093"));
        // Only the entry rows are written for every test. The episode numbering file is left to
        // the tests that want it, because one test relies on its absence.
        writeMapping(QStringLiteral("anime-list-mini.json"), kManualMarkPallixRows);
        // The copies count as checked just now: nothing asks the CDN for a newer one.
        const std::shared_ptr<PreferenceStore> store = runTask(preferences.sharedCache());
        // Stored in the fixture's own clock time, the same clock the age of the copies has to be
        // measured against.
        runTask(store->setInt(QStringLiteral("pallix_anime_list_last_check"), clock.nowMs()));
        runTask(store->setInt(QStringLiteral("anime_lists_last_check"), clock.nowMs()));
    }

    void writeMapping(const QString &name, const char *text)
    {
        // Opening a file for writing does not create its directory, so the path is made first.
        QDir().mkpath(root.paths().supportDir());
        QFile file(QDir(root.paths().supportDir()).filePath(name));
        // A fatal assertion needs a function returning void and leaves only this helper; the
        // constructor or test that called it goes on.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }

    // The show "show-1" with `perSeason` episodes in each of `seasons`.
    MediaItem show(std::initializer_list<int> seasons, int perSeason)
    {
        // Keys follow season and number, so show({1, 2}, 12) lists s1e1 to s1e12 and then s2e1 to
        // s2e12.
        QList<MediaItem> episodes;
        for (int season : seasons) {
            for (int n = 1; n <= perSeason; ++n)
                episodes << episode(QStringLiteral("s%1e%2").arg(season).arg(n), season, n);
        }
        // The list goes to the client while the returned item holds only the show. A test that
        // wants a different list must change it after this call.
        client->descendants.insert(QStringLiteral("show-1"), episodes);
        MediaItem::Changes fields;
        fields.serverId = QStringLiteral("srv");
        fields.libraryId = QStringLiteral("tv");
        return MediaItem::create(MediaBackend::plex, QStringLiteral("show-1"), MediaKind::show, fields);
    }

    void mark(const MediaItem &item, bool watched)
    {
        // Both branches run the mark to its end, so a test can look at calls and queue straight
        // away.
        if (watched)
            runWithClock(coordinator->markWatched(item, client));
        else
            runWithClock(coordinator->markUnwatched(item, client));
    }

    // These record single episodes and so are expected to get one write for each.
    std::vector<FakeScrobbleTracker *> history() { return {&fakes.simkl, &fakes.trakt, &fakes.mdblist}; }
    // These keep one progress number for a series, so a whole season becomes a single write.
    std::vector<FakeAnimeTracker *> anime() { return {&fakes.mal, &fakes.anilist}; }
};

TEST_F(TrackerManualMarksTest, AWatchedShowGivesAWriteAnEpisodeToHistoriesAndOneToEachAnimeEntry)
{
    // With offset 0 in this file, episode 24 of TVDB season 1 is also number 24 of the anime
    // entry.
    writeMapping(QStringLiteral("anime-list.xml"), kManualMarkAnimeLists);
    mark(show({1}, 24), true);

    for (FakeScrobbleTracker *tracker : history())
        EXPECT_EQ(tracker->countOf(QStringLiteral("markWatched")), 24) << tracker->name().toStdString();
    for (FakeAnimeTracker *tracker : anime()) {
        SCOPED_TRACE(tracker->name().toStdString());
        const std::vector<FakeTrackerCall> writes = tracker->callsOf(QStringLiteral("markWatched"));
        ASSERT_EQ(writes.size(), 1u);
        // The single write stands for all 24 episodes: progress is the highest number reached, and
        // the context is that of the last episode.
        EXPECT_EQ(writes[0].ctx->animeProgress, 24);
        EXPECT_EQ(writes[0].ctx->episodeNumber, 24);
        EXPECT_EQ(tracker->seriesEntryId(*writes[0].ctx), tracker == &fakes.mal ? 5114 : 21);
        // The claim is the progress such a write would establish on the series, here the same 24.
        EXPECT_EQ(TrackerWatchedWrites::progressClaim(*tracker, *writes[0].ctx, true), 24);
    }
    EXPECT_TRUE(logged(QStringLiteral("Trackers: manual show show-1 expanded to 24 episodes")));
    EXPECT_TRUE(logged(QStringLiteral("Trackers: manual container resolved 24/24 episodes")));
    EXPECT_TRUE(logged(QStringLiteral("Trackers: manual container resolved 1 series entries")));
}

TEST_F(TrackerManualMarksTest, WithoutAnimeEpisodeNumbersTheSeriesWriteCountsTheResolvedEpisodes)
{
    // No episode mapping: the anime entry comes from the show's ids alone.
    MediaItem item = show({1}, 24);
    // Takes out the sixth episode, s1e6, after show() has registered all 24, which leaves 23.
    client->descendants[QStringLiteral("show-1")].removeAt(5);
    mark(item, true);
    for (FakeAnimeTracker *tracker : anime()) {
        const std::vector<FakeTrackerCall> writes = tracker->callsOf(QStringLiteral("markWatched"));
        ASSERT_EQ(writes.size(), 1u) << tracker->name().toStdString();
        // Progress is the number of episodes, 23, and not the highest episode number, which is
        // still 24.
        EXPECT_EQ(writes[0].ctx->animeProgress, 23);
    }
}

TEST_F(TrackerManualMarksTest, SeasonsOfTwoAnimeEntriesGiveOneSeriesWriteEach)
{
    writeMapping(QStringLiteral("anime-list.xml"), kManualMarkAnimeLists);
    // Two seasons of 12 are 24 episodes: 24 writes for Trakt, but two for MyAnimeList, one for
    // each entry.
    mark(show({1, 2}, 12), true);
    const std::vector<FakeTrackerCall> writes = fakes.mal.callsOf(QStringLiteral("markWatched"));
    ASSERT_EQ(writes.size(), 2u);
    // Collected in a set, so the order of the two series writes does not matter while a repeated
    // entry would still show.
    QSet<qint64> entries;
    for (const FakeTrackerCall &call : writes) {
        // Each entry counts from its own first episode: season 2 gives 12, not 24.
        EXPECT_EQ(call.ctx->animeProgress, 12);
        entries.insert(*fakes.mal.seriesEntryId(*call.ctx));
    }
    EXPECT_EQ(entries, (QSet<qint64>{5114, 6000}));
    EXPECT_EQ(fakes.trakt.countOf(QStringLiteral("markWatched")), 24);
    EXPECT_TRUE(logged(QStringLiteral("Trackers: manual container resolved 2 series entries")));
}

TEST_F(TrackerManualMarksTest, AnUnwatchedShowRemovesEachAnimeEntryOnceAndDropsItsQueuedWrites)
{
    writeMapping(QStringLiteral("anime-list.xml"), kManualMarkAnimeLists);
    // An older failed progress write of the entry waits in the queue.
    fakes.mal.failNext(QStringLiteral("markWatched"), TrackerApiException(TrackerService::mal, 500));
    mark(episode(QStringLiteral("s1e3"), 1, 3), true);
    // Stops the test here if nothing was queued, since the next line reads the first item.
    ASSERT_EQ(queued().size(), 1);
    ASSERT_EQ(queued()[0].coalesceKey, QStringLiteral("mal|series|5114"));
    // Clears the calls made by the watched mark, so the counts below belong to the unwatched one.
    for (FakeTrackerBase *tracker : allFakes(fakes))
        tracker->clearCalls();

    mark(show({1}, 24), false);

    for (FakeScrobbleTracker *tracker : history())
        EXPECT_EQ(tracker->countOf(QStringLiteral("markUnwatched")), 24) << tracker->name().toStdString();
    for (FakeAnimeTracker *tracker : anime()) {
        // All 24 episodes lie in one entry, so the entry is removed once and no episode is
        // unmarked there.
        EXPECT_EQ(tracker->countOf(QStringLiteral("removeFromList")), 1) << tracker->name().toStdString();
        EXPECT_EQ(tracker->countOf(QStringLiteral("markUnwatched")), 0);
    }
    // The old write has to go with its entry; a later retry would put the series back on the list.
    EXPECT_TRUE(queued().isEmpty());
    EXPECT_TRUE(logged(QStringLiteral("Trackers: manual show show-1 unwatched expanded to 24 episodes")));
    EXPECT_TRUE(logged(QStringLiteral("Trackers: manual container unwatched resolved 24/24 episodes")));
    EXPECT_TRUE(logged(QStringLiteral("Trackers: manual container unwatched removed 1 mal entries")));
}

TEST_F(TrackerManualMarksTest, AFailedRemovalIsOnlyLogged)
{
    fakes.anilist.failNext(QStringLiteral("removeFromList"), TrackerApiException(TrackerService::anilist, 500));
    // No episode numbering file is needed here: the show's ids are enough to find the entry that
    // is removed.
    mark(show({1}, 2), false);
    EXPECT_TRUE(logged(QStringLiteral("anilist: removeFromList failed")));
    // A removal is not retried, unlike a failed watched write, which would be waiting in the queue
    // now.
    EXPECT_TRUE(queued().isEmpty());
    // AniList's failure does not keep MyAnimeList from removing its entry.
    EXPECT_EQ(fakes.mal.countOf(QStringLiteral("removeFromList")), 1);
}

TEST_F(TrackerManualMarksTest, UnwatchingAnEpisodeLeavesTheAnimeListsAloneAndAMovieReachesEveryTracker)
{
    // One unwatched episode is no reason to remove a whole series, so the anime trackers get no
    // call at all.
    mark(episode(QStringLiteral("s1e3"), 1, 3), false);
    for (FakeAnimeTracker *tracker : anime())
        EXPECT_TRUE(tracker->calls().empty()) << tracker->name().toStdString();
    for (FakeScrobbleTracker *tracker : history())
        EXPECT_EQ(tracker->countOf(QStringLiteral("markUnwatched")), 1) << tracker->name().toStdString();

    mark(movie(QStringLiteral("m-1")), false);
    // The last call is compared because the history trackers already hold one from the episode
    // above.
    for (FakeTrackerBase *tracker : allFakes(fakes))
        EXPECT_EQ(tracker->callsOf(QStringLiteral("markUnwatched")).back().ctx->ratingKey, QStringLiteral("m-1"))
                << tracker->name().toStdString();
}

TEST_F(TrackerManualMarksTest, ASingleWatchedEpisodeCarriesItsAnimeProgress)
{
    writeMapping(QStringLiteral("anime-list.xml"), kManualMarkAnimeLists);
    // Season 2 maps to AniDB 200 and so to AniList 42, and offset 0 keeps the number: progress is
    // 5 within that entry.
    mark(episode(QStringLiteral("s2e5"), 2, 5), true);
    const std::vector<FakeTrackerCall> writes = fakes.anilist.callsOf(QStringLiteral("markWatched"));
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(fakes.anilist.seriesEntryId(*writes[0].ctx), 42);
    EXPECT_EQ(writes[0].ctx->animeProgress, 5);
    // Trakt gets the ids of the show itself, with no trace of the split into two anime entries.
    EXPECT_EQ(fakes.trakt.callsOf(QStringLiteral("markWatched"))[0].ctx->external, externalIds("tt0388629", 81189));
}

// Marks that reach no tracker and resolve nothing.
struct IgnoredManualMark
{
    // Used as the suffix of the test name, so it must be unique and hold no spaces.
    const char *name;
    std::function<MediaItem()> item;
    // Runs on the fixture's trackers before the first mark, for the cases where the trackers and
    // not the item are the reason to ignore it.
    std::function<void(FakeTrackers &)> arrange;
};

// Takes over the mapping files and ids of the manual mark fixture, so a movie such as "m-1" would
// be written if the case did not prevent it.
class IgnoredManualMarkTest : public TrackerManualMarksTest, public ::testing::WithParamInterface<IgnoredManualMark>
{};

TEST_P(IgnoredManualMarkTest, ResolvesAndWritesNothing)
{
    GetParam().arrange(fakes);
    // Both directions are tried one after the other, and neither may leave a call behind.
    mark(GetParam().item(), true);
    mark(GetParam().item(), false);
    // The media server is not asked either: the decision to ignore the mark comes before any
    // lookup. A failure prints the names of the calls made.
    EXPECT_TRUE(client->calls.isEmpty()) << client->calls.join(QLatin1Char(' ')).toStdString();
    for (FakeTrackerBase *tracker : allFakes(fakes))
        EXPECT_TRUE(tracker->calls().empty()) << tracker->name().toStdString();
}

// The test calls arrange for every case, and calling an empty std::function throws, so cases
// without a setup pass this.
void leaveTrackersAsTheyAre(FakeTrackers &) {}

INSTANTIATE_TEST_SUITE_P(
        Cases, IgnoredManualMarkTest,
        ::testing::Values(IgnoredManualMark{"MusicTrack",
                                            [] {
                                                // Server and library are filled in, so the track is
                                                // ignored for its kind and not for missing data.
                                                MediaItem::Changes fields;
                                                fields.serverId = QStringLiteral("srv");
                                                fields.libraryId = QStringLiteral("music");
                                                return MediaItem::create(MediaBackend::plex, QStringLiteral("t-1"),
                                                                         MediaKind::track, fields);
                                            },
                                            leaveTrackersAsTheyAre},
                          IgnoredManualMark{"Collection",
                                            [] {
                                                return MediaItem::create(MediaBackend::plex, QStringLiteral("c-1"),
                                                                         MediaKind::collection);
                                            },
                                            leaveTrackersAsTheyAre},
                          IgnoredManualMark{"NoTrackerConnected", [] { return movieItem(QStringLiteral("m-1")); },
                                            [](FakeTrackers &fakes) {
                                                // The movie has ids and would be accepted; with no
                                                // client bound there is simply nobody to write to.
                                                for (FakeTrackerBase *tracker : allFakes(fakes))
                                                    tracker->unbindClient();
                                            }},
                          IgnoredManualMark{"EveryLibraryFilterRefusesIt",
                                            [] { return movieItem(QStringLiteral("m-1")); },
                                            [](FakeTrackers &fakes) {
                                                // The filter refuses whatever library it is asked
                                                // about, including none, while the trackers stay
                                                // connected.
                                                for (FakeTrackerBase *tracker : allFakes(fakes))
                                                    tracker->setLibraryFilter(
                                                            [](const std::optional<QString> &) { return false; });
                                            }}),
        [](const ::testing::TestParamInfo<IgnoredManualMark> &info) { return std::string(info.param.name); });

TEST_F(TrackerManualMarksTest, AProfileSwitchStopsAShowMarkBeforeItsNextEpisode)
{
    fakes.trakt.hold(QStringLiteral("markWatched"));
    bool finished = false;
    // Item and client are taken by value, so the coroutine's frame owns them for as long as the
    // mark runs.
    auto marking = [](TrackerCoordinator &coordinator, MediaItem item, std::shared_ptr<MediaServerClient> client,
                      bool *flag) -> QCoro::Task<void> {
        co_await coordinator.markWatched(std::move(item), std::move(client));
        *flag = true;
    };
    auto running = marking(*coordinator, show({1}, 24), client, &finished);
    // Waits until the first episode's write has reached Trakt and is held there, so the switch
    // falls in the middle of the show.
    ASSERT_TRUE(settleUntil([&] { return fakes.trakt.heldCount(QStringLiteral("markWatched")) == 1; }));

    coordinator->onActiveProfileChanged(QStringLiteral("p2"));
    fakes.trakt.release(QStringLiteral("markWatched"));
    // The flag is a local the coroutine writes to, so the test must not leave before it is set.
    ASSERT_TRUE(settleUntil([&] { return finished; }));

    // The episode being written finished; no later one was begun.
    EXPECT_EQ(fakes.trakt.countOf(QStringLiteral("markWatched")), 1);
    EXPECT_EQ(fakes.simkl.countOf(QStringLiteral("markWatched")), 1);
    // The series write would come after the episodes, so a mark cut short makes none, not even for
    // the one episode written.
    EXPECT_EQ(fakes.mal.countOf(QStringLiteral("markWatched")), 0);
}

TEST_F(TrackerManualMarksTest, AFailureToCollectTheEpisodesIsLogged)
{
    // Keyed by the name of the client call that should throw, here the one that lists the show's
    // episodes.
    client->failures.insert(QStringLiteral("fetchPlayableDescendants"),
                            std::make_exception_ptr(StateError(QStringLiteral("server gone"))));
    // The exception must not come out of the mark; it ends as a log line, with no tracker written.
    mark(show({1}, 3), true);
    EXPECT_TRUE(logged(QStringLiteral("Trackers: manual markWatched failed for show-1")));
    EXPECT_TRUE(fakes.trakt.calls().empty());
}

} // namespace
} // namespace zorvan::test
