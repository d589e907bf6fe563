#pragma once

#include "app/database/app_database.h"
#include "app/database/tables.h"
#include "app/downloads/services/download_connectivity.h"
#include "app/downloads/services/download_metadata_pinning.h"
#include "app/downloads/services/download_metadata_store.h"
#include "app/downloads/services/download_profile_binding.h"
#include "app/downloads/services/download_progress_book.h"
#include "app/downloads/services/download_provider_actions.h"
#include "app/downloads/services/download_queueing.h"
#include "app/downloads/services/insertion_ordered_map.h"
#include "app/media/items/media_item.h"
#include "app/services/diagnostics/background_work_diagnostics.h"
#include "app/services/profiles/profile_downloads.h"
#include "app/utils/async/life_guard.h"
#include "app/utils/async/shared_future.h"

#include <QCoroTask>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace zorvan {

class ApiCacheRegistry;
class DeletionNotifier;
class DownloadManagerService;
class DownloadRelease;
class DownloadStorageService;
class DownloadSyncRules;
class MediaServerClient;
class MultiServerManager;
class OfflineModeProvider;
class SettingsService;
class WatchPatchPromotionNotifier;
class WatchStateNotifier;
struct WatchStateEvent;
namespace i18n {
class Translations;
}

// What a sync rule run for one rule brought: the downloads it queued or newly
// claimed (0 also when the rule did not run).
struct SyncRuleRunResult
{
    int newDownloads = 0;
};

// What hydrating one key's metadata gave: the item now stored, whether it
// came from its server in this call, and whether the call stopped because
// the profile changed meanwhile.
struct DownloadMetadataHydration
{
    std::optional<MediaItem> metadata;
    bool networkFilled = false;
    bool stale = false;
};

// What the downloads provider is built over. Every pointer may be null (a
// test's provider); those given must outlive the provider.
struct DownloadProviderServices
{
    AppDatabaseAccess database;
    const ApiCacheRegistry *caches = nullptr;
    const DownloadStorageService *storage = nullptr;
    WatchStateNotifier *watchEvents = nullptr;
    WatchPatchPromotionNotifier *watchPromotions = nullptr;
    DeletionNotifier *deletions = nullptr;
    // The texts of the active locale ("Unknown", the cellular refusal); none: English.
    std::function<const i18n::Translations &()> texts;
};

// The downloads state of the running application and the one way the screens
// read and drive downloads. It coordinates member objects that each own their
// part of the state: the active profile and the downloads it owns
// (DownloadProfileBinding, from download_owners), every download record of the
// device with the engine's progress and deletion events and what the profile
// sees of them, aggregates of a show, season, album or artist included
// (DownloadProgressBook), the metadata of the owned downloads and their
// parents with the offline watch overlay (DownloadMetadataStore), the offline
// source, the cellular refusal and the diagnostics (DownloadConnectivity), the
// queueing (DownloadQueueing: containers expanded into leaves, each claimed for
// the profile), the release and deletion (DownloadRelease: files go only with
// their last owner) and the profile's sync rules (DownloadSyncRules), reloaded
// with the owned downloads at each profile switch. The active profile sees,
// pauses, resumes, retries, cancels and deletes only the downloads it owns.
//
// A profile switch raises the profile generation, empties the profile's state
// at once and reloads it; every step that fills profile state drops its
// result when the active profile or the generation changed while it waited.
//
// The engine joins once it runs (attachEngine), which starts the load of the
// stored downloads; until then the reads answer from the database and the
// writes have nothing to act on. changed() follows every change a screen
// shows; progressChanged(key) also follows the progress of one owned
// download (while changed() is sent for an event that moved only the figures
// of one owned download, progress().progressOnlyChangeKey() names it). UI
// thread only.
class DownloadProvider : public QObject, public ProfileDownloads
{
    Q_OBJECT

public:
    DownloadProvider();
    // `caches` and `storage`, when given, must outlive the provider.
    explicit DownloadProvider(AppDatabaseAccess database, const ApiCacheRegistry *caches = nullptr,
                              const DownloadStorageService *storage = nullptr);
    explicit DownloadProvider(DownloadProviderServices services);
    ~DownloadProvider() override;

    // The engine (it must outlive the provider or be detached by dispose):
    // hands it the offline source and starts the initial load, once.
    void attachEngine(DownloadManagerService &engine);
    DownloadManagerService *engine() const { return m_engine; }
    // Completes when the initial load has ended (at once before an engine).
    virtual QCoro::Task<void> ensureLoaded();

    // ---- the member objects ----
    // The downloads of the device and their progress, and what the active profile sees of them.
    DownloadProgressBook &progress() { return m_progress; }
    const DownloadProgressBook &progress() const { return m_progress; }
    // The active profile and the downloads it owns.
    DownloadProfileBinding &binding() { return m_binding; }
    const DownloadProfileBinding &binding() const { return m_binding; }
    // The offline source, the cellular refusal and the diagnostics.
    DownloadConnectivity &connectivity() { return m_connectivity; }
    const DownloadConnectivity &connectivity() const { return m_connectivity; }
    // The queue requests under way.
    const DownloadQueueing &queueing() const { return *m_queueing; }

