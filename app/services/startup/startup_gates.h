#pragma once

#include "app/database/app_database.h"
#include "app/services/startup/startup_diagnostics.h"
#include "app/services/startup/startup_phase_exception.h"
#include "app/services/startup/startup_phase_markers.h"
#include "app/utils/logging/app_logger.h"
#include "app/utils/storage_failure.h"

#include <QCoroTask>
#include <QString>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QWindow;

namespace zorvan {

class SettingsService;
class StorageService;
class TvDetectionService;
class WindowManager;

// How long an optional gate may take before the start goes on without it.
inline constexpr qint64 kOptionalStartupGateLimitMs = 10'000;

// What a successful start hands the root application.
struct StartupDependencies
{
    std::shared_ptr<SettingsService> settings;
    std::shared_ptr<StorageService> storage;
    std::shared_ptr<AppDatabase> database;
    // What the database opening reported, for the set-up screen.
    TvosDatabaseRecoveryOutcome tvosRecovery = TvosDatabaseRecoveryOutcome::notApplicable;
};

// Runs a required gate: its action's value, or its failure wrapped in a
// StartupPhaseException of `phase` (which keeps the stack trace of a
// StartupPhaseException it wraps). No time limit.
template <typename T>
QCoro::Task<T> gatePhase(StartupPhase phase, std::function<QCoro::Task<T>()> action);
QCoro::Task<void> gatePhase(StartupPhase phase, std::function<QCoro::Task<void>()> action);

// Runs an optional gate: a failure (synchronous or not) is logged as
// "Optional startup phase \"<id>\" failed"; after `limitMs` on the app clock it
// logs "Optional startup phase \"<id>\" did not finish in <n>s; continuing
// without it" and completes while the action runs on. Never fails.
QCoro::Task<void> optionalGatePhase(StartupPhase phase, std::function<QCoro::Task<void>()> action,
                                    qint64 limitMs = kOptionalStartupGateLimitMs);

// What the download engine does when a full disk stopped the database's opening.
struct DownloadStorageRecovery
{
    // Resets the transfer engine and forgets its task records; failures there are only logged.
    std::function<QCoro::Task<void>()> discardInterruptedDownloads;
    // Marks every active download failed with the message; the keys it marked.
    std::function<QCoro::Task<std::vector<QString>>(AppDatabase &, QString message)> failActiveDownloads;
};

// Marks every queued or running download failed with `message`; their global keys.
QCoro::Task<std::vector<QString>> failActiveDownloadsForStorageFull(AppDatabase &database, QString message);

// Opens the database; when the disk is full, discards the interrupted
// downloads, opens once more and fails the active downloads with
// `storageFullMessage`. Any other failure, and a second one, propagates.
QCoro::Task<AppDatabaseBootstrap>
openAppDatabaseWithDownloadRecovery(std::function<QCoro::Task<AppDatabaseBootstrap>()> open, QString storageFullMessage,
                                    DownloadStorageRecovery recovery);

// The steps of the start, one callable per gate, in the order they run
// (initializeApplication). The entry builds them over its context
// (standardStartupGates); tests give their own.
struct StartupGateActions
{
    std::function<QCoro::Task<std::shared_ptr<SettingsService>>()> openSettings;
    // Right after the preference store opened: the logger level, the settling
    // of an earlier failure record, telemetry ready.
    std::function<void(SettingsService &)> afterPreferences;
    std::function<QCoro::Task<void>(SettingsService &)> applyLocale;
    std::function<QCoro::Task<void>()> initializeWindowManager;
    std::function<QCoro::Task<void>(SettingsService &)> detectDeviceCapabilities;
    std::function<QCoro::Task<std::shared_ptr<StorageService>>()> openStorage;
    std::function<QCoro::Task<AppDatabaseBootstrap>()> openDatabase;
    std::function<QCoro::Task<void>()> applyImageCacheBudget;
    std::function<QCoro::Task<void>(SettingsService &)> initializeDownloadStorage;
    // Marks database_open_started and database_ready.
    std::function<void(AndroidStartupPhase)> mark;
};

// The start: preferences (required), locale, window manager, device
// capabilities (optional), storage, database (required), image cache,
// download storage (optional). A failure after the database opened closes it
// before it propagates.
QCoro::Task<StartupDependencies> initializeApplication(StartupGateActions actions);

// The version and platform stamped into every failure record: the version
// reads "unknown" until prime() has read the package information.
class StartupDiagnosticsIdentity
{
public:
    const QString &version() const { return m_version; }
    // "linux " and the operating system's version text.
    static QString platform();
    // Reads the package's version and build number; a failure is logged at
    // debug level and the version stays "unknown".
    void prime();

private:
    QString m_version = QStringLiteral("unknown");
};

// The package's version text "<version>+<build>".
QString packageVersionText();

// The package's version and build number, as the build was made (the
// project's version and ZORVAN_BUILD_NUMBER).
struct PackageInfo
{
    QString version;
    QString buildNumber;
};
PackageInfo packageInfo();

// Whether the failure can be repaired from the failure view: the innermost
// error below the phase wrappers is a damaged preference store, an
// unreadable stored credential or a damaged database.
bool isRepairable(const std::exception_ptr &error);
// The record of a failed start (a fresh id, the identity's version and platform).
StartupFailureRecord describeStartupFailure(const std::exception_ptr &error, const std::optional<QString> &stackTrace,
                                            const StartupDiagnosticsIdentity &identity);

// --- template bodies ---

template <typename T>
QCoro::Task<T> gatePhase(StartupPhase phase, std::function<QCoro::Task<T>()> action)
{
    std::exception_ptr failure;
    try {
        co_return co_await action();
    } catch (...) {
        failure = std::current_exception();
    }
    throw StartupPhaseException(phase, failure);
}

} // namespace zorvan
