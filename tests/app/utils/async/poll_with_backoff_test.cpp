/*
 * Drives pollWithBackoff with steps that answer, throw or never answer, and checks its result and
 * how many polls it made. A manual clock stands in for the application's, so the deadline and the
 * wait between polls take no real time. The first test covers endings that come from the step or
 * the deadline, the second those that come from the caller's AbortController.
 */
#include "app/utils/async/poll_with_backoff.h"

#include "tests/app/utils/started_task.h"
#include "tests/support/coro.h"
#include "tests/support/event_loop.h"

#include <gtest/gtest.h>

namespace zorvan {
namespace {

TEST(PollWithBackoff, EndsOnAResultASignalOrAFailure)
{
    ManualClock clock;
    ScopedClock scoped(clock);
    AbortController running;
    struct Case
    {
        const char *name;
        int resultOnPoll; // 0: never
        bool terminate;
        bool fail;
        std::optional<int> expected;
        int polls;
    };
    // Each row ends in its first poll. The termination signal becomes an empty result, while
    // StateError reaches the caller as it was thrown.
    const Case cases[] = {
            {"first poll answers", 1, false, false, 1, 1},
            {"a termination signal gives none", 0, true, false, std::nullopt, 1},
            {"another failure is passed on", 0, false, true, std::nullopt, 1},
    };
    for (const Case &c : cases) {
        int polls = 0;
        std::function<QCoro::Task<std::optional<int>>()> step = [&]() -> QCoro::Task<std::optional<int>> {
            ++polls;
            if (c.terminate)
                throw PollTerminatedSignal();
            if (c.fail)
                throw StateError(QStringLiteral("broken"));
            // The count is at least 1 here, so a resultOnPoll of 0 can never match.
            co_return polls == c.resultOnPoll ? std::optional<int>(polls) : std::nullopt;
        };
        // The deadline is a point on the steady clock, not a duration.
        const qint64 deadline = clock.steadyMs() + 60'000;
        if (c.fail) {
            EXPECT_THROW(test::runTask(pollWithBackoff<int>(deadline, step, &running)), StateError);
        } else {
            EXPECT_EQ(test::runTask(pollWithBackoff<int>(deadline, step, &running)), c.expected) << c.name;
        }
        EXPECT_EQ(polls, c.polls) << c.name;
    }
    int polls = 0;
    std::function<QCoro::Task<std::optional<int>>()> never = [&]() -> QCoro::Task<std::optional<int>> {
        ++polls;
        co_return std::nullopt;
    };
    // A deadline equal to the current time already counts as passed, so the step is not called
    // even once.
    EXPECT_EQ(test::runTask(pollWithBackoff<int>(clock.steadyMs(), never, &running)), std::nullopt);
    EXPECT_EQ(polls, 0); // the deadline has already passed
}

// A stop ends the polling where it is: before the first poll, or in the wait
// between two, which then keeps no timer on the clock; a stop that is
// destroyed counts as aborted. The wait ends in a later turn of the event
// loop, never inside abort().
TEST(PollWithBackoff, AStopEndsTheWaitBetweenPollsAtOnce)
{
    ManualClock clock;
    ScopedClock scoped(clock);
    enum class Stop { abortedBefore, abortedInTheWait, destroyedInTheWait };
    for (const Stop how : {Stop::abortedBefore, Stop::abortedInTheWait, Stop::destroyedInTheWait}) {
        // Held by pointer so that one of the cases can destroy it while the call is still waiting.
        auto stop = std::make_unique<AbortController>();
        if (how == Stop::abortedBefore)
            stop->abort();
        int polls = 0;
        std::function<QCoro::Task<std::optional<int>>()> never = [&]() -> QCoro::Task<std::optional<int>> {
            ++polls;
            co_return std::nullopt;
        };
        auto call = test::start(pollWithBackoff<int>(clock.steadyMs() + 60'000, never, stop.get()));
        if (how != Stop::abortedBefore) {
            // One pending timer means the first poll has come back empty and the wait has begun;
            // stopping sooner would test a different moment.
            ASSERT_TRUE(test::spinUntil([&] { return clock.pendingTimers() == 1; })) << int(how);
            if (how == Stop::abortedInTheWait)
                stop->abort();
            else
                stop.reset();
            // Checked before the event loop turns again: the timer is gone at once, but the caller
            // has not been resumed yet.
            EXPECT_FALSE(call->done) << int(how);
            EXPECT_EQ(clock.pendingTimers(), 0) << int(how);
        }
        ASSERT_TRUE(test::spinUntil([&] { return call->done; })) << int(how);
        // Two optionals are nested here: the outer one says the call returned rather than threw,
        // the inner one is the poll result, which is empty.
        ASSERT_TRUE(call->value.has_value()) << int(how);
        EXPECT_EQ(*call->value, std::nullopt) << int(how);
        EXPECT_EQ(polls, how == Stop::abortedBefore ? 0 : 1) << int(how);
    }
}

} // namespace
} // namespace zorvan
