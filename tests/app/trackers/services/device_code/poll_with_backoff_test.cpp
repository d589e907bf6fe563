#include "app/utils/async/poll_with_backoff.h"
#include "app/utils/clock.h"
#include "tests/app/trackers/services/http/started_call.h"

#include <gtest/gtest.h>

#include <vector>

using namespace zorvan;

namespace {

// The waits between polls grow 1, 2, 4 s and stay at 5 s, on the app clock.
TEST(PollWithBackoffWaits, GrowToFiveSecondsAndStopAtTheDeadline)
{
    ManualClock clock;
    ScopedClock scoped(clock);
    AbortController running;
    const qint64 origin = clock.steadyMs();
    std::vector<qint64> polls;
    std::function<QCoro::Task<std::optional<int>>()> step = [&]() -> QCoro::Task<std::optional<int>> {
        polls.push_back(clock.steadyMs() - origin);
        if (polls.size() == 6)
            co_return 42;
        co_return std::nullopt;
    };
    const auto call = test::startCall(pollWithBackoff<int>(origin + 120'000, step, &running));
    clock.advance(60'000);
    ASSERT_TRUE(call->done);
    ASSERT_TRUE(call->value.has_value());
    EXPECT_EQ(*call->value, std::optional<int>(42));
    // Five empty answers: waits of 1, 2, 4, 5 and 5 s between the six polls.
    EXPECT_EQ(polls, std::vector<qint64>({0, 1'000, 3'000, 7'000, 12'000, 17'000}));

    polls.clear();
    std::function<QCoro::Task<std::optional<int>>()> never = [&]() -> QCoro::Task<std::optional<int>> {
        polls.push_back(clock.steadyMs() - origin);
        co_return std::nullopt;
    };
    const qint64 second = clock.steadyMs();
    const auto timedOut = test::startCall(pollWithBackoff<int>(second + 10'000, never, &running));
    clock.advance(60'000);
    ASSERT_TRUE(timedOut->done);
    ASSERT_TRUE(timedOut->value.has_value());
    EXPECT_EQ(*timedOut->value, std::nullopt);
    // Polls at 0, 1, 3 and 7 s; the wait after the last ends past the deadline.
    const std::vector<qint64> expected{second - origin, second - origin + 1'000, second - origin + 3'000,
                                       second - origin + 7'000};
    EXPECT_EQ(polls, expected);
}

} // namespace
