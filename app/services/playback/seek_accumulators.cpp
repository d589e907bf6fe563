/*
 * Gathers relative seeks into single absolute ones, for ordinary media and for live time-shift,
 * and adds small helpers for positions and trailer links. Both accumulators share one cycle:
 * seekBy() moves m_pendingTarget and starts the commit timer, flush() hands the target over, and a
 * polling timer drops it once the player has caught up or the wait runs out. Positions and bounds
 * are read through callbacks at the moment of use, and onChanged reports changes of the shown
 * target. The timer callbacks hold a bare this, so the destructors go through dispose(), which
 * stops them.
 */
#include "app/services/playback/seek_accumulators.h"

#include "app/mpv/player.h"
#include "app/services/playback/player_services_log.h"
#include "app/utils/async/task_helpers.h"
#include "app/utils/errors.h"
#include "app/utils/http/url_utils.h"
#include "app/utils/logging/app_logger.h"

#include <QUrl>

#include <algorithm>

namespace zorvan {

using std::chrono::milliseconds;

// ---- DebouncedSeekAccumulator ---------------------------------------------------

DebouncedSeekAccumulator::DebouncedSeekAccumulator(Callbacks callbacks, PlayheadJumps *playheadJumps)
    : m_callbacks(std::move(callbacks))
{
    if (playheadJumps) {
        m_jumps = playheadJumps->listen([this](const std::optional<PlayerDuration> &position) {
            // A jump whose target is not known yet cannot be matched.
            if (position)
                observePlayheadJump(*position);
        });
    }
}

DebouncedSeekAccumulator::~DebouncedSeekAccumulator()
{
    dispose();
}

void DebouncedSeekAccumulator::seekBy(PlayerDuration offset)
{
    if (m_disposed)
        return;
    const qint64 durationMs = m_callbacks.currentDuration().count();
    if (durationMs <= 0)
        return;
    // Steps add to the pending target, not to a playhead that has yet to move: at 10 s, three
    // steps of +10 s give 20, 30 and 40 s.
    const PlayerDuration base = m_pendingTarget.value_or(m_callbacks.currentPosition());
    const PlayerDuration target(std::clamp<qint64>(base.count() + offset.count(), 0, durationMs));
    // A step that changes nothing (backwards at 0, say) leaves a running clear poll alone. A real
    // change forgets the committed target, so going from a committed 40 s to 50 s and back sends
    // 40 s again.
    if (target != m_pendingTarget) {
        m_clearTimer.stop();
        m_pendingTarget = target;
        m_committedTarget.reset();
        notifyChanged();
    }
    m_commitTimer.start(kCommitDelayMs, [this] { flush(); });
}

void DebouncedSeekAccumulator::flush()
{
    if (m_disposed)
        return;
    m_commitTimer.stop();
    // The second test keeps a target from being sent twice when flush() runs again before the
    // target has changed or cleared.
    if (!m_pendingTarget || m_pendingTarget == m_committedTarget)
        return;
    const PlayerDuration target = *m_pendingTarget;
    // Both marks are set before onSeek: a jump reported from inside that call must already find
    // its expected position, or observePlayheadJump() would cancel the burst that caused it.
    m_committedTarget = target;
    m_expectedJump = target;
    if (m_callbacks.onSeek)
        m_callbacks.onSeek(target);
    scheduleClear(target);
}

void DebouncedSeekAccumulator::scheduleClear(PlayerDuration target)
{
    m_clearTimer.stop();
    pollClear(target, 0);
}

void DebouncedSeekAccumulator::pollClear(PlayerDuration target, qint64 waitedMs)
{
    // With polls at 2, 4, 6, 8 and 10 s, the fifth finds waited at 10000, no longer below the
    // limit, and clears the target wherever the playhead is.
    m_clearTimer.start(kClearPollMs, [this, target, waitedMs] {
        // The chain belongs to one target; after a newer step or a cancel it ends without touching
        // the new state.
        if (m_disposed || m_pendingTarget != target)
            return;
        const qint64 waited = waitedMs + kClearPollMs;
        const qint64 distance = std::abs(m_callbacks.currentPosition().count() - target.count());
        if (distance > kSettleToleranceMs && waited < kClearLimitMs) {
            pollClear(target, waited);
            return;
        }
        m_pendingTarget.reset();
        m_committedTarget.reset();
        notifyChanged();
    });
}

void DebouncedSeekAccumulator::observePlayheadJump(PlayerDuration position)
{
    if (m_disposed)
        return;
    // A match uses up the expectation, so one commit excuses one jump. With 60000 expected, a jump
    // to 60200 is taken as the landing, while 60300 cancels a pending burst. seekBy() leaves the
    // expectation in place, so an earlier seek may still land while new steps are being collected.
    if (m_expectedJump && std::abs(position.count() - m_expectedJump->count()) <= kJumpMatchToleranceMs) {
        m_expectedJump.reset();
        return;
    }
    if (m_pendingTarget)
        cancel();
}

void DebouncedSeekAccumulator::cancel()
{
    m_commitTimer.stop();
    m_clearTimer.stop();
    m_committedTarget.reset();
    m_expectedJump.reset();
    // Timers and marks are reset even with no target shown, but the callbacks run only when one
    // was dropped, onChanged first.
    if (!m_pendingTarget || m_disposed)
        return;
    m_pendingTarget.reset();
    notifyChanged();
    if (m_callbacks.onBurstAbandoned)
        m_callbacks.onBurstAbandoned();
}

void DebouncedSeekAccumulator::attachPlayheadJumps(PlayheadJumps *playheadJumps)
{
    if (m_disposed)
        return;
    m_jumps.cancel();
    if (playheadJumps) {
        m_jumps = playheadJumps->listen([this](const std::optional<PlayerDuration> &position) {
            if (position)
                observePlayheadJump(*position);
        });
    }
    // The target was worked out from the old player's position and must not be committed to the
    // new one.
    cancel();
}

void DebouncedSeekAccumulator::dispose()
{
    m_disposed = true;
    m_jumps.cancel();
    m_commitTimer.stop();
    m_clearTimer.stop();
}

void DebouncedSeekAccumulator::notifyChanged() const
{
    if (m_callbacks.onChanged)
        m_callbacks.onChanged();
}

// ---- LiveSeekAccumulator ------------------------------------------------------------

LiveSeekAccumulator::LiveSeekAccumulator(Callbacks callbacks) : m_callbacks(std::move(callbacks)) {}

LiveSeekAccumulator::~LiveSeekAccumulator()
{
    dispose();
}

void LiveSeekAccumulator::seekBy(qint64 seconds)
{
    if (m_disposed)
        return;
    const std::optional<LiveSeekWindow> window = m_callbacks.seekableBounds();
    if (!window)
        return;
    // std::clamp needs low <= high, so a window given with its ends swapped is put in order first.
    const qint64 low = std::min(window->start, window->end);
    const qint64 high = std::max(window->start, window->end);
    const qint64 base = m_pendingTarget.value_or(m_callbacks.currentPosition());
    const qint64 target = std::clamp(base + seconds, low, high);
    // For a window of 1000 to 2000 and a position of 2005, +10 gives 2000, which is also the
    // clamped base, so no seek is started.
    if (!m_pendingTarget && std::clamp(base, low, high) == target)
        return; // the window's edge is reached
    if (target != m_pendingTarget) {
        m_pendingTarget = target;
        notifyChanged();
    }
    m_commitTimer.start(kCommitDelayMs, [this] { flush(); });
}

void LiveSeekAccumulator::flush()
{
    // A target that falls due during a running seek is not lost: it stays pending, and runFlush()
    // deals with it when that seek ends.
    if (m_inFlight || m_disposed || !m_pendingTarget)
        return;
    m_commitTimer.stop();
    // Ids start at 1, keeping 0 free for "none", and let a finishing seek tell its own entry from
    // that of a later one.
    const int seekId = ++m_nextSeekId;
    m_inFlight = seekId;
    runDetached(runFlush(*m_pendingTarget, seekId), QStringLiteral("Live seek failed"));
}

QCoro::Task<void> LiveSeekAccumulator::runFlush(qint64 target, int seekId)
{
    // Taken before the wait, because the accumulator may be destroyed while the seek runs; members
    // are touched afterwards only if it still lives.
    const LifeGuard::Token life = m_life.token();
    bool succeeded = false;
    try {
        succeeded = co_await m_callbacks.runSeek(target);
    } catch (...) {
        appLogger(lcPlayerServices()).debug(QStringLiteral("Live seek failed"), errorText(std::current_exception()));
        succeeded = false;
    }
    if (!life.alive())
        co_return;
    if (m_inFlight == seekId)
        m_inFlight = 0;
    if (m_disposed)
        co_return;
    if (succeeded) {
        // A newer target goes out at once, without waiting for its commit timer. After a cancel
        // nothing is pending, and flush() returns.
        if (m_pendingTarget == target)
            scheduleClear(target);
        else
            flush();
        co_return;
    }
    if (m_pendingTarget == target) {
        m_pendingTarget.reset();
        notifyChanged();
    } else if (m_pendingTarget && !m_commitTimer.isActive()) {
        // The newer target's commit fell due during the failed seek: give it
        // its own commit delay now rather than leaving it shown unsent.
        m_commitTimer.start(kCommitDelayMs, [this] { flush(); });
    }
}

void LiveSeekAccumulator::scheduleClear(qint64 target)
{
    m_clearTimer.stop();
    tickClear(target, 0);
}

void LiveSeekAccumulator::tickClear(qint64 target, qint64 waitedMs)
{
    m_clearTimer.start(kClearPollMs, [this, target, waitedMs] {
        if (m_disposed || m_pendingTarget != target)
            return;
        const qint64 waited = waitedMs + kClearPollMs;
        // At 100 ms a poll, the fifteenth reaches 1500 and clears the target even if the stream
        // has not restarted.
        if (m_callbacks.playerPositionSeconds() > 1 && waited < kClearLimitMs) {
            tickClear(target, waited);
            return;
        }
        m_pendingTarget.reset();
        notifyChanged();
    });
}

void LiveSeekAccumulator::cancel()
{
    m_commitTimer.stop();
    m_clearTimer.stop();
    // The running seek is not stopped, only disowned: a new one may start at once, and the old
    // one's end then leaves the new id standing.
    m_inFlight = 0;
    if (!m_pendingTarget || m_disposed)
        return;
    m_pendingTarget.reset();
    notifyChanged();
}

void LiveSeekAccumulator::dispose()
{
    m_disposed = true;
    m_commitTimer.stop();
    m_clearTimer.stop();
}

void LiveSeekAccumulator::notifyChanged() const
{
    if (m_callbacks.onChanged)
        m_callbacks.onChanged();
}

// ---- Utilities -----------------------------------------------------------------------

PlayerDuration clampSeekPosition(const Player &player, PlayerDuration position)
{
    return clampSeekPosition(position, player.state().duration);
}

PlayerDuration clampSeekPosition(PlayerDuration position, PlayerDuration duration)
{
    if (position.count() < 0)
        return PlayerDuration(0);
    // With an unknown duration there is no upper bound: 90 s stays 90 s for a duration of 0, but
    // becomes 60 s for one of 60 s.
    if (duration.count() > 0 && position > duration)
        return duration;
    return position;
}

bool shouldRestartBeforePreviousItem(PlayerDuration position)
{
    return position > milliseconds(3000);
}

std::optional<QString> youTubeTrailerUrl(const std::optional<QString> &key)
{
    if (!key)
        return std::nullopt;
    const QString trimmed = key->trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    // A full address passes only as a web address; a key names a video.
    const QUrl asUri(trimmed, QUrl::StrictMode);
    if (asUri.isValid() && !asUri.scheme().isEmpty())
        return webAddressOrNone(trimmed);
    // Encoding keeps the key inside the v parameter: "a&b" becomes "a%26b" instead of starting a
    // second parameter.
    return QStringLiteral("https://www.youtube.com/watch?v=") + QString::fromLatin1(QUrl::toPercentEncoding(trimmed));
}

} // namespace zorvan
