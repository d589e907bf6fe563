/*
 * Drives StartupBootstrap through its hooks and checks how it moves between loading, failed and
 * ready. The first frame begins an attempt, which stays open until the test settles a promise with
 * dependencies or an error. A failure builds a view whose callbacks lead to a retry or a repair,
 * and a result that comes after disposal goes to the discard hook. Counters and lists in the
 * fixture record which hooks were called.
 */
#include "app/composition/root/app_shell.h"

#include "app/i18n/locale_settings.h"
#include "app/services/settings/prefs_recovery.h"
#include "app/utils/async/shared_future.h"
#include "app/utils/errors.h"
#include "tests/support/coro.h"
#include "tests/support/event_loop.h"
#include "tests/support/temp_data_root.h"

#include <gtest/gtest.h>

namespace zorvan {
namespace {

// A shell whose attempts, repairs and theme the test completes by hand.
class StartupBootstrapTest : public ::testing::Test
{
protected:
    // The hooks capture the fixture, so a shell built from them must be gone before the fixture
    // is.
    StartupBootstrapHooks hooks()
    {
        StartupBootstrapHooks h;
        h.initialize = [this]() -> QCoro::Task<StartupDependencies> {
            ++attempts;
            // A promise can be settled once, so each attempt gets its own. Tests settle the member
            // after the attempt has begun; a result set earlier would go to the promise replaced
            // here.
            attempt = Promise<StartupDependencies>();
            const SharedFuture<StartupDependencies> result = attempt.future();
            co_return co_await result;
        };
        h.discard = [this](StartupDependencies deps) -> QCoro::Task<void> {
            discarded.push_back(deps.database);
            co_return;
        };
        h.builder = [](const StartupDependencies &) { return QVariantMap{{"built", true}}; };
        h.onReady = [this](const StartupDependencies &) { ++readyCalls; };
        h.describeFailure = [](std::exception_ptr error) {
            return describeStartupFailure(error, std::nullopt, StartupDiagnosticsIdentity());
        };
        h.recordFailure = [this](StartupFailureRecord record) { recorded.push_back(record); };
        h.consumePrevious = [this] { ++consumed; };
        h.repair = [this](QQuickItem *, StartupFailureRecord, std::exception_ptr) -> QCoro::Task<StartupRepairResult> {
            ++repairs;
            // Unlike an attempt, a repair does not renew its promise, so a test that repairs
            // repeatedly has to replace repairOutcome itself.
            const SharedFuture<StartupRepairResult> result = repairOutcome.future();
            co_return co_await result;
        };
        h.reportRepairFailed = [this](QQuickItem *) { ++repairFailedReports; };
        h.resolveTheme = []() -> QCoro::Task<ThemeMode> { co_return ThemeMode::oled; };
        h.makeFailureView = [this](StartupFailureViewProps props, QObject *parent) {
            return new StartupFailureViewState(std::move(props), locale.currentTranslations(), DiagnosticsUploader(),
                                               parent);
        };
        h.quit = []() -> QCoro::Task<bool> { co_return true; };
        h.mark = [this](AndroidStartupPhase phase) { marks << startupMarkerId(phase); };
        return h;
    }

    // Each call makes a new database object, so the pointer tells one result from another even
    // though the path is the same.
    StartupDependencies deps()
    {
        return {.database = std::make_shared<AppDatabase>(root.path() + QStringLiteral("/db.sqlite"))};
    }
    // Keeps the phase and the cause apart: a storage phase around a FileSystemError is later
    // recorded with phase storage and shown with the error type "FileSystemError".
    static std::exception_ptr phaseError(StartupPhase phase, std::exception_ptr inner)
    {
        return std::make_exception_ptr(StartupPhaseException(phase, inner));
    }
    // A failure the view offers a repair for, unlike the FileSystemError in the storage phase.
    std::exception_ptr corruptStore() const
    {
        return phaseError(StartupPhase::preferences,
                          std::make_exception_ptr(
                                  CorruptPreferenceStoreException("FormatException", 0, true, PrefsStoreShape())));
    }

