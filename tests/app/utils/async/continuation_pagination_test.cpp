/*
 * Drives a ContinuationPaginationCoordinator through loads whose page fetches the test answers by
 * hand. setContinuation gives the next offset and the total, loadRemaining fetches from there
 * until the total is reached, and its shared future tells how the load ended. Starting a new
 * generation or disposing of the pager makes a running load stale, so that its late page is
 * dropped. Pages are answered in the order they were asked for, and a load has to be waiting for
 * one before the test answers.
 */
#include "app/utils/async/continuation_pagination.h"
#include "app/utils/errors.h"
#include "tests/support/coro.h"

#include <gtest/gtest.h>

#include <deque>

using namespace zorvan;
using zorvan::test::runTask;

namespace {

using Page = ContinuationPage<int>;

// A list source whose page fetches the test completes by hand.
struct Source
{
    std::vector<int> offsets;
    std::deque<Promise<Page>> pending;
    std::vector<int> applied;
    int changes = 0;
    int errors = 0;

    // Declared last because its callbacks use the members above: they exist before the pager is
    // made and are destroyed after it.
    ContinuationPaginationCoordinator<int> pager{
            [this](int offset) -> QCoro::Task<Page> {
                offsets.push_back(offset);
                pending.emplace_back();
                co_return co_await pending.back().future();
            },
            [this](const Page &page) { applied.insert(applied.end(), page.items.begin(), page.items.end()); },
            [this] { ++changes; }, [this](std::exception_ptr, const QString &) { ++errors; }};

