/*
 * Checks the manual clock's timer order and repetition, then one real sleep on the application
 * clock.
 */
#include "app/utils/clock.h"
#include "tests/support/coro.h"

#include <gtest/gtest.h>

#include <QCoroTask>

using namespace zorvan;

TEST(ManualClock, FiresTimersInDueOrderWithTheClockAtTheirTime)
{
    ManualClock clock(1000);
    std::vector<std::pair<int, qint64>> fired;
    clock.schedule(20, [&] { fired.push_back({2, clock.nowMs()}); });
    clock.schedule(10, [&] {
        fired.push_back({1, clock.nowMs()});
        // Scheduled at 1010 while the clock is advancing, so it is due at 1015 and still runs
        // ahead of the timer due at 1020, within the same advance.
        clock.schedule(5, [&] { fired.push_back({3, clock.nowMs()}); });
    });
    const auto cancelled = clock.schedule(12, [&] { fired.push_back({9, 0}); });
    clock.cancel(cancelled);
    clock.advance(30);
    ASSERT_EQ(fired.size(), 3u);
    EXPECT_EQ(fired[0], std::make_pair(1, qint64(1010)));
    EXPECT_EQ(fired[1], std::make_pair(3, qint64(1015)));
    EXPECT_EQ(fired[2], std::make_pair(2, qint64(1020)));
    EXPECT_EQ(clock.nowMs(), 1030);
}

TEST(ManualClock, RepeatingTimerRunsTenSecondIntervalsInstantly)
{
    ManualClock clock;
    ClockTimer timer(clock);
    int ticks = 0;
    timer.start(
            10'000, [&] { ++ticks; }, /*repeat=*/true);
    // One advance runs each interval it covers, including the tick due exactly at 60,000, which
    // makes six.
    clock.advance(60'000);
    EXPECT_EQ(ticks, 6);
    timer.stop();
    clock.advance(60'000);
    EXPECT_EQ(ticks, 6);
}

TEST(SystemClock, SleepForResumesACoroutine)
{
    auto task = []() -> QCoro::Task<qint64> {
        const qint64 start = appClock().steadyMs();
        co_await sleepFor(5);
        co_return appClock().steadyMs() - start;
    };
    // No manual clock is installed here, so real time passes; the check allows one millisecond
    // less than the 5 requested.
    EXPECT_GE(test::runTask(task()), 4);
}
