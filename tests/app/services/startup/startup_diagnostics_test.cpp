/*
 * Covers the record of a failed start: how it is built from an exception, how it is redacted and
 * stored as JSON, and how a later run reads, reports and deletes it. Records are made from nested
 * exceptions and passed to a store that writes one file under a temporary data root, and the tests
 * look at both the store's answers and the raw bytes. A fixed clock makes timestamps exact. The
 * tokens to redact are shared between tests, so they are cleared before and after each one.
 */
#include "app/database/sqlite_connection.h"
#include "app/services/settings/prefs_recovery.h"
#include "app/services/startup/startup_diagnostics.h"
#include "app/services/startup/startup_phase_exception.h"
#include "app/utils/async/shared_future.h"
#include "app/utils/clock.h"
#include "app/utils/errors.h"
#include "app/utils/logging/app_logger.h"
#include "app/utils/logging/log_redaction_manager.h"
#include "tests/support/coro.h"
#include "tests/support/temp_data_root.h"

#include <gtest/gtest.h>

#include <QFile>

using namespace zorvan;
using zorvan::test::runTask;

namespace {

class StartupDiagnostics : public ::testing::Test
{
protected:
    void SetUp() override { LogRedactionManager::clearTrackedValues(); }
    void TearDown() override { LogRedactionManager::clearTrackedValues(); }

