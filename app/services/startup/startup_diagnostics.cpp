/*
 * Turns a start-up error into a redacted record and keeps it in memory and in a JSON file for the
 * next run. record() and markReported() put their file work on one serial queue, while
 * peekPersisted(), consumePrevious() and clear() first wait until that queue is idle.
 * flushUnreportedStartupFailure() peeks at the stored record and marks it reported; a job handed
 * to setPendingFlush() is awaited by consumePrevious() before it reads the file. consumePrevious()
 * then makes the stored record the current one and deletes the file if the record is reported.
 */
#include "app/services/startup/startup_diagnostics.h"

#include "app/services/services_log.h"
#include "app/services/startup/startup_phase_exception.h"
#include "app/utils/async/serial_future_queue.h"
#include "app/utils/clock.h"
#include "app/utils/errors.h"
#include "app/utils/logging/app_logger.h"
#include "app/utils/logging/log_redaction_manager.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSaveFile>

#include <array>
#include <memory>

namespace zorvan {

namespace {

struct PhaseName
{
    StartupPhase phase;
    const char *id;
};

// The ids are written to the record file, so changing one makes stored records with the old text
// decode without a phase. A phase left out of the table gets an empty id from startupPhaseId(),
// which also decodes to no phase.
constexpr std::array<PhaseName, 9> kPhases{{
        {StartupPhase::preferences, "preferences"},
        {StartupPhase::crashReporting, "crash-reporting"},
        {StartupPhase::locale, "locale"},
        {StartupPhase::windowManager, "window-manager"},
        {StartupPhase::deviceCapabilities, "device-capabilities"},
        {StartupPhase::storage, "storage"},
        {StartupPhase::database, "database"},
        {StartupPhase::imageCache, "image-cache"},
        {StartupPhase::downloadStorage, "download-storage"},
}};

std::optional<QString> redactOptional(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    return LogRedactionManager::redact(*text);
}

// A failure with its start-up phase wrappers taken off: the error that caused
// them, and the phase and stack trace of the outermost wrapper when there is one.
struct Unwrapped
{
    std::exception_ptr innermost;
    std::optional<StartupPhase> phase;
    std::optional<QString> stackTrace;
};

// Follows the causes of StartupPhaseException inwards. For a database wrapper around a storage
// wrapper around error X, depth 0 supplies the phase database and its stack trace, the second pass
// only moves on, and innermost ends as X. The limit of 64 passes ends the walk even for a chain
// that never does.
Unwrapped unwrapPhases(const std::exception_ptr &error)
{
    Unwrapped out{error, std::nullopt, std::nullopt};
    for (int depth = 0; depth < 64; ++depth) {
        std::exception_ptr cause;
        const bool wrapped = visitError<StartupPhaseException>(out.innermost, [&](const StartupPhaseException &e) {
            if (depth == 0) {
                out.phase = e.phase();
                out.stackTrace = e.stackTrace();
            }
            cause = e.error();
        });
        // A wrapper that carries no cause stays as the innermost error, so innermost is not
        // replaced by null.
        if (!wrapped || !cause)
            break;
        out.innermost = cause;
    }
    return out;
}

QString isoUtc(const QDateTime &time)
{
    return time.toUTC().toString(Qt::ISODateWithMs);
}

std::optional<QDateTime> parseIso(const QString &text)
{
    QDateTime parsed = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!parsed.isValid())
        parsed = QDateTime::fromString(text, Qt::ISODate);
    if (!parsed.isValid())
        return std::nullopt;
    return parsed;
}

// A member that is absent or null gives none; one of the wrong type fails.
std::optional<QString> optionalText(const Json &json, const char *key)
{
    const auto it = json.find(key);
    if (it == json.end() || it->is_null())
        return std::nullopt;
    // Throwing differs from returning none for the stored file: consumePrevious() deletes a file
    // that decodes to none but leaves one whose decoding threw.
    if (!it->is_string())
        throw TypeError(QStringLiteral("Startup failure record member \"%1\" is not a text").arg(QLatin1String(key)));
    return QString::fromStdString(it->get<std::string>());
}

std::optional<bool> optionalBool(const Json &json, const char *key)
{
    const auto it = json.find(key);
    if (it == json.end() || it->is_null())
        return std::nullopt;
    if (!it->is_boolean())
        throw TypeError(QStringLiteral("Startup failure record member \"%1\" is not a bool").arg(QLatin1String(key)));
    return it->get<bool>();
}

// ---------------------------------------------------------------------------
// Store state, all on the UI thread.

} // namespace

