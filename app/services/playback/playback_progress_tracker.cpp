/*
 * Timer ticks, track changes and the owner's calls lead to doSendProgress(), which works out
 * position and length and then queues them offline or hands a snapshot to the report session.
 * Playing and paused reports run detached, while a stopped one is awaited. Delivered snapshots
 * come back through onReportDelivered(), whose flags let settleServerMark() decide whether the
 * server has marked the item itself or needs a separate request. Failures make later ticks pass
 * unused and may send the progress to the offline queue. A termination by the server triggers the
 * stopped report, and the next playing report then starts afresh.
 */
#include "app/services/playback/playback_progress_tracker.h"

#include "app/media/events/watch_patch_promotion_notifier.h"
#include "app/media/media_server_client.h"
#include "app/mpv/player.h"
#include "app/services/playback/offline_progress_queue.h"
#include "app/services/playback/playback_report_log.h"
#include "app/services/settings/settings_service.h"
#include "app/services/tracks/reported_stream_selection.h"
#include "app/utils/async/task_helpers.h"
#include "app/utils/errors.h"
#include "app/utils/logging/app_logger.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace zorvan {

namespace {

const QString kPlaying = QStringLiteral("playing");
const QString kPaused = QStringLiteral("paused");
const QString kStopped = QStringLiteral("stopped");

// This and fixedSelection() wrap a ready value in a task, so the stream hooks further down can be
// plain lambdas and no coroutine frame refers to their captures.
QCoro::Task<PlaybackStreamSelection> noSelection()
{
    co_return PlaybackStreamSelection{};
}

QCoro::Task<PlaybackStreamSelection> fixedSelection(PlaybackStreamSelection selection)
{
    co_return selection;
}

bool isTermination(const std::exception_ptr &error)
{
    bool terminated = false;
    visitError<PlaybackSessionTerminatedException>(
            error, [&](const PlaybackSessionTerminatedException &) { terminated = true; });
    return terminated;
}

} // namespace

std::shared_ptr<PlaybackProgressTracker> PlaybackProgressTracker::create(PlaybackProgressTrackerOptions options)
{
    // The private constructor rules out std::make_shared. The session is attached here rather than
    // in the constructor because a weak pointer to the tracker needs a shared pointer that already
    // owns it.
    std::shared_ptr<PlaybackProgressTracker> tracker(new PlaybackProgressTracker(std::move(options)));
    const PlaybackProgressTrackerOptions &o = tracker->m_options;
    if (o.isOffline || !o.client)
        return tracker;
    PlaybackReportSession::Options session{
            .client = o.client, .itemId = o.item.id(), .playSessionId = o.playSessionId, .playMethod = o.playMethod};
    // A send in flight may outlive the tracker: the hook holds it weakly.
    const std::weak_ptr<PlaybackProgressTracker> weak = tracker;
    session.onDelivered = [weak](const PlaybackReportSnapshotPtr &snapshot) {
        if (const auto self = weak.lock())
            self->onReportDelivered(snapshot);
    };
    tracker->m_reportSession = PlaybackReportSession::create(std::move(session));
    return tracker;
}

PlaybackProgressTracker::PlaybackProgressTracker(PlaybackProgressTrackerOptions options) : m_options(std::move(options))
{}

PlaybackProgressTracker::~PlaybackProgressTracker() = default;

// ---- timer and track changes ------------------------------------------------

