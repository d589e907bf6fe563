/*
 * Drives CurrentPlaybackDispatcher through switches that succeed, fail, time out or are overtaken
 * by a reset, on a ManualClock so that the time limit passes without real waiting. The fixture's
 * dispatch() runs the dispatcher's coroutine detached, and the switch then hangs on a promise
 * until the test sets ScriptedSwitch::answer. After an answer the event loop is drained, so that
 * the waiting coroutines can resume before inFlightKey() and handledKey() are checked.
 */
#include "app/utils/async/shared_future.h"
#include "app/utils/async/task_helpers.h"
#include "app/utils/clock.h"
#include "app/utils/errors.h"
#include "app/utils/logging/app_logger.h"
#include "app/watch_together/services/current_playback_dispatcher.h"
#include "tests/support/event_loop.h"
#include "tests/support/memory_log.h"

#include <gtest/gtest.h>

using namespace zorvan;

namespace {

// Turns a SharedFuture into the QCoro::Task an action returns. The future is taken by value, so
// the coroutine frame keeps its own copy while suspended.
QCoro::Task<bool> answerOf(SharedFuture<bool> answer)
{
    co_return co_await answer;
}

QCoro::Task<bool> failingSwitch()
{
    // Suspending first makes the exception come from a switch already under way, not from its
    // first synchronous stretch.
    co_await NextTurn{};
    throw StateError(QStringLiteral("server went away"));
}

// A switch whose answer the test gives; counts how often it was started.
struct ScriptedSwitch
{
    int started = 0;
    Promise<bool> answer;

    CurrentPlaybackDispatcher::Action action()
    {
        // Captures this, so the ScriptedSwitch must outlive the returned action.
        return [this] {
            ++started;
            // A fresh promise for each start: an answer set later reaches the latest start and not
            // an earlier one that was abandoned.
            answer = Promise<bool>();
            return answerOf(answer.future());
        };
    }
};

class CurrentPlaybackDispatcherTest : public ::testing::Test
{
public:
    void SetUp() override { MemoryLogOutput::clearLogs(); }

    // Starts a switch as the provider does: not awaited.
    void dispatch(const QString &key, CurrentPlaybackDispatcher::Action action)
    {
        runDetached(dispatcher.dispatch(key, std::move(action)), QStringLiteral("test dispatch"));
        test::drainEvents();
    }

    // Declared before the dispatcher that is built on it, and therefore destroyed after it.
    ManualClock clock;
    CurrentPlaybackDispatcher dispatcher{clock};
    ScriptedSwitch scripted;
    // The arguments are rating key, then server id, but the key reads the other way round: "42"
    // and "s1" give "s1:42".
    const QString item = CurrentPlaybackDispatcher::playbackKey(QStringLiteral("42"), QStringLiteral("s1"));
    const QString other = CurrentPlaybackDispatcher::playbackKey(QStringLiteral("7"), QStringLiteral("s1"));
};

} // namespace

TEST_F(CurrentPlaybackDispatcherTest, OneSwitchRunsAtATimeAndASuccessIsNotRepeated)
{
    EXPECT_EQ(item, QStringLiteral("s1:42"));
    ASSERT_TRUE(dispatcher.shouldDispatch(item));
    dispatch(item, scripted.action());
    EXPECT_EQ(dispatcher.inFlightKey(), item);
    // While it runs, neither the same item nor another starts.
    EXPECT_FALSE(dispatcher.shouldDispatch(item));
    EXPECT_FALSE(dispatcher.shouldDispatch(other));

    scripted.answer.setValue(true);
    test::drainEvents();
    EXPECT_EQ(scripted.started, 1);
    EXPECT_FALSE(dispatcher.inFlightKey());
    EXPECT_EQ(dispatcher.handledKey(), item);
    EXPECT_FALSE(dispatcher.shouldDispatch(item));
    EXPECT_TRUE(dispatcher.shouldDispatch(other));
}

