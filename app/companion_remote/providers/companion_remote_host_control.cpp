// The host side of CompanionRemoteProvider: starting and stopping the host
// server and its beacons, the auth contexts it serves and their refresh, the
// pairing code, and the host controller functions the screens call.

#include "app/companion_remote/auth/pairing_code_store.h"
#include "app/companion_remote/auth/remote_auth_service.h"
#include "app/companion_remote/discovery/lan_discovery_service.h"
#include "app/companion_remote/models/companion_remote_log.h"
#include "app/companion_remote/peer/companion_remote_peer_service.h"
#include "app/companion_remote/providers/companion_remote_provider.h"
#include "app/connection/connection_registry.h"
#include "app/connection/profile_connection_registry.h"
#include "app/i18n/translations.h"
#include "app/services/plex/plex_home_service.h"
#include "app/services/profiles/active_profile_provider.h"
#include "app/utils/async/next_turn.h"
#include "app/utils/async/task_helpers.h"
#include "app/utils/errors.h"
#include "app/utils/logging/app_logger.h"

namespace zorvan {

namespace {

AppLogger providerHostLog()
{
    return appLogger(lcCompanionRemote());
}

} // namespace

// ---- profile services -------------------------------------------------------

CompanionRemotePairingCodes CompanionRemotePairingCodes::fromStore(std::shared_ptr<PairingCodeStore> store)
{
    CompanionRemotePairingCodes codes;
    // Each closure captures the shared_ptr by value, so the store lives as long as some copy of
    // these functions does, even one held by a coroutine that outlasts the provider.
    codes.hostCode = [store] { return store->hostCode(); };
    codes.replaceHostCode = [store] { return store->replaceHostCode(); };
    codes.typedCodes = [store] { return store->typedCodes(); };
    codes.addTypedCode = [store](PairingCode code) { return store->addTypedCode(std::move(code)); };
    return codes;
}

void CompanionRemoteProvider::bindProfileServices(ActiveProfileProvider &activeProfile, ConnectionRegistry &connections,
                                                  PlexHomeService &plexHome,
                                                  ProfileConnectionRegistry &profileConnections)
{
    // Binding happens once. A second call returns here, so the services of the first call stay in
    // use and no change is reported twice.
    if (m_profileServicesBound || isDisposed())
        return;
    m_profileServicesBound = true;
    // A source given through the dependencies is kept as it is; the change subscriptions below are
    // made in either case.
    if (!m_cryptoInputs) {
        // The profile provider is held weakly and checked on each call, while the other three are
        // plain pointers and must outlive every call of this source.
        QPointer<ActiveProfileProvider> profiles(&activeProfile);
        ConnectionRegistry *registry = &connections;
        ProfileConnectionRegistry *links = &profileConnections;
        PlexHomeService *homes = &plexHome;
        m_cryptoInputs = [profiles, registry, links,
                          homes](bool resolveIdentity) -> QCoro::Task<CompanionRemoteCryptoInputs> {
            if (!profiles)
                throw StateError(QStringLiteral("The active profile provider is gone"));
            ActiveProfileProvider &active = *profiles;
            // Without identity resolution the inputs carry neither home nor identity. The refresh
            // of a running host and the change of its pairing code take this path; the screens'
            // path through ensureCompanionRemoteCryptoFromContext asks for the full gathering.
            if (!resolveIdentity)
                co_return CompanionRemoteCryptoInputs::fromServices(active, *registry, *links, *homes);
            co_return co_await CompanionRemoteCryptoInputs::gatherFromServices(active, *registry, *links, *homes);
        };
    }
    // A change in the home users, the connections, the profile links or the active profile can
    // change the contexts, so all four lead to the same scheduled refresh. The callbacks hold a
    // plain `this`, which is why dispose() drops these subscriptions.
    m_profileSubscriptions.push_back(
            plexHome.stream([this](const PlexHomeUsersByConnection &) { scheduleAuthContextRefresh(); }));
    m_profileSubscriptions.push_back(
            connections.watchConnections([this](const std::vector<Connection> &) { scheduleAuthContextRefresh(); }));
    m_profileSubscriptions.push_back(profileConnections.watchAll(
            [this](const std::vector<ProfileConnection> &) { scheduleAuthContextRefresh(); }));
    m_activeProfileConnection =
            connect(&activeProfile, &ActiveProfileProvider::changed, this, [this] { scheduleAuthContextRefresh(); });
}

// ---- crypto readiness -------------------------------------------------------

QCoro::Task<QList<PairingCode>> CompanionRemoteProvider::codesFor(CompanionRemoteCryptoRole role)
{
    // The functions are copied into the coroutine frame, so they stay valid across the await even
    // when the provider is destroyed meanwhile.
    const CompanionRemotePairingCodes codes = m_deps.pairingCodes;
    const LifeGuard::Token alive = m_life.token();
    if (role == CompanionRemoteCryptoRole::host) {
        if (!codes.hostCode)
            co_return QList<PairingCode>{};
        const PairingCode code = co_await codes.hostCode();
        // The member follows the store here, and listeners hear of it just when the code differs.
        // The code is returned even if the provider has gone, so the caller has to check its own
        // token.
        if (alive.alive() && m_hostCode != code) {
            m_hostCode = code;
            notify();
        }
        co_return QList<PairingCode>{code};
    }
    if (!codes.typedCodes)
        co_return QList<PairingCode>{};
    QList<PairingCode> typed = co_await codes.typedCodes();
    // The member keeps whether there are typed codes, not the codes. Going from one code to three
    // changes nothing here; going from none to one notifies.
    if (alive.alive() && m_hasTypedCodes != !typed.isEmpty()) {
        m_hasTypedCodes = !typed.isEmpty();
        notify();
    }
    co_return typed;
}

QCoro::Task<bool> CompanionRemoteProvider::ensureCryptoReady(CompanionRemoteCryptoRole role, bool resolveIdentity)
{
    auto job = [this, role, resolveIdentity]() -> QCoro::Task<bool> {
        co_return co_await ensureCryptoReadyLocked(role, resolveIdentity);
    };
    // The work is queued with the other lifecycle jobs, so a rebuild cannot run between the steps
    // of a host start or stop. Code already inside such a job calls the Locked form directly,
    // since queueing again would make the job wait for itself.
    co_return co_await m_life.guard(serializeLifecycle(job));
}

QCoro::Task<bool> CompanionRemoteProvider::ensureCryptoReadyLocked(CompanionRemoteCryptoRole role, bool resolveIdentity)
{
    const LifeGuard::Token alive = m_life.token();
    if (isDisposed() || !hasBoundProfileServices())
        co_return false;
    QList<PairingCode> codes = co_await codesFor(role);
    // The services and the provider are checked again because either condition can have changed
    // while the codes were read.
    if (!alive.alive() || !hasBoundProfileServices())
        co_return false;
    // The source may be a coroutine lambda, whose captures live in the closure and not in the
    // coroutine frame. This copy keeps them alive until the await has ended.
    const CompanionRemoteCryptoInputsSource source = m_cryptoInputs;
    CompanionRemoteCryptoInputs inputs = co_await source(resolveIdentity);
    if (!alive.alive())
        co_return false;
    auto prepare = [this]() -> QCoro::Task<void> { co_await prepareForCryptoRebuild(); };
    // `prepare` runs just when the kept list is about to be replaced or emptied, so an unchanged
    // list leaves a running host or session alone. An error skips the notification below.
    const bool ready = co_await alive.guard(m_crypto->ensureCryptoReadyLocked(std::move(inputs), codes, prepare));
    notify();
    co_return ready;
}

QCoro::Task<void> CompanionRemoteProvider::prepareForCryptoRebuild()
{
    // A session that is connecting, reconnecting or in error does not count as idle and takes the
    // full stop below.
    const bool idle = !m_session || m_session->status == RemoteSessionStatus::disconnected;
    if (idle && !isHostServerRunning()) {
        stopDiscovery();
        cleanupSubscriptions();
    } else {
        // Despite its name this also ends a remote session: stopHostServerLocked detaches the
        // active peer whatever its role. The Locked form is needed because the rebuild already
        // runs inside a lifecycle job.
        co_await stopHostServerLocked();
    }
}

void CompanionRemoteProvider::scheduleAuthContextRefresh()
{
    // With no host running there is nothing to refresh, as startCompanionRemoteHost builds the
    // contexts before it starts one. The flag merges bursts: three changes in one turn give one
    // refresh.
    if (isDisposed() || !isHostServerRunning() || m_authContextRefreshScheduled)
        return;
    m_authContextRefreshScheduled = true;
    QPointer<CompanionRemoteProvider> self(this);
    runInNextTurn([self] {
        if (!self || self->isDisposed())
            return;
        // Cleared before the refresh begins, so a change that arrives while it runs can schedule
        // another one.
        self->m_authContextRefreshScheduled = false;
        runDetached(self->refreshHostAuthContexts(),
                    QStringLiteral("CompanionRemote: Refreshing the host's auth contexts failed"));
    });
}

QCoro::Task<void> CompanionRemoteProvider::refreshHostAuthContexts()
{
    if (!hasBoundProfileServices() || !isHostServerRunning())
        co_return;
    auto job = [this]() -> QCoro::Task<void> { co_await restartHostWithNewContexts(); };
    // The host is checked once before queueing and again inside the job, because a job ahead in
    // the queue may have stopped it.
    co_await m_life.guard(serializeLifecycle(job));
}

QCoro::Task<void> CompanionRemoteProvider::restartHostWithNewContexts()
{
    const LifeGuard::Token alive = m_life.token();
    if (!isHostServerRunning())
        co_return;
    const bool ready = co_await ensureCryptoReadyLocked(CompanionRemoteCryptoRole::host, false);
    if (!alive.alive())
        co_return;
    // Three outcomes meet here. An unchanged list left the host running, so nothing starts; a
    // changed list stopped it, so it starts with the new contexts; an empty list gave false, and
    // the host stays stopped.
    if (ready && !isHostServerRunning())
        co_await startHostServerLocked();
}

// ---- pairing codes ----------------------------------------------------------

QCoro::Task<void> CompanionRemoteProvider::newPairingCode()
{
    const CompanionRemotePairingCodes codes = m_deps.pairingCodes;
    if (!codes.replaceHostCode || isDisposed())
        co_return;
    auto job = [this, codes]() -> QCoro::Task<void> {
        const LifeGuard::Token alive = m_life.token();
        // Read before the first await, so it tells the state from before the change of code.
        const bool wasRunning = isHostServerRunning();
        const PairingCode code = co_await codes.replaceHostCode();
        if (!alive.alive())
            co_return;
        m_hostCode = code;
        notify();
        // With no host running the new code is just stored and shown; the next start through
        // startCompanionRemoteHost builds contexts from it.
        if (!wasRunning)
            co_return;
        // The new code gives new contexts: the rebuild stops the host, which
        // then starts again with them; the old code's remote is refused.
        const bool ready = co_await ensureCryptoReadyLocked(CompanionRemoteCryptoRole::host, false);
        if (!alive.alive())
            co_return;
        if (ready && !isHostServerRunning())
            co_await startHostServerLocked();
    };
    co_await serializeLifecycle(job);
}

QCoro::Task<std::optional<QString>> CompanionRemoteProvider::addPairingCode(QString text)
{
    // The returned text is a message for the user. An empty optional means there is nothing to
    // report, which is also the answer when no store function was given or the provider is
    // disposed.
    const std::optional<PairingCode> code = PairingCode::parse(text);
    if (!code)
        co_return texts().companionRemote()->pairing()->invalidPairingCode();
    const CompanionRemotePairingCodes codes = m_deps.pairingCodes;
    if (!codes.addTypedCode || isDisposed())
        co_return std::nullopt;
    // Registered before the code is handed on to the store and the context build.
    registerPairingCodeForRedaction(*code);
    const LifeGuard::Token alive = m_life.token();
    const QList<PairingCode> kept = co_await codes.addTypedCode(*code);
    if (!alive.alive())
        co_return std::nullopt;
    m_hasTypedCodes = !kept.isEmpty();
    notify();
    // The contexts are rebuilt for the remote role from all typed codes. If the result differs
    // from the kept list, the rebuild ends a running host or session first.
    if (hasBoundProfileServices())
        co_await ensureCryptoReady(CompanionRemoteCryptoRole::remote);
    co_return std::nullopt;
}

// ---- host start and stop ----------------------------------------------------

QCoro::Task<void> CompanionRemoteProvider::startHostServer()
{
    auto job = [this]() -> QCoro::Task<void> { co_await startHostServerLocked(); };
    co_await m_life.guard(serializeLifecycle(job));
}

QCoro::Task<void> CompanionRemoteProvider::stopHostServer()
{
    auto job = [this]() -> QCoro::Task<void> { co_await stopHostServerLocked(); };
    co_await m_life.guard(serializeLifecycle(job));
}

QCoro::Task<void> CompanionRemoteProvider::startHostServerLocked()
{
    const LifeGuard::Token alive = m_life.token();
    if (isDisposed() || isHostServerRunning())
        co_return;
    // Contexts are not built here; the caller must have made crypto ready. Otherwise the start
    // ends with a warning and the session stays as it was.
    if (!m_crypto->isCryptoReady()) {
        providerHostLog().warning(QStringLiteral("CompanionRemote: Cannot start host — crypto not initialized"));
        co_return;
    }
    providerHostLog().debug(QStringLiteral("CompanionRemote: Starting host server"));
    // A peer that exists but has no bound server is used again instead of being replaced.
    if (!m_activePeer)
        m_activePeer = makePeer();
    CompanionRemotePeerService *peer = m_activePeer.get();
    // Listening begins before the server is created, so reports made during creation are not lost.
    setupPeerServiceListeners(*peer, lifecycleGeneration());
    // Copies, because the members can change or vanish during the awaits below. The server and the
    // beacons thus get the same contexts.
    const QList<RemoteAuthContext> contexts = m_crypto->authContexts();
    const QString deviceName = m_deviceName;
    const QString platform = m_platform;
    // C++ allows no co_await inside a catch block, so the error is kept here and the asynchronous
    // cleanup follows after the try.
    std::exception_ptr failure;
    try {
        const HostSessionInfo info =
                co_await alive.guard(peer->createSessionForContexts(deviceName, platform, contexts));
        m_hostInfo = info;
        // For a host, connected means that the server is up. It holds with no device present, so
        // connectedDevice has to be asked separately.
        m_session = RemoteSession{.role = RemoteSessionRole::host,
                                  .status = RemoteSessionStatus::connected,
                                  .connectedDevice = std::nullopt,
                                  .createdAt = m_clock.now().toLocalTime(),
                                  .errorMessage = std::nullopt};
        notify();
        // The beacons take the port as a separate argument, so the part from the first colon on is
        // cut: "host:4000" becomes "host". An entry without a colon is kept whole.
        QStringList ips;
        for (const QString &address : info.addresses)
            ips.append(address.section(QLatin1Char(':'), 0, 0));
        LanDiscoveryService &beacons = discovery();
        co_await alive.guard(beacons.startBroadcastingForContexts(contexts, deviceName, ips, platform, info.port));
        providerHostLog().debug(QStringLiteral("CompanionRemote: Host server running, broadcasting on LAN"));
    } catch (...) {
        failure = std::current_exception();
    }
    // After the provider's end no member may be touched, so the failure is then dropped without a
    // log entry or an error session.
    if (!failure || !alive.alive())
        co_return;
    providerHostLog().error(QStringLiteral("CompanionRemote: Failed to start host server"), errorText(failure));
    const i18n::Translations &t = texts();
    const QString message = localizedRemoteError(failure, [&t](const QString &error) {
        return t.companionRemote()->errors()->serverStartFailed({.error = error});
    });
    // Replaces the whole session, including the connected one set above when the server came up
    // but the broadcast failed.
    m_session = RemoteSession{.role = RemoteSessionRole::host,
                              .status = RemoteSessionStatus::error,
                              .connectedDevice = std::nullopt,
                              .createdAt = m_clock.now().toLocalTime(),
                              .errorMessage = message};
    notify();
    // A host that did not start keeps no peer: its sockets and timers go now,
    // while the loop runs to finish their closing.
    if (m_activePeer.get() == peer) {
        // Moved out of the member before the await, so isHostServerRunning() is already false and
        // a later start makes a new peer.
        PeerPtr failed = std::move(m_activePeer);
        cleanupSubscriptions();
        co_await disposeCompanionRemotePeer(std::move(failed));
    }
}

QCoro::Task<void> CompanionRemoteProvider::stopHostServerLocked()
{
    const LifeGuard::Token alive = m_life.token();
    // Kept to notice, after the awaits, that another lifecycle has begun; its session must then
    // not be reset by this stop.
    const quint64 generation = lifecycleGeneration();
    CompanionRemotePeerService *peer = m_activePeer.get();
    // Marked before the first await, so a device that drops during the stop is shown as
    // disconnected and does not start a reconnect.
    markIntentionalDisconnect(peer, generation);
    std::exception_ptr failure;
    try {
        if (m_discovery) {
            LanDiscoveryService &beacons = *m_discovery;
            co_await alive.guard(beacons.stopBroadcasting());
            if (m_discovery)
                m_discovery->stopListening();
        }
        PeerPtr detached;
        // The peer may have been detached by someone else during the await above; then that party
        // owns its disposal.
        if (peer && m_activePeer.get() == peer) {
            detached = std::move(m_activePeer);
            cleanupSubscriptions();
        }
        if (detached)
            co_await disposeCompanionRemotePeer(std::move(detached));
        if (alive.alive() && lifecycleGeneration() == generation) {
            m_session.reset();
            m_playerActive = false;
        }
        if (alive.alive())
            notify();
    } catch (...) {
        // The error is held back so that the mark is removed on both paths, and is thrown again at
        // the end.
        failure = std::current_exception();
    }
    // The peer may already be waiting for deletion; here the pointer is just a key to look up and
    // is not dereferenced.
    if (alive.alive())
        clearIntentionalDisconnect(peer, generation);
    if (failure)
        std::rethrow_exception(failure);
}

// ---- host controller functions ----------------------------------------------

QCoro::Task<bool> ensureCompanionRemoteCryptoFromContext(QPointer<CompanionRemoteProvider> provider,
                                                         CompanionRemoteCryptoRole role)
{
    if (!provider || provider->isDisposed() || !provider->hasBoundProfileServices())
        co_return false;
    co_return co_await provider->ensureCryptoReady(role, true);
}

QCoro::Task<bool> startCompanionRemoteHost(QPointer<CompanionRemoteProvider> provider)
{
    try {
        if (!provider || provider->isDisposed())
            co_return false;
        if (provider->isHostServerRunning())
            co_return true;
        const bool ready = co_await ensureCompanionRemoteCryptoFromContext(provider, CompanionRemoteCryptoRole::host);
        if (!ready || !provider)
            co_return false;
        co_await provider->startHostServer();
        // The answer comes from the bound server, not from the lack of an exception:
        // startHostServerLocked records its failures in the session and does not throw them.
        co_return provider && provider->isHostServerRunning();
    } catch (...) {
        providerHostLog().error(QStringLiteral("CompanionRemote: Failed to start server"),
                                errorText(std::current_exception()));
    }
    co_return false;
}

QCoro::Task<void> applyCompanionRemoteServerSetting(QPointer<CompanionRemoteProvider> provider, bool enabled)
{
    if (enabled) {
        // The result is dropped. A failed start shows in the log and, if the server itself failed,
        // in the session.
        co_await startCompanionRemoteHost(provider);
        co_return;
    }
    // Unlike a failed start, an error from stopping reaches the caller.
    if (provider && !provider->isDisposed())
        co_await provider->stopHostServer();
}

} // namespace zorvan
