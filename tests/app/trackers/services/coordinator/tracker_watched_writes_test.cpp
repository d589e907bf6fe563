/*
 * Checks how a watched or unwatched mark travels to the trackers and what becomes of it when a
 * tracker refuses it: whether it is superseded, queued, deferred or dropped. Most tests drive
 * TrackerWatchedWrites over the fake trackers and the fixture's queue, where applyWrite or
 * dispatch makes a write, a failure can leave an item in the queue and replayQueuedWrite sends
 * that item again. The last two go through the coordinator and add a restart and a profile switch.
 * Fakes are scripted before a write starts, and the event loop is settled before calls, queue
 * items and log lines are read.
 */
#include "app/trackers/core/tracker_errors.h"
#include "app/trackers/services/tracker_watched_writes.h"
#include "app/utils/errors.h"
#include "app/utils/http/streamed_http_client.h"
#include "tests/app/trackers/services/coordinator/coordinator_fixture.h"
#include "tests/support/memory_log.h"

namespace zorvan::test {
namespace {

// The watched writes on their own, over the fakes and the fixture's queue.
class TrackerWatchedWritesTest : public CoordinatorFixture
{
protected:
    // Reads the generation at the moment of the call. A test that wants a stale scope must
    // therefore take it before `profiles.supersede()`; a scope taken afterwards carries the new
    // generation and is valid again.
    TrackerWriteScope scope()
    {
        return TrackerWriteScope{.profileId = QStringLiteral("p1"), .generation = profiles.current()};
    }

    // `number` goes into both the episode number and the "ep-N" key, so two calls with the same
    // number describe one row and different numbers describe separate rows. There are no anime ids
    // and no anime progress, which leaves the external id to identify the row.
    static TrackerContext traktEpisode(int number = 3)
    {
        return TrackerContext::episode(std::nullopt, number, externalIds("tt0903747"), QStringLiteral("srv:tv"),
                                       QStringLiteral("ep-%1").arg(number), 1);
    }
    // The AniList id stays 21 whatever the progress, so all these episodes share the row
    // "anilist|series|21" and differ only in the progress they claim. Here `progress` serves as
    // the episode number as well.
    static TrackerContext animeEpisode(int progress)
    {
        AnimeIds anime;
        anime.anilist = 21;
        return TrackerContext::episode(anime, progress, externalIds(nullptr, 81189), QStringLiteral("srv:tv"),
                                       QStringLiteral("ep-%1").arg(progress), 1, progress);
    }

    // Runs `task` to its end while the clock moves.
    void run(QCoro::Task<void> task) { runWithClock(std::move(task)); }

    // Runs replayQueuedWrite to its end and hands back its disposition. The coroutine reports
    // through a pointer to `out`, so `out` has to outlive it, which is why the loop is settled
    // before this method returns.
    TrackerWriteDisposition replay(const TrackerWriteQueueItem &item, TrackerWriteScope at)
    {
        std::optional<TrackerWriteDisposition> out;
        // The lambda captures nothing and takes all it needs as parameters: a coroutine copies its
        // parameters into its own frame, while captures would stay behind in the lambda object.
        auto wrap = [](TrackerWatchedWrites &writes, TrackerWriteQueueItem item, TrackerWriteScope at,
                       std::optional<TrackerWriteDisposition> *out) -> QCoro::Task<void> {
            *out = co_await writes.replayQueuedWrite(std::move(item), std::move(at));
        };
        auto running = wrap(writes, item, std::move(at), &out);
        settleUntil([&] { return out.has_value(); });
        // A replay that has not ended when the settling stops also reads as skipped.
        return out.value_or(TrackerWriteDisposition::skipped);
    }

    // Builds the item a failed mark of episode 3 would leave behind. The profile is not part of
    // the item; it comes from the scope given to the replay.
    TrackerWriteQueueItem queuedTraktWrite()
    {
        TrackerWriteQueueItem item;
        item.service = TrackerService::trakt;
        item.watched = true;
        item.ctx = traktEpisode();
        // The key comes from the same function the writes use, so a direct write noted under it
        // matches this item. Dereferencing without a check holds because the episode has an IMDb
        // id, which is enough for a Trakt key.
        item.coalesceKey = *TrackerWatchedWrites::coalesceKeyFor(fakes.trakt, item.ctx);
        // A fixed moment in the past, so that a replay sending the time of the original mark can
        // be told from one sending the current time.
        item.watchedAtIso = QStringLiteral("2023-11-14T22:13:20.000Z");
        return item;
    }