TEST_F(CurrentPlaybackDispatcherTest, AFailedSwitchLeavesItsItemToBeTriedAgain)
{
    struct Case
    {
        const char *name;
        std::function<void(CurrentPlaybackDispatcherTest &)> end;
    };
    const std::vector<Case> cases = {
            {"answers false", [](CurrentPlaybackDispatcherTest &t) { t.scripted.answer.setValue(false); }},
            {"no answer within 30 s",
             [](CurrentPlaybackDispatcherTest &t) {
                 // Nothing else moves the clock after the dispatch, so this stops 1 ms short of
                 // the limit and the next advance(1) lands exactly on it.
                 t.clock.advance(CurrentPlaybackDispatcher::dispatchLimitMs - 1);
                 test::drainEvents();
                 EXPECT_TRUE(t.dispatcher.inFlightKey()) << "freed before its time limit";
                 t.clock.advance(1);
             }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Drops what the previous case left behind, so both cases start with no key in flight and
        // none handled.
        dispatcher.reset();
        dispatch(item, scripted.action());
        c.end(*this);
        test::drainEvents();
        EXPECT_FALSE(dispatcher.inFlightKey());
        EXPECT_FALSE(dispatcher.handledKey());
        EXPECT_TRUE(dispatcher.shouldDispatch(item));
    }

    // A true answer after the time limit records nothing.
    scripted.answer.setValue(true);
    // The timed-out case never set its promise, so this answer is the first one that switch gets.
    test::drainEvents();
    EXPECT_FALSE(dispatcher.handledKey());
}

TEST_F(CurrentPlaybackDispatcherTest, AThrowingSwitchIsLoggedAndCountsAsFailed)
{
    dispatch(item, [] { return failingSwitch(); });
    test::drainEvents();
    EXPECT_FALSE(dispatcher.inFlightKey());
    EXPECT_FALSE(dispatcher.handledKey());
    EXPECT_TRUE(
            test::logged(LogLevel::warning, QStringLiteral("WatchTogether: media switch dispatch failed for s1:42")));
}

TEST_F(CurrentPlaybackDispatcherTest, ASwitchEndingAfterAResetRecordsNothing)
{
    dispatch(item, scripted.action());
    const quint64 before = dispatcher.generation();
    dispatcher.reset();
    // A reset moves the generation on by one and frees the slot at once, although the old switch
    // is still waiting for its answer.
    EXPECT_EQ(dispatcher.generation(), before + 1);
    EXPECT_FALSE(dispatcher.inFlightKey());
    // A new switch may start at once; the old one's end touches neither.
    ScriptedSwitch second;
    dispatch(other, second.action());
    scripted.answer.setValue(true);
    test::drainEvents();
    // The old switch answered true for item, yet other stays in flight and item is not recorded as
    // handled.
    EXPECT_EQ(dispatcher.inFlightKey(), other);
    EXPECT_FALSE(dispatcher.handledKey());
    second.answer.setValue(true);
    test::drainEvents();
    EXPECT_EQ(dispatcher.handledKey(), other);
}

TEST_F(CurrentPlaybackDispatcherTest, AnItemMarkedHandledIsNotDispatchedButTheSwitchInFlightStays)
{
    dispatcher.markHandled(item);
    EXPECT_FALSE(dispatcher.shouldDispatch(item));
    dispatch(other, scripted.action());
    dispatcher.markHandled(item);
    EXPECT_EQ(dispatcher.inFlightKey(), other);
    scripted.answer.setValue(false);
    test::drainEvents();
    // The failure of other frees the slot but does not erase the key that was marked handled
    // before.
    EXPECT_EQ(dispatcher.handledKey(), item);
}

TEST(CurrentPlaybackDispatcherLifetimeTest, ADispatcherGoingAwayEndsItsWaitingSwitch)
{
    ManualClock clock;
    bool ended = false;
    Promise<bool> never;
    {
        CurrentPlaybackDispatcher dispatcher(clock);
        // Everything the coroutine needs comes in as parameters. The lambda object dies with the
        // block while the coroutine may still be suspended, so captures would dangle.
        auto watch = [](CurrentPlaybackDispatcher &d, SharedFuture<bool> answer, bool *done) -> QCoro::Task<void> {
            CurrentPlaybackDispatcher::Action action = [answer] { return answerOf(answer); };
            co_await d.dispatch(QStringLiteral("s1:1"), std::move(action));
            *done = true;
        };
        runDetached(watch(dispatcher, never.future(), &ended), QStringLiteral("test dispatch"));
        test::drainEvents();
        EXPECT_FALSE(ended);
    }
    test::drainEvents();
    EXPECT_TRUE(ended);
    // The pending time limit must be cancelled along with the dispatcher, or its timer would still
    // be counted here.
    EXPECT_EQ(clock.pendingTimers(), 0);
    // The switch itself answers late; nobody is left to hear it.
    never.setValue(true);
    test::drainEvents();
}
