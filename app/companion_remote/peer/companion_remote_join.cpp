/*
 * Connects this device as a remote to a companion host over a WebSocket, proves that it holds a
 * shared secret, and reports the outcome once. The service's two entry points at the end lead to
 * join for one address or joinRacing for several; a race picks the address that first sends a
 * challenge, then runs an ordinary join to it. In a join, handleMessage takes each frame through
 * three phases: a plain-text challenge, the first frame under the session key, and encrypted
 * commands. Attempt carries one join's state through these steps, and isCurrent must hold before a
 * step touches the service, since a later join may have replaced the channel. The first settleJoin
 * call decides the result that join is waiting for.
 */
#include "app/companion_remote/peer/companion_remote_join.h"

#include "app/companion_remote/auth/remote_auth_service.h"
#include "app/companion_remote/models/companion_remote_log.h"
#include "app/companion_remote/peer/companion_remote_peer_service.h"
#include "app/i18n/translations.h"
#include "app/utils/async/await_shared.h"
#include "app/utils/async/next_turn.h"
#include "app/utils/async/task_helpers.h"
#include "app/utils/crypto.h"
#include "app/utils/errors.h"
#include "app/utils/json.h"
#include "app/utils/json/decoded_json.h"
#include "app/utils/logging/app_logger.h"

#include <QMap>
#include <QUrl>
#include <QWebSocket>

#include <cstring>
#include <utility>

namespace zorvan {

namespace {

// Messages of either direction are bounded like the host's.
constexpr quint64 kJoinMaxMessageBytes = 65536;
// The host's close code when it refuses, and this side's when it refuses the host.
constexpr int kAuthFailedCloseCode = 4003;

AppLogger joinLog()
{
    return appLogger(lcCompanionRemote());
}

// A uniform secure random integer from 0 to 99998.
int randomPeerNumber()
{
    // Plain modulo would favour small numbers, because 2^32 is not a multiple of 99999. The limit
    // is 42950 * 99999 = 4294957050, so the top 10246 values are drawn again and each result from
    // 0 to 99998 comes from exactly 42950 accepted values.
    constexpr quint32 range = 99999;
    constexpr quint32 limit = (0xFFFFFFFFu / range) * range;
    for (;;) {
        const QByteArray bytes = secureRandomBytes(4);
        quint32 value = 0;
        // Copying the bytes avoids reading a quint32 through a char pointer. Byte order does not
        // matter for random bytes.
        std::memcpy(&value, bytes.constData(), sizeof value);
        if (value < limit)
            return int(value % range);
    }
}

// A message can be split over several frames, so the frame limit alone would not bound its total
// size. Both callers set the limits before opening the socket.
void limitMessageSizes(QWebSocket &socket)
{
    socket.setMaxAllowedIncomingMessageSize(kJoinMaxMessageBytes);
    socket.setMaxAllowedIncomingFrameSize(kJoinMaxMessageBytes);
}

// Completes once `socket` is connected; fails with its error or when it
// closes or goes first.
SharedFuture<void> whenConnected(QWebSocket *socket)
{
    // The promise and the connection list are shared by the four handlers, because the function
    // returns before any outcome is known. The caller must call this before opening the socket, or
    // an early signal could be missed.
    Promise<void> opened;
    auto connections = std::make_shared<std::vector<QMetaObject::Connection>>();
    // Removes all the handlers as soon as one of them fires, so one outcome decides the promise. A
    // failed connection can emit both error and disconnected, and without this the second would
    // complete the promise again.
    const auto settle = [connections] {
        for (const QMetaObject::Connection &connection : *connections)
            QObject::disconnect(connection);
        connections->clear();
    };
    connections->push_back(QObject::connect(socket, &QWebSocket::connected, socket, [opened, settle]() mutable {
        settle();
        opened.setValue();
    }));
    connections->push_back(QObject::connect(socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), socket,
                                            [socket, opened, settle]() mutable {
                                                // The text is read first and kept as a copy, so the
                                                // reported error is the one that belongs to this
                                                // signal.
                                                const QString error = socket->errorString();
                                                settle();
                                                opened.setException(std::make_exception_ptr(Error(error)));
                                            }));
    connections->push_back(
            QObject::connect(socket, &QWebSocket::disconnected, socket, [socket, opened, settle]() mutable {
                // UnknownSocketError is also the value a socket has before anything went wrong, so
                // it is read as a close without a specific error and gets a fixed text.
                const QString error = socket->error() != QAbstractSocket::UnknownSocketError
                        ? socket->errorString()
                        : QStringLiteral("The connection closed");
                settle();
                opened.setException(std::make_exception_ptr(Error(error)));
            }));
    // This connection has no context object and does not call settle: the socket is already being
    // destroyed and its other connections go with it. It keeps a waiter from hanging when the
    // socket is deleted before it connects.
    connections->push_back(QObject::connect(socket, &QObject::destroyed, [opened]() mutable {
        opened.setException(std::make_exception_ptr(Error(QStringLiteral("The connection was dropped"))));
    }));
    return opened.future();
}

// One candidate connection of a race, which passes on what it receives and sends no messages of
// its own. It owns its socket and reports a failed connect and the end of the connection at most
// once each, whichever of the timer, the socket's signals or close gets there first.
class WebSocketRaceProbe final : public RemoteRaceProbe
{
public:
    WebSocketRaceProbe(const QString &url, Clock &clock, qint64 connectTimeoutMs)
        : m_socket(new QWebSocket()), m_connectTimer(clock)
    {
        limitMessageSizes(*m_socket);
        QWebSocket *socket = m_socket;
        // From here on an error counts as the end of a connection and no longer as a failure to
        // connect, so the flag must be set before any later error is handled.
        m_connections << QObject::connect(socket, &QWebSocket::connected, socket, [this] {
            m_connected = true;
            m_connectTimer.stop();
        });
        m_connections << QObject::connect(socket, &QWebSocket::textMessageReceived, socket,
                                          [this](const QString &text) { deliver(text.toUtf8(), true); });
        m_connections << QObject::connect(socket, &QWebSocket::binaryMessageReceived, socket,
                                          [this](const QByteArray &data) { deliver(data, false); });
        m_connections << QObject::connect(socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), socket,
                                          [this, socket] {
                                              // An error before the connection reports both events
                                              // in this order: the reason first, then the end that
                                              // closeProbes waits for. After the connection only
                                              // the end is reported.
                                              if (!m_connected)
                                                  reportConnectFailure(socket->errorString());
                                              finish();
                                          });
        m_connections << QObject::connect(socket, &QWebSocket::disconnected, socket, [this] { finish(); });
        // The timer covers the connecting phase only. After aborting, finish is called directly so
        // that the end is reported even if the abort emits no signal; if it does emit one, the
        // second call does nothing.
        m_connectTimer.start(connectTimeoutMs, [this, connectTimeoutMs] {
            if (m_connected)
                return;
            reportConnectFailure(QStringLiteral("Connection timed out after %1 ms").arg(connectTimeoutMs));
            m_socket->abort();
            finish();
        });
        // Opening comes last, when the limits, the handlers and the timer are all in place.
        socket->open(QUrl(url));
    }

