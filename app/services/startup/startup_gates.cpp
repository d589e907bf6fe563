/*
 * Runs the application's start as a chain of awaited gates and turns a failed start into a record.
 * Required steps go through gatePhase, where a failure ends the start and carries its phase
 * outward; optional ones go through optionalGatePhase, which logs a failure or timeout and lets
 * the next step begin. Settings come first because later steps read them, and once the database is
 * open a failure closes it on the way out. describeStartupFailure then combines the error, the
 * identity's version and the verdict of isRepairable.
 */
#include "app/services/startup/startup_gates.h"

#include "app/database/download_operations.h"
#include "app/models/download_status.h"
#include "app/services/diagnostics/device_performance.h"
#include "app/services/platform/window_manager.h"
#include "app/services/services_log.h"
#include "app/services/settings/prefs_recovery.h"
#include "app/services/settings/sensitive_prefs.h"
#include "app/services/settings/settings_service.h"
#include "app/services/startup/storage_service.h"
#include "app/utils/async/named_timeout.h"
#include "app/utils/errors.h"
#include "app/utils/platform_detector.h"

#include <QSysInfo>

namespace zorvan {

namespace {

AppLogger startupGatesLog()
{
    return appLogger(lcStartup());
}

// Runs the action so that a throw before its first suspension counts as its
// failure; the failure is logged, never passed on.
QCoro::Task<void> runOptionalAction(QString id, std::function<QCoro::Task<void>()> action)
{
    try {
        co_await action();
    } catch (...) {
        startupGatesLog().warning(QStringLiteral("Optional startup phase \"%1\" failed").arg(id),
                                  errorText(std::current_exception()));
    }
}

} // namespace

QCoro::Task<void> gatePhase(StartupPhase phase, std::function<QCoro::Task<void>()> action)
{
    std::exception_ptr failure;
    try {
        co_await action();
        // Success has to leave here, because falling past the handler reaches the throw below.
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    throw StartupPhaseException(phase, failure);
}

QCoro::Task<void> optionalGatePhase(StartupPhase phase, std::function<QCoro::Task<void>()> action, qint64 limitMs)
{
    const QString id = startupPhaseId(phase);
    // QCoro tasks start at once, so the action runs up to its first suspension before the limit
    // begins to count, and a step that blocks without suspending is not cut short. The action
    // moves into the coroutine's own frame, which keeps its captures alive when the step runs on
    // after a timeout.
    QCoro::Task<void> running = runOptionalAction(id, std::move(action));
    try {
        co_await namedTimeout(std::move(running), limitMs, QStringLiteral("Optional startup phase ") + id);
    } catch (const TimeoutException &) {
        startupGatesLog().warning(
                QStringLiteral("Optional startup phase \"%1\" did not finish in %2s; continuing without it")
                        .arg(id)
                        .arg(limitMs / 1000));
    }
}

QCoro::Task<std::vector<QString>> failActiveDownloadsForStorageFull(AppDatabase &database, QString message)
{
    DownloadRecordOperations records([&database]() -> AppDatabase & { return database; });
    // Awaited here instead of returning the task, since records lives in this frame and must last
    // until the operation ends. The database reference must stay valid for just as long.
    co_return co_await records.failActiveDownloadsForStorageFull(std::move(message));
}

QCoro::Task<AppDatabaseBootstrap>
openAppDatabaseWithDownloadRecovery(std::function<QCoro::Task<AppDatabaseBootstrap>()> open, QString storageFullMessage,
                                    DownloadStorageRecovery recovery)
{
    // Kept outside the handler because C++ forbids co_await inside a catch block, and the recovery
    // below has to wait.
    std::exception_ptr failure;
    try {
        co_return co_await open();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!isStorageFullError(failure))
        std::rethrow_exception(failure);
    startupGatesLog().warning(QStringLiteral("Application database could not open because storage is full; discarding "
                                             "interrupted downloads"),
                              errorText(failure));
    // Discarding comes before the second open, so that any space it frees is there for that
    // attempt.
    if (recovery.discardInterruptedDownloads)
        co_await recovery.discardInterruptedDownloads();
    // Stands outside the try blocks, so a second failure goes straight to the caller. The open
    // callable must therefore bear being called twice.
    AppDatabaseBootstrap opened = co_await open();
    std::exception_ptr stopFailure;
    try {
        std::vector<QString> stopped;
        if (recovery.failActiveDownloads)
            stopped = co_await recovery.failActiveDownloads(*opened.database, storageFullMessage);
        startupGatesLog().warning(
                QStringLiteral("Recovered startup after storage exhaustion; stopped %1 active download(s)")
                        .arg(stopped.size()));
        co_return opened;
    } catch (...) {
        stopFailure = std::current_exception();
    }
    // The caller never receives this database, so it is closed here before the error goes on.
    co_await opened.database->close();
    std::rethrow_exception(stopFailure);
}

QCoro::Task<StartupDependencies> initializeApplication(StartupGateActions actions)
{
    const auto mark = [&actions](AndroidStartupPhase phase) {
        if (actions.mark)
            actions.mark(phase);
    };
    std::shared_ptr<SettingsService> settings = co_await gatePhase(StartupPhase::preferences, actions.openSettings);
    if (actions.afterPreferences)
        actions.afterPreferences(*settings);

    // Optional actions may outlive this frame (a gate that timed out runs
    // on), so each holds what it uses.
    std::function<QCoro::Task<void>()> locale = [apply = actions.applyLocale, settings] { return apply(*settings); };
    // Optional gates are awaited one after another, so with the default limit of 10 s the three
    // ahead of storage can delay it by about 30 s in total.
    co_await optionalGatePhase(StartupPhase::locale, locale);
    co_await optionalGatePhase(StartupPhase::windowManager, actions.initializeWindowManager);
    std::function<QCoro::Task<void>()> capabilities = [detect = actions.detectDeviceCapabilities, settings] {
        return detect(*settings);
    };
    co_await optionalGatePhase(StartupPhase::deviceCapabilities, capabilities);

    std::shared_ptr<StorageService> storage = co_await gatePhase(StartupPhase::storage, actions.openStorage);
    mark(AndroidStartupPhase::databaseOpenStarted);
    const AppDatabaseBootstrap opened = co_await gatePhase(StartupPhase::database, actions.openDatabase);

    // From here this function has an open database to look after. Even the mark sits inside the
    // try, so a callback that throws still leads to the close below.
    std::exception_ptr failure;
    try {
        mark(AndroidStartupPhase::databaseReady);
        co_await optionalGatePhase(StartupPhase::imageCache, actions.applyImageCacheBudget);
        std::function<QCoro::Task<void>()> downloads = [init = actions.initializeDownloadStorage, settings] {
            return init(*settings);
        };
        co_await optionalGatePhase(StartupPhase::downloadStorage, downloads);
        co_return StartupDependencies{.settings = settings,
                                      .storage = storage,
                                      .database = opened.database,
                                      .tvosRecovery = opened.recoveryOutcome};
    } catch (...) {
        failure = std::current_exception();
    }
    co_await opened.database->close();
    std::rethrow_exception(failure);
}

QString StartupDiagnosticsIdentity::platform()
{
    return QStringLiteral("linux ") + QSysInfo::prettyProductName();
}

// Adjacent literals are joined at compile time: version 1.4.0 with build 27 gives "1.4.0+27".
QString packageVersionText()
{
    return QStringLiteral(ZORVAN_VERSION_TEXT "+" ZORVAN_BUILD_NUMBER);
}

PackageInfo packageInfo()
{
    return {.version = QStringLiteral(ZORVAN_VERSION_TEXT), .buildNumber = QStringLiteral(ZORVAN_BUILD_NUMBER)};
}

void StartupDiagnosticsIdentity::prime()
{
    try {
        const QString version = packageVersionText();
        // An empty version leaves just the separator and the build number, such as "+27". The
        // throw is caught below, so m_version keeps its earlier text.
        if (version.startsWith(u'+'))
            throw StateError(QStringLiteral("The package has no version"));
        m_version = version;
    } catch (...) {
        startupGatesLog().debug(QStringLiteral("Could not resolve the package version for diagnostics"),
                                errorText(std::current_exception()));
    }
}

// Peels phase wrappers until the error is no longer a StartupPhaseException, then tests that error
// alone. A DamagedDatabaseError inside two nested wrappers takes two passes; the third finds no
// wrapper and stops, and the answer is true. The cap of 64 bounds the walk.
bool isRepairable(const std::exception_ptr &error)
{
    std::exception_ptr inner = error;
    for (int depth = 0; depth < 64 && inner; ++depth) {
        std::exception_ptr cause;
        if (!visitError<StartupPhaseException>(inner, [&](const StartupPhaseException &e) { cause = e.error(); }))
            break;
        inner = cause;
    }
    bool repairable = false;
    visitError<UnreadableSensitivePreferenceException>(inner, [&](const auto &) { repairable = true; });
    visitError<CorruptPreferenceStoreException>(inner, [&](const auto &) { repairable = true; });
    visitError<DamagedDatabaseError>(inner, [&](const auto &) { repairable = true; });
    return repairable;
}

StartupFailureRecord describeStartupFailure(const std::exception_ptr &error, const std::optional<QString> &stackTrace,
                                            const StartupDiagnosticsIdentity &identity)
{
    return StartupFailureRecord::fromError(error, identity.version(), StartupDiagnosticsIdentity::platform(),
                                           isRepairable(error), stackTrace);
}

} // namespace zorvan
