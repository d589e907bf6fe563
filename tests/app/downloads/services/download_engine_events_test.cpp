// How the engine follows a running transfer (progress, completion, failures,
// the storage-full stop, cancellations) and carries out the user's controls.
#include "download_engine_test_support.h"

#include "app/utils/async/shared_future.h"

using namespace zorvan;
using zorvan::test::DownloadEngineTest;
using zorvan::test::runTask;

namespace zorvan::test {

// A download of the movie "7" whose task runs.
class DownloadEngineEventsTest : public DownloadEngineTest
{
protected:
    // The base fixture must be set up first, since the engine, the transfers and the queue are
    // used right after it. A fatal assertion here keeps gtest from running the test body, so a
    // test never starts without its task.
    void SetUp() override
    {
        DownloadEngineTest::SetUp();
        key = keyOf(QStringLiteral("7"));
        queue(movie(QStringLiteral("7"), QStringLiteral("Film")));
        const std::optional<TransferTask> running = taskOf(key);
        ASSERT_TRUE(running);
        task = *running;
        // Queueing has sent events of its own; dropping them lets the tests count from zero.
        events.clear();
    }

    // From the second case of a table on: a fresh download "<id>" runs.
    void startAnother(int id)
    {
        // The tables number their downloads from 7, which SetUp has already started, so the first
        // case uses that one. The later cases need a row of their own, or the retry count and
        // queue entry of the case before would show through.
        if (id == 7)
            return;
        queue(movie(QString::number(id), QStringLiteral("Film %1").arg(id)));
        key = keyOf(QString::number(id));
        const std::optional<TransferTask> running = taskOf(key);
        ASSERT_TRUE(running);
        task = *running;
    }

    QString key;
    // A copy taken when the task was found. It keeps its id when the engine later starts another
    // task for the same key, which is how the tests tell a resumed task from a new one.
    TransferTask task;
};

} // namespace zorvan::test

using zorvan::test::DownloadEngineEventsTest;

// Sending and writing are separate paths: an event goes out at once for each usable update, while
// the database row waits until no update has come for two seconds. The test moves the clock by
// hand to see both.
TEST_F(DownloadEngineEventsTest, EveryProgressIsSentAndTheLastOfABurstWrittenTwoSecondsLater)
{
    // The fraction gives percent and bytes: 0.5 of 1000 is 50 % and 500 bytes. The speed goes in
    // as 2.0 and comes out as 2 * 1024 * 1024 = 2097152.
    transfers.sendProgress(task, 0.5, 2.0, 1000);
    settle();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].status, DownloadStatus::downloading);
    EXPECT_EQ(events[0].progress, 50);
    EXPECT_EQ(events[0].downloadedBytes, 500);
    EXPECT_EQ(events[0].totalBytes, 1000);
    EXPECT_EQ(events[0].speed, 2097152.0);
    EXPECT_EQ(events[0].currentFile, QStringLiteral("video"));

    // Three updates 500 ms apart, the last one 1500 ms after the first. 0.805 becomes 80.5 %,
    // hence 81, and 805 bytes.
    for (double fraction : {0.6, 0.7, 0.805}) {
        clock.advance(500);
        transfers.sendProgress(task, fraction, -1.0, 1000);
        settle();
    }
    EXPECT_EQ(events.size(), 4u);
    EXPECT_EQ(events.back().progress, 81) << "halves round away from zero";
    EXPECT_EQ(events.back().speed, 0.0) << "no speed known";
    // That is 3499 ms after the first update but only 1999 ms after the last, so a delay that did
    // not start again with each update would have written by now. One more millisecond completes
    // the two seconds.
    clock.advance(1999);
    settle();
    EXPECT_EQ(record(key)->progress, 0) << "nothing written while updates keep coming";
    clock.advance(1);
    settle();
    EXPECT_EQ(record(key)->progress, 81);
    EXPECT_EQ(record(key)->downloadedBytes, 805);
    EXPECT_EQ(record(key)->totalBytes, 1000);

    // Without a size there are no bytes; a negative fraction is no progress.
    transfers.sendProgress(task, 0.25, 1.0, -1);
    transfers.sendProgress(task, -1.0, 1.0, 1000);
    settle();
    // Four events came before, so only one of the two updates was sent: the one with the negative
    // fraction is dropped whole, not shown as 0 %.
    ASSERT_EQ(events.size(), 5u);
    EXPECT_EQ(events.back().progress, 25);
    EXPECT_EQ(events.back().downloadedBytes, 0);
    EXPECT_EQ(events.back().totalBytes, 0);
}

