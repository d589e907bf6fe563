/*
 * Keeps the downloads state that the rest of the application reads: progress by global key, the
 * keys the active profile owns, and their metadata. The engine pushes progress and deletion
 * signals in, while queueing, releasing and sync rules run in member objects that work back
 * through this class. Until attachEngine is called, some reads query the database directly. A
 * profile switch clears the profile's part of the state and reloads it. Work that suspends carries
 * a token or a generation, so that it can tell whether its profile is still the active one before
 * it writes.
 */
#include "app/services/downloads/download_provider.h"

#include "app/database/table_queries.h"
#include "app/i18n/locale_settings.h"
#include "app/i18n/translations.h"
#include "app/media/events/deletion_notifier.h"
#include "app/media/events/global_key_utils.h"
#include "app/media/events/watch_patch_promotion_notifier.h"
#include "app/media/events/watch_state_notifier.h"
#include "app/media/media_backend.h"
#include "app/models/download_status.h"
#include "app/services/downloads/download_artwork_service.h"
#include "app/services/downloads/download_database_operations.h"
#include "app/services/downloads/download_metadata_pinning.h"
#include "app/services/downloads/download_provider_log.h"
#include "app/services/downloads/download_queueing.h"
#include "app/services/downloads/download_release.h"
#include "app/services/downloads/download_storage_service.h"
#include "app/services/downloads/download_sync_rules.h"
#include "app/services/downloads/downloaded_video_source.h"
#include "app/services/downloads/engine/download_manager_service.h"
#include "app/services/downloads/offline_mode_provider.h"
#include "app/services/playback/playback_log.h"
#include "app/services/servers/api_cache.h"
#include "app/services/settings/settings_keys.h"
#include "app/services/settings/settings_service.h"
#include "app/utils/enum_names.h"
#include "app/utils/logging/app_logger.h"

#include <algorithm>
#include <cmath>

namespace zorvan {

namespace {

AppLogger providerLog()
{
    return appLogger(lcDownloadProvider());
}

// Completed and paused count as held, besides downloading and queued. Failed, cancelled and
// partial do not, so an entry in one of those states does not make _hasActiveOwnedDownload true.
bool providerHoldsActiveStatus(DownloadStatus status)
{
    return status == DownloadStatus::downloading || status == DownloadStatus::completed
            || status == DownloadStatus::queued || status == DownloadStatus::paused;
}

// The activity source id of this provider with the diagnostics.
constexpr int kDownloadActivitySourceId = 1;

// Wraps a list that is already known in a task, the form the sync rules expect for connectivity.
// The list is taken by value, so it lives in the coroutine frame and not with the caller.
QCoro::Task<QStringList> providerLinkKinds(QStringList kinds)
{
    co_return kinds;
}

} // namespace

// The downloads state as its sync rules see it. A queue run is a queue
// ownership with one related-metadata context, so the parents shared by the
// leaves of a run are fetched once.
class DownloadProvider::SyncRulesHost final : public SyncRuleDownloadsHost
{
public:
    // The rules hold a run only by its base type and hand it back to the host, which casts it to
    // this type to reach the ownership. The related context is shared by each leaf queued with the
    // same run.
    struct Run final : QueueRun
    {
        explicit Run(QueueOwnership owner) : ownership(std::move(owner)) {}
        QueueOwnership ownership;
        std::shared_ptr<RelatedMetadataDownloadContext> related = std::make_shared<RelatedMetadataDownloadContext>();
    };

    explicit SyncRulesHost(DownloadProvider &provider) : m_provider(provider) {}

    // Static and given its ownership, so that _associateSyncRuleDownload can wrap one captured
    // earlier. beginQueueRun captures a new one.
    static std::shared_ptr<QueueRun> runFor(QueueOwnership ownership)
    {
        return std::make_shared<Run>(std::move(ownership));
    }

    std::optional<QString> activeProfileId() const override { return m_provider.m_activeProfileId; }
    // Throws StateError when no profile is active, through _requireActiveProfileId, so a run
    // cannot start without an owner for its downloads.
    std::shared_ptr<QueueRun> beginQueueRun() override { return runFor(m_provider._captureQueueOwnership()); }
    bool isQueueRunCurrent(const QueueRun &run) const override
    {
        // A run of a foreign type counts as not current, which makes callers stop and not queue
        // under an unknown ownership.
        const auto *mine = dynamic_cast<const Run *>(&run);
        return mine && m_provider._isQueueOwnershipCurrent(mine->ownership);
    }
    QCoro::Task<bool> queueSingleDownload(MediaItem item, std::shared_ptr<MediaServerClient> client, int mediaIndex,
                                          std::shared_ptr<QueueRun> run) override
    {
        const std::shared_ptr<Run> mine = std::dynamic_pointer_cast<Run>(run);
        // Checked again for each leaf, since the profile can change while a long run is under way.
        // The remaining leaves then return false without reaching the queue.
        if (!mine || !m_provider._isQueueOwnershipCurrent(mine->ownership))
            co_return false;
        co_return co_await m_provider.queueSingleDownload(std::move(item), std::move(client), mine->ownership,
                                                          mediaIndex, mine->related);
    }

    std::optional<DownloadProgress> progressEntry(const QString &globalKey) const override
    {
        // Answers for a key whoever owns it; ownsDownload is the separate question. ownedDownloads
        // below combines the two.
        return m_provider.m_progress.value(globalKey);
    }
    bool ownsDownload(const QString &globalKey) const override { return m_provider._ownsDownloadKey(globalKey); }
    DownloadProgressSnapshot ownedDownloads() const override
    {
        DownloadProgressSnapshot owned;
        for (const auto &[key, progress] : m_provider.m_progress) {
            if (m_provider._ownsDownloadKey(key))
                owned.insert(key, progress);
        }
        return owned;
    }

    MetadataSnapshot metadataSnapshot() const override
    {
        MetadataSnapshot snapshot;
        // Copied out of the store, so storeMetadata and removeMetadata can be called while the
        // snapshot is being walked.
        for (const auto &[key, item] : m_provider.m_metadataStore->metadata())
            snapshot.insert(key, item);
        return snapshot;
    }
    std::optional<MediaItem> metadataFor(const QString &globalKey) const override
    {
        return m_provider.m_metadataStore->stored(globalKey);
    }
    void storeMetadata(const QString &globalKey, MediaItem item) override
    {
        m_provider.m_metadataStore->put(globalKey, std::move(item));
    }
    void removeMetadata(const QString &globalKey) override { m_provider.m_metadataStore->remove(globalKey); }

    bool isOffline() const override { return m_provider.isOffline(); }
    const i18n::Translations &texts() const override
    {
        // The provider's own texts are asked for at each call, so they take over as soon as they
        // exist. The fallback is made at the first need and kept in a member, because this method
        // hands out a reference and must not return one into a temporary.
        if (const i18n::Translations *active = m_provider.texts())
            return *active;
        if (!m_baseTexts)
            m_baseTexts = std::make_unique<i18n::LocaleSettings>();
        return m_baseTexts->currentTranslations();
    }

