// The session provider's room lifecycle: create, join, enter and leave, the
// peer service's events, errors and reconnection, the host's grace period and
// the coalesced change notification. The host's item and its hand-over are in
// watch_together_provider_media.cpp.

#include "app/watch_together/providers/watch_together_provider.h"

#include "app/i18n/locale_settings.h"
#include "app/i18n/translations.h"
#include "app/utils/async/task_helpers.h"
#include "app/utils/logging/app_logger.h"
#include "app/utils/text/display_safe_error.h"
#include "app/watch_together/models/sync_message.h"
#include "app/watch_together/providers/watch_together_participants.h"
#include "app/watch_together/providers/watch_together_participants_model.h"
#include "app/watch_together/services/current_playback_dispatcher.h"
#include "app/watch_together/services/relay_channel.h"
#include "app/watch_together/services/watch_together_controller.h"
#include "app/watch_together/services/watch_together_peer_service.h"
#include "app/watch_together/watch_together_log.h"

#include <QMetaObject>

#include <array>

namespace zorvan {

namespace {

AppLogger providerLog()
{
    return appLogger(lcWatchTogether());
}

constexpr std::array<const char *, 10> displayNameAdjectives = {"Happy", "Sleepy", "Sunny", "Cozy",  "Chill",
                                                                "Swift", "Brave",  "Calm",  "Jolly", "Lucky"};
constexpr std::array<const char *, 10> displayNameAnimals = {"Panda", "Koala", "Fox",   "Owl",  "Cat",
                                                             "Dog",   "Bear",  "Bunny", "Duck", "Penguin"};

// The reconnect callback's result when its work is done at once.
QCoro::Task<void> reconnectHandled()
{
    // The callback must return a task, so this one finishes without awaiting anything.
    co_return;
}

QString providerDefaultDisplayName(const i18n::Translations *texts)
{
    // Without translations from the dependencies, a default-constructed LocaleSettings supplies
    // the name, so a missing text source still gives a usable default.
    if (texts)
        return texts->watchTogether()->defaultDisplayName();
    const i18n::LocaleSettings base;
    return base.currentTranslations().watchTogether()->defaultDisplayName();
}

// Releases the room on the relay when `release` is set, closes the socket and
// disposes the service; rethrows the first failure, after all of it.
QCoro::Task<void> finishPeerTeardown(std::unique_ptr<WatchTogetherPeerService> service, bool release)
{
    std::exception_ptr failure;
    if (release) {
        try {
            co_await service->releaseSession();
        } catch (...) {
            failure = std::current_exception();
            providerLog().error(QStringLiteral("WatchTogether: Failed to release relay ownership"), errorText(failure));
        }
    }
    try {
        co_await service->disconnect();
    } catch (...) {
        providerLog().error(QStringLiteral("WatchTogether: Failed to disconnect relay transport"),
                            errorText(std::current_exception()));
        // A release error already held is kept: if both steps throw, the caller gets the release
        // error and the disconnect error appears only in the log.
        if (!failure)
            failure = std::current_exception();
    }
    service->dispose();
    service.reset();
    if (failure)
        std::rethrow_exception(failure);
}

// Whether the room `code` is free to take over: it does not exist or no one
// is in it. Probed with a peer service of the call's own (no listeners, never
// the provider's), which leaves the room again and is torn down; throws what
// the probe failed with first. Reads nothing of the provider.
QCoro::Task<bool> probeRoomIsFree(std::unique_ptr<WatchTogetherPeerService> probe, QString code)
{
    bool joined = false;
    std::exception_ptr failure;
    try {
        co_await probe->joinSession(code);
        joined = true;
    } catch (const PeerError &error) {
        // A missing room is an answer and not a failure: joined stays false, failure stays empty
        // and the result becomes true. Any other code is kept and rethrown after the teardown.
        if (error.code() != QStringLiteral("room_not_found"))
            failure = std::current_exception();
    } catch (...) {
        failure = std::current_exception();
    }
    // Read before the probe is moved into the teardown below. The peers are asked for only after a
    // successful join: a room with two others gives false, an empty one true. After a failure this
    // value is not returned, because the rethrow comes first.
    const bool takeOver = !joined || probe->connectedPeers().isEmpty();
    // Only a room the probe really entered is released. After a missing room or a failed join, the
    // teardown just closes the socket and disposes the service.
    const bool release = !failure && joined;
    try {
        co_await finishPeerTeardown(std::move(probe), release);
    } catch (...) {
        if (!failure)
            failure = std::current_exception();
    }
    if (failure)
        std::rethrow_exception(failure);
    co_return takeOver;
}

} // namespace

// The roster reports its notices through emitParticipantEvent; its callback captures this, which
// holds because the provider owns the roster. The model is a QObject child and is deleted with the
// provider. The table pairs each section getter with the signal of that group of properties.
WatchTogetherProvider::WatchTogetherProvider(WatchTogetherProviderDependencies dependencies, Clock &clock,
                                             QObject *parent)
    : DisposableChangeNotifier(parent),
      m_deps(std::move(dependencies)),
      m_clock(clock),
      m_hostReconnectTimer(clock),
      m_dispatcher(std::make_unique<CurrentPlaybackDispatcher>(clock)),
      m_participants(std::make_unique<WatchTogetherParticipants>(
              clock, [this](const ParticipantEvent &event) { emitParticipantEvent(event); })),
      m_participantsModel(new WatchTogetherParticipantsModel(this)),
      m_random(std::random_device{}()),
      m_sections(*this,
                 {{&WatchTogetherProvider::sessionSection, &WatchTogetherProvider::sessionChanged},
                  {&WatchTogetherProvider::errorMessageSection, &WatchTogetherProvider::errorMessageChanged},
                  {&WatchTogetherProvider::displayNameSection, &WatchTogetherProvider::displayNameChanged},
                  {&WatchTogetherProvider::participantCountSection, &WatchTogetherProvider::participantCountChanged},
                  {&WatchTogetherProvider::waitingSection, &WatchTogetherProvider::waitingChanged},
                  {&WatchTogetherProvider::hostReconnectingSection, &WatchTogetherProvider::hostReconnectingChanged},
                  {&WatchTogetherProvider::syncingSection, &WatchTogetherProvider::syncingChanged},
                  {&WatchTogetherProvider::attachedPlayerSection, &WatchTogetherProvider::attachedPlayerChanged},
                  {&WatchTogetherProvider::currentPlaybackSection, &WatchTogetherProvider::currentPlaybackChanged}})
{
    m_displayName = providerDefaultDisplayName(texts());
    m_sections.remember();
}

WatchTogetherProvider::~WatchTogetherProvider()
{
    // Disposal comes first, as it detaches the room and hands the service to its teardown while
    // the members still exist. Ending m_life then tells operations that are still suspended that
    // the provider is gone, so they stop before touching it.
    dispose();
    m_life.end();
}

// ---- read access ----------------------------------------------------------

QVariantList WatchTogetherProvider::sessionSection() const
{
    // These values share one change signal, sessionChanged, so they form one section.
    return {isInSession(), isHost(), canControl(), sessionCode(), controlModeIndex(), controlModeAnyone()};
}

QVariantList WatchTogetherProvider::currentPlaybackSection() const
{
    return {hasCurrentPlayback(), mediaTitleText(), mediaRatingKeyText(), mediaServerIdText()};
}

bool WatchTogetherProvider::canControl() const
{
    // Without a room nothing restricts control, so the answer is true. In a room, any mode other
    // than anyone leaves control to the host.
    return !m_session || m_session->controlMode == ControlMode::anyone || m_session->isHost();
}

bool WatchTogetherProvider::hasAttachedPlayer() const
{
    return m_controller && m_controller->hasAttachedPlayer();
}

QList<Participant> WatchTogetherProvider::participants() const
{
    return m_participants->list();
}

int WatchTogetherProvider::participantCount() const
{
    return int(m_participants->list().size());
}

bool WatchTogetherProvider::isWaitingForParticipants() const
{
    return m_participants->isWaiting();
}

QStringList WatchTogetherProvider::waitingOnNames() const
{
    return m_participants->waitingOnNames(isHost(), m_peerService ? m_peerService->peerId() : std::nullopt);
}

QString WatchTogetherProvider::errorMessageText() const
{
    return m_session ? m_session->errorMessage.value_or(QString()) : QString();
}

QString WatchTogetherProvider::mediaTitleText() const
{
    return m_session ? m_session->mediaTitle.value_or(QString()) : QString();
}

QString WatchTogetherProvider::mediaRatingKeyText() const
{
    return m_session ? m_session->mediaRatingKey.value_or(QString()) : QString();
}

QString WatchTogetherProvider::mediaServerIdText() const
{
    return m_session ? m_session->mediaServerId.value_or(QString()) : QString();
}

QObject *WatchTogetherProvider::participantsModelObject() const
{
    return m_participantsModel;
}

// ---- helpers --------------------------------------------------------------

void WatchTogetherProvider::notifyListeners()
{
    // Several calls in one turn of the event loop give one refresh: the first queues it and the
    // others return here until it has run.
    if (isDisposed() || m_notifyScheduled)
        return;
    m_notifyScheduled = true;
    QMetaObject::invokeMethod(
            this,
            [this] {
                // Cleared before anything is published, so a listener that changes state during
                // the refresh can queue another one. Cleared at the end, that request would be
                // lost.
                m_notifyScheduled = false;
                if (isDisposed())
                    return;
                // The model is brought up to date before the signals go out, so a handler that
                // reads it already finds the new rows.
                m_participantsModel->setParticipants(m_participants->list());
                m_sections.notify();
                safeNotifyListeners();
            },
            Qt::QueuedConnection);
}

void WatchTogetherProvider::setSession(std::optional<WatchSession> session)
{
    // Only replaces the state. Callers run notifyListeners themselves once their other members
    // agree with it.
    m_session = std::move(session);
}

const i18n::Translations *WatchTogetherProvider::texts() const
{
    return m_deps.texts ? m_deps.texts() : nullptr;
}

WatchTogetherRelayEndpoint
WatchTogetherProvider::requireEndpoint(const std::optional<WatchTogetherRelayEndpoint> &endpoint) const
{
    // An explicit endpoint wins over the configured one, and with neither this throws. The session
    // operations call it before they leave the current room, so a missing configuration does not
    // cost the user the session already open.
    if (endpoint)
        return *endpoint;
    if (m_deps.configuredRelay) {
        if (std::optional<WatchTogetherRelayEndpoint> configured = m_deps.configuredRelay())
            return *configured;
    }
    throw StateError(watchTogetherNotConfiguredText());
}

std::unique_ptr<WatchTogetherPeerService>
WatchTogetherProvider::makePeerService(const WatchTogetherRelayEndpoint &endpoint) const
{
    if (m_deps.peerServiceFactory)
        return m_deps.peerServiceFactory(endpoint);
    return std::make_unique<WatchTogetherPeerService>(endpoint, webSocketRelayChannels(), m_clock, m_deps.texts);
}

QString WatchTogetherProvider::generateDisplayName()
{
    // The bounds of this distribution are inclusive, hence size() - 1: with ten words in each
    // table the indexes run from 0 to 9, which gives 100 possible names such as "Sleepy Fox".
    std::uniform_int_distribution<std::size_t> adjective(0, displayNameAdjectives.size() - 1);
    std::uniform_int_distribution<std::size_t> animal(0, displayNameAnimals.size() - 1);
    return QString::fromLatin1(displayNameAdjectives[adjective(m_random)]) + u' '
            + QString::fromLatin1(displayNameAnimals[animal(m_random)]);
}

std::optional<QString> WatchTogetherProvider::ownPeerId() const
{
    return m_peerService ? m_peerService->peerId() : std::nullopt;
}

// ---- session operations ---------------------------------------------------

QCoro::Task<QString> WatchTogetherProvider::createSession(ControlMode controlMode, std::optional<QString> displayName,
                                                          std::optional<WatchTogetherRelayEndpoint> endpoint,
                                                          std::optional<QString> sessionId)
{
    // Taken before the first await, because afterwards the provider may no longer exist and only
    // this local token can tell.
    const LifeGuard::Token life = m_life.token();
    const WatchTogetherRelayEndpoint relay = requireEndpoint(endpoint);
    co_await leaveSession();
    // The token is asked first: if the provider has been destroyed, the short circuit keeps
    // isDisposed() from being called on it.
    if (!life.alive() || isDisposed())
        throw StateError(QStringLiteral("Watch Together provider disposed"));
    m_dispatcher->reset();
    providerLog().debug(QStringLiteral("WatchTogether: Creating session with control mode: ") + enumText(controlMode));

    m_peerService = makePeerService(relay);
    WatchTogetherPeerService &service = *m_peerService;
    // Ties the listeners and this coroutine to the service just made. detachLocalSession
    // supersedes it, after which late events and a late answer from the relay are ignored.
    const LifeGuard::Token current = m_peerServices.begin();
    // The listeners are in place before the request goes out, so events that arrive while it is
    // pending are not missed.
    setupPeerServiceListeners(service, current);

    std::exception_ptr failure;
    QString code;
    try {
        code = co_await service.createSession(sessionId);
        // During the await, a leave or another create or join may have taken the service away, and
        // the local reference would then dangle. This check has to come before any further use of
        // service or of the members.
        if (!life.alive() || !current.alive())
            throw StateError(QStringLiteral("Watch Together create became stale"));
        // The session is set only now, since the relay supplies the code and the host's peer id.
        // The controller below dereferences m_session, so it must be built after this.
        setSession(WatchSession::createAsHost(code, controlMode, service.hostPeerId())
                           .copyWith({.state = SessionState::connected}));
        m_displayName = displayName ? *displayName : generateDisplayName();
        m_participants->addSelf(service.peerId().value_or(QString()), m_displayName, true);
        m_controller = std::make_unique<WatchTogetherController>(service, *m_session, m_clock);
        wireController();
        wireReconnectHandler(service, current);
        notifyListeners();
        providerLog().debug(QStringLiteral("WatchTogether: Session created: ") + code);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure)
        co_return code;
    if (life.alive()) {
        // The members are touched only while the provider is alive; the stored exception is
        // rethrown in either case.
        providerLog().error(QStringLiteral("WatchTogether: Failed to create session"), errorText(failure));
        // A create that a newer operation replaced leaves that one's state alone.
        if (current.alive() && m_session) {
            // If the relay request itself failed, no session was set yet and there is nothing to
            // mark, so the caller learns of it from the exception alone. The error state covers a
            // failure after the session was set.
            setSession(
                    m_session->copyWith({.state = SessionState::error, .errorMessage = displaySafeErrorText(failure)}));
        }
        notifyListeners();
    }
    std::rethrow_exception(failure);
}

QCoro::Task<void> WatchTogetherProvider::joinSession(QString code, std::optional<QString> displayName,
                                                     std::optional<WatchTogetherRelayEndpoint> endpoint)
{
    const LifeGuard::Token life = m_life.token();
    const WatchTogetherRelayEndpoint relay = requireEndpoint(endpoint);
    co_await leaveSession();
    if (!life.alive() || isDisposed())
        throw StateError(QStringLiteral("Watch Together provider disposed"));
    m_dispatcher->reset();
    providerLog().debug(QStringLiteral("WatchTogether: Joining session: ") + code);

    m_peerService = makePeerService(relay);
    WatchTogetherPeerService &service = *m_peerService;
    const LifeGuard::Token current = m_peerServices.begin();
    setupPeerServiceListeners(service, current);
    // Unlike in createSession, the session exists before the relay answers, so listeners can show
    // the room while the join is pending. If the join fails, leaveSession clears it again.
    setSession(WatchSession::joinAsGuest(code));
    notifyListeners();

    std::exception_ptr failure;
    try {
        co_await service.joinSession(code);
        if (!life.alive() || !current.alive())
            throw StateError(QStringLiteral("Watch Together join became stale"));
        // The host's peer id is read from the service after the join. Guests rely on it in
        // isFromHost to tell the host's messages and disconnects from those of other peers.
        setSession(m_session->copyWith({.state = SessionState::connected, .hostPeerId = service.hostPeerId()}));
        m_displayName = displayName ? *displayName : generateDisplayName();
        m_controller = std::make_unique<WatchTogetherController>(service, *m_session, m_clock);
        wireController();
        wireReconnectHandler(service, current);
        const QString ownId = service.peerId().value_or(QString());
        // This peer gets the host flag only if the relay names its id as the room's host, the same
        // rule that isFromHost applies to the others.
        m_participants->addSelf(ownId, m_displayName, m_session->hostPeerId == ownId);
        // The others answer this announcement with a join message of their own, which is how a
        // newcomer's list fills. The own entry was added above, so it stands first when the
        // answers come in.
        m_controller->announceJoin(m_displayName);
        requestCurrentPlaybackSnapshotIfHostConnected(current);
        notifyListeners();
        providerLog().debug(QStringLiteral("WatchTogether: Joined session successfully"));
    } catch (...) {
        // Only stored here, because C++ forbids co_await inside a catch handler and the clean-up
        // below has to await leaveSession.
        failure = std::current_exception();
    }
    if (!failure)
        co_return;
    if (life.alive()) {
        providerLog().error(QStringLiteral("WatchTogether: Failed to join session"), errorText(failure));
        // A stale join leaves the newer state alone: its peer service went with
        // the operation that replaced it.
        if (current.alive()) {
            // A failure of the clean-up is only logged, so that the caller still gets the reason
            // why the join failed.
            try {
                co_await life.guard(leaveSession());
            } catch (...) {
                providerLog().debug(QStringLiteral("WatchTogether: Failed to join session"),
                                    errorText(std::current_exception()));
            }
        }
    }
    std::rethrow_exception(failure);
}

QCoro::Task<void> WatchTogetherProvider::enterRoom(QString code, ControlMode controlMode,
                                                   std::optional<QString> displayName,
                                                   std::optional<WatchTogetherRelayEndpoint> endpoint)
{
    const LifeGuard::Token life = m_life.token();
    const WatchTogetherRelayEndpoint relay = requireEndpoint(endpoint);
    // The current room is still open during the probe, since it is left only inside createSession
    // or joinSession. A probe that fails therefore throws with the present session untouched.
    const bool takeOver = co_await probeRoomIsFree(makePeerService(relay), code);
    if (!life.alive() || isDisposed())
        throw StateError(QStringLiteral("Watch Together provider disposed"));
    // A missing or empty room is created under the given code with this peer as host; an occupied
    // one is joined as a guest, and controlMode is then not used. Passing on the resolved relay
    // keeps the probe and the real operation on the same endpoint.
    if (takeOver)
        co_await createSession(controlMode, displayName, relay, code);
    else
        co_await joinSession(code, displayName, relay);
}

QCoro::Task<void> WatchTogetherProvider::leaveSession()
{
    // Either can exist without the other: while a create is pending there is a service but no
    // session yet.
    if (!m_session && !m_peerService)
        co_return;
    providerLog().debug(QStringLiteral("WatchTogether: Leaving session"));
    const LifeGuard::Token life = m_life.token();
    // The local state is cleared before the first await, so listeners see the room gone without
    // waiting for the network. The service itself moves on into the teardown.
    std::unique_ptr<WatchTogetherPeerService> service = detachLocalSession(true);
    if (service)
        co_await finishPeerTeardown(std::move(service), true);
    // The teardown uses nothing of the provider and may outlast it, so the token is checked before
    // going on.
    if (!life.alive())
        co_return;
    providerLog().debug(QStringLiteral("WatchTogether: Session left"));
}

void WatchTogetherProvider::dispose()
{
    if (isDisposed())
        return;
    // Marking the object disposed first makes notifyListeners return at once, so
    // detachLocalSession queues no refresh for a provider that is going away.
    DisposableChangeNotifier::dispose();
    std::unique_ptr<WatchTogetherPeerService> service = detachLocalSession(true);
    if (service) {
        // dispose cannot await, so the teardown runs on by itself. It owns the service and reads
        // no member of the provider, which lets it finish after the provider has been destroyed.
        runDetached(finishPeerTeardown(std::move(service), true),
                    QStringLiteral("WatchTogether: Failed to release session during dispose"), LogLevel::error);
    }
}

// Ends the room locally without waiting for the relay and hands the service to the caller, who
// must tear it down; the result is null if there was none. Leaving, disposal and the end of the
// room by the relay all go through here, so state that belongs to one room has to be reset here.
std::unique_ptr<WatchTogetherPeerService> WatchTogetherProvider::detachLocalSession(bool announceLeave)
{
    m_lastRecoverableError.reset();
    // The leave message needs the controller, so it goes out before the controller is disposed and
    // the service is moved away.
    if (announceLeave && m_controller)
        m_controller->announceLeave();
    // The handler and the subscriptions are cut before the rest is taken apart, so the departing
    // service cannot call into half-cleared state.
    if (m_peerService)
        m_peerService->onReconnected = {};
    m_peerSubscriptions.clear();
    m_hostReconnectTimer.stop();
    m_isHostReconnecting = false;
    if (m_controller) {
        m_controller->dispose();
        m_controller.reset();
    }
    std::unique_ptr<WatchTogetherPeerService> service = std::move(m_peerService);
    // Ends the token of the departed service: a create or join still waiting on it finds the token
    // dead and throws as stale instead of filling in a room that was left.
    m_peerServices.supersede();
    m_session.reset();
    m_participants->clear();
    m_isSyncing = false;
    m_dispatcher->reset();
    // Cleared with the rest, so that in the next room a lost host gets its grace period again.
    m_hostEndedSession = false;
    notifyListeners();
    return service;
}

void WatchTogetherProvider::leaveSessionBestEffort()
{
    // Lets event handlers that are not coroutines start a leave; a failure is logged and not
    // returned.
    runDetached(leaveSession(), QStringLiteral("WatchTogether: Best-effort host-leave cleanup failed"),
                LogLevel::error);
}

// ---- controller and peer-service wiring -----------------------------------

void WatchTogetherProvider::wireController()
{
    // The callbacks capture this without a token. The provider owns the controller, and
    // detachLocalSession disposes and drops it together with the room.
    WatchTogetherController::Callbacks &callbacks = m_controller->callbacks;
    callbacks.onSyncingChanged = [this](bool syncing) {
        m_isSyncing = syncing;
        notifyListeners();
    };
    // The phase goes to the roster before the waiting flag is recomputed there; in the other order
    // the flag would be worked out from the old phase. The list of awaited peers below follows the
    // same order.
    callbacks.onPhaseChanged = [this](PlaybackPhase phase) {
        m_participants->setPhase(phase);
        updateWaitingState();
    };
    callbacks.onWaitingOnChanged = [this](const QStringList &peerIds) {
        m_participants->setWaitingOn(peerIds, ownPeerId());
        updateWaitingState();
    };
    callbacks.onControlModeChanged = [this](ControlMode mode) { handleControlModeChanged(mode); };
    callbacks.onMediaStateReceived = [this](const QString &ratingKey, const QString &serverId,
                                            const std::optional<QString> &title) {
        handleMediaStateReceived(ratingKey, serverId, title);
    };
    callbacks.onHostExited = [this] { handleHostExitedPlayer(); };
    callbacks.onPeerAction = [this](const QString &peerId, PlaybackActionHint hint) {
        m_participants->peerAction(peerId, hint, ownPeerId());
    };
    callbacks.onPeerNeedsUpdate = [this](const QString &peerId) { m_participants->peerNeedsUpdate(peerId); };
    callbacks.onResumedWithout = [this](const QStringList &peerIds) { m_participants->resumedWithout(peerIds); };
    callbacks.onPeerThrottled = [this](const QString &peerId) { m_participants->peerThrottled(peerId); };
}

void WatchTogetherProvider::wireReconnectHandler(WatchTogetherPeerService &service, LifeGuard::Token current)
{
    service.onReconnected = [this, current] {
        // Without the token check, the reconnection of a replaced service would announce this peer
        // in whichever room is open now.
        if (!isDisposed() && current.alive())
            handleReconnected();
        return reconnectHandled();
    };
}

void WatchTogetherProvider::handleReconnected()
{
    // Only the error remembered by handlePeerError is cleared, and only while the session still
    // shows its exact text. "Host left the session" stays, for instance, because the expired grace
    // period forgets the remembered error when it sets that text.
    if (m_lastRecoverableError && m_session && m_session->state == SessionState::error
        && m_session->errorMessage == m_lastRecoverableError->message()) {
        // The absent marker clears the message; a field left out of copyWith keeps its value.
        setSession(m_session->copyWith({.state = SessionState::connected, .errorMessage = absent}));
        m_lastRecoverableError.reset();
        notifyListeners();
    } else {
        m_lastRecoverableError.reset();
    }
    if (m_controller) {
        // The others drop a peer from their lists when it disconnects, so the name has to be
        // announced again. A peer that still lists this one just updates the entry.
        m_controller->announceJoin(m_displayName);
        m_controller->onReconnected();
    }
}

void WatchTogetherProvider::setupPeerServiceListeners(WatchTogetherPeerService &service, LifeGuard::Token current)
{
    // Each listener holds its own copy of this check, so an event from a service that has been
    // replaced changes nothing in the present room.
    const auto live = [this, current] { return !isDisposed() && current.alive(); };
    m_peerSubscriptions.push_back(service.onPeerConnected.listen([this, live](const QString &peerId) {
        if (live())
            handlePeerConnected(peerId);
    }));
    m_peerSubscriptions.push_back(service.onPeerDisconnected.listen([this, live](const QString &peerId) {
        if (live())
            handlePeerDisconnected(peerId);
    }));
    m_peerSubscriptions.push_back(service.onMessageReceived.listen([this, live](const SyncMessage &message) {
        if (live())
            handleSyncMessage(message);
    }));
    m_peerSubscriptions.push_back(service.onError.listen([this, live](const PeerError &error) {
        if (live())
            handlePeerError(error);
    }));
    m_peerSubscriptions.push_back(service.onSessionEnded.listen([this, live](const std::monostate &) {
        if (live())
            handleSessionEnded();
    }));
}

// ---- peer-service events --------------------------------------------------

bool WatchTogetherProvider::isFromHost(const QString &peerId) const
{
    // False without a session, and also while the host's id is unknown, because an empty optional
    // equals no peer id.
    return m_session && m_session->hostPeerId == peerId;
}

void WatchTogetherProvider::handlePeerConnected(const QString &peerId)
{
    providerLog().debug(QStringLiteral("WatchTogether: Peer connected: ") + peerId);
    // For a guest, the host's return ends the grace period and prompts a request for its current
    // item, which may have changed meanwhile. Other peers enter the list through their join
    // message, not by connecting.
    if (m_session && !isHost() && isFromHost(peerId)) {
        cancelHostReconnectGracePeriod();
        requestCurrentPlaybackSnapshotIfHostConnected(m_peerServices.current());
    }
    notifyListeners();
}

void WatchTogetherProvider::handlePeerDisconnected(const QString &peerId)
{
    providerLog().debug(QStringLiteral("WatchTogether: Peer disconnected: ") + peerId);
    // Removed before the host check, so a host that drops out disappears from the list during the
    // grace period as well. It comes back with its next join message.
    const std::optional<QString> name = m_participants->remove(peerId);
    // A lost host may return, so the grace period starts and no left notice is raised. Once
    // m_hostEndedSession is set the departure is final and the ordinary path below applies.
    if (m_session && !isHost() && isFromHost(peerId) && !m_hostEndedSession) {
        startHostReconnectGracePeriod();
        notifyListeners();
        return;
    }
    // There is no name if a leave message has already removed the peer, so a leave followed by the
    // disconnect gives one notice and not two.
    if (name)
        m_participants->noticeLeft(peerId, *name);
    notifyListeners();
}

void WatchTogetherProvider::handleSyncMessage(const SyncMessage &message)
{
    if (message.type != SyncMessageType::join && message.type != SyncMessageType::leave)
        return;
    // A message without a sender matches no entry, and this peer's own messages must not add it
    // twice or remove its own entry.
    if (!message.peerId || message.peerId == ownPeerId())
        return;
    const QString sender = *message.peerId;
    if (message.type == SyncMessageType::join) {
        if (!message.name)
            return;
        // The host badge goes by the room's host as the relay reports it; the
        // message's own claim is not trusted.
        const WatchTogetherParticipants::JoinOutcome outcome =
                m_participants->join(sender, *message.name, isFromHost(sender));
        // Answering only newcomers ends the exchange. When A joins, B adds A and answers; A adds B
        // and answers in turn; B already lists A, gets updated and stays silent. Replying to
        // updates too would go on forever.
        if (outcome == WatchTogetherParticipants::JoinOutcome::added && m_peerService) {
            // Only the host states a control mode in its answer; a guest sends none.
            const std::optional<ControlMode> mode =
                    isHost() ? std::optional<ControlMode>(m_session->controlMode) : std::nullopt;
            try {
                m_peerService->sendTo(
                        sender,
                        SyncMessage::join(mode, m_displayName, isHost(), ownPeerId().value_or(QString()), m_clock));
            } catch (...) {
                // The newcomer stays in the list even if the answer could not be sent.
                providerLog().warning(QStringLiteral("WatchTogether: Could not answer the join of ") + sender,
                                      errorText(std::current_exception()));
            }
        }
        notifyListeners();
        return;
    }
    const std::optional<QString> name = m_participants->displayNameFor(sender);
    m_participants->remove(sender);
    if (name)
        m_participants->noticeLeft(sender, *name);
    // A leave message from the host is deliberate, so the room ends at once, without the grace
    // period that a mere disconnect gets.
    if (m_session && !isHost() && isFromHost(sender))
        handleHostLeft();
    notifyListeners();
}

void WatchTogetherProvider::handleHostLeft()
{
    // Set first, so a disconnect of the host that arrives while the room is being left does not
    // start a grace period.
    m_hostEndedSession = true;
    // Runs before the leave, which clears the session and the controller.
    handleHostExitedPlayer();
    leaveSessionBestEffort();
}

void WatchTogetherProvider::handlePeerError(const PeerError &error)
{
    // For a guest whose declared host is not connected yet, this error is expected. Passing it on
    // would put the session into the error state although the host may still arrive.
    if (error.code() == QStringLiteral("not_in_room") && m_session && !isHost() && m_session->hostPeerId
        && m_peerService && !m_peerService->connectedPeers().contains(*m_session->hostPeerId)) {
        providerLog().debug(QStringLiteral(
                "WatchTogether: Declared host is not connected yet; keeping the retained-room join pending"));
        return;
    }
    providerLog().error(QStringLiteral("WatchTogether: Peer error: ") + error.message(), error.toString());
    // Only a connected session takes on an error, so a second peer error does not replace the text
    // of the first.
    if (!m_session || m_session->state != SessionState::connected)
        return;
    // An error with an underlying cause but no code is remembered as one that a reconnection may
    // clear; see handleReconnected. One with a code stays on show after a reconnect.
    if (error.cause() && !error.code())
        m_lastRecoverableError = error;
    else
        m_lastRecoverableError.reset();
    setSession(m_session->copyWith({.state = SessionState::error, .errorMessage = error.message()}));
    notifyListeners();
}

void WatchTogetherProvider::handleSessionEnded()
{
    if (isHost())
        return;
    providerLog().debug(QStringLiteral("WatchTogether: Relay confirmed that the host ended the room"));
    m_hostEndedSession = true;
    // Comes before the detach, while the session and the controller still exist.
    handleHostExitedPlayer();
    // The room is already over on the relay, so no leave is announced and the teardown below does
    // not release it.
    std::unique_ptr<WatchTogetherPeerService> service = detachLocalSession(false);
    if (service) {
        runDetached(finishPeerTeardown(std::move(service), false),
                    QStringLiteral("WatchTogether: Failed to close an ended relay session"), LogLevel::error);
    }
}

void WatchTogetherProvider::handleControlModeChanged(ControlMode mode)
{
    // Guests follow the mode they receive, while the host keeps the one it chose at creation. A
    // repeated mode returns here without a notification.
    if (!m_session || isHost() || m_session->controlMode == mode)
        return;
    setSession(m_session->copyWith({.controlMode = mode}));
    // The controller has to be told as well, or it would go on with the session it was built with.
    if (m_controller)
        m_controller->updateSession(*m_session);
    notifyListeners();
}

// ---- host reconnect grace period ------------------------------------------

void WatchTogetherProvider::startHostReconnectGracePeriod()
{
    // A second disconnect restarts the full period, and the earlier expiry no longer fires.
    m_hostReconnectTimer.stop();
    m_isHostReconnecting = true;
    providerLog().debug(QStringLiteral("WatchTogether: Host disconnected, waiting 15s for reconnection"));
    notifyListeners();
    m_hostReconnectTimer.start(hostReconnectGraceMs, [this] { handleHostReconnectGraceExpired(); });
}

void WatchTogetherProvider::cancelHostReconnectGracePeriod()
{
    m_hostReconnectTimer.stop();
    // The host's first connection also comes through here with no grace period running, and then
    // nothing has changed to report.
    if (!m_isHostReconnecting)
        return;
    m_isHostReconnecting = false;
    providerLog().debug(QStringLiteral("WatchTogether: Host reconnected, grace period cancelled"));
    notifyListeners();
}

void WatchTogetherProvider::handleHostReconnectGraceExpired()
{
    if (!m_isHostReconnecting)
        return;
    providerLog().debug(QStringLiteral("WatchTogether: Host reconnect grace period expired"));
    m_isHostReconnecting = false;
    // Forgotten so that a later reconnection of this peer's own socket does not clear the error
    // set below. The room is not left here: the session stays in the error state, and
    // onHostExitedPlayer, if set, is called.
    m_lastRecoverableError.reset();
    if (m_session) {
        setSession(m_session->copyWith(
                {.state = SessionState::error, .errorMessage = QStringLiteral("Host left the session")}));
    }
    if (onHostExitedPlayer)
        onHostExitedPlayer();
    notifyListeners();
}

// ---- player-screen forwards -----------------------------------------------

void WatchTogetherProvider::attachPlayer(const AttachRequest &request)
{
    // Without a room there is no controller, and the request is dropped, not kept for a later
    // room.
    if (!m_controller || !request.player) {
        providerLog().warning(QStringLiteral("WatchTogether: Cannot attach player - no sync controller"));
        return;
    }
    m_controller->attachPlayer(*request.player, request.firstFrameReady, request.title, request.ratingKey,
                               request.seekDelegate, request.serverId, request.startupHold);
    notifyListeners();
}

void WatchTogetherProvider::detachPlayer(bool exiting)
{
    if (!m_controller)
        return;
    m_controller->detachPlayer(exiting);
    notifyListeners();
}

void WatchTogetherProvider::onLocalSeek(std::chrono::milliseconds position)
{
    // The controller takes a plain number, and since the parameter is in milliseconds already,
    // count() needs no conversion.
    if (m_controller)
        m_controller->onLocalSeek(position.count());
}

void WatchTogetherProvider::setBackgrounded(bool backgrounded)
{
    if (m_controller)
        m_controller->setBackgrounded(backgrounded);
}

// ---- participants ---------------------------------------------------------

void WatchTogetherProvider::emitParticipantEvent(const ParticipantEvent &event)
{
    if (isDisposed())
        return;
    // These listeners hear the notice at once, inside the roster call that raised it. The signal
    // below is queued, so its handlers run after that call has finished.
    participantEvents.notify(event);
    QMetaObject::invokeMethod(
            this,
            [this, event] {
                // The event is captured by value, because the reference passed in is no longer
                // valid when the queued call runs. Disposal may have happened in between, hence
                // the second check.
                if (!isDisposed())
                    Q_EMIT participantEventOccurred(event.displayName, int(event.type));
            },
            Qt::QueuedConnection);
}

void WatchTogetherProvider::updateWaitingState()
{
    // The flag depends on this peer's role and on whether the room has an item, neither of which
    // the roster knows, so both are passed in with each update.
    m_participants->updateWaiting(isHost(), hasCurrentPlayback());
    notifyListeners();
}

} // namespace zorvan
