/*
 * Turns startup points into timed marks, logs them and passes them to the crash reporter. A mark
 * carries the time since the first one, is logged at once, and then goes out as a breadcrumb or
 * waits in m_pending until markTelemetryReady flushes the queue. Failures are swallowed along the
 * way, so marking does not interrupt the start.
 */
#include "app/services/startup/startup_phase_markers.h"

#include "app/services/services_log.h"
#include "app/utils/logging/app_logger.h"
#include "app/utils/logging/crash_reporter.h"

#include <array>

namespace zorvan {

namespace {

// Indexed by the enum's numeric value, so the order must match AndroidStartupPhase:
// databaseOpenStarted is 3 and finds "database_open_started" at index 3.
constexpr std::array<const char *, 9> kIds{
        "module_main",        "run_app",         "first_frame",     "database_open_started", "database_ready",
        "credentials_loaded", "binding_started", "binding_settled", "main_screen",
};

} // namespace

QString startupMarkerId(AndroidStartupPhase phase)
{
    // at() throws for a value beyond the table; markStartupPhase catches that and drops the mark.
    return QString::fromLatin1(kIds.at(std::size_t(phase)));
}

std::optional<AndroidStartupPhase> startupMarkerFromId(const QString &id)
{
    for (std::size_t i = 0; i < kIds.size(); ++i) {
        if (id == QLatin1String(kIds[i]))
            return AndroidStartupPhase(i);
    }
    return std::nullopt;
}

void AndroidExitDiagnostics::markStartupPhase(const QString &id)
{
    if (const std::optional<AndroidStartupPhase> phase = startupMarkerFromId(id))
        markStartupPhase(*phase);
    else
        appLogger(lcStartup()).debug(QStringLiteral("Unknown start-up phase ") + id);
}

void AndroidExitDiagnostics::markStartupPhase(AndroidStartupPhase phase)
{
    try {
        const qint64 now = m_clock.steadyMs();
        if (!m_startedAt)
            m_startedAt = now;
        // The first mark reads 0. If the last was 250 ms and the clock now gives 240, the result
        // stays 250.
        const qint64 elapsed = std::max(now - *m_startedAt, m_lastElapsed);
        m_lastElapsed = elapsed;
        const Mark mark{elapsed, startupMarkerId(phase)};
        try {
            appLogger(lcStartup())
                    .info(QStringLiteral("Startup phase: phase=%1 elapsedMs=%2").arg(mark.phase).arg(elapsed));
        } catch (...) {
            // A mark must never stop the start; the breadcrumb still goes.
        }
        if (m_telemetryReady)
            sendBreadcrumb(mark);
        else
            m_pending.push_back(mark);
    } catch (...) {
        // Marks are best effort by contract: nothing here reaches the caller.
    }
}

void AndroidExitDiagnostics::markTelemetryReady()
{
    if (m_telemetryReady)
        return;
    m_telemetryReady = true;
    // The queue is emptied before sending, so a queued mark is handed over once.
    const std::vector<Mark> queued = std::exchange(m_pending, {});
    for (const Mark &mark : queued)
        sendBreadcrumb(mark);
}

void AndroidExitDiagnostics::sendBreadcrumb(const Mark &mark) const
{
    try {
        appCrashReporter().addBreadcrumb(QStringLiteral("Startup phase ") + mark.phase,
                                         QStringLiteral("startup.phase"));
    } catch (...) {
        // The hand-over is best effort: a failure loses this one breadcrumb.
        appLogger(lcStartup())
                .debug(QStringLiteral("Could not hand a start-up mark to the crash reporter"),
                       errorText(std::current_exception()));
    }
}

} // namespace zorvan
