/*
 * Takes downloads from admission to a running transfer. A queued download becomes a record and a
 * queue entry, and one runner loop at a time takes the next entry, resolves its address, picks a
 * target file and hands a task to the transfer manager. The engine state is shared by all steps:
 * the storage halt and the count of consecutive failures stop the loop, and the contexts hold what
 * was prepared per key. The user can cancel during any suspension, so the steps ask again after
 * waiting whether the download is still wanted. A failed preparation either comes back through a
 * retry timer or leaves the record failed.
 */
#include "app/downloads/services/engine/download_queue_runner.h"

#include "app/downloads/services/download_database_operations.h"
#include "app/downloads/services/download_metadata_pinning.h"
#include "app/downloads/services/download_storage_service.h"
#include "app/downloads/services/engine/download_engine_errors.h"
#include "app/downloads/services/engine/download_engine_log.h"
#include "app/downloads/services/engine/download_manager_service.h"
#include "app/downloads/services/transfer/background_download_manager.h"
#include "app/media/events/global_key_utils.h"
#include "app/media/media_server_client.h"
#include "app/utils/async/task_helpers.h"
#include "app/utils/text/display_safe_error.h"

#include <QDir>
#include <QFileInfo>

namespace zorvan {

namespace {

AppLogger downloadRunnerLog()
{
    return appLogger(lcDownloadEngine());
}

// The record stores its status as the enum's index, so the comparison goes through toIndex.
bool downloadRunnerIsOneOf(const db::DownloadedMediaItem &record, DownloadStatus a, DownloadStatus b)
{
    return record.status == toIndex(a) || record.status == toIndex(b);
}

// The size the server lists for the file a download fetches: the one part of
// the chosen version (by its source id, else by its index); -1 when it lists
// none, the version has several parts, or the address is a transcode (whose
// size nobody knows beforehand).
qint64 listedDownloadSize(const MediaItem &item, int mediaIndex, const std::optional<QString> &sourceId,
                          const QString &url)
{
    // The address alone decides here, before any version is looked at, and the case of the word
    // does not matter.
    if (url.contains(QLatin1String("transcode"), Qt::CaseInsensitive))
        return -1;
    const QList<MediaVersion> versions = item.mediaVersions().value_or(QList<MediaVersion>());
    const MediaVersion *chosen = nullptr;
    // The first version whose id matches wins, and the index counts only when no id matched. With
    // versions "a" and "b", source id "B" and index 0, the second version is chosen.
    for (const MediaVersion &version : versions)
        if (sourceId && !chosen && version.id.compare(*sourceId, Qt::CaseInsensitive) == 0)
            chosen = &version;
    if (!chosen && mediaIndex >= 0 && mediaIndex < versions.size())
        chosen = &versions[mediaIndex];
    if (!chosen || chosen->parts.size() != 1)
        return -1;
    // A listed size of 0 or less counts as unknown and becomes -1 too.
    const std::optional<qint64> size = chosen->parts.first().sizeBytes;
    return size && *size > 0 ? *size : -1;
}

} // namespace

// --- admission and restart ---

QCoro::Task<void> DownloadQueueRunner::queueDownload(std::shared_ptr<MediaServerClient> client, int mediaIndex,
                                                     MediaItem item)
{
    // Admits the item, pins its metadata and starts the runner. The storage halt has to be lifted
    // first, because processQueue returns at once while it is set.
    const LifeGuard::Token life = m_engine.lifeToken();
    resumeQueueAfterStorageFailure(QStringLiteral("new download"));
    const ServerId serverId(item.serverId().value_or(QString()));
    const QString key = item.globalKey();
    // The scope is stored only when the client caches under another id than the item's server;
    // none stands for the server's own client.
    std::optional<QString> scope;
    if (client && cacheServerId(*client) != serverId.value())
        scope = cacheServerId(*client);
    DownloadAdmission admission{.serverId = serverId.value(),
                                .clientScopeId = scope,
                                .ratingKey = item.id(),
                                .globalKey = key,
                                .type = enumName(item.kind()),
                                .parentRatingKey = item.parentId(),
                                .grandparentRatingKey = item.grandparentId(),
                                .mediaIndex = mediaIndex,
                                .mediaSourceId = mediaSourceIdForIndex(item, mediaIndex)};
    const QueueDownloadOutcome outcome =
            co_await life.guard(m_engine.records().insertQueuedDownload(std::move(admission)));
    // An unchanged record ends the call here: nothing is pinned, no event is sent and the runner
    // is not started.
    if (outcome == QueueDownloadOutcome::unchanged) {
        downloadRunnerLog().info(QStringLiteral("Download already active, paused, or completed for %1").arg(key));
        co_return;
    }
    // Metadata is pinned only for a fresh admission. A failure to pin is logged and does not stop
    // the download, since preparation fetches the item from the server when the cache has none.
    if (outcome == QueueDownloadOutcome::admitted && client) {
        std::exception_ptr pinFailure;
        try {
            co_await life.guard(m_engine.metadata()._pinMetadataForOffline(client, item));
        } catch (...) {
            pinFailure = std::current_exception();
        }
        if (pinFailure)
            downloadRunnerLog().warning(QStringLiteral("Failed to pin metadata for queued download %1").arg(key),
                                        errorText(pinFailure));
    }
    m_engine.emitProgress(key, DownloadStatus::queued, 0);
    startProcessQueue(client);
}

// Keeps the client as the fallback even when offline, then starts the two repairs and the queue as
// separate detached tasks. None waits for another, and a failing repair does not hold up the
// queue.
void DownloadQueueRunner::resumeQueuedDownloads(std::shared_ptr<MediaServerClient> client)
{
    DownloadEngineState &state = m_engine.state();
    state.fallbackClient = client;
    if (m_engine.isOffline()) {
        downloadRunnerLog().debug(QStringLiteral("Skipping resumeQueuedDownloads — offline"));
        return;
    }
    DownloadEngineHooks &hooks = m_engine.hooks();
    if (hooks.repairPendingSupplementaryDownloads)
        runDetached(hooks.repairPendingSupplementaryDownloads(),
                    QStringLiteral("Supplementary download repair failed"));
    if (hooks.repairMissingArtworkForDownloads)
        runDetached(hooks.repairMissingArtworkForDownloads(), QStringLiteral("Missing artwork repair failed"));
    runDetached(resumeAfterLaunch(std::move(client)), QStringLiteral("Failed to resume queued downloads"),
                LogLevel::error);
}

// The entry read here only tells whether there is work at all; the runner reads the queue again
// for itself.
QCoro::Task<void> DownloadQueueRunner::resumeAfterLaunch(std::shared_ptr<MediaServerClient> client)
{
    const LifeGuard::Token life = m_engine.lifeToken();
    const std::optional<db::DownloadQueueItem> next = co_await life.guard(m_engine.records().getNextQueueItem());
    if (!next)
        co_return;
    downloadRunnerLog().info(QStringLiteral("Resuming queued downloads after app restart"));
    startProcessQueue(std::move(client));
}

// --- the runner ---

void DownloadQueueRunner::startProcessQueue(std::shared_ptr<MediaServerClient> client)
{
    // The caller does not wait for the run. An exception that processQueue rethrows ends up in the
    // log as an error.
    runDetached(processQueue(std::move(client)), QStringLiteral("Download queue runner failed"), LogLevel::error);
}

// Runs the loop that empties the queue, one entry after the other. It ends when the queue is
// empty, storage is full, too many preparations failed in a row or the next entry has no reachable
// client.
QCoro::Task<void> DownloadQueueRunner::processQueue(std::shared_ptr<MediaServerClient> client)
{
    DownloadEngineState &state = m_engine.state();
    // A start during a running loop can return at once, because that loop reads the queue afresh
    // on each turn and so meets entries added meanwhile.
    if (state.haltedForStorageFull || state.isProcessingQueue)
        co_return;
    const LifeGuard::Token life = m_engine.lifeToken();
    // The flag is set before the first suspension. On the single UI thread no second start can
    // slip in between the check above and this line.
    state.isProcessingQueue = true;
    state.fallbackClient = client;
    std::exception_ptr failure;
    try {
        co_await life.guard(m_engine.ensureNativeDownloader());
        while (!state.haltedForStorageFull) {
            // Failures count only while they follow each other: one entry dealt with sets the
            // count back to 0. Entries still queued stay there for a later start.
            if (state.consecutiveFailures >= DownloadEngineState::circuitBreakerThreshold) {
                downloadRunnerLog().warning(QStringLiteral("Circuit breaker: %1 consecutive failures, pausing queue")
                                                    .arg(state.consecutiveFailures));
                break;
            }
            const std::optional<db::DownloadQueueItem> entry =
                    co_await life.guard(m_engine.records().getNextQueueItem());
            if (!entry)
                break;
            const QString key = entry->mediaGlobalKey;
            const std::shared_ptr<MediaServerClient> keyClient =
                    co_await life.guard(m_engine.getClientForDownloadKey(key));
            // Without a client the run ends and the entry stays queued, as do those behind it,
            // until the runner is started again.
            if (!keyClient) {
                downloadRunnerLog().debug(QStringLiteral("Skipping queued download %1: server offline").arg(key));
                break;
            }
            // A failure that got a retry timer still counts towards the circuit breaker, because
            // handlePrepareFailure answers false for it as well.
            const bool dealtWith = co_await life.guard(prepareAndEnqueueDownload(key, keyClient, *entry));
            if (dealtWith)
                state.consecutiveFailures = 0;
            else
                ++state.consecutiveFailures;
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // The flag must be cleared on the failure path too, before the rethrow; otherwise each later
    // start would return at the check at the top.
    state.isProcessingQueue = false;
    if (failure)
        std::rethrow_exception(failure);
}

// --- preparation ---

QCoro::Task<bool> DownloadQueueRunner::prepareAndEnqueueDownload(QString key, std::shared_ptr<MediaServerClient> client,
                                                                 db::DownloadQueueItem entry)
{
    // Answers true when the entry needs no more work from the loop, be it enqueued, dropped or
    // left because of a halt, and false when the preparation failed and should count as such. The
    // address and metadata are found first; the file work follows on the ownership queue.
    DownloadEngineState &state = m_engine.state();
    if (state.isCancelling(key) || state.haltedForStorageFull)
        co_return true;
    const LifeGuard::Token life = m_engine.lifeToken();
    DownloadDatabaseOperations &records = m_engine.records();
    std::exception_ptr failure;
    try {
        const std::optional<db::DownloadedMediaItem> record = co_await life.guard(records.getDownloadedMedia(key));
        // The cancel mark is read again because it may have been set while the record was loading.
        // A missing, completed or cancelled record makes the entry pointless, so it is removed.
        if (state.isCancelling(key) || !record
            || downloadRunnerIsOneOf(*record, DownloadStatus::completed, DownloadStatus::cancelled)) {
            downloadRunnerLog().debug(QStringLiteral("Skipping enqueue for %1: already completed or deleted").arg(key));
            co_await life.guard(records.removeFromQueue(key));
            co_return true;
        }
        downloadRunnerLog().info(QStringLiteral("Preparing download for %1").arg(key));
        // Clears what an earlier attempt left behind, so that two tasks do not write for the same
        // key.
        co_await life.guard(cleanupStaleDownload(key));
        if (co_await life.guard(isInactiveForEnqueue(key))) {
            downloadRunnerLog().debug(QStringLiteral("Skipping enqueue for %1: inactive before transition").arg(key));
            co_await life.guard(records.removeFromQueue(key));
            co_return true;
        }
        // A halt that came up during the clean-up leaves the entry in the queue and the status
        // untouched, so a later run can take it.
        if (state.haltedForStorageFull)
            co_return true;
        co_await life.guard(m_engine.transitionStatus(key, DownloadStatus::downloading));

        const std::optional<ParsedGlobalKey> parsed = parseGlobalKey(key);
        if (!parsed)
            throw DownloadEngineException(QStringLiteral("Invalid globalKey: ") + key);
        const QString serverId = parsed->serverId.value();
        // The pinned metadata comes first, looked up under the record's client scope; the server
        // is asked only when the cache has nothing.
        std::optional<MediaItem> item =
                co_await life.guard(m_engine.metadata()._lookupMetadata(serverId, parsed->id, record->clientScopeId));
        if (!item) {
            downloadRunnerLog().warning(QStringLiteral("Cache miss for %1, attempting network re-fetch").arg(key));
            std::exception_ptr fetchFailure;
            try {
                const std::optional<MediaItem> fetched = co_await life.guard(client->fetchItem(parsed->id));
                // The fetched item is given the server id of the key, because the target path is
                // later built from the item's own server id.
                if (fetched)
                    item = fetched->copyWith({.serverId = serverId});
            } catch (...) {
                fetchFailure = std::current_exception();
            }
            if (fetchFailure)
                downloadRunnerLog().warning(QStringLiteral("Network re-fetch failed for %1").arg(key),
                                            errorText(fetchFailure));
            if (!item)
                throw DownloadEngineException(
                        QStringLiteral("Metadata not found in cache and could not be fetched for ") + key);
        }

        const int mediaIndex = int(record->mediaIndex);
        DownloadResolution resolution =
                co_await life.guard(client->playback().resolveDownload(*item, mediaIndex, record->mediaSourceId));
        if (!resolution.videoUrl || resolution.videoUrl->isEmpty()) {
            downloadRunnerLog().warning(
                    QStringLiteral("No video URL from cache for %1, retrying via network").arg(key));
            // Cached metadata may lack what the address needs, so the item is fetched once more
            // and resolved again. If the fetch returns none, the item at hand is tried again; if
            // it throws, the preparation fails.
            const std::optional<MediaItem> fetched = co_await life.guard(client->fetchItem(parsed->id));
            if (fetched)
                item = fetched->copyWith({.serverId = serverId});
            resolution =
                    co_await life.guard(client->playback().resolveDownload(*item, mediaIndex, record->mediaSourceId));
            if (!resolution.videoUrl || resolution.videoUrl->isEmpty())
                throw DownloadEngineException(QStringLiteral("Could not get video URL for ") + key);
        }
        // Written only when the resolver names a different source: a record with "v1" and an
        // answer of "v2" is changed to "v2", while an answer without an id leaves "v1".
        if (resolution.mediaSourceId && resolution.mediaSourceId != record->mediaSourceId)
            co_await life.guard(records.updateDownloadMediaSource(key, resolution.mediaSourceId));

        // Resolving can take several round trips, so this check stops a download cancelled
        // meanwhile before any file is touched.
        if (co_await life.guard(isCancelledOrDeleted(key))) {
            downloadRunnerLog().debug(QStringLiteral("Skipping enqueue for %1: cancelled during preparation").arg(key));
            co_await life.guard(records.removeFromQueue(key));
            state.contexts.erase(key);
            co_return true;
        }

        const QString url = *resolution.videoUrl;
        const QString extension = downloadExtensionFromUrl(url).value_or(QStringLiteral("mp4"));
        std::optional<int> showYear;
        if (item->isEpisode())
            showYear = co_await life.guard(
                    m_engine.metadata()._fetchShowYear(serverId, item->grandparentId(), record->clientScopeId));
        const bool wifiOnly = m_engine.downloadOnWifiOnly();
        // None means the subtitles were not resolved, which is different from an empty list, the
        // answer that there are none.
        std::optional<QList<DownloadSubtitleSpec>> subtitles;
        if (resolution.subtitlesResolved)
            subtitles = resolution.subtitles;
        // Bundles all that the file step needs, since that step may have to wait its turn. The
        // size is looked up by the resolved source id first, because the record in hand was read
        // before that id was stored.
        PreparedDownload prepared{
                .key = key,
                .item = *item,
                .entry = entry,
                .client = client,
                .url = url,
                .extension = extension,
                .showYear = showYear,
                .subtitles = subtitles,
                .wifiOnly = wifiOnly,
                .hadVideoPath = record->videoFilePath.has_value(),
                .knownSize = listedDownloadSize(
                        *item, mediaIndex,
                        resolution.mediaSourceId.has_value() ? resolution.mediaSourceId : record->mediaSourceId, url)};
        // The step holds its own copy of the prepared values. On the ownership queue, the choice
        // of the target and the enqueue do not interleave with a deletion or a change of the
        // download location.
        auto fileStep = [this, prepared] { return prepareTargetAndEnqueue(prepared); };
        co_await life.guard(m_engine.serializeSafOwnership(fileStep));
        co_return true;
    } catch (...) {
        // A co_await is not allowed inside a catch block, so the exception is kept and handled
        // after it.
        failure = std::current_exception();
    }
    co_return co_await life.guard(handlePrepareFailure(key, client, failure));
}

// Turns a prepared download into a file target, a context and a transfer task. The order matters:
// old claim and files go first, then the folder is made, and the task is enqueued last.
QCoro::Task<void> DownloadQueueRunner::prepareTargetAndEnqueue(PreparedDownload prepared)
{
    DownloadEngineState &state = m_engine.state();
    // The halt may have been set while this step waited for the ownership actions before it.
    if (state.haltedForStorageFull)
        co_return;
    const LifeGuard::Token life = m_engine.lifeToken();
    // Both references point into the parameter, which is held by value in the coroutine frame and
    // so stays valid across every suspension below.
    const QString &key = prepared.key;
    const MediaItem &item = prepared.item;
    // The target chosen below is a plain file path, so the record gives up any document-tree root
    // it still claims.
    co_await life.guard(m_engine.replaceDownloadSafRootClaim(key, std::nullopt));
    DownloadStorageService &storage = m_engine.storage();
    QString target;
    if (item.isMovie())
        target = co_await life.guard(storage.getMovieVideoPath(item, prepared.extension));
    else if (item.isEpisode())
        target = co_await life.guard(storage.getEpisodeVideoPath(item, prepared.extension, prepared.showYear));
    else
        target = storage.getVideoFilePath(item.serverId().value_or(QString()), item.id(), prepared.extension);

    // The old file goes now, so the record must not point at it any more.
    if (prepared.hadVideoPath)
        co_await life.guard(m_engine.records().updateVideoFilePath(key, std::nullopt));
    // Tasks start when they are created, so both deletions are under way before the first is
    // awaited. For "Film.mp4" the second one covers "Film.mp4.part".
    QCoro::Task<bool> staleVideo =
            m_engine.deleteFileIfExists(target, QStringLiteral("stale video before re-download"));
    QCoro::Task<bool> stalePart = m_engine.deleteFileIfExists(target + QStringLiteral(".part"),
                                                              QStringLiteral("stale .part before re-download"));
    // Both must have finished before the enqueue, or a late deletion could take away the file of
    // the new transfer. Their answers are not used, as a file that was not there is no obstacle.
    co_await life.guard(staleVideo);
    co_await life.guard(stalePart);
    const QFileInfo targetInfo(target);
    // mkpath also succeeds when the folder already exists, so false means that it is really
    // unavailable.
    if (!QDir().mkpath(targetInfo.absolutePath()))
        throw FileSystemError(QStringLiteral("Could not create the download folder ") + targetInfo.absolutePath());
    const TaskDirectory directory = storage.resolveTaskDirectory(target);

    // Each attempt gets a task id of its own, which keeps it apart from a cancelled task of the
    // same key.
    TransferTask task = TransferTask::withNewId();
    task.url = prepared.url;
    task.filename = targetInfo.fileName();
    task.directory = directory.directory;
    task.baseDirectory = directory.baseDirectory == TaskBaseFolder::absolute
            ? TransferBaseDirectory::root
            : TransferBaseDirectory::applicationSupport;
    task.group = DownloadManagerService::taskGroup;
    task.updates = TransferUpdates::statusAndProgress;
    task.requiresWiFi = prepared.wifiOnly;
    // These retries belong to the transfer manager and are separate from the record's retryCount,
    // which limits the engine's own retries.
    task.retries = 5;
    task.allowPause = true;
    // The key travels with the task and links the transfer back to its download.
    task.metaData = key;
    task.displayName = displayNameFor(item);
    task.knownSize = prepared.knownSize;

    // The context has to be stored before the enqueue, which suspends: an event of the new
    // transfer may be handled before the enqueue returns.
    state.contexts.insert_or_assign(key,
                                    DownloadContext{.item = item,
                                                    .queueItem = prepared.entry,
                                                    .filePath = target,
                                                    .client = prepared.client,
                                                    .showYear = prepared.showYear,
                                                    .preresolvedSubtitles = prepared.subtitles});
    co_await life.guard(enqueuePreparedTask(key, task));
}

// Decides what a failed preparation leads to. True means the download was no longer wanted and the
// failure is ignored; false means a real failure, which the runner counts.
QCoro::Task<bool> DownloadQueueRunner::handlePrepareFailure(QString key, std::shared_ptr<MediaServerClient> client,
                                                            std::exception_ptr failure)
{
    const LifeGuard::Token life = m_engine.lifeToken();
    DownloadEngineState &state = m_engine.state();
    DownloadDatabaseOperations &records = m_engine.records();
    if (co_await life.guard(isCancelledOrDeleted(key))) {
        downloadRunnerLog().debug(QStringLiteral("Ignoring enqueue failure for inactive download %1").arg(key),
                                  errorText(failure));
        co_await life.guard(records.removeFromQueue(key));
        state.contexts.erase(key);
        co_return true;
    }
    downloadRunnerLog().error(QStringLiteral("Failed to prepare download for %1").arg(key), errorText(failure));
    // Read afresh, because the decision needs the current status and retry count and not those
    // from the start of the preparation.
    const std::optional<db::DownloadedMediaItem> record = co_await life.guard(records.getDownloadedMedia(key));
    const QString message = displaySafeErrorText(failure);
    // The count read here does not yet include this failure. If the limit were 3, counts 0, 1 and
    // 2 would be retried and a count of 3 would fail for good.
    if (isRetryablePrepareFailure(failure) && record && record->retryCount < DownloadEngineState::maxAutoRetries
        && !downloadRunnerIsOneOf(*record, DownloadStatus::completed, DownloadStatus::cancelled)) {
        // The runner is not restarted from here, since this call comes from inside its loop, which
        // goes on to the next entry by itself.
        co_await life.guard(scheduleDownloadRetry(key, client, record->retryCount, message, false));
    } else {
        co_await life.guard(m_engine.transitionStatus(key, DownloadStatus::failed, message));
        co_await life.guard(records.removeFromQueue(key));
    }
    state.contexts.erase(key);
    co_return false;
}

// Enqueues the task and answers whether it was cancelled again straight away, so false is the
// normal outcome. A refusal by the transfer manager is thrown and handled as a failed preparation.
QCoro::Task<bool> DownloadQueueRunner::enqueuePreparedTask(QString key, TransferTask task)
{
    const LifeGuard::Token life = m_engine.lifeToken();
    // The id is stored before the enqueue, so that whoever stops the download in the meantime
    // finds the task in the record.
    co_await life.guard(m_engine.records().updateBgTaskId(key, task.taskId));
    const bool accepted = co_await life.guard(m_engine.transfers().enqueue(task));
    if (!accepted)
        throw DownloadEngineException(QStringLiteral("Failed to enqueue download task"));
    const bool cancelled = co_await life.guard(cancelEnqueuedTaskIfInactive(key, task.taskId));
    if (!cancelled)
        downloadRunnerLog().info(QStringLiteral("Enqueued download task %1 for %2").arg(task.taskId, key));
    co_return cancelled;
}

// Closes the gap between the last check and the enqueue: a download cancelled in that time has its
// task cancelled, and its stored id, queue entry and context are removed.
QCoro::Task<bool> DownloadQueueRunner::cancelEnqueuedTaskIfInactive(QString key, QString taskId)
{
    const LifeGuard::Token life = m_engine.lifeToken();
    if (!co_await life.guard(isCancelledOrDeleted(key)))
        co_return false;
    co_await life.guard(m_engine.transfers().cancelTaskWithId(taskId));
    co_await life.guard(m_engine.records().updateBgTaskId(key, std::nullopt));
    co_await life.guard(m_engine.records().removeFromQueue(key));
    m_engine.state().contexts.erase(key);
    co_return true;
}

// --- retry ---

QCoro::Task<void> DownloadQueueRunner::scheduleDownloadRetry(QString key, std::shared_ptr<MediaServerClient> client,
                                                             qint64 count, QString message, bool restartRunner)
{
    // Marks the download failed now and brings it back later by timer. The count is the number of
    // earlier failures, so 0 is logged as attempt 1.
    const LifeGuard::Token life = m_engine.lifeToken();
    downloadRunnerLog().warning(
            QStringLiteral("Download failed for %1 (attempt %2/%3), scheduling auto-retry in 30s: %4")
                    .arg(key, QString::number(count + 1), QString::number(DownloadEngineState::maxAutoRetries),
                         message));
    co_await life.guard(m_engine.transitionStatus(key, DownloadStatus::failed, message));
    // Without its queue entry the runner cannot pick the download up again before the delay has
    // passed.
    co_await life.guard(m_engine.records().removeFromQueue(key));
    // The timer is filed under the key, so stopping that key's timers also calls off the retry.
    m_engine.state().retryTimers.start(key, DownloadEngineState::autoRetryDelayMs, [this, key] {
        runDetached(performAutoRetry(key), QStringLiteral("Auto-retry failed for %1").arg(key));
    });
    if (restartRunner)
        startProcessQueue(client);
}

// Runs when the retry timer fires. Without a client the record simply stays failed, and no new
// timer is started.
QCoro::Task<void> DownloadQueueRunner::performAutoRetry(QString key)
{
    if (m_engine.isDisposed())
        co_return;
    const LifeGuard::Token life = m_engine.lifeToken();
    const std::shared_ptr<MediaServerClient> client = co_await life.guard(m_engine.getClientForDownloadKey(key));
    if (!client) {
        downloadRunnerLog().warning(QStringLiteral("Cannot auto-retry %1: no client available").arg(key));
        co_return;
    }
    const std::optional<db::DownloadedMediaItem> record =
            co_await life.guard(m_engine.records().getDownloadedMedia(key));
    // Only a record that is still failed is retried; one that was removed, cancelled or started
    // again during the delay is left alone.
    if (!record || record->status != toIndex(DownloadStatus::failed))
        co_return;
    downloadRunnerLog().info(QStringLiteral("Auto-retrying download for %1").arg(key));
    co_await life.guard(cleanupStaleDownload(key));
    // A tripped circuit breaker would end the new run before its first entry, so the count starts
    // again at 0.
    m_engine.state().consecutiveFailures = 0;
    co_await life.guard(requeueDownload(key, client));
}

// Puts the download back in the queue, with the status written before the entry. The client found
// for the key goes before the fallback; with neither, the entry waits for a later start of the
// runner.
QCoro::Task<void> DownloadQueueRunner::requeueDownload(QString key, std::shared_ptr<MediaServerClient> fallbackClient)
{
    const LifeGuard::Token life = m_engine.lifeToken();
    co_await life.guard(m_engine.transitionStatus(key, DownloadStatus::queued));
    co_await life.guard(m_engine.records().addToQueue(key));
    std::shared_ptr<MediaServerClient> client = co_await life.guard(m_engine.getClientForDownloadKey(key));
    if (!client)
        client = std::move(fallbackClient);
    if (client)
        startProcessQueue(std::move(client));
}

// --- checks and clean-up ---

QCoro::Task<bool> DownloadQueueRunner::isCancelledOrDeleted(QString key)
{
    // The mark in memory answers without a database read when a cancel is already under way.
    if (m_engine.state().isCancelling(key))
        co_return true;
    const LifeGuard::Token life = m_engine.lifeToken();
    const std::optional<db::DownloadedMediaItem> record =
            co_await life.guard(m_engine.records().getDownloadedMedia(key));
    // The mark is tested again because a cancel may have begun during the read. A completed record
    // counts as still present here, unlike in isInactiveForEnqueue.
    co_return !record || record->status == toIndex(DownloadStatus::cancelled) || m_engine.state().isCancelling(key);
}

// The stricter check before a new attempt: a completed record also counts as inactive, so a
// finished download is not fetched again.
QCoro::Task<bool> DownloadQueueRunner::isInactiveForEnqueue(QString key)
{
    if (m_engine.state().isCancelling(key))
        co_return true;
    const LifeGuard::Token life = m_engine.lifeToken();
    const std::optional<db::DownloadedMediaItem> record =
            co_await life.guard(m_engine.records().getDownloadedMedia(key));
    co_return !record || downloadRunnerIsOneOf(*record, DownloadStatus::completed, DownloadStatus::cancelled)
            || m_engine.state().isCancelling(key);
}

// Brings the record back to a state without a task and with zero progress.
QCoro::Task<void> DownloadQueueRunner::cleanupStaleDownload(QString key)
{
    const LifeGuard::Token life = m_engine.lifeToken();
    DownloadDatabaseOperations &records = m_engine.records();
    // The id must be read before it is cleared, because the cancel below needs it to reach that
    // task along with the others of the key. By the time the cancel suspends, neither record nor
    // context refers to the old task.
    const std::optional<QString> taskId = co_await life.guard(records.getBgTaskId(key));
    co_await life.guard(records.updateBgTaskId(key, std::nullopt));
    m_engine.state().contexts.erase(key);
    co_await life.guard(m_engine.cancelNativeTasksForGlobalKey(key, QStringLiteral("stale task before re-download"),
                                                               std::nullopt, taskId));
    co_await life.guard(records.updateDownloadProgress(key, 0, 0, 0));
}

// Lifts the halt and forgets the failures, but does not start the runner; that is left to the
// caller, as in queueDownload. Without a halt the failure count stays as it is.
void DownloadQueueRunner::resumeQueueAfterStorageFailure(const QString &reason)
{
    DownloadEngineState &state = m_engine.state();
    if (!state.haltedForStorageFull)
        return;
    downloadRunnerLog().info(QStringLiteral("Resuming download queue after storage failure: %1").arg(reason));
    state.haltedForStorageFull = false;
    state.consecutiveFailures = 0;
}

// Gives the trimmed id of the version at the index, so " v1 " becomes "v1". No versions, an index
// outside the list or a blank id all give none, and the index alone then identifies the version.
std::optional<QString> DownloadQueueRunner::mediaSourceIdForIndex(const MediaItem &item, int mediaIndex)
{
    const std::optional<QList<MediaVersion>> &versions = item.mediaVersions();
    if (!versions || mediaIndex < 0 || mediaIndex >= versions->size())
        return std::nullopt;
    const QString id = versions->at(mediaIndex).id.trimmed();
    if (id.isEmpty())
        return std::nullopt;
    return id;
}

// An episode "Pilot" of the show "Orbit" becomes "Orbit - Pilot", and a track gets its artist in
// front in the same way. Other items, and tracks without an artist, use their display title alone.
QString DownloadQueueRunner::displayNameFor(const MediaItem &item)
{
    const QString separator = QStringLiteral(" - ");
    if (item.isEpisode()) {
        const QString own = item.title().value_or(QString());
        const QString show = item.grandparentTitle().value_or(own);
        return show + separator + own;
    }
    if (item.kind() == MediaKind::track) {
        const std::optional<QString> artist = item.trackArtistTitle();
        if (artist && !artist->isEmpty())
            return *artist + separator + item.displayTitle();
    }
    return item.displayTitle();
}

} // namespace zorvan