    QByteArray fileBytes() const
    {
        QFile f(store->filePath());
        // A file that cannot be opened gives empty bytes, the same as an empty file, so tests that
        // care whether the file is there ask fileExists instead.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    void writeFile(const QByteArray &bytes) const
    {
        QFile f(store->filePath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    bool fileExists() const { return QFile::exists(store->filePath()); }

    static StartupFailureRecord sample(const QString &message = QStringLiteral("boom"))
    {
        return StartupFailureRecord::fromError(std::make_exception_ptr(StateError(message)), QStringLiteral("1.2.3"),
                                               QStringLiteral("windows"), false, std::nullopt);
    }

    test::TempDataRoot root;
    // In milliseconds since the epoch this is 2024-05-01T10:00:00.123Z, the text expected in the
    // stored JSON and in the described report.
    ManualClock clock{1'714'557'600'123};
    ScopedClock scopedClock{clock};
    // Held by pointer so that a test can replace it with a fresh store over the same directory,
    // which has no current record in memory but finds the same file.
    std::unique_ptr<StartupDiagnosticsStore> store = std::make_unique<StartupDiagnosticsStore>(root.paths());
};

TEST_F(StartupDiagnostics, PhaseIdsRoundTrip)
{
    EXPECT_EQ(startupPhaseId(StartupPhase::crashReporting), QStringLiteral("crash-reporting"));
    EXPECT_EQ(startupPhaseFromId(QStringLiteral("download-storage")), StartupPhase::downloadStorage);
    // The lookup is exact: the capital letter alone is enough to make the identifier unknown, and
    // an unknown one gives no phase instead of an error.
    EXPECT_EQ(startupPhaseFromId(QStringLiteral("Database")), std::nullopt);
}

TEST_F(StartupDiagnostics, RecordFromAPhaseWrapperAroundAFormatError)
{
    const auto format = std::make_exception_ptr(
            FormatException(QStringLiteral("Unexpected character"), QStringLiteral("{\"secret\": oops"), 12));
    const auto inner = std::make_exception_ptr(StartupPhaseException(StartupPhase::storage, format));
    // Two wrappers surround the format error. The record takes its phase from the outer one,
    // database, while the type and message come from the innermost error. The source text given to
    // that error must stay out of the message, which keeps only the offset, 12.
    const auto outer = std::make_exception_ptr(StartupPhaseException(StartupPhase::database, inner));
    const StartupFailureRecord r = StartupFailureRecord::fromError(
            outer, QStringLiteral("1.0"), QStringLiteral("windows"), true, QStringLiteral("#0 main"));
    EXPECT_EQ(r.phase(), StartupPhase::database);
    EXPECT_EQ(r.errorType(), QStringLiteral("FormatException"));
    EXPECT_EQ(r.message(), QStringLiteral("Unexpected character (at offset 12)"));
    EXPECT_EQ(r.headline(), QStringLiteral("[database] FormatException: Unexpected character (at offset 12)"));
    EXPECT_TRUE(r.id().contains(QLatin1Char('-')));
    EXPECT_EQ(r.timestamp().toMSecsSinceEpoch(), clock.nowMs());
    EXPECT_EQ(StartupPhaseException(StartupPhase::database, inner).toString(),
              QStringLiteral("StartupPhaseException(database): Unexpected character (at offset 12)"));

    const auto emptyFormat = std::make_exception_ptr(FormatException(QString()));
    // With no message to show, the description is the class name alone, with no trailing colon.
    EXPECT_EQ(StartupFailureRecord::describeErrorSafely(emptyFormat), QStringLiteral("FormatException"));
    std::exception_ptr jsonError;
    try {
        // The input is invalid because the value has no quotes, so parse throws. A parser's error
        // text may quote what it read, and the description must not pass that value on.
        [[maybe_unused]] const Json parsed = Json::parse("{\"token\": sekrit}");
    } catch (...) {
        jsonError = std::current_exception();
    }
    EXPECT_FALSE(StartupFailureRecord::describeErrorSafely(jsonError).contains(QStringLiteral("sekrit")));
}

// The stored "errorType" is the error's own class name, the same in every
// build, never a compiler's name for the type.
TEST_F(StartupDiagnostics, RecordNamesTheInnermostErrorByItsKind)
{
    struct Case
    {
        StartupPhase phase;
        std::exception_ptr cause;
        QString errorType;
    };
    // The last case is an exception type from outside the application: it is recorded under the
    // general name Exception, while the first two keep their own class names.
    const Case cases[] = {
            {StartupPhase::preferences,
             std::make_exception_ptr(
                     CorruptPreferenceStoreException(QStringLiteral("FormatException"), 3, true, PrefsStoreShape{})),
             QStringLiteral("CorruptPreferenceStoreException")},
            {StartupPhase::database, std::make_exception_ptr(db::SqlError(13, 13, "database or disk is full")),
             QStringLiteral("SqlError")},
            {StartupPhase::storage, std::make_exception_ptr(std::runtime_error("foreign")),
             QStringLiteral("Exception")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.errorType.toStdString());
        const auto wrapped = std::make_exception_ptr(StartupPhaseException(c.phase, c.cause));
        const StartupFailureRecord r = StartupFailureRecord::fromError(wrapped, QStringLiteral("1.0"),
                                                                       QStringLiteral("linux"), false, std::nullopt);
        EXPECT_EQ(r.errorType(), c.errorType);
        EXPECT_TRUE(r.headline().startsWith(QLatin1Char('[') + startupPhaseId(c.phase) + QStringLiteral("] ")
                                            + c.errorType + QStringLiteral(": ")));
        runTask(store->record(r));
        // Each pass records over the file of the pass before, so the bytes must hold the current
        // type. The match has no spaces around the colon, which also fixes the compact form of the
        // JSON.
        EXPECT_TRUE(fileBytes().contains("\"errorType\":\"" + c.errorType.toUtf8() + '"'));
    }
}

TEST_F(StartupDiagnostics, RecordIsPersistedRedactedAndReadsBack)
{
    // Registered before the record is made, so the token is known by the time the message is
    // stored.
    LogRedactionManager::registerToken(QStringLiteral("tok-123456"));
    const StartupFailureRecord r = sample(QStringLiteral("open failed with tok-123456"));
    runTask(store->record(r));
    EXPECT_EQ(store->current()->id(), r.id());
    const QByteArray bytes = fileBytes();
    EXPECT_FALSE(bytes.contains("tok-123456"));
    EXPECT_TRUE(bytes.startsWith("{\"id\":"));
    EXPECT_TRUE(bytes.contains("\"timestamp\":\"2024-05-01T10:00:00.123Z\""));

    const auto peeked = runTask(store->peekPersisted());
    ASSERT_TRUE(peeked);
    // The record in memory gives the same JSON as the one read from disk, so its own toJson
    // already yields the redacted message.
    EXPECT_EQ(peeked->toJson(), r.toJson());
    EXPECT_EQ(peeked->message(), QStringLiteral("open failed with [REDACTED_TOKEN]"));
}

TEST_F(StartupDiagnostics, LegacyAndUnknownValuesReadWithDefaults)
{
    // The id, version and other members are missing here, and the phase is one that no identifier
    // matches. None of this fails the read.
    writeFile(
            R"({"phase":"warp-drive","errorType":"StateError","message":"m","timestamp":"2024-05-01T10:00:00.250Z"})");
    const auto r = runTask(store->peekPersisted());
    ASSERT_TRUE(r);
    // A missing id is derived from the timestamp in microseconds: 10:00:00.250Z is 1714557600250
    // ms, and three more zeros complete the number.
    EXPECT_EQ(r->id(), QStringLiteral("legacy-1714557600250000"));
    EXPECT_EQ(r->phase(), std::nullopt);
    EXPECT_TRUE(r->headline().startsWith(QStringLiteral("[unknown] ")));
    EXPECT_EQ(r->appVersion(), QStringLiteral("unknown"));
    EXPECT_FALSE(r->repairable());
}

TEST_F(StartupDiagnostics, WrongTypedMemberFailsTheRead)
{
    writeFile(R"({"id":7,"errorType":"E","message":"m","timestamp":"2024-05-01T10:00:00Z"})");
    // A missing id gets a default, but an id of the wrong type is an error. consumePrevious turns
    // that error into an empty result and leaves the file in place.
    EXPECT_THROW(StartupFailureRecord::fromJson(Json::parse(fileBytes().toStdString())), TypeError);
    EXPECT_EQ(runTask(store->consumePrevious()), std::nullopt);
    EXPECT_TRUE(fileExists());
}

TEST_F(StartupDiagnostics, ConsumePreviousDeletesUnusableAndReportedRecordsButKeepsBrokenJson)
{
    // This is valid JSON with a timestamp that cannot be read, so the record is unusable and its
    // file is deleted. The text below is not JSON at all, and that file is kept.
    writeFile(R"({"errorType":"E","message":"m","timestamp":"yesterday"})");
    EXPECT_EQ(runTask(store->consumePrevious()), std::nullopt);
    EXPECT_FALSE(fileExists());

    writeFile("{not json");
    EXPECT_EQ(runTask(store->consumePrevious()), std::nullopt);
    EXPECT_TRUE(fileExists());

    const StartupFailureRecord unreported = sample();
    runTask(store->record(unreported));
    store = std::make_unique<StartupDiagnosticsStore>(root.paths()); // the next run
    // Consuming a record that was not yet reported returns it and makes it current, but keeps the
    // file so that a later run can still report it.
    const auto kept = runTask(store->consumePrevious());
    ASSERT_TRUE(kept);
    EXPECT_EQ(store->current()->id(), unreported.id());
    EXPECT_TRUE(fileExists());

    // The start-up flush marks it reported; the next consumption deletes the file.
    store->setPendingFlush(flushUnreportedStartupFailure(*store, false));
    // The test never awaits the flush itself. The reported flag on the result shows that the
    // consumption sees what the flush wrote, and only then is the file deleted.
    const auto consumed = runTask(store->consumePrevious());
    ASSERT_TRUE(consumed);
    EXPECT_TRUE(consumed->reported());
    EXPECT_FALSE(fileExists());
}

TEST_F(StartupDiagnostics, MarkReportedLeavesASupersededFileAlone)
{
    const StartupFailureRecord first = sample(QStringLiteral("first"));
    const StartupFailureRecord second = sample(QStringLiteral("second"));
    // Only the second record is ever stored. Marking the first must therefore leave the bytes as
    // they are, or a failure nobody reported would be flagged as reported.
    runTask(store->record(second));
    const QByteArray before = fileBytes();
    runTask(store->markReported(first));
    EXPECT_EQ(fileBytes(), before);
    runTask(store->markReported(second));
    EXPECT_TRUE(store->current()->reported());
    EXPECT_TRUE(runTask(store->peekPersisted())->reported());
}

TEST_F(StartupDiagnostics, QueuedWritesAreReadInOrderAndClearRemovesEverything)
{
    // Not awaited: the reads must still see both writes.
    auto a = share(store->record(sample(QStringLiteral("a"))));
    const StartupFailureRecord b = sample(QStringLiteral("b"));
    auto queued = share(store->record(b));
    // Getting the later record back shows that a read takes its turn behind the queued writes
    // instead of reading whatever is on disk at that moment.
    EXPECT_EQ(runTask(store->peekPersisted())->id(), b.id());
    runTask(store->clear());
    EXPECT_FALSE(fileExists());
    EXPECT_EQ(store->current(), std::nullopt);
}

TEST_F(StartupDiagnostics, DescribeListsTheReport)
{
    const StartupFailureRecord plain(QStringLiteral("id"), StartupPhase::preferences, QStringLiteral("StateError"),
                                     QStringLiteral("bad"), std::nullopt, clock.now(), QStringLiteral("2.0"),
                                     QStringLiteral("windows"), true);
    EXPECT_EQ(plain.describe(),
              QStringLiteral("Ombrix startup failure\nVersion: 2.0\nPlatform: windows\n"
                             "When: 2024-05-01T10:00:00.123Z\nPhase: preferences\n"
                             "Error: StateError\nRepair offered: yes\nMessage: bad"));
    const StartupFailureRecord traced = plain.copyWith();
    // The stack trace ends with a line break and the report does not, so the trailing break is
    // trimmed. Without a trace, as in the plain record above, the heading for it is left out too.
    EXPECT_EQ(StartupFailureRecord(QStringLiteral("id"), std::nullopt, QStringLiteral("E"), QStringLiteral("m"),
                                   QStringLiteral("#0 a\n#1 b\n"), clock.now(), QStringLiteral("v"),
                                   QStringLiteral("p"), false)
                      .describe()
                      .endsWith(QStringLiteral("Message: m\nStack trace:\n#0 a\n#1 b")),
              true);
    // copyWith without arguments must change nothing, which is compared through the JSON of both
    // records.
    EXPECT_EQ(traced.toJson(), plain.toJson());
}

} // namespace
