#pragma once

#include <QString>

namespace zorvan {

enum class LogLevel { trace, debug, info, warning, error, fatal };

// The one application logger. Every entry that passes the level filter is
// redacted, kept in the in-memory log and printed to the console.
// An error or stack-trace text that isNull() counts as absent.
class AppLogger {
public:
    void debug(const QString &message, const QString &error = QString(), const QString &stackTrace = QString());
    void info(const QString &message, const QString &error = QString());
    void warning(const QString &message, const QString &error = QString(), const QString &stackTrace = QString());
    void error(const QString &message, const QString &error = QString(), const QString &stackTrace = QString());
    void log(LogLevel level, const QString &message, const QString &error = QString(),
             const QString &stackTrace = QString());
};

AppLogger &appLogger();
// true: debug and above pass; false: info and above.
void setLoggerLevel(bool debug);

} // namespace zorvan
