/*
 * Takes a room's sync messages off the peer service's streams, queues them in m_messages and hands
 * them to the engine that the session's role selects; what the engine sends leaves through the
 * send methods. Ordinary messages go straight to queueHandling, while control requests first pass
 * a per-sender inbox with a token budget, and both ways meet in handleQueued. The constructor
 * builds the engine of one role and leaves the other's pointer null, so engine calls hang on
 * isHost(). Jobs can outlive the controller, which is why they carry a life token and check it
 * before using a member.
 */
#include "app/watch_together/services/watch_together_controller.h"

#include "app/utils/async/next_turn.h"
#include "app/utils/async/task_helpers.h"
#include "app/utils/logging/app_logger.h"
#include "app/watch_together/models/relay_protocol.h"
#include "app/watch_together/models/sync_message.h"
#include "app/watch_together/models/watch_together_time.h"
#include "app/watch_together/services/attached_player.h"
#include "app/watch_together/services/clock_sync.h"
#include "app/watch_together/services/guest_playback_reconciler.h"
#include "app/watch_together/services/host_playback_coordinator.h"
#include "app/watch_together/services/watch_together_peer_service.h"
#include "app/watch_together/watch_together_log.h"

#include <algorithm>
#include <cmath>

namespace zorvan {

namespace {

AppLogger controllerLog()
{
    return appLogger(lcWatchTogether());
}

QString controllerBoolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// Disposes a detached player's wrapper and keeps it alive one turn longer: the
// loss report that detached it may still be running inside it.
QCoro::Task<void> disposeDetachedPlayer(std::shared_ptr<AttachedPlayer> player)
{
    co_await player->dispose();
    // The lambda has no work of its own; its captured pointer is what keeps the wrapper until the
    // next turn.
    runInNextTurn([player] {});
}

} // namespace

// Builds the engine first and subscribes last, so a message from the streams finds its engine in
// place. The lambdas handed to an engine read `callbacks` at the moment of the event, so the owner
// can fill that member after construction; an empty one is skipped.
WatchTogetherController::WatchTogetherController(WatchTogetherPeerService &peerService, WatchSession session,
                                                 Clock &clock)
    : m_peerService(peerService), m_session(std::move(session)), m_clock(clock)
{
    const QString own = ownPeerId().value_or(QString());
    if (isHost()) {
        HostCoordinatorCallbacks engineCallbacks;
        engineCallbacks.onPhaseChanged = [this](PlaybackPhase phase) {
            if (callbacks.onPhaseChanged)
                callbacks.onPhaseChanged(phase);
        };
        engineCallbacks.onWaitingOnChanged = [this](const QStringList &peers) {
            if (callbacks.onWaitingOnChanged)
                callbacks.onWaitingOnChanged(peers);
        };
        engineCallbacks.onResumedWithout = [this](const QStringList &peers) {
            if (callbacks.onResumedWithout)
                callbacks.onResumedWithout(peers);
        };
        engineCallbacks.onPeerAction = [this](const QString &peer, PlaybackActionHint hint) {
            if (callbacks.onPeerAction)
                callbacks.onPeerAction(peer, hint);
        };
        m_coordinator = std::make_unique<HostPlaybackCoordinator>(
                m_session.controlMode, own,
                [this](const PlaybackState &state, std::optional<QString> toPeerId) { sendState(state, toPeerId); },
                std::move(engineCallbacks), m_clock);
    } else {
        // Has to exist before the reconciler, which is given a reference to it, and is started
        // after it, once both are in place.
        m_clockSync = std::make_unique<ClockSync>([this](qint64 pingId) { sendClockPing(pingId); }, m_clock);
        GuestReconcilerCallbacks engineCallbacks;
        engineCallbacks.onControlModeChanged = [this](ControlMode mode) {
            if (callbacks.onControlModeChanged)
                callbacks.onControlModeChanged(mode);
        };
        engineCallbacks.onSyncingChanged = [this](bool syncing) {
            if (callbacks.onSyncingChanged)
                callbacks.onSyncingChanged(syncing);
        };
        engineCallbacks.onMediaStateReceived = [this](const QString &ratingKey, const QString &serverId,
                                                      const std::optional<QString> &title) {
            if (callbacks.onMediaStateReceived)
                callbacks.onMediaStateReceived(ratingKey, serverId, title);
        };
        engineCallbacks.onPhaseChanged = [this](PlaybackPhase phase) {
            if (callbacks.onPhaseChanged)
                callbacks.onPhaseChanged(phase);
        };
        engineCallbacks.onPeerAction = [this](const QString &peer, PlaybackActionHint hint) {
            if (callbacks.onPeerAction)
                callbacks.onPeerAction(peer, hint);
        };
        engineCallbacks.onWaitingOnChanged = [this](const QStringList &peers) {
            if (callbacks.onWaitingOnChanged)
                callbacks.onWaitingOnChanged(peers);
        };
        m_reconciler = std::make_unique<GuestPlaybackReconciler>(
                *m_clockSync, own, std::move(engineCallbacks),
                [this](const SyncMessage &message) { sendToHost(message); }, m_clock);
        m_clockSync->start();
    }
    m_messageSubscription =
            m_peerService.onMessageReceived.listen([this](const SyncMessage &message) { enqueueMessage(message); });
    m_disconnectSubscription =
            m_peerService.onPeerDisconnected.listen([this](const QString &peer) { handlePeerDisconnected(peer); });
}

WatchTogetherController::~WatchTogetherController()
{
    // Ended before dispose(), so a queued job that runs later sees a dead token and returns
    // without touching freed members.
    m_life.end();
    dispose();
}

std::optional<QString> WatchTogetherController::ownPeerId() const
{
    return m_peerService.peerId();
}

bool WatchTogetherController::isFromHost(const QString &peerId) const
{
    return m_session.hostPeerId && *m_session.hostPeerId == peerId;
}

// A peer without a recorded join counts as version 1, which differs from compatibleVersion (3), so
// its control requests are refused until its join has been handled.
bool WatchTogetherController::isIncompatible(const QString &peerId) const
{
    return m_peerVersions.value(peerId, 1) != compatibleVersion;
}

// ---- Incoming messages -----------------------------------------------------

void WatchTogetherController::enqueueMessage(const SyncMessage &message)
{
    if (m_disposed)
        return;
    // Control requests leave the common path here: they wait in the sender's inbox, outside the
    // count that queueHandling limits. The sender is checked at once because its id is the inbox's
    // key.
    if (message.type == SyncMessageType::control) {
        // Only the host acts on control requests; a guest drops them here
        // rather than queue them for nothing.
        if (isHost() && message.peerId && !message.peerId->isEmpty())
            takeControlRequest(*message.peerId, message);
        return;
    }
    queueHandling(message);
}

void WatchTogetherController::queueHandling(const SyncMessage &message)
{
    // The count covers jobs that have not begun: a job lowers it as it starts, so with 256 waiting
    // behind a running one the next message is dropped. The messages already queued keep their
    // places.
    if (m_waitingMessages >= maxWaitingMessages) {
        m_droppedMessages.noteAndLog(
                [] { controllerLog().warning(QStringLiteral("WatchTogether: Dropping messages: too many wait")); },
                [](qint64 count) {
                    controllerLog().warning(
                            QStringLiteral("WatchTogether: Dropped %1 messages while too many waited").arg(count));
                });
        return;
    }
    ++m_waitingMessages;
    // The job holds copies of the token and the message, because it may start after this call has
    // returned or after the controller is gone.
    auto job = [life = m_life.token(), this, message] {
        if (life.alive())
            --m_waitingMessages;
        return handleQueued(life, this, message);
    };
    runDetached(m_messages.run(job), QStringLiteral("WatchTogether: Message chain failed"), LogLevel::error);
}

// ---- Control requests --------------------------------------------------------

void WatchTogetherController::takeControlRequest(const QString &sender, const SyncMessage &message)
{
    // operator[] makes an empty slot for a new sender. The new inbox starts with its full burst of
    // 4 tokens and counts refill time from now, so the time before the first request earns
    // nothing.
    std::unique_ptr<ControlInbox> &slot = m_controlInboxes[sender];
    if (!slot) {
        slot = std::make_unique<ControlInbox>(m_clock);
        slot->refilledAtMs = m_clock.steadyMs();
    }
    // Only the newest request is kept: if seeks to 10, 20 and 30 s arrive while an earlier request
    // is handled, 10 and 20 are dropped and 30 waits.
    if (slot->latest)
        noticeThrottled(sender, *slot); // the one waiting is dropped for this one
    slot->latest = message;
    pumpControls(sender);
}

// Called when a request arrives, when one has been handled and when the refill timer fires. It
// takes nothing while the inbox is busy or empty, so these calls can overlap without taking a
// request twice.
void WatchTogetherController::pumpControls(const QString &sender)
{
    const auto found = m_controlInboxes.find(sender);
    if (found == m_controlInboxes.end() || m_disposed)
        return;
    ControlInbox &inbox = *found->second;
    if (inbox.busy || !inbox.latest)
        return;
    // Tokens grow by one per 1000 / 4 = 250 ms and stop at the burst of 4. From 0 tokens, 125 ms
    // bring 0.5, which is too little for a request; the fraction is kept, so frequent calls lose
    // no time.
    const qint64 intervalMs = 1000 / controlRequestsPerSecond;
    const qint64 now = m_clock.steadyMs();
    inbox.tokens =
            std::min<double>(controlRequestBurst, inbox.tokens + double(now - inbox.refilledAtMs) / double(intervalMs));
    inbox.refilledAtMs = now;
    if (inbox.tokens < 1.0) {
        noticeThrottled(sender, inbox);
        // Waits for the missing part of a token: with 0.5 held, ceil(0.5 * 250) = 125 ms. Rounding
        // up keeps the timer from firing just short of a whole one. A running timer is left alone,
        // since it takes whatever request is latest by then.
        if (!inbox.timer.isActive())
            inbox.timer.start(qint64(std::ceil((1.0 - inbox.tokens) * double(intervalMs))),
                              [this, sender] { pumpControls(sender); });
        return;
    }
    inbox.tokens -= 1.0;
    inbox.busy = true;
    SyncMessage message = *std::exchange(inbox.latest, std::nullopt);
    // The next request of this participant is taken once this one is handled,
    // so requests never wait for the player faster than it answers them.
    auto job = [life = m_life.token(), this, message, sender] {
        return handleQueuedControl(life, this, sender, message);
    };
    runDetached(m_messages.run(job), QStringLiteral("WatchTogether: Message chain failed"), LogLevel::error);
}

// Static, with the controller passed as `self`, so the token can be checked after the wait before
// a member is read. handleQueued catches a failure itself, so busy is cleared after a failed
// request too. The inbox is looked up again because a disconnection or dispose() may have erased
// it meanwhile.
QCoro::Task<void> WatchTogetherController::handleQueuedControl(LifeGuard::Token life, WatchTogetherController *self,
                                                               QString sender, SyncMessage message)
{
    co_await handleQueued(life, self, std::move(message));
    if (!life.alive())
        co_return;
    if (const auto inbox = self->m_controlInboxes.find(sender); inbox != self->m_controlInboxes.end()) {
        inbox->second->busy = false;
        self->pumpControls(sender);
    }
}

void WatchTogetherController::noticeThrottled(const QString &sender, ControlInbox &inbox)
{
    // A flood can lead here many times a second; the log line and the callback share one interval
    // per inbox. noticedAtMs starts one interval below zero, so the first notice passes even at
    // clock time 0.
    const qint64 now = m_clock.steadyMs();
    if (now - inbox.noticedAtMs < throttleNoticeIntervalMs)
        return;
    inbox.noticedAtMs = now;
    controllerLog().info(QStringLiteral("WatchTogether: Throttling the control requests of %1").arg(sender));
    if (callbacks.onPeerThrottled)
        callbacks.onPeerThrottled(sender);
}

QCoro::Task<void> WatchTogetherController::handleQueued(LifeGuard::Token life, WatchTogetherController *self,
                                                        SyncMessage message)
{
    if (!life.alive() || self->m_disposed)
        co_return;
    // A message that fails is logged with its type and the error stops here instead of reaching
    // the queue. The catch block uses the message and the log but not `self`, since the controller
    // may be gone by then.
    try {
        co_await life.guard(self->handleMessage(message));
    } catch (...) {
        controllerLog().error(QStringLiteral("WatchTogether: Failed to handle %1 message").arg(enumName(message.type)),
                              errorText(std::current_exception()));
    }
}

QCoro::Task<void> WatchTogetherController::handleMessage(SyncMessage message)
{
    // Without a sender no role check can be made, and a message under this peer's own id is its
    // own echo; both are dropped.
    if (m_disposed || !message.peerId || message.peerId->isEmpty())
        co_return;
    const QString sender = *message.peerId;
    const std::optional<QString> own = ownPeerId();
    if (own && sender == *own)
        co_return;

    switch (message.type) {
    case SyncMessageType::state:
        if (!isHost() && isFromHost(sender) && message.state)
            m_reconciler->onState(*message.state);
        break;
    case SyncMessageType::status:
        if (isHost() && message.status)
            m_coordinator->onPeerStatus(sender, *message.status);
        break;
    case SyncMessageType::control:
        // Mode and version are checked when the request's turn comes, not on arrival, so a change
        // made while it waited is honoured. The wait for the coordinator holds up the queue until
        // the request is done.
        if (isHost() && m_session.controlMode != ControlMode::hostOnly && !isIncompatible(sender) && message.control)
            co_await m_life.guard(m_coordinator->onControlRequest(sender, *message.control));
        break;
    case SyncMessageType::requestState:
        if (isHost())
            m_coordinator->onStateRequested(sender);
        break;
    case SyncMessageType::join:
        handleJoin(sender, message);
        break;
    case SyncMessageType::leave:
        // Makes the peer's next join count as its first; until then its control requests are
        // refused. The warned mark stays, so joining again over the same connection brings no
        // second warning.
        m_peerVersions.remove(sender);
        if (isHost())
            m_coordinator->onPeerLeft(sender);
        break;
    case SyncMessageType::ping:
        if (message.ping) {
            SyncMessage pong;
            pong.type = SyncMessageType::pong;
            pong.timestamp = watchTogetherSystemNowMs(m_clock);
            pong.peerId = own;
            pong.ping = message.ping;
            m_peerService.sendTo(sender, pong);
        }
        break;
    case SyncMessageType::pong:
        if (!isHost() && isFromHost(sender) && message.ping)
            m_clockSync->onPong(*message.ping, message.timestamp);
        break;
    case SyncMessageType::hostExitedPlayer:
        if (!isHost() && isFromHost(sender) && callbacks.onHostExited)
            callbacks.onHostExited();
        break;
    }
}

void WatchTogetherController::handleJoin(const QString &sender, const SyncMessage &message)
{
    const int version = message.version.value_or(1);
    // Read before the insert, which would make it false for everyone. It is true again after a
    // leave or a disconnection, and then a host's join restarts the reconciler's sequence below,
    // while a repeated join without a break keeps it.
    const bool first = !m_peerVersions.contains(sender);
    m_peerVersions.insert(sender, version);
    const bool compatible = version == compatibleVersion;
    if (!compatible && !m_warnedPeers.contains(sender)) {
        m_warnedPeers.insert(sender);
        controllerLog().warning(QStringLiteral("WatchTogether: Peer %1 speaks protocol v%2 (ours: %3)")
                                        .arg(sender)
                                        .arg(version)
                                        .arg(compatibleVersion));
        if (callbacks.onPeerNeedsUpdate)
            callbacks.onPeerNeedsUpdate(sender);
    }
    if (isHost()) {
        m_coordinator->onPeerJoined(sender, compatible);
        return;
    }
    if (!isFromHost(sender))
        return;
    if (message.controlMode && callbacks.onControlModeChanged)
        callbacks.onControlModeChanged(*message.controlMode);
    if (first)
        m_reconciler->resetSequence();
}

void WatchTogetherController::handlePeerDisconnected(const QString &peerId)
{
    if (m_disposed)
        return;
    // Drops the version, the warned mark and the inbox with its budget together, so a peer that
    // returns under the same id starts as a new one.
    m_peerVersions.remove(peerId);
    m_warnedPeers.remove(peerId);
    m_controlInboxes.erase(peerId);
    if (isHost())
        m_coordinator->onPeerLeft(peerId);
}

// ---- Sending ---------------------------------------------------------------

void WatchTogetherController::sendState(const PlaybackState &state, const std::optional<QString> &toPeerId)
{
    const SyncMessage message = SyncMessage::stateMessage(state, ownPeerId().value_or(QString()), m_clock);
    if (toPeerId)
        m_peerService.sendTo(*toPeerId, message);
    else
        m_peerService.broadcast(message);
}

void WatchTogetherController::sendToHost(const SyncMessage &message)
{
    // While the session names no host the message goes to the whole room, where the host picks it
    // up by its role.
    if (m_session.hostPeerId)
        m_peerService.sendTo(*m_session.hostPeerId, message);
    else
        m_peerService.broadcast(message);
}

void WatchTogetherController::sendClockPing(qint64 pingId)
{
    sendToHost(SyncMessage::pingMessage(pingId, ownPeerId().value_or(QString()), m_clock));
}

void WatchTogetherController::announceJoin(const QString &displayName)
{
    const std::optional<QString> own = ownPeerId();
    if (!own)
        return;
    const std::optional<ControlMode> mode = isHost() ? std::optional<ControlMode>(m_session.controlMode) : std::nullopt;
    m_peerService.broadcast(SyncMessage::join(mode, displayName, isHost(), *own, m_clock));
}

void WatchTogetherController::announceLeave()
{
    const std::optional<QString> own = ownPeerId();
    if (!own)
        return;
    m_peerService.broadcast(SyncMessage::leave(*own, m_clock));
}

void WatchTogetherController::requestState()
{
    if (isHost() || m_disposed)
        return;
    sendToHost(SyncMessage::requestState(ownPeerId().value_or(QString()), m_clock));
}

// ---- Player attachment -----------------------------------------------------

void WatchTogetherController::attachPlayer(Player &player, bool firstFrameReady, const QString &title,
                                           const QString &ratingKey, SeekDelegate seekDelegate, const QString &serverId,
                                           std::optional<SharedFuture<void>> startupHold)
{
    if (m_disposed)
        return;
    // A second attach first lets go of the old player, without the exiting mark. The new wrapper
    // is stored before the engine is told, because the engine gets a reference to what the member
    // owns.
    detachPlayer();
    m_attachedPlayer =
            std::make_shared<AttachedPlayer>([this] { onPlayerLost(); }, player, std::move(seekDelegate), m_clock);
    if (isHost())
        m_coordinator->attach(*m_attachedPlayer, firstFrameReady, title, ratingKey, serverId, std::move(startupHold));
    else
        m_reconciler->attach(*m_attachedPlayer, firstFrameReady, ratingKey, serverId, std::move(startupHold));
    controllerLog().debug(
            QStringLiteral("WatchTogether: Player attached (host: %1)").arg(controllerBoolText(isHost())));
}

void WatchTogetherController::onPlayerLost()
{
    controllerLog().warning(QStringLiteral("WatchTogether: Player attachment lost, detaching from sync"));
    detachPlayer();
}

void WatchTogetherController::detachPlayer(bool exiting)
{
    if (!m_attachedPlayer)
        return;
    // The member is emptied before the engine hears of it, so a call back into this method returns
    // at once. The local pointer holds the wrapper while the engine detaches, and disposal follows
    // because the engine was given a plain reference.
    std::shared_ptr<AttachedPlayer> player = std::move(m_attachedPlayer);
    m_attachedPlayer.reset();
    if (isHost())
        m_coordinator->detachPlayer(exiting);
    else
        m_reconciler->detachPlayer();
    runDetached(disposeDetachedPlayer(std::move(player)),
                QStringLiteral("WatchTogether: Failed to detach player subscriptions"), LogLevel::error);
    controllerLog().debug(
            QStringLiteral("WatchTogether: Player detached (exiting: %1)").arg(controllerBoolText(exiting)));
}

// ---- Forwarding ------------------------------------------------------------

void WatchTogetherController::onLocalSeek(qint64 positionMs)
{
    if (m_disposed)
        return;
    if (isHost())
        m_coordinator->onLocalSeekIntent(positionMs);
    else
        m_reconciler->onLocalSeekIntent(positionMs);
}

void WatchTogetherController::setCurrentMedia(const QString &title, const QString &ratingKey, const QString &serverId)
{
    if (m_disposed || !isHost())
        return;
    m_coordinator->setLocalMedia(title, ratingKey, serverId);
}

void WatchTogetherController::updateSession(const WatchSession &session)
{
    // The role must stay the one the constructor saw: isHost() reads it from here, and the engine
    // of the other role was not built.
    m_session = session;
    if (isHost() && !m_disposed)
        m_coordinator->updateControlMode(m_session.controlMode);
}

void WatchTogetherController::setBackgrounded(bool backgrounded)
{
    if (m_disposed)
        return;
    if (isHost())
        m_coordinator->setBackgrounded(backgrounded);
    else
        m_reconciler->setBackgrounded(backgrounded);
}

void WatchTogetherController::onReconnected()
{
    if (m_disposed)
        return;
    if (isHost()) {
        m_coordinator->onReconnected();
    } else {
        // States broadcast while the connection was down did not reach this peer, so it asks for
        // the current one, after its engine knows of the reconnection.
        m_reconciler->onReconnected();
        requestState();
    }
}

void WatchTogetherController::dispose()
{
    if (m_disposed)
        return;
    // Set first, so calls that come back in during the teardown stop at their own checks. Clearing
    // the inboxes drops their refill timers. The player is detached while the coordinator still
    // works, and the engines are disposed after the subscriptions and clock pings have ended.
    m_disposed = true;
    m_controlInboxes.clear();
    detachPlayer(true);
    m_messageSubscription.cancel();
    m_disconnectSubscription.cancel();
    if (m_clockSync)
        m_clockSync->stop();
    if (m_coordinator)
        m_coordinator->dispose();
    if (m_reconciler)
        m_reconciler->dispose();
}

} // namespace zorvan
