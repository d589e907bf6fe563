/*
 * Runs one media switch at a time and remembers which item was switched to successfully.
 * dispatch() starts the action detached and waits on a promise that the action, the time limit or
 * the destructor settles, whichever comes first. Two tokens guard what follows the wait: one tells
 * whether the dispatcher still exists, the other whether reset() was called meanwhile. Callers are
 * expected to ask shouldDispatch() first, as dispatch() does not check it.
 */
#include "app/watch_together/services/current_playback_dispatcher.h"

#include "app/utils/async/task_helpers.h"
#include "app/utils/logging/app_logger.h"
#include "app/watch_together/watch_together_log.h"

namespace zorvan {

namespace {

// Awaits the switch and hands its answer over; a failure answers false.
QCoro::Task<void> completeSwitch(CurrentPlaybackDispatcher::Action action, Promise<bool> outcome, QString key)
{
    bool result = false;
    try {
        QCoro::Task<bool> running = action();
        result = co_await running;
    } catch (...) {
        appLogger(lcWatchTogether())
                .warning(QStringLiteral("WatchTogether: media switch dispatch failed for ") + key,
                         errorText(std::current_exception()));
        result = false;
    }
    outcome.setValue(result);
}

} // namespace

CurrentPlaybackDispatcher::CurrentPlaybackDispatcher(Clock &clock) : m_clock(clock) {}

CurrentPlaybackDispatcher::~CurrentPlaybackDispatcher()
{
    // Ended before the outcomes are settled, so that a dispatch() resumed by them stops at its
    // life check and touches no member.
    m_generations.end();
    // Lets the waiting switches finish; they record nothing now.
    std::vector<Waiting> waiting = std::move(m_waiting);
    for (Waiting &entry : waiting) {
        m_clock.cancel(entry.limitTimer);
        entry.outcome.setValue(false);
    }
}

QString CurrentPlaybackDispatcher::playbackKey(const QString &ratingKey, const QString &serverId)
{
    return serverId + u':' + ratingKey;
}

void CurrentPlaybackDispatcher::reset()
{
    // Makes the generation tokens of running switches stale but leaves their life tokens valid, so
    // they still clean up their own timers.
    m_generations.supersede();
    m_inFlightKey.reset();
    m_handledKey.reset();
}

bool CurrentPlaybackDispatcher::shouldDispatch(const QString &key) const
{
    return m_handledKey != key && !m_inFlightKey;
}

QCoro::Task<void> CurrentPlaybackDispatcher::dispatch(QString key, Action action)
{
    // Set before the action starts, so shouldDispatch() refuses other items from this moment.
    m_inFlightKey = key;
    const LifeGuard::Token life = m_generations.token();
    const LifeGuard::Token generation = m_generations.current();
    Promise<bool> outcome;
    // A late answer finds the outcome settled already and is ignored.
    const Clock::TimerId limitTimer =
            m_clock.schedule(dispatchLimitMs, [outcome]() mutable { outcome.setValue(false); });
    m_waiting.push_back(Waiting{limitTimer, outcome});
    // Detached, so the time limit can end the wait below while the action itself is not cancelled.
    runDetached(completeSwitch(std::move(action), outcome, key),
                QStringLiteral("WatchTogether: media switch dispatch failed for ") + key);
    const SharedFuture<bool> answer = outcome.future();
    const bool result = co_await answer;
    // Must come before any use of a member, since the dispatcher may be gone after the wait.
    if (!life.alive())
        co_return;
    m_clock.cancel(limitTimer);
    // Done before the generation check, because a switch overtaken by a reset has to leave the
    // list too.
    std::erase_if(m_waiting, [limitTimer](const Waiting &entry) { return entry.limitTimer == limitTimer; });
    // After a reset the in-flight key may already belong to a newer switch and must not be cleared
    // here.
    if (!generation.alive())
        co_return;
    m_inFlightKey.reset();
    if (result)
        m_handledKey = key;
}

} // namespace zorvan