    // ---- reading ----
    // The stored metadata with the watch overlay, of every entry.
    InsertionOrderedMap<MediaItem> metadata() const;
    // A copy of the stored metadata as it is, without the overlay.
    InsertionOrderedMap<MediaItem> metadataSnapshot() const { return m_metadataStore->metadata(); }
    // The owned completed episodes of the show, with the overlay, in load order
    // (before an engine: from the response cache).
    virtual QCoro::Task<QList<MediaItem>> getDownloadedEpisodesForShow(QString showId);
    std::optional<DownloadedArtwork> getArtworkPaths(const QString &globalKey) const;
    std::optional<QString> getArtworkLocalPath(const QString &serverId,
                                               const std::optional<QString> &artworkPath) const;
    // The completed download of `globalKey` when the active profile owns it.
    virtual QCoro::Task<std::optional<db::DownloadedMediaItem>> getCompletedDownload(QString globalKey);
    // The readable path of the downloaded file of that version (or of the
    // version that is downloaded); none when not owned, not there or gone.
    virtual QCoro::Task<std::optional<QString>> getVideoFilePath(QString globalKey, int mediaIndex,
                                                                 std::optional<QString> mediaSourceId);
    // "Downloads are blocked on cellular. Use Wi-Fi or change the setting."
    QString cellularBlockedText() const;

    // ---- controls (nothing for a key the profile does not own) ----
    QCoro::Task<void> pauseDownload(QString globalKey);
    QCoro::Task<void> resumeDownload(QString globalKey, std::shared_ptr<MediaServerClient> client);
    QCoro::Task<void> retryDownload(QString globalKey, std::shared_ptr<MediaServerClient> client);
    // Another owner keeps it: only this profile's share goes. Else the
    // transfer stops and the download is removed.
    QCoro::Task<void> cancelDownload(QString globalKey);
    void resumeQueuedDownloads(std::shared_ptr<MediaServerClient> client);
    // Where new downloads go (the engine installs it); existing ones stay
    // where they are. A StateError before the engine runs.
    QCoro::Task<void> setDownloadLocation(QString path);
    QCoro::Task<void> resetDownloadLocation();
    // The cached metadata of any download, whoever owns it.
    QCoro::Task<std::optional<MediaItem>> lookupOfflineMetadata(QString serverId, QString ratingKey);

    // ---- binding ----
    // The profile whose downloads are shown (none or empty: no profile).
    virtual void setActiveProfileId(std::optional<QString> profileId);
    const std::optional<QString> &activeProfileId() const { return m_binding.activeProfileId(); }
    // Raised by each profile switch and by the sign-out detach.
    quint64 profileGeneration() const { return m_binding.generation(); }
    // Whether the application is offline comes from here (connectivity()); the engine is told too.
    void setOfflineSource(OfflineModeProvider *source);
    // Stops listening to everything; nothing is reported after.
    void dispose();
    bool isDisposed() const { return m_disposed; }

    // ---- metadata ----
    // Hydrates every owned download's metadata again (pinned, cache, server).
    virtual QCoro::Task<void> refreshMetadataFromCache();
    QCoro::Task<void> _applyOfflineWatchOverlay(std::optional<quint64> expectedProfileGeneration = std::nullopt);
    DownloadMetadataStore &metadataStore() { return *m_metadataStore; }

    // ---- queueing ----
    // Queues the item: a movie, episode or track itself, a show or season
    // its episodes (the options apply), an album or artist its tracks. The
    // number of leaves queued or newly claimed; 0 while the same item is
    // being queued already. Throws CellularDownloadBlockedException on a
    // refused connection, a StateError without a profile.
    QCoro::Task<int> queueDownload(MediaItem item, std::shared_ptr<MediaServerClient> client,
                                   DownloadQueueOptions options = {}, DownloadVersionConfig versionConfig = {});
    // Queues the leaves of collection or playlist entries, linking them to
    // `rule` when one is given.
    QCoro::Task<int> queueListDownload(QList<MediaItem> items, std::shared_ptr<MediaServerClient> client,
                                       bool unwatchedOnly, std::optional<db::SyncRuleItem> rule = std::nullopt);
    // Queues a show's or season's episodes not downloaded or under way.
    QCoro::Task<int> queueMissingEpisodes(MediaItem item, std::shared_ptr<MediaServerClient> client,
                                          DownloadVersionConfig versionConfig = {});
    // Queues one leaf (or claims it when it is on the device already); false
    // when nothing was done or the ownership went stale.
    QCoro::Task<bool> queueSingleDownload(MediaItem leaf, std::shared_ptr<MediaServerClient> client,
                                          QueueOwnership ownership, int mediaIndex = 0,
                                          std::shared_ptr<RelatedMetadataDownloadContext> relatedContext = {},
                                          std::shared_ptr<DownloadVersionConfig> versionConfig = {});
    // The queue ownership of the active profile now; throws the StateError
    // without an active profile.
    QueueOwnership _captureQueueOwnership() const { return m_binding.captureQueueOwnership(); }
    // Links a download to a sync rule (nothing when the ownership is stale or
    // the download is not active and owned).
    QCoro::Task<void> _associateSyncRuleDownload(db::SyncRuleItem rule, QString globalKey, QueueOwnership ownership);

