// Start-up recovery of the download engine: records and transfer tasks left
// by a run that ended mid-transfer are brought back into agreement.
#include "download_engine_test_support.h"

#include "app/downloads/services/transfer/transfer_manager.h"
#include "app/services/profiles/credential_vault.h"
#include "app/services/profiles/data_protection.h"
#include "app/services/settings/preference_store.h"
#include "tests/app/downloads/services/transfer/transfer_kill_support.h"
#include "tests/support/fake_http_server.h"
#include "tests/support/recording_crash_reporter.h"

#include <QCryptographicHash>
#include <QEventLoop>
#include <QTemporaryDir>

#include <cstdio>

using namespace zorvan;
using zorvan::test::logged;
using zorvan::test::loggedContaining;
using zorvan::test::runTask;

namespace zorvan::test {

// Records and tasks in the states a test sets, then one recovery.
class DownloadRecoveryTest : public DownloadEngineTest
{
protected:
    // Seed values for one downloaded_media record. The defaults give a downloading record without
    // task, file, size or thumbnail; each unset optional is stored as NULL.
    struct Row
    {
        QString id;
        DownloadStatus status = DownloadStatus::downloading;
        // The id of the transfer task the record regards as its current one. Recovery compares it
        // with the ids of the live tasks.
        std::optional<QString> bgTaskId;
        std::optional<QString> videoFilePath;
        std::optional<qint64> totalBytes;
        std::optional<QString> thumbPath;
    };

    // Turns an optional into an SQL literal. Unset gives NULL, while a set but empty text gives ''
    // and so stays distinct from NULL. Quotes are doubled, so a path such as It's.mkv becomes
    // 'It''s.mkv' and does not end the literal early.
    static std::string recoverySql(const std::optional<QString> &text)
    {
        if (!text)
            return "NULL";
        QString quoted = *text;
        quoted.replace(QLatin1Char('\''), QStringLiteral("''"));
        return "'" + quoted.toStdString() + "'";
    }

    // Inserts only the record: no owner and no queue entry, so any queue entry a test finds later
    // was made by recovery or by the test itself. Progress 40 and 400 downloaded bytes are
    // deliberately non-zero, which makes a reset to 0 visible.
    void addRow(const Row &row)
    {
        exec("INSERT INTO downloaded_media (server_id, rating_key, global_key, type, status, progress, "
             "downloaded_bytes, bg_task_id, video_file_path, total_bytes, thumb_path) VALUES ('srv', '"
             + row.id.toStdString() + "', '" + keyOf(row.id).toStdString() + "', 'movie', "
             + std::to_string(toIndex(row.status)) + ", 40, 400, " + recoverySql(row.bgTaskId) + ", "
             + recoverySql(row.videoFilePath) + ", "
             + (row.totalBytes ? std::to_string(*row.totalBytes) : std::string("NULL")) + ", "
             + recoverySql(row.thumbPath) + ")");
    }

    // Puts a task straight into the fake manager's live list without going through enqueue, so the
    // call log stays free of it. The returned reference points into that list and may not survive
    // a later append; copy the task if it must last.
    TransferTask &addTask(const QString &taskId, const QString &key,
                          const QString &directory = QStringLiteral("downloads"),
                          TransferBaseDirectory base = TransferBaseDirectory::applicationSupport)
    {
        TransferTask task;
        task.taskId = taskId;
        task.url = QStringLiteral("enc:v1:opaque");
        task.filename = QStringLiteral("file.mkv");
        task.directory = directory;
        task.baseDirectory = base;
        task.group = DownloadManagerService::taskGroup;
        // The record's global key travels in the task's metadata. It ties a task to its record
        // even when the record names no task id.
        task.metaData = key;
        transfers.tasks.append(task);
        return transfers.tasks.last();
    }

    QStringList liveTaskIds() const
    {
        QStringList ids;
        for (const TransferTask &task : transfers.tasks)
            ids << task.taskId;
        return ids;
    }

    // Runs one recovery to its end and lets follow-up work settle before the checks. An engine
    // accepts only one recovery, so a test that wants a second run must dispose of the engine and
    // make a new one first.
    void recover()
    {
        runTask(engine->recoverInterruptedDownloads());
        settle();
    }

    // A file of `size` bytes below the application-support folder; its stored (relative) path.
    QString writeVideo(const QString &relative, qint64 size)
    {
        // The file is written at the absolute path, but the relative one is returned because that
        // is the form records store.
        const QString path = storage->baseAppDirectoryPath() + QLatin1Char('/') + relative;
        // Opening a QFile for writing does not create missing folders.
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(size, 'v'));
        return relative;
    }
};

} // namespace zorvan::test

using zorvan::test::DownloadRecoveryTest;

