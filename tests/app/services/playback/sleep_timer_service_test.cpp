/*
 * Drives the sleep timer with a manual clock and checks what it reports through signals, log
 * entries and the caller's action. The timer has two modes that exclude each other: a countdown,
 * which ends in a prompt without running the action, and an armed end of video, which runs the
 * action when the video completes. The last chosen duration is kept apart from the running
 * countdown, so that it can outlive an expiry and serve a restart. Moving to another player takes
 * two calls in order, markNeedsRestart() and then restartIfNeeded() with the new player's action.
 */
#include "app/services/playback/sleep_timer_service.h"
#include "tests/support/durations.h"

#include "app/utils/logging/app_logger.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

#include <stdexcept>

using namespace zorvan;

namespace {

using zorvan::test::kMinuteMs;

// Matches the whole message, so the minutes in the text count too. The log is shared by the
// process, which is why SetUp() clears it before each test.
int countLogged(const QString &message)
{
    int n = 0;
    for (const LogEntry &entry : MemoryLogOutput::getLogs())
        n += entry.message == message ? 1 : 0;
    return n;
}

class SleepTimerTest : public ::testing::Test
{
protected:
    void SetUp() override { MemoryLogOutput::clearLogs(); }

    // The order of these members matters: the clock is in place before the timer is constructed
    // and goes away after the timer is destroyed.
    ManualClock clock;
    ScopedClock scoped{clock};
    SleepTimerService timer;
    QSignalSpy prompts{&timer, &SleepTimerService::prompt};
    QSignalSpy changes{&timer, &SleepTimerService::changed};
    int callbacks = 0;
    SleepTimerService::Callback callback = [this] { ++callbacks; };
};

TEST_F(SleepTimerTest, ThirtyMinutesExtendedTwiceEndsAtSixtyWithOnePromptAndNoCallback)
{
    timer.startTimer(30 * kMinuteMs, callback);
    clock.advance(10 * kMinuteMs);
    timer.extendTimer();
    timer.extendTimer();
    // Each extension adds 15 minutes: 30 + 15 + 15 = 60 in total, and 60 - 10 elapsed leaves 50.
    // The last duration stays at the 30 that were chosen, because restartTimer() starts from it.
    EXPECT_EQ(timer.totalDurationMs(), 60 * kMinuteMs);
    EXPECT_EQ(timer.lastDurationMs(), 30 * kMinuteMs);
    EXPECT_EQ(timer.remainingMs(), 50 * kMinuteMs);
    EXPECT_EQ(countLogged(QStringLiteral("Sleep timer started: 30 minutes")), 1);
    EXPECT_EQ(countLogged(QStringLiteral("Sleep timer extended by 15 minutes")), 2);

    // Stops 1001 ms short of the end, so that the two advances together make exactly the 50
    // minutes left.
    clock.advance(50 * kMinuteMs - 1001);
    EXPECT_TRUE(timer.isActive());
    EXPECT_EQ(prompts.count(), 0);
    clock.advance(1001); // 60 minutes after the start
    EXPECT_EQ(prompts.count(), 1);
    EXPECT_FALSE(timer.isActive());
    EXPECT_EQ(timer.remainingMs(), std::nullopt);
    EXPECT_EQ(timer.totalDurationMs(), std::nullopt);
    EXPECT_EQ(timer.lastDurationMs(), 30 * kMinuteMs);
    EXPECT_EQ(callbacks, 0);
    EXPECT_EQ(countLogged(QStringLiteral("Sleep timer completed - showing prompt")), 1);

    clock.advance(10 * kMinuteMs);
    EXPECT_EQ(prompts.count(), 1);

    // "Continue" starts the last countdown again.
    timer.restartTimer();
    // 30 minutes, not the extended 60: extensions are not carried into a restart.
    EXPECT_EQ(timer.remainingMs(), 30 * kMinuteMs);
}

TEST_F(SleepTimerTest, TicksEverySecondAndCancelOnIdleIsSilent)
{
    timer.cancelTimer();
    EXPECT_EQ(changes.count(), 0);
    EXPECT_EQ(countLogged(QStringLiteral("Sleep timer cancelled")), 0);

    timer.startTimer(5 * kMinuteMs, callback);
    // Taken as a baseline, so the test does not depend on how many changes the start itself
    // announces.
    const int afterStart = changes.count();
    clock.advance(3000);
    EXPECT_EQ(changes.count(), afterStart + 3);
    timer.cancelTimer();
    EXPECT_EQ(countLogged(QStringLiteral("Sleep timer cancelled")), 1);
    EXPECT_FALSE(timer.isActive());
    // Cancelling forgets the last duration, whereas an expiry keeps it.
    EXPECT_EQ(timer.lastDurationMs(), std::nullopt);
    const int afterCancel = changes.count();
    clock.advance(10 * kMinuteMs);
    EXPECT_EQ(changes.count(), afterCancel);
    EXPECT_EQ(prompts.count(), 0);
}

TEST_F(SleepTimerTest, EndOfVideoRunsTheActionOnceAndIgnoresExtension)
{
    timer.startTimer(30 * kMinuteMs, callback);
    timer.armEndOfVideo(callback);
    EXPECT_TRUE(timer.endOfVideoArmed());
    EXPECT_EQ(timer.remainingMs(), std::nullopt) << "arming stops the countdown";
    // With no countdown running there is nothing to extend, and the call must not create one.
    timer.extendTimer();
    EXPECT_EQ(timer.remainingMs(), std::nullopt);
    clock.advance(60 * kMinuteMs);
    EXPECT_EQ(prompts.count(), 0);

    timer.notifyVideoCompleted();
    // The first completion disarms the timer, so a second one finds no action to run.
    timer.notifyVideoCompleted();
    EXPECT_EQ(callbacks, 1);
    EXPECT_FALSE(timer.isActive());

    // A throwing action is logged and the timer is disarmed all the same.
    timer.armEndOfVideo([] { throw std::runtime_error("player gone"); });
    timer.notifyVideoCompleted();
    EXPECT_FALSE(timer.endOfVideoArmed());
    EXPECT_EQ(countLogged(QStringLiteral("Error executing sleep timer callback")), 1);
}

TEST_F(SleepTimerTest, CarriedIntoTheNextPlayerOnlyWhileActive)
{
    // One way for the old player to leave the timer, and what the next player should then find.
    struct Case
    {
        const char *name;
        std::function<void(SleepTimerService &, ManualClock &)> setUp;
        bool countdownInNext;
        bool armedInNext;
    };
    const std::vector<Case> cases = {
            {"running countdown restarts at full length",
             [](SleepTimerService &t, ManualClock &c) {
                 t.startTimer(30 * kMinuteMs, [] {});
                 c.advance(20 * kMinuteMs);
             },
             true, false},
            {"end of video is armed again", [](SleepTimerService &t, ManualClock &) { t.armEndOfVideo([] {}); }, false,
             true},
            {"an expired countdown is not started by the next player",
             [](SleepTimerService &t, ManualClock &c) {
                 t.startTimer(30 * kMinuteMs, [] {});
                 c.advance(31 * kMinuteMs);
             },
             false, false},
            {"a cancelled timer stays off",
             [](SleepTimerService &t, ManualClock &) {
                 t.startTimer(30 * kMinuteMs, [] {});
                 t.cancelTimer();
             },
             false, false},
    };
    for (const Case &c : cases) {
        // A new service for each case, but the fixture's clock is shared and keeps its advances,
        // so the cases rely on elapsed time and not on absolute time.
        SleepTimerService t;
        c.setUp(t, clock);
        // Still 30 minutes in the expired case, which shows that being active, not having a last
        // duration, decides whether a countdown is carried over.
        const auto lastBefore = t.lastDurationMs();
        t.markNeedsRestart(); // the old player goes
        int nextCalls = 0;
        t.restartIfNeeded([&nextCalls] { ++nextCalls; }); // the next player starts
        EXPECT_EQ(t.remainingMs().has_value(), c.countdownInNext) << c.name;
        // The full 30 minutes, although only 30 - 20 = 10 were left when the old player went.
        if (c.countdownInNext)
            EXPECT_EQ(t.remainingMs(), 30 * kMinuteMs) << c.name;
        EXPECT_EQ(t.endOfVideoArmed(), c.armedInNext) << c.name;
        EXPECT_EQ(t.lastDurationMs(), lastBefore) << c.name << ": the sheet's last choice is kept";
        if (c.armedInNext) {
            t.notifyVideoCompleted();
            EXPECT_EQ(nextCalls, 1) << c.name << ": the next player's action runs";
        }
        // The mark is used up by restartIfNeeded() even where nothing was carried over.
        EXPECT_FALSE(t.needsRestart()) << c.name;
        t.dispose();
    }
}

} // namespace