    // ---- release and deletion ----
    // The user's delete: another owner keeps the files; a container deletes
    // its owned leaves.
    QCoro::Task<void> deleteDownload(QString globalKey);
    // Releases every download `profileId` owns: one another profile owns too
    // stays for it, any other is deleted. An empty id does nothing.
    QCoro::Task<void> deleteDownloadsForProfile(QString profileId) override;
    // The same for the downloads from the servers in `serverIds`; an empty set
    // does nothing.
    QCoro::Task<void> releaseDownloadsForProfileServers(QString profileId, QSet<QString> serverIds) override;
    // Sign-out: forgets the active profile and every owner of a download; the
    // files stay for a profile that signs in later.
    QCoro::Task<void> detachDownloadsForLogout() override;
    // Removes the owned completed downloads that have been watched, except
    // `keepGlobalKey`; the titles of those removed.
    virtual QCoro::Task<QStringList> autoDeleteWatchedDownloads(std::optional<QString> keepGlobalKey);
    // Deletes a watched completed episode or movie; its title, or none.
    QCoro::Task<std::optional<QString>> deleteWatchedDownloadCandidate(QString globalKey, QString reason);

    // ---- sync rules ----
    // The active profile's rules: their changes, runs and clean-up.
    DownloadSyncRules &syncRules() { return *m_syncRules; }
    const DownloadSyncRules &syncRules() const { return *m_syncRules; }
    // The keys of the sync rules a watch event may move on.
    virtual QStringList syncRuleKeysForWatchEvent(const WatchStateEvent &event);
    // The title of the sync rule under `key`: none when there is no such rule,
    // an empty text when the rule has no title.
    virtual std::optional<QString> syncRuleTitle(const QString &key);
    // Runs the sync rule under `key` (nothing while a clean-up runs or without
    // such a rule).
    virtual QCoro::Task<SyncRuleRunResult> executeSyncRuleFor(QString key, MultiServerManager &servers);
    // Runs every sync rule (`force`: also those run lately); the titles of the
    // rules that brought new downloads.
    virtual QCoro::Task<QStringList> executeSyncRules(MultiServerManager &servers, bool force);

    // The services the provider was built over.
    AppDatabaseAccess database() const { return m_services.database; }
    SettingsService *settings() const;
    const i18n::Translations *texts() const;
    // The translated "Unknown".
    QString unknownTitle() const;
    // Emits changed() unless disposed.
    void notifyListeners();

Q_SIGNALS:
    void changed();
    void progressChanged(const QString &globalKey);

private:
    // What the sync rules take of this state (SyncRuleDownloadsHost).
    class SyncRulesHost;

    struct OwnedDownload
    {
        std::optional<db::DownloadedMediaItem> row; // completed
        bool owned = false; // by the active profile
    };
    QCoro::Task<DownloadMetadataHydration> hydrateDownloadMetadata(QString globalKey,
                                                                   std::shared_ptr<const PinnedMetadataMap> pinned,
                                                                   bool fetchOnMiss, std::function<bool()> isStale,
                                                                   ProfileScopeMemo *scopes);
    QCoro::Task<void> deleteDownloadQuietly(QString globalKey);
    QCoro::Task<void> waitForInitialLoad();
    QCoro::Task<void> loadProfileScopedState();
    QCoro::Task<OwnedDownload> findCompletedDownload(QString globalKey);
    QCoro::Task<QList<MediaItem>> cachedEpisodesForShow(QString showId);

    QCoro::Task<void> _loadPersistedDownloads();
    QCoro::Task<void> _reloadProfileScopedStateForActiveProfile();
    QCoro::Task<void> _loadSyncRules();
    void _onProgressUpdate(const DownloadProgress &update);
    void _onDeletionProgressUpdate(const DeletionProgress &progress);
    void initMembers();

    // Notifiers of the provider's own when none were given.
    std::unique_ptr<WatchStateNotifier> m_ownWatchEvents;
    std::unique_ptr<WatchPatchPromotionNotifier> m_ownWatchPromotions;
    DownloadProviderServices m_services;
    DownloadManagerService *m_engine = nullptr;
    std::unique_ptr<DownloadMetadataStore> m_metadataStore;
    DownloadProfileBinding m_binding;
    DownloadProgressBook m_progress;
    DownloadConnectivity m_connectivity;
    std::unique_ptr<DownloadQueueing> m_queueing;
    std::unique_ptr<DownloadRelease> m_release;
    // The rules reach the state through the host; gone before it.
    std::unique_ptr<SyncRulesHost> m_syncRulesHost;
    std::unique_ptr<DownloadSyncRules> m_syncRules;

    std::optional<SharedFuture<void>> m_initFuture;
    std::optional<SharedFuture<void>> m_pendingProfileReload;
    QMetaObject::Connection m_progressConnection;
    QMetaObject::Connection m_deletionConnection;
    bool m_disposed = false;
    LifeGuard m_life;
};

} // namespace zorvan
