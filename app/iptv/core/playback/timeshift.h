#pragma once

#include "app/iptv/core/playback/live_backend.h"

#include <QString>
#include <QtGlobal>

#include <optional>
#include <variant>

namespace zorvan {

// What the player screen draws of a timeshifted stream.
struct TimeshiftSnapshot
{
    double behind = 0; // seconds behind the live point
    bool live = true; // following live and not paused
    bool paused = false; // the user paused
    double window = 0; // seconds one may go back from the live point

    bool operator==(const TimeshiftSnapshot &) const = default;
};

// The player commands a timeshift request turns into.
struct SetPaused
{
    bool paused = false;
    bool operator==(const SetPaused &) const = default;
    QString toString() const; // "SetPaused(true)"
};
// To an absolute position of the player's timeline.
struct SeekTo
{
    double seconds = 0;
    bool operator==(const SeekTo &) const = default;
    QString toString() const; // "SeekTo(119.5)"
};
// By a signed amount.
struct SeekBy
{
    double seconds = 0;
    bool operator==(const SeekBy &) const = default;
    QString toString() const; // "SeekBy(-10.0)"
};
using TimeshiftCommand = std::variant<SetPaused, SeekTo, SeekBy>;
QString toString(const TimeshiftCommand &command);

inline size_t qHash(const SetPaused &command, size_t seed = 0) noexcept
{
    return ::qHash(command.paused, seed);
}
inline size_t qHash(const SeekTo &command, size_t seed = 0) noexcept
{
    return ::qHash(command.seconds, seed);
}
inline size_t qHash(const SeekBy &command, size_t seed = 0) noexcept
{
    return ::qHash(command.seconds, seed);
}

// The pure model of pausing, rewinding and returning to live inside the
// player's cache. It is fed the periodic buffer readings with the wall-clock
// time and turns each user request into at most one player command; it does
// no input or output itself. Times are seconds of the player's timeline, the
// wall-clock arguments whole milliseconds. Without a first reading every
// request answers none.
//
// The model follows live while it keeps no reference gap; it leaves live when
// the user pauses, scrubs more than 1.5 s behind or skips back with more than
// a second held, and returns through `goLive`, a forward skip ending 1.5 s or
// less behind, or a scrub to 1.5 s or less: to the live point minus the gap it
// kept, never before the start of the held range.
class Timeshift
{
public:
    Timeshift() = default;

    void read(const BufferReading &reading, qint64 nowMs);
    std::optional<SetPaused> setPaused(bool paused, qint64 nowMs);
    // `seconds` is signed: negative goes back.
    std::optional<TimeshiftCommand> skip(qint64 nowMs, double seconds);
    // `seconds` is the wanted distance behind live.
    std::optional<SeekTo> scrubTo(qint64 nowMs, double seconds);
    std::optional<SeekTo> goLive(qint64 nowMs);

    TimeshiftSnapshot snapshot() const;

    bool paused() const { return m_paused; }
    double behind() const { return m_behind; }
    double window() const { return m_window; }
    // None while following live; else the distance from the end of the cache
    // to the playhead when the user left live.
    std::optional<double> liveGap() const { return m_liveGap; }
    const std::optional<BufferReading> &lastReading() const { return m_lastReading; }
    double position() const { return m_position; }
    // The playhead at `nowMs`: frozen while paused, running on otherwise.
    double estimatedPosition(qint64 nowMs) const;

private:
    void leaveLive();
    std::optional<SeekTo> toLive(qint64 nowMs);
    void move(qint64 nowMs, double position);

    bool m_paused = false;
    double m_behind = 0;
    double m_window = 0;
    std::optional<double> m_liveGap;
    std::optional<BufferReading> m_lastReading;
    qint64 m_readAtMs = 0;
    double m_position = 0;
    qint64 m_positionAtMs = 0;
};

} // namespace zorvan