// All cases are seeded together and met by a single recovery, so each needs its own key and task
// ids; a shared one would let one case change the outcome of another.
TEST_F(DownloadRecoveryTest, EachRecordStateMeetsItsTasks)
{
    // The sizes decide two cases: 1000 bytes match the total stored for "whole", which is
    // completed, while 600 of 1000 make "cut" go back to the queue.
    const QString video = writeVideo(QStringLiteral("downloads/Movies/Whole (2020)/Whole (2020).mkv"), 1000);
    const QString shortVideo = writeVideo(QStringLiteral("downloads/Movies/Cut (2020)/Cut (2020).mkv"), 600);

    struct Case
    {
        Row row;
        QStringList taskIds; // tasks of the row's key
        // When false, no record is inserted and the expected status, task id and queue entry are
        // not compared; the check is that there is still no record afterwards.
        bool hasRow = true;
        DownloadStatus status; // afterwards
        std::optional<QString> bgTaskId; // afterwards
        bool queueEntry;
        QStringList kept; // of taskIds
        QString reason; // of the cancellation, when tasks are cancelled
    };
    using S = DownloadStatus;
    const std::optional<QString> none;
    // The record's task id decides. "keep" names k1, so k1 stays and k2 is cancelled. "adopt"
    // names none and has one task, which it takes over; "ambiguous" has two, so both go and it is
    // queued again. "twice" has two tasks with the id it names, so neither can be trusted as
    // current. A paused record never changes state here: "pausedLost" loses its stale id and the
    // unknown task p3, but is not queued. Completed and failed records keep their id although
    // their task is cancelled.
    const QList<Case> cases = {
            {{QStringLiteral("keep"), S::downloading, QStringLiteral("k1")},
             {QStringLiteral("k1"), QStringLiteral("k2")},
             true,
             S::downloading,
             QStringLiteral("k1"),
             false,
             {QStringLiteral("k1")},
             QStringLiteral("duplicate downloading task during recovery")},
            {{QStringLiteral("adopt"), S::downloading, none},
             {QStringLiteral("a1")},
             true,
             S::downloading,
             QStringLiteral("a1"),
             false,
             {QStringLiteral("a1")},
             {}},
            {{QStringLiteral("ambiguous"), S::downloading, none},
             {QStringLiteral("m1"), QStringLiteral("m2")},
             true,
             S::queued,
             none,
             true,
             {},
             QStringLiteral("ambiguous downloading tasks during recovery")},
            {{QStringLiteral("twice"), S::downloading, QStringLiteral("d1")},
             {QStringLiteral("d1"), QStringLiteral("d1")},
             true,
             S::queued,
             none,
             true,
             {},
             QStringLiteral("duplicate current task id during recovery")},
            {{QStringLiteral("paused"), S::paused, QStringLiteral("p1")},
             {QStringLiteral("p1"), QStringLiteral("p2")},
             true,
             S::paused,
             QStringLiteral("p1"),
             false,
             {QStringLiteral("p1")},
             QStringLiteral("duplicate paused task during recovery")},
            {{QStringLiteral("pausedLost"), S::paused, QStringLiteral("gone")},
             {QStringLiteral("p3")},
             true,
             S::paused,
             none,
             false,
             {},
             QStringLiteral("unexpected paused native tasks during recovery")},
            {{QStringLiteral("norow")},
             {QStringLiteral("n1")},
             false,
             S::queued,
             none,
             false,
             {},
             QStringLiteral("no download row during recovery")},
            {{QStringLiteral("queued"), S::queued, none},
             {QStringLiteral("q1")},
             true,
             S::queued,
             none,
             true,
             {},
             QStringLiteral("queued download during recovery")},
            {{QStringLiteral("completed"), S::completed, QStringLiteral("c1"), video},
             {QStringLiteral("c1")},
             true,
             S::completed,
             QStringLiteral("c1"),
             false,
             {},
             QStringLiteral("download status DownloadStatus.completed during recovery")},
            {{QStringLiteral("failed"), S::failed, QStringLiteral("f1")},
             {QStringLiteral("f1")},
             true,
             S::failed,
             QStringLiteral("f1"),
             false,
             {},
             QStringLiteral("download status DownloadStatus.failed during recovery")},
            // The orphan scan: no task is left for these.
            {{QStringLiteral("orphan"), S::downloading, QStringLiteral("lost")},
             {},
             true,
             S::queued,
             none,
             true,
             {},
             {}},
            {{QStringLiteral("whole"), S::downloading, QStringLiteral("w1"), video, 1000},
             {},
             true,
             S::completed,
             QStringLiteral("w1"),
             false,
             {},
             {}},
            {{QStringLiteral("cut"), S::downloading, QStringLiteral("x1"), shortVideo, 1000},
             {},
             true,
             S::queued,
             none,
             true,
             {},
             {}},
            {{QStringLiteral("missing"), S::downloading, none, QStringLiteral("downloads/Movies/Gone/Gone.mkv")},
             {},
             true,
             S::queued,
             none,
             true,
             {},
             {}},
    };
    // Everything is in place before recovery starts, because tasks and records are compared as
    // whole sets per key.
    for (const Case &c : cases) {
        if (c.hasRow)
            addRow(c.row);
        for (const QString &id : c.taskIds)
            addTask(id, keyOf(c.row.id));
    }
    // A completion under way keeps the scan away.
    addRow({QStringLiteral("completing"), DownloadStatus::downloading, QStringLiteral("gone2")});
    // Without this mark the record would look like an orphan, since it is downloading and its task
    // "gone2" is not live, and it would be queued again.
    engine->state().completingKeys.insert(keyOf(QStringLiteral("completing")));

    recover();

    for (const Case &c : cases) {
        const QString key = keyOf(c.row.id);
        SCOPED_TRACE(key.toStdString());
        // Collects ids with repeats and in list order, so for "twice" a surviving d1 would show up
        // even if only one of the two had been cancelled.
        QStringList kept;
        for (const TransferTask &task : transfers.tasks) {
            if (task.metaData == key)
                kept << task.taskId;
        }
        EXPECT_EQ(kept, c.kept);
        // Cases in which nothing is cancelled leave the reason empty, and the log is not searched
        // for them.
        if (!c.reason.isEmpty()) {
            EXPECT_TRUE(loggedContaining(QStringLiteral("for %1 (%2): ").arg(key, c.reason)));
        }
        // Recovery must not invent a record for a task whose key is unknown, and there is nothing
        // further to compare.
        if (!c.hasRow) {
            EXPECT_FALSE(record(key));
            continue;
        }
        const std::optional<db::DownloadedMediaItem> after = record(key);
        ASSERT_TRUE(after);
        EXPECT_EQ(after->status, toIndex(c.status));
        // For completed and failed records this is the id seeded, which shows that cancelling the
        // task does not touch the record.
        EXPECT_EQ(after->bgTaskId, c.bgTaskId);
        EXPECT_EQ(hasQueueEntry(key), c.queueEntry);
    }
    EXPECT_EQ(record(keyOf(QStringLiteral("completing")))->status, toIndex(DownloadStatus::downloading));
    EXPECT_TRUE(logged(LogLevel::debug,
                       QStringLiteral("Skipping orphan check for srv:completing: completion in progress")));

    // A re-queue after ambiguous tasks starts afresh and says so; the adopted
    // task is named; the whole video completes at 100 % without a transfer.
    EXPECT_EQ(record(keyOf(QStringLiteral("ambiguous")))->progress, 0);
    // The record was seeded with 400 bytes and 40 percent, so both zeros come from the re-queue
    // and not from the insert.
    EXPECT_EQ(record(keyOf(QStringLiteral("ambiguous")))->downloadedBytes, 0);
    const auto queuedEvents = eventsOf(keyOf(QStringLiteral("ambiguous")));
    // Exactly one event is expected, so listeners are not told twice about the same change.
    ASSERT_EQ(queuedEvents.size(), 1u);
    EXPECT_EQ(queuedEvents[0].status, DownloadStatus::queued);
    EXPECT_TRUE(logged(LogLevel::info, QStringLiteral("Adopting recovered native task a1 for srv:adopt")));
    EXPECT_TRUE(logged(LogLevel::info, QStringLiteral("Re-queuing orphaned download: srv:orphan")));
    EXPECT_TRUE(logged(LogLevel::info,
                       QStringLiteral("Download srv:whole has video but incomplete post-processing, completing")));
    const auto completedEvents = eventsOf(keyOf(QStringLiteral("whole")));
    ASSERT_EQ(completedEvents.size(), 1u);
    EXPECT_EQ(completedEvents[0].status, DownloadStatus::completed);
    EXPECT_EQ(completedEvents[0].progress, 100);
    // The event reports no bytes although the record was seeded with 400, because no transfer ran
    // to count any.
    EXPECT_EQ(completedEvents[0].downloadedBytes, 0);
    // Recovery only fills the queue; enqueueing transfers is left to whatever works through the
    // queue later.
    EXPECT_TRUE(callsStartingWith(QStringLiteral("enqueue")).isEmpty()) << "recovery starts no transfer";
    EXPECT_TRUE(logged(LogLevel::warning,
                       QStringLiteral("Multiple native tasks share current task id d1 for srv:twice; re-queueing")));
}

