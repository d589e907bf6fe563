/*
 * Checks on a manual clock when a throttle with a 1000 ms window runs its actions. The fixture's
 * run() records each value with the time it fired, so a test compares whole histories of value and
 * time. Time moves only through clock.advance(), which also fires the trailing calls that fall
 * due.
 */
#include "app/utils/async/throttle.h"

#include <gtest/gtest.h>

#include <vector>

using namespace zorvan;

namespace {

class ThrottleTest : public ::testing::Test
{
protected:
    void run(int value)
    {
        throttle.run([this, value] { fired.push_back({value, clock.steadyMs()}); });
    }

    struct Fired
    {
        int value;
        qint64 atMs;
        bool operator==(const Fired &) const = default;
    };

    // The order matters: the throttle is built once the manual clock is in place and destroyed
    // before that clock goes away.
    ManualClock clock;
    ScopedClock scoped{clock};
    Throttle throttle{1000};
    std::vector<Fired> fired;
};

TEST_F(ThrottleTest, FirstRunGoesAtOnceAndTheNewestOfTheWindowAtItsEnd)
{
    // Runs come at 0, 50, ... 450 ms. The first fires at 0; each later one replaces the one
    // waiting, which leaves 10 for the window's end at 1000.
    for (int i = 1; i <= 10; ++i) {
        run(i);
        clock.advance(50);
    }
    EXPECT_EQ(fired, (std::vector<Fired>{{1, 0}}));
    EXPECT_TRUE(throttle.isPending());
    clock.advance(500);
    EXPECT_EQ(fired, (std::vector<Fired>{{1, 0}, {10, 1000}}));
    EXPECT_FALSE(throttle.isPending());

    // The trailing call opened a window of its own: a run inside it waits.
    clock.advance(300); // 1300
    run(11);
    EXPECT_EQ(fired.size(), 2u);
    clock.advance(700); // 2000
    EXPECT_EQ(fired.back(), (Fired{11, 2000}));

    // A quiet window later, the next run goes out at once again.
    clock.advance(1500);
    run(12);
    EXPECT_EQ(fired.back(), (Fired{12, 3500}));
}

TEST_F(ThrottleTest, CancelDropsTheTrailingCallAndReopens)
{
    run(1);
    clock.advance(100);
    run(2);
    throttle.cancel();
    EXPECT_FALSE(throttle.isPending());
    clock.advance(2000);
    EXPECT_EQ(fired, (std::vector<Fired>{{1, 0}}));

    // Run 3 at 2100 would hold the window open until 3100, so 4 firing at 2200 shows that cancel
    // ended it.
    run(3);
    clock.advance(100);
    throttle.cancel();
    run(4); // the window was closed by cancel: at once
    EXPECT_EQ(fired, (std::vector<Fired>{{1, 0}, {3, 2100}, {4, 2200}}));
}

TEST_F(ThrottleTest, AnActionThatRunsTheThrottleAgainIsHeldBackToo)
{
    int nested = 0;
    throttle.run([&] {
        ++nested;
        // The window is already open while the action runs, so this inner call waits until 1000
        // instead of recursing.
        throttle.run([&] { ++nested; });
    });
    EXPECT_EQ(nested, 1);
    clock.advance(1000);
    EXPECT_EQ(nested, 2);
}

} // namespace
