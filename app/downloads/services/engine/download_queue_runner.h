#pragma once

#include "app/database/tables.h"
#include "app/media/items/media_item.h"
#include "app/media/playback/lyrics.h"

#include <QCoroTask>
#include <QString>

#include <exception>
#include <memory>
#include <optional>

namespace zorvan {

class DownloadManagerService;
class MediaServerClient;
struct TransferTask;

// The way in of every download: admission into the durable queue, the
// restart after launch, the one queue runner that prepares queued entries one
// by one and hands them to the background download manager, and the automatic
// retry 30 seconds after a retryable failure (at most three). A member of
// DownloadManagerService, working on its shared state. UI thread only.
class DownloadQueueRunner
{
public:
    explicit DownloadQueueRunner(DownloadManagerService &engine) : m_engine(engine) {}

    QCoro::Task<void> queueDownload(std::shared_ptr<MediaServerClient> client, int mediaIndex, MediaItem item);
    void resumeQueuedDownloads(std::shared_ptr<MediaServerClient> client);
    // Runs the runner unless one runs or the queue is halted.
    QCoro::Task<void> processQueue(std::shared_ptr<MediaServerClient> client);
    // Starts the runner without waiting; its failure is logged.
    void startProcessQueue(std::shared_ptr<MediaServerClient> client);
    // True when the entry was dealt with (enqueued or skipped), false after a failure.
    QCoro::Task<bool> prepareAndEnqueueDownload(QString key, std::shared_ptr<MediaServerClient> client,
                                                db::DownloadQueueItem entry);
    // True when the task was cancelled again at once because the download
    // became inactive meanwhile.
    QCoro::Task<bool> enqueuePreparedTask(QString key, TransferTask task);
    QCoro::Task<bool> cancelEnqueuedTaskIfInactive(QString key, QString taskId);
    // Counts a failure, marks the record failed and retries it after 30 s.
    QCoro::Task<void> scheduleDownloadRetry(QString key, std::shared_ptr<MediaServerClient> client, qint64 count,
                                            QString message, bool restartRunner);
    QCoro::Task<void> performAutoRetry(QString key);
    QCoro::Task<void> requeueDownload(QString key, std::shared_ptr<MediaServerClient> fallbackClient = nullptr);
    QCoro::Task<bool> isCancelledOrDeleted(QString key);
    QCoro::Task<bool> isInactiveForEnqueue(QString key);
    // Forgets the record's task (cancelling every task of the key), its
    // context and its progress.
    QCoro::Task<void> cleanupStaleDownload(QString key);
    void resumeQueueAfterStorageFailure(const QString &reason);

    static std::optional<QString> mediaSourceIdForIndex(const MediaItem &item, int mediaIndex);
    // The task's display name: "<show> - <episode>", "<artist> - <track>" or the title.
    static QString displayNameFor(const MediaItem &item);

private:
    // What a preparation has gathered before its file step.
    struct PreparedDownload
    {
        QString key;
        MediaItem item;
        db::DownloadQueueItem entry;
        std::shared_ptr<MediaServerClient> client;
        QString url;
        QString extension;
        std::optional<int> showYear;
        std::optional<QList<DownloadSubtitleSpec>> subtitles;
        bool wifiOnly = false;
        bool hadVideoPath = false;
        qint64 knownSize = -1; // the file's size as the server lists it
    };

    QCoro::Task<void> resumeAfterLaunch(std::shared_ptr<MediaServerClient> client);
    // The file step of a preparation, on the ownership queue: root claim,
    // target path, stale files, the task and its context.
    QCoro::Task<void> prepareTargetAndEnqueue(PreparedDownload prepared);
    QCoro::Task<bool> handlePrepareFailure(QString key, std::shared_ptr<MediaServerClient> client,
                                           std::exception_ptr failure);

    DownloadManagerService &m_engine;
};

} // namespace zorvan
