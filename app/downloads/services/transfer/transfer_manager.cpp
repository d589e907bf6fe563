/*
 * Forms the UI-thread side of the background transfers, with the worker living on a thread of its
 * own. Calls travel to the worker as queued closures through `onTransferWorker`, which brings back
 * their result or exception. Updates come the other way as queued signals, and `deliver` looks up
 * the callbacks by the task's group. When the worker needs an address revealed or a file probed,
 * it signals, the coroutine here awaits the answer, and that is posted back. The callback tables
 * are touched only on this thread.
 */
#include "app/downloads/services/transfer/transfer_manager.h"

#include "app/connection/token_vault.h"
#include "app/downloads/services/transfer/transfer_connectivity.h"
#include "app/downloads/services/transfer/transfer_log.h"
#include "app/downloads/services/transfer/transfer_rules.h"
#include "app/downloads/services/transfer/transfer_worker.h"
#include "app/utils/async/task_helpers.h"
#include "app/utils/errors.h"
#include "app/utils/logging/app_logger.h"

#include <QCoreApplication>
#include <QCoroFuture>
#include <QFuture>
#include <QPromise>
#include <QUrl>
#include <QUuid>

#include <exception>
#include <type_traits>

namespace zorvan {

bool isFinalTransferStatus(TransferTaskStatus status)
{
    switch (status) {
    case TransferTaskStatus::complete:
    case TransferTaskStatus::notFound:
    case TransferTaskStatus::failed:
    case TransferTaskStatus::canceled:
        return true;
    // Includes `paused` and `waitingToRetry`, from which a task can still go on.
    default:
        return false;
    }
}

QString transferStatusName(TransferTaskStatus status)
{
    switch (status) {
    case TransferTaskStatus::enqueued:
        return QStringLiteral("enqueued");
    case TransferTaskStatus::running:
        return QStringLiteral("running");
    case TransferTaskStatus::complete:
        return QStringLiteral("complete");
    case TransferTaskStatus::notFound:
        return QStringLiteral("notFound");
    case TransferTaskStatus::failed:
        return QStringLiteral("failed");
    case TransferTaskStatus::canceled:
        return QStringLiteral("canceled");
    case TransferTaskStatus::waitingToRetry:
        return QStringLiteral("waitingToRetry");
    case TransferTaskStatus::paused:
        return QStringLiteral("paused");
    }
    return {};
}

// Leaves group, address and file name empty; `enqueue` refuses the task until the creator has
// filled them.
TransferTask TransferTask::withNewId()
{
    TransferTask task;
    task.taskId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    task.creationTime = QDateTime::currentDateTimeUtc();
    return task;
}

namespace {

// Runs `work` on the worker's thread and resolves on the application's
// thread, after every update the worker sent before it. Fails with a
// StateError when the worker is gone before the work ran.
template <typename Work>
QCoro::Task<std::invoke_result_t<Work &, TransferWorker &>> onTransferWorker(TransferWorker *worker, Work work)
{
    using T = std::invoke_result_t<Work &, TransferWorker &>;
    // Shared by both threads without a lock: the worker writes it before the future is finished,
    // and the coroutine reads it only afterwards.
    struct Outcome
    {
        // An optional lets T do without a default constructor; for a void call a plain bool stands
        // in.
        std::conditional_t<std::is_void_v<T>, bool, std::optional<T>> value{};
        std::exception_ptr error;
        bool ran = false;
    };
    // Held by shared pointers because the closure may be destroyed unrun, or outlive the waiting
    // coroutine.
    auto outcome = std::make_shared<Outcome>();
    auto done = std::make_shared<QPromise<void>>();
    QFuture<void> finished = done->future();
    done->start();
    QMetaObject::invokeMethod(
            worker,
            [worker, outcome, done, work = std::move(work)]() mutable {
                try {
                    if constexpr (std::is_void_v<T>) {
                        work(*worker);
                        outcome->value = true;
                    } else {
                        outcome->value.emplace(work(*worker));
                    }
                } catch (...) {
                    // An exception must not escape into the worker's event loop, so it is carried
                    // over and rethrown to the awaiting caller.
                    outcome->error = std::current_exception();
                }
                outcome->ran = true;
                // Finishing is posted to the application's thread, behind the updates already
                // queued there; finishing directly from the worker could let the result overtake
                // them.
                QMetaObject::invokeMethod(
                        QCoreApplication::instance(), [done] { done->finish(); }, Qt::QueuedConnection);
            },
            Qt::QueuedConnection);
    done.reset(); // a call the worker drops unrun finishes the future as it goes
    co_await finished;
    // Checked first, because a dropped call leaves neither a value nor an error, and the
    // dereference below needs a value.
    if (!outcome->ran)
        throw StateError(QStringLiteral("The transfer manager has stopped"));
    if (outcome->error)
        std::rethrow_exception(outcome->error);
    if constexpr (!std::is_void_v<T>)
        co_return std::move(*outcome->value);
}

bool transferUrlAccepted(const QString &text)
{
    const QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
            && !url.host().isEmpty();
}

} // namespace

TransferManager::TransferManager(TransferManagerOptions options, TokenVault &vault, QObject *parent)
    : QObject(parent), m_vault(vault)
{
    qRegisterMetaType<TransferUpdate>();
    TransferConnectivity *connectivity = options.connectivity;
    if (!connectivity) {
        m_ownConnectivity = std::make_unique<SystemTransferConnectivity>();
        connectivity = m_ownConnectivity.get();
    }
    // Created without a parent, as QObject cannot move an object with a parent to another thread.
    m_worker = new TransferWorker(TransferWorkerSettings{options.databasePath, options.applicationSupportPath,
                                                         options.sinkFactory, options.progressIntervalMs,
                                                         options.retryDelayMs, options.stallTimeoutMs});
    m_thread.setObjectName(QStringLiteral("transfers"));
    m_worker->moveToThread(&m_thread);
    m_thread.start();
    // Connected before the worker starts, so signals sent during its start are queued here and not
    // lost.
    connect(m_worker, &TransferWorker::updated, this, &TransferManager::deliver, Qt::QueuedConnection);
    connect(
            m_worker, &TransferWorker::revealNeeded, this,
            [this](const QString &taskId, const QString &storedUrl) {
                runDetached(reveal(taskId, storedUrl), QStringLiteral("Revealing a transfer address failed"));
            },
            Qt::QueuedConnection);
    connect(
            m_worker, &TransferWorker::mediaCheckNeeded, this,
            [this](const QString &taskId, const QString &path) {
                runDetached(checkMedia(taskId, path), QStringLiteral("Probing a downloaded file failed"));
            },
            Qt::QueuedConnection);
    connect(connectivity, &TransferConnectivity::changed, this, &TransferManager::onConnectivity);
    std::exception_ptr failure;
    // Read here rather than in the closure, because the connectivity object belongs to the UI
    // thread.
    const QStringList kinds = connectivity->current();
    // Blocks until the closure has run, which is why it may capture `failure` by reference and
    // write `m_keptAside` from the worker's thread.
    QMetaObject::invokeMethod(
            m_worker,
            [this, &failure, kinds] {
                try {
                    m_worker->start();
                    m_keptAside = m_worker->storeKeptAside();
                    m_worker->setConnectivity(kinds);
                } catch (...) {
                    failure = std::current_exception();
                }
            },
            Qt::BlockingQueuedConnection);
    // A throwing constructor gets no destructor call, so the worker and thread are wound down
    // here; destroying a QThread that still runs would abort the process.
    if (failure) {
        QMetaObject::invokeMethod(
                m_worker, [this] { delete m_worker; }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
        std::rethrow_exception(failure);
    }
}

TransferManager::~TransferManager()
{
    // Ended before the worker goes, since `reveal` asks this guard whether it may still post to
    // it.
    m_life.end();
    // The worker is deleted on its own thread, after the calls already queued to it, and the
    // thread stops only once that is done.
    QMetaObject::invokeMethod(
            m_worker, [this] { delete m_worker; }, Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
}

void TransferManager::setMediaCheck(MediaCheck check)
{
    m_mediaCheck = std::move(check);
    // Only the on/off flag crosses over; the check itself stays on this thread and is called from
    // `checkMedia`.
    QMetaObject::invokeMethod(
            m_worker, [worker = m_worker, on = bool(m_mediaCheck)] { worker->setChecksMedia(on); },
            Qt::QueuedConnection);
}

QCoro::Task<void> TransferManager::checkMedia(QString taskId, QString path)
{
    // Remains unknown if the check was removed after the worker asked, so the worker still gets an
    // answer.
    MediaFileVerdict verdict = MediaFileVerdict::unknown;
    if (m_mediaCheck)
        verdict = co_await m_life.guard(m_mediaCheck(path));
    QMetaObject::invokeMethod(
            m_worker, [worker = m_worker, taskId, verdict] { worker->mediaChecked(taskId, verdict); },
            Qt::QueuedConnection);
}

// An update with a status is handled as a status alone; its progress is not looked at. Progress
// for a group without a callback is dropped.
void TransferManager::deliver(const TransferUpdate &update)
{
    if (update.status) {
        const TransferStatusUpdate &status = *update.status;
        const auto found = m_callbacks.constFind(status.task.group);
        if (found == m_callbacks.cend() || !found->status)
            return; // kept in the record for resumeFromBackground
        found->status(status);
        // Acknowledged only after the callback has returned. A `complete` for a registered group
        // is marked delivered; for an unregistered one the return above skips this, leaving it for
        // a later `resumeFromBackground`.
        if (isFinalTransferStatus(status.status)) {
            const QString id = status.task.taskId;
            const TransferTaskStatus delivered = status.status;
            QMetaObject::invokeMethod(
                    m_worker, [worker = m_worker, id, delivered] { worker->markDelivered(id, delivered); },
                    Qt::QueuedConnection);
        }
        return;
    }
    if (update.progress) {
        const auto found = m_callbacks.constFind(update.progress->task.group);
        if (found != m_callbacks.cend() && found->progress)
            found->progress(*update.progress);
    }
}

// A failed reveal is reported to the worker as well, as an empty optional, so the task is not left
// waiting for an address. The log gets the task id and the error, not the stored address.
QCoro::Task<void> TransferManager::reveal(QString taskId, QString storedUrl)
{
    std::optional<QString> url;
    try {
        url = co_await m_life.guard(m_vault.reveal(storedUrl));
    } catch (...) {
        appLogger(lcTransfers())
                .warning(QStringLiteral("Cannot reveal the address of transfer task ") + taskId,
                         describeError(std::current_exception()).text);
    }
    // Asked separately because the catch above swallows whatever the await threw; after the
    // manager's end `m_worker` must not be touched.
    if (!m_life.token().alive())
        co_return;
    QMetaObject::invokeMethod(
            m_worker, [worker = m_worker, taskId, url] { worker->urlRevealed(taskId, url); }, Qt::QueuedConnection);
}

void TransferManager::onConnectivity(const QStringList &kinds)
{
    QMetaObject::invokeMethod(
            m_worker, [worker = m_worker, kinds] { worker->setConnectivity(kinds); }, Qt::QueuedConnection);
}

QCoro::Task<void> TransferManager::registerCallbacks(QString group, StatusCallback status, ProgressCallback progress)
{
    // A QCoro task starts running at once, so the callbacks are in place when the call returns,
    // even before it is awaited.
    m_callbacks.insert(group, Callbacks{std::move(status), std::move(progress)});
    co_return;
}

QCoro::Task<void> TransferManager::configureNotificationsForGroup(QString group, TransferNotificationConfig config)
{
    m_notifications.insert(group, std::move(config));
    co_return;
}

std::optional<TransferNotificationConfig> TransferManager::notificationConfig(const QString &group) const
{
    const auto found = m_notifications.constFind(group);
    if (found == m_notifications.cend())
        return std::nullopt;
    return *found;
}

QCoro::Task<void> TransferManager::configureHoldingQueue(TransferHoldingQueue limits)
{
    // Refused before the worker sees them: limits of 3, 0 and 1 throw because of the 0, and the
    // limits in force stay as they are.
    if (limits.maxConcurrent < 1 || limits.maxConcurrentByHost < 1 || limits.maxConcurrentByGroup < 1)
        throw ArgumentError(QStringLiteral("Holding queue limits must be at least 1"));
    auto work = [limits](TransferWorker &w) { w.setHoldingQueue(limits); };
    co_await onTransferWorker(m_worker, work);
}

QCoro::Task<void> TransferManager::trackTasks()
{
    co_return;
}

// Sends the stored updates through `deliver`, so they are acknowledged like live ones. Register a
// group's callbacks first: updates of a group still without one stay unacknowledged.
QCoro::Task<void> TransferManager::resumeFromBackground()
{
    auto work = [](TransferWorker &w) { return w.undeliveredStatusUpdates(); };
    const QList<TransferStatusUpdate> stored = co_await m_life.guard(onTransferWorker(m_worker, work));
    for (const TransferStatusUpdate &status : stored) {
        TransferUpdate update;
        update.status = status;
        deliver(update);
    }
}

// Takes the address clear or protected and brings it to the clear form first, since the checks
// need to see it. A refused task gives false, while errors of the vault or worker reach the caller
// as exceptions.
QCoro::Task<bool> TransferManager::enqueue(TransferTask task)
{
    QString clear = task.url;
    if (m_vault.holdsProtectedForm(clear)) {
        const std::optional<QString> revealed = co_await m_life.guard(m_vault.reveal(clear));
        // An address that cannot be revealed becomes empty and is refused below.
        clear = revealed.value_or(QString());
    }
    if (task.taskId.isEmpty() || task.group.isEmpty() || !transferUrlAccepted(clear)
        || !isPlainTransferFileName(task.filename)) {
        appLogger(lcTransfers())
                .warning(QStringLiteral("Refused transfer task ") + task.taskId
                         + QStringLiteral(": only http(s) addresses and plain file names"));
        co_return false;
    }
    if (!task.creationTime.isValid())
        task.creationTime = QDateTime::currentDateTimeUtc();
    // The task carries only the protected form from here on; the clear one travels beside it as a
    // separate argument.
    task.url = co_await m_life.guard(m_vault.protect(clear));
    auto work = [task, clear](TransferWorker &w) { return w.enqueue(task, clear); };
    co_return co_await m_life.guard(onTransferWorker(m_worker, work));
}

QCoro::Task<QList<TransferTask>> TransferManager::allTasks(QString group)
{
    // Captured by value, here and in the calls below, because the closure runs later on another
    // thread.
    auto work = [group](TransferWorker &w) { return w.allTasks(group); };
    co_return co_await onTransferWorker(m_worker, work);
}

QCoro::Task<std::optional<TransferTask>> TransferManager::taskForId(QString taskId)
{
    auto work = [taskId](TransferWorker &w) { return w.taskForId(taskId); };
    co_return co_await onTransferWorker(m_worker, work);
}

QCoro::Task<bool> TransferManager::pause(QString taskId)
{
    auto work = [taskId](TransferWorker &w) { return w.pause(taskId); };
    co_return co_await onTransferWorker(m_worker, work);
}

QCoro::Task<bool> TransferManager::resume(QString taskId)
{
    auto work = [taskId](TransferWorker &w) { return w.resume(taskId); };
    co_return co_await onTransferWorker(m_worker, work);
}

QCoro::Task<bool> TransferManager::cancelTasksWithIds(QStringList taskIds)
{
    auto work = [taskIds](TransferWorker &w) { return w.cancel(taskIds); };
    co_return co_await onTransferWorker(m_worker, work);
}

QCoro::Task<bool> TransferManager::cancelTaskWithId(QString taskId)
{
    // Goes the same way as cancelling several, with a list of one.
    auto work = [taskId](TransferWorker &w) { return w.cancel({taskId}); };
    co_return co_await onTransferWorker(m_worker, work);
}

QCoro::Task<int> TransferManager::reset(QString group)
{
    auto work = [group](TransferWorker &w) { return w.reset(group); };
    co_return co_await onTransferWorker(m_worker, work);
}

QCoro::Task<QList<TransferTaskRecord>> TransferManager::allRecords(QString group)
{
    auto work = [group](TransferWorker &w) { return w.records(group); };
    co_return co_await onTransferWorker(m_worker, work);
}

QCoro::Task<void> TransferManager::deleteRecordWithId(QString taskId)
{
    // Returns nothing, yet awaiting it still waits for the worker and passes on its exception.
    auto work = [taskId](TransferWorker &w) { w.deleteRecord(taskId); };
    co_await onTransferWorker(m_worker, work);
}

QCoro::Task<void> TransferManager::deleteAllRecords(QString group)
{
    auto work = [group](TransferWorker &w) { w.deleteRecords(group); };
    co_await onTransferWorker(m_worker, work);
}

QCoro::Task<int> TransferManager::cleanUpOrphanedTempFiles()
{
    auto work = [](TransferWorker &w) { return w.cleanUpOrphanedTempFiles(); };
    co_return co_await onTransferWorker(m_worker, work);
}

QCoro::Task<RescheduleOutcome> TransferManager::rescheduleKilledTasks()
{
    // The outcome is moved out of the shared state, so the task lists are not copied on their way
    // to the caller.
    auto work = [](TransferWorker &w) { return w.rescheduleKilledTasks(); };
    co_return co_await onTransferWorker(m_worker, work);
}

} // namespace zorvan
