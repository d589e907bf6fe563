/*
 * Keeps a guest's player in step with the playback state the host sends. onState() stores each
 * newer state and informs the callbacks; reconcile(), run from there, from a periodic tick and
 * from several events, compares the player with that state and corrects it. Small drift is
 * corrected by a slightly changed rate, large drift by a seek, after which corrections rest until
 * the player has settled. The user's own changes become requests to the host or are undone,
 * depending on the control mode. Work that outlives a call checks a token of the attachment, and
 * steps after a player command check that the same player is still attached.
 */
#include "app/watch_together/services/guest_playback_reconciler.h"

#include "app/utils/async/task_helpers.h"
#include "app/utils/async/without_result.h"
#include "app/utils/logging/app_logger.h"
#include "app/watch_together/services/attached_player.h"
#include "app/watch_together/services/clock_sync.h"
#include "app/watch_together/watch_together_log.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace zorvan {

namespace {

// Rates are computed as doubles, so they are compared within this margin; exact comparison could
// send setRate again and again.
constexpr double rateTolerance = 0.001;

} // namespace

// The last hard seek is dated one full cooldown back, so the first one needed is allowed at once.
GuestPlaybackReconciler::GuestPlaybackReconciler(ClockSync &clock, QString ownPeerId,
                                                 GuestReconcilerCallbacks callbacks, Send send, Clock &localClock)
    : m_clockSync(clock),
      m_ownPeerId(std::move(ownPeerId)),
      m_callbacks(std::move(callbacks)),
      m_send(std::move(send)),
      m_localClock(localClock),
      m_lastHardSeekMs(localClock.steadyMs() - hardSeekCooldownMs),
      m_tickTimer(localClock),
      m_settleTimer(localClock),
      m_nudgeCheckTimer(localClock),
      m_groupStartTimer(localClock),
      m_bufferingWatchdog(localClock)
{}

// Only ends the tokens. The final not-ready status is sent by detachPlayer(), which dispose() runs
// and this destructor does not.
GuestPlaybackReconciler::~GuestPlaybackReconciler()
{
    m_life.end();
    m_attachments.end();
}

// Attachment -----------------------------------------------------------------

void GuestPlaybackReconciler::attach(AttachedPlayer &player, bool firstFrameReady, const QString &ratingKey,
                                     const QString &serverId, std::optional<SharedFuture<void>> startupHold)
{
    // Comes before the disposed check and before any field is set, because it resets all state of
    // the previous attachment, which would otherwise wipe the new values.
    detachPlayer();
    if (m_disposed)
        return;
    const LifeGuard::Token attachment = m_attachments.begin();
    m_player = &player;
    m_localMediaKey = PlaybackState::mediaKeyFor(ratingKey, serverId);
    m_loaded = firstFrameReady;
    // Without a startup hold there is nothing to wait for, so it counts as released.
    m_holdReleased = !startupHold || startupHold->isReady();
    if (!m_holdReleased) {
        // The hold may be released after this player is gone; the token then keeps it from making
        // a later attachment ready.
        startupHold->onReady([this, attachment] {
            if (!attachment.alive() || m_disposed)
                return;
            m_holdReleased = true;
            maybeBecomeReady();
        });
    }

    // The signal also follows seeks. While settling it replaces the remaining wait with
    // settleAfterRestartMs; the first one marks the file as loaded.
    m_loadedSubscription = player.loadedSignals.listen([this](const PlayerSignal &) {
        if (m_settling)
            m_settleTimer.start(settleAfterRestartMs, [this] { endSettle(); });
        if (!m_loaded) {
            m_loaded = true;
            maybeBecomeReady();
        }
    });
    m_bufferingSubscription = player.bufferingChanges.listen([this](bool) { sendStatus(); });
    m_playingSubscription = player.playingIntents.listen([this](bool playing) { onLocalPlayingIntent(playing); });
    m_rateSubscription = player.rateIntents.listen([this](double rate) { onLocalRateIntent(rate); });
    m_tickTimer.start(
            tickMs, [this] { onTick(); }, true);

    // Readiness is set directly rather than through maybeBecomeReady(), so the host gets one
    // status for the attachment, with the right ready flag, whether or not the player is ready
    // yet.
    if (m_loaded && m_holdReleased) {
        m_ready = true;
        appLogger(lcWatchTogether())
                .debug(QStringLiteral("WatchTogether: Guest player ready for %1").arg(*m_localMediaKey));
    }
    sendStatus();
    if (m_ready)
        reconcile();
}

