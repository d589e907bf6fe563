#pragma once

#include "app/companion_remote/auth/pairing_code.h"
#include "app/companion_remote/auth/remote_auth_context.h"
#include "app/companion_remote/models/remote_command.h"
#include "app/companion_remote/models/remote_session.h"
#include "app/companion_remote/peer/companion_remote_peer_service.h"
#include "app/companion_remote/providers/companion_remote_crypto.h"
#include "app/mixins/disposable_change_notifier.h"
#include "app/utils/async/life_guard.h"
#include "app/utils/async/serial_future_queue.h"
#include "app/utils/async/shared_future.h"
#include "app/utils/base_notifier.h"
#include "app/utils/clock.h"
#include "app/utils/notify_sections.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QMetaObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace zorvan {

namespace i18n {
class LocaleSettings;
class Translations;
} // namespace i18n

class ActiveProfileProvider;
class CompanionRemotePeerService;
class ConnectionRegistry;
class DeviceIdentityService;
class LanDiscoveryService;
class PairingCodeStore;
class PlexHomeService;
class ProfileConnectionRegistry;
class RemoteAuthService;
struct DiscoveredHost;

// Makes the peer services and the LAN discovery service of a provider.
using CompanionRemotePeerServiceFactory = std::function<std::unique_ptr<CompanionRemotePeerService>()>;
using LanDiscoveryServiceFactory = std::function<std::unique_ptr<LanDiscoveryService>()>;

// Which pairing codes the auth contexts are built with: the host's own code,
// or the codes typed on this device to reach another one.
enum class CompanionRemoteCryptoRole { host, remote };

// Where the provider keeps its pairing codes: the host's own code (made at
// its first read) and the codes typed on this device, newest first.
struct CompanionRemotePairingCodes
{
    std::function<QCoro::Task<PairingCode>()> hostCode;
    std::function<QCoro::Task<PairingCode>()> replaceHostCode;
    std::function<QCoro::Task<QList<PairingCode>>()> typedCodes;
    std::function<QCoro::Task<QList<PairingCode>>(PairingCode)> addTypedCode;

    // The store's operations; the store lives as long as the functions.
    static CompanionRemotePairingCodes fromStore(std::shared_ptr<PairingCodeStore> store);
};

// What the auth contexts are built from: the profile services' readers; with
// `resolveIdentity` the active Plex identity resolved and its home loaded.
using CompanionRemoteCryptoInputsSource = std::function<QCoro::Task<CompanionRemoteCryptoInputs>(bool resolveIdentity)>;

// What a profile session hands its companion-remote provider. Everything may
// be left empty: the defaults make real peer services and a discovery service
// on the beacon port, on the process clock, in English.
struct CompanionRemoteProviderDependencies
{
    Clock *clock = nullptr;
    CompanionRemotePeerServiceFactory peerServiceFactory;
    LanDiscoveryServiceFactory discoveryServiceFactory;
    // The device name and platform told to peers (none: "Unknown Device", "unknown").
    DeviceIdentityService *deviceIdentity = nullptr;
    // None: no code, so no auth context can be built.
    CompanionRemotePairingCodes pairingCodes;
    // None: the services given to bindProfileServices.
    CompanionRemoteCryptoInputsSource cryptoInputs;
    // The current translations (none: English).
    std::function<const i18n::Translations *()> texts;
};

