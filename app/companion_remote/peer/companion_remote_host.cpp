/*
 * Runs the host's side: accepts TCP connections, reads their request heads, lets a WebSocket
 * client prove itself and makes it the one current client. An accepted socket first waits among
 * the pending heads, then gets an admission whose phase moves from upgrading through awaitingAuth
 * and authenticating to authenticated, or ends as terminal. Phases can change while a coroutine
 * waits, so commit() asks isLive() again after such steps. release() takes an admission off the
 * list and frees its place. abandon() tears everything down at once, while beginShutdown(),
 * shutdownAdmissions() and resetAfterDisconnect() are the steps of an orderly end.
 */
#include "app/companion_remote/peer/companion_remote_host.h"

#include "app/companion_remote/auth/remote_auth_service.h"
#include "app/companion_remote/models/companion_remote_log.h"
#include "app/companion_remote/peer/client_frame_gate.h"
#include "app/i18n/translations.h"
#include "app/utils/async/await_shared.h"
#include "app/utils/async/task_helpers.h"
#include "app/utils/errors.h"
#include "app/utils/json.h"
#include "app/utils/json/decoded_json.h"
#include "app/utils/logging/app_logger.h"
#include "app/utils/text/display_safe_error.h"

#include <QTcpSocket>
#include <QUrlQuery>
#include <QWebSocket>

#include <algorithm>
#include <utility>

namespace zorvan {

namespace {

AppLogger hostServerLog()
{
    return appLogger(lcCompanionRemote());
}

// A finished task, for a plain lambda that must return one when there is no work left.
QCoro::Task<> hostNothingToDo()
{
    co_return;
}

// A text member of an auth message: none when absent or of another kind.
std::optional<QString> hostTextMember(const JsonValue &object, std::string_view name)
{
    return object.member(name).text();
}

bool hostIsLinkLocal(const QHostAddress &address)
{
    return address.isInSubnet(QHostAddress(QStringLiteral("169.254.0.0")), 16);
}

QString hostSourceOf(const QTcpSocket &socket)
{
    const QHostAddress peer = socket.peerAddress();
    return peer.isNull() ? QStringLiteral("unknown") : peer.toString();
}

// The source a newcomer from `newcomer` makes room from, given what each
// source holds (`sources`, oldest first, one entry per connection): its own
// while it holds as many as any other once the newcomer is counted, else the
// source holding the most (the oldest of them on a tie). A source holding
// one connection gives way only when no source holds more.
QString hostSourceToMakeRoomFrom(const QStringList &sources, const QString &newcomer)
{
    QHash<QString, int> counts;
    for (const QString &source : sources)
        counts[source] += 1;
    const int own = counts.value(newcomer);
    int most = 0;
    QString busiest;
    for (const QString &source : sources) {
        // Strictly greater, so on a tie the source met first, the oldest, stays chosen.
        if (source != newcomer && counts.value(source) > most) {
            most = counts.value(source);
            busiest = source;
        }
    }
    // With the sources A, B, B, B and a newcomer from A, own is 1 and most is 3; 1 + 1 < 3, so B
    // gives way. If A already holds 2, then 2 + 1 >= 3 and A gives way itself.
    if ((own > 0 && own + 1 >= most) || busiest.isEmpty())
        return newcomer;
    return busiest;
}

bool hostPrefersInterface(const QString &name)
{
    // Matched anywhere in the lower-cased name, as in "wlan0" or "eth1"; it decides the order of
    // the addresses, not whether one is listed.
    const QString lower = name.toLower();
    return lower.contains(QLatin1String("en")) || lower.contains(QLatin1String("wl"))
            || lower.contains(QLatin1String("eth"));
}

// The value of a header of a request head (case-insensitive name); none when absent.
std::optional<QByteArray> hostHeaderValue(const QList<QByteArray> &lines, const QByteArray &name)
{
    // Index 0 is the request line. The name must be passed in lower case, since only the header's
    // side is lowered; the first match wins.
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray &line = lines[i];
        const qsizetype colon = line.indexOf(':');
        // Skips lines without a colon, such as the blank ones that end the head, and lines with no
        // name before it.
        if (colon <= 0)
            continue;
        if (line.left(colon).trimmed().toLower() == name)
            return line.mid(colon + 1).trimmed();
    }
    return std::nullopt;
}

} // namespace

// m_webSockets never listens: it gets its connections one by one from routeRequest() and reports
// here when a handshake is done.
CompanionRemoteHost::CompanionRemoteHost(CompanionRemotePeerService &service)
    : m_service(service), m_webSockets(QStringLiteral("Zorvan"), QWebSocketServer::NonSecureMode)
{
    QObject::connect(&m_webSockets, &QWebSocketServer::newConnection, &m_webSockets, [this] { takeUpgradedSockets(); });
}

CompanionRemoteHost::~CompanionRemoteHost()
{
    abandon();
}

// Ends everything without waiting, as the destructor needs. Ending m_life first marks the tokens
// held by timers and queued jobs as dead, so those that still fire return before touching this
// object.
void CompanionRemoteHost::abandon()
{
    m_life.end();
    m_commitGeneration.supersede();
    m_serverRuns.supersede();
    m_hostRunning = false;
    for (PendingHead &pending : m_pendingHeads) {
        // Disconnected before the abort, whose disconnected signal would otherwise erase the entry
        // from the list this loop walks.
        QObject::disconnect(pending.readyRead);
        QObject::disconnect(pending.disconnected);
        if (pending.socket)
            pending.socket->abort();
    }
    m_pendingHeads.clear();
    for (const AdmissionPtr &admission : std::exchange(m_admissions, {})) {
        // Makes a later release() of the same admission do nothing.
        admission->released = true;
        admission->phase = HostAdmissionPhase::terminal;
        admission->authTimer.stop();
        admission->cancelSubscription();
        if (admission->socket) {
            admission->socket->abort();
            admission->socket->deleteLater();
        }
        // Both promises are fulfilled so that a wait on them, as in shutdown(), can end.
        admission->upgraded.setValue();
        admission->terminated.setValue();
    }
    m_currentAdmission.reset();
    m_hostSocket.clear();
    if (m_server) {
        m_server->close();
        m_server.reset();
    }
}

