#pragma once

#include "app/database/tables.h"
#include "app/downloads/services/transfer/background_download_manager.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <optional>
#include <utility>

namespace zorvan {

class DownloadManagerService;

// The tasks whose id is `currentTaskId`, then all the others, each in the
// given order; without a current id every task is among the others.
std::pair<QList<TransferTask>, QList<TransferTask>> partitionNativeTasks(const QList<TransferTask> &tasks,
                                                                         const std::optional<QString> &currentTaskId);

// Whether the task writes to an absolute folder that lies neither inside the
// application's folder nor inside the custom download folder: what is left
// after the download location or the application folder has moved.
bool isRelocatedRootTaskDirectory(const QString &appBaseDirectory, const std::optional<QString> &customRoot,
                                  const QString &rootBasePath, const std::optional<TransferTask> &task);

// Start-up recovery: brings the download records and the background download
// manager's tasks and task records back into agreement after a run that
// ended while transfers were under way (closed, killed or crashed). Repairs
// missing queue entries, drops task records aimed at relocated storage before
// the manager can reschedule them, sets the manager up, has it clean up its
// orphaned partial files and reschedule its killed tasks, then keeps, adopts
// or cancels each task by its record's status, makes old absolute paths
// relative once, and re-queues or completes the downloads whose transfer is
// gone. Never fails: every failure is logged. A member of
// DownloadManagerService; UI thread only.
class DownloadRecovery
{
public:
    explicit DownloadRecovery(DownloadManagerService &engine) : m_engine(engine) {}

    QCoro::Task<void> recoverInterruptedDownloads();

    QCoro::Task<void> purgeRelocatedDownloadRecords();
    QCoro::Task<void> reconcileNativeDownloadTasks();
    QCoro::Task<void> reconcilePausedNativeTasks(db::DownloadedMediaItem record, QList<TransferTask> tasks);
    QCoro::Task<void> reconcileDownloadingNativeTasks(db::DownloadedMediaItem record, QList<TransferTask> tasks);
    // How many tasks carry the record's current task id; when exactly one,
    // the others are cancelled.
    QCoro::Task<int> retainUniqueCurrentNativeTask(db::DownloadedMediaItem record, QList<TransferTask> tasks,
                                                   QString label);
    QCoro::Task<void> discardRelocatedNativeTasks(QString key, QList<TransferTask> tasks,
                                                  std::optional<db::DownloadedMediaItem> record);
    // Queues the download again (no task id) when it is queued, downloading
    // or paused; `row` is read when not given.
    QCoro::Task<void> requeueRelocatedDownload(QString key, std::optional<db::DownloadedMediaItem> row = std::nullopt);
    QCoro::Task<void> reconcileSafGrantOwnership();

    // Makes the stored paths of older versions relative, once per installation.
    QCoro::Task<void> normalizeStoredDownloadPaths();
    // Downloads still marked downloading whose transfer is gone: re-queued,
    // or completed when their whole video is there.
    QCoro::Task<void> scanForOrphanedDownloads();

    static constexpr qint64 normalizedPathsVersion = 2;

private:
    struct RelocationPaths
    {
        QString appBase;
        std::optional<QString> customRoot;
        QString rootBase;
    };
    RelocationPaths relocationPaths() const;
    bool isRelocated(const RelocationPaths &paths, const TransferTask &task) const;
    // Clears the task id, resets the progress and queues the download again.
    QCoro::Task<void> requeueDownloadingRecord(QString key);
    // Whether a stored video is all there: the file exists and, when the
    // record knows its size, has that size.
    bool storedVideoIsComplete(const db::DownloadedMediaItem &record) const;

    DownloadManagerService &m_engine;
};

} // namespace zorvan
