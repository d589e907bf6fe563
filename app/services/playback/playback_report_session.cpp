/*
 * Sends a playback's start, progress and stop reports to the media server one after another, as
 * coroutines over shared state. Progress goes through runPump(), which sends the start and then
 * drains a single waiting slot; a stop goes through runStop(), which first waits for that pump.
 * m_state decides what may still be sent and is checked again after waits, because other calls can
 * run while a coroutine is suspended. No lock is taken here, so calls on one session must not run
 * in parallel.
 */
#include "app/services/playback/playback_report_session.h"

#include "app/media/media_server_client.h"
#include "app/services/playback/playback_report_log.h"
#include "app/utils/errors.h"
#include "app/utils/logging/app_logger.h"

namespace zorvan {

namespace {

// Takes the pointer by value so the coroutine frame keeps the snapshot, and the function stored in
// it, alive until the selection has arrived.
QCoro::Task<PlaybackStreamSelection> selectionOf(PlaybackReportSnapshotPtr snapshot)
{
    if (!snapshot->streamSelection)
        co_return PlaybackStreamSelection{};
    co_return co_await snapshot->streamSelection();
}

// The optional is filled even for a zero duration: it goes out as 0, not as absent.
std::optional<qint64> durationMsOf(const PlaybackReportSnapshot &snapshot)
{
    return qint64(snapshot.duration.count());
}

} // namespace

// std::make_shared cannot reach the private constructor, hence the plain new. The coroutines call
// shared_from_this(), which throws unless a shared_ptr owns the object.
std::shared_ptr<PlaybackReportSession> PlaybackReportSession::create(Options options)
{
    return std::shared_ptr<PlaybackReportSession>(new PlaybackReportSession(std::move(options)));
}

PlaybackReportSession::PlaybackReportSession(Options options) : m_options(std::move(options)) {}

QCoro::Task<bool> PlaybackReportSession::report(PlaybackReportSnapshotPtr snapshot)
{
    if (snapshot->state == u"stopped")
        return reportStopped(std::move(snapshot));
    return reportProgress(std::move(snapshot));
}

// The first report in idle becomes the start report. While that is on its way, after "playing" for
// example, a second "playing" joins it and a "paused" waits in the slot to follow as progress.
QCoro::Task<bool> PlaybackReportSession::reportProgress(PlaybackReportSnapshotPtr snapshot)
{
    // Held in the coroutine frame, so the session outlives the waits below even if its owner lets
    // go.
    const auto self = shared_from_this();
    switch (m_state) {
    case State::stopping:
    case State::stopFailed:
    case State::stopped:
        co_return false;
    case State::idle: {
        // State and snapshot are set before the pump is created, because a QCoro task runs at once
        // up to its first real wait and runPump() reads both.
        m_state = State::starting;
        m_startSnapshot = snapshot;
        const SharedFuture<void> pump = ensurePump();
        co_await pump;
        co_return true;
    }
    case State::starting:
        if (m_startSnapshot && m_startSnapshot->state == snapshot->state) {
            // Joins the start report: nothing else goes out for it.
            const SharedFuture<void> pump = ensurePump();
            co_await pump;
            co_return true;
        } else {
            // Needs no ensurePump(): the pump that sends the start looks at the slot afterwards.
            const SharedFuture<bool> pending = setPendingProgress(std::move(snapshot));
            co_return co_await pending;
        }
    case State::started: {
        const SharedFuture<bool> pending = setPendingProgress(std::move(snapshot));
        // The pump's own future is dropped here, as a failed send reaches this caller through its
        // completion.
        ensurePump();
        co_return co_await pending;
    }
    }
    co_return false;
}

// With progress at 10 s waiting and one at 20 s arriving, the first caller gets false and the 20 s
// report takes the slot.
SharedFuture<bool> PlaybackReportSession::setPendingProgress(PlaybackReportSnapshotPtr snapshot)
{
    discardPendingProgress();
    m_pending.emplace(PendingProgress{std::move(snapshot), Promise<bool>()});
    return m_pending->completion.future();
}

void PlaybackReportSession::discardPendingProgress()
{
    if (!m_pending)
        return;
    // The slot is emptied before the promise is answered, so a waiter that resumes inside
    // setValue() finds no stale entry and may queue its own.
    Promise<bool> completion = m_pending->completion;
    m_pending.reset();
    completion.setValue(false);
}

// Allows one pump at a time, which keeps the reports in order: while one runs, callers get its
// future instead of a second sender.
SharedFuture<void> PlaybackReportSession::ensurePump()
{
    if (m_pump)
        return *m_pump;
    const SharedFuture<void> pump = share(runPump());
    m_pump = pump;
    std::weak_ptr<PlaybackReportSession> weak = weak_from_this();
    // Registered before any waiter, so the field is clear when they resume.
    pump.onReady([weak, pump] {
        // The comparison keeps a late callback from clearing a newer pump that has since taken the
        // field.
        if (const auto self = weak.lock(); self && self->m_pump && self->m_pump->sameAs(pump))
            self->m_pump.reset();
    });
    return pump;
}

QCoro::Task<void> PlaybackReportSession::runPump()
{
    const auto self = shared_from_this();
    std::exception_ptr failure;
    try {
        if (m_startSnapshot) {
            const PlaybackReportSnapshotPtr start = m_startSnapshot;
            co_await sendStarted(start);
            m_startSnapshot.reset();
            // A stop may have begun during the send; the state is then stopping and must not go
            // back to started.
            if (m_state == State::starting)
                m_state = State::started;
        }
        while (m_state == State::started && m_pending) {
            // Taken out before the send, so a report arriving meanwhile waits for the next turn
            // and does not replace the one in flight.
            PendingProgress next = std::move(*m_pending);
            m_pending.reset();
            std::exception_ptr sendFailure;
            bool answer = false;
            try {
                answer = co_await sendProgress(next.snapshot);
            } catch (...) {
                sendFailure = std::current_exception();
            }
            if (sendFailure) {
                next.completion.setException(sendFailure);
                std::rethrow_exception(sendFailure);
            }
            next.completion.setValue(answer);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // A failed start returns to idle, so the next progress report tries a fresh start. A
        // failed progress report leaves the state at started, and the next one gets a new pump.
        if (m_state == State::starting) {
            m_state = State::idle;
            m_startSnapshot.reset();
        }
        discardPendingProgress();
        std::rethrow_exception(failure);
    }
}

// A session in stopFailed is not turned away: it passes through stopping again, so a failed stop
// can be retried.
QCoro::Task<bool> PlaybackReportSession::reportStopped(PlaybackReportSnapshotPtr snapshot)
{
    const auto self = shared_from_this();
    if (m_state == State::stopped)
        co_return false;
    if (m_state == State::stopping) {
        // One stop goes out; this caller only learns when it is over.
        if (m_stopFuture) {
            const SharedFuture<void> running = *m_stopFuture;
            try {
                co_await running;
            } catch (...) {
                // The first caller gets the error.
                appLogger(lcPlaybackReports())
                        .debug(QStringLiteral("Stop report failed"), errorText(std::current_exception()));
            }
        }
        co_return false;
    }
    // From here reportProgress() refuses reports, and the pump's loop ends after the send it is
    // in.
    m_state = State::stopping;
    discardPendingProgress();
    const SharedFuture<void> stop = share(runStop(std::move(snapshot)));
    // runStop() can finish without suspending and has then already cleared m_stopFuture; storing
    // the finished future would leave a stale one behind.
    if (!stop.isReady())
        m_stopFuture = stop;
    co_await stop;
    co_return true;
}

QCoro::Task<void> PlaybackReportSession::runStop(PlaybackReportSnapshotPtr snapshot)
{
    const auto self = shared_from_this();
    if (m_pump) {
        // A start report on its way always reaches the server before the stop.
        const SharedFuture<void> pump = *m_pump;
        try {
            co_await pump;
        } catch (...) {
            // Its own callers learn of it.
            appLogger(lcPlaybackReports())
                    .debug(QStringLiteral("Start report failed before the stop"), errorText(std::current_exception()));
        }
    }
    // The error is kept back so the cleanup below runs for both outcomes before the caller sees
    // it.
    std::exception_ptr failure;
    try {
        co_await sendStopped(snapshot);
    } catch (...) {
        failure = std::current_exception();
    }
    // Reads and clears the wish left by resetAfterStop(), so it applies to this stop alone. It
    // wins over the outcome: even a failed stop then ends in idle.
    const bool reset = std::exchange(m_resetRequested, false);
    m_stopFuture.reset();
    discardPendingProgress();
    m_pump.reset();
    if (reset)
        m_state = State::idle;
    else
        m_state = failure ? State::stopFailed : State::stopped;
    if (failure)
        std::rethrow_exception(failure);
}

// During a stop this leaves just a flag, because runStop() sets the final state itself and would
// overwrite idle. In idle, starting or started nothing happens, so a running playback is not
// disturbed.
void PlaybackReportSession::resetAfterStop()
{
    if (m_state == State::stopping) {
        m_resetRequested = true;
        return;
    }
    if (m_state != State::stopped && m_state != State::stopFailed)
        return;
    m_state = State::idle;
    m_startSnapshot.reset();
    m_resetRequested = false;
    discardPendingProgress();
    m_pump.reset();
    m_stopFuture.reset();
}

// Awaited by runPump(), whose own pointer keeps the session alive across these waits.
QCoro::Task<void> PlaybackReportSession::sendStarted(PlaybackReportSnapshotPtr snapshot)
{
    const PlaybackStreamSelection selection = co_await selectionOf(snapshot);
    MediaPlaybackSupport::StartedReport report{.durationMs = durationMsOf(*snapshot),
                                               .itemId = m_options.itemId,
                                               .positionMs = qint64(snapshot->position.count()),
                                               .playSessionId = m_options.playSessionId,
                                               .playMethod = m_options.playMethod,
                                               .liveStreamId = m_options.liveStreamId,
                                               .mediaSourceId = selection.mediaSourceId,
                                               .audioStreamIndex = selection.audioStreamIndex,
                                               .subtitleStreamIndex = selection.subtitleStreamIndex};
    co_await m_options.client->playback().reportPlaybackStarted(std::move(report));
    if (m_options.onDelivered)
        m_options.onDelivered(snapshot);
}

QCoro::Task<bool> PlaybackReportSession::sendProgress(PlaybackReportSnapshotPtr snapshot)
{
    const PlaybackStreamSelection selection = co_await selectionOf(snapshot);
    // A stop can begin while the selection is being fetched. This second check keeps progress from
    // going out after it; the caller gets false.
    if (m_state != State::started)
        co_return false;
    MediaPlaybackSupport::ProgressReport report{.audioStreamIndex = selection.audioStreamIndex,
                                                .durationMs = durationMsOf(*snapshot),
                                                .paused = snapshot->state == u"paused",
                                                .itemId = m_options.itemId,
                                                .liveStreamId = m_options.liveStreamId,
                                                .mediaSourceId = selection.mediaSourceId,
                                                .playMethod = m_options.playMethod,
                                                .playSessionId = m_options.playSessionId,
                                                .positionMs = qint64(snapshot->position.count()),
                                                .subtitleStreamIndex = selection.subtitleStreamIndex};
    co_await m_options.client->playback().reportPlaybackProgress(std::move(report));
    if (m_options.onDelivered)
        m_options.onDelivered(snapshot);
    co_return true;
}

// Does not check the state as sendProgress() does: runStop() calls it after the pump has ended,
// with the state already at stopping.
QCoro::Task<void> PlaybackReportSession::sendStopped(PlaybackReportSnapshotPtr snapshot)
{
    const PlaybackStreamSelection selection = co_await selectionOf(snapshot);
    MediaPlaybackSupport::StoppedReport report{.durationMs = durationMsOf(*snapshot),
                                               .itemId = m_options.itemId,
                                               .positionMs = qint64(snapshot->position.count()),
                                               .metadata = PlaybackReportMetadata{},
                                               .playSessionId = m_options.playSessionId,
                                               .liveStreamId = m_options.liveStreamId,
                                               .mediaSourceId = selection.mediaSourceId};
    co_await m_options.client->playback().reportPlaybackStopped(std::move(report));
    if (m_options.onDelivered)
        m_options.onDelivered(snapshot);
}

} // namespace zorvan