TEST_F(DownloadEngineEventsTest, UpdatesOfAnotherTaskAreIgnoredAndThatTaskCancelled)
{
    // The copy keeps all that ties the task to the download and differs only in its id, so the id
    // alone makes it stale.
    TransferTask stale = task;
    stale.taskId = QStringLiteral("old-task");
    transfers.sendProgress(stale, 0.5, 1.0, 1000);
    settle();
    EXPECT_TRUE(events.empty());
    // The status in the text is the index stored in the row, which is still that of a running
    // download.
    EXPECT_TRUE(test::logged(QStringLiteral("Ignoring stale progress for %1 from task old-task (current task: %2, "
                                            "status: 1)")
                                     .arg(key, task.taskId)));
    EXPECT_TRUE(transfers.calls.contains(QStringLiteral("cancel old-task")));

    // A stale completion changes nothing either.
    transfers.sendStatus(stale, TransferTaskStatus::complete);
    settle();
    EXPECT_EQ(status(key), toIndex(DownloadStatus::downloading));
}

// The video counts as completed whatever becomes of artwork and subtitles. Their outcome only
// decides whether the queue entry stays and which of its flags remain set for a later attempt.
TEST_F(DownloadEngineEventsTest, ACompletionStoresTheRelativePathAndKeepsWhatIsStillMissing)
{
    struct Case
    {
        const char *what;
        // Artwork first, then subtitles; true means fetched. The pending flags below are the
        // opposite: {true, false} leaves artwork 0 and subtitles 1 in the entry.
        std::optional<SupplementaryOutcome> outcome; // none: the supplementary run fails
        bool entryKept;
        // Both flags are compared only when the entry is kept; without an entry there is no row to
        // read them from.
        bool artworkPending;
        bool subtitlesPending;
    };
    const std::vector<Case> cases{
            {"all fetched", SupplementaryOutcome{true, true}, false, false, false},
            {"subtitles missing", SupplementaryOutcome{true, false}, true, false, true},
            {"the run fails", std::nullopt, true, true, true},
    };
    int id = 7;
    for (const Case &c : cases) {
        startAnother(id++);
        // The hook is replaced for each case and refers to that case. The completion runs inside
        // settle() below, before the loop moves on.
        engine->hooks().runSupplementaryDownloads =
                [&c](QString, MediaItem, std::shared_ptr<MediaServerClient>, bool artwork, bool subtitles, bool,
                     std::optional<db::DownloadedMediaItem>, std::optional<int>,
                     std::optional<QList<DownloadSubtitleSpec>>) -> QCoro::Task<SupplementaryOutcome> {
            // A movie just queued asks for both parts. EXPECT is needed here: the ASSERT macros
            // leave with a plain return, which a coroutine may not contain.
            EXPECT_TRUE(artwork && subtitles);
            // The exception surfaces where the engine awaits the run. It has to be caught there,
            // since the row must still end as completed; what remains is the warning checked after
            // the loop, for the third case and so for id 9.
            if (!c.outcome)
                throw StateError(QStringLiteral("no artwork today"));
            co_return SupplementaryOutcome(*c.outcome);
        };
        events.clear();
        transfers.sendStatus(task, TransferTaskStatus::complete);
        settle();

        const std::optional<db::DownloadedMediaItem> row = record(key);
        ASSERT_TRUE(row) << c.what;
        EXPECT_EQ(row->status, toIndex(DownloadStatus::completed)) << c.what;
        ASSERT_TRUE(row->videoFilePath) << c.what;
        // The stored path is the directory and file name of the task, with no leading slash and no
        // absolute base.
        EXPECT_EQ(*row->videoFilePath, task.directory + QLatin1Char('/') + task.filename) << c.what;
        EXPECT_TRUE(row->videoFilePath->startsWith(QStringLiteral("downloads/Movies/"))) << c.what;
        EXPECT_EQ(row->downloadedAt, clock.nowMs()) << c.what;
        ASSERT_FALSE(events.empty()) << c.what;
        EXPECT_EQ(events.back().status, DownloadStatus::completed) << c.what;
        EXPECT_EQ(events.back().progress, 100) << c.what;
        EXPECT_EQ(hasQueueEntry(key), c.entryKept) << c.what;
        if (c.entryKept) {
            EXPECT_EQ(scalar("SELECT download_artwork FROM download_queue WHERE media_global_key = '"
                             + key.toStdString() + "'"),
                      c.artworkPending)
                    << c.what;
            EXPECT_EQ(scalar("SELECT download_subtitles FROM download_queue WHERE media_global_key = '"
                             + key.toStdString() + "'"),
                      c.subtitlesPending)
                    << c.what;
        }
        // The context kept in memory for the transfer is dropped at completion, even when the
        // entry stays for the missing parts.
        EXPECT_EQ(engine->state().contexts.count(key), 0u) << c.what;
    }
    EXPECT_TRUE(test::loggedContaining(LogLevel::warning,
                                       QStringLiteral("Supplementary downloads failed for srv:9 "
                                                      "(video is saved)")));
}

