#pragma once

#include "app/utils/async/life_guard.h"
#include "app/utils/async/shared_future.h"
#include "app/utils/clock.h"
#include "app/utils/enum_traits.h"

#include <QByteArray>
#include <QMetaObject>
#include <QPointer>
#include <QString>
#include <QTcpSocket>
#include <QWebSocket>

#include <optional>
#include <vector>

namespace zorvan {

// Where one admission stands: the WebSocket upgrade runs, the challenge went
// out and the first message is awaited, that message is being checked, the
// client is the host's session, or it is over.
ZORVAN_ENUM(HostAdmissionPhase, upgrading, awaitingAuth, authenticating, authenticated, terminal)

// One accepted request on the host's WebSocket path, from the reservation of
// its slot until its release. The host (CompanionRemoteHost) drives it; this
// record only holds its state. UI thread only.
class HostAdmission
{
public:
    HostAdmission(QString sourceAddress, LifeGuard::Token server, Clock &clock)
        : sourceAddress(std::move(sourceAddress)), server(std::move(server)), authTimer(clock)
    {}
    HostAdmission(const HostAdmission &) = delete;
    HostAdmission &operator=(const HostAdmission &) = delete;

    // Stops listening to the socket's signals; harmless when nothing listens.
    void cancelSubscription()
    {
        for (const QMetaObject::Connection &connection : subscription)
            QObject::disconnect(connection);
        subscription.clear();
    }

    bool hasOpenSocket() const { return socket && socket->state() == QAbstractSocket::ConnectedState; }

    const QString sourceAddress; // the peer's IP address, or "unknown"
    const LifeGuard::Token server; // the server run that accepted it
    Promise<void> upgraded; // the upgrade succeeded or failed
    Promise<void> terminated; // released
    QPointer<QTcpSocket> tcpSocket; // the HTTP connection until the upgrade
    quint64 upgradeId = 0; // names the admission in the request the WebSocket server reads
    QPointer<QWebSocket> socket; // set by the upgrade
    std::vector<QMetaObject::Connection> subscription; // the socket's listeners
    ClockTimer authTimer; // the authentication deadline
    HostAdmissionPhase phase = HostAdmissionPhase::upgrading;
    bool released = false;
    std::optional<SharedFuture<void>> closing; // the one close of the socket
    QByteArray hostNonce; // the challenge's nonce
};

} // namespace zorvan