TEST_F(DownloadRecoveryTest, TheStepsRunInOrderAndReportWhatTheManagerDid)
{
    test::RecordingCrashReporter reporter;
    // The reporter is declared first so that it outlives the scope object that refers to it.
    ScopedCrashReporter scoped(reporter);
    // addRow makes no queue entry, so a queued record is exactly the gap that the repair step has
    // to fill.
    addRow({QStringLiteral("1"), DownloadStatus::queued});
    transfers.orphanedFilesDeleted = 3;
    TransferTask killed;
    killed.taskId = QStringLiteral("r1");
    // Only the length of the list reaches the log line, so the same task listed twice is enough
    // for a count of 2.
    transfers.rescheduleAnswer.rescheduled = {killed, killed};

    recover();

    EXPECT_TRUE(logged(LogLevel::info, QStringLiteral("Repaired 1 missing download queue item(s)")));
    EXPECT_TRUE(hasQueueEntry(keyOf(QStringLiteral("1"))));
    EXPECT_TRUE(logged(LogLevel::info, QStringLiteral("Deleted 3 orphaned downloader temp file(s)")));
    EXPECT_TRUE(logged(LogLevel::info, QStringLiteral("Rescheduled 2 killed download task(s)")));
    // The order carries meaning. Stored records are read before callbacks are registered, so
    // unwanted ones are gone before the manager can act on them. Live tasks are listed only after
    // killed tasks have been rescheduled; listed earlier, a revived task would be missed and its
    // record taken for an orphan.
    const QStringList expected = {QStringLiteral("allRecords video_downloads"),
                                  QStringLiteral("registerCallbacks video_downloads"),
                                  QStringLiteral("configureNotifications video_downloads"),
                                  QStringLiteral("configureHoldingQueue"),
                                  QStringLiteral("trackTasks"),
                                  QStringLiteral("resumeFromBackground"),
                                  QStringLiteral("cleanUpOrphanedTempFiles"),
                                  QStringLiteral("rescheduleKilledTasks"),
                                  QStringLiteral("allTasks video_downloads"),
                                  QStringLiteral("allTasks video_downloads")};
    EXPECT_EQ(transfers.calls, expected) << "records are purged before the manager starts";
    EXPECT_TRUE(engine->state().nativeDownloaderReady);
    QStringList breadcrumbs;
    for (const auto &[message, category] : reporter.breadcrumbs) {
        // Every breadcrumb has to carry the same category; the messages are gathered to compare
        // their order as one list.
        EXPECT_EQ(category, QStringLiteral("downloads"));
        breadcrumbs << message;
    }
    EXPECT_EQ(breadcrumbs,
              (QStringList{QStringLiteral("Initializing background downloader"),
                           QStringLiteral("Rescheduling killed tasks"),
                           QStringLiteral("Scanning for orphaned downloads")}));
}

