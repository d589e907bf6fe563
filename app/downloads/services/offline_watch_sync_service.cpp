/*
 * Stores watch marks and progress in a database queue while servers cannot be reached, and later
 * exchanges them with the servers in both directions. Each queued row carries the profile and the
 * client scope it was made under, and replay looks for that same scope. A two-way sync first
 * pushes pending rows one by one, then pulls the state of the active profile's downloads and
 * publishes the differences. Rows are deleted or updated only if they are unchanged, so a newer
 * action made during a push survives. Running flags keep pushes and two-way syncs from overlapping
 * with themselves.
 */
#include "app/downloads/services/offline_watch_sync_service.h"

#include "app/database/download_operations.h"
#include "app/downloads/services/download_database_operations.h"
#include "app/downloads/services/offline_mode_provider.h"
#include "app/downloads/services/offline_watch_log.h"
#include "app/media/events/global_key_utils.h"
#include "app/media/events/watch_patch_promotion_notifier.h"
#include "app/media/media_backend.h"
#include "app/media/media_server_client.h"
#include "app/services/plex/plex_client.h"
#include "app/services/servers/api_cache.h"
#include "app/services/servers/multi_server_manager.h"
#include "app/services/settings/settings_service.h"
#include "app/services/watch/watch_state_resolver.h"
#include "app/services/watch/watched_mark_mirror.h"
#include "app/utils/async/task_helpers.h"
#include "app/utils/clock.h"
#include "app/utils/errors.h"
#include "app/utils/http/active_client_scope.h"
#include "app/utils/logging/app_logger.h"
#include "app/utils/text/optional_text.h"

#include <algorithm>

