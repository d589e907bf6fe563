#include "app/utils/logging/app_logger.h"

#include "app/utils/clock.h"
#include "app/utils/errors.h"
#include "app/utils/logging/log_file.h"
#include "app/utils/logging/log_redaction_manager.h"
#include "app/utils/logging/log_redaction_registry.h"

#include <QMutex>
#include <QScopeGuard>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <deque>

namespace zorvan {

namespace {

// The level filter: one shared minimum level, debug until the preference
// store has been read.
class ProductionFilter
{
public:
    bool shouldLog(LogLevel level) const { return int(level) >= int(m_minimum.load(std::memory_order_relaxed)); }
    void setMinimum(LogLevel level) { m_minimum.store(level, std::memory_order_relaxed); }

private:
    std::atomic<LogLevel> m_minimum{LogLevel::debug};
};

ProductionFilter &productionFilter()
{
    static ProductionFilter filter;
    return filter;
}

struct LogEvent
{
    LogLevel level;
    QString message;
    std::optional<QString> error;
    std::optional<QString> stackTrace;
    QDateTime time;
};

// One console line per event: the coloured level label, two spaces, the
// message and, when an error is attached, "  ERROR: " and its text. No time.
class ConsoleLinePrinter
{
public:
    QByteArray format(const LogEvent &event) const
    {
        QByteArray line;
        const QByteArray label = logLevelLabel(event.level).toLatin1();
        const int colour = colourOf(event.level);
        if (colour >= 0)
            line += "\x1b[38;5;" + QByteArray::number(colour) + 'm' + label + "\x1b[0m";
        else
            line += label;
        line += "  " + event.message.toUtf8();
        if (event.error)
            line += "  ERROR: " + event.error->toUtf8();
        return line;
    }

private:
    static int colourOf(LogLevel level)
    {
        switch (level) {
        case LogLevel::trace:
            return 244;
        case LogLevel::debug:
            return -1;
        case LogLevel::info:
            return 12;
        case LogLevel::warning:
            return 208;
        case LogLevel::error:
            return 196;
        case LogLevel::fatal:
            return 199;
        }
        return -1;
    }
};

struct OutputState
{
    QMutex lock; // guards the memory log, the sink and the order of console lines
    std::deque<LogEntry> logs;
    qint64 total = 0;
    std::function<void(const QByteArray &)> sink;
    std::function<void(const LogEntry &)> fileSink;
    std::function<bool()> clearFile;
};

OutputState &output()
{
    static OutputState state;
    return state;
}

void addLocked(OutputState &s, LogEntry entry)
{
    s.total += entry.estimatedSize();
    s.logs.push_back(std::move(entry));
    while (s.total > MemoryLogOutput::budgetBytes && !s.logs.empty()) {
        s.total -= s.logs.front().estimatedSize();
        s.logs.pop_front();
    }
}

// Redacts the event's texts, keeps the entry in the memory log and hands the
// redacted event to the console line printer.
class MemoryAwareLogPrinter
{
public:
    void print(const LogEvent &event)
    {
        LogEvent redacted{event.level, LogRedactionManager::redact(event.message), std::nullopt, std::nullopt,
                          event.time};
        if (event.error)
            redacted.error = LogRedactionManager::redact(*event.error);
        if (event.stackTrace)
            redacted.stackTrace = LogRedactionManager::redact(*event.stackTrace);
        const QDateTime handled = appClock().now().toLocalTime();
        const QByteArray line = m_console.format(redacted);

        OutputState &s = output();
        QMutexLocker locker(&s.lock);
        LogEntry entry{handled, redacted.level, redacted.message, redacted.error, redacted.stackTrace};
        if (s.fileSink)
            s.fileSink(entry);
        addLocked(s, std::move(entry));
        if (s.sink) {
            s.sink(line);
        } else {
            std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
            std::fputc('\n', stdout);
            std::fflush(stdout);
        }
    }

private:
    ConsoleLinePrinter m_console;
};

std::optional<QString> present(const QString &text)
{
    return text.isNull() ? std::nullopt : std::optional<QString>(text);
}

} // namespace

QString logLevelLabel(LogLevel level)
{
    switch (level) {
    case LogLevel::trace:
        return QStringLiteral("[T]");
    case LogLevel::debug:
        return QStringLiteral("[D]");
    case LogLevel::info:
        return QStringLiteral("[I]");
    case LogLevel::warning:
        return QStringLiteral("[W]");
    case LogLevel::error:
        return QStringLiteral("[E]");
    case LogLevel::fatal:
        return QStringLiteral("[FATAL]");
    }
    return QString();
}

qint64 LogEntry::estimatedSize() const
{
    qint64 size = 2 * qint64(message.size()) + 12;
    if (error)
        size += 2 * qint64(error->size());
    if (stackTrace)
        size += 2 * qint64(stackTrace->size());
    return size;
}

QList<LogEntry> MemoryLogOutput::getLogs()
{
    OutputState &s = output();
    QMutexLocker locker(&s.lock);
    return QList<LogEntry>(s.logs.rbegin(), s.logs.rend());
}

void MemoryLogOutput::clearLogs()
{
    OutputState &s = output();
    QMutexLocker locker(&s.lock);
    s.logs.clear();
    s.total = 0;
}

qint64 MemoryLogOutput::totalSize()
{
    OutputState &s = output();
    QMutexLocker locker(&s.lock);
    return s.total;
}

void MemoryLogOutput::add(LogEntry entry)
{
    OutputState &s = output();
    QMutexLocker locker(&s.lock);
    addLocked(s, std::move(entry));
}

AppLogger &appLogger()
{
    static AppLogger logger;
    return logger;
}

log_redaction::Registry &log_redaction::loggerRegistry()
{
    static Registry registry;
    return registry;
}

void setLoggerLevel(bool debug)
{
    productionFilter().setMinimum(debug ? LogLevel::debug : LogLevel::info);
}

namespace {

QtMsgType qtTypeOf(LogLevel level)
{
    switch (level) {
    case LogLevel::trace:
    case LogLevel::debug:
        return QtDebugMsg;
    case LogLevel::info:
        return QtInfoMsg;
    case LogLevel::warning:
        return QtWarningMsg;
    case LogLevel::error:
    case LogLevel::fatal:
        return QtCriticalMsg;
    }
    return QtWarningMsg;
}

LogLevel levelOf(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg:
        return LogLevel::debug;
    case QtInfoMsg:
        return LogLevel::info;
    case QtWarningMsg:
        return LogLevel::warning;
    case QtCriticalMsg:
        return LogLevel::error;
    case QtFatalMsg:
        return LogLevel::fatal;
    }
    return LogLevel::warning;
}

MemoryAwareLogPrinter &printer()
{
    static MemoryAwareLogPrinter instance;
    return instance;
}

// Set while this thread's logger handles an entry: a Qt message raised then
// (by the redactor, the clock or a console sink) must not come back in.
thread_local bool t_logging = false;

} // namespace

