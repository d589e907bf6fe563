/*
 * Drives a TrackerCoordinator through playbacks against fake trackers, a fake media server and a
 * clock moved by hand, then compares the calls the trackers recorded. A test starts an item, feeds
 * positions, and ends with a stop, a newer start or a profile switch. Failures are armed just
 * before the call they should hit, and held calls freeze a service midway so that ordering can be
 * observed. Percentages follow from an episode length of 1000 s, so second 900 is the 90 %
 * threshold and second 950 reads as 95 %.
 */
#include "app/trackers/core/tracker_errors.h"
#include "tests/app/trackers/services/coordinator/coordinator_fixture.h"
#include "tests/support/memory_log.h"

namespace zorvan::test {
namespace {

class TrackerCoordinatorPlaybackTest : public CoordinatorFixture
{
protected:
    // Two shows with different ids let a test tell which of two starts was resolved. A key absent
    // from this table, such as "unknown", stands for an item without external ids.
    TrackerCoordinatorPlaybackTest()
    {
        client->externalIds.insert(QStringLiteral("show-1"), ids("tt0903747", 81189));
        client->externalIds.insert(QStringLiteral("show-2"), ids("tt0141842"));
    }

    // Plays from `fromS` to `toS` seconds, one tick a second.
    void play(int fromS, int toS)
    {
        // Both ends are included, so play(900, 900) is a single tick. Clock and position move
        // together by 1 s, well under the 5 s that counts as a seek, so these ticks add no seek
        // events to the expected states.
        for (int s = fromS; s <= toS; ++s) {
            clock.advance(1000);
            at(qint64(s) * 1000);
        }
        // Settling comes once after the last tick, so the ticks themselves arrive back to back.
        settle();
    }