// The new engine has no context for the download, so the path can come only from the task that the
// update carries. The transfers and the database belong to the fixture and outlive the engine.
TEST_F(DownloadEngineEventsTest, ACompletionAfterARestartTakesThePathFromTheTask)
{
    engine->dispose();
    engine.reset();
    makeEngine();
    // Nothing has been queued with the new engine, so the downloader is brought up here by hand
    // before an update is sent.
    runTask(engine->ensureNativeDownloader());
    engine->hooks().runSupplementaryDownloads = {};

    transfers.sendStatus(task, TransferTaskStatus::complete);
    settle();
    const std::optional<db::DownloadedMediaItem> row = record(key);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->status, toIndex(DownloadStatus::completed));
    EXPECT_EQ(row->videoFilePath, task.directory + QLatin1Char('/') + task.filename);
    EXPECT_FALSE(row->videoFilePath->startsWith(QLatin1Char('/')));
    // Nothing was fetched with it: both parts stay pending in the entry.
    EXPECT_TRUE(hasQueueEntry(key));
}

// The supplementary run is held at a gate, which keeps the first completion in progress while
// further updates for the same task arrive.
TEST_F(DownloadEngineEventsTest, ASecondCompletionWhileTheFirstRunsIsSkipped)
{
    Promise<void> release;
    int runs = 0;
    engine->hooks().runSupplementaryDownloads =
            [&](QString, MediaItem, std::shared_ptr<MediaServerClient>, bool, bool, bool,
                std::optional<db::DownloadedMediaItem>, std::optional<int>,
                std::optional<QList<DownloadSubtitleSpec>>) -> QCoro::Task<SupplementaryOutcome> {
        ++runs;
        // The future is a local of the coroutine, so it lives in its frame for as long as the run
        // is suspended.
        const SharedFuture<void> gate = release.future();
        co_await gate;
        // A default outcome counts as nothing missing: the queue entry is gone at the end.
        co_return SupplementaryOutcome{};
    };
    transfers.sendStatus(task, TransferTaskStatus::complete);
    settle();
    transfers.sendStatus(task, TransferTaskStatus::complete);
    // A failure report during the completion is not taken either.
    transfers.sendStatus(task, TransferTaskStatus::failed, TransferException{QStringLiteral("Connection refused")});
    settle();
    EXPECT_TRUE(test::logged(QStringLiteral("Already processing completion for %1, skipping").arg(key)));
    EXPECT_TRUE(test::logged(QStringLiteral("Ignoring failure event for %1: completion in progress").arg(key)));
    // Opening the gate lets the first completion finish. It still ends as completed with a single
    // run, so neither of the two later reports left a trace.
    release.setValue();
    settle();
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(status(key), toIndex(DownloadStatus::completed));
    EXPECT_FALSE(hasQueueEntry(key));
}

