// Replaying the queue: dispositions, attempts, single-flight runs across
// profiles, and the markers of direct writes.

#include "app/trackers/core/tracker_errors.h"
#include "tests/app/trackers/services/write_queue/write_queue_fixture.h"
#include "tests/support/event_loop.h"
#include "tests/support/fake_trackers.h"
#include "tests/support/memory_log.h"

#include <gtest/gtest.h>

namespace zorvan::test {
namespace {

class WriteQueueFlushTest : public WriteQueueFixture
{};

// Writes the item through the tracker: a refused or unreachable service
// (HTTP 429, 5xx) defers it, another failure counts an attempt.
QCoro::Task<TrackerWriteDisposition> queueReplayThrough(FakeTrackerBase *tracker, TrackerWriteQueueItem item)
{
    // Stays empty when the call returns normally, which ends as done. Exceptions other than
    // TrackerApiException are not turned into a disposition but pass to whoever awaits the task.
    // The item is a by-value parameter, so the coroutine owns its context while the tracker call
    // is suspended; the tracker is only borrowed.
    std::optional<TrackerWriteDisposition> failed;
    try {
        if (item.watched)
            co_await tracker->markWatched(item.ctx, item.watchedAt());
        else
            co_await tracker->markUnwatched(item.ctx);
    } catch (const TrackerApiException &error) {
        // 429 and 503 give deferredService, while 404 gives failed and so costs the item an
        // attempt.
        const bool later = error.statusCode() == 429 || error.statusCode() >= 500;
        failed = later ? TrackerWriteDisposition::deferredService : TrackerWriteDisposition::failed;
    }
    co_return failed.value_or(TrackerWriteDisposition::done);
}

QCoro::Task<TrackerWriteDisposition> queueAnswerOnceOpen(SharedFuture<void> gate, TrackerWriteDisposition disposition)
{
    // With an already completed future this answers without waiting, so the same helper serves
    // gated and immediate replays.
    co_await gate;
    co_return disposition;
}

QCoro::Task<TrackerWriteDisposition> queueFailAfter(SharedFuture<void> gate)
{
    // Waiting first lets a test start a second flush while this replay is still pending; the
    // exception then reaches the run through the task.
    co_await gate;
    throw StateError(QStringLiteral("replay broke"));
}

TEST_F(WriteQueueFlushTest, AWriteTheServiceRefusedWith503SurvivesARestartAndIsReplayedOnceWhenItTakesIt)
{
    FakeScrobbleTracker trakt(TrackerService::trakt);
    trakt.failAlways(QStringLiteral("markWatched"), TrackerApiException(TrackerService::trakt, 503));
    enqueue(traktMovie(QStringLiteral("tt0111161"), QStringLiteral("42")));
    // A plain function, not a coroutine: pointer and item pass into the frame of
    // queueReplayThrough, so the task needs nothing from this closure once the call has returned.
    auto replay = [&trakt](TrackerWriteQueueItem item) { return queueReplayThrough(&trakt, std::move(item)); };
    flush(replay);
    EXPECT_EQ(trakt.countOf(QStringLiteral("markWatched")), 1);
    const QList<TrackerWriteQueueItem> kept = load();
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(kept[0].attempts, 0); // a deferred service costs no attempt

    // The new queue has only the preferences to read from, so a replay after this point proves
    // that the deferred item was stored.
    restartQueue();
    trakt.succeedAlways(QStringLiteral("markWatched"));
    // Forgets the refused call, so the counts below cover only the replays after the restart.
    trakt.clearCalls();
    flush(replay);
    const auto calls = trakt.callsOf(QStringLiteral("markWatched"));
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].ctx->ratingKey, QStringLiteral("42"));
    EXPECT_EQ(calls[0].watchedAt, QDateTime(QDate(2026, 12, 30), QTime(20, 15), Qt::UTC));
    // Removing the last item removes the key as well; no empty array is left in the store.
    EXPECT_FALSE(store()->containsKey(QStringLiteral("user_p1_tracker_write_queue")));
    restartQueue();
    EXPECT_FALSE(store()->containsKey(QStringLiteral("user_p1_tracker_write_queue")));

    // The count stays at 1 because the queue is empty and the replay is not called again.
    flush(replay);
    EXPECT_EQ(trakt.countOf(QStringLiteral("markWatched")), 1);
}

