/*
 * Checks that a download cut off by SIGKILL is finished by the next process under the same task
 * id, without fetching much twice. The second test runs this program twice as a child, filtered to
 * ChildRun, against a server in the parent. Both children share one folder with the vault data,
 * the task database and the partial file, which is all that passes from one to the other. The
 * environment tells a child what to do, and its "task", "rescheduled" and "status" lines on
 * standard output tell the parent what happened.
 */
#include "app/composition/context/app_context.h"
#include "app/downloads/services/transfer/transfer_manager.h"
#include "app/services/profiles/credential_vault.h"
#include "app/services/settings/preference_services.h"
#include "app/services/settings/preference_store.h"
#include "tests/app/downloads/services/transfer/transfer_kill_support.h"
#include "tests/support/coro.h"
#include "tests/support/event_loop.h"
#include "tests/support/fake_http_server.h"
#include "tests/support/temp_data_root.h"

#include <QCryptographicHash>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <cstdio>

using namespace zorvan;

namespace zorvan::test {

inline const char *const kTransferKillDir = "ZORVAN_TRANSFER_KILL_DIR";
inline const char *const kTransferKillUrl = "ZORVAN_TRANSFER_KILL_URL";

} // namespace zorvan::test

// The program half: runs only inside the child processes started below. The
// first run enqueues the task; a run without an address takes up what the
// killed one left.
TEST(TransferKill, ChildRun)
{
    const QString dir = qEnvironmentVariable(test::kTransferKillDir);
    if (dir.isEmpty())
        GTEST_SKIP() << "runs as the child of AKilledTransferResumesUnderItsIdOnTheNextRun";
    const QString url = qEnvironmentVariable(test::kTransferKillUrl);
    AppContext context{AppPaths(dir + QStringLiteral("/data"))};
    // Declared before the manager, which gets a pointer to it, so that it is destroyed after it.
    test::TransferKillConnectivity connectivity;
    TransferManagerOptions options;
    options.databasePath = dir + QStringLiteral("/transfers.sqlite");
    options.applicationSupportPath = dir + QStringLiteral("/support");
    options.connectivity = &connectivity;
    TransferManager manager(options, context.credentialVault());
    QEventLoop loop;
    // Registered before anything is resumed or enqueued, so that no status goes by unheard.
    test::runTask(manager.registerCallbacks(
            QStringLiteral("video_downloads"),
            [&](const TransferStatusUpdate &u) {
                std::printf("status %s %s\n", qPrintable(u.task.taskId), qPrintable(transferStatusName(u.status)));
                // Standard output is a pipe here and so is buffered in full; lines not flushed
                // would be lost with the kill.
                std::fflush(stdout);
                if (isFinalTransferStatus(u.status))
                    loop.quit();
            },
            [](const TransferProgressUpdate &) {}));
    test::runTask(manager.resumeFromBackground());
    if (!url.isEmpty()) {
        TransferTask task = TransferTask::withNewId();
        task.url = url;
        task.filename = QStringLiteral("movie.mkv");
        task.directory = QStringLiteral("downloads");
        task.group = QStringLiteral("video_downloads");
        task.allowPause = true;
        task.metaData = QStringLiteral("server:1");
        ASSERT_TRUE(test::runTask(manager.enqueue(task)));
        if (auto store = context.preferences().openedStore())
            test::runTask(store->flush()); // the vault's key, for the next run
        std::printf("task %s\n", qPrintable(task.taskId));
    } else {
        const RescheduleOutcome outcome = test::runTask(manager.rescheduleKilledTasks());
        std::printf("rescheduled %d %s\n", int(outcome.rescheduled.size()),
                    outcome.rescheduled.isEmpty() ? "" : qPrintable(outcome.rescheduled[0].taskId));
    }
    std::fflush(stdout);
    loop.exec();
}

