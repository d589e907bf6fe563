#pragma once

#include "app/mpv/player_types.h"
#include "app/utils/async/life_guard.h"
#include "app/utils/base_notifier.h"
#include "app/utils/clock.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace zorvan {

class Player;

// Collects a burst of relative seeks on ordinary media (arrow keys held, skip
// buttons tapped) into one target: shown at once through pendingTarget(),
// handed to onSeek 800 ms after the last step, and kept shown until the
// player is within 3 s of it (polled every 2 s, at most 10 s). A playhead
// jump that is not the committed seek landing voids the burst. Timers run on
// the app clock; UI thread only.
class DebouncedSeekAccumulator
{
public:
    using PlayheadJumps = BaseNotifier<std::optional<PlayerDuration>>;

    struct Callbacks
    {
        std::function<PlayerDuration()> currentPosition;
        std::function<PlayerDuration()> currentDuration;
        std::function<void(PlayerDuration)> onSeek;
        std::function<void()> onChanged;
        std::function<void()> onBurstAbandoned;
    };

    static constexpr qint64 kCommitDelayMs = 800;
    static constexpr qint64 kClearPollMs = 2000;
    static constexpr qint64 kSettleToleranceMs = 3000;
    static constexpr qint64 kClearLimitMs = 10000;
    static constexpr qint64 kJumpMatchToleranceMs = 250;

    // `playheadJumps` may be null (attach one later).
    DebouncedSeekAccumulator(Callbacks callbacks, PlayheadJumps *playheadJumps = nullptr);
    ~DebouncedSeekAccumulator();
    DebouncedSeekAccumulator(const DebouncedSeekAccumulator &) = delete;
    DebouncedSeekAccumulator &operator=(const DebouncedSeekAccumulator &) = delete;

    void seekBy(PlayerDuration offset);
    // Commits the pending target now.
    void flush();
    // Drops the burst; an abandoned target is reported.
    void cancel();
    // Follows another player's jumps (the player instance changed).
    void attachPlayheadJumps(PlayheadJumps *playheadJumps);
    void observePlayheadJump(PlayerDuration position);
    void dispose();

    std::optional<PlayerDuration> pendingTarget() const { return m_pendingTarget; }

private:
    void scheduleClear(PlayerDuration target);
    void pollClear(PlayerDuration target, qint64 waitedMs);
    void notifyChanged() const;

    Callbacks m_callbacks;
    std::optional<PlayerDuration> m_pendingTarget;
    std::optional<PlayerDuration> m_committedTarget;
    std::optional<PlayerDuration> m_expectedJump;
    ClockTimer m_commitTimer;
    ClockTimer m_clearTimer;
    NotifierSubscription m_jumps;
    bool m_disposed = false;
};

// The seekable window of a live stream, in epoch seconds.
struct LiveSeekWindow
{
    qint64 start = 0;
    qint64 end = 0;
};

// The same for live TV time-shift, in epoch seconds inside the seekable
// window: committed 300 ms after the last step, one seek at a time (targets
// arriving meanwhile are sent once it ends), and the target shown until the
// reopened stream runs (its own position above 1 s), at most 1.5 s.
class LiveSeekAccumulator
{
public:
    struct Callbacks
    {
        // Completes with whether the seek succeeded; a thrown error is a failure.
        std::function<QCoro::Task<bool>(qint64 target)> runSeek;
        std::function<qint64()> currentPosition;
        std::function<qint64()> playerPositionSeconds;
        std::function<std::optional<LiveSeekWindow>()> seekableBounds;
        std::function<void()> onChanged;
    };

    static constexpr qint64 kCommitDelayMs = 300;
    static constexpr qint64 kClearLimitMs = 1500;
    static constexpr qint64 kClearPollMs = 100;

    explicit LiveSeekAccumulator(Callbacks callbacks);
    ~LiveSeekAccumulator();
    LiveSeekAccumulator(const LiveSeekAccumulator &) = delete;
    LiveSeekAccumulator &operator=(const LiveSeekAccumulator &) = delete;

    void seekBy(qint64 seconds);
    void cancel();
    void dispose();

    std::optional<qint64> pendingTarget() const { return m_pendingTarget; }
    bool seekInFlight() const { return m_inFlight != 0; }

private:
    void flush();
    QCoro::Task<void> runFlush(qint64 target, int seekId);
    void scheduleClear(qint64 target);
    void tickClear(qint64 target, qint64 waitedMs);
    void notifyChanged() const;

    Callbacks m_callbacks;
    std::optional<qint64> m_pendingTarget;
    ClockTimer m_commitTimer;
    ClockTimer m_clearTimer;
    int m_inFlight = 0; // the id of the seek in flight; 0: none
    int m_nextSeekId = 0;
    bool m_disposed = false;
    LifeGuard m_life;
};

// A negative position gives zero; one beyond the player's (positive) duration
// gives the duration.
PlayerDuration clampSeekPosition(const Player &player, PlayerDuration position);
// The same against a known duration (zero or less: not known).
PlayerDuration clampSeekPosition(PlayerDuration position, PlayerDuration duration);
// "Previous" restarts the current item past 3 s into it.
bool shouldRestartBeforePreviousItem(PlayerDuration position);
// A trailer key as a link: an http or https address unchanged, a URI of any
// other scheme none, anything else the YouTube watch page of the key; none for
// none or blank.
std::optional<QString> youTubeTrailerUrl(const std::optional<QString> &key);

} // namespace zorvan