// Binds the preferred port or else one the system picks, gathers the addresses, and only then
// accepts clients. A failure on the way, including having no usable address, undoes the server,
// reports a serverError and is thrown on to the caller.
HostSessionInfo CompanionRemoteHost::start(const QString &deviceName, const QString &platform,
                                           const QList<RemoteAuthContext> &contexts)
{
    const CompanionRemotePeerOptions &options = m_service.options();
    try {
        auto server = std::make_unique<QTcpServer>();
        server->setMaxPendingConnections(maxAdmissions * 2);
        const QString preferred = QString::number(options.preferredPort);
        if (server->listen(options.listenAddress, options.preferredPort)) {
            hostServerLog().debug(QStringLiteral("CompanionRemote: Server bound to port ") + preferred);
        } else {
            hostServerLog().warning(
                    QStringLiteral("CompanionRemote: Port %1 occupied, using random port").arg(preferred),
                    server->errorString());
            if (!server->listen(options.listenAddress, 0))
                throw Error(server->errorString());
        }
        m_server = std::move(server);
        // Admissions remember the run they were made in, so those of an earlier run stop being
        // live.
        m_serverRuns.supersede();
        m_hostRunning = true;
        m_deviceName = deviceName;
        m_platform = platform;
        m_contexts = contexts;

        // Port 0 may have been asked for, so the real number is read back from the server.
        const int port = int(m_server->serverPort());
        QStringList addresses;
        for (const QString &address : localAddresses())
            addresses.append(address + QLatin1Char(':') + QString::number(port));
        hostServerLog().debug(QStringLiteral("CompanionRemote: Host server started, addresses: ") + QLatin1Char('[')
                              + addresses.join(QStringLiteral(", ")) + QLatin1Char(']'));

        // Connected after the addresses are known, so a failed start has handled no client.
        QObject::connect(m_server.get(), &QTcpServer::newConnection, m_server.get(), [this] { acceptConnections(); });
        m_service.notifyState(RemoteSessionStatus::connected);
        return HostSessionInfo{addresses, port};
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        m_hostRunning = false;
        detachServer("failed server");
        // The failure goes up to the start's caller, which tells it once.
        hostServerLog().debug(QStringLiteral("CompanionRemote: Failed to create server"), errorText(failure));
        m_service.notifyError(PeerError(
                PeerErrorType::serverError,
                m_service.texts().companionRemote()->errors()->serverStartFailed({displaySafeErrorText(failure)}),
                failure));
        throw;
    }
}

void CompanionRemoteHost::detachServer(const char *cleanupLabel)
{
    // Moved out first, so m_server is null at once and acceptConnections() stops on its next turn.
    std::unique_ptr<QTcpServer> server = std::move(m_server);
    if (!server)
        return;
    try {
        server->close();
    } catch (...) {
        hostServerLog().debug(QStringLiteral("CompanionRemote: %1 cleanup ignored").arg(QLatin1String(cleanupLabel)),
                              errorText(std::current_exception()));
    }
    // Sockets it accepted are its children: they go with it once the event
    // loop has delivered what is pending for them.
    server.release()->deleteLater();
}

QStringList CompanionRemoteHost::localAddresses() const
{
    try {
        const RemoteNetworkInterfaceSource &source = m_service.options().networkInterfaces;
        const QList<RemoteNetworkInterface> interfaces = source ? source() : systemNetworkInterfaces();
        const QStringList addresses = orderedLocalAddresses(interfaces);
        // Having no address counts as an error, because the host could not tell clients where to
        // connect.
        if (addresses.isEmpty())
            throw PeerError(PeerErrorType::networkError,
                            m_service.texts().companionRemote()->errors()->noNetworkInterface());
        return addresses;
    } catch (...) {
        hostServerLog().debug(QStringLiteral("CompanionRemote: Failed to get local IPs"),
                              errorText(std::current_exception()));
        throw;
    }
}

// Keeps the order within each group and puts the preferred group first: "tun0" then "wlan0" gives
// the addresses of wlan0 before those of tun0. Only IPv4 is listed, without loopback and
// link-local addresses.
QStringList CompanionRemoteHost::orderedLocalAddresses(const QList<RemoteNetworkInterface> &interfaces)
{
    QStringList preferred;
    QStringList others;
    for (const RemoteNetworkInterface &networkInterface : interfaces) {
        if (networkInterface.isLoopback)
            continue;
        QStringList &group = hostPrefersInterface(networkInterface.name) ? preferred : others;
        for (const QHostAddress &address : networkInterface.addresses) {
            if (address.protocol() != QAbstractSocket::IPv4Protocol || address.isLoopback() || hostIsLinkLocal(address))
                continue;
            group.append(address.toString());
        }
    }
    return preferred + others;
}

// --- Requests ---

void CompanionRemoteHost::acceptConnections()
{
    while (m_server && m_server->hasPendingConnections()) {
        QTcpSocket *socket = m_server->nextPendingConnection();
        if (socket)
            readHead(socket);
    }
}

