/*
 * Drives two accumulators that merge quick seek steps into one seek, using a manual clock so that
 * each delay can be checked to the millisecond. Steps move a pending target at once and restart a
 * commit delay; when it runs out, the seek callback is called and the target stays shown until the
 * player has followed or a timeout passes. The debounced one works on durations and drops its
 * burst when the player jumps elsewhere, while the live one works on whole seconds within a window
 * and runs one seek at a time. The fixtures act as the player: tests set the position and read
 * back the recorded calls.
 */
#include "app/services/playback/seek_accumulators.h"

#include "tests/support/coro.h"
#include "tests/support/event_loop.h"

#include "app/utils/async/shared_future.h"

#include <gtest/gtest.h>

#include <deque>
#include <vector>

using namespace zorvan;
using namespace std::chrono_literals;
using std::chrono::milliseconds;

namespace {

class DebouncedSeekTest : public ::testing::Test
{
protected:
    // The callbacks capture the fixture and the accumulator keeps a pointer to `jumps`. Each test
    // holds the accumulator as a local variable, so it is gone before the fixture's members are.
    DebouncedSeekAccumulator make()
    {
        return DebouncedSeekAccumulator({.currentPosition = [this] { return position; },
                                         .currentDuration = [this] { return duration; },
                                         .onSeek =
                                                 [this](PlayerDuration target) {
                                                     seeks.push_back({target, clock.steadyMs()});
                                                 },
                                         .onChanged = [this] { ++changed; },
                                         .onBurstAbandoned = [this] { ++abandoned; }},
                                        &jumps);
    }

    // Recording the clock's time beside the target lets one comparison check where a seek went and
    // when it was sent.
    struct Seek
    {
        PlayerDuration target;
        qint64 atMs;
        bool operator==(const Seek &) const = default;
    };

