#include "app/watch_together/services/clock_sync.h"

#include "tests/support/memory_log.h"

#include <gtest/gtest.h>

#include <vector>

using namespace zorvan;

namespace clock_sync_test {

struct SentPing
{
    qint64 id;
    qint64 wallMs;
    qint64 steadyMs;
};

class ClockSyncTest : public testing::Test
{
protected:
    ManualClock clock{1'750'000'000'000};
    std::vector<SentPing> sent;
    ClockSync sync{[this](qint64 id) { sent.push_back({id, clock.nowMs(), clock.steadyMs()}); }, clock};

    std::vector<qint64> sentSteadyTimes() const
    {
        std::vector<qint64> times;
        for (const SentPing &ping : sent)
            times.push_back(ping.steadyMs);
        return times;
    }

    // Answers ping `index` `rttMs` after it left, as a host whose clock is
    // `hostAheadMs` ahead and that stamps its pong halfway through the trip.
    void answer(std::size_t index, qint64 rttMs, qint64 hostAheadMs)
    {
        while (sent.size() <= index)
            clock.advance(clock.msToNextTimer().value());
        const SentPing ping = sent.at(index);
        clock.advance(ping.steadyMs + rttMs - clock.steadyMs());
        sync.onPong(ping.id, ping.wallMs + rttMs / 2 + hostAheadMs);
    }
};

TEST_F(ClockSyncTest, PingsAtOnceThenTwiceAHalfSecondApartThenEveryFiveSeconds)
{
    sync.start();
    sync.start(); // already running: no second schedule
    clock.advance(15'000);
    EXPECT_EQ(sentSteadyTimes(), (std::vector<qint64>{0, 500, 1000, 5000, 10'000, 15'000}));
    // Ids are the wall time they left at.
    EXPECT_EQ(sent[1].id, sent[0].id + 500);

    sync.stop();
    clock.advance(20'000);
    EXPECT_EQ(sent.size(), 6u);
    EXPECT_EQ(clock.pendingTimers(), 0);
    EXPECT_FALSE(sync.running());
}

TEST_F(ClockSyncTest, PingsInTheSameWallMillisecondGetConsecutiveIds)
{
    sync.start();
    clock.setWallMs(clock.nowMs() - 500); // the wall clock steps back: the next ping leaves at the same wall ms
    clock.advance(500);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1].wallMs, sent[0].wallMs);
    EXPECT_EQ(sent[1].id, sent[0].id + 1);
}

TEST_F(ClockSyncTest, WithoutSamplesTheLocalClockStands)
{
    EXPECT_EQ(sync.hostNowMs(), clock.nowMs());
    EXPECT_EQ(sync.minRttMs(), std::nullopt);
    EXPECT_EQ(sync.offsetMs(), std::nullopt);
}

TEST_F(ClockSyncTest, OffsetComesFromTheSampleWithTheShortestRoundTrip)
{
    sync.start();
    // 301 ms: half of it in integer division is 150.
    answer(0, 301, 3700);
    EXPECT_EQ(sync.offsetMs(), 3700 + 150 - 150);
    EXPECT_EQ(sync.minRttMs(), 301);
    EXPECT_EQ(sync.hostNowMs(), clock.nowMs() + 3700);

    // A longer trip whose host stamp says otherwise does not move the estimate.
    answer(1, 400, 9000);
    EXPECT_EQ(sync.offsetMs(), 3700);
    // A shorter one wins.
    answer(2, 100, 3690);
    EXPECT_EQ(sync.offsetMs(), 3690);
    EXPECT_EQ(sync.minRttMs(), 100);
}

TEST_F(ClockSyncTest, RoundTripsOverOneSecondAndUnknownPingsAreDiscarded)
{
    sync.start();
    answer(0, 1001, 0);
    EXPECT_EQ(sync.minRttMs(), std::nullopt);
    EXPECT_TRUE(test::logged(LogLevel::debug, QStringLiteral("ClockSync: discarding sample with RTT=1001ms")));

    answer(1, 1000, 0); // exactly one second is kept
    EXPECT_EQ(sync.minRttMs(), 1000);

    sync.onPong(sent[1].id, clock.nowMs()); // answered already
    sync.onPong(42, clock.nowMs()); // never sent
    EXPECT_EQ(sync.minRttMs(), 1000);
}

TEST_F(ClockSyncTest, PingsPendingOverTenSecondsAreForgottenAtTheNextPing)
{
    sync.start();
    clock.advance(15'001); // the ping at 15 s forgets those of 0, 0.5 and 1 s; the one of 5 s stays
    ASSERT_EQ(sentSteadyTimes(), (std::vector<qint64>{0, 500, 1000, 5000, 10'000, 15'000}));
    for (std::size_t i = 0; i < 4; ++i)
        sync.onPong(sent[i].id, clock.nowMs());
    EXPECT_EQ(sync.minRttMs(), std::nullopt);
    for (const char *forgotten : {"RTT=15001ms", "RTT=14501ms", "RTT=14001ms"})
        EXPECT_FALSE(test::loggedContaining(QString::fromLatin1(forgotten))) << forgotten;
    EXPECT_TRUE(test::logged(LogLevel::debug, QStringLiteral("ClockSync: discarding sample with RTT=10001ms")));
}

TEST_F(ClockSyncTest, KeepsTheNewestEightSamplesAndPrefersTheOldestOfEqualTrips)
{
    for (int i = 0; i < 9; ++i) {
        sync.start();
        // Trip 10 ms for the first (oldest) sample, 20 ms for two equal later
        // ones, 50 ms for the rest.
        const qint64 rtt = i == 0 ? 10 : (i == 3 || i == 5) ? 20 : 50;
        answer(sent.size() - 1, rtt, 1000 + i);
        sync.stop();
    }
    // The 10 ms sample was the ninth from the end: dropped. Of the two 20 ms
    // samples the older (i == 3) wins.
    EXPECT_EQ(sync.minRttMs(), 20);
    EXPECT_EQ(sync.offsetMs(), 1003);
}

TEST_F(ClockSyncTest, StopForgetsPendingPingsButKeepsSamples)
{
    sync.start();
    answer(0, 40, 500);
    clock.advance(500);
    const qint64 pendingId = sent.at(1).id;
    sync.stop();
    sync.onPong(pendingId, clock.nowMs() + 99'999);
    EXPECT_EQ(sync.offsetMs(), 500);
    EXPECT_EQ(sync.minRttMs(), 40);
}

} // namespace clock_sync_test
