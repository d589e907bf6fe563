#include "app/utils/http/udp_broadcast_sockets.h"

#include "app/utils/logging/app_logger.h"
#include "app/utils/logging/utils_log.h"

#include <QNetworkDatagram>
#include <QNetworkInterface>

namespace zorvan {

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
    auto shared = std::make_shared<std::function<void(const QByteArray &)>>(std::move(handler));
    for (const auto &owned : m_sockets) {
        QUdpSocket *socket = owned.get();
        m_subscriptions << QObject::connect(socket, &QUdpSocket::readyRead, socket, [socket, shared] {
            while (socket->hasPendingDatagrams())
                (*shared)(socket->receiveDatagram().data());
        });
        m_subscriptions << QObject::connect(socket, &QUdpSocket::errorOccurred, socket, [socket, label] {
            appLogger(lcCore()).warning(label + QStringLiteral(" datagram socket error"), socket->errorString());
        });
    }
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
    const QList<QMetaObject::Connection> subscriptions = std::exchange(m_subscriptions, {});
    for (const QMetaObject::Connection &subscription : subscriptions)
        QObject::disconnect(subscription);
    for (const auto &socket : m_sockets)
        socket->close();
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
    if (sockets.empty())
        if (auto socket = bindOne(QHostAddress(QHostAddress::AnyIPv4)))
            sockets.push_back(std::move(socket));
    return std::make_unique<UdpBroadcastSocketSet>(std::move(sockets));
}

} // namespace UdpBroadcastSockets

} // namespace zorvan
