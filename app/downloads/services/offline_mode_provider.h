#pragma once

#include "app/services/servers/connectivity_monitor.h"
#include "app/utils/async/life_guard.h"
#include "app/utils/base_notifier.h"
#include "app/utils/enum_traits.h"

#include <QCoroTask>
#include <QMetaObject>
#include <QObject>
#include <QStringList>

#include <functional>
#include <optional>

namespace zorvan {

class MultiServerManager;
class MultiServerProvider;

// Why the application counts as offline or not. Only noNetworkConnection and
// noServerConnection are offline.
ZORVAN_ENUM(OfflineModeReason, online, noNetworkConnection, waitingForServerStatus, noKnownVisibleServers,
            onlyAuthErrorServers, noServerConnection)

// "OfflineModeReason.<name>".
QString offlineModeReasonText(OfflineModeReason reason);

// Decides whether the application is offline, from the device's network
// (the connectivity monitor's readings) and the status of the media servers
// (the multi-server manager and its provider), and whether the device is on
// Wi-Fi or Ethernet.
//
// changed() is the listeners' notification: sent when isOffline, the network
// flag or the Wi-Fi/Ethernet flag changes, and once at the end of
// initialize(). connectivityChanged() follows every new reading, whatever it
// changes. Nothing is sent after dispose(). UI thread only.
class OfflineModeProvider : public QObject
{
    Q_OBJECT

public:
    static constexpr qint64 kConnectivityCheckTimeoutMs = 3000;

    // Without a manager and a provider only the network decides (tests of
    // the network alone): the server status then never settles.
    explicit OfflineModeProvider(MultiServerManager *manager = nullptr, MultiServerProvider *provider = nullptr,
                                 QObject *parent = nullptr);
    ~OfflineModeProvider() override;

    // The monitor initialize() reads; one set after initialize() is listened
    // to at once. Null stops listening to the previous one.
    void setConnectivityMonitor(ConnectivityMonitor *monitor);
    // Runs once (later calls return at once): the connectivity check (at
    // most 3 s on the app clock), then the change stream and the manager's
    // server status stream; ends with changed().
    QCoro::Task<void> initialize();
    bool isInitialized() const { return m_initialized; }

    OfflineModeReason offlineReason() const;
    bool isOffline() const;
    // A visible server is online.
    bool hasServerConnection() const;
    // Wi-Fi or Ethernet is among the links of the last reading.
    bool hasWifiOrEthernet() const;
    // The last reading was not "none" (a failed check or stream counts as network).
    bool hasNetwork() const { return m_hasNetwork; }
    bool isServerStatusKnown() const { return m_serverStatusKnown; }
    const QStringList &connectivity() const { return m_connectivity; }

    // A new reading (also the change stream's handler); an empty list counts as "none".
    void applyConnectivityResults(QStringList results);
    // Follows another multi-server provider; the same one: nothing.
    void updateMultiServerProvider(MultiServerProvider *provider);
    void dispose();

Q_SIGNALS:
    void changed();
    void connectivityChanged();

private:
    QCoro::Task<void> updateConnectionFlags();
    void subscribeToMonitor();
    void onProviderChanged();
    void markServerStatusKnownIfSettled();
    void notifyIfOfflineChanged();
    void notifyListeners();

    MultiServerManager *m_manager = nullptr;
    MultiServerProvider *m_provider = nullptr;
    ConnectivityMonitor *m_monitor = nullptr;
    QMetaObject::Connection m_providerConnection;
    std::optional<NotifierSubscription> m_statusSubscription;
    QStringList m_connectivity{connectivity::other};
    bool m_hasNetwork = true;
    bool m_lastWifiOrEthernet = false;
    bool m_lastOffline = false;
    bool m_serverStatusKnown = false;
    bool m_initialized = false;
    bool m_listening = false;
    bool m_disposed = false;
    LifeGuard m_life;
};

} // namespace zorvan
