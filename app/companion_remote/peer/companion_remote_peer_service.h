#pragma once

#include "app/companion_remote/auth/remote_auth_context.h"
#include "app/companion_remote/models/remote_command.h"
#include "app/companion_remote/models/remote_session.h"
#include "app/services/base_peer_service.h"
#include "app/utils/async/life_guard.h"
#include "app/utils/async/serial_future_queue.h"
#include "app/utils/async/shared_future.h"
#include "app/utils/clock.h"
#include "app/utils/logging/repeated_fault.h"

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QWebSocket;

namespace zorvan {

namespace i18n {
class LocaleSettings;
class Translations;
} // namespace i18n

class CompanionRemoteHost;
class CompanionRemoteJoin;
class RemoteRaceProbe;

// Where a host can be reached: every listed address with the bound port
// ("192.168.1.4:48632"), and the port alone.
struct HostSessionInfo
{
    QStringList addresses;
    int port = 0;
};

// One network interface as the host's address listing sees it.
struct RemoteNetworkInterface
{
    QString name; // "wlo1", "eth0", "docker0"...
    bool isLoopback = false; // the interface's loopback flag
    QList<QHostAddress> addresses;
};

// The machine's interfaces in enumeration order (QNetworkInterface by default).
using RemoteNetworkInterfaceSource = std::function<QList<RemoteNetworkInterface>()>;

// The interfaces QNetworkInterface reports, up or not.
APP_EXPORT QList<RemoteNetworkInterface> systemNetworkInterfaces();

// Everything a peer service takes from outside; the defaults are the program's.
struct CompanionRemotePeerOptions
{
    // The host's listening address; tests use 127.0.0.1.
    QHostAddress listenAddress = QHostAddress::AnyIPv4;
    // The port tried first; when it cannot be bound an ephemeral one is used.
    quint16 preferredPort = 48632;
    // Timers (the 10 s authentication deadline, the lockouts, the keepalive);
    // none: appClock().
    Clock *clock = nullptr;
    // none: systemNetworkInterfaces.
    RemoteNetworkInterfaceSource networkInterfaces;
    // The current translations; none: English.
    std::function<const i18n::Translations *()> texts;
    // The session key of (secret, host nonce, client nonce); none:
    // RemoteAuthService::deriveSessionEncKey.
    std::function<QByteArray(const QByteArray &, const QByteArray &, const QByteArray &)> deriveSessionKey;
    // Opens one address of a join race ("ws://address:port/ws"); none: a
    // WebSocket with a 5 s connect timeout on `clock`.
    std::function<std::shared_ptr<RemoteRaceProbe>(const QString &url)> openRaceProbe;
};

// The transport of the companion remote. One instance plays one role at a
// time: as host it runs a WebSocket server a remote joins (the member object
// CompanionRemoteHost), as remote it joins a host (CompanionRemoteJoin).
// After the handshake every message is one binary frame: the AES-256-GCM
// ciphertext of a JSON command and its 16-byte tag, under a per-direction
// counter both sides keep in step (the nonce is never sent). Received
// commands other than ping, pong, ack and deviceInfo are acknowledged; a ping
// is answered by a pong. A remote pings every 5 s while connected.
//
// The owner connects to the signals, starts one role, and ends it with
// disconnect() or dispose(); a disposed service starts nothing again. UI
// thread only; encryption, decryption and sends each run through their own
// serial queue, and generations make callbacks of a replaced or torn-down
// connection do nothing.
class CompanionRemotePeerService : public QObject, private KeepaliveMixin
{
    Q_OBJECT

public:
    static constexpr qint64 keepaliveIntervalMs = 5000;

    explicit CompanionRemotePeerService(CompanionRemotePeerOptions options = {}, QObject *parent = nullptr);
    ~CompanionRemotePeerService() override;
    CompanionRemotePeerService(const CompanionRemotePeerService &) = delete;
    CompanionRemotePeerService &operator=(const CompanionRemotePeerService &) = delete;

