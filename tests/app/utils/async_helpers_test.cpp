/*
 * Tests the asynchronous building blocks one by one: shared initialisation, serial jobs,
 * debouncing, overtaken writes, merged loads, timeouts, pool work and notifications. Most tests
 * hold a coroutine at a Promise, look at the state while it is suspended, then settle the promise
 * and look again. Settling resumes the waiting coroutine before setValue() or setException()
 * returns, so the checks can follow directly. Timed tests put a ManualClock in place instead of
 * waiting, and the notifier test turns the Qt event loop by hand.
 */
#include "app/utils/async/async_singleton.h"
#include "app/utils/async/coalesced_load_coordinator.h"
#include "app/utils/async/debouncer.h"
#include "app/utils/async/latest_async_write.h"
#include "app/utils/async/named_timeout.h"
#include "app/utils/async/pool_run.h"
#include "app/utils/async/serial_future_queue.h"
#include "app/utils/base_notifier.h"
#include "tests/support/coro.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>

#include <memory>
#include <vector>

using namespace zorvan;
using zorvan::test::runTask;

namespace {

// Lets a test finish a coroutine's pending step by hand.
template <typename T>
QCoro::Task<T> awaitPromise(Promise<T> promise)
{
    // The coroutine holds its own copy of the promise. Copies share one state, so settling the
    // test's copy resumes this one.
    co_return co_await promise.future();
}

QCoro::Task<void> awaitVoid(Promise<void> promise)
{
    co_await promise.future();
}

// Starts a coroutine now and keeps its outcome for later inspection.
template <typename T>
struct SharedStarted
{
    SharedFuture<T> future;
    explicit SharedStarted(QCoro::Task<T> task) : future(share(std::move(task))) {}
    bool ready() const { return future.isReady(); }
};

struct Service
{
    int id;
    bool initialised = false;
};

TEST(AsyncSingleton, ConcurrentCallersShareOneInitialisationAndAFailureIsNotCached)
{
    AsyncSingleton<Service> singleton;
    int created = 0;
    Promise<void> gate;
    // The id is the number of the creation, so it tells a fresh instance (2) from the failed one
    // (1).
    auto create = [&] { return std::make_shared<Service>(Service{++created}); };
    auto init = [&](Service &) { return awaitVoid(gate); };

    // This call creates the service and stops in init at the gate. The next one finds that work
    // under way and joins it, so create is not called again.
    SharedStarted<std::shared_ptr<Service>> first(singleton.getInstance(create, init));
    SharedStarted<std::shared_ptr<Service>> second(singleton.getInstance(create, init));
    EXPECT_EQ(created, 1);
    EXPECT_EQ(singleton.current()->id, 1); // readable while initialising
    EXPECT_FALSE(first.ready() || second.ready());
    gate.setException(std::make_exception_ptr(StateError(QStringLiteral("init failed"))));
    // The future goes in as a parameter, which is copied into the coroutine's frame, and awaiting
    // it rethrows the stored error.
    EXPECT_THROW(runTask([](auto f) -> QCoro::Task<std::shared_ptr<Service>> { co_return co_await f; }(first.future)),
                 StateError);
    EXPECT_TRUE(second.future.hasError());
    // The failed instance is dropped, so the next call starts over with create.
    EXPECT_EQ(singleton.current(), nullptr);

    auto third = runTask(singleton.getInstance(create, [](Service &s) -> QCoro::Task<void> {
        s.initialised = true;
        co_return;
    }));
    EXPECT_EQ(third->id, 2);
    EXPECT_TRUE(third->initialised);
    EXPECT_TRUE(singleton.isInitialized());
    // This init would throw, as its gate has already failed. Getting the instance back shows that
    // init is not run again.
    EXPECT_EQ(runTask(singleton.getInstance(create, init)), third);
    EXPECT_EQ(runTask(singleton.getInstance(create, init)), third); // the instance is kept, not handed away
    EXPECT_EQ(singleton.current(), third);
    EXPECT_EQ(created, 2);
}

TEST(SerialFutureQueue, RunsJobsOneAfterAnotherAndIsolatesAFailure)
{
    SerialFutureQueue queue;
    std::vector<QString> log;
    Promise<int> firstGate;
    SharedStarted<int> a(queue.run([&] {
        log.push_back(QStringLiteral("a"));
        return awaitPromise(firstGate);
    }));
    SharedStarted<int> b(queue.run([&]() -> QCoro::Task<int> {
        log.push_back(QStringLiteral("b"));
        throw ArgumentError(QStringLiteral("b failed"));
        // Never reached, but a co_return makes the lambda a coroutine. Without it the throw would
        // leave the call itself instead of failing the returned task.
        co_return 0;
    }));
    SharedStarted<int> c(queue.run([&]() -> QCoro::Task<int> {
        log.push_back(QStringLiteral("c"));
        co_return 3;
    }));
    // Job a has started and is held at its gate; b and c are queued without their functions having
    // been called.
    EXPECT_EQ(log, std::vector<QString>{QStringLiteral("a")});
    // Finishing a runs b and c in turn before this call returns. The failure of b stays in its own
    // future, so c still starts.
    firstGate.setValue(1);
    EXPECT_EQ(log, (std::vector<QString>{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
    EXPECT_FALSE(a.future.hasError());
    EXPECT_TRUE(b.future.hasError());
    EXPECT_FALSE(c.future.hasError());
    EXPECT_EQ(runTask([](SharedFuture<int> f) -> QCoro::Task<int> { co_return co_await f; }(c.future)), 3);
}

TEST(SerialFutureQueue, ResetLetsTheNextJobStartAtOnce)
{
    SerialFutureQueue queue;
    Promise<void> gate;
    SharedStarted<void> slow(queue.run([&] { return awaitVoid(gate); }));
    // Reset does not cancel the running job; new jobs merely stop waiting for it. The slow one
    // still completes when its gate opens.
    queue.reset();
    bool ran = false;
    SharedStarted<void> next(queue.run([&]() -> QCoro::Task<void> {
        ran = true;
        co_return;
    }));
    EXPECT_TRUE(ran);
    EXPECT_FALSE(slow.ready());
    gate.setValue();
    EXPECT_TRUE(slow.ready());
}

TEST(SerialFutureQueue, ALongChainOfImmediateJobsDoesNotDeepenTheStack)
{
    SerialFutureQueue queue;
    Promise<void> gate;
    SharedStarted<void> head(queue.run([&] { return awaitVoid(gate); }));
    int count = 0;
    std::vector<SharedStarted<void>> jobs;
    // The returned tasks are dropped at once, and the final count shows that the queue runs the
    // jobs all the same.
    for (int i = 0; i < 100'000; ++i)
        queue.run([&]() -> QCoro::Task<void> {
            ++count;
            co_return;
        });
    // This single call works through all 100,000 queued jobs. If each job started the next from
    // inside itself, the stack would grow with the length of the queue.
    gate.setValue();
    EXPECT_EQ(count, 100'000);
    EXPECT_TRUE(queue.idle().isReady());
}

TEST(Debouncer, OnlyTheLastRunWithinTheDelayFiresOnceAfterItsDelay)
{
    ManualClock clock;
    ScopedClock scoped(clock);
    Debouncer debouncer(300);
    std::vector<int> fired;
    // Runs come at 0, 100, ... 400 ms and each restarts the 300 ms delay. The last is therefore
    // due at 700; the loop leaves the clock at 500, so 199 more stops one short of it.
    for (int i = 1; i <= 5; ++i) {
        debouncer.run([&fired, i] { fired.push_back(i); });
        clock.advance(100);
    }
    EXPECT_TRUE(fired.empty());
    clock.advance(199);
    EXPECT_TRUE(fired.empty());
    clock.advance(1);
    EXPECT_EQ(fired, std::vector<int>{5});
    clock.advance(1000);
    EXPECT_EQ(fired, std::vector<int>{5});

    debouncer.run([&fired] { fired.push_back(6); });
    debouncer.cancel();
    clock.advance(1000);
    EXPECT_EQ(fired, std::vector<int>{5});
}

TEST(LatestAsyncWrite, SkipsOvertakenGenerationsAndReportsWhetherTheValueStands)
{
    LatestAsyncWrite<QString> writes;
    const QString key = QStringLiteral("volume");
    // Each begin() marks a newer value for the key and returns its generation. The second call
    // overtakes the first before either has been written.
    const int first = writes.begin(key);
    const int second = writes.begin(key);
    int calls = 0;
    auto write = [&]() -> QCoro::Task<void> {
        ++calls;
        co_return;
    };
    // An overtaken generation returns false without calling the write function at all.
    EXPECT_FALSE(runTask(writes.commitIfLatest(key, first, write)));
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(runTask(writes.commitIfLatest(key, second, write)));
    EXPECT_EQ(calls, 1);
    // Once the newest generation is written nothing is kept for the key, so the bookkeeping does
    // not grow with the number of keys used.
    EXPECT_EQ(writes.trackedKeys(), 0u);
}

TEST(LatestAsyncWrite, WritesOfOneKeyRunOneAtATimeAndAFailureDoesNotBlockTheNext)
{
    LatestAsyncWrite<int> writes;
    Promise<void> gate;
    const int g1 = writes.begin(7);
    // Generation g1 is still the newest at this point, so its write starts and stops at the gate.
    SharedStarted<bool> one(writes.commitIfLatest(7, g1, [&] { return awaitVoid(gate); }));
    const int g2 = writes.begin(7); // newer value while the first write runs
    bool secondRan = false;
    // The second write has the newest generation but must wait, since the first write of the same
    // key is still running.
    SharedStarted<bool> two(writes.commitIfLatest(7, g2, [&]() -> QCoro::Task<void> {
        secondRan = true;
        co_return;
    }));
    EXPECT_FALSE(secondRan);
    gate.setException(std::make_exception_ptr(StateError(QStringLiteral("disk full"))));
    // The caller of the first write gets its error even though a newer value had overtaken it by
    // then.
    EXPECT_TRUE(one.future.hasError());
    EXPECT_TRUE(secondRan);
    EXPECT_TRUE(runTask([](SharedFuture<bool> f) -> QCoro::Task<bool> { co_return co_await f; }(two.future)));
}

struct LoadLog
{
    int full = 0;
    std::vector<QList<QString>> deltas;
    Promise<void> gate;
    // Read when a full load starts: if set, that load waits for the gate.
    bool gated = false;
};

TEST(CoalescedLoadCoordinator, AFullLoadCoversPendingDeltasAndLaterRequestsJoinTheDrain)
{
    LoadLog log;
    CoalescedLoadCoordinator<QString> loads(
            [&]() -> QCoro::Task<void> {
                ++log.full;
                if (log.gated)
                    co_await log.gate.future();
            },
            [&](QList<QString> keys) -> QCoro::Task<void> {
                // Records the key list of each delta load as it arrives, so merging and the
                // removal of duplicates can be checked.
                log.deltas.push_back(keys);
                co_return;
            });

    log.gated = true;
    const SharedFuture<void> first = loads.requestFull();
    // While the full load runs: a delta and a second full request join the drain.
    const SharedFuture<void> delta = loads.requestDelta({QStringLiteral("a"), QStringLiteral("b")});
    const SharedFuture<void> full = loads.requestFull();
    // All three callers hold the same future, which completes only when the drain has nothing left
    // to do.
    EXPECT_TRUE(first.sameAs(delta) && first.sameAs(full));
    // Cleared before the gate opens, because the second full load starts inside setValue() and is
    // not meant to wait.
    log.gated = false;
    log.gate.setValue();
    EXPECT_TRUE(first.isReady());
    EXPECT_EQ(log.full, 2); // the second full load ran
    EXPECT_TRUE(log.deltas.empty()); // and covered the delta
    EXPECT_FALSE(loads.isDraining());

    runTask([](SharedFuture<void> f) -> QCoro::Task<void> {
        co_await f;
    }(loads.requestDelta({QStringLiteral("x"), QStringLiteral("x"), QStringLiteral("y")})));
    ASSERT_EQ(log.deltas.size(), 1u);
    // The repeated x is passed to the loader once, and the order of first appearance is kept.
    EXPECT_EQ(log.deltas[0], (QList<QString>{QStringLiteral("x"), QStringLiteral("y")}));

    // With no keys there is nothing to load, so the future is complete on return.
    EXPECT_TRUE(loads.requestDelta({}).isReady());
    loads.dispose();
    // After dispose() a request completes without an error but starts no load, so the count stays
    // at 2.
    EXPECT_TRUE(loads.requestFull().isReady());
    EXPECT_EQ(log.full, 2);
}

TEST(CoalescedLoadCoordinator, ALoadFailureReachesTheDrainHoldersAndLeavesLaterRequestsPending)
{
    int deltas = 0;
    CoalescedLoadCoordinator<int> loads(
            []() -> QCoro::Task<void> {
                throw StateError(QStringLiteral("offline"));
                co_return;
            },
            [&](QList<int>) -> QCoro::Task<void> {
                ++deltas;
                co_return;
            });
    const SharedFuture<void> failed = loads.requestFull();
    // The loader throws before it suspends, so the error is already in the future when
    // requestFull() returns.
    EXPECT_TRUE(failed.hasError());
    EXPECT_FALSE(loads.isDraining());
    // A failed drain does not wedge the coordinator: the next request starts a drain of its own
    // and its load runs.
    EXPECT_FALSE(loads.requestDelta({1}).hasError());
    EXPECT_EQ(deltas, 1);
}

TEST(NamedTimeout, FailsWithTheNamedTimeoutAndIgnoresTheLateResult)
{
    ManualClock clock;
    ScopedClock scoped(clock);
    Promise<int> slow;
    SharedStarted<int> guarded(namedTimeout(awaitPromise(slow), 10'000, QStringLiteral("Locale gate")));
    // One millisecond short of the limit the call is still open; the next one ends it.
    clock.advance(9'999);
    EXPECT_FALSE(guarded.ready());
    clock.advance(1);
    ASSERT_TRUE(guarded.future.hasError());
    try {
        runTask([](SharedFuture<int> f) -> QCoro::Task<int> { co_return co_await f; }(guarded.future));
        FAIL() << "expected a timeout";
    } catch (const TimeoutException &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Locale gate timed out"));
        EXPECT_EQ(e.durationMs(), 10'000);
    }
    // The guarded work is not cancelled by the timeout. It may still finish, and its value must
    // not disturb the future that has already failed.
    slow.setValue(5); // ignored

    EXPECT_EQ(runTask(namedTimeout(SharedFuture<int>::completed(7), 10, QStringLiteral("x"))), 7);
    // Neither the call that timed out nor the one that finished early leaves its timer behind.
    EXPECT_EQ(clock.pendingTimers(), 0);
}

TEST(RunInPool, RunsOnAWorkerMoveOnlyWorkTooAndHandsErrorsBack)
{
    const QThread *caller = QThread::currentThread();
    const QThread *ranOn = nullptr;
    // The worker writes ranOn through a reference to a local. That holds because runTask() returns
    // only after the work is done, and the variable is read after that.
    const int sum = runTask(runInPool([&ranOn] {
        ranOn = QThread::currentThread();
        int total = 0;
        for (int i = 1; i <= 100; ++i)
            total += i;
        return total;
    }));
    EXPECT_EQ(sum, 5050);
    EXPECT_NE(ranOn, caller);

    // A capture that cannot be copied still goes to a worker.
    auto owned = std::make_unique<int>(41);
    const QThread *moveOnlyRanOn = nullptr;
    // Owning a unique_ptr makes this lambda move-only, so it could not be stored in a
    // std::function, which needs a copyable target.
    EXPECT_EQ(runTask(runInPool([p = std::move(owned), &moveOnlyRanOn] {
                  moveOnlyRanOn = QThread::currentThread();
                  return *p + 1;
              })),
              42);
    EXPECT_NE(moveOnlyRanOn, caller);

    // The worker's error reaches the caller, whatever its kind; nothing runs twice.
    int attempts = 0;
    // The return type is spelled out because a body that only throws would be deduced as void.
    EXPECT_THROW(runTask(runInPool([&attempts]() -> int {
                     ++attempts;
                     throw StateError(QStringLiteral("no workers here"));
                 })),
                 StateError);
    // A failure is not taken as a reason to run the work again on the calling thread.
    EXPECT_EQ(attempts, 1);

    EXPECT_THROW(runTask(runInPool([]() -> int { throw ArgumentError(QStringLiteral("bad input")); })), ArgumentError);
}

struct Ping
{
    int value;
};

TEST(BaseNotifier, DeliversLaterToTheListenersSubscribedAtNotifyTime)
{
    BaseNotifier<Ping> notifier;
    std::vector<int> all, even, late;
    // The subscription object has to be kept: destroying it ends the listening, as the last block
    // shows with a moved one.
    NotifierSubscription a = notifier.listen([&](const Ping &p) { all.push_back(p.value); });
    NotifierSubscription b = notifier.listenWhere([](const Ping &p) { return p.value % 2 == 0; },
                                                  [&](const Ping &p) { even.push_back(p.value); });
    notifier.notify({1});
    notifier.notify({2});
    // Subscribed after both notifications but before their delivery, so neither 1 nor 2 reaches
    // it.
    NotifierSubscription c = notifier.listen([&](const Ping &p) { late.push_back(p.value); });
    EXPECT_TRUE(all.empty()); // delivered in a later turn of the event loop
    QCoreApplication::processEvents();
    EXPECT_EQ(all, (std::vector<int>{1, 2}));
    EXPECT_EQ(even, std::vector<int>{2});
    EXPECT_TRUE(late.empty());

    notifier.notify({3});
    // Cancelling also stops a delivery that is already queued: this listener was subscribed when 3
    // was sent, yet it never sees it.
    a.cancel();
    QCoreApplication::processEvents();
    EXPECT_EQ(all, (std::vector<int>{1, 2}));
    EXPECT_EQ(late, std::vector<int>{3});
    {
        NotifierSubscription gone = std::move(c);
    }
    // Of the three, a was cancelled and c ended with the inner scope, which leaves b.
    EXPECT_EQ(notifier.listenerCount(), 1u);
}

} // namespace