namespace zorvan {

namespace {

// The actionType of a progress row; the other types are the names of the WatchMark values.
const char *const kProgressAction = "progress";

AppLogger offlineSyncLog()
{
    return appLogger(lcOfflineWatch());
}

bool hasText(const std::optional<QString> &text)
{
    return text && !text->isEmpty();
}

// The revision an offline patch id ("o:<profile>:<row>:<revision>") names.
std::optional<qint64> offlineActionRevision(const std::optional<WatchPatchId> &patchId)
{
    if (!patchId)
        return std::nullopt;
    const QString &value = patchId->value();
    // Only the prefix and the last part are examined. In "o:p1:7:42" the last colon is at index 6,
    // which gives revision 42; in "o:42" it is the colon of the prefix at index 1, so there is no
    // revision.
    const qsizetype last = value.lastIndexOf(QLatin1Char(':'));
    if (!value.startsWith(QStringLiteral("o:")) || last <= 1)
        return std::nullopt;
    bool ok = false;
    const qint64 revision = value.mid(last + 1).toLongLong(&ok);
    // A last part that is not a number yields no revision instead of 0, which toLongLong() returns
    // on failure.
    return ok ? std::optional<qint64>(revision) : std::nullopt;
}

// A missing item and a missing count both read as not watched, so callers can compare a server
// item with an absent cache entry.
bool hasViews(const std::optional<MediaItem> &item)
{
    return item && item->viewCount().value_or(0) > 0;
}

} // namespace

// What one replay achieved. The row id and revision name the exact row state that was sent, so
// replayAction() can delete just that state; persisted stays false when the server is not known to
// have stored the action.
struct OfflineWatchSyncService::ReplayResult
{
    bool persisted = false;
    qint64 revision = 0;
    qint64 rowId = 0;
};

// Downloads that share a server and a scope and so are read through one client. Episodes are
// gathered under their season, so a single request for the season's children answers for several
// of them; the others are fetched one at a time.
struct OfflineWatchSyncService::PullGroup
{
    std::optional<QString> scope;
    QString serverId;
    QList<std::pair<QString, QSet<QString>>> seasons; // in first-seen order
    QStringList others;
};

OfflineWatchSyncService::OfflineWatchSyncService(AppDatabaseAccess database)
    : OfflineWatchSyncService(OfflineWatchSyncServices{.database = std::move(database)})
{}

OfflineWatchSyncService::OfflineWatchSyncService(OfflineWatchSyncServices services) : m_services(std::move(services))
{
    // Without a database there is no queued progress to drop, so the events are not followed at
    // all.
    if (m_services.watchStates && m_services.database)
        m_watchStateSubscription.emplace(
                m_services.watchStates->listen([this](const WatchStateEvent &event) { onWatchStateChanged(event); }));
}

OfflineWatchSyncService::~OfflineWatchSyncService()
{
    dispose();
}

void OfflineWatchSyncService::dispose()
{
    if (m_disposed)
        return;
    // Set first, so that the event and offline mode handlers return early while the rest is taken
    // down. The destructor calls this again without effect.
    m_disposed = true;
    m_life.end();
    m_watchStateSubscription.reset();
    if (m_offlineModeListener)
        disconnect(m_offlineModeListener);
    m_offlineMode = nullptr;
}

// ---- profile ----

void OfflineWatchSyncService::setActiveProfileId(std::optional<QString> profileId, std::optional<int> profileCount)
{
    // Both members are stored before the adoption starts, because it reads m_profileCount to
    // decide whether it may run.
    m_profileId = std::move(profileId);
    m_profileCount = profileCount;
    if (hasText(m_profileId) && m_services.database)
        runDetached(adoptLegacyWatchActionsForProfile(m_profileId),
                    QStringLiteral("Adopting legacy offline watch actions failed"));
}

QCoro::Task<void> OfflineWatchSyncService::adoptLegacyWatchActionsForProfile(std::optional<QString> profileId)
{
    if (!hasText(profileId) || m_adoptedProfiles.contains(*profileId))
        co_return;
    const QString id = *profileId;
    // Inserted before the wait, so that calls arriving meanwhile from the queries or the push do
    // not start a second adoption for the same profile. Every path that did not adopt takes the id
    // out again, which lets a later call retry.
    m_adoptedProfiles.insert(id);
    // An empty count also differs from 1, so an unknown number of profiles is treated like
    // several.
    if (m_profileCount != 1) {
        // Rows without a profile belong to no one while several profiles (or
        // an unknown number) exist: asked again later.
        m_adoptedProfiles.remove(id);
        co_return;
    }
    const LifeGuard::Token life = m_life.token();
    std::exception_ptr failure;
    try {
        co_await life.guard(m_services.database().adoptLegacyOfflineWatchActionsForProfile(id));
    } catch (...) {
        failure = std::current_exception();
    }
    // Logged and not rethrown: the callers go on with the rows that already have a profile.
    if (failure) {
        m_adoptedProfiles.remove(id);
        offlineSyncLog().warning(QStringLiteral("Failed to adopt legacy offline watch actions for ") + id,
                                 errorText(failure));
    }
}

// ---- client scopes ----

std::optional<QString> OfflineWatchSyncService::activeClientScopeIdForServer(const QString &serverId) const
{
    // Answers only from a client the manager currently has; there is no fallback to stored data
    // here, unlike in clientScopeIdForItem().
    if (!m_services.servers)
        return std::nullopt;
    const std::shared_ptr<MediaServerClient> client = m_services.servers->getClient(serverId);
    if (!client)
        return std::nullopt;
    return resolveActiveClientScopeId(client->scopedServerId(), serverId);
}

std::optional<QString> OfflineWatchSyncService::activeClientScopeIdForGlobalKey(const QString &globalKey) const
{
    // A key that cannot be parsed counts as having no scope, so one bad key does not fail a whole
    // batch of status queries.
    try {
        const std::optional<ParsedGlobalKey> parsed = parseGlobalKey(globalKey);
        if (parsed)
            return activeClientScopeIdForServer(parsed->serverId.value());
    } catch (...) {
        offlineSyncLog().debug(QStringLiteral("No scope for the key ") + globalKey,
                               errorText(std::current_exception()));
    }
    return std::nullopt;
}

QCoro::Task<std::optional<QString>> OfflineWatchSyncService::clientScopeIdForItem(QString serverId, QString ratingKey)
{
    // The current client's scope is preferred. Without a client, the scope stored with the
    // download still tells which user the action belongs to.
    if (std::optional<QString> active = activeClientScopeIdForServer(serverId))
        co_return active;
    const LifeGuard::Token life = m_life.token();
    DownloadRecordOperations records(m_services.database);
    const std::optional<db::DownloadedMediaItem> download =
            co_await life.guard(records.getDownloadedMedia(buildGlobalKey(serverId, ratingKey)));
    const std::optional<QString> stored =
            download ? resolveActiveClientScopeId(download->clientScopeId, serverId) : std::nullopt;
    // A download queued through another Plex profile is this profile's item too.
    if (stored && isPlexProfileScopeId(*stored) && hasText(m_profileId))
        co_return PlexProfileScopeId(serverId, *m_profileId).value();
    // May be empty; the action is then queued without a scope, and clientForAction() decides at
    // replay whether it can be sent.
    co_return stored;
}

// ---- queueing ----

QCoro::Task<OfflineQueueReceipt> OfflineWatchSyncService::queueProgressUpdate(qint64 durationMs, QString ratingKey,
                                                                              QString serverId, qint64 viewOffsetMs)
{
    if (!m_services.database)
        throw StateError(QStringLiteral("OfflineWatchSyncService has no database"));
    const LifeGuard::Token life = m_life.token();
    // Decided now, with the threshold that applies now, and stored in the row. The replay uses the
    // stored flag and does not calculate it again.
    const bool shouldMarkWatched = isWatchedByProgress(viewOffsetMs, durationMs, serverId);
    const std::optional<QString> scope = co_await life.guard(clientScopeIdForItem(serverId, ratingKey));
    // Read once after the wait, so that the row and the receipt name the same profile even if the
    // active one changes during the write.
    const std::optional<QString> profile = m_profileId;
    const WatchActionItem item{
            .serverId = ServerId(serverId), .ratingKey = ratingKey, .profileId = profile, .clientScopeId = scope};
    const WatchProgress progress{
            .viewOffsetMs = viewOffsetMs, .durationMs = durationMs, .shouldMarkWatched = shouldMarkWatched};
    const WatchWriteResult written = co_await life.guard(m_services.database().upsertProgressAction(item, progress));
    // An unknown or zero duration would mean a division by zero, so the log says "unknown".
    const QString percent = durationMs > 0
            ? QString::number(double(viewOffsetMs) / double(durationMs) * 100.0, 'f', 1) + QLatin1Char('%')
            : QStringLiteral("unknown");
    offlineSyncLog().debug(QStringLiteral("Queued offline progress: %1:%2 at %3s / %4s (%5)")
                                   .arg(serverId, ratingKey)
                                   .arg(qRound64(double(viewOffsetMs) / 1000.0))
                                   .arg(qRound64(double(durationMs) / 1000.0))
                                   .arg(percent));
    Q_EMIT changed();
    co_return OfflineQueueReceipt{scope, profile, written.revision, written.rowId};
}

QCoro::Task<OfflineQueueReceipt> OfflineWatchSyncService::queueMarkWatched(QString ratingKey, QString serverId)
{
    return queueWatchStatusAction(WatchMark::watched, std::move(ratingKey), std::move(serverId));
}

QCoro::Task<OfflineQueueReceipt> OfflineWatchSyncService::queueMarkUnwatched(QString ratingKey, QString serverId)
{
    return queueWatchStatusAction(WatchMark::unwatched, std::move(ratingKey), std::move(serverId));
}

// Shared by both marks. An error from the scope lookup or the database reaches the awaiting
// caller, and changed() is sent only once the row is stored.
QCoro::Task<OfflineQueueReceipt> OfflineWatchSyncService::queueWatchStatusAction(WatchMark mark, QString ratingKey,
                                                                                 QString serverId)
{
    if (!m_services.database)
        throw StateError(QStringLiteral("OfflineWatchSyncService has no database"));
    const LifeGuard::Token life = m_life.token();
    const std::optional<QString> scope = co_await life.guard(clientScopeIdForItem(serverId, ratingKey));
    const std::optional<QString> profile = m_profileId;
    const WatchActionItem item{
            .serverId = ServerId(serverId), .ratingKey = ratingKey, .profileId = profile, .clientScopeId = scope};
    const WatchWriteResult written = co_await life.guard(m_services.database().insertWatchAction(item, mark));
    offlineSyncLog().debug(QStringLiteral("Queued offline mark %1: %2:%3").arg(enumName(mark), serverId, ratingKey));
    Q_EMIT changed();
    // The scope, profile, revision and row let the caller publish the mark under an id that the
    // later push can promote.
    co_return OfflineQueueReceipt{scope, profile, written.revision, written.rowId};
}

// ---- superseded progress ----

void OfflineWatchSyncService::onWatchStateChanged(const WatchStateEvent &event)
{
    if (m_disposed)
        return;
    // Only an explicit mark supersedes queued progress; other kinds of event leave the queue
    // alone.
    if (event.changeType != WatchStateChangeType::watched && event.changeType != WatchStateChangeType::unwatched)
        return;
    // The listener is a plain callback and cannot wait for the database, so the work runs as a
    // detached task with its own copy of the event.
    runDetached(discardQueuedProgress(event), QStringLiteral("Dropping superseded offline progress failed"));
}

QCoro::Task<void> OfflineWatchSyncService::discardQueuedProgress(WatchStateEvent event)
{
    const LifeGuard::Token life = m_life.token();
    // For a mark from this queue the bound is its own revision, e.g. 42 from "o:p1:7:42". Events
    // with no patch id or another kind of id pass no bound.
    const std::optional<qint64> bound = offlineActionRevision(event.patchId);
    std::exception_ptr failure;
    int dropped = 0;
    try {
        const std::optional<QString> scope = co_await life.guard(clientScopeIdForItem(event.serverId, event.itemId));
        const WatchActionItem item{.serverId = ServerId(event.serverId),
                                   .ratingKey = event.itemId,
                                   .profileId = m_profileId,
                                   .clientScopeId = scope};
        dropped = co_await life.guard(m_services.database().deleteQueuedProgressForItem(item, bound));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        offlineSyncLog().warning(
                QStringLiteral("Failed to drop superseded queued progress for %1:%2").arg(event.serverId, event.itemId),
                errorText(failure));
        co_return;
    }
    // changed() is sent only when rows went away, so ordinary marks without queued progress do not
    // cause refreshes.
    if (dropped > 0) {
        offlineSyncLog().debug(QStringLiteral("Dropped %1 superseded queued progress action(s) for %2:%3")
                                       .arg(dropped)
                                       .arg(event.serverId, event.itemId));
        Q_EMIT changed();
    }
}

// ---- local answers ----

QCoro::Task<std::optional<qint64>> OfflineWatchSyncService::getLocalViewOffset(QString globalKey)
{
    const LifeGuard::Token life = m_life.token();
    // Adoption comes first, because rows without a profile would otherwise not match the profile
    // filter below.
    co_await life.guard(adoptLegacyWatchActionsForProfile(m_profileId));
    const std::optional<QString> scope = activeClientScopeIdForGlobalKey(globalKey);
    // Each filter is switched on only when its value is known. With no connected client the scope
    // is empty, and rows are then matched whatever their scope.
    const WatchActionFilter filter{.filterProfile = hasText(m_profileId),
                                   .profileId = m_profileId,
                                   .filterClientScope = scope.has_value(),
                                   .clientScopeId = scope};
    const auto rows = co_await life.guard(m_services.database().getWatchActionsForKey(globalKey, filter));
    const WatchStateSnapshot snapshot = WatchStateResolver::fromActions(rows);
    // An offset of 0 is reported as none, just like a key without queued progress; 1 ms is the
    // smallest value returned.
    if (snapshot.hasViewOffset && snapshot.viewOffset && *snapshot.viewOffset >= 1)
        co_return std::optional<qint64>(snapshot.viewOffset);
    co_return std::nullopt;
}

QCoro::Task<std::map<QString, std::optional<bool>>>
OfflineWatchSyncService::getLocalWatchStatusesBatched(std::set<QString> globalKeys)
{
    std::map<QString, std::optional<bool>> statuses;
    // An empty request is answered without adopting rows or asking the database.
    if (globalKeys.empty())
        co_return statuses;
    const LifeGuard::Token life = m_life.token();
    co_await life.guard(adoptLegacyWatchActionsForProfile(m_profileId));
    std::map<QString, std::optional<QString>> scopes;
    for (const QString &key : globalKeys) {
        // Only keys with a known scope enter the map, so a missing entry stands for a key whose
        // scope cannot be told right now.
        if (std::optional<QString> scope = activeClientScopeIdForGlobalKey(key))
            scopes.emplace(key, std::move(scope));
    }
    const auto rows = co_await life.guard(
            m_services.database().getWatchActionsForKeys(globalKeys, scopes, hasText(m_profileId), m_profileId));
    // Goes over the requested keys, not the rows, so the result has an entry for each key. An
    // empty value means that the queue does not decide, and the caller must look elsewhere.
    for (const QString &key : globalKeys) {
        const auto found = rows.find(key);
        statuses[key] = found == rows.end() ? std::nullopt : WatchStateResolver::fromActions(found->second).watched;
    }
    co_return statuses;
}

// A fraction, taken from the first source that has one: the connected client, then the user's
// setting for this server, then 0.9. The client comes first so that offline marking follows the
// server's own rule while a client is at hand.
double OfflineWatchSyncService::getWatchedThreshold(const QString &serverId) const
{
    const std::shared_ptr<MediaServerClient> client =
            m_services.servers ? m_services.servers->getClient(serverId) : nullptr;
    if (client && client->backend() == MediaBackend::plex) {
        const auto *plex = dynamic_cast<const PlexClient *>(client.get());
        // A Plex client whose preferences are not loaded is passed over, and the local setting is
        // used instead.
        if (plex && !plex->serverPrefs().isEmpty())
            return plex->watchedThreshold();
    } else if (client && usesMediaBrowserApi(client->backend())) {
        return client->watchedThreshold();
    }
    const std::shared_ptr<SettingsService> settings = m_services.settings ? m_services.settings() : nullptr;
    if (!settings)
        return 0.9;
    // The setting is a percentage: 90 becomes 0.9.
    return double(settings->read(SettingsCatalogue::watchedThresholdPref(serverId))) / 100.0;
}

bool OfflineWatchSyncService::isWatchedByProgress(qint64 viewOffsetMs, qint64 durationMs, const QString &serverId) const
{
    // The limit itself counts: with a threshold of 0.9, 54 of 60 minutes is watched and 53 is not.
    // The duration is tested first, so zero or a negative value gives false without dividing.
    return durationMs > 0 && double(viewOffsetMs) / double(durationMs) >= getWatchedThreshold(serverId);
}

// ---- triggers ----

void OfflineWatchSyncService::startConnectivityMonitoring(OfflineModeProvider &offlineMode)
{
    // A second call replaces the listener; otherwise one change would start a sync for each call
    // made.
    if (m_offlineModeListener)
        disconnect(m_offlineModeListener);
    m_offlineMode = &offlineMode;
    m_offlineModeListener = connect(&offlineMode, &OfflineModeProvider::changed, this, [this] {
        // changed() also arrives for other reasons while online, such as a switch away from Wi-Fi.
        // Each of these starts a sync attempt, and the running flag and the pull interval keep the
        // work small.
        if (m_disposed || !m_offlineMode || m_offlineMode->isOffline())
            return;
        offlineSyncLog().info(QStringLiteral("Connectivity restored - starting bidirectional watch sync"));
        startTwoWaySync(QStringLiteral("Watch sync after connectivity change failed"));
    });
}

void OfflineWatchSyncService::onAppResumed()
{
    // Without an offline mode object the application is taken to be online.
    if (m_disposed || (m_offlineMode && m_offlineMode->isOffline()))
        return;
    offlineSyncLog().debug(QStringLiteral("App resumed - checking sync"));
    startTwoWaySync(QStringLiteral("Watch sync on resume failed"));
}

void OfflineWatchSyncService::onServersConnected()
{
    if (m_disposed || m_startupSyncDone)
        return;
    // Set before the offline test, so being offline uses up the start-up sync. The listener from
    // startConnectivityMonitoring() starts one when the application comes online.
    m_startupSyncDone = true;
    if (m_offlineMode && m_offlineMode->isOffline())
        return;
    offlineSyncLog().info(QStringLiteral("Servers connected - performing startup sync"));
    startTwoWaySync(QStringLiteral("Start-up watch sync failed"));
}

void OfflineWatchSyncService::startTwoWaySync(const QString &failureText)
{
    if (!m_services.database)
        return;
    // Passes force as false, so every trigger respects the minimum interval between pulls. A
    // failure ends in the detached task with the given text.
    runDetached(performBidirectionalSync(false), failureText);
}

QCoro::Task<void> OfflineWatchSyncService::performBidirectionalSync(bool force)
{
    if (m_disposed)
        co_return;
    if (m_twoWayRunning) {
        offlineSyncLog().debug(QStringLiteral("Bidirectional sync already in progress, skipping"));
        co_return;
    }
    // Returning here leaves m_lastPullSteadyMs untouched, so an attempt without servers does not
    // delay the next real pull.
    if (!m_services.servers || m_services.servers->onlineClients().isEmpty()) {
        offlineSyncLog().debug(QStringLiteral("Skipping watch sync - no connected servers available yet"));
        co_return;
    }
    const LifeGuard::Token life = m_life.token();
    m_twoWayRunning = true;
    std::exception_ptr failure;
    try {
        // The push goes first, so that the states read back from the servers can already include
        // the marks just sent. It runs even when the pull is skipped.
        co_await life.guard(syncPendingItems());
        const qint64 now = appClock().steadyMs();
        // force lifts only this interval. Before the first pull there is no time stored, so that
        // pull is not held back.
        if (!force && m_lastPullSteadyMs && now - *m_lastPullSteadyMs < kMinPullIntervalMs) {
            offlineSyncLog().debug(QStringLiteral("Skipping server pull - last sync was %1m ago (min: %2m)")
                                           .arg((now - *m_lastPullSteadyMs) / 60'000)
                                           .arg(kMinPullIntervalMs / 60'000));
            // This return leaves from inside the try block and does not reach the reset below;
            // without this line later syncs would be skipped as already running.
            m_twoWayRunning = false;
            co_return;
        }
        co_await life.guard(syncWatchStatesFromServer());
        m_lastPullSteadyMs = appClock().steadyMs();
    } catch (...) {
        failure = std::current_exception();
    }
    // The members may be gone after the wait, so the token is asked before the flag is touched.
    if (!life.alive())
        co_return;
    m_twoWayRunning = false;
    // Rethrown only after the flag is reset, so that a failed sync does not block the next one.
    if (failure)
        std::rethrow_exception(failure);
}

// ---- the push ----

QCoro::Task<void> OfflineWatchSyncService::syncPendingItems()
{
    // Separate from m_twoWayRunning, so a push started on its own cannot run twice either.
    if (m_pushing) {
        offlineSyncLog().debug(QStringLiteral("Sync already in progress, skipping"));
        co_return;
    }
    const LifeGuard::Token life = m_life.token();
    m_pushing = true;
    // Sent at the start and again at the end, so listeners can follow the state of the push and
    // not only the number of rows.
    Q_EMIT changed();
    std::exception_ptr failure;
    try {
        co_await life.guard(adoptLegacyWatchActionsForProfile(m_profileId));
        // The whole batch belongs to this copy of the profile. It is compared with the current one
        // before each row, because the user can switch profiles during any of the waits.
        const std::optional<QString> profile = m_profileId;
        if (!hasText(profile)) {
            offlineSyncLog().debug(QStringLiteral("No active profile — deferring pending watch sync"));
        } else {
            const auto rows = co_await life.guard(m_services.database().getPendingWatchActions(*profile));
            if (rows.empty()) {
                offlineSyncLog().debug(QStringLiteral("No pending watch actions to sync"));
            } else {
                offlineSyncLog().info(QStringLiteral("Syncing %1 pending watch actions").arg(rows.size()));
                for (const db::OfflineWatchProgressItem &action : rows) {
                    if (m_profileId != profile) {
                        offlineSyncLog().info(
                                QStringLiteral("Active profile changed mid-sync — requeueing remaining watch actions"));
                        // The remaining rows have not been touched, so they are still in the queue
                        // for the next push under their own profile.
                        break;
                    }
                    if (action.syncAttempts >= kMaxSyncAttempts) {
                        offlineSyncLog().warning(
                                QStringLiteral(
                                        "Skipping action %1 - exceeded retry limit (%2 attempts). Last error: %3")
                                        .arg(action.id)
                                        .arg(action.syncAttempts)
                                        .arg(textOrNull(action.lastError)));
                        // The row stays in the database and only this pass goes on, so an action
                        // that keeps failing does not hold back those behind it.
                        continue;
                    }
                    // Awaited one at a time, so actions reach the servers in the order in which
                    // the query returned them.
                    co_await life.guard(replayAction(action));
                }
            }
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!life.alive())
        co_return;
    // Reset before the signal, so that a listener asking about the push gets the finished state.
    m_pushing = false;
    Q_EMIT changed();
    if (failure)
        std::rethrow_exception(failure);
}

// Picks the client that may send the action, or null to keep it queued.
std::shared_ptr<MediaServerClient> OfflineWatchSyncService::clientForAction(const db::OfflineWatchProgressItem &action,
                                                                            const std::optional<QString> &scope) const
{
    if (!m_services.servers)
        return nullptr;
    // A scoped action goes to exactly that scope. If it has no client there is no fallback to the
    // server's current one, which could belong to another user.
    if (scope)
        return m_services.servers->getClientByScope(*scope);
    std::shared_ptr<MediaServerClient> client = m_services.servers->getClient(action.serverId);
    if (!client)
        return nullptr;
    // A Jellyfin or Emby server answers per user: an action without the user
    // it was queued for must not be sent as whoever is signed in now.
    if (usesMediaBrowserApi(client->backend()) && client->scopedServerId() != action.serverId) {
        offlineSyncLog().warning(QStringLiteral("Refusing to sync unscoped MediaBrowser action %1 for %2:%3; no "
                                                "queued client scope is available")
                                         .arg(action.id)
                                         .arg(action.serverId, action.ratingKey));
        return nullptr;
    }
    return client;
}

// Sends one row and settles it in one of three ways. With no client or an offline server it is
// left untouched; if the send fails or does not persist, the reason is recorded on the row; on
// success the row is deleted and its patch id promoted, unless it changed in the meantime.
QCoro::Task<void> OfflineWatchSyncService::replayAction(db::OfflineWatchProgressItem action)
{
    const std::optional<QString> scope = resolveActiveClientScopeId(action.clientScopeId, action.serverId);
    const std::shared_ptr<MediaServerClient> client = clientForAction(action, scope);
    const auto keepQueued = [&action] {
        offlineSyncLog().debug(QStringLiteral("Keeping action %1 queued until server is available").arg(action.id));
    };
    if (!client) {
        offlineSyncLog().debug(QStringLiteral("No client for server %1 scope %2, skipping")
                                       .arg(action.serverId, textOrNull(action.clientScopeId)));
        // No attempt is recorded here or in the offline case below, so a server that is away for
        // long does not use up the tries limited by kMaxSyncAttempts.
        keepQueued();
        co_return;
    }
    if (!m_services.servers->isClientOnline(action.serverId, scope)) {
        offlineSyncLog().debug(
                QStringLiteral("Server %1 scope %2 is offline, skipping").arg(action.serverId, textOrNull(scope)));
        keepQueued();
        co_return;
    }
    const LifeGuard::Token life = m_life.token();
    AppDatabase &database = m_services.database();
    ReplayResult result;
    // The exception is carried out of the handler because C++ does not allow co_await inside a
    // catch block, and the failure path has to wait for the database.
    std::exception_ptr failure;
    try {
        result = co_await life.guard(syncAction(client, action, scope));
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure && !result.persisted) {
        offlineSyncLog().debug(QStringLiteral("Action %1 did not persist; keeping it queued").arg(action.id));
        // updatedAt serves as the expected revision: if the user acted again during the replay,
        // the result of the old attempt is not written over the new action.
        co_await life.guard(database.updateSyncAttemptIfUnchanged(action.id, action.updatedAt,
                                                                  QStringLiteral("write did not persist")));
        co_return;
    }
    if (!failure) {
        bool deleted = false;
        try {
            // The deletion also depends on the revision. If an item is marked watched and then
            // unwatched during the send, nothing is deleted and the newer action waits for the
            // next push.
            deleted = co_await life.guard(database.deleteWatchActionIfUnchanged(result.rowId, result.revision));
        } catch (...) {
            failure = std::current_exception();
        }
        if (!failure && !deleted) {
            offlineSyncLog().debug(QStringLiteral("Synced action %1 revision %2; a newer revision remains queued")
                                           .arg(action.id)
                                           .arg(result.revision));
            // Leaves without promoting, because the state that was sent is no longer the latest
            // one.
            co_return;
        }
        if (!failure) {
            if (m_services.promotions)
                m_services.promotions->promote(
                        WatchPatchId::offlineAction(action.profileId, result.revision, result.rowId));
            offlineSyncLog().debug(QStringLiteral("Successfully synced action %1: %2 for %3")
                                           .arg(action.id)
                                           .arg(action.actionType, action.ratingKey));
            co_return;
        }
    }
    const QString error = errorText(failure);
    // Reached both when the send failed and when deleting the row threw an error.
    offlineSyncLog().warning(QStringLiteral("Failed to sync action %1: %2").arg(action.id).arg(error));
    co_await life.guard(database.updateSyncAttemptIfUnchanged(action.id, action.updatedAt, error));
}

QCoro::Task<OfflineWatchSyncService::ReplayResult>
OfflineWatchSyncService::syncAction(std::shared_ptr<MediaServerClient> client, db::OfflineWatchProgressItem action,
                                    std::optional<QString>)
{
    const LifeGuard::Token life = m_life.token();
    const QString &type = action.actionType;
    const bool isProgress = type == QLatin1String(kProgressAction);
    const bool isMark = type == enumName(WatchMark::watched) || type == enumName(WatchMark::unwatched);
    // A bare item with just an id and a server, enough to address the server when the full one
    // cannot be fetched.
    MediaItem item =
            MediaItem::create(client->backend(), action.ratingKey, MediaKind::unknown, {.serverId = action.serverId});
    // Marks are passed on with the item itself, so its full data is worth a request. Plain
    // progress is reported by id alone and skips it.
    if (isMark || (isProgress && action.shouldMarkWatched)) {
        std::optional<MediaItem> fetched;
        try {
            fetched = co_await life.guard(client->fetchItem(action.ratingKey));
        } catch (...) {
            offlineSyncLog().debug(QStringLiteral("Could not fetch %1:%2 for its replay; sending the bare item")
                                           .arg(action.serverId, action.ratingKey),
                                   errorText(std::current_exception()));
        }
        if (fetched)
            item = *fetched;
    }
    // Starts as not persisted, so a row of an unknown type, or a progress row without an offset,
    // comes back as not stored instead of being deleted.
    ReplayResult result{.persisted = false, .revision = action.updatedAt, .rowId = action.id};
    WatchedMarkMirror *trackers = m_services.trackers;
    if (type == enumName(WatchMark::watched)) {
        // The server comes before the trackers: if it refuses the mark, the exception leaves here
        // and the trackers are not told of something the server did not take.
        co_await life.guard(client->markWatched(item));
        if (trackers)
            co_await life.guard(trackers->markWatched(item, client));
        result.persisted = true;
    } else if (type == enumName(WatchMark::unwatched)) {
        co_await life.guard(client->markUnwatched(item));
        if (trackers)
            co_await life.guard(trackers->markUnwatched(item, client));
        result.persisted = true;
    } else if (isProgress && action.viewOffset) {
        const std::optional<qint64> duration = action.duration;
        // Progress that counts as watched is reported at the end. With a duration of 3600000 and
        // an offset of 3300000 the position is 3600000; without the watched flag, or without a
        // duration, it stays 3300000.
        const qint64 position = action.shouldMarkWatched && duration ? *duration : *action.viewOffset;
        const bool mediaBrowser = usesMediaBrowserApi(client->backend());
        // For a MediaBrowser server the stop report alone is not taken as proof that the action
        // was stored; a successful start report or an explicit mark must confirm it. For other
        // backends, stop reporting without an exception is enough.
        result.persisted = !mediaBrowser;
        // The start report is left out only for watched progress on a server that is not a
        // MediaBrowser one.
        if (!action.shouldMarkWatched || mediaBrowser) {
            bool started = false;
            try {
                MediaPlaybackSupport::StartedReport report{
                        .durationMs = duration, .itemId = action.ratingKey, .positionMs = position};
                co_await life.guard(client->playback().reportPlaybackStarted(std::move(report)));
                started = true;
            } catch (...) {
                // A failed start does not end the replay, since the stop report below carries the
                // position too.
                offlineSyncLog().debug(QStringLiteral("Offline progress: started call failed (continuing)"),
                                       errorText(std::current_exception()));
            }
            if (started)
                result.persisted = true;
        }
        // playedAt is the time stored in the row, not the time of the replay, so something watched
        // offline yesterday is not reported as played now.
        MediaPlaybackSupport::StoppedReport stopped{
                .durationMs = duration,
                .itemId = action.ratingKey,
                .positionMs = position,
                .metadata = PlaybackReportMetadata{.origin = PlaybackReportOrigin::offlineReplay,
                                                   .playedAt = QDateTime::fromMSecsSinceEpoch(action.updatedAt),
                                                   .isContinuation = false}};
        co_await life.guard(client->playback().reportPlaybackStopped(std::move(stopped)));
        if (action.shouldMarkWatched) {
            // An explicit mark is sent only to servers that do not set it on the stop report
            // themselves, which avoids marking the item twice.
            if (!client->marksWatchedOnStop()) {
                co_await life.guard(client->markWatched(item));
                result.persisted = true;
            }
            if (trackers)
                co_await life.guard(trackers->markWatched(item, client));
        }
    }
    co_return result;
}

// ---- the pull ----

QCoro::Task<void> OfflineWatchSyncService::syncWatchStatesFromServer()
{
    const std::optional<QString> profile = m_profileId;
    if (!hasText(profile)) {
        offlineSyncLog().debug(QStringLiteral("Skipping watch-state pull — no active profile"));
        co_return;
    }
    const LifeGuard::Token life = m_life.token();
    std::exception_ptr failure;
    try {
        DownloadDatabaseOperations downloads(m_services.database);
        // Handed to the adoption so that it can tell when the profile was switched or this service
        // ended while it was at work.
        const auto stillActive = [this, life, profile] { return life.alive() && m_profileId == profile; };
        co_await life.guard(downloads.adoptLegacyDownloadsForProfile(*profile, stillActive));
        const std::set<QString> owned = co_await life.guard(downloads.getDownloadOwnerKeysForProfile(*profile));
        if (owned.empty()) {
            offlineSyncLog().debug(QStringLiteral("No active-profile downloads to sync watch states for"));
            co_return;
        }
        // The query returns downloads of all profiles; the owner keys then reduce them to those of
        // the active one.
        std::vector<db::DownloadedMediaItem> completed =
                co_await life.guard(m_services.database().getAllDownloadedMetadata());
        std::vector<db::DownloadedMediaItem> items;
        for (db::DownloadedMediaItem &row : completed) {
            if (owned.count(row.globalKey) > 0)
                items.push_back(std::move(row));
        }
        if (items.empty()) {
            offlineSyncLog().debug(QStringLiteral("No downloaded items to sync watch states for"));
            co_return;
        }
        offlineSyncLog().info(QStringLiteral("Syncing watch states from server for %1 items").arg(items.size()));
        QList<PullGroup> groups;
        for (const db::DownloadedMediaItem &row : items) {
            // One row without a server id ends the whole pull, before any server is asked.
            if (row.serverId.trimmed().isEmpty())
                throw StateError(QStringLiteral("A downloaded item has no server id: ") + row.globalKey);
            const std::optional<QString> scope = activeClientScopeIdForServer(row.serverId);
            auto group = std::find_if(groups.begin(), groups.end(), [&](const PullGroup &g) {
                return g.scope == scope && g.serverId == row.serverId;
            });
            if (group == groups.end()) {
                groups.append(PullGroup{.scope = scope, .serverId = row.serverId});
                // Appending can move the list's elements, so the iterator is taken again instead
                // of reusing the old one.
                group = groups.end() - 1;
            }
            const std::optional<QString> &season = row.parentRatingKey;
            // Episodes without a season key cannot be read through a season and join the other
            // items. Two episodes of one season, one of another season and a movie make two season
            // requests and one single fetch.
            if (row.type == enumName(MediaKind::episode) && hasText(season)) {
                auto entry = std::find_if(group->seasons.begin(), group->seasons.end(),
                                          [&](const auto &s) { return s.first == *season; });
                if (entry == group->seasons.end())
                    group->seasons.append({*season, {row.ratingKey}});
                else
                    entry->second.insert(row.ratingKey);
            } else {
                group->others.append(row.ratingKey);
            }
        }
        int seasons = 0;
        int others = 0;
        int total = 0;
        for (const PullGroup &group : std::as_const(groups)) {
            // Counts what was planned, even if the group is skipped later, while seasons and total
            // count what was really read.
            others += int(group.others.size());
            co_await life.guard(pullGroup(group, seasons, total));
        }
        offlineSyncLog().info(QStringLiteral("Synced watch states: %1 seasons, %2 other items (%3 total)")
                                      .arg(seasons)
                                      .arg(others)
                                      .arg(total));
        // The callback is awaited before changed(), and only if at least one item was answered.
        if (total > 0 && m_onPulled)
            co_await life.guard(m_onPulled());
        Q_EMIT changed();
    } catch (...) {
        failure = std::current_exception();
    }
    // Errors of the pull end here with a warning and are not passed to the caller. The token is
    // asked first because the service may have ended.
    if (failure && life.alive())
        offlineSyncLog().warning(QStringLiteral("Error syncing watch states from server: ") + errorText(failure));
}

// Reads one group through its client. The group and both counters are references into the caller's
// frame, so this has to be awaited there and must not run detached.
QCoro::Task<void> OfflineWatchSyncService::pullGroup(const PullGroup &group, int &seasons, int &total)
{
    MultiServerManager &servers = *m_services.servers;
    const QString scopeText = textOrNull(group.scope);
    const std::shared_ptr<MediaServerClient> client =
            hasText(group.scope) ? servers.getClientByScope(*group.scope) : servers.getClient(group.serverId);
    // A missing or offline server skips just this group; the caller goes on with the next.
    if (!client) {
        offlineSyncLog().debug(
                QStringLiteral("No client for server %1 scope %2, skipping").arg(group.serverId, scopeText));
        co_return;
    }
    if (!servers.isClientOnline(group.serverId, group.scope)) {
        offlineSyncLog().debug(
                QStringLiteral("Server %1 scope %2 is offline, skipping").arg(group.serverId, scopeText));
        co_return;
    }
    const LifeGuard::Token life = m_life.token();
    for (const auto &[seasonKey, episodeKeys] : group.seasons) {
        const int counted = co_await life.guard(syncSeasonEpisodes(client, seasonKey, episodeKeys));
        // -1 means that the season failed; 0 is a valid answer for a season whose downloaded
        // episodes the server did not list.
        if (counted >= 0) {
            total += counted;
            ++seasons;
        }
    }
    ApiCache *cache = client->cache();
    for (const QString &ratingKey : group.others) {
        // Kept per item, so one failed fetch is logged and the loop continues with the next key.
        std::exception_ptr failure;
        try {
            std::optional<MediaItem> cached;
            // Read before the fetch, because a fetch can fill the cache and the former state would
            // then be lost for the comparison.
            if (cache)
                cached = co_await life.guard(cache->getMetadata(client->scopedServerId(), ratingKey));
            const std::optional<MediaItem> fetched = co_await life.guard(client->fetchItem(ratingKey));
            if (fetched) {
                ++total;
                const bool serverWatched = hasViews(fetched);
                // Without a cached copy the old state counts as unwatched, so an item the server
                // has as watched is published. Seasons differ: there an episode missing from the
                // cache is only stored.
                if (serverWatched != hasViews(cached)) {
                    publishPulledState(*fetched, *client, serverWatched);
                    co_await life.guard(mirrorWatchStateToTrackers(*fetched, client, serverWatched));
                }
            }
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure)
            offlineSyncLog().debug(QStringLiteral("Failed to sync watch state for ") + ratingKey, errorText(failure));
    }
}

// Reads a season with one request and handles just the downloaded episodes in it. Returns how many
// were handled, or -1 if an error ended the work early.
QCoro::Task<int> OfflineWatchSyncService::syncSeasonEpisodes(std::shared_ptr<MediaServerClient> client,
                                                             QString seasonKey, QSet<QString> episodeKeys)
{
    const LifeGuard::Token life = m_life.token();
    ApiCache *cache = client->cache();
    int count = 0;
    std::exception_ptr failure;
    try {
        const QList<MediaItem> children = co_await life.guard(client->fetchChildren(seasonKey, MediaKind::season));
        for (const MediaItem &child : children) {
            if (!episodeKeys.contains(child.id()))
                continue;
            const QString scoped = client->scopedServerId();
            // The scope is part of the cache key, so a blank one would store states under no
            // server. The exception makes the season count as failed.
            if (scoped.trimmed().isEmpty())
                throw StateError(QStringLiteral("The client of season ") + seasonKey + QStringLiteral(" has no scope"));
            const bool serverWatched = hasViews(child);
            const CachedWatchState state{.watched = serverWatched,
                                         .itemId = child.id(),
                                         .serverId = scoped,
                                         .viewOffsetMs = child.viewOffsetMs(),
                                         .lastViewedAt = child.lastViewedAt(),
                                         .viewedLeafCount = child.viewedLeafCount()};
            std::optional<MediaItem> cached;
            if (cache)
                cached = co_await life.guard(cache->getMetadata(scoped, child.id()));
            if (!cached) {
                std::exception_ptr populate;
                try {
                    // The fetch fills the cache, then the state is laid over the new entry. With
                    // no earlier state to compare, nothing is published, and a failure here is
                    // only logged, so the episode still counts.
                    co_await life.guard(client->fetchItem(child.id()));
                    if (cache)
                        co_await life.guard(cache->applyWatchState(state));
                } catch (...) {
                    populate = std::current_exception();
                }
                if (populate)
                    offlineSyncLog().debug(QStringLiteral("Cache populate failed for ") + child.id(),
                                           errorText(populate));
            } else {
                co_await life.guard(cache->applyWatchState(state));
                // cached is the copy from before applyWatchState(), so the old state is still
                // visible here. From 0 views to 2 the change is published; from 1 to 3 both sides
                // are watched and nothing is sent.
                if (serverWatched != hasViews(cached)) {
                    publishPulledState(child, *client, serverWatched);
                    co_await life.guard(mirrorWatchStateToTrackers(child, client, serverWatched));
                }
            }
            ++count;
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        offlineSyncLog().debug(QStringLiteral("Failed to sync watch states for season ") + seasonKey,
                               errorText(failure));
        co_return -1;
    }
    co_return count;
}

// Marks the change as acknowledged by the server, in contrast to a queued offline mark, which is
// published under a patch id and promoted later.
void OfflineWatchSyncService::publishPulledState(const MediaItem &item, const MediaServerClient &client, bool watched)
{
    if (m_services.watchStates)
        m_services.watchStates->notifyWatched(item, watched, client.scopedServerId(),
                                              WatchedOptions{.serverAcknowledged = true});
}

// Takes the item and the client by value, so they stay alive across the wait. An exception from a
// tracker goes to the caller: pullGroup() logs it for that item, and syncSeasonEpisodes() gives up
// the season.
QCoro::Task<void> OfflineWatchSyncService::mirrorWatchStateToTrackers(MediaItem item,
                                                                      std::shared_ptr<MediaServerClient> client,
                                                                      bool watched)
{
    if (!m_services.trackers)
        co_return;
    const LifeGuard::Token life = m_life.token();
    if (watched)
        co_await life.guard(m_services.trackers->markWatched(std::move(item), std::move(client)));
    else
        co_await life.guard(m_services.trackers->markUnwatched(std::move(item), std::move(client)));
}

} // namespace zorvan