TEST_F(WriteQueueFlushTest, EachDispositionDecidesWhatStaysAndADeferredServiceIsSkippedForTheRun)
{
    FakeTrackers trackers;
    // Only the first Trakt call fails. A second call in the same run would succeed, so the count
    // of 1 below can only come from skipping t2, not from another refusal.
    trackers.trakt.failNext(QStringLiteral("markWatched"), TrackerApiException(TrackerService::trakt, 503));
    trackers.simkl.failAlways(QStringLiteral("markWatched"), TrackerApiException(TrackerService::simkl, 404));
    trackers.mal.setCanWriteWatched(false);

    TrackerWriteQueueItem trakt1 = traktMovie(QStringLiteral("tt1"), QStringLiteral("t1"));
    TrackerWriteQueueItem trakt2 = traktMovie(QStringLiteral("tt2"), QStringLiteral("t2"));
    TrackerWriteQueueItem simkl = traktMovie(QStringLiteral("tt3"), QStringLiteral("s3"));
    // The helper builds Trakt items, and a key starts with its service, so service and key are
    // changed together here and for the items below.
    simkl.service = TrackerService::simkl;
    simkl.coalesceKey = QStringLiteral("simkl|movie|imdb=tt3");
    TrackerWriteQueueItem mdblist = traktMovie(QStringLiteral("tt4"), QStringLiteral("m4"));
    mdblist.service = TrackerService::mdblist;
    mdblist.coalesceKey = QStringLiteral("mdblist|movie|imdb=tt4");
    TrackerWriteQueueItem mal = anilistEpisode(21, 2, 2);
    mal.service = TrackerService::mal;
    mal.coalesceKey = QStringLiteral("mal|series|21");
    for (const TrackerWriteQueueItem &item : {trakt1, simkl, trakt2, mdblist, mal})
        enqueue(item);

    // Returns the task of a free coroutine in both branches. An item whose tracker cannot write
    // now is answered with skipped and does not touch the tracker.
    auto replay = [&trackers](TrackerWriteQueueItem item) -> QCoro::Task<TrackerWriteDisposition> {
        FakeTrackerBase &tracker = trackers.byService(item.service);
        if (!tracker.canWriteWatched())
            return queueAnswerOnceOpen(SharedFuture<void>::completed(), TrackerWriteDisposition::skipped);
        return queueReplayThrough(&tracker, std::move(item));
    };
    flush(replay);

    EXPECT_EQ(trackers.trakt.countOf(QStringLiteral("markWatched")), 1); // t2 waits for the next run
    EXPECT_EQ(trackers.simkl.countOf(QStringLiteral("markWatched")), 1);
    EXPECT_EQ(trackers.mdblist.countOf(QStringLiteral("markWatched")), 1);
    const QList<TrackerWriteQueueItem> items = load();
    // Only the finished mdblist item is gone; the others keep the order in which they were queued,
    // with t2 still behind the simkl item although it was not tried.
    ASSERT_EQ(queuedKeysOf(items),
              (QStringList{trakt1.coalesceKey, simkl.coalesceKey, trakt2.coalesceKey, mal.coalesceKey}));
    EXPECT_EQ(items[0].attempts, 0);
    EXPECT_EQ(items[1].attempts, 1); // 404: one failed attempt
    EXPECT_EQ(items[2].attempts, 0);
    // Comparing the whole item shows that skipped changes nothing in it, attempts included.
    EXPECT_EQ(items[3], mal);

    // The next run takes Trakt again.
    flush(replay);
    // One refused call in the first run plus t1 and t2 in this one make 3. Both succeed and leave;
    // simkl fails again but is still under the limit of attempts.
    EXPECT_EQ(trackers.trakt.countOf(QStringLiteral("markWatched")), 3);
    EXPECT_EQ(queuedKeysOf(load()), (QStringList{simkl.coalesceKey, mal.coalesceKey}));
}

TEST_F(WriteQueueFlushTest, AnItemIsReplayedAtMostFiveTimes)
{
    TrackerWriteQueueItem worn = traktMovie(QStringLiteral("tt9"), QStringLiteral("worn"));
    // Already at the limit, so the run drops it without handing it to the replay; only tt1 is seen
    // below.
    worn.attempts = 5;
    enqueue(worn);
    enqueue(traktMovie(QStringLiteral("tt1"), QStringLiteral("fresh")));

    QList<TrackerWriteQueueItem> replayed;
    flush(answering(TrackerWriteDisposition::failed, &replayed));
    EXPECT_EQ(queuedKeysOf(replayed), QStringList{QStringLiteral("trakt|movie|imdb=tt1")});
    EXPECT_TRUE(logged(LogLevel::warning, QStringLiteral("Tracker write queue: dropping trakt worn after 5 attempts")));

    // The flush above replayed the fresh item with attempts 0. Rounds 0 to 3 replay it with 1, 2,
    // 3 and 4, which makes five replays, the last seen with 4. The two rounds left over show that
    // nothing is replayed after that.
    for (int run = 0; run < 6; ++run)
        flush(answering(TrackerWriteDisposition::failed, &replayed));
    EXPECT_EQ(replayed.size(), 5);
    EXPECT_EQ(replayed.last().attempts, 4);
    EXPECT_TRUE(load().isEmpty());
    EXPECT_TRUE(
            logged(LogLevel::warning, QStringLiteral("Tracker write queue: dropping trakt fresh after 5 attempts")));
}