    // Starts hosting for `contexts` (the first is the default): binds the
    // server, lists the machine's addresses and emits `connected`. deviceName
    // and platform describe this host in its deviceInfo. Throws StateError
    // "CompanionRemotePeerService is disposed", PeerError authFailed for no
    // contexts, networkError when the machine has no address, serverError
    // when the server cannot start.
    QCoro::Task<HostSessionInfo> createSessionForContexts(QString deviceName, QString platform,
                                                          QList<RemoteAuthContext> contexts);

    // Joins the host at `hostAddress` ("address:port"); completes when the
    // host confirms the authentication. authContextId picks the context
    // (else the first one the host lists); a non-empty expectedHostClientId
    // must match the host's client id. Throws PeerError (authFailed,
    // connectionFailed, timeout "Timed out joining session") or the
    // connection's error.
    QCoro::Task<> joinSessionWithContexts(QString deviceName, QString platform, QString hostAddress,
                                          QList<RemoteAuthContext> contexts,
                                          std::optional<QString> authContextId = std::nullopt,
                                          QString expectedHostClientId = QString());
    // Probes every address at once, joins the first that sends a challenge
    // once every probe is closed, and gives that address.
    QCoro::Task<QString> joinSessionRacingWithContexts(QString deviceName, QString platform, QStringList addresses,
                                                       QList<RemoteAuthContext> contexts,
                                                       std::optional<QString> authContextId = std::nullopt,
                                                       QString expectedHostClientId = QString());

    // Sends the command to the peer; without an authenticated session it is
    // only logged and dropped. Returns at once.
    void sendCommand(const RemoteCommand &command);
    // Sends deviceInfo {"id", "name", "platform", "role"} about this side.
    void sendDeviceInfo(const QString &name, const QString &platform);

    // A host with an authenticated client, or a remote whose channel has not closed.
    bool isConnected() const;
    // The host server is up and admits connections.
    bool isHostServerBound() const;
    std::optional<RemoteSessionRole> role() const { return m_role; }
    const std::optional<QString> &peerId() const { return m_peerId; }
    const std::optional<QString> &sessionAuthContextId() const { return m_sessionAuthContextId; }
    const std::optional<QString> &sessionHostClientId() const { return m_sessionHostClientId; }
    bool isAuthenticated() const { return m_authenticated; }
    bool isDisposed() const { return m_disposed; }

    // Ends the session of either role and emits one `disconnected`; a call
    // while one runs shares it; after dispose it does nothing.
    QCoro::Task<> disconnect();
    // Disconnects, then ignores every later event; nothing can start again.
    QCoro::Task<> dispose();

Q_SIGNALS:
    // Every command decrypted from the peer, ping, pong, ack, deviceInfo and
    // syncState included.
    void commandReceived(const zorvan::RemoteCommand &command);
    // The handshake succeeded (host: the client's record; remote: the host's).
    void deviceConnected(const zorvan::RemoteDevice &device);
    // The host's authenticated client went away, or the remote's channel closed.
    void deviceDisconnected();
    void errorOccurred(const zorvan::PeerError &error);
    void connectionStateChanged(zorvan::RemoteSessionStatus status);

protected:
    qint64 pingIntervalMs() const override { return keepaliveIntervalMs; }
    qint64 pongTimeoutMs() const override { return 0; }
    void sendPing() override;
    void onPongTimeout() override {}

private:
    friend class CompanionRemoteHost;
    friend class CompanionRemoteJoin;
    friend class HostAdmission;

    // --- The frame core, shared by both roles ---

    // Encrypts `text` with the next send counter (in request order) and
    // advances it; a failed job leaves the counter.
    QCoro::Task<QByteArray> encryptOutgoing(QByteArray text);
    // The plaintext of the next received frame (binary as is, text as its
    // UTF-8 bytes) under the receive counter, which then advances; none when
    // there is no key or the frame does not open (logged, counter unchanged).
    QCoro::Task<std::optional<QString>> decryptIncoming(QByteArray frame);
    // Decrypts, decodes and dispatches one command frame (ack, signal, pong).
    // A frame that does not open does nothing; a malformed command throws.
    QCoro::Task<> handleEncryptedCommand(QByteArray frame);
    // Logs what is left to tell of the bad frames of the connection that ends.
    void endFrameFaultCounts();
    // Encrypts `text` and sends it as a binary message on `socket` (nothing
    // without a key). Throws when the encryption or the send fails.
    QCoro::Task<> sendEncryptedToSocket(QPointer<QWebSocket> socket, QByteArray text);
    QCoro::Task<> runSendJob(RemoteCommand command);

