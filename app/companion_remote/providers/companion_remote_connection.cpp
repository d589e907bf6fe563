// The remote side of CompanionRemoteProvider: discovering hosts, joining one,
// reconnecting after a drop, and leaving.

#include "app/companion_remote/discovery/lan_discovery_service.h"
#include "app/companion_remote/models/companion_remote_log.h"
#include "app/companion_remote/peer/companion_remote_peer_service.h"
#include "app/companion_remote/providers/companion_remote_provider.h"
#include "app/i18n/translations.h"
#include "app/utils/async/task_helpers.h"
#include "app/utils/logging/app_logger.h"

namespace zorvan {

namespace {

AppLogger providerRemoteLog()
{
    return appLogger(lcCompanionRemote());
}

} // namespace

// ---- discovery --------------------------------------------------------------

LanDiscoveryService &CompanionRemoteProvider::discovery()
{
    // The service is created on first use and kept. A factory in m_deps takes the place of the
    // default service, which is the only one handed the provider's clock and discovery port here.
    if (!m_discovery) {
        if (m_deps.discoveryServiceFactory)
            m_discovery = m_deps.discoveryServiceFactory();
        else
            m_discovery = std::make_unique<LanDiscoveryService>(
                    LanDiscoveryOptions{.discoveryPort = quint16(discoveryPort), .clock = &m_clock});
    }
    return *m_discovery;
}

void CompanionRemoteProvider::stopDiscoveryListener()
{
    // Goes through m_discovery and not discovery(), so that stopping never creates a service just
    // to stop it.
    if (m_discovery)
        m_discovery->stopListening();
}

// Starts the listener with the auth contexts held at this moment and hooks the caller's function
// to its host list. It returns nullopt when the provider is disposed or no crypto is ready, so a
// caller has to check the result before it counts on any callback.
std::optional<NotifierSubscription>
CompanionRemoteProvider::discoverHosts(std::function<void(const QList<DiscoveredHost> &)> listener)
{
    if (isDisposed())
        return std::nullopt;
    if (!m_crypto->isCryptoReady()) {
        providerRemoteLog().warning(QStringLiteral("CompanionRemote: Cannot discover — crypto not initialized"));
        return std::nullopt;
    }
    BaseNotifier<QList<DiscoveredHost>> &hosts = discovery().startListeningForContexts(m_crypto->authContexts());
    return hosts.listen(std::move(listener));
}

void CompanionRemoteProvider::stopDiscovery()
{
    stopDiscoveryListener();
}

// ---- connects ---------------------------------------------------------------

CompanionRemoteProvider::ConnectRequest CompanionRemoteProvider::beginRemoteConnectRequest()
{
    // First half of each user-started connect, and free of awaits: it ends what ran before and
    // shows the empty session at once. The peers it detaches travel in the request, and
    // prepareRemoteConnect() must dispose them.
    ConnectRequest request;
    // Read before the session is reset below, since the answer decides later whether a host server
    // has to be stopped.
    request.wasHosting = isHost() || isHostServerRunning();
    request.detached = invalidateRemoteLifecycle();
    m_reconnectAttempts = 0;
    m_session.reset();
    m_playerActive = false;
    notify();
    // Read after the invalidation, so it names the lifecycle this connect belongs to. Later steps
    // compare it with the current one to notice that they were overtaken.
    request.generation = lifecycleGeneration();
    return request;
}

QCoro::Task<bool> CompanionRemoteProvider::prepareRemoteConnect(ConnectRequest &request)
{
    // The provider can be destroyed while this coroutine is suspended. The token is a local copy,
    // so it can be asked after each await before any member is touched; the same pattern recurs in
    // the coroutines below.
    const LifeGuard::Token alive = m_life.token();
    co_await disposeDetachedPeers(std::move(request.detached));
    if (!alive.alive())
        co_return false;
    if (request.wasHosting) {
        // The job stays a named local because a coroutine lambda reads its captures from the
        // lambda object, which therefore has to live until the awaited work ends.
        auto job = [this]() -> QCoro::Task<void> { co_await stopHostServerLocked(); };
        co_await serializeLifecycle(job);
        if (!alive.alive())
            co_return false;
    } else {
        stopDiscoveryListener();
    }
    // False tells the caller to give up quietly: the provider was disposed, or another connect or
    // leave moved the generation on during the awaits.
    co_return !isDisposed() && request.generation == lifecycleGeneration();
}

// Runs one join from a new peer to its outcome, for first connects and reconnects alike. It
// returns true only when the peer became m_activePeer. It returns false when it was overtaken,
// when the provider went away, or when the join failed and rethrowOnFailure is off; otherwise a
// failure is thrown on. The actions are taken by value, so they and their captures live in this
// coroutine's frame across the awaits.
QCoro::Task<bool> CompanionRemoteProvider::runRemoteConnect(QString failureLog, quint64 generation,
                                                            ConnectAction connectAction, ConnectedAction onConnected,
                                                            FailedAction onFailed, bool rethrowOnFailure,
                                                            bool seedConnectingSession)
{
    const LifeGuard::Token alive = m_life.token();
    PeerPtr made = makePeer();
    // m_pendingPeer owns the peer from here on. This raw pointer serves to recognise it later and
    // must not be followed after an await unless ownership has been checked again.
    CompanionRemotePeerService *peer = made.get();
    // The peer of an earlier attempt still pending is given up.
    PeerPtr previous = std::exchange(m_pendingPeer, std::move(made));
    if (previous)
        runDetached(disposeCompanionRemotePeer(std::move(previous)),
                    QStringLiteral("CompanionRemote: Peer cleanup ignored"), LogLevel::debug);
    // First connects put up a new session in the connecting state. A reconnect passes false and
    // keeps its session, whose reconnecting status its failure handler looks at.
    if (seedConnectingSession)
        m_session = RemoteSession{.role = RemoteSessionRole::remote,
                                  .status = RemoteSessionStatus::connecting,
                                  .connectedDevice = std::nullopt,
                                  .createdAt = m_clock.now().toLocalTime(),
                                  .errorMessage = std::nullopt};
    // Attached before the join starts, so that nothing the peer reports while joining is missed.
    setupPeerServiceListeners(*peer, generation);
    if (seedConnectingSession)
        notify();

    // The provider's copy of the peer while the connect runs; only the owner
    // of the peer at the end disposes it.
    QPointer<CompanionRemotePeerService> watched(peer);
    // The exception is carried out of the handler because C++ allows no co_await inside a catch
    // block, and the failure path has to await the peer's disposal.
    std::exception_ptr failure;
    try {
        co_await connectAction(*peer);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!alive.alive())
        co_return false; // disposal has taken the peer
    // The order matters: watched is null once the peer was destroyed, and only then are the other
    // tests skipped. The comparison with m_pendingPeer also catches a later attempt of the same
    // generation, which replaces the pending peer without a change of generation.
    const bool owned = watched && ownsPeer(peer, generation) && m_pendingPeer.get() == peer;
    if (!failure) {
        if (!owned) {
            // Overtaken: whoever detached it disposes it.
            co_return false;
        }
        m_activePeer = std::move(m_pendingPeer);
        // What the peer reported while joining comes first; the join's own
        // outcome then settles the session.
        releaseHeldPeerEvents();
        onConnected(*peer);
        notify();
        co_return true;
    }
    if (!owned)
        co_return false;
    // Taken out of m_pendingPeer before the await, so this coroutine is the sole owner and no
    // other path disposes the same peer while it closes.
    PeerPtr failed = std::move(m_pendingPeer);
    cleanupSubscriptions();
    co_await disposeCompanionRemotePeer(std::move(failed));
    providerRemoteLog().error(failureLog, errorText(failure));
    if (!alive.alive())
        co_return false;
    // Runs after the liveness check because the handlers capture the provider, and before the
    // rethrow, so the session already carries the error when the caller catches the exception.
    onFailed(failure);
    if (rethrowOnFailure)
        std::rethrow_exception(failure);
    co_return false;
}

// Failure handler of the two user-started connects. It puts the localized text into the session
// for the UI, while runRemoteConnect() still throws the error on to the caller.
void CompanionRemoteProvider::failRemoteConnectSession(const std::exception_ptr &error)
{
    const i18n::Translations &t = texts();
    const QString message = localizedRemoteError(error, [&t](const QString &text) {
        return t.companionRemote()->pairing()->failedToConnect({.error = text});
    });
    updateSession({.status = RemoteSessionStatus::error, .errorMessage = message});
    notify();
}

QCoro::Task<void> CompanionRemoteProvider::connectToManualHost(QString address)
{
    // Both checks come before beginRemoteConnectRequest(), so a refused call leaves a running
    // session as it is.
    if (isDisposed())
        co_return;
    if (!m_crypto->isCryptoReady())
        throw PeerError(PeerErrorType::authFailed, texts().companionRemote()->pairing()->cryptoInitFailed());
    const LifeGuard::Token alive = m_life.token();
    ConnectRequest request = beginRemoteConnectRequest();
    const bool prepared = co_await prepareRemoteConnect(request);
    if (!prepared || !alive.alive())
        co_return;
    // Stored before the join, since runReconnectAttempt() reads these fields. A typed address says
    // nothing about who answers, so the host id starts empty and the context unset until
    // onConnected fills in what the peer settled on.
    m_lastHostAddresses = QStringList{address};
    m_expectedHostClientId = QString();
    m_authContextId.reset();
    providerRemoteLog().debug(QStringLiteral("CompanionRemote: Connecting to manual host %1").arg(address));
    const QList<RemoteAuthContext> contexts = m_crypto->authContexts();
    const QString deviceName = m_deviceName;
    const QString platform = m_platform;
    // Captures copies and not the provider, so the join itself doesn't depend on the provider
    // outliving it.
    ConnectAction connectAction = [deviceName, platform, address,
                                   contexts](CompanionRemotePeerService &peer) -> QCoro::Task<void> {
        co_await peer.joinSessionWithContexts(deviceName, platform, address, contexts);
    };
    ConnectedAction onConnected = [this](CompanionRemotePeerService &peer) {
        m_authContextId = peer.sessionAuthContextId();
        m_expectedHostClientId = peer.sessionHostClientId().value_or(QString());
        updateSession({.status = RemoteSessionStatus::connected});
    };
    FailedAction onFailed = [this](const std::exception_ptr &error) { failRemoteConnectSession(error); };
    const QString failureLog = QStringLiteral("CompanionRemote: Failed to connect to manual host");
    // The two flags mean that a failure is thrown to the caller and that the session is seeded as
    // connecting.
    co_await runRemoteConnect(failureLog, request.generation, connectAction, onConnected, onFailed, true, true);
}

QCoro::Task<void> CompanionRemoteProvider::connectToDiscoveredHost(DiscoveredHost host)
{
    if (isDisposed())
        co_return;
    if (!m_crypto->isCryptoReady())
        throw PeerError(PeerErrorType::authFailed, texts().companionRemote()->pairing()->cryptoInitFailed());
    // The host was announced under one particular context. If that context is no longer held, the
    // call throws here, before the current session is torn down.
    const std::optional<RemoteAuthContext> context = m_crypto->authContextForId(host.authContextId);
    if (!context)
        throw PeerError(PeerErrorType::authFailed, texts().companionRemote()->pairing()->authFailed());
    const LifeGuard::Token alive = m_life.token();
    ConnectRequest request = beginRemoteConnectRequest();
    const bool prepared = co_await prepareRemoteConnect(request);
    if (!prepared || !alive.alive())
        co_return;
    const QStringList addresses = host.addresses();
    m_lastHostAddresses = addresses;
    m_expectedHostClientId = host.clientId;
    m_authContextId = context->authContextId;
    providerRemoteLog().debug(QStringLiteral("CompanionRemote: Connecting to %1 at %2")
                                      .arg(host.name, addresses.join(QStringLiteral(", "))));
    const QList<RemoteAuthContext> contexts = m_crypto->authContexts();
    const QString deviceName = m_deviceName;
    const QString platform = m_platform;
    const QString contextId = context->authContextId;
    const QString hostClientId = host.clientId;
    // Shared between the lambdas: the join writes the address that won, and onConnected and the
    // log line below read it. It is filled only when the join succeeds.
    auto winner = std::make_shared<QString>();
    ConnectAction connectAction = [deviceName, platform, addresses, contexts, contextId, hostClientId,
                                   winner](CompanionRemotePeerService &peer) -> QCoro::Task<void> {
        *winner = co_await peer.joinSessionRacingWithContexts(deviceName, platform, addresses, contexts, contextId,
                                                              hostClientId);
    };
    ConnectedAction onConnected = [this, winner, contextId, hostClientId](CompanionRemotePeerService &peer) {
        // Narrows the list to the address that worked, because a reconnect tries only the first
        // entry. With addresses A and B where B wins, the list becomes just B and the reconnect
        // goes to B; without this it would go to A.
        m_lastHostAddresses = QStringList{*winner};
        // What the peer reports takes precedence; the values from discovery fill in when it
        // reports none.
        m_authContextId = peer.sessionAuthContextId().value_or(contextId);
        m_expectedHostClientId = peer.sessionHostClientId().value_or(hostClientId);
        updateSession({.status = RemoteSessionStatus::connected});
    };
    FailedAction onFailed = [this](const std::exception_ptr &error) { failRemoteConnectSession(error); };
    const QString failureLog = QStringLiteral("CompanionRemote: Failed to connect to host");
    const bool connected =
            co_await runRemoteConnect(failureLog, request.generation, connectAction, onConnected, onFailed, true, true);
    if (connected)
        providerRemoteLog().debug(QStringLiteral("CompanionRemote: Connected to %1 via %2").arg(host.name, *winner));
}

// ---- reconnect --------------------------------------------------------------

void CompanionRemoteProvider::scheduleReconnect(quint64 generation)
{
    if (isDisposed() || generation != lifecycleGeneration())
        return;
    // The counter is raised when an attempt is scheduled, not when it fails, so the limit counts
    // attempts already granted.
    if (m_reconnectAttempts < maxReconnectAttempts) {
        // Doubles the wait each time, using the counter before it is raised: 0 gives 1000 ms, 1
        // gives 2000 ms, 2 gives 4000 ms. The log line then reads "attempt 3 in 4s" for the last
        // of these.
        const qint64 delayMs = qint64(1000) << m_reconnectAttempts;
        ++m_reconnectAttempts;
        providerRemoteLog().debug(QStringLiteral("CompanionRemote: Reconnect attempt %1 in %2s")
                                          .arg(m_reconnectAttempts)
                                          .arg(delayMs / 1000));
        notify();
        m_reconnectTimer.start(delayMs, [this, generation] {
            // Checked again when the timer fires, since the session may have been left or replaced
            // during the wait.
            if (isDisposed() || generation != lifecycleGeneration())
                return;
            attemptReconnect();
        });
        return;
    }
    providerRemoteLog().warning(QStringLiteral("CompanionRemote: Max reconnect attempts reached"));
    updateSession({.status = RemoteSessionStatus::error,
                   .errorMessage = texts().companionRemote()->errors()->connectionLostAfterAttempts(
                           {.attempts = maxReconnectAttempts})});
    // Back to zero, so that a later round of reconnects starts with the shortest delay and the
    // full number of attempts.
    m_reconnectAttempts = 0;
    notify();
}

// Lets the timer and retryReconnectNow() share one attempt: a second call in the same generation
// gets the future of the running one and starts no second peer. A call in a newer generation
// starts its own.
SharedFuture<void> CompanionRemoteProvider::attemptReconnect()
{
    const quint64 generation = lifecycleGeneration();
    if (m_inFlightReconnect && m_inFlightReconnect->generation == generation)
        return m_inFlightReconnect->attempt;
    auto inFlight = std::make_shared<InFlightReconnect>();
    inFlight->generation = generation;
    m_inFlightReconnect = inFlight;
    inFlight->attempt = share(runReconnectAttempt(generation));
    // The attempt belongs to the record, so a callback holding the record strongly would form a
    // cycle. The comparison below keeps an old attempt from clearing a newer record: if generation
    // 4 finishes after generation 5 registered, m_inFlightReconnect stays.
    std::weak_ptr<InFlightReconnect> weak = inFlight;
    QPointer<CompanionRemoteProvider> self(this);
    inFlight->attempt.onReady([self, weak] {
        if (self && self->m_inFlightReconnect && self->m_inFlightReconnect == weak.lock())
            self->m_inFlightReconnect.reset();
    });
    return inFlight->attempt;
}

QCoro::Task<void> CompanionRemoteProvider::runReconnectAttempt(quint64 generation)
{
    const LifeGuard::Token alive = m_life.token();
    if (isDisposed() || generation != lifecycleGeneration())
        co_return;
    // Nothing to reconnect with, and waiting wouldn't change that, so the session goes straight to
    // error without another attempt being scheduled.
    if (!m_lastHostAddresses || m_lastHostAddresses->isEmpty() || !m_crypto->isCryptoReady()) {
        providerRemoteLog().warning(QStringLiteral("CompanionRemote: No stored context for reconnect"));
        updateSession({.status = RemoteSessionStatus::error,
                       .errorMessage = texts().companionRemote()->errors()->connectionLost()});
        notify();
        co_return;
    }
    providerRemoteLog().debug(QStringLiteral("CompanionRemote: Attempting reconnect..."));
    // The dropped peer is detached and fully disposed before a new one is made.
    PeerPtr old = std::move(m_activePeer);
    cleanupSubscriptions();
    co_await disposeCompanionRemotePeer(std::move(old));
    // The generation is tested again because the user may have left or connected elsewhere while
    // the old peer closed.
    if (!alive.alive() || isDisposed() || generation != lifecycleGeneration())
        co_return;
    // The earlier context may be gone by now. Then contextId is empty and the join gets the full
    // context list without a preferred one.
    const std::optional<RemoteAuthContext> context = m_crypto->authContextForId(m_authContextId);
    const std::optional<QString> contextId =
            context ? std::optional<QString>(context->authContextId) : std::optional<QString>();
    const QString hostClientId = m_expectedHostClientId.value_or(QString());
    const QString address = m_lastHostAddresses->first();
    const QList<RemoteAuthContext> contexts = m_crypto->authContexts();
    const QString deviceName = m_deviceName;
    const QString platform = m_platform;
    ConnectAction connectAction = [deviceName, platform, address, contexts, contextId,
                                   hostClientId](CompanionRemotePeerService &peer) -> QCoro::Task<void> {
        co_await peer.joinSessionWithContexts(deviceName, platform, address, contexts, contextId, hostClientId);
    };
    ConnectedAction onConnected = [this, contextId](CompanionRemotePeerService &peer) {
        // Falls back to the earlier context, and below to the earlier host id, so that a peer
        // reporting neither doesn't wipe what the next reconnect needs.
        std::optional<QString> settled = peer.sessionAuthContextId();
        m_authContextId = settled ? settled : contextId;
        if (peer.sessionHostClientId())
            m_expectedHostClientId = peer.sessionHostClientId();
        updateSession({.status = RemoteSessionStatus::connected, .clearErrorMessage = true});
        m_reconnectAttempts = 0;
    };
    // Closes the retry loop: a failed attempt schedules the next one until scheduleReconnect()
    // reaches its limit. The peer's disposal was awaited in between, so generation and status are
    // checked first; a session that is no longer reconnecting is left alone.
    FailedAction onFailed = [this, generation](const std::exception_ptr &) {
        if (generation == lifecycleGeneration() && m_session && m_session->status == RemoteSessionStatus::reconnecting)
            scheduleReconnect(generation);
    };
    const QString failureLog = QStringLiteral("CompanionRemote: Reconnect failed");
    // No rethrow, as a failure is handled by scheduling, and no seeding, as the session keeps its
    // reconnecting state.
    const bool connected =
            co_await runRemoteConnect(failureLog, generation, connectAction, onConnected, onFailed, false, false);
    if (connected)
        providerRemoteLog().debug(QStringLiteral("CompanionRemote: Reconnected successfully"));
}

QCoro::Task<void> CompanionRemoteProvider::retryReconnectNow()
{
    if (isDisposed())
        co_return;
    // Stops the pending wait so the timer doesn't fire a further attempt on top of this one, and
    // grants the full number of attempts again. If an attempt is already running, the call below
    // just waits for that one.
    m_reconnectTimer.stop();
    m_reconnectAttempts = 0;
    notify();
    co_await attemptReconnect();
}

// ---- leaving ----------------------------------------------------------------

QCoro::Task<void> CompanionRemoteProvider::endSession()
{
    if (isDisposed())
        co_return;
    const LifeGuard::Token alive = m_life.token();
    const bool wasHosting = isHost() || isHostServerRunning();
    // Detaches the peers while still synchronous. The session is then cleared and listeners are
    // told before the first await, so the UI shows it as left while the connections are still
    // closing.
    DetachedPeers detached = invalidateRemoteLifecycle();
    m_reconnectAttempts = 0;
    m_session.reset();
    m_playerActive = false;
    notify();
    co_await disposeDetachedPeers(std::move(detached));
    if (!alive.alive())
        co_return;
    // A host has its server stopped through the serialized lifecycle queue; a remote only has its
    // discovery listener to end.
    if (wasHosting) {
        auto job = [this]() -> QCoro::Task<void> { co_await stopHostServerLocked(); };
        co_await serializeLifecycle(job);
    } else {
        stopDiscoveryListener();
    }
}

// Giving up on a reconnect ends the whole session, not just the timer, so connecting again takes a
// new connect call.
QCoro::Task<void> CompanionRemoteProvider::cancelReconnect()
{
    co_await endSession();
}

QCoro::Task<void> CompanionRemoteProvider::leaveSession()
{
    co_await endSession();
}

} // namespace zorvan