    void answer(QList<int> items, int total, int rawCount)
    {
        // Taken out of the queue before it is completed: setting the value can resume the load at
        // once, which then queues its next fetch during this call.
        Promise<Page> p = pending.front();
        pending.pop_front();
        p.setValue(Page{std::move(items), total, rawCount});
    }
    void fail()
    {
        Promise<Page> p = pending.front();
        pending.pop_front();
        p.setException(std::make_exception_ptr(StateError(QStringLiteral("offline"))));
    }
};

ContinuationLoadStatus statusOf(const SharedFuture<ContinuationLoadStatus> &f)
{
    // The future is passed as a parameter, not captured, so the coroutine's frame holds its own
    // copy after the lambda object is gone.
    return runTask([](SharedFuture<ContinuationLoadStatus> f) -> QCoro::Task<ContinuationLoadStatus> {
        co_return co_await f;
    }(f));
}

TEST(ContinuationPagination, NothingLeftMeansIdle)
{
    Source src;
    src.pager.setContinuation(50, 50);
    EXPECT_EQ(src.pager.nextOffset(), std::nullopt);
    EXPECT_EQ(statusOf(src.pager.loadRemaining()), ContinuationLoadStatus::idle);
    EXPECT_TRUE(src.offsets.empty());
}

TEST(ContinuationPagination, LoadsPageAfterPageByRawCountUntilTheTotal)
{
    Source src;
    src.pager.setContinuation(50, 430);
    const auto load = src.pager.loadRemaining();
    EXPECT_TRUE(src.pager.isLoading());
    EXPECT_TRUE(load.sameAs(src.pager.loadRemaining())); // calls during a load share it
    src.answer({1, 2, 3}, 430, 200); // filtered page: the offset still moves by 200
    EXPECT_EQ(src.pager.nextOffset(), 250);
    // Answers the fetch at 250, which the first answer has already set off. 250 + 200 = 450 is
    // past the total of 430, so no third fetch follows.
    src.answer({4}, 430, 200);
    EXPECT_EQ(statusOf(load), ContinuationLoadStatus::completed);
    EXPECT_EQ(src.offsets, (std::vector<int>{50, 250}));
    EXPECT_EQ(src.applied, (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(src.pager.nextOffset(), std::nullopt);
    EXPECT_FALSE(src.pager.isLoading());
}

TEST(ContinuationPagination, APageWithoutProgressEndsTheLoadUnapplied)
{
    Source src;
    src.pager.setContinuation(10, 100);
    const auto load = src.pager.loadRemaining();
    // A raw count of 0 would leave the offset at 10, below the total of 90, and the same page
    // would be asked for again without end. The new total is still taken over.
    src.answer({9, 9}, 90, 0);
    EXPECT_EQ(statusOf(load), ContinuationLoadStatus::completed);
    EXPECT_TRUE(src.applied.empty());
    EXPECT_EQ(src.pager.totalSize(), 90);
    EXPECT_EQ(src.pager.nextOffset(), std::nullopt);
}

TEST(ContinuationPagination, AReloadMakesTheRunningLoadStale)
{
    Source src;
    src.pager.setContinuation(20, 100);
    const auto old = src.pager.loadRemaining();
    // The new generation forgets the old continuation and no longer counts as loading, although
    // the old fetch is still unanswered.
    EXPECT_TRUE(runTask(src.pager.runNewGeneration([]() -> QCoro::Task<void> { co_return; })));
    EXPECT_EQ(src.pager.nextOffset(), std::nullopt);
    EXPECT_FALSE(src.pager.isLoading());
    src.answer({7}, 100, 20); // the old generation's page arrives late
    EXPECT_EQ(statusOf(old), ContinuationLoadStatus::stale);
    EXPECT_TRUE(src.applied.empty());

    src.pager.setContinuation(5, 10);
    const auto fresh = src.pager.loadRemaining();
    EXPECT_FALSE(fresh.sameAs(old));
    // 5 + 5 reaches the total of 10, so one page completes the load.
    src.answer({1}, 10, 5);
    EXPECT_EQ(statusOf(fresh), ContinuationLoadStatus::completed);
    EXPECT_EQ(src.applied, std::vector<int>{1});
}

TEST(ContinuationPagination, AnOutdatedJobsResultAndFailureAreDropped)
{
    Source src;
    Promise<void> slow;
    auto first = share(src.pager.runNewGeneration([&]() -> QCoro::Task<void> { co_await slow.future(); }));
    EXPECT_TRUE(runTask(src.pager.runNewGeneration([]() -> QCoro::Task<void> { co_return; })));
    slow.setException(std::make_exception_ptr(StateError(QStringLiteral("late"))));
    // An outdated job returns false, and its exception is swallowed; only a failure of the current
    // job reaches the caller.
    EXPECT_FALSE(runTask([](SharedFuture<bool> f) -> QCoro::Task<bool> { co_return co_await f; }(first)));
    EXPECT_THROW(runTask(src.pager.runNewGeneration([]() -> QCoro::Task<void> {
                     throw StateError(QStringLiteral("current"));
                     // Never reached, but it makes the lambda a coroutine, so the exception
                     // travels in the task instead of leaving the call itself.
                     co_return;
                 })),
                 StateError);
}

TEST(ContinuationPagination, AFailedFetchReportsOnceAndARetryResumesAtThatOffset)
{
    Source src;
    src.pager.setContinuation(30, 100);
    const auto load = src.pager.loadRemaining();
    src.fail();
    EXPECT_EQ(statusOf(load), ContinuationLoadStatus::failed);
    EXPECT_EQ(src.errors, 1);
    EXPECT_TRUE(src.pager.error());
    // The offset moves only with a page that arrived, so the retry asks for 30 again, and 30 + 70
    // completes it.
    EXPECT_EQ(src.pager.nextOffset(), 30);
    const auto retry = src.pager.loadRemaining();
    EXPECT_FALSE(src.pager.error());
    src.answer({1}, 100, 70);
    EXPECT_EQ(statusOf(retry), ContinuationLoadStatus::completed);
    EXPECT_EQ(src.offsets, (std::vector<int>{30, 30}));
}

TEST(ContinuationPagination, DisposeEndsTheLoadStaleAndStopsEverything)
{
    Source src;
    src.pager.setContinuation(10, 100);
    const auto load = src.pager.loadRemaining();
    const int changes = src.changes;
    src.pager.dispose();
    src.answer({1}, 100, 10);
    EXPECT_EQ(statusOf(load), ContinuationLoadStatus::stale);
    EXPECT_TRUE(src.applied.empty());
    EXPECT_EQ(src.changes, changes);
    // Offset 0 of 10 would normally leave a page to load; after dispose it is ignored.
    src.pager.setContinuation(0, 10);
    EXPECT_EQ(src.pager.nextOffset(), std::nullopt);
    EXPECT_EQ(statusOf(src.pager.loadRemaining()), ContinuationLoadStatus::idle);
}

} // namespace