// The companion remote of one profile session: the one remote session of this
// instance, either as the host that another device steers or as the remote
// joined to another instance's host, with the auth contexts of the profile,
// the peer services and the LAN discovery it owns. Every state change ends
// with changed(); after dispose() nothing changes or notifies any more.
// Starts, stops, connects and crypto rebuilds run one after another in its
// lifecycle queue; a generation makes a continuation overtaken by a newer
// operation change nothing. Before changed(), each section of the properties
// whose values differ emits its own signal. UI thread only.
class CompanionRemoteProvider : public DisposableChangeNotifier
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the profile session")
    Q_PROPERTY(zorvan::CompanionRemoteProvider::SessionRole sessionRole READ sessionRole NOTIFY sessionChanged)
    Q_PROPERTY(zorvan::CompanionRemoteProvider::SessionStatus sessionStatus READ sessionStatus NOTIFY sessionChanged)
    Q_PROPERTY(bool hasSession READ hasSession NOTIFY sessionChanged)
    Q_PROPERTY(bool isHost READ isHost NOTIFY sessionChanged)
    Q_PROPERTY(bool isConnected READ isConnected NOTIFY sessionChanged)
    Q_PROPERTY(bool isHostServerRunning READ isHostServerRunning NOTIFY hostServerChanged)
    // The peer device of the session; empty without one.
    Q_PROPERTY(bool hasConnectedDevice READ hasConnectedDevice NOTIFY connectedDeviceChanged)
    Q_PROPERTY(QString connectedDeviceName READ connectedDeviceName NOTIFY connectedDeviceChanged)
    Q_PROPERTY(QString connectedDevicePlatform READ connectedDevicePlatform NOTIFY connectedDeviceChanged)
    // The session's error text; empty without one.
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY sessionChanged)
    Q_PROPERTY(bool playerActive READ playerActive NOTIFY playerActiveChanged)
    Q_PROPERTY(int reconnectAttempts READ reconnectAttempts NOTIFY reconnectAttemptsChanged)
    Q_PROPERTY(int maxReconnectAttempts READ maxReconnectAttemptsValue CONSTANT)
    Q_PROPERTY(bool isCryptoReady READ isCryptoReady NOTIFY cryptoReadyChanged)
    // The host's own pairing code in five groups of five; empty until the
    // host has read or made it (at its first start).
    Q_PROPERTY(QString pairingCode READ pairingCode NOTIFY pairingCodeChanged)
    // Codes typed on this device are kept (newest first, at most 8).
    Q_PROPERTY(bool hasPairingCodes READ hasPairingCodes NOTIFY hasPairingCodesChanged)
    // Where the running host is served ("192.168.1.4:48632"); empty otherwise.
    Q_PROPERTY(QStringList hostAddresses READ hostAddresses NOTIFY hostServerChanged)
    Q_PROPERTY(QString deviceName READ deviceName NOTIFY deviceIdentityChanged)
    Q_PROPERTY(QString platform READ platform NOTIFY deviceIdentityChanged)