// The text of the failure decides between a final failure and a retry. The row looks alike in both
// cases: failed, counted once and without a queue entry. Only the pending retry timer tells them
// apart.
TEST_F(DownloadEngineEventsTest, TransferFailuresAreRetriedOrFinalByTheirText)
{
    struct Case
    {
        const char *what;
        std::optional<TransferException> exception;
        TransferTaskStatus status;
        // Usually the text of the exception, but the server's 500 is replaced by an explanation,
        // and an update without an exception gets a text by its status: 404 for notFound,
        // "Download failed" otherwise.
        QString stored;
        bool retried;
    };
    const std::vector<Case> cases{
            {"refused", TransferException{QStringLiteral("Connection refused")}, TransferTaskStatus::failed,
             QStringLiteral("Connection refused"), false},
            {"server 500", TransferException{QStringLiteral("Server error: 500 Internal Server Error")},
             TransferTaskStatus::failed, QStringLiteral("Server error: file may exceed the remote bitrate limit"),
             false},
            {"not found", std::nullopt, TransferTaskStatus::notFound, QStringLiteral("File not found (404)"), false},
            {"dropped", TransferException{QStringLiteral("Connection reset by peer")}, TransferTaskStatus::failed,
             QStringLiteral("Connection reset by peer"), true},
            {"no text", std::nullopt, TransferTaskStatus::failed, QStringLiteral("Download failed"), true},
    };
    int id = 7;
    for (const Case &c : cases) {
        startAnother(id++);
        transfers.sendStatus(task, c.status, c.exception);
        settle();
        const std::optional<db::DownloadedMediaItem> row = record(key);
        ASSERT_TRUE(row) << c.what;
        EXPECT_EQ(row->status, toIndex(DownloadStatus::failed)) << c.what;
        EXPECT_EQ(row->errorMessage, c.stored) << c.what;
        EXPECT_EQ(row->retryCount, 1) << c.what;
        // The clock stands still during the loop, so a timer that was started is still waiting
        // here.
        EXPECT_EQ(engine->state().retryTimers.contains(key), c.retried) << c.what;
        EXPECT_FALSE(hasQueueEntry(key)) << c.what;
    }
    EXPECT_TRUE(test::logged(LogLevel::warning,
                             QStringLiteral("Network error for srv:7, failing permanently (no auto-retry): Connection "
                                            "refused")));
}

// One full disk stops what is running and what is waiting alike, as the next transfer would meet
// the same disk. Paused downloads keep their state.
TEST_F(DownloadEngineEventsTest, AFullDiskStopsEveryActiveDownloadUntilTheNextQueueing)
{
    // "7" downloads; "8" is paused; "far:1" waits for its server.
    queue(movie(QStringLiteral("8"), QStringLiteral("Paused")));
    runTask(engine->pauseDownload(keyOf(QStringLiteral("8"))));
    // The client is handed over for queueing only and is not yet among the known clients, so
    // "far:1" stays in the queue without a task.
    auto far = std::make_shared<test::DownloadEngineTestClient>(QStringLiteral("far"));
    queue(MediaItem::create(MediaBackend::plex, QStringLiteral("1"), MediaKind::movie,
                            {.title = QStringLiteral("Far"), .serverId = QStringLiteral("far")}),
          far);
    events.clear();

    transfers.sendStatus(task, TransferTaskStatus::failed,
                         TransferException{QStringLiteral("write failed: No Space Left On Device")});
    settle();
    const QString storageFull =
            QStringLiteral("Downloads stopped because device storage is full. Free some space, then retry.");
    for (const QString &stopped : {key, QStringLiteral("far:1")}) {
        const std::optional<db::DownloadedMediaItem> row = record(stopped);
        ASSERT_TRUE(row);
        EXPECT_EQ(row->status, toIndex(DownloadStatus::failed)) << stopped.toStdString();
        EXPECT_EQ(row->errorMessage, storageFull);
        // An ordinary failure would make this 1, as in the table of failures above.
        EXPECT_EQ(row->retryCount, 0) << "not counted as a failure";
        EXPECT_EQ(row->bgTaskId, std::nullopt);
        EXPECT_FALSE(hasQueueEntry(stopped));
        const std::vector<DownloadProgress> sent = eventsOf(stopped);
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].status, DownloadStatus::failed);
        EXPECT_EQ(sent[0].errorMessage, storageFull);
    }
    EXPECT_EQ(status(keyOf(QStringLiteral("8"))), toIndex(DownloadStatus::paused));
    EXPECT_TRUE(transfers.calls.contains(QStringLiteral("deleteRecord ") + task.taskId));
    EXPECT_TRUE(transfers.calls.contains(QStringLiteral("reset video_downloads")));
    EXPECT_TRUE(engine->state().haltedForStorageFull);
    // The two are "7" and "far:1"; the paused "8" is not counted.
    EXPECT_TRUE(
            test::logged(LogLevel::error, QStringLiteral("Device storage exhausted; stopped 2 active download(s)")));

    // While halted nothing is prepared; the next queueing lifts the halt.
    clients.insert(QStringLiteral("far"), far);
    runTask(engine->runner().processQueue(client));
    // The manager holds no task at all, that of the paused "8" included.
    EXPECT_TRUE(transfers.tasks.isEmpty());
    queue(movie(QStringLiteral("9"), QStringLiteral("New")));
    EXPECT_FALSE(engine->state().haltedForStorageFull);
    EXPECT_TRUE(test::logged(LogLevel::info,
                             QStringLiteral("Resuming download queue after storage failure: new download")));
    EXPECT_TRUE(taskOf(keyOf(QStringLiteral("9"))));
}

