#pragma once

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace zorvan {

// The eight states a transfer task reports.
enum class TransferTaskStatus { enqueued, running, complete, notFound, failed, canceled, waitingToRetry, paused };

// A task ends in one of these; a final task is no longer among the tasks of its group.
bool isFinalTransferStatus(TransferTaskStatus status);
// "enqueued", "running", "complete", "notFound", "failed", "canceled", "waitingToRetry", "paused".
QString transferStatusName(TransferTaskStatus status);

// What a task's directory is relative to: the application-support folder, or
// nothing (the directory is an absolute path).
enum class TransferBaseDirectory { applicationSupport, root };

// Which updates a task sends to its group's callbacks.
enum class TransferUpdates { none, status, progress, statusAndProgress };

// A transfer task as its creator describes it. The task id names it in every
// update, listing and record; `url` holds the source in the protected form
// the manager stores (the creator may pass it in the clear: the manager
// protects it before it is stored anywhere).
struct TransferTask
{
    QString taskId;
    QString url;
    QString filename;
    QString directory;
    TransferBaseDirectory baseDirectory = TransferBaseDirectory::applicationSupport;
    QString group;
    TransferUpdates updates = TransferUpdates::statusAndProgress;
    bool requiresWiFi = false;
    int retries = 0; // attempts the manager makes itself after a retryable failure
    bool allowPause = false;
    QString metaData;
    QString displayName;
    QDateTime creationTime;
    // The file's size as the item's server lists it, -1 when it lists none.
    // With it a download is complete only at exactly this size; without it
    // the answer must name a media type and hold a plausible size.
    qint64 knownSize = -1;

    // A task with a fresh random id and the creation time set.
    static TransferTask withNewId();
    // Every task of this manager writes to a file path, never into a document tree.
    bool isUriTask() const { return false; }
};

// Why a task failed: a fixed text without the URL ("Connection refused",
// "Server error: 500 Internal Server Error", the system's text of a write error).
struct TransferException
{
    QString description;
};

struct TransferStatusUpdate
{
    TransferTask task;
    TransferTaskStatus status = TransferTaskStatus::enqueued;
    std::optional<TransferException> exception;
};

// `progress` from 0.0 to 1.0; `networkSpeed` in megabytes (2^20 bytes) per
// second, negative when unknown; `expectedFileSize` in bytes, negative when unknown.
struct TransferProgressUpdate
{
    TransferTask task;
    double progress = 0.0;
    double networkSpeed = -1.0;
    qint64 expectedFileSize = -1;
};

// The persistent record of one task: its task and what was last known of it.
struct TransferTaskRecord
{
    TransferTask task;
    TransferTaskStatus status = TransferTaskStatus::enqueued;
    double progress = 0.0;
    qint64 expectedFileSize = -1;
    std::optional<TransferException> exception;
};

struct TransferNotification
{
    QString title;
    QString body;
};

struct TransferNotificationConfig
{
    std::optional<TransferNotification> running;
    std::optional<TransferNotification> complete;
    std::optional<TransferNotification> error;
    std::optional<TransferNotification> paused;
    bool progressBar = false;
    bool tapOpensFile = false;
    QString groupNotificationId;
};

// Limits of the holding queue: tasks beyond them wait, enqueued, in order.
struct TransferHoldingQueue
{
    int maxConcurrent = 1;
    int maxConcurrentByHost = 1;
    int maxConcurrentByGroup = 1;
};

struct RescheduleOutcome
{
    QList<TransferTask> rescheduled;
    QList<TransferTask> failed;
};

// The platform's background download manager as the download engine uses
// it. Every asynchronous call may fail with an error. Callbacks run on the
// caller's (the UI) thread, in the order the manager produced the updates.
class BackgroundDownloadManager
{
public:
    using StatusCallback = std::function<void(const TransferStatusUpdate &)>;
    using ProgressCallback = std::function<void(const TransferProgressUpdate &)>;

    virtual ~BackgroundDownloadManager() = default;

    // Replaces the callbacks of `group`.
    virtual QCoro::Task<void> registerCallbacks(QString group, StatusCallback status, ProgressCallback progress) = 0;
    virtual QCoro::Task<void> configureNotificationsForGroup(QString group, TransferNotificationConfig config) = 0;
    virtual QCoro::Task<void> configureHoldingQueue(TransferHoldingQueue limits) = 0;
    // Turns on the persistent record of every task.
    virtual QCoro::Task<void> trackTasks() = 0;
    // Delivers, through the callbacks, the status updates stored while no
    // callback of their group was registered.
    virtual QCoro::Task<void> resumeFromBackground() = 0;

    // True when the task was accepted (an http or https URL, a plain file
    // name, a directory inside its base, an id not already in use).
    virtual QCoro::Task<bool> enqueue(TransferTask task) = 0;
    // The tasks of `group` that have not ended, in the order they were created.
    virtual QCoro::Task<QList<TransferTask>> allTasks(QString group) = 0;
    virtual QCoro::Task<std::optional<TransferTask>> taskForId(QString taskId) = 0;
    // Acts only for a running or waiting task created with pausing allowed.
    virtual QCoro::Task<bool> pause(QString taskId) = 0;
    // Acts only for a paused task; it continues from the bytes it has.
    virtual QCoro::Task<bool> resume(QString taskId) = 0;
    virtual QCoro::Task<bool> cancelTasksWithIds(QStringList taskIds) = 0;
    virtual QCoro::Task<bool> cancelTaskWithId(QString taskId) = 0;
    // Cancels every task of `group` and drops its pause data; the number cancelled.
    virtual QCoro::Task<int> reset(QString group) = 0;

    virtual QCoro::Task<QList<TransferTaskRecord>> allRecords(QString group) = 0;
    virtual QCoro::Task<void> deleteRecordWithId(QString taskId) = 0;
    virtual QCoro::Task<void> deleteAllRecords(QString group) = 0;

    // Deletes the partial files that belong to no task; the number deleted.
    virtual QCoro::Task<int> cleanUpOrphanedTempFiles() = 0;
    // Starts again the tasks that were under way when the process ended.
    virtual QCoro::Task<RescheduleOutcome> rescheduleKilledTasks() = 0;
    // The path put in front of the directory of a task with the root base.
    virtual QString rootBasePath() const = 0;
};

} // namespace zorvan

Q_DECLARE_METATYPE(zorvan::TransferStatusUpdate)
Q_DECLARE_METATYPE(zorvan::TransferProgressUpdate)