// A task may write below the app's data folder or below the custom folder. Tasks with any other
// absolute target are dropped, and unfinished records go back to the queue so that a new transfer
// gets a valid target.
TEST_F(DownloadRecoveryTest, TasksAimedOutsideTheAppAndTheCustomFolderAreDiscarded)
{
    const QString custom = root.path() + QStringLiteral("/external");
    SettingsService &settings = loadSettings();
    runTask(settings.write(SettingsCatalogue::customDownloadPath, std::optional<QString>(custom)));
    runTask(settings.write(SettingsCatalogue::customDownloadPathType, std::optional<QString>(QStringLiteral("file"))));
    // Storage is initialised after both settings are written, since it takes the custom folder
    // from them.
    storage->initialize(settings);
    // A separate temporary folder is used because anything below root.path() could count as part
    // of the app's own data.
    const QTemporaryDir elsewhere; // outside the data folder
    const QString moved = elsewhere.path() + QStringLiteral("/moved/downloads/Movies");

    // A persisted record of a relocated task: dropped before the manager
    // starts, so it is never rescheduled.
    addRow({QStringLiteral("stored"), DownloadStatus::downloading, QStringLiteral("s1")});
    TransferTaskRecord persisted;
    // addTask leaves s1 in the live list and the copy goes into the persisted record, so both
    // places have to be cleared for the final checks to hold.
    persisted.task = addTask(QStringLiteral("s1"), keyOf(QStringLiteral("stored")), moved, TransferBaseDirectory::root);
    transfers.records.append(persisted);
    // Tasks the manager still runs: one relocated, one in the custom folder.
    addRow({QStringLiteral("moved"), DownloadStatus::paused, QStringLiteral("m1")});
    addTask(QStringLiteral("m1"), keyOf(QStringLiteral("moved")), moved, TransferBaseDirectory::root);
    addRow({QStringLiteral("custom"), DownloadStatus::downloading, QStringLiteral("c1")});
    // Same base directory as the relocated tasks, but the target lies below the custom folder, so
    // this task must be left running.
    addTask(QStringLiteral("c1"), keyOf(QStringLiteral("custom")), custom + QStringLiteral("/Movies/A (2001)"),
            TransferBaseDirectory::root);
    // A completed download keeps its state; its relocated task still goes.
    addRow({QStringLiteral("done"), DownloadStatus::completed, QStringLiteral("d1")});
    // The task is unwanted because of its target, yet the finished record must be neither reset
    // nor queued.
    addTask(QStringLiteral("d1"), keyOf(QStringLiteral("done")), moved, TransferBaseDirectory::root);

    recover();

    // Of the four tasks only the one in the custom folder is left.
    EXPECT_EQ(liveTaskIds(), QStringList{QStringLiteral("c1")});
    EXPECT_TRUE(transfers.records.isEmpty());
    // indexOf gives -1 for a call that was never made, so the order is meaningful only together
    // with the emptied record list checked just above.
    EXPECT_LT(transfers.calls.indexOf(QStringLiteral("deleteRecord s1")),
              transfers.calls.indexOf(QStringLiteral("registerCallbacks video_downloads")));
    EXPECT_TRUE(logged(LogLevel::info,
                       QStringLiteral("Dropping download record s1 for srv:stored targeting "
                                      "relocated storage: ")
                               + moved));
    EXPECT_TRUE(loggedContaining(QStringLiteral("(relocated app storage before rescheduling): s1")));
    EXPECT_TRUE(logged(LogLevel::info,
                       QStringLiteral("Discarding 1 download task(s) for srv:moved targeting relocated storage: ")
                               + moved));
    // "moved" was paused, and a paused record normally stays paused when its task is lost.
    // Relocation is different: both records lose their task id and are queued again.
    for (const QString &id : {QStringLiteral("stored"), QStringLiteral("moved")}) {
        SCOPED_TRACE(id.toStdString());
        EXPECT_EQ(status(keyOf(id)), toIndex(DownloadStatus::queued));
        EXPECT_EQ(record(keyOf(id))->bgTaskId, std::nullopt);
        EXPECT_TRUE(hasQueueEntry(keyOf(id)));
    }
    EXPECT_EQ(status(keyOf(QStringLiteral("custom"))), toIndex(DownloadStatus::downloading));
    EXPECT_EQ(record(keyOf(QStringLiteral("custom")))->bgTaskId, QStringLiteral("c1"));
    EXPECT_EQ(status(keyOf(QStringLiteral("done"))), toIndex(DownloadStatus::completed));
    EXPECT_FALSE(hasQueueEntry(keyOf(QStringLiteral("done"))));
}

