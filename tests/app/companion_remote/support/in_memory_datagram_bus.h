#pragma once

#include "app/companion_remote/discovery/lan_discovery_transport.h"
#include "app/utils/async/shared_future.h"

#include <QByteArray>
#include <QHostAddress>
#include <QList>

#include <functional>
#include <memory>
#include <vector>

namespace zorvan::test {

// A local network in memory for LAN discovery: every datagram a service's
// beacon sockets send to a port reaches, at once, every listener bound to
// that port through the same bus. Records what was sent, and can refuse or
// hold binds.
class InMemoryDatagramBus : public std::enable_shared_from_this<InMemoryDatagramBus>
{
public:
    struct Sent
    {
        QByteArray bytes;
        QHostAddress from;
        QHostAddress to;
        quint16 port = 0;
    };

    static std::shared_ptr<InMemoryDatagramBus> create()
    {
        return std::shared_ptr<InMemoryDatagramBus>(new InMemoryDatagramBus);
    }

    // A transport whose beacon sockets sit on `localAddresses` (none: no socket binds).
    std::shared_ptr<LanDiscoveryTransport> transport(QList<QHostAddress> localAddresses = {
                                                             QHostAddress(QStringLiteral("10.0.0.5"))});

    // Hands `bytes` to every listener on `port`, as if sent by a host elsewhere.
    void deliver(const QByteArray &bytes, quint16 port);

    // Every datagram sent through the bus, oldest first.
    QList<Sent> sent;
    // Listener binds fail with an error.
    bool refuseListenerBinds = false;
    // Listener binds wait until releaseListenerBinds().
    bool holdListenerBinds = false;
    // Completes the held binds, oldest or newest first.
    void releaseListenerBinds(bool newestFirst = false);

    int listenerCount(quint16 port) const;
    int openBeaconSocketCount() const;

private:
    friend class BusTransport;
    friend class BusListenerSocket;
    friend class BusBeaconSockets;
    struct Listener
    {
        quint16 port = 0;
        std::function<void(const QByteArray &)> handler;
        bool open = true;
    };
    InMemoryDatagramBus() = default;

    std::vector<std::shared_ptr<Listener>> m_listeners;
    int m_openBeaconSockets = 0;
    std::vector<Promise<void>> m_heldBinds;
};

} // namespace zorvan::test
