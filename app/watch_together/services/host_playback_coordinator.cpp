/*
 * Keeps a watch-together group on the host's player by deciding the shared phase and publishing it
 * as numbered states. An item goes from loading to waiting for peers, and on to playing or paused
 * once nobody gates it any more. Player signals, peer statuses and control requests change the
 * readiness flags and sets, then lead to checkAllReady, which either republishes who is awaited or
 * resolves the wait. Playing begins with a start time set slightly ahead, so that guests can
 * receive the state before it is due. States leave through broadcast, which reads the current
 * members, so the phase and schedule must be set before it is called.
 */
#include "app/watch_together/services/host_playback_coordinator.h"

#include "app/utils/async/task_helpers.h"
#include "app/utils/logging/app_logger.h"
#include "app/watch_together/models/watch_together_time.h"
#include "app/watch_together/services/attached_player.h"
#include "app/watch_together/watch_together_log.h"

#include <algorithm>
#include <cmath>

namespace zorvan {

HostPlaybackCoordinator::HostPlaybackCoordinator(ControlMode controlMode, QString ownPeerId, SendState send,
                                                 HostCoordinatorCallbacks callbacks, Clock &clock)
    : m_clock(clock),
      m_controlMode(controlMode),
      m_ownPeerId(std::move(ownPeerId)),
      m_send(std::move(send)),
      m_callbacks(std::move(callbacks)),
      m_heartbeatTimer(clock),
      m_readinessTimer(clock),
      m_safetyTimer(clock),
      m_selfStallTimer(clock),
      m_startTimer(clock),
      m_localSeekTimer(clock)
{}

// Ends both guards before the members go, so that work still suspended on a player command does
// not resume into a destroyed coordinator.
HostPlaybackCoordinator::~HostPlaybackCoordinator()
{
    m_life.end();
    m_attachments.end();
}

// The clock in which anchors and scheduled starts are expressed; lastState's target position must
// be asked for with this same time.
qint64 HostPlaybackCoordinator::nowMs() const
{
    return watchTogetherSystemNowMs(m_clock);
}

// An empty key or server id counts as no media, just like an unset one, so no half-filled key is
// ever compared with a peer's status.
std::optional<QString> HostPlaybackCoordinator::mediaKey() const
{
    if (!m_ratingKey || !m_serverId || m_ratingKey->isEmpty() || m_serverId->isEmpty())
        return std::nullopt;
    return PlaybackState::mediaKeyFor(*m_ratingKey, *m_serverId);
}

// ---- Publishing ------------------------------------------------------------

void HostPlaybackCoordinator::broadcast(const BroadcastOptions &options)
{
    if (m_disposed || !hasMedia())
        return;

    // The anchor is a pair: the position the item has at a given time. Guests work out the current
    // position from both, so the two values must be taken together.
    qint64 anchorPositionMs = 0;
    qint64 anchorAtMs = 0;
    // While a start is scheduled, the anchor is the planned position at the planned time, which
    // may lie in the future. Using the live position here would move the start for anyone who
    // receives a heartbeat or a targeted state before it is due.
    if (m_scheduledStartTimeMs && m_phase == PlaybackPhase::playing) {
        if (m_scheduledStartPositionMs)
            anchorPositionMs = *m_scheduledStartPositionMs;
        else if (m_player)
            anchorPositionMs = m_player->positionMs();
        anchorAtMs = *m_scheduledStartTimeMs;
    } else {
        // A caller that has just sought passes the target itself, since the player may still
        // report its old position. Without a player, the last published anchor position stands in.
        if (options.anchorPositionOverrideMs)
            anchorPositionMs = *options.anchorPositionOverrideMs;
        else if (m_player)
            anchorPositionMs = m_player->positionMs();
        else if (m_lastState)
            anchorPositionMs = m_lastState->anchorPositionMs;
        anchorAtMs = nowMs();
    }

    const QStringList waitingOn = m_phase == PlaybackPhase::waitingForPeers ? gatingPeers() : QStringList();

    PlaybackState state;
    // States for a single peer use up a number too, so the group may see gaps; the sequence
    // promises order, not continuity.
    state.seq = ++m_sequence;
    state.ratingKey = *m_ratingKey;
    state.serverId = *m_serverId;
    state.title = m_title;
    state.phase = m_phase;
    state.anchorPositionMs = anchorPositionMs;
    state.anchorAtMs = anchorAtMs;
    state.rate = m_hostRate;
    state.controlMode = m_controlMode;
    state.waitingOn = waitingOn;
    state.actor = options.actor;
    state.actionHint = options.hint;

    // A state sent to one peer is not remembered as the last one. Otherwise a change in the
    // waiting list could look already published although the rest of the group had not received
    // it.
    if (!options.toPeerId) {
        const QStringList previous = m_lastState ? m_lastState->waitingOn : QStringList();
        m_lastState = state;
        if (!orderedStringListsEqual(previous, waitingOn) && m_callbacks.onWaitingOnChanged)
            m_callbacks.onWaitingOnChanged(waitingOn);
    }
    if (m_send)
        m_send(state, options.toPeerId);
}

void HostPlaybackCoordinator::broadcastIfWaitingOnChanged(const QStringList &gating)
{
    if (!m_lastState)
        return;
    // Compares the lists as sets: equal size plus containment is enough, since a peer occurs once
    // in each. A wait that still hangs on the same peers causes no new state.
    const QStringList &published = m_lastState->waitingOn;
    if (gating.size() == published.size()
        && std::all_of(gating.begin(), gating.end(), [&](const QString &id) { return published.contains(id); }))
        return;
    broadcast();
}

// The interval depends on the phase, so setPhase calls this after each change. Without a player
// the heartbeat stays stopped until attach.
void HostPlaybackCoordinator::restartHeartbeat()
{
    m_heartbeatTimer.stop();
    if (!m_player)
        return;
    const qint64 interval = m_phase == PlaybackPhase::playing ? playingHeartbeatMs : idleHeartbeatMs;
    m_heartbeatTimer.start(
            interval, [this] { onHeartbeat(); }, true);
}

void HostPlaybackCoordinator::onHeartbeat()
{
    if (m_backgrounded || m_disposed || !hasMedia() || !m_player)
        return;
    std::optional<PlaybackActionHint> hint;
    // Looks for a jump in the host's position that was not announced, by comparing the player with
    // where the last state says it should be. During a scheduled start, an unsettled seek or
    // buffering the two differ for known reasons, so no seek is reported then.
    if (m_lastState && !m_scheduledStartTimeMs && !m_pendingLocalSeekMs && !m_player->buffering()) {
        const qint64 drift = m_player->positionMs() - m_lastState->targetPositionMs(nowMs());
        if (std::llabs(drift) > heartbeatSeekDriftMs)
            hint = PlaybackActionHint::seek;
    }
    BroadcastOptions options;
    options.hint = hint;
    if (hint)
        options.actor = m_ownPeerId;
    broadcast(options);
}

// ---- Gating and readiness --------------------------------------------------

QStringList HostPlaybackCoordinator::gatingGuests() const
{
    // A guest that is not ready gates just the first start of an item; later on, only a ready
    // guest with a stall does. With A not ready, B ready and C ready but stalled, the result is A
    // and C before the first start, and C alone after it.
    QStringList gating;
    const std::optional<QString> key = mediaKey();
    if (!key)
        return gating;
    for (const QString &peer : m_participants) {
        if (m_excludedPeers.contains(peer))
            continue;
        const auto status = m_peerStatuses.constFind(peer);
        const bool readyHere = status != m_peerStatuses.constEnd() && status->mediaKey == *key && status->ready;
        if (!readyHere) {
            if (!m_groupStarted)
                gating.append(peer);
        } else if (m_stalledPeers.contains(peer)) {
            gating.append(peer);
        }
    }
    // The set has no fixed order, while broadcast compares lists in order; sorting keeps an
    // unchanged group from looking changed.
    gating.sort();
    return gating;
}

QStringList HostPlaybackCoordinator::gatingPeers() const
{
    if (!hasMedia())
        return {};
    QStringList gating = gatingGuests();
    // The host gates the group like a guest while its own player is unloaded or stalled.
    if ((!m_loaded || m_selfStalled) && !gating.contains(m_ownPeerId)) {
        gating.append(m_ownPeerId);
        gating.sort();
    }
    return gating;
}

// Replaces a check that is still pending. With no delay the check runs before this returns and may
// already have changed the phase and published a state, so callers must finish their own updates
// first.
void HostPlaybackCoordinator::scheduleAllReadyCheck(qint64 delayMs)
{
    m_readinessTimer.stop();
    if (delayMs > 0)
        m_readinessTimer.start(delayMs, [this] { checkAllReady(); });
    else
        checkAllReady();
}

void HostPlaybackCoordinator::checkAllReady()
{
    if (m_disposed || m_phase != PlaybackPhase::waitingForPeers)
        return;
    const QStringList gating = gatingPeers();
    if (!gating.isEmpty()) {
        broadcastIfWaitingOnChanged(gating);
        return;
    }
    // After the host's own stall, the end of buffering is not enough: the player must also hold
    // some data ahead, or the group would start and stall again at once. A player that cannot tell
    // how much it holds is let through.
    if (m_resumeNeedsBuffer && m_player) {
        if (m_player->buffering())
            return;
        const std::optional<qint64> ahead = m_player->bufferAheadMs();
        if (ahead && *ahead < resumeBufferMs) {
            scheduleAllReadyCheck(resumeBufferRecheckMs);
            return;
        }
    }
    m_resumeNeedsBuffer = false;
    resolveAllReady();
}

void HostPlaybackCoordinator::resolveAllReady()
{
    m_safetyTimer.stop();
    // Takes the actor out, so that a later start is not credited to whoever asked for this one. If
    // nobody asked, the host is named.
    const std::optional<QString> actor = std::exchange(m_playActor, std::nullopt);
    // A pause during loading clears the wish to play, and the wait then ends in paused instead of
    // a start.
    if (m_wantPlay) {
        scheduleStart(actor.value_or(m_ownPeerId));
    } else {
        setPhase(PlaybackPhase::paused);
        broadcast();
    }
}

// Only guests are subject to the timeout. The host's own loading or stall is waited for without
// limit, because there is nothing to play without its player.
void HostPlaybackCoordinator::armSafetyIfGated()
{
    m_safetyTimer.stop();
    if (!gatingGuests().isEmpty())
        m_safetyTimer.start(safetyTimeoutMs, [this] { onSafetyTimeout(); });
}

void HostPlaybackCoordinator::onSafetyTimeout()
{
    if (m_disposed || m_phase != PlaybackPhase::waitingForPeers)
        return;
    const QStringList missing = gatingGuests();
    if (missing.isEmpty())
        return;
    // An excluded guest no longer gates and its buffering is ignored, until it reports this item
    // ready and not buffering or the item changes. Its stall mark goes too, so that it does not
    // gate again when it is readmitted.
    for (const QString &peer : missing) {
        m_excludedPeers.insert(peer);
        m_stalledPeers.remove(peer);
    }
    appLogger(lcWatchTogether())
            .warning(QStringLiteral("WatchTogether: Resuming without %1 after 15s").arg(missing.join(u", ")));
    if (m_callbacks.onResumedWithout)
        m_callbacks.onResumedWithout(missing);
    // The check may still find the host itself gating; then it just publishes the shorter waiting
    // list.
    scheduleAllReadyCheck(0);
}

// ---- Media and attachment --------------------------------------------------

void HostPlaybackCoordinator::setLocalMedia(const QString &title, const QString &ratingKey, const QString &serverId)
{
    const std::optional<QString> current = mediaKey();
    // The same item again updates the title alone. Resetting here would throw the group back to
    // loading each time the player screen is reattached.
    if (current && !ratingKey.isEmpty() && !serverId.isEmpty()
        && *current == PlaybackState::mediaKeyFor(ratingKey, serverId)) {
        m_title = title;
        return;
    }
    m_title = title;
    m_ratingKey = ratingKey;
    m_serverId = serverId;
    m_loaded = false;
    m_selfStalled = false;
    m_resumeNeedsBuffer = false;
    m_groupStarted = false;
    // A new item is meant to play as soon as the group is ready, even if the previous one was
    // paused.
    m_wantPlay = true;
    // Exclusions and stalls belong to the old item. The peer statuses are kept, because each
    // carries its media key: a guest that already reported the new item ready counts at once.
    m_excludedPeers.clear();
    m_stalledPeers.clear();
    cancelScheduledStart();
    m_safetyTimer.stop();
    m_peerStallTimers.clear();
    setPhase(PlaybackPhase::loading);
    BroadcastOptions options;
    options.hint = PlaybackActionHint::mediaSwitch;
    options.actor = m_ownPeerId;
    broadcast(options);
    if (const std::optional<QString> key = mediaKey())
        appLogger(lcWatchTogether()).debug(QStringLiteral("WatchTogether: Host epoch -> %1").arg(*key));
}

void HostPlaybackCoordinator::attach(AttachedPlayer &player, bool firstFrameReady, const QString &title,
                                     const QString &ratingKey, const QString &serverId,
                                     std::optional<SharedFuture<void>> startupHold)
{
    detachPlayer();
    const std::optional<QString> current = mediaKey();
    // Must be worked out before setLocalMedia, which overwrites the keys it compares.
    const bool same = current && *current == PlaybackState::mediaKeyFor(ratingKey, serverId);
    setLocalMedia(title, ratingKey, serverId);

    m_player = &player;
    // Ties asynchronous work to this player, so that late results for an earlier one can be told
    // apart and dropped.
    const LifeGuard::Token attachment = m_attachments.begin();
    m_hostRate = player.rate();

    // The group was playing this item, but the new player has no frame yet. The group goes back to
    // waiting at the last published anchor position, since the fresh player's own position would
    // not be a usable one.
    if (same && !firstFrameReady && m_phase == PlaybackPhase::playing) {
        m_wantPlay = true;
        cancelScheduledStart();
        setPhase(PlaybackPhase::waitingForPeers);
        BroadcastOptions options;
        if (m_lastState)
            options.anchorPositionOverrideMs = m_lastState->anchorPositionMs;
        broadcast(options);
        armSafetyIfGated();
    }

    m_holdReleased = !startupHold.has_value();
    if (startupHold) {
        // The hold may be released after this player is gone, so the token is checked before
        // touching the readiness of what could be another attachment.
        startupHold->onReady([this, attachment] {
            if (!attachment.alive() || m_disposed)
                return;
            m_holdReleased = true;
            maybeLocalLoaded();
        });
    }

    m_loadedSubscription = player.loadedSignals.listen([this](const auto &) { onLoadedSignal(); });
    m_bufferingSubscription = player.bufferingChanges.listen([this](bool buffering) { onSelfBuffering(buffering); });
    m_playingSubscription = player.playingIntents.listen([this](bool playing) { onLocalPlayingIntent(playing); });
    m_rateSubscription = player.rateIntents.listen([this](double rate) { onLocalRateIntent(rate); });

    // The first frame came before the subscription, so no loaded signal can be relied on; the flag
    // is set by hand.
    if (firstFrameReady) {
        m_loaded = true;
        maybeLocalLoaded();
    }
    restartHeartbeat();
}

// Without `exiting`, the item and phase are kept, so that a following attach can recognise the
// same item and carry on. With it the item is forgotten too, which also silences broadcast.
void HostPlaybackCoordinator::detachPlayer(bool exiting)
{
    m_loadedSubscription.cancel();
    m_bufferingSubscription.cancel();
    m_playingSubscription.cancel();
    m_rateSubscription.cancel();
    m_attachments.supersede();
    m_player = nullptr;
    // Pauses sent to the old player say nothing about the next one, so the count starts afresh.
    m_pausesInFlight = 0;
    m_loaded = false;
    m_selfStalled = false;
    m_resumeNeedsBuffer = false;
    m_holdReleased = true;
    cancelScheduledStart();
    m_peerStallTimers.clear();
    m_selfStallTimer.stop();
    m_heartbeatTimer.stop();
    if (exiting) {
        m_ratingKey.reset();
        m_serverId.reset();
        m_title.reset();
        m_safetyTimer.stop();
        setPhase(PlaybackPhase::loading);
    }
}

void HostPlaybackCoordinator::onLoadedSignal()
{
    if (m_loaded)
        return;
    m_loaded = true;
    maybeLocalLoaded();
}

// Runs when the player has loaded and when the start-up hold is released; whichever comes last
// gets past the check. The media and player are needed as well, as either may be gone by then.
void HostPlaybackCoordinator::maybeLocalLoaded()
{
    if (!m_loaded || !m_holdReleased || !hasMedia() || !m_player)
        return;
    appLogger(lcWatchTogether()).debug(QStringLiteral("WatchTogether: Host player ready for %1").arg(*mediaKey()));
    if (m_phase == PlaybackPhase::loading) {
        // The player may have begun on its own after loading; it is held back until the group
        // starts together.
        pauseIfPlaying();
        setPhase(PlaybackPhase::waitingForPeers);
        broadcast();
        armSafetyIfGated();
    }
    scheduleAllReadyCheck(0);
    // Catches a play request that came while the player was unloaded: requestPlay then merely
    // remembers the wish and the actor, and the request is repeated here.
    if (m_phase == PlaybackPhase::paused && m_wantPlay)
        requestPlay(m_playActor.value_or(m_ownPeerId));
}

// ---- Peers -----------------------------------------------------------------

void HostPlaybackCoordinator::onPeerJoined(const QString &peerId, bool compatible)
{
    if (isOwn(peerId))
        return;
    // An incompatible peer is kept out of the participants, so it can neither hold up a start nor
    // lengthen its lead.
    if (compatible) {
        m_incompatiblePeers.remove(peerId);
        m_participants.insert(peerId);
        if (hasMedia()) {
            BroadcastOptions options;
            options.toPeerId = peerId;
            broadcast(options);
        }
    } else {
        m_incompatiblePeers.insert(peerId);
        m_participants.remove(peerId);
    }
}

void HostPlaybackCoordinator::onPeerLeft(const QString &peerId)
{
    m_participants.remove(peerId);
    m_incompatiblePeers.remove(peerId);
    m_excludedPeers.remove(peerId);
    m_stalledPeers.remove(peerId);
    m_peerStatuses.remove(peerId);
    m_peerStallTimers.erase(peerId);
    // The peer that left may have been the last one awaited.
    scheduleAllReadyCheck(0);
}

void HostPlaybackCoordinator::onStateRequested(const QString &peerId)
{
    if (!hasMedia())
        return;
    BroadcastOptions options;
    options.toPeerId = peerId;
    broadcast(options);
}

void HostPlaybackCoordinator::onPeerStatus(const QString &peerId, const PeerStatus &status)
{
    if (isOwn(peerId) || m_incompatiblePeers.contains(peerId))
        return;
    // A status also enrols its sender, so a peer counts even if its status arrives ahead of its
    // join.
    m_participants.insert(peerId);
    // Copied before the insert replaces it, as it is needed below to tell a newly ready peer from
    // one repeating itself.
    const std::optional<PeerStatus> previous =
            m_peerStatuses.contains(peerId) ? std::optional<PeerStatus>(m_peerStatuses.value(peerId)) : std::nullopt;
    m_peerStatuses.insert(peerId, status);

    const std::optional<QString> key = mediaKey();
    const bool same = key && status.mediaKey == *key;

    if (same && status.ready && !status.buffering)
        m_excludedPeers.remove(peerId);

    if (same && status.ready && status.buffering) {
        // A peer the group went on without stays out until it is ready again:
        // its buffering neither pauses the group nor, as it no longer gates,
        // could it ever release a wait it caused.
        if (m_excludedPeers.contains(peerId))
            return;
        // While playing, a stall must last for the debounce time before it stops the group.
        // Repeated buffering reports leave the running timer alone, so they cannot postpone the
        // confirmation.
        if (m_phase == PlaybackPhase::playing && !m_stalledPeers.contains(peerId)) {
            auto &timer = m_peerStallTimers[peerId];
            if (!timer) {
                timer = std::make_unique<ClockTimer>(m_clock);
                timer->start(stallDebounceMs, [this, peerId] { onPeerStallConfirmed(peerId); });
            }
            return;
        }
        // The group is already stopped, so there is nothing to protect with a delay: the peer
        // gates at once and the waiting list is republished.
        if (m_phase == PlaybackPhase::waitingForPeers && !m_stalledPeers.contains(peerId)) {
            m_stalledPeers.insert(peerId);
            scheduleAllReadyCheck(0);
        }
        return;
    }

    if (same) {
        // Reached when the peer no longer reports ready and buffering together. Dropping the timer
        // means a short hiccup passes without the group noticing.
        m_peerStallTimers.erase(peerId);
        const bool wasStalled = m_stalledPeers.remove(peerId);
        const bool becameReady = status.ready && (!previous || !previous->ready || previous->mediaKey != *key);
        if (wasStalled) {
            // The delayed check gives a peer that flickers between buffering and playing time to
            // report a new stall before the group starts again.
            scheduleAllReadyCheck(stallRecoveryCheckMs);
            return;
        }
        if (!becameReady)
            return;
        scheduleAllReadyCheck(0);
        return;
    }

    // The peer is on another item or there is none here. It may have been gating through a stall,
    // so the wait is checked anew.
    m_peerStallTimers.erase(peerId);
    m_stalledPeers.remove(peerId);
    scheduleAllReadyCheck(0);
}

void HostPlaybackCoordinator::onPeerStallConfirmed(const QString &peerId)
{
    // Forgetting the timer destroys it; its callback has already been copied out.
    m_peerStallTimers.erase(peerId);
    if (m_disposed)
        return;
    // The item, status or phase may have changed during the debounce, so the stall is confirmed
    // against current values.
    const std::optional<QString> key = mediaKey();
    const auto status = m_peerStatuses.constFind(peerId);
    if (!key || status == m_peerStatuses.constEnd() || !status->buffering || status->mediaKey != *key
        || m_phase != PlaybackPhase::playing)
        return;
    m_stalledPeers.insert(peerId);
    enterWaiting();
}

// ---- Own stalls ------------------------------------------------------------

void HostPlaybackCoordinator::onSelfBuffering(bool buffering)
{
    // Before loading, buffering is part of starting up, and the unloaded player already gates the
    // group.
    if (!m_loaded)
        return;
    if (buffering) {
        m_resumeNeedsBuffer = false;
        if (m_phase == PlaybackPhase::playing && !m_selfStalled)
            m_selfStallTimer.start(stallDebounceMs, [this] { onSelfStallConfirmed(); });
        return;
    }
    m_selfStallTimer.stop();
    // Only a confirmed stall needs recovery; one that ended within the debounce time never stopped
    // the group.
    if (m_selfStalled) {
        m_selfStalled = false;
        m_resumeNeedsBuffer = true;
        scheduleAllReadyCheck(stallRecoveryCheckMs);
    }
}

void HostPlaybackCoordinator::onSelfStallConfirmed()
{
    if (m_disposed || !m_player || !m_player->buffering() || m_phase != PlaybackPhase::playing)
        return;
    m_selfStalled = true;
    enterWaiting();
}

void HostPlaybackCoordinator::enterWaiting()
{
    if (m_phase == PlaybackPhase::waitingForPeers)
        return;
    // A host that stalled itself is left unpaused to refill; scheduleStart pauses it later if the
    // start has a lead.
    if (!m_selfStalled)
        pauseIfPlaying();
    // A stall interrupts playback that was wanted, so the wait must end in a start.
    m_wantPlay = true;
    setPhase(PlaybackPhase::waitingForPeers);
    broadcast();
    armSafetyIfGated();
}

// ---- Play, pause, rate and seeks -------------------------------------------

void HostPlaybackCoordinator::requestPlay(const QString &actor)
{
    // Also covers a start that is scheduled but not yet due, because the phase is already playing
    // by then.
    if (m_phase == PlaybackPhase::playing)
        return;
    m_wantPlay = true;
    m_playActor = actor;
    if (!isOwn(actor))
        raisePeerAction(actor, PlaybackActionHint::play);
    if (!m_loaded) {
        pauseIfPlaying();
        return;
    }
    if (gatingPeers().isEmpty()) {
        scheduleStart(actor);
        return;
    }
    // The host's user may already have set the player going; it must stop again until the awaited
    // peers are ready. If the group is waiting already, no second state is sent and the safety
    // timer is not extended.
    pauseIfPlaying();
    if (m_phase != PlaybackPhase::waitingForPeers) {
        setPhase(PlaybackPhase::waitingForPeers);
        BroadcastOptions options;
        options.actor = actor;
        broadcast(options);
        armSafetyIfGated();
    }
}

void HostPlaybackCoordinator::requestPause(const QString &actor)
{
    m_wantPlay = false;
    m_playActor.reset();
    // Must come before the broadcast and the pause: a start timer left running could still fire,
    // and guests would keep a start that is no longer planned.
    cancelScheduledStart();
    m_safetyTimer.stop();
    if (!isOwn(actor))
        raisePeerAction(actor, PlaybackActionHint::pause);
    pauseIfPlaying();
    // While loading, only the wish is recorded. The phase has to pass through waiting, where
    // resolveAllReady settles it as paused.
    if (m_phase != PlaybackPhase::loading) {
        setPhase(PlaybackPhase::paused);
        BroadcastOptions options;
        options.hint = PlaybackActionHint::pause;
        options.actor = actor;
        broadcast(options);
    }
}

void HostPlaybackCoordinator::onLocalPlayingIntent(bool playing)
{
    if (!hasMedia())
        return;
    if (playing)
        requestPlay(m_ownPeerId);
    else
        requestPause(m_ownPeerId);
}

void HostPlaybackCoordinator::onLocalRateIntent(double rate)
{
    if (!hasMedia())
        return;
    m_hostRate = rate;
    BroadcastOptions options;
    options.hint = PlaybackActionHint::rate;
    options.actor = m_ownPeerId;
    broadcast(options);
}

// The arguments are taken by value because the coroutine may be suspended in a seek or rate change
// long after the caller's objects are gone.
QCoro::Task<void> HostPlaybackCoordinator::onControlRequest(QString peerId, ControlRequest request)
{
    if (!hasMedia())
        co_return;
    switch (request.kind) {
    case ControlRequestKind::play:
        requestPlay(peerId);
        break;
    case ControlRequestKind::pause:
        requestPause(peerId);
        break;
    case ControlRequestKind::seek:
        if (request.positionMs)
            co_await m_life.guard(applyRemoteSeek(*request.positionMs, peerId));
        break;
    case ControlRequestKind::rate:
        if (request.rate)
            co_await m_life.guard(applyRemoteRate(peerId, *request.rate));
        break;
    }
}

QCoro::Task<void> HostPlaybackCoordinator::applyRemoteRate(QString peerId, double rate)
{
    // The finite check is needed besides the range: NaN compares false with both limits and would
    // pass them.
    if (!m_player || !std::isfinite(rate) || rate < wire_limits::kMinRate || rate > wire_limits::kMaxRate)
        co_return;
    raisePeerAction(peerId, PlaybackActionHint::rate);
    const bool applied = co_await m_life.guard(m_player->setRate(rate));
    if (!applied || m_disposed)
        co_return;
    // Recorded once the player has accepted the rate, so heartbeats sent meanwhile still carry the
    // rate in force.
    m_hostRate = rate;
    BroadcastOptions options;
    options.hint = PlaybackActionHint::rate;
    options.actor = peerId;
    broadcast(options);
}

QCoro::Task<void> HostPlaybackCoordinator::applyRemoteSeek(qint64 positionMs, QString peerId)
{
    if (!m_player || !m_player->seekable())
        co_return;
    const qint64 duration = m_player->durationMs();
    // With an unknown duration the target cannot be checked, so the request is dropped. The exact
    // end is allowed: for a duration of 60000, 60000 passes and 60001 does not.
    if (duration <= 0 || positionMs < 0 || positionMs > duration)
        co_return;
    raisePeerAction(peerId, PlaybackActionHint::seek);
    const bool sought = co_await m_life.guard(m_player->seek(positionMs));
    if (!sought || m_disposed)
        co_return;
    afterHostSeek(positionMs, peerId);
}

void HostPlaybackCoordinator::onLocalSeekIntent(qint64 positionMs)
{
    if (!hasMedia())
        return;
    // A newer seek overwrites the pending one: going to 10000 and then to 20000 before the timer
    // fires publishes 20000 alone. While it is set, heartbeats do not report the jump as a seek of
    // their own.
    m_pendingLocalSeekMs = positionMs;
    m_localSeekTimer.start(localSeekSettleMs, [this] { onLocalSeekTimer(); });
}

void HostPlaybackCoordinator::onLocalSeekTimer()
{
    const std::optional<qint64> position = std::exchange(m_pendingLocalSeekMs, std::nullopt);
    if (position && hasMedia())
        afterHostSeek(*position, m_ownPeerId);
}

void HostPlaybackCoordinator::afterHostSeek(qint64 positionMs, const QString &actor)
{
    // With a start pending, broadcast uses the scheduled position and ignores the override, and
    // fireStart seeks to it. Without this update the group would start from the place before the
    // seek.
    if (m_scheduledStartTimeMs)
        m_scheduledStartPositionMs = positionMs;
    BroadcastOptions options;
    options.hint = PlaybackActionHint::seek;
    options.actor = actor;
    options.anchorPositionOverrideMs = positionMs;
    broadcast(options);
}

// ---- Group start -----------------------------------------------------------

void HostPlaybackCoordinator::scheduleStart(const QString &actor)
{
    if (!m_player || !m_loaded)
        return;
    cancelScheduledStart();

    qint64 lead = 0;
    std::optional<qint64> slowest;
    for (const QString &peer : m_participants) {
        if (m_excludedPeers.contains(peer))
            continue;
        const auto status = m_peerStatuses.constFind(peer);
        const qint64 rtt = status != m_peerStatuses.constEnd() && status->rttMs ? *status->rttMs : defaultRttMs;
        slowest = std::max(slowest.value_or(rtt), rtt);
    }
    // The lead follows the slowest peer that counts: round trips of 80 and 200 ms give 300 ms
    // before clamping. With no such peer it stays 0, as nobody needs notice.
    if (slowest)
        lead = std::clamp<qint64>(std::llround(double(*slowest) * 1.5), minLeadMs, maxLeadMs);

    m_scheduledStartTimeMs = nowMs() + lead;
    m_scheduledStartPositionMs = m_player->positionMs();
    // From here on, guests that are not ready, such as late joiners, no longer hold up this item.
    m_groupStarted = true;

    setPhase(PlaybackPhase::playing);
    BroadcastOptions options;
    options.hint = PlaybackActionHint::play;
    options.actor = actor;
    broadcast(options);

    // A pause of ours still on its way counts as not playing: the player ends
    // paused unless the start timer plays it.
    if (lead == 0 && m_player->playing() && m_pausesInFlight == 0) {
        m_scheduledStartTimeMs.reset();
        m_scheduledStartPositionMs.reset();
        return;
    }
    pauseIfPlaying();
    m_startTimer.start(lead, [this] { runDetached(fireStart(), QStringLiteral("WatchTogether: Group start failed")); });
}

void HostPlaybackCoordinator::cancelScheduledStart()
{
    m_startTimer.stop();
    m_scheduledStartTimeMs.reset();
    m_scheduledStartPositionMs.reset();
}

QCoro::Task<void> HostPlaybackCoordinator::fireStart()
{
    // Cleared first, so that states sent from now on use the live position instead of a start that
    // has passed.
    m_scheduledStartTimeMs.reset();
    const std::optional<qint64> startPosition = std::exchange(m_scheduledStartPositionMs, std::nullopt);
    if (!m_player || m_phase != PlaybackPhase::playing)
        co_return;
    AttachedPlayer *player = m_player;
    const LifeGuard::Token attachment = m_attachments.current();
    bool played = false;
    // The pause takes effect with some delay, and a seek may have moved the start, so the player
    // is brought back when it is too far from the announced position.
    if (startPosition && std::llabs(player->positionMs() - *startPosition) > startPositionToleranceMs)
        co_await attachment.guard(player->seek(*startPosition));
    if (attachment.alive())
        played = co_await attachment.guard(player->play());
    // The guests were told to play, so a failed start is taken back with a paused state. The
    // checks are repeated because the player or phase may have changed while waiting. A successful
    // start needs no state, as the scheduled one already describes it.
    if (!played && attachment.alive() && !m_disposed && m_player == player && m_phase == PlaybackPhase::playing) {
        m_wantPlay = false;
        setPhase(PlaybackPhase::paused);
        broadcast();
    }
}

void HostPlaybackCoordinator::pauseIfPlaying()
{
    if (!m_player || !m_player->playing())
        return;
    // Counted before the task begins, since the task may run to its end, and count down, before
    // this call returns.
    ++m_pausesInFlight;
    runDetached(trackPause(m_attachments.current(), this, m_player),
                QStringLiteral("WatchTogether: Host pause failed"));
}

QCoro::Task<void> HostPlaybackCoordinator::trackPause(LifeGuard::Token attachment, HostPlaybackCoordinator *self,
                                                      AttachedPlayer *player)
{
    // Until this finishes, the player can still claim to be playing; the count tells scheduleStart
    // not to believe it.
    co_await attachment.guard(player->pause());
    --self->m_pausesInFlight;
}

// ---- Other operations ------------------------------------------------------

void HostPlaybackCoordinator::updateControlMode(ControlMode mode)
{
    if (mode == m_controlMode)
        return;
    m_controlMode = mode;
    if (hasMedia())
        broadcast();
}

void HostPlaybackCoordinator::setBackgrounded(bool backgrounded)
{
    if (backgrounded == m_backgrounded)
        return;
    m_backgrounded = backgrounded;
    // Heartbeats are skipped in the background while their timer runs on, so one is sent right
    // away instead of waiting for the next interval.
    if (!backgrounded && hasMedia() && m_player)
        onHeartbeat();
}

void HostPlaybackCoordinator::onReconnected()
{
    if (hasMedia())
        broadcast();
}

// Does not publish anything; callers broadcast afterwards, once the other members fit the new
// phase.
void HostPlaybackCoordinator::setPhase(PlaybackPhase phase)
{
    if (phase == m_phase)
        return;
    m_phase = phase;
    if (m_callbacks.onPhaseChanged)
        m_callbacks.onPhaseChanged(phase);
    restartHeartbeat();
}

void HostPlaybackCoordinator::raisePeerAction(const QString &peerId, PlaybackActionHint hint)
{
    if (m_callbacks.onPeerAction)
        m_callbacks.onPeerAction(peerId, hint);
}

void HostPlaybackCoordinator::dispose()
{
    if (m_disposed)
        return;
    // Set first, so that nothing is broadcast during the teardown and late callbacks give up.
    // Detaching may still report a last change to loading through onPhaseChanged.
    m_disposed = true;
    detachPlayer(true);
    m_readinessTimer.stop();
    m_localSeekTimer.stop();
    m_pendingLocalSeekMs.reset();
    m_peerStatuses.clear();
    m_participants.clear();
}

} // namespace zorvan
