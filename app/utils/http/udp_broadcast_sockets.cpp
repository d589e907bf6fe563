/*
 * Opens one UDP socket per local address, so that a broadcast is sent from each of them and the
 * answers reach one handler. UdpBroadcastSockets::bind() makes the set and leaves out addresses
 * that fail to bind; listen() then attaches the handler to the sockets and send() writes the same
 * datagram from each. Failures are logged, not thrown, so one bad interface does not stop the
 * others.
 */
#include "app/utils/http/udp_broadcast_sockets.h"

#include "app/utils/logging/app_logger.h"
#include "app/utils/logging/utils_log.h"

#include <QNetworkDatagram>
#include <QNetworkInterface>

#ifdef Q_OS_WIN
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <netinet/in.h>
#include <sys/socket.h>
#endif

namespace zorvan {

void DatagramSubscription::cancel()
{
    // The list is emptied first, so a second cancel() does nothing.
    const QList<QMetaObject::Connection> connections = std::exchange(m_connections, {});
    for (const QMetaObject::Connection &connection : connections)
        QObject::disconnect(connection);
}

DatagramSubscription listenDatagrams(QUdpSocket &socket, std::function<void(const QByteArray &)> handler,
                                     const QString &label)
{
    QUdpSocket *source = &socket;
    QList<QMetaObject::Connection> connections;
    connections << QObject::connect(source, &QUdpSocket::readyRead, source, [source, handler = std::move(handler)] {
        // Drains the whole queue, because Qt does not emit readyRead for the next datagram while
        // one is left unread.
        while (source->hasPendingDatagrams())
            handler(source->receiveDatagram().data());
    });
    connections << QObject::connect(source, &QUdpSocket::errorOccurred, source, [source, label] {
        appLogger(lcCore()).warning(label + QStringLiteral(" datagram socket error"), source->errorString());
    });
    return DatagramSubscription(std::move(connections));
}

UdpBroadcastSocketSet::UdpBroadcastSocketSet(std::vector<std::unique_ptr<QUdpSocket>> sockets)
    : m_sockets(std::move(sockets))
{}

UdpBroadcastSocketSet::~UdpBroadcastSocketSet()
{
    close();
}

QList<QHostAddress> UdpBroadcastSocketSet::localAddresses() const
{
    QList<QHostAddress> out;
    for (const auto &socket : m_sockets)
        out << socket->localAddress();
    return out;
}

void UdpBroadcastSocketSet::listen(std::function<void(const QByteArray &)> handler, const QString &label)
{
    // Meant for one call per set: a second one adds handlers to the same sockets, and whichever
    // runs first drains the queue.
    for (const auto &socket : m_sockets)
        m_subscriptions.push_back(listenDatagrams(*socket, handler, label));
}

void UdpBroadcastSocketSet::send(const QByteArray &bytes, const QHostAddress &address, quint16 port)
{
    for (const auto &socket : m_sockets) {
        if (socket->writeDatagram(bytes, address, port) != bytes.size())
            appLogger(lcCore()).warning(QStringLiteral("UDP broadcast send failed from ")
                                                + socket->localAddress().toString(),
                                        socket->errorString());
    }
}

void UdpBroadcastSocketSet::close()
{
    // A second call finds no subscriptions left, so the destructor may follow an explicit close().
    std::vector<DatagramSubscription> subscriptions = std::exchange(m_subscriptions, {});
    for (DatagramSubscription &subscription : subscriptions)
        subscription.cancel();
    for (const auto &socket : m_sockets)
        socket->close();
}

bool UdpBroadcastSocketSet::setTimeToLive(int hops)
{
    bool all = true;
    // The call stands before `all` so that the && cannot skip it: the remaining sockets are still
    // set after one has failed. An empty set gives true.
    for (const auto &socket : m_sockets)
        all = setSocketTimeToLive(*socket, hops) && all;
    return all;
}

bool setSocketTimeToLive(QUdpSocket &socket, int hops)
{
    // Qt reports -1 while there is no native socket, so the hop limit can be set only after
    // binding.
    const qintptr descriptor = socket.socketDescriptor();
    if (descriptor < 0)
        return false;
#ifdef Q_OS_WIN
    return ::setsockopt(SOCKET(descriptor), IPPROTO_IP, IP_TTL, reinterpret_cast<const char *>(&hops), sizeof hops)
            == 0;
#else
    return ::setsockopt(int(descriptor), IPPROTO_IP, IP_TTL, &hops, sizeof hops) == 0;
#endif
}

namespace UdpBroadcastSockets {

QHostAddress limitedBroadcastAddress()
{
    return QHostAddress(QHostAddress::Broadcast);
}

namespace {

std::unique_ptr<QUdpSocket> bindOne(const QHostAddress &address)
{
    auto socket = std::make_unique<QUdpSocket>();
    // Port 0 lets the system choose a free port for the socket.
    if (!socket->bind(address, 0)) {
        appLogger(lcCore()).warning(
                QStringLiteral("Failed to bind UDP broadcast socket on %1:0").arg(address.toString()),
                socket->errorString());
        return nullptr;
    }
    // Qt opens every UDP socket with broadcast enabled.
    return socket;
}

QList<QHostAddress> interfaceAddresses()
{
    QList<QHostAddress> out;
    const QList<QHostAddress> all = QNetworkInterface::allAddresses();
    // IPv6 has no broadcast, and a loopback address reaches no other machine.
    for (const QHostAddress &address : all)
        if (address.protocol() == QAbstractSocket::IPv4Protocol && !address.isLoopback() && !out.contains(address))
            out << address;
    return out;
}

} // namespace

std::unique_ptr<UdpBroadcastSocketSet> bind(std::optional<QList<QHostAddress>> addresses)
{
    QList<QHostAddress> wanted;
    if (addresses) {
        for (const QHostAddress &address : *addresses)
            if (!wanted.contains(address))
                wanted << address;
    } else {
        wanted = interfaceAddresses();
    }
    std::vector<std::unique_ptr<QUdpSocket>> sockets;
    for (const QHostAddress &address : wanted)
        if (auto socket = bindOne(address))
            sockets.push_back(std::move(socket));
    // Reached when an empty list was passed, no interface qualified or no bind succeeded. The
    // wildcard socket leaves the choice of interface to the system. If it fails too, the set is
    // empty, and listen() and send() do nothing.
    if (sockets.empty())
        if (auto socket = bindOne(QHostAddress(QHostAddress::AnyIPv4)))
            sockets.push_back(std::move(socket));
    return std::make_unique<UdpBroadcastSocketSet>(std::move(sockets));
}

} // namespace UdpBroadcastSockets

} // namespace zorvan
