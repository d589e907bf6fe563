/*
 * Runs passes that refresh download metadata, remove watched downloads and execute sync rules,
 * started by pulled watch states, watched events and a move onto a fast link. They all go through
 * autoDeleteAndSync, which lets one pass run at a time. m_pendingSyncKeys gathers rule keys both
 * during the debounce delay and during a running pass. Coroutines use tokens of m_life to learn,
 * after an await, whether the object still exists.
 */
#include "app/downloads/services/download_housekeeping.h"

#include "app/downloads/services/download_provider.h"
#include "app/downloads/services/offline_mode_provider.h"
#include "app/downloads/services/offline_watch_sync_service.h"
#include "app/i18n/translations.h"
#include "app/media/events/watch_state_notifier.h"
#include "app/services/startup/shell_log.h"
#include "app/services/watch/watched_mark_mirror.h"
#include "app/utils/async/task_helpers.h"
#include "app/utils/logging/app_logger.h"

namespace zorvan {

namespace {

const AppLogger &downloadHousekeepingLog()
{
    static const AppLogger logger = appLogger(lcShell());
    return logger;
}

} // namespace

DownloadHousekeeping::DownloadHousekeeping(DownloadProvider &downloads, MultiServerManager &servers,
                                           WatchedMarkMirror &trackers, DownloadHousekeepingHooks hooks, Clock &clock)
    : m_downloads(downloads), m_servers(servers), m_trackers(trackers), m_hooks(std::move(hooks)), m_syncDebounce(clock)
{}

DownloadHousekeeping::~DownloadHousekeeping()
{
    // Ended first, so a coroutine resumed later sees a dead token and returns without touching
    // members.
    m_life.end();
    unwire();
}

void DownloadHousekeeping::wire(OfflineWatchSyncService &sync, WatchStateNotifier &watchStates,
                                OfflineModeProvider &offlineMode)
{
    // unwire() doesn't take this callback back from `sync`, so it carries a token and does nothing
    // once this object is gone.
    sync.setOnWatchStatesPulled([this, life = m_life.token()]() -> QCoro::Task<void> {
        if (!life.alive())
            co_return;
        co_await autoDeleteAndSync(true);
    });
    m_watchStateSubscription = watchStates.listen([this](const WatchStateEvent &event) { onWatchEvent(event); });
    startConnectivitySyncTrigger(offlineMode);
    sync.startConnectivityMonitoring(offlineMode);
}

void DownloadHousekeeping::unwire()
{
    m_syncDebounce.stop();
    m_watchStateSubscription.cancel();
    removeConnectivitySyncListener();
}

void DownloadHousekeeping::onWatchEvent(const WatchStateEvent &event)
{
    if (event.changeType != WatchStateChangeType::watched)
        return;
    // The item being played starts no pass through its own watched event.
    if (m_hooks.playingGlobalKey) {
        const std::optional<QString> playing = m_hooks.playingGlobalKey();
        if (playing && *playing == event.globalKey)
            return;
    }
    for (const QString &key : m_downloads.syncRuleKeysForWatchEvent(event))
        m_pendingSyncKeys.insert(key);
    m_syncDebounce.start(kWatchedDebounceMs, [this] {
        // Keys of several events merge in the set, so each rule runs once; sorting gives the
        // unordered set a fixed order. The list may be empty when no rule matched: the pass then
        // still refreshes and removes, but runs no rule.
        QStringList keys(m_pendingSyncKeys.begin(), m_pendingSyncKeys.end());
        keys.sort();
        m_pendingSyncKeys.clear();
        startDetached(false, keys);
    });
}

void DownloadHousekeeping::startConnectivitySyncTrigger(OfflineModeProvider &offlineMode)
{
    removeConnectivitySyncListener();
    // The present state is the baseline, so wiring up while already on WiFi starts nothing; only a
    // later change from false to true does.
    m_lastHadWifiOrEthernet = offlineMode.hasWifiOrEthernet();
    m_lastHadNetwork = offlineMode.hasNetwork();
    m_connectivitySource = &offlineMode;
    m_connectivityListener = QObject::connect(&offlineMode, &OfflineModeProvider::connectivityChanged,
                                              [this] { onConnectivityChanged(); });
}

void DownloadHousekeeping::removeConnectivitySyncListener()
{
    if (m_connectivityListener)
        QObject::disconnect(m_connectivityListener);
    m_connectivityListener = {};
    m_connectivitySource = nullptr;
}

void DownloadHousekeeping::onConnectivityChanged()
{
    if (!m_connectivitySource)
        return;
    const bool fast = m_connectivitySource->hasWifiOrEthernet();
    const bool network = m_connectivitySource->hasNetwork();
    // Going from mobile to WiFi starts a pass only, from offline to mobile only replays the queue,
    // and from offline to WiFi does both. The last values are stored before acting, so the next
    // signal is compared with this state.
    const bool movedOntoFastLink = fast && !m_lastHadWifiOrEthernet;
    const bool networkRestored = network && !m_lastHadNetwork;
    m_lastHadWifiOrEthernet = fast;
    m_lastHadNetwork = network;
    if (networkRestored) {
        downloadHousekeepingLog().debug(QStringLiteral("Network restored — replaying queued tracker writes"));
        m_trackers.flushWriteQueue();
    }
    if (movedOntoFastLink) {
        downloadHousekeepingLog().debug(QStringLiteral("Connectivity moved onto WiFi/Ethernet — triggering sync pass"));
        startDetached(false, std::nullopt);
    }
}

void DownloadHousekeeping::startDetached(bool force, std::optional<QStringList> targetKeys)
{
    runDetached(autoDeleteAndSync(force, std::move(targetKeys)), QStringLiteral("Download housekeeping failed"));
}

QCoro::Task<void> DownloadHousekeeping::autoDeleteAndSync(bool force, std::optional<QStringList> targetKeys)
{
    if (m_syncInFlight) {
        // A general request made during a pass is dropped; targeted keys wait.
        if (targetKeys) {
            for (const QString &key : *targetKeys)
                m_pendingSyncKeys.insert(key);
        }
        co_return;
    }
    m_syncInFlight = true;
    // The exception is held back because the flag has to be cleared and the waiting keys started
    // even after a failed pass; it is rethrown at the end.
    std::exception_ptr failure;
    const LifeGuard::Token life = m_life.token();
    try {
        co_await runPass(force, std::move(targetKeys));
    } catch (...) {
        failure = std::current_exception();
    }
    // If the object went away during the pass, its members can't be touched, and a held failure is
    // dropped with it.
    if (!life.alive())
        co_return;
    // Cleared before the follow-up starts; otherwise that call would find a pass in flight and put
    // its keys straight back into the set.
    m_syncInFlight = false;
    if (!m_pendingSyncKeys.isEmpty()) {
        QStringList keys(m_pendingSyncKeys.begin(), m_pendingSyncKeys.end());
        keys.sort();
        m_pendingSyncKeys.clear();
        startDetached(false, keys);
    }
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<void> DownloadHousekeeping::runPass(bool force, std::optional<QStringList> targetKeys)
{
    co_await m_downloads.refreshMetadataFromCache();
    const i18n::Translations *texts = m_hooks.texts ? m_hooks.texts() : nullptr;
    auto show = [this](const QString &message) {
        if (m_hooks.showMainSnackBar)
            m_hooks.showMainSnackBar(message);
    };
    // A missing hook and an unset preference both count as off.
    const std::optional<bool> autoRemove = m_hooks.autoRemoveWatched ? m_hooks.autoRemoveWatched() : std::nullopt;
    if (autoRemove.value_or(false)) {
        const std::optional<QString> playing = m_hooks.playingGlobalKey ? m_hooks.playingGlobalKey() : std::nullopt;
        const QStringList removed = co_await m_downloads.autoDeleteWatchedDownloads(playing);
        if (texts && removed.size() == 1)
            show(texts->messages()->autoRemovedWatchedDownload({.title = removed.first()}));
        else if (texts && removed.size() > 1)
            show(texts->messages()->autoRemovedWatchedDownloads({.n = qint64(removed.size())}));
    }
    // A given list, even an empty one, doesn't go on to the general run below, and `force` has no
    // effect on it.
    if (targetKeys) {
        for (const QString &key : *targetKeys) {
            const std::optional<QString> title = m_downloads.syncRuleTitle(key);
            // A rule without a title is skipped; an empty title still runs, and only its message
            // uses the "unknown" text.
            if (!title)
                continue;
            const SyncRuleRunResult result = co_await m_downloads.executeSyncRuleFor(key, m_servers);
            if (texts && result.newDownloads > 0) {
                const QString named = title->isEmpty() ? texts->common()->unknown() : *title;
                // The count is fixed at one because a single rule is reported; the number of
                // downloads goes into the title, as in "Name (3)" for three.
                show(texts->downloads()->syncedNewEpisodes(
                        {.count = QStringLiteral("1"),
                         .title = QStringLiteral("%1 (%2)").arg(named).arg(result.newDownloads)}));
            }
        }
        co_return;
    }
    const QStringList titles = co_await m_downloads.executeSyncRules(m_servers, force);
    // Here the count is the number of titles returned, and only the first is named.
    if (texts && !titles.isEmpty())
        show(texts->downloads()->syncedNewEpisodes({.count = QString::number(titles.size()), .title = titles.first()}));
}

} // namespace zorvan
