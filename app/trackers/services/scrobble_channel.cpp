/*
 * Throttles playback scrobbles per tracker and sends the accepted ones in order. sendScrobble()
 * filters the targets, records the acceptance in the target and queues a send on the target's
 * channel; the channel's drain runs the queue, and each send reports to the tracker and confirms
 * the result on the target. The throttle moves when a scrobble is accepted, not when it is
 * delivered, so one that fails or is pushed out still counts against the next. Nothing here is
 * locked; queue, drain and throttle state rely on a single thread.
 */
#include "app/trackers/services/scrobble_channel.h"

#include "app/trackers/services/trackers_log.h"
#include "app/utils/async/task_helpers.h"
#include "app/utils/clock.h"
#include "app/utils/logging/app_logger.h"

#include <algorithm>

namespace zorvan {

namespace {

constexpr qint64 kScrobbleRepeatGapMs = 1000;

AppLogger scrobbleLog()
{
    return appLogger(lcTrackers());
}

// Completes once every one of `futures` has, whatever their outcome.
SharedFuture<void> whenScrobblesDrained(const std::vector<SharedFuture<void>> &futures)
{
    // With no futures the loop below would register no callback and the result would never
    // complete.
    if (futures.empty())
        return SharedFuture<void>::completed();
    Promise<void> done;
    // The counter holds the full count before the first callback is registered, so a future that
    // is already complete cannot end the wait early: two futures take it from 2 to 1 to 0, and
    // only the step to 0 completes the result.
    auto left = std::make_shared<std::size_t>(futures.size());
    for (const SharedFuture<void> &future : futures) {
        future.onReady([done, left]() mutable {
            if (--*left == 0)
                done.setValue();
        });
    }
    return done.future();
}

// Reports one scrobble; a failure is logged and leaves the target unconfirmed.
QCoro::Task<void> reportScrobble(std::shared_ptr<PlaybackTarget> target, TrackerContext context,
                                 TrackerScrobbleState state, double progressPercent)
{
    // sendScrobble() checked this before queuing, but the account may have changed while the
    // scrobble waited behind a slow one.
    if (!target->bindingIntact(PlaybackTarget::scrobbleLabel(state)))
        co_return;
    RealtimeScrobbleTracker &tracker = target->tracker();
    try {
        co_await tracker.scrobble(std::move(context), state, progressPercent);
    } catch (...) {
        // The failure stops here on purpose: an exception that left the send would end runDrain()
        // with later scrobbles still queued.
        scrobbleLog().debug(tracker.name() + QStringLiteral(": scrobble ") + enumName(state)
                                    + QStringLiteral(" failed"),
                            errorText(std::current_exception()));
        co_return;
    }
    target->confirmReported(state);
}

} // namespace

SharedFuture<void> ScrobbleChannel::enqueue(TrackerScrobbleState state, Send send)
{
    m_waiting.push_back(QueuedScrobble{state, std::move(send)});
    // The new scrobble is already in the queue and can be the one erased: a start behind four
    // waiting stops goes itself. With start, pause, stop, start waiting, a new pause erases the
    // first start. Five stops all stay, above kMaxWaiting.
    if (m_waiting.size() > std::size_t(kMaxWaiting)) {
        const auto oldest = std::find_if(m_waiting.begin(), m_waiting.end(), [](const QueuedScrobble &queued) {
            return queued.state != TrackerScrobbleState::stop;
        });
        if (oldest != m_waiting.end())
            m_waiting.erase(oldest);
    }
    if (m_drain)
        return *m_drain;
    Promise<void> done;
    const SharedFuture<void> drain = done.future();
    // Set before the coroutine starts, because a QCoro task runs at once up to its first
    // suspension. The drain may finish and reset m_drain inside runDetached(), so the local copy
    // is what is returned.
    m_drain = drain;
    runDetached(runDrain(done), QStringLiteral("Trackers: scrobble drain failed"), LogLevel::debug);
    return drain;
}

QCoro::Task<void> ScrobbleChannel::runDrain(Promise<void> done)
{
    const LifeGuard::Token life = m_life.token();
    while (!m_waiting.empty()) {
        // Taken out of the queue before the wait, so clearWaiting() and the push-out in enqueue()
        // cannot reach the send under way.
        QueuedScrobble next = std::move(m_waiting.front());
        m_waiting.pop_front();
        try {
            co_await life.guard(next.send());
        } catch (...) {
            m_drain.reset();
            done.setException(std::current_exception());
            co_return;
        }
    }
    // Reset before the promise completes, so a waiter that enqueues when woken starts a new drain
    // instead of joining the finished one.
    m_drain.reset();
    done.setValue();
}

QCoro::Task<void> ScrobbleChannel::settle()
{
    const LifeGuard::Token life = m_life.token();
    while (m_drain) {
        const SharedFuture<void> drain = *m_drain;
        try {
            co_await life.guard(drain);
        } catch (...) {
            // A failed drain has ended as well; what it left waits for the next one.
        }
        // A different drain here was started while this one was awaited, so the loop waits for it
        // too; the same one is over and must not be awaited again.
        if (!m_drain || m_drain->sameAs(drain))
            co_return;
    }
}

QList<TrackerScrobbleState> ScrobbleChannel::waitingStates() const
{
    QList<TrackerScrobbleState> states;
    for (const QueuedScrobble &queued : m_waiting)
        states << queued.state;
    return states;
}

QString PlaybackTarget::scrobbleLabel(TrackerScrobbleState state)
{
    return QStringLiteral("scrobble ") + enumName(state);
}

bool PlaybackTarget::accepts(TrackerScrobbleState state, qint64 nowMs) const
{
    const ScrobblePolicy policy = tracker().scrobblePolicy();
    if (state == TrackerScrobbleState::seek) {
        // A seek needs a running playback. record() stores a seek as a start, so one seek may
        // follow another.
        if (!policy.seekInterval || m_lastState != TrackerScrobbleState::start)
            return false;
        return !m_lastSeekAtMs || nowMs - *m_lastSeekAtMs >= policy.seekInterval->count();
    }
    if ((state == TrackerScrobbleState::pause || state == TrackerScrobbleState::stop) && !m_started)
        return false;
    // Only a repeat of the last state is throttled: start at 0 ms, pause at 200 and start at 400
    // all pass, while a pause at 200 and again at 1199 drops the second, and at 1200 lets it
    // through.
    if (m_lastState == state && m_lastSentAtMs) {
        const qint64 since = nowMs - *m_lastSentAtMs;
        if (since < kScrobbleRepeatGapMs)
            return false;
        if (state == TrackerScrobbleState::start && since < policy.startWindow.count())
            return false;
    }
    return true;
}

void PlaybackTarget::record(TrackerScrobbleState state, qint64 nowMs)
{
    if (state == TrackerScrobbleState::seek) {
        m_lastSeekAtMs = nowMs;
        m_lastState = TrackerScrobbleState::start;
        m_lastSentAtMs = nowMs;
        return;
    }
    m_lastState = state;
    m_lastSentAtMs = nowMs;
    if (state == TrackerScrobbleState::start)
        m_started = true;
}

void PlaybackTarget::confirmReported(TrackerScrobbleState state)
{
    if (state == TrackerScrobbleState::stop)
        m_stopConfirmed = true;
}

bool PlaybackTarget::bindingIntact(const QString &label) const
{
    if (!bindingChanged())
        return true;
    scrobbleLog().debug(tracker().name() + QStringLiteral(": skipped ") + label + QStringLiteral(" — account rebound"));
    return false;
}

SharedFuture<void> sendScrobble(const TrackerContext &context, TrackerScrobbleState state,
                                const PlaybackTargets &targets, double progressPercent)
{
    if (targets.empty())
        return SharedFuture<void>::completed();
    // One reading serves all targets, so they are throttled against the same instant.
    const qint64 now = appClock().steadyMs();
    std::vector<SharedFuture<void>> drains;
    for (const std::shared_ptr<PlaybackTarget> &target : targets) {
        RealtimeScrobbleTracker &tracker = target->tracker();
        if (!target->bindingIntact(PlaybackTarget::scrobbleLabel(state)))
            continue;
        if (!tracker.canReportPlayback() || !tracker.shouldScrobbleForLibrary(context.libraryGlobalKey))
            continue;
        if (!target->accepts(state, now))
            continue;
        // Recorded only after every check has passed, so a skipped target keeps its throttle
        // unchanged.
        target->record(state, now);
        ScrobbleChannel::Send send = [target, context, state, progressPercent] {
            return reportScrobble(target, context, state, progressPercent);
        };
        drains.push_back(target->channel().enqueue(state, std::move(send)));
    }
    return whenScrobblesDrained(drains);
}

QCoro::Task<void> settleScrobbles(std::vector<ScrobbleChannel *> channels)
{
    std::vector<QCoro::Task<void>> settles;
    settles.reserve(channels.size());
    // The tasks start as they are created, so the channels settle side by side. The pointers are
    // not owned and must stay valid until the wait ends.
    for (ScrobbleChannel *channel : channels)
        settles.push_back(channel->settle());
    co_await awaitAll(std::move(settles));
}

} // namespace zorvan