public:
    enum class SessionRole { none, host, remote };
    Q_ENUM(SessionRole)
    // The session's status; none without a session.
    enum class SessionStatus { none, connecting, connected, disconnected, reconnecting, error };
    Q_ENUM(SessionStatus)

    static constexpr int maxReconnectAttempts = 5;
    static constexpr int discoveryPort = 48633;

    explicit CompanionRemoteProvider(CompanionRemoteProviderDependencies dependencies = {}, QObject *parent = nullptr);
    ~CompanionRemoteProvider() override;

    // ---- profile services ----

    // Keeps the profile's services and refreshes a running host's auth
    // contexts whenever the profile's accounts change. Once only.
    void bindProfileServices(ActiveProfileProvider &activeProfile, ConnectionRegistry &connections,
                             PlexHomeService &plexHome, ProfileConnectionRegistry &profileConnections);
    // Whether the auth contexts have something to be built from.
    bool hasBoundProfileServices() const { return bool(m_cryptoInputs); }
    // The profile's accounts changed: a running host rebuilds its auth
    // contexts (once per burst of changes) and restarts with them.
    void scheduleAuthContextRefresh();

    // ---- host side ----

    QCoro::Task<void> startHostServer();
    QCoro::Task<void> stopHostServer();
    // Replaces the host's pairing code; a running host restarts with it, so
    // remotes paired with the old code are refused.
    QCoro::Task<void> newPairingCode();

    // ---- remote side ----

    // Stores a code typed on this device and rebuilds the auth contexts with
    // the typed codes; the error text when it is not a pairing code ("Enter
    // the 25-character code shown on the host"), none once stored.
    QCoro::Task<std::optional<QString>> addPairingCode(QString text);
    // The hosts whose beacons match one of the auth contexts, the full list
    // on every change; none without auth contexts. The listener is called
    // until stopDiscovery() or the subscription goes.
    std::optional<NotifierSubscription> discoverHosts(std::function<void(const QList<DiscoveredHost> &)> listener);
    void stopDiscovery();
    // Join a discovered host or the host at "IP:port"; fail with a PeerError
    // or the join's error (the session then holds the error text). A connect
    // overtaken by a cancel, a leave or another connect ends without error.
    QCoro::Task<void> connectToDiscoveredHost(DiscoveredHost host);
    QCoro::Task<void> connectToManualHost(QString address);
    QCoro::Task<void> retryReconnectNow();
    QCoro::Task<void> cancelReconnect();
    QCoro::Task<void> leaveSession();

    // ---- both sides ----

    // Sends the command to the peer of a connected session; logs otherwise.
    void sendCommand(RemoteCommandType type, std::optional<QVariantMap> data = std::nullopt);
    // The QML and player form: `type` is the command's name ("select").
    // Unknown names are logged and dropped; empty data is sent as none.
    Q_INVOKABLE void sendCommand(const QString &type, const QVariantMap &data = {});
    // Receives every command of the peer that is not handled here (set by
    // the main screen while it is mounted).
    std::function<void(const RemoteCommand &)> onCommand;

    // Makes crypto ready for the active profile and `role` through the
    // lifecycle queue; whether there is at least one auth context. With
    // `resolveIdentity` the active Plex identity is resolved and its home
    // loaded first (as a screen does). Without bound profile services: false.
    QCoro::Task<bool> ensureCryptoReady(CompanionRemoteCryptoRole role, bool resolveIdentity = false);
    // Before logging out of all profiles: ends every session, stops hosting
    // and discovery and forgets the auth contexts and key caches.
    QCoro::Task<void> resetForLogout();
    void dispose() override;

    // ---- read access ----

    const std::optional<RemoteSession> &session() const { return m_session; }
    SessionRole sessionRole() const;
    SessionStatus sessionStatus() const;
    bool hasSession() const { return m_session.has_value(); }
    bool isHost() const;
    bool isConnected() const;
    bool isHostServerRunning() const;
    bool hasConnectedDevice() const;
    QString connectedDeviceName() const;
    QString connectedDevicePlatform() const;
    QString errorMessage() const;
    bool playerActive() const { return m_playerActive; }
    int reconnectAttempts() const { return m_reconnectAttempts; }
    bool isCryptoReady() const;
    QString pairingCode() const;
    bool hasPairingCodes() const { return m_hasTypedCodes; }
    QStringList hostAddresses() const { return isHostServerRunning() ? m_hostInfo.addresses : QStringList(); }
    int hostPort() const { return isHostServerRunning() ? m_hostInfo.port : 0; }
    const QString &deviceName() const { return m_deviceName; }
    const QString &platform() const { return m_platform; }
    QList<RemoteAuthContext> authContexts() const;
    // Where a reconnect dials, the host it requires and the context it uses.
    const std::optional<QStringList> &lastHostAddresses() const { return m_lastHostAddresses; }
    const std::optional<QString> &expectedHostClientId() const { return m_expectedHostClientId; }
    const std::optional<QString> &authContextId() const { return m_authContextId; }
    quint64 lifecycleGeneration() const { return m_generations.generation(); }
    // The device identity has been read (or its reading failed).
    bool isDeviceInfoReady() const { return m_deviceInfoReady; }
    // The peer service running the host or carrying the remote link (tests).
    CompanionRemotePeerService *activePeer() const { return m_activePeer.get(); }

    // A PeerError's own message; any other error: `fallback` applied to its
    // text with its first "Exception: " removed.
    static QString localizedRemoteError(const std::exception_ptr &error,
                                        const std::function<QString(const QString &)> &fallback);

Q_SIGNALS:
    void sessionChanged();
    void hostServerChanged();
    void connectedDeviceChanged();
    void playerActiveChanged();
    void reconnectAttemptsChanged();
    void cryptoReadyChanged();
    void pairingCodeChanged();
    void hasPairingCodesChanged();
    void deviceIdentityChanged();