// Checks the two helper functions on plain values, without an engine or files. None of the folders
// has to exist, so the decision rests on the path text alone.
TEST(DownloadRecoveryRelocation, AFolderIsRelocatedOnlyOutsideBothRoots)
{
    struct Case
    {
        const char *directory;
        // Unset means that no custom folder is configured, leaving the app folder as the only
        // accepted root.
        std::optional<QString> customRoot;
        TransferBaseDirectory base;
        bool relocated;
    };
    const QString app = QStringLiteral("/home/u/.local/share/zorvan");
    const std::optional<QString> custom = QStringLiteral("/media/disk/Films");
    // Containment goes by whole path segments, not by leading text: "zorvan-old" begins like
    // "zorvan" and "Films2" like "Films", yet both lie outside. Dot segments are resolved first,
    // so "/media/disk/Films/../Other" counts as "/media/disk/Other" and is relocated. A root
    // folder itself counts as inside. A task relative to application support is not relocated, and
    // neither is one with an empty directory.
    const QList<Case> cases = {
            {"/elsewhere/downloads", std::nullopt, TransferBaseDirectory::root, true},
            {"/elsewhere/downloads", custom, TransferBaseDirectory::root, true},
            {"/home/u/.local/share/zorvan/downloads/Movies", custom, TransferBaseDirectory::root, false},
            {"/home/u/.local/share/zorvan", std::nullopt, TransferBaseDirectory::root, false},
            {"/home/u/.local/share/zorvan-old/downloads", std::nullopt, TransferBaseDirectory::root, true},
            {"/media/disk/Films/Movies/A (2001)", custom, TransferBaseDirectory::root, false},
            {"/media/disk/Films", custom, TransferBaseDirectory::root, false},
            {"/media/disk/Films/../Other", custom, TransferBaseDirectory::root, true},
            {"/media/disk/Films2", custom, TransferBaseDirectory::root, true},
            {"downloads/Movies", std::nullopt, TransferBaseDirectory::applicationSupport, false},
            {"", std::nullopt, TransferBaseDirectory::root, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.directory);
        TransferTask task;
        task.directory = QString::fromUtf8(c.directory);
        task.baseDirectory = c.base;
        EXPECT_EQ(isRelocatedRootTaskDirectory(app, c.customRoot, QStringLiteral("/"), task), c.relocated);
    }
    // No task at all counts as not relocated.
    EXPECT_FALSE(isRelocatedRootTaskDirectory(app, std::nullopt, QStringLiteral("/"), std::nullopt));

    TransferTask a, b, c;
    a.taskId = QStringLiteral("x");
    b.taskId = QStringLiteral("y");
    c.taskId = QStringLiteral("x");
    // a and c share the id "x" and both land in the first list. Repeats are kept rather than
    // merged, so a size above one reveals a shared id.
    const auto [current, others] = partitionNativeTasks({a, b, c}, QStringLiteral("x"));
    EXPECT_EQ(current.size(), 2);
    EXPECT_EQ(others.size(), 1);
    // With no current id nothing can match, and all three tasks fall into the second list.
    const auto [noCurrent, all] = partitionNativeTasks({a, b, c}, std::nullopt);
    EXPECT_TRUE(noCurrent.isEmpty());
    EXPECT_EQ(all.size(), 3);
}

// Absolute paths break when the data folder moves, so a one-time pass cuts stored paths down to
// the part below the app folder. The pass must leave alone what is already relative, what lies in
// the custom folder and what is a content address.
TEST_F(DownloadRecoveryTest, StoredPathsAreMadeRelativeOnce)
{
    SettingsService &settings = loadSettings();
    const QString base = storage->baseAppDirectoryPath();
    const QString external = root.path() + QStringLiteral("/external");
    runTask(settings.write(SettingsCatalogue::customDownloadPath, std::optional<QString>(external)));
    storage->initialize(settings);
    // Both the video and the thumbnail are absolute here, so the pass has to handle two columns of
    // one record.
    addRow({QStringLiteral("abs"), DownloadStatus::completed, std::nullopt,
            base + QStringLiteral("/downloads/Movies/A (2001)/A (2001).mkv"), std::nullopt,
            base + QStringLiteral("/artwork/abc.jpg")});
    // The path starts with a different base folder than the current one; the part from
    // "downloads/" onwards is what survives.
    addRow({QStringLiteral("other"), DownloadStatus::completed, std::nullopt,
            QStringLiteral("/Users/old/Library/Application Support/zorvan/downloads/Movies/B/B.mkv")});
    addRow({QStringLiteral("rel"), DownloadStatus::completed, std::nullopt,
            QStringLiteral("downloads/Movies/C/C.mkv")});
    // This path also contains "/downloads/", so the custom folder has to be recognised before that
    // segment is used for cutting.
    addRow({QStringLiteral("custom"), DownloadStatus::completed, std::nullopt,
            external + QStringLiteral("/downloads/Movies/D/D.mkv")});
    // A content address contains "downloads/" too, but it is not a file path and shortening it
    // would make it useless.
    addRow({QStringLiteral("tree"), DownloadStatus::completed, std::nullopt,
            QStringLiteral("content://tree/x/downloads/E.mkv")});

    recover();

    EXPECT_EQ(record(keyOf(QStringLiteral("abs")))->videoFilePath,
              QStringLiteral("downloads/Movies/A (2001)/A (2001).mkv"));
    EXPECT_EQ(record(keyOf(QStringLiteral("abs")))->thumbPath, QStringLiteral("artwork/abc.jpg"));
    EXPECT_EQ(record(keyOf(QStringLiteral("other")))->videoFilePath, QStringLiteral("downloads/Movies/B/B.mkv"));
    EXPECT_EQ(record(keyOf(QStringLiteral("rel")))->videoFilePath, QStringLiteral("downloads/Movies/C/C.mkv"));
    EXPECT_EQ(record(keyOf(QStringLiteral("custom")))->videoFilePath,
              external + QStringLiteral("/downloads/Movies/D/D.mkv"))
            << "a path under the custom folder is absolute by design";
    EXPECT_EQ(record(keyOf(QStringLiteral("tree")))->videoFilePath, QStringLiteral("content://tree/x/downloads/E.mkv"));
    // "abs" has two paths changed and "other" one, yet the count is 2: a thumbnail fixed along
    // with its video is not counted separately.
    EXPECT_TRUE(logged(LogLevel::info, QStringLiteral("Normalized 2 corrupted download path(s)")));
    // The debug line appears even for a path that needs no change, with equal values on both
    // sides.
    EXPECT_TRUE(logged(LogLevel::debug,
                       QStringLiteral("Path migration: videoFilePath=\"downloads/Movies/C/C.mkv\", "
                                      "normalized=\"downloads/Movies/C/C.mkv\"")));
    // The stored number marks the pass as done; a later start reads it and skips the pass.
    EXPECT_EQ(settings.readInt(QStringLiteral("download_paths_normalized_version"), 0), 2);

    // The next start leaves stored paths alone.
    const QString later = base + QStringLiteral("/downloads/Movies/F/F.mkv");
    // An absolute path below the app folder would be shortened if the pass ran again, so finding
    // it unchanged proves the skip.
    addRow({QStringLiteral("later"), DownloadStatus::completed, std::nullopt, later});
    // The old engine has already used up its single recovery, so the next start needs a new one.
    engine->dispose();
    makeEngine();
    recover();
    EXPECT_EQ(record(keyOf(QStringLiteral("later")))->videoFilePath, later);
}

