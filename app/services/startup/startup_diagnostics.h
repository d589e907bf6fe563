#pragma once

#include "app/utils/app_paths.h"
#include "app/utils/json.h"

#include <QCoroTask>
#include <QDateTime>
#include <QString>

#include <exception>
#include <optional>

namespace zorvan {

// The start-up gate that failed.
enum class StartupPhase {
    preferences,
    crashReporting,
    locale,
    windowManager,
    deviceCapabilities,
    storage,
    database,
    imageCache,
    downloadStorage,
};

// "preferences", "crash-reporting", "locale", "window-manager", ...
QString startupPhaseId(StartupPhase phase);
// The phase whose id equals the text exactly; none for an unknown id.
std::optional<StartupPhase> startupPhaseFromId(const QString &id);

// What went wrong in a failed start-up, kept for the failure view, the logs
// screen and the next run. Immutable; every construction redacts the message
// and the stack trace.
class StartupFailureRecord
{
public:
    StartupFailureRecord(QString id, std::optional<StartupPhase> phase, QString errorType, const QString &message,
                         const std::optional<QString> &stackTrace, QDateTime timestamp, QString appVersion,
                         QString platform, bool repairable, bool reported = false);

    // Builds a new record from a failure, unwrapping start-up phase errors: the
    // phase comes from the outermost one, type and message from the innermost
    // error. A fresh id is made unless one is given.
    static StartupFailureRecord fromError(const std::exception_ptr &error, const QString &appVersion,
                                          const QString &platform, bool repairable,
                                          const std::optional<QString> &stackTrace,
                                          const std::optional<QString> &id = std::nullopt);
    // A format error's message (or "FormatException") with " (at offset N)"
    // when known, never the offending source text; any other error's text.
    static QString describeErrorSafely(const std::exception_ptr &error);
    // The innermost error's kind() ("CorruptPreferenceStoreException"), as
    // describeError() names it; never a compiler's type name.
    static QString errorTypeName(const std::exception_ptr &error);
    static QString newId();

    Json toJson() const;
    // None when "message" or "errorType" is not a text or "timestamp" does not
    // parse; throws TypeError for another member present with a wrong type.
    static std::optional<StartupFailureRecord> fromJson(const Json &json);
    StartupFailureRecord copyWith(std::optional<bool> reported = std::nullopt) const;

    // "[<phase id or unknown>] <errorType>: <message>"
    QString headline() const;
    // The multi-line report that the logs screen copies and uploads.
    QString describe() const;

    const QString &id() const { return m_id; }
    std::optional<StartupPhase> phase() const { return m_phase; }
    const QString &errorType() const { return m_errorType; }
    const QString &message() const { return m_message; }
    const std::optional<QString> &stackTrace() const { return m_stackTrace; }
    const QDateTime &timestamp() const { return m_timestamp; }
    const QString &appVersion() const { return m_appVersion; }
    const QString &platform() const { return m_platform; }
    bool repairable() const { return m_repairable; }
    bool reported() const { return m_reported; }

private:
    QString m_id;
    std::optional<StartupPhase> m_phase;
    QString m_errorType;
    QString m_message;
    std::optional<QString> m_stackTrace;
    QDateTime m_timestamp;
    QString m_appVersion;
    QString m_platform;
    bool m_repairable;
    bool m_reported;
};

// Keeps the record of a failed start-up in memory and in "startup_failure.json"
// in the support folder. File operations run one at a time; reads wait for the
// writes queued before them. Nothing here fails towards its caller except
// record() and markReported(), whose own errors are logged instead. Owned by
// the AppContext; UI thread only.
class StartupDiagnosticsStore
{
public:
    explicit StartupDiagnosticsStore(const AppPaths &paths);
    ~StartupDiagnosticsStore();
    StartupDiagnosticsStore(const StartupDiagnosticsStore &) = delete;
    StartupDiagnosticsStore &operator=(const StartupDiagnosticsStore &) = delete;

    static QString fileName() { return QStringLiteral("startup_failure.json"); }
    // Empty when the support folder cannot be determined.
    QString filePath() const { return filePathIn(m_paths); }

    QCoro::Task<void> record(StartupFailureRecord record);
    QCoro::Task<void> markReported(StartupFailureRecord record);
    QCoro::Task<std::optional<StartupFailureRecord>> peekPersisted();
    QCoro::Task<std::optional<StartupFailureRecord>> consumePrevious();
    QCoro::Task<void> clear();

    // The record of this run, or the previous run's once consumed.
    std::optional<StartupFailureRecord> current() const;
    // The start-up code's job that settles a previous unreported record;
    // consumePrevious() waits for it.
    void setPendingFlush(QCoro::Task<void> flush);

private:
    struct State;
    static QString filePathIn(const AppPaths &paths);
    // The file, or empty (logged).
    static QString locateFile(const AppPaths &paths);

    AppPaths m_paths;
    // Shared with the queued file operations.
    std::shared_ptr<State> m_state;
};

// The start-up job that settles a stored record not yet reported: this build
// sends no crash reports, so it logs why and marks the record reported.
QCoro::Task<void> flushUnreportedStartupFailure(StartupDiagnosticsStore &store, bool crashReportingEnabled);

} // namespace zorvan