    ~WebSocketRaceProbe() override
    {
        m_connectTimer.stop();
        // The handlers capture this, so they are disconnected before the abort, which could
        // otherwise call back into an object that is being destroyed.
        for (const QMetaObject::Connection &connection : std::as_const(m_connections))
            QObject::disconnect(connection);
        m_socket->abort();
        // It may be this socket's own signal that ends the race.
        m_socket->deleteLater();
    }

    void listen(Handlers handlers) override { m_handlers = std::move(handlers); }
    // Empty handlers are a valid state. Each use tests its handler first, so events that arrive
    // before listen or after this call are dropped.
    void cancelListening() override { m_handlers = {}; }
    // A connected socket is closed with the closing handshake, and its disconnected signal reports
    // the end later. A socket that is still connecting, or already closed, has no handshake to
    // wait for, so it is aborted and the end is reported before this returns.
    void close() override
    {
        m_connectTimer.stop();
        if (m_socket->state() == QAbstractSocket::ConnectedState) {
            m_socket->close();
            return;
        }
        m_socket->abort();
        finish();
    }

private:
    void deliver(const QByteArray &data, bool isText)
    {
        if (m_handlers.message)
            m_handlers.message(data, isText);
    }
    void reportConnectFailure(const QString &error)
    {
        // Both the timeout and a socket error can lead here for the same attempt; the first reason
        // is the one passed on.
        if (m_connectFailureReported)
            return;
        m_connectFailureReported = true;
        if (m_handlers.connectFailed)
            m_handlers.connectFailed(error);
    }
    void finish()
    {
        if (m_terminated)
            return;
        // The flag is set before the handler runs, so a nested or later call does nothing. This
        // matters because in a race the handler completes a promise.
        m_terminated = true;
        m_connectTimer.stop();
        if (m_handlers.terminated)
            m_handlers.terminated();
    }

    QWebSocket *m_socket;
    ClockTimer m_connectTimer;
    QList<QMetaObject::Connection> m_connections;
    Handlers m_handlers;
    bool m_connected = false;
    bool m_connectFailureReported = false;
    bool m_terminated = false;
};

} // namespace

std::shared_ptr<RemoteRaceProbe> openWebSocketRaceProbe(const QString &url, Clock &clock, qint64 connectTimeoutMs)
{
    return std::make_shared<WebSocketRaceProbe>(url, clock, connectTimeoutMs);
}

