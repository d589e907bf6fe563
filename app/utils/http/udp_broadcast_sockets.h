#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QMetaObject>
#include <QString>
#include <QUdpSocket>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace zorvan {

// A datagram socket's listener made by listenDatagrams; cancel() (or the
// destructor) ends it. Move-only.
class DatagramSubscription
{
public:
    DatagramSubscription() = default;
    explicit DatagramSubscription(QList<QMetaObject::Connection> connections) : m_connections(std::move(connections)) {}
    DatagramSubscription(DatagramSubscription &&other) noexcept : m_connections(std::exchange(other.m_connections, {}))
    {}
    DatagramSubscription &operator=(DatagramSubscription &&other) noexcept
    {
        if (this != &other) {
            cancel();
            m_connections = std::exchange(other.m_connections, {});
        }
        return *this;
    }
    DatagramSubscription(const DatagramSubscription &) = delete;
    DatagramSubscription &operator=(const DatagramSubscription &) = delete;
    ~DatagramSubscription() { cancel(); }

    void cancel();
    bool isActive() const { return !m_connections.isEmpty(); }

private:
    QList<QMetaObject::Connection> m_connections;
};

// On every read readiness of `socket`, receives datagrams until none is left
// and hands each one's bytes to `handler`; a socket error is logged as a
// warning "<label> datagram socket error" with the error. The socket must
// outlive the subscription or be closed first.
DatagramSubscription listenDatagrams(QUdpSocket &socket, std::function<void(const QByteArray &)> handler,
                                     const QString &label);

// Sets the IP time-to-live of a bound socket (setsockopt IP_TTL); false
// when the socket is not open or refuses it.
bool setSocketTimeToLive(QUdpSocket &socket, int hops);

// A set of UDP sockets with broadcast enabled, one per local IPv4 address,
// that listen for datagrams, send one datagram from every socket and close as
// a whole. Usable from UdpBroadcastSockets::bind until close(). UI thread only.
class UdpBroadcastSocketSet
{
public:
    explicit UdpBroadcastSocketSet(std::vector<std::unique_ptr<QUdpSocket>> sockets);
    ~UdpBroadcastSocketSet();
    UdpBroadcastSocketSet(const UdpBroadcastSocketSet &) = delete;
    UdpBroadcastSocketSet &operator=(const UdpBroadcastSocketSet &) = delete;

    qsizetype size() const { return qsizetype(m_sockets.size()); }
    // The local addresses of the sockets, in their order.
    QList<QHostAddress> localAddresses() const;

    // Hands every datagram any socket receives to `handler`; a socket error is
    // logged as "<label> datagram socket error". May be called more than once.
    void listen(std::function<void(const QByteArray &)> handler, const QString &label);
    // Sends `bytes` from every socket; a failure on one is logged and the
    // others still send.
    void send(const QByteArray &bytes, const QHostAddress &address, quint16 port);
    // Ends the subscriptions and closes the sockets.
    void close();
    // Sets the IP time-to-live of every socket (setsockopt IP_TTL); whether
    // each one took it.
    bool setTimeToLive(int hops);

private:
    std::vector<std::unique_ptr<QUdpSocket>> m_sockets;
    std::vector<DatagramSubscription> m_subscriptions;
};

namespace UdpBroadcastSockets {

// 255.255.255.255.
QHostAddress limitedBroadcastAddress();

// Binds a socket with a free port and broadcast enabled on each distinct
// address of `addresses`, or, when none are given, on each non-loopback IPv4
// address of the network interfaces; when none could be bound, one on the
// any-IPv4 address. Never fails: failed binds are logged and skipped, so the
// set may be empty.
std::unique_ptr<UdpBroadcastSocketSet> bind(std::optional<QList<QHostAddress>> addresses = std::nullopt);

} // namespace UdpBroadcastSockets

} // namespace zorvan
