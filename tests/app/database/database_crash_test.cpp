/*
 * Checks that inserts reported as finished survive a SIGKILL of the writing process. The test
 * binary starts itself again as a child limited to ChildWriter, which queues a burst of inserts
 * and prints a line as each one finishes. The parent reads those lines through a pipe, kills the
 * child in the middle of the burst, then opens the same file and looks for the reported rows under
 * their reported ids.
 */
#include "database_test_support.h"

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>

#include <csignal>
#include <cstdio>
#include <set>

using namespace zorvan;
using zorvan::test::runTask;

namespace {

// Carries the database path to the child and also switches it on: in an ordinary run the variable
// is unset and ChildWriter skips itself.
const char *const kFileVariable = "ZORVAN_DB_CRASH_FILE";
constexpr int kBurst = 5000;
constexpr int kKillAfter = 200;

QCoro::Task<void> queueWrite(AppDatabase &db, int item)
{
    const WatchActionItem target{.serverId = ServerId(QStringLiteral("s1")),
                                 .ratingKey = QString::number(item),
                                 .profileId = QStringLiteral("p1")};
    const WatchWriteResult written = co_await db.insertWatchAction(target, WatchMark::watched);
    // Printed after the await returns, so a line stands for a finished insert.
    std::printf("committed %d %lld\n", item, static_cast<long long>(written.rowId));
    // Stdout to a pipe is block buffered; without the flush, finished lines would die with the
    // process.
    std::fflush(stdout);
}

} // namespace

// The writer half: runs only inside the child process started below.
TEST(DatabaseCrash, ChildWriter)
{
    const QString file = qEnvironmentVariable(kFileVariable);
    if (file.isEmpty())
        GTEST_SKIP() << "runs as the child of KillDuringABurstLosesNoCommittedRow";
    AppDatabase db(file);
    std::vector<QCoro::Task<void>> writes;
    writes.reserve(kBurst);
    for (int i = 0; i < kBurst; ++i)
        writes.push_back(queueWrite(db, i)); // every write is queued on the worker at once
    QEventLoop().exec(); // until killed
}

TEST(DatabaseCrash, KillDuringABurstLosesNoCommittedRow)
{
    test::TempDataRoot root;
    const QString file = root.path() + QStringLiteral("/crash.db");
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kFileVariable), file);
    env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::SeparateChannels);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=DatabaseCrash.ChildWriter")});
    ASSERT_TRUE(child.waitForStarted());

    std::map<int, qint64> committed;
    QByteArray pending;
    auto collect = [&] {
        pending += child.readAllStandardOutput();
        qsizetype newline;
        // A read may end inside a line, so the tail stays in pending: "committed 7 1" followed by
        // "2\n" is parsed once, as row 12.
        while ((newline = pending.indexOf('\n')) >= 0) {
            const QByteArray line = pending.left(newline);
            pending.remove(0, newline + 1);
            int item = 0;
            long long row = 0;
            if (std::sscanf(line.constData(), "committed %d %lld", &item, &row) == 2)
                committed[item] = row;
        }
    };
    while (int(committed.size()) < kKillAfter && child.state() == QProcess::Running) {
        child.waitForReadyRead(10'000);
        collect();
    }
    ASSERT_EQ(child.state(), QProcess::Running) << "the child ended before it was killed";
    ::kill(pid_t(child.processId()), SIGKILL);
    ASSERT_TRUE(child.waitForFinished(10'000));
    collect(); // commits reported before the kill landed
    ASSERT_GE(int(committed.size()), kKillAfter);
    // With all 5000 inserts reported, the kill would have interrupted nothing.
    EXPECT_LT(int(committed.size()), kBurst) << "the burst finished before the kill";

    AppDatabase db(file);
    const auto rows = runTask(db.run([](db::Connection &c) {
        std::map<int, qint64> found;
        db::Statement s = c.prepare("SELECT rating_key, id FROM offline_watch_progress");
        while (s.step())
            found[s.text(0).toInt()] = s.int64(1);
        return std::pair{found, std::string(std::get<std::string>(c.scalar("PRAGMA integrity_check")))};
    }));
    EXPECT_EQ(rows.second, "ok");
    // Compared in this direction only: the kill may land between a commit and its line, so the
    // file may hold rows that were not reported.
    for (const auto &[item, row] : committed) {
        const auto it = rows.first.find(item);
        ASSERT_NE(it, rows.first.end()) << "committed item " << item << " was lost";
        EXPECT_EQ(it->second, row);
    }
}