private:
    using PeerPtr = std::unique_ptr<CompanionRemotePeerService>;
    struct DetachedPeers
    {
        PeerPtr active;
        PeerPtr pending;
    };
    struct ConnectRequest
    {
        quint64 generation = 0;
        bool wasHosting = false;
        DetachedPeers detached;
    };
    using ConnectAction = std::function<QCoro::Task<void>(CompanionRemotePeerService &)>;
    using ConnectedAction = std::function<void(CompanionRemotePeerService &)>;
    using FailedAction = std::function<void(const std::exception_ptr &)>;

    int maxReconnectAttemptsValue() const { return maxReconnectAttempts; }
    const i18n::Translations &texts() const;
    // Emits the signals of the sections that changed, then changed().
    void notify();
    QVariantList sessionSection() const;
    QVariantList hostServerSection() const;
    QVariantList connectedDeviceSection() const;
    QVariantList playerActiveSection() const { return {m_playerActive}; }
    QVariantList reconnectAttemptsSection() const { return {m_reconnectAttempts}; }
    QVariantList cryptoReadySection() const { return {isCryptoReady()}; }
    QVariantList pairingCodeSection() const { return {pairingCode()}; }
    QVariantList hasPairingCodesSection() const { return {m_hasTypedCodes}; }
    QVariantList deviceIdentitySection() const { return {m_deviceName, m_platform}; }

    // lifecycle
    template <typename Job>
    auto serializeLifecycle(Job job)
    {
        return m_lifecycle.run(std::move(job));
    }
    DetachedPeers invalidateRemoteLifecycle();
    // Disposes the active one first, then the pending one unless it is the same.
    static QCoro::Task<void> disposeDetachedPeers(DetachedPeers peers);
    bool ownsPeer(const CompanionRemotePeerService *peer, quint64 generation) const;
    void setupPeerServiceListeners(CompanionRemotePeerService &peer, quint64 generation);
    void cleanupSubscriptions();
    // Applies one event of `source` when it is owned and still listened to;
    // an event of the peer of a connect still running waits for its outcome.
    void deliverPeerEvent(const QPointer<CompanionRemotePeerService> &source, quint64 generation, quint64 serial,
                          const std::function<void()> &apply);
    void releaseHeldPeerEvents();
    void markIntentionalDisconnect(CompanionRemotePeerService *peer, quint64 generation);
    bool isIntentionalDisconnect(const CompanionRemotePeerService *peer, quint64 generation) const;
    void clearIntentionalDisconnect(const CompanionRemotePeerService *peer, quint64 generation);
    PeerPtr makePeer();
    LanDiscoveryService &discovery();
    void stopDiscoveryListener();

    // peer events
    void onPeerStatus(RemoteSessionStatus status);
    void onPeerError(const QString &message);
    void onPeerDeviceConnected(const RemoteDevice &device);
    void onPeerDeviceDisconnected(const CompanionRemotePeerService *peer, quint64 generation);
    void onPeerCommand(const RemoteCommand &command);
    void handleDeviceInfo(const RemoteCommand &command);
    void handleSyncState(const RemoteCommand &command);
    // Replaces the session by a changed copy; an absent session stays absent.
    void updateSession(const RemoteSessionChanges &changes);

    // host side
    QCoro::Task<void> startHostServerLocked();
    QCoro::Task<void> stopHostServerLocked();
    QCoro::Task<void> initializeDeviceInfo();

    // crypto
    QCoro::Task<QList<PairingCode>> codesFor(CompanionRemoteCryptoRole role);
    QCoro::Task<bool> ensureCryptoReadyLocked(CompanionRemoteCryptoRole role, bool resolveIdentity);
    QCoro::Task<void> prepareForCryptoRebuild();
    QCoro::Task<void> refreshHostAuthContexts();
    QCoro::Task<void> restartHostWithNewContexts();

    // remote side
    ConnectRequest beginRemoteConnectRequest();
    QCoro::Task<bool> prepareRemoteConnect(ConnectRequest &request);
    QCoro::Task<bool> runRemoteConnect(QString failureLog, quint64 generation, ConnectAction connect,
                                       ConnectedAction onConnected, FailedAction onFailed, bool rethrowOnFailure,
                                       bool seedConnectingSession);
    void failRemoteConnectSession(const std::exception_ptr &error);
    void scheduleReconnect(quint64 generation);
    SharedFuture<void> attemptReconnect();
    QCoro::Task<void> runReconnectAttempt(quint64 generation);
    QCoro::Task<void> endSession();

    CompanionRemoteProviderDependencies m_deps;
    Clock &m_clock;
    mutable std::unique_ptr<i18n::LocaleSettings> m_baseTexts;
    std::unique_ptr<RemoteAuthService> m_auth;
    std::unique_ptr<CompanionRemoteCryptoContexts> m_crypto;

    std::optional<RemoteSession> m_session;
    bool m_playerActive = false;
    int m_reconnectAttempts = 0;
    QString m_deviceName;
    QString m_platform;
    bool m_deviceInfoReady = false;
    std::optional<PairingCode> m_hostCode;
    HostSessionInfo m_hostInfo;
    bool m_hasTypedCodes = false;
    // Moved on whenever the current connection or session is abandoned.
    LifeGuard m_generations;
    // Ends every continuation once the provider is disposed.
    LifeGuard m_life;
    PeerPtr m_activePeer;
    PeerPtr m_pendingPeer;
    std::unique_ptr<LanDiscoveryService> m_discovery;
    ClockTimer m_reconnectTimer;
    struct InFlightReconnect
    {
        quint64 generation = 0;
        SharedFuture<void> attempt = SharedFuture<void>::completed();
    };
    std::shared_ptr<InFlightReconnect> m_inFlightReconnect;
    // Peers whose disconnect this side asked for, with the generation it was
    // asked in; an entry goes with its peer.
    QHash<const CompanionRemotePeerService *, quint64> m_intentionalDisconnects;
    std::optional<QStringList> m_lastHostAddresses;
    std::optional<QString> m_expectedHostClientId;
    std::optional<QString> m_authContextId;
    bool m_authContextRefreshScheduled = false;

    CompanionRemoteCryptoInputsSource m_cryptoInputs;
    bool m_profileServicesBound = false;
    std::vector<NotifierSubscription> m_profileSubscriptions;
    QMetaObject::Connection m_activeProfileConnection;

    // The five peer-event connections of the listened peer; the serial
    // drops events queued before they were cancelled.
    std::vector<QMetaObject::Connection> m_peerConnections;
    quint64 m_peerListenSerial = 0;
    std::vector<std::function<void()>> m_heldPeerEvents;
    SerialFutureQueue m_lifecycle;
    NotifySections<CompanionRemoteProvider> m_sections;
};

// Awaits the peer's dispose (a failure is logged as "CompanionRemote: Peer
// cleanup ignored"), then lets the peer go in a later turn.
QCoro::Task<void> disposeCompanionRemotePeer(std::unique_ptr<CompanionRemotePeerService> peer);
QCoro::Task<void> disposeCompanionRemotePeers(std::unique_ptr<CompanionRemotePeerService> active,
                                              std::unique_ptr<CompanionRemotePeerService> pending);

// The host controller functions the screens call with their session's
// provider (none: no session, so nothing starts and the answer is false).
// Makes crypto ready for `role` from the profile services bound to the
// provider, with the active Plex identity and its home.
QCoro::Task<bool> ensureCompanionRemoteCryptoFromContext(QPointer<CompanionRemoteProvider> provider,
                                                         CompanionRemoteCryptoRole role);
// Starts the host when it is not running; whether it runs afterwards.
// Failures are logged and give false.
QCoro::Task<bool> startCompanionRemoteHost(QPointer<CompanionRemoteProvider> provider);
// The settings switch: on starts the host, off stops it (the switch writes the setting).
QCoro::Task<void> applyCompanionRemoteServerSetting(QPointer<CompanionRemoteProvider> provider, bool enabled);

} // namespace zorvan
