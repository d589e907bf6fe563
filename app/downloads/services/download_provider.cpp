/*
 * Keeps the state behind the downloads screens: the engine's progress and deletion events go into
 * the progress book, its records fill the book and the metadata store, and queueing, release and
 * sync rule calls are passed on to member objects. Those members reach back through the callbacks
 * wired in initMembers and share one profile binding, one book and one store. Before attachEngine,
 * a few reads go straight to the database; attaching starts one load, kept as a shared future that
 * later refreshes wait for. A profile switch empties the profile's part of the state and reloads
 * it, with tokens and a generation number marking older work as outdated. dispose ends the life
 * token that guards the awaited work.
 */
#include "app/downloads/services/download_provider.h"

#include "app/database/table_queries.h"
#include "app/downloads/services/download_artwork_service.h"
#include "app/downloads/services/download_database_operations.h"
#include "app/downloads/services/download_metadata_pinning.h"
#include "app/downloads/services/download_provider_log.h"
#include "app/downloads/services/download_queueing.h"
#include "app/downloads/services/download_release.h"
#include "app/downloads/services/download_storage_service.h"
#include "app/downloads/services/download_sync_rules.h"
#include "app/downloads/services/engine/download_manager_service.h"
#include "app/downloads/services/offline_mode_provider.h"
#include "app/i18n/locale_settings.h"
#include "app/i18n/translations.h"
#include "app/media/events/deletion_notifier.h"
#include "app/media/events/global_key_utils.h"
#include "app/media/events/watch_patch_promotion_notifier.h"
#include "app/media/events/watch_state_notifier.h"
#include "app/media/media_backend.h"
#include "app/models/download_status.h"
#include "app/services/playback/downloaded_video_source.h"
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

// Wraps a list that is already known in a task, because the rules' connectivity hook has to return
// one. The link kinds are read when the hook is called, and the coroutine keeps its own copy of
// them.
QCoro::Task<QStringList> providerLinkKinds(QStringList kinds)
{
    co_return kinds;
}

// The services with the provider's own notifiers where none were given.
DownloadProviderServices withOwnNotifiers(DownloadProviderServices services, WatchStateNotifier *events,
                                          WatchPatchPromotionNotifier *promotions)
{
    // A notifier given from outside wins. The constructor makes its own under the same condition,
    // so the pointer passed here is null just when it is not needed.
    if (!services.watchEvents)
        services.watchEvents = events;
    if (!services.watchPromotions)
        services.watchPromotions = promotions;
    return services;
}

} // namespace

// The downloads state as its sync rules see it. A queue run is a queue
// ownership with one related-metadata context, so the parents shared by the
// leaves of a run are fetched once.
class DownloadProvider::SyncRulesHost final : public SyncRuleDownloadsHost
{
public:
    struct Run final : QueueRun
    {
        explicit Run(QueueOwnership owner) : ownership(std::move(owner)) {}
        QueueOwnership ownership;
        // Made with the run and handed to queueOne for each of its leaves. Two runs never share a
        // context, and the shared pointer keeps it alive while a leaf is still being queued.
        std::shared_ptr<RelatedMetadataDownloadContext> related = std::make_shared<RelatedMetadataDownloadContext>();
    };

    // Wraps an ownership that was captured earlier, as _associateSyncRuleDownload needs;
    // beginQueueRun captures the ownership of the present moment instead.
    static std::shared_ptr<QueueRun> runFor(QueueOwnership ownership)
    {
        return std::make_shared<Run>(std::move(ownership));
    }

    // `queueOne` queues a leaf in a run; `deleteQuietly` deletes one owned
    // download without notifying; `notify` tells the provider's listeners.
    struct Hooks
    {
        std::function<QCoro::Task<bool>(MediaItem, std::shared_ptr<MediaServerClient>, QueueOwnership, int,
                                        std::shared_ptr<RelatedMetadataDownloadContext>)>
                queueOne;
        std::function<QCoro::Task<void>(QString)> deleteQuietly;
        std::function<void()> notify;
        // May return null while there is neither a locale nor an engine; texts() of the host then
        // uses its own fallback.
        std::function<const i18n::Translations *()> texts;
        // Null when the provider was given no deletion notifier; publishDownloadDeleted then does
        // nothing.
        DeletionNotifier *deletions = nullptr;
    };

    // The first four arguments are kept as references, so the host works on the provider's live
    // state and must not outlive those members.
    SyncRulesHost(DownloadProfileBinding &binding, DownloadProgressBook &progress, DownloadMetadataStore &metadata,
                  const DownloadConnectivity &connectivity, Hooks hooks)
        : m_binding(binding),
          m_progress(progress),
          m_metadata(metadata),
          m_connectivity(connectivity),
          m_hooks(std::move(hooks))
    {}

    std::optional<QString> activeProfileId() const override { return m_binding.activeProfileId(); }
    std::shared_ptr<QueueRun> beginQueueRun() override { return runFor(m_binding.captureQueueOwnership()); }
    bool isQueueRunCurrent(const QueueRun &run) const override
    {
        // A run of another type, not made by this host, gives a null pointer and counts as
        // outdated instead of failing.
        const auto *mine = dynamic_cast<const Run *>(&run);
        return mine && m_binding.isCurrent(mine->ownership);
    }
    QCoro::Task<bool> queueSingleDownload(MediaItem item, std::shared_ptr<MediaServerClient> client, int mediaIndex,
                                          std::shared_ptr<QueueRun> run) override
    {
        // Held in the coroutine's frame, so the run and its related context stay alive until the
        // leaf has been queued.
        const std::shared_ptr<Run> mine = std::dynamic_pointer_cast<Run>(run);
        // Tested before the hook is called: after a profile switch the remaining leaves of an
        // older run answer false and are not queued for the wrong profile.
        if (!mine || !m_binding.isCurrent(mine->ownership))
            co_return false;
        co_return co_await m_hooks.queueOne(std::move(item), std::move(client), mine->ownership, mediaIndex,
                                            mine->related);
    }