void GuestPlaybackReconciler::maybeBecomeReady()
{
    // Loading and the release of the hold can come in either order; the later of the two passes
    // this check, and m_ready keeps it from passing twice.
    if (m_ready || !m_loaded || !m_holdReleased || !m_player)
        return;
    m_ready = true;
    appLogger(lcWatchTogether())
            .debug(QStringLiteral("WatchTogether: Guest player ready for %1").arg(m_localMediaKey.value_or(QString())));
    sendStatus();
    reconcile();
}

void GuestPlaybackReconciler::detachPlayer()
{
    m_loadedSubscription.cancel();
    m_bufferingSubscription.cancel();
    m_playingSubscription.cancel();
    m_rateSubscription.cancel();
    // Needs the media key, so it precedes the resets below. Clearing the last sent status keeps
    // the next attachment's first report from being withheld as unchanged.
    if (m_player && m_localMediaKey) {
        m_lastSentStatus.reset();
        const PeerStatus last{.mediaKey = *m_localMediaKey, .ready = false, .buffering = false, .positionMs = 0};
        if (m_send)
            m_send(SyncMessage::statusMessage(last, m_ownPeerId, m_localClock));
    }
    // Makes the tokens held by the startup hold callback and by a running hard seek stale.
    m_attachments.supersede();
    m_player = nullptr;
    m_localMediaKey.reset();
    m_ready = false;
    m_loaded = false;
    m_holdReleased = true;
    m_tickTimer.stop();
    m_settleTimer.stop();
    m_settling = false;
    m_nudging = false;
    m_nudgeDisabled = false;
    m_nudgeVerified = false;
    m_nudgeRate.reset();
    m_nudgeCheckTimer.stop();
    m_groupStartTimer.stop();
    m_bufferingWatchdog.stop();
    // Forgotten together with the timer; otherwise a new attachment under the same state would
    // take its group start for scheduled.
    m_groupStartSequence.reset();
    m_driftSamples.clear();
    setCorrecting(false);
}

void GuestPlaybackReconciler::dispose()
{
    // Set first, yet the final status still goes out, because detachPlayer() sends it directly and
    // not through sendStatus(), which refuses once disposed.
    m_disposed = true;
    detachPlayer();
}

// Host states ----------------------------------------------------------------

void GuestPlaybackReconciler::onState(const PlaybackState &incoming)
{
    // Sequence numbers must rise strictly: after 7, another 7 or a late 6 is dropped.
    if (m_disposed || incoming.seq <= m_lastSequence)
        return;
    // Copied, because a callback below may lead to changes in the object the reference points to.
    const PlaybackState state = incoming;
    const LifeGuard::Token life = m_life.token();
    m_lastSequence = state.seq;
    m_lastState = state;

    if (m_lastControlMode != state.controlMode) {
        m_lastControlMode = state.controlMode;
        if (m_callbacks.onControlModeChanged)
            m_callbacks.onControlModeChanged(state.controlMode);
    }
    if (m_lastPhase != state.phase) {
        m_lastPhase = state.phase;
        if (m_callbacks.onPhaseChanged)
            m_callbacks.onPhaseChanged(state.phase);
    }
    if (!orderedStringListsEqual(m_lastWaitingOn, state.waitingOn)) {
        m_lastWaitingOn = state.waitingOn;
        if (m_callbacks.onWaitingOnChanged)
            m_callbacks.onWaitingOnChanged(state.waitingOn);
    }
    if (state.actionHint && state.actor && *state.actor != m_ownPeerId && m_callbacks.onPeerAction)
        m_callbacks.onPeerAction(*state.actor, *state.actionHint);
    // One of the callbacks may have disposed or destroyed this object.
    if (!life.alive() || m_disposed)
        return;

    // The host's answer to this guest's own request, or any state with an action hint, ends the
    // optimistic window early, so the reconcile below can act on it.
    if (m_optimisticMarker && ((state.actor && *state.actor == m_ownPeerId) || state.actionHint))
        m_optimisticMarker.reset();

    // The host still waits for this guest although it is ready, so its last report may not have
    // arrived. Forced, since an unchanged status would be withheld.
    if (state.waitingOn.contains(m_ownPeerId) && m_ready && m_player && !m_player->buffering())
        sendStatus(true);

    // Also false while no player is attached, as the key is empty then; the item is then passed on
    // so that playback can be switched to it.
    if (m_localMediaKey && *m_localMediaKey == state.mediaKey())
        reconcile();
    else if (m_callbacks.onMediaStateReceived)
        m_callbacks.onMediaStateReceived(state.ratingKey, state.serverId, state.title);
}

