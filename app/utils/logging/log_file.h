#pragma once

#include "app/utils/export.h"
#include "app/utils/logging/app_logger.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

namespace zorvan {

// The log kept on disk, so a user has something to attach after a crash or a
// restart: the logger's entries, already redacted, one line each (with the
// stack trace below it), in "zorvan.log" of its folder. When a line would take
// the file past its size, the file becomes "zorvan.log.1" (the older ones move
// up, the oldest is dropped) and a new one is started. Files are the owner's
// alone (0600) and never reached through a link. Appends to what an earlier
// run left. Not thread-safe: the logger writes under its own lock.
class APP_EXPORT LogFile
{
public:
    struct Limits
    {
        qint64 maxBytes = 4 * 1024 * 1024; // per file
        int olderFiles = 3; // kept besides the current one
    };

    explicit LogFile(QString folder, Limits limits);
    explicit LogFile(QString folder) : LogFile(std::move(folder), Limits{}) {}
    ~LogFile();
    LogFile(const LogFile &) = delete;
    LogFile &operator=(const LogFile &) = delete;

    // Opens (or creates) the current file. False, with the reason in
    // errorString(), when it cannot be opened or is not this user's own
    // regular file.
    bool open();
    // Appends the entry's line, starting a new file first when needed. A
    // failing write stops the file (the other outputs go on).
    void write(const LogEntry &entry);
    // Empties the log: the older files are removed and the current one is
    // cut to nothing through its open descriptor (a file that stopped is
    // opened again first); later entries start it afresh. False, with the
    // reason in errorString(), when the current file could not be emptied.
    bool clear();

    QString path() const;
    QString errorString() const { return m_error; }

    // The entry as the file keeps it: "<time with offset> <level label>  <message>",
    // "  ERROR: <error>" when it has one, and each stack-trace line indented
    // on a line of its own, ending in a line break.
    static QByteArray formatEntry(const LogEntry &entry);

private:
    bool openCurrent();
    void rotate();
    QByteArray olderPath(int n) const;

    QString m_folder;
    Limits m_limits;
    int m_fd = -1;
    qint64 m_size = 0;
    QString m_error;
};

// Opens the log file in `folder` and makes the logger write to it as well,
// until stopLogFile(); clearKeptLogs() below empties it. Nothing,
// after a warning, when it cannot be opened.
APP_EXPORT std::shared_ptr<LogFile> startLogFile(const QString &folder, LogFile::Limits limits = {});
APP_EXPORT void stopLogFile();

// How the logger's file sink is emptied (true when it was); called under the
// logger's lock, so it must not log. An empty function has nothing to empty.
APP_EXPORT void setLogFileClear(std::function<bool()> clear);

// Empties what the program keeps of its log, the memory log and the log file
// with its older files, at once: no entry logged meanwhile is left in one and
// gone from the other. False when the file could not be emptied (the memory
// log is emptied all the same).
APP_EXPORT bool clearKeptLogs();

} // namespace zorvan
