/*
 * Tracks how far the playhead lies behind live from the last buffer reading and the wall clock.
 * `read` rebases the position on each reading; skips and scrubs estimate the playhead from that
 * base, change the model at once and return the player's command, so a second request before the
 * next reading builds on the first. The reference gap is the switch between the two states:
 * `leaveLive` sets it, `toLive` clears it, and without it the distance behind is zero.
 */
#include "app/iptv/core/playback/timeshift.h"

#include "app/utils/text/decimal_text.h"

#include <algorithm>
#include <cmath>

namespace zorvan {

namespace {

// Forward skips and scrubs that end this close to live return to it.
constexpr double kLiveSnapSeconds = 1.5;
// A back skip needs more than this held behind the playhead.
constexpr double kMinimumHeldSeconds = 1.0;
// Kept between a seek and the oldest held point.
constexpr double kHeldMarginSeconds = 0.5;
// Scrubs that change the distance behind live by less are ignored.
constexpr double kMinimumScrubChange = 0.25;

// A wall clock set back counts as no time passed instead of a negative span.
double secondsBetween(qint64 fromMs, qint64 toMs)
{
    return double(std::max<qint64>(toMs - fromMs, 0)) / 1000.0;
}

} // namespace

QString SetPaused::toString() const
{
    return QStringLiteral("SetPaused(") + (paused ? QStringLiteral("true") : QStringLiteral("false"))
            + QLatin1Char(')');
}

QString SeekTo::toString() const
{
    return QStringLiteral("SeekTo(") + decimalText(seconds) + QLatin1Char(')');
}

QString SeekBy::toString() const
{
    return QStringLiteral("SeekBy(") + decimalText(seconds) + QLatin1Char(')');
}

QString toString(const TimeshiftCommand &command)
{
    return std::visit([](const auto &c) { return c.toString(); }, command);
}

double Timeshift::estimatedPosition(qint64 nowMs) const
{
    return m_paused ? m_position : m_position + secondsBetween(m_positionAtMs, nowMs);
}

void Timeshift::read(const BufferReading &reading, qint64 nowMs)
{
    // Taken before `m_readAtMs` is overwritten below: the time since the previous reading.
    const double elapsed = secondsBetween(m_readAtMs, nowMs);
    const bool hadReading = m_lastReading.has_value();
    m_lastReading = reading;
    m_readAtMs = nowMs;
    m_position = reading.position;
    m_positionAtMs = nowMs;
    if (!m_liveGap) {
        m_behind = 0;
    } else {
        // The gap was already ahead of the playhead when live was left, so only the excess counts:
        // end 130, position 100 and gap 5 give 25 s behind.
        const double measured = std::max(reading.end - reading.position - *m_liveGap, 0.0);
        // When neither this branch nor the paused one applies, the distance stays as it was:
        // playhead and live point move on at the same pace.
        if (reading.reading || !hadReading)
            m_behind = measured;
        else if (m_paused)
            // The live point moves on while the cache no longer grows.
            m_behind = std::max(m_behind + elapsed, measured);
    }
    // Position 100, start 40 and 25 s behind give a window of 85 s.
    m_window = std::max(reading.position - reading.start, 0.0) + m_behind;
}

void Timeshift::leaveLive()
{
    // The first gap stays the reference until live is reached again; measuring anew after a rewind
    // would count the rewound seconds as part of it.
    if (m_liveGap)
        return;
    m_liveGap = m_lastReading ? std::max(m_lastReading->end - m_lastReading->position, 0.0) : 0.0;
}

std::optional<SeekTo> Timeshift::toLive(qint64 nowMs)
{
    if (!m_lastReading || !m_liveGap)
        return std::nullopt;
    // Must be worked out before the gap is reset. End 130 and gap 5 seek to 125.
    const double target = std::max(m_lastReading->end - *m_liveGap, m_lastReading->start);
    m_liveGap.reset();
    m_behind = 0;
    move(nowMs, target);
    return SeekTo{target};
}

void Timeshift::move(qint64 nowMs, double position)
{
    m_position = position;
    m_positionAtMs = nowMs;
}

std::optional<SetPaused> Timeshift::setPaused(bool paused, qint64 nowMs)
{
    if (paused == m_paused)
        return std::nullopt;
    if (paused) {
        leaveLive();
        // Estimated while `m_paused` is still false; afterwards `estimatedPosition` returns the
        // stored value, and the playback since the last base would be lost.
        m_position = estimatedPosition(nowMs);
    }
    // Resuming keeps the gap: the stream goes on behind live.
    m_positionAtMs = nowMs;
    m_paused = paused;
    return SetPaused{paused};
}

std::optional<SeekTo> Timeshift::scrubTo(qint64 nowMs, double seconds)
{
    if (!m_lastReading)
        return std::nullopt;
    if (seconds <= kLiveSnapSeconds)
        return m_liveGap ? toLive(nowMs) : std::nullopt;
    const double p = estimatedPosition(nowMs);
    // The oldest point still held, with a margin.
    const double limit = std::max(p - m_lastReading->start - kHeldMarginSeconds, 0.0) + m_behind;
    const double target = std::min(seconds, limit);
    // Positive means further back, so the position moves by its negative: 20 s behind at position
    // 100, a scrub to 30 gives 10 and seeks to 90.
    const double delta = target - m_behind;
    if (std::abs(delta) < kMinimumScrubChange)
        return std::nullopt;
    leaveLive();
    m_behind = target;
    m_window = std::max(m_window, target);
    move(nowMs, p - delta);
    return SeekTo{p - delta};
}

std::optional<TimeshiftCommand> Timeshift::skip(qint64 nowMs, double seconds)
{
    if (!m_lastReading)
        return std::nullopt;
    const double p = estimatedPosition(nowMs);
    if (seconds >= 0) {
        if (!m_liveGap)
            return std::nullopt; // nothing ahead of live
        const double remaining = m_behind - seconds;
        // Being 10 s behind and skipping 9 leaves 1, which returns to live instead of seeking by
        // 9.
        if (remaining <= kLiveSnapSeconds) {
            if (auto live = toLive(nowMs))
                return TimeshiftCommand(*live);
            return std::nullopt;
        }
        m_behind = remaining;
        move(nowMs, p + seconds);
        return SeekBy{seconds};
    }
    const double held = p - m_lastReading->start;
    if (held <= kMinimumHeldSeconds)
        return std::nullopt;
    leaveLive();
    const double want = -seconds;
    // More than a second is held here, so the limit stays above 0.5 s. With 6 s held, a skip of 10
    // moves 5.5.
    const double step = std::min(want, held - kHeldMarginSeconds);
    m_behind += step;
    m_window = std::max(m_window, m_behind);
    move(nowMs, p - step);
    // A full skip goes out as a relative seek, a shortened one as the absolute position the model
    // has just moved to.
    if (want <= step)
        return SeekBy{seconds};
    // Cut short at the oldest held point.
    return SeekTo{m_lastReading->start + kHeldMarginSeconds};
}

std::optional<SeekTo> Timeshift::goLive(qint64 nowMs)
{
    return toLive(nowMs);
}

TimeshiftSnapshot Timeshift::snapshot() const
{
    // Both conditions count: a stream resumed after a pause still has its gap and is not live.
    return TimeshiftSnapshot{
            .behind = m_behind, .live = !m_liveGap && !m_paused, .paused = m_paused, .window = m_window};
}

} // namespace zorvan