void GuestPlaybackReconciler::resetSequence()
{
    // Lets a state numbered from 0 be accepted again after higher numbers were seen.
    m_lastSequence = -1;
}

// Status reports -------------------------------------------------------------

void GuestPlaybackReconciler::sendStatus(bool force)
{
    if (!m_localMediaKey || m_disposed)
        return;
    const PeerStatus status{.mediaKey = *m_localMediaKey,
                            .ready = m_ready,
                            .buffering = m_player ? m_player->buffering() : false,
                            .positionMs = m_player ? m_player->positionMs() : 0,
                            .rttMs = m_clockSync.minRttMs()};
    // Position and round trip are left out of the comparison: they change constantly and alone do
    // not justify a message.
    if (!force && m_lastSentStatus && m_lastSentStatus->mediaKey == status.mediaKey
        && m_lastSentStatus->ready == status.ready && m_lastSentStatus->buffering == status.buffering)
        return;
    m_lastSentStatus = status;
    if (m_send)
        m_send(SyncMessage::statusMessage(status, m_ownPeerId, m_localClock));
}

void GuestPlaybackReconciler::onTick()
{
    reconcile();
    // The watchdog sends one forced report and is started again by a later tick, so the host keeps
    // hearing from a guest whose buffering lasts.
    if (m_player && m_player->buffering() && !m_bufferingWatchdog.isActive())
        m_bufferingWatchdog.start(bufferingReportMs, [this] { onBufferingWatchdog(); });
}

void GuestPlaybackReconciler::onBufferingWatchdog()
{
    if (m_player && m_player->buffering())
        sendStatus(true);
}

// Reconciling ----------------------------------------------------------------

bool GuestPlaybackReconciler::optimisticWindowActive() const
{
    return m_optimisticMarker && steadyNowMs() < m_optimisticDeadlineMs;
}

void GuestPlaybackReconciler::reconcile()
{
    if (m_disposed || m_backgrounded || m_settling || !m_lastState || !m_player || !m_ready)
        return;
    // While the window is open the player keeps the user's change; reconciling now would undo it
    // before the host has answered.
    if (m_lastState->mediaKey() != m_localMediaKey || optimisticWindowActive())
        return;
    // A copy, so that the steps below work with one state even if a player command leads to a
    // newer one.
    const PlaybackState state = *m_lastState;
    switch (state.phase) {
    case PlaybackPhase::loading:
        exitNudgeIfNeeded(state);
        ensurePaused();
        break;
    case PlaybackPhase::waitingForPeers:
    case PlaybackPhase::paused:
        exitNudgeIfNeeded(state);
        ensurePaused();
        alignWhileStopped(state);
        break;
    case PlaybackPhase::playing:
        reconcilePlaying(state);
        break;
    }
}

void GuestPlaybackReconciler::ensurePaused()
{
    // This runs on every tick, so a player that is already paused gets no further command.
    if (m_player && m_player->playing())
        command(m_player->pause(), QStringLiteral("pause"));
}