void PlaybackProgressTracker::startTracking(std::optional<Duration> initialPosition,
                                            std::optional<Duration> initialDuration)
{
    // A second start would report again and replace the subscription, so it ends here until
    // stopTracking() has run.
    if (m_timer.isActive()) {
        appLogger(lcPlaybackReports()).warning(QStringLiteral("Progress tracking already started"));
        return;
    }
    const std::weak_ptr<PlaybackProgressTracker> weak = weak_from_this();
    // The offline queue takes a position and a length but no streams, so a track change has
    // nothing to tell it.
    if (!m_options.isOffline) {
        m_trackSubscription = m_options.player->streams().track.listen([weak](const TrackSelection &) {
            if (const auto self = weak.lock())
                self->onTrackSelectionChanged();
        });
    }
    // When playback already runs, the first report goes out now with the caller's initial values
    // in place of the player's. A paused or completed player sends nothing at this point.
    const PlayerState &state = m_options.player->state();
    if (state.playing && !state.completed)
        runDetached(sendProgress(kPlaying, initialPosition, initialDuration), QStringLiteral("Progress report failed"));
    m_timer.start(
            interval.count(),
            [weak] {
                if (const auto self = weak.lock())
                    self->onTick();
            },
            true);
    appLogger(lcPlaybackReports())
            .debug(QStringLiteral("Started progress tracking (interval: %1s, offline: %2)")
                           .arg(interval.count() / 1000)
                           .arg(m_options.isOffline ? QStringLiteral("true") : QStringLiteral("false")));
}

// Ends the triggers but sends no stopped report; that takes a call to sendStoppedProgressOnce().
// Sends already running carry on, since they hold the tracker themselves.
void PlaybackProgressTracker::stopTracking()
{
    m_timer.stop();
    m_trackSubscription.cancel();
    appLogger(lcPlaybackReports()).debug(QStringLiteral("Stopped progress tracking"));
}

void PlaybackProgressTracker::onTick()
{
    // Backoff is counted in ticks: a value of 4 lets four ticks pass, about 40 s, and the fifth
    // reports. A skipped tick leaves out the paused keep-alive as well.
    if (m_ticksToSkip >= 1) {
        --m_ticksToSkip;
        return;
    }
    const PlayerState &state = m_options.player->state();
    if (state.playing && !state.completed) {
        runDetached(sendProgress(kPlaying), QStringLiteral("Progress report failed"));
        return;
    }
    // The tracker comes in as a parameter because parameters are copied into the coroutine frame.
    // A capture would live in the lambda object, which is gone when onTick() returns while the
    // coroutine may still be waiting.
    auto pausedTick = [](std::shared_ptr<PlaybackProgressTracker> self) -> QCoro::Task<void> {
        co_await self->sendProgress(kPaused);
        // A terminated session gets no keep-alive. Online, sendProgress() does not wait for the
        // answer, so a termination caused by this report may take effect only at a later tick.
        if (!self->m_serverTerminated && self->m_options.onPausedKeepalive)
            co_await self->m_options.onPausedKeepalive();
    };
    runDetached(pausedTick(shared_from_this()), QStringLiteral("Paused keep-alive failed"));
}

void PlaybackProgressTracker::onTrackSelectionChanged()
{
    const PlayerState &state = m_options.player->state();
    const bool playing = state.playing && !state.completed;
    // While not playing, a track change is reported only into a session that has left its idle
    // state, so choosing tracks before playback does not open one with a paused report.
    if (!playing && (!m_reportSession || m_reportSession->state() == PlaybackReportSession::State::idle))
        return;
    runDetached(sendProgress(playing ? kPlaying : kPaused), QStringLiteral("Progress report failed"));
}

// ---- sending ----------------------------------------------------------------

QCoro::Task<void> PlaybackProgressTracker::sendProgress(QString state, std::optional<Duration> positionOverride,
                                                        std::optional<Duration> durationOverride)
{
    // The frame owns the tracker across the awaits below, so the owner may let go of it while a
    // report is running.
    const auto self = shared_from_this();
    co_await doSendProgress(std::move(state), positionOverride, durationOverride);
}

