#include "app/utils/async/poll_with_backoff.h"

#include "tests/support/coro.h"

#include <gtest/gtest.h>

namespace zorvan {
namespace {

TEST(PollWithBackoff, EndsOnAResultASignalOrAFailure)
{
    ManualClock clock;
    ScopedClock scoped(clock);
    struct Case
    {
        const char *name;
        int resultOnPoll; // 0: never
        bool terminate;
        bool fail;
        std::optional<int> expected;
        int polls;
    };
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
            co_return polls == c.resultOnPoll ? std::optional<int>(polls) : std::nullopt;
        };
        const qint64 deadline = clock.steadyMs() + 60'000;
        if (c.fail) {
            EXPECT_THROW(test::runTask(pollWithBackoff<int>(deadline, step, [] { return false; })), StateError);
        } else {
            EXPECT_EQ(test::runTask(pollWithBackoff<int>(deadline, step, [] { return false; })), c.expected) << c.name;
        }
        EXPECT_EQ(polls, c.polls) << c.name;
    }
    int polls = 0;
    std::function<QCoro::Task<std::optional<int>>()> never = [&]() -> QCoro::Task<std::optional<int>> {
        ++polls;
        co_return std::nullopt;
    };
    EXPECT_EQ(test::runTask(pollWithBackoff<int>(clock.steadyMs(), never, [] { return false; })), std::nullopt);
    EXPECT_EQ(polls, 0); // the deadline has already passed
}

} // namespace
} // namespace zorvan