void GuestPlaybackReconciler::alignWhileStopped(const PlaybackState &state)
{
    if (!m_player || !m_player->seekable())
        return;
    // Small offsets are tolerated because a paused player may not land exactly on the requested
    // position, and the cooldown keeps ticks from seeking repeatedly.
    if (std::abs(m_player->positionMs() - state.anchorPositionMs) > stoppedAlignToleranceMs && cooldownElapsed())
        hardSeek(state.anchorPositionMs);
}

bool GuestPlaybackReconciler::cooldownElapsed() const
{
    return steadyNowMs() - m_lastHardSeekMs >= hardSeekCooldownMs;
}

void GuestPlaybackReconciler::reconcilePlaying(const PlaybackState &state)
{
    AttachedPlayer *const player = m_player;
    const qint64 hostNow = m_clockSync.hostNowMs();

    // An anchor in the future is a common start: with host time 10000 and the anchor at 10400 the
    // timer runs 400 ms, while the player is held paused at the anchor position.
    if (hostNow < state.anchorAtMs) {
        // Ticks come here repeatedly before the start; the sequence number makes sure one state
        // arms the timer only once.
        if (m_groupStartSequence != state.seq) {
            m_groupStartTimer.stop();
            m_groupStartSequence = state.seq;
            const qint64 delay = state.anchorAtMs - hostNow;
            appLogger(lcWatchTogether())
                    .debug(QStringLiteral("WatchTogether: Group start in %1ms at %2ms")
                                   .arg(delay)
                                   .arg(state.anchorPositionMs));
            m_groupStartTimer.start(delay, [this, seq = state.seq] { onGroupStart(seq); });
        }
        exitNudgeIfNeeded(state);
        if (m_player != player)
            return;
        ensurePaused();
        if (m_player != player)
            return;
        alignWhileStopped(state);
        return;
    }
    // The scheduled start belongs to an older state, and this one already plays.
    if (m_groupStartSequence && *m_groupStartSequence != state.seq)
        cancelGroupStart();

    qint64 target = state.targetPositionMs(hostNow);
    const qint64 duration = player->durationMs();
    // Keeps the target short of the end. A duration of 0 or less counts as unknown and sets no
    // limit.
    if (duration > 0)
        target = std::min(target, duration - endMarginMs);
    // The player has finished and the host is about there too, so restarting it would only replay
    // the last moments.
    if (player->completed() && duration >= 1 && target >= duration - completedToleranceMs)
        return;

    if (!player->playing()) {
        // The host is at an earlier position, so a finished player has to seek back before it can
        // play; play() follows once the seek has succeeded.
        if (player->completed()) {
            if (player->seekable() && cooldownElapsed())
                hardSeek(target, true);
            return;
        }
        command(player->play(), QStringLiteral("play"));
        if (m_player != player)
            return;
    }
    // During a nudge the rate differs from the host's on purpose and must not be set back here.
    if (!m_nudging && std::abs(player->rate() - state.rate) > rateTolerance) {
        command(player->setRate(state.rate), QStringLiteral("setRate"));
        if (m_player != player)
            return;
    }
    if (!player->seekable())
        return;

    // Positive: the guest is ahead.
    const std::optional<qint64> drift = smoothedDrift(player->positionMs() - target);
    if (!drift)
        return;
    const qint64 magnitude = std::abs(*drift);
    // A nudge starts only beyond deadBandMs but runs on until the drift is within
    // nudgingDeadBandMs, so drift hovering near a single limit does not switch it on and off.
    const qint64 deadBand = m_nudging ? nudgingDeadBandMs : deadBandMs;
    if (magnitude <= deadBand) {
        exitNudgeIfNeeded(state);
        return;
    }
    if (magnitude <= deadBandMs)
        return; // only while nudging: the nudge goes on
    if (magnitude > hardSeekDriftMs) {
        exitNudgeIfNeeded(state);
        // Aims ahead of the target, since the host plays on while the seek takes its time. During
        // the cooldown nothing is done, not even a nudge.
        if (m_player == player && cooldownElapsed())
            hardSeek(target + hardSeekLeadMs);
        return;
    }
    maybeNudge(state, *drift);
}

