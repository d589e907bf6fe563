#pragma once

#include "app/database/tables.h"
#include "app/downloads/services/download_location.h"
#include "app/downloads/services/download_provider_actions.h"
#include "app/downloads/services/download_storage_service.h"
#include "app/downloads/services/engine/download_deletion.h"
#include "app/downloads/services/engine/download_engine_state.h"
#include "app/downloads/services/engine/download_logout_transfer.h"
#include "app/downloads/services/engine/download_queue_runner.h"
#include "app/downloads/services/engine/download_recovery.h"
#include "app/downloads/services/engine/download_supplementary.h"
#include "app/downloads/services/engine/download_transfer_events.h"
#include "app/media/items/media_item.h"
#include "app/models/download_status.h"
#include "app/utils/async/life_guard.h"
#include "app/utils/async/serial_future_queue.h"
#include "app/utils/async/shared_future.h"
#include "app/utils/clock.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace zorvan {

class AppDatabase;
class BackgroundDownloadManager;
class DownloadMetadataPinning;
class DownloadDatabaseOperations;
class ApiCacheRegistry;
class MediaServerClient;
class SafStorageService;
class SettingsService;
namespace i18n {
class Translations;
}

// The answer of a supplementary run: whether the artwork and the subtitles
// are each complete (true also when that part was not asked for).
struct SupplementaryOutcome
{
    bool artwork = true;
    bool subtitles = true;
};

// Steps of the engine that its member objects provide and tests may replace:
// the supplementary files and their repairs (DownloadSupplementary), and the
// removal of a record with its owners and root claim (DownloadDeletion, on
// the ownership queue).
struct DownloadEngineHooks
{
    std::function<QCoro::Task<SupplementaryOutcome>(
            QString key, MediaItem item, std::shared_ptr<MediaServerClient> client, bool artworkWanted,
            bool subtitlesWanted, bool alreadyCompleted, std::optional<db::DownloadedMediaItem> record,
            std::optional<int> showYear, std::optional<QList<DownloadSubtitleSpec>> preresolvedSubtitles)>
            runSupplementaryDownloads;
    std::function<QCoro::Task<void>()> repairPendingSupplementaryDownloads;
    std::function<QCoro::Task<void>()> repairMissingArtworkForDownloads;
    std::function<QCoro::Task<void>(QString key)> deleteDownloadRowAndRelease;
};

// What the engine is built over.
struct DownloadEngineServices
{
    std::shared_ptr<AppDatabase> database;
    // The API caches the pinned metadata lives in.
    const ApiCacheRegistry &caches;
    DownloadStorageService &storage;
    BackgroundDownloadManager &transfers;
    SafStorageService &saf;
    // The client of a server, seen through a client scope (none: the server's
    // own); none when the server is not reachable.
    std::function<std::shared_ptr<MediaServerClient>(const QString &serverId, const std::optional<QString> &scope)>
            clientResolver;
    // The settings once they are loaded; null before.
    std::function<SettingsService *()> settings;
    // The texts of the active locale.
    std::function<const i18n::Translations &()> texts;
    // The current connection kinds ("wifi", "ethernet", "mobile", …).
    std::function<QCoro::Task<QStringList>()> connectivity;
    Clock &clock = appClock();
};

// The download engine: admits downloads into the durable queue, runs the one
// queue runner that prepares them and hands them to the background download
// manager, follows their transfers and carries out the user's controls. It
// owns its shared state, the runner (DownloadQueueRunner) and the transfer
// events and controls (DownloadTransferEvents); the record operations,
// metadata and storage layout are services it calls. Progress and deletion
// events reach listeners in a later turn of the event loop, never after
// dispose(). Created once by the application; UI thread only.
class DownloadManagerService : public QObject
{
    Q_OBJECT

public:
    static inline const QString taskGroup = QStringLiteral("video_downloads");

    DownloadManagerService(DownloadEngineServices services, QObject *parent = nullptr);
    ~DownloadManagerService() override;

