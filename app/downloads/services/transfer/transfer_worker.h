#pragma once

#include "app/downloads/services/transfer/background_download_manager.h"
#include "app/downloads/services/transfer/transfer_file_sink.h"
#include "app/downloads/services/transfer/transfer_task_store.h"
#include "app/mpv/media_file_probe.h"

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QStringList>

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

class QNetworkAccessManager;
class QNetworkReply;
class QTimer;

namespace zorvan {

// One update on its way to the UI thread: a status or a progress update.
struct TransferUpdate
{
    std::optional<TransferStatusUpdate> status;
    std::optional<TransferProgressUpdate> progress;
};

struct TransferWorkerSettings
{
    QString databasePath;
    QString applicationSupportPath;
    TransferFileSinkFactory sinkFactory;
    int progressIntervalMs = 250;
    int retryDelayMs = 5000; // before the first retry; doubled for each further one, at most a minute
    int stallTimeoutMs = 60'000; // a request that receives nothing for this long fails as timed out
};

// The transfers themselves: owns the network access, the ".part" files and the
// task store, on a thread of its own. Every member runs on that thread; the
// manager reaches it only through queued calls and hears from it through
// `updated` and `revealNeeded`.
class TransferWorker : public QObject
{
    Q_OBJECT

public:
    explicit TransferWorker(TransferWorkerSettings settings);
    ~TransferWorker() override;

    // Opens the store and takes up its tasks: paused ones stay paused, ones
    // that were under way wait for rescheduleKilledTasks. Throws when the
    // store cannot be opened.
    void start();
    // The damaged task file the store set aside at start, if it did.
    std::optional<QString> storeKeptAside() const;
    // Drops every request and closes the files; the records stay as they are.
    void stop();

    void setHoldingQueue(TransferHoldingQueue limits);
    void setConnectivity(const QStringList &kinds);
    // The clear URL of a task whose reveal was asked for; none when it is lost.
    void urlRevealed(const QString &taskId, const std::optional<QString> &url);

    // `task.url` is the protected form that is stored, `url` the clear one.
    bool enqueue(const TransferTask &task, const QString &url);
    QList<TransferTask> allTasks(const QString &group) const;
    std::optional<TransferTask> taskForId(const QString &taskId) const;
    bool pause(const QString &taskId);
    bool resume(const QString &taskId);
    bool cancel(const QStringList &taskIds);
    int reset(const QString &group);
    QList<TransferTaskRecord> records(const QString &group);
    void deleteRecord(const QString &taskId);
    void deleteRecords(const QString &group);
    int cleanUpOrphanedTempFiles();
    RescheduleOutcome rescheduleKilledTasks();
    // Final statuses their group has not heard yet.
    QList<TransferStatusUpdate> undeliveredStatusUpdates();
    void markDelivered(const QString &taskId, TransferTaskStatus status);
    // With checks on, a file that arrived whole by its answer is complete only
    // once the player's probe says its container is whole (mediaCheckNeeded);
    // off, its answer's size decides.
    void setChecksMedia(bool on) { m_checksMedia = on; }
    // The probe's verdict on the file of a task that waits for it: complete
    // (or unknown) completes it, incomplete is a failed attempt that resumes
    // from the partial file, not media fails it.
    void mediaChecked(const QString &taskId, MediaFileVerdict verdict);

Q_SIGNALS:
    void updated(const zorvan::TransferUpdate &update);
    void revealNeeded(const QString &taskId, const QString &storedUrl);
    // The partial file at `path` arrived whole by its answer: probe it.
    void mediaCheckNeeded(const QString &taskId, const QString &path);

private:
    struct Job;

    Job *find(const QString &taskId) const;
    std::optional<QString> folderOf(const TransferTask &task) const;
    QString partPath(const Job &job) const;
    void schedule();
    bool mayStart(const Job &job) const;
    void begin(Job &job);
    bool onHeaders(Job &job);
    void onData(Job &job);
    void onFinished(Job &job);
    void finish(Job &job);
    void complete(Job &job, const QString &part, qint64 size);
    // Ends the job's request and closes its file; its status stays.
    void halt(Job &job);
    // A failed attempt: waits to retry while attempts are left, else fails.
    void failAttempt(Job &job, const QString &text, bool retryable);
    void finalFailure(Job &job, TransferTaskStatus status, const QString &text);
    void setStatus(Job &job, TransferTaskStatus status, std::optional<TransferException> exception = std::nullopt);
    void sendProgress(Job &job, double fraction, double speed);
    void drop(const QString &taskId);

    TransferWorkerSettings m_settings;
    std::unique_ptr<TransferTaskStore> m_store;
    QNetworkAccessManager *m_network = nullptr;
    TransferHoldingQueue m_limits{3, 3, 3};
    bool m_mobileOnly = false;
    bool m_checksMedia = false;
    std::vector<std::unique_ptr<Job>> m_jobs; // the tasks that have not ended, in creation order
    QHash<QString, Job *> m_index;
    std::set<QString> m_orphanCandidates; // partial files of tasks dropped with their records
    QByteArray m_readBuffer;
    bool m_scheduling = false;
    bool m_scheduleAgain = false;
};

} // namespace zorvan

Q_DECLARE_METATYPE(zorvan::TransferUpdate)
