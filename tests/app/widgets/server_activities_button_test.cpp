/*
 * Plays the panel's polling by hand, with a manual clock for time and promises for server replies,
 * so the test decides when a load ends and when the next one is due. Every loader call stores a
 * promise and its abort controller at the same index; the test completes the promise and drains
 * the event loop before it looks at the button.
 */
#include "app/widgets/server_activities_button.h"

#include "app/utils/clock.h"
#include "app/utils/shared_future.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <vector>

namespace zorvan {
namespace {

// The future comes by value so the suspended coroutine keeps its own copy; a reference would
// dangle, as the caller passes a temporary.
QCoro::Task<QVariantList> answerOf(SharedFuture<QVariantList> answer)
{
    co_return co_await answer;
}

// Each load waits for a promise the test completes.
struct ScriptedLoads
{
    std::vector<Promise<QVariantList>> answers;
    std::vector<std::shared_ptr<AbortController>> aborts;

    ServerActivitiesButtonState::Loader loader()
    {
        // The lambda holds this object's address, so the loads are declared before the button and
        // outlive it.
        return [this](std::shared_ptr<AbortController> abort) {
            answers.emplace_back();
            aborts.push_back(std::move(abort));
            return answerOf(answers.back().future());
        };
    }
};

void drainEvents()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

TEST(ServerActivitiesButton, PollsWhileOpenAndDropsTheLoadInFlightWhenClosed)
{
    ManualClock clock;
    ScopedClock scoped(clock);
    ScriptedLoads loads;
    ServerActivitiesButtonState button;
    button.setLoader(loads.loader());

    button.togglePanel();
    ASSERT_TRUE(button.panelOpen());
    ASSERT_EQ(loads.answers.size(), 1u);
    loads.answers[0].setValue(QVariantList{"scan"});
    drainEvents();
    EXPECT_EQ(button.activities(), QVariantList{"scan"});
    // The wait counts from the completed load: at one millisecond short there is still one load,
    // and the last millisecond starts the second.
    clock.advance(ServerActivitiesButtonState::pollIntervalMs - 1);
    EXPECT_EQ(loads.answers.size(), 1u);
    clock.advance(1);
    ASSERT_EQ(loads.answers.size(), 2u) << "reloaded 3 s after the completed load";

    // Closed while the second load runs: no panel, the load cancelled, its
    // late result ignored and no further poll.
    button.togglePanel();
    EXPECT_FALSE(button.panelOpen());
    EXPECT_TRUE(loads.aborts[1]->isAborted());
    loads.answers[1].setValue(QVariantList{"late"});
    drainEvents();
    EXPECT_EQ(button.activities(), QVariantList{"scan"});
    clock.advance(10 * ServerActivitiesButtonState::pollIntervalMs);
    EXPECT_EQ(loads.answers.size(), 2u);
    EXPECT_EQ(clock.pendingTimers(), 0);

    // Taken out of the tree while open: the same closing.
    button.togglePanel();
    ASSERT_EQ(loads.answers.size(), 3u);
    button.deactivate();
    EXPECT_FALSE(button.panelOpen());
    EXPECT_TRUE(loads.aborts[2]->isAborted());
    // An empty list differs from "scan", so taking this late result would show.
    loads.answers[2].setValue(QVariantList{});
    drainEvents();
    EXPECT_TRUE(button.activities() == QVariantList{"scan"});
}

} // namespace
} // namespace zorvan