QCoro::Task<void> PlaybackProgressTracker::doSendProgress(QString state, std::optional<Duration> positionOverride,
                                                          std::optional<Duration> durationOverride)
{
    std::optional<Duration> position;
    std::optional<Duration> duration;
    std::exception_ptr failure;
    try {
        const bool stopped = state == kStopped;
        // Playback that goes on after a termination counts as a new session. The reset comes
        // before the send, so this report is judged with cleared delivery flags and a later stop
        // can be sent again.
        if (state == kPlaying && m_serverTerminated)
            resumeAfterStoppedReport();
        const bool canReport = m_options.canReportPlayback ? m_options.canReportPlayback() : true;
        const bool rendered = m_options.hasRenderedPlayback ? m_options.hasRenderedPlayback() : canReport;
        // A stop passes even when reporting is not allowed, so that a session already open can
        // still be closed.
        if (!stopped && !canReport)
            co_return;

        // value_or() evaluates its argument first, so the player is read even when an override is
        // given. The same holds for the position below.
        duration = durationOverride.value_or(m_options.player->state().duration);
        Duration raw{0};
        // The player's position does not count when reporting is not allowed, so the stop uses the
        // last position that was reportable, then the item's saved offset, then 0.
        if (stopped && !canReport)
            raw = m_lastReportablePosition.value_or(Duration(m_options.item.viewOffsetMs().value_or(0)));
        else
            raw = positionOverride.value_or(m_options.player->currentPosition());
        position = clampPosition(raw, *duration);
        // Kept for a later stop that arrives when reporting is no longer allowed.
        if (canReport && rendered)
            m_lastReportablePosition = *position;
        // A stop that had to use the saved offset must not count as watching: an offset at 95% of
        // the length would otherwise pass a 0.9 threshold without anything having been played.
        const bool allowScrobble = rendered && !(stopped && !canReport && !m_lastReportablePosition);
        // Without a length there is no watched ratio and no percentage, so nothing is sent or
        // queued, not even for a stop.
        if (duration->count() == 0)
            co_return;

        if (m_options.isOffline) {
            if (!allowScrobble)
                co_return;
            co_await sendOfflineProgress(*position, *duration);
            notifyProgressIfNeeded(*position, *duration, false, stopped);
            co_return;
        }
        if (stopped) {
            const bool delivered = co_await sendOnlineProgress(state, *position, *duration, allowScrobble);
            // Waits for the watched mark too, so whoever awaits the stop knows that it has been
            // dealt with. The future is copied first because another delivery may replace the
            // member during the wait.
            if (m_serverMarkFuture) {
                const SharedFuture<void> mark = *m_serverMarkFuture;
                co_await mark;
            }
            resetBackoff();
            if (delivered && allowScrobble)
                notifyProgressIfNeeded(*position, *duration, m_stopAcknowledgedForNotification, true);
            co_return;
        }
        // The caller does not wait for the server here. Errors of this send are handled inside the
        // detached coroutine and do not reach the catch below.
        runDetached(sendOnlineProgressInBackground(state, *position, *duration, allowScrobble),
                    QStringLiteral("Progress report failed"));
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure)
        co_return;
    // An offline failure is only logged: the queue was the last resort, and no backoff is applied
    // to it.
    if (m_options.isOffline) {
        appLogger(lcPlaybackReports())
                .debug(QStringLiteral("Failed to send progress update (non-critical)"), errorText(failure));
        co_return;
    }
    recordProgressFailure(failure);
    // The player is read only when the failure came before it was: the send
    // awaited the server, and at exit the player may be gone by its answer.
    const Duration fallbackPosition = position ? *position : m_options.player->currentPosition();
    const Duration fallbackDuration = duration ? *duration : m_options.player->state().duration;
    co_await queueOnlineFailureProgress(fallbackPosition, fallbackDuration);
}

QCoro::Task<void> PlaybackProgressTracker::sendOnlineProgressInBackground(QString state, Duration position,
                                                                          Duration duration, bool allowScrobble)
{
    // This coroutine can outlast the sendProgress() call that began it, so it needs its own hold
    // on the tracker.
    const auto self = shared_from_this();
    std::exception_ptr failure;
    try {
        co_await sendOnlineProgress(std::move(state), position, duration, allowScrobble);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) {
        resetBackoff();
        co_return;
    }
    // A termination is an answer, not an outage, so it neither adds to the backoff nor queues the
    // progress offline.
    if (isTermination(failure)) {
        handleServerTermination(failure);
        co_return;
    }
    recordProgressFailure(failure);
    co_await queueOnlineFailureProgress(position, duration);
}

