/*
 * Carries LAN beacons between discovery services in one process, without real sockets. A send
 * passes through the bus straight into the handlers listening on that port, within the same call.
 * The bus and each listener socket share one listener record, through which the socket sets and
 * drops its handler, while beacon sockets hold the bus weakly and do nothing once it is gone.
 */
#include "tests/app/companion_remote/support/in_memory_datagram_bus.h"

#include "app/utils/errors.h"

#include <algorithm>

namespace zorvan::test {

class BusBeaconSockets final : public LanBeaconSockets
{
public:
    BusBeaconSockets(std::weak_ptr<InMemoryDatagramBus> bus, QList<QHostAddress> addresses)
        : m_bus(std::move(bus)), m_addresses(std::move(addresses))
    {
        if (auto bus = m_bus.lock())
            bus->m_openBeaconSockets += int(m_addresses.size());
    }
    ~BusBeaconSockets() override { close(); }
    qsizetype size() const override { return m_addresses.size(); }
    void send(const QByteArray &bytes, const QHostAddress &address, quint16 port) override
    {
        const auto bus = m_bus.lock();
        if (!bus)
            return;
        // One send goes out once per local address: with two addresses, `sent` grows by 2 and a
        // listener on the port is called twice. The destination address is recorded but does not
        // decide who receives.
        for (const QHostAddress &from : std::as_const(m_addresses)) {
            bus->sent.append({bytes, from, address, port});
            bus->deliver(bytes, port);
        }
    }
    void close() override
    {
        if (auto bus = m_bus.lock())
            bus->m_openBeaconSockets -= int(m_addresses.size());
        // Makes a second close, such as the destructor's, subtract 0 from the count.
        m_addresses.clear();
    }

private:
    std::weak_ptr<InMemoryDatagramBus> m_bus;
    QList<QHostAddress> m_addresses;
};

class BusListenerSocket final : public LanBeaconListenerSocket
{
public:
    BusListenerSocket(std::shared_ptr<InMemoryDatagramBus> bus, quint16 port)
        : m_listener(std::make_shared<InMemoryDatagramBus::Listener>())
    {
        m_listener->port = port;
        bus->m_listeners.push_back(m_listener);
    }
    ~BusListenerSocket() override { close(); }
    void listen(std::function<void(const QByteArray &)> handler, const QString &) override
    {
        m_listener->handler = std::move(handler);
    }
    void cancelListening() override { m_listener->handler = nullptr; }
    void close() override
    {
        m_listener->handler = nullptr;
        m_listener->open = false;
    }

private:
    std::shared_ptr<InMemoryDatagramBus::Listener> m_listener;
};

class BusTransport final : public LanDiscoveryTransport
{
public:
    BusTransport(std::shared_ptr<InMemoryDatagramBus> bus, QList<QHostAddress> addresses)
        : m_bus(std::move(bus)), m_addresses(std::move(addresses))
    {}
    std::unique_ptr<LanBeaconSockets> bindBeaconSockets() override
    {
        return std::make_unique<BusBeaconSockets>(m_bus, m_addresses);
    }
    QCoro::Task<std::shared_ptr<LanBeaconListenerSocket>> bindListener(quint16 port) override
    {
        // The coroutine keeps its own reference, as the transport may be destroyed while the bind
        // waits.
        const std::shared_ptr<InMemoryDatagramBus> bus = m_bus;
        if (bus->holdListenerBinds) {
            Promise<void> held;
            bus->m_heldBinds.push_back(held);
            const SharedFuture<void> released = held.future();
            co_await released;
        }
        // Checked after the wait, so a test can set the flag while a bind is held.
        if (bus->refuseListenerBinds)
            throw Error(QStringLiteral("Address in use"));
        co_return std::make_shared<BusListenerSocket>(bus, port);
    }

private:
    std::shared_ptr<InMemoryDatagramBus> m_bus;
    QList<QHostAddress> m_addresses;
};

std::shared_ptr<LanDiscoveryTransport> InMemoryDatagramBus::transport(QList<QHostAddress> localAddresses)
{
    // Needs the bus to be owned by a shared_ptr, as create() makes it.
    return std::make_shared<BusTransport>(shared_from_this(), std::move(localAddresses));
}

void InMemoryDatagramBus::deliver(const QByteArray &bytes, quint16 port)
{
    // A copy, because a handler may bind another listener and so grow `m_listeners` during the
    // loop.
    const std::vector<std::shared_ptr<Listener>> listeners = m_listeners;
    for (const auto &listener : listeners)
        if (listener->open && listener->port == port && listener->handler)
            listener->handler(bytes);
}

void InMemoryDatagramBus::releaseListenerBinds(bool newestFirst)
{
    holdListenerBinds = false;
    // Emptied first, so a bind held anew does not alter the list being walked. Binds A, B, C
    // complete as C, B, A with `newestFirst`.
    std::vector<Promise<void>> held = std::exchange(m_heldBinds, {});
    if (newestFirst)
        std::reverse(held.begin(), held.end());
    for (Promise<void> &bind : held)
        bind.setValue();
}

int InMemoryDatagramBus::listenerCount(quint16 port) const
{
    return int(std::count_if(m_listeners.begin(), m_listeners.end(),
                             [port](const auto &listener) { return listener->open && listener->port == port; }));
}

int InMemoryDatagramBus::openBeaconSocketCount() const
{
    return m_openBeaconSockets;
}

} // namespace zorvan::test