// Tells whether the future became ready within ms. True says nothing about success, so a caller
// that needs the value or the error must still await the future, as join does. On false the future
// is left pending and may still complete later.
QCoro::Task<bool> completesWithin(SharedFuture<void> future, Clock &clock, qint64 ms)
{
    if (future.isReady())
        co_return true;
    // The timer and the future each hold a copy of this promise, so whichever comes second still
    // refers to a live object after this coroutine has returned.
    Promise<bool> outcome;
    const Clock::TimerId timer = clock.schedule(ms, [outcome]() mutable { outcome.setValue(false); });
    future.onReady([outcome]() mutable { outcome.setValue(true); });
    const SharedFuture<bool> result = outcome.future();
    const bool completed = co_await result;
    // On false the timer has already fired, so there is nothing left to cancel.
    if (completed)
        clock.cancel(timer);
    co_return completed;
}

// One join: its generation, channel, inputs and what the challenge gave.
struct CompanionRemoteJoin::Attempt
{
    // Identifies the generation of the join. The service compares it with its current one in
    // isCurrentJoin, which is how an older attempt learns that it was replaced.
    LifeGuard::Token token;
    // Becomes null when the socket is deleted, so it has to be tested after any step that could
    // have dropped the channel.
    QPointer<QWebSocket> channel;
    QString deviceName;
    QString platform;
    QList<RemoteAuthContext> contexts;
    // When set and not empty, the join uses this context or fails; it does not fall back to
    // another one.
    std::optional<QString> authContextId;
    // Empty means that any host ID is accepted.
    QString expectedHostClientId;
    Promise<void> completion;
    // The result is decided (it completes in the next turn).
    bool settled = false;
    std::optional<QByteArray> hostNonce;
    std::optional<QByteArray> clientNonce;
    std::optional<QString> hostClientId;
};

// One address of a race.
struct CompanionRemoteJoin::Probe
{
    QString address;
    std::shared_ptr<RemoteRaceProbe> probe;
    // Completed by the probe's terminated handler and awaited by closeProbes.
    Promise<void> terminated;
};

namespace {

// Decides a join's result. It completes in the next turn of the event loop,
// after the listeners queued for this step's events (as the provider's are)
// have run, so a caller resuming from the join finds them applied.
template <typename Attempt>
void settleJoin(Attempt &attempt, std::exception_ptr error = nullptr)
{
    if (attempt.settled)
        return;
    // Set at once although the completion comes a turn later. Code that runs in between, such as
    // handleChannelEnd, already sees the result as decided, and the first result stands.
    attempt.settled = true;
    // The promise is copied so that the queued step does not depend on the attempt still existing.
    Promise<void> completion = attempt.completion;
    runInNextTurn([completion, error]() mutable {
        if (error)
            completion.setException(error);
        else
            completion.setValue();
    });
}

} // namespace

bool CompanionRemoteJoin::isCurrent(const Attempt &attempt) const
{
    // The generation alone is not enough: the channel may have been dropped or deleted while the
    // same join is still running, so the service must also still hold this very socket.
    return m_service.isCurrentJoin(attempt.token) && attempt.channel && m_service.m_clientChannel == attempt.channel;
}

