#pragma once

#include "app/utils/async/life_guard.h"
#include "app/utils/async/shared_future.h"
#include "app/utils/base_notifier.h"
#include "app/utils/clock.h"
#include "app/watch_together/models/playback_state.h"

#include <QCoroTask>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace zorvan {

class AttachedPlayer;

// What the host coordinator reports to its controller. Each may be left empty.
struct HostCoordinatorCallbacks
{
    std::function<void(PlaybackPhase)> onPhaseChanged;
    // The `waitingOn` of a state sent to everyone differs from the previous one.
    std::function<void(const QStringList &)> onWaitingOnChanged;
    // The safety timer gave up waiting for these peers (sorted).
    std::function<void(const QStringList &)> onResumedWithout;
    // A guest's control request was taken up.
    std::function<void(const QString &peerId, PlaybackActionHint)> onPeerAction;
};

// The room's playback authority on the host: publishes the host's playback as
// states (on every change, and as a heartbeat every 2 s while playing, 5 s
// otherwise), holds the group while a participant has not loaded the item or
// stalls (at most 15 s per wait), starts everyone at a common moment a lead
// time ahead, and applies the guests' control requests and the host user's own
// actions. Works on an AttachedPlayer while the host's player screen takes
// part; without one it still answers state requests for the current item.
// Owned by the host's WatchTogetherController. UI thread only.
class HostPlaybackCoordinator
{
public:
    using SendState = std::function<void(const PlaybackState &, std::optional<QString> toPeerId)>;

    static constexpr qint64 playingHeartbeatMs = 2000;
    static constexpr qint64 idleHeartbeatMs = 5000;
    static constexpr qint64 safetyTimeoutMs = 15000;
    static constexpr qint64 stallDebounceMs = 500;
    static constexpr qint64 stallRecoveryCheckMs = 400;
    static constexpr qint64 resumeBufferMs = 2000;
    static constexpr qint64 resumeBufferRecheckMs = 500;
    static constexpr qint64 localSeekSettleMs = 200;
    static constexpr qint64 heartbeatSeekDriftMs = 1500;
    static constexpr qint64 startPositionToleranceMs = 250;
    static constexpr qint64 defaultRttMs = 500;
    static constexpr qint64 minLeadMs = 750;
    static constexpr qint64 maxLeadMs = 2000;

    HostPlaybackCoordinator(ControlMode controlMode, QString ownPeerId, SendState send,
                            HostCoordinatorCallbacks callbacks, Clock &clock = appClock());
    ~HostPlaybackCoordinator();
    HostPlaybackCoordinator(const HostPlaybackCoordinator &) = delete;
    HostPlaybackCoordinator &operator=(const HostPlaybackCoordinator &) = delete;

    // The host's player screen attached its player for this item. The player
    // stays owned by the caller and must outlive the attachment (until
    // detachPlayer or dispose).
    void attach(AttachedPlayer &player, bool firstFrameReady, const QString &title, const QString &ratingKey,
                const QString &serverId, std::optional<SharedFuture<void>> startupHold = std::nullopt);
    // `exiting`: the player screen closes for good, so the item is forgotten too.
    void detachPlayer(bool exiting = false);
    // The host's current item.
    void setLocalMedia(const QString &title, const QString &ratingKey, const QString &serverId);
    void updateControlMode(ControlMode mode);
    void setBackgrounded(bool backgrounded);

    void onPeerJoined(const QString &peerId, bool compatible);
    void onPeerLeft(const QString &peerId);
    void onPeerStatus(const QString &peerId, const PeerStatus &status);
    void onStateRequested(const QString &peerId);
    // A compatible guest's request; the caller filters by control mode. Seeks
    // and rate changes complete once the player has answered.
    QCoro::Task<void> onControlRequest(QString peerId, ControlRequest request);
    // The host user sought; only the last of a quick series is published.
    void onLocalSeekIntent(qint64 positionMs);
    void onReconnected();
    void dispose();

