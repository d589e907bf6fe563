/*
 * Checks the path of a log entry from the logger to its two outputs here, the memory log and the
 * console sink. An entry is filtered by level or category and redacted before it reaches either
 * output. Messages raised through Qt, QML or a failing channel handler join the same path. The
 * level, the sink, the memory log and the registered secrets are process-wide, so the fixture
 * resets them around its cases; the memory log lists the newest entry first.
 */
#include "app/utils/errors.h"
#include "app/utils/logging/app_logger.h"
#include "app/utils/logging/log_redaction_manager.h"
#include "engine/binary_messenger.h"
#include "tests/support/event_loop.h"

#include <gtest/gtest.h>

#include <QQmlComponent>
#include <QQmlEngine>
#include <QThread>

#include <memory>
#include <optional>

#include <vector>

using namespace zorvan;

namespace {

Q_LOGGING_CATEGORY(lcLogPathTest, "zorvan.logpathtest")

// The kept entries whose message contains `text`.
QList<LogEntry> entriesWith(const QString &text)
{
    QList<LogEntry> found;
    for (const LogEntry &e : MemoryLogOutput::getLogs())
        if (e.message.contains(text))
            found.append(e);
    return found;
}

class AppLoggerTest : public ::testing::Test
{
protected:
    // The level is not set here: cases that log at debug level rely on TearDown having left debug
    // logging on.
    void SetUp() override
    {
        MemoryLogOutput::clearLogs();
        LogRedactionManager::clearTrackedValues();
        setLogConsoleSink([this](const QByteArray &line) { console.push_back(line); });
    }
    void TearDown() override
    {
        // The sink holds a pointer to this fixture, so it has to go before the fixture is
        // destroyed; a later log call would otherwise write to a dead vector.
        setLogConsoleSink({});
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
    // The first entry is the newest, so no search is needed to see that the debug entry arrived.
    EXPECT_EQ(MemoryLogOutput::getLogs().first().message, QStringLiteral("visible now"));
    EXPECT_EQ(console.size(), 2u);
}

TEST_F(AppLoggerTest, ConsoleLineHasColouredLabelMessageAndError)
{
    appLogger().warning(QStringLiteral("slow"), QStringLiteral("boom"), QStringLiteral("trace"));
    appLogger().debug(QStringLiteral("plain"));
    ASSERT_EQ(console.size(), 2u);
    // The warning label is wrapped in a colour sequence and a reset, while the debug label is
    // plain. The error follows on the same line; the stack trace is left out of the console line.
    EXPECT_EQ(console[0], QByteArray("\x1b[38;5;208m[W]\x1b[0m  slow  ERROR: boom"));
    EXPECT_EQ(console[1], QByteArray("[D]  plain"));
}

TEST_F(AppLoggerTest, SecretsReachMemoryAndConsoleOnlyRedacted)
{
    // The bare token in the error text matches no field pattern, so only this registration hides
    // it. The other secrets are found by their surroundings.
    LogRedactionManager::registerToken(QStringLiteral("sekrit-token-1"));
    appLogger().error(QStringLiteral("GET http://user:pw@10.1.2.3:32400/x?X-Plex-Token=tok&a=1"),
                      QStringLiteral("failed with sekrit-token-1"), QStringLiteral("at password=hunter2"));
    appLogger().info(QStringLiteral("Authorization: Bearer abc"));

    const QList<LogEntry> logs = MemoryLogOutput::getLogs();
    ASSERT_EQ(logs.size(), 2);
    // Newest first: the error logged before the info entry is at index 1.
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
        // Checked after each entry, so the total may not pass the budget even for a moment between
        // two calls.
        ASSERT_LE(MemoryLogOutput::totalSize(), MemoryLogOutput::budgetBytes);
    }
    const QList<LogEntry> logs = MemoryLogOutput::getLogs();
    qint64 sum = 0;
    for (const LogEntry &e : logs)
        sum += e.estimatedSize();
    EXPECT_EQ(sum, MemoryLogOutput::totalSize());
    EXPECT_EQ(logs.first().message, body + QStringLiteral("2999"));
    // The kept entries must be an unbroken run ending at 2999. If 2500 were kept, for example, the
    // oldest would be number 500.
    EXPECT_EQ(logs.last().message, body + QString::number(3000 - logs.size()));
    EXPECT_LT(logs.size(), 3000);
}

TEST_F(AppLoggerTest, EntryLargerThanTheBudgetLeavesTheLogEmpty)
{
    appLogger().info(QStringLiteral("small"));
    // Half the budget in characters is about the whole budget at two bytes each, and the fixed 12
    // bytes carry the entry past it. Making room removes "small" first and then the new entry
    // itself.
    appLogger().info(QString(int(MemoryLogOutput::budgetBytes / 2), QLatin1Char('y')));
    EXPECT_TRUE(MemoryLogOutput::getLogs().isEmpty());
    EXPECT_EQ(MemoryLogOutput::totalSize(), 0);
}

TEST_F(AppLoggerTest, GetLogsIsANewestFirstSnapshotAndClearRestartsTheTotal)
{
    appLogger().info(QStringLiteral("first"));
    appLogger().info(QStringLiteral("second"));
    // The list is a copy: the later "third" must not appear in it.
    const QList<LogEntry> snapshot = MemoryLogOutput::getLogs();
    appLogger().info(QStringLiteral("third"));
    ASSERT_EQ(snapshot.size(), 2);
    EXPECT_EQ(snapshot[0].message, QStringLiteral("second"));
    MemoryLogOutput::clearLogs();
    EXPECT_TRUE(MemoryLogOutput::getLogs().isEmpty());
    appLogger().info(QStringLiteral("abc"));
    // 12 fixed bytes plus three characters of two bytes. A total that had kept anything from
    // before the clear would be larger.
    EXPECT_EQ(MemoryLogOutput::totalSize(), 18);
}

TEST(LogEntry, EstimatedSize)
{
    LogEntry e;
    // The size is 12 plus two bytes for each character of message, error and stack trace: "hello"
    // makes 22, "ab" makes 26, and an empty stack trace adds nothing.
    EXPECT_EQ(e.estimatedSize(), 12);
    e.message = QStringLiteral("hello");
    EXPECT_EQ(e.estimatedSize(), 22);
    e.error = QStringLiteral("ab");
    e.stackTrace = QString();
    EXPECT_EQ(e.estimatedSize(), 26);
}

TEST_F(AppLoggerTest, LogsFromSeveralThreadsKeepTheTotalConsistent)
{
    std::vector<std::unique_ptr<QThread>> threads;
    for (int t = 0; t < 4; ++t) {
        // t is captured by value, because the loop changes it while earlier threads are still
        // running.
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
    // The vector behind the sink has no lock, so this count depends on the logger calling the sink
    // for one line at a time.
    EXPECT_EQ(console.size(), 800u);
}

// The test main routes Qt's messages through the logger, as the program does.
TEST_F(AppLoggerTest, QmlConsoleWarningReachesTheMemoryLogRedacted)
{
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData(R"(import QtQml
QtObject { Component.onCompleted: console.warn("https://h/x?X-Plex-Token=secret") })",
                      QUrl(QStringLiteral("qrc:/LogPathTest.qml")));
    // onCompleted runs during create(), so the warning has been logged by the time it returns.
    std::unique_ptr<QObject> object(component.create());
    ASSERT_TRUE(object) << component.errorString().toStdString();

    const QList<LogEntry> found = entriesWith(QStringLiteral("https://h/x?X-Plex-Token="));
    // One match also shows that the message was not logged twice on its way from QML.
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found[0].level, LogLevel::warning);
    EXPECT_EQ(found[0].message, QStringLiteral("qml: https://h/x?X-Plex-Token=[REDACTED]"));
    for (const QByteArray &line : console)
        EXPECT_FALSE(line.contains("secret"));
}

