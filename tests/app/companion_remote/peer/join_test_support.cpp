/*
 * Provides a scripted WebSocket host, recorders for a service's signals and for a join's result,
 * and small network helpers for the peer tests. On a new connection the host sends what its
 * challenge callback returns and passes the first text it receives to onAuth; by default the two
 * callbacks together carry out a valid handshake. A test replaces either one before the remote
 * connects to make the host misbehave. The recorders turn signals and exceptions into plain values
 * that can be compared after the event loop has run.
 */
#include "tests/app/companion_remote/peer/join_test_support.h"

#include "app/companion_remote/auth/remote_auth_service.h"
#include "app/utils/enum_names.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTcpSocket>

namespace zorvan::test {

namespace {

// "connected" of "RemoteSessionStatus.connected".
template <typename E>
QString shortEnumText(E value)
{
    // Without a dot lastIndexOf gives -1, so the text is taken from index 0 and comes back whole.
    const QString text = enumText(value);
    return text.mid(text.lastIndexOf(QLatin1Char('.')) + 1);
}

} // namespace

// Sets the default callbacks before listening, so a connection never meets an unset one. The
// callbacks and the connection handler capture this, so the host must stay at the same address.
ScriptedJoinHost::ScriptedJoinHost(QList<RemoteAuthContext> contexts)
    : m_contexts(std::move(contexts)), m_server(QStringLiteral("scripted host"), QWebSocketServer::NonSecureMode)
{
    challenge = [this](const QByteArray &hostNonce) {
        return challengeListing(m_contexts, hostNonce,
                                m_contexts.isEmpty() ? QString() : m_contexts[0].clientIdentifier);
    };
    onAuth = [this](Connection &connection, const QJsonObject &auth) { confirm(connection, auth); };
    // Port 0 lets the system choose a free port, so hosts in different tests do not collide.
    m_server.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&m_server, &QWebSocketServer::newConnection, [this] {
        while (QWebSocket *socket = m_server.nextPendingConnection()) {
            socket->setParent(&m_server);
            auto owned = std::make_unique<Connection>();
            // The plain pointer is taken before the owner moves into the vector. It stays valid as
            // the vector grows, because only the owning pointers are moved, and the socket
            // handlers below depend on that.
            Connection *connection = owned.get();
            connections.push_back(std::move(owned));
            connection->socket = socket;
            connection->hostNonce = RemoteAuthService::generateNonce();
            QObject::connect(socket, &QWebSocket::textMessageReceived, socket, [this, connection](const QString &text) {
                connection->texts << text;
                // Only the first text is handed on as the auth message; later ones are just
                // recorded. Text that is not a JSON object reaches onAuth as an empty object.
                if (connection->texts.size() == 1 && onAuth)
                    onAuth(*connection, QJsonDocument::fromJson(text.toUtf8()).object());
            });
            QObject::connect(socket, &QWebSocket::binaryMessageReceived, socket,
                             [connection](const QByteArray &data) { connection->binaries << data; });
            QObject::connect(socket, &QWebSocket::disconnected, socket, [connection, socket] {
                connection->closed = true;
                connection->closeCode = int(socket->closeCode());
            });
            // Called for each connection, after its handlers are in place, so that a quick reply
            // is not missed. An empty result means the host accepts the connection but sends
            // nothing.
            const QByteArray first = challenge ? challenge(connection->hostNonce) : QByteArray();
            // The challenge is parsed back from its own bytes, so a scripted one also supplies the
            // host ids that confirm needs to check the proof. A missing field leaves an empty id
            // or list.
            const QJsonObject sent = QJsonDocument::fromJson(first).object();
            connection->hostClientId = sent.value("hostClientId").toString();
            const QJsonArray listed = sent.value("authContexts").toArray();
            for (const QJsonValue &entry : listed)
                connection->listedHostClientIds.insert(entry.toObject().value("id").toString(),
                                                       entry.toObject().value("hostClientId").toString());
            if (!first.isEmpty())
                socket->sendTextMessage(QString::fromUtf8(first));
        }
    });
}

ScriptedJoinHost::~ScriptedJoinHost()
{
    // Ending a socket can run its disconnected handler, which writes to the Connection, so this is
    // done while the connections still exist.
    for (const auto &connection : connections)
        if (connection->socket)
            connection->socket->abort();
    m_server.close();
}

// Builds a challenge that lists the given contexts, which need not be those the host knows. Tests
// use this to list fewer contexts, or none, while confirm still checks against the full set.
QByteArray ScriptedJoinHost::challengeListing(const QList<RemoteAuthContext> &listed, const QByteArray &hostNonce,
                                              const QString &hostClientId) const
{
    QJsonArray contexts;
    for (const RemoteAuthContext &context : listed)
        contexts.append(QJsonObject{{"id", context.authContextId}, {"hostClientId", context.clientIdentifier}});
    QJsonObject challenge{{"type", "challenge"},
                          {"nonce", QString::fromLatin1(hostNonce.toBase64())},
                          {"hostClientId", hostClientId},
                          {"authContexts", contexts}};
    return QJsonDocument(challenge).toJson(QJsonDocument::Compact);
}