// Returns normally once the host has confirmed the authentication, and throws otherwise.
// Connecting only opens the way: the result comes from the message and channel handlers through
// the attempt's completion, and this coroutine waits for it for at most kConfirmationTimeoutMs
// after the connecting phase.
QCoro::Task<> CompanionRemoteJoin::join(QString deviceName, QString platform, QString hostAddress,
                                        QList<RemoteAuthContext> contexts, std::optional<QString> authContextId,
                                        QString expectedHostClientId)
{
    CompanionRemotePeerService &service = m_service;
    const LifeGuard::Token life = service.m_life.token();
    // Checked before the old connection is touched, so a call without contexts leaves an existing
    // session as it was. answerChallenge also relies on the list having a first entry.
    if (contexts.isEmpty())
        throw PeerError(PeerErrorType::authFailed, service.texts().companionRemote()->errors()->authenticationFailed());
    // The service holds one client channel at a time, so the previous one is ended before a new
    // generation begins.
    if (service.m_clientChannel)
        co_await life.guard(service.disconnect());

    auto attempt = std::make_shared<Attempt>();
    attempt->token = service.beginJoin();
    attempt->deviceName = std::move(deviceName);
    attempt->platform = std::move(platform);
    attempt->contexts = std::move(contexts);
    attempt->authContextId = std::move(authContextId);
    attempt->expectedHostClientId = std::move(expectedHostClientId);
    service.setRole(RemoteSessionRole::remote);
    service.setPeerId(QStringLiteral("remote-") + QString::number(randomPeerNumber()));

    const QString url = QStringLiteral("ws://") + hostAddress + QStringLiteral("/ws");
    joinLog().debug(QStringLiteral("CompanionRemote: Connecting to ") + url);
    service.notifyState(RemoteSessionStatus::connecting);
    // The service is the parent, so the socket is deleted with it at the latest.
    auto *channel = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, &service);
    limitMessageSizes(*channel);
    service.m_clientChannel = channel;
    attempt->channel = channel;

    std::exception_ptr failure;
    try {
        const SharedFuture<void> opened = whenConnected(channel);
        channel->open(QUrl(url));
        co_await life.guard(awaitShared(opened));
        // Another join or a disconnect may have run while this one waited. Its socket is then
        // closed here, and also deleted if the service no longer refers to it, and the join fails
        // without changing the newer join's state.
        if (!isCurrent(*attempt)) {
            if (attempt->channel) {
                attempt->channel->close();
                if (service.m_clientChannel != attempt->channel)
                    attempt->channel->deleteLater();
            }
            throw StateError(QStringLiteral("Companion Remote connection attempt became stale"));
        }
        attempt->hostNonce.reset();
        attempt->clientNonce.reset();
        attempt->hostClientId.reset();
        listenToChannel(attempt);
    } catch (...) {
        // The error is kept so that a failed connect leaves through the same wait as any other
        // result, and is thrown to the caller by the last await.
        failure = std::current_exception();
    }
    if (failure) {
        // A stale attempt still fails for its own caller, but it must not report an error on a
        // service that already belongs to another join.
        if (isCurrent(*attempt)) {
            joinLog().error(QStringLiteral("CompanionRemote: Failed to connect"), errorText(failure));
            service.notifyError(PeerError(
                    PeerErrorType::connectionFailed,
                    service.texts().companionRemote()->pairing()->failedToConnect({errorText(failure)}), failure));
        }
        settleJoin(*attempt, failure);
    }

    const SharedFuture<void> confirmed = attempt->completion.future();
    // A failure settled above is not ready yet, as it completes in the next turn, so this wait
    // also covers that turn.
    const bool inTime = co_await life.guard(completesWithin(confirmed, service.clock(), kConfirmationTimeoutMs));
    if (!inTime) {
        if (isCurrent(*attempt)) {
            // A timed-out join reports nothing more: its listener goes first.
            service.cancelClientSubscription();
            try {
                attempt->channel->close();
            } catch (...) {
                joinLog().debug(QStringLiteral("CompanionRemote: channel close on timeout failed"),
                                errorText(std::current_exception()));
            }
            // Tested again because closing the socket can run handlers that replace or drop the
            // channel.
            if (isCurrent(*attempt))
                service.dropClientChannel();
        }
        throw PeerError(PeerErrorType::timeout, service.texts().companionRemote()->errors()->joinTimedOut());
    }
    // The future is ready here, so this does not wait for the host; it rethrows the error if the
    // join failed.
    co_await confirmed;
}

// Puts the handlers into the service's subscription, so cancelClientSubscription silences all of
// them together. They share ownership of the attempt but hold this as a bare pointer, so the join
// object has to outlive the subscription.
void CompanionRemoteJoin::listenToChannel(const std::shared_ptr<Attempt> &attempt)
{
    QWebSocket *channel = attempt->channel;
    auto &subscription = m_service.m_clientSubscription;
    subscription.push_back(
            QObject::connect(channel, &QWebSocket::textMessageReceived, channel, [this, attempt](const QString &text) {
                runDetached(handleMessage(attempt, text.toUtf8(), true),
                            QStringLiteral("CompanionRemote: Failed to parse message"), LogLevel::error);
            }));
    subscription.push_back(QObject::connect(
            channel, &QWebSocket::binaryMessageReceived, channel, [this, attempt](const QByteArray &data) {
                runDetached(handleMessage(attempt, data, false),
                            QStringLiteral("CompanionRemote: Failed to parse message"), LogLevel::error);
            }));
    subscription.push_back(QObject::connect(channel, &QWebSocket::disconnected, channel,
                                            [this, attempt] { handleChannelEnd(attempt); }));
    subscription.push_back(QObject::connect(channel, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error),
                                            channel, [this, attempt] { handleChannelError(attempt); }));
}

// Chooses the phase from the service's state: authenticated means a command, no key means the
// plain handshake, and a key without authentication means the host's verdict. An exception is
// logged and goes no further, so a malformed challenge does not end the join; it stays open for a
// later valid message, the channel's end or the timeout.
QCoro::Task<> CompanionRemoteJoin::handleMessage(std::shared_ptr<Attempt> attempt, QByteArray data, bool isText)
{
    if (!isCurrent(*attempt))
        co_return;
    CompanionRemotePeerService &service = m_service;
    const LifeGuard::Token life = service.m_life.token();
    try {
        if (service.isAuthenticated()) {
            co_await life.guard(service.handleEncryptedCommand(std::move(data)));
        } else if (!service.hasSessionKey()) {
            if (!isText)
                throw FormatException(QStringLiteral("A handshake message must be text"));
            handleHandshakeText(attempt, data);
        } else {
            co_await life.guard(handleKeyedFrame(attempt, std::move(data)));
        }
    } catch (...) {
        joinLog().error(QStringLiteral("CompanionRemote: Failed to parse message"),
                        errorText(std::current_exception()));
    }
}

