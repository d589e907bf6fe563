// The wake lock's toggles: one at a time, ending in the last request.

#include "app/services/platform/wakelock_controller.h"

#include "app/utils/errors.h"
#include "tests/support/event_loop.h"

#include <gtest/gtest.h>

#include <vector>

namespace zorvan {
namespace {

using test::drainEvents;

TEST(WakelockControllerTest, RapidRequestsEndInTheLastOneWithoutOverlap)
{
    std::vector<bool> toggles;
    std::vector<Promise<void>> held;
    int running = 0;
    int overlap = 0;
    // Counts itself in and out of running, so overlap ends up as the highest number of toggles
    // that were in flight at once.
    WakelockController wakelock([&](bool on) -> QCoro::Task<void> {
        overlap = std::max(overlap, ++running);
        toggles.push_back(on);
        held.emplace_back();
        // The future is taken out as its own object because held may grow and move its promises
        // while this toggle is suspended.
        const SharedFuture<void> done = held.back().future();
        co_await done;
        --running;
    });
    wakelock.setEnabled(true);
    wakelock.setEnabled(false);
    const SharedFuture<void> last = wakelock.setEnabled(true);
    // The size is read again on each pass, so a toggle that starts during the drain is released
    // too.
    for (std::size_t i = 0; i < held.size(); ++i) {
        held[i].setValue();
        drainEvents();
    }
    EXPECT_TRUE(last.isReady());
    EXPECT_EQ(overlap, 1);
    EXPECT_EQ(toggles, std::vector<bool>{true});
    EXPECT_EQ(wakelock.applied(), true);
}

TEST(WakelockControllerTest, AFailingToggleIsTriedOncePerRequest)
{
    int calls = 0;
    WakelockController wakelock([&](bool) -> QCoro::Task<void> {
        ++calls;
        throw StateError(QStringLiteral("no bus"));
        // This unreachable co_return makes the lambda a coroutine, so the exception travels in the
        // returned task and not straight out of the call.
        co_return;
    });
    const SharedFuture<void> first = wakelock.setEnabled(true);
    drainEvents();
    EXPECT_TRUE(first.isReady());
    EXPECT_EQ(calls, 1);
    wakelock.setEnabled(true);
    drainEvents();
    EXPECT_EQ(calls, 2);
}

} // namespace
} // namespace zorvan