QCoro::Task<bool> PlaybackProgressTracker::sendOnlineProgress(QString state, Duration position, Duration duration,
                                                              bool allowScrobble)
{
    // Local copies keep both objects alive across the awaits, even if the owner calls
    // setReportSession() meanwhile.
    const std::shared_ptr<MediaServerClient> client = m_options.client;
    const std::shared_ptr<PlaybackReportSession> session = m_reportSession;
    if (!client || !session)
        co_return false;
    const bool stopped = state == kStopped;
    auto snapshot = std::make_shared<PlaybackReportSnapshot>();
    snapshot->state = state;
    snapshot->position = position;
    snapshot->duration = duration;
    const std::weak_ptr<PlaybackProgressTracker> weak = weak_from_this();
    if (stopped) {
        snapshot->streamSelection = [weak]() -> QCoro::Task<PlaybackStreamSelection> {
            if (const auto self = weak.lock())
                return fixedSelection(self->currentStreamSelectionForStopped());
            return noSelection();
        };
    } else {
        // QCoro starts a task at once and currentStreamSelectionForProgress() never suspends, so
        // it is finished before the locked pointer goes out of scope. With a co_await in it, it
        // would have to hold the tracker itself.
        snapshot->streamSelection = [weak]() -> QCoro::Task<PlaybackStreamSelection> {
            if (const auto self = weak.lock())
                return self->currentStreamSelectionForProgress();
            return noSelection();
        };
    }
    const PlaybackReportSnapshotPtr sent = snapshot;
    const bool delivered = co_await session->report(sent);
    // This comes before the progress notification below: once the threshold is reached the item
    // has been published as watched, and notifyProgressIfNeeded() then stays silent.
    if (delivered && allowScrobble)
        co_await maybeScrobble(client, position, duration);
    if (!stopped) {
        // onReportDelivered() files its verdict under the snapshot's address. The local pointer
        // keeps that address from being reused, and the entry is erased once read. No entry means
        // no notification.
        const auto answer = m_deliveryAnswers.find(sent.get());
        if (answer != m_deliveryAnswers.end()) {
            const bool acknowledged = answer.value();
            m_deliveryAnswers.erase(answer);
            notifyProgressIfNeeded(position, duration, acknowledged, false);
        }
    }
    co_return delivered;
}

// ---- deliveries and the watched mark ----------------------------------------

void PlaybackProgressTracker::onReportDelivered(const PlaybackReportSnapshotPtr &snapshot)
{
    const bool plex = m_options.item.backend() == MediaBackend::plex;
    const bool stopped = snapshot->state == kStopped;
    const std::shared_ptr<MediaServerClient> &client = m_options.client;
    if (stopped) {
        // Plex acknowledges any stop, other servers only one that follows a delivered progress
        // report. If the server marks from stops, the local watched patch can then be confirmed.
        m_stopAcknowledged = plex || m_progressDelivered;
        m_stopAcknowledgedForNotification = m_stopAcknowledged;
        if (m_stopAcknowledged && client && client->marksWatchedOnStop())
            promoteWatchedPatch();
    } else {
        // The first report a Jellyfin or Emby server takes only opens its session.
        m_deliveryAnswers.insert(snapshot.get(), plex || m_progressDelivered);
        // Set after the insert, so the first report to a server other than Plex is stored as
        // unacknowledged and the second as acknowledged.
        m_progressDelivered = true;
    }
    if (!client || snapshot->duration.count() <= 0)
        return;
    const double threshold = client->watchedThreshold();
    // Written as a negation so that NaN is turned away along with zero and negative thresholds.
    if (!(threshold > 0))
        return;
    if (stopped)
        m_stopDelivered = true;
    // With a threshold of 0.9, reports at 85% and then 91% make a crossing. Starting at 91% does
    // not, as nothing was seen below, and the mark then waits for the stop. Position 0 is no proof
    // of having been below.
    const double ratio = double(snapshot->position.count()) / double(snapshot->duration.count());
    if (ratio >= threshold) {
        // A server that does not mark from a stop report learns nothing from
        // one: only a progress report past the threshold is a crossing.
        if (m_seenBelowThreshold && !stopped)
            m_crossingDelivered = true;
    } else if (snapshot->position.count() > 0) {
        m_seenBelowThreshold = true;
    }
    // Tried after each delivery that gets this far, because any of the flags above may be the one
    // the mark was waiting for.
    m_serverMarkFuture = startSettleServerMark(client);
}