    // Answers for any download of the device, also one of another profile; whether the active
    // profile owns it is a separate question for ownsDownload.
    std::optional<DownloadProgress> progressEntry(const QString &globalKey) const override
    {
        return m_progress.all().value(globalKey);
    }
    bool ownsDownload(const QString &globalKey) const override { return m_binding.owns(globalKey); }
    DownloadProgressSnapshot ownedDownloads() const override
    {
        // A separate copy, so the rules can delete downloads while walking it without disturbing
        // the walk over the book's own map.
        DownloadProgressSnapshot owned;
        for (const auto &[key, progress] : m_progress.all()) {
            if (m_binding.owns(key))
                owned.insert(key, progress);
        }
        return owned;
    }

    MetadataSnapshot metadataSnapshot() const override
    {
        // Copies the stored items, whereas the provider's metadata() hands out the resolved ones.
        MetadataSnapshot snapshot;
        for (const auto &[key, item] : m_metadata.metadata())
            snapshot.insert(key, item);
        return snapshot;
    }
    std::optional<MediaItem> metadataFor(const QString &globalKey) const override
    {
        return m_metadata.stored(globalKey);
    }
    void storeMetadata(const QString &globalKey, MediaItem item) override
    {
        m_metadata.put(globalKey, std::move(item));
    }
    void removeMetadata(const QString &globalKey) override { m_metadata.remove(globalKey); }

    bool isOffline() const override { return m_connectivity.isOffline(); }
    const i18n::Translations &texts() const override
    {
        // Asked on each call, so a locale that becomes available later takes over from the
        // fallback. The fallback is built once and kept as a member because a reference to its
        // texts is returned; a local object would leave that reference dangling.
        if (const i18n::Translations *active = m_hooks.texts())
            return *active;
        if (!m_baseTexts)
            m_baseTexts = std::make_unique<i18n::LocaleSettings>();
        return m_baseTexts->currentTranslations();
    }

    QCoro::Task<void> deleteDownloadQuietly(QString globalKey) override
    {
        return m_hooks.deleteQuietly(std::move(globalKey));
    }
    // Raises a depth counter in the shared book, so bulk runs may nest, and each begin needs its
    // matching end: after two begins and one end the depth is 1 and per-item deletion progress
    // still notifies nobody.
    void beginBulkDeletion() override { m_progress.beginBulkDeletion(); }
    void endBulkDeletion() override { m_progress.endBulkDeletion(); }
    void publishDownloadDeleted(const MediaItem &item) override
    {
        if (m_hooks.deletions)
            m_hooks.deletions->notifyDeletedItem(item, true);
    }
    void notifyListeners() override { m_hooks.notify(); }

private:
    DownloadProfileBinding &m_binding;
    DownloadProgressBook &m_progress;
    DownloadMetadataStore &m_metadata;
    const DownloadConnectivity &m_connectivity;
    Hooks m_hooks;
    // The English texts, made when no locale is given.
    mutable std::unique_ptr<i18n::LocaleSettings> m_baseTexts;
};

DownloadProvider::DownloadProvider() : DownloadProvider(DownloadProviderServices{}) {}

// Sets just these three services and leaves the others at their defaults; the main constructor
// then supplies the missing notifiers.
DownloadProvider::DownloadProvider(AppDatabaseAccess database, const ApiCacheRegistry *caches,
                                   const DownloadStorageService *storage)
    : DownloadProvider(DownloadProviderServices{.database = std::move(database), .caches = caches, .storage = storage})
{}

// The initialisers build on each other, and C++ runs them in the order the members are declared in
// the class. Whether own notifiers are needed must be read before `services` is moved from, and
// the store dereferences both notifier pointers, so m_services has to be complete by then. The
// book and the connectivity get callbacks because the engine is attached only later.
DownloadProvider::DownloadProvider(DownloadProviderServices services)
    : m_ownWatchEvents(services.watchEvents ? nullptr : std::make_unique<WatchStateNotifier>()),
      m_ownWatchPromotions(services.watchPromotions ? nullptr : std::make_unique<WatchPatchPromotionNotifier>()),
      m_services(withOwnNotifiers(std::move(services), m_ownWatchEvents.get(), m_ownWatchPromotions.get())),
      m_metadataStore(std::make_unique<DownloadMetadataStore>(m_services.database, *m_services.watchEvents,
                                                              *m_services.watchPromotions)),
      m_progress(m_binding, *m_metadataStore, [this] { return unknownTitle(); }),
      m_connectivity(m_progress, [this] { return m_engine; })
{
    initMembers();
}

DownloadProvider::~DownloadProvider()
{
    // Ends the connections and tokens while the members still exist. After an explicit dispose
    // this second call returns at once.
    dispose();
}