    // --- the downloads state's operations ---
    QCoro::Task<void> queueDownload(std::shared_ptr<MediaServerClient> client, int mediaIndex, MediaItem item);
    void resumeQueuedDownloads(std::shared_ptr<MediaServerClient> client);
    QCoro::Task<void> pauseDownload(QString key);
    QCoro::Task<void> resumeDownload(QString key, std::shared_ptr<MediaServerClient> client);
    QCoro::Task<void> retryDownload(QString key, std::shared_ptr<MediaServerClient> client);
    QCoro::Task<void> cancelDownload(QString key);
    // cancelDownload, then the removal of the record, its owners and its root claim.
    QCoro::Task<void> cancelAndRemoveDownload(QString key);
    // --- deletion ---
    // Removes the download with everything stored for it (a container with
    // its downloaded children), sending deletion progress on the way.
    QCoro::Task<void> deleteDownload(QString key);
    DownloadDeletion &deletion() { return m_deletion; }
    // The API caches the pinned metadata lives in, and the document-tree storage.
    const ApiCacheRegistry &caches() const { return m_services.caches; }
    SafStorageService &saf() { return m_services.saf; }
    // Stops the key's transfer: its timers, the record's current task (its
    // stored id cleared) with every other task of the key, and its context.
    QCoro::Task<void> stopTransfersForKey(QString key, QString reason);
    // --- end of deletion ---

    // Ends event handling: timers stop, contexts and key sets clear, no event
    // is sent any more. Transfer tasks are left alone.
    void dispose();
    bool isDisposed() const { return m_state.disposed; }

    // Whether a download would be refused on the current connection: the
    // setting "download_on_wifi_only" is on and the links are mobile only.
    QCoro::Task<bool> shouldBlockDownloadOnCellular();
    bool shouldBlockDownloadOnCellularWith(const QStringList &results) const;

    // Whether the application is offline; false while nothing says so.
    void setOfflineSource(std::function<bool()> isOffline) { m_offlineSource = std::move(isOffline); }
    bool isOffline() const { return m_offlineSource && m_offlineSource(); }

    // Steps other services provide; replace before the first download.
    DownloadEngineHooks &hooks() { return m_hooks; }

    // --- the core the member objects share ---
    DownloadEngineState &state() { return m_state; }
    DownloadQueueRunner &runner() { return m_runner; }
    DownloadTransferEvents &events() { return m_events; }
    AppDatabase &database() { return *m_services.database; }
    DownloadDatabaseOperations &records() { return *m_records; }
    DownloadStorageService &storage() { return m_services.storage; }
    BackgroundDownloadManager &transfers() { return m_services.transfers; }
    DownloadMetadataPinning &metadata() { return *m_metadata; }
    const i18n::Translations &texts() const { return m_services.texts(); }
    Clock &clock() { return m_services.clock; }
    bool downloadOnWifiOnly() const;
    LifeGuard::Token lifeToken() const { return m_life.token(); }

    // The client of a download's key (the record's client scope), the
    // fallback client for a key that does not parse; none when unreachable.
    QCoro::Task<std::shared_ptr<MediaServerClient>> getClientForDownloadKey(QString key);

    // The downloads whose video lies inside `folder` (at any depth): stored
    // videos of every record, and the targets of prepared downloads. What the
    // storage layout asks before it gives a title a folder.
    QCoro::Task<QList<DownloadFolderOccupant>> downloadsInFolder(QString folder);

