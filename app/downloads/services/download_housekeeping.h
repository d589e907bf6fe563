#pragma once

#include "app/utils/async/life_guard.h"
#include "app/utils/base_notifier.h"
#include "app/utils/clock.h"

#include <QCoroTask>
#include <QMetaObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace zorvan {

namespace i18n {
class Translations;
}

class DownloadProvider;
class MultiServerManager;
class OfflineModeProvider;
class OfflineWatchSyncService;
class WatchedMarkMirror;
class WatchStateNotifier;
struct WatchStateEvent;

// What the housekeeping reads from the rest of the application.
struct DownloadHousekeepingHooks
{
    // The setting "auto_remove_watched_downloads"; none while no settings exist.
    std::function<std::optional<bool>()> autoRemoveWatched;
    // The global key of the item the video player is playing now.
    std::function<std::optional<QString>()> playingGlobalKey;
    // Shows a short message on the main screen (else the root messenger).
    std::function<void(const QString &)> showMainSnackBar;
    // The texts of those messages.
    std::function<const i18n::Translations *()> texts;
};

// Keeps downloaded media tidy: removes watched downloads (when enabled) and
// runs the sync rules that keep the next episodes downloaded, after a watched
// mark (bursts within 5 s merged), after a pull of watch states from the
// servers, when the device moves onto Wi-Fi or Ethernet, and (replaying the
// tracker writes) when the network returns. One pass runs at a time; targeted
// requests arriving meanwhile run as one pass right after, a general one is
// dropped. UI thread only.
class DownloadHousekeeping
{
public:
    static constexpr qint64 kWatchedDebounceMs = 5000;

    DownloadHousekeeping(DownloadProvider &downloads, MultiServerManager &servers, WatchedMarkMirror &trackers,
                         DownloadHousekeepingHooks hooks, Clock &clock = appClock());
    ~DownloadHousekeeping();
    DownloadHousekeeping(const DownloadHousekeeping &) = delete;
    DownloadHousekeeping &operator=(const DownloadHousekeeping &) = delete;

    // Wires the triggers once the sync service exists: its pull callback, the
    // watched events of `watchStates`, the connectivity of `offlineMode`.
    void wire(OfflineWatchSyncService &sync, WatchStateNotifier &watchStates, OfflineModeProvider &offlineMode);
    // Takes the triggers down again (exit, disposal); safe when none are wired.
    void unwire();

    // One pass (see the class): `force` runs rules that ran lately too;
    // `targetKeys` runs only those rules.
    QCoro::Task<void> autoDeleteAndSync(bool force = false, std::optional<QStringList> targetKeys = std::nullopt);

    bool isPassRunning() const { return m_syncInFlight; }
    const QSet<QString> &pendingSyncKeys() const { return m_pendingSyncKeys; }

private:
    void onWatchEvent(const WatchStateEvent &event);
    void startConnectivitySyncTrigger(OfflineModeProvider &offlineMode);
    void removeConnectivitySyncListener();
    void onConnectivityChanged();
    void startDetached(bool force, std::optional<QStringList> targetKeys);
    QCoro::Task<void> runPass(bool force, std::optional<QStringList> targetKeys);

    DownloadProvider &m_downloads;
    MultiServerManager &m_servers;
    WatchedMarkMirror &m_trackers;
    DownloadHousekeepingHooks m_hooks;
    QSet<QString> m_pendingSyncKeys;
    bool m_syncInFlight = false;
    bool m_lastHadWifiOrEthernet = false;
    bool m_lastHadNetwork = true;
    NotifierSubscription m_watchStateSubscription;
    ClockTimer m_syncDebounce;
    QMetaObject::Connection m_connectivityListener;
    QPointer<OfflineModeProvider> m_connectivitySource;
    LifeGuard m_life;
};

} // namespace zorvan
