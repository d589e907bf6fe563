/*
 * Keeps the session state of a companion-remote host or remote and turns what a peer reports into
 * values the interface can read. Peer signals are queued to a later turn, checked in
 * deliverPeerEvent against listener serial, peer and lifecycle generation, then applied by the
 * onPeer handlers, which change m_session and call notify(). Reports of a pending peer are held
 * until releaseHeldPeerEvents. Teardown takes the peers out of the members before their disposal
 * is awaited, so late reports find no owner. Coroutines check a LifeGuard token after an await
 * before touching members.
 */
#include "app/companion_remote/providers/companion_remote_provider.h"

#include "app/companion_remote/auth/pairing_code_store.h"
#include "app/companion_remote/auth/remote_auth_service.h"
#include "app/companion_remote/discovery/lan_discovery_service.h"
#include "app/companion_remote/models/companion_remote_log.h"
#include "app/companion_remote/peer/companion_remote_peer_service.h"
#include "app/i18n/locale_settings.h"
#include "app/i18n/translations.h"
#include "app/utils/async/task_helpers.h"
#include "app/utils/device_identity.h"
#include "app/utils/logging/app_logger.h"
#include "app/utils/text/display_safe_error.h"

#include <QDateTime>

namespace zorvan {

namespace {

AppLogger providerStateLog()
{
    return appLogger(lcCompanionRemote());
}

RemoteSession newSession(RemoteSessionRole role, RemoteSessionStatus status, const QDateTime &now,
                         std::optional<QString> errorMessage = std::nullopt)
{
    RemoteSession session;
    session.role = role;
    session.status = status;
    session.createdAt = now;
    session.errorMessage = std::move(errorMessage);
    return session;
}

// A text under `key` of a deviceInfo map: none when absent, false when of another kind.
bool readText(const QVariantMap &data, const QString &key, std::optional<QString> &out)
{
    // A null value counts as absent, and `out` is then left as it was, so callers pass in an empty
    // optional. A number under the key gives false.
    const auto it = data.constFind(key);
    if (it == data.constEnd() || it->isNull())
        return true;
    if (it->typeId() != QMetaType::QString)
        return false;
    out = it->toString();
    return true;
}

} // namespace

// The initialisation order matters: m_crypto takes a reference to *m_auth, and m_reconnectTimer is
// built on m_clock. The section table pairs the reader of a group of values with the signal that
// belongs to it.
CompanionRemoteProvider::CompanionRemoteProvider(CompanionRemoteProviderDependencies dependencies, QObject *parent)
    : DisposableChangeNotifier(parent),
      m_deps(std::move(dependencies)),
      m_clock(m_deps.clock ? *m_deps.clock : appClock()),
      m_auth(std::make_unique<RemoteAuthService>()),
      m_crypto(std::make_unique<CompanionRemoteCryptoContexts>(*m_auth)),
      m_platform(QStringLiteral("unknown")),
      m_reconnectTimer(m_clock),
      m_cryptoInputs(m_deps.cryptoInputs),
      m_sections(
              *this,
              {{&CompanionRemoteProvider::sessionSection, &CompanionRemoteProvider::sessionChanged},
               {&CompanionRemoteProvider::hostServerSection, &CompanionRemoteProvider::hostServerChanged},
               {&CompanionRemoteProvider::connectedDeviceSection, &CompanionRemoteProvider::connectedDeviceChanged},
               {&CompanionRemoteProvider::playerActiveSection, &CompanionRemoteProvider::playerActiveChanged},
               {&CompanionRemoteProvider::reconnectAttemptsSection, &CompanionRemoteProvider::reconnectAttemptsChanged},
               {&CompanionRemoteProvider::cryptoReadySection, &CompanionRemoteProvider::cryptoReadyChanged},
               {&CompanionRemoteProvider::pairingCodeSection, &CompanionRemoteProvider::pairingCodeChanged},
               {&CompanionRemoteProvider::hasPairingCodesSection, &CompanionRemoteProvider::hasPairingCodesChanged},
               {&CompanionRemoteProvider::deviceIdentitySection, &CompanionRemoteProvider::deviceIdentityChanged}})
{
    // A placeholder until initializeDeviceInfo has run; it is set before the sections are first
    // remembered.
    m_deviceName = texts().companionRemote()->unknownDevice();
    m_sections.remember();
    // Read in the next turn, so whoever made the provider hears of it.
    QMetaObject::invokeMethod(
            this,
            [this] {
                if (!isDisposed())
                    runDetached(initializeDeviceInfo(),
                                QStringLiteral("CompanionRemote: Reading the device identity failed"));
            },
            Qt::QueuedConnection);
}

CompanionRemoteProvider::~CompanionRemoteProvider()
{
    // The call resolves to this class's own dispose(), even if a derived class overrides it,
    // because the derived part is already gone. After an earlier dispose() it does nothing.
    dispose();
}

const i18n::Translations &CompanionRemoteProvider::texts() const
{
    // The supplied function may be missing or may return null; both cases fall through to the
    // built-in texts.
    if (m_deps.texts) {
        if (const i18n::Translations *current = m_deps.texts())
            return *current;
    }
    // Made on first need and then kept, so the returned reference stays valid between calls.
    if (!m_baseTexts)
        m_baseTexts = std::make_unique<i18n::LocaleSettings>();
    return m_baseTexts->currentTranslations();
}

void CompanionRemoteProvider::notify()
{
    // Calls after dispose() are ignored, so handlers need no check of their own. After destruction
    // the object may not be called at all, which is why coroutines ask their token first.
    if (isDisposed())
        return;
    m_sections.notify();
    safeNotifyListeners();
}

QVariantList CompanionRemoteProvider::sessionSection() const
{
    return {QVariant::fromValue(sessionRole()),
            QVariant::fromValue(sessionStatus()),
            hasSession(),
            isHost(),
            isConnected(),
            errorMessage()};
}

QVariantList CompanionRemoteProvider::hostServerSection() const
{
    return {isHostServerRunning(), hostAddresses()};
}

QVariantList CompanionRemoteProvider::connectedDeviceSection() const
{
    return {hasConnectedDevice(), connectedDeviceName(), connectedDevicePlatform()};
}

// ---- read access ------------------------------------------------------------

CompanionRemoteProvider::SessionRole CompanionRemoteProvider::sessionRole() const
{
    if (!m_session)
        return SessionRole::none;
    return m_session->role == RemoteSessionRole::host ? SessionRole::host : SessionRole::remote;
}

CompanionRemoteProvider::SessionStatus CompanionRemoteProvider::sessionStatus() const
{
    if (!m_session)
        return SessionStatus::none;
    switch (m_session->status) {
    case RemoteSessionStatus::connecting:
        return SessionStatus::connecting;
    case RemoteSessionStatus::connected:
        return SessionStatus::connected;
    case RemoteSessionStatus::disconnected:
        return SessionStatus::disconnected;
    case RemoteSessionStatus::reconnecting:
        return SessionStatus::reconnecting;
    case RemoteSessionStatus::error:
        return SessionStatus::error;
    }
    // The switch has no default, so the compiler can warn when a new status is not mapped. A value
    // outside the enum ends here.
    return SessionStatus::none;
}

bool CompanionRemoteProvider::isHost() const
{
    return m_session && m_session->role == RemoteSessionRole::host;
}

bool CompanionRemoteProvider::isConnected() const
{
    return m_session && m_session->status == RemoteSessionStatus::connected;
}

bool CompanionRemoteProvider::isHostServerRunning() const
{
    // This asks the server, not the session. It is false for a remote's peer, and also for a host
    // whose server is not bound yet even though its peer exists.
    return m_activePeer && m_activePeer->isHostServerBound();
}

bool CompanionRemoteProvider::hasConnectedDevice() const
{
    return m_session && m_session->connectedDevice;
}

QString CompanionRemoteProvider::connectedDeviceName() const
{
    return hasConnectedDevice() ? m_session->connectedDevice->name : QString();
}

QString CompanionRemoteProvider::connectedDevicePlatform() const
{
    return hasConnectedDevice() ? m_session->connectedDevice->platform : QString();
}

QString CompanionRemoteProvider::errorMessage() const
{
    return m_session ? m_session->errorMessage.value_or(QString()) : QString();
}

bool CompanionRemoteProvider::isCryptoReady() const
{
    return m_crypto->isCryptoReady();
}

QString CompanionRemoteProvider::pairingCode() const
{
    // Empty until the host code has been read by codesFor or replaced by newPairingCode.
    return m_hostCode ? m_hostCode->grouped() : QString();
}

QList<RemoteAuthContext> CompanionRemoteProvider::authContexts() const
{
    return m_crypto->authContexts();
}

QString CompanionRemoteProvider::localizedRemoteError(const std::exception_ptr &error,
                                                      const std::function<QString(const QString &)> &fallback)
{
    QString message;
    // A PeerError already carries a text meant for display, so it bypasses the fallback's wording.
    if (visitError<PeerError>(error, [&](const PeerError &peer) { message = peer.message(); }))
        return message;
    QString text = displaySafeErrorText(error);
    // The first "Exception: " is cut out, 11 characters with its colon and space: "Exception: port
    // in use" becomes "port in use". The fallback then places the rest in its sentence.
    const qsizetype at = text.indexOf(QLatin1String("Exception: "));
    if (at >= 0)
        text.remove(at, 11);
    return fallback(text);
}

// ---- lifecycle --------------------------------------------------------------

CompanionRemoteProvider::DetachedPeers CompanionRemoteProvider::invalidateRemoteLifecycle()
{
    // Work begun under the old generation now fails its ownership checks, including reports
    // already queued.
    m_generations.supersede();
    m_reconnectTimer.stop();
    DetachedPeers detached;
    detached.pending = std::move(m_pendingPeer);
    // A pending peer is taken whatever the session, but the active one just from a remote session;
    // a host's peer stays in place, to be stopped by stopHostServerLocked. The caller owns what is
    // returned and must have it disposed.
    if (m_session && m_session->role == RemoteSessionRole::remote)
        detached.active = std::move(m_activePeer);
    if (detached.active || detached.pending)
        cleanupSubscriptions();
    return detached;
}

QCoro::Task<void> CompanionRemoteProvider::disposeDetachedPeers(DetachedPeers peers)
{
    // This is not a coroutine itself. The returned task belongs to a free function that owns the
    // peers and uses no member, so it can finish after the provider is gone.
    return disposeCompanionRemotePeers(std::move(peers.active), std::move(peers.pending));
}

QCoro::Task<void> disposeCompanionRemotePeers(std::unique_ptr<CompanionRemotePeerService> active,
                                              std::unique_ptr<CompanionRemotePeerService> pending)
{
    // Both pointers may hold the same peer. Releasing one keeps it from being disposed and deleted
    // twice; the second call below then gets null and returns at once.
    const bool same = active && active.get() == pending.get();
    if (same)
        pending.release();
    co_await disposeCompanionRemotePeer(std::move(active));
    co_await disposeCompanionRemotePeer(std::move(pending));
}

QCoro::Task<void> disposeCompanionRemotePeer(std::unique_ptr<CompanionRemotePeerService> peer)
{
    if (!peer)
        co_return;
    try {
        // An error in the peer's cleanup is logged and swallowed, so the deletion below is reached
        // in either case.
        co_await peer->dispose();
    } catch (...) {
        providerStateLog().debug(QStringLiteral("CompanionRemote: Peer cleanup ignored"),
                                 errorText(std::current_exception()));
    }
    // Late callbacks of its sockets may still be queued: it goes in a later turn.
    peer.release()->deleteLater();
}

bool CompanionRemoteProvider::ownsPeer(const CompanionRemotePeerService *peer, quint64 generation) const
{
    // The generation is compared as well as the pointer: a peer still held by the provider does
    // not count for work begun before the lifecycle was superseded.
    if (isDisposed() || !peer || generation != lifecycleGeneration())
        return false;
    return peer == m_activePeer.get() || peer == m_pendingPeer.get();
}

void CompanionRemoteProvider::cleanupSubscriptions()
{
    for (const QMetaObject::Connection &connection : m_peerConnections)
        QObject::disconnect(connection);
    m_peerConnections.clear();
    m_heldPeerEvents.clear();
    // Disconnecting stops new signals but not the calls already queued for a later turn. Those
    // carry the old serial and are dropped in deliverPeerEvent.
    ++m_peerListenSerial;
}

void CompanionRemoteProvider::deliverPeerEvent(const QPointer<CompanionRemotePeerService> &source, quint64 generation,
                                               quint64 serial, const std::function<void()> &apply)
{
    // These checks run at delivery, not when the signal came in, because the peer can have been
    // replaced, detached or deleted in between.
    if (serial != m_peerListenSerial || !source || !ownsPeer(source.data(), generation))
        return;
    // The reports a peer makes while its connect runs count only once the
    // connect has succeeded; a failed connect drops them with the peer.
    if (source.data() == m_pendingPeer.get()) {
        // The held closure goes through the whole check again on release. If the peer has become
        // the active one by then, the event is applied; if it was detached, the event is dropped.
        m_heldPeerEvents.push_back(
                [this, source, generation, serial, apply] { deliverPeerEvent(source, generation, serial, apply); });
        return;
    }
    apply();
}

void CompanionRemoteProvider::releaseHeldPeerEvents()
{
    // The list is swapped out first because an event may change it: one whose peer is still
    // pending is held again, and a handler may clear the list. Looping over the member would then
    // use invalid iterators.
    std::vector<std::function<void()>> held = std::exchange(m_heldPeerEvents, {});
    for (const std::function<void()> &event : held)
        event();
}

void CompanionRemoteProvider::setupPeerServiceListeners(CompanionRemotePeerService &peer, quint64 generation)
{
    // Must come before the serial is read. cleanupSubscriptions raises it, so a value read earlier
    // would make deliverPeerEvent drop the new peer's events.
    cleanupSubscriptions();
    const quint64 serial = m_peerListenSerial;
    QPointer<CompanionRemotePeerService> source(&peer);
    // Each event is applied in a later turn, after the peer's current step,
    // and only while this peer is owned in this generation and still listened to.
    const auto later = [this, source, generation, serial](std::function<void()> apply) {
        // The queued call has the provider as its context object, so Qt discards it if the
        // provider is destroyed before the turn comes.
        QMetaObject::invokeMethod(
                this,
                [this, source, generation, serial, apply = std::move(apply)] {
                    deliverPeerEvent(source, generation, serial, apply);
                },
                Qt::QueuedConnection);
    };
    m_peerConnections.push_back(
            connect(&peer, &CompanionRemotePeerService::connectionStateChanged, this,
                    [this, later](RemoteSessionStatus status) { later([this, status] { onPeerStatus(status); }); }));
    // The message is copied out at once, since the error reference is valid just during the
    // signal.
    m_peerConnections.push_back(
            connect(&peer, &CompanionRemotePeerService::errorOccurred, this, [this, later](const PeerError &error) {
                later([this, message = error.message()] { onPeerError(message); });
            }));
    m_peerConnections.push_back(connect(
            &peer, &CompanionRemotePeerService::deviceConnected, this,
            [this, later](const RemoteDevice &device) { later([this, device] { onPeerDeviceConnected(device); }); }));
    // The handler gets the peer and the generation of this listening, as the intentional marks are
    // looked up by both.
    m_peerConnections.push_back(
            connect(&peer, &CompanionRemotePeerService::deviceDisconnected, this, [this, later, source, generation] {
                later([this, source, generation] { onPeerDeviceDisconnected(source.data(), generation); });
            }));
    m_peerConnections.push_back(connect(
            &peer, &CompanionRemotePeerService::commandReceived, this,
            [this, later](const RemoteCommand &command) { later([this, command] { onPeerCommand(command); }); }));
}

void CompanionRemoteProvider::markIntentionalDisconnect(CompanionRemotePeerService *peer, quint64 generation)
{
    if (!peer)
        return;
    if (!m_intentionalDisconnects.contains(peer)) {
        // The map is keyed by address. Removing the entry when the peer is destroyed keeps a new
        // peer at the same address from inheriting the mark.
        connect(peer, &QObject::destroyed, this, [this, peer] { m_intentionalDisconnects.remove(peer); });
    }
    // Marking a peer again replaces its generation with the newer one.
    m_intentionalDisconnects.insert(peer, generation);
}

bool CompanionRemoteProvider::isIntentionalDisconnect(const CompanionRemotePeerService *peer, quint64 generation) const
{
    const auto it = m_intentionalDisconnects.constFind(peer);
    // Both must match. A mark set in generation 4 does not excuse a disconnect reported for
    // generation 5.
    return it != m_intentionalDisconnects.constEnd() && *it == generation;
}

void CompanionRemoteProvider::clearIntentionalDisconnect(const CompanionRemotePeerService *peer, quint64 generation)
{
    const auto it = m_intentionalDisconnects.find(peer);
    // A mark renewed under another generation is left for the operation that set it.
    if (it != m_intentionalDisconnects.end() && *it == generation)
        m_intentionalDisconnects.erase(it);
}

CompanionRemoteProvider::PeerPtr CompanionRemoteProvider::makePeer()
{
    // The factory replaces the whole construction, so the clock and texts set below do not reach
    // its peers.
    if (m_deps.peerServiceFactory)
        return m_deps.peerServiceFactory();
    CompanionRemotePeerOptions options;
    // The peer gets a pointer to the provider's own clock, so both read the same time source.
    options.clock = &m_clock;
    options.texts = m_deps.texts;
    return std::make_unique<CompanionRemotePeerService>(std::move(options));
}

// ---- peer events ------------------------------------------------------------

void CompanionRemoteProvider::updateSession(const RemoteSessionChanges &changes)
{
    // With no session the change is dropped, so a late report cannot bring back a session that was
    // already reset.
    if (m_session)
        m_session = m_session->copyWith(changes);
}

void CompanionRemoteProvider::onPeerStatus(RemoteSessionStatus status)
{
    providerStateLog().debug(QStringLiteral("CompanionRemote: Status changed: %1").arg(enumName(status)));
    // While a remote retries, its attempts report connecting and disconnected in turn. The session
    // keeps showing reconnecting through those; connected and error still come through.
    const bool holdReconnecting = m_session && m_session->role == RemoteSessionRole::remote
            && m_session->status == RemoteSessionStatus::reconnecting
            && (status == RemoteSessionStatus::disconnected || status == RemoteSessionStatus::connecting);
    if (!holdReconnecting)
        updateSession({.status = status});
    notify();
}

void CompanionRemoteProvider::onPeerError(const QString &message)
{
    providerStateLog().error(QStringLiteral("CompanionRemote: Error: %1").arg(message));
    // The connected device is not cleared here, so its name can still be read next to the error.
    updateSession({.status = RemoteSessionStatus::error, .errorMessage = message});
    notify();
}

void CompanionRemoteProvider::onPeerDeviceConnected(const RemoteDevice &device)
{
    providerStateLog().debug(QStringLiteral("CompanionRemote: Device connected: %1").arg(device.name));
    updateSession({.status = RemoteSessionStatus::connected, .connectedDevice = device});
    notify();
}

void CompanionRemoteProvider::onPeerDeviceDisconnected(const CompanionRemotePeerService *peer, quint64 generation)
{
    const bool intentional = isIntentionalDisconnect(peer, generation);
    providerStateLog().debug(QStringLiteral("CompanionRemote: Device disconnected (intentional: %1)")
                                     .arg(intentional ? QStringLiteral("true") : QStringLiteral("false")));
    // A wanted end is shown as disconnected and starts no retry.
    if (intentional) {
        updateSession({.status = RemoteSessionStatus::disconnected, .clearConnectedDevice = true});
        notify();
        return;
    }
    if (isHost()) {
        providerStateLog().debug(QStringLiteral("CompanionRemote: Host waiting for client to reconnect"));
        // The host cannot call a client back, so it shows reconnecting and waits with no timer.
        // The old device and error text are cleared.
        updateSession(
                {.status = RemoteSessionStatus::reconnecting, .clearConnectedDevice = true, .clearErrorMessage = true});
        notify();
        return;
    }
    // A remote keeps the connected device, so the name of the host stays readable during the
    // retries.
    updateSession({.status = RemoteSessionStatus::reconnecting});
    notify();
    // The generation is the one under which the lost peer was listened to, so the retry belongs to
    // that lifecycle and not to one begun later.
    scheduleReconnect(generation);
}

void CompanionRemoteProvider::onPeerCommand(const RemoteCommand &command)
{
    providerStateLog().debug(QStringLiteral("CompanionRemote: Command received: %1").arg(enumName(command.type())));
    // Device info and player state are used up here, and ping, pong and ack go no further. Other
    // command types are passed to onCommand.
    switch (command.type()) {
    case RemoteCommandType::deviceInfo:
        handleDeviceInfo(command);
        return;
    case RemoteCommandType::syncState:
        handleSyncState(command);
        return;
    case RemoteCommandType::ping:
    case RemoteCommandType::pong:
    case RemoteCommandType::ack:
        return;
    default:
        break;
    }
    if (!onCommand)
        return;
    // The handler is outside code called from a queued Qt event, and exceptions may not pass
    // through Qt's event loop.
    try {
        onCommand(command);
    } catch (...) {
        providerStateLog().error(QStringLiteral("CompanionRemote: Stream error"), errorText(std::current_exception()));
    }
}

void CompanionRemoteProvider::handleDeviceInfo(const RemoteCommand &command)
{
    // A message with no data is ignored, so the device known so far stays.
    if (!command.data())
        return;
    const QVariantMap &data = *command.data();
    std::optional<QString> id, name, platform, role;
    // All four texts are checked before one is used, so a single value of the wrong kind drops the
    // whole message and the session never gets half of it.
    if (!readText(data, QStringLiteral("id"), id) || !readText(data, QStringLiteral("name"), name)
        || !readText(data, QStringLiteral("platform"), platform) || !readText(data, QStringLiteral("role"), role)) {
        providerStateLog().warning(QStringLiteral("CompanionRemote: Malformed device info ignored"));
        return;
    }
    providerStateLog().debug(QStringLiteral("CompanionRemote: Device info - name: %1, platform: %2, role: %3")
                                     .arg(name.value_or(QStringLiteral("null")),
                                          platform.value_or(QStringLiteral("null")),
                                          role.value_or(QStringLiteral("null"))));
    const RemoteDevice device(id.value_or(QStringLiteral("unknown")),
                              name.value_or(texts().companionRemote()->unknownDevice()),
                              platform.value_or(QStringLiteral("unknown")), m_clock.now().toLocalTime());
    // Just the device changes; the status stays as the peer's own reports left it.
    updateSession({.connectedDevice = device});
    notify();
}

void CompanionRemoteProvider::handleSyncState(const RemoteCommand &command)
{
    bool active = false;
    if (command.data()) {
        const QVariant value = command.data()->value(QStringLiteral("playerActive"));
        // Only a real boolean true counts. The text "true", the number 1, a missing key and a
        // message without data all mean that no player is active.
        active = value.typeId() == QMetaType::Bool && value.toBool();
    }
    // A repeated state causes no notification.
    if (active == m_playerActive)
        return;
    m_playerActive = active;
    notify();
}

// ---- commands ---------------------------------------------------------------

void CompanionRemoteProvider::sendCommand(RemoteCommandType type, std::optional<QVariantMap> data)
{
    if (isDisposed())
        return;
    const QString name = enumName(type);
    // Both are needed, as a remote that is reconnecting may still have a peer. A command sent in
    // that state is dropped with a warning and not queued for later.
    if (!m_activePeer || !isConnected()) {
        providerStateLog().warning(QStringLiteral("CompanionRemote: Cannot send command - not connected"));
        return;
    }
    providerStateLog().debug(QStringLiteral("CompanionRemote: Sending command %1").arg(name));
    m_activePeer->sendCommand(RemoteCommand(type, std::move(data)));
}

void CompanionRemoteProvider::sendCommand(const QString &type, const QVariantMap &data)
{
    // The text form serves callers that know a command just by name; a name that matches no type
    // is dropped before a command is built.
    const std::optional<RemoteCommandType> known = enumFromName<RemoteCommandType>(type);
    if (!known) {
        providerStateLog().warning(QStringLiteral("CompanionRemote: Unknown command %1 dropped").arg(type));
        return;
    }
    // An empty map is sent as no data at all, the same as calling the typed form without data.
    sendCommand(*known, data.isEmpty() ? std::nullopt : std::optional<QVariantMap>(data));
}

// ---- device identity --------------------------------------------------------

QCoro::Task<void> CompanionRemoteProvider::initializeDeviceInfo()
{
    const LifeGuard::Token alive = m_life.token();
    DeviceIdentityService *identity = m_deps.deviceIdentity;
    QString name;
    QString platform = QStringLiteral("windows");
    if (identity) {
        // A failed lookup still ends in a usable identity: the name stays empty and gets the
        // translated default below, and the platform falls back to "windows". With no identity
        // service the platform is "unknown".
        try {
            const DeviceIdentity resolved = co_await identity->resolve();
            name = resolved.deviceName.value_or(QString());
            platform = resolved.platform;
        } catch (...) {
            platform = QStringLiteral("windows");
        }
    } else {
        platform = QStringLiteral("unknown");
    }
    // Both are checked after the lookup's await, since the provider can have been destroyed or
    // disposed while it ran.
    if (!alive.alive() || isDisposed())
        co_return;
    m_deviceName = name.isEmpty() ? texts().companionRemote()->unknownDevice() : name;
    m_platform = platform;
    m_deviceInfoReady = true;
    notify();
}

// ---- reset and disposal -----------------------------------------------------

QCoro::Task<void> CompanionRemoteProvider::resetForLogout()
{
    const LifeGuard::Token alive = m_life.token();
    // Done at once and not in the queue, so work already running sees the new generation. The
    // peers are move-only; the shared_ptr lets the job's closure be copied all the same.
    auto detached = std::make_shared<DetachedPeers>(invalidateRemoteLifecycle());
    // The reconnect data is forgotten before the first await, so nothing that runs meanwhile can
    // return to the host of the old account.
    m_reconnectAttempts = 0;
    m_lastHostAddresses.reset();
    m_expectedHostClientId.reset();
    m_authContextId.reset();
    auto job = [this, alive, detached]() -> QCoro::Task<void> {
        co_await disposeDetachedPeers(std::move(*detached));
        if (!alive.alive())
            co_return;
        // Stops a host left in place by invalidateRemoteLifecycle. The Locked form is called
        // because this job already holds the lifecycle queue.
        co_await stopHostServerLocked();
        if (!alive.alive())
            co_return;
        stopDiscoveryListener();
        // Cleared after the host has stopped, because clearing the contexts does not itself stop a
        // server that works with them.
        m_crypto->clearCryptoContext();
        m_auth->clearCache();
        notify();
    };
    co_await serializeLifecycle(job);
}

void CompanionRemoteProvider::dispose()
{
    if (isDisposed())
        return;
    // Comes first, so reports and retries of the old lifecycle are refused during the steps that
    // follow.
    m_generations.supersede();
    m_reconnectTimer.stop();
    // Both peers are taken here whatever the role, unlike in invalidateRemoteLifecycle, since a
    // host has to end as well.
    DetachedPeers detached{std::move(m_activePeer), std::move(m_pendingPeer)};
    cleanupSubscriptions();
    QObject::disconnect(m_activeProfileConnection);
    // These callbacks hold a plain pointer to the provider and must not outlive it.
    m_profileSubscriptions.clear();
    if (m_discovery) {
        m_discovery->dispose();
        m_discovery.reset();
    }
    // dispose() cannot wait, so the peers' cleanup runs on by itself. The task owns the peers and
    // needs nothing from the provider.
    runDetached(disposeDetachedPeers(std::move(detached)), QStringLiteral("CompanionRemote: Peer cleanup ignored"),
                LogLevel::debug);
    m_auth->clearCache();
    // Ends the tokens, so coroutines still suspended in an await leave the members alone when they
    // resume.
    m_life.end();
    // Comes last because it marks the object as disposed, and the check at the top of this method
    // relies on that mark to make a second call do nothing.
    DisposableChangeNotifier::dispose();
}

} // namespace zorvan
