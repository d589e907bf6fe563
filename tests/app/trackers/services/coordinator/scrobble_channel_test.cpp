/*
 * Checks the two stages a playback report passes on its way to a tracker. PlaybackTarget decides
 * from the tracker's policy and the times of earlier reports whether a request may go out;
 * ScrobbleChannel then sends what it is given, one at a time and in order. The throttle cases pass
 * times in as plain numbers, so no clock is involved. The channel tests use the fake tracker's
 * hold and release to keep a send unfinished while others queue up behind it.
 */
#include "app/trackers/services/scrobble_channel.h"
#include "app/utils/errors.h"
#include "tests/support/event_loop.h"
#include "tests/support/fake_trackers.h"

#include <gtest/gtest.h>

#include <vector>

namespace zorvan::test {
namespace {

using ScrobbleState = TrackerScrobbleState;

// One playback's requests to one tracker, each at a time in ms, and which of
// them the throttle lets through.
struct ScrobbleThrottleCase
{
    // Becomes part of the test's name, so it must be unique and made of letters, digits and
    // underscores.
    const char *name;
    TrackerService service;
    std::vector<std::pair<ScrobbleState, qint64>> requests;
    // Holds one answer per request, in the same order; a list of another length fails the
    // comparison.
    std::vector<bool> accepted;
};

class PlaybackTargetThrottleTest : public ::testing::TestWithParam<ScrobbleThrottleCase>
{};

TEST_P(PlaybackTargetThrottleTest, AcceptsWhatTheTrackersPolicyAllows)
{
    // The service chooses the policy under test, which is why a case names Trakt or Simkl.
    FakeScrobbleTracker tracker(GetParam().service);
    ScrobbleChannel channel(tracker);
    PlaybackTarget target(channel, tracker.trackerClient());
    std::vector<bool> accepted;
    for (const auto &[state, atMs] : GetParam().requests) {
        // accepts() only answers, and record() is what moves the throttle on. A refused request is
        // not recorded and so does not extend the window: Simkl refuses a start at 19'999 but
        // takes one at 25'000, counted from the start at 0.
        const bool ok = target.accepts(state, atMs);
        if (ok)
            target.record(state, atMs);
        accepted.push_back(ok);
    }
    EXPECT_EQ(accepted, GetParam().accepted);
}

// The limits are inclusive: a start exactly 30 s after the last one passes, and so does a stop
// exactly 1 s after. A start window applies to repeats, so a start at 4000 passes after a pause at
// 2000. A seek restarts that window: after a seek at 40'000 the start at 50'000 is refused, and
// the one at 70'000 is taken.
INSTANTIATE_TEST_SUITE_P(
        Cases, PlaybackTargetThrottleTest,
        ::testing::Values(
                ScrobbleThrottleCase{"PauseAndStopNeedAStart",
                                     TrackerService::trakt,
                                     {{ScrobbleState::pause, 0},
                                      {ScrobbleState::stop, 10},
                                      {ScrobbleState::seek, 20},
                                      {ScrobbleState::start, 30}},
                                     {false, false, false, true}},
                ScrobbleThrottleCase{"StartAgainWithinHalfASecond",
                                     TrackerService::simkl,
                                     {{ScrobbleState::start, 0}, {ScrobbleState::start, 500}},
                                     {true, false}},
                ScrobbleThrottleCase{
                        "TraktStartWindowIs30s",
                        TrackerService::trakt,
                        {{ScrobbleState::start, 0}, {ScrobbleState::start, 10'000}, {ScrobbleState::start, 30'000}},
                        {true, false, true}},
                ScrobbleThrottleCase{
                        "SimklStartWindowIs20s",
                        TrackerService::simkl,
                        {{ScrobbleState::start, 0}, {ScrobbleState::start, 19'999}, {ScrobbleState::start, 25'000}},
                        {true, false, true}},
                ScrobbleThrottleCase{"PauseRepeatedWithinASecond",
                                     TrackerService::trakt,
                                     {{ScrobbleState::start, 0},
                                      {ScrobbleState::pause, 1000},
                                      {ScrobbleState::pause, 1500},
                                      {ScrobbleState::pause, 3000}},
                                     {true, true, false, true}},
                ScrobbleThrottleCase{
                        "StartAfterPauseIsNoRepeat",
                        TrackerService::trakt,
                        {{ScrobbleState::start, 0}, {ScrobbleState::pause, 2000}, {ScrobbleState::start, 4000}},
                        {true, true, true}},
                ScrobbleThrottleCase{"SimklIsNeverSentSeeks",
                                     TrackerService::simkl,
                                     {{ScrobbleState::start, 0}, {ScrobbleState::seek, 10'000}},
                                     {true, false}},
                ScrobbleThrottleCase{"TraktSeeksAtLeast5sApart",
                                     TrackerService::trakt,
                                     {{ScrobbleState::start, 0},
                                      {ScrobbleState::seek, 1000},
                                      {ScrobbleState::seek, 4000},
                                      {ScrobbleState::seek, 6000}},
                                     {true, true, false, true}},
                ScrobbleThrottleCase{
                        "NoSeekWhilePaused",
                        TrackerService::trakt,
                        {{ScrobbleState::start, 0}, {ScrobbleState::pause, 2000}, {ScrobbleState::seek, 10'000}},
                        {true, true, false}},
                ScrobbleThrottleCase{"ASeekCountsAsAStart",
                                     TrackerService::trakt,
                                     {{ScrobbleState::start, 0},
                                      {ScrobbleState::seek, 40'000},
                                      {ScrobbleState::start, 50'000},
                                      {ScrobbleState::start, 70'000}},
                                     {true, true, false, true}},
                ScrobbleThrottleCase{"StopRepeatedWithinASecond",
                                     TrackerService::trakt,
                                     {{ScrobbleState::start, 0},
                                      {ScrobbleState::stop, 2000},
                                      {ScrobbleState::stop, 2900},
                                      {ScrobbleState::stop, 3000}},
                                     {true, true, false, true}}),
        [](const ::testing::TestParamInfo<ScrobbleThrottleCase> &info) { return std::string(info.param.name); });

// Drives one channel with sends that go to a fake Trakt tracker, so the tracker's record shows
// what really went out and in which order.
class ScrobbleChannelTest : public ::testing::Test
{
protected:
    // A send that reports `state` to the tracker (held when the tracker holds).
    ScrobbleChannel::Send send(ScrobbleState state)
    {
        // Captures the fixture, so a queued send must not outlive the test that made it.
        return [this, state] {
            TrackerContext context;
            return tracker.scrobble(context, state, 0);
        };
    }
    std::vector<ScrobbleState> sent() const { return tracker.scrobbledStates(); }

    // Declared before the channel, which is built from it and is destroyed first.
    FakeScrobbleTracker tracker{TrackerService::trakt};
    ScrobbleChannel channel{tracker};
};

TEST_F(ScrobbleChannelTest, SendsOneAtATimeInOrderAndNeverDropsAStop)
{
    // The hold has to come before the first enqueue, because that send begins at once.
    tracker.hold(QStringLiteral("scrobble"));
    const SharedFuture<void> drain = channel.enqueue(ScrobbleState::start, send(ScrobbleState::start));
    for (int i = 0; i < 5; ++i)
        channel.enqueue(ScrobbleState::stop, send(ScrobbleState::stop));
    // Six sends have been queued but one has reached the tracker. That one, the start, no longer
    // counts as waiting.
    EXPECT_EQ(tracker.heldCount(QStringLiteral("scrobble")), 1);
    // Five stops wait: only entries that are not stops are ever pushed out.
    EXPECT_EQ(channel.waitingStates(), (QList<ScrobbleState>(5, ScrobbleState::stop)));
    // A pause behind them is the oldest entry that is not a stop: it goes at once.
    channel.enqueue(ScrobbleState::pause, send(ScrobbleState::pause));
    // The pause pushed itself out: the queue is unchanged, and the pause is absent from what is
    // sent in the end.
    EXPECT_EQ(channel.waitingStates(), (QList<ScrobbleState>(5, ScrobbleState::stop)));

    tracker.release(QStringLiteral("scrobble"));
    drainEvents();
    EXPECT_TRUE(drain.isReady());
    EXPECT_FALSE(channel.isDraining());
    EXPECT_EQ(sent(),
              (std::vector<ScrobbleState>{ScrobbleState::start, ScrobbleState::stop, ScrobbleState::stop,
                                          ScrobbleState::stop, ScrobbleState::stop, ScrobbleState::stop}));
}

TEST_F(ScrobbleChannelTest, ClearingTheWaitingLetsTheOneBeingSentFinish)
{
    tracker.hold(QStringLiteral("scrobble"));
    channel.enqueue(ScrobbleState::start, send(ScrobbleState::start));
    channel.enqueue(ScrobbleState::pause, send(ScrobbleState::pause));
    // Removes the pause, which is still waiting. The start is already with the tracker and out of
    // reach of this call.
    channel.clearWaiting();
    tracker.release(QStringLiteral("scrobble"));
    drainEvents();
    EXPECT_EQ(sent(), std::vector<ScrobbleState>{ScrobbleState::start});
}

TEST_F(ScrobbleChannelTest, SettleWaitsForEveryDrainThatFollowsAndEndsAtOnceWhenIdle)
{
    bool settled = false;
    // Takes the channel and the flag as parameters and captures nothing, because a coroutine's
    // frame keeps its parameters but not the captures of its lambda. Both must outlive the task.
    auto settle = [](ScrobbleChannel &channel, bool *flag) -> QCoro::Task<void> {
        co_await channel.settle();
        *flag = true;
    };
    {
        auto idle = settle(channel, &settled);
        // No events have been run, so settling an idle channel finishes within the call itself.
        EXPECT_TRUE(settled);
    }

    settled = false;
    tracker.hold(QStringLiteral("scrobble"));
    // The co_return is never reached but makes the lambda a coroutine. Without it the exception
    // would leave the call directly and not end up in the returned task.
    ScrobbleChannel::Send failing = []() -> QCoro::Task<void> {
        throw StateError(QStringLiteral("send failed"));
        co_return;
    };
    const SharedFuture<void> first = channel.enqueue(ScrobbleState::start, send(ScrobbleState::start));
    auto waiting = settle(channel, &settled);
    // Lets the start through but leaves the hold in force, which the stop further down depends on.
    tracker.releaseOne(QStringLiteral("scrobble"));
    drainEvents();
    ASSERT_TRUE(first.isReady());
    EXPECT_TRUE(settled);

    // A drain that fails ends; the next enqueue starts another, which settle also waits for.
    settled = false;
    const SharedFuture<void> failed = channel.enqueue(ScrobbleState::pause, failing);
    // The send throws before it ever suspends, so the error is there as soon as enqueue returns.
    EXPECT_TRUE(failed.hasError());
    const SharedFuture<void> second = channel.enqueue(ScrobbleState::stop, send(ScrobbleState::stop));
    auto waitingAgain = settle(channel, &settled);
    drainEvents();
    // Running the events is not enough to settle, because the tracker still holds the stop.
    EXPECT_FALSE(settled);
    tracker.release(QStringLiteral("scrobble"));
    drainEvents();
    EXPECT_TRUE(settled);
    // The failed pause never reached the tracker, and it did not keep the stop behind it from
    // being sent.
    EXPECT_EQ(sent(), (std::vector<ScrobbleState>{ScrobbleState::start, ScrobbleState::stop}));
}

} // namespace
} // namespace zorvan::test