void GuestPlaybackReconciler::onGroupStart(qint64 seq)
{
    m_groupStartSequence.reset();
    // A newer state may have replaced the one that planned this start, for instance with a pause;
    // then the player is left alone.
    if (m_player && m_lastState && m_lastState->seq == seq)
        command(m_player->play(), QStringLiteral("play"));
}

void GuestPlaybackReconciler::cancelGroupStart()
{
    m_groupStartTimer.stop();
    m_groupStartSequence.reset();
}

std::optional<qint64> GuestPlaybackReconciler::smoothedDrift(qint64 raw)
{
    m_driftSamples.push_back(raw);
    while (int(m_driftSamples.size()) > driftSampleCount)
        m_driftSamples.pop_front();
    // One reading could be an outlier, so the first tick after a reset corrects nothing.
    if (m_driftSamples.size() < 2)
        return std::nullopt;
    std::vector<qint64> sorted(m_driftSamples.begin(), m_driftSamples.end());
    std::sort(sorted.begin(), sorted.end());
    // The median ignores single spikes: -40, 900 and -30 give -30. With an even count the upper
    // middle one is taken, so 10 and 50 give 50.
    return sorted[sorted.size() / 2];
}

// Rate nudges ----------------------------------------------------------------

void GuestPlaybackReconciler::maybeNudge(const PlaybackState &state, qint64 driftMs)
{
    if (m_nudgeDisabled || !m_player || m_player->passthroughActive())
        return;
    AttachedPlayer *const player = m_player;
    // Negative drift means the guest is behind and plays faster. The factor applies to the host's
    // rate, so a session at 1.5 is nudged around 1.5.
    const double rate = state.rate * (driftMs <= 0 ? 1.0 + nudgeFactor : 1.0 - nudgeFactor);
    if (m_nudging && std::abs(player->rate() - rate) < rateTolerance)
        return;
    m_nudging = true;
    m_nudgeRate = rate;
    command(player->setRate(rate), QStringLiteral("setRate"));
    if (m_player != player)
        return;
    // The check is needed until one nudge has been seen to work; after that it is skipped for the
    // rest of the attachment.
    if (!m_nudgeVerified && !m_nudgeCheckTimer.isActive())
        m_nudgeCheckTimer.start(nudgeCheckMs, [this] { onNudgeCheck(); });
}

void GuestPlaybackReconciler::onNudgeCheck()
{
    if (!m_player || !m_nudging || !m_nudgeRate)
        return;
    // Compares the rate the player reports with the one requested, to find players that do not
    // follow small rate changes.
    if (std::abs(m_player->rate() - *m_nudgeRate) <= nudgeEffectTolerance) {
        m_nudgeVerified = true;
        return;
    }
    appLogger(lcWatchTogether())
            .warning(QStringLiteral("WatchTogether: Rate nudges not taking effect — disabling for this attachment"));
    // Holds until the player is detached. Drift beyond hardSeekDriftMs is still corrected by
    // seeking.
    m_nudgeDisabled = true;
    m_nudging = false;
    m_nudgeRate.reset();
    command(m_player->setRate(m_lastState ? m_lastState->rate : 1.0), QStringLiteral("setRate"));
}

void GuestPlaybackReconciler::exitNudgeIfNeeded(const PlaybackState &state)
{
    if (!m_nudging)
        return;
    // The nudge is marked as over before the command goes out, and the rate returns to the host's
    // value rather than to 1.0.
    m_nudging = false;
    m_nudgeRate.reset();
    if (m_player)
        command(m_player->setRate(state.rate), QStringLiteral("setRate"));
}

// Hard seeks -----------------------------------------------------------------

void GuestPlaybackReconciler::hardSeek(qint64 targetMs, bool thenPlay)
{
    // The cooldown counts from the start of the seek, so a slow or failed one delays the next no
    // further.
    m_lastHardSeekMs = steadyNowMs();
    // These were measured before the jump and would distort the drift after it.
    m_driftSamples.clear();
    setCorrecting(true);
    beginSettle();
    appLogger(lcWatchTogether()).debug(QStringLiteral("WatchTogether: Hard sync seek to %1ms").arg(targetMs));
    runDetached(runHardSeek(std::max<qint64>(0, targetMs), thenPlay),
                QStringLiteral("WatchTogether: Hard sync seek failed"));
}

