/*
 * Runs the application's start-up sequence with replaceable actions and checks its order, its time
 * limit for optional gates, and what happens when a gate fails. Each action adds its name to one
 * list, so the list shows the path taken through the gates. An optional gate that hangs or throws
 * is logged and passed over, while a required one ends the start with an error that is turned into
 * a failure record. The last tests cover the retry around opening the database when the disk is
 * full.
 */
#include "app/services/startup/startup_gates.h"

#include "app/services/settings/preference_services.h"
#include "app/services/settings/prefs_recovery.h"
#include "app/services/settings/sensitive_prefs.h"
#include "app/services/settings/settings_service.h"
#include "app/services/startup/storage_service.h"
#include "app/utils/async/shared_future.h"
#include "app/utils/clock.h"
#include "app/utils/errors.h"
#include "tests/support/coro.h"
#include "tests/support/event_loop.h"
#include "tests/support/memory_log.h"
#include "tests/support/temp_data_root.h"

#include <gtest/gtest.h>

namespace zorvan {
namespace {

using test::runTask;

using test::logged;

// Gates whose actions record their names and succeed at once; a test replaces
// the ones it needs.
class StartupGatesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        MemoryLogOutput::clearLogs();
        settings = runTask(preferences.settings());
        storage = runTask(preferences.storage());
        database = std::make_shared<AppDatabase>(root.path() + QStringLiteral("/db.sqlite"));
        // The actions hand out copies of the fixture's shared pointers, so a test can check that
        // the start returns the very objects the gates opened.
        actions.openSettings = [this]() -> QCoro::Task<std::shared_ptr<SettingsService>> {
            steps << "preferences";
            co_return std::shared_ptr<SettingsService>(settings);
        };
        actions.afterPreferences = [this](SettingsService &) { steps << "afterPreferences"; };
        actions.applyLocale = [this](SettingsService &) -> QCoro::Task<void> {
            steps << "locale";
            co_return;
        };
        actions.initializeWindowManager = [this]() -> QCoro::Task<void> {
            steps << "window-manager";
            co_return;
        };
        actions.detectDeviceCapabilities = [this](SettingsService &) -> QCoro::Task<void> {
            steps << "device-capabilities";
            co_return;
        };
        actions.openStorage = [this]() -> QCoro::Task<std::shared_ptr<StorageService>> {
            steps << "storage";
            co_return std::shared_ptr<StorageService>(storage);
        };
        actions.openDatabase = [this]() -> QCoro::Task<AppDatabaseBootstrap> {
            steps << "database";
            co_return AppDatabaseBootstrap{database, TvosDatabaseRecoveryOutcome::fresh};
        };
        actions.applyImageCacheBudget = [this]() -> QCoro::Task<void> {
            steps << "image-cache";
            co_return;
        };
        actions.initializeDownloadStorage = [this](SettingsService &) -> QCoro::Task<void> {
            steps << "download-storage";
            co_return;
        };
        // Marks go into the same list as the actions, which is how the tests see that one mark
        // comes before the database opens and another after it.
        actions.mark = [this](AndroidStartupPhase phase) { steps << startupMarkerId(phase); };
    }

    test::TempDataRoot root;
    PreferenceServices preferences{root.paths()};
    std::shared_ptr<SettingsService> settings;
    std::shared_ptr<StorageService> storage;
    std::shared_ptr<AppDatabase> database;
    StartupGateActions actions;
    QStringList steps;
};

TEST_F(StartupGatesTest, runsEveryGateInOrderAndHandsOnWhatTheyOpened)
{
    const StartupDependencies deps = runTask(initializeApplication(actions));
    // The whole list is compared, so an extra, missing or moved step fails the test. A new gate
    // has to be added here at its place in the order.
    EXPECT_EQ(steps,
              (QStringList{"preferences", "afterPreferences", "locale", "window-manager", "device-capabilities",
                           "storage", "database_open_started", "database", "database_ready", "image-cache",
                           "download-storage"}));
    EXPECT_EQ(deps.settings, settings);
    EXPECT_EQ(deps.storage, storage);
    EXPECT_EQ(deps.database, database);
    EXPECT_EQ(deps.tvosRecovery, TvosDatabaseRecoveryOutcome::fresh);
}

