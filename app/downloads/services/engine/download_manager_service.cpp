#include "app/downloads/services/engine/download_manager_service.h"

#include "app/downloads/services/download_database_operations.h"
#include "app/downloads/services/download_metadata_pinning.h"
#include "app/downloads/services/engine/download_engine_log.h"
#include "app/downloads/services/offline_mode_provider.h"
#include "app/downloads/services/saf_storage_service.h"
#include "app/downloads/services/transfer/background_download_manager.h"
#include "app/i18n/translations.h"
#include "app/media/events/global_key_utils.h"
#include "app/services/settings/settings_service.h"
#include "app/utils/async/await_shared.h"
#include "app/utils/async/next_turn.h"
#include "app/utils/errors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace zorvan {

DownloadManagerService::DownloadManagerService(DownloadEngineServices services, QObject *parent)
    : QObject(parent),
      m_services(std::move(services)),
      m_records(std::make_unique<DownloadDatabaseOperations>(
              [database = m_services.database]() -> AppDatabase & { return *database; })),
      m_metadata(std::make_unique<DownloadMetadataPinning>(m_services.database, *m_records, m_services.caches,
                                                           m_services.clientResolver,
                                                           [this] { return m_state.fallbackClient; })),
      m_state(m_services.clock),
      m_runner(*this),
      m_events(*this),
      m_recovery(*this),
      m_supplementary(std::make_unique<DownloadSupplementary>(*this)),
      m_logoutTransfer(std::make_unique<DownloadLogoutTransfer>(*this)),
      m_deletion(*this),
      m_location(
              m_safOwnershipQueue, m_services.storage, m_services.saf, [this] { return settings(); },
              [this](QString root) { return releaseSafRootForLocation(std::move(root)); })
{
    m_hooks.runSupplementaryDownloads = [this](QString key, MediaItem item, std::shared_ptr<MediaServerClient> client,
                                               bool artworkWanted, bool subtitlesWanted, bool alreadyCompleted,
                                               std::optional<db::DownloadedMediaItem> record,
                                               std::optional<int> showYear,
                                               std::optional<QList<DownloadSubtitleSpec>> preresolvedSubtitles) {
        return m_supplementary->runSupplementaryDownloads(std::move(key), std::move(item), std::move(client),
                                                          artworkWanted, subtitlesWanted, alreadyCompleted,
                                                          std::move(record), showYear, std::move(preresolvedSubtitles));
    };
    m_hooks.repairPendingSupplementaryDownloads = [this] {
        return m_supplementary->repairPendingSupplementaryDownloads();
    };
    m_hooks.repairMissingArtworkForDownloads = [this] { return m_supplementary->repairMissingArtworkForDownloads(); };
    m_hooks.deleteDownloadRowAndRelease = [this](QString key) {
        return m_deletion.deleteDownloadRowAndRelease(std::move(key));
    };
}

DownloadManagerService::~DownloadManagerService()
{
    m_life.end();
    m_state.progressWriteTimers.cancelAll();
    m_state.retryTimers.cancelAll();
}

// --- the downloads state's operations ---

QCoro::Task<void> DownloadManagerService::queueDownload(std::shared_ptr<MediaServerClient> client, int mediaIndex,
                                                        MediaItem item)
{
    return m_runner.queueDownload(std::move(client), mediaIndex, std::move(item));
}

void DownloadManagerService::resumeQueuedDownloads(std::shared_ptr<MediaServerClient> client)
{
    m_runner.resumeQueuedDownloads(std::move(client));
}

QCoro::Task<void> DownloadManagerService::pauseDownload(QString key)
{
    return m_events.pauseDownload(std::move(key));
}

QCoro::Task<void> DownloadManagerService::resumeDownload(QString key, std::shared_ptr<MediaServerClient> client)
{
    return m_events.resumeDownload(std::move(key), std::move(client));
}

QCoro::Task<void> DownloadManagerService::retryDownload(QString key, std::shared_ptr<MediaServerClient> client)
{
    return m_events.retryDownload(std::move(key), std::move(client));
}

QCoro::Task<void> DownloadManagerService::cancelDownload(QString key)
{
    return m_events.cancelDownload(std::move(key));
}

QCoro::Task<void> DownloadManagerService::cancelAndRemoveDownload(QString key)
{
    const LifeGuard::Token life = m_life.token();
    co_await life.guard(m_events.cancelDownload(key));
    co_await life.guard(m_hooks.deleteDownloadRowAndRelease(key));
}

QCoro::Task<void> DownloadManagerService::deleteDownload(QString key)
{
    return m_deletion.deleteDownload(std::move(key));
}

