/*
 * Drives an exit service through its full, delayed, failed and vetoed exits without ending the
 * test process. The teardown and the database close wait on promises that the test completes, and
 * time comes from a manual clock, so each limit is reached by advancing the clock and not by
 * waiting. Quit codes land in a vector that the tests compare. Events must be drained after a
 * request or a clock step, so that the coroutines reach their next wait before anything is
 * checked.
 */
#include "app/services/startup/app_exit_service.h"

#include "app/utils/async/shared_future.h"
#include "app/utils/clock.h"
#include "app/utils/errors.h"
#include "app/utils/logging/app_logger.h"
#include "tests/support/coro.h"
#include "tests/support/event_loop.h"
#include "tests/support/memory_log.h"

#include <gtest/gtest.h>

using namespace zorvan;

namespace {

using zorvan::test::logged;

const QString kCloseFailed = QStringLiteral("Graceful window close failed; exiting immediately");

// An exit service whose teardown and database close complete when the test says.
class AppExitServiceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        MemoryLogOutput::clearLogs();
        exit.setTeardown([this]() -> QCoro::Task<void> {
            ++teardowns;
            const SharedFuture<void> done = teardownDone.future();
            co_await done;
        });
        exit.setDatabaseClose([this]() -> QCoro::Task<void> {
            ++databaseCloses;
            const SharedFuture<void> done = databaseClosed.future();
            co_await done;
        });
    }

    // What a test left hanging ends, so no coroutine outlives it.
    void TearDown() override
    {
        // A test that has already completed these promises completes them a second time here, so
        // the fixture relies on a repeated setValue being accepted.
        teardownDone.setValue();
        databaseClosed.setValue();
        test::drainEvents();
    }

    ManualClock clock;
    // Declared before the service, so the manual clock is in place when the service is built and
    // stays until after it is destroyed.
    ScopedClock scoped{clock};
    std::vector<int> quits;
    AppExitService exit{AppExitOptions{.quit = [this](int code) { quits.push_back(code); }}};
    Promise<void> teardownDone;
    Promise<void> databaseClosed;
    int teardowns = 0;
    int databaseCloses = 0;
};

TEST_F(AppExitServiceTest, TwoRequestsRunOneTeardownAndBothSeeTheEnd)
{
    QCoro::Task<bool> first = exit.requestExit();
    QCoro::Task<bool> second = exit.requestExit();
    test::drainEvents();
    EXPECT_TRUE(exit.isExiting());
    EXPECT_EQ(teardowns, 1);
    EXPECT_FALSE(first.isReady());
    EXPECT_FALSE(second.isReady());

    teardownDone.setValue();
    ASSERT_TRUE(test::spinUntil([&] { return first.isReady() && second.isReady(); }));
    EXPECT_TRUE(test::runTask(std::move(first)));
    EXPECT_TRUE(test::runTask(std::move(second)));
    // The teardown closed the database itself; the exit ends once, with 0.
    EXPECT_EQ(databaseCloses, 0);
    EXPECT_EQ(quits, std::vector<int>{0});
    EXPECT_FALSE(logged(kCloseFailed));
    // A request after the end returns at once and runs nothing again.
    EXPECT_TRUE(test::runTask(exit.requestExit()));
    EXPECT_EQ(teardowns, 1);
    EXPECT_EQ(quits.size(), 1u);
}

TEST_F(AppExitServiceTest, AHangingTeardownGivesUpAfterFiveSecondsAndStillClosesTheDatabase)
{
    QCoro::Task<bool> request = exit.requestExit();
    test::drainEvents();
    // The limit is checked from both sides: at 4999 ms the request still waits and the database is
    // untouched, and one more millisecond makes 5000 and triggers the fallback.
    clock.advance(4999);
    test::drainEvents();
    EXPECT_FALSE(request.isReady());
    EXPECT_EQ(databaseCloses, 0);

    clock.advance(1);
    test::drainEvents();
    EXPECT_TRUE(logged(kCloseFailed));
    EXPECT_EQ(databaseCloses, 1);
    EXPECT_TRUE(quits.empty()) << "the exit waits for the database";
    databaseClosed.setValue();
    ASSERT_TRUE(test::spinUntil([&] { return request.isReady(); }));
    EXPECT_EQ(quits, std::vector<int>{0});
}

TEST_F(AppExitServiceTest, ADatabaseThatDoesNotCloseHoldsTheExitAtMostTwoSecondsMore)
{
    QCoro::Task<bool> request = exit.requestExit();
    test::drainEvents();
    // The first 5000 ms use up the teardown's limit. The database then gets its own limit: nothing
    // quits after 1999 ms more, and the last millisecond completes 2000, or 7000 since the
    // request.
    clock.advance(5000);
    test::drainEvents();
    clock.advance(1999);
    test::drainEvents();
    EXPECT_TRUE(quits.empty());
    clock.advance(1);
    ASSERT_TRUE(test::spinUntil([&] { return request.isReady(); }));
    EXPECT_EQ(quits, std::vector<int>{0});
}

TEST_F(AppExitServiceTest, AFailedTeardownIsLoggedAndTheDatabaseIsClosed)
{
    exit.setTeardown([]() -> QCoro::Task<void> {
        throw StateError(QStringLiteral("teardown broke"));
        // Never reached, but it makes the lambda a coroutine, so the error travels inside the task
        // and is not thrown by the call itself.
        co_return;
    });
    // Completed in advance, so the fallback close ends at once and the request finishes without a
    // clock step.
    databaseClosed.setValue();
    EXPECT_TRUE(test::runTask(exit.requestExit()));
    EXPECT_TRUE(logged(kCloseFailed));
    EXPECT_EQ(databaseCloses, 1);
    EXPECT_EQ(quits, std::vector<int>{0});
}

} // namespace

TEST_F(AppExitServiceTest, AGracefulRequestCanBeVetoedAndOtherwiseTakesTheSameRoad)
{
    // Captured by reference, so one veto refuses the first request and lets the second through.
    bool allow = false;
    int asked = 0;
    exit.setExitVeto([&]() -> QCoro::Task<bool> {
        ++asked;
        co_return allow;
    });
    EXPECT_FALSE(test::runTask(exit.requestGracefulExit()));
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(exit.isExiting());
    EXPECT_EQ(teardowns, 0);
    EXPECT_TRUE(quits.empty());

    allow = true;
    teardownDone.setValue();
    EXPECT_TRUE(test::runTask(exit.requestGracefulExit()));
    EXPECT_EQ(teardowns, 1);
    EXPECT_EQ(quits, std::vector<int>{0});
    // A required request is never asked.
    EXPECT_TRUE(test::runTask(exit.requestExit()));
    EXPECT_EQ(asked, 2);
}