TEST_F(StartupGatesTest, aHangingLocaleGateDelaysTheStartByItsLimitOnly)
{
    ManualClock clock;
    ScopedClock scoped(clock);
    // Stays incomplete while the start runs, so the locale gate can end only through its limit.
    Promise<void> hang;
    actions.applyLocale = [future = hang.future()](SettingsService &) -> QCoro::Task<void> { co_await future; };

    QCoro::Task<StartupDependencies> start = initializeApplication(actions);
    test::drainEvents();
    // One millisecond before the limit the next gate, the window manager, must not have begun. The
    // step after it reaches the limit, which the log message gives as 10s.
    clock.advance(kOptionalStartupGateLimitMs - 1);
    test::drainEvents();
    EXPECT_FALSE(steps.contains("window-manager"));
    clock.advance(1);
    const StartupDependencies deps = runTask(std::move(start));
    EXPECT_EQ(deps.database, database);
    EXPECT_TRUE(steps.contains("download-storage"));
    EXPECT_TRUE(logged(LogLevel::warning,
                       "Optional startup phase \"locale\" did not finish in 10s; continuing without it"));
    // The locale action was not cancelled: it may still finish later.
    hang.setValue();
    // Lets the abandoned locale coroutine resume and end while the promise and the clock of this
    // test still exist.
    test::drainEvents();
}

// The first replacement has no co_await or co_return, so it is a plain function that throws out of
// the call before any task exists. The second is a coroutine, and its error arrives through the
// task. The gate has to catch both forms.
TEST_F(StartupGatesTest, optionalGateFailuresSyncOrAsyncAreLoggedAndTheStartGoesOn)
{
    // The window manager throws before its first suspension, the image cache after it.
    actions.initializeWindowManager = []() -> QCoro::Task<void> { throw StateError("no window"); };
    actions.applyImageCacheBudget = []() -> QCoro::Task<void> {
        // Even a wait of zero suspends the coroutine, so the error is thrown after the gate has
        // started waiting on the task.
        co_await sleepFor(0);
        throw StateError("no display");
    };
    const StartupDependencies deps = runTask(initializeApplication(actions));
    EXPECT_EQ(deps.database, database);
    EXPECT_TRUE(logged(LogLevel::warning, "Optional startup phase \"window-manager\" failed"));
    EXPECT_TRUE(logged(LogLevel::warning, "Optional startup phase \"image-cache\" failed"));
    EXPECT_TRUE(steps.contains("download-storage"));
}

// One way for a required gate to fail, with the record it should lead to. The phase also chooses
// which action is replaced.
struct RequiredFailureCase
{
    const char *name;
    StartupPhase phase;
    std::exception_ptr error;
    QString expectedType;
    bool repairable;
};

