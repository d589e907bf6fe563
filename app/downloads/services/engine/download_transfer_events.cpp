/*
 * Turns updates from the background transfer manager into database writes, progress events and
 * queue activity, and carries out the user's pause, resume, retry and cancel requests. Each update
 * names its download in the task's metaData, and it counts only if the download's database record
 * still points at that task; others are dropped as stale, sometimes with their task cancelled. The
 * pausing, cancelling and completing key sets in the shared engine state keep these flows from
 * interfering with each other across suspension points. A completion stores the video path, runs
 * the artwork and subtitle work, marks the record completed and then starts the queue runner
 * again. A failure ends in a scheduled retry, a final failure or, when the device is full, a stop
 * of the whole queue.
 */
#include "app/downloads/services/engine/download_transfer_events.h"

#include "app/downloads/services/download_database_operations.h"
#include "app/downloads/services/download_metadata_pinning.h"
#include "app/downloads/services/download_storage_service.h"
#include "app/downloads/services/engine/download_engine_log.h"
#include "app/downloads/services/engine/download_manager_service.h"
#include "app/downloads/services/engine/download_queue_entry.h"
#include "app/downloads/services/transfer/background_download_manager.h"
#include "app/i18n/translations.h"
#include "app/media/media_server_client.h"
#include "app/utils/async/task_helpers.h"
#include "app/utils/storage_failure.h"
#include "app/utils/text/display_safe_error.h"

#include <QDir>

#include <algorithm>
#include <cmath>