QCoro::Task<void> DownloadManagerService::stopTransfersForKey(QString key, QString reason)
{
    const LifeGuard::Token life = m_life.token();
    cancelDownloadTimers(key);
    const std::optional<QString> taskId = co_await life.guard(records().getBgTaskId(key));
    co_await life.guard(records().updateBgTaskId(key, std::nullopt));
    co_await life.guard(cancelNativeTasksForGlobalKey(key, reason, std::nullopt, taskId));
    m_state.contexts.erase(key);
}

void DownloadManagerService::dispose()
{
    m_state.disposed = true;
    m_state.progressWriteTimers.cancelAll();
    m_state.retryTimers.cancelAll();
    m_state.contexts.clear();
    m_state.completingKeys.clear();
    m_state.pausingKeys.clear();
    m_state.cancellingKeys.clear();
}

bool DownloadManagerService::shouldBlockDownloadOnCellularWith(const QStringList &results) const
{
    if (!downloadOnWifiOnly() || results.isEmpty())
        return false;
    return results.contains(connectivity::mobile) && !results.contains(connectivity::wifi)
            && !results.contains(connectivity::ethernet);
}

QCoro::Task<bool> DownloadManagerService::shouldBlockDownloadOnCellular()
{
    const LifeGuard::Token life = m_life.token();
    QStringList results;
    try {
        if (m_services.connectivity)
            results = co_await life.guard(m_services.connectivity());
    } catch (...) {
        co_return false;
    }
    co_return shouldBlockDownloadOnCellularWith(results);
}

QCoro::Task<void> discardInterruptedNativeDownloadsAfterStorageFailure(BackgroundDownloadManager &transfers)
{
    try {
        co_await transfers.reset(DownloadManagerService::taskGroup);
    } catch (...) {
        appLogger(lcDownloadEngine())
                .warning(QStringLiteral("Failed to cancel native downloads during storage recovery"),
                         errorText(std::current_exception()));
    }
    try {
        co_await transfers.deleteAllRecords(DownloadManagerService::taskGroup);
    } catch (...) {
        appLogger(lcDownloadEngine())
                .warning(QStringLiteral("Failed to discard partial downloads during storage recovery"),
                         errorText(std::current_exception()));
    }
}

// --- start-up recovery ---

QCoro::Task<void> DownloadManagerService::recoverInterruptedDownloads()
{
    if (m_recoveryFuture)
        throw StateError(QStringLiteral("The recovery of interrupted downloads has already started"));
    m_recoveryFuture = share(m_recovery.recoverInterruptedDownloads());
    return awaitShared(*m_recoveryFuture);
}

SharedFuture<void> DownloadManagerService::recoveryFuture() const
{
    if (!m_recoveryFuture)
        throw StateError(QStringLiteral("The recovery of interrupted downloads has not started"));
    return *m_recoveryFuture;
}

// --- supplementary files and the logout transfer ---

QCoro::Task<void> DownloadManagerService::downloadArtworkForMetadata(MediaItem item,
                                                                     std::shared_ptr<MediaServerClient> client)
{
    return m_supplementary->downloadArtworkForMetadata(std::move(item), std::move(client));
}

QCoro::Task<void> DownloadManagerService::preparePlexMetadataForLogoutTransfer()
{
    return m_logoutTransfer->preparePlexMetadataForLogoutTransfer();
}

QCoro::Task<void> DownloadManagerService::adoptTransferredPlexMetadataForProfile(QString profileId,
                                                                                 std::function<bool()> isStillActive)
{
    return m_logoutTransfer->adoptTransferredPlexMetadataForProfile(std::move(profileId), std::move(isStillActive));
}

// --- the core ---

bool DownloadManagerService::downloadOnWifiOnly() const
{
    SettingsService *settings = m_services.settings ? m_services.settings() : nullptr;
    return settings && settings->read(SettingsCatalogue::downloadOnWifiOnly);
}

QCoro::Task<std::shared_ptr<MediaServerClient>> DownloadManagerService::getClientForDownloadKey(QString key)
{
    return m_metadata->_getClientForDownloadKey(std::move(key));
}