TEST_F(WriteQueueFlushTest, AReplayThatFailsLeavesTheStoredQueueAsItWasBeforeThePass)
{
    enqueue(traktMovie(QStringLiteral("tt1")));
    enqueue(traktMovie(QStringLiteral("tt2")));
    int calls = 0;
    // Not a coroutine, so the second call throws directly from the replay function instead of
    // through a task. The run has to treat that as a failure too.
    auto replay = [&calls](TrackerWriteQueueItem) -> QCoro::Task<TrackerWriteDisposition> {
        if (++calls == 2)
            throw StateError(QStringLiteral("replay broke"));
        return queueAnswerOnceOpen(SharedFuture<void>::completed(), TrackerWriteDisposition::done);
    };
    EXPECT_THROW(flush(replay), StateError);
    // A success counts only once its pass has finished, so a replay must tolerate being given the
    // same write twice.
    EXPECT_EQ(load().size(), 2); // the first one's success is replayed again later

    // The failed run no longer blocks the next one.
    flush(answering(TrackerWriteDisposition::done, nullptr));
    EXPECT_TRUE(load().isEmpty());
}

TEST_F(WriteQueueFlushTest, FlushesAskedDuringARunMakeItGoExactlyOneMorePass)
{
    enqueue(traktMovie(QStringLiteral("tt1")));
    // Keeps the first replay pending until the test opens it. The lambda below borrows this and
    // `calls`, so the run has to end before the test does.
    Promise<void> gate;
    int calls = 0;
    auto replay = [&](TrackerWriteQueueItem) {
        ++calls;
        // Skipped keeps the item queued, so a further pass has something to replay and shows up in
        // the count.
        return queueAnswerOnceOpen(gate.future(), TrackerWriteDisposition::skipped);
    };
    const SharedFuture<void> run = queue().flush(QStringLiteral("p1"), replay);
    // Makes sure the pass has reached the replay, so the flushes below arrive in the middle of it
    // and not before it starts.
    ASSERT_TRUE(spinUntil([&] { return calls == 1; }));
    // Joined, each giving the running completion; the replay they bring is not used.
    int otherReplays = 0;
    auto other = [&otherReplays](TrackerWriteQueueItem) {
        ++otherReplays;
        return queueAnswerOnceOpen(SharedFuture<void>::completed(), TrackerWriteDisposition::done);
    };
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(queue().flush(QStringLiteral("p1"), other).sameAs(run));
    gate.setValue();
    runTask(awaitShared(run));
    // One call for the pass that was running and one for the single pass that all three requests
    // share. The open gate lets the second call answer at once.
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(otherReplays, 0);
    EXPECT_EQ(load().size(), 1);
}

