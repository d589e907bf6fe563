#pragma once

#include "app/database/tables.h"
#include "app/downloads/services/engine/download_engine_state.h"
#include "app/models/download_status.h"

#include <QCoroTask>
#include <QString>

#include <memory>
#include <optional>

namespace zorvan {

class DownloadManagerService;
class MediaServerClient;
struct TransferException;
struct TransferProgressUpdate;
struct TransferStatusUpdate;
struct TransferTask;

// How the engine follows a transfer task once it runs (progress with its
// throttled write, completion, failure with retry or final failure, the
// storage-full stop, system cancellation) and the user's controls on a
// download (pause, resume, retry, cancel). An update counts only when it comes
// from the record's current task. A member of DownloadManagerService, working
// on its shared state. UI thread only.
class DownloadTransferEvents
{
public:
    explicit DownloadTransferEvents(DownloadManagerService &engine) : m_engine(engine) {}

    // The background download manager's callbacks: each handles its update
    // without waiting and logs a failure.
    void onTaskProgress(const TransferProgressUpdate &update);
    void onTaskStatusChanged(const TransferStatusUpdate &update);
    QCoro::Task<void> handleTaskProgress(TransferProgressUpdate update);
    QCoro::Task<void> handleTaskStatusChanged(TransferStatusUpdate update);

    // The record when its current task is `taskId` (and it has
    // `requiredStatus`); else none, cancelling the task when `cancelStale`.
    QCoro::Task<std::optional<db::DownloadedMediaItem>>
    downloadForCurrentTaskSession(QString key, QString taskId, QString label, bool cancelStale = false,
                                  std::optional<DownloadStatus> requiredStatus = std::nullopt);
    QCoro::Task<void> onDownloadComplete(QString key, TransferTask task);
    QCoro::Task<void> onDownloadFailed(QString key, QString taskId, std::optional<TransferException> exception);
    static bool isStorageFullDownloadFailure(const std::optional<TransferException> &exception);
    QCoro::Task<void> handleStorageFullFailure(QString key, QString taskId);
    QCoro::Task<void> onDownloadPermanentlyFailed(QString key, QString taskId, QString message);
    QCoro::Task<void> onDownloadCanceled(QString key, QString taskId);

    QCoro::Task<void> pauseDownload(QString key);
    QCoro::Task<void> resumeDownload(QString key, std::shared_ptr<MediaServerClient> client);
    QCoro::Task<bool> tryResumeNativeTask(QString key, QString taskId);
    QCoro::Task<void> retryDownload(QString key, std::shared_ptr<MediaServerClient> client);
    QCoro::Task<void> cancelDownload(QString key);

private:
    // The stored path of a completed video; none when the record is already complete.
    QCoro::Task<std::optional<QString>> storedVideoPath(QString key, TransferTask task,
                                                        std::optional<QString> contextFilePath);
    QCoro::Task<void> finishCompletion(QString key, std::optional<DownloadContext> context,
                                       db::DownloadedMediaItem record);
    // The task's folder, left empty by its failure, goes with the empty folders
    // above it up to the downloads folder.
    void removeEmptyFolderOf(const TransferTask &task);
    // Starts the runner with the key's client, when it has one.
    void startRunnerForKey(const QString &key);
    QCoro::Task<void> startRunnerForKeyAsync(QString key);

    DownloadManagerService &m_engine;
};

} // namespace zorvan