QCoro::Task<QList<DownloadFolderOccupant>> DownloadManagerService::downloadsInFolder(QString folder)
{
    const LifeGuard::Token life = m_life.token();
    const QString root = QDir::cleanPath(QFileInfo(folder).absoluteFilePath()) + QLatin1Char('/');
    auto inside = [&root](const QString &path) {
        return QDir::cleanPath(QFileInfo(path).absoluteFilePath()).startsWith(root);
    };
    QList<DownloadFolderOccupant> occupants;
    std::set<QString> seen;
    const std::vector<db::DownloadedMediaItem> records = co_await life.guard(m_records->getAllDownloads());
    for (const db::DownloadedMediaItem &record : records) {
        if (!record.videoFilePath || record.videoFilePath->startsWith(QStringLiteral("content://")))
            continue;
        if (inside(storage().toAbsolutePath(*record.videoFilePath)) && seen.insert(record.globalKey).second)
            occupants.append(DownloadFolderOccupant{record.serverId, record.ratingKey, record.grandparentRatingKey,
                                                    storage().toAbsolutePath(*record.videoFilePath)});
    }
    for (const auto &[key, context] : m_state.contexts) {
        if (!inside(context.filePath) || !seen.insert(key).second)
            continue;
        occupants.append(DownloadFolderOccupant{context.item.serverId().value_or(QString()), context.item.id(),
                                                context.item.grandparentId(), context.filePath});
    }
    co_return occupants;
}

void DownloadManagerService::emitProgress(const QString &key, DownloadStatus status, int percent,
                                          std::optional<QString> currentFile, std::optional<QString> errorMessage)
{
    DownloadProgress event;
    event.globalKey = key;
    event.status = status;
    event.progress = percent;
    event.errorMessage = std::move(errorMessage);
    event.currentFile = std::move(currentFile);
    emitProgressEvent(std::move(event));
}

void DownloadManagerService::emitProgressEvent(DownloadProgress event)
{
    if (m_state.disposed)
        return;
    const LifeGuard::Token life = m_life.token();
    runInNextTurn([this, life, event = std::move(event)] {
        if (life.alive() && !m_state.disposed)
            Q_EMIT progress(event);
    });
}

void DownloadManagerService::emitDeletionProgress(DeletionProgress event)
{
    if (m_state.disposed)
        return;
    const LifeGuard::Token life = m_life.token();
    runInNextTurn([this, life, event = std::move(event)] {
        if (life.alive() && !m_state.disposed)
            Q_EMIT deletionProgress(event);
    });
}

QCoro::Task<void> DownloadManagerService::transitionStatus(QString key, DownloadStatus status,
                                                           std::optional<QString> errorMessage)
{
    const LifeGuard::Token life = m_life.token();
    co_await life.guard(records().updateDownloadStatus(key, status));
    if (status == DownloadStatus::failed && errorMessage)
        co_await life.guard(records().updateDownloadError(key, errorMessage));
    emitProgress(key, status, status == DownloadStatus::completed ? 100 : 0, std::nullopt, errorMessage);
}

void DownloadManagerService::cancelDownloadTimers(const QString &key)
{
    m_state.progressWriteTimers.cancel(key);
    m_state.retryTimers.cancel(key);
}

QCoro::Task<void> DownloadManagerService::ensureNativeDownloader()
{
    if (m_state.nativeDownloaderReady)
        co_return;
    const LifeGuard::Token life = m_life.token();
    BackgroundDownloadManager &manager = transfers();
    auto onStatus = [this, life](const TransferStatusUpdate &update) {
        if (life.alive())
            m_events.onTaskStatusChanged(update);
    };
    auto onProgress = [this, life](const TransferProgressUpdate &update) {
        if (life.alive())
            m_events.onTaskProgress(update);
    };
    co_await life.guard(manager.registerCallbacks(taskGroup, onStatus, onProgress));
    const i18n::TranslationsDownloads *texts = m_services.texts().downloads();
    const QString title = QStringLiteral("{displayName}");
    TransferNotificationConfig notifications;
    notifications.running = TransferNotification{title, texts->notificationDownloading()};
    notifications.complete = TransferNotification{title, texts->notificationComplete()};
    notifications.error = TransferNotification{title, texts->errorDownloadFailed()};
    notifications.paused = TransferNotification{title, texts->notificationPaused()};
    notifications.progressBar = true;
    notifications.tapOpensFile = false;
    co_await life.guard(manager.configureNotificationsForGroup(taskGroup, notifications));
    const TransferHoldingQueue limits{.maxConcurrent = 1, .maxConcurrentByHost = 1, .maxConcurrentByGroup = 1};
    co_await life.guard(manager.configureHoldingQueue(limits));
    co_await life.guard(manager.trackTasks());
    co_await life.guard(manager.resumeFromBackground());
    m_state.nativeDownloaderReady = true;
}