TEST(TransferKill, AKilledTransferResumesUnderItsIdOnTheNextRun)
{
    test::TempDataRoot root;
    test::FakeHttpServer server;
    // At 12 MiB a second the 32 MiB take over two and a half seconds and the 40% mark comes after
    // about one, which leaves time to kill the child in mid-transfer.
    const qint64 size = 32 << 20;
    test::StreamedBody body{.seed = 40, .size = size, .etag = "\"kill\"", .bytesPerSecond = 12 << 20};
    // The body is captured by reference, so the new rate set below applies to the second child's
    // request.
    server.on("GET", QStringLiteral("/movie"),
              [&](const test::RecordedRequest &r) { return test::ScriptedResponse::streamed(r, body); });
    // Has to match the support path, directory and filename that ChildRun uses, or the wait for
    // the partial file runs out.
    const QString part = root.path() + QStringLiteral("/support/downloads/movie.mkv.part");

    const auto startChild = [&](QProcess &child, const QString &url) {
        return test::startTransferKillChild(child, QStringLiteral("TransferKill.ChildRun"),
                                            {{QString::fromLatin1(test::kTransferKillDir), root.path()},
                                             {QString::fromLatin1(test::kTransferKillUrl), url}});
    };

    QProcess first;
    ASSERT_TRUE(startChild(first, server.url(QStringLiteral("/movie?X-Plex-Token=killtoken")).toString()));
    test::TransferKillChildLines firstLines{first};
    ASSERT_TRUE(test::killTransferChildWhenPartReaches(first, firstLines, part, size * 4 / 10));
    const QByteArray taskId = firstLines.valueAfter("task ");
    ASSERT_FALSE(taskId.isEmpty());
    test::drainEvents();
    const qint64 sentBeforeKill = server.streamedBytesSent();
    body.bytesPerSecond = 0;
    // Leaves just the second child's requests for the count and the Range check below.
    server.clearRequests();

    QProcess second;
    // An empty address makes ChildRun reschedule instead of enqueue.
    ASSERT_TRUE(startChild(second, QString()));
    test::TransferKillChildLines secondLines{second};
    ASSERT_TRUE(test::spinUntil(
            [&] {
                secondLines.collect();
                return second.state() != QProcess::Running;
            },
            120'000));
    // Output can arrive between the last collect and the end of the process, so the rest is read
    // once more.
    secondLines.collect();
    EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardError().toStdString();
    EXPECT_EQ(secondLines.valueAfter("rescheduled "), "1 " + taskId);
    EXPECT_TRUE(secondLines.lines.contains("status " + taskId + " complete"));

    QFile file(root.path() + QStringLiteral("/support/downloads/movie.mkv"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&file);
    EXPECT_EQ(hash.result(), test::streamedBodySha256(40, size));
    EXPECT_FALSE(QFile::exists(part));

    ASSERT_EQ(server.requests().size(), 1);
    const QByteArray range = server.requests()[0].header("Range");
    ASSERT_TRUE(range.startsWith("bytes=")) << range.toStdString();
    // For "bytes=13500000-" the dash is at index 14, so the 8 digits from index 6 are taken.
    const qint64 resumedAt = range.mid(6, range.indexOf('-') - 6).toLongLong();
    EXPECT_GE(resumedAt, size * 4 / 10);
    // The server counts bytes that were still in socket buffers when the child died; up to 4 MiB
    // of those may be sent again.
    EXPECT_LE(sentBeforeKill - resumedAt, 4 << 20) << "bytes fetched twice";

    // Recent writes may still sit in the write-ahead log, so it is searched too; it may be absent,
    // hence the check on open.
    for (const QString &suffix : {QString(), QStringLiteral("-wal")}) {
        QFile db(root.path() + QStringLiteral("/transfers.sqlite") + suffix);
        if (db.open(QIODevice::ReadOnly)) {
            EXPECT_FALSE(db.readAll().contains("killtoken"));
        }
    }
}
