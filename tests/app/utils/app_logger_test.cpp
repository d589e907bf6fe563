/*
 * Runs log calls through the application logger and checks what comes out: the level decides
 * whether a debug entry passes, secrets are masked, and an entry that passes goes both to the
 * in-memory log and, as one line, to the console sink. The fixture's sink collects those lines, so
 * a test can compare both outputs of one call. Log, tracked secrets, level and sink outlive a
 * single test, so the fixture resets them. The memory log reads newest first, while the console
 * lines stand in the order they arrived.
 */
#include "app/utils/app_logger.h"
#include "app/utils/log_redaction_manager.h"

#include <gtest/gtest.h>

#include <QThread>

#include <vector>

using namespace zorvan;

namespace {

class AppLoggerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        MemoryLogOutput::clearLogs();
        LogRedactionManager::clearTrackedValues();
        setLogConsoleSink([this](const QByteArray &line) { console.push_back(line); });
    }
    void TearDown() override
    {
        // The sink captures this fixture, so it has to go before the fixture and its vector are
        // destroyed.
        setLogConsoleSink({});
        // SetUp leaves the level alone. Without this, a test that logs at debug level would lose
        // its entry after one that switched debug off.
        setLoggerLevel(true);
        MemoryLogOutput::clearLogs();
        LogRedactionManager::clearTrackedValues();
    }
    std::vector<QByteArray> console;
};

TEST_F(AppLoggerTest, DebugEntriesPassOnlyWhileDebugLoggingIsOn)
{
    setLoggerLevel(false);
    appLogger().debug(QStringLiteral("hidden"));
    appLogger().info(QStringLiteral("shown"));
    ASSERT_EQ(MemoryLogOutput::getLogs().size(), 1);
    EXPECT_EQ(MemoryLogOutput::getLogs().first().message, QStringLiteral("shown"));
    ASSERT_EQ(console.size(), 1u);
    EXPECT_TRUE(console[0].contains("shown"));

    setLoggerLevel(true);
    appLogger().debug(QStringLiteral("visible now"));
    EXPECT_EQ(MemoryLogOutput::getLogs().first().message, QStringLiteral("visible now"));
    EXPECT_EQ(console.size(), 2u);
}

TEST_F(AppLoggerTest, ConsoleLineHasColouredLabelMessageAndError)
{
    appLogger().warning(QStringLiteral("slow"), QStringLiteral("boom"), QStringLiteral("trace"));
    appLogger().debug(QStringLiteral("plain"));
    ASSERT_EQ(console.size(), 2u);
    // The colour covers the label alone and is reset before the message. The stack trace stays out
    // of the console line.
    EXPECT_EQ(console[0], QByteArray("\x1b[38;5;208m[W]\x1b[0m  slow  ERROR: boom"));
    EXPECT_EQ(console[1], QByteArray("[D]  plain"));
}

TEST_F(AppLoggerTest, SecretsReachMemoryAndConsoleOnlyRedacted)
{
    LogRedactionManager::registerToken(QStringLiteral("sekrit-token-1"));
    appLogger().error(QStringLiteral("GET http://user:pw@10.1.2.3:32400/x?X-Plex-Token=tok&a=1"),
                      QStringLiteral("failed with sekrit-token-1"), QStringLiteral("at password=hunter2"));
    appLogger().info(QStringLiteral("Authorization: Bearer abc"));

    const QList<LogEntry> logs = MemoryLogOutput::getLogs();
    ASSERT_EQ(logs.size(), 2);
    // Only the two middle parts of the address are masked, and the harmless parameter after the
    // token survives. This entry was logged first, so it is logs[1] here but console[0] below.
    EXPECT_EQ(logs[1].message, QStringLiteral("GET http://[REDACTED]@10.x.x.3:32400/x?X-Plex-Token=[REDACTED]&a=1"));
    EXPECT_EQ(logs[1].error, QStringLiteral("failed with [REDACTED_TOKEN]"));
    EXPECT_EQ(logs[1].stackTrace, QStringLiteral("at password=[REDACTED]"));
    EXPECT_EQ(logs[0].message, QStringLiteral("Authorization: [REDACTED]"));
    for (const QByteArray &line : console) {
        EXPECT_FALSE(line.contains("sekrit-token-1"));
        EXPECT_FALSE(line.contains("hunter2"));
        EXPECT_FALSE(line.contains("Bearer abc"));
    }
    EXPECT_TRUE(console[0].endsWith("  ERROR: failed with [REDACTED_TOKEN]"));
}