TEST_F(DownloadRecoveryTest, FailedEnumerationsEndOnlyTheirOwnStep)
{
    SettingsService &settings = loadSettings();
    const QString base = storage->baseAppDirectoryPath();
    // The fake manager fails the calls named here. Both listings fail at once, while the remaining
    // steps have to go on.
    transfers.failing = {QStringLiteral("allRecords"), QStringLiteral("allTasks")};
    addRow({QStringLiteral("orphan"), DownloadStatus::downloading});
    addRow({QStringLiteral("abs"), DownloadStatus::completed, std::nullopt,
            base + QStringLiteral("/downloads/Movies/A/A.mkv")});
    // A live task that recovery cannot see because the listing fails; its key belongs to no
    // record.
    addTask(QStringLiteral("t1"), QStringLiteral("srv:unknown"));

    recover();

    EXPECT_TRUE(logged(LogLevel::warning, QStringLiteral("Failed to enumerate download records during recovery")));
    EXPECT_TRUE(logged(LogLevel::warning, QStringLiteral("Failed to enumerate native download tasks during recovery")));
    EXPECT_TRUE(logged(LogLevel::warning,
                       QStringLiteral("SAF grant reconciliation deferred: native task enumeration failed")));
    // The general error must be absent, since each listing failure is handled inside its own step
    // and does not end the run.
    EXPECT_FALSE(loggedContaining(QStringLiteral("Failed to recover interrupted downloads")));
    EXPECT_EQ(record(keyOf(QStringLiteral("abs")))->videoFilePath, QStringLiteral("downloads/Movies/A/A.mkv"));
    // The record is still queued again although the live tasks could not be listed.
    EXPECT_EQ(status(keyOf(QStringLiteral("orphan"))), toIndex(DownloadStatus::queued));
    EXPECT_TRUE(hasQueueEntry(keyOf(QStringLiteral("orphan"))));
    EXPECT_EQ(settings.readInt(QStringLiteral("download_paths_normalized_version"), 0), 2);

    // Any other failure ends the run with one error, and those who wait go on.
    engine->dispose();
    makeEngine();
    // This step has no handling of its own, so its failure ends the recovery, in contrast to the
    // two listings above.
    transfers.failing = {QStringLiteral("rescheduleKilledTasks")};
    recover();
    EXPECT_TRUE(logged(LogLevel::error, QStringLiteral("Failed to recover interrupted downloads")));
    // Waiting code sees a finished future without an error. The failure goes to the log only, so
    // one bad step cannot block or break those who wait for recovery.
    EXPECT_TRUE(engine->recoveryFuture().isReady());
    EXPECT_FALSE(engine->recoveryFuture().hasError());
}

TEST_F(DownloadRecoveryTest, TheRecoveryIsKeptOnceForThoseWhoWait)
{
    // Before a recovery has been started there is no future to hand out, and asking for one is an
    // error rather than an empty result.
    EXPECT_THROW((void)engine->recoveryFuture(), StateError);
    // The task is held without being awaited, so the next lines look at the engine right after the
    // start. The future must already be available then.
    QCoro::Task<void> started = engine->recoverInterruptedDownloads();
    const SharedFuture<void> kept = engine->recoveryFuture();
    // The second call throws at once, not through a returned task, and it must leave the first
    // run's future in place, as the next line checks.
    EXPECT_THROW((void)engine->recoverInterruptedDownloads(), StateError);
    EXPECT_TRUE(kept.sameAs(engine->recoveryFuture()));
    // The first run is awaited before the test ends, so its coroutine is finished when the fixture
    // is taken down.
    runTask(std::move(started));
    EXPECT_TRUE(kept.isReady());
    EXPECT_FALSE(kept.hasError());
}

// --- a killed run with the real transfer manager ---