// Wires the members together with lambdas over `this`, so one may refer to a member that is made
// further down: the queueing hook uses m_syncRules, which is created last. None of these hooks may
// therefore run before this method has finished.
void DownloadProvider::initMembers()
{
    // A change in the metadata store becomes the provider's own changed(), so listeners need to
    // watch just one object.
    connect(m_metadataStore.get(), &DownloadMetadataStore::changed, this, [this] { notifyListeners(); });
    // Read at each call and not stored as a value, since m_engine is still null here and is set by
    // attachEngine.
    const auto engine = [this] { return m_engine; };
    const auto notify = [this] { notifyListeners(); };
    // The settings are reached through the engine, so until one is attached the catalogue's
    // default value applies.
    const auto specialsOrdering = [this] {
        SettingsService *current = settings();
        return current ? SettingsCatalogue::specialsOrdering.readFrom(*current)
                       : SettingsCatalogue::specialsOrdering.defaultValue;
    };
    // The binding, the book and the store are the same objects that the release and the sync rules
    // host receive. What one of them changes is seen by the others without any copying back.
    m_queueing = std::make_unique<DownloadQueueing>(DownloadQueueingServices{
            .binding = m_binding,
            .progress = m_progress,
            .metadata = *m_metadataStore,
            .engine = engine,
            .life = m_life.token(),
            .notifyListeners = notify,
            .isOffline = [this] { return m_connectivity.isOffline(); },
            .cellularBlockedText = [this] { return cellularBlockedText(); },
            .specialsOrdering = specialsOrdering,
            .associateSyncRuleDownload =
                    [this](db::SyncRuleItem rule, QString globalKey, QueueOwnership ownership) {
                        return _associateSyncRuleDownload(std::move(rule), std::move(globalKey), std::move(ownership));
                    },
            .markSyncRuleLinksInitialized =
                    [this](QString ruleKey) {
                        return m_syncRules->markSyncRuleDownloadLinksInitialized(std::move(ruleKey));
                    }});
    m_release = std::make_unique<DownloadRelease>(
            DownloadReleaseServices{.binding = m_binding,
                                    .progress = m_progress,
                                    .metadata = *m_metadataStore,
                                    .engine = engine,
                                    .life = m_life.token(),
                                    .notifyListeners = notify,
                                    .deletions = m_services.deletions,
                                    .unknownTitle = [this] { return unknownTitle(); }});
    // queueOne and deleteQuietly go through the provider's own methods rather than straight to
    // m_queueing and m_release, so the life guard in those methods covers work started by a sync
    // rule too.
    SyncRulesHost::Hooks hooks{
            .queueOne =
                    [this](MediaItem item, std::shared_ptr<MediaServerClient> client, QueueOwnership ownership,
                           int mediaIndex, std::shared_ptr<RelatedMetadataDownloadContext> related) {
                        return queueSingleDownload(std::move(item), std::move(client), std::move(ownership), mediaIndex,
                                                   std::move(related));
                    },
            .deleteQuietly = [this](QString globalKey) { return deleteDownloadQuietly(std::move(globalKey)); },
            .notify = notify,
            .texts = [this] { return texts(); },
            .deletions = m_services.deletions};
    // Made before the rules, because DownloadSyncRules is constructed from it below.
    m_syncRulesHost =
            std::make_unique<SyncRulesHost>(m_binding, m_progress, *m_metadataStore, m_connectivity, std::move(hooks));
    SyncRuleExecutorServices rules;
    // The check is made at the call and not here, so a provider without a database can still be
    // constructed; the rules get the exception once they ask for the database.
    rules.database = [this]() -> AppDatabase & {
        if (!m_services.database)
            throw StateError(QStringLiteral("The downloads state has no database"));
        return m_services.database();
    };
    rules.connectivity = [this] { return providerLinkKinds(m_connectivity.linkKinds()); };
    // Without an engine the first operand is null and the answer is false, so nothing is reported
    // as blocked.
    rules.blocksOnCellular = [this](const QStringList &kinds) {
        return m_engine && m_engine->shouldBlockDownloadOnCellularWith(kinds);
    };
    rules.specialsOrdering = specialsOrdering;
    m_syncRules = std::make_unique<DownloadSyncRules>(*m_syncRulesHost, std::move(rules));
}

void DownloadProvider::attachEngine(DownloadManagerService &engine)
{
    // One engine is taken for the provider's whole life: a second call, or one after dispose,
    // changes nothing. This also keeps the signals from being connected twice and the load from
    // starting twice.
    if (m_engine || m_disposed)
        return;
    m_engine = &engine;
    m_metadataStore->setEngine(&engine);
    m_progressConnection = connect(&engine, &DownloadManagerService::progress, this,
                                   [this](const DownloadProgress &update) { _onProgressUpdate(update); });
    m_deletionConnection = connect(&engine, &DownloadManagerService::deletionProgress, this,
                                   [this](const DeletionProgress &progress) { _onDeletionProgressUpdate(progress); });
    // Covers a source that was set before the engine came; setOfflineSource covers the opposite
    // order.
    if (OfflineModeProvider *source = m_connectivity.source())
        engine.setOfflineSource([source] { return source->isOffline(); });
    // A QCoro task starts running at once, so m_engine must already be set: the load uses it
    // without a check. Sharing the future lets several callers wait for the same load.
    m_initFuture = share(_loadPersistedDownloads());
}

QCoro::Task<void> DownloadProvider::ensureLoaded()
{
    co_await waitForInitialLoad();
}

QCoro::Task<void> DownloadProvider::waitForInitialLoad()
{
    // No engine has been attached, so no load was started and there is nothing to wait for.
    if (!m_initFuture)
        co_return;
    // Copied into the coroutine's frame, so the wait does not depend on the member.
    const SharedFuture<void> load = *m_initFuture;
    co_await load;
}

// ---- loading ----