// Messages of other types are ignored. Once answerChallenge has installed a key, handleMessage no
// longer comes here, so a second plain challenge gets no answer.
void CompanionRemoteJoin::handleHandshakeText(const std::shared_ptr<Attempt> &attempt, const QByteArray &data)
{
    const JsonValue message = DecodedJson::parse(data);
    if (!message.isObject())
        throw FormatException(QStringLiteral("A handshake message must be a JSON object"));
    const std::optional<QString> type = message.member("type").text();
    if (type == QStringLiteral("challenge"))
        answerChallenge(attempt, message);
    else if (type == QStringLiteral("authFailed"))
        failAuthentication(attempt);
}

// Picks the context shared with the host, checks the host's ID, sends the proof and then switches
// to the session key. A malformed challenge throws and leaves the join waiting, while a
// well-formed one that does not fit is refused and ends the join.
void CompanionRemoteJoin::answerChallenge(const std::shared_ptr<Attempt> &attempt, const JsonValue &challenge)
{
    CompanionRemotePeerService &service = m_service;
    const std::optional<QString> nonceText = challenge.member("nonce").text();
    if (!nonceText)
        throw FormatException(QStringLiteral("The challenge has no nonce"));
    const QByteArray::FromBase64Result nonce =
            QByteArray::fromBase64Encoding(nonceText->toUtf8(), QByteArray::AbortOnBase64DecodingErrors);
    // Decoding is strict: a single invalid character rejects the nonce instead of being skipped,
    // and the decoded length must match exactly.
    if (!nonce || nonce.decoded.size() != RemoteAuthService::kNonceLength)
        throw FormatException(QStringLiteral("The challenge's nonce is not base64 of 32 bytes"));
    const std::optional<QString> challengeHostClientId = challenge.member("hostClientId").text();

    // Maps context ID to host ID. Entries that lack either one are skipped, and for a repeated ID
    // the last entry counts. If no entry is usable, the map is empty and the challenge is treated
    // as one that lists no contexts.
    QMap<QString, QString> hostContexts;
    challenge.member("authContexts").forEachElement([&hostContexts](const JsonValue &entry) {
        const std::optional<QString> id = entry.member("id").text();
        const std::optional<QString> hostClientId = entry.member("hostClientId").text();
        if (entry.isObject() && id && !id->isEmpty() && hostClientId && !hostClientId->isEmpty())
            hostContexts.insert(*id, *hostClientId);
    });

    // Suppose this side has contexts A and B, in that order, and the host lists B and C. With no
    // requested ID, B is chosen; if the host lists nothing, A is chosen as the first. If A was
    // requested, A is found here but refused below, because the host's list does not contain it.
    const RemoteAuthContext *context = nullptr;
    if (attempt->authContextId && !attempt->authContextId->isEmpty()) {
        for (const RemoteAuthContext &candidate : std::as_const(attempt->contexts))
            if (candidate.authContextId == *attempt->authContextId) {
                context = &candidate;
                break;
            }
    } else if (hostContexts.isEmpty()) {
        context = &attempt->contexts.first();
    } else {
        for (const RemoteAuthContext &candidate : std::as_const(attempt->contexts))
            if (hostContexts.contains(candidate.authContextId)) {
                context = &candidate;
                break;
            }
    }
    if (!context || (!hostContexts.isEmpty() && !hostContexts.contains(context->authContextId))) {
        refuseLocally(attempt, QStringLiteral("CompanionRemote: No shared auth context with host"));
        return;
    }
    // The ID given for the chosen context takes precedence over the challenge's general one. If
    // neither exists the ID is empty.
    const QString hostClientId = hostContexts.contains(context->authContextId)
            ? hostContexts.value(context->authContextId)
            : challengeHostClientId.value_or(QString());
    const QByteArray clientNonce = RemoteAuthService::generateNonce();
    attempt->hostNonce = nonce.decoded;
    attempt->clientNonce = clientNonce;
    attempt->hostClientId = hostClientId;
    // This comes before anything computed from the secret is sent. When an ID is expected, a host
    // that gave none is refused as well, because the empty text does not match.
    if (!attempt->expectedHostClientId.isEmpty() && attempt->expectedHostClientId != hostClientId) {
        refuseLocally(attempt, QStringLiteral("CompanionRemote: Host client ID mismatch"));
        return;
    }

    // The tag covers the same client nonce, names, platform and user ID that the message below
    // carries, so a change to one must be made to the other. The host ID also goes into the tag
    // but is not sent, and neither is the secret.
    const QString tag = RemoteAuthService::computeAuthTag(context->clientIdentifier, clientNonce, attempt->deviceName,
                                                          context->secret, hostClientId, nonce.decoded,
                                                          attempt->platform, context->userUuid);
    Json auth = Json::object();
    auth["type"] = "auth";
    auth["authContextId"] = toStd(context->authContextId);
    auth["clientNonce"] = clientNonce.toBase64().toStdString();
    auth["userUUID"] = toStd(context->userUuid);
    auth["clientIdentifier"] = toStd(context->clientIdentifier);
    auth["deviceName"] = toStd(attempt->deviceName);
    auth["platform"] = toStd(attempt->platform);
    auth["authTag"] = toStd(tag);
    attempt->channel->sendTextMessage(QString::fromStdString(auth.dump()));

    // Both nonces go into the key, so each handshake gets its own even with the same secret.
    // Installing it is what moves handleMessage to the keyed phase, hence it follows the
    // plain-text answer and is skipped if the attempt was replaced.
    const QByteArray key = service.deriveSessionKey(context->secret, nonce.decoded, clientNonce);
    if (isCurrent(*attempt))
        service.installSessionKey(key, context->authContextId, hostClientId);
}

