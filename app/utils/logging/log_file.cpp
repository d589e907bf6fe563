#include "app/utils/logging/log_file.h"
#include "app/utils/logging/utils_log.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zorvan {

namespace {

const QString kLogFileName = QStringLiteral("zorvan.log");

QByteArray logFilePathBytes(const QString &path)
{
    return QFile::encodeName(path);
}

QString logFileSystemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

} // namespace

LogFile::LogFile(QString folder, Limits limits) : m_folder(std::move(folder)), m_limits(limits) {}

LogFile::~LogFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

QString LogFile::path() const
{
    return m_folder + QLatin1Char('/') + kLogFileName;
}

bool LogFile::open()
{
    if (m_fd >= 0)
        return true;
    return openCurrent();
}

bool LogFile::openCurrent()
{
    const int fd =
            ::open(logFilePathBytes(path()).constData(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        m_error = QStringLiteral("Unable to open %1: %2").arg(path(), logFileSystemError());
        return false;
    }
    struct stat st
    {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
        ::close(fd);
        m_error = QStringLiteral("%1 is not this user's own file").arg(path());
        return false;
    }
    // An older file may have been made with a wider mode.
    ::fchmod(fd, 0600);
    m_fd = fd;
    m_size = qint64(st.st_size);
    m_error.clear();
    return true;
}

QByteArray LogFile::olderPath(int n) const
{
    return logFilePathBytes(path() + QLatin1Char('.') + QString::number(n));
}

void LogFile::rotate()
{
    ::close(m_fd);
    m_fd = -1;
    const QString current = path();
    if (m_limits.olderFiles <= 0) {
        ::unlink(logFilePathBytes(current).constData());
    } else {
        for (int n = m_limits.olderFiles - 1; n >= 1; --n)
            ::rename(olderPath(n).constData(), olderPath(n + 1).constData());
        ::rename(logFilePathBytes(current).constData(), olderPath(1).constData());
    }
    openCurrent();
}

bool LogFile::clear()
{
    // unlink removes a link planted in the folder, never what it points at.
    for (int n = 1; n <= m_limits.olderFiles; ++n)
        ::unlink(olderPath(n).constData());
    if (m_fd < 0 && !openCurrent())
        return false;
    if (::ftruncate(m_fd, 0) != 0) {
        m_error = QStringLiteral("Unable to empty %1: %2").arg(path(), logFileSystemError());
        return false;
    }
    // The descriptor appends: the next entry lands at the new end.
    m_size = 0;
    return true;
}

void LogFile::write(const LogEntry &entry)
{
    if (m_fd < 0)
        return;
    const QByteArray line = formatEntry(entry);
    if (m_size > 0 && m_size + line.size() > m_limits.maxBytes) {
        rotate();
        if (m_fd < 0)
            return;
    }
    qsizetype written = 0;
    while (written < line.size()) {
        const ssize_t n = ::write(m_fd, line.constData() + written, size_t(line.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // The logger's lock is held: no entry may be logged from here.
            ::close(m_fd);
            m_fd = -1;
            m_error = QStringLiteral("Unable to write %1: %2").arg(path(), logFileSystemError());
            return;
        }
        written += n;
    }
    m_size += line.size();
}

QByteArray LogFile::formatEntry(const LogEntry &entry)
{
    const QDateTime withOffset = entry.timestamp.toOffsetFromUtc(entry.timestamp.offsetFromUtc());
    QByteArray line = withOffset.toString(Qt::ISODateWithMs).toUtf8();
    line += ' ' + logLevelLabel(entry.level).toLatin1() + "  " + entry.message.toUtf8();
    if (entry.error)
        line += "  ERROR: " + entry.error->toUtf8();
    line += '\n';
    if (entry.stackTrace) {
        for (const QString &frame : entry.stackTrace->split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            line += "    " + frame.toUtf8() + '\n';
    }
    return line;
}

std::shared_ptr<LogFile> startLogFile(const QString &folder, LogFile::Limits limits)
{
    auto file = std::make_shared<LogFile>(folder, limits);
    if (!file->open()) {
        appLogger(lcCore()).warning(QStringLiteral("No log file: ") + file->errorString());
        return nullptr;
    }
    setLogFileSink([file](const LogEntry &entry) { file->write(entry); });
    setLogFileClear([file] { return file->clear(); });
    return file;
}

void stopLogFile()
{
    setLogFileSink({});
    setLogFileClear({});
}

} // namespace zorvan
