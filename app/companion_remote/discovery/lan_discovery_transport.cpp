/*
 * Puts the discovery interfaces on real UDP sockets. Sending wraps a UdpBroadcastSocketSet, and
 * listening wraps one QUdpSocket whose datagrams reach the handler through a subscription. The
 * transport object keeps no state: each bind hands a new, owning wrapper to the caller, who closes
 * it.
 */
#include "app/companion_remote/discovery/lan_discovery_transport.h"

#include "app/utils/errors.h"
#include "app/utils/http/udp_broadcast_sockets.h"

#include <QUdpSocket>

namespace zorvan {

namespace {

// A router discards a packet with this value instead of forwarding it.
constexpr int kBeaconTimeToLive = 1;

class UdpBeaconSockets final : public LanBeaconSockets
{
public:
    explicit UdpBeaconSockets(std::unique_ptr<UdpBroadcastSocketSet> set) : m_set(std::move(set)) {}
    qsizetype size() const override { return m_set->size(); }
    void send(const QByteArray &bytes, const QHostAddress &address, quint16 port) override
    {
        m_set->send(bytes, address, port);
    }
    void close() override { m_set->close(); }

private:
    std::unique_ptr<UdpBroadcastSocketSet> m_set;
};

class UdpLanDiscoveryTransport final : public LanDiscoveryTransport
{
public:
    std::unique_ptr<LanBeaconSockets> bindBeaconSockets() override
    {
        std::unique_ptr<UdpBroadcastSocketSet> set = UdpBroadcastSockets::bind();
        // Beacons are for the local link only.
        set->setTimeToLive(kBeaconTimeToLive);
        return std::make_unique<UdpBeaconSockets>(std::move(set));
    }

    // Nothing here suspends. A thrown Error is kept in the task and reaches the caller at its
    // co_await, and the unique_ptr destroys the socket on either failure.
    QCoro::Task<std::shared_ptr<LanBeaconListenerSocket>> bindListener(quint16 port) override
    {
        auto socket = std::make_unique<QUdpSocket>();
        // Sharing lets several listeners on one machine bind the same port.
        if (!socket->bind(QHostAddress(QHostAddress::AnyIPv4), port,
                          QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint))
            throw Error(QStringLiteral("Could not bind UDP port %1: %2").arg(port).arg(socket->errorString()));
        if (!setSocketTimeToLive(*socket, kBeaconTimeToLive))
            throw Error(QStringLiteral("Could not set the time-to-live of UDP port %1").arg(port));
        co_return std::make_shared<UdpBeaconListenerSocket>(std::move(socket));
    }
};

} // namespace

UdpBeaconListenerSocket::UdpBeaconListenerSocket(std::unique_ptr<QUdpSocket> socket) : m_socket(std::move(socket)) {}

UdpBeaconListenerSocket::~UdpBeaconListenerSocket()
{
    // The class is final, so this virtual call in the destructor runs the close() below.
    close();
}

void UdpBeaconListenerSocket::listen(std::function<void(const QByteArray &)> handler, const QString &label)
{
    m_subscription = listenDatagrams(*m_socket, std::move(handler), label);
}

void UdpBeaconListenerSocket::cancelListening()
{
    m_subscription.cancel();
}

void UdpBeaconListenerSocket::close()
{
    // Cancelled before the socket closes, so the handler is detached by then.
    m_subscription.cancel();
    m_socket->close();
}

std::shared_ptr<LanDiscoveryTransport> makeUdpLanDiscoveryTransport()
{
    return std::make_shared<UdpLanDiscoveryTransport>();
}

} // namespace zorvan
