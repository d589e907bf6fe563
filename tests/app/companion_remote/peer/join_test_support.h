#pragma once

#include "app/companion_remote/auth/remote_auth_context.h"
#include "app/companion_remote/models/remote_command.h"
#include "app/companion_remote/models/remote_session.h"
#include "app/companion_remote/peer/companion_remote_peer_service.h"
#include "app/services/base_peer_service.h"
#include "app/utils/clock.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTcpServer>
#include <QWebSocket>
#include <QWebSocketServer>

#include <QCoroTask>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace zorvan::test {

// A host on 127.0.0.1 that plays the handshake by a script, for answers the
// real host never gives. By default it sends the challenge of its contexts
// at once and, on a valid auth message, the encrypted authSuccess; each step
// can be replaced. Records every message and how each connection closed.
class ScriptedJoinHost
{
public:
    struct Connection
    {
        QPointer<QWebSocket> socket;
        QByteArray hostNonce;
        QList<QString> texts;
        QList<QByteArray> binaries;
        bool closed = false;
        int closeCode = 0;
        // What the challenge sent announced: the listed contexts' host ids
        // and the top-level "hostClientId".
        QMap<QString, QString> listedHostClientIds;
        QString hostClientId;
    };

    explicit ScriptedJoinHost(QList<RemoteAuthContext> contexts);
    ~ScriptedJoinHost();

    quint16 port() const { return m_server.serverPort(); }
    QString address() const { return QStringLiteral("127.0.0.1:") + QString::number(port()); }

    // The first message; by default the challenge listing every context.
    std::function<QByteArray(const QByteArray &hostNonce)> challenge;
    // Called with the first text a client sends; by default verifies it and
    // answers authSuccess (or authFailed and 4003).
    std::function<void(Connection &connection, const QJsonObject &auth)> onAuth;

    // The challenge of these contexts: {"type", "nonce", "hostClientId", "authContexts"}.
    QByteArray challengeListing(const QList<RemoteAuthContext> &listed, const QByteArray &hostNonce,
                                const QString &hostClientId) const;
    // Answers a valid tag with the encrypted {"type": "authSuccess"}.
    void confirm(Connection &connection, const QJsonObject &auth);

    std::vector<std::unique_ptr<Connection>> connections;

private:
    QList<RemoteAuthContext> m_contexts;
    QWebSocketServer m_server;
};

// A TCP listener on 127.0.0.1 that accepts and never answers: a WebSocket
// opened on it never upgrades.
class SilentTcpListener
{
public:
    SilentTcpListener();
    QString address() const { return QStringLiteral("127.0.0.1:") + QString::number(m_server.serverPort()); }
    int acceptedCount() const { return int(m_accepted.size()); }

private:
    QTcpServer m_server;
    std::vector<QPointer<QTcpSocket>> m_accepted;
};

// "127.0.0.1:<port>" of a port nothing listens on.
QString closedLoopbackAddress();

// Everything a peer service emitted, in order.
struct PeerServiceEvents
{
    std::vector<RemoteCommand> commands;
    std::vector<RemoteDevice> devices;
    int deviceDisconnects = 0;
    std::vector<PeerError> errors;
    std::vector<RemoteSessionStatus> states;
    // Every event by name, in order ("state:connected", "device", "error:timeout", ...).
    QStringList timeline;

    explicit PeerServiceEvents(CompanionRemotePeerService &service);
    ~PeerServiceEvents();
    PeerServiceEvents(const PeerServiceEvents &) = delete;
    PeerServiceEvents &operator=(const PeerServiceEvents &) = delete;

private:
    QList<QMetaObject::Connection> m_connections;
};

// Options of a service on 127.0.0.1 and `clock`, with one interface eth0 10.0.0.5.
CompanionRemotePeerOptions loopbackPeerOptions(Clock &clock);

// What a join's result gave: nothing yet, a value, or an error.
struct JoinOutcome
{
    bool done = false;
    std::optional<QString> address; // a racing join's address
    std::exception_ptr error;
};

// Starts `task` now and records its end in `out`; the task runs on its own.
QCoro::Task<> recordOutcome(QCoro::Task<> task, std::shared_ptr<JoinOutcome> out);
QCoro::Task<> recordOutcome(QCoro::Task<QString> task, std::shared_ptr<JoinOutcome> out);

// The PeerError an outcome failed with; none for success or another error.
std::optional<PeerError> peerErrorOf(const std::exception_ptr &error);

} // namespace zorvan::test
