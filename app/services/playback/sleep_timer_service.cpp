/*
 * Runs a countdown against a deadline on the steady clock, or waits armed for a video to end.
 * Starting either mode first cancels the other, so the two share m_callback without overlapping.
 * Each tick recomputes the remaining time from the deadline, and state changes end in
 * notifyChanges, which signals the sections and then changed(). An expired countdown emits
 * prompt() and keeps its length and callback, which restartTimer needs.
 */
#include "app/services/playback/sleep_timer_service.h"

#include "app/services/playback/player_services_log.h"
#include "app/utils/errors.h"
#include "app/utils/logging/app_logger.h"

namespace zorvan {

namespace {

AppLogger sleepTimerServiceLog()
{
    return appLogger(lcPlayerServices());
}

} // namespace

SleepTimerService::SleepTimerService(QObject *parent) : QObject(parent)
{
    m_sections.remember();
}

SleepTimerService::~SleepTimerService() = default;

void SleepTimerService::notifyChanges()
{
    m_sections.notify();
    Q_EMIT changed();
}

// cancelTimer wipes the callback and the last duration, so the new values are stored after it. The
// tick timer is created once and reused by later starts.
void SleepTimerService::startTimer(qint64 durationMs, Callback callback)
{
    if (m_disposed)
        return;
    cancelTimer();
    m_lastDurationMs = durationMs;
    m_totalDurationMs = durationMs;
    m_endSteadyMs = appClock().steadyMs() + durationMs;
    m_callback = std::move(callback);
    sleepTimerServiceLog().debug(QStringLiteral("Sleep timer started: %1 minutes").arg(durationMs / 60'000));
    if (!m_tick)
        m_tick = std::make_unique<ClockTimer>(appClock());
    m_tick->start(
            kTickMs, [this] { onTick(); }, true);
    notifyChanges();
}

void SleepTimerService::onTick()
{
    const std::optional<qint64> remaining = remainingMs();
    // Less than a full second left counts as finished: with 999 ms remaining the prompt comes now,
    // not a tick later.
    if (!remaining || *remaining < 1000) {
        sleepTimerServiceLog().debug(QStringLiteral("Sleep timer completed - showing prompt"));
        stopTick();
        m_endSteadyMs.reset();
        m_totalDurationMs.reset();
        notifyChanges();
        Q_EMIT prompt();
        return;
    }
    notifyChanges();
}

void SleepTimerService::cancelTimer()
{
    if (m_disposed)
        return;
    // An expired countdown still has its last duration, so cancelling it clears that and notifies;
    // with nothing set, no signal is sent.
    if (!isTicking() && !m_lastDurationMs && !m_endOfVideoArmed)
        return;
    sleepTimerServiceLog().debug(QStringLiteral("Sleep timer cancelled"));
    stopTick();
    m_endSteadyMs.reset();
    m_totalDurationMs.reset();
    m_lastDurationMs.reset();
    m_callback = nullptr;
    m_endOfVideoArmed = false;
    m_restartAsEndOfVideo = false;
    notifyChanges();
}

void SleepTimerService::extendTimer()
{
    if (m_disposed || !m_endSteadyMs)
        return;
    *m_endSteadyMs += kExtensionMs;
    // A 30-minute countdown now totals 45, but m_lastDurationMs stays at 30, so a restart uses the
    // chosen length.
    m_totalDurationMs = m_totalDurationMs.value_or(0) + kExtensionMs;
    sleepTimerServiceLog().debug(QStringLiteral("Sleep timer extended by 15 minutes"));
    notifyChanges();
}

void SleepTimerService::armEndOfVideo(Callback callback)
{
    if (m_disposed)
        return;
    cancelTimer();
    m_endOfVideoArmed = true;
    m_callback = std::move(callback);
    sleepTimerServiceLog().debug(QStringLiteral("Sleep timer armed: end of current video"));
    notifyChanges();
}

void SleepTimerService::notifyVideoCompleted()
{
    if (m_disposed || !m_endOfVideoArmed)
        return;
    sleepTimerServiceLog().debug(QStringLiteral("Sleep timer (end of video) triggered"));
    // Disarmed before the callback runs, so a second report does nothing and a callback that arms
    // again is not undone. The local copy keeps the function alive if it calls cancelTimer.
    m_endOfVideoArmed = false;
    const Callback callback = m_callback;
    if (callback) {
        try {
            callback();
        } catch (...) {
            sleepTimerServiceLog().error(QStringLiteral("Error executing sleep timer callback"),
                                         errorText(std::current_exception()));
        }
    }
    notifyChanges();
}

void SleepTimerService::restartTimer()
{
    if (m_lastDurationMs && m_callback) {
        const qint64 duration = *m_lastDurationMs;
        // Both values are copied out because startTimer cancels first, which clears the members.
        Callback callback = m_callback;
        startTimer(duration, std::move(callback));
    }
}

void SleepTimerService::markNeedsRestart()
{
    // Only a timer still running is carried into the next player: one that
    // already expired keeps its last duration for the sheet, but must not
    // start a fresh countdown in a playback the user started later.
    if (m_disposed || !isActive())
        return;
    m_restartNeeded = true;
    m_restartAsEndOfVideo = m_endOfVideoArmed;
}

void SleepTimerService::restartIfNeeded(Callback callback)
{
    if (m_disposed || !m_restartNeeded)
        return;
    m_restartNeeded = false;
    if (m_restartAsEndOfVideo) {
        m_restartAsEndOfVideo = false;
        armEndOfVideo(std::move(callback));
    } else if (m_lastDurationMs) {
        // Starts the full last duration, not the rest: a 30-minute timer marked with 10 minutes
        // left runs 30 again.
        startTimer(*m_lastDurationMs, std::move(callback));
    }
}

void SleepTimerService::dispose()
{
    stopTick();
    m_disposed = true;
}

void SleepTimerService::stopTick()
{
    if (m_tick)
        m_tick->stop();
}

std::optional<qint64> SleepTimerService::remainingMs() const
{
    if (!m_endSteadyMs)
        return std::nullopt;
    // A late tick can pass the deadline: an end of 5000 read at 5200 gives 0, not -200.
    return std::max<qint64>(0, *m_endSteadyMs - appClock().steadyMs());
}

} // namespace zorvan
