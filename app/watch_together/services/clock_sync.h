#pragma once

#include "app/utils/clock.h"

#include <QtGlobal>

#include <deque>
#include <functional>
#include <map>
#include <optional>

namespace zorvan {

// A guest's estimate of the host's wall clock, from ping/pong round trips.
// Pings leave at once, 500 and 1000 ms later, then every 5 s; the sample with
// the shortest round trip of the last eight gives the offset. Created and
// started by the guest's WatchTogetherController, which carries the pings to
// the host and hands the pongs back. UI thread only.
class ClockSync
{
public:
    static constexpr qint64 burstIntervalMs = 500;
    static constexpr int burstPings = 3;
    static constexpr qint64 steadyIntervalMs = 5000;
    static constexpr qint64 pendingLimitMs = 10000;
    static constexpr qint64 maxRttMs = 1000;
    static constexpr int maxSamples = 8;

    ClockSync(std::function<void(qint64 pingId)> send, Clock &clock = appClock());
    ClockSync(const ClockSync &) = delete;
    ClockSync &operator=(const ClockSync &) = delete;

    // Starts the ping schedule; nothing while it runs.
    void start();
    // Stops the schedule and forgets the pending pings; the samples stay.
    void stop();
    // The host's answer to ping `pingId`, stamped with the host's wall clock.
    void onPong(qint64 pingId, qint64 hostTimestampMs);

    // The host's wall clock now, as far as it is known (the local one without samples).
    qint64 hostNowMs() const;
    // host clock - local clock, from the best sample; none without samples.
    std::optional<qint64> offsetMs() const;
    // The shortest round trip among the samples; none without samples.
    std::optional<qint64> minRttMs() const;
    bool running() const { return m_running; }

private:
    struct Sample
    {
        qint64 offsetMs;
        qint64 rttMs;
    };
    struct Pending
    {
        qint64 sentWallMs;
        qint64 sentSteadyMs;
    };

    void ping();
    const Sample *bestSample() const;

    std::function<void(qint64)> m_send;
    Clock &m_clock;
    // By ping id.
    std::map<qint64, Pending> m_pending;
    // Oldest first.
    std::deque<Sample> m_samples;
    ClockTimer m_burstTimer;
    ClockTimer m_steadyTimer;
    int m_burstSent = 0;
    bool m_running = false;
};

} // namespace zorvan