namespace zorvan::test {

// The parent test sets both variables and the child reads them. The folder variable also tells
// ChildRun whether it was started as a child.
inline const char *const kDownloadRecoveryKillDir = "ZORVAN_DOWNLOAD_RECOVERY_KILL_DIR";
inline const char *const kDownloadRecoveryKillUrl = "ZORVAN_DOWNLOAD_RECOVERY_KILL_URL";

// The transfer manager of a data folder as both runs set it up.
inline TransferManagerOptions downloadRecoveryTransferOptions(const QString &dir, TransferConnectivity &connectivity)
{
    // Both processes must arrive at the same database and support folder, or the second run would
    // not find the transfers of the first. Only a pointer to the connectivity is stored, so the
    // caller keeps that object alive longer than the manager.
    TransferManagerOptions options;
    options.databasePath = dir + QStringLiteral("/transfers.sqlite");
    options.applicationSupportPath = AppPaths(dir).dataRoot();
    options.connectivity = &connectivity;
    return options;
}

// The vault that protects the task addresses, kept in the data folder's
// "vault" folder so that the next run reads the same key.
struct DownloadRecoveryVault
{
    explicit DownloadRecoveryVault(const QString &dir)
        : paths(dir + QStringLiteral("/vault")),
          preferences(paths),
          protection(platformDataProtection(paths)),
          vault(preferences, *protection)
    {}
    // Members are initialised in the order declared here and destroyed in reverse. Each one is
    // built from those above it, and the vault keeps working with the preferences and the
    // protection, so it has to stay last.
    AppPaths paths;
    PreferenceServices preferences;
    std::unique_ptr<DataProtection> protection;
    CredentialVault vault;
};

} // namespace zorvan::test

// The program half: runs only inside the child started below. It starts the
// movie's transfer as the queue runner does and a second transfer, paused,
// whose download has no record, then waits to be killed.
TEST(DownloadRecoveryKill, ChildRun)
{
    // The variable is unset in an ordinary run of the test program, and the test is then skipped
    // instead of waiting for ever in the loop at its end.
    const QString dir = qEnvironmentVariable(test::kDownloadRecoveryKillDir);
    if (dir.isEmpty())
        GTEST_SKIP() << "runs as the child of DownloadRecoveryTest.AKilledDownloadCompletesUnderItsTaskAfterRestart";
    // Vault and connectivity are declared before the manager that uses them, so they would also be
    // destroyed after it.
    test::DownloadRecoveryVault vault(dir);
    test::TransferKillConnectivity connectivity;
    TransferManager manager(test::downloadRecoveryTransferOptions(dir, connectivity), vault.vault);
    // The updates are of no interest in this process, so both callbacks are empty. They are
    // registered before the first enqueue.
    test::runTask(manager.registerCallbacks(
            DownloadManagerService::taskGroup, [](const TransferStatusUpdate &) {},
            [](const TransferProgressUpdate &) {}));
    TransferTask movie = TransferTask::withNewId();
    movie.url = qEnvironmentVariable(test::kDownloadRecoveryKillUrl);
    movie.directory = QStringLiteral("downloads/Movies/Night Train (2017)");
    movie.filename = QStringLiteral("Night Train (2017).mkv");
    movie.group = DownloadManagerService::taskGroup;
    // Set before the copy below, because the stray transfer has to be pausable too.
    movie.allowPause = true;
    movie.metaData = QStringLiteral("srv:40");
    movie.displayName = QStringLiteral("Night Train");
    // Starts as a copy and then gets its own id, address, file name and key, so the two transfers
    // share no file and cannot be mistaken for each other.
    TransferTask stray = movie;
    stray.taskId = TransferTask::withNewId().taskId;
    // The extra query item lets the parent tell requests for this transfer from those for the
    // movie.
    stray.url = movie.url + QStringLiteral("&stray=1");
    stray.filename = QStringLiteral("Stray.mkv");
    stray.metaData = QStringLiteral("srv:41");
    // The stray transfer is started and paused before the movie begins, so at the kill only the
    // movie is still running.
    ASSERT_TRUE(test::runTask(manager.enqueue(stray)));
    ASSERT_TRUE(test::runTask(manager.pause(stray.taskId)));
    ASSERT_TRUE(test::runTask(manager.enqueue(movie)));
    // The process ends by being killed, with no orderly shutdown to write the preferences. Without
    // this flush the next run could not read the task addresses that the vault protects.
    if (auto store = vault.preferences.openedStore())
        test::runTask(store->flush()); // the vault's key, for the next run
    // The parent looks for the words "task " and "stray " at the start of a line. Printing comes
    // after the flush of the store, so the parent, which waits for these lines, cannot kill the
    // child before the key is saved.
    std::printf("task %s\nstray %s\n", qPrintable(movie.taskId), qPrintable(stray.taskId));
    // Output to a pipe is buffered, and without a flush the parent would wait for lines that never
    // leave this process.
    std::fflush(stdout);
    QEventLoop loop;
    // Nothing quits this loop. It keeps the movie's transfer moving until the parent kills the
    // process.
    loop.exec();
}