    // Source of the generation in scope(). Superseding it stands in for a change of the active
    // profile.
    LifeGuard profiles;
    // Dereferences `queue` while the members are being built, so the base fixture has to create
    // the queue in its constructor; SetUp would run too late.
    TrackerWatchedWrites writes{fakes.all(), *queue};
};

// MAL keeps one progress number for a series, so its key names the series without the episode.
// Trakt keeps single episodes and movies, so its key holds season and episode, or "movie", plus
// one external id: IMDb when there is one, TVDB otherwise. Where a tracker has no id it can use,
// there is no key, as for a movie without anime ids on MAL or an AniDB id alone on Trakt.
TEST_F(TrackerWatchedWritesTest, CoalesceKeysAndClaimsFollowTheTrackersRole)
{
    AnimeIds anime;
    anime.mal = 5114;
    anime.anilist = 5114;
    const TrackerContext episode = TrackerContext::episode(anime, 3, externalIds("tt1", 7), QStringLiteral("srv:tv"),
                                                           QStringLiteral("e"), 2, 27);
    const TrackerContext movie =
            TrackerContext::movie(std::nullopt, externalIds(nullptr, 7), QStringLiteral("srv:m"), QStringLiteral("m"));
    ExternalIds anidbOnly;
    anidbOnly.anidb = QStringLiteral("69");
    const TrackerContext onlyAnidb =
            TrackerContext::movie(std::nullopt, anidbOnly, QStringLiteral("srv:m"), QStringLiteral("a"));

    EXPECT_EQ(TrackerWatchedWrites::coalesceKeyFor(fakes.mal, episode), QStringLiteral("mal|series|5114"));
    EXPECT_EQ(TrackerWatchedWrites::coalesceKeyFor(fakes.trakt, episode), QStringLiteral("trakt|s2e3|imdb=tt1"));
    EXPECT_EQ(TrackerWatchedWrites::coalesceKeyFor(fakes.trakt, movie), QStringLiteral("trakt|movie|tvdb=7"));
    EXPECT_EQ(TrackerWatchedWrites::coalesceKeyFor(fakes.mal, movie), std::nullopt);
    EXPECT_EQ(TrackerWatchedWrites::coalesceKeyFor(fakes.trakt, onlyAnidb), std::nullopt);

    // The claim is the anime progress, 27, and not the episode number within the season, 3. An
    // unwatched mark claims nothing, and neither does a Trakt write, since Trakt has no running
    // progress to compare.
    EXPECT_EQ(TrackerWatchedWrites::progressClaim(fakes.anilist, episode, true), 27);
    EXPECT_EQ(TrackerWatchedWrites::progressClaim(fakes.anilist, episode, false), std::nullopt);
    EXPECT_EQ(TrackerWatchedWrites::progressClaim(fakes.trakt, episode, true), std::nullopt);
}

TEST_F(TrackerWatchedWritesTest, WritesOfOneRowRunInCallOrderAndAnOlderFailureIsSuperseded)
{
    // Holding the call keeps the first write under way while the second one for the same row is
    // started behind it. The scripted failure shows itself once the call is released.
    fakes.trakt.hold(QStringLiteral("markWatched"));
    fakes.trakt.failNext(QStringLiteral("markWatched"), TrackerApiException(TrackerService::trakt, 500));
    auto watched = writes.applyWrite(&fakes.trakt, traktEpisode(), scope(), true);
    auto unwatched = writes.applyWrite(&fakes.trakt, traktEpisode(), scope(), false);
    // Another row is not held up.
    auto other = writes.applyWrite(&fakes.trakt, traktEpisode(4), scope(), false);
    settle();
    // Only episode 4 has been unmarked by now. The unwatched mark of episode 3 is still waiting
    // for the held call on its own row.
    EXPECT_EQ(fakes.trakt.countOf(QStringLiteral("markUnwatched")), 1);
    EXPECT_EQ(fakes.trakt.callsOf(QStringLiteral("markUnwatched"))[0].ctx->episodeNumber, 4);

    fakes.trakt.release(QStringLiteral("markWatched"));
    // Waits for both counters, the rows with writes still to run and the rows whose intents are
    // still tracked, so the failure has been dealt with before the queue is read.
    settleUntil([&] { return writes.pendingRowCount() == 0 && writes.activeIntentRowCount() == 0; });

    // One call for episode 4 and one for episode 3, the latter made only after the failed
    // markWatched. That failure must not be queued: a later replay would mark the episode watched
    // again over the newer unwatched mark.
    ASSERT_EQ(fakes.trakt.countOf(QStringLiteral("markUnwatched")), 2);
    EXPECT_EQ(fakes.trakt.calls().front().operation, QStringLiteral("markWatched"));
    EXPECT_TRUE(logged(QStringLiteral("trakt: markWatched failed, superseded by a newer write")));
    EXPECT_TRUE(queued().isEmpty());
    EXPECT_EQ(writes.pendingRowCount(), 0);
}

// In the first lap 7 has succeeded, which covers 5, so the failure is dropped. In the second lap
// only 3 has succeeded, 3 is less than 5, and the failed write has to be queued.
TEST_F(TrackerWatchedWritesTest, AFailedProgressWriteIsDroppedOnlyWhenASuccessClaimedAtLeastAsMuch)
{
    // The write claiming 5 fails while the one claiming 7 (or 3) before it succeeded.
    for (const int earlier : {7, 3}) {
        SCOPED_TRACE(earlier);
        fakes.anilist.clearCalls();
        // The failure is armed from inside the call that carries progress 5. Arming it up front
        // would let the earlier write use it up, as failNext applies to the next call of that
        // operation.
        fakes.anilist.setOnCall([&](const FakeTrackerCall &call) {
            if (call.ctx && call.ctx->animeProgress == 5)
                fakes.anilist.failNext(QStringLiteral("markWatched"),
                                       TrackerApiException(TrackerService::anilist, 500));
        });
        auto first = writes.applyWrite(&fakes.anilist, animeEpisode(earlier), scope(), true);
        auto second = writes.applyWrite(&fakes.anilist, animeEpisode(5), scope(), true);
        // Waiting for the intents to clear also ends what the row remembers of this lap. Otherwise
        // the 7 of the first lap would cover the 5 of the second as well.
        settleUntil([&] { return writes.activeIntentRowCount() == 0; });
        EXPECT_EQ(fakes.anilist.countOf(QStringLiteral("markWatched")), 2);
    }
    EXPECT_TRUE(logged(QStringLiteral("anilist: markWatched failed, superseded by a newer write")));
    const QList<TrackerWriteQueueItem> items = queued();
    // The single item comes from the lap with 3; the lap with 7 left nothing behind.
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items[0].coalesceKey, QStringLiteral("anilist|series|21"));
    EXPECT_EQ(items[0].progressClaim, 5);
}

// The queue holds a claim of 5. A success at 3 leaves it alone because 3 is below 5, and a success
// at 7 removes it.
TEST_F(TrackerWatchedWritesTest, ASuccessDropsTheQueuedWritesItCovers)
{
    fakes.anilist.failNext(QStringLiteral("markWatched"), TrackerApiException(TrackerService::anilist, 500));
    run(writes.applyWrite(&fakes.anilist, animeEpisode(5), scope(), true));
    ASSERT_EQ(queued().size(), 1);
    // Episode 3 does not cover a claim of 5; episode 7 does.
    run(writes.applyWrite(&fakes.anilist, animeEpisode(3), scope(), true));
    ASSERT_EQ(queued().size(), 1);
    EXPECT_EQ(queued()[0].progressClaim, 5);
    run(writes.applyWrite(&fakes.anilist, animeEpisode(7), scope(), true));
    EXPECT_TRUE(queued().isEmpty());
    // The stored form of the queue is empty too, so a restart would not bring the covered write
    // back.
    EXPECT_EQ(storedQueue(), QString());
}

// An AniDB id alone gives no coalesce key for Trakt, and without a key a queued item could not be
// matched with later writes of the row.
TEST_F(TrackerWatchedWritesTest, AFailedWriteWithoutARowIdentityIsNotQueued)
{
    ExternalIds anidbOnly;
    anidbOnly.anidb = QStringLiteral("69");
    fakes.trakt.failNext(QStringLiteral("markWatched"), TrackerApiException(TrackerService::trakt, 500));
    run(writes.applyWrite(&fakes.trakt,
                          TrackerContext::movie(std::nullopt, anidbOnly, QStringLiteral("srv:m"), QStringLiteral("a")),
                          scope(), true));
    // The log line is the same as for a write that is queued, so only the check of the queue
    // itself tells the two apart.
    EXPECT_TRUE(logged(QStringLiteral("trakt: markWatched failed, queued for retry")));
    EXPECT_TRUE(queued().isEmpty());
}

// MAL is left out because it may not write, Simkl because its filter turns down the library
// "srv:tv" that the episode belongs to. AniList is called although the episode has no anime ids:
// dispatch does not choose trackers by the ids at hand.
TEST_F(TrackerWatchedWritesTest, ADispatchKeepsToTrackersThatMayWriteAndToItsProfile)
{
    fakes.mal.setCanWriteWatched(false);
    fakes.simkl.setLibraryFilter([](const std::optional<QString> &key) { return key != QStringLiteral("srv:tv"); });
    run(writes.dispatch(fakes.all(), traktEpisode(), scope(), true));
    EXPECT_EQ(fakes.mal.countOf(QStringLiteral("markWatched")), 0);
    EXPECT_EQ(fakes.simkl.countOf(QStringLiteral("markWatched")), 0);
    EXPECT_EQ(fakes.trakt.countOf(QStringLiteral("markWatched")), 1);
    EXPECT_EQ(fakes.anilist.countOf(QStringLiteral("markWatched")), 1);

    // Begun under a profile that is no longer active: nothing.
    const TrackerWriteScope stale = scope();
    profiles.supersede();
    run(writes.dispatch(fakes.all(), traktEpisode(), stale, true));
    // Still the one call of the first dispatch.
    EXPECT_EQ(fakes.trakt.countOf(QStringLiteral("markWatched")), 1);
}

// One way for a replay to fail. `name` becomes part of the test's name, so it has to be unique and
// made of letters and digits. `error` is a factory that hides the exception's type, which lets
// different exceptions share one table.
struct QueuedWriteReplayFailure
{
    const char *name;
    std::function<std::exception_ptr()> error;
    TrackerWriteDisposition expected;
};

class QueuedWriteReplayFailureTest : public TrackerWatchedWritesTest,
                                     public ::testing::WithParamInterface<QueuedWriteReplayFailure>
{};

// A single call is expected in each case, since a replay does not try again by itself. The log
// line tells a deferral, where the service as a whole is not taking writes, from a failure of this
// one write.
TEST_P(QueuedWriteReplayFailureTest, IsDeferredWhenTheServiceIsNotTakingWrites)
{
    fakes.trakt.failNext(QStringLiteral("markWatched"), GetParam().error());
    EXPECT_EQ(replay(queuedTraktWrite(), scope()), GetParam().expected);
    EXPECT_EQ(fakes.trakt.countOf(QStringLiteral("markWatched")), 1);
    EXPECT_TRUE(logged(GetParam().expected == TrackerWriteDisposition::deferredService
                               ? QStringLiteral("trakt: queued write deferred, service not taking writes")
                               : QStringLiteral("trakt: queued write failed, will retry")));
}

// Keeps a copy of `e` under its exact type E, so that handlers for that type catch it, and makes a
// new exception pointer on each call.
template <typename E>
std::function<std::exception_ptr()> replayError(E e)
{
    return [e] { return std::make_exception_ptr(e); };
}

// Deferred are the cases that say nothing about the write itself: no answer, an aborted request,
// rate limits, a 503, and a refresh that failed for now (502, false). Failed are a refresh that
// failed for good (401, true), a 404 and an answer that cannot be read.
INSTANTIATE_TEST_SUITE_P(
        Cases, QueuedWriteReplayFailureTest,
        ::testing::Values(
                QueuedWriteReplayFailure{"Timeout",
                                         replayError(TimeoutException(QStringLiteral("Trakt timed out"), 20000)),
                                         TrackerWriteDisposition::deferredService},
                QueuedWriteReplayFailure{"Transport",
                                         replayError(HttpClientException(QStringLiteral("Connection refused"))),
                                         TrackerWriteDisposition::deferredService},
                QueuedWriteReplayFailure{"Aborted", replayError(HttpRequestAbortedException(QStringLiteral("aborted"))),
                                         TrackerWriteDisposition::deferredService},
                QueuedWriteReplayFailure{"RateLimited",
                                         replayError(TrackerRateLimitException(TrackerService::trakt, 30)),
                                         TrackerWriteDisposition::deferredService},
                QueuedWriteReplayFailure{
                        "AuthForNow",
                        replayError(TrackerAuthException(TrackerService::trakt,
                                                         QStringLiteral("Refresh failed: HTTP 502"), 502, false)),
                        TrackerWriteDisposition::deferredService},
                QueuedWriteReplayFailure{"Http429", replayError(TrackerApiException(TrackerService::trakt, 429)),
                                         TrackerWriteDisposition::deferredService},
                QueuedWriteReplayFailure{"Http503", replayError(TrackerApiException(TrackerService::trakt, 503)),
                                         TrackerWriteDisposition::deferredService},
                QueuedWriteReplayFailure{
                        "AuthForGood",
                        replayError(TrackerAuthException(TrackerService::trakt,
                                                         QStringLiteral("Refresh failed: HTTP 401"), 401, true)),
                        TrackerWriteDisposition::failed},
                QueuedWriteReplayFailure{"Http404", replayError(TrackerApiException(TrackerService::trakt, 404)),
                                         TrackerWriteDisposition::failed},
                QueuedWriteReplayFailure{"BadAnswer", replayError(TypeError(QStringLiteral("not an object"))),
                                         TrackerWriteDisposition::failed}),
        [](const ::testing::TestParamInfo<QueuedWriteReplayFailure> &info) { return std::string(info.param.name); });

// Skipped keeps the item for a later flush, done lets it be dropped. Each obstacle is taken away
// before the next is set up, because one left in place could decide the following result in its
// stead.
TEST_F(TrackerWatchedWritesTest, AReplayIsKeptOrDroppedWithoutCallingTheServiceWhenItCannotOrNeedNotBeMade)
{
    const TrackerWriteQueueItem item = queuedTraktWrite();

    fakes.trakt.setCanWriteWatched(false); // Trakt's watched sync is off, or no account
    EXPECT_EQ(replay(item, scope()), TrackerWriteDisposition::skipped);
    // No value hands the decision back to the fake's own default.
    fakes.trakt.setCanWriteWatched(std::nullopt);

    const TrackerWriteScope stale = scope();
    profiles.supersede();
    EXPECT_EQ(replay(item, stale), TrackerWriteDisposition::skipped);

    fakes.trakt.setLibraryFilter([](const std::optional<QString> &) { return false; });
    EXPECT_EQ(replay(item, scope()), TrackerWriteDisposition::done);
    EXPECT_TRUE(logged(QStringLiteral("trakt: queued write dropped — library filtered out")));
    fakes.trakt.setLibraryFilter({});

    // A direct write of the row has just succeeded.
    const qint64 token = queue->noteDirectWrite(QStringLiteral("p1"), item.coalesceKey);
    EXPECT_EQ(replay(item, scope()), TrackerWriteDisposition::done);
    EXPECT_TRUE(logged(QStringLiteral("trakt: queued write for ep-3 already covered by a newer write")));
    // The token returned by noteDirectWrite is needed to withdraw that same note. With the note
    // still there, the last replay would count as covered and never reach Trakt.
    queue->clearDirectWrite(QStringLiteral("p1"), item.coalesceKey, token);

    // None of the four replays so far has got as far as the service.
    EXPECT_EQ(fakes.trakt.countOf(QStringLiteral("markWatched")), 0);

    EXPECT_EQ(replay(item, scope()), TrackerWriteDisposition::done);
    EXPECT_TRUE(logged(QStringLiteral("trakt: replayed queued write for ep-3")));
    ASSERT_EQ(fakes.trakt.countOf(QStringLiteral("markWatched")), 1);
    // Trakt is given the time of the original mark, not that of the replay.
    EXPECT_EQ(fakes.trakt.calls().back().watchedAt, item.watchedAt());
}

// The queue through the coordinator: a mark that fails is queued, waits while
// the service is down, across a restart, and is replayed once it is back.
TEST_F(CoordinatorFixture, AQueuedWriteOutlivesARestartAndIsReplayedOnceWhenTheServiceIsBack)
{
    // The ids give the movie its row identity; without one a failed write would not be queued.
    client->externalIds.insert(QStringLiteral("m-1"), externalIds("tt0133093"));
    fakes.trakt.failAlways(QStringLiteral("markWatched"), TrackerApiException(TrackerService::trakt, 503));
    runWithClock(coordinator->markWatched(movieItem(QStringLiteral("m-1")), client));
    EXPECT_TRUE(logged(QStringLiteral("trakt: markWatched failed, queued for retry")));
    ASSERT_EQ(queued().size(), 1);
    const QString made = queued()[0].watchedAtIso;

    clock.advance(60'000);
    runWithClock(coordinator->flushWriteQueueAndWait());
    ASSERT_EQ(queued().size(), 1);
    // A 503 defers the write and does not use up an attempt, so a long outage cannot wear the item
    // out.
    EXPECT_EQ(queued()[0].attempts, 0);

    makeCoordinator(true);
    coordinator->onActiveProfileChanged(QStringLiteral("p1"));
    // Forgets the calls that failed, so that the counts below cover only what the new coordinator
    // sends.
    fakes.trakt.clearCalls();
    fakes.trakt.succeedAlways(QStringLiteral("markWatched"));
    runWithClock(coordinator->flushWriteQueueAndWait());

    ASSERT_EQ(fakes.trakt.countOf(QStringLiteral("markWatched")), 1);
    EXPECT_EQ(fakes.trakt.calls()[0].watchedAt, QDateTime::fromString(made, Qt::ISODateWithMs));
    EXPECT_EQ(storedQueue(), QString());
    // A second flush sends nothing more: the item left the queue with its first success.
    runWithClock(coordinator->flushWriteQueueAndWait());
    EXPECT_EQ(fakes.trakt.countOf(QStringLiteral("markWatched")), 1);
}

// Each profile has its own queue. Flushing under p2 neither sends nor removes what p1 has waiting,
// and the item goes out once p1 is active again.
TEST_F(CoordinatorFixture, AFlushAfterAProfileSwitchReplaysThatProfilesQueue)
{
    client->externalIds.insert(QStringLiteral("m-1"), externalIds("tt0133093"));
    fakes.simkl.failNext(QStringLiteral("markWatched"), TrackerApiException(TrackerService::simkl, 500));
    runWithClock(coordinator->markWatched(movieItem(QStringLiteral("m-1")), client));
    ASSERT_EQ(queued().size(), 1);

    coordinator->onActiveProfileChanged(QStringLiteral("p2"));
    // Drops the failed direct call from the record, so the 0 and the 1 below count replays alone.
    // failNext was used up by that call, which is why the replay succeeds.
    fakes.simkl.clearCalls();
    runWithClock(coordinator->flushWriteQueueAndWait());
    EXPECT_EQ(fakes.simkl.countOf(QStringLiteral("markWatched")), 0);
    EXPECT_EQ(queued(QStringLiteral("p1")).size(), 1);

    coordinator->onActiveProfileChanged(QStringLiteral("p1"));
    runWithClock(coordinator->flushWriteQueueAndWait());
    EXPECT_EQ(fakes.simkl.countOf(QStringLiteral("markWatched")), 1);
    EXPECT_TRUE(queued(QStringLiteral("p1")).isEmpty());
}

} // namespace
} // namespace zorvan::test
