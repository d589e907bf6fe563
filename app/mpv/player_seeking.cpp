// Seeking and playhead relocation: which position the player shows while
// seeks overlap, settle and race the reported position.

#include "app/mpv/mpv_log.h"
#include "app/mpv/player_errors.h"
#include "app/mpv/player_input.h"
#include "app/mpv/player_native.h"
#include "app/utils/clock.h"
#include "app/utils/logging/app_logger.h"

#include <cmath>

namespace zorvan {

// The sequence number comes from the counter that relocations and resets also draw on, so the
// order in which operations begin decides which one wins, not the order in which they finish. An
// unavailable player uses up no number.
QCoro::Task<> PlayerNative::seek(PlayerDuration position)
{
    if (unavailable())
        co_return;
    const int sequence = ++m_operationSequence;
    co_await runSeek(position, sequence);
}

// Shows the target before libmpv has answered, then corrects it once the command settles. Seeks
// that overlap share one SeekGroup, and the position is put right only when the last of them has
// settled. With seeks 5 to 10000 ms and 6 to 60000 ms started at 2000 ms, 60000 shows at once. If
// only 6 fails, the playhead goes back to about 10000, and if both fail with nothing reported
// since, to 2000.
QCoro::Task<> PlayerNative::runSeek(PlayerDuration target, int sequence)
{
    const qint64 clock = appClock().steadyMs();
    if (!m_seekGroup) {
        m_seekGroup = std::make_shared<SeekGroup>();
        // Must be read before setPlaybackPosition below overwrites it: this is where the playhead
        // returns when no seek of the group lands.
        m_seekGroup->originMs = m_lastPositionMs;
    }
    // A local share keeps the group alive across the co_await, since a relocation may drop or
    // replace m_seekGroup meanwhile.
    const std::shared_ptr<SeekGroup> group = m_seekGroup;
    group->pending.insert(sequence);
    group->latestSequence = sequence;
    // Any value but -1 marks m_lastPositionMs as a requested position rather than a reported one.
    m_unreportedSequence = sequence;
    setPlaybackPosition(target);
    announcePlayheadJump(target);

    // Has to run exactly once on every way out of the command, or the sequence stays in pending
    // and the group never finishes.
    auto settle = [&](bool landed) {
        if (landed && sequence != group->latestSequence) {
            // A newer target is on show, so this landing is only noted as the fallback should the
            // newer seek fail. Its clock is kept to allow for playback since then.
            if (sequence > group->landedSequence) {
                group->landedSequence = sequence;
                group->landedTarget = target;
                group->landedClock = clock;
            }
            if (sequence > m_ownerSequence)
                takeOperationOwnership(sequence);
        } else if (landed) {
            const PlayerDuration position = progressedFrom(target, clock);
            if (sequence > group->landedSequence) {
                group->landedSequence = sequence;
                group->landedTarget = position;
                group->landedClock = clock;
            }
            if (sequence > m_ownerSequence) {
                takeOperationOwnership(sequence);
                // Skips a second position event when both copies already hold this value.
                if (!(m_lastPositionMs == position.count() && m_state.position == position))
                    setPlaybackPosition(position);
            }
        }
        group->pending.erase(sequence);
        if (!group->pending.empty())
            return;
        // The group was detached by a relocation or reset, so it may no longer announce a jump,
        // only repair a position it left behind.
        if (group != m_seekGroup) {
            repairRejectedWrite(group);
            return;
        }
        m_seekGroup.reset();
        // A relocation that waited for these seeks takes precedence over the group's own fallback.
        if (m_disposed || resolveDeferredRelocation(group))
            return;
        PlayerDuration final{0};
        if (!group->landedTarget) {
            // Nothing landed: a position reported meanwhile is better than the origin, which may
            // be out of date.
            final = PlayerDuration(m_unreportedSequence == -1 ? m_lastPositionMs : group->originMs);
        } else if (group->landedSequence == group->latestSequence) {
            return;
        } else {
            final = progressedFrom(*group->landedTarget, group->landedClock);
        }
        setPlaybackPosition(final);
        announcePlayheadJump(final);
    };

    // Whole milliseconds as seconds.
    const QString seconds = mpvNumberText(double(target.count()) / 1000.0);
    try {
        const QStringList words{QStringLiteral("seek"), seconds, QStringLiteral("absolute")};
        co_await m_life.guard(command(words));
    } catch (const PlayerChannelError &error) {
        settle(false);
        if (error.code() == u"COMMAND_FAILED" || error.code() == u"NOT_INITIALIZED") {
            appLogger(lcPlayer())
                    .warning(QStringLiteral("Seek failed (") + error.code() + QStringLiteral("), player not ready"));
            co_return;
        }
        throw;
    } catch (...) {
        settle(false);
        throw;
    }
    settle(true);
}

// Picks the reported position over the target only if playback could have got there since the
// clock started, plus 250 ms of slack. For target 10000, rate 1 and 200 ms elapsed the allowance
// is 450 ms: a report of 10400 is taken, while 10500 gives the target. When paused the allowance
// is 0.
PlayerDuration PlayerNative::progressedFrom(PlayerDuration target, std::optional<qint64> clockStartMs) const
{
    if (m_unreportedSequence != -1)
        return target;
    const PlayerDuration reported(m_lastPositionMs);
    if (reported < target)
        return target;
    const double rate = std::isfinite(m_state.rate) && m_state.rate > 0 ? m_state.rate : 1.0;
    qint64 allowanceUs = 0;
    if (m_state.playing) {
        const qint64 elapsedUs = clockStartMs ? (appClock().steadyMs() - *clockStartMs) * 1000 : 0;
        allowanceUs = std::llround(double(elapsedUs + 250'000) * rate);
    }
    if ((reported - target).count() * 1000 > allowanceUs)
        return target;
    return reported;
}

void PlayerNative::repairRejectedWrite(const std::shared_ptr<SeekGroup> &group)
{
    // Another group now owns the displayed position.
    if (m_disposed || (m_seekGroup && m_seekGroup != group))
        return;
    if (m_unreportedSequence == -1) {
        if (m_state.position != PlayerDuration(m_lastPositionMs))
            setPlaybackPosition(PlayerDuration(m_lastPositionMs));
    } else if (group->landedSequence != group->latestSequence && m_unreportedSequence == group->latestSequence) {
        setPlaybackPosition(group->landedTarget.value_or(PlayerDuration(group->originMs)));
    }
}

bool PlayerNative::resolveDeferredRelocation(const std::shared_ptr<SeekGroup> &group)
{
    // Emptied before any test, so a deferred relocation is handled at most once, even if it turns
    // out to be outdated.
    const auto deferred = std::exchange(m_deferredRelocation, std::nullopt);
    if (!deferred || m_disposed || group->landedSequence >= deferred->sequence)
        return false;
    takeOperationOwnership(deferred->sequence);
    if (deferred->position) {
        setPlaybackPosition(*deferred->position);
        announcePlayheadJump(*deferred->position);
    } else {
        repairRejectedWrite(group);
        announcePlayheadJump(std::nullopt);
    }
    return true;
}

// An older deferred relocation is dropped here. One with the same number survives.
void PlayerNative::takeOperationOwnership(int sequence)
{
    m_ownerSequence = sequence;
    if (m_deferredRelocation && m_deferredRelocation->sequence < sequence)
        m_deferredRelocation.reset();
}

// Seeks of a detached group don't count, as only the current group is looked at.
bool PlayerNative::hasUnresolvedSeekNewerThan(int sequence) const
{
    if (!m_seekGroup)
        return false;
    return std::any_of(m_seekGroup->pending.begin(), m_seekGroup->pending.end(),
                       [sequence](int s) { return s > sequence; });
}

// Call this when the relocation starts and pass the number to commit or publish: a seek made in
// between then ranks as newer.
int PlayerNative::beginPlayheadRelocation()
{
    return ++m_operationSequence;
}

// Ends a relocation whose target is unknown. Ownership is taken first, which clears older deferred
// entries before this one is stored.
void PlayerNative::commitPlayheadRelocation(int sequence)
{
    if (m_disposed || sequence < m_ownerSequence)
        return;
    takeOperationOwnership(sequence);
    if (!hasUnresolvedSeekNewerThan(sequence))
        m_seekGroup.reset();
    else
        m_deferredRelocation = DeferredRelocation{std::nullopt, sequence};
}

void PlayerNative::publishPlayheadRelocation(PlayerDuration position, int sequence)
{
    if (m_disposed || sequence < m_ownerSequence)
        return;
    // Relocation 7 published while seek 8 is pending waits here: if 8 lands, taking ownership
    // discards it, and if 8 fails, settle applies it.
    if (hasUnresolvedSeekNewerThan(sequence)) {
        m_deferredRelocation = DeferredRelocation{position, sequence};
        return;
    }
    takeOperationOwnership(sequence);
    m_unreportedSequence = sequence;
    m_seekGroup.reset();
    setPlaybackPosition(position);
    announcePlayheadJump(position);
}

void PlayerNative::announcePlayheadJump(std::optional<PlayerDuration> position)
{
    if (!m_disposed)
        m_streams.playheadJump.notify(position);
}

void PlayerNative::setPlaybackPosition(PlayerDuration position)
{
    m_lastPositionMs = position.count();
    m_state.position = position;
    m_streams.position.notify(position);
}

// Writes every field before the first event, so a listener never reads a mix of old and new
// progress.
void PlayerNative::resetPlaybackProgress(PlayerDuration position)
{
    m_lastPositionMs = m_sourcePositionMs = position.count();
    m_state.completed = false;
    m_state.position = position;
    m_state.duration = m_timelineDuration.value_or(PlayerDuration(0));
    m_state.buffer = PlayerDuration(0);
    m_state.bufferRanges.clear();
    const int sequence = ++m_operationSequence;
    takeOperationOwnership(sequence);
    m_unreportedSequence = sequence;
    m_seekGroup.reset();
    m_streams.completed.notify(false);
    m_streams.position.notify(position);
    announcePlayheadJump(position);
    m_streams.duration.notify(m_state.duration);
    m_streams.bufferRanges.notify({});
}

void PlayerNative::takeSourceOwnership()
{
    if (m_disposed)
        return;
    // Has to come before the zeroing below, or the outgoing source's position is lost. A frozen
    // value wins over the running one.
    m_outgoingSourcePosition = PlayerDuration(m_frozenOutgoingPositionMs.value_or(m_sourcePositionMs));
    m_frozenOutgoingPositionMs.reset();
    m_sourcePositionMs = 0;
    const int sequence = ++m_operationSequence;
    takeOperationOwnership(sequence);
    m_seekGroup.reset();
    m_unreportedSequence = sequence;
    setPlaybackPosition(PlayerDuration(0));
    announcePlayheadJump(PlayerDuration(0));
}

} // namespace zorvan