TEST_F(WriteQueueFlushTest, AnotherProfilesFlushWaitsForTheRunningOneAndSharesItsFailure)
{
    enqueue(traktMovie(QStringLiteral("tt1")), QStringLiteral("a"));
    enqueue(traktMovie(QStringLiteral("tt2")), QStringLiteral("b"));
    Promise<void> gate;
    QStringList order;
    auto replayA = [&](TrackerWriteQueueItem) {
        order.append(QStringLiteral("a"));
        return queueAnswerOnceOpen(gate.future(), TrackerWriteDisposition::done);
    };
    auto replayB = [&](TrackerWriteQueueItem) {
        order.append(QStringLiteral("b"));
        return queueAnswerOnceOpen(SharedFuture<void>::completed(), TrackerWriteDisposition::done);
    };
    const SharedFuture<void> runA = queue().flush(QStringLiteral("a"), replayA);
    const SharedFuture<void> runB = queue().flush(QStringLiteral("b"), replayB);
    // Profile a is now held at its gate; draining the events then gives b every chance to start,
    // so its absence from the order means it is waiting.
    ASSERT_TRUE(spinUntil([&] { return !order.isEmpty(); }));
    drainEvents();
    EXPECT_EQ(order, QStringList{QStringLiteral("a")});
    gate.setValue();
    // Waiting for b alone is enough: its run starts only after the one of a has ended.
    runTask(awaitShared(runB));
    EXPECT_TRUE(runA.isReady());
    EXPECT_EQ(order, (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_TRUE(load(QStringLiteral("b")).isEmpty());

    // When the running run fails, the waiting one fails with it and replays nothing.
    enqueue(traktMovie(QStringLiteral("tt1")), QStringLiteral("a"));
    enqueue(traktMovie(QStringLiteral("tt2")), QStringLiteral("b"));
    Promise<void> failGate;
    auto failingA = [&](TrackerWriteQueueItem) { return queueFailAfter(failGate.future()); };
    order.clear();
    const SharedFuture<void> failingRun = queue().flush(QStringLiteral("a"), failingA);
    const SharedFuture<void> waiting = queue().flush(QStringLiteral("b"), replayB);
    failGate.setValue();
    // The error comes from the replay of a, since replayB itself does not throw. The empty order
    // shows it was not called, and the item of b stays queued for a later flush.
    EXPECT_THROW(runTask(awaitShared(waiting)), StateError);
    EXPECT_TRUE(failingRun.hasError());
    EXPECT_TRUE(order.isEmpty());
    EXPECT_EQ(load(QStringLiteral("b")).size(), 1);
}

TEST_F(WriteQueueFlushTest, MarkersOfDirectWritesSupersedeTheWritesTheyCover)
{
    const TrackerWriteQueueItem unclaimed = traktMovie(QStringLiteral("tt1"));
    EXPECT_FALSE(queue().isSuperseded(QStringLiteral("p1"), unclaimed));
    // Each note returns a token for its marker. Two direct writes of one row may overlap: the
    // later note takes over the marker, and clearing with the earlier token has no effect, so the
    // write that ends first does not remove the protection of the one still running.
    const qint64 first = queue().noteDirectWrite(QStringLiteral("p1"), unclaimed.coalesceKey);
    const qint64 second = queue().noteDirectWrite(QStringLiteral("p1"), unclaimed.coalesceKey);
    EXPECT_EQ(first, 1);
    EXPECT_TRUE(queue().isSuperseded(QStringLiteral("p1"), unclaimed));
    EXPECT_FALSE(queue().isSuperseded(QStringLiteral("p2"), unclaimed)); // per profile
    queue().clearDirectWrite(QStringLiteral("p1"), unclaimed.coalesceKey, first);
    EXPECT_TRUE(queue().isSuperseded(QStringLiteral("p1"), unclaimed)); // the newer marker stays
    queue().clearDirectWrite(QStringLiteral("p1"), unclaimed.coalesceKey, second);
    EXPECT_FALSE(queue().isSuperseded(QStringLiteral("p1"), unclaimed));

    struct Case
    {
        // The progress the direct write has applied; empty when it carries no number, as for a
        // movie.
        std::optional<int> applied;
        std::optional<int> claim;
        bool covered;
    };
    // A queued write is covered unless both numbers are present and its claim is higher: with 7
    // applied, claims 6 and 7 are covered and 8 is not, because episode 8 would still be new to
    // the service. A missing number on either side counts as covered.
    const Case cases[] = {
            {std::nullopt, 8, true}, {7, std::nullopt, true}, {7, 7, true}, {7, 6, true}, {7, 8, false},
    };
    for (const Case &c : cases) {
        const TrackerWriteQueueItem item = anilistEpisode(21, 1, c.claim);
        EXPECT_EQ(TrackerWriteQueue::covers(c.applied, item), c.covered);
        // The marker must give the same verdict as covers(). It is cleared at the end of each
        // turn, since all cases share the key of series 21 and a leftover would affect the next
        // one.
        const qint64 token = queue().noteDirectWrite(QStringLiteral("p1"), item.coalesceKey, c.applied);
        EXPECT_EQ(queue().isSuperseded(QStringLiteral("p1"), item), c.covered);
        queue().clearDirectWrite(QStringLiteral("p1"), item.coalesceKey, token);
    }
}

TEST_F(WriteQueueFlushTest, InvalidateDropsOnlyTheQueuedWritesTheAppliedOneCovers)
{
    enqueue(anilistEpisode(21, 8, 8));
    enqueue(traktMovie(QStringLiteral("tt1")));
    // Progress 7 does not cover the queued claim of 8, so both items stay; the next call applies 8
    // and removes it. The Trakt item has another key and is untouched by either.
    runTask(queue().invalidate(QStringLiteral("p1"), QStringLiteral("anilist|series|21"), 7));
    EXPECT_EQ(load().size(), 2);
    runTask(queue().invalidate(QStringLiteral("p1"), QStringLiteral("anilist|series|21"), 8));
    EXPECT_TRUE(logged(LogLevel::debug, QStringLiteral("Tracker write queue: dropped superseded anilist|series|21")));
    // A movie has no progress, so an empty value covers the queued write whatever it holds.
    runTask(queue().invalidate(QStringLiteral("p1"), QStringLiteral("trakt|movie|imdb=tt1"), std::nullopt));
    EXPECT_TRUE(load().isEmpty());
    EXPECT_FALSE(store()->containsKey(QStringLiteral("user_p1_tracker_write_queue")));
}

} // namespace
} // namespace zorvan::test