    std::vector<FakeScrobbleTracker *> scrobblers() { return {&fakes.simkl, &fakes.trakt, &fakes.mdblist}; }
};

// Covers both ways a watch is recorded: trackers that scrobble get theirs from the stop, anime
// trackers by a write during playback.
TEST_F(TrackerCoordinatorPlaybackTest, AnEpisodePlayedToTheEndScrobblesAndWritesEveryTrackerOnce)
{
    start(episode(QStringLiteral("ep-3"), 1, 3));
    play(1, 300);
    coordinator->pausePlayback();
    // Only the clock moves during the pause; the position goes on from 301 s afterwards, so no
    // seek is expected in the states below.
    clock.advance(10'000);
    coordinator->resumePlayback();
    play(301, 899);
    // 899 s of 1000 s is 89.9 %, one tick short of the threshold.
    EXPECT_EQ(fakes.mal.countOf(QStringLiteral("markWatched")), 0);
    play(900, 900);
    // The anime trackers take no scrobbles: their watch is written at 90 %.
    EXPECT_EQ(fakes.mal.countOf(QStringLiteral("markWatched")), 1);
    EXPECT_EQ(fakes.anilist.countOf(QStringLiteral("markWatched")), 1);
    // Ticks past the threshold must not repeat the write; the counts are checked again after the
    // stop.
    play(901, 950);

    runWithClock(coordinator->stopPlayback());

    for (FakeScrobbleTracker *tracker : scrobblers()) {
        SCOPED_TRACE(tracker->name().toStdString());
        EXPECT_EQ(states(*tracker), (QStringList{"start", "pause", "start", "stop"}));
        // Each took the start, so its watch is the stop's, reconciled once.
        const std::vector<FakeTrackerCall> reconciled = tracker->callsOf(QStringLiteral("reconcileWatchedAfterStop"));
        ASSERT_EQ(reconciled.size(), 1u);
        // The reconciliation carries the percent of the last position, 950 / 1000 = 95 %, the same
        // value the stop scrobble was sent with.
        EXPECT_DOUBLE_EQ(*reconciled[0].percent, 95.0);
        EXPECT_EQ(tracker->countOf(QStringLiteral("markWatched")), 0);
    }
    EXPECT_DOUBLE_EQ(*fakes.trakt.callsOf(QStringLiteral("scrobble")).back().percent, 95.0);
    EXPECT_EQ(fakes.mal.countOf(QStringLiteral("markWatched")), 1);
    EXPECT_EQ(fakes.anilist.countOf(QStringLiteral("markWatched")), 1);
    // The context describes the episode, but its external ids are those of the show, registered
    // under "show-1".
    const TrackerContext written = *fakes.mal.callsOf(QStringLiteral("markWatched"))[0].ctx;
    EXPECT_EQ(written.ratingKey, QStringLiteral("ep-3"));
    EXPECT_EQ(written.season, 1);
    EXPECT_EQ(written.episodeNumber, 3);
    EXPECT_EQ(written.libraryGlobalKey, QStringLiteral("srv:tv"));
    EXPECT_EQ(written.external, ids("tt0903747", 81189));
    EXPECT_TRUE(queued().isEmpty());
}

TEST_F(TrackerCoordinatorPlaybackTest, AFailedStopBecomesAnExplicitWatchedWrite)
{
    start(episode(QStringLiteral("ep-3"), 1, 3));
    play(1, 950);
    // Armed after the start has gone out, so the next scrobble, and the one that fails, is the
    // stop.
    fakes.trakt.failNext(QStringLiteral("scrobble"), TrackerApiException(TrackerService::trakt, 502));

    runWithClock(coordinator->stopPlayback());

    EXPECT_TRUE(logged(QStringLiteral("trakt: scrobble stop failed")));
    // A reconciliation follows only a stop that was accepted. Here the explicit write takes its
    // place, and exactly one of the two is made, or the watch would be recorded twice.
    EXPECT_EQ(fakes.trakt.countOf(QStringLiteral("reconcileWatchedAfterStop")), 0);
    ASSERT_EQ(fakes.trakt.countOf(QStringLiteral("markWatched")), 1);
    EXPECT_EQ(fakes.trakt.callsOf(QStringLiteral("markWatched"))[0].ctx->ratingKey, QStringLiteral("ep-3"));
    // The failure concerns one tracker: Simkl's stop went through and it keeps the normal path.
    EXPECT_EQ(fakes.simkl.countOf(QStringLiteral("reconcileWatchedAfterStop")), 1);
    EXPECT_EQ(fakes.simkl.countOf(QStringLiteral("markWatched")), 0);
}

TEST_F(TrackerCoordinatorPlaybackTest, AFailedReconciliationIsQueuedAsAWatchedWrite)
{
    client->externalIds.insert(QStringLiteral("m-1"), ids("tt0133093"));
    start(movie(QStringLiteral("m-1")));
    play(1, 920);
    // The stop scrobble itself succeeds and only the step after it fails, which is why the watch
    // goes to the retry queue and not to an immediate markWatched.
    fakes.simkl.failNext(QStringLiteral("reconcileWatchedAfterStop"),
                         TimeoutException(QStringLiteral("Simkl timed out"), 20000));

    runWithClock(coordinator->stopPlayback());

    EXPECT_TRUE(logged(QStringLiteral("simkl: reconcileWatchedAfterStop failed, queued for retry")));
    const QList<TrackerWriteQueueItem> items = queued();
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items[0].service, TrackerService::simkl);
    EXPECT_TRUE(items[0].watched);
    // The key joins service, kind and id. For a movie the id is the movie's own, where an
    // episode's key has season and number plus the show's id.
    EXPECT_EQ(items[0].coalesceKey, QStringLiteral("simkl|movie|imdb=tt0133093"));
    // The failed reconciliation does not count as an attempt of the queued item, so its retries
    // start from zero.
    EXPECT_EQ(items[0].attempts, 0);
    EXPECT_TRUE(items[0].watchedAt());
}

TEST_F(TrackerCoordinatorPlaybackTest, ARebindDuringPlaybackStopsThatTrackersScrobblesAndItsWatch)
{
    start(episode(QStringLiteral("ep-3"), 1, 3));
    play(1, 100);
    // Swapped after the start was sent: the playback still belongs to the former client, so
    // nothing more may be sent for it through the new one.
    fakes.trakt.replaceClient();
    coordinator->pausePlayback();
    settle();
    EXPECT_TRUE(logged(QStringLiteral("trakt: skipped scrobble pause — account rebound")));
    coordinator->resumePlayback();
    play(101, 950);

    runWithClock(coordinator->stopPlayback());

    // The resume was dropped as well as the pause and the stop, although the new client could have
    // taken them.
    EXPECT_EQ(states(fakes.trakt), QStringList{"start"});
    EXPECT_TRUE(logged(QStringLiteral("trakt: skipped scrobble stop — account rebound")));
    EXPECT_TRUE(logged(QStringLiteral("trakt: skipped watched reconciliation — account rebound")));
    EXPECT_EQ(fakes.trakt.countOf(QStringLiteral("reconcileWatchedAfterStop")), 0);
    // Playing to 95 % does not bring in the explicit write either: a skipped stop is not treated
    // like a failed one.
    EXPECT_EQ(fakes.trakt.countOf(QStringLiteral("markWatched")), 0);
    // The others go on as before.
    EXPECT_EQ(states(fakes.simkl), (QStringList{"start", "pause", "start", "stop"}));
}

TEST_F(TrackerCoordinatorPlaybackTest, AHangingServiceKeepsABoundedBacklogThatNeverLosesTheStop)
{
    // The start is being sent and does not come back.
    fakes.trakt.hold(QStringLiteral("scrobble"));
    start(episode(QStringLiteral("ep-3"), 1, 3));
    ASSERT_EQ(fakes.trakt.heldCount(QStringLiteral("scrobble")), 1);
    // Behind the held start this lines up pause, start, pause, start: four events waiting before
    // the stop is made.
    for (int i = 0; i < 2; ++i) {
        clock.advance(2000);
        coordinator->pausePlayback();
        clock.advance(2000);
        coordinator->resumePlayback();
    }
    clock.advance(2000);
    bool stopped = false;
    // Coordinator and flag are parameters, not captures, because parameters are kept in the
    // coroutine's own frame while captures belong to the lambda object.
    auto stop = [](TrackerCoordinator &coordinator, bool *flag) -> QCoro::Task<void> {
        co_await coordinator.stopPlayback();
        *flag = true;
    };
    // The task runs on while the test goes further and will write to a local flag, so the test has
    // to wait for it before returning.
    auto stopping = stop(*coordinator, &stopped);
    settle();
    // The stop does not return while its event is still queued behind the held start.
    EXPECT_FALSE(stopped);

    fakes.trakt.release(QStringLiteral("scrobble"));
    ASSERT_TRUE(settleUntil([&] { return stopped; }));
    // The first pause made room for the stop.
    EXPECT_EQ(states(fakes.trakt), (QStringList{"start", "start", "pause", "start", "stop"}));
    // Simkl was not held up, so it shows the full sequence of six. Trakt has five: the held start
    // plus four of the five events that came after it.
    EXPECT_EQ(states(fakes.simkl), (QStringList{"start", "pause", "start", "pause", "start", "stop"}));
}

TEST_F(TrackerCoordinatorPlaybackTest, PositionJumpsOfMoreThanFiveSecondsAreSeeks)
{
    start(episode(QStringLiteral("ep-3"), 1, 3));
    clock.advance(1000);
    at(5000); // exactly 5 s: no seek
    clock.advance(6000);
    // The position moves 5.001 s while the clock moves 6 s, and it is still a seek: what counts is
    // the distance between two positions, not whether time could explain it.
    at(10'001); // 5.001 s
    clock.advance(6000);
    // Backwards counts by size too: from 10.001 s to 2 s is 8.001 s.
    at(2000); // back
    settle();
    EXPECT_EQ(states(fakes.trakt), (QStringList{"start", "seek", "seek"}));
    // Simkl is never sent seeks.
    EXPECT_EQ(states(fakes.simkl), QStringList{"start"});
}

TEST_F(TrackerCoordinatorPlaybackTest, TheThresholdWriteIsMadeOncePerPlaybackAndNotAgainAtTheStop)
{
    start(episode(QStringLiteral("ep-3"), 1, 3));
    clock.advance(1000);
    // 91 %, so the write is made here. The jump back to 10 % and the second crossing at 93 % must
    // not arm it again.
    at(910'000);
    clock.advance(6000);
    at(100'000);
    clock.advance(6000);
    at(930'000);
    settle();
    EXPECT_EQ(fakes.mal.countOf(QStringLiteral("markWatched")), 1);
    runWithClock(coordinator->stopPlayback());
    EXPECT_EQ(fakes.mal.countOf(QStringLiteral("markWatched")), 1);
    EXPECT_EQ(fakes.anilist.countOf(QStringLiteral("markWatched")), 1);
}

TEST_F(TrackerCoordinatorPlaybackTest, AStopThatFindsTheThresholdReachedMakesTheThresholdWriteThen)
{
    // 85 % of the known duration; then the player reports a shorter one.
    start(episode(QStringLiteral("ep-3"), 1, 3));
    play(1, 850);
    // The position stays at 850 s, but of 900 s that is 94.4 %, now above the threshold.
    coordinator->updateDuration(std::chrono::milliseconds(900'000));
    // A new duration alone writes nothing; the threshold is not judged again until the stop.
    EXPECT_EQ(fakes.mal.countOf(QStringLiteral("markWatched")), 0);
    fakes.mal.hold(QStringLiteral("markWatched"));
    bool stopped = false;
    auto stop = [](TrackerCoordinator &coordinator, bool *flag) -> QCoro::Task<void> {
        co_await coordinator.stopPlayback();
        *flag = true;
    };
    auto stopping = stop(*coordinator, &stopped);
    settle();
    // The stop waits for the write it made.
    EXPECT_EQ(fakes.mal.heldCount(QStringLiteral("markWatched")), 1);
    // AniList's write is out although MyAnimeList's is still held, so one slow service does not
    // keep the other from being written.
    EXPECT_EQ(fakes.anilist.countOf(QStringLiteral("markWatched")), 1);
    EXPECT_FALSE(stopped);
    fakes.mal.release(QStringLiteral("markWatched"));
    ASSERT_TRUE(settleUntil([&] { return stopped; }));
    EXPECT_EQ(fakes.mal.countOf(QStringLiteral("markWatched")), 1);
    EXPECT_EQ(fakes.trakt.countOf(QStringLiteral("reconcileWatchedAfterStop")), 1);
}

TEST_F(TrackerCoordinatorPlaybackTest, AStopBelowTheThresholdSendsOnlyTheStop)
{
    start(episode(QStringLiteral("ep-3"), 1, 3));
    // 500 s of 1000 s is 50 %, so neither the threshold write nor a reconciliation is due.
    play(1, 500);
    runWithClock(coordinator->stopPlayback());
    for (FakeTrackerBase *tracker : allFakes(fakes)) {
        EXPECT_EQ(tracker->countOf(QStringLiteral("markWatched")), 0) << tracker->name().toStdString();
        EXPECT_EQ(tracker->countOf(QStringLiteral("reconcileWatchedAfterStop")), 0);
    }
    EXPECT_EQ(states(fakes.trakt), (QStringList{"start", "stop"}));
}

// Starts that end any previous playback without a stop and report nothing.
struct SilentPlaybackStart
{
    // Becomes the last part of the test name, so it must be unique among the cases and made of
    // letters, digits or underscores.
    const char *name;
    // A function, so that the item is built inside the running test and not when the cases are
    // registered.
    std::function<MediaItem()> item;
    bool live;
};

// Inherits the playback fixture for its ids and play(), and adds the parameter.
class SilentPlaybackStartTest : public TrackerCoordinatorPlaybackTest,
                                public ::testing::WithParamInterface<SilentPlaybackStart>
{};

TEST_P(SilentPlaybackStartTest, EndsThePlaybackBeforeWithoutAStop)
{
    start(episode(QStringLiteral("ep-3"), 1, 3));
    play(1, 10);
    // Drops the start already sent for ep-3, so that whatever is recorded from here on comes after
    // the silent start.
    fakes.trakt.clearCalls();

    coordinator->startPlayback(GetParam().item(), client, GetParam().live);
    settle();
    coordinator->pausePlayback();
    // Runs past 90 % of ep-3. Had that playback survived, the anime trackers would be written and
    // the pause and stop would reach Trakt.
    play(11, 950);
    runWithClock(coordinator->stopPlayback());

    EXPECT_TRUE(fakes.trakt.calls().empty());
    EXPECT_EQ(fakes.mal.countOf(QStringLiteral("markWatched")), 0);
}

INSTANTIATE_TEST_SUITE_P(
        Cases, SilentPlaybackStartTest,
        ::testing::Values(
                SilentPlaybackStart{"LiveChannel", [] { return episodeItem(QStringLiteral("ep-4"), 1, 4); }, true},
                SilentPlaybackStart{"EpisodeWithoutANumber",
                                    [] {
                                        // Show, season and server are set and the show has ids;
                                        // what is missing is the episode number.
                                        MediaItem::Changes fields;
                                        fields.grandparentId = QStringLiteral("show-1");
                                        fields.parentIndex = 1;
                                        fields.serverId = QStringLiteral("srv");
                                        return MediaItem::create(MediaBackend::plex, QStringLiteral("ep-x"),
                                                                 MediaKind::episode, fields);
                                    },
                                    false},
                SilentPlaybackStart{
                        "MusicTrack",
                        [] { return MediaItem::create(MediaBackend::plex, QStringLiteral("t-1"), MediaKind::track); },
                        false},
                SilentPlaybackStart{"MovieWithoutIds", [] { return movieItem(QStringLiteral("unknown")); }, false}),
        [](const ::testing::TestParamInfo<SilentPlaybackStart> &info) { return std::string(info.param.name); });

TEST_F(TrackerCoordinatorPlaybackTest, AMovieWithoutIdsIsLogged)
{
    start(movie(QStringLiteral("unknown")));
    EXPECT_TRUE(logged(QStringLiteral("Trackers: no external IDs for unknown")));
    EXPECT_TRUE(fakes.trakt.calls().empty());
}

TEST_F(TrackerCoordinatorPlaybackTest, TheNewestStartWinsOverOneStillResolvingItsIds)
{
    // The first fetch of ids is held until the second start has been made.
    Promise<void> gate;
    int fetches = 0;
    client->beforeCall = [&](QString name) -> QCoro::Task<void> {
        // The name is compared first, so other client calls are not counted. Only the first id
        // fetch waits; the second start, for another show, needs a fetch of its own and gets
        // through.
        if (name == QStringLiteral("fetchExternalIds") && ++fetches == 1)
            co_await gate.future();
    };
    coordinator->startPlayback(episode(QStringLiteral("ep-1"), 1, 1, QStringLiteral("show-1")), client, false);
    settle();
    coordinator->startPlayback(episode(QStringLiteral("ep-7"), 1, 7, QStringLiteral("show-2")), client, false);
    settle();
    // The first start gets its ids only now, after the second is under way, and must notice that
    // it is outdated.
    gate.setValue();
    settle();
    clock.advance(2000);
    coordinator->pausePlayback();
    settle();

    const std::vector<FakeTrackerCall> sent = fakes.trakt.callsOf(QStringLiteral("scrobble"));
    // One start and one pause, both for ep-7; a third call would mean the late start was sent too.
    ASSERT_EQ(sent.size(), 2u);
    for (const FakeTrackerCall &call : sent)
        EXPECT_EQ(call.ctx->ratingKey, QStringLiteral("ep-7"));
}

TEST_F(TrackerCoordinatorPlaybackTest, AStopWhileTheStartResolvesSendsNothing)
{
    Promise<void> gate;
    // Every client call waits here, whatever its name, so the start cannot resolve before the gate
    // opens.
    client->beforeCall = [&](QString) -> QCoro::Task<void> { co_await gate.future(); };
    coordinator->startPlayback(episode(QStringLiteral("ep-1"), 1, 1), client, false);
    settle();
    // The stop finishes while the gate is still shut. The start that resolves afterwards must find
    // its playback gone.
    runWithClock(coordinator->stopPlayback());
    gate.setValue();
    settle();
    EXPECT_TRUE(fakes.trakt.calls().empty());
}

TEST_F(TrackerCoordinatorPlaybackTest, AProfileSwitchEndsThePlaybackWithoutAStopOrWrites)
{
    start(episode(QStringLiteral("ep-3"), 1, 3));
    play(1, 500);
    coordinator->onActiveProfileChanged(QStringLiteral("p2"));
    // These ticks cross 90 % after the switch, which would write to the anime trackers if the
    // playback were still active.
    play(501, 950);
    runWithClock(coordinator->stopPlayback());
    EXPECT_EQ(states(fakes.trakt), QStringList{"start"});
    EXPECT_EQ(fakes.mal.countOf(QStringLiteral("markWatched")), 0);
}

TEST_F(TrackerCoordinatorPlaybackTest, HistoryTrackersThatTookNoStartGetTheThresholdWrite)
{
    // Set before the start, so these two take no scrobbles and are handled like the anime
    // trackers: written once 90 % is reached.
    fakes.simkl.setCanReportPlayback(false);
    fakes.mdblist.setCanReportPlayback(false);
    // Both writes fail on purpose, so that the queue shows which trackers were given one.
    fakes.simkl.failNext(QStringLiteral("markWatched"), TrackerApiException(TrackerService::simkl, 500));
    fakes.mdblist.failNext(QStringLiteral("markWatched"), TrackerApiException(TrackerService::mdblist, 500));
    start(episode(QStringLiteral("ep-3"), 1, 3));
    play(1, 900);
    ASSERT_TRUE(settleUntil([&] { return queued().size() == 2; }));

    QStringList keys;
    for (const TrackerWriteQueueItem &item : queued())
        keys << item.coalesceKey;
    // Sorted because the order in which the two failures reach the queue is not what is tested.
    keys.sort();
    EXPECT_EQ(keys, (QStringList{"mdblist|s1e3|imdb=tt0903747", "simkl|s1e3|imdb=tt0903747"}));
    EXPECT_TRUE(logged(QStringLiteral("simkl: markWatched failed, queued for retry")));
    // Trakt took the start, so its watch waits for the stop, which this test does not make.
    EXPECT_EQ(fakes.trakt.countOf(QStringLiteral("markWatched")), 0);
}

TEST_F(TrackerCoordinatorPlaybackTest, OneResolverServesAServerUntilTheProfileChanges)
{
    start(episode(QStringLiteral("ep-1"), 1, 1));
    start(episode(QStringLiteral("ep-2"), 1, 2));
    EXPECT_EQ(resolversMade, 1);
    // The ids of the show were fetched once for both episodes.
    EXPECT_EQ(client->calls.count(QStringLiteral("fetchExternalIds")), 1);
    auto other = std::make_shared<FakeMediaServerClient>(QStringLiteral("srv-2"));
    // The same ids under another server id, so that only the server differs between the two
    // starts.
    other->externalIds = client->externalIds;
    coordinator->startPlayback(episode(QStringLiteral("ep-1"), 1, 1), other, false);
    settle();
    EXPECT_EQ(resolversMade, 2);
    coordinator->onActiveProfileChanged(QStringLiteral("p2"));
    // Back on the first server, which already had a resolver: the profile switch discarded it, so
    // a third one is made.
    start(episode(QStringLiteral("ep-1"), 1, 1));
    EXPECT_EQ(resolversMade, 3);
}

} // namespace
} // namespace zorvan::test