namespace zorvan {

namespace {

AppLogger downloadEventsLog()
{
    return appLogger(lcDownloadEngine());
}

// Makes an absent value visible in a log line as "none" instead of dereferencing an empty
// optional.
QString downloadEventsOrNone(const std::optional<QString> &text)
{
    return text ? *text : QStringLiteral("none");
}

} // namespace

// --- the manager's callbacks ---

void DownloadTransferEvents::onTaskProgress(const TransferProgressUpdate &update)
{
    // The handler takes the update by value, so the coroutine owns a copy that outlives the
    // reference given to this callback.
    runDetached(handleTaskProgress(update),
                QStringLiteral("Error handling download progress for %1").arg(update.task.metaData), LogLevel::error);
}

void DownloadTransferEvents::onTaskStatusChanged(const TransferStatusUpdate &update)
{
    // As with progress, the coroutine works on its own copy. Exceptions thrown by the status
    // switch are logged inside the handler, so this message covers what escapes before it, such as
    // a failed record lookup.
    runDetached(handleTaskStatusChanged(update),
                QStringLiteral("Error handling download status for %1").arg(update.task.metaData), LogLevel::error);
}

// Validates the update, checks the record and the pause and cancel flags, then emits an event at
// once and leaves the database write to a timer. The checks come first so that a task that should
// have stopped can't report a running download.
QCoro::Task<void> DownloadTransferEvents::handleTaskProgress(TransferProgressUpdate update)
{
    const QString key = update.task.metaData;
    // Negative progress is no fraction of the file, so it is dropped before any database read. An
    // empty key couldn't be matched to a record.
    if (m_engine.isDisposed() || key.isEmpty() || update.progress < 0)
        co_return;
    const LifeGuard::Token life = m_engine.lifeToken();
    const QString taskId = update.task.taskId;
    // No required status is passed, because a record that is not downloading needs the finer
    // treatment below: a paused one must keep its task, while the lookup would cancel it as stale.
    const std::optional<db::DownloadedMediaItem> record =
            co_await life.guard(downloadForCurrentTaskSession(key, taskId, QStringLiteral("progress"), true));
    // The engine can be disposed while the lookup is suspended, so the check from the top is
    // repeated here.
    if (!record || m_engine.isDisposed())
        co_return;
    DownloadEngineState &state = m_engine.state();
    if (record->status != toIndex(DownloadStatus::downloading)) {
        downloadEventsLog().debug(
                QStringLiteral("Ignoring progress for inactive download %1 from task %2").arg(key, taskId));
        // A paused record keeps its task for the resume.
        if (record->status != toIndex(DownloadStatus::paused))
            co_await life.guard(
                    m_engine.cancelNativeTask(key, taskId, QStringLiteral("progress for inactive download")));
        co_return;
    }
    // pauseDownload sets its flag first and writes the paused status near its end, so the record
    // can still read downloading while a pause is under way. The flag catches that window.
    if (state.isPausing(key)) {
        co_await life.guard(m_engine.cancelNativeTask(key, taskId, QStringLiteral("pause in progress")));
        co_return;
    }
    if (state.isCancelling(key)) {
        co_await life.guard(m_engine.cancelNativeTask(key, taskId, QStringLiteral("cancellation in progress")));
        co_return;
    }

    // The fraction is rounded to a whole percentage and kept within 0 to 100: 0.456 gives 45.6 and
    // then 46, and 1.2 gives 100.
    const int percent = int(std::clamp<long>(std::lround(update.progress * 100.0), 0, 100));
    // The speed is scaled by 1024 twice, so 2.5 becomes 2621440. A negative speed is reported as
    // 0.
    const double speed = update.networkSpeed >= 0 ? update.networkSpeed * 1024.0 * 1024.0 : 0.0;
    // A negative file size becomes 0, and with a total of 0 the byte count stays 0 too, whatever
    // the percentage says. With a total of 2000 and progress 0.25, downloaded is 500.
    const qint64 total = std::max<qint64>(update.expectedFileSize, 0);
    const qint64 downloaded = total < 1 ? 0 : qint64(std::llround(update.progress * double(total)));
    DownloadProgress event;
    event.globalKey = key;
    event.status = DownloadStatus::downloading;
    event.progress = percent;
    event.downloadedBytes = downloaded;
    event.totalBytes = total;
    event.speed = speed;
    event.currentFile = QStringLiteral("video");
    m_engine.emitProgressEvent(std::move(event));

    // The numbers are captured by value, so the delayed write stores those of this update. The
    // event above does not wait for it.
    state.progressWriteTimers.start(
            key, DownloadEngineState::progressWriteDelayMs, [this, key, percent, downloaded, total] {
                runDetached(m_engine.records().updateDownloadProgress(key, percent, downloaded, total),
                            QStringLiteral("Failed to update download progress in DB"));
            });
}

// Looks up the record once for every status and then dispatches. The handlers it calls look the
// record up again, since it can change while they are suspended.
QCoro::Task<void> DownloadTransferEvents::handleTaskStatusChanged(TransferStatusUpdate update)
{
    const QString key = update.task.metaData;
    if (m_engine.isDisposed() || key.isEmpty())
        co_return;
    const LifeGuard::Token life = m_engine.lifeToken();
    const QString taskId = update.task.taskId;
    const QString statusName = transferStatusName(update.status);
    downloadEventsLog().debug(
            QStringLiteral("Background task status: %1 for %2 (task %3)").arg(statusName, key, taskId));
    // Only these three statuses describe a task that may still transfer data, so only they justify
    // cancelling a task that the record no longer owns. A stale task that has completed, failed or
    // been cancelled is just ignored.
    const bool cancelStale = update.status == TransferTaskStatus::enqueued
            || update.status == TransferTaskStatus::running || update.status == TransferTaskStatus::waitingToRetry;
    // The record must be in the downloading status for any update to go further. A running update
    // for a record already marked cancelled, for example, gets its task cancelled here and never
    // reaches the switch.
    const std::optional<db::DownloadedMediaItem> record = co_await life.guard(downloadForCurrentTaskSession(
            key, taskId, QStringLiteral("status ") + statusName, cancelStale, DownloadStatus::downloading));
    if (!record)
        co_return;
    DownloadEngineState &state = m_engine.state();
    // The exception is kept and logged after the try block. Nothing is rethrown, so a failing
    // handler ends with a log line.
    std::exception_ptr failure;
    try {
        switch (update.status) {
        case TransferTaskStatus::enqueued:
        case TransferTaskStatus::running:
            // The pause or cancel began while this task was being queued or started, so the task
            // is stopped here instead of being left to run on.
            if (state.isPausing(key))
                co_await life.guard(m_engine.cancelNativeTask(key, taskId, QStringLiteral("pause in progress")));
            else if (state.isCancelling(key))
                co_await life.guard(m_engine.cancelNativeTask(key, taskId, QStringLiteral("cancellation in progress")));
            break;
        case TransferTaskStatus::complete:
            co_await life.guard(onDownloadComplete(key, update.task));
            break;
        case TransferTaskStatus::notFound:
            co_await life.guard(
                    onDownloadPermanentlyFailed(key, taskId, m_engine.texts().downloads()->errorFileNotFound()));
            // The cleanup follows the failure handling, so the record is settled before its folder
            // is examined.
            removeEmptyFolderOf(update.task);
            break;
        case TransferTaskStatus::failed:
            co_await life.guard(onDownloadFailed(key, taskId, update.exception));
            // This runs for every outcome of onDownloadFailed, including a scheduled retry and an
            // ignored failure.
            removeEmptyFolderOf(update.task);
            break;
        case TransferTaskStatus::canceled:
            // Pausing and cancelling can themselves make a task report canceled. Only a
            // cancellation that neither flag explains is treated as the system's doing and queued
            // again. If the report arrives after the flag is cleared, the record's new status has
            // already stopped it above.
            if (!state.isPausing(key) && !state.isCancelling(key))
                co_await life.guard(onDownloadCanceled(key, taskId));
            break;
        case TransferTaskStatus::waitingToRetry:
            downloadEventsLog().debug(QStringLiteral("Download waiting to retry for %1").arg(key));
            break;
        case TransferTaskStatus::paused:
            downloadEventsLog().debug(QStringLiteral("Download paused by system for %1").arg(key));
            break;
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        downloadEventsLog().error(QStringLiteral("Error handling download status change for %1").arg(key),
                                  errorText(failure));
}

void DownloadTransferEvents::removeEmptyFolderOf(const TransferTask &task)
{
    // The base must be the one the task was created with, as task.directory is relative to it.
    const QString base = task.baseDirectory == TransferBaseDirectory::applicationSupport
            ? m_engine.storage().baseAppDirectoryPath()
            : m_engine.transfers().rootBasePath();
    // Cleaning the path removes doubled and trailing slashes: base "/data" with directory
    // "shows//s1/" gives "/data/shows/s1", and an empty directory gives "/data".
    m_engine.deletion().cleanupEmptyParentDirectories(QDir::cleanPath(base + QLatin1Char('/') + task.directory));
}

QCoro::Task<std::optional<db::DownloadedMediaItem>>
DownloadTransferEvents::downloadForCurrentTaskSession(QString key, QString taskId, QString label, bool cancelStale,
                                                      std::optional<DownloadStatus> requiredStatus)
{
    const LifeGuard::Token life = m_engine.lifeToken();
    // The record is read afresh on each call. The result is a snapshot, so callers that suspend
    // for long must not take its status as current.
    std::optional<db::DownloadedMediaItem> record = co_await life.guard(m_engine.records().getDownloadedMedia(key));
    // A record without a task id never matches, because an empty optional is not equal to any
    // string. If the record holds task "b", an update from task "a" falls through to the stale
    // path.
    if (record && record->bgTaskId == taskId && (!requiredStatus || record->status == toIndex(*requiredStatus)))
        co_return record;
    // The status is turned into text for the log only; a missing record shows as "none".
    std::optional<QString> status;
    if (record)
        status = QString::number(record->status);
    downloadEventsLog().debug(QStringLiteral("Ignoring stale %1 for %2 from task %3 (current task: %4, status: %5)")
                                      .arg(label, key, taskId,
                                           downloadEventsOrNone(record ? record->bgTaskId : std::nullopt),
                                           downloadEventsOrNone(status)));
    if (cancelStale)
        co_await life.guard(m_engine.cancelNativeTask(key, taskId, QStringLiteral("stale ") + label));
    co_return std::nullopt;
}

// --- completion ---

QCoro::Task<void> DownloadTransferEvents::onDownloadComplete(QString key, TransferTask task)
{
    // Moves a finished transfer to a completed record. Whatever happens in between, the key leaves
    // the completing set and the runner is started, so one bad completion doesn't hold up the
    // queue.
    DownloadEngineState &state = m_engine.state();
    state.consecutiveFailures = 0;
    // There is no suspension between this check and the insert below, so on the single UI thread
    // two completions for one key cannot both get through.
    if (state.isCompleting(key)) {
        downloadEventsLog().debug(QStringLiteral("Already processing completion for %1, skipping").arg(key));
        co_return;
    }
    const LifeGuard::Token life = m_engine.lifeToken();
    // While the key is in this set, the failure and system cancellation handlers ignore events for
    // it. They would otherwise fail or requeue a download whose file is already there.
    state.completingKeys.insert(key);
    std::exception_ptr failure;
    try {
        const std::optional<db::DownloadedMediaItem> record = co_await life.guard(downloadForCurrentTaskSession(
                key, task.taskId, QStringLiteral("completion"), false, DownloadStatus::downloading));
        // A cancellation can start while the lookup is suspended, so the flag is read after it.
        if (state.isCancelling(key) || !record) {
            downloadEventsLog().debug(QStringLiteral("Download no longer active for %1, skipping completion").arg(key));
        } else {
            m_engine.cancelDownloadTimers(key);
            // The context may be absent: pauseDownload erases it, so a transfer that is paused and
            // then resumed natively can finish without one. The steps below then fall back to the
            // database and the task.
            std::optional<DownloadContext> context = state.takeContext(key);
            std::optional<QString> contextFilePath;
            if (context)
                contextFilePath = context->filePath;
            const std::optional<QString> stored = co_await life.guard(storedVideoPath(key, task, contextFilePath));
            // An empty path means the record was already completed, and nothing more is done for
            // it.
            if (stored) {
                // The path is stored before the artwork and subtitle work and before the completed
                // status, so a record marked completed here already has its video path.
                co_await life.guard(m_engine.records().updateVideoFilePath(key, stored));
                downloadEventsLog().debug(QStringLiteral("Video download completed for %1").arg(key));
                co_await life.guard(finishCompletion(key, std::move(context), *record));
            }
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // The language forbids co_await inside a catch handler, so the failure is carried out of it
    // and dealt with here. A second failure, from writing the failed status itself, is held back
    // until the key is released.
    std::exception_ptr settleFailure;
    if (failure) {
        downloadEventsLog().error(QStringLiteral("Post-download processing failed for %1").arg(key),
                                  errorText(failure));
        try {
            const QString message =
                    m_engine.texts().downloads()->errorPostProcessing({.error = displaySafeErrorText(failure)});
            co_await life.guard(m_engine.transitionStatus(key, DownloadStatus::failed, message));
            co_await life.guard(m_engine.records().removeFromQueue(key));
        } catch (...) {
            settleFailure = std::current_exception();
        }
    }
    // The key is released before any rethrow. If it stayed in the set, later completions and
    // failures for it would be ignored.
    state.completingKeys.erase(key);
    startRunnerForKey(key);
    // The exception reaches handleTaskStatusChanged, which logs it.
    if (settleFailure)
        std::rethrow_exception(settleFailure);
}

// Tries three sources in order: the path in the context, the path already in the record, and
// finally one built from the task. The first and last are converted to relative paths; the
// record's own is returned as it stands.
QCoro::Task<std::optional<QString>> DownloadTransferEvents::storedVideoPath(QString key, TransferTask task,
                                                                            std::optional<QString> contextFilePath)
{
    DownloadStorageService &storage = m_engine.storage();
    if (contextFilePath)
        co_return storage.toRelativePath(*contextFilePath);
    const LifeGuard::Token life = m_engine.lifeToken();
    const std::optional<db::DownloadedMediaItem> record =
            co_await life.guard(m_engine.records().getDownloadedMedia(key));
    if (record && record->videoFilePath) {
        // None is returned for a completed record even though it has a path, which tells
        // onDownloadComplete to skip the remaining steps.
        if (record->status == toIndex(DownloadStatus::completed)) {
            downloadEventsLog().debug(QStringLiteral("Download already completed for %1").arg(key));
            co_return std::nullopt;
        }
        co_return std::optional<QString>(record->videoFilePath);
    }
    // Tasks of this platform always write a plain file.
    const QString base = task.baseDirectory == TransferBaseDirectory::applicationSupport
            ? storage.baseAppDirectoryPath()
            : m_engine.transfers().rootBasePath();
    // For example, base "/data", directory "shows/s1" and filename "e1.mp4" give
    // "/data/shows/s1/e1.mp4".
    const QString file = QDir::cleanPath(base + QLatin1Char('/') + task.directory + QLatin1Char('/') + task.filename);
    co_return storage.toRelativePath(file);
}

QCoro::Task<void> DownloadTransferEvents::finishCompletion(QString key, std::optional<DownloadContext> context,
                                                           db::DownloadedMediaItem record)
{
    // The video counts as the essential part. Trouble with artwork or subtitles is logged and
    // leaves work in the queue, but does not keep the download from being marked completed.
    const LifeGuard::Token life = m_engine.lifeToken();
    DownloadDatabaseOperations &records = m_engine.records();
    // The current entry is read even when a context exists. The context's copy decides what was
    // asked for, while this one tells whether there is still a row to update at the end.
    const std::optional<db::DownloadQueueItem> entryNow =
            co_await life.guard(readDownloadQueueEntry(m_engine.database(), key));
    std::optional<db::DownloadQueueItem> governing;
    if (context)
        governing = context->queueItem;
    else
        governing = entryNow;
    // With no queue entry to consult, both extras are wanted.
    const bool artworkWanted = !governing || governing->downloadArtwork;
    const bool subtitlesWanted = !governing || governing->downloadSubtitles;
    // An extra nobody asked for counts as done from the start. With artwork wanted and subtitles
    // not, this is artwork false and subtitles true, and it stays so if the hook below cannot run.
    SupplementaryOutcome done{.artwork = !artworkWanted, .subtitles = !subtitlesWanted};

    std::exception_ptr supplementaryFailure;
    try {
        std::optional<MediaItem> item;
        if (context)
            item = context->item;
        else
            item = co_await life.guard(m_engine.metadata()._resolveMetadata(key));
        std::shared_ptr<MediaServerClient> client;
        if (context)
            client = context->client;
        else
            client = co_await life.guard(m_engine.getClientForDownloadKey(key));
        // The hook needs a resolved item and a client. If either is missing, or no hook is set,
        // the wanted extras remain open and go to the queue.
        if (item && client && m_engine.hooks().runSupplementaryDownloads) {
            std::optional<int> showYear;
            std::optional<QList<DownloadSubtitleSpec>> preresolved;
            if (context) {
                showYear = context->showYear;
                preresolved = context->preresolvedSubtitles;
            }
            done = co_await life.guard(m_engine.hooks().runSupplementaryDownloads(
                    key, *item, client, artworkWanted, subtitlesWanted, false, record, showYear, preresolved));
        }
    } catch (...) {
        supplementaryFailure = std::current_exception();
    }
    if (supplementaryFailure) {
        downloadEventsLog().warning(QStringLiteral("Supplementary downloads failed for %1 (video is saved)").arg(key),
                                    errorText(supplementaryFailure));
        // After a failure each wanted extra counts as open, so it remains queued.
        done = SupplementaryOutcome{.artwork = !artworkWanted, .subtitles = !subtitlesWanted};
    }

    // An exception from this step is not caught here. It reaches onDownloadComplete, which then
    // marks the download failed.
    co_await life.guard(m_engine.transitionStatus(key, DownloadStatus::completed));

    // Errors from the queue update are kept inside this method, because letting them out would
    // make onDownloadComplete turn a completed download into a failed one.
    std::exception_ptr settleFailure;
    try {
        // With nothing left open the entry goes away; otherwise it is added or updated to hold
        // just the open extras. If artwork is done and subtitles are not, the flags are subtitles
        // true and artwork false. The two calls below list these flags in opposite order.
        if (done.artwork && done.subtitles)
            co_await life.guard(records.removeFromQueue(key));
        else if (!entryNow)
            co_await life.guard(
                    records.addToQueue(key, governing ? governing->priority : 0, !done.subtitles, !done.artwork));
        else
            co_await life.guard(records.updateSupplementaryQueueIntent(key, !done.artwork, !done.subtitles));
    } catch (...) {
        settleFailure = std::current_exception();
    }
    if (settleFailure)
        downloadEventsLog().error(QStringLiteral("Failed to settle supplementary queue state for %1").arg(key),
                                  errorText(settleFailure));
    downloadEventsLog().info(QStringLiteral("Download completed for %1").arg(key));
}

// Detached, so the caller doesn't wait for the client lookup, and a failure there is logged
// without affecting the caller's result.
void DownloadTransferEvents::startRunnerForKey(const QString &key)
{
    runDetached(startRunnerForKeyAsync(key), QStringLiteral("Download queue runner failed"), LogLevel::error);
}

QCoro::Task<void> DownloadTransferEvents::startRunnerForKeyAsync(QString key)
{
    const LifeGuard::Token life = m_engine.lifeToken();
    std::shared_ptr<MediaServerClient> client = co_await life.guard(m_engine.getClientForDownloadKey(key));
    if (client)
        m_engine.runner().startProcessQueue(std::move(client));
}

// --- failures ---

QCoro::Task<void> DownloadTransferEvents::onDownloadFailed(QString key, QString taskId,
                                                           std::optional<TransferException> exception)
{
    // Decides between ignoring the failure, stopping everything for lack of space, failing for
    // good and retrying later. The storage check comes before the others because it concerns the
    // whole queue, not just this key.
    DownloadEngineState &state = m_engine.state();
    if (state.isCancelling(key)) {
        downloadEventsLog().debug(QStringLiteral("Ignoring failure for %1: cancellation in progress").arg(key));
        co_return;
    }
    if (state.isCompleting(key)) {
        downloadEventsLog().debug(QStringLiteral("Ignoring failure event for %1: completion in progress").arg(key));
        co_return;
    }
    const LifeGuard::Token life = m_engine.lifeToken();
    // This lookup does not cancel the task if it is stale, since a failed task has already ended.
    const std::optional<db::DownloadedMediaItem> record = co_await life.guard(
            downloadForCurrentTaskSession(key, taskId, QStringLiteral("failure"), false, DownloadStatus::downloading));
    if (!record)
        co_return;
    m_engine.cancelDownloadTimers(key);
    // The context belonged to the failed attempt and must not be picked up by a later completion.
    state.contexts.erase(key);
    if (isStorageFullDownloadFailure(exception)) {
        co_await life.guard(handleStorageFullFailure(key, taskId));
        co_return;
    }
    QString message = exception ? exception->description : m_engine.texts().downloads()->errorDownloadFailed();
    // These are case-sensitive substring matches on the exception's description. The localized
    // fallback text is used only when there is no exception.
    static const QStringList networkMarks{
            QStringLiteral("Unable to resolve host"), QStringLiteral("No address associated with hostname"),
            QStringLiteral("Network is unreachable"), QStringLiteral("Connection refused")};
    const bool networkFailure = std::any_of(networkMarks.begin(), networkMarks.end(),
                                            [&](const QString &mark) { return message.contains(mark); });
    const bool serverFailure = message.contains(QStringLiteral("500 Internal Server Error"));
    const std::shared_ptr<MediaServerClient> client = co_await life.guard(m_engine.getClientForDownloadKey(key));
    const bool hadBytes = record->downloadedBytes > 0;
    // A network failure, a server failure, a used-up retry count or a missing client each rule out
    // a retry. If the limit were 3, counts 0, 1 and 2 would be retried and 3 would fail for good.
    if (networkFailure || serverFailure || record->retryCount >= DownloadEngineState::maxAutoRetries || !client) {
        if (networkFailure)
            downloadEventsLog().warning(
                    QStringLiteral("Network error for %1, failing permanently (no auto-retry): %2").arg(key, message));
        // The raw server text is replaced by a localized message before it is stored with the
        // record.
        if (serverFailure)
            message = m_engine.texts().downloads()->serverErrorBitrate();
        co_await life.guard(onDownloadPermanentlyFailed(key, taskId, message));
        co_return;
    }
    // The count is passed as read from the record, not yet increased for this failure.
    co_await life.guard(m_engine.runner().scheduleDownloadRetry(key, client, record->retryCount, message, hadBytes));
}

bool DownloadTransferEvents::isStorageFullDownloadFailure(const std::optional<TransferException> &exception)
{
    // A failure without an exception has no text to judge and is never taken for a full device.
    return exception && isStorageFullMessage(exception->description);
}

QCoro::Task<void> DownloadTransferEvents::handleStorageFullFailure(QString key, QString taskId)
{
    const LifeGuard::Token life = m_engine.lifeToken();
    DownloadEngineState &state = m_engine.state();
    // The flag is set and the retry timers of all keys are cancelled before the first suspension,
    // so no pending retry fires while the transfers are being stopped. A manual resume or retry
    // asks the runner to resume the queue.
    state.haltedForStorageFull = true;
    state.retryTimers.cancelAll();
    BackgroundDownloadManager &transfers = m_engine.transfers();
    // Discarding the partial file and resetting the task group are each allowed to fail. The
    // records below must be marked failed either way.
    std::exception_ptr failure;
    try {
        co_await life.guard(transfers.deleteRecordWithId(taskId));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        downloadEventsLog().warning(QStringLiteral("Failed to discard partial download for %1").arg(key),
                                    errorText(failure));
    failure = nullptr;
    try {
        co_await life.guard(transfers.reset(DownloadManagerService::taskGroup));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        downloadEventsLog().warning(QStringLiteral("Failed to stop native download queue after storage exhaustion"),
                                    errorText(failure));
    const QString message = m_engine.texts().downloads()->storageFull();
    // One call fails all active downloads and returns their keys. The loop then clears timers and
    // contexts and emits a failed event for each, so listeners hear about downloads other than the
    // one that hit the limit.
    const std::vector<QString> failed =
            co_await life.guard(m_engine.records().failActiveDownloadsForStorageFull(message));
    for (const QString &failedKey : failed) {
        m_engine.cancelDownloadTimers(failedKey);
        state.contexts.erase(failedKey);
        DownloadProgress event;
        event.globalKey = failedKey;
        event.status = DownloadStatus::failed;
        event.errorMessage = message;
        m_engine.emitProgressEvent(std::move(event));
    }
    downloadEventsLog().error(
            QStringLiteral("Device storage exhausted; stopped %1 active download(s)").arg(qsizetype(failed.size())));
}

QCoro::Task<void> DownloadTransferEvents::onDownloadPermanentlyFailed(QString key, QString taskId, QString message)
{
    // Reached from a notFound status and from onDownloadFailed, so it repeats the flag checks for
    // itself. The record must still be downloading, which also makes a second call for the same
    // failure do nothing.
    DownloadEngineState &state = m_engine.state();
    if (state.isCancelling(key)) {
        downloadEventsLog().debug(
                QStringLiteral("Ignoring permanent failure for %1: cancellation in progress").arg(key));
        co_return;
    }
    if (state.isCompleting(key)) {
        downloadEventsLog().debug(
                QStringLiteral("Ignoring permanent failure event for %1: completion in progress").arg(key));
        co_return;
    }
    const LifeGuard::Token life = m_engine.lifeToken();
    const std::optional<db::DownloadedMediaItem> record = co_await life.guard(downloadForCurrentTaskSession(
            key, taskId, QStringLiteral("permanent failure"), false, DownloadStatus::downloading));
    if (!record)
        co_return;
    m_engine.cancelDownloadTimers(key);
    state.contexts.erase(key);
    downloadEventsLog().error(QStringLiteral("Download permanently failed for %1: %2").arg(key, message));
    co_await life.guard(m_engine.transitionStatus(key, DownloadStatus::failed, message));
    co_await life.guard(m_engine.records().removeFromQueue(key));
    // This download is finished with, so the runner is started to take up whatever else is queued.
    startRunnerForKey(key);
}

QCoro::Task<void> DownloadTransferEvents::onDownloadCanceled(QString key, QString taskId)
{
    DownloadEngineState &state = m_engine.state();
    // The file has already arrived when a completion is in progress, so a late cancellation must
    // not queue it again.
    if (state.isCompleting(key))
        co_return;
    const LifeGuard::Token life = m_engine.lifeToken();
    const std::optional<db::DownloadedMediaItem> record = co_await life.guard(downloadForCurrentTaskSession(
            key, taskId, QStringLiteral("system cancellation"), false, DownloadStatus::downloading));
    if (!record)
        co_return;
    m_engine.cancelDownloadTimers(key);
    state.contexts.erase(key);
    downloadEventsLog().warning(QStringLiteral("Download cancelled by system for %1, re-queuing").arg(key));
    // Clearing the task id first means that further updates from the cancelled task no longer
    // match the record and are dropped as stale.
    co_await life.guard(m_engine.records().updateBgTaskId(key, std::nullopt));
    co_await life.guard(m_engine.runner().requeueDownload(key));
}

// --- the user's controls ---

QCoro::Task<void> DownloadTransferEvents::pauseDownload(QString key)
{
    // The key stays in the pausing set from before the first suspension until the status is
    // written or a step fails. During that time, progress and running updates cancel their task,
    // and canceled updates are not mistaken for a system cancellation.
    const LifeGuard::Token life = m_engine.lifeToken();
    DownloadEngineState &state = m_engine.state();
    state.pausingKeys.insert(key);
    std::exception_ptr failure;
    try {
        m_engine.cancelDownloadTimers(key);
        const std::optional<QString> taskId = co_await life.guard(m_engine.records().getBgTaskId(key));
        // Stray tasks for the same key are dealt with first, with the recorded task id passed
        // along, as that task is handled separately below.
        co_await life.guard(
                m_engine.cancelNativeTasksForGlobalKey(key, QStringLiteral("duplicate task before pause"), taskId));
        if (taskId) {
            const std::optional<TransferTask> task = co_await life.guard(m_engine.transfers().taskForId(*taskId));
            // Only a known task that is not a URI task is paused. Others are cancelled, which fits
            // tryResumeNativeTask: it refuses them, and the resume then starts from the beginning.
            if (task && !task->isUriTask())
                co_await life.guard(m_engine.transfers().pause(*taskId));
            else
                co_await life.guard(m_engine.transfers().cancelTaskWithId(*taskId));
        }
        state.contexts.erase(key);
        co_await life.guard(m_engine.transitionStatus(key, DownloadStatus::paused));
        co_await life.guard(m_engine.records().removeFromQueue(key));
    } catch (...) {
        failure = std::current_exception();
    }
    // The key is released on failure too, or later updates for it would keep being treated as part
    // of a pause. The caller then gets the exception.
    state.pausingKeys.erase(key);
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<void> DownloadTransferEvents::resumeDownload(QString key, std::shared_ptr<MediaServerClient> client)
{
    // Prefers to continue the existing task and keep its partial data. If there is no task id or
    // the native resume does not work, it cleans up and queues the download anew.
    const LifeGuard::Token life = m_engine.lifeToken();
    m_engine.runner().resumeQueueAfterStorageFailure(QStringLiteral("manual resume"));
    const std::optional<QString> taskId = co_await life.guard(m_engine.records().getBgTaskId(key));
    if (taskId) {
        const bool resumed = co_await life.guard(tryResumeNativeTask(key, *taskId));
        if (resumed)
            co_return;
    }
    co_await life.guard(m_engine.runner().cleanupStaleDownload(key));
    co_await life.guard(m_engine.runner().requeueDownload(key, std::move(client)));
}

QCoro::Task<bool> DownloadTransferEvents::tryResumeNativeTask(QString key, QString taskId)
{
    // Returns false when the task is gone, is a URI task, is refused by the manager or throws
    // during the resume; each tells resumeDownload to start over. An exception from cancelling
    // duplicates lies outside the try block and goes to the caller.
    const LifeGuard::Token life = m_engine.lifeToken();
    co_await life.guard(
            m_engine.cancelNativeTasksForGlobalKey(key, QStringLiteral("duplicate task before resume"), taskId));
    std::exception_ptr failure;
    try {
        const std::optional<TransferTask> task = co_await life.guard(m_engine.transfers().taskForId(taskId));
        if (!task || task->isUriTask())
            co_return false;
        const bool resumed = co_await life.guard(m_engine.transfers().resume(taskId));
        if (resumed) {
            // The status is written only after the manager has accepted the resume. If this write
            // throws, the result is false and the download is queued again.
            co_await life.guard(m_engine.transitionStatus(key, DownloadStatus::downloading));
            downloadEventsLog().info(
                    QStringLiteral("Resumed download for %1 through the background download manager").arg(key));
            co_return true;
        }
        downloadEventsLog().warning(
                QStringLiteral("Native resume returned false for %1; re-enqueuing from scratch").arg(key));
        co_return false;
    } catch (...) {
        failure = std::current_exception();
    }
    downloadEventsLog().warning(QStringLiteral("Native resume failed for %1; re-enqueuing from scratch").arg(key),
                                errorText(failure));
    co_return false;
}

QCoro::Task<void> DownloadTransferEvents::retryDownload(QString key, std::shared_ptr<MediaServerClient> client)
{
    const LifeGuard::Token life = m_engine.lifeToken();
    m_engine.runner().resumeQueueAfterStorageFailure(QStringLiteral("manual retry"));
    // A pending automatic retry is dropped so that it does not fire alongside this manual one.
    m_engine.state().retryTimers.cancel(key);
    // Leftovers and the stored error are cleared before the requeue, so the new attempt doesn't
    // start with those of the old one.
    co_await life.guard(m_engine.runner().cleanupStaleDownload(key));
    co_await life.guard(m_engine.records().clearDownloadError(key));
    co_await life.guard(m_engine.runner().requeueDownload(key, std::move(client)));
}

QCoro::Task<void> DownloadTransferEvents::cancelDownload(QString key)
{
    // The cancelling flag covers the whole operation, so failures and canceled reports caused by
    // stopping the transfers are ignored instead of leading to a retry or a requeue.
    const LifeGuard::Token life = m_engine.lifeToken();
    DownloadEngineState &state = m_engine.state();
    state.cancellingKeys.insert(key);
    std::exception_ptr failure;
    try {
        co_await life.guard(m_engine.stopTransfersForKey(key, QStringLiteral("user cancellation")));
        co_await life.guard(m_engine.transitionStatus(key, DownloadStatus::cancelled));
        co_await life.guard(m_engine.records().removeFromQueue(key));
    } catch (...) {
        failure = std::current_exception();
    }
    // By now the record reads cancelled if all went well, and that status takes over from the flag
    // in turning late updates away. After a failure the key is released as well, and the exception
    // goes to the caller.
    state.cancellingKeys.erase(key);
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace zorvan
