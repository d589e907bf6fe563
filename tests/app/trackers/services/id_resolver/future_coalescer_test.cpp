/*
 * Pins down how asynchronous work is shared by a single-slot coalescer, a coalescer with a slot
 * per key, and a cache that also keeps successes. All tests but the last use HandOperation, whose
 * promises stay open until the test completes them, so each test decides whether an operation ends
 * before or after a reset, a clear or the destruction of its owner. The checks directly after a
 * completion run no event loop, so they rely on the helpers reacting at once.
 */
#include "app/utils/async/future_coalescer.h"

#include "tests/support/coro.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace zorvan::future_coalescer_test {
namespace {

// An operation the test completes by hand, counting how often it was started.
// What a test leaves running ends with the operation.
struct HandOperation
{
    int starts = 0;
    // Ordered by start: pending[0] belongs to the first operation really started, not to the first
    // run() call, since a joined call adds no entry.
    std::vector<Promise<int>> pending;

    ~HandOperation()
    {
        // This also reaches promises the test has already completed, so it relies on a second
        // completion having no effect.
        for (Promise<int> &promise : pending)
            promise.setValue(0);
    }

    // Calling starter() starts nothing; the count rises when the returned lambda is invoked. The
    // lambda holds a pointer to this object, which must stay in place while the lambda can still
    // be called.
    auto starter()
    {
        return [this] {
            ++starts;
            pending.emplace_back();
            return pending.back().future();
        };
    }
};

// Reads the result without waiting, so the future must already be complete.
int valueOf(const SharedFuture<int> &future)
{
    return future.await_resume();
}

TEST(FutureCoalescerTest, SharersJoinTheRunningOperationAndTheSlotEmptiesWhenItEnds)
{
    FutureCoalescer<int> coalescer;
    // Declared after the coalescer and so destroyed before it: operations still open are completed
    // while the coalescer exists.
    HandOperation op;
    const SharedFuture<int> first = coalescer.run(op.starter());
    const SharedFuture<int> second = coalescer.run(op.starter());
    EXPECT_EQ(op.starts, 1);
    EXPECT_TRUE(first.sameAs(second));

    op.pending[0].setValue(5);
    EXPECT_EQ(valueOf(second), 5);
    EXPECT_FALSE(coalescer.isRunning());

    // A failure is shared the same way and also empties the slot.
    const SharedFuture<int> failing = coalescer.run(op.starter());
    op.pending[1].setException(std::make_exception_ptr(std::runtime_error("down")));
    EXPECT_TRUE(failing.hasError());
    EXPECT_FALSE(coalescer.isRunning());
    // The third start shows that the failed operation was not handed out again.
    coalescer.run(op.starter());
    EXPECT_EQ(op.starts, 3);
}

TEST(FutureCoalescerTest, AnOperationEndingAfterAResetLeavesTheNewerOneInItsSlot)
{
    FutureCoalescer<int> coalescer;
    HandOperation op;
    const SharedFuture<int> old = coalescer.run(op.starter());
    coalescer.reset();
    const SharedFuture<int> newer = coalescer.run(op.starter());
    EXPECT_EQ(op.starts, 2);
    EXPECT_FALSE(old.sameAs(newer));

    // The old operation ends while the slot holds the newer one. Emptying the slot without
    // checking whose it is would lose the newer operation, and the next run() would start a third.
    op.pending[0].setValue(1);
    EXPECT_TRUE(coalescer.isRunning());
    EXPECT_TRUE(coalescer.run(op.starter()).sameAs(newer));
    EXPECT_EQ(op.starts, 2);
}

TEST(FutureCoalescerTest, CoalescerOutlivedByItsOperationIsNotTouched)
{
    // Declared outside the inner block so that the operation is still open when the coalescer is
    // destroyed.
    HandOperation op;
    SharedFuture<int> running = SharedFuture<int>::completed(0);
    {
        FutureCoalescer<int> coalescer;
        running = coalescer.run(op.starter());
    }
    // The completion arrives with no coalescer left, so its cleanup must not reach for the slot;
    // the holder of the future still gets 9.
    op.pending[0].setValue(9);
    EXPECT_EQ(valueOf(running), 9);
}

TEST(KeyedFutureCoalescerTest, OneOperationPerKeyWhileItRuns)
{
    KeyedFutureCoalescer<QString, int> coalescer;
    HandOperation op;
    const SharedFuture<int> a = coalescer.run(QStringLiteral("a"), op.starter());
    const SharedFuture<int> b = coalescer.run(QStringLiteral("b"), op.starter());
    EXPECT_TRUE(coalescer.run(QStringLiteral("a"), op.starter()).sameAs(a));
    EXPECT_EQ(op.starts, 2);

    // The keys end independently: the failure of "a" leaves the result of "b" intact, and both
    // slots empty.
    op.pending[0].setException(std::make_exception_ptr(std::runtime_error("down")));
    op.pending[1].setValue(2);
    EXPECT_FALSE(coalescer.contains(QStringLiteral("a")));
    EXPECT_FALSE(coalescer.contains(QStringLiteral("b")));
    EXPECT_EQ(valueOf(b), 2);

    // clear() forgets a running key; its late end leaves the new one alone.
    const SharedFuture<int> running = coalescer.run(QStringLiteral("a"), op.starter());
    coalescer.clear();
    const SharedFuture<int> again = coalescer.run(QStringLiteral("a"), op.starter());
    // pending[2] is the "a" started before clear(), since the first "a" and "b" took 0 and 1; the
    // current one is pending[3].
    op.pending[2].setValue(3);
    EXPECT_TRUE(coalescer.contains(QStringLiteral("a")));
    EXPECT_TRUE(coalescer.run(QStringLiteral("a"), op.starter()).sameAs(again));
    EXPECT_EQ(op.starts, 4);
}

TEST(KeyedFutureCacheTest, KeepsSuccessesUntilClearedAndRetriesAFailure)
{
    KeyedFutureCache<QString, int> cache;
    HandOperation op;
    std::vector<QString> errors;
    const auto onError = [&errors](std::exception_ptr error) {
        try {
            std::rethrow_exception(error);
        } catch (const std::runtime_error &e) {
            errors.push_back(QString::fromUtf8(e.what()));
        }
    };

    const SharedFuture<int> failing = cache.run(QStringLiteral("k"), op.starter(), onError);
    // A sharer joins the running operation and gets its failure too.
    const SharedFuture<int> sharer = cache.run(QStringLiteral("k"), op.starter(), onError);
    EXPECT_TRUE(sharer.sameAs(failing));
    op.pending[0].setException(std::make_exception_ptr(std::runtime_error("502")));
    EXPECT_TRUE(sharer.hasError());
    // Two callers passed a handler, but one failed operation reports once.
    EXPECT_EQ(errors, std::vector<QString>{QStringLiteral("502")});
    EXPECT_FALSE(cache.contains(QStringLiteral("k")));

    const SharedFuture<int> retried = cache.run(QStringLiteral("k"), op.starter());
    EXPECT_EQ(op.starts, 2);
    op.pending[1].setValue(7);
    // The success stays: it is handed out again and never run anew.
    EXPECT_TRUE(cache.run(QStringLiteral("k"), op.starter()).sameAs(retried));
    EXPECT_EQ(valueOf(cache.run(QStringLiteral("k"), op.starter())), 7);
    EXPECT_EQ(op.starts, 2);

    // Clearing drops finished successes too, so the same key starts a third operation.
    cache.clear();
    cache.run(QStringLiteral("k"), op.starter());
    EXPECT_EQ(op.starts, 3);
}

TEST(KeyedFutureCacheTest, ACoroutineOperationKeepsItsCapturesUntilItEnds)
{
    KeyedFutureCache<int, QString> cache;
    Promise<void> gate;
    // The outer lambda exists to end the life of fn while its coroutine is still suspended. A
    // lambda coroutine reads its captures from the closure object, not from its own frame, so
    // without a copy kept by the cache, text would dangle after the resume.
    const SharedFuture<QString> result = [&cache, &gate] {
        // Gone once run() returns: only the cache's own copy holds the captures.
        auto fn = [text = QStringLiteral("captured text"), wait = gate.future()]() -> QCoro::Task<QString> {
            co_await wait;
            co_return text + QStringLiteral("!");
        };
        return cache.run(1, fn);
    }();
    // Resumes the coroutine past co_await, where it first reads text, long after fn is gone.
    gate.setValue();
    ASSERT_TRUE(result.isReady());
    EXPECT_EQ(result.await_resume(), QStringLiteral("captured text!"));
}

} // namespace
} // namespace zorvan::future_coalescer_test