TEST_F(AppLoggerTest, MemoryLogStaysWithinBudgetAndKeepsTheNewest)
{
    const QString body(1000, QLatin1Char('x'));
    for (int i = 0; i < 3000; ++i) {
        appLogger().info(body + QString::number(i));
        ASSERT_LE(MemoryLogOutput::totalSize(), MemoryLogOutput::budgetBytes);
    }
    const QList<LogEntry> logs = MemoryLogOutput::getLogs();
    qint64 sum = 0;
    for (const LogEntry &e : logs)
        sum += e.estimatedSize();
    EXPECT_EQ(sum, MemoryLogOutput::totalSize());
    EXPECT_EQ(logs.first().message, body + QStringLiteral("2999"));
    // With n entries kept, the oldest is number 3000 - n: if 1000 were left, they would be 2999
    // down to 2000.
    EXPECT_EQ(logs.last().message, body + QString::number(3000 - logs.size()));
    EXPECT_LT(logs.size(), 3000);
}

TEST_F(AppLoggerTest, EntryLargerThanTheBudgetLeavesTheLogEmpty)
{
    appLogger().info(QStringLiteral("small"));
    // At two bytes a character, half the budget in characters fills it, and the fixed 12 bytes of
    // an entry push it over. The small entry is dropped as well.
    appLogger().info(QString(int(MemoryLogOutput::budgetBytes / 2), QLatin1Char('y')));
    EXPECT_TRUE(MemoryLogOutput::getLogs().isEmpty());
    EXPECT_EQ(MemoryLogOutput::totalSize(), 0);
}

TEST_F(AppLoggerTest, GetLogsIsANewestFirstSnapshotAndClearRestartsTheTotal)
{
    appLogger().info(QStringLiteral("first"));
    appLogger().info(QStringLiteral("second"));
    const QList<LogEntry> snapshot = MemoryLogOutput::getLogs();
    appLogger().info(QStringLiteral("third"));
    ASSERT_EQ(snapshot.size(), 2);
    EXPECT_EQ(snapshot[0].message, QStringLiteral("second"));
    MemoryLogOutput::clearLogs();
    EXPECT_TRUE(MemoryLogOutput::getLogs().isEmpty());
    appLogger().info(QStringLiteral("abc"));
    // 12 bytes for the entry plus 3 characters of 2 bytes; anything left over from before the
    // clear would show here.
    EXPECT_EQ(MemoryLogOutput::totalSize(), 18);
}

TEST(LogEntry, EstimatedSize)
{
    LogEntry e;
    EXPECT_EQ(e.estimatedSize(), 12);
    e.message = QStringLiteral("hello");
    // Five characters add 10 bytes to the fixed 12; the two of the error below add 4 more, and a
    // null string adds none.
    EXPECT_EQ(e.estimatedSize(), 22);
    e.error = QStringLiteral("ab");
    e.stackTrace = QString();
    EXPECT_EQ(e.estimatedSize(), 26);
}

TEST_F(AppLoggerTest, LogsFromSeveralThreadsKeepTheTotalConsistent)
{
    std::vector<std::unique_ptr<QThread>> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back(QThread::create([t] {
            for (int i = 0; i < 200; ++i)
                appLogger().info(QStringLiteral("thread %1 entry %2").arg(t).arg(i));
        }));
        threads.back()->start();
    }
    for (auto &thread : threads)
        thread->wait();
    const QList<LogEntry> logs = MemoryLogOutput::getLogs();
    EXPECT_EQ(logs.size(), 800);
    qint64 sum = 0;
    for (const LogEntry &e : logs)
        sum += e.estimatedSize();
    EXPECT_EQ(sum, MemoryLogOutput::totalSize());
    // The vector has no lock of its own, so this count relies on the logger calling the sink from
    // one thread at a time.
    EXPECT_EQ(console.size(), 800u);
}

} // namespace