// The row keeps the task id through the pause, and resuming depends on it: the same task goes on
// instead of a new one.
TEST_F(DownloadEngineEventsTest, PauseKeepsTheTaskForAResume)
{
    runTask(engine->pauseDownload(key));
    settle();
    ASSERT_TRUE(record(key));
    EXPECT_EQ(record(key)->status, toIndex(DownloadStatus::paused));
    EXPECT_EQ(record(key)->bgTaskId, task.taskId);
    EXPECT_FALSE(hasQueueEntry(key));
    EXPECT_TRUE(transfers.calls.contains(QStringLiteral("pause ") + task.taskId));
    // What the paused task still reports is ignored, and it is not cancelled for it.
    events.clear();
    // The id still matches the row, so these updates are not stale, unlike those of "old-task"
    // above. The canceled status must not queue the download again either, as it would for a
    // running one.
    transfers.sendProgress(task, 0.4, 1.0, 1000);
    transfers.sendStatus(task, TransferTaskStatus::canceled);
    settle();
    EXPECT_TRUE(events.empty());
    EXPECT_FALSE(transfers.calls.contains(QStringLiteral("cancel ") + task.taskId));
    EXPECT_EQ(status(key), toIndex(DownloadStatus::paused));

    runTask(engine->resumeDownload(key, client));
    settle();
    EXPECT_TRUE(transfers.calls.contains(QStringLiteral("resume ") + task.taskId));
    EXPECT_EQ(status(key), toIndex(DownloadStatus::downloading));
    EXPECT_EQ(record(key)->bgTaskId, task.taskId);
}

TEST_F(DownloadEngineEventsTest, AResumeWithoutItsTaskStartsOverAndAPauseWithoutATaskOnlyMarks)
{
    runTask(engine->pauseDownload(key));
    // The row still names the old task, but the manager no longer knows it. Resuming then has to
    // create a task with a new id instead of failing.
    transfers.tasks.clear(); // the manager lost it
    runTask(engine->resumeDownload(key, client));
    settle();
    const std::optional<TransferTask> fresh = taskOf(key);
    ASSERT_TRUE(fresh);
    EXPECT_NE(fresh->taskId, task.taskId);
    EXPECT_EQ(status(key), toIndex(DownloadStatus::downloading));

    // The row is put by hand into a state without a task id, as for a download that has no
    // transfer yet. Pausing goes by the row, so the manager must not be asked.
    exec("UPDATE downloaded_media SET status = 0, bg_task_id = NULL WHERE global_key = 'srv:7'");
    // The pause at the start of the test was recorded as well and would spoil the check for no
    // pause call.
    transfers.calls.clear();
    runTask(engine->pauseDownload(key));
    EXPECT_EQ(status(key), toIndex(DownloadStatus::paused));
    EXPECT_FALSE(hasQueueEntry(key));
    EXPECT_TRUE(callsStartingWith(QStringLiteral("pause")).isEmpty());
}

// The same canceled status has two meanings. For a download still marked as running it came from
// the system and leads to a new task; once the row is marked cancelled it only echoes the user's
// own request.
TEST_F(DownloadEngineEventsTest, CancellationsByTheUserAndByTheSystem)
{
    // The system cancels the task: the download is queued again and runs anew.
    transfers.sendStatus(task, TransferTaskStatus::canceled);
    settle();
    EXPECT_TRUE(test::logged(LogLevel::warning,
                             QStringLiteral("Download cancelled by system for %1, re-queuing").arg(key)));
    const std::optional<TransferTask> again = taskOf(key);
    ASSERT_TRUE(again);
    ASSERT_NE(again->taskId, task.taskId);

    // The user cancels it: its task goes, the cancel update that follows is ours.
    runTask(engine->cancelDownload(key));
    settle();
    ASSERT_TRUE(record(key));
    EXPECT_EQ(record(key)->status, toIndex(DownloadStatus::cancelled));
    EXPECT_EQ(record(key)->bgTaskId, std::nullopt);
    EXPECT_FALSE(hasQueueEntry(key));
    EXPECT_FALSE(taskOf(key));
    EXPECT_TRUE(transfers.calls.contains(QStringLiteral("cancel ") + again->taskId));
    // Were this late update taken for one of the system, the download the user has just cancelled
    // would start again.
    transfers.sendStatus(*again, TransferTaskStatus::canceled);
    settle();
    EXPECT_EQ(status(key), toIndex(DownloadStatus::cancelled));

    // Cancelling alone keeps the row, marked as cancelled; this call deletes it.
    runTask(engine->cancelAndRemoveDownload(key));
    EXPECT_FALSE(record(key));
}