    PlaybackPhase phase() const { return m_phase; }
    ControlMode controlMode() const { return m_controlMode; }
    std::optional<QString> mediaKey() const;
    bool hasAttachedPlayer() const { return m_player != nullptr; }
    const std::optional<PlaybackState> &lastState() const { return m_lastState; }

private:
    struct BroadcastOptions
    {
        std::optional<QString> actor;
        std::optional<qint64> anchorPositionOverrideMs;
        std::optional<PlaybackActionHint> hint;
        std::optional<QString> toPeerId;
    };

    void broadcast(const BroadcastOptions &options = {});
    void broadcastIfWaitingOnChanged(const QStringList &gating);
    void restartHeartbeat();
    void onHeartbeat();
    QStringList gatingPeers() const;
    QStringList gatingGuests() const;
    void scheduleAllReadyCheck(qint64 delayMs);
    void checkAllReady();
    void resolveAllReady();
    void armSafetyIfGated();
    void onSafetyTimeout();
    void onLoadedSignal();
    void maybeLocalLoaded();
    void onSelfBuffering(bool buffering);
    void onSelfStallConfirmed();
    void onPeerStallConfirmed(const QString &peerId);
    void enterWaiting();
    void requestPlay(const QString &actor);
    void requestPause(const QString &actor);
    void onLocalPlayingIntent(bool playing);
    void onLocalRateIntent(double rate);
    QCoro::Task<void> applyRemoteRate(QString peerId, double rate);
    QCoro::Task<void> applyRemoteSeek(qint64 positionMs, QString peerId);
    void onLocalSeekTimer();
    void afterHostSeek(qint64 positionMs, const QString &actor);
    void scheduleStart(const QString &actor);
    void cancelScheduledStart();
    QCoro::Task<void> fireStart();
    void pauseIfPlaying();
    static QCoro::Task<void> trackPause(LifeGuard::Token attachment, HostPlaybackCoordinator *self,
                                        AttachedPlayer *player);
    void setPhase(PlaybackPhase phase);
    void raisePeerAction(const QString &peerId, PlaybackActionHint hint);
    bool isOwn(const QString &peerId) const { return peerId == m_ownPeerId; }
    bool hasMedia() const { return mediaKey().has_value(); }
    qint64 nowMs() const;

    Clock &m_clock;
    ControlMode m_controlMode;
    QString m_ownPeerId;
    SendState m_send;
    HostCoordinatorCallbacks m_callbacks;

    std::optional<QString> m_ratingKey;
    std::optional<QString> m_serverId;
    std::optional<QString> m_title;

    AttachedPlayer *m_player = nullptr;
    NotifierSubscription m_loadedSubscription;
    NotifierSubscription m_bufferingSubscription;
    NotifierSubscription m_playingSubscription;
    NotifierSubscription m_rateSubscription;

    bool m_loaded = false;
    bool m_holdReleased = true;
    bool m_selfStalled = false;
    bool m_resumeNeedsBuffer = false;
    PlaybackPhase m_phase = PlaybackPhase::loading;
    bool m_wantPlay = false;
    std::optional<QString> m_playActor;
    double m_hostRate = 1.0;
    bool m_groupStarted = false;
    qint64 m_sequence = 0;
    std::optional<PlaybackState> m_lastState;
    bool m_backgrounded = false;
    bool m_disposed = false;
    // Pauses sent to the player that it has not answered yet.
    int m_pausesInFlight = 0;

    QSet<QString> m_participants;
    QSet<QString> m_incompatiblePeers;
    QSet<QString> m_excludedPeers;
    QSet<QString> m_stalledPeers;
    QHash<QString, PeerStatus> m_peerStatuses;
    std::map<QString, std::unique_ptr<ClockTimer>> m_peerStallTimers;

    std::optional<qint64> m_scheduledStartTimeMs;
    std::optional<qint64> m_scheduledStartPositionMs;
    std::optional<qint64> m_pendingLocalSeekMs;

    ClockTimer m_heartbeatTimer;
    ClockTimer m_readinessTimer;
    ClockTimer m_safetyTimer;
    ClockTimer m_selfStallTimer;
    ClockTimer m_startTimer;
    ClockTimer m_localSeekTimer;

    // One request per attachment: work begun for an earlier player stops.
    LifeGuard m_attachments;
    LifeGuard m_life;
};

} // namespace zorvan
