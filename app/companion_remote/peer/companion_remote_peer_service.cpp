/*
 * Carries encrypted commands for whichever role the service plays, host or remote, and tears that
 * role down. A received frame passes the decrypt queue, is decoded, acknowledged if its type asks
 * for it, and emitted. An outgoing command passes the send queue, whose job waits on the encrypt
 * queue and then writes to the current role's socket. Both paths share the session key, role and
 * counters, so a key must be installed first, and sendCommand also needs the authenticated flag.
 * Disconnecting refuses new commands, drains the queues and then clears this state; disposing also
 * bars later use and events.
 */
#include "app/companion_remote/peer/companion_remote_peer_service.h"

#include "app/companion_remote/auth/remote_auth_service.h"
#include "app/companion_remote/models/companion_remote_log.h"
#include "app/companion_remote/peer/companion_remote_host.h"
#include "app/i18n/locale_settings.h"
#include "app/i18n/translations.h"
#include "app/utils/async/await_shared.h"
#include "app/utils/async/next_turn.h"
#include "app/utils/async/task_helpers.h"
#include "app/utils/errors.h"
#include "app/utils/logging/app_logger.h"
#include "app/utils/text/display_safe_error.h"

#include <QNetworkInterface>
#include <QStringDecoder>
#include <QWebSocket>

#include <utility>