TEST_F(StartupGatesTest, aFailingRequiredGateGivesTheFailureRecordOfItsPhase)
{
    const std::vector<RequiredFailureCase> cases{
            {"corrupt store", StartupPhase::preferences,
             std::make_exception_ptr(CorruptPreferenceStoreException("FormatException", 0, true, {})),
             "CorruptPreferenceStoreException", true},
            {"unreadable credential", StartupPhase::preferences,
             std::make_exception_ptr(UnreadableSensitivePreferenceException("plex_token", "int")),
             "UnreadableSensitivePreferenceException", true},
            {"storage", StartupPhase::storage, std::make_exception_ptr(FileSystemError("disk gone")), "FileSystemError",
             false},
            {"database", StartupPhase::database, std::make_exception_ptr(StateError("locked")), "StateError", false},
    };
    // Never primed in this test, so the records have to fall back to the version text "unknown".
    StartupDiagnosticsIdentity identity;
    for (const RequiredFailureCase &c : cases) {
        SCOPED_TRACE(c.name);
        // A copy for each case, so that the failure put in for one case does not remain for the
        // next.
        StartupGateActions failing = actions;
        auto fail = [error = c.error]() -> QCoro::Task<void> {
            // Rethrowing the stored exception keeps its real type, on which both the recorded type
            // name and the repairable flag depend.
            std::rethrow_exception(error);
            co_return;
        };
        // The last branch takes every phase that is not preferences or storage, so a case for
        // another phase would replace the database action unless it gets a branch of its own.
        if (c.phase == StartupPhase::preferences)
            failing.openSettings = [fail]() -> QCoro::Task<std::shared_ptr<SettingsService>> {
                co_await fail();
                co_return std::shared_ptr<SettingsService>();
            };
        else if (c.phase == StartupPhase::storage)
            failing.openStorage = [fail]() -> QCoro::Task<std::shared_ptr<StorageService>> {
                co_await fail();
                co_return std::shared_ptr<StorageService>();
            };
        else
            failing.openDatabase = [fail]() -> QCoro::Task<AppDatabaseBootstrap> {
                co_await fail();
                co_return AppDatabaseBootstrap{};
            };
        // failureOf gives back the error as a pointer instead of throwing it, and the pointer is
        // null when the task succeeds, hence the check that follows.
        const std::exception_ptr error = test::failureOf(initializeApplication(failing));
        ASSERT_TRUE(error);
        const StartupFailureRecord record = describeStartupFailure(error, std::nullopt, identity);
        EXPECT_EQ(record.phase(), c.phase);
        EXPECT_EQ(record.errorType(), c.expectedType);
        EXPECT_EQ(record.repairable(), c.repairable);
        EXPECT_EQ(record.appVersion(), "unknown"); // not primed
        // Ties the test to a Linux host, since the platform text is read from the running system.
        EXPECT_TRUE(record.platform().startsWith("linux "));
    }
}

TEST_F(StartupGatesTest, isRepairableLooksThroughNestedPhaseWrappers)
{
    const auto corrupt = std::make_exception_ptr(CorruptPreferenceStoreException("FormatException", 3, false, {}));
    // The corrupt store lies two wrappers deep, under preferences and then storage. A look at the
    // outer wrapper alone would find a storage failure and offer no repair.
    const auto wrapped = std::make_exception_ptr(StartupPhaseException(
            StartupPhase::storage, std::make_exception_ptr(StartupPhaseException(StartupPhase::preferences, corrupt))));
    EXPECT_TRUE(isRepairable(wrapped));
    EXPECT_FALSE(isRepairable(std::make_exception_ptr(
            StartupPhaseException(StartupPhase::storage, std::make_exception_ptr(StateError("x"))))));
    const StartupFailureRecord record = describeStartupFailure(wrapped, std::nullopt, StartupDiagnosticsIdentity());
    EXPECT_EQ(record.phase(), StartupPhase::storage); // the outermost wrapper's
    EXPECT_EQ(record.errorType(), "CorruptPreferenceStoreException");
}

TEST_F(StartupGatesTest, aFailureAfterTheDatabaseOpenedClosesIt)
{
    // Optional gates never fail, so the failure comes from the last mark.
    actions.mark = [](AndroidStartupPhase phase) {
        // At this mark the database is already open but the caller has not received it, so nobody
        // else could close it if the start did not.
        if (phase == AndroidStartupPhase::databaseReady)
            throw StateError("mark failed");
    };
    const std::exception_ptr error = test::failureOf(initializeApplication(actions));
    ASSERT_TRUE(error);
    // A closed database refuses further jobs.
    auto job = [](db::Connection &c) { return c.scalarInt("SELECT 1"); };
    // The fixture still shares ownership of the database, so it can be asked after the failed
    // start. An error from this simple query shows that it was closed and not merely released.
    EXPECT_TRUE(test::failureOf(database->run(job)));
}

