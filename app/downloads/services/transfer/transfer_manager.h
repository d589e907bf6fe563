#pragma once

#include "app/downloads/services/transfer/background_download_manager.h"
#include "app/downloads/services/transfer/transfer_file_sink.h"
#include "app/mpv/media_file_probe.h"
#include "app/utils/async/life_guard.h"

#include <QHash>
#include <QObject>
#include <QThread>

#include <functional>
#include <memory>

namespace zorvan {

class TokenVault;
class TransferConnectivity;
class TransferWorker;
struct TransferUpdate;

struct TransferManagerOptions
{
    QString databasePath; // the SQLite file of the task records
    QString applicationSupportPath; // the base of tasks with the application-support base
    TransferFileSinkFactory sinkFactory; // the file system when empty
    TransferConnectivity *connectivity = nullptr; // the system's when null; must outlive the manager
    int progressIntervalMs = 250;
    int retryDelayMs = 5000;
    int stallTimeoutMs = 60'000;
};

// The background download manager of this platform: transfers over HTTP(S)
// into "<target>.part" files, resumed by byte ranges, a holding queue, and a
// task record per task in an SQLite file of its own. A worker thread owns the
// network access and the files; this object, on the UI thread, takes the calls
// and hands every update of the worker to the group's callbacks in the order
// they happened (one queued signal), so a completion never overtakes the last
// progress. Task URLs are stored protected by the vault and revealed only to
// be handed to the worker. One per process, made by the application's context.
class TransferManager final : public QObject, public BackgroundDownloadManager
{
    Q_OBJECT

public:
    // Opens the task records (throws db::SqlError when the file cannot be
    // opened) and takes up the tasks an earlier run left.
    TransferManager(TransferManagerOptions options, TokenVault &vault, QObject *parent = nullptr);
    ~TransferManager() override;

    QCoro::Task<void> registerCallbacks(QString group, StatusCallback status, ProgressCallback progress) override;
    // This platform shows no transfer notifications; the configuration is kept only.
    QCoro::Task<void> configureNotificationsForGroup(QString group, TransferNotificationConfig config) override;
    QCoro::Task<void> configureHoldingQueue(TransferHoldingQueue limits) override;
    // Records are always kept: a rescheduled task needs its record.
    QCoro::Task<void> trackTasks() override;
    QCoro::Task<void> resumeFromBackground() override;
    QCoro::Task<bool> enqueue(TransferTask task) override;
    QCoro::Task<QList<TransferTask>> allTasks(QString group) override;
    QCoro::Task<std::optional<TransferTask>> taskForId(QString taskId) override;
    QCoro::Task<bool> pause(QString taskId) override;
    QCoro::Task<bool> resume(QString taskId) override;
    QCoro::Task<bool> cancelTasksWithIds(QStringList taskIds) override;
    QCoro::Task<bool> cancelTaskWithId(QString taskId) override;
    QCoro::Task<int> reset(QString group) override;
    QCoro::Task<QList<TransferTaskRecord>> allRecords(QString group) override;
    QCoro::Task<void> deleteRecordWithId(QString taskId) override;
    QCoro::Task<void> deleteAllRecords(QString group) override;
    QCoro::Task<int> cleanUpOrphanedTempFiles() override;
    QCoro::Task<RescheduleOutcome> rescheduleKilledTasks() override;
    QString rootBasePath() const override { return QStringLiteral("/"); }

    std::optional<TransferNotificationConfig> notificationConfig(const QString &group) const;
    // How a file that arrived whole by its answer is judged complete: the
    // player's probe of its container (MediaFileProbe). Without one (tests of
    // the transfers alone) the answer's size decides.
    using MediaCheck = std::function<QCoro::Task<MediaFileVerdict>(QString path)>;
    void setMediaCheck(MediaCheck check);
    // The damaged task file set aside at start (TransferTaskStore), if one was.
    const std::optional<QString> &keptAside() const { return m_keptAside; }

private:
    struct Callbacks
    {
        StatusCallback status;
        ProgressCallback progress;
    };

    void deliver(const TransferUpdate &update);
    QCoro::Task<void> reveal(QString taskId, QString storedUrl);
    QCoro::Task<void> checkMedia(QString taskId, QString path);
    void onConnectivity(const QStringList &kinds);

    TokenVault &m_vault;
    QThread m_thread;
    TransferWorker *m_worker = nullptr;
    std::unique_ptr<TransferConnectivity> m_ownConnectivity;
    QHash<QString, Callbacks> m_callbacks;
    QHash<QString, TransferNotificationConfig> m_notifications;
    std::optional<QString> m_keptAside;
    MediaCheck m_mediaCheck;
    LifeGuard m_life;
};

} // namespace zorvan