QCoro::Task<void> DownloadProvider::_loadPersistedDownloads()
{
    // Rebuilds the state in a fixed order: the engine's recovery, then the owners, the records,
    // the metadata of the owned downloads, the sync rules and last the watch overlay. Records read
    // before the recovery has ended could still change under the load.
    const LifeGuard::Token life = m_life.token();
    try {
        const SharedFuture<void> recovery = m_engine->recoveryFuture();
        co_await life.guard(recovery);
    } catch (...) {
        // The recovery never fails; one that did not start leaves the records as they are.
    }
    // The catch above takes whatever ended the wait, so the token is checked once more before any
    // member is touched.
    co_await life.check();
    try {
        // Everything that the records refill is emptied first, so no entry from before the load
        // stays beside the loaded ones.
        m_progress.clear();
        m_metadataStore->clearMetadata();
        m_metadataStore->clearArtwork();
        m_queueing->clearClaims();
        m_binding.clearOwned();

        // Must come before the records are sorted through: the owners were just cleared, so
        // without this owns() would find nothing and no download would get its metadata.
        co_await life.guard(m_binding.loadOwners(m_engine));
        const std::vector<db::DownloadedMediaItem> rows = co_await life.guard(m_engine->metadata().getAllDownloads());
        // The pinned metadata of the profile's completed downloads, from the
        // records just read.
        std::vector<db::DownloadedMediaItem> completedOwned;
        const qint64 completed = toIndex(DownloadStatus::completed);
        for (const db::DownloadedMediaItem &row : rows) {
            if (row.status == completed && m_binding.owns(row.globalKey))
                completedOwned.push_back(row);
        }
        // One read for all the completed owned records instead of one for each. A key missing from
        // the map, such as that of a queued download, is looked up on its own in
        // hydrateDownloadMetadata.
        const auto pinned = std::make_shared<const PinnedMetadataMap>(co_await life.guard(
                m_engine->metadata().getPinnedMetadataOf(m_binding.activeProfileId(), std::move(completedOwned))));
        // Shared by all the passes of the loop, so the profile's scope for a server can be
        // remembered from one download to the next.
        ProfileScopeMemo scopes;
        // Left empty on purpose: hydrateDownloadMetadata takes an empty function as never stale.
        const std::function<bool()> neverStale;
        for (const db::DownloadedMediaItem &row : rows) {
            DownloadProgress progress;
            progress.globalKey = row.globalKey;
            // A stored index that matches no status is read as queued, and a total size that is
            // not known becomes 0 bytes.
            progress.status = downloadStatusFromIndex(row.status).value_or(DownloadStatus::queued);
            progress.progress = int(row.progress);
            progress.downloadedBytes = row.downloadedBytes;
            progress.totalBytes = row.totalBytes.value_or(0);
            progress.errorMessage = row.errorMessage;
            // Each record goes into the book, whoever owns it, because the book covers the whole
            // device. The views for the active profile filter by ownership when they are read.
            m_progress.put(row.globalKey, progress);
            m_metadataStore->putArtwork(row.globalKey, DownloadedArtwork{row.thumbPath});
            // Only owned downloads get metadata here, and `false` rules out fetching what is
            // missing; refreshMetadataFromCache passes true and may fetch it later.
            if (m_binding.owns(row.globalKey))
                co_await life.guard(hydrateDownloadMetadata(row.globalKey, pinned, false, neverStale, &scopes));
        }
        co_await life.guard(_loadSyncRules());
        co_await life.guard(_applyOfflineWatchOverlay());
        providerLog().info(QStringLiteral("Loaded %1 downloads, %2 metadata entries, and %3 sync rules")
                                   .arg(m_progress.all().size())
                                   .arg(m_metadataStore->metadata().size())
                                   .arg(m_syncRules->syncRules().size()));
        // Sent once for the whole load, after the rules and the overlay, and not for each record.
        notifyListeners();
    } catch (...) {
        // The failure ends here and is not passed on: those waiting for the shared future
        // continue, with whatever had been loaded up to that point.
        providerLog().error(QStringLiteral("Failed to load persisted downloads"), errorText(std::current_exception()));
    }
}

QCoro::Task<void> DownloadProvider::_loadSyncRules()
{
    // A load begun before a profile switch leaves the rules to the newer one.
    const LifeGuard::Token still = m_binding.current();
    // The guard below covers just this one wait; the function lets the loader make the same test
    // between its own steps.
    std::function<bool()> isCurrent = [still] { return still.alive(); };
    co_await still.guard(m_syncRules->loadSyncRules(isCurrent));
}

QCoro::Task<void> DownloadProvider::loadProfileScopedState()
{
    // Taken once for both steps, so the owners and the rules belong to the same profile. A switch
    // between the two leaves the rest to the reload started by that switch.
    const LifeGuard::Token still = m_binding.current();
    co_await still.guard(m_binding.loadOwners(m_engine));
    co_await still.guard(_loadSyncRules());
}

void DownloadProvider::setActiveProfileId(std::optional<QString> profileId)
{
    // Setting the same profile again must not empty the state, since what follows throws away the
    // owners, claims, rules and metadata.
    if (profileId == m_binding.activeProfileId())
        return;
    // The binding changes first and the old profile's state is cleared in the same call, without a
    // wait in between, so no listener sees the new profile with the old one's downloads. The book
    // itself is kept, as it holds the downloads of every profile.
    m_binding.bind(std::move(profileId));
    m_queueing->clearClaims();
    m_binding.clearOwned();
    m_syncRules->clear();
    m_metadataStore->clearMetadata();
    // Read back from the binding because `profileId` has been moved from.
    m_metadataStore->setActiveProfileId(m_binding.activeProfileId());
    // Tells the screens at once, before the reload, so the previous profile's downloads disappear
    // without waiting for the database.
    notifyListeners();
    // Without an engine there is nothing to reload yet; the load started by attachEngine reads the
    // owners of whichever profile is active then. The future is kept so that
    // detachDownloadsForLogout can wait for it.
    if (m_engine)
        m_pendingProfileReload = share(_reloadProfileScopedStateForActiveProfile());
}