TEST_F(AppLoggerTest, ExceptionInAChannelHandlerReachesTheMemoryLogRedacted)
{
    LogRedactionManager::registerToken(QStringLiteral("tok-987654"));
    engine::MessengerPair pair;
    pair.platform().setMessageHandler(
            QStringLiteral("test/failing"), [](const QByteArray &, const engine::BinaryReply &) {
                throw StateError(QStringLiteral("cannot fetch https://h/x?X-Plex-Token=secret with tok-987654"));
            });
    // Empty until a reply arrives, which tells "no answer yet" from an answer without content. The
    // sender must get a reply even though the handler threw; without one the wait fails.
    std::optional<engine::BinaryResponse> response;
    pair.app().send(QStringLiteral("test/failing"), "x", [&](const engine::BinaryResponse &r) { response = r; });
    ASSERT_TRUE(test::spinUntil([&] { return response.has_value(); }));

    const QList<LogEntry> found = entriesWith(QStringLiteral("threw"));
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found[0].level, LogLevel::warning);
    // The category name comes first, since the messenger's warning came through Qt. Both
    // mechanisms apply to the exception text: the query field by pattern, the token by
    // registration.
    EXPECT_EQ(found[0].message,
              QStringLiteral("zorvan.engine.messenger: Handler of test/failing threw StateError: "
                             "cannot fetch https://h/x?X-Plex-Token=[REDACTED] with "
                             "[REDACTED_TOKEN]"));
}