TEST_F(StartupGatesTest, diagnosticsIdentityReadsThePackageVersion)
{
    StartupDiagnosticsIdentity identity;
    EXPECT_EQ(identity.version(), "unknown");
    identity.prime();
    EXPECT_EQ(identity.version(), packageVersionText());
    EXPECT_TRUE(identity.version().contains('+'));
}

// --- the database gate's recovery from a full disk ---

TEST(StartupDatabaseRecovery, storageFullErrorsAreToldApartByTheirText)
{
    // The two matching errors have different types and come from different layers, SQLite's
    // wording and the system's, so the text decides and not the class. A null pointer counts as no
    // match.
    EXPECT_TRUE(isStorageFullError(std::make_exception_ptr(StateError("database or disk is full"))));
    EXPECT_TRUE(isStorageFullError(std::make_exception_ptr(FileSystemError("write: No space left on device"))));
    EXPECT_FALSE(isStorageFullError(std::make_exception_ptr(StateError("database is locked"))));
    EXPECT_FALSE(isStorageFullError(nullptr));
}

TEST(StartupDatabaseRecovery, aFullDiskIsRecoveredOnceAndStopsTheActiveDownloads)
{
    MemoryLogOutput::clearLogs();
    test::TempDataRoot root;
    auto database = std::make_shared<AppDatabase>(root.path() + QStringLiteral("/db.sqlite"));
    int opens = 0;
    QStringList recovery;
    std::function<QCoro::Task<AppDatabaseBootstrap>()> open = [&]() -> QCoro::Task<AppDatabaseBootstrap> {
        // Only the first call fails. Counting before the throw makes the failed attempt part of
        // the total, so a recovered open ends at 2.
        if (++opens == 1)
            throw StateError("database or disk is full");
        co_return AppDatabaseBootstrap{database};
    };
    // The second hook needs an open database, so it can run only after the retry has succeeded.
    // The recorded order, discard and then the message, depends on that.
    DownloadStorageRecovery hooks{
            .discardInterruptedDownloads = [&]() -> QCoro::Task<void> {
                recovery << "discard";
                co_return;
            },
            .failActiveDownloads = [&](AppDatabase &, QString message) -> QCoro::Task<std::vector<QString>> {
                recovery << message;
                co_return std::vector<QString>{"s:1", "s:2"};
            },
    };
    const AppDatabaseBootstrap opened = runTask(openAppDatabaseWithDownloadRecovery(open, "Storage full", hooks));
    EXPECT_EQ(opened.database, database);
    EXPECT_EQ(opens, 2);
    EXPECT_EQ(recovery, (QStringList{"discard", "Storage full"}));
    // The number in the message is the size of the list returned by the second hook, here two ids.
    EXPECT_TRUE(logged(LogLevel::warning, "Recovered startup after storage exhaustion; stopped 2 active download(s)"));

    // Another error, and a second failure, propagate unchanged.
    opens = 0;
    std::function<QCoro::Task<AppDatabaseBootstrap>()> locked = [&]() -> QCoro::Task<AppDatabaseBootstrap> {
        ++opens;
        throw StateError("database is locked");
        co_return AppDatabaseBootstrap{};
    };
    EXPECT_TRUE(test::failureOf(openAppDatabaseWithDownloadRecovery(locked, "x", hooks)));
    // A locked database is not a full disk, so there is no second attempt.
    EXPECT_EQ(opens, 1);
    std::function<QCoro::Task<AppDatabaseBootstrap>()> full = [&]() -> QCoro::Task<AppDatabaseBootstrap> {
        ++opens;
        throw StateError("database or disk is full");
        co_return AppDatabaseBootstrap{};
    };
    opens = 0;
    EXPECT_TRUE(test::failureOf(openAppDatabaseWithDownloadRecovery(full, "x", hooks)));
    // The retry happens once: the second full-disk error goes to the caller and a third open is
    // never tried.
    EXPECT_EQ(opens, 2);
}

} // namespace
} // namespace zorvan
