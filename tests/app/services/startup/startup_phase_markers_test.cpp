/*
 * Checks that each start-up mark is logged with the milliseconds elapsed so far and also becomes a
 * breadcrumb for the crash reporter. Until telemetry is declared ready the breadcrumbs wait in a
 * queue, and from then on they go out directly. A manual clock gives exact times, and a recording
 * reporter stands in for the real one while the scoped object lives.
 */
#include "app/services/startup/startup_phase_markers.h"

#include "app/utils/clock.h"
#include "app/utils/logging/app_logger.h"
#include "tests/support/recording_crash_reporter.h"

#include <gtest/gtest.h>

namespace zorvan {
namespace {

QStringList phaseLines()
{
    QStringList lines;
    const QList<LogEntry> logs = MemoryLogOutput::getLogs(); // newest first
    // Walked backwards to get the marks in the order they were made, and filtered by prefix so
    // that other log lines do not disturb the comparison.
    for (auto it = logs.rbegin(); it != logs.rend(); ++it) {
        if (it->message.startsWith(QStringLiteral("Startup phase: ")))
            lines << it->message;
    }
    return lines;
}

TEST(StartupPhaseMarkers, logsEachMarkInOrderWithElapsedTimeThatNeverGoesBack)
{
    ManualClock clock;
    test::RecordingCrashReporter reporter;
    ScopedCrashReporter scopedReporter(reporter);
    MemoryLogOutput::clearLogs();
    AndroidExitDiagnostics markers(clock);

    // Each number is how far the clock moves before that mark, not the time expected in the log.
    // The log shows the running sum: database_open_started comes at 0 + 5 + 40 + 10 = 55.
    const std::vector<std::pair<AndroidStartupPhase, qint64>> steps{
            {AndroidStartupPhase::moduleMain, 0},     {AndroidStartupPhase::runApp, 5},
            {AndroidStartupPhase::firstFrame, 40},    {AndroidStartupPhase::databaseOpenStarted, 10},
            {AndroidStartupPhase::databaseReady, 7},  {AndroidStartupPhase::credentialsLoaded, 3},
            {AndroidStartupPhase::bindingStarted, 0}, {AndroidStartupPhase::bindingSettled, 100},
            {AndroidStartupPhase::mainScreen, 1},
    };
    // The set-up screen marks its phases by identifier.
    for (const auto &[phase, advance] : steps) {
        clock.advance(advance);
        // Compares enum values, so it relies on the phases being declared in start-up order.
        if (phase >= AndroidStartupPhase::credentialsLoaded)
            markers.markStartupPhase(startupMarkerId(phase));
        else
            markers.markStartupPhase(phase);
    }
    // An unknown identifier is ignored without an error: the expected list ends with main_screen.
    markers.markStartupPhase(QStringLiteral("no_such_phase"));
    EXPECT_EQ(phaseLines(),
              (QStringList{
                      "Startup phase: phase=module_main elapsedMs=0",
                      "Startup phase: phase=run_app elapsedMs=5",
                      "Startup phase: phase=first_frame elapsedMs=45",
                      "Startup phase: phase=database_open_started elapsedMs=55",
                      "Startup phase: phase=database_ready elapsedMs=62",
                      "Startup phase: phase=credentials_loaded elapsedMs=65",
                      "Startup phase: phase=binding_started elapsedMs=65",
                      "Startup phase: phase=binding_settled elapsedMs=165",
                      "Startup phase: phase=main_screen elapsedMs=166",
              }));
}

TEST(StartupPhaseMarkers, queuesBreadcrumbsUntilTelemetryIsReadyThenSendsAtOnce)
{
    ManualClock clock;
    test::RecordingCrashReporter reporter;
    ScopedCrashReporter scopedReporter(reporter);
    AndroidExitDiagnostics markers(clock);

    markers.markStartupPhase(AndroidStartupPhase::moduleMain);
    clock.advance(3);
    markers.markStartupPhase(AndroidStartupPhase::runApp);
    markers.markStartupPhase(AndroidStartupPhase::firstFrame);
    EXPECT_TRUE(reporter.breadcrumbs.isEmpty());
    // The queue keeps the time of each mark. The clock moved by 3 only once, so the last two marks
    // share that value.
    EXPECT_EQ(markers.pendingBreadcrumbs(),
              (std::vector<AndroidExitDiagnostics::Mark>{{0, "module_main"}, {3, "run_app"}, {3, "first_frame"}}));

    markers.markTelemetryReady();
    const QList<QPair<QString, QString>> queued{{"Startup phase module_main", "startup.phase"},
                                                {"Startup phase run_app", "startup.phase"},
                                                {"Startup phase first_frame", "startup.phase"}};
    EXPECT_EQ(reporter.breadcrumbs, queued);
    EXPECT_TRUE(markers.pendingBreadcrumbs().empty());

    markers.markTelemetryReady(); // a second call sends nothing again
    markers.markStartupPhase(AndroidStartupPhase::databaseReady);
    // Three breadcrumbs from the queue and one sent directly. A mismatch stops the test here,
    // before last() could be called on an empty list.
    ASSERT_EQ(reporter.breadcrumbs.size(), 4);
    EXPECT_EQ(reporter.breadcrumbs.last().first, "Startup phase database_ready");
}

} // namespace
} // namespace zorvan
