/*
 * Checks the log file on disk: what the logger writes to it, how it rotates by size, who may read
 * it and what happens when its path is a link. The first case goes through the logger, which
 * redacts; the others write entries straight to a LogFile. Each works in its own temporary data
 * root.
 */
#include "app/utils/logging/app_logger.h"
#include "app/utils/logging/log_file.h"
#include "app/utils/logging/log_redaction_manager.h"
#include "tests/support/temp_data_root.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace zorvan;

namespace {

QByteArray logFileContents(const QString &path)
{
    QFile file(path);
    // A file that cannot be opened reads as empty, so a check for non-empty text also covers a
    // file that does not exist.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

int logFileMode(const QString &path)
{
    struct stat st
    {};
    // lstat looks at the path itself, so a link would not be reported with its target's mode. The
    // -1 on failure cannot equal a masked mode.
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

LogEntry logFileEntry(const QString &message)
{
    return LogEntry{QDateTime::currentDateTime(), LogLevel::info, message, std::nullopt, std::nullopt};
}

TEST(LogFile, KeepsTheLoggersRedactedEntriesOwnerOnlyAfterWhatWasThere)
{
    test::TempDataRoot root;
    const QString folder = root.paths().logDir();
    EXPECT_EQ(folder, root.path() + QStringLiteral("/state/log"));
    const QString path = folder + QStringLiteral("/zorvan.log");
    {
        // An earlier run's file, made with a wider mode.
        QFile earlier(path);
        ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
        earlier.write("earlier run\n");
        // This is mode 0644. Leaving the block closes the file, so its text is on disk before the
        // logger opens it.
        earlier.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                               | QFileDevice::ReadOther);
    }
    LogRedactionManager::clearTrackedValues();
    ASSERT_TRUE(startLogFile(folder));
    // Declared after the data root, the guard runs before the root goes away. It also runs after
    // the explicit stop below, so stopping twice must do no harm.
    const auto stop = qScopeGuard([] { stopLogFile(); });
    appLogger().warning(QStringLiteral("Fetching https://h/x?X-Plex-Token=tok-secret-1"),
                        QStringLiteral("HTTP 500 for https://h/y?api_key=key-secret-2"),
                        QStringLiteral("frame one\nframe two"));
    stopLogFile();
    appLogger().info(QStringLiteral("after the file was stopped"));

    const QByteArray text = logFileContents(path);
    EXPECT_TRUE(text.startsWith("earlier run\n")) << text.constData();
    EXPECT_FALSE(text.contains("tok-secret-1")) << text.constData();
    EXPECT_FALSE(text.contains("key-secret-2")) << text.constData();
    EXPECT_TRUE(text.contains(" [W]  Fetching https://h/x?X-Plex-Token=[REDACTED]  ERROR: HTTP 500 for "))
            << text.constData();
    // Each line of the stack trace is indented by four spaces, which sets it apart from the line
    // that starts an entry.
    EXPECT_TRUE(text.contains("\n    frame one\n    frame two\n")) << text.constData();
    EXPECT_FALSE(text.contains("after the file was stopped"));
    EXPECT_EQ(logFileMode(path), 0600);
    EXPECT_EQ(logFileMode(folder), 0700);
}

TEST(LogFile, RotatesBySizeKeepingTheNewestFiles)
{
    test::TempDataRoot root;
    const QString folder = root.paths().logDir();
    // With two older files the log takes at most 3 * 400 = 1200 bytes.
    LogFile file(folder, LogFile::Limits{.maxBytes = 400, .olderFiles = 2});
    ASSERT_TRUE(file.open());
    for (int i = 0; i < 100; ++i)
        file.write(logFileEntry(QStringLiteral("entry %1").arg(i, 3, 10, QLatin1Char('0'))));

    const QString current = file.path();
    const QStringList kept{current + QStringLiteral(".2"), current + QStringLiteral(".1"), current};
    EXPECT_FALSE(QFile::exists(current + QStringLiteral(".3")));
    QByteArray all;
    for (const QString &path : kept) {
        const QByteArray text = logFileContents(path);
        EXPECT_FALSE(text.isEmpty()) << path.toStdString();
        EXPECT_LE(text.size(), 400) << path.toStdString();
        EXPECT_EQ(logFileMode(path), 0600) << path.toStdString();
        all += text;
    }
    // Oldest file first, the entries follow each other up to the newest.
    const QList<QByteArray> lines = all.trimmed().split('\n');
    ASSERT_GT(lines.size(), 3);
    // The LogFile is still open here, so a write must reach the disk without waiting for a close.
    EXPECT_TRUE(lines.last().endsWith("entry 099"));
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const int before = lines[i - 1].right(3).toInt();
        // Only the oldest entries may be lost. A gap or a repeat inside the sequence would mean
        // that an entry went astray at a rotation.
        EXPECT_EQ(lines[i].right(3).toInt(), before + 1) << lines[i].constData();
    }
}

TEST(LogFile, RefusesALinkAtItsPath)
{
    test::TempDataRoot root;
    const QString folder = root.paths().logDir();
    const QString target = root.path() + QStringLiteral("/elsewhere");
    {
        QFile other(target);
        ASSERT_TRUE(other.open(QIODevice::WriteOnly));
        other.write("untouched");
    }
    ASSERT_TRUE(QFile::link(target, folder + QStringLiteral("/zorvan.log")));
    LogFile file(folder);
    EXPECT_FALSE(file.open());
    EXPECT_FALSE(file.errorString().isEmpty());
    // Writing after a refused open must do nothing; following the link would have added the entry
    // to the target.
    file.write(logFileEntry(QStringLiteral("nothing")));
    EXPECT_EQ(logFileContents(target), QByteArray("untouched"));
}

} // namespace