// Waits for a complete request head without taking it from the socket: the bytes are only peeked,
// and the gate later skips them. The wait normally ends in one of three ways: a full or oversized
// head, the timer, or the client's disconnect. Each takes the entry out of m_pendingHeads first,
// so the others no longer apply.
void CompanionRemoteHost::readHead(QTcpSocket *socket)
{
    PendingHead pending;
    pending.source = hostSourceOf(*socket);
    pending.socket = socket;
    pending.timer = std::make_unique<ClockTimer>(m_service.clock());
    QPointer<QTcpSocket> guarded(socket);
    // A head that never completes: the connection is dropped (from the event
    // loop, as the timer goes with the pending head).
    pending.timer->start(headTimeoutMs, [this, guarded, alive = m_life.token()] {
        QMetaObject::invokeMethod(
                guarded,
                [this, guarded, alive] {
                    if (!guarded || !alive.alive())
                        return;
                    forgetPendingHead(guarded);
                    guarded->abort();
                    guarded->deleteLater();
                },
                Qt::QueuedConnection);
    });
    auto tryHead = [this, guarded] {
        if (!guarded)
            return;
        // One byte more than allowed is peeked, so a size above maxHeadBytes shows that the head
        // is too long.
        const QByteArray peeked = guarded->peek(maxHeadBytes + 1);
        const qsizetype end = peeked.indexOf("\r\n\r\n");
        if (end < 0) {
            if (peeked.size() > maxHeadBytes) {
                forgetPendingHead(guarded);
                answer(guarded, 400, QByteArrayLiteral("Bad Request"));
            }
            return;
        }
        // From here the socket has no listener of its own; answer() or the gate takes over its
        // cleanup.
        forgetPendingHead(guarded);
        // The end mark counts too: with end at maxHeadBytes - 3, the head is one byte over.
        if (end + 4 > maxHeadBytes) {
            answer(guarded, 400, QByteArrayLiteral("Bad Request"));
            return;
        }
        routeRequest(guarded, peeked.left(end + 4));
    };
    pending.readyRead = QObject::connect(socket, &QTcpSocket::readyRead, socket, tryHead);
    pending.disconnected = QObject::connect(socket, &QTcpSocket::disconnected, socket, [this, guarded] {
        if (!guarded)
            return;
        forgetPendingHead(guarded);
        guarded->deleteLater();
    });
    // Room is made before the newcomer is added, so it cannot be the one dropped.
    dropPendingHeadsBeyondBudget(pending.source);
    m_pendingHeads.push_back(std::move(pending));
    // Bytes may have arrived before readyRead was connected, and no new signal would announce
    // them.
    tryHead();
}

// The source's own limit is looked at first, then the limit for all sources together. At most one
// entry is dropped, which is enough as each call is followed by one insertion.
void CompanionRemoteHost::dropPendingHeadsBeyondBudget(const QString &source)
{
    QStringList sources;
    for (const PendingHead &pending : m_pendingHeads)
        sources.append(pending.source);
    QString from;
    if (sources.count(source) >= maxPendingHeadsPerSource)
        from = source;
    else if (int(m_pendingHeads.size()) >= maxPendingHeads)
        from = hostSourceToMakeRoomFrom(sources, source);
    else
        return;
    const auto oldest = std::find_if(m_pendingHeads.begin(), m_pendingHeads.end(),
                                     [&from](const PendingHead &pending) { return pending.source == from; });
    if (oldest == m_pendingHeads.end())
        return;
    PendingHead dropped = std::move(*oldest);
    m_pendingHeads.erase(oldest);
    QObject::disconnect(dropped.readyRead);
    QObject::disconnect(dropped.disconnected);
    if (dropped.socket) {
        dropped.socket->abort();
        dropped.socket->deleteLater();
    }
}

// Erasing the entry also destroys its timer. A socket that is not in the list is ignored.
void CompanionRemoteHost::forgetPendingHead(QTcpSocket *socket)
{
    const auto found = std::find_if(m_pendingHeads.begin(), m_pendingHeads.end(),
                                    [socket](const PendingHead &pending) { return pending.socket == socket; });
    if (found == m_pendingHeads.end())
        return;
    QObject::disconnect(found->readyRead);
    QObject::disconnect(found->disconnected);
    m_pendingHeads.erase(found);
}