QCoro::Task<void> PlaybackProgressTracker::maybeScrobble(std::shared_ptr<MediaServerClient> client, Duration position,
                                                         Duration duration)
{
    if (m_thresholdReached || duration.count() <= 0)
        co_return;
    const double threshold = client->watchedThreshold();
    const double ratio = double(position.count()) / double(duration.count());
    if (ratio < threshold)
        co_return;
    // Set before the notification and the await, so a second report past the threshold cannot
    // publish the item as watched again. Nothing resets it, not even a new session.
    m_thresholdReached = true;
    if (m_options.watchStateNotifier)
        m_watchedPatchId = notifyWatchedFromPlaybackSession(*client, *m_options.watchStateNotifier, m_options.item);
    appLogger(lcPlaybackReports())
            .debug(QStringLiteral("Watched %1 (%2% >= %3%)")
                           .arg(m_options.item.id())
                           .arg(qRound(ratio * 100))
                           .arg(qRound(threshold * 100)));
    // The delivery of this same report may have tried to settle before m_thresholdReached was set,
    // and so done nothing. This call makes up for it.
    const SharedFuture<void> mark = startSettleServerMark(client);
    m_serverMarkFuture = mark;
    co_await mark;
}

SharedFuture<void> PlaybackProgressTracker::startSettleServerMark(std::shared_ptr<MediaServerClient> client)
{
    return share(settleServerMark(std::move(client)));
}

QCoro::Task<void> PlaybackProgressTracker::settleServerMark(std::shared_ptr<MediaServerClient> client)
{
    const auto self = shared_from_this();
    if (!client || !m_thresholdReached || m_serverMarkSettled)
        co_return;
    // Such a server needs no request. If its stop has not been acknowledged yet, the patch stays
    // pending and onReportDelivered() promotes it later.
    if (client->marksWatchedOnStop()) {
        m_serverMarkSettled = true;
        if (m_stopAcknowledged)
            promoteWatchedPatch();
        co_await runScrobbledHook();
        co_return;
    }
    if (m_crossingDelivered) {
        m_serverMarkSettled = true;
        promoteWatchedPatch();
        co_await runScrobbledHook();
        co_return;
    }
    // No crossing was delivered, but playback may still go on and produce one, so the explicit
    // request is held back until a stop has been delivered.
    if (!m_stopDelivered)
        co_return;
    // Claimed before the await, so that a delivery arriving meanwhile does not send a second
    // request. A failure gives the claim back, and a later delivery can try again.
    m_serverMarkSettled = true;
    std::exception_ptr failure;
    try {
        co_await client->markWatched(m_options.item);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        appLogger(lcPlaybackReports())
                .warning(QStringLiteral("Failed to mark %1 watched").arg(m_options.item.id()), errorText(failure));
        m_serverMarkSettled = false;
        co_return;
    }
    promoteWatchedPatch();
    co_await runScrobbledHook();
}

void PlaybackProgressTracker::promoteWatchedPatch()
{
    if (!m_watchedPatchId)
        return;
    // The id is cleared before the call, so a patch is promoted at most once however many paths
    // lead here.
    const WatchPatchId id = *m_watchedPatchId;
    m_watchedPatchId.reset();
    if (m_options.promotionNotifier)
        m_options.promotionNotifier->promote(id);
}

