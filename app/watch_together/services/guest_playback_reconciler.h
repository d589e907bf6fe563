#pragma once

#include "app/utils/async/life_guard.h"
#include "app/utils/async/shared_future.h"
#include "app/utils/base_notifier.h"
#include "app/utils/clock.h"
#include "app/watch_together/models/playback_state.h"
#include "app/watch_together/models/sync_message.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <optional>

namespace zorvan {

class AttachedPlayer;
class ClockSync;

// What the guest reconciler reports to its controller. Each may be left empty.
struct GuestReconcilerCallbacks
{
    // The host plays another item than the attached one (or none is attached).
    std::function<void(const QString &ratingKey, const QString &serverId, const std::optional<QString> &title)>
            onMediaStateReceived;
    std::function<void(ControlMode)> onControlModeChanged;
    std::function<void(PlaybackPhase)> onPhaseChanged;
    std::function<void(const QStringList &)> onWaitingOnChanged;
    // A hard correction started (true) or settled (false).
    std::function<void(bool)> onSyncingChanged;
    // The host's state names another peer's action.
    std::function<void(const QString &peerId, PlaybackActionHint)> onPeerAction;
};

// Makes a guest's player follow the host's latest playback state: takes the
// host's states in sequence order, corrects small drifts with a rate nudge of
// 4 % and large ones with a hard seek, holds the player paused and aligned
// while the host is stopped, honours a scheduled group start on the host's
// clock, reports readiness and buffering to the host, and turns the guest
// user's own play, pause, seek and rate changes into control requests when the
// room lets anyone control (undoing them otherwise). Owned by the guest's
// WatchTogetherController, which also owns the ClockSync it reads. UI thread only.
class GuestPlaybackReconciler
{
public:
    using Send = std::function<void(const SyncMessage &)>;

    static constexpr qint64 tickMs = 500;
    static constexpr qint64 stoppedAlignToleranceMs = 500;
    static constexpr qint64 hardSeekCooldownMs = 2000;
    static constexpr qint64 endMarginMs = 200;
    static constexpr qint64 completedToleranceMs = 1000;
    static constexpr qint64 nudgingDeadBandMs = 150;
    static constexpr qint64 deadBandMs = 350;
    static constexpr qint64 hardSeekDriftMs = 2000;
    static constexpr qint64 hardSeekLeadMs = 250;
    static constexpr double nudgeFactor = 0.04;
    static constexpr qint64 nudgeCheckMs = 500;
    static constexpr double nudgeEffectTolerance = 0.005;
    static constexpr qint64 settleMs = 1500;
    static constexpr qint64 settleAfterRestartMs = 250;
    static constexpr qint64 optimisticWindowMs = 2000;
    static constexpr qint64 bufferingReportMs = 5000;
    static constexpr int driftSampleCount = 3;

    GuestPlaybackReconciler(ClockSync &clock, QString ownPeerId, GuestReconcilerCallbacks callbacks, Send send,
                            Clock &localClock = appClock());
    ~GuestPlaybackReconciler();
    GuestPlaybackReconciler(const GuestPlaybackReconciler &) = delete;
    GuestPlaybackReconciler &operator=(const GuestPlaybackReconciler &) = delete;

    // The guest's player screen attached its player for this item. The player
    // stays owned by the caller and must outlive the attachment (until
    // detachPlayer or dispose). `startupHold`: completes when the player
    // screen releases its start-up hold.
    void attach(AttachedPlayer &player, bool firstFrameReady, const QString &ratingKey, const QString &serverId,
                std::optional<SharedFuture<void>> startupHold = std::nullopt);
    // Sends a last not-ready status for the item and forgets the player.
    void detachPlayer();
    // A state from the session's host.
    void onState(const PlaybackState &state);
    // The host joined anew: the next state is accepted whatever its `seq`.
    void resetSequence();
    void setBackgrounded(bool backgrounded);
    // The guest user sought to this position.
    void onLocalSeekIntent(qint64 positionMs);
    // The relay connection came back.
    void onReconnected();
    void dispose();

    const std::optional<PlaybackState> &lastState() const { return m_lastState; }
    bool hasAttachedPlayer() const { return m_player != nullptr; }
    bool isReady() const { return m_ready; }
    bool isCorrecting() const { return m_correcting; }

private:
    void maybeBecomeReady();
    void sendStatus(bool force = false);
    void onTick();
    void onBufferingWatchdog();
    void reconcile();
    bool optimisticWindowActive() const;
    void ensurePaused();
    void alignWhileStopped(const PlaybackState &state);
    bool cooldownElapsed() const;
    void reconcilePlaying(const PlaybackState &state);
    void onGroupStart(qint64 seq);
    void cancelGroupStart();
    std::optional<qint64> smoothedDrift(qint64 raw);
    void maybeNudge(const PlaybackState &state, qint64 driftMs);
    void onNudgeCheck();
    void exitNudgeIfNeeded(const PlaybackState &state);
    void hardSeek(qint64 targetMs, bool thenPlay = false);
    QCoro::Task<void> runHardSeek(qint64 targetMs, bool thenPlay);
    void beginSettle();
    void endSettle();
    void setCorrecting(bool correcting);
    void onLocalPlayingIntent(bool playing);
    void onLocalRateIntent(double rate);
    void sendControl(const ControlRequest &request);
    // Runs a player command without waiting for it.
    void command(QCoro::Task<bool> task, const QString &label);
    qint64 steadyNowMs() const { return m_localClock.steadyMs(); }

    ClockSync &m_clockSync;
    QString m_ownPeerId;
    GuestReconcilerCallbacks m_callbacks;
    Send m_send;
    Clock &m_localClock;

    std::optional<PlaybackState> m_lastState;
    qint64 m_lastSequence = -1;
    std::optional<PlaybackPhase> m_lastPhase;
    std::optional<ControlMode> m_lastControlMode;
    QStringList m_lastWaitingOn;

    AttachedPlayer *m_player = nullptr;
    NotifierSubscription m_loadedSubscription;
    NotifierSubscription m_bufferingSubscription;
    NotifierSubscription m_playingSubscription;
    NotifierSubscription m_rateSubscription;
    std::optional<QString> m_localMediaKey;
    bool m_loaded = false;
    bool m_holdReleased = true;
    bool m_ready = false;
    bool m_backgrounded = false;
    bool m_disposed = false;

    bool m_settling = false;
    bool m_correcting = false;
    bool m_nudging = false;
    std::optional<double> m_nudgeRate;
    bool m_nudgeDisabled = false;
    bool m_nudgeVerified = false;
    // Steady ms; far enough back that the cooldown has elapsed at the start.
    qint64 m_lastHardSeekMs;
    std::deque<qint64> m_driftSamples;
    std::optional<qint64> m_groupStartSequence;
    std::optional<qint64> m_optimisticMarker;
    qint64 m_optimisticDeadlineMs = 0;
    std::optional<PeerStatus> m_lastSentStatus;

    ClockTimer m_tickTimer;
    ClockTimer m_settleTimer;
    ClockTimer m_nudgeCheckTimer;
    ClockTimer m_groupStartTimer;
    ClockTimer m_bufferingWatchdog;

    // One request per attachment: work begun for an earlier player stops.
    LifeGuard m_attachments;
    LifeGuard m_life;
};

} // namespace zorvan