// Held by shared_ptr: a queued markReported() job has its own copy, so the state it updates still
// exists if the store is destroyed first.
struct StartupDiagnosticsStore::State
{
    std::optional<StartupFailureRecord> current;
    std::optional<QCoro::Task<void>> pendingFlush;
    SerialFutureQueue fileOperations;
};

namespace {

void logDebug(const QString &message, const std::exception_ptr &error = nullptr)
{
    appLogger(lcStartup()).debug(message, errorText(error));
}

// Queues a file operation behind the ones queued before it.
template <typename Job>
QCoro::Task<void> enqueue(SerialFutureQueue &queue, Job job)
{
    // The job runs from start to end without suspending, so within one operation no other
    // UI-thread code comes between its read and its write.
    auto operation = [job = std::move(job)]() -> QCoro::Task<void> {
        job();
        co_return;
    };
    return queue.run(std::move(operation));
}

std::optional<StartupFailureRecord> decodeFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw StateError(QStringLiteral("Cannot read %1: %2").arg(path, file.errorString()));
    const Json json = parseJson(file.readAll());
    if (!json.is_object())
        return std::nullopt;
    return StartupFailureRecord::fromJson(json);
}

void writeFile(const QString &path, const StartupFailureRecord &record)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    // QSaveFile writes to a temporary file and replaces the target only in commit(), so a failed
    // write leaves the earlier record intact. commit() also fails after an error in write(), so
    // testing it covers both.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw StateError(QStringLiteral("Cannot write %1: %2").arg(path, file.errorString()));
    file.write(QByteArray::fromStdString(record.toJson().dump()));
    if (!file.commit())
        throw StateError(QStringLiteral("Cannot write %1: %2").arg(path, file.errorString()));
}

void removeFile(const QString &path)
{
    if (QFile::exists(path) && !QFile::remove(path))
        throw StateError(QStringLiteral("Cannot delete %1").arg(path));
}

} // namespace

QString startupPhaseId(StartupPhase phase)
{
    for (const PhaseName &p : kPhases)
        if (p.phase == phase)
            return QString::fromLatin1(p.id);
    return QString();
}

std::optional<StartupPhase> startupPhaseFromId(const QString &id)
{
    for (const PhaseName &p : kPhases)
        if (id == QLatin1String(p.id))
            return p.phase;
    return std::nullopt;
}

// ---------------------------------------------------------------------------

StartupFailureRecord::StartupFailureRecord(QString id, std::optional<StartupPhase> phase, QString errorType,
                                           const QString &message, const std::optional<QString> &stackTrace,
                                           QDateTime timestamp, QString appVersion, QString platform, bool repairable,
                                           bool reported)
    : m_id(std::move(id)),
      m_phase(phase),
      m_errorType(std::move(errorType)),
      m_message(LogRedactionManager::redact(message)),
      m_stackTrace(redactOptional(stackTrace)),
      m_timestamp(std::move(timestamp)),
      m_appVersion(std::move(appVersion)),
      m_platform(std::move(platform)),
      m_repairable(repairable),
      m_reported(reported)
{}

QString StartupFailureRecord::newId()
{
    // Milliseconds times 1000, then hexadecimal: a clock at 1000 ms gives 1000000, written f4240,
    // and a random 255 makes the id "f4240-ff". The random part keeps ids made in the same
    // millisecond apart in all but rare cases; it is not padded to a fixed length.
    const qint64 micros = appClock().nowMs() * 1000;
    const quint32 random = QRandomGenerator::global()->bounded(16'777'215u);
    return QString::number(micros, 16) + QLatin1Char('-') + QString::number(random, 16);
}