// Handles the host's verdict, which arrives encrypted. A frame that yields no text is dropped, as
// is one whose attempt was replaced during decryption; a verdict of another type leaves the join
// waiting.
QCoro::Task<> CompanionRemoteJoin::handleKeyedFrame(std::shared_ptr<Attempt> attempt, QByteArray data)
{
    CompanionRemotePeerService &service = m_service;
    const LifeGuard::Token life = service.m_life.token();
    const std::optional<QString> text = co_await life.guard(service.decryptIncoming(std::move(data)));
    if (!text || !isCurrent(*attempt))
        co_return;
    const JsonValue message = DecodedJson::parse(text->toUtf8());
    if (!message.isObject())
        throw FormatException(QStringLiteral("The host's first frame is not a JSON object"));
    const std::optional<QString> type = message.member("type").text();
    if (type == QStringLiteral("authSuccess")) {
        // Set first, so that later frames are handled as commands. The listeners are notified and
        // the device information is sent before the join settles, so its caller resumes with the
        // session already in place.
        service.setAuthenticated(true);
        joinLog().debug(QStringLiteral("CompanionRemote: Authentication successful"));
        service.notifyDeviceConnected(
                RemoteDevice::confirmedHost(QDateTime::fromMSecsSinceEpoch(service.clock().nowMs())));
        service.notifyState(RemoteSessionStatus::connected);
        service.sendDeviceInfo(attempt->deviceName, attempt->platform);
        service.startRemoteKeepalive();
        settleJoin(*attempt);
    } else if (type == QStringLiteral("authFailed")) {
        joinLog().warning(QStringLiteral("CompanionRemote: Authentication failed"));
        settleJoin(*attempt,
                   std::make_exception_ptr(
                           PeerError(PeerErrorType::authFailed,
                                     service.texts().companionRemote()->errors()->authenticationFailed())));
    }
}

// Ends a join that this side rejects, for want of a shared context or because of the wrong host
// ID. The channel is held in a local pointer that turns null if the socket is deleted.
void CompanionRemoteJoin::refuseLocally(const std::shared_ptr<Attempt> &attempt, const QString &warning)
{
    joinLog().warning(warning);
    const QPointer<QWebSocket> channel = attempt->channel;
    const PeerError refused(PeerErrorType::authFailed,
                            m_service.texts().companionRemote()->errors()->authenticationFailed());
    // The result first: the channel's end must not read as a close before authentication.
    settleJoin(*attempt, std::make_exception_ptr(refused));
    // Codes from 4000 to 4999 are reserved for applications by the WebSocket protocol and have no
    // name in Qt's enum, so the number is cast.
    if (channel)
        channel->close(QWebSocketProtocol::CloseCode(kAuthFailedCloseCode), QStringLiteral("Authentication failed"));
}

// The host refused in plain text, before a key was in use. The channel is not closed here; when it
// ends, handleChannelEnd clears the state and finds the result already decided.
void CompanionRemoteJoin::failAuthentication(const std::shared_ptr<Attempt> &attempt)
{
    joinLog().warning(QStringLiteral("CompanionRemote: Authentication failed"));
    const PeerError refused(PeerErrorType::authFailed,
                            m_service.texts().companionRemote()->errors()->authenticationFailed());
    m_service.notifyError(refused);
    m_service.notifyState(RemoteSessionStatus::error);
    settleJoin(*attempt, std::make_exception_ptr(refused));
}

// Returns the service to the state before a connection. Dropping the channel also makes the
// attempt no longer current, so a disconnected signal that follows an error is ignored and the end
// is not reported twice.
void CompanionRemoteJoin::clearChannelState()
{
    m_service.setAuthenticated(false);
    m_service.dropClientChannel();
    m_service.clearSessionKeys();
    m_service.stopRemoteKeepalive();
}