QCoro::Task<void> GuestPlaybackReconciler::runHardSeek(qint64 targetMs, bool thenPlay)
{
    AttachedPlayer *const player = m_player;
    if (!player)
        co_return;
    const LifeGuard::Token attachment = m_attachments.current();
    // The wait is tied to the attachment, and play() follows only if the seek succeeded and the
    // same player is still there.
    const bool sought = co_await attachment.guard(player->seek(targetMs));
    if (sought && thenPlay && m_player == player)
        co_await attachment.guard(player->play());
}

void GuestPlaybackReconciler::beginSettle()
{
    m_settling = true;
    // Bounds the pause in reconciling: if no playback restart is signalled, corrections resume
    // after settleMs anyway.
    m_settleTimer.start(settleMs, [this] { endSettle(); });
}

void GuestPlaybackReconciler::endSettle()
{
    if (!m_settling)
        return;
    m_settling = false;
    m_settleTimer.stop();
    // Readings start afresh, so at least two new ones are needed before the next correction.
    m_driftSamples.clear();
    setCorrecting(false);
}

void GuestPlaybackReconciler::setCorrecting(bool correcting)
{
    if (correcting == m_correcting)
        return;
    m_correcting = correcting;
    if (m_callbacks.onSyncingChanged)
        m_callbacks.onSyncingChanged(correcting);
}

// The guest user's own changes -----------------------------------------------

void GuestPlaybackReconciler::onLocalPlayingIntent(bool playing)
{
    if (!m_lastState)
        return;
    // With control open to anyone the change is sent as a request and stands for now; otherwise
    // reconciling puts the player back to the host's state.
    if (m_lastState->controlMode == ControlMode::anyone) {
        ControlRequest request{.kind = playing ? ControlRequestKind::play : ControlRequestKind::pause};
        if (m_player)
            request.positionMs = m_player->positionMs();
        sendControl(request);
    } else {
        reconcile();
    }
}

void GuestPlaybackReconciler::onLocalRateIntent(double rate)
{
    if (!m_lastState)
        return;
    if (m_lastState->controlMode == ControlMode::anyone)
        sendControl(ControlRequest{.kind = ControlRequestKind::rate, .rate = rate});
    else
        reconcile();
}

void GuestPlaybackReconciler::onLocalSeekIntent(qint64 positionMs)
{
    if (!m_lastState)
        return;
    if (m_lastState->controlMode == ControlMode::anyone)
        sendControl(ControlRequest{.kind = ControlRequestKind::seek, .positionMs = positionMs});
    else
        reconcile();
}

void GuestPlaybackReconciler::sendControl(const ControlRequest &request)
{
    if (m_send)
        m_send(SyncMessage::controlMessage(request, m_ownPeerId, m_localClock));
    // The deadline makes sure a request that gets no answer does not hold off reconciling for
    // good: the first tick after it follows the host again.
    m_optimisticMarker = m_lastSequence;
    m_optimisticDeadlineMs = steadyNowMs() + optimisticWindowMs;
}

// Other operations -----------------------------------------------------------

void GuestPlaybackReconciler::setBackgrounded(bool backgrounded)
{
    if (backgrounded == m_backgrounded)
        return;
    // States are still recorded in the background, so coming back applies the latest one at once.
    m_backgrounded = backgrounded;
    if (!backgrounded)
        reconcile();
}

void GuestPlaybackReconciler::onReconnected()
{
    // Forced, because the host may have missed or dropped the earlier report, and an unchanged one
    // would not be sent.
    sendStatus(true);
}

void GuestPlaybackReconciler::command(QCoro::Task<bool> task, const QString &label)
{
    // A QCoro task is already running when it arrives here; nobody waits for it and its bool is
    // dropped. A command that was refused is made up for by a later tick, which compares the
    // player with the state again.
    runDetached(std::move(task), QStringLiteral("WatchTogether: Guest player %1 failed").arg(label));
}

} // namespace zorvan