    QCoro::Task<void> deleteDownloadQuietly(QString globalKey) override
    {
        // False keeps the deletion quiet: the rules delete many entries in a row and announce the
        // outcome themselves through notifyListeners or publishDownloadDeleted.
        return m_provider._deleteDownload(std::move(globalKey), false);
    }
    // Must be matched by endBulkDeletion. While the depth is above zero, _onDeletionProgressUpdate
    // still records its figures but sends no change signal, so a missed end would keep those
    // signals off.
    void beginBulkDeletion() override { m_provider.raiseBulkDeletionDepth(); }
    void endBulkDeletion() override { m_provider.lowerBulkDeletionDepth(); }
    void publishDownloadDeleted(const MediaItem &item) override
    {
        if (DeletionNotifier *deletions = m_provider.deletionNotifier())
            deletions->notifyDeletedItem(item, true);
    }
    void notifyListeners() override { m_provider.notifyListeners(); }

private:
    DownloadProvider &m_provider;
    // The English texts, made when no locale is given.
    mutable std::unique_ptr<i18n::LocaleSettings> m_baseTexts;
};

DownloadProvider::DownloadProvider()
{
    initMembers();
}

DownloadProvider::DownloadProvider(AppDatabaseAccess database, const ApiCacheRegistry *caches,
                                   const DownloadStorageService *storage)
    : m_services{.database = std::move(database), .caches = caches, .storage = storage}
{
    initMembers();
}

DownloadProvider::DownloadProvider(DownloadProviderServices services) : m_services(std::move(services))
{
    initMembers();
}

DownloadProvider::~DownloadProvider()
{
    dispose();
}

// Shared by the three constructors, after m_services is filled. The order matters: the notifiers
// must exist before the metadata store takes references to them, and the rules host before the
// sync rules take a reference to it.
void DownloadProvider::initMembers()
{
    // When no notifier is handed in, the provider makes and owns one. m_services then points to
    // it, so later code need not ask which case it is in.
    if (!m_services.watchEvents) {
        m_ownWatchEvents = std::make_unique<WatchStateNotifier>();
        m_services.watchEvents = m_ownWatchEvents.get();
    }
    if (!m_services.watchPromotions) {
        m_ownWatchPromotions = std::make_unique<WatchPatchPromotionNotifier>();
        m_services.watchPromotions = m_ownWatchPromotions.get();
    }
    m_metadataStore = std::make_unique<DownloadMetadataStore>(m_services.database, *m_services.watchEvents,
                                                              *m_services.watchPromotions);
    // A change inside the store is passed on as a change of the provider, so listeners need only
    // one signal.
    connect(m_metadataStore.get(), &DownloadMetadataStore::changed, this, [this] { notifyListeners(); });
    m_queueing = std::make_unique<DownloadQueueing>(*this);
    m_release = std::make_unique<DownloadRelease>(*this);
    m_syncRulesHost = std::make_unique<SyncRulesHost>(*this);
    SyncRuleExecutorServices rules;
    // The database is asked for when a rule needs it and not here. A provider built without one
    // can therefore still be constructed and fails with a StateError at the first use.
    rules.database = [this]() -> AppDatabase & {
        if (!m_services.database)
            throw StateError(QStringLiteral("The downloads state has no database"));
        return m_services.database();
    };
    rules.connectivity = [this] { return providerLinkKinds(currentLinkKinds()); };
    // The engine is attached after construction, so it is looked up at each call. Without an
    // engine the answer is false, not blocked.
    rules.blocksOnCellular = [this](const QStringList &kinds) {
        return m_engine && m_engine->shouldBlockDownloadOnCellularWith(kinds);
    };
    // The settings are reached through the engine; until it is attached the catalogue's default
    // value applies.
    rules.specialsOrdering = [this] {
        SettingsService *current = settings();
        return current ? SettingsCatalogue::specialsOrdering.readFrom(*current)
                       : SettingsCatalogue::specialsOrdering.defaultValue;
    };
    m_syncRules = std::make_unique<DownloadSyncRules>(*m_syncRulesHost, std::move(rules));
}

// Without an offline source the list is empty, which stands for no known link and not for being
// offline.
QStringList DownloadProvider::currentLinkKinds() const
{
    return m_offlineSource ? m_offlineSource->connectivity() : QStringList();
}

// Takes the first engine and ignores a further one, as well as a call after dispose. The engine is
// held by pointer and is not owned, so it must stay alive as long as the provider can call it.
void DownloadProvider::attachEngine(DownloadManagerService &engine)
{
    if (m_engine || m_disposed)
        return;
    m_engine = &engine;
    m_metadataStore->setEngine(&engine);
    m_progressConnection = connect(&engine, &DownloadManagerService::progress, this,
                                   [this](const DownloadProgress &update) { _onProgressUpdate(update); });
    m_deletionConnection = connect(&engine, &DownloadManagerService::deletionProgress, this,
                                   [this](const DeletionProgress &progress) { _onDeletionProgressUpdate(progress); });
    // A source that was set before the engine came is passed on here. setOfflineSource covers the
    // opposite order, so the two calls may come in either one.
    if (m_offlineSource) {
        OfflineModeProvider *source = m_offlineSource;
        engine.setOfflineSource([source] { return source->isOffline(); });
    }
    // Last, because the load uses the engine and the store connected above. The future is shared
    // so that several callers can wait for the same load without starting another.
    m_initFuture = share(_loadPersistedDownloads());
}

QCoro::Task<void> DownloadProvider::ensureLoaded()
{
    co_await waitForInitialLoad();
}

QCoro::Task<void> DownloadProvider::waitForInitialLoad()
{
    // Before attachEngine there is no load, and this returns at once; it does not wait for an
    // engine to arrive later.
    if (!m_initFuture)
        co_return;
    // The local copy keeps the shared future for the length of the await, whatever happens to the
    // member meanwhile.
    const SharedFuture<void> load = *m_initFuture;
    co_await load;
}

// ---- loading ----

QCoro::Task<void> DownloadProvider::_loadPersistedDownloads()
{
    // Fills the state from the database in the order owners, rows, pinned metadata, sync rules and
    // watch overlay. The token is taken before the first suspension and goes with each await
    // below.
    const LifeGuard::Token life = m_life.token();
    try {
        const SharedFuture<void> recovery = m_engine->recoveryFuture();
        co_await life.guard(recovery);
    } catch (...) {
        // The recovery never fails; one that did not start leaves the records as they are.
    }
    // The catch-all above carries on whatever ended the wait, so the life is checked here before
    // members are touched and cleared.
    co_await life.check();
    try {
        // The state is rebuilt from the records, so what was held is dropped first. A key without
        // a row would otherwise stay in the maps.
        m_progress.clear();
        m_metadataStore->clearMetadata();
        m_metadataStore->clearArtwork();
        m_queueClaims.clear();
        m_deletionProgress.clear();
        m_ownedKeys.clear();

        // Owners come before the rows, because _ownsDownloadKey decides below which rows have
        // their metadata read.
        co_await life.guard(_loadDownloadOwners());
        const std::vector<db::DownloadedMediaItem> rows = co_await life.guard(m_engine->metadata().getAllDownloads());
        // The pinned metadata of the profile's completed downloads, from the
        // records just read.
        std::vector<db::DownloadedMediaItem> completedOwned;
        // Rows store the status as a number, so the enum value is converted once for the
        // comparisons in the loop.
        const qint64 completed = toIndex(DownloadStatus::completed);
        for (const db::DownloadedMediaItem &row : rows) {
            if (row.status == completed && _ownsDownloadKey(row.globalKey))
                completedOwned.push_back(row);
        }
        // One read fetches the pinned metadata for the completed owned rows. Owned rows in another
        // status are not in the map, and _hydrateDownloadMetadata looks each of them up by itself.
        // The map is shared because each hydration coroutine holds it by value.
        const auto pinned = std::make_shared<const PinnedMetadataMap>(co_await life.guard(
                m_engine->metadata().getPinnedMetadataOf(m_activeProfileId, std::move(completedOwned))));
        // One memo serves the whole loop, so that client scopes found for a profile and server can
        // be used again for the next download.
        ProfileScopeMemo scopes;
        // Left empty on purpose: _hydrateDownloadMetadata takes an empty function as never stale.
        const std::function<bool()> neverStale;
        for (const db::DownloadedMediaItem &row : rows) {
            DownloadProgress progress;
            progress.globalKey = row.globalKey;
            // A status number that matches no enum value is read as queued, and a missing total
            // size as 0.
            progress.status = downloadStatusFromIndex(row.status).value_or(DownloadStatus::queued);
            progress.progress = int(row.progress);
            progress.downloadedBytes = row.downloadedBytes;
            progress.totalBytes = row.totalBytes.value_or(0);
            progress.errorMessage = row.errorMessage;
            // Each row gets a progress entry, including those the active profile does not own.
            // Reads filter by ownership instead, so a later profile switch reloads owners, rules
            // and metadata but needs no second read of the rows.
            m_progress.insert(row.globalKey, progress);
            m_metadataStore->putArtwork(row.globalKey, DownloadedArtwork{row.thumbPath});
            if (_ownsDownloadKey(row.globalKey))
                co_await life.guard(_hydrateDownloadMetadata(row.globalKey, pinned, false, neverStale, &scopes));
        }
        co_await life.guard(_loadSyncRules());
        // Applied after the loop, when the items the offline watch state is laid over are in the
        // store.
        co_await life.guard(_applyOfflineWatchOverlay());
        providerLog().info(QStringLiteral("Loaded %1 downloads, %2 metadata entries, and %3 sync rules")
                                   .arg(m_progress.size())
                                   .arg(m_metadataStore->metadata().size())
                                   .arg(m_syncRules->syncRules().size()));
        notifyListeners();
    } catch (...) {
        // The error ends here, so the shared load finishes normally and its waiters go on with
        // whatever had been loaded by then. Nothing is announced through notifyListeners in this
        // case.
        providerLog().error(QStringLiteral("Failed to load persisted downloads"), errorText(std::current_exception()));
    }
}

QCoro::Task<void> DownloadProvider::_loadDownloadOwners()
{
    // Copied, because setActiveProfileId can replace the member during the awaits below. The token
    // tells whether the load still belongs to the current profile.
    const std::optional<QString> profileId = m_activeProfileId;
    const LifeGuard::Token still = m_profileLoads.current();
    if (!profileId || profileId->isEmpty()) {
        m_ownedKeys.clear();
        co_return;
    }
    // Returns without clearing the set: without an engine there are no records to replace it from.
    if (!m_engine)
        co_return;
    try {
        // Handed to the engine so that the adoption steps can themselves notice a profile switch
        // part way through.
        std::function<bool()> isStillActive = [still] { return still.alive(); };
        // Adoption runs before the keys are read, so that downloads given to this profile by it
        // are already part of the set.
        co_await still.guard(m_engine->records().adoptLegacyDownloadsForProfile(*profileId, isStillActive));
        co_await still.guard(m_engine->adoptTransferredPlexMetadataForProfile(*profileId, isStillActive));
        const std::set<QString> keys =
                co_await still.guard(m_engine->records().getDownloadOwnerKeysForProfile(*profileId));
        // Replaced only after the reads have succeeded. If one of them throws, the set stays as it
        // was and the failure is logged.
        m_ownedKeys.clear();
        for (const QString &key : keys)
            m_ownedKeys.insert(key);
    } catch (...) {
        providerLog().warning(QStringLiteral("Failed to load download ownership"), errorText(std::current_exception()));
    }
}

QCoro::Task<void> DownloadProvider::_loadSyncRules()
{
    // A load begun before a profile switch leaves the rules to the newer one.
    const LifeGuard::Token still = m_profileLoads.current();
    std::function<bool()> isCurrent = [still] { return still.alive(); };
    co_await still.guard(m_syncRules->loadSyncRules(isCurrent));
}

QCoro::Task<void> DownloadProvider::_loadProfileScopedState()
{
    // One token spans both steps, so a switch during the owner load also keeps the rules of the
    // old profile from being loaded.
    const LifeGuard::Token still = m_profileLoads.current();
    co_await still.guard(_loadDownloadOwners());
    co_await still.guard(_loadSyncRules());
}

void DownloadProvider::setActiveProfileId(std::optional<QString> profileId)
{
    // Setting the same id again does nothing, so callers may repeat it without causing a clear and
    // a reload.
    if (profileId == m_activeProfileId)
        return;
    // Begun before anything is cleared: tokens held by loads of the previous profile end here, so
    // those loads cannot refill the state emptied below.
    m_profileLoads.begin();
    m_queueClaims.clear();
    m_ownedKeys.clear();
    m_syncRules->clear();
    m_metadataStore->clearMetadata();
    m_activeProfileId = std::move(profileId);
    m_metadataStore->setActiveProfileId(m_activeProfileId);
    // Sent before the reload starts, so listeners drop the previous profile's downloads at once
    // and do not show them until the new ones are read.
    notifyListeners();
    // Without an engine nothing is loaded now; the load started by attachEngine reads
    // m_activeProfileId when it runs. The future is kept so that detachDownloadsForLogout can wait
    // for it.
    if (m_engine)
        m_pendingProfileReload = share(_reloadProfileScopedStateForActiveProfile());
}

QCoro::Task<void> DownloadProvider::_reloadProfileScopedStateForActiveProfile()
{
    const LifeGuard::Token still = m_profileLoads.current();
    // Taken before the first await, so the overlay at the end is measured against the profile this
    // reload was started for.
    const quint64 generation = profileGeneration();
    // The first load clears the maps when it starts its work. Reloading before it is done would
    // let it wipe what was just read here.
    co_await still.guard(waitForInitialLoad());
    // Owners must be known before the refresh, which walks only the owned keys and would find
    // nothing to do without them.
    co_await still.guard(_loadProfileScopedState());
    co_await still.guard(refreshMetadataFromCache());
    co_await still.guard(_applyOfflineWatchOverlay(generation));
    if (still.alive())
        notifyListeners();
}

// An empty id counts as no profile, as it does in the other profile checks. Throwing here keeps a
// download from being recorded without an owner.
QString DownloadProvider::_requireActiveProfileId() const
{
    if (!m_activeProfileId || m_activeProfileId->isEmpty())
        throw StateError(QStringLiteral("Cannot create, update, or claim downloads without an active profile"));
    return *m_activeProfileId;
}

// ---- events ----

void DownloadProvider::_onProgressUpdate(const DownloadProgress &update)
{
    // Stores each update, whoever owns the download, and signals only for owned ones. An update
    // can arrive for a key without an entry, in which case held is null and it is stored as it
    // came.
    if (m_disposed)
        return;
    providerLog().debug(QStringLiteral("Progress update received: %1 - %2 - %3%")
                                .arg(update.globalKey, enumText(update.status), QString::number(update.progress)));
    const bool owned = _ownsDownloadKey(update.globalKey);
    const DownloadProgress *held = m_progress.find(update.globalKey);
    const bool terminal = update.status == DownloadStatus::completed || update.status == DownloadStatus::failed
            || update.status == DownloadStatus::cancelled || update.status == DownloadStatus::partial;
    DownloadProgress stored = update;
    // A final update may carry no byte figures, and the last known ones are kept then. With 500 of
    // 1000 bytes held at 50%, a failed update of 0 bytes, 0 total and 0% is stored as 500 of 1000
    // at 50%. A completed one with 100% keeps its 100. Updates that are not final are stored as
    // they are, so a download that starts again from zero shows zero.
    if (held && update.downloadedBytes == 0 && held->downloadedBytes > 0 && terminal) {
        stored.downloadedBytes = held->downloadedBytes;
        stored.progress = update.progress == 0 ? held->progress : update.progress;
        stored.totalBytes = update.totalBytes == 0 ? held->totalBytes : update.totalBytes;
    }
    // Must be worked out before the insert below, which replaces the entry that held points to. It
    // is true when the status is the same and no different thumbnail came along, so that only the
    // numbers moved.
    const bool figuresOnly =
            held && held->status == stored.status && (!stored.thumbPath || stored.thumbPath == held->thumbPath);
    // Only a thumbnail that is present is stored; an update without one leaves the known artwork
    // in place.
    if (stored.thumbPath)
        m_metadataStore->putArtwork(stored.globalKey, DownloadedArtwork{stored.thumbPath});
    m_progress.insert(stored.globalKey, stored);
    if (owned) {
        Q_EMIT progressChanged(stored.globalKey);
        // Set just for the time of the call below. A directly connected listener can read it there
        // and refresh one row; a queued connection would run after the reset and see an ordinary
        // change.
        if (figuresOnly)
            m_progressOnlyChange = stored.globalKey;
        notifyListeners();
        m_progressOnlyChange.reset();
    }
}

void DownloadProvider::_onDeletionProgressUpdate(const DeletionProgress &progress)
{
    if (m_disposed)
        return;
    // A report whose current item has reached the total is the last one. 3 of 5 is stored, 5 of 5
    // removes the entry, and so does 0 of 0, so a deletion with nothing to do leaves no entry
    // behind.
    if (progress.currentItem < progress.totalItems)
        m_deletionProgress.insert(progress.globalKey, progress);
    else
        m_deletionProgress.remove(progress.globalKey);
    // The map is kept up to date during a bulk deletion too; only the signal is held back, to
    // spare listeners one refresh per item.
    if (m_bulkDeletionDepth <= 0 && _ownsDownloadKey(progress.globalKey))
        notifyListeners();
}

// Writes without a signal and without an ownership check. The caller calls notifyListeners when
// its whole change is in place.
void DownloadProvider::putProgress(const QString &globalKey, DownloadProgress progress)
{
    m_progress.insert(globalKey, std::move(progress));
}

void DownloadProvider::notifyListeners()
{
    // After dispose the provider stays silent, so code that finishes late may still call this.
    if (!m_disposed)
        Q_EMIT changed();
}

// ---- reading ----

InsertionOrderedMap<DownloadProgress> DownloadProvider::downloads() const
{
    // Builds a new map at each call, in the order of m_progress. A caller that needs it repeatedly
    // should hold on to the result, and changes to it do not reach the provider.
    InsertionOrderedMap<DownloadProgress> owned;
    for (const auto &[key, progress] : m_progress)
        if (_ownsDownloadKey(key))
            owned.insert(key, progress);
    return owned;
}

InsertionOrderedMap<MediaItem> DownloadProvider::metadata() const
{
    return m_metadataStore->resolvedItems();
}

std::optional<MediaItem> DownloadProvider::_resolvedMetadata(const QString &globalKey) const
{
    return m_metadataStore->resolved(globalKey);
}

std::optional<DownloadProgress> DownloadProvider::getProgress(const QString &globalKey) const
{
    // An entry of its own settles the question. If the active profile does not own it the answer
    // is none, and no aggregate is tried.
    if (const DownloadProgress *held = m_progress.find(globalKey)) {
        if (_ownsDownloadKey(globalKey))
            return *held;
        return std::nullopt;
    }
    std::optional<ParsedGlobalKey> parsed;
    // A key that cannot be parsed, whether that shows as an exception or as an empty result, has
    // no progress and is not an error for the caller.
    try {
        parsed = parseGlobalKey(globalKey);
    } catch (...) {
        return std::nullopt;
    }
    if (!parsed)
        return std::nullopt;
    const QString serverId = parsed->serverId.value();
    // The key has no download itself, so it may name a container. The key does not say which kind,
    // but the stored item does, and each kind looks for its leaves in its own way. Other kinds
    // have no aggregate.
    if (const MediaItem *item = m_metadataStore->metadata().find(globalKey)) {
        switch (item->kind()) {
        case MediaKind::show:
            return getAggregateProgressForShow(serverId, parsed->id);
        case MediaKind::season:
            return getAggregateProgressForSeason(serverId, parsed->id);
        case MediaKind::album:
            return getAggregateProgressForAlbum(serverId, parsed->id);
        case MediaKind::artist:
            return getAggregateProgressForArtist(serverId, parsed->id);
        default:
            return std::nullopt;
        }
    }
    // Without metadata only episodes tell a show or season: albums and
    // artists have aggregates through their metadata alone.
    const auto anyEpisodeUnder = [this](const QString &id, bool asGrandparent) {
        const InsertionOrderedMap<MediaItem> &items = m_metadataStore->metadata();
        for (const auto &[key, progress] : m_progress) {
            // Keys not owned give a null item, so another profile's episodes cannot make a
            // container appear here.
            const MediaItem *item = _ownsDownloadKey(key) ? items.find(key) : nullptr;
            if (item && item->isEpisode() && (asGrandparent ? item->grandparentId() : item->parentId()) == id)
                return true;
        }
        return false;
    };
    // The show is tried first, with the id as the episodes' grandparent, and then the season, with
    // the id as their parent.
    if (anyEpisodeUnder(parsed->id, true))
        return getAggregateProgressForShow(serverId, parsed->id);
    if (anyEpisodeUnder(parsed->id, false))
        return getAggregateProgressForSeason(serverId, parsed->id);
    return std::nullopt;
}

// Collects the owned episodes and tracks under a container. A filter left empty does not apply:
// with only a grandparent the result spans all of its seasons or albums, with only a parent it is
// that one season or album. An owned download without metadata is left out, since its parents are
// unknown, and therefore does not count in the aggregates either.
QList<DownloadProgress> DownloadProvider::_getLeafDownloads(const std::optional<QString> &grandparentId,
                                                            const std::optional<QString> &parentId) const
{
    QList<DownloadProgress> leaves;
    const InsertionOrderedMap<MediaItem> &items = m_metadataStore->metadata();
    for (const auto &[key, progress] : m_progress) {
        if (!_ownsDownloadKey(key))
            continue;
        const MediaItem *item = items.find(key);
        if (!item || (item->kind() != MediaKind::episode && item->kind() != MediaKind::track))
            continue;
        if (grandparentId && item->grandparentId() != grandparentId)
            continue;
        if (parentId && item->parentId() != parentId)
            continue;
        leaves.append(progress);
    }
    return leaves;
}

std::optional<DownloadProgress> DownloadProvider::getAggregateProgressForShow(const QString &serverId,
                                                                              const QString &ratingKey) const
{
    // Episodes name their show two levels up, so the id goes in as the grandparent. Artists are
    // handled alike, while seasons and albums pass theirs as the parent.
    return _calculateAggregateProgress(QStringLiteral("show"), _getLeafDownloads(ratingKey, std::nullopt), ratingKey,
                                       serverId);
}

std::optional<DownloadProgress> DownloadProvider::getAggregateProgressForSeason(const QString &serverId,
                                                                                const QString &ratingKey) const
{
    return _calculateAggregateProgress(QStringLiteral("season"), _getLeafDownloads(std::nullopt, ratingKey), ratingKey,
                                       serverId);
}

std::optional<DownloadProgress> DownloadProvider::getAggregateProgressForAlbum(const QString &serverId,
                                                                               const QString &ratingKey) const
{
    return _calculateAggregateProgress(QStringLiteral("album"), _getLeafDownloads(std::nullopt, ratingKey), ratingKey,
                                       serverId);
}

std::optional<DownloadProgress> DownloadProvider::getAggregateProgressForArtist(const QString &serverId,
                                                                                const QString &ratingKey) const
{
    return _calculateAggregateProgress(QStringLiteral("artist"), _getLeafDownloads(ratingKey, std::nullopt), ratingKey,
                                       serverId);
}

// Folds the leaves into one progress entry for their container. Only downloads that have an entry
// are counted, not the container's full length: a show with 20 episodes of which 3 were queued and
// finished is completed, as "3/3 episodes".
std::optional<DownloadProgress> DownloadProvider::_calculateAggregateProgress(const QString &kindLabel,
                                                                              const QList<DownloadProgress> &leaves,
                                                                              const QString &ratingKey,
                                                                              const QString &serverId) const
{
    // No leaves means no aggregate, which callers can tell from a container at 0%.
    if (leaves.isEmpty()) {
        providerLog().debug(
                QStringLiteral("⚠️  No queued downloads for %1 %2, returning null").arg(kindLabel, ratingKey));
        return std::nullopt;
    }
    int queued = 0, downloading = 0, completed = 0, failed = 0;
    qint64 sum = 0;
    for (const DownloadProgress &leaf : leaves) {
        switch (leaf.status) {
        case DownloadStatus::queued:
            ++queued;
            break;
        case DownloadStatus::downloading:
            ++downloading;
            break;
        case DownloadStatus::completed:
            ++completed;
            break;
        case DownloadStatus::failed:
            ++failed;
            break;
        // Paused, cancelled and partial leaves have no counter of their own, but they remain part
        // of n and of the sum.
        default:
            break;
        }
        // A completed leaf counts as 100 whatever percentage its entry holds, so a stale figure
        // cannot pull down the average.
        sum += leaf.status == DownloadStatus::completed ? 100 : leaf.progress;
    }
    const int n = int(leaves.size());
    DownloadStatus status;
    // The order of the cases decides. Of 4 leaves, 3 completed and 1 failed or paused give
    // partial, since nothing is moving; 3 completed and 1 queued give queued; 1 downloading among
    // them gives downloading. Failed is reached only without a completed, downloading or queued
    // leaf. Leaves that are all paused match nothing and give no aggregate.
    if (completed == n)
        status = DownloadStatus::completed;
    else if (completed >= 1 && downloading == 0 && queued == 0)
        status = DownloadStatus::partial;
    else if (downloading >= 1)
        status = DownloadStatus::downloading;
    else if (queued >= 1)
        status = DownloadStatus::queued;
    else if (failed >= 1)
        status = DownloadStatus::failed;
    else
        return std::nullopt;
    // The mean is rounded but held at 99 until the last leaf is completed. One completed leaf and
    // one at 50% give 150 / 2 = 75. With 199 completed and one at 99% the mean is 99.995, which
    // would round to 100, so 99 is shown.
    const int percent = completed == n ? 100 : std::min(99, int(std::lround(double(sum) / double(n))));
    providerLog().debug(
            QStringLiteral("Aggregate progress for %1 %2: %3% (%4 completed, %5 downloading, %6 queued of %7 "
                           "total) - Status: %8")
                    .arg(kindLabel, ratingKey, QString::number(percent), QString::number(completed),
                         QString::number(downloading), QString::number(queued), QString::number(n), enumText(status)));
    DownloadProgress aggregate;
    aggregate.globalKey = buildGlobalKey(serverId, ratingKey);
    aggregate.status = status;
    aggregate.progress = percent;
    // The label picks the unit as well as the log text, so a new kind of container with tracks
    // must be added here.
    const bool music = kindLabel == QLatin1String("album") || kindLabel == QLatin1String("artist");
    aggregate.currentFile = QStringLiteral("%1/%2 %3")
                                    .arg(completed)
                                    .arg(n)
                                    .arg(music ? QStringLiteral("tracks") : QStringLiteral("episodes"));
    return aggregate;
}

// Works for containers too, through getProgress: a show counts as downloaded when each of its
// owned leaves with metadata is completed.
bool DownloadProvider::isDownloaded(const QString &globalKey) const
{
    const std::optional<DownloadProgress> progress = getProgress(globalKey);
    return progress && progress->status == DownloadStatus::completed;
}

// The test sees the item as stored. The watch state is laid over only those that pass, so a test
// must not depend on whether something was watched. The items come in the order of the metadata
// map.
QList<MediaItem> DownloadProvider::completedOwnedItems(const std::function<bool(const MediaItem &)> &test) const
{
    QList<MediaItem> items;
    for (const auto &[key, item] : m_metadataStore->metadata()) {
        if (!_ownsDownloadKey(key))
            continue;
        const DownloadProgress *progress = m_progress.find(key);
        if (!progress || progress->status != DownloadStatus::completed || !test(item))
            continue;
        items.append(m_metadataStore->applyWatchState(item));
    }
    return items;
}

QList<MediaItem> DownloadProvider::downloadedMovies() const
{
    return completedOwnedItems([](const MediaItem &item) { return item.isMovie(); });
}

QList<MediaItem> DownloadProvider::downloadedEpisodesForShow(const QString &showId) const
{
    return completedOwnedItems(
            [&showId](const MediaItem &item) { return item.isEpisode() && item.grandparentId() == showId; });
}

QCoro::Task<QList<MediaItem>> DownloadProvider::getDownloadedEpisodesForShow(QString showId)
{
    // Without an engine the maps have not been loaded, so the episodes are read from the database
    // and the API cache. Once it is attached, the state in memory answers without waiting.
    if (!m_engine)
        co_return co_await m_life.guard(cachedEpisodesForShow(std::move(showId)));
    co_return downloadedEpisodesForShow(showId);
}

QList<MediaItem> DownloadProvider::getDownloadedTracksForAlbum(const QString &albumId) const
{
    QList<MediaItem> tracks = completedOwnedItems([&albumId](const MediaItem &item) {
        return item.kind() == MediaKind::track && item.parentId() == albumId;
    });
    // A missing disc number counts as disc 1 and a missing track number as 0. A track 3 without a
    // disc thus comes before disc 2, track 1, and a track without a number leads its disc. The
    // stable sort keeps equal tracks in stored order.
    std::stable_sort(tracks.begin(), tracks.end(), [](const MediaItem &a, const MediaItem &b) {
        const int discA = a.discNumber().value_or(1), discB = b.discNumber().value_or(1);
        if (discA != discB)
            return discA < discB;
        return a.trackNumber().value_or(0) < b.trackNumber().value_or(0);
    });
    return tracks;
}

// Derives the shows from the completed episodes, because a show has no download row of its own
// here. Episodes that do not name their show are passed over.
QList<MediaItem> DownloadProvider::downloadedShows() const
{
    QList<MediaItem> shows;
    QSet<QString> seen;
    for (const auto &[key, item] : m_metadataStore->metadata()) {
        if (!_ownsDownloadKey(key) || !item.isEpisode() || !item.grandparentId())
            continue;
        const DownloadProgress *progress = m_progress.find(key);
        if (!progress || progress->status != DownloadStatus::completed)
            continue;
        const QString showId = *item.grandparentId();
        // The first completed episode of a show settles its entry and its place in the list; later
        // ones are skipped.
        if (seen.contains(showId))
            continue;
        seen.insert(showId);
        const QString serverId = item.serverId().value_or(QString());
        // The stored show is preferred, as it carries more than an episode knows about it. The
        // kind is checked, because the entry under that key is used only if it really is a show.
        if (const std::optional<MediaItem> show = m_metadataStore->resolved(buildGlobalKey(serverId, showId));
            show && show->isShow()) {
            shows.append(*show);
            continue;
        }
        // Without a stored show, the item is put together from the episode's grandparent fields.
        // Its raw record holds just enough to identify the series in the form of its backend: a
        // key path for Plex, an id and a type otherwise.
        const bool plex = item.isPlex();
        Json rawJson = plex ? Json{{"key", ("/library/metadata/" + showId).toStdString()}}
                            : Json{{"Id", showId.toStdString()}, {"Type", "Series"}};
        shows.append(MediaItem::create(item.backend(), showId, MediaKind::show,
                                       {.title = item.grandparentTitle().value_or(unknownTitle()),
                                        .thumbPath = item.grandparentThumbPath(),
                                        .artPath = item.grandparentArtPath(),
                                        .serverId = item.serverId(),
                                        .raw = SharedJson(std::move(rawJson))}));
    }
    return shows;
}

// Works like downloadedShows, one level lower: the album is the track's parent and the artist its
// grandparent. Here the result is sorted and not left in stored order.
QList<MediaItem> DownloadProvider::downloadedAlbums() const
{
    QList<MediaItem> albums;
    QSet<QString> seen;
    for (const auto &[key, item] : m_metadataStore->metadata()) {
        if (!_ownsDownloadKey(key) || item.kind() != MediaKind::track || !item.parentId())
            continue;
        const DownloadProgress *progress = m_progress.find(key);
        if (!progress || progress->status != DownloadStatus::completed)
            continue;
        const QString albumId = *item.parentId();
        if (seen.contains(albumId))
            continue;
        seen.insert(albumId);
        const QString serverId = item.serverId().value_or(QString());
        if (const std::optional<MediaItem> album = m_metadataStore->resolved(buildGlobalKey(serverId, albumId));
            album && album->kind() == MediaKind::album) {
            albums.append(*album);
            continue;
        }
        // Put together from the track when the album is not stored. The artist becomes the album's
        // parent, which the sort below relies on, and the track's own picture fills in for a
        // missing album cover.
        albums.append(
                MediaItem::create(item.backend(), albumId, MediaKind::album,
                                  {.title = item.parentTitle().value_or(unknownTitle()),
                                   .parentId = item.grandparentId(),
                                   .parentTitle = item.grandparentTitle(),
                                   .thumbPath = item.parentThumbPath() ? item.parentThumbPath() : item.thumbPath(),
                                   .serverId = item.serverId()}));
    }
    // Ordered by artist, then by title. QString's operator compares character codes, so "Zebra"
    // comes before "apple", and albums without an artist come first.
    std::stable_sort(albums.begin(), albums.end(), [](const MediaItem &a, const MediaItem &b) {
        const QString artistA = a.parentTitle().value_or(QString()), artistB = b.parentTitle().value_or(QString());
        if (artistA != artistB)
            return artistA < artistB;
        return a.title().value_or(QString()) < b.title().value_or(QString());
    });
    return albums;
}

// Not filtered by ownership; an empty result means that no deletion is running for the key or that
// it has just ended.
std::optional<DeletionProgress> DownloadProvider::getDeletionProgress(const QString &globalKey) const
{
    return m_deletionProgress.value(globalKey);
}

std::optional<DownloadedArtwork> DownloadProvider::getArtworkPaths(const QString &globalKey) const
{
    return m_metadataStore->artwork(globalKey);
}

std::optional<QString> DownloadProvider::getArtworkLocalPath(const QString &serverId,
                                                             const std::optional<QString> &artworkPath) const
{
    // Without storage there is no place where artwork could lie, so the caller gets none and can
    // use another source.
    if (!artworkPath || !m_services.storage || serverId.isEmpty())
        return std::nullopt;
    try {
        // An error on the way to the path is treated like missing artwork, since this is called
        // for display and must not throw.
        return DownloadArtworkService::localPathSync(*m_services.storage, ServerId(serverId), artworkPath);
    } catch (...) {
        return std::nullopt;
    }
}

// Covers the downloads of the whole device and not just those of the active profile, because it
// describes the load on the process.
DownloadActivitySnapshot DownloadProvider::downloadActivitySnapshot() const
{
    DownloadActivitySnapshot snapshot;
    for (const auto &[key, progress] : m_progress) {
        if (progress.status == DownloadStatus::downloading)
            ++snapshot.downloading;
        else if (progress.status == DownloadStatus::completed)
            ++snapshot.completed;
        else if (progress.status == DownloadStatus::failed)
            ++snapshot.failed;
        snapshot.bytes += progress.downloadedBytes;
        // A sum and not an average: two downloads at 40% and 60% add up to 100. Divided by
        // nothing, it still moves whenever one of them does.
        snapshot.progress += progress.progress;
    }
    // Without a source the connection is unknown, and the snapshot keeps its default for it.
    if (m_offlineSource)
        snapshot.online = !isOffline();
    snapshot.sourceGeneration = m_networkStateChanges;
    return snapshot;
}

// False when the engine or the source is missing, so a download is not refused on a guess. The
// answer holds for this moment only; the connection can change before the download starts.
bool DownloadProvider::blocksDownloadsOnCellularNow() const
{
    return m_engine && m_offlineSource && m_engine->shouldBlockDownloadOnCellularWith(m_offlineSource->connectivity());
}

QString DownloadProvider::cellularBlockedText() const
{
    // The English sentence serves only while no translations can be reached, before the engine is
    // attached.
    if (const i18n::Translations *t = texts())
        return t->settings()->cellularDownloadBlocked();
    return QStringLiteral("Downloads are blocked on cellular. Use Wi-Fi or change the setting.");
}

// ---- database reads before the engine runs ----

QCoro::Task<DownloadProvider::OwnedDownload> DownloadProvider::findCompletedDownload(QString globalKey)
{
    // Looks for the row and its owner in one job. Both are returned apart, so getVideoFilePath can
    // log a missing download and one of another profile differently. Without a database or a
    // profile the result holds no row.
    if (!m_services.database || !m_activeProfileId || m_activeProfileId->isEmpty())
        co_return OwnedDownload{};
    const QString profileId = *m_activeProfileId;
    auto job = [&](db::Connection &c) {
        const db::SqlValue params[] = {db::sqlText(globalKey), qint64(toIndex(DownloadStatus::completed))};
        OwnedDownload found{.row = db::selectOne<db::DownloadedMediaItem>(c, "global_key = ? AND status = ?", params)};
        // The owner is looked up only when there is a completed row; without one the question does
        // not arise.
        if (found.row) {
            const db::SqlValue owner[] = {db::sqlText(globalKey), db::sqlText(profileId)};
            found.owned =
                    db::selectOne<db::DownloadOwnerItem>(c, "global_key = ? AND profile_id = ?", owner).has_value();
        }
        return found;
    };
    co_return co_await m_life.guard(m_services.database().run(job));
}

QCoro::Task<std::optional<db::DownloadedMediaItem>> DownloadProvider::getCompletedDownload(QString globalKey)
{
    // With an engine, the keys in memory spare a query for downloads that are not the profile's
    // own. The owner row is still checked below, as it is the only check available before the
    // engine runs.
    if (m_engine && !_ownsDownloadKey(globalKey))
        co_return std::nullopt;
    OwnedDownload found = co_await m_life.guard(findCompletedDownload(globalKey));
    if (!found.owned)
        co_return std::nullopt;
    co_return std::move(found.row);
}

QCoro::Task<std::optional<QString>> DownloadProvider::getVideoFilePath(QString globalKey, int mediaIndex,
                                                                       std::optional<QString> mediaSourceId)
{
    providerLog().debug(QStringLiteral("getVideoFilePath called with globalKey: ") + globalKey);
    const OwnedDownload found = co_await m_life.guard(findCompletedDownload(globalKey));
    if (!found.row) {
        appLogger(lcPlayback()).warning(QStringLiteral("No downloaded item found for globalKey: ") + globalKey);
        co_return std::nullopt;
    }
    // Both views must agree once an engine is attached: the owner row in the database and the keys
    // in memory. The second can already be empty during a profile switch, when playback must not
    // start.
    if (!found.owned || (m_engine && !_ownsDownloadKey(globalKey))) {
        appLogger(lcPlayback()).warning(QStringLiteral("Profile does not own downloaded item: ") + globalKey);
        co_return std::nullopt;
    }
    // The row alone does not lead to the file; the storage service is needed to turn it into a
    // path on this device.
    if (!m_services.storage) {
        appLogger(lcPlayback()).debug(QStringLiteral("No download storage to find the file of ") + globalKey);
        co_return std::nullopt;
    }
    const std::optional<DownloadedVideoSource> source =
            resolveDownloadedVideoSource(*m_services.storage, *found.row, mediaIndex, mediaSourceId, true);
    if (!source)
        co_return std::nullopt;
    co_return QString(source->path);
}

QCoro::Task<QList<MediaItem>> DownloadProvider::cachedEpisodesForShow(QString showId)
{
    QList<MediaItem> episodes;
    if (!m_services.database || !m_services.caches || !m_activeProfileId || m_activeProfileId->isEmpty())
        co_return episodes;
    // Copied before the await, so the job asks for the profile that was active at the call.
    const QString profileId = *m_activeProfileId;
    struct Found
    {
        db::DownloadedMediaItem row;
        // Empty when this profile has no owner row. An owner row without a backend name gives an
        // empty string instead, so the two cases stay apart.
        std::optional<QString> backend;
    };
    auto job = [&](db::Connection &c) {
        const db::SqlValue params[] = {db::sqlText(showId), qint64(toIndex(DownloadStatus::completed))};
        std::vector<Found> found;
        // All rows are collected first and the owners looked up afterwards, inside the same job,
        // so the two reads are not split by another suspension.
        for (db::DownloadedMediaItem &row : db::selectRows<db::DownloadedMediaItem>(
                     c, {.where = "type = 'episode' AND grandparent_rating_key = ? AND status = ?", .params = params}))
            found.push_back({std::move(row), std::nullopt});
        for (Found &f : found) {
            const db::SqlValue owner[] = {db::sqlText(f.row.globalKey), db::sqlText(profileId)};
            if (const auto o = db::selectOne<db::DownloadOwnerItem>(c, "global_key = ? AND profile_id = ?", owner))
                f.backend = o->backend.value_or(QString());
        }
        return found;
    };
    const LifeGuard::Token life = m_life.token();
    const std::vector<Found> rows = co_await life.guard(m_services.database().run(job));
    for (const Found &f : rows) {
        if (!f.backend)
            continue; // another profile's
        // An empty or unknown backend name is read as Plex.
        const MediaBackend backend = enumFromName<MediaBackend>(*f.backend).value_or(MediaBackend::plex);
        // The cache is keyed by the client scope where the row has one that is not empty, and by
        // the server id otherwise.
        const QString scope = f.row.clientScopeId.value_or(QString()).isEmpty() ? f.row.serverId : *f.row.clientScopeId;
        // The try is inside the loop, so an episode whose cache entry cannot be read is skipped
        // and the others are still returned.
        try {
            const std::shared_ptr<ApiCache> cache = m_services.caches->forBackend(backend);
            const std::optional<MediaItem> item = co_await life.guard(cache->getMetadata(scope, f.row.ratingKey));
            if (item)
                episodes.append(*item);
        } catch (...) {
            appLogger(lcPlayback())
                    .debug(QStringLiteral("No cached metadata for downloaded episode ") + f.row.globalKey,
                           errorText(std::current_exception()));
        }
    }
    co_return episodes;
}

// ---- metadata ----

QCoro::Task<DownloadMetadataHydration>
DownloadProvider::_hydrateDownloadMetadata(QString globalKey, std::shared_ptr<const PinnedMetadataMap> pinned,
                                           bool fetchOnMiss, std::function<bool()> isStale, ProfileScopeMemo *scopes)
{
    // Finds the metadata of one download and puts it in the store. The pinned map is tried first,
    // then the engine's lookup, then the network if fetchOnMiss allows it. After each await the
    // staleness is tested before the store is written.
    const LifeGuard::Token life = m_life.token();
    // An empty function counts as never stale and must not be called, since calling an empty
    // std::function throws.
    const auto stale = [&isStale] { return isStale && isStale(); };
    std::optional<ParsedGlobalKey> parsed;
    try {
        parsed = parseGlobalKey(globalKey);
    } catch (...) {
        parsed.reset();
    }
    if (!parsed || !m_engine)
        co_return DownloadMetadataHydration{};
    const QString serverId = parsed->serverId.value();
    std::optional<MediaItem> item;
    if (pinned) {
        if (const auto it = pinned->find(globalKey); it != pinned->end())
            item = it->second;
    }
    if (!item)
        item = co_await life.guard(m_engine->metadata().lookupMetadata(serverId, parsed->id, m_activeProfileId, true));
    // A profile switch may have happened during the lookup. Writing now would put the old
    // profile's item into the new profile's store.
    if (stale())
        co_return DownloadMetadataHydration{.stale = true};
    bool networkFilled = false;
    // The network is asked only for a key that still has a progress entry, so a download deleted
    // in the meantime is not fetched and pinned again. Pinning needs an owner, hence the check for
    // a profile.
    if (!item && fetchOnMiss && m_progress.contains(globalKey) && m_activeProfileId) {
        item = co_await life.guard(m_engine->metadata().fetchAndPinMetadata(serverId, parsed->id, *m_activeProfileId));
        if (stale())
            co_return DownloadMetadataHydration{.stale = true};
        networkFilled = item.has_value();
    }
    if (!item) {
        // Found nowhere, so an older item under this key is removed too and cannot be shown as if
        // it had been confirmed.
        m_metadataStore->remove(globalKey);
        co_return DownloadMetadataHydration{.networkFilled = networkFilled};
    }
    m_metadataStore->put(globalKey, *item);
    // Only episodes and tracks have parents worth loading; for other kinds the work ends here.
    if (!item->isEpisode() && item->kind() != MediaKind::track)
        co_return DownloadMetadataHydration{.metadata = item, .networkFilled = networkFilled};
    std::optional<QString> scope;
    if (scopes)
        scope = co_await life.guard(
                m_engine->metadata().profileClientScopeIdForServer(serverId, m_activeProfileId, *scopes));
    else
        scope = co_await life.guard(m_engine->metadata().profileClientScopeIdForServer(serverId, m_activeProfileId));
    // The leaf has been stored by now, but its parents are not added. The stale mark tells
    // refreshMetadataFromCache to end its walk.
    if (stale())
        co_return DownloadMetadataHydration{.stale = true};
    // Parents are taken from the map alone and not looked up one by one. Without a map they are
    // left to another load.
    if (pinned)
        m_metadataStore->loadParentMetadataFromMap(*item, *pinned, scope);
    co_return DownloadMetadataHydration{.metadata = item, .networkFilled = networkFilled};
}

void DownloadProvider::_loadParentMetadataFromMap(const MediaItem &item, const PinnedMetadataMap &pinned,
                                                  const std::optional<QString> &clientScopeId)
{
    m_metadataStore->loadParentMetadataFromMap(item, pinned, clientScopeId);
}

QCoro::Task<void> DownloadProvider::_applyOfflineWatchOverlay(std::optional<quint64> expectedProfileGeneration)
{
    std::function<bool()> isStale;
    if (expectedProfileGeneration) {
        const quint64 expected = *expectedProfileGeneration;
        // The life is tested first: profileGeneration reads the provider, which must not be
        // touched once its life has ended. Without an expected generation the function stays empty
        // and the overlay is applied whatever the profile.
        isStale = [this, life = m_life.token(), expected] { return !life.alive() || profileGeneration() != expected; };
    }
    co_await m_life.guard(m_metadataStore->hydrateOfflineWatchOverlay(isStale));
}

QCoro::Task<void> DownloadProvider::refreshMetadataFromCache()
{
    if (!m_engine)
        co_return;
    const LifeGuard::Token life = m_life.token();
    const quint64 generation = profileGeneration();
    const std::function<bool()> isStale = [this, life, generation] {
        // The order counts here as well, since the two later tests read members and are skipped
        // when the life is over.
        return !life.alive() || m_disposed || profileGeneration() != generation;
    };
    // The first load supplies the keys and clears the store when it begins, so a refresh must not
    // run ahead of it.
    co_await life.guard(waitForInitialLoad());
    if (isStale())
        co_return;
    // The keys are copied, because each hydration below can suspend and m_progress may gain or
    // lose entries in between, which would break a walk over the map itself.
    QStringList keys;
    for (const auto &[key, progress] : m_progress)
        if (_ownsDownloadKey(key))
            keys.append(key);
    // With nothing owned there is no metadata to read, but the watch overlay is still brought up
    // to date.
    if (keys.isEmpty()) {
        co_await life.guard(_applyOfflineWatchOverlay(generation));
        co_return;
    }
    // Read once for all keys. Keys found in it need no lookup of their own, and the parents of
    // episodes and tracks come from it too.
    const auto pinned = std::make_shared<const PinnedMetadataMap>(
            co_await life.guard(m_engine->metadata().getAllPinnedMetadata(m_activeProfileId)));
    if (isStale())
        co_return;
    int hits = 0, fills = 0, unresolved = 0;
    ProfileScopeMemo scopes;
    for (const QString &key : keys) {
        try {
            const DownloadMetadataHydration result =
                    co_await life.guard(_hydrateDownloadMetadata(key, pinned, true, isStale, &scopes));
            // The rest of the keys belong to the profile that was left, so the walk ends without
            // the overlay or a signal.
            if (result.stale)
                co_return;
            // Network fills are told apart from hits to show in the log how much the cache lacked.
            // A key whose hydration threw is in none of the three counts, so they can add up to
            // less than the number of keys walked.
            if (!result.metadata)
                ++unresolved;
            else if (result.networkFilled)
                ++fills;
            else
                ++hits;
        } catch (...) {
            providerLog().debug(QStringLiteral("Failed to refresh metadata for %1: %2")
                                        .arg(key, errorText(std::current_exception())));
        }
    }
    co_await life.guard(_applyOfflineWatchOverlay(generation));
    if (isStale())
        co_return;
    providerLog().info(QStringLiteral("refreshMetadataFromCache: walked %1 keys → %2 cache hits, %3 network fills, %4 "
                                      "unresolved")
                               .arg(keys.size())
                               .arg(hits)
                               .arg(fills)
                               .arg(unresolved));
    if (hits + fills > 0)
        notifyListeners();
}

// ---- controls ----

QCoro::Task<void> DownloadProvider::pauseDownload(QString globalKey)
{
    const DownloadProgress *held = m_progress.find(globalKey);
    if (!m_engine || !held || !_ownsDownloadKey(globalKey))
        co_return;
    // Only a running or waiting download can be paused. For another status the call returns
    // quietly, since the button may have been pressed just as the download ended.
    if (held->status != DownloadStatus::downloading && held->status != DownloadStatus::queued)
        co_return;
    co_await m_life.guard(m_engine->pauseDownload(globalKey));
}

QCoro::Task<void> DownloadProvider::resumeDownload(QString globalKey, std::shared_ptr<MediaServerClient> client)
{
    const DownloadProgress *held = m_progress.find(globalKey);
    // Resuming applies to paused downloads only; a failed one goes through retryDownload. The
    // check reads the state in memory and not the database.
    if (!m_engine || !held || !_ownsDownloadKey(globalKey) || held->status != DownloadStatus::paused)
        co_return;
    co_await m_life.guard(m_engine->resumeDownload(globalKey, std::move(client)));
}

QCoro::Task<void> DownloadProvider::retryDownload(QString globalKey, std::shared_ptr<MediaServerClient> client)
{
    const DownloadProgress *held = m_progress.find(globalKey);
    // The counterpart of resumeDownload for failed downloads. The held entry is not used after the
    // await, as an update can replace it meanwhile.
    if (!m_engine || !held || !_ownsDownloadKey(globalKey) || held->status != DownloadStatus::failed)
        co_return;
    co_await m_life.guard(m_engine->retryDownload(globalKey, std::move(client)));
}

QCoro::Task<void> DownloadProvider::cancelDownload(QString globalKey)
{
    co_await m_life.guard(m_release->cancelDownload(std::move(globalKey)));
}

void DownloadProvider::resumeQueuedDownloads(std::shared_ptr<MediaServerClient> client)
{
    // Does nothing without an engine, so it may be called as soon as a client is connected.
    if (m_engine)
        m_engine->resumeQueuedDownloads(std::move(client));
}

QCoro::Task<void> DownloadProvider::setDownloadLocation(QString path)
{
    // Unlike the controls above, this throws without an engine: returning quietly would let the
    // caller believe that the new location was taken over.
    if (!m_engine)
        throw StateError(QStringLiteral("The download engine is not running"));
    co_await m_life.guard(m_engine->setDownloadLocation(std::move(path)));
}

QCoro::Task<void> DownloadProvider::resetDownloadLocation()
{
    if (!m_engine)
        throw StateError(QStringLiteral("The download engine is not running"));
    co_await m_life.guard(m_engine->resetDownloadLocation());
}

QCoro::Task<std::optional<MediaItem>> DownloadProvider::lookupOfflineMetadata(QString serverId, QString ratingKey)
{
    if (!m_engine)
        co_return std::nullopt;
    // Looks the item up without naming a profile, while _hydrateDownloadMetadata passes the active
    // one.
    co_return co_await m_life.guard(m_engine->metadata().lookupMetadata(serverId, ratingKey));
}

// ---- binding ----

void DownloadProvider::setOfflineSource(OfflineModeProvider *source)
{
    // The same source again changes neither the connection nor the counter, but the engine is
    // still given it below. Disconnecting first keeps an old source from raising the counter after
    // it was replaced.
    if (source != m_offlineSource) {
        disconnect(m_offlineConnection);
        m_offlineSource = source;
        if (source)
            m_offlineConnection =
                    connect(source, &OfflineModeProvider::changed, this, [this] { m_networkStateChanges += 1; });
        // A new source counts as a network change itself, since its answers may differ from the
        // previous one's. The counter reaches the diagnostics as sourceGeneration.
        m_networkStateChanges += 1;
    }
    if (m_engine) {
        // The function holds the bare pointer, so the source must outlive its use by the engine.
        // Calling this method with null before the source is destroyed removes the function again.
        if (source)
            m_engine->setOfflineSource([source] { return source->isOffline(); });
        else
            m_engine->setOfflineSource({});
    }
}

bool DownloadProvider::isOffline() const
{
    // Without a source the provider counts as online.
    return m_offlineSource && m_offlineSource->isOffline();
}

void DownloadProvider::bindDiagnostics(BackgroundWorkDiagnosticsService *diagnostics)
{
    if (m_diagnostics == diagnostics)
        return;
    // The old service is released before the new one is bound. The bound function captures this
    // provider, so it must be unbound before the provider goes away, which dispose does by passing
    // null.
    if (m_diagnostics)
        m_diagnostics->unbindActivitySource(kDownloadActivitySourceId);
    m_diagnostics = diagnostics;
    if (m_diagnostics)
        m_diagnostics->bindActivitySource(kDownloadActivitySourceId, [this] { return downloadActivitySnapshot(); });
}

void DownloadProvider::dispose()
{
    // The destructor calls this too, so a second run after an explicit call must do nothing.
    if (m_disposed)
        return;
    bindDiagnostics(nullptr);
    // The connections are cut before the store is disposed, so no engine or source signal arrives
    // while the state is being taken down.
    disconnect(m_offlineConnection);
    disconnect(m_progressConnection);
    disconnect(m_deletionConnection);
    m_metadataStore->dispose();
    // From here on notifyListeners is silent, the update handlers return at once and no queue
    // ownership is current. Ending the two guards afterwards also ends the tokens held by
    // coroutines that are still suspended.
    m_disposed = true;
    m_life.end();
    m_profileLoads.end();
}

SettingsService *DownloadProvider::settings() const
{
    return m_engine ? m_engine->settings() : nullptr;
}

const i18n::Translations *DownloadProvider::texts() const
{
    // Texts handed in take precedence over the engine's. Null means that neither exists yet, and
    // callers such as unknownTitle then use a fixed English word.
    if (m_services.texts)
        return &m_services.texts();
    if (m_engine)
        return &m_engine->texts();
    return nullptr;
}

QString DownloadProvider::unknownTitle() const
{
    if (const i18n::Translations *t = texts())
        return t->common()->unknown();
    return QStringLiteral("Unknown");
}

// ---- queueing, release: the member objects ----

bool DownloadProvider::claimQueueing(const QString &globalKey, const QueueOwnership &ownership)
{
    // Works as a lock on the key: while one run prepares a download, a second claim is refused,
    // even with an equal ownership. The one who gets true must give the claim back with
    // removeQueueClaim, or the key stays blocked until the profile changes.
    if (m_queueClaims.contains(globalKey))
        return false;
    m_queueClaims.insert(globalKey, ownership);
    notifyListeners();
    return true;
}

void DownloadProvider::removeQueueClaim(const QString &globalKey, const QueueOwnership &ownership)
{
    // Only the claim made with the same ownership is removed. After a profile switch the claims
    // are cleared and a new run may have claimed the same key; the late cleanup of the old run
    // must leave that claim alone.
    const auto it = m_queueClaims.constFind(globalKey);
    if (it == m_queueClaims.constEnd() || !(*it == ownership))
        return;
    m_queueClaims.erase(it);
    notifyListeners();
}

// To be taken before the first await of a queueing, so that later steps can be measured against
// the profile that asked for it. Throws when no profile is active.
QueueOwnership DownloadProvider::_captureQueueOwnership() const
{
    return QueueOwnership{.generation = profileGeneration(), .profileId = _requireActiveProfileId()};
}

bool DownloadProvider::_isQueueOwnershipCurrent(const QueueOwnership &ownership) const
{
    // The profile id alone would accept work begun before a switch away and back to the same
    // profile. The generation tells the two apart.
    return !m_disposed && m_activeProfileId == ownership.profileId && profileGeneration() == ownership.generation;
}

bool DownloadProvider::_hasActiveOwnedDownload(const QString &globalKey) const
{
    const DownloadProgress *held = m_progress.find(globalKey);
    return _ownsDownloadKey(globalKey) && held && providerHoldsActiveStatus(held->status);
}

QCoro::Task<int> DownloadProvider::queueDownload(MediaItem item, std::shared_ptr<MediaServerClient> client,
                                                 DownloadQueueOptions options, DownloadVersionConfig versionConfig)
{
    // The arguments are taken by value and moved on, because the caller's own may be gone by the
    // time the awaited work reads them. The forwarding methods below do the same.
    co_return co_await m_life.guard(
            m_queueing->queueDownload(std::move(item), std::move(client), options, std::move(versionConfig)));
}

QCoro::Task<int> DownloadProvider::queueListDownload(QList<MediaItem> items, std::shared_ptr<MediaServerClient> client,
                                                     bool unwatchedOnly, std::optional<db::SyncRuleItem> rule)
{
    co_return co_await m_life.guard(
            m_queueing->queueListDownload(std::move(items), std::move(client), unwatchedOnly, std::move(rule)));
}

QCoro::Task<int> DownloadProvider::queueMissingEpisodes(MediaItem item, std::shared_ptr<MediaServerClient> client,
                                                        DownloadVersionConfig versionConfig)
{
    co_return co_await m_life.guard(
            m_queueing->queueMissingEpisodes(std::move(item), std::move(client), std::move(versionConfig)));
}

QCoro::Task<bool> DownloadProvider::queueSingleDownload(MediaItem leaf, std::shared_ptr<MediaServerClient> client,
                                                        QueueOwnership ownership, int mediaIndex,
                                                        std::shared_ptr<RelatedMetadataDownloadContext> relatedContext,
                                                        std::shared_ptr<DownloadVersionConfig> versionConfig)
{
    // The ownership comes from the caller and is not captured here, so that a series of leaves is
    // judged by the profile at its start. The related context and the version choice are shared
    // pointers for the same reason: the leaves of one series use them together.
    co_return co_await m_life.guard(m_queueing->queueSingleDownload(std::move(leaf), std::move(client), ownership,
                                                                    mediaIndex, std::move(relatedContext),
                                                                    std::move(versionConfig)));
}

QCoro::Task<bool> DownloadProvider::_claimDownloadForProfile(QString globalKey, QueueOwnership ownership,
                                                             std::shared_ptr<MediaServerClient> client)
{
    co_return co_await m_life.guard(
            m_queueing->claimDownloadForProfile(std::move(globalKey), ownership, std::move(client)));
}

QCoro::Task<void> DownloadProvider::_associateSyncRuleDownload(db::SyncRuleItem rule, QString globalKey,
                                                               QueueOwnership ownership)
{
    // Wraps the ownership of the download and does not begin a new run, so the association is tied
    // to the same profile and generation as the queueing it follows.
    const std::shared_ptr<SyncRuleDownloadsHost::QueueRun> run = SyncRulesHost::runFor(std::move(ownership));
    co_await m_life.guard(m_syncRules->associateSyncRuleDownload(std::move(rule), std::move(globalKey), run));
}

QCoro::Task<void> DownloadProvider::deleteDownload(QString globalKey)
{
    // A deletion asked for by the user, with notification. _deleteDownload leaves that choice to
    // its caller, and the sync rules use it with false.
    co_await m_life.guard(m_release->deleteDownload(std::move(globalKey), true));
}

QCoro::Task<void> DownloadProvider::_deleteDownload(QString globalKey, bool notify)
{
    co_await m_life.guard(m_release->deleteDownload(std::move(globalKey), notify));
}

QCoro::Task<void> DownloadProvider::_deleteOwnedContainerDownloads(MediaItem container)
{
    co_await m_life.guard(m_release->deleteOwnedContainerDownloads(std::move(container)));
}

QList<std::pair<QString, MediaItem>> DownloadProvider::_ownedDescendantEntries(const MediaItem &container) const
{
    QList<std::pair<QString, MediaItem>> entries;
    // Shows and artists reach down two levels, to seasons and episodes or to albums and tracks.
    // For a season or album a match by parent is enough.
    const bool twoLevels = container.isShow() || container.kind() == MediaKind::artist;
    for (const auto &[key, item] : m_metadataStore->metadata()) {
        // Ids are compared only within the same server, since another server can use the same id
        // for a different item.
        if (!_ownsDownloadKey(key) || item.serverId() != container.serverId())
            continue;
        if (item.parentId() == container.id() || (twoLevels && item.grandparentId() == container.id()))
            entries.append({key, item});
    }
    // The pairs are copies, so the caller can delete these downloads, and with them their
    // metadata, while going through the list.
    return entries;
}

QCoro::Task<bool> DownloadProvider::_releaseDownloadForProfile(QString globalKey, QString profileId, bool onlyIfShared,
                                                               std::optional<db::DownloadOwnerItem> ownerHint)
{
    co_return co_await m_life.guard(m_release->releaseDownloadForProfile(std::move(globalKey), std::move(profileId),
                                                                         onlyIfShared, std::move(ownerHint)));
}

QCoro::Task<void> DownloadProvider::deleteDownloadsForProfile(QString profileId)
{
    // A test that accepts each key makes the general release cover the whole profile.
    std::function<bool(const QString &)> everything = [](const QString &) { return true; };
    co_await m_life.guard(m_release->releaseDownloadsForProfileWhere(std::move(profileId), everything));
}

QCoro::Task<void> DownloadProvider::releaseDownloadsForProfileServers(QString profileId, QSet<QString> serverIds)
{
    // No servers means nothing to release. Returning here saves reading the profile's downloads
    // for a test that would refuse them all.
    if (serverIds.isEmpty())
        co_return;
    // The set is copied into the function, because that is passed on and may be called after this
    // frame's parameters have been moved or suspended.
    std::function<bool(const QString &)> onServers = [serverIds](const QString &key) {
        try {
            const std::optional<ParsedGlobalKey> parsed = parseGlobalKey(key);
            return parsed && serverIds.contains(parsed->serverId.value());
        } catch (...) {
            // A key that cannot be parsed belongs to no known server, so its download is kept.
            return false;
        }
    };
    co_await m_life.guard(m_release->releaseDownloadsForProfileWhere(std::move(profileId), onServers));
}

QCoro::Task<void> DownloadProvider::_releaseDownloadsForProfileWhere(QString profileId,
                                                                     std::function<bool(const QString &)> test)
{
    co_await m_life.guard(m_release->releaseDownloadsForProfileWhere(std::move(profileId), std::move(test)));
}

QCoro::Task<void> DownloadProvider::detachDownloadsForLogout()
{
    // Reset before the first await, so that from this moment no new queueing can capture an
    // ownership and the running ones are no longer current.
    m_activeProfileId.reset();
    m_metadataStore->setActiveProfileId(std::nullopt);
    // Ends the tokens of loads still on their way, so they cannot fill in owners or rules again
    // after these are cleared below.
    m_profileLoads.begin();
    const LifeGuard::Token life = m_life.token();
    // The first load and a pending reload are waited for before the owner records are removed,
    // because both can adopt downloads for a profile and so touch the same records.
    co_await life.guard(waitForInitialLoad());
    if (m_pendingProfileReload) {
        const SharedFuture<void> reload = *m_pendingProfileReload;
        try {
            co_await life.guard(reload);
        } catch (...) {
            // A failed reload leaves nothing to wait for.
        }
    }
    if (m_engine) {
        // Done before the owners are cleared, while the records still tell which profile each
        // download belonged to.
        co_await life.guard(m_engine->preparePlexMetadataForLogoutTransfer());
        co_await life.guard(m_engine->records().clearAllDownloadOwners());
    } else if (m_services.database) {
        DownloadDatabaseOperations records(m_services.database);
        co_await life.guard(records.clearAllDownloadOwners());
    }
    // Cleared only after the database work. The progress entries stay, since logging out detaches
    // the downloads from their owners and does not delete them.
    m_ownedKeys.clear();
    m_syncRules->clear();
    notifyListeners();
}

QCoro::Task<QStringList> DownloadProvider::autoDeleteWatchedDownloads(std::optional<QString> keepGlobalKey)
{
    co_return co_await m_life.guard(m_release->autoDeleteWatchedDownloads(std::move(keepGlobalKey)));
}

QCoro::Task<std::optional<QString>> DownloadProvider::deleteWatchedDownloadCandidate(QString globalKey, QString reason)
{
    co_return co_await m_life.guard(m_release->deleteWatchedDownloadCandidate(std::move(globalKey), std::move(reason)));
}

// ---- sync rules: kept and run by their own member ----

QStringList DownloadProvider::syncRuleKeysForWatchEvent(const WatchStateEvent &event)
{
    return m_syncRules->syncRuleKeysForWatchEvent(event);
}

std::optional<QString> DownloadProvider::syncRuleTitle(const QString &key)
{
    return m_syncRules->syncRuleTitle(key);
}

QCoro::Task<SyncRuleRunResult> DownloadProvider::executeSyncRuleFor(QString key, MultiServerManager &servers)
{
    const std::optional<SyncRuleResult> result =
            co_await m_life.guard(m_syncRules->executeSyncRuleFor(std::move(key), servers));
    // A rule that gave no result is reported as zero new downloads, so the caller cannot tell it
    // from a run that found nothing to queue.
    co_return SyncRuleRunResult{.newDownloads = result ? result->queuedCount : 0};
}

QCoro::Task<QStringList> DownloadProvider::executeSyncRules(MultiServerManager &servers, bool force)
{
    co_return co_await m_life.guard(m_syncRules->executeSyncRules(servers, force));
}

} // namespace zorvan
