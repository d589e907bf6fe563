#pragma once

#include "app/media/events/watch_state_notifier.h"
#include "app/media/items/media_item.h"
#include "app/media/items/media_stream.h"
#include "app/services/playback/playback_initialization_types.h"
#include "app/services/playback/playback_report_session.h"
#include "app/utils/async/shared_future.h"
#include "app/utils/base_notifier.h"
#include "app/utils/clock.h"

#include <QCoroTask>
#include <QHash>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace zorvan {

class MediaServerClient;
class OfflineProgressQueue;
class Player;
class SettingsService;
class WatchPatchPromotionNotifier;

// What a progress tracker is built over. `player`, `offlineWatchSync` and
// the two notifiers must outlive the tracker.
struct PlaybackProgressTrackerOptions
{
    std::shared_ptr<MediaServerClient> client; // none: nothing goes online
    MediaItem item;
    Player *player = nullptr;
    OfflineProgressQueue *offlineWatchSync = nullptr;
    WatchStateNotifier *watchStateNotifier = nullptr;
    WatchPatchPromotionNotifier *promotionNotifier = nullptr;
    // Read for "remember_track_selections"; none counts as on.
    SettingsService *settings = nullptr;

    // Offline playback: nothing is sent to the server, progress is queued.
    bool isOffline = false;
    // Also queue progress offline when an online report fails.
    bool queueOnOnlineFailure = false;
    std::optional<QString> playMethod;
    std::optional<QString> playSessionId;
    // The source's stream details, to report the streams in use.
    std::optional<MediaSourceInfo> mediaInfo;
    // May a report be made now (none: yes).
    std::function<bool()> canReportPlayback;
    // Has a frame of this playback been rendered (none: as canReportPlayback).
    std::function<bool()> hasRenderedPlayback;
    // Whether subtitles being off is the user's choice (none: yes).
    std::function<bool()> subtitleOffIsDeliberate;
    // Run on every paused tick (keeps a Plex transcode alive).
    std::function<QCoro::Task<void>()> onPausedKeepalive;
    // Run once, after the item's watched mark is settled with its server.
    std::function<QCoro::Task<void>()> onScrobbled;
};

// Reports one playback of a library item to its server: at the start, every
// 10 s (backing off after failures), on the owner's play and pause edges,
// when the track selection changes, and once when stopped. Offline, or when
// an online report fails and the owner asked for it, progress is queued for
// the offline sync. Publishes progress through the watch-state notifier,
// notices the server's watched threshold, makes sure the item ends up marked
// watched on its server once, and then runs the owner's hook. Made with
// create() and kept by shared pointer: running reports keep it alive.
class PlaybackProgressTracker : public std::enable_shared_from_this<PlaybackProgressTracker>
{
public:
    using Duration = std::chrono::milliseconds;
    static constexpr Duration interval{10'000};

    static std::shared_ptr<PlaybackProgressTracker> create(PlaybackProgressTrackerOptions options);
    ~PlaybackProgressTracker();

    void startTracking(std::optional<Duration> initialPosition = std::nullopt,
                       std::optional<Duration> initialDuration = std::nullopt);
    void stopTracking();
    // state: "playing", "paused" or "stopped". Never fails.
    QCoro::Task<void> sendProgress(QString state, std::optional<Duration> positionOverride = std::nullopt,
                                   std::optional<Duration> durationOverride = std::nullopt);
    // The one stopped report; the same future for every call until
    // resumeAfterStoppedReport().
    SharedFuture<void> sendStoppedProgressOnce(std::optional<Duration> positionOverride = std::nullopt);
    // Reports a new playback session from the next "playing" report on.
    void resumeAfterStoppedReport();

    // The report session (none offline or without client); the owner may replace it.
    const std::shared_ptr<PlaybackReportSession> &reportSession() const { return m_reportSession; }
    void setReportSession(std::shared_ptr<PlaybackReportSession> session) { m_reportSession = std::move(session); }

    // The streams reported with started and progress reports, and with stopped ones.
    QCoro::Task<PlaybackStreamSelection> currentStreamSelectionForProgress();
    PlaybackStreamSelection currentStreamSelectionForStopped() const;

    bool isTracking() const { return m_timer.isActive(); }

private:
    explicit PlaybackProgressTracker(PlaybackProgressTrackerOptions options);

    void onTick();
    void onTrackSelectionChanged();
    QCoro::Task<void> doSendProgress(QString state, std::optional<Duration> positionOverride,
                                     std::optional<Duration> durationOverride);
    QCoro::Task<bool> sendOnlineProgress(QString state, Duration position, Duration duration, bool allowScrobble);
    QCoro::Task<void> sendOnlineProgressInBackground(QString state, Duration position, Duration duration,
                                                     bool allowScrobble);
    void onReportDelivered(const PlaybackReportSnapshotPtr &snapshot);
    QCoro::Task<void> maybeScrobble(std::shared_ptr<MediaServerClient> client, Duration position, Duration duration);
    SharedFuture<void> startSettleServerMark(std::shared_ptr<MediaServerClient> client);
    QCoro::Task<void> settleServerMark(std::shared_ptr<MediaServerClient> client);
    void promoteWatchedPatch();
    QCoro::Task<void> runScrobbledHook();
    void notifyProgressIfNeeded(Duration position, Duration duration, bool acknowledged, bool force);
    void recordProgressFailure(const std::exception_ptr &error);
    void resetBackoff();
    QCoro::Task<void> sendOfflineProgress(Duration position, Duration duration);
    QCoro::Task<void> queueOnlineFailureProgress(Duration position, Duration duration);
    void handleServerTermination(const std::exception_ptr &error);
    Duration clampPosition(Duration position, Duration duration) const;
    bool rememberTrackSelections() const;

    PlaybackProgressTrackerOptions m_options;
    std::shared_ptr<PlaybackReportSession> m_reportSession;
    ClockTimer m_timer;
    NotifierSubscription m_trackSubscription;

    int m_consecutiveFailures = 0;
    int m_ticksToSkip = 0;
    bool m_thresholdReached = false;
    bool m_seenBelowThreshold = false;
    bool m_crossingDelivered = false;
    bool m_stopDelivered = false;
    std::optional<SharedFuture<void>> m_serverMarkFuture;
    bool m_serverMarkSettled = false;
    bool m_hookRan = false;
    QHash<const PlaybackReportSnapshot *, bool> m_deliveryAnswers;
    bool m_progressDelivered = false;
    bool m_stopAcknowledged = false;
    bool m_stopAcknowledgedForNotification = false;
    std::optional<bool> m_lastNotifiedAcknowledged;
    std::optional<WatchPatchId> m_watchedPatchId;
    bool m_forcedNotificationSent = false;
    bool m_serverTerminated = false;
    std::optional<SharedFuture<void>> m_stoppedFuture;
    std::optional<Duration> m_lastNotifiedPosition;
    std::optional<Duration> m_lastReportablePosition;
};

} // namespace zorvan