    test::TempDataRoot root;
    i18n::LocaleSettings locale;
    Promise<StartupDependencies> attempt;
    Promise<StartupRepairResult> repairOutcome;
    int attempts = 0;
    int readyCalls = 0;
    int consumed = 0;
    int repairs = 0;
    int repairFailedReports = 0;
    std::vector<std::shared_ptr<AppDatabase>> discarded;
    std::vector<StartupFailureRecord> recorded;
    QStringList marks;
};

TEST_F(StartupBootstrapTest, theFirstFrameStartsTheGatesAndASuccessReplacesTheShellForGood)
{
    StartupBootstrap shell(hooks());
    shell.start();
    test::drainEvents();
    EXPECT_EQ(shell.themeMode(), StartupBootstrap::ThemeLook::dark); // oled is drawn in dark mode
    EXPECT_EQ(shell.storedTheme(), "oled");
    EXPECT_EQ(shell.status(), StartupBootstrap::Status::loading);
    // start() has resolved the theme by now, but the gates wait for the first frame.
    EXPECT_EQ(attempts, 0);

    shell.onFirstFrame();
    EXPECT_EQ(marks, QStringList{"first_frame"});
    EXPECT_EQ(attempts, 1);
    shell.retry(); // ignored while the attempt runs
    EXPECT_EQ(attempts, 1);

    attempt.setValue(deps());
    test::spinUntil([&] { return shell.isReady(); });
    EXPECT_EQ(shell.status(), StartupBootstrap::Status::ready);
    EXPECT_EQ(shell.rootProperties().value("built"), true);
    EXPECT_EQ(readyCalls, 1);
    EXPECT_EQ(consumed, 1);
    shell.retry(); // never again once ready
    EXPECT_EQ(attempts, 1);
}

TEST_F(StartupBootstrapTest, aFailedGateShowsTheFailureViewAndRetryRunsEveryGateAgain)
{
    StartupBootstrap shell(hooks());
    // The first frame is enough to begin an attempt, even without start().
    shell.onFirstFrame();
    attempt.setException(phaseError(StartupPhase::storage, std::make_exception_ptr(FileSystemError("gone"))));
    test::spinUntil([&] { return shell.status() == StartupBootstrap::Status::failed; });

    ASSERT_EQ(recorded.size(), 1u);
    EXPECT_EQ(recorded[0].phase(), StartupPhase::storage);
    ASSERT_TRUE(shell.failureView());
    const StartupFailureViewProps &props = shell.failureView()->props();
    EXPECT_EQ(props.failure.errorType(), "FileSystemError");
    EXPECT_FALSE(props.onRepair); // not repairable
    EXPECT_FALSE(props.busy);

    props.onRetry();
    // Read without running the event loop: the retry calls initialize before it returns.
    EXPECT_EQ(attempts, 2);
    EXPECT_EQ(shell.status(), StartupBootstrap::Status::loading); // the progress indicator again, not the failure view
    EXPECT_FALSE(shell.failure());
    attempt.setValue(deps());
    test::spinUntil([&] { return shell.isReady(); });
    // Dependencies that the shell accepted are in use, so they must not reach the discard hook.
    EXPECT_TRUE(discarded.empty());
}

TEST_F(StartupBootstrapTest, aResultArrivingAfterTheShellWentAwayIsDiscarded)
{
    auto shell = std::make_unique<StartupBootstrap>(hooks());
    shell->onFirstFrame();
    // This copy shares the database pointer with the value handed over below, which lets the test
    // check that exactly this result was discarded.
    const StartupDependencies late = deps();
    // Disposed but not destroyed, so the shell can still be asked whether the late result made it
    // ready.
    shell->dispose();
    attempt.setValue(late);
    test::spinUntil([&] { return !discarded.empty(); });
    ASSERT_EQ(discarded.size(), 1u);
    EXPECT_EQ(discarded[0], late.database);
    EXPECT_FALSE(shell->isReady());
    EXPECT_EQ(readyCalls, 0);
}

TEST_F(StartupBootstrapTest, repairOutcomesRetryRestartOrReportAFailure)
{
    struct Case
    {
        const char *name;
        std::optional<StartupRepairResult> outcome; // none: the repair throws
        int attemptsAfter;
        bool restartRequired;
        int failedReports;
    };
    // The first attempt fails in each case, so attempts starts at 1. A repair that answers retry
    // begins another and makes it 2; restart, declined and failed leave it at 1.
    const std::vector<Case> cases{
            {"retry", StartupRepairResult::retry, 2, false, 0},
            {"restart", StartupRepairResult::restart, 1, true, 0},
            {"declined", StartupRepairResult::none, 1, false, 0},
            {"failed", std::nullopt, 1, false, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        attempts = 0;
        repairFailedReports = 0;
        // The previous case settled its promise, so this one needs a new one before its repair
        // begins.
        repairOutcome = Promise<StartupRepairResult>();
        // Lives for one case, so no failed or restart-required state carries over to the next.
        StartupBootstrap shell(hooks());
        shell.onFirstFrame();
        attempt.setException(corruptStore());
        test::spinUntil([&] { return shell.status() == StartupBootstrap::Status::failed; });
        ASSERT_TRUE(shell.failureView()->props().onRepair);

        shell.failureView()->props().onRepair();
        // Checked before the repair is settled: the shell and the view's busy flag must change as
        // soon as the repair begins, so that a second request can be turned away.
        EXPECT_TRUE(shell.isRepairing());
        EXPECT_TRUE(shell.failureView()->props().busy);
        shell.repair(); // one repair at a time
        if (c.outcome)
            repairOutcome.setValue(*c.outcome);
        else
            repairOutcome.setException(std::make_exception_ptr(StateError("cannot write")));
        test::spinUntil([&] { return !shell.isRepairing(); });
        EXPECT_EQ(attempts, c.attemptsAfter);
        EXPECT_EQ(shell.restartRequired(), c.restartRequired);
        EXPECT_EQ(repairFailedReports, c.failedReports);
        if (c.restartRequired) {
            EXPECT_TRUE(shell.failureView()->props().restartRequired);
            shell.repair(); // no repair after one that needs a restart
            EXPECT_FALSE(shell.isRepairing());
        }
        // Only the retry case gets here with an attempt still open. Settling it shows that a
        // repaired start can become ready.
        if (attempts == 2) {
            attempt.setValue(deps());
            test::spinUntil([&] { return shell.isReady(); });
        }
    }
}

} // namespace
} // namespace zorvan