// Sends a reply without a body and closes. disconnectFromHost() lets the written bytes leave
// first, and the socket deletes itself once disconnected.
void CompanionRemoteHost::answer(QTcpSocket *socket, int status, const QByteArray &reason)
{
    QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    socket->write("HTTP/1.1 " + QByteArray::number(status) + ' ' + reason
                  + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    socket->disconnectFromHost();
}

// Checks the handshake before an upgrade is tried, so a bad request gets a plain 400. The key must
// decode to 16 bytes, and header names and the words websocket and upgrade match in any case.
bool CompanionRemoteHost::isWebSocketUpgrade(const QByteArray &head)
{
    const QList<QByteArray> lines = head.split('\n');
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    if (requestLine.size() != 3 || requestLine[0] != "GET" || requestLine[2] != "HTTP/1.1")
        return false;
    const std::optional<QByteArray> upgrade = hostHeaderValue(lines, "upgrade");
    const std::optional<QByteArray> connection = hostHeaderValue(lines, "connection");
    const std::optional<QByteArray> key = hostHeaderValue(lines, "sec-websocket-key");
    const std::optional<QByteArray> version = hostHeaderValue(lines, "sec-websocket-version");
    if (!upgrade || upgrade->toLower() != "websocket" || !connection || !hostHeaderValue(lines, "host"))
        return false;
    bool upgradeToken = false;
    // Connection is a list: "keep-alive, Upgrade" passes.
    for (const QByteArray &token : connection->split(','))
        upgradeToken = upgradeToken || token.trimmed().toLower() == "upgrade";
    if (!upgradeToken || !version || version->trimmed() != "13" || !key)
        return false;
    const QByteArray::FromBase64Result decoded =
            QByteArray::fromBase64Encoding(*key, QByteArray::AbortOnBase64DecodingErrors);
    return bool(decoded) && decoded.decoded.size() == 16;
}

// The checks run in the order path, room, handshake, gate, with the statuses 404, 429, 400 and
// 503. Once reserve() has succeeded, a failure must also close the admission, or its place would
// stay taken.
void CompanionRemoteHost::routeRequest(QTcpSocket *socket, const QByteArray &head)
{
    const QByteArray requestLine = head.left(head.indexOf('\n')).trimmed();
    const QList<QByteArray> parts = requestLine.split(' ');
    QByteArray path = parts.value(1);
    if (const qsizetype query = path.indexOf('?'); query >= 0)
        path.truncate(query);
    if (path != "/ws") {
        answer(socket, 404, QByteArrayLiteral("Not Found"));
        return;
    }
    const QString source = hostSourceOf(*socket);
    const AdmissionPtr admission = reserve(source);
    if (!admission) {
        answer(socket, 429, QByteArrayLiteral("Too Many Requests"));
        return;
    }
    if (!isWebSocketUpgrade(head)) {
        // The upgrade ends here, so whoever waits for it can go on. tcpSocket is not set yet, so
        // close() leaves the socket open for the answer below.
        admission->upgraded.setValue();
        close(admission);
        answer(socket, 400, QByteArrayLiteral("Bad Request"));
        hostServerLog().debug(QStringLiteral("CompanionRemote: WebSocket upgrade rejected"),
                              QStringLiteral("Not a WebSocket upgrade request"));
        return;
    }
    // The WebSocket server reads the client through a gate that fails the
    // connection on an unmasked frame (Qt's server takes them). The gate's
    // own end of the connection carries the admission's number in the
    // request, which finds the admission again once the upgrade is done.
    admission->upgradeId = ++m_upgradeSerial;
    ClientFrameGate *gate =
            ClientFrameGate::open(socket, head.size(), headForUpgrade(head, admission->upgradeId), &m_webSockets);
    if (!gate) {
        admission->upgraded.setValue();
        close(admission);
        answer(socket, 503, QByteArrayLiteral("Service Unavailable"));
        hostServerLog().warning(QStringLiteral("CompanionRemote: WebSocket upgrade rejected"),
                                QStringLiteral("No local socket pair for the connection"));
        return;
    }
    QObject::connect(gate, &ClientFrameGate::refused, gate, [source] {
        hostServerLog().warning(QStringLiteral("CompanionRemote: Closed the connection from ") + source,
                                QStringLiteral("It sent a frame that was not masked"));
    });
    // Lets eviction and shutdown abort the client while no WebSocket exists yet.
    admission->tcpSocket = socket;
    const std::weak_ptr<HostAdmission> weak = admission;
    // Covers a client that leaves during the handshake. Once socket is set, the WebSocket's own
    // listeners take over.
    admission->subscription.push_back(QObject::connect(socket, &QTcpSocket::disconnected, socket, [this, weak] {
        if (const AdmissionPtr admission = weak.lock(); admission && !admission->socket)
            onUpgradeFailed(admission);
    }));
    // The sockets' lives no longer depend on the server run that accepted them.
    gate->serverSide()->setParent(&m_webSockets);
    // Comes last, when the admission can be found by its number and its listener is in place.
    m_webSockets.handleConnection(gate->serverSide());
}

// Replaces the request line and keeps the rest. The client's own query is dropped, so the only
// number upgradeIdOf() can find is the one written here.
QByteArray CompanionRemoteHost::headForUpgrade(const QByteArray &head, quint64 upgradeId)
{
    return "GET /ws?" + upgradeQueryKey.toLatin1() + '=' + QByteArray::number(upgradeId) + " HTTP/1.1"
            + head.mid(head.indexOf("\r\n"));
}

quint64 CompanionRemoteHost::upgradeIdOf(const QWebSocket &socket)
{
    return QUrlQuery(socket.requestUrl()).queryItemValue(upgradeQueryKey).toULongLong();
}

// Gives a place to a connection, or null when the host is stopped, the source is locked out or
// holds its full share, or the list is full. m_pendingBySource counts a source's admissions until
// release(), an authenticated one included.
CompanionRemoteHost::AdmissionPtr CompanionRemoteHost::reserve(const QString &source)
{
    if (!m_hostRunning || !m_server)
        return nullptr;
    if (isLockedOut(source))
        return nullptr;
    if (m_pendingBySource.value(source) >= maxAdmissionsPerSource)
        return nullptr;
    // Runs after the source's own checks, so a source that is turned away anyway does not cost
    // another client its place.
    evictOldestUnauthenticated(source);
    if (int(m_admissions.size()) >= maxAdmissions)
        return nullptr;
    auto admission = std::make_shared<HostAdmission>(source, m_serverRuns.current(), m_service.clock());
    m_admissions.push_back(admission);
    m_pendingBySource[source] += 1;
    return admission;
}

// Only admissions still upgrading or awaiting the client's reply can be dropped. Below the limit
// nothing happens; at the limit, one goes before the newcomer is added.
void CompanionRemoteHost::evictOldestUnauthenticated(const QString &source)
{
    const auto waiting = [](const AdmissionPtr &admission) {
        return !admission->released && !admission->closing
                && (admission->phase == HostAdmissionPhase::upgrading
                    || admission->phase == HostAdmissionPhase::awaitingAuth);
    };
    QStringList sources;
    for (const AdmissionPtr &admission : m_admissions) {
        if (waiting(admission))
            sources.append(admission->sourceAddress);
    }
    if (int(sources.size()) < maxUnauthenticatedAdmissions)
        return;
    const QString from = hostSourceToMakeRoomFrom(sources, source);
    const auto found = std::find_if(m_admissions.begin(), m_admissions.end(), [&](const AdmissionPtr &admission) {
        return waiting(admission) && admission->sourceAddress == from;
    });
    if (found == m_admissions.end())
        return;
    // A copy of the pointer, since release() erases the element that was found.
    const AdmissionPtr oldest = *found;
    hostServerLog().debug(QStringLiteral("CompanionRemote: Dropped the oldest unauthenticated connection, from ")
                          + oldest->sourceAddress);
    // The listeners go before the abort, so its disconnect does not release the admission by a
    // second path; the release comes at the end.
    oldest->phase = HostAdmissionPhase::terminal;
    oldest->authTimer.stop();
    oldest->cancelSubscription();
    if (oldest->socket)
        oldest->socket->abort();
    else if (oldest->tcpSocket)
        oldest->tcpSocket->abort();
    release(oldest);
}

// An expired lock is removed on the first look after it, together with the failure count, so the
// source has all its attempts again.
bool CompanionRemoteHost::isLockedOut(const QString &source)
{
    const auto found = m_lockedOutUntil.constFind(source);
    if (found == m_lockedOutUntil.constEnd())
        return false;
    if (m_service.clock().steadyMs() < found.value())
        return true;
    m_lockedOutUntil.remove(source);
    m_failedAuthBySource.remove(source);
    return false;
}

// Ties each finished handshake to its admission by number. One whose admission is gone, such as
// after an eviction, is dropped.
void CompanionRemoteHost::takeUpgradedSockets()
{
    while (m_webSockets.hasPendingConnections()) {
        QWebSocket *socket = m_webSockets.nextPendingConnection();
        if (!socket)
            continue;
        socket->setMaxAllowedIncomingFrameSize(maxMessageBytes);
        socket->setMaxAllowedIncomingMessageSize(maxMessageBytes);
        const auto found = std::find_if(m_admissions.begin(), m_admissions.end(), [socket](const AdmissionPtr &a) {
            return a->phase == HostAdmissionPhase::upgrading && !a->socket && a->upgradeId == upgradeIdOf(*socket);
        });
        if (found == m_admissions.end()) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        onUpgraded(*found, socket);
    }
}

void CompanionRemoteHost::onUpgraded(const AdmissionPtr &admission, QWebSocket *socket)
{
    admission->cancelSubscription(); // the HTTP connection's listener
    admission->socket = socket;
    admission->tcpSocket.clear();
    admission->upgraded.setValue();
    // The server run may have ended while the handshake was under way.
    if (!isLive(admission, HostAdmissionPhase::upgrading)) {
        close(admission);
        return;
    }
    challenge(admission);
}

void CompanionRemoteHost::onUpgradeFailed(const AdmissionPtr &admission)
{
    admission->upgraded.setValue();
    hostServerLog().debug(QStringLiteral("CompanionRemote: WebSocket upgrade rejected"),
                          QStringLiteral("The connection closed during the upgrade"));
    close(admission);
}

// --- Challenge and authentication ---

void CompanionRemoteHost::challenge(const AdmissionPtr &admission)
{
    QWebSocket *socket = admission->socket;
    admission->hostNonce = RemoteAuthService::generateNonce();
    hostServerLog().debug(QStringLiteral("CompanionRemote: New WebSocket connection from ") + admission->sourceAddress);
    admission->phase = HostAdmissionPhase::awaitingAuth;

    // Weak, so that the connections do not keep a released admission alive.
    const std::weak_ptr<HostAdmission> weak = admission;
    admission->subscription.push_back(
            QObject::connect(socket, &QWebSocket::textMessageReceived, socket, [this, weak](const QString &text) {
                if (const AdmissionPtr admission = weak.lock())
                    onMessage(admission, text.toUtf8(), true, text.size());
            }));
    admission->subscription.push_back(
            QObject::connect(socket, &QWebSocket::binaryMessageReceived, socket, [this, weak](const QByteArray &data) {
                if (const AdmissionPtr admission = weak.lock())
                    onMessage(admission, data, false, data.size());
            }));
    // The socket is already closed, so the admission is released at once without a close
    // handshake.
    admission->subscription.push_back(QObject::connect(socket, &QWebSocket::disconnected, socket, [this, weak] {
        const AdmissionPtr admission = weak.lock();
        if (!admission)
            return;
        hostServerLog().debug(QStringLiteral("CompanionRemote: WebSocket connection closed"));
        admission->phase = HostAdmissionPhase::terminal;
        release(admission);
    }));
    admission->subscription.push_back(QObject::connect(
            socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), socket,
            [this, weak](QAbstractSocket::SocketError error) {
                const AdmissionPtr admission = weak.lock();
                // A peer that drops the connection ends the stream; that is no error.
                if (!admission || error == QAbstractSocket::RemoteHostClosedError || !admission->socket)
                    return;
                const QString text = admission->socket->errorString();
                // The listeners are cancelled so that the disconnect that follows neither logs nor
                // releases again; close() does the release.
                admission->phase = HostAdmissionPhase::terminal;
                admission->authTimer.stop();
                admission->cancelSubscription();
                hostServerLog().error(QStringLiteral("CompanionRemote: WebSocket error"), text);
                m_service.notifyError(PeerError(PeerErrorType::dataChannelError,
                                                m_service.texts().companionRemote()->pairing()->failedToConnect({text}),
                                                std::make_exception_ptr(Error(text))));
                close(admission);
            }));

    Json contexts = Json::array();
    for (const RemoteAuthContext &context : m_contexts)
        contexts.push_back(
                Json{{"id", toStd(context.authContextId)}, {"hostClientId", toStd(context.clientIdentifier)}});
    const Json challengeMessage{{"type", "challenge"},
                                {"nonce", admission->hostNonce.toBase64().toStdString()},
                                {"hostClientId", toStd(m_contexts.value(0).clientIdentifier)},
                                {"authContexts", contexts}};
    const QString text = QString::fromStdString(challengeMessage.dump());
    // sendTextMessage() returns the bytes sent, so a number other than the UTF-8 size means that
    // the challenge did not go out whole.
    if (!admission->hasOpenSocket() || socket->sendTextMessage(text) != text.toUtf8().size()) {
        hostServerLog().debug(QStringLiteral("CompanionRemote: Failed to send authentication challenge"));
        close(admission);
        return;
    }

    // One limit covers both waiting for the reply and checking it; authenticate() stops it once
    // the tag is right.
    admission->authTimer.start(authTimeoutMs, [this, weak] {
        const AdmissionPtr admission = weak.lock();
        if (!admission
            || (admission->phase != HostAdmissionPhase::awaitingAuth
                && admission->phase != HostAdmissionPhase::authenticating))
            return;
        hostServerLog().warning(QStringLiteral("CompanionRemote: Authentication timeout"));
        close(admission, closeAuthTimeout, QStringLiteral("Authentication timeout"));
    });
}

