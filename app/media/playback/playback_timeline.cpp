/*
 * Holds a playback's position and duration and derives progress and the watched state from them;
 * the values change only through reset() and the two updates.
 */
#include "app/media/playback/playback_timeline.h"

#include <algorithm>
#include <cstdlib>

namespace zorvan {

// A call without a duration clears the one held, while a call without a threshold keeps it.
void PlaybackTimeline::reset(Duration position, std::optional<Duration> duration,
                             std::optional<double> watchedThreshold)
{
    m_position = position;
    m_duration = duration;
    if (watchedThreshold)
        m_watchedThreshold = *watchedThreshold;
}

bool PlaybackTimeline::updatePosition(Duration position)
{
    const Duration previous = m_position;
    m_position = position;
    // Exactly 5000 ms is no seek, in either direction.
    return std::abs((position - previous).count()) > 5'000;
}

bool PlaybackTimeline::updateDuration(Duration duration)
{
    if (duration.count() <= 0 || m_duration == duration)
        return false;
    m_duration = duration;
    return true;
}

double PlaybackTimeline::progressPercent() const
{
    if (!m_duration || m_duration->count() < 1)
        return 0;
    return std::clamp(double(m_position.count()) / double(m_duration->count()) * 100.0, 0.0, 100.0);
}

bool PlaybackTimeline::watchedThresholdReached() const
{
    if (!m_duration || m_duration->count() <= 0)
        return false;
    // A fraction, not a percentage: 108 s of 120 s gives 0.9, which reaches a threshold of 0.9.
    return double(m_position.count()) / double(m_duration->count()) >= m_watchedThreshold;
}

} // namespace zorvan