// Three things could still arrive after dispose: an event already queued, the delayed write of the
// progress, and a new update from the manager. Each is tried in turn.
TEST_F(DownloadEngineEventsTest, NothingIsSentOrWrittenAfterDispose)
{
    transfers.sendProgress(task, 0.5, 1.0, 1000);
    engine->dispose();
    settle();
    EXPECT_TRUE(events.empty()) << "an event queued before dispose is not delivered";
    // Well past the two seconds after which the progress would have been written.
    clock.advance(5000);
    settle();
    EXPECT_EQ(record(key)->progress, 0);
    transfers.sendStatus(task, TransferTaskStatus::complete);
    settle();
    EXPECT_EQ(status(key), toIndex(DownloadStatus::downloading));
    EXPECT_TRUE(engine->state().contexts.empty());
}

// The cases run on one and the same row, so their order matters. The first stores "boom" and
// counts one failure; the others must leave both as they are, even the completion.
TEST_F(DownloadEngineTest, StatusTransitionsWriteTheFailureOnlyWithAMessage)
{
    queue(movie(QStringLiteral("7"), QStringLiteral("Film")));
    const QString key = keyOf(QStringLiteral("7"));
    struct Case
    {
        DownloadStatus status;
        // The event carries this message as given, null included. The row takes it only together
        // with the failed status, so "ignored" is sent but not stored.
        std::optional<QString> message;
        qint64 retryCount;
        int percent;
    };
    const std::vector<Case> cases{
            {DownloadStatus::failed, QStringLiteral("boom"), 1, 0},
            {DownloadStatus::failed, std::nullopt, 1, 0},
            {DownloadStatus::completed, std::nullopt, 1, 100},
            {DownloadStatus::paused, QStringLiteral("ignored"), 1, 0},
    };
    for (const Case &c : cases) {
        events.clear();
        runTask(engine->transitionStatus(key, c.status, c.message));
        settle();
        ASSERT_TRUE(record(key));
        EXPECT_EQ(record(key)->status, toIndex(c.status));
        EXPECT_EQ(record(key)->retryCount, c.retryCount);
        EXPECT_EQ(record(key)->errorMessage, QStringLiteral("boom"));
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].progress, c.percent);
        EXPECT_EQ(events[0].errorMessage, c.message);
    }
}

TEST_F(DownloadEngineTest, TaskCancellationTouchesTheManagerOnlyWhenThereIsSomethingToCancel)
{
    const QString key = keyOf(QStringLiteral("7"));
    runTask(engine->cancelNativeTasksForGlobalKey(key, QStringLiteral("test")));
    // The id in the last argument is not cancelled when the one before it names the same task, so
    // nothing is left to do.
    runTask(engine->cancelNativeTasksForGlobalKey(key, QStringLiteral("test"), QStringLiteral("t1"),
                                                  QStringLiteral("t1")));
    // Empty ids are dropped before the manager is called.
    runTask(engine->cancelNativeTaskIds(key, {QString(), QString()}, QStringLiteral("test")));
    EXPECT_TRUE(transfers.calls.isEmpty());

    runTask(engine->cancelNativeTasksForGlobalKey(key, QStringLiteral("test"), std::nullopt, QStringLiteral("t2")));
    // The whole list is compared, so these two calls, in this order, are the only ones: the
    // manager is asked for its tasks first, then the given id is cancelled although the manager
    // listed no such task.
    EXPECT_EQ(transfers.calls, (QStringList{QStringLiteral("allTasks video_downloads"), QStringLiteral("cancel t2")}));

    // Failures of the manager never reach the caller.
    runTask(engine->ensureNativeDownloader());
    // Both steps fail here. The second warning shows that a failed enumeration does not keep the
    // given id from being tried.
    transfers.failing = {QStringLiteral("allTasks"), QStringLiteral("cancel")};
    runTask(engine->cancelNativeTasksForGlobalKey(key, QStringLiteral("test"), std::nullopt, QStringLiteral("t3")));
    EXPECT_TRUE(test::loggedContaining(LogLevel::warning,
                                       QStringLiteral("Failed to enumerate native tasks for %1 (test)").arg(key)));
    EXPECT_TRUE(test::loggedContaining(LogLevel::warning,
                                       QStringLiteral("Failed to cancel native tasks for %1 (test): t3").arg(key)));
}