    ManualClock clock;
    // Has to follow `clock`, which it refers to, and be in place before make() is called, so that
    // the accumulator's timers run on the manual clock.
    ScopedClock scoped{clock};
    PlayerDuration position = 60s;
    PlayerDuration duration = 2h;
    DebouncedSeekAccumulator::PlayheadJumps jumps;
    std::vector<Seek> seeks;
    int changed = 0;
    int abandoned = 0;
};

TEST_F(DebouncedSeekTest, FiveStepsBecomeOneSeek800msAfterTheLastAndStayShownUntilReached)
{
    DebouncedSeekAccumulator seek = make();
    // The gaps of 700 ms are shorter than the 800 ms delay, so each step restarts it. The last
    // step comes at 4 * 700 = 2800 ms.
    for (int i = 0; i < 5; ++i) {
        if (i > 0)
            clock.advance(700);
        seek.seekBy(10s);
    }
    // The player stays at 60 s, so each step has to build on the pending target, 60 + 5 * 10, and
    // not on the position.
    EXPECT_EQ(seek.pendingTarget(), 110s);
    EXPECT_EQ(changed, 5);
    clock.advance(799);
    EXPECT_TRUE(seeks.empty());
    clock.advance(1);
    EXPECT_EQ(seeks, (std::vector<Seek>{{110s, 2800 + 800}}));

    // Shown until a poll finds the player within 3 s of it.
    clock.advance(2000);
    EXPECT_EQ(seek.pendingTarget(), 110s) << "the player has not moved yet";
    // 2 s short of the target and so within the tolerance. The sixth change is the removal of the
    // shown target.
    position = 108s;
    clock.advance(2000);
    EXPECT_EQ(seek.pendingTarget(), std::nullopt);
    EXPECT_EQ(changed, 6);
    EXPECT_EQ(seeks.size(), 1u);
}

TEST_F(DebouncedSeekTest, ClampsAtZeroWithoutRepeatedChangesAndWaitsForADuration)
{
    DebouncedSeekAccumulator seek = make();
    // A duration of zero means it is not known yet; the step is dropped, not kept for later.
    duration = 0ms;
    seek.seekBy(10s);
    clock.advance(5000);
    EXPECT_EQ(seek.pendingTarget(), std::nullopt);
    EXPECT_EQ(changed, 0);

    duration = 2h;
    position = 5s;
    // 5 s minus 10 s is held at 0. The next two presses leave the target at 0 and so report no
    // change, yet they do restart the delay: the last one comes at 6000 ms and the seek at 6800
    // ms.
    seek.seekBy(-10s);
    EXPECT_EQ(seek.pendingTarget(), 0s);
    clock.advance(500);
    seek.seekBy(-10s);
    clock.advance(500);
    seek.seekBy(-10s);
    EXPECT_EQ(changed, 1);
    clock.advance(799);
    EXPECT_TRUE(seeks.empty()) << "each press restarts the commit delay";
    clock.advance(1);
    EXPECT_EQ(seeks, (std::vector<Seek>{{0s, 6800}}));

    // Far beyond the end: the duration.
    seek.seekBy(10h);
    EXPECT_EQ(seek.pendingTarget(), 2h);
}

TEST_F(DebouncedSeekTest, AForeignJumpVoidsTheBurstButTheCommittedSeekLandingDoesNot)
{
    DebouncedSeekAccumulator seek = make();
    seek.seekBy(30s);
    clock.advance(800);
    ASSERT_EQ(seeks.size(), 1u);
    // The target was 60 + 30 = 90 s. A jump landing close to a committed target counts as its
    // arrival, though the target stays shown because `position` has not moved.
    jumps.notify(PlayerDuration(90'200)); // the committed seek lands, 200 ms off
    test::drainEvents();
    EXPECT_EQ(abandoned, 0);
    EXPECT_EQ(seek.pendingTarget(), 90s);

    // A chapter jump by the player while a new burst is pending.
    seek.seekBy(10s);
    jumps.notify(std::nullopt); // a jump whose target is not known yet
    // The two notifications together abandon the burst once, not twice.
    jumps.notify(PlayerDuration(600'000));
    test::drainEvents();
    EXPECT_EQ(abandoned, 1);
    EXPECT_EQ(seek.pendingTarget(), std::nullopt);
    clock.advance(5000);
    EXPECT_EQ(seeks.size(), 1u) << "the void burst is never sent";
}

TEST_F(DebouncedSeekTest, ATargetThePlayerNeverReachesIsDropped10sAfterTheCommit)
{
    DebouncedSeekAccumulator seek = make();
    seek.seekBy(300s);
    clock.advance(800);
    // The 10 s count from the commit, not from the step. A target dropped this way does not count
    // as an abandoned burst.
    clock.advance(9999);
    EXPECT_EQ(seek.pendingTarget(), 360s);
    clock.advance(1);
    EXPECT_EQ(seek.pendingTarget(), std::nullopt);
    EXPECT_EQ(abandoned, 0);

    // After dispose nothing more happens.
    seek.seekBy(10s);
    // A burst is pending at this moment, so dispose has to stop its commit timer as well as refuse
    // the later step.
    seek.dispose();
    clock.advance(5000);
    seek.seekBy(10s);
    EXPECT_EQ(seeks.size(), 1u);
}

class LiveSeekTest : public ::testing::Test
{
protected:
    LiveSeekAccumulator make()
    {
        return LiveSeekAccumulator({.runSeek = [this](qint64 target) -> QCoro::Task<bool> {
                                        sent.push_back(target);
                                        // By default a seek ends at once with `answer`. With
                                        // holdSeeks it waits for a promise that finishSeek
                                        // fulfils, which lets a test act while the seek is
                                        // running.
                                        if (!holdSeeks)
                                            co_return answer;
                                        held.emplace_back();
                                        // The future is taken into the coroutine before it
                                        // suspends, because finishSeek removes the promise from
                                        // the deque before completing it.
                                        const SharedFuture<bool> done = held.back().future();
                                        const bool result = co_await done;
                                        co_return result;
                                    },
                                    .currentPosition = [this] { return position; },
                                    .playerPositionSeconds = [this] { return playerSeconds; },
                                    .seekableBounds =
                                            [this] {
                                                return std::optional<LiveSeekWindow>(LiveSeekWindow{1000, 5000});
                                            },
                                    .onChanged = [this] { ++changed; }});
    }
    // Completes the oldest seek still running.
    void finishSeek(bool succeeded = true)
    {
        ASSERT_FALSE(held.empty());
        // Taken out of the deque before it is fulfilled: completing a seek can start the next one,
        // which appends its own promise.
        Promise<bool> promise = std::move(held.front());
        held.pop_front();
        promise.setValue(succeeded);
        test::drainEvents();
    }

    ManualClock clock;
    ScopedClock scoped{clock};
    qint64 position = 1000;
    qint64 playerSeconds = 50;
    bool answer = true;
    bool holdSeeks = false;
    std::deque<Promise<bool>> held;
    std::vector<qint64> sent;
    int changed = 0;
};

TEST_F(LiveSeekTest, AtTheWindowStartBackStepsDoNothing)
{
    LiveSeekAccumulator seek = make();
    // The position equals the window's start, 1000, so each target is held at the place the player
    // already is and nothing is shown or sent.
    for (int i = 0; i < 4; ++i)
        seek.seekBy(-30);
    clock.advance(1000);
    test::drainEvents();
    EXPECT_TRUE(sent.empty());
    EXPECT_EQ(changed, 0);
    EXPECT_EQ(seek.pendingTarget(), std::nullopt);
}

TEST_F(LiveSeekTest, CommitsAfter300msMergesStepsDuringASeekAndClearsOnceTheStreamRuns)
{
    holdSeeks = true;
    position = 3000;
    LiveSeekAccumulator seek = make();
    seek.seekBy(-30);
    seek.seekBy(-30);
    clock.advance(300);
    EXPECT_EQ(sent, std::vector<qint64>{2940});
    EXPECT_TRUE(seek.seekInFlight());

    // Steps during the seek are merged and sent once it ends.
    seek.seekBy(-30);
    // These steps build on the target in flight: 2940 - 60 = 2880. Their delay runs out during the
    // seek, so 2880 goes out as soon as the first seek ends, without further time passing.
    seek.seekBy(-30);
    clock.advance(300);
    EXPECT_EQ(sent.size(), 1u) << "never two seeks at once";
    finishSeek();
    EXPECT_EQ(sent, (std::vector<qint64>{2940, 2880}));
    finishSeek();

    // The target stays until the stream is reopened (its position back near 0).
    clock.advance(500);
    EXPECT_EQ(seek.pendingTarget(), 2880);
    playerSeconds = 1;
    clock.advance(100);
    EXPECT_EQ(seek.pendingTarget(), std::nullopt);

    // A stream that never reopens stops showing the target after 1.5 s.
    playerSeconds = 50;
    // The earlier target is gone, so the step starts from the position again: 3000 - 30 = 2970.
    seek.seekBy(-30);
    clock.advance(300);
    finishSeek();
    clock.advance(1400);
    EXPECT_EQ(seek.pendingTarget(), 2970);
    clock.advance(100);
    EXPECT_EQ(seek.pendingTarget(), std::nullopt);
}

TEST_F(LiveSeekTest, AFailedSeekRemovesTheShownTarget)
{
    answer = false;
    position = 3000;
    LiveSeekAccumulator seek = make();
    seek.seekBy(60);
    EXPECT_EQ(seek.pendingTarget(), 3060);
    clock.advance(300);
    test::drainEvents();
    EXPECT_EQ(sent, std::vector<qint64>{3060});
    EXPECT_EQ(seek.pendingTarget(), std::nullopt);
    // One change for showing the target and one for removing it.
    EXPECT_EQ(changed, 2);

    // A newer target whose commit fell due during a failed seek is still sent.
    holdSeeks = true;
    seek.seekBy(60);
    clock.advance(300);
    // Moves the target on to 3120 while 3060 is being sought. The failure concerns only 3060, so
    // the newer target stays shown and is sent within another 300 ms.
    seek.seekBy(60);
    clock.advance(300);
    finishSeek(false);
    EXPECT_EQ(seek.pendingTarget(), 3120);
    clock.advance(300);
    EXPECT_EQ(sent, (std::vector<qint64>{3060, 3060, 3120}));
    finishSeek(true);
}

TEST(SeekUtilities, ClampRestartAndTrailerLinks)
{
    EXPECT_EQ(clampSeekPosition(PlayerDuration(2h), PlayerDuration(90min)), 90min);
    // A duration of zero sets no upper limit, so the 2 h are kept.
    EXPECT_EQ(clampSeekPosition(PlayerDuration(2h), PlayerDuration(0)), 2h);
    EXPECT_EQ(clampSeekPosition(PlayerDuration(-5s), PlayerDuration(90min)), 0s);
    EXPECT_EQ(clampSeekPosition(PlayerDuration(5s), PlayerDuration(90min)), 5s);

    // Exactly 3 s still goes to the previous item; restarting begins just past it.
    EXPECT_FALSE(shouldRestartBeforePreviousItem(3s));
    EXPECT_TRUE(shouldRestartBeforePreviousItem(3001ms));

    // A plain key is trimmed and percent-encoded, so the "&" in "a b&c" cannot start another query
    // parameter. Full web addresses pass unchanged, with the scheme compared regardless of case,
    // and other schemes give nothing.
    const std::vector<std::pair<std::optional<QString>, std::optional<QString>>> trailers = {
            {std::nullopt, std::nullopt},
            {QStringLiteral("   "), std::nullopt},
            {QStringLiteral(" dQw4w9WgXcQ "), QStringLiteral("https://www.youtube.com/watch?v=dQw4w9WgXcQ")},
            {QStringLiteral("a b&c"), QStringLiteral("https://www.youtube.com/watch?v=a%20b%26c")},
            {QStringLiteral("https://example.org/t.mp4"), QStringLiteral("https://example.org/t.mp4")},
            {QStringLiteral("HTTP://example.org/t.mp4"), QStringLiteral("HTTP://example.org/t.mp4")},
            {QStringLiteral("file:///etc/passwd"), std::nullopt},
            {QStringLiteral("zorvan://x"), std::nullopt},
            {QStringLiteral("javascript:alert(1)"), std::nullopt},
    };
    for (const auto &[key, url] : trailers)
        EXPECT_EQ(youTubeTrailerUrl(key), url) << key.value_or(QStringLiteral("<none>")).toStdString();
}

} // namespace
