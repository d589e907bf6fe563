#pragma once

#include "app/companion_remote/auth/remote_auth_context.h"
#include "app/companion_remote/discovery/discovered_host.h"
#include "app/companion_remote/discovery/lan_discovery_transport.h"
#include "app/utils/async/life_guard.h"
#include "app/utils/base_notifier.h"
#include "app/utils/clock.h"
#include "app/utils/export.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <memory>
#include <optional>

namespace zorvan {

// Everything a LanDiscoveryService takes from outside; the defaults are the program's.
struct LanDiscoveryOptions
{
    // The UDP port beacons are sent to and heard on.
    quint16 discoveryPort = 48633;
    // The beacon, expiry and freshness times; none: appClock().
    Clock *clock = nullptr;
    // none: real UDP sockets (makeUdpLanDiscoveryTransport).
    std::shared_ptr<LanDiscoveryTransport> transport;
};

// Both halves of finding a host on the local network. A host broadcasts one
// beacon per auth context every 3 s to 255.255.255.255 at the discovery port:
// a JSON object {"app": "tarnwell", "v": 1, "homeHash", "name", "platform",
// "clientId", "port", "ips", "hmac"} whose homeHash (the context's discovery
// tag of the current 5-minute slot) and hmac only holders of the context's
// discovery key can make or check. A remote listens and keeps the hosts whose
// beacons verify under one of its own contexts, in the order first seen,
// dropping any not heard from for 11 s (checked every 2 s). Invalid, foreign,
// oversized or forged datagrams are dropped without a word.
//
// Broadcasting and listening are independent; a new start of either stops
// its previous run first. UI thread only.
class APP_EXPORT LanDiscoveryService
{
public:
    static constexpr quint16 kDefaultDiscoveryPort = 48633;
    static constexpr qint64 kBroadcastIntervalMs = 3000;
    static constexpr qint64 kExpiryIntervalMs = 2000;
    // A host leaves once its last beacon is this many whole seconds old.
    static constexpr qint64 kHostMaxAgeSeconds = 11;
    // Beacons are a few hundred bytes; anything larger is not read.
    static constexpr qsizetype kMaxBeaconBytes = 2048;
    static constexpr int kBeaconVersion = 1;

    explicit LanDiscoveryService(LanDiscoveryOptions options = {});
    ~LanDiscoveryService();
    LanDiscoveryService(const LanDiscoveryService &) = delete;
    LanDiscoveryService &operator=(const LanDiscoveryService &) = delete;

    quint16 discoveryPort() const { return m_options.discoveryPort; }

    // Stops any earlier run, binds the beacon sockets and sends one beacon per
    // context at once and then every 3 s. No contexts, or no socket: nothing
    // is sent. Never fails; a failure is logged and stops the run.
    QCoro::Task<> startBroadcastingForContexts(QList<RemoteAuthContext> contexts, QString deviceName, QStringList ips,
                                               QString platform, int port);
    QCoro::Task<> stopBroadcasting();
    bool isBroadcasting() const { return m_broadcastTimer.isActive(); }

    // Restarts listening for beacons verified by `contexts`, with an empty
    // list; gives the hosts stream (each event is the whole list).
    BaseNotifier<QList<DiscoveredHost>> &startListeningForContexts(QList<RemoteAuthContext> contexts);
    // Stops listening, empties the list and emits it (also when it was empty).
    void stopListening();
    // Stops both halves; the stream emits nothing afterwards.
    void dispose();

    // The verified hosts, in the order first seen.
    const QList<DiscoveredHost> &hosts() const { return m_hosts; }
    BaseNotifier<QList<DiscoveredHost>> &hostsStream() { return m_hostsStream; }
    // Whether a listener socket is bound now.
    bool isListening() const { return bool(m_listenerSocket); }

    // The UTF-8 JSON beacon of one context at `nowMs`: keys in wire order,
    // homeHash of that moment's slot, hmac over the other values.
    static QByteArray beaconDatagram(const RemoteAuthContext &context, const QString &deviceName,
                                     const QString &platform, int port, const QStringList &ips, qint64 nowMs);

private:
    struct Broadcast
    {
        QList<RemoteAuthContext> contexts;
        QString deviceName;
        QString platform;
        int port = 0;
        QStringList ips;
    };

    void sendBeacons();
    void stopListeningInternally();
    QCoro::Task<> bindListener(LifeGuard::Token generation, QList<RemoteAuthContext> contexts);
    void handleDatagram(const QByteArray &datagram, const QList<RemoteAuthContext> &contexts);
    void expireHosts();
    void emitHosts();

    LanDiscoveryOptions m_options;
    Clock &m_clock;

    std::unique_ptr<LanBeaconSockets> m_broadcastSockets;
    std::optional<Broadcast> m_broadcast;
    ClockTimer m_broadcastTimer;

    std::shared_ptr<LanBeaconListenerSocket> m_listenerSocket;
    ClockTimer m_expiryTimer;
    // Moves on whenever listening stops; a bind that completes later closes
    // its socket at once.
    LifeGuard m_listenerGeneration;

    QList<DiscoveredHost> m_hosts;
    BaseNotifier<QList<DiscoveredHost>> m_hostsStream;
    bool m_streamClosed = false;
};

} // namespace zorvan
