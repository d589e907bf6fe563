#pragma once

#include "app/utils/export.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <exception>
#include <functional>
#include <optional>

namespace zorvan {

enum class LogLevel { trace, debug, info, warning, error, fatal };

// The console label of a level: "[T]", "[D]", "[I]", "[W]", "[E]" or "[FATAL]".
QString logLevelLabel(LogLevel level);

// One entry of the in-memory log. Its texts are already redacted.
struct LogEntry {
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
class APP_EXPORT MemoryLogOutput {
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
class APP_EXPORT AppLogger {
public:
    void debug(const QString &message, const QString &error = QString(), const QString &stackTrace = QString());
    void info(const QString &message, const QString &error = QString());
    void warning(const QString &message, const QString &error = QString(), const QString &stackTrace = QString());
    void error(const QString &message, const QString &error = QString(), const QString &stackTrace = QString());
    void log(LogLevel level, const QString &message, const QString &error = QString(),
             const QString &stackTrace = QString());

    // Whether an entry of this level currently passes the filter (to skip
    // building expensive debug texts).
    bool isEnabled(LogLevel level) const;
};

APP_EXPORT AppLogger &appLogger();
// true: debug and above pass; false: info and above. Until it is first called,
// debug and above pass.
APP_EXPORT void setLoggerLevel(bool debug);

// The text form of a caught error, for the logger's error argument.
QString errorText(const std::exception &error);
QString errorText(const std::exception_ptr &error);

// Where printed console lines go. The default writes each line to standard
// output; tests install their own sink to read what the console would show.
// An empty function restores standard output.
void setLogConsoleSink(std::function<void(const QByteArray &line)> sink);

} // namespace zorvan