bool AppLogger::isEnabled(LogLevel level) const
{
    return productionFilter().shouldLog(level) && (!m_category || m_category->isEnabled(qtTypeOf(level)));
}

void AppLogger::log(LogLevel level, const QString &message, const QString &error, const QString &stackTrace) const
{
    if (!isEnabled(level))
        return;
    t_logging = true;
    const auto done = qScopeGuard([] { t_logging = false; });
    printer().print(LogEvent{level, message, present(error), present(stackTrace), appClock().now()});
}

void AppLogger::debug(const QString &m, const QString &e, const QString &s) const
{
    log(LogLevel::debug, m, e, s);
}
void AppLogger::info(const QString &m, const QString &e) const
{
    log(LogLevel::info, m, e);
}
void AppLogger::warning(const QString &m, const QString &e, const QString &s) const
{
    log(LogLevel::warning, m, e, s);
}
void AppLogger::error(const QString &m, const QString &e, const QString &s) const
{
    log(LogLevel::error, m, e, s);
}

QString errorText(const std::exception_ptr &error)
{
    if (!error)
        return QString();
    return describeError(error).text;
}

namespace {

QtMessageHandler g_previousHandler = nullptr;

// Qt has already applied the message's category filter; the level filter
// still applies.
void handleQtMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (t_logging) {
        // Raised by the logger itself: taking it through the logger again
        // would loop, or wait on the lock this thread holds.
        if (g_previousHandler)
            g_previousHandler(type, context, message);
        return;
    }
    const char *category = context.category;
    const bool plain = !category || qstrcmp(category, "default") == 0;
    appLogger().log(levelOf(type), plain ? message : QString::fromUtf8(category) + QStringLiteral(": ") + message);
}

void restorePreviousHandler()
{
    qInstallMessageHandler(g_previousHandler);
}

} // namespace

void routeQtMessagesToLogger()
{
    static const bool installed = [] {
        // The state a message touches is made first, so it is destroyed only
        // after the previous handler is back in place at exit.
        appLogger().isEnabled(LogLevel::debug);
        LogRedactionManager::redact(QString());
        appClock();
        MemoryLogOutput::totalSize();
        printer();
        g_previousHandler = qInstallMessageHandler(handleQtMessage);
        std::atexit(restorePreviousHandler);
        return true;
    }();
    Q_UNUSED(installed);
}

void setLogConsoleSink(std::function<void(const QByteArray &)> sink)
{
    OutputState &s = output();
    QMutexLocker locker(&s.lock);
    s.sink = std::move(sink);
}

void setLogFileSink(std::function<void(const LogEntry &)> sink)
{
    OutputState &s = output();
    QMutexLocker locker(&s.lock);
    s.fileSink = std::move(sink);
}

void setLogFileClear(std::function<bool()> clear)
{
    OutputState &s = output();
    QMutexLocker locker(&s.lock);
    s.clearFile = std::move(clear);
}

bool clearKeptLogs()
{
    OutputState &s = output();
    QMutexLocker locker(&s.lock);
    s.logs.clear();
    s.total = 0;
    return !s.clearFile || s.clearFile();
}

} // namespace zorvan