    // Sends a progress event with no bytes, size, speed or thumbnail.
    void emitProgress(const QString &key, DownloadStatus status, int percent,
                      std::optional<QString> currentFile = std::nullopt,
                      std::optional<QString> errorMessage = std::nullopt);
    // Sends any progress event (dropped after dispose).
    void emitProgressEvent(DownloadProgress event);
    void emitDeletionProgress(DeletionProgress event);
    // Writes the status (and, for a failure with a message, the message and
    // one more failure) and sends the event: 100 % for completed, else 0.
    QCoro::Task<void> transitionStatus(QString key, DownloadStatus status,
                                       std::optional<QString> errorMessage = std::nullopt);
    // Stops the key's progress write and retry timers.
    void cancelDownloadTimers(const QString &key);
    // Sets up the background download manager once (callbacks, notifications,
    // holding queue of one task, tracking, stored updates); a failure leaves
    // it to be set up again by the next caller.
    QCoro::Task<void> ensureNativeDownloader();
    // Cancels every task of the key (but `exceptTaskId`), and `includeTaskId`;
    // never fails towards the caller.
    QCoro::Task<void> cancelNativeTasksForGlobalKey(QString key, QString reason,
                                                    std::optional<QString> exceptTaskId = std::nullopt,
                                                    std::optional<QString> includeTaskId = std::nullopt);
    QCoro::Task<void> cancelNativeTaskIds(QString key, QStringList ids, QString reason);
    QCoro::Task<void> cancelNativeTask(QString key, QString taskId, QString reason);
    // Runs `action` after every ownership action queued before it has settled.
    template <typename Action>
    auto serializeSafOwnership(Action action)
    {
        return m_safOwnershipQueue.run(std::move(action));
    }
    // Makes the record claim `root` (none: no document-tree root), releasing
    // the old root when nothing else holds it; none when there is no record.
    QCoro::Task<std::optional<QString>> replaceDownloadSafRootClaim(QString key, std::optional<QString> root);
    QCoro::Task<bool> releaseSafRootIfUnowned(QString root);
    // The stored download location (path, type); both none before the settings load.
    std::pair<std::optional<QString>, std::optional<QString>> readDownloadLocation() const;
    // Installs the folder new downloads go to, or the default root again
    // (DownloadLocation, on the ownership queue); existing downloads stay
    // where they are.
    QCoro::Task<void> setDownloadLocation(QString path);
    QCoro::Task<void> resetDownloadLocation();
    // Deletes the file when it exists; false when nothing was deleted or the
    // deletion failed (logged).
    QCoro::Task<bool> deleteFileIfExists(QString path, QString label);

    // --- start-up recovery ---
    // Starts the recovery of interrupted downloads (once per engine: a second
    // start is a StateError) and keeps it as recoveryFuture(). The task only
    // waits for it: dropping it leaves the recovery running.
    QCoro::Task<void> recoverInterruptedDownloads();
    // The recovery started above, for whoever must wait for it before reading
    // the downloads; it never fails. A StateError before the recovery started.
    SharedFuture<void> recoveryFuture() const;
    DownloadRecovery &recovery() { return m_recovery; }
    // The settings once they are loaded; null before.
    SettingsService *settings() const { return m_services.settings ? m_services.settings() : nullptr; }

    // --- supplementary files and the logout transfer ---
    DownloadSupplementary &supplementary() { return *m_supplementary; }
    DownloadLogoutTransfer &logoutTransfer() { return *m_logoutTransfer; }
    // The artwork of an item the downloads state stores (a queued item's parents).
    QCoro::Task<void> downloadArtworkForMetadata(MediaItem item, std::shared_ptr<MediaServerClient> client);
    // At sign-out, before the owner rows are cleared.
    QCoro::Task<void> preparePlexMetadataForLogoutTransfer();
    // When the profile's ownership loads, after its adoption of ownerless records.
    QCoro::Task<void> adoptTransferredPlexMetadataForProfile(QString profileId, std::function<bool()> isStillActive);

Q_SIGNALS:
    void progress(const zorvan::DownloadProgress &event);
    void deletionProgress(const zorvan::DeletionProgress &event);

private:
    DownloadEngineServices m_services;
    std::unique_ptr<DownloadDatabaseOperations> m_records;
    std::unique_ptr<DownloadMetadataPinning> m_metadata;
    DownloadEngineHooks m_hooks;
    std::function<bool()> m_offlineSource;
    QCoro::Task<void> releaseSafRootForLocation(QString root);
    DownloadEngineState m_state;
    SerialFutureQueue m_safOwnershipQueue;
    DownloadQueueRunner m_runner;
    DownloadTransferEvents m_events;
    DownloadRecovery m_recovery;
    std::optional<SharedFuture<void>> m_recoveryFuture;

    // supplementary files and the logout transfer
    std::unique_ptr<DownloadSupplementary> m_supplementary;
    std::unique_ptr<DownloadLogoutTransfer> m_logoutTransfer;

    DownloadDeletion m_deletion;
    DownloadLocation m_location;
    LifeGuard m_life;
};

// Cancels the download tasks and task records left over after the
// application could not open its database for a full disk; usable before the
// engine exists.
QCoro::Task<void> discardInterruptedNativeDownloadsAfterStorageFailure(BackgroundDownloadManager &transfers);

} // namespace zorvan