// Serves both a session that ends and a join that is cut off. The state is cleared before anyone
// is notified, so listeners find the service already without a channel.
void CompanionRemoteJoin::handleChannelEnd(const std::shared_ptr<Attempt> &attempt)
{
    if (!isCurrent(*attempt))
        return;
    joinLog().debug(QStringLiteral("CompanionRemote: Connection closed"));
    clearChannelState();
    m_service.notifyDeviceDisconnected();
    m_service.notifyState(RemoteSessionStatus::disconnected);
    // Still undecided means the connection closed before the host's verdict, which is a failed
    // join. After a verdict or a refusal, the earlier result stands.
    if (!attempt->settled) {
        const i18n::Translations &texts = m_service.texts();
        settleJoin(*attempt,
                   std::make_exception_ptr(PeerError(PeerErrorType::connectionFailed,
                                                     texts.companionRemote()->pairing()->failedToConnect(
                                                             {texts.companionRemote()->closedBeforeAuth()}))));
    }
}

void CompanionRemoteJoin::handleChannelError(const std::shared_ptr<Attempt> &attempt)
{
    if (!isCurrent(*attempt))
        return;
    // Read before the state is cleared, because dropping the channel can leave the attempt's
    // pointer null.
    const QString errorString = attempt->channel->errorString();
    joinLog().error(QStringLiteral("CompanionRemote: Connection error"), errorString);
    const std::exception_ptr error = std::make_exception_ptr(Error(errorString));
    // A link that was established has ended (a host that went away without a
    // close): its close is no longer heard once the channel is dropped.
    const bool established = attempt->settled;
    clearChannelState();
    m_service.notifyError(PeerError(PeerErrorType::connectionFailed,
                                    m_service.texts().companionRemote()->pairing()->failedToConnect({errorString}),
                                    error));
    m_service.notifyState(RemoteSessionStatus::error);
    if (established) {
        m_service.notifyDeviceDisconnected();
        return;
    }
    settleJoin(*attempt, error);
}

// A factory in the options takes the place of the real WebSocket probe. It receives only the URL,
// so kProbeConnectTimeoutMs does not reach it.
std::shared_ptr<RemoteRaceProbe> CompanionRemoteJoin::openProbe(const QString &url) const
{
    if (m_service.options().openRaceProbe)
        return m_service.options().openRaceProbe(url);
    return openWebSocketRaceProbe(url, m_service.clock(), kProbeConnectTimeoutMs);
}

// Returns the address that was joined. The race only finds out which address answers as a host:
// all probes are closed afterwards, the winner's too, and join opens a fresh connection that gets
// its own challenge.
QCoro::Task<QString> CompanionRemoteJoin::joinRacing(QString deviceName, QString platform, QStringList addresses,
                                                     QList<RemoteAuthContext> contexts,
                                                     std::optional<QString> authContextId, QString expectedHostClientId)
{
    CompanionRemotePeerService &service = m_service;
    const LifeGuard::Token life = service.m_life.token();
    if (contexts.isEmpty())
        throw PeerError(PeerErrorType::authFailed, service.texts().companionRemote()->errors()->authenticationFailed());
    // With one address there is nothing to compare, so the probe and its extra connection are
    // skipped.
    if (addresses.size() == 1) {
        const QString only = addresses.first();
        co_await life.guard(join(deviceName, platform, only, contexts, authContextId, expectedHostClientId));
        co_return only;
    }

    joinLog().debug(QStringLiteral("CompanionRemote: Racing connections to %1 addresses").arg(addresses.size()));
    struct Race
    {
        Promise<void> won;
        QString winner;
    };
    // Shared with the message handlers, so a challenge that arrives after this coroutine has ended
    // still finds a live object.
    const auto race = std::make_shared<Race>();
    std::vector<std::shared_ptr<Probe>> probes;
    // Each address gets its own probe, and one that cannot be started is logged and left out, so
    // it does not stop the others.
    for (const QString &address : std::as_const(addresses)) {
        const QString url = QStringLiteral("ws://") + address + QStringLiteral("/ws");
        // Declared outside the try block so that the handler below can close a probe that was
        // opened but whose setup then failed.
        std::shared_ptr<RemoteRaceProbe> opened;
        try {
            opened = openProbe(url);
            auto probe = std::make_shared<Probe>();
            probe->address = address;
            probe->probe = opened;
            RemoteRaceProbe::Handlers handlers;
            handlers.message = [race, address](const QByteArray &data, bool isText) {
                // Winning takes a challenge, not just a connection, since some other server could
                // accept a WebSocket at that address. Anything else is logged and the race goes
                // on.
                bool challenge = false;
                if (isText) {
                    try {
                        const JsonValue message = DecodedJson::parse(data);
                        challenge = message.isObject() && message.member("type").text() == QStringLiteral("challenge");
                    } catch (const JsonBodyError &) {
                        // Not JSON: not a challenge either, logged below.
                    }
                }
                if (!challenge) {
                    joinLog().debug(QStringLiteral("CompanionRemote: race message parse skipped"));
                    return;
                }
                // The first challenge wins. The address is stored before the promise completes,
                // because the waiting coroutine reads it right after.
                if (race->won.isCompleted())
                    return;
                race->winner = address;
                joinLog().debug(QStringLiteral("CompanionRemote: Race winner: ") + address);
                race->won.setValue();
            };
            // A failed connect is only logged and does not shorten the race. If each started
            // candidate fails, the race still runs for kRaceTimeoutMs and ends with the timeout
            // error.
            handlers.connectFailed = [address](const QString &error) {
                joinLog().debug(QStringLiteral("CompanionRemote: race candidate %1 failed to connect").arg(address),
                                error);
            };
            handlers.terminated = [terminated = probe->terminated]() mutable { terminated.setValue(); };
            opened->listen(std::move(handlers));
            probes.push_back(std::move(probe));
        } catch (...) {
            joinLog().debug(QStringLiteral("CompanionRemote: Race candidate %1 failed to start: %2")
                                    .arg(address, errorText(std::current_exception())));
            if (opened) {
                try {
                    opened->close();
                } catch (...) {
                    joinLog().debug(QStringLiteral("CompanionRemote: failed race candidate close ignored"),
                                    errorText(std::current_exception()));
                }
            }
        }
    }
    // Reached when no candidate could be started, and also for an empty address list.
    if (probes.empty())
        throw PeerError(PeerErrorType::connectionFailed,
                        service.texts().companionRemote()->errors()->failedToConnectAnyAddress());

    const SharedFuture<void> won = race->won.future();
    const bool inTime = co_await life.guard(completesWithin(won, service.clock(), kRaceTimeoutMs));
    // Runs whether or not there is a winner, and before the real join, so the host is not left
    // with a probe beside the new connection unless that probe is slow to close.
    co_await life.guard(closeProbes(probes));
    if (!inTime)
        throw PeerError(PeerErrorType::timeout, service.texts().companionRemote()->errors()->joinTimedOut());
    const QString winner = race->winner;
    co_await life.guard(join(deviceName, platform, winner, contexts, authContextId, expectedHostClientId));
    co_return winner;
}