QCoro::Task<void> DownloadManagerService::cancelNativeTasksForGlobalKey(QString key, QString reason,
                                                                        std::optional<QString> exceptTaskId,
                                                                        std::optional<QString> includeTaskId)
{
    const LifeGuard::Token life = m_life.token();
    QStringList ids;
    if (includeTaskId && includeTaskId != exceptTaskId)
        ids << *includeTaskId;
    if (!m_state.nativeDownloaderReady && ids.isEmpty())
        co_return;
    try {
        const QList<TransferTask> tasks = co_await life.guard(transfers().allTasks(taskGroup));
        for (const TransferTask &task : tasks) {
            if (task.metaData == key && (!exceptTaskId || task.taskId != *exceptTaskId) && !ids.contains(task.taskId))
                ids << task.taskId;
        }
    } catch (...) {
        appLogger(lcDownloadEngine())
                .warning(QStringLiteral("Failed to enumerate native tasks for %1 (%2)").arg(key, reason),
                         errorText(std::current_exception()));
    }
    co_await life.guard(cancelNativeTaskIds(key, ids, reason));
}

QCoro::Task<void> DownloadManagerService::cancelNativeTaskIds(QString key, QStringList ids, QString reason)
{
    ids.removeAll(QString());
    if (ids.isEmpty())
        co_return;
    const LifeGuard::Token life = m_life.token();
    const QString joined = ids.join(QStringLiteral(", "));
    try {
        const bool cancelled = co_await life.guard(transfers().cancelTasksWithIds(ids));
        if (cancelled)
            appLogger(lcDownloadEngine())
                    .debug(QStringLiteral("Cancelled %1 native task(s) for %2 (%3): %4")
                                   .arg(QString::number(ids.size()), key, reason, joined));
    } catch (...) {
        appLogger(lcDownloadEngine())
                .warning(QStringLiteral("Failed to cancel native tasks for %1 (%2): %3").arg(key, reason, joined),
                         errorText(std::current_exception()));
    }
}

QCoro::Task<void> DownloadManagerService::cancelNativeTask(QString key, QString taskId, QString reason)
{
    return cancelNativeTaskIds(std::move(key), QStringList{std::move(taskId)}, std::move(reason));
}

QCoro::Task<std::optional<QString>> DownloadManagerService::replaceDownloadSafRootClaim(QString key,
                                                                                        std::optional<QString> root)
{
    const LifeGuard::Token life = m_life.token();
    const std::optional<db::DownloadedMediaItem> record = co_await life.guard(records().getDownloadedMedia(key));
    if (!record)
        co_return std::nullopt;
    if (record->safRootUri != root) {
        co_await life.guard(records().updateDownloadSafRoot(key, root));
        if (record->safRootUri)
            co_await life.guard(releaseSafRootIfUnowned(*record->safRootUri));
    }
    co_return root;
}

QCoro::Task<bool> DownloadManagerService::releaseSafRootIfUnowned(QString root)
{
    const LifeGuard::Token life = m_life.token();
    const int references = co_await life.guard(records().countDownloadsReferencingSafRoot(root));
    if (references >= 1)
        co_return false;
    const auto [path, type] = readDownloadLocation();
    std::optional<QString> current;
    if (type == QLatin1String("saf"))
        current = path;
    if (!current)
        co_return m_services.saf.releasePersistedPermission(root);
    if (*current == root)
        co_return false;
    const std::optional<QString> covering = m_services.saf.resolvePersistedPermissionUri(*current);
    if (covering && *covering != root)
        co_return m_services.saf.releasePersistedPermission(root);
    co_return false;
}

std::pair<std::optional<QString>, std::optional<QString>> DownloadManagerService::readDownloadLocation() const
{
    SettingsService *settings = m_services.settings ? m_services.settings() : nullptr;
    if (!settings)
        return {std::nullopt, std::nullopt};
    return {settings->readNullableString(QStringLiteral("custom_download_path")),
            settings->readNullableString(QStringLiteral("custom_download_path_type"))};
}

QCoro::Task<void> DownloadManagerService::setDownloadLocation(QString path)
{
    return m_location.setDownloadLocation(std::move(path));
}

QCoro::Task<void> DownloadManagerService::resetDownloadLocation()
{
    return m_location.resetDownloadLocation();
}

QCoro::Task<void> DownloadManagerService::releaseSafRootForLocation(QString root)
{
    co_await m_life.guard(releaseSafRootIfUnowned(std::move(root)));
}

QCoro::Task<bool> DownloadManagerService::deleteFileIfExists(QString path, QString label)
{
    QFile file(path);
    if (!file.exists())
        co_return false;
    if (!file.remove()) {
        appLogger(lcDownloadEngine())
                .warning(QStringLiteral("Failed to delete %1: %2").arg(label, path), file.errorString());
        co_return false;
    }
    appLogger(lcDownloadEngine()).info(QStringLiteral("Deleted %1: %2").arg(label, path));
    co_return true;
}

} // namespace zorvan