QString StartupFailureRecord::errorTypeName(const std::exception_ptr &error)
{
    return describeError(unwrapPhases(error).innermost).kind;
}

// describeError() gives format errors as their message and offset, never
// their source text.
QString StartupFailureRecord::describeErrorSafely(const std::exception_ptr &error)
{
    return describeError(unwrapPhases(error).innermost).text;
}

StartupFailureRecord StartupFailureRecord::fromError(const std::exception_ptr &error, const QString &appVersion,
                                                     const QString &platform, bool repairable,
                                                     const std::optional<QString> &stackTrace,
                                                     const std::optional<QString> &id)
{
    const Unwrapped unwrapped = unwrapPhases(error);
    const ErrorDescription inner = describeError(unwrapped.innermost);
    // A stack trace given by the caller wins over the one taken from the outermost wrapper. The
    // record starts as not reported.
    return StartupFailureRecord(id.value_or(newId()), unwrapped.phase, inner.kind, inner.text,
                                stackTrace ? stackTrace : unwrapped.stackTrace, appClock().now(), appVersion, platform,
                                repairable, false);
}

Json StartupFailureRecord::toJson() const
{
    Json json = Json::object();
    json["id"] = m_id.toStdString();
    json["phase"] = m_phase ? Json(startupPhaseId(*m_phase).toStdString()) : Json();
    json["errorType"] = m_errorType.toStdString();
    json["message"] = m_message.toStdString();
    json["stackTrace"] = m_stackTrace ? Json(m_stackTrace->toStdString()) : Json();
    json["timestamp"] = isoUtc(m_timestamp).toStdString();
    json["appVersion"] = m_appVersion.toStdString();
    json["platform"] = m_platform.toStdString();
    json["repairable"] = m_repairable;
    json["reported"] = m_reported;
    return json;
}

std::optional<StartupFailureRecord> StartupFailureRecord::fromJson(const Json &json)
{
    if (!json.is_object())
        return std::nullopt;
    const auto message = json.find("message");
    const auto errorType = json.find("errorType");
    const auto timestampText = json.find("timestamp");
    // These three members have no default. Without them the result is none rather than an
    // exception, and consumePrevious() then deletes the file.
    if (message == json.end() || !message->is_string() || errorType == json.end() || !errorType->is_string()
        || timestampText == json.end() || !timestampText->is_string())
        return std::nullopt;
    const std::optional<QDateTime> timestamp = parseIso(QString::fromStdString(timestampText->get<std::string>()));
    if (!timestamp)
        return std::nullopt;

    // A record stored without an id gets one derived from its timestamp, so decoding the same file
    // twice gives the same id and markReported() can match it. A timestamp 1500 ms after the epoch
    // gives "legacy-1500000".
    const QString id =
            optionalText(json, "id")
                    .value_or(QStringLiteral("legacy-") + QString::number(timestamp->toMSecsSinceEpoch() * 1000));
    const std::optional<QString> phaseId = optionalText(json, "phase");
    // A phase text that is not in the table gives a record without a phase instead of rejecting
    // the record.
    return StartupFailureRecord(id, phaseId ? startupPhaseFromId(*phaseId) : std::nullopt,
                                QString::fromStdString(errorType->get<std::string>()),
                                QString::fromStdString(message->get<std::string>()), optionalText(json, "stackTrace"),
                                *timestamp, optionalText(json, "appVersion").value_or(QStringLiteral("unknown")),
                                optionalText(json, "platform").value_or(QStringLiteral("unknown")),
                                optionalBool(json, "repairable").value_or(false),
                                optionalBool(json, "reported").value_or(false));
}

