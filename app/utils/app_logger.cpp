// Minimal logger until the full logger with redaction and the in-memory log lands.
#include "app/utils/app_logger.h"

#include <QMutex>
#include <cstdio>

namespace zorvan {

namespace {
// Guards the level below and also the writing, so lines from several threads do not mix.
QMutex g_lock;
LogLevel g_min = LogLevel::debug;
} // namespace

AppLogger &appLogger()
{
    // Made on first use, which C++ keeps to one thread, so logging works during static
    // initialization too.
    static AppLogger logger;
    return logger;
}

void setLoggerLevel(bool debug)
{
    QMutexLocker lock(&g_lock);
    g_min = debug ? LogLevel::debug : LogLevel::info;
}

void AppLogger::log(LogLevel level, const QString &message, const QString &error, const QString &)
{
    QMutexLocker lock(&g_lock);
    // Compares levels by their numeric value, so LogLevel must stay ordered by severity.
    if (int(level) < int(g_min))
        return;
    // Indexed by the level's number, so the order must follow LogLevel.
    static const char *labels[] = {"[T]", "[D]", "[I]", "[W]", "[E]", "[FATAL]"};
    QByteArray line = QByteArray(labels[int(level)]) + "  " + message.toUtf8();
    // Tests for null, not empty: an empty but non-null error still adds the "ERROR:" part.
    if (!error.isNull())
        line += "  ERROR: " + error.toUtf8();
    std::fprintf(stdout, "%s\n", line.constData());
}

void AppLogger::debug(const QString &m, const QString &e, const QString &s) { log(LogLevel::debug, m, e, s); }
void AppLogger::info(const QString &m, const QString &e) { log(LogLevel::info, m, e); }
void AppLogger::warning(const QString &m, const QString &e, const QString &s) { log(LogLevel::warning, m, e, s); }
void AppLogger::error(const QString &m, const QString &e, const QString &s) { log(LogLevel::error, m, e, s); }

} // namespace zorvan
