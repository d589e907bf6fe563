#pragma once

#include "app/utils/export.h"

#include <QDateTime>
#include <QList>
#include <QLoggingCategory>
#include <QString>

#include <exception>
#include <functional>
#include <optional>

namespace zorvan {

enum class LogLevel { trace, debug, info, warning, error, fatal };

// The console label of a level: "[T]", "[D]", "[I]", "[W]", "[E]" or "[FATAL]".
QString logLevelLabel(LogLevel level);

// One entry of the in-memory log. Its texts are already redacted.
struct LogEntry
{
    QDateTime timestamp; // local time at which the entry was handled
    LogLevel level = LogLevel::info;
    QString message;
    std::optional<QString> error;
    std::optional<QString> stackTrace;

    // 2 bytes per UTF-16 code unit of every text plus 12 per entry.
    qint64 estimatedSize() const;
};

// The process's in-memory log: a queue of entries bounded by their estimated
// size, oldest dropped first. The logs screen and the diagnostics upload read it.
class APP_EXPORT MemoryLogOutput
{
public:
    MemoryLogOutput() = delete;

    static constexpr qint64 budgetBytes = 5'242'880;

    // A snapshot, newest entry first; later logging does not change it.
    static QList<LogEntry> getLogs();
    static void clearLogs();
    // The running total of the estimated sizes of the kept entries.
    static qint64 totalSize();
    // Appends an entry and trims the oldest while the total exceeds the budget
    // (the new entry too when it alone exceeds it).
    static void add(LogEntry entry);
};

// The one application logger. Every entry that passes the level filter is
// redacted, kept in the in-memory log and printed to the console. An error or
// stack-trace text that isNull() counts as absent. Safe to call from any thread.
//
// A subsystem logs under its own category, so its debug output can be switched
// on and off by name (QT_LOGGING_RULES="zorvan.database.debug=false"):
//     Q_LOGGING_CATEGORY(lcDatabase, "zorvan.database")
//     appLogger(lcDatabase()).warning(QStringLiteral("Legacy DB migration skipped"), errorText(failure));
// An entry passes when both the level filter and its category let it through;
// the category does not change the entry's texts.
class APP_EXPORT AppLogger
{
public:
    AppLogger() = default;
    explicit AppLogger(const QLoggingCategory &category) : m_category(&category) {}

    void debug(const QString &message, const QString &error = QString(), const QString &stackTrace = QString()) const;
    void info(const QString &message, const QString &error = QString()) const;
    void warning(const QString &message, const QString &error = QString(), const QString &stackTrace = QString()) const;
    void error(const QString &message, const QString &error = QString(), const QString &stackTrace = QString()) const;
    void log(LogLevel level, const QString &message, const QString &error = QString(),
             const QString &stackTrace = QString()) const;

    // Whether an entry of this level currently passes the filter (to skip
    // building expensive debug texts).
    bool isEnabled(LogLevel level) const;

private:
    const QLoggingCategory *m_category = nullptr;
};

// The logger of code that belongs to no subsystem in particular.
APP_EXPORT AppLogger &appLogger();
// The logger of one subsystem's category.
inline AppLogger appLogger(const QLoggingCategory &category)
{
    return AppLogger(category);
}
// true: debug and above pass; false: info and above. Until it is first called,
// debug and above pass.
APP_EXPORT void setLoggerLevel(bool debug);

// The text form of a caught error, for the logger's error argument: the text
// describeError() gives, or a null text when there is no error.
APP_EXPORT QString errorText(const std::exception_ptr &error);

// Routes every Qt message through appLogger(): Qt's own warnings, QML's console
// and errors, and what the engine and the runner log with qCWarning() and
// friends, so they too are redacted and kept in the in-memory log. A message
// from a category other than Qt's "default" one reads "<category>: <text>".
// A Qt message raised while the logger handles an entry on the same thread
// (by a console sink, say) goes to the handler installed before, never back
// into the logger. Call once, early in
// main(); later calls change nothing.
APP_EXPORT void routeQtMessagesToLogger();

// Where printed console lines go. The default writes each line to standard
// output; tests install their own sink to read what the console would show.
// An empty function restores standard output.
void setLogConsoleSink(std::function<void(const QByteArray &line)> sink);

// Where every kept entry (redacted, as the in-memory log holds it) is written
// as well: the log file (app/utils/logging/log_file.h). Called under the logger's
// lock, so it must not log. An empty function writes nowhere.
APP_EXPORT void setLogFileSink(std::function<void(const LogEntry &entry)> sink);

} // namespace zorvan