// The first message moves the phase on, so a second one that comes before the commit finds the
// phase authenticating and is dropped.
void CompanionRemoteHost::onMessage(const AdmissionPtr &admission, const QByteArray &data, bool isText,
                                    qsizetype length)
{
    if (admission->phase == HostAdmissionPhase::awaitingAuth) {
        admission->phase = HostAdmissionPhase::authenticating;
        authenticate(admission, data, isText, length);
    } else if (admission->phase == HostAdmissionPhase::authenticated) {
        runDetached(handleAuthenticatedFrame(admission, data),
                    QStringLiteral("CompanionRemote: Failed to process encrypted message"), LogLevel::error);
    }
}

QCoro::Task<> CompanionRemoteHost::handleAuthenticatedFrame(AdmissionPtr admission, QByteArray frame)
{
    // The coroutine's own copy keeps the admission alive for as long as the frame is being
    // handled.
    Q_UNUSED(admission);
    co_await m_life.guard(m_service.handleEncryptedCommand(std::move(frame)));
}

// Checks the one reply to the challenge, from its form to its tag, and on success hands over to
// commit(). A bad reply goes through refuse(), which counts against the source; a failed key
// derivation does not, as the client has proved itself by then.
void CompanionRemoteHost::authenticate(const AdmissionPtr &admission, const QByteArray &data, bool isText,
                                       qsizetype length)
{
    // "é" is one UTF-16 unit but two UTF-8 bytes, so both counts are held to the limit. Binary
    // messages are refused whatever they hold.
    if (!isText || length > maxAuthMessageLength || data.size() > maxAuthMessageLength) {
        refuse(admission);
        return;
    }
    JsonValue message;
    try {
        message = DecodedJson::parse(data);
    } catch (...) {
        refuse(admission);
        return;
    }
    if (!message.isObject()) {
        refuse(admission);
        return;
    }
    if (message.member("type").text() != QStringLiteral("auth")) {
        refuse(admission, closeAuthRequired, QStringLiteral("Authentication required"));
        return;
    }
    const std::optional<QString> authTag = hostTextMember(message, "authTag");
    const std::optional<QString> clientNonceText = hostTextMember(message, "clientNonce");
    const std::optional<QString> userUuid = hostTextMember(message, "userUUID");
    const std::optional<QString> clientIdentifier = hostTextMember(message, "clientIdentifier");
    const std::optional<QString> deviceName = hostTextMember(message, "deviceName");
    const std::optional<QString> platform = hostTextMember(message, "platform");
    const JsonValue contextIdValue = message.member("authContextId");
    // An absent id is allowed, but one that is there and not text is refused.
    const bool contextIdAbsent = !message.has("authContextId");
    if (!authTag || !clientNonceText || !userUuid || !clientIdentifier || !deviceName || !platform
        || (!contextIdAbsent && !contextIdValue.text())) {
        refuse(admission);
        return;
    }
    const QByteArray::FromBase64Result clientNonce =
            QByteArray::fromBase64Encoding(clientNonceText->toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    // The text must also be what encoding the bytes gives back: "AB==" decodes to one zero byte,
    // whose encoding is "AA==", so such a spelling is refused. That leaves one accepted text for
    // each nonce.
    if (!clientNonce || clientNonce.decoded.size() != RemoteAuthService::kNonceLength
        || clientNonce.decoded.toBase64() != clientNonceText->toLatin1()) {
        refuse(admission);
        return;
    }

    const QString contextId = contextIdAbsent ? QString() : contextIdValue.text().value_or(QString());
    std::optional<RemoteAuthContext> context;
    // Without an id, or with an empty one, the choice is clear only if the host has exactly one
    // context; with two, the client is refused.
    if (!contextId.isEmpty()) {
        for (const RemoteAuthContext &candidate : m_contexts) {
            if (candidate.authContextId == contextId) {
                context = candidate;
                break;
            }
        }
    } else if (m_contexts.size() == 1) {
        context = m_contexts.first();
    }
    if (!context) {
        refuse(admission);
        return;
    }
    // An empty list admits every user.
    if (!context->allowedUserUuids.isEmpty() && !context->allowedUserUuids.contains(*userUuid)) {
        refuse(admission);
        return;
    }
    // The tag is checked with this admission's own hostNonce, so a reply made for another
    // challenge does not fit.
    if (!RemoteAuthService::verifyAuthTag(*authTag, *clientIdentifier, clientNonce.decoded, *deviceName,
                                          context->secret, context->clientIdentifier, admission->hostNonce, *platform,
                                          *userUuid)) {
        refuse(admission);
        return;
    }

    admission->authTimer.stop();
    // A success wipes the source's earlier failures.
    m_failedAuthBySource.remove(admission->sourceAddress);
    QByteArray sessionKey;
    try {
        sessionKey = m_service.deriveSessionKey(context->secret, admission->hostNonce, clientNonce.decoded);
    } catch (...) {
        hostServerLog().error(QStringLiteral("CompanionRemote: Failed to derive session key"),
                              errorText(std::current_exception()));
        close(admission, closeAuthFailed, QStringLiteral("Authentication failed"));
        return;
    }

    // A plain lambda, not a coroutine itself: commit() takes its arguments by value, so the
    // running task does not refer back to the captures. The token is tested before this object is
    // used.
    auto job = [this, token = m_life.token(), admission, name = *deviceName, clientPlatform = *platform,
                chosen = *context, sessionKey]() -> QCoro::Task<> {
        if (!token.alive())
            return hostNothingToDo();
        return commit(admission, name, clientPlatform, chosen, sessionKey);
    };
    runDetached(m_commitTail.run(job), QStringLiteral("CompanionRemote: Client commit failed"), LogLevel::debug);
}

// Only the authenticating phase can be refused, and the phase changes at once, so one attempt is
// counted at most once.
void CompanionRemoteHost::refuse(const AdmissionPtr &admission, int code, const QString &reason)
{
    if (admission->phase != HostAdmissionPhase::authenticating)
        return;
    admission->phase = HostAdmissionPhase::terminal;
    admission->authTimer.stop();
    countFailedAttempt(admission->sourceAddress);
    if (admission->hasOpenSocket())
        admission->socket->sendTextMessage(QStringLiteral("{\"type\":\"authFailed\"}"));
    close(admission, code, reason);
}

// The count goes on during a lockout: another failure from a connection already admitted sets a
// new deadline. isLockedOut() clears both entries when the time is up.
void CompanionRemoteHost::countFailedAttempt(const QString &source)
{
    const int count = ++m_failedAuthBySource[source];
    if (count >= maxFailedAttempts) {
        m_lockedOutUntil.insert(source, m_service.clock().steadyMs() + lockoutMs);
        hostServerLog().warning(QStringLiteral("CompanionRemote: IP %1 locked out for 30s").arg(source));
    }
}

// --- Commit, retirement, close and release ---

bool CompanionRemoteHost::isLive(const AdmissionPtr &admission, HostAdmissionPhase phase,
                                 const std::optional<LifeGuard::Token> &commit) const
{
    // True only while the admission is unreleased, in the given phase, of the current running
    // server and with an open socket; with a commit token, also only while that commit is still
    // the current one.
    return !admission->released && admission->phase == phase && m_serverRuns.isCurrent(admission->server)
            && m_hostRunning && admission->hasOpenSocket() && (!commit || m_commitGeneration.isCurrent(*commit));
}

// Makes an authenticated client the current one. The order matters: the old client is retired, the
// key installed, authSuccess sent encrypted, and only then is the device announced.
QCoro::Task<> CompanionRemoteHost::commit(AdmissionPtr admission, QString clientName, QString clientPlatform,
                                          RemoteAuthContext context, QByteArray sessionKey)
{
    if (!isLive(admission, HostAdmissionPhase::authenticating)) {
        co_await m_life.guard(close(admission));
        co_return;
    }
    if (m_currentAdmission && m_currentAdmission != admission) {
        hostServerLog().debug(QStringLiteral("CompanionRemote: Replacing existing client connection"));
        retire(m_currentAdmission);
    }
    // Retiring closes another socket and can run other code, so the check is repeated before the
    // new client's state is set.
    if (!isLive(admission, HostAdmissionPhase::authenticating)) {
        co_await m_life.guard(close(admission));
        co_return;
    }
    const LifeGuard::Token generation = m_commitGeneration.begin();
    // Set before authSuccess is sent, so the client's first encrypted frame is accepted.
    admission->phase = HostAdmissionPhase::authenticated;
    m_currentAdmission = admission;
    m_hostSocket = admission->socket;
    m_service.installSessionKey(sessionKey, context.authContextId, context.clientIdentifier);
    m_service.setAuthenticated(true);
    hostServerLog().debug(
            QStringLiteral("CompanionRemote: Client authenticated: %1 (%2)").arg(clientName, clientPlatform));

    // A catch block cannot contain co_await, so the outcome is kept in this flag and the close
    // happens afterwards.
    bool sent = false;
    try {
        co_await m_life.guard(
                m_service.sendEncryptedToSocket(admission->socket, QByteArrayLiteral("{\"type\":\"authSuccess\"}")));
        sent = true;
    } catch (...) {
        hostServerLog().error(QStringLiteral("CompanionRemote: Failed to send authentication result"),
                              errorText(std::current_exception()));
    }
    if (!sent) {
        co_await m_life.guard(close(admission));
        co_return;
    }
    // While sending was awaited, a newer commit or a shutdown may have taken over; this client is
    // then not announced.
    if (!isLive(admission, HostAdmissionPhase::authenticated, generation)) {
        co_await m_life.guard(close(admission));
        co_return;
    }
    m_service.notifyDeviceConnected(
            RemoteDevice::authenticatedClient(clientName, clientPlatform, m_service.clock().now().toLocalTime()));
    m_service.notifyState(RemoteSessionStatus::connected);
    m_service.sendDeviceInfo(m_deviceName, m_platform);
}

// The pointer is taken by value because clearSessionOwnedBy() resets m_currentAdmission, which is
// what commit() passes in. Clearing first also means that the old admission's later release()
// finds it is no longer the owner and leaves the new client's key alone. No events are sent, since
// a new client takes the place.
void CompanionRemoteHost::retire(AdmissionPtr admission)
{
    admission->phase = HostAdmissionPhase::terminal;
    admission->authTimer.stop();
    clearSessionOwnedBy(admission, false);
    admission->cancelSubscription(); // "replaced client listener": disconnecting cannot fail
    close(admission, closeReplaced, QStringLiteral("Replaced by new connection"));
}

// The first call decides the code and reason; later calls get the same future, so the closing is
// not started again.
SharedFuture<void> CompanionRemoteHost::close(const AdmissionPtr &admission, std::optional<int> code,
                                              const QString &reason)
{
    if (!admission->closing)
        admission->closing = share(runClose(admission, code, reason));
    return *admission->closing;
}

QCoro::Task<> CompanionRemoteHost::runClose(AdmissionPtr admission, std::optional<int> code, QString reason)
{
    admission->phase = HostAdmissionPhase::terminal;
    admission->authTimer.stop();
    QPointer<QWebSocket> socket = admission->socket;
    if (socket && socket->state() != QAbstractSocket::UnconnectedState) {
        try {
            if (code)
                socket->close(QWebSocketProtocol::CloseCode(*code), reason);
            else
                socket->close();
            // The close handshake ends with the socket's disconnect, or the
            // wait gives up and the socket is aborted.
            if (socket && socket->state() != QAbstractSocket::UnconnectedState) {
                Promise<void> closed;
                // Not part of the admission's subscription, so cancelSubscription() in shutdown()
                // does not end the wait.
                const QMetaObject::Connection done = QObject::connect(socket, &QWebSocket::disconnected, socket,
                                                                      [closed]() mutable { closed.setValue(); });
                const Clock::TimerId timer =
                        m_service.clock().schedule(closeWaitMs, [closed]() mutable { closed.setValue(); });
                const SharedFuture<void> closedFuture = closed.future();
                co_await m_life.guard(awaitShared(closedFuture));
                m_service.clock().cancel(timer);
                QObject::disconnect(done);
                if (socket && socket->state() != QAbstractSocket::UnconnectedState)
                    socket->abort();
            }
        } catch (...) {
            hostServerLog().debug(QStringLiteral("CompanionRemote: host socket cleanup ignored"),
                                  errorText(std::current_exception()));
        }
    } else if (admission->tcpSocket) {
        // An admission that never got a WebSocket has at most a TCP connection, which is aborted
        // without a handshake.
        admission->tcpSocket->abort();
    }
    co_await m_life.check();
    release(admission);
}

// Takes an admission off the list and gives back its source's share. It may be reached from the
// close, the disconnect listener and a reset, so the flag lets only the first call through.
void CompanionRemoteHost::release(const AdmissionPtr &admission)
{
    if (admission->released)
        return;
    admission->released = true;
    admission->phase = HostAdmissionPhase::terminal;
    admission->authTimer.stop();
    admission->cancelSubscription(); // "host listener"
    const auto found = std::find(m_admissions.begin(), m_admissions.end(), admission);
    if (found != m_admissions.end()) {
        m_admissions.erase(found);
        auto pending = m_pendingBySource.find(admission->sourceAddress);
        // The count falls only together with a list entry, and a source that reaches 0 is removed:
        // 2 becomes 1 and stays, 1 becomes 0 and goes.
        if (pending != m_pendingBySource.end() && --pending.value() <= 0)
            m_pendingBySource.erase(pending);
    }
    // While the service is disconnecting, no disconnected events go out from here.
    clearSessionOwnedBy(admission, !m_service.m_disconnecting);
    if (admission->socket)
        admission->socket->deleteLater();
    admission->upgraded.setValue();
    admission->terminated.setValue();
}

// Does nothing for an admission that is not the current one, so a rejected or replaced client
// cannot end another's session.
void CompanionRemoteHost::clearSessionOwnedBy(const AdmissionPtr &admission, bool emitEvents)
{
    if (m_currentAdmission != admission)
        return;
    m_currentAdmission.reset();
    m_hostSocket.clear();
    m_service.clearSessionKeys();
    m_service.stopRemoteKeepalive();
    if (emitEvents) {
        m_service.notifyDeviceDisconnected();
        m_service.notifyState(RemoteSessionStatus::disconnected);
    }
}

// --- Disconnect ---

void CompanionRemoteHost::beginShutdown()
{
    // Superseding both makes isLive() false for commits under way, and with m_hostRunning off
    // reserve() gives out no more places.
    m_commitGeneration.supersede();
    m_serverRuns.supersede();
    m_hostRunning = false;
    for (PendingHead &pending : std::exchange(m_pendingHeads, {})) {
        QObject::disconnect(pending.readyRead);
        QObject::disconnect(pending.disconnected);
        if (pending.socket) {
            pending.socket->abort();
            pending.socket->deleteLater();
        }
    }
    detachServer("server");
}

// Waits until one admission is upgraded or given up, closed and released. It relies on the ways
// out of the upgrade setting upgraded, and on release() setting terminated.
QCoro::Task<> CompanionRemoteHost::shutdown(AdmissionPtr admission)
{
    admission->phase = HostAdmissionPhase::terminal;
    admission->authTimer.stop();
    if (!admission->socket && admission->tcpSocket) {
        // Still upgrading: the upgrade will not be waited for.
        admission->cancelSubscription();
        admission->tcpSocket->abort();
        admission->upgraded.setValue();
    }
    const SharedFuture<void> upgraded = admission->upgraded.future();
    co_await m_life.guard(awaitShared(upgraded));
    if (!admission->released) {
        const SharedFuture<void> closing = close(admission);
        // Cancelled after close() has begun, whose own disconnect listener still ends its wait.
        admission->cancelSubscription(); // "host listener"
        co_await m_life.guard(awaitShared(closing));
    }
    const SharedFuture<void> terminated = admission->terminated.future();
    co_await m_life.guard(awaitShared(terminated));
}

// A copy is walked, because closing takes admissions out of m_admissions. The tasks are collected
// first and awaited together, so one slow close does not hold back the start of the next.
QCoro::Task<> CompanionRemoteHost::shutdownAdmissions()
{
    std::vector<QCoro::Task<void>> shutdowns;
    const std::vector<AdmissionPtr> admissions = m_admissions;
    for (const AdmissionPtr &admission : admissions)
        shutdowns.push_back(shutdown(admission));
    co_await m_life.guard(awaitAll(std::move(shutdowns)));
}

// Walks a copy too, as release() erases from the list. Failure counts and lockouts are forgotten,
// so every source begins afresh at the next start.
void CompanionRemoteHost::resetAfterDisconnect()
{
    for (const AdmissionPtr &admission : std::vector<AdmissionPtr>(m_admissions))
        release(admission);
    m_admissions.clear();
    m_pendingBySource.clear();
    m_currentAdmission.reset();
    m_hostSocket.clear();
    m_failedAuthBySource.clear();
    m_lockedOutUntil.clear();
    m_hostRunning = false;
}

} // namespace zorvan
