/*
 * Estimates how far the host's wall clock is from the local one by pairing each sent ping with its
 * pong. ping() stores the send time under an id, and onPong() takes that entry out, measures the
 * round trip and adds a sample to a short queue. The readers search the queue at each call, so a
 * new sample takes effect at once. Two timers drive ping(): a short burst for a quick first
 * estimate, then a steady one.
 */
#include "app/watch_together/services/clock_sync.h"

#include "app/utils/logging/app_logger.h"
#include "app/watch_together/models/watch_together_time.h"
#include "app/watch_together/watch_together_log.h"

namespace zorvan {

ClockSync::ClockSync(std::function<void(qint64 pingId)> send, Clock &clock)
    : m_send(std::move(send)), m_clock(clock), m_burstTimer(clock), m_steadyTimer(clock)
{}

void ClockSync::start()
{
    if (m_running)
        return;
    m_running = true;
    m_burstSent = 0;
    ping();
    // The direct ping counts as the first of the burst; the timer sends the other two and then
    // stops itself.
    m_burstSent = 1;
    m_burstTimer.start(
            burstIntervalMs,
            [this] {
                if (m_burstSent >= burstPings) {
                    m_burstTimer.stop();
                    return;
                }
                ping();
                if (++m_burstSent >= burstPings)
                    m_burstTimer.stop();
            },
            true);
    m_steadyTimer.start(
            steadyIntervalMs, [this] { ping(); }, true);
}

void ClockSync::stop()
{
    m_running = false;
    m_burstTimer.stop();
    m_steadyTimer.stop();
    // A pong that arrives after this finds no entry and is ignored.
    m_pending.clear();
}

void ClockSync::ping()
{
    const qint64 wallNow = watchTogetherSystemNowMs(m_clock);
    const qint64 steadyNow = m_clock.steadyMs();
    // Lost pongs would otherwise leave their entries in the map while the schedule runs.
    std::erase_if(m_pending,
                  [steadyNow](const auto &entry) { return steadyNow - entry.second.sentSteadyMs > pendingLimitMs; });
    // Two pings in one millisecond, or a wall clock set back, can give a taken id, hence the
    // increment; the real send time is kept apart.
    qint64 id = wallNow;
    while (m_pending.contains(id))
        ++id;
    m_pending.emplace(id, Pending{wallNow, steadyNow});
    if (m_send)
        m_send(id);
}

void ClockSync::onPong(qint64 pingId, qint64 hostTimestampMs)
{
    const auto found = m_pending.find(pingId);
    if (found == m_pending.end())
        return;
    const Pending sent = found->second;
    // Erasing the entry makes a duplicate pong harmless to the samples.
    m_pending.erase(found);
    // Measured on the steady clock, so a change of the wall clock does not distort it.
    const qint64 rtt = m_clock.steadyMs() - sent.sentSteadyMs;
    if (rtt < 0 || rtt > maxRttMs) {
        appLogger(lcWatchTogether()).debug(QStringLiteral("ClockSync: discarding sample with RTT=%1ms").arg(rtt));
        return;
    }
    // Assumes both directions take equally long: sent at 10000, stamped 10540, round trip 80 gives
    // 10540 - 10000 - 40 = 500.
    m_samples.push_back(Sample{hostTimestampMs - sent.sentWallMs - rtt / 2, rtt});
    while (int(m_samples.size()) > maxSamples)
        m_samples.pop_front();
}

const ClockSync::Sample *ClockSync::bestSample() const
{
    const Sample *best = nullptr;
    for (const Sample &sample : m_samples) {
        if (!best || sample.rttMs < best->rttMs)
            best = &sample;
    }
    return best;
}

qint64 ClockSync::hostNowMs() const
{
    return watchTogetherSystemNowMs(m_clock) + offsetMs().value_or(0);
}

std::optional<qint64> ClockSync::offsetMs() const
{
    const Sample *best = bestSample();
    return best ? std::optional<qint64>(best->offsetMs) : std::nullopt;
}

std::optional<qint64> ClockSync::minRttMs() const
{
    const Sample *best = bestSample();
    return best ? std::optional<qint64>(best->rttMs) : std::nullopt;
}

} // namespace zorvan