QCoro::Task<void> PlaybackProgressTracker::runScrobbledHook()
{
    if (m_hookRan || !m_options.onScrobbled)
        co_return;
    // Set before the await and left set on failure, so the hook is not run a second time.
    m_hookRan = true;
    std::exception_ptr failure;
    try {
        co_await m_options.onScrobbled();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        appLogger(lcPlaybackReports())
                .warning(QStringLiteral("Post-scrobble hook failed for %1").arg(m_options.item.id()),
                         errorText(failure));
}

// Publishes the position at most once per 30 s of movement in either direction. A forced call,
// made for a stop, skips that distance but goes through once per tracker.
void PlaybackProgressTracker::notifyProgressIfNeeded(Duration position, Duration duration, bool acknowledged,
                                                     bool force)
{
    if (m_thresholdReached || position.count() <= 0 || duration.count() <= 0)
        return;
    if (force) {
        if (m_forcedNotificationSent)
            return;
        m_forcedNotificationSent = true;
    } else if (m_lastNotifiedPosition && std::abs((position - *m_lastNotifiedPosition).count()) < 30'000) {
        // The first acknowledged position after an unacknowledged one gets through early. If 5 s
        // was published unacknowledged, an acknowledged 15 s is published too, and the next must
        // be at least 30 s away, such as 45 s.
        if (!(acknowledged && m_lastNotifiedAcknowledged == false))
            return;
    }
    m_lastNotifiedPosition = position;
    m_lastNotifiedAcknowledged = acknowledged;
    if (!m_options.watchStateNotifier)
        return;
    const MediaServerClient *client = m_options.client.get();
    ProgressUpdate update{.positionMs = position.count(),
                          .durationMs = duration.count(),
                          .watchedThreshold = client ? client->watchedThreshold() : 0.9,
                          .cacheServerId = client ? std::optional<QString>(cacheServerId(*client)) : std::nullopt,
                          .serverAcknowledged = acknowledged};
    m_options.watchStateNotifier->notifyProgress(m_options.item, update);
}

// ---- failures, offline queue, termination -----------------------------------

void PlaybackProgressTracker::recordProgressFailure(const std::exception_ptr &error)
{
    // The shift uses the count before this failure, so failures in a row skip 1, 2, 4 and then 6
    // ticks; the fourth would give 8 and is capped. Limiting the exponent to 3 keeps the shift
    // from overflowing in a long outage.
    const int before = m_consecutiveFailures;
    m_consecutiveFailures += 1;
    m_ticksToSkip = std::clamp(1 << std::min(before, 3), 1, 6);
    appLogger(lcPlaybackReports())
            .debug(QStringLiteral("Progress update failed (%1 consecutive), skipping next %2 tick(s)")
                           .arg(m_consecutiveFailures)
                           .arg(m_ticksToSkip),
                   errorText(error));
}

void PlaybackProgressTracker::resetBackoff()
{
    m_consecutiveFailures = 0;
    m_ticksToSkip = 0;
}

QCoro::Task<void> PlaybackProgressTracker::sendOfflineProgress(Duration position, Duration duration)
{
    const std::optional<QString> serverId = m_options.item.serverId();
    if (!serverId || serverId->trimmed().isEmpty()) {
        appLogger(lcPlaybackReports()).warning(QStringLiteral("Cannot queue offline progress: serverId is null"));
        co_return;
    }
    // Both callers catch this, so it ends up in the log and does not reach the owner.
    if (!m_options.offlineWatchSync)
        throw StateError(QStringLiteral("No offline watch sync to queue progress with"));
    co_await m_options.offlineWatchSync->queueProgressUpdate(duration.count(), m_options.item.id(), *serverId,
                                                             position.count());
    // The division relies on the callers, which have both ruled out a zero length.
    const double percent = double(position.count()) / double(duration.count()) * 100.0;
    appLogger(lcPlaybackReports())
            .debug(QStringLiteral("Offline progress queued: %1s / %2s (%3%)")
                           .arg(position.count() / 1000)
                           .arg(duration.count() / 1000)
                           .arg(percent, 0, 'f', 1));
}

QCoro::Task<void> PlaybackProgressTracker::queueOnlineFailureProgress(Duration position, Duration duration)
{
    if (!m_options.queueOnOnlineFailure || duration.count() == 0)
        co_return;
    std::exception_ptr failure;
    try {
        // Clamped again because the position may come straight from the player when the failure
        // happened early. Errors stop here, as no further fallback is left.
        co_await sendOfflineProgress(clampPosition(position, duration), duration);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        appLogger(lcPlaybackReports())
                .debug(QStringLiteral("Failed to queue fallback progress after online report failure"),
                       errorText(failure));
}

void PlaybackProgressTracker::handleServerTermination(const std::exception_ptr &error)
{
    // Several reports may be in flight and come back with the same termination; the first one
    // handles it.
    if (m_serverTerminated)
        return;
    m_serverTerminated = true;
    appLogger(lcPlaybackReports())
            .warning(
                    QStringLiteral("Closing reporting session for %1: terminated server-side").arg(m_options.item.id()),
                    errorText(error));
    // The future is dropped because the send holds the tracker itself and handles its own errors.
    // A stop already sent is not repeated.
    sendStoppedProgressOnce();
}

SharedFuture<void> PlaybackProgressTracker::sendStoppedProgressOnce(std::optional<Duration> positionOverride)
{
    // A later call gets the first call's future, and its position override is ignored.
    if (m_stoppedFuture)
        return *m_stoppedFuture;
    const SharedFuture<void> stopped = share(sendProgress(kStopped, positionOverride));
    m_stoppedFuture = stopped;
    return stopped;
}

void PlaybackProgressTracker::resumeAfterStoppedReport()
{
    // Forgets the old stop and what was delivered in that session. m_thresholdReached,
    // m_serverMarkSettled and m_hookRan stay, so an item already settled is not marked again.
    m_stoppedFuture.reset();
    if (m_reportSession)
        m_reportSession->resetAfterStop();
    m_serverTerminated = false;
    m_seenBelowThreshold = false;
    m_crossingDelivered = false;
    m_stopDelivered = false;
    m_progressDelivered = false;
    m_stopAcknowledged = false;
    m_stopAcknowledgedForNotification = false;
}

PlaybackProgressTracker::Duration PlaybackProgressTracker::clampPosition(Duration position, Duration duration) const
{
    // An unknown length gives no upper bound, and std::clamp needs its bounds in order, so the
    // position is returned as it is.
    if (duration.count() <= 0)
        return position;
    return std::clamp(position, Duration{0}, duration);
}

// ---- reported streams -------------------------------------------------------

bool PlaybackProgressTracker::rememberTrackSelections() const
{
    if (!m_options.settings)
        return true;
    // A setting that cannot be read counts as on, so the report still goes out and names its
    // streams.
    try {
        return m_options.settings->read(SettingsCatalogue::rememberTrackSelections);
    } catch (...) {
        appLogger(lcPlaybackReports())
                .debug(QStringLiteral("Could not read track-selection persistence setting; reporting selected streams"),
                       errorText(std::current_exception()));
        return true;
    }
}

QCoro::Task<PlaybackStreamSelection> PlaybackProgressTracker::currentStreamSelectionForProgress()
{
    if (!m_options.mediaInfo)
        co_return PlaybackStreamSelection{};
    const MediaSourceInfo &source = *m_options.mediaInfo;
    // With the setting off, the source is still named but the audio and subtitle choices are left
    // out.
    if (!rememberTrackSelections())
        co_return PlaybackStreamSelection{.mediaSourceId = source.mediaSourceId};
    const PlayerState &state = m_options.player->state();
    co_return PlaybackStreamSelection{
            .mediaSourceId = source.mediaSourceId,
            .audioStreamIndex =
                    reportedAudioStreamIndex(m_options.item.backend(), source, state.tracks.audio, state.track.audio),
            .subtitleStreamIndex = reportedSubtitleStreamIndex(source, state.tracks.subtitle, state.track.subtitle,
                                                               m_options.subtitleOffIsDeliberate)};
}

// Names the source without reading the player's tracks, so the answer does not depend on what is
// still selected at the stop.
PlaybackStreamSelection PlaybackProgressTracker::currentStreamSelectionForStopped() const
{
    if (!m_options.mediaInfo)
        return {};
    return PlaybackStreamSelection{.mediaSourceId = m_options.mediaInfo->mediaSourceId};
}

} // namespace zorvan