QCoro::Task<void> DownloadProvider::_reloadProfileScopedStateForActiveProfile()
{
    // The token and the generation are both taken before the first wait, so they stand for the
    // profile this reload was started for and not for one chosen meanwhile.
    const LifeGuard::Token still = m_binding.current();
    const quint64 generation = profileGeneration();
    // The initial load clears the owners and the metadata, so running beside it could wipe out
    // what this reload brings in.
    co_await still.guard(waitForInitialLoad());
    co_await still.guard(loadProfileScopedState());
    // Needs the owners loaded by the step before, since it walks the owned keys only.
    co_await still.guard(refreshMetadataFromCache());
    co_await still.guard(_applyOfflineWatchOverlay(generation));
    // The refresh notifies only when some metadata was found; this call also reports new owners
    // and rules when there was none.
    if (still.alive())
        notifyListeners();
}

// ---- events ----

void DownloadProvider::_onProgressUpdate(const DownloadProgress &update)
{
    if (m_disposed)
        return;
    providerLog().debug(QStringLiteral("Progress update received: %1 - %2 - %3%")
                                .arg(update.globalKey, enumText(update.status), QString::number(update.progress)));
    // Kept for any download, owned or not. An event without a path leaves the artwork held before
    // in place.
    if (update.thumbPath)
        m_metadataStore->putArtwork(update.globalKey, DownloadedArtwork{update.thumbPath});
    const DownloadProgressBook::Applied applied = m_progress.apply(update);
    // The book has kept the event in any case; signals go out only for the active profile's
    // downloads, so another profile's transfer does not redraw the screens.
    if (applied.owned) {
        Q_EMIT progressChanged(applied.globalKey);
        // Set just for the length of the changed() signal, so a directly connected listener can
        // limit its work to this one download. A step from 40 to 41 percent sets the key, a step
        // from downloading to completed does not. Without the reset below, a later general change
        // would be taken for such a small one.
        if (applied.figuresOnly)
            m_progress.setProgressOnlyChange(applied.globalKey);
        notifyListeners();
        m_progress.setProgressOnlyChange(std::nullopt);
    }
}

void DownloadProvider::_onDeletionProgressUpdate(const DeletionProgress &progress)
{
    if (m_disposed)
        return;
    // The event is applied in any case; the result only decides whether the screens hear of it.
    if (m_progress.applyDeletion(progress))
        notifyListeners();
}

void DownloadProvider::notifyListeners()
{
    // The one gate for changed(). The members hold this method as a callback and may still call it
    // after dispose, when nothing may be emitted any more.
    if (!m_disposed)
        Q_EMIT changed();
}

// ---- reading ----

InsertionOrderedMap<MediaItem> DownloadProvider::metadata() const
{
    return m_metadataStore->resolvedItems();
}

QCoro::Task<QList<MediaItem>> DownloadProvider::getDownloadedEpisodesForShow(QString showId)
{
    // The book is filled by the engine's records and events, so without an engine it cannot answer
    // and the episodes come from the database and the metadata caches.
    if (!m_engine)
        co_return co_await m_life.guard(cachedEpisodesForShow(std::move(showId)));
    co_return m_progress.downloadedEpisodesForShow(showId);
}

std::optional<DownloadedArtwork> DownloadProvider::getArtworkPaths(const QString &globalKey) const
{
    return m_metadataStore->artwork(globalKey);
}

std::optional<QString> DownloadProvider::getArtworkLocalPath(const QString &serverId,
                                                             const std::optional<QString> &artworkPath) const
{
    if (!artworkPath || !m_services.storage || serverId.isEmpty())
        return std::nullopt;
    // Any failure while the path is worked out, a refused server id included, counts as having no
    // local artwork, so the caller gets an empty result and no exception.
    try {
        return DownloadArtworkService::localPathSync(*m_services.storage, ServerId(serverId), artworkPath);
    } catch (...) {
        return std::nullopt;
    }
}

QString DownloadProvider::cellularBlockedText() const
{
    // The fixed English sentence below is used only while neither a locale nor an engine can give
    // a translation.
    if (const i18n::Translations *t = texts())
        return t->settings()->cellularDownloadBlocked();
    return QStringLiteral("Downloads are blocked on cellular. Use Wi-Fi or change the setting.");
}

// ---- database reads before the engine runs ----