namespace zorvan {

namespace {

AppLogger peerServiceLog()
{
    return appLogger(lcCompanionRemote());
}

// The view is passed with its explicit size because a string_view need not end in a null byte.
QString peerCommandTypeText(RemoteCommandType type)
{
    const std::string_view name = enumNameView(type);
    return QStringLiteral("RemoteCommandType.") + QString::fromUtf8(name.data(), qsizetype(name.size()));
}

// Strict UTF-8: none for any malformed sequence.
std::optional<QString> peerStrictUtf8(const QByteArray &bytes)
{
    // Stateless makes a sequence cut off at the end an error. A stateful decoder would keep the
    // bytes E2 82, the first two of a three-byte character, and wait for the third.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The conversion to QString is what runs the decoder, so hasError means something only after
    // this line; holding the result as auto would postpone the decoding. Empty input gives an
    // empty string, not none.
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

// Resumes in the next turn of the event loop.
QCoro::Task<> peerNextTurn()
{
    Promise<void> turn;
    runInNextTurn([turn]() mutable { turn.setValue(); });
    const SharedFuture<void> next = turn.future();
    co_await next;
}

// Lets a plain lambda return a finished task. The queue jobs below are not coroutines themselves:
// a coroutine lambda reads its captures from the closure object, which may be gone when it
// resumes, whereas this parameter lives in the coroutine's own frame.
template <typename T>
QCoro::Task<T> peerReadyTask(T value)
{
    co_return value;
}

} // namespace

// Nothing is filtered here: loopback interfaces are flagged but kept, and an interface without
// addresses is listed with an empty list.
QList<RemoteNetworkInterface> systemNetworkInterfaces()
{
    QList<RemoteNetworkInterface> interfaces;
    const QList<QNetworkInterface> all = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface &networkInterface : all) {
        RemoteNetworkInterface entry;
        entry.name = networkInterface.name();
        entry.isLoopback = networkInterface.flags().testFlag(QNetworkInterface::IsLoopBack);
        const QList<QNetworkAddressEntry> entries = networkInterface.addressEntries();
        for (const QNetworkAddressEntry &address : entries)
            entry.addresses.append(address.ip());
        interfaces.append(entry);
    }
    return interfaces;
}

// The mixin is a base, so it reads options.clock before options is moved from; m_clock must read
// m_options instead and relies on being declared after it. m_host is built before m_life, which is
// declared later, so the host's constructor may keep the reference it gets but must not use
// m_life.
CompanionRemotePeerService::CompanionRemotePeerService(CompanionRemotePeerOptions options, QObject *parent)
    : QObject(parent),
      KeepaliveMixin(options.clock ? *options.clock : appClock()),
      m_options(std::move(options)),
      m_clock(m_options.clock ? *m_options.clock : appClock()),
      m_host(std::make_unique<CompanionRemoteHost>(*this))
{}

// Ends the life guard and the joins first, so that suspended work is cut off before the objects it
// uses go. The channel's listeners are disconnected before the abort, because aborting can emit
// signals at once into a half-destroyed service.
CompanionRemotePeerService::~CompanionRemotePeerService()
{
    m_life.end();
    m_joinGeneration.supersede();
    m_disposed = true;
    stopKeepalive();
    cancelClientSubscription();
    if (m_clientChannel) {
        m_clientChannel->abort();
        delete m_clientChannel.data();
    }
    m_host->abandon();
}

// Falls back to the built-in texts both when no provider is set and when the provider returns
// null. The fallback is created on first use and kept, since callers receive a reference into it.
const i18n::Translations &CompanionRemotePeerService::texts() const
{
    if (m_options.texts) {
        if (const i18n::Translations *current = m_options.texts())
            return *current;
    }
    if (!m_baseTexts)
        m_baseTexts = std::make_unique<i18n::LocaleSettings>();
    return m_baseTexts->currentTranslations();
}

QByteArray CompanionRemotePeerService::deriveSessionKey(const QByteArray &secret, const QByteArray &hostNonce,
                                                        const QByteArray &clientNonce) const
{
    if (m_options.deriveSessionKey)
        return m_options.deriveSessionKey(secret, hostNonce, clientNonce);
    return RemoteAuthService::deriveSessionEncKey(secret, hostNonce, clientNonce);
}

// --- Hosting ---

QCoro::Task<HostSessionInfo> CompanionRemotePeerService::createSessionForContexts(QString deviceName, QString platform,
                                                                                  QList<RemoteAuthContext> contexts)
{
    if (m_disposed)
        throw StateError(QStringLiteral("CompanionRemotePeerService is disposed"));
    // Checked before the running server is touched, so a call without contexts leaves an existing
    // session as it was.
    if (contexts.isEmpty())
        throw PeerError(PeerErrorType::authFailed, texts().companionRemote()->errors()->authenticationFailed());
    if (m_host->hasServer())
        co_await m_life.guard(disconnect());
    // Disposal may have finished while the old session was being ended, so the check before the
    // wait is no longer enough.
    if (m_disposed)
        throw StateError(QStringLiteral("CompanionRemotePeerService is disposed"));
    // The role decides which socket is written to and which direction flag encryption uses, so it
    // is set before the host starts.
    m_role = RemoteSessionRole::host;
    m_peerId = QStringLiteral("host");
    co_return m_host->start(deviceName, platform, contexts);
}

bool CompanionRemotePeerService::isHostServerBound() const
{
    return m_host->hostRunning();
}

bool CompanionRemotePeerService::isConnected() const
{
    if (m_host->hostSocket())
        return true;
    // A channel that is still connecting or closing counts as connected here; the send path makes
    // its own stricter check for ConnectedState.
    return m_clientChannel && m_clientChannel->state() != QAbstractSocket::UnconnectedState;
}

// --- Frames ---

namespace {

const QString kUndecryptableCountText =
        QStringLiteral("CompanionRemote: Decryption failed for %1 frames of the connection");
const QString kUnprocessableCountText =
        QStringLiteral("CompanionRemote: Failed to process %1 encrypted messages of the connection");

// Logs one bad frame of a connection (called while its error is being
// handled): the first in full with `firstText` and the error, later ones as
// `countText` with their count at 10, 100, 1000, ...
void logBadFrame(RepeatedFault &fault, const QString &firstText, const QString &countText)
{
    fault.noteAndLog([&] { peerServiceLog().error(firstText, errorText(std::current_exception())); },
                     [&](qint64 count) { peerServiceLog().error(countText.arg(count)); });
}

} // namespace

void CompanionRemotePeerService::installSessionKey(const QByteArray &key, const QString &authContextId,
                                                   const QString &hostClientId)
{
    // Reports what is left of the previous connection's bad frames before the new key starts a
    // fresh count.
    endFrameFaultCounts();
    m_sessionKey = key;
    // Counters belong to a key: both directions restart at 0, so the third frame each way uses 2.
    // Restarting them under an unchanged key would repeat nonces, which AES-GCM does not tolerate.
    m_sendCounter = 0;
    m_receiveCounter = 0;
    m_sessionAuthContextId = authContextId;
    m_sessionHostClientId = hostClientId;
}

void CompanionRemotePeerService::endFrameFaultCounts()
{
    if (const qint64 untold = m_undecryptableFrames.reset())
        peerServiceLog().error(kUndecryptableCountText.arg(untold));
    if (const qint64 untold = m_unprocessableFrames.reset())
        peerServiceLog().error(kUnprocessableCountText.arg(untold));
}

// Leaves the counters, role and peer id alone; the next installSessionKey zeroes the counters, and
// a disconnect clears the rest.
void CompanionRemotePeerService::clearSessionKeys()
{
    endFrameFaultCounts();
    m_sessionKey.reset();
    m_authenticated = false;
    m_sessionAuthContextId.reset();
    m_sessionHostClientId.reset();
}

QCoro::Task<QByteArray> CompanionRemotePeerService::encryptOutgoing(QByteArray text)
{
    // The key and counter are read when the job runs, not when it is requested, so queued jobs
    // take successive counter values and a key cleared in the meantime is noticed.
    auto job = [this, token = m_life.token(), text]() -> QCoro::Task<QByteArray> {
        if (!token.alive())
            throw StateError(QStringLiteral("CompanionRemotePeerService is gone"));
        if (!m_sessionKey)
            throw StateError(QStringLiteral("No session key"));
        // The last argument tells whether the frame comes from the host. A host encrypts with true
        // and the remote decrypts with true; in the other direction both pass false. The two
        // expressions must stay mirrored or no frame opens.
        QByteArray frame =
                RemoteAuthService::encrypt(*m_sessionKey, text, m_sendCounter, m_role == RemoteSessionRole::host);
        // Reached only when encryption succeeded: if the job holding counter 7 throws, the next
        // job uses 7 again.
        ++m_sendCounter;
        return peerReadyTask(std::move(frame));
    };
    co_return co_await m_life.guard(m_encryptQueue.run(job));
}

QCoro::Task<std::optional<QString>> CompanionRemotePeerService::decryptIncoming(QByteArray frame)
{
    if (!m_sessionKey)
        co_return std::nullopt;
    auto job = [this, token = m_life.token(), frame]() -> QCoro::Task<std::optional<QString>> {
        std::optional<QString> text;
        // The key is tested again because it may have been cleared while this job waited in the
        // queue.
        if (token.alive() && m_sessionKey) {
            try {
                const QByteArray plain = RemoteAuthService::decrypt(frame, *m_sessionKey, m_receiveCounter,
                                                                    m_role == RemoteSessionRole::remote);
                text = peerStrictUtf8(plain);
                if (!text)
                    throw FormatException(QStringLiteral("The frame is not valid UTF-8"));
                // Advances only after both decryption and the UTF-8 check pass. At counter 4, a
                // frame that fails leaves 4 for the next one, and a good frame moves it to 5.
                ++m_receiveCounter;
            } catch (...) {
                text.reset();
                logBadFrame(m_undecryptableFrames,
                            QStringLiteral("CompanionRemote: Decryption failed (counter=%1)").arg(m_receiveCounter),
                            kUndecryptableCountText);
            }
        }
        return peerReadyTask(std::move(text));
    };
    co_return co_await m_life.guard(m_decryptQueue.run(job));
}

QCoro::Task<> CompanionRemotePeerService::handleEncryptedCommand(QByteArray frame)
{
    const std::optional<QString> text = co_await m_life.guard(decryptIncoming(std::move(frame)));
    if (!text)
        co_return;
    std::optional<RemoteCommand> decoded;
    try {
        decoded = RemoteCommand::decode(text->toUtf8());
    } catch (...) {
        // The frame did open, so the receive counter has already moved on; only this command is
        // dropped and the session continues.
        logBadFrame(m_unprocessableFrames, QStringLiteral("CompanionRemote: Failed to process encrypted message"),
                    kUnprocessableCountText);
        co_return;
    }
    const RemoteCommand &command = *decoded;
    peerServiceLog().debug(QStringLiteral("CompanionRemote: Received command: ") + peerCommandTypeText(command.type()));
    // Queued before the listeners run, so the acknowledgement goes ahead of any command a listener
    // sends in reply. An ack must never be an acknowledged type, or the two sides would answer
    // each other without end.
    if (isAcknowledgedRemoteCommand(command.type()))
        sendCommand(RemoteCommand(RemoteCommandType::ack));
    notifyCommand(command);
    if (command.type() == RemoteCommandType::ping)
        sendCommand(RemoteCommand(RemoteCommandType::pong));
}

void CompanionRemotePeerService::sendCommand(const RemoteCommand &command)
{
    if (!m_sessionKey || !m_authenticated) {
        peerServiceLog().warning(QStringLiteral("CompanionRemote: No connection to send command"));
        return;
    }
    // The command is captured by value because the job can outlive the caller's reference.
    auto job = [this, token = m_life.token(), command]() -> QCoro::Task<> {
        if (!token.alive())
            throw StateError(QStringLiteral("CompanionRemotePeerService is gone"));
        return runSendJob(command);
    };
    // Captures nothing and takes the service as a parameter, since this closure is destroyed when
    // sendCommand returns while the coroutine may still be waiting. The token is a local copy, so
    // it can be asked after a failure whether the service still exists before self is touched.
    auto send = [](CompanionRemotePeerService *self, QCoro::Task<> queued) -> QCoro::Task<> {
        const LifeGuard::Token alive = self->m_life.token();
        try {
            co_await alive.guard(std::move(queued));
        } catch (...) {
            const std::exception_ptr failure = std::current_exception();
            if (!alive.alive())
                co_return;
            peerServiceLog().error(QStringLiteral("CompanionRemote: Failed to send command"), errorText(failure));
            self->notifyError(
                    PeerError(PeerErrorType::dataChannelError,
                              self->texts().companionRemote()->errors()->commandFailed({displaySafeErrorText(failure)}),
                              failure));
        }
    };
    runDetached(send(this, m_sendQueue.run(job)), QStringLiteral("CompanionRemote: Failed to send command"),
                LogLevel::error);
}

// Runs as one job of the send queue, so a command is encrypted and written before the next one
// starts. It waits on the separate encrypt queue; sharing a single queue would make the job wait
// for one placed behind itself.
QCoro::Task<> CompanionRemotePeerService::runSendJob(RemoteCommand command)
{
    const QByteArray text = command.encode();
    const QByteArray frame = co_await m_life.guard(encryptOutgoing(text));
    // Chosen after the wait, because the socket may have been replaced or dropped during
    // encryption. Having no socket ends the job quietly, while a socket that is not connected
    // throws and reaches the owner as an errorOccurred signal.
    QWebSocket *socket = m_role == RemoteSessionRole::host ? m_host->hostSocket() : m_clientChannel.data();
    if (!socket)
        co_return;
    if (socket->state() != QAbstractSocket::ConnectedState)
        throw StateError(QStringLiteral("The connection is closed"));
    socket->sendBinaryMessage(frame);
    peerServiceLog().debug(QStringLiteral("CompanionRemote: Sent command: ") + peerCommandTypeText(command.type()));
}

QCoro::Task<> CompanionRemotePeerService::sendEncryptedToSocket(QPointer<QWebSocket> socket, QByteArray text)
{
    // Needs only a key, not the authenticated flag that sendCommand demands, so it can carry
    // frames before the session counts as authenticated.
    if (!m_sessionKey)
        co_return;
    const QByteArray frame = co_await m_life.guard(encryptOutgoing(std::move(text)));
    if (!socket || socket->state() != QAbstractSocket::ConnectedState)
        throw StateError(QStringLiteral("The connection is closed"));
    socket->sendBinaryMessage(frame);
}

void CompanionRemotePeerService::sendDeviceInfo(const QString &name, const QString &platform)
{
    QVariantMap data;
    // An unset id or role is sent as a null value, so the keys are present in any case.
    data.insert(QStringLiteral("id"), m_peerId ? QVariant(*m_peerId) : QVariant());
    data.insert(QStringLiteral("name"), name);
    data.insert(QStringLiteral("platform"), platform);
    data.insert(
            QStringLiteral("role"),
            m_role ? QVariant(QString::fromUtf8(enumNameView(*m_role).data(), qsizetype(enumNameView(*m_role).size())))
                   : QVariant());
    sendCommand(RemoteCommand(RemoteCommandType::deviceInfo, data));
}

void CompanionRemotePeerService::sendPing()
{
    if (isConnected())
        sendCommand(RemoteCommand(RemoteCommandType::ping));
}

// --- The remote side's channel ---

void CompanionRemotePeerService::cancelClientSubscription()
{
    // The qualification is needed: inside this class, plain disconnect names the coroutine that
    // ends the session.
    for (const QMetaObject::Connection &connection : m_clientSubscription)
        QObject::disconnect(connection);
    m_clientSubscription.clear();
}

void CompanionRemotePeerService::dropClientChannel()
{
    cancelClientSubscription();
    // The member is emptied before the close, so a slot that runs during it finds no channel and a
    // repeated call does nothing.
    QPointer<QWebSocket> channel = std::exchange(m_clientChannel, nullptr);
    if (!channel)
        return;
    if (channel->state() != QAbstractSocket::UnconnectedState)
        channel->close();
    // Deletion is deferred because this may be running inside one of the socket's own signals.
    channel->deleteLater();
}

// --- Events ---

void CompanionRemotePeerService::notifyCommand(const RemoteCommand &command)
{
    if (!m_disposed)
        Q_EMIT commandReceived(command);
}

void CompanionRemotePeerService::notifyDeviceConnected(const RemoteDevice &device)
{
    if (!m_disposed)
        Q_EMIT deviceConnected(device);
}

void CompanionRemotePeerService::notifyDeviceDisconnected()
{
    if (!m_disposed)
        Q_EMIT deviceDisconnected();
}

void CompanionRemotePeerService::notifyError(const PeerError &error)
{
    if (!m_disposed)
        Q_EMIT errorOccurred(error);
}

void CompanionRemotePeerService::notifyState(RemoteSessionStatus status)
{
    if (!m_disposed)
        Q_EMIT connectionStateChanged(status);
}

// --- Teardown ---

QCoro::Task<> CompanionRemotePeerService::disconnect()
{
    if (m_disposed)
        co_return;
    if (!m_disconnectInFlight) {
        SharedFuture<void> running = share(runDisconnect());
        // A run that has already finished is not stored: it cleared the member itself, and storing
        // its future would make later calls wait on that old result instead of disconnecting.
        if (!running.isReady())
            m_disconnectInFlight = running;
        co_await m_life.guard(awaitShared(running));
        co_return;
    }
    // Copied to a local because the run resets the member while callers are still waiting on it.
    const SharedFuture<void> running = *m_disconnectInFlight;
    co_await m_life.guard(awaitShared(running));
}

// Clears the authenticated flag before the first wait, so new commands are refused, but keeps the
// key, role and channel until the queues are empty, so work already queued can finish.
QCoro::Task<> CompanionRemotePeerService::runDisconnect()
{
    peerServiceLog().debug(QStringLiteral("CompanionRemote: Disconnecting"));
    m_disconnecting = true;
    m_joinGeneration.supersede();
    m_host->beginShutdown();
    m_authenticated = false;
    stopKeepalive();

    std::exception_ptr failure;
    try {
        // Callers in this turn share this run, even when every step below
        // would finish at once.
        co_await m_life.guard(peerNextTurn());
        co_await m_life.guard(m_host->shutdownAdmissions());
        cancelClientSubscription(); // "channel listener": disconnecting cannot fail
        // Each send job waits on the encrypt queue, so sends are drained before encrypts; the last
        // wait also covers frames encrypted outside the send queue.
        const SharedFuture<void> decrypts = m_decryptQueue.idle();
        co_await m_life.guard(awaitShared(decrypts));
        const SharedFuture<void> sends = m_sendQueue.idle();
        co_await m_life.guard(awaitShared(sends));
        const SharedFuture<void> encrypts = m_encryptQueue.idle();
        co_await m_life.guard(awaitShared(encrypts));
        if (m_clientChannel) {
            try {
                dropClientChannel();
            } catch (...) {
                peerServiceLog().debug(QStringLiteral("CompanionRemote: channel cleanup ignored"),
                                       errorText(std::current_exception()));
            }
        }
    } catch (...) {
        failure = std::current_exception();
    }

    // Runs after a failed step as well, so the service ends in the same cleared state either way.
    // The second drop matters when a step threw before the first one was reached; otherwise it
    // finds no channel.
    m_host->resetAfterDisconnect();
    dropClientChannel();
    m_peerId.reset();
    m_role.reset();
    m_sessionAuthContextId.reset();
    m_sessionHostClientId.reset();
    m_sessionKey.reset();
    m_authenticated = false;
    m_sendCounter = 0;
    m_receiveCounter = 0;
    m_decryptQueue.reset();
    m_sendQueue.reset();
    m_encryptQueue.reset();
    m_disconnecting = false;
    // Cleared before the signal, so a listener that calls disconnect from its slot starts a new
    // run instead of waiting on the one that is emitting.
    m_disconnectInFlight.reset();
    notifyState(RemoteSessionStatus::disconnected);
    // Rethrown last, so callers learn of the failure only after the cleanup and the disconnected
    // event.
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<> CompanionRemotePeerService::dispose()
{
    if (m_disposed)
        co_return;
    if (!m_disposeInFlight) {
        SharedFuture<void> running = share(runDispose());
        if (!running.isReady())
            m_disposeInFlight = running;
        co_await m_life.guard(awaitShared(running));
        co_return;
    }
    const SharedFuture<void> running = *m_disposeInFlight;
    co_await m_life.guard(awaitShared(running));
}

QCoro::Task<> CompanionRemotePeerService::runDispose()
{
    std::exception_ptr failure;
    try {
        co_await m_life.guard(disconnect());
    } catch (...) {
        failure = std::current_exception();
    }
    // Cleared on both outcomes; after a failure the service is not marked disposed, and a later
    // dispose call starts again.
    m_disposeInFlight.reset();
    if (failure)
        std::rethrow_exception(failure);
    // Set only after the disconnect, because the notifiers drop every signal once it is true and
    // the final disconnected event would be lost.
    m_disposed = true;
}

} // namespace zorvan