// Plays the host's side of authentication: finds the context, checks the proof and answers. The
// proof covers both nonces and both ids, so it must be given the values this connection used.
void ScriptedJoinHost::confirm(Connection &connection, const QJsonObject &auth)
{
    const QString id = auth.value("authContextId").toString();
    const RemoteAuthContext *context = nullptr;
    // An auth message without a context id is accepted only when the host has a single context,
    // since the choice is then clear.
    for (const RemoteAuthContext &candidate : std::as_const(m_contexts))
        if (candidate.authContextId == id || (id.isEmpty() && m_contexts.size() == 1))
            context = &candidate;
    const QByteArray clientNonce = QByteArray::fromBase64(auth.value("clientNonce").toString().toLatin1());
    // A missing context makes this false before its secret is read. The host id is the one listed
    // for that context, or the top-level id if it was not listed, matching the remote's own
    // choice.
    const bool valid =
            context
            && RemoteAuthService::verifyAuthTag(
                    auth.value("authTag").toString(), auth.value("clientIdentifier").toString(), clientNonce,
                    auth.value("deviceName").toString(), context->secret,
                    connection.listedHostClientIds.value(context->authContextId, connection.hostClientId),
                    connection.hostNonce, auth.value("platform").toString(), auth.value("userUUID").toString());
    if (!valid) {
        connection.socket->sendTextMessage(QStringLiteral(R"({"type":"authFailed"})"));
        connection.socket->close(QWebSocketProtocol::CloseCode(4003), QStringLiteral("Authentication failed"));
        return;
    }
    // The key comes from the secret and both nonces, so the remote can derive the same one without
    // its ever being sent. Success goes out encrypted as a binary message, whereas the refusal
    // above is plain text.
    const QByteArray key = RemoteAuthService::deriveSessionEncKey(context->secret, connection.hostNonce, clientNonce);
    connection.socket->sendBinaryMessage(RemoteAuthService::encrypt(key, R"({"type":"authSuccess"})", 0, true));
}

// Accepts TCP connections but never writes to them, so a WebSocket handshake started against it
// gets no answer. This differs from a closed port, where connecting fails outright.
SilentTcpListener::SilentTcpListener()
{
    m_server.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
        while (QTcpSocket *socket = m_server.nextPendingConnection())
            m_accepted.push_back(socket);
    });
}

// Gets a port from the system and gives it up again, so that a connection to the returned address
// is refused.
QString closedLoopbackAddress()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    // Read before closing, because a server that is not listening reports port 0.
    const quint16 port = probe.serverPort();
    probe.close();
    return QStringLiteral("127.0.0.1:") + QString::number(port);
}

// Stores each signal twice: its value in a list of its own kind, and a short label in one timeline
// that keeps the order across kinds. A failed join might read "state:connecting",
// "error:authFailed", "state:error".
PeerServiceEvents::PeerServiceEvents(CompanionRemotePeerService &service)
{
    m_connections << QObject::connect(&service, &CompanionRemotePeerService::commandReceived,
                                      [this](const RemoteCommand &command) {
                                          commands.push_back(command);
                                          timeline << QStringLiteral("command:") + command.toString();
                                      });
    m_connections << QObject::connect(&service, &CompanionRemotePeerService::deviceConnected,
                                      [this](const RemoteDevice &device) {
                                          devices.push_back(device);
                                          timeline << QStringLiteral("device");
                                      });
    m_connections << QObject::connect(&service, &CompanionRemotePeerService::deviceDisconnected, [this] {
        ++deviceDisconnects;
        timeline << QStringLiteral("deviceDisconnected");
    });
    m_connections << QObject::connect(&service, &CompanionRemotePeerService::errorOccurred,
                                      [this](const PeerError &error) {
                                          errors.push_back(error);
                                          timeline << QStringLiteral("error:") + shortEnumText(error.type());
                                      });
    m_connections << QObject::connect(&service, &CompanionRemotePeerService::connectionStateChanged,
                                      [this](RemoteSessionStatus status) {
                                          states.push_back(status);
                                          timeline << QStringLiteral("state:") + shortEnumText(status);
                                      });
}

PeerServiceEvents::~PeerServiceEvents()
{
    // The handlers capture this object, and the service usually outlives it: the fixture disposes
    // of services after a test's locals are gone, and signals sent then would reach a destroyed
    // recorder.
    for (const QMetaObject::Connection &connection : std::as_const(m_connections))
        QObject::disconnect(connection);
}

// Keeps a service on loopback with a free port and a fixed interface list, so results do not
// depend on the machine's network. The options store the clock's address, so the clock must
// outlive the service.
CompanionRemotePeerOptions loopbackPeerOptions(Clock &clock)
{
    CompanionRemotePeerOptions options;
    options.listenAddress = QHostAddress::LocalHost;
    options.preferredPort = 0;
    options.clock = &clock;
    options.networkInterfaces = [] {
        return QList<RemoteNetworkInterface>{
                RemoteNetworkInterface{QStringLiteral("eth0"), false, {QHostAddress(QStringLiteral("10.0.0.5"))}}};
    };
    return options;
}

// Takes the task and the outcome by value so that both live in the coroutine while it waits. An
// exception is stored rather than passed on, and done is set last, so whoever sees it true can
// also read the error.
QCoro::Task<> recordOutcome(QCoro::Task<> task, std::shared_ptr<JoinOutcome> out)
{
    try {
        co_await std::move(task);
    } catch (...) {
        out->error = std::current_exception();
    }
    out->done = true;
}

QCoro::Task<> recordOutcome(QCoro::Task<QString> task, std::shared_ptr<JoinOutcome> out)
{
    try {
        // On failure the address keeps its earlier value, so the error has to be checked first.
        out->address = co_await std::move(task);
    } catch (...) {
        out->error = std::current_exception();
    }
    out->done = true;
}

// Gives the error as a PeerError if it is one. Success and an exception of another type both give
// an empty result, so a caller that must tell them apart checks the pointer itself.
std::optional<PeerError> peerErrorOf(const std::exception_ptr &error)
{
    if (!error)
        return std::nullopt;
    // An exception_ptr does not reveal its type, so the exception is thrown again and sorted by
    // the catch clauses.
    try {
        std::rethrow_exception(error);
    } catch (const PeerError &peerError) {
        return peerError;
    } catch (...) {
        return std::nullopt;
    }
}

} // namespace zorvan::test