TEST_F(DownloadRecoveryTest, AKilledDownloadCompletesUnderItsTaskAfterRestart)
{
    test::FakeHttpServer server;
    // 24 << 20 is 25165824 bytes. At 12 << 20 bytes per second the transfer takes about two
    // seconds, which leaves time to kill it part of the way through.
    const qint64 size = 24 << 20;
    test::StreamedBody body{.seed = 65, .size = size, .etag = "\"recovery\"", .bytesPerSecond = 12 << 20};
    // The body is captured by reference, so changing its pace after the kill applies to the
    // requests of the second run. Its seed, size and etag stay the same, as resuming needs
    // unchanged content.
    server.on("GET", QStringLiteral("/movie"),
              [&](const test::RecordedRequest &r) { return test::ScriptedResponse::streamed(r, body); });
    const QString folder = storage->baseAppDirectoryPath() + QStringLiteral("/downloads/Movies/Night Train (2017)");
    const QString target = folder + QStringLiteral("/Night Train (2017).mkv");
    // Received bytes collect in this file next to the target. Its size tells the parent when to
    // kill, and it must be gone once the download is complete.
    const QString part = target + QStringLiteral(".part");

    QProcess child;
    // The child gets this fixture's root folder, so its database, vault and partial files are
    // those the second run opens. The token in the address is there for the log check near the
    // end.
    ASSERT_TRUE(test::startTransferKillChild(
            child, QStringLiteral("DownloadRecoveryKill.ChildRun"),
            {{QString::fromLatin1(test::kDownloadRecoveryKillDir), root.path()},
             {QString::fromLatin1(test::kDownloadRecoveryKillUrl),
              server.url(QStringLiteral("/movie?X-Plex-Token=recoverytoken")).toString()}}));
    test::TransferKillChildLines lines{child};
    // Also stops when the child has ended, so a child that fails early is reported by the check
    // below without waiting out the whole minute.
    ASSERT_TRUE(test::spinUntil(
            [&] {
                lines.collect();
                return !lines.valueAfter("task ").isEmpty() || child.state() != QProcess::Running;
            },
            60'000));
    const QString taskId = QString::fromLatin1(lines.valueAfter("task "));
    const QString strayId = QString::fromLatin1(lines.valueAfter("stray "));
    ASSERT_FALSE(taskId.isEmpty()) << child.readAllStandardError().toStdString();
    // What the queue runner left of the movie: downloading under its task.
    addRow({QStringLiteral("40"), DownloadStatus::downloading, taskId});
    // Added by hand because addRow makes no queue entry.
    runTask(engine->records().addToQueue(keyOf(QStringLiteral("40"))));
    // Multiplied before dividing, the threshold is 25165824 * 4 / 10 = 10066329 bytes, roughly 40
    // percent of the movie.
    ASSERT_TRUE(test::killTransferChildWhenPartReaches(child, lines, part, size * 4 / 10));
    test::drainEvents();
    // Read before the second run starts, as the upper mark against which the resume position is
    // compared.
    const qint64 sentBeforeKill = server.streamedBytesSent();
    body.bytesPerSecond = 0;
    // From here on the server's list holds only requests of the second run, which is what makes
    // the count of one below meaningful.
    server.clearRequests();

    // The next start: a new engine over the same records and task records.
    test::DownloadRecoveryVault vault(root.path());
    test::TransferKillConnectivity connectivity;
    TransferManager manager(test::downloadRecoveryTransferOptions(root.path(), connectivity), vault.vault);
    // The fixture's engine works with the fake manager. It is replaced by one built over the real
    // manager, with the same records.
    engine->dispose();
    makeEngine(&manager);
    // Recovery ends before the transfer does, so the completed status has to be waited for
    // separately.
    runTask(engine->recoverInterruptedDownloads());
    const QString key = keyOf(QStringLiteral("40"));
    ASSERT_TRUE(test::spinUntil([&] { return status(key) == toIndex(DownloadStatus::completed); }, 120'000))
            << "status " << status(key);

    // The count is 1 and not 2: the paused transfer is not started again.
    EXPECT_TRUE(logged(LogLevel::info, QStringLiteral("Rescheduled 1 killed download task(s)")));
    EXPECT_TRUE(loggedContaining(QStringLiteral("Background task status: complete for %1 (task %2)").arg(key, taskId)));
    // The record already names the running task, so there is nothing to adopt; the task kept its
    // id across the restart.
    EXPECT_FALSE(loggedContaining(QStringLiteral("Adopting recovered native task")));
    EXPECT_EQ(record(key)->videoFilePath, QStringLiteral("downloads/Movies/Night Train (2017)/Night Train (2017).mkv"));
    QFile file(target);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&file);
    // The body is generated from seed 65, so equal hashes show that the bytes from before and
    // after the kill join without a gap or an overlap.
    EXPECT_EQ(hash.result(), test::streamedBodySha256(65, size));
    EXPECT_FALSE(QFile::exists(part));

    // The movie was fetched once more from where the killed run stood.
    QList<test::RecordedRequest> movieRequests = server.requests();
    // Requests for the stray transfer would disturb the count, so they are filtered out by their
    // query item.
    movieRequests.removeIf(
            [](const test::RecordedRequest &r) { return r.query.hasQueryItem(QStringLiteral("stray")); });
    ASSERT_EQ(movieRequests.size(), 1);
    const QByteArray range = movieRequests[0].header("Range");
    ASSERT_TRUE(range.startsWith("bytes=")) << range.toStdString();
    // For "bytes=10485760-" the dash is at index 14, so 14 - 6 = 8 characters are read after the
    // prefix and give 10485760.
    const qint64 resumedAt = range.mid(6, range.indexOf('-') - 6).toLongLong();
    // Bytes sent but not yet safely stored at the kill have to be fetched again; up to 4 << 20,
    // that is 4194304, are accepted.
    EXPECT_LE(sentBeforeKill - resumedAt, 4 << 20) << "bytes fetched twice";

    // The paused transfer without a record is cancelled.
    EXPECT_TRUE(loggedContaining(QStringLiteral("for srv:41 (no download row during recovery): %1").arg(strayId)));
    // Cancelling also removes the task from the manager, so nothing of it is left for a later
    // start.
    EXPECT_FALSE(runTask(manager.taskForId(strayId)));
    // The token was part of the movie's address in both runs and must not show up in any log line.
    EXPECT_FALSE(loggedContaining(QStringLiteral("recoverytoken")));
    // The engine belongs to the fixture but the manager is local to this test, so the engine would
    // otherwise outlive it. Events are drained in between, while both still exist.
    engine->dispose();
    test::drainEvents();
    engine.reset(); // before the manager it was built over
}