StartupFailureRecord StartupFailureRecord::copyWith(std::optional<bool> reported) const
{
    // Goes through the redacting constructor, so message and stack trace are redacted a second
    // time. Without an argument the reported flag is kept.
    return StartupFailureRecord(m_id, m_phase, m_errorType, m_message, m_stackTrace, m_timestamp, m_appVersion,
                                m_platform, m_repairable, reported.value_or(m_reported));
}

QString StartupFailureRecord::headline() const
{
    return QLatin1Char('[') + (m_phase ? startupPhaseId(*m_phase) : QStringLiteral("unknown")) + QStringLiteral("] ")
            + m_errorType + QStringLiteral(": ") + m_message;
}

QString StartupFailureRecord::describe() const
{
    QStringList lines{
            QStringLiteral("Ombrix startup failure"),
            QStringLiteral("Version: ") + m_appVersion,
            QStringLiteral("Platform: ") + m_platform,
            QStringLiteral("When: ") + isoUtc(m_timestamp),
            QStringLiteral("Phase: ") + (m_phase ? startupPhaseId(*m_phase) : QStringLiteral("unknown")),
            QStringLiteral("Error: ") + m_errorType,
            QStringLiteral("Repair offered: ") + (m_repairable ? QStringLiteral("yes") : QStringLiteral("no")),
            QStringLiteral("Message: ") + m_message,
    };
    if (m_stackTrace && !m_stackTrace->isEmpty()) {
        lines.append(QStringLiteral("Stack trace:"));
        lines.append(*m_stackTrace);
    }
    QString text = lines.join(QLatin1Char('\n'));
    // Cuts white space at the end only, such as the newlines that close a stack trace: a text
    // ending in "main()" and two newlines loses just those two characters.
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1).isSpace())
        --end;
    text.truncate(end);
    return text;
}

// ---------------------------------------------------------------------------

StartupDiagnosticsStore::StartupDiagnosticsStore(const AppPaths &paths)
    : m_paths(paths), m_state(std::make_shared<State>())
{}

StartupDiagnosticsStore::~StartupDiagnosticsStore() = default;

QString StartupDiagnosticsStore::filePathIn(const AppPaths &paths)
{
    const QString dir = paths.supportDir();
    // Joining the file name to an empty folder would give a path in the working directory, so an
    // empty result stands for "no location".
    if (dir.isEmpty())
        return QString();
    return QDir(dir).filePath(fileName());
}

QString StartupDiagnosticsStore::locateFile(const AppPaths &paths)
{
    const QString path = filePathIn(paths);
    if (path.isEmpty())
        appLogger(lcStartup())
                .debug(QStringLiteral("Startup diagnostics location unavailable"),
                       QStringLiteral("no application support folder"));
    return path;
}

std::optional<StartupFailureRecord> StartupDiagnosticsStore::current() const
{
    return m_state->current;
}

void StartupDiagnosticsStore::setPendingFlush(QCoro::Task<void> flush)
{
    m_state->pendingFlush = std::move(flush);
}

// record() and markReported() are plain functions that hand back the queued
// job's task, so the record is never a coroutine parameter captured by a lambda.
QCoro::Task<void> StartupDiagnosticsStore::record(StartupFailureRecord record)
{
    // Set at once, ahead of the queued write, so current() returns the record even when the
    // support folder is unknown or the write fails.
    m_state->current = record;
    return enqueue(m_state->fileOperations, [paths = m_paths, record] {
        try {
            const QString path = locateFile(paths);
            if (path.isEmpty())
                return;
            writeFile(path, record);
        } catch (...) {
            logDebug(QStringLiteral("Could not persist the startup failure record"), std::current_exception());
        }
    });
}

