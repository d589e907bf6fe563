#pragma once

#include "app/utils/async/life_guard.h"
#include "app/utils/async/serial_future_queue.h"
#include "app/utils/async/shared_future.h"
#include "app/utils/base_notifier.h"
#include "app/utils/clock.h"
#include "app/utils/logging/repeated_fault.h"
#include "app/watch_together/models/playback_state.h"
#include "app/watch_together/models/sync_message.h"
#include "app/watch_together/models/watch_session.h"

#include <QCoroTask>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace zorvan {

class AttachedPlayer;
class ClockSync;
class GuestPlaybackReconciler;
class HostPlaybackCoordinator;
class Player;
class WatchTogetherPeerService;
struct SyncMessage;

// The one path of a room's sync traffic between the relay and the playback
// engine. Handles the room's incoming messages strictly one after another and
// routes each, by type and by this peer's role, to the engine of the role: a
// HostPlaybackCoordinator on the host, a GuestPlaybackReconciler with its
// ClockSync on a guest. Keeps every peer's protocol version from its join and
// keeps control requests of incompatible peers away from the host. Owns the
// AttachedPlayer while the player screen takes part. The sender of a received
// message is its `peerId`, which the peer service has set from the relay.
// Lives for one room; made and disposed by the session provider. UI thread only.
class WatchTogetherController
{
public:
    using SeekDelegate = std::function<QCoro::Task<void>(std::chrono::milliseconds)>;

    static constexpr int compatibleVersion = 3;

    // What the controller reports to the session provider; each may be left empty.
    struct Callbacks
    {
        std::function<void(PlaybackPhase)> onPhaseChanged;
        std::function<void(const QStringList &)> onWaitingOnChanged;
        std::function<void(bool)> onSyncingChanged;
        std::function<void(ControlMode)> onControlModeChanged;
        std::function<void(const QString &ratingKey, const QString &serverId, const std::optional<QString> &title)>
                onMediaStateReceived;
        std::function<void()> onHostExited;
        std::function<void(const QString &peerId, PlaybackActionHint)> onPeerAction;
        std::function<void(const QString &peerId)> onPeerNeedsUpdate;
        std::function<void(const QStringList &)> onResumedWithout;
        // Host only: a participant's control requests come faster than they
        // are taken (at most once a second per participant).
        std::function<void(const QString &peerId)> onPeerThrottled;
    };

    // A participant's control requests (play, pause, seek, rate) are taken at
    // most this many a second, in bursts of at most `controlRequestBurst`:
    // more than a person pressing keys or dragging a seek bar sends, while a
    // flood cannot keep the host's player and its broadcasts busy.
    static constexpr int controlRequestsPerSecond = 4;
    static constexpr int controlRequestBurst = 4;
    static constexpr qint64 throttleNoticeIntervalMs = 1000;
    // The most messages waiting to be handled: the peer service keeps each
    // participant to its budget, and this bounds what the room's messages
    // together keep alive while the player is slow to answer; past it a
    // message is dropped (and counted in the log).
    static constexpr int maxWaitingMessages = 256;

    // Builds the engine of the session's role and subscribes the peer
    // service's message and disconnection streams; a guest starts its clock
    // pings at once. The peer service must outlive the controller.
    WatchTogetherController(WatchTogetherPeerService &peerService, WatchSession session, Clock &clock = appClock());
    ~WatchTogetherController();
    WatchTogetherController(const WatchTogetherController &) = delete;
    WatchTogetherController &operator=(const WatchTogetherController &) = delete;

    Callbacks callbacks;

    // The player screen's player takes part for this item. `player` stays owned
    // by the screen and must outlive the attachment; `startupHold` completes
    // when the screen releases its start-up hold.
    void attachPlayer(Player &player, bool firstFrameReady, const QString &title, const QString &ratingKey,
                      SeekDelegate seekDelegate, const QString &serverId,
                      std::optional<SharedFuture<void>> startupHold = std::nullopt);
    // `exiting`: the player screen closes for good.
    void detachPlayer(bool exiting = false);
    bool hasAttachedPlayer() const { return m_attachedPlayer != nullptr; }
    // A seek of the local user.
    void onLocalSeek(qint64 positionMs);
    // Host only: the host's current item.
    void setCurrentMedia(const QString &title, const QString &ratingKey, const QString &serverId);
    void updateSession(const WatchSession &session);
    void setBackgrounded(bool backgrounded);
    void announceJoin(const QString &displayName);
    void announceLeave();
    // Guest only: asks the host for its current state.
    void requestState();
    void onReconnected();
    void dispose();

    const WatchSession &session() const { return m_session; }
    bool isDisposed() const { return m_disposed; }
    // Completes once every message received so far has been handled.
    SharedFuture<void> idle() const { return m_messages.idle(); }

private:
    bool isHost() const { return m_session.role == SessionRole::host; }
    std::optional<QString> ownPeerId() const;
    bool isFromHost(const QString &peerId) const;
    bool isIncompatible(const QString &peerId) const;

    // A participant's control requests: one at a time is handled, the one
    // behind it is the latest that came (the ones before it are dropped), and
    // they are taken at the budget's pace.
    struct ControlInbox
    {
        explicit ControlInbox(Clock &clock) : timer(clock) {}
        std::optional<SyncMessage> latest; // waiting to be taken
        bool busy = false; // one is being handled
        double tokens = controlRequestBurst;
        qint64 refilledAtMs = 0;
        qint64 noticedAtMs = -throttleNoticeIntervalMs;
        ClockTimer timer; // takes `latest` once the budget allows
    };

    void enqueueMessage(const SyncMessage &message);
    void queueHandling(const SyncMessage &message);
    void takeControlRequest(const QString &sender, const SyncMessage &message);
    // Takes the inbox's latest request when the budget and the player allow.
    void pumpControls(const QString &sender);
    void noticeThrottled(const QString &sender, ControlInbox &inbox);
    static QCoro::Task<void> handleQueuedControl(LifeGuard::Token life, WatchTogetherController *self, QString sender,
                                                 SyncMessage message);
    static QCoro::Task<void> handleQueued(LifeGuard::Token life, WatchTogetherController *self, SyncMessage message);
    QCoro::Task<void> handleMessage(SyncMessage message);
    void handleJoin(const QString &sender, const SyncMessage &message);
    void handlePeerDisconnected(const QString &peerId);

    void sendState(const PlaybackState &state, const std::optional<QString> &toPeerId);
    void sendToHost(const SyncMessage &message);
    void sendClockPing(qint64 pingId);
    void onPlayerLost();

    WatchTogetherPeerService &m_peerService;
    WatchSession m_session;
    Clock &m_clock;

    std::unique_ptr<HostPlaybackCoordinator> m_coordinator;
    std::unique_ptr<ClockSync> m_clockSync;
    std::unique_ptr<GuestPlaybackReconciler> m_reconciler;
    std::shared_ptr<AttachedPlayer> m_attachedPlayer;

    NotifierSubscription m_messageSubscription;
    NotifierSubscription m_disconnectSubscription;
    SerialFutureQueue m_messages;
    int m_waitingMessages = 0;
    RepeatedFault m_droppedMessages;
    bool m_disposed = false;

    std::map<QString, std::unique_ptr<ControlInbox>> m_controlInboxes;
    QHash<QString, int> m_peerVersions;
    QSet<QString> m_warnedPeers;

    LifeGuard m_life;
};

} // namespace zorvan
