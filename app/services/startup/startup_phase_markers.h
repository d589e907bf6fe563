#pragma once

#include "app/utils/clock.h"

#include <QString>

#include <optional>
#include <vector>

namespace zorvan {

// The nine fixed points of a start, in the order a normal start passes them.
enum class AndroidStartupPhase {
    moduleMain,
    runApp,
    firstFrame,
    databaseOpenStarted,
    databaseReady,
    credentialsLoaded,
    bindingStarted,
    bindingSettled,
    mainScreen,
};

// "module_main", "run_app", "first_frame", "database_open_started", ...
QString startupMarkerId(AndroidStartupPhase phase);
// The phase of an identifier; none for another text.
std::optional<AndroidStartupPhase> startupMarkerFromId(const QString &id);

// The start-up's stopwatch and its marks: each mark logs
// "Startup phase: phase=<id> elapsedMs=<ms>" (the elapsed time never goes
// backwards) and goes to the crash reporter's breadcrumb trail, queued until
// the preference store is open (markTelemetryReady). One instance per run,
// made by the entry and handed to whoever marks a phase (the start-up gates,
// the set-up screen). Nothing here throws. UI thread only.
class AndroidExitDiagnostics
{
public:
    struct Mark
    {
        qint64 elapsedMs = 0;
        QString phase;
        bool operator==(const Mark &) const = default;
    };

    // The stopwatch runs on `clock` from the first mark.
    explicit AndroidExitDiagnostics(Clock &clock = appClock()) : m_clock(clock) {}
    AndroidExitDiagnostics(const AndroidExitDiagnostics &) = delete;
    AndroidExitDiagnostics &operator=(const AndroidExitDiagnostics &) = delete;

    void markStartupPhase(AndroidStartupPhase phase);
    // The same by identifier ("credentials_loaded"); an unknown one is logged and ignored.
    void markStartupPhase(const QString &id);
    // Sends the queued marks to the breadcrumb trail, in their order; marks
    // from now on go at once. Later calls do nothing.
    void markTelemetryReady();

    bool telemetryReady() const { return m_telemetryReady; }
    // The marks waiting for telemetry.
    const std::vector<Mark> &pendingBreadcrumbs() const { return m_pending; }

private:
    void sendBreadcrumb(const Mark &mark) const;

    Clock &m_clock;
    std::optional<qint64> m_startedAt;
    qint64 m_lastElapsed = 0;
    std::vector<Mark> m_pending;
    bool m_telemetryReady = false;
};

} // namespace zorvan