    // Installs the key of a new session: both counters 0, the context's id
    // and the host's client id remembered.
    void installSessionKey(const QByteArray &key, const QString &authContextId, const QString &hostClientId);
    // Forgets the key, the context, the host id and `authenticated`.
    void clearSessionKeys();
    void setAuthenticated(bool value) { m_authenticated = value; }
    void setRole(std::optional<RemoteSessionRole> role) { m_role = role; }
    void setPeerId(std::optional<QString> id) { m_peerId = std::move(id); }
    bool hasSessionKey() const { return m_sessionKey.has_value(); }
    quint64 sendCounter() const { return m_sendCounter; }
    quint64 receiveCounter() const { return m_receiveCounter; }
    void startRemoteKeepalive() { startKeepalive(); }
    void stopRemoteKeepalive() { stopKeepalive(); }

    // --- The remote side's channel (driven by CompanionRemoteJoin) ---

    // A new join; every older one (and every one before a disconnect) stops
    // being current.
    LifeGuard::Token beginJoin() { return m_joinGeneration.begin(); }
    // The join is the newest one and the service is not disposed.
    bool isCurrentJoin(const LifeGuard::Token &join) const { return !m_disposed && m_joinGeneration.isCurrent(join); }
    // The channel to the host; parented to the service.
    QPointer<QWebSocket> m_clientChannel;
    // The Qt connections listening to m_clientChannel.
    std::vector<QMetaObject::Connection> m_clientSubscription;
    void cancelClientSubscription();
    // Closes and drops the channel (deleted later); its listener first.
    void dropClientChannel();
    // Created by the join's implementation on first use.
    std::shared_ptr<CompanionRemoteJoin> m_join;

    // --- Events (nothing after dispose) ---
    void notifyCommand(const RemoteCommand &command);
    void notifyDeviceConnected(const RemoteDevice &device);
    void notifyDeviceDisconnected();
    void notifyError(const PeerError &error);
    void notifyState(RemoteSessionStatus status);

    QCoro::Task<> runDisconnect();
    QCoro::Task<> runDispose();

    Clock &clock() const { return m_clock; }
    const CompanionRemotePeerOptions &options() const { return m_options; }
    const i18n::Translations &texts() const;
    QByteArray deriveSessionKey(const QByteArray &secret, const QByteArray &hostNonce,
                                const QByteArray &clientNonce) const;

    CompanionRemotePeerOptions m_options;
    Clock &m_clock;
    mutable std::unique_ptr<i18n::LocaleSettings> m_baseTexts;

    std::optional<RemoteSessionRole> m_role;
    std::optional<QString> m_peerId;
    std::optional<QByteArray> m_sessionKey;
    quint64 m_sendCounter = 0;
    quint64 m_receiveCounter = 0;
    // Frames of the session's connection that did not open, and ones that
    // opened but held no command.
    RepeatedFault m_undecryptableFrames;
    RepeatedFault m_unprocessableFrames;
    bool m_authenticated = false;
    std::optional<QString> m_sessionAuthContextId;
    std::optional<QString> m_sessionHostClientId;
    bool m_disconnecting = false;
    bool m_disposed = false;
    std::optional<SharedFuture<void>> m_disconnectInFlight;
    std::optional<SharedFuture<void>> m_disposeInFlight;
    SerialFutureQueue m_encryptQueue;
    SerialFutureQueue m_decryptQueue;
    SerialFutureQueue m_sendQueue;
    // The join generation: disconnect supersedes every join.
    LifeGuard m_joinGeneration;

    std::unique_ptr<CompanionRemoteHost> m_host;
    // Ends every coroutine of the service when it goes.
    LifeGuard m_life;
};

} // namespace zorvan