QCoro::Task<void> StartupDiagnosticsStore::markReported(StartupFailureRecord record)
{
    return enqueue(m_state->fileOperations, [paths = m_paths, record, state = m_state] {
        try {
            const QString path = locateFile(paths);
            if (path.isEmpty() || !QFile::exists(path))
                return;
            const std::optional<StartupFailureRecord> stored = decodeFile(path);
            // The file may hold a newer record by the time this job runs. If record() has stored B
            // after A, a request to mark A finds B's id and leaves the file alone, so B stays
            // unreported.
            if (!stored || stored->id() != record.id()) {
                logDebug(QStringLiteral("Startup failure record was superseded before it could be marked reported"));
                return;
            }
            const StartupFailureRecord updated = stored->copyWith(true);
            writeFile(path, updated);
            if (state->current && state->current->id() == updated.id())
                state->current = updated;
        } catch (...) {
            logDebug(QStringLiteral("Could not mark the startup failure record as reported"), std::current_exception());
        }
    });
}

QCoro::Task<std::optional<StartupFailureRecord>> StartupDiagnosticsStore::peekPersisted()
{
    // Waiting for the queue lets writes requested earlier reach the file before it is read. The
    // code after the await uses m_paths, so the store has to outlive the returned task. Neither
    // current nor the file changes here.
    co_await m_state->fileOperations.idle();
    try {
        const QString path = locateFile(m_paths);
        if (path.isEmpty() || !QFile::exists(path))
            co_return std::nullopt;
        co_return decodeFile(path);
    } catch (...) {
        logDebug(QStringLiteral("Could not peek at the startup failure record"), std::current_exception());
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<StartupFailureRecord>> StartupDiagnosticsStore::consumePrevious()
{
    co_await m_state->fileOperations.idle();
    // The exchange takes the task out of the state, so a second call does not await it again.
    // Awaiting it before the read matters: once the flush has marked the record reported, the file
    // is removed below, whereas an earlier read would find it unreported and keep it.
    if (std::optional<QCoro::Task<void>> flush = std::exchange(m_state->pendingFlush, std::nullopt)) {
        try {
            co_await std::move(*flush);
        } catch (...) {
            logDebug(QStringLiteral("Startup failure flush failed before consumption"), std::current_exception());
        }
    }
    try {
        const QString path = locateFile(m_paths);
        if (path.isEmpty() || !QFile::exists(path))
            co_return std::nullopt;
        const std::optional<StartupFailureRecord> previous = decodeFile(path);
        if (!previous) {
            removeFile(path);
            co_return std::nullopt;
        }
        // An unreported record keeps its file, so the next run can still settle it; a reported one
        // lives on only in memory.
        if (previous->reported())
            removeFile(path);
        m_state->current = previous;
        co_return previous;
    } catch (...) {
        logDebug(QStringLiteral("Could not read a previous startup failure record"), std::current_exception());
    }
    co_return std::nullopt;
}

QCoro::Task<void> StartupDiagnosticsStore::clear()
{
    co_await m_state->fileOperations.idle();
    // The reset comes after the wait because a queued markReported() may still write to current. A
    // markReported() job that runs after the removal finds no file and does nothing.
    m_state->current.reset();
    try {
        const QString path = locateFile(m_paths);
        if (!path.isEmpty())
            removeFile(path);
    } catch (...) {
        logDebug(QStringLiteral("Could not clear the startup failure record"), std::current_exception());
    }
}

QCoro::Task<void> flushUnreportedStartupFailure(StartupDiagnosticsStore &store, bool crashReportingEnabled)
{
    const std::optional<StartupFailureRecord> stored = co_await store.peekPersisted();
    if (!stored || stored->reported())
        co_return;
    // The flag only chooses the log text; in both cases the record is then marked reported, so a
    // later run does not log it again. The store is held by reference across the awaits and has to
    // outlive the task.
    appLogger(lcStartup())
            .debug(crashReportingEnabled ? QStringLiteral(
                           "Startup failure not reported: crash reporting is not available in this build")
                                         : QStringLiteral("Startup failure not reported: crash reporting is disabled"));
    // If a new failure was recorded since the peek, the id check in markReported() leaves that one
    // unreported.
    co_await store.markReported(*stored);
}

} // namespace zorvan
