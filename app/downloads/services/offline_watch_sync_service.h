#pragma once

#include "app/database/app_database.h"
#include "app/media/events/watch_state_notifier.h"
#include "app/services/playback/offline_progress_queue.h"
#include "app/utils/async/life_guard.h"
#include "app/utils/base_notifier.h"

#include <QCoroTask>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>

namespace zorvan {

class MediaServerClient;
class MultiServerManager;
class OfflineModeProvider;
class SettingsService;
class WatchedMarkMirror;
class WatchPatchPromotionNotifier;

// What the sync reaches. Every member but `database` may be absent: no
// server means nothing is pushed or pulled, no notifier nothing published.
struct OfflineWatchSyncServices
{
    AppDatabaseAccess database;
    MultiServerManager *servers = nullptr;
    WatchStateNotifier *watchStates = nullptr;
    WatchPatchPromotionNotifier *promotions = nullptr;
    WatchedMarkMirror *trackers = nullptr;
    // The settings (the per-server watched threshold); null while not loaded.
    std::function<std::shared_ptr<SettingsService>()> settings;
};

// The watch history made while a server could not be reached, and its
// two-way sync with the servers.
//
// The queue is the offline_watch_progress table, per profile and client
// scope: one "progress" row per item, or a "watched"/"unwatched" mark that
// replaced every row of the item. Each rewrite raises the row's revision
// (updated_at); a push deletes a row, or counts a failed attempt on it, only
// while it still has the revision it replayed. Rows without a profile are
// used only once the installation's single profile adopted them.
//
// The push replays the active profile's rows oldest first through an online
// client of their scope (skipping rows at 5 failed attempts); the pull reads
// the server watch state of the profile's completed downloads, refreshes
// their cached metadata, publishes each change and tells the trackers. A
// two-way sync pushes, then pulls unless a pull completed within 120 s.
// Triggers: the first servers connected, app resume, the offline mode's
// notifications while online. One push and one two-way sync at a time; a
// trigger meanwhile is dropped.
//
// changed() follows every queued write and the start and end of a push and
// a pull. UI thread only.
class OfflineWatchSyncService : public QObject, public OfflineProgressQueue
{
    Q_OBJECT

public:
    static constexpr qint64 kMaxSyncAttempts = 5;
    static constexpr qint64 kMinPullIntervalMs = 120'000;

    // Nothing to push to or pull from: queueing and local reads only.
    explicit OfflineWatchSyncService(AppDatabaseAccess database = {});
    explicit OfflineWatchSyncService(OfflineWatchSyncServices services);
    ~OfflineWatchSyncService() override;

    // ---- profile ----
    // The profile whose queue is used, and the number of profiles (none
    // until they are loaded); a non-empty id adopts legacy rows (not awaited).
    virtual void setActiveProfileId(std::optional<QString> profileId, std::optional<int> profileCount);
    const std::optional<QString> &activeProfileId() const { return m_profileId; }
    const std::optional<int> &profileCount() const { return m_profileCount; }

    // ---- queueing (database errors reach the caller; nothing is queued then) ----
    // Rewrites the item's queued position (a new revision, attempts reset);
    // it marks the item watched once the position reaches the server's threshold.
    QCoro::Task<OfflineQueueReceipt> queueProgressUpdate(qint64 durationMs, QString ratingKey, QString serverId,
                                                         qint64 viewOffsetMs) override;
    // Replaces every queued row of the item.
    virtual QCoro::Task<OfflineQueueReceipt> queueMarkWatched(QString ratingKey, QString serverId);
    virtual QCoro::Task<OfflineQueueReceipt> queueMarkUnwatched(QString ratingKey, QString serverId);