TEST_F(AppLoggerTest, SubsystemCategoriesFilterByNameAndLabelQtMessages)
{
    // The rules are global to Qt. They are cleared before the first assertion, so a failing ASSERT
    // cannot leave them in force for later tests.
    QLoggingCategory::setFilterRules(QStringLiteral("zorvan.logpathtest.debug=false"));
    appLogger(lcLogPathTest()).debug(QStringLiteral("category debug"));
    appLogger(lcLogPathTest()).warning(QStringLiteral("category warning"));
    qCWarning(lcLogPathTest, "through Qt");
    qCDebug(lcLogPathTest, "debug through Qt");
    QLoggingCategory::setFilterRules(QString());

    // Both suppressed messages contain "debug", so one search covers the direct call and the call
    // through Qt.
    EXPECT_TRUE(entriesWith(QStringLiteral("debug")).isEmpty());
    ASSERT_EQ(entriesWith(QStringLiteral("category warning")).size(), 1);
    // Only a message that came through Qt carries its category's name.
    EXPECT_EQ(entriesWith(QStringLiteral("category warning"))[0].message, QStringLiteral("category warning"));
    ASSERT_EQ(entriesWith(QStringLiteral("through Qt")).size(), 1);
    EXPECT_EQ(entriesWith(QStringLiteral("through Qt"))[0].message, QStringLiteral("zorvan.logpathtest: through Qt"));
}

TEST_F(AppLoggerTest, QtMessageRaisedWhileLoggingDoesNotReenterTheLogger)
{
    int sinkCalls = 0;
    setLogConsoleSink([&](const QByteArray &) {
        ++sinkCalls;
        qWarning("raised inside the console sink"); // goes to the handler installed before
    });
    appLogger().info(QStringLiteral("outer message"));
    qWarning("outer Qt message");
    // The sink refers to the local counter, so it is removed before the test returns.
    setLogConsoleSink({});

    // One call for each outer message. If the inner warning were logged too, it would call the
    // sink again, and so on without end.
    EXPECT_EQ(sinkCalls, 2);
    EXPECT_EQ(entriesWith(QStringLiteral("outer message")).size(), 1);
    EXPECT_EQ(entriesWith(QStringLiteral("outer Qt message")).size(), 1);
    EXPECT_TRUE(entriesWith(QStringLiteral("raised inside")).isEmpty());
}

} // namespace
