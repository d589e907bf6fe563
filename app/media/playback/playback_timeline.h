#pragma once

#include <chrono>
#include <optional>

namespace zorvan {

// Where a playback stands: its position, its duration when known, and the
// fraction of the duration from which it counts as watched.
class PlaybackTimeline
{
public:
    using Duration = std::chrono::milliseconds;

    explicit PlaybackTimeline(double watchedThreshold) : m_watchedThreshold(watchedThreshold) {}

    // Position and duration as given; the threshold only when one is given.
    void reset(Duration position = Duration{0}, std::optional<Duration> duration = std::nullopt,
               std::optional<double> watchedThreshold = std::nullopt);
    // Stores the position; true when it moved more than 5 s (a seek).
    bool updatePosition(Duration position);
    // Stores a positive duration that differs from the one held; false otherwise.
    bool updateDuration(Duration duration);

    // Position / duration in percent, 0..100; 0 without a duration of at least 1 ms.
    double progressPercent() const;
    bool watchedThresholdReached() const;

    Duration position() const { return m_position; }
    std::optional<Duration> duration() const { return m_duration; }
    double watchedThreshold() const { return m_watchedThreshold; }

private:
    Duration m_position{0};
    std::optional<Duration> m_duration;
    double m_watchedThreshold;
};

} // namespace zorvan