// Closes the probes one after another and waits up to kProbeCloseWaitMs for each, so three that do
// not respond take up to three times that. A probe that has already ended costs no wait. The list
// is taken by value, which keeps the probes alive while this is suspended.
QCoro::Task<> CompanionRemoteJoin::closeProbes(std::vector<std::shared_ptr<Probe>> probes)
{
    Clock &clock = m_service.clock();
    const LifeGuard::Token life = m_service.m_life.token();
    for (const std::shared_ptr<Probe> &probe : probes) {
        try {
            // An error from one probe is logged here, so the remaining ones are still closed.
            probe->probe->close();
        } catch (...) {
            joinLog().debug(QStringLiteral("CompanionRemote: race candidate close ignored"),
                            errorText(std::current_exception()));
        }
        const SharedFuture<void> ended = probe->terminated.future();
        const bool closed = co_await life.guard(completesWithin(ended, clock, kProbeCloseWaitMs));
        if (!closed)
            joinLog().debug(QStringLiteral("CompanionRemote: race candidate terminal close timed out"));
        try {
            // The handlers are removed only after the wait, because the terminated handler is what
            // completes the promise awaited above.
            probe->probe->cancelListening();
        } catch (...) {
            joinLog().debug(QStringLiteral("CompanionRemote: race candidate listener cleanup ignored"),
                            errorText(std::current_exception()));
        }
    }
}

// --- The service's remote-role entry points ---

QCoro::Task<> CompanionRemotePeerService::joinSessionWithContexts(QString deviceName, QString platform,
                                                                  QString hostAddress,
                                                                  QList<RemoteAuthContext> contexts,
                                                                  std::optional<QString> authContextId,
                                                                  QString expectedHostClientId)
{
    // The join object is created on first use and kept for later calls, by either entry point.
    if (!m_join)
        m_join = std::make_shared<CompanionRemoteJoin>(*this);
    // The local copy keeps the object alive until this call ends, even if the member is reset in
    // the meantime.
    const std::shared_ptr<CompanionRemoteJoin> join = m_join;
    co_await m_life.guard(join->join(std::move(deviceName), std::move(platform), std::move(hostAddress),
                                     std::move(contexts), std::move(authContextId), std::move(expectedHostClientId)));
}

QCoro::Task<QString> CompanionRemotePeerService::joinSessionRacingWithContexts(QString deviceName, QString platform,
                                                                               QStringList addresses,
                                                                               QList<RemoteAuthContext> contexts,
                                                                               std::optional<QString> authContextId,
                                                                               QString expectedHostClientId)
{
    if (!m_join)
        m_join = std::make_shared<CompanionRemoteJoin>(*this);
    // Held for the whole race and the join that follows it, as joinRacing uses its own object
    // after each wait.
    const std::shared_ptr<CompanionRemoteJoin> join = m_join;
    co_return co_await m_life.guard(join->joinRacing(std::move(deviceName), std::move(platform), std::move(addresses),
                                                     std::move(contexts), std::move(authContextId),
                                                     std::move(expectedHostClientId)));
}

} // namespace zorvan