QCoro::Task<DownloadProvider::OwnedDownload> DownloadProvider::findCompletedDownload(QString globalKey)
{
    const std::optional<QString> &active = m_binding.activeProfileId();
    if (!m_services.database || !active || active->isEmpty())
        co_return OwnedDownload{};
    // Copied, because the job runs later and the active profile may have changed by then.
    const QString profileId = *active;
    auto job = [&](db::Connection &c) {
        // The status is stored as the number of the enum value, so the value is turned into its
        // index before it is compared.
        const db::SqlValue params[] = {db::sqlText(globalKey), qint64(toIndex(DownloadStatus::completed))};
        OwnedDownload found{.row = db::selectOne<db::DownloadedMediaItem>(c, "global_key = ? AND status = ?", params)};
        // The owner is asked for in the same job as the record. The result keeps three cases
        // apart: no completed record, a record the profile does not own, and an owned one;
        // getVideoFilePath logs the first two differently.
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
    // With an engine the owners are held in memory, so a download of another profile is turned
    // away without a database read. Without one the database alone decides.
    if (m_engine && !m_binding.owns(globalKey))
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
    // The database must name the profile as owner and, once an engine is attached, the owners in
    // memory must agree. An ownership given up in either place is enough to refuse the file.
    if (!found.owned || (m_engine && !m_binding.owns(globalKey))) {
        appLogger(lcPlayback()).warning(QStringLiteral("Profile does not own downloaded item: ") + globalKey);
        co_return std::nullopt;
    }
    if (!m_services.storage) {
        appLogger(lcPlayback()).debug(QStringLiteral("No download storage to find the file of ") + globalKey);
        co_return std::nullopt;
    }
    const std::optional<DownloadedVideoSource> source =
            resolveDownloadedVideoSource(*m_services.storage, *found.row, mediaIndex, mediaSourceId, true);
    // A record whose file cannot be resolved ends in the same empty result as no record, so
    // callers have one case to handle.
    if (!source)
        co_return std::nullopt;
    co_return QString(source->path);
}

QCoro::Task<QList<MediaItem>> DownloadProvider::cachedEpisodesForShow(QString showId)
{
    // Works in two stages: one database job collects the completed episodes with their owner's
    // backend, then each owned one is read from that backend's cache. Episodes without cached
    // metadata are left out, so the list can be shorter than the number of downloads.
    QList<MediaItem> episodes;
    const std::optional<QString> &active = m_binding.activeProfileId();
    if (!m_services.database || !m_services.caches || !active || active->isEmpty())
        co_return episodes;
    const QString profileId = *active;
    struct Found
    {
        db::DownloadedMediaItem row;
        // Unset means that the profile does not own the record. An owner without a backend name is
        // stored as a set but empty name, so the two cases stay apart.
        std::optional<QString> backend;
    };
    auto job = [&](db::Connection &c) {
        const db::SqlValue params[] = {db::sqlText(showId), qint64(toIndex(DownloadStatus::completed))};
        std::vector<Found> found;
        for (db::DownloadedMediaItem &row : db::selectRows<db::DownloadedMediaItem>(
                     c, {.where = "type = 'episode' AND grandparent_rating_key = ? AND status = ?", .params = params}))
            found.push_back({std::move(row), std::nullopt});
        // The records are those of the whole device, so each is checked against the profile's
        // owner entries.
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
        // A backend name that is missing or not recognised falls back to plex.
        const MediaBackend backend = enumFromName<MediaBackend>(*f.backend).value_or(MediaBackend::plex);
        // The cache is keyed by the client scope where one is recorded, else by the server: a
        // record of server "s1" with no scope, or an empty one, is looked up under "s1".
        const QString scope = f.row.clientScopeId.value_or(QString()).isEmpty() ? f.row.serverId : *f.row.clientScopeId;
        // Inside the loop, so one episode whose cache cannot be read is logged and skipped while
        // the others are still returned.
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
DownloadProvider::hydrateDownloadMetadata(QString globalKey, std::shared_ptr<const PinnedMetadataMap> pinned,
                                          bool fetchOnMiss, std::function<bool()> isStale, ProfileScopeMemo *scopes)
{
    // Looks for the item in the pinned map, then in the engine's metadata, then over the network
    // if the caller allows it. The result tells three outcomes apart: stale, where the caller
    // should stop; no metadata found; or the item, with a mark if it had to be fetched.
    const LifeGuard::Token life = m_life.token();
    const auto stale = [&isStale] { return isStale && isStale(); };
    std::optional<ParsedGlobalKey> parsed;
    try {
        parsed = parseGlobalKey(globalKey);
    } catch (...) {
        parsed.reset();
    }
    // A key that cannot be parsed, or a missing engine, gives an empty result and leaves the store
    // as it was.
    if (!parsed || !m_engine)
        co_return DownloadMetadataHydration{};
    const QString serverId = parsed->serverId.value();
    const std::optional<QString> &activeProfileId = m_binding.activeProfileId();
    std::optional<MediaItem> item;
    if (pinned) {
        if (const auto it = pinned->find(globalKey); it != pinned->end())
            item = it->second;
    }
    if (!item)
        item = co_await life.guard(m_engine->metadata().lookupMetadata(serverId, parsed->id, activeProfileId, true));
    // Tested after a wait and before the store is written. If the profile changed during the
    // lookup, the old profile's item would otherwise land in the store of the new one.
    if (stale())
        co_return DownloadMetadataHydration{.stale = true};
    bool networkFilled = false;
    // Fetched only if the book still holds the download, so one deleted while the refresh was
    // under way is not fetched again, and only with an active profile, since the item is pinned
    // for it.
    if (!item && fetchOnMiss && m_progress.all().contains(globalKey) && activeProfileId) {
        item = co_await life.guard(m_engine->metadata().fetchAndPinMetadata(serverId, parsed->id, *activeProfileId));
        if (stale())
            co_return DownloadMetadataHydration{.stale = true};
        networkFilled = item.has_value();
    }
    if (!item) {
        // Nothing was found anywhere, so an entry kept from earlier is dropped too and no outdated
        // item stays on show.
        m_metadataStore->remove(globalKey);
        co_return DownloadMetadataHydration{.networkFilled = networkFilled};
    }
    m_metadataStore->put(globalKey, *item);
    // Only episodes and tracks continue to the parent step below; a film, for example, is finished
    // here.
    if (!item->isEpisode() && item->kind() != MediaKind::track)
        co_return DownloadMetadataHydration{.metadata = item, .networkFilled = networkFilled};
    std::optional<QString> scope;
    // The loops pass one memo for all their downloads; a caller without a memo has the scope
    // resolved for this download alone.
    if (scopes)
        scope = co_await life.guard(
                m_engine->metadata().profileClientScopeIdForServer(serverId, activeProfileId, *scopes));
    else
        scope = co_await life.guard(m_engine->metadata().profileClientScopeIdForServer(serverId, activeProfileId));
    // The item itself was stored before this wait; the test keeps the parents from being added
    // after a profile switch.
    if (stale())
        co_return DownloadMetadataHydration{.stale = true};
    // The parents are taken from the pinned map alone, so a caller that passes no map gets the
    // item without them.
    if (pinned)
        m_metadataStore->loadParentMetadataFromMap(*item, *pinned, scope);
    co_return DownloadMetadataHydration{.metadata = item, .networkFilled = networkFilled};
}

QCoro::Task<void> DownloadProvider::_applyOfflineWatchOverlay(std::optional<quint64> expectedProfileGeneration)
{
    // Stays empty when no generation is expected, as in the initial load, and the overlay is then
    // applied without a test for a profile switch.
    std::function<bool()> isStale;
    if (expectedProfileGeneration) {
        const quint64 expected = *expectedProfileGeneration;
        // The life token is tested first: once the provider is gone, the `||` stops there and
        // profileGeneration() is not called on a destroyed object.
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
    // Checks the life token before any member is read, for the same reason as in the overlay's
    // test.
    const std::function<bool()> isStale = [this, life, generation] {
        return !life.alive() || m_disposed || profileGeneration() != generation;
    };
    // The owned keys come from the book, which is filled by the initial load; started earlier, the
    // walk could miss downloads.
    co_await life.guard(waitForInitialLoad());
    if (isStale())
        co_return;
    const QStringList keys = m_progress.ownedKeysInOrder();
    // No owned downloads means no metadata to refresh, but the overlay is still applied.
    if (keys.isEmpty()) {
        co_await life.guard(_applyOfflineWatchOverlay(generation));
        co_return;
    }
    // All pinned metadata is read once and shared by the walk, so a separate lookup is made only
    // for the keys missing from it.
    const auto pinned = std::make_shared<const PinnedMetadataMap>(
            co_await life.guard(m_engine->metadata().getAllPinnedMetadata(m_binding.activeProfileId())));
    if (isStale())
        co_return;
    // Each key counts in one of the three, except a key that throws, which counts in none. Of 10
    // keys with 6 hits, 2 fills and 1 failure, 1 is unresolved, and the three add up to 9.
    int hits = 0, fills = 0, unresolved = 0;
    ProfileScopeMemo scopes;
    for (const QString &key : keys) {
        try {
            const DownloadMetadataHydration result =
                    co_await life.guard(hydrateDownloadMetadata(key, pinned, true, isStale, &scopes));
            // Ends the whole refresh and not just this key: the profile has changed, so the
            // remaining keys, the overlay and the notification no longer apply.
            if (result.stale)
                co_return;
            if (!result.metadata)
                ++unresolved;
            else if (result.networkFilled)
                ++fills;
            else
                ++hits;
        } catch (...) {
            // A single key that fails is logged and the walk goes on, so one unreachable server
            // does not hold back the metadata of the others.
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
    // If all the keys stayed unresolved or failed, no item was loaded, and the listeners are not
    // told from here.
    if (hits + fills > 0)
        notifyListeners();
}

// ---- controls ----

QCoro::Task<void> DownloadProvider::pauseDownload(QString globalKey)
{
    // Points into the book's map, so it is used only before the wait; events that arrive meanwhile
    // may change the map.
    const DownloadProgress *held = m_progress.find(globalKey);
    if (!m_engine || !held || !m_binding.owns(globalKey))
        co_return;
    // A request that does not fit the status, such as pausing a completed or failed download, is
    // dropped without an error.
    if (held->status != DownloadStatus::downloading && held->status != DownloadStatus::queued)
        co_return;
    co_await m_life.guard(m_engine->pauseDownload(globalKey));
}

QCoro::Task<void> DownloadProvider::resumeDownload(QString globalKey, std::shared_ptr<MediaServerClient> client)
{
    const DownloadProgress *held = m_progress.find(globalKey);
    // Only a paused download is resumed here; a failed one goes through retryDownload, which in
    // turn accepts no other status.
    if (!m_engine || !held || !m_binding.owns(globalKey) || held->status != DownloadStatus::paused)
        co_return;
    co_await m_life.guard(m_engine->resumeDownload(globalKey, std::move(client)));
}

QCoro::Task<void> DownloadProvider::retryDownload(QString globalKey, std::shared_ptr<MediaServerClient> client)
{
    const DownloadProgress *held = m_progress.find(globalKey);
    if (!m_engine || !held || !m_binding.owns(globalKey) || held->status != DownloadStatus::failed)
        co_return;
    co_await m_life.guard(m_engine->retryDownload(globalKey, std::move(client)));
}

QCoro::Task<void> DownloadProvider::cancelDownload(QString globalKey)
{
    co_await m_life.guard(m_release->cancelDownload(std::move(globalKey)));
}

void DownloadProvider::resumeQueuedDownloads(std::shared_ptr<MediaServerClient> client)
{
    if (m_engine)
        m_engine->resumeQueuedDownloads(std::move(client));
}

QCoro::Task<void> DownloadProvider::setDownloadLocation(QString path)
{
    // Unlike the pause and resume calls, this does not pass silently, so the caller learns that
    // the location was not set. As it is thrown in a coroutine, the exception arrives when the
    // task is awaited.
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
    // Looked up without a profile, whereas hydrateDownloadMetadata passes the active one.
    co_return co_await m_life.guard(m_engine->metadata().lookupMetadata(serverId, ratingKey));
}

// ---- binding ----

void DownloadProvider::setOfflineSource(OfflineModeProvider *source)
{
    // Kept by the connectivity even without an engine, so attachEngine can hand it over later.
    m_connectivity.setSource(source);
    if (m_engine) {
        // The function given to the engine holds the bare pointer, so a source has to be replaced
        // or cleared through this method before it is destroyed.
        if (source)
            m_engine->setOfflineSource([source] { return source->isOffline(); });
        else
            m_engine->setOfflineSource({});
    }
}

void DownloadProvider::dispose()
{
    if (m_disposed)
        return;
    m_connectivity.dispose();
    disconnect(m_progressConnection);
    disconnect(m_deletionConnection);
    m_metadataStore->dispose();
    // From here on changed() is no longer emitted, late engine events are ignored and attachEngine
    // refuses an engine.
    m_disposed = true;
    // Ends the token that the guards and the stale tests look at, so suspended work does not carry
    // on into a provider that is being taken down.
    m_life.end();
    m_binding.end();
}

SettingsService *DownloadProvider::settings() const
{
    return m_engine ? m_engine->settings() : nullptr;
}

const i18n::Translations *DownloadProvider::texts() const
{
    // The texts given to the provider win over the engine's. Null means that neither exists, so
    // each caller needs a fixed text of its own to fall back on.
    if (m_services.texts)
        return &m_services.texts();
    if (m_engine)
        return &m_engine->texts();
    return nullptr;
}

QString DownloadProvider::unknownTitle() const
{
    // The book and the release hold this method as a callback, so the title follows the texts in
    // force when it is asked for.
    if (const i18n::Translations *t = texts())
        return t->common()->unknown();
    return QStringLiteral("Unknown");
}

// ---- queueing, release: the member objects ----

QCoro::Task<int> DownloadProvider::queueDownload(MediaItem item, std::shared_ptr<MediaServerClient> client,
                                                 DownloadQueueOptions options, DownloadVersionConfig versionConfig)
{
    // The queueing object does the work, and the guard ties the wait to the provider's life. The
    // arguments are taken by value and moved on, because a coroutine can still be running when the
    // caller's variables are gone.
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
    // The sync rules reach this through the queueOne hook, which passes the ownership and the
    // related context of its run but no version settings.
    co_return co_await m_life.guard(m_queueing->queueSingleDownload(std::move(leaf), std::move(client), ownership,
                                                                    mediaIndex, std::move(relatedContext),
                                                                    std::move(versionConfig)));
}

QCoro::Task<void> DownloadProvider::_associateSyncRuleDownload(db::SyncRuleItem rule, QString globalKey,
                                                               QueueOwnership ownership)
{
    // The run carries the ownership captured when the queueing began. A run from beginQueueRun
    // would take the present profile instead, and a switch made in between would go unnoticed.
    const std::shared_ptr<SyncRuleDownloadsHost::QueueRun> run = SyncRulesHost::runFor(std::move(ownership));
    co_await m_life.guard(m_syncRules->associateSyncRuleDownload(std::move(rule), std::move(globalKey), run));
}

QCoro::Task<void> DownloadProvider::deleteDownload(QString globalKey)
{
    // `true` lets the release notify the listeners; the quiet variant passes false, for sync rules
    // that delete several downloads and notify through their own hook.
    co_await m_life.guard(m_release->deleteDownload(std::move(globalKey), true));
}

QCoro::Task<void> DownloadProvider::deleteDownloadQuietly(QString globalKey)
{
    co_await m_life.guard(m_release->deleteDownload(std::move(globalKey), false));
}

QCoro::Task<void> DownloadProvider::deleteDownloadsForProfile(QString profileId)
{
    // Accepts each key, so all of the profile's downloads are released. The profile is the one
    // named by the caller, which need not be the active one.
    std::function<bool(const QString &)> everything = [](const QString &) { return true; };
    co_await m_life.guard(m_release->releaseDownloadsForProfileWhere(std::move(profileId), everything));
}

QCoro::Task<void> DownloadProvider::releaseDownloadsForProfileServers(QString profileId, QSet<QString> serverIds)
{
    // With no servers the test below would accept no key, so the release is not started at all.
    if (serverIds.isEmpty())
        co_return;
    // The set is copied into the function, which is called later, while the release is running.
    std::function<bool(const QString &)> onServers = [serverIds](const QString &key) {
        try {
            const std::optional<ParsedGlobalKey> parsed = parseGlobalKey(key);
            return parsed && serverIds.contains(parsed->serverId.value());
        } catch (...) {
            // A key that cannot be parsed belongs to no known server and is left alone rather than
            // released.
            return false;
        }
    };
    co_await m_life.guard(m_release->releaseDownloadsForProfileWhere(std::move(profileId), onServers));
}

QCoro::Task<void> DownloadProvider::detachDownloadsForLogout()
{
    // The profile is unbound before anything is awaited, so work begun for it is outdated from
    // here on. The initial load and a pending reload are then waited for, and only after that are
    // the owners cleared: a load still running could otherwise put owners back.
    m_binding.bind(std::nullopt);
    m_metadataStore->setActiveProfileId(std::nullopt);
    const LifeGuard::Token life = m_life.token();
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
        // Runs while the owner entries still exist; the next call clears them, so the two must not
        // change places.
        co_await life.guard(m_engine->preparePlexMetadataForLogoutTransfer());
        co_await life.guard(m_engine->records().clearAllDownloadOwners());
    } else if (m_services.database) {
        // Without an engine the owner entries are still in the database, so they are cleared
        // through a short-lived object that stays in the coroutine's frame until the wait is over.
        DownloadDatabaseOperations records(m_services.database);
        co_await life.guard(records.clearAllDownloadOwners());
    }
    // Cleared in memory after the waits, since the initial load may have filled the owners and the
    // rules again. The downloads themselves stay in the book; they just belong to nobody now.
    m_binding.clearOwned();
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
    // No result counts as 0 new downloads, so a rule that did not run looks the same to the caller
    // as one that found nothing to queue; a result with 3 queued gives 3.
    co_return SyncRuleRunResult{.newDownloads = result ? result->queuedCount : 0};
}

QCoro::Task<QStringList> DownloadProvider::executeSyncRules(MultiServerManager &servers, bool force)
{
    // `servers` is held by reference for the whole run, so the caller must keep it alive until the
    // task has ended.
    co_return co_await m_life.guard(m_syncRules->executeSyncRules(servers, force));
}

} // namespace zorvan