    // ---- local answers ----
    // The queued resume offset (ms, at least 1), none when nothing queued says one.
    QCoro::Task<std::optional<qint64>> getLocalViewOffset(QString globalKey);
    // Per key: true watched, false unwatched, none without a deciding row (one query).
    QCoro::Task<std::map<QString, std::optional<bool>>> getLocalWatchStatusesBatched(std::set<QString> globalKeys);
    // The fraction (0..1) of an item's duration from which it counts as watched.
    double getWatchedThreshold(const QString &serverId) const;
    bool isWatchedByProgress(qint64 viewOffsetMs, qint64 durationMs, const QString &serverId) const;

    // ---- exchange with the servers ----
    // Called after a pull that checked at least one item.
    void setOnWatchStatesPulled(std::function<QCoro::Task<void>()> callback) { m_onPulled = std::move(callback); }
    // Follows `offlineMode`: each of its notifications while online starts a
    // two-way sync. Replaces a previously followed provider.
    virtual void startConnectivityMonitoring(OfflineModeProvider &offlineMode);
    // A two-way sync unless offline.
    virtual void onAppResumed();
    // The start-up two-way sync, once per run.
    virtual void onServersConnected();
    // The push.
    QCoro::Task<void> syncPendingItems();
    // The pull.
    QCoro::Task<void> syncWatchStatesFromServer();
    // Push, then pull unless one completed within 120 s (`force`: pull anyway).
    QCoro::Task<void> performBidirectionalSync(bool force = false);

    bool isPushing() const { return m_pushing; }
    bool isTwoWaySyncRunning() const { return m_twoWayRunning; }
    bool isStartupSyncDone() const { return m_startupSyncDone; }
    void dispose();

Q_SIGNALS:
    void changed();

protected:
    const std::function<QCoro::Task<void>()> &onPulled() const { return m_onPulled; }

private:
    struct ReplayResult;
    struct PullGroup;

    QCoro::Task<OfflineQueueReceipt> queueWatchStatusAction(WatchMark mark, QString ratingKey, QString serverId);
    QCoro::Task<std::optional<QString>> clientScopeIdForItem(QString serverId, QString ratingKey);
    std::optional<QString> activeClientScopeIdForServer(const QString &serverId) const;
    std::optional<QString> activeClientScopeIdForGlobalKey(const QString &globalKey) const;
    QCoro::Task<void> adoptLegacyWatchActionsForProfile(std::optional<QString> profileId);
    void onWatchStateChanged(const WatchStateEvent &event);
    QCoro::Task<void> discardQueuedProgress(WatchStateEvent event);
    void startTwoWaySync(const QString &failureText);

    std::shared_ptr<MediaServerClient> clientForAction(const db::OfflineWatchProgressItem &action,
                                                       const std::optional<QString> &scope) const;
    QCoro::Task<void> replayAction(db::OfflineWatchProgressItem action);
    QCoro::Task<ReplayResult> syncAction(std::shared_ptr<MediaServerClient> client, db::OfflineWatchProgressItem action,
                                         std::optional<QString> scope);
    QCoro::Task<void> pullGroup(const PullGroup &group, int &seasons, int &total);
    QCoro::Task<int> syncSeasonEpisodes(std::shared_ptr<MediaServerClient> client, QString seasonKey,
                                        QSet<QString> episodeKeys);
    QCoro::Task<void> mirrorWatchStateToTrackers(MediaItem item, std::shared_ptr<MediaServerClient> client,
                                                 bool watched);
    void publishPulledState(const MediaItem &item, const MediaServerClient &client, bool watched);

    OfflineWatchSyncServices m_services;
    std::optional<QString> m_profileId;
    std::optional<int> m_profileCount;
    QSet<QString> m_adoptedProfiles;
    bool m_pushing = false;
    bool m_twoWayRunning = false;
    bool m_disposed = false;
    bool m_startupSyncDone = false;
    std::optional<qint64> m_lastPullSteadyMs;
    QPointer<OfflineModeProvider> m_offlineMode;
    QMetaObject::Connection m_offlineModeListener;
    std::optional<NotifierSubscription> m_watchStateSubscription;
    std::function<QCoro::Task<void>()> m_onPulled;
    LifeGuard m_life;
};

} // namespace zorvan
