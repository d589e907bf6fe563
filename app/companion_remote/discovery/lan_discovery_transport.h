#pragma once

#include "app/utils/export.h"
#include "app/utils/http/udp_broadcast_sockets.h"

#include <QByteArray>
#include <QHostAddress>
#include <QString>
#include <QUdpSocket>

#include <QCoroTask>

#include <functional>
#include <memory>

namespace zorvan {

// The sockets beacons are sent from: one per local IPv4 address (a
// UdpBroadcastSocketSet in the program).
class LanBeaconSockets
{
public:
    virtual ~LanBeaconSockets() = default;
    virtual qsizetype size() const = 0;
    // Sends `bytes` as one datagram from every socket; a failing socket is
    // logged and the others still send. Never throws.
    virtual void send(const QByteArray &bytes, const QHostAddress &address, quint16 port) = 0;
    virtual void close() = 0;
};

// A datagram socket bound to the beacon port.
class LanBeaconListenerSocket
{
public:
    virtual ~LanBeaconListenerSocket() = default;
    // Hands every datagram that arrives to `handler` until cancelListening()
    // or close(); a socket error is logged as "<label> datagram socket error".
    virtual void listen(std::function<void(const QByteArray &)> handler, const QString &label) = 0;
    virtual void cancelListening() = 0;
    virtual void close() = 0;
};

// What LAN discovery needs of the network. The program's is UDP over
// QUdpSocket; tests pass an in-memory bus. UI thread only.
class LanDiscoveryTransport
{
public:
    virtual ~LanDiscoveryTransport() = default;
    // A socket with broadcast on and a time-to-live of 1 for each
    // non-loopback IPv4 address of the machine, or one on the any-address
    // when none binds; possibly none.
    virtual std::unique_ptr<LanBeaconSockets> bindBeaconSockets() = 0;
    // A socket on the any-IPv4 address at `port`, with address reuse and a
    // time-to-live of 1. Throws when it cannot be bound.
    virtual QCoro::Task<std::shared_ptr<LanBeaconListenerSocket>> bindListener(quint16 port) = 0;
};

// The listener of the UDP transport, over one QUdpSocket.
class APP_EXPORT UdpBeaconListenerSocket final : public LanBeaconListenerSocket
{
public:
    explicit UdpBeaconListenerSocket(std::unique_ptr<QUdpSocket> socket);
    ~UdpBeaconListenerSocket() override;
    void listen(std::function<void(const QByteArray &)> handler, const QString &label) override;
    void cancelListening() override;
    void close() override;
    const QUdpSocket &socket() const { return *m_socket; }

private:
    std::unique_ptr<QUdpSocket> m_socket;
    DatagramSubscription m_subscription;
};

// The transport over real UDP sockets (UdpBroadcastSockets, listenDatagrams).
APP_EXPORT std::shared_ptr<LanDiscoveryTransport> makeUdpLanDiscoveryTransport();

} // namespace zorvan
