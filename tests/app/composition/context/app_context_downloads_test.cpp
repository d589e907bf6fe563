#include "app/composition/context/app_context.h"
#include "app/composition/context/standard_startup_gates.h"
#include "app/database/download_operations.h"
#include "app/downloads/services/transfer/transfer_task_store.h"
#include "app/screens/main/context_main_screen_environment.h"
#include "app/utils/errors.h"
#include "tests/support/coro.h"
#include "tests/support/event_loop.h"
#include "tests/support/fake_media_server_client.h"
#include "tests/support/memory_log.h"
#include "tests/support/temp_data_root.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace zorvan;
using zorvan::test::runTask;
using namespace Qt::StringLiterals;

namespace {

// A context with its database open, as the root state finds it once the
// start-up gates have passed, and the records of its downloads.
class AppContextDownloadsTest : public ::testing::Test
{
protected:
    AppContextDownloadsTest()
    {
        MemoryLogOutput::clearLogs();
        runTask(context->openDatabase(false));
    }
    ~AppContextDownloadsTest() override
    {
        if (DownloadManagerService *engine = context->downloadEngine())
            engine->dispose();
        test::drainEvents();
        runTask(context->database().close());
        context.reset();
    }

    // A record of the movie `id` of the server "srv", in `status`.
    void appContextDownloadsRecord(const QString &id, DownloadStatus status)
    {
        const QString key = u"srv:"_s + id;
        runTask(records.insertQueuedDownload(
                {.serverId = u"srv"_s, .ratingKey = id, .globalKey = key, .type = u"movie"_s}));
        if (status != DownloadStatus::queued)
            runTask(records.updateDownloadStatus(key, status));
    }
    qint64 appContextDownloadsStatus(const QString &id)
    {
        const std::optional<db::DownloadedMediaItem> found = runTask(records.getDownloadedMedia(u"srv:"_s + id));
        return found ? found->status : -1;
    }

    test::TempDataRoot root;
    std::unique_ptr<AppContext> context = std::make_unique<AppContext>(root.paths());
    DownloadRecordOperations records{[this]() -> AppDatabase & { return context->database(); }};
};

// The root state's start makes the engine over the context's transfer
// manager and runs its recovery; the main screen waits for that recovery,
// resumes the queue through the engine, and the storage asks the engine's
// records whether a title's folder is taken.
TEST_F(AppContextDownloadsTest, TheEngineStartsWithItsRecoveryAndServesTheMainScreenAndTheStorage)
{
    ContextMainScreenEnvironment environment(*context, {});
    EXPECT_EQ(context->downloadEngine(), nullptr);
    EXPECT_FALSE(runTask(environment.awaitDownloadsReady()));
    EXPECT_TRUE(test::logged(LogLevel::warning, u"Downloads are not ready: there is no download engine"_s));

    DownloadManagerService &engine = context->startDownloadEngine();
    EXPECT_EQ(&context->startDownloadEngine(), &engine);
    EXPECT_EQ(context->downloadEngine(), &engine);
    EXPECT_TRUE(runTask(environment.awaitDownloadsReady()));
    // The recovery set up the context's transfer manager for the engine's group.
    EXPECT_TRUE(engine.state().nativeDownloaderReady);
    EXPECT_TRUE(context->transferManager().notificationConfig(DownloadManagerService::taskGroup).has_value());
    // Its task records are a private file beside the application database.
    const QString tasks = AppContext::transferTaskDatabaseFile(root.paths());
    ASSERT_TRUE(QFile::exists(tasks));
    const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther;
    EXPECT_EQ((QFile::permissions(tasks) & others).toInt(), 0);

    appContextDownloadsRecord(u"m1"_s, DownloadStatus::queued);
    auto client = std::make_shared<test::FakeMediaServerClient>(u"srv"_s);
    environment.resumeQueuedDownloads(client);
    EXPECT_EQ(engine.state().fallbackClient, client);
    ASSERT_TRUE(test::spinUntil(
            [] { return test::logged(LogLevel::info, u"Resuming queued downloads after app restart"_s); }));

    // Another title's stored video takes the folder "Heat (1995)".
    appContextDownloadsRecord(u"m2"_s, DownloadStatus::completed);
    runTask(records.updateVideoFilePath(u"srv:m2"_s, u"downloads/Movies/Heat (1995)/Heat (1995).mkv"_s));
    const MediaItem heat = MediaItem::create(MediaBackend::plex, u"m3"_s, MediaKind::movie,
                                             {.title = u"Heat"_s, .year = 1995, .serverId = u"srv"_s});
    const QString folder = runTask(context->downloadStorage().getMovieDirectory(heat));
    EXPECT_TRUE(folder.endsWith(u"/Movies/Heat (1995) [srv-m3]"_s)) << qPrintable(folder);
}

// The database gate's recovery from a full disk, before the engine exists:
// the task an interrupted run left is cancelled and its record dropped, and
// the queued and running downloads fail with the storage-full text while a
// paused one stays paused.
TEST_F(AppContextDownloadsTest, TheGateDiscardsTheTasksAnInterruptedRunLeftAfterAFullDisk)
{
    {
        TransferTaskRecord left;
        left.task = TransferTask::withNewId();
        left.task.url = u"http://127.0.0.1:9/library/parts/1/file.mkv"_s;
        left.task.filename = u"Heat (1995).mkv"_s;
        left.task.directory = u"downloads/Movies/Heat (1995)"_s;
        left.task.group = DownloadManagerService::taskGroup;
        left.task.allowPause = true;
        left.task.metaData = u"srv:m2"_s;
        left.status = TransferTaskStatus::running;
        TransferTaskStore store(AppContext::transferTaskDatabaseFile(root.paths()));
        store.insert(StoredTransferTask{.record = left});
        ASSERT_EQ(store.records(DownloadManagerService::taskGroup).size(), 1);
    }
    appContextDownloadsRecord(u"m1"_s, DownloadStatus::queued);
    appContextDownloadsRecord(u"m2"_s, DownloadStatus::downloading);
    appContextDownloadsRecord(u"m3"_s, DownloadStatus::paused);
    int opens = 0;
    std::function<QCoro::Task<AppDatabaseBootstrap>()> open = [&]() -> QCoro::Task<AppDatabaseBootstrap> {
        if (++opens == 1)
            throw StateError(u"database or disk is full"_s);
        co_return AppDatabaseBootstrap{context->databaseOrNull()};
    };

    runTask(openAppDatabaseWithDownloadRecovery(open, u"Storage is full"_s, contextDownloadStorageRecovery(*context)));
    EXPECT_EQ(context->downloadEngine(), nullptr);
    TransferManager &transfers = context->transferManager();
    EXPECT_TRUE(runTask(transfers.allRecords(DownloadManagerService::taskGroup)).isEmpty());
    EXPECT_TRUE(runTask(transfers.allTasks(DownloadManagerService::taskGroup)).isEmpty());
    EXPECT_EQ(appContextDownloadsStatus(u"m1"_s), toIndex(DownloadStatus::failed));
    EXPECT_EQ(appContextDownloadsStatus(u"m2"_s), toIndex(DownloadStatus::failed));
    EXPECT_EQ(appContextDownloadsStatus(u"m3"_s), toIndex(DownloadStatus::paused));
    EXPECT_EQ(runTask(records.getDownloadedMedia(u"srv:m2"_s))->errorMessage, u"Storage is full"_s);
    EXPECT_TRUE(test::logged(LogLevel::warning,
                             u"Recovered startup after storage exhaustion; stopped 2 active download(s)"_s));
}

} // namespace
