/*
 * Holds one session per tracker service for the active profile and keeps each tracker bound to it.
 * A session reaches its slot from the store on a profile change, from a sign-in through
 * runConnect, or from a tracker's refresh callback; after the first two, rebind passes it to the
 * tracker. Loads and sign-ins suspend while the profile may change, the user may disconnect or the
 * provider may be disposed, so resumed work checks tokens, profile id or slot generation before it
 * writes. One sign-in runs at a time across all services.
 */
#include "app/services/trackers/trackers_provider.h"

#include "app/services/trackers/app_trackers.h"
#include "app/services/trackers/device_code/device_code_auth.h"
#include "app/services/trackers/tracker.h"
#include "app/services/trackers/tracker_coordinator.h"
#include "app/services/trackers/tracker_deployment.h"
#include "app/services/trackers/trackers_log.h"
#include "app/utils/async/abort_controller.h"
#include "app/utils/async/task_helpers.h"
#include "app/utils/errors.h"
#include "app/utils/logging/app_logger.h"

namespace zorvan {

namespace {

// A service's position here is its index in m_slots, m_configured and the load arrays. The size 5
// is repeated in onActiveProfileChanged, so adding a service means changing both places.
constexpr std::array<TrackerService, 5> kSlotOrder{TrackerService::mal, TrackerService::anilist, TrackerService::simkl,
                                                   TrackerService::trakt, TrackerService::mdblist};

std::size_t slotIndex(TrackerService service)
{
    for (std::size_t i = 0; i < kSlotOrder.size(); ++i) {
        if (kSlotOrder[i] == service)
            return i;
    }
    return 0;
}

// The store and id are copies that live in this coroutine's frame. The target of `out` belongs to
// the caller and must outlive the load.
QCoro::Task<void> loadInto(TrackerAccountStore store, QString profileId, std::optional<TrackerSession> *out)
{
    *out = co_await store.load(std::move(profileId));
}

} // namespace

// The lookup keeps a reference, so `trackers` must outlive every copy of it.
TrackerLookup trackerLookupOf(AppTrackers &trackers)
{
    return [&trackers](TrackerService service) -> Tracker & { return trackers.byService(service); };
}

// Saving comes before assigning, so a session that could not be stored never becomes the live one.
// A step that throws is logged and gives false; a sign-in that yields no session gives false
// without a log line.
QCoro::Task<bool> runConnectPipeline(TrackerConnectSteps steps)
{
    try {
        std::optional<TrackerSession> session = co_await steps.authorize();
        if (!session)
            co_return false;
        TrackerSession enriched = co_await steps.enrich(std::move(*session));
        co_await steps.save(enriched);
        steps.assign(enriched);
        co_return true;
    } catch (...) {
        appLogger(lcTrackers())
                .warning(steps.logLabel + QStringLiteral(" connect failed"), errorText(std::current_exception()));
        co_return false;
    }
}

TrackersProvider::TrackersProvider(TrackersProviderServices services, QObject *parent)
    : DisposableChangeNotifier(parent),
      m_trackers(std::move(services.trackers)),
      m_coordinator(services.coordinator),
      m_pipeline(std::move(services.pipeline))
{
    const TrackerDeployment &deployment = services.deployment;
    m_malAuth = std::make_unique<MalAuthService>(services.makeClient, deployment.relay);
    m_anilistAuth = std::make_unique<AnilistAuthService>(services.makeClient, deployment.relay);
    m_simklAuth = std::make_unique<SimklAuthService>(deployment, services.makeClient);
    m_traktAuth = std::make_unique<TraktAuthService>(deployment, services.makeClient);
    m_mdblistAuth = std::make_unique<MdblistAuthService>(deployment, services.makeClient);
    m_apiEnvironment = std::make_shared<const TrackerApiEnvironment>(
            TrackerApiEnvironment{.deployment = deployment, .makeClient = services.makeClient});
    // Slots must be pushed in kSlotOrder, because slotIndex finds them by position: Simkl is 2, so
    // m_slots[2] and m_configured[2] are both its own.
    for (TrackerService service : kSlotOrder) {
        m_configured[slotIndex(service)] = deployment.isConfigured(service);
        m_slots.push_back(std::make_unique<Slot>(
                service, TrackerAccountStore::forService(service, services.preferences, services.vault)));
    }
}

TrackersProvider::~TrackersProvider()
{
    // Coroutines and callbacks may outlive the provider. Ending the guards lets them see that
    // through their tokens before they touch a member.
    m_life.end();
    m_connects.end();
    m_bindings.end();
}

TrackersProvider::Slot &TrackersProvider::slot(TrackerService service)
{
    return *m_slots[slotIndex(service)];
}

const TrackersProvider::Slot &TrackersProvider::slot(TrackerService service) const
{
    return *m_slots[slotIndex(service)];
}

const std::optional<TrackerSession> &TrackersProvider::session(TrackerService service) const
{
    return slot(service).session;
}

std::optional<QString> TrackersProvider::usernameOf(TrackerService service) const
{
    const std::optional<TrackerSession> &current = session(service);
    // An empty name counts as no name, so callers need to handle only one case.
    if (!current || !current->username || current->username->isEmpty())
        return std::nullopt;
    return current->username;
}

bool TrackersProvider::isConfigured(TrackerService service) const
{
    return m_configured[slotIndex(service)];
}

// Gives the slot's current session, or none, to its tracker together with fresh callbacks.
// Beginning a new generation retires the callbacks of the previous binding, so a late answer from
// the old client cannot change the slot. Call it after each replacement of slot.session made
// outside the tracker.
void TrackersProvider::rebind(Slot &slot)
{
    if (isDisposed())
        return;
    const QString profileId = m_profileId;
    const LifeGuard::Token generation = slot.generation.begin();
    const TrackerService service = slot.service;
    // Both callbacks act only while this rebind is the slot's newest one and
    // the provider is still bound to the same profile.
    auto current = [this, generation, profileId] {
        return generation.alive() && !isDisposed() && m_profileId == profileId;
    };
    // There is no rebind here: the refresh comes from the bound client itself, and a rebind would
    // begin a new generation and retire this very callback. The save uses the captured profile id.
    auto onUpdated = [this, current, service, profileId](const TrackerSession &refreshed) {
        if (!current())
            return;
        Slot &target = this->slot(service);
        target.session = refreshed;
        runDetached(target.store.save(profileId, refreshed),
                    QStringLiteral("Trackers: saving a refreshed session failed"));
        safeNotifyListeners();
    };
    auto onInvalidated = [this, current, service, profileId] {
        if (!current())
            return;
        Slot &target = this->slot(service);
        runDetached(target.store.clear(profileId), QStringLiteral("Trackers: clearing a rejected session failed"));
        target.session.reset();
        // Rebinding without a session signs the tracker out and starts a new generation, so a
        // repeated invalidation from the same old client does nothing.
        rebind(target);
        safeNotifyListeners();
    };
    // Simkl and AniList sessions are never refreshed: their trackers take the
    // invalidation alone.
    std::function<void(const TrackerSession &)> updated;
    if (service != TrackerService::simkl && service != TrackerService::anilist)
        updated = std::move(onUpdated);
    Tracker &tracker = m_trackers(service);
    // Set before the session, so that it is in place when the tracker builds its client.
    tracker.setApiEnvironment(m_apiEnvironment);
    tracker.rebindSession(slot.session, std::move(onInvalidated), std::move(updated));
}

// The running sign-in is cancelled first; then each slot is emptied and rebound under the new id,
// so that no tracker works with the former profile's account while the loads are pending. No
// profile is treated as an empty id and takes the same path.
QCoro::Task<void> TrackersProvider::onActiveProfileChanged(std::optional<QString> profileId)
{
    cancelConnect();
    const QString id = profileId.value_or(QString());
    m_coordinator.onActiveProfileChanged(id);
    const LifeGuard::Token binding = m_bindings.begin();
    m_profileId = id;
    for (const std::unique_ptr<Slot> &each : m_slots) {
        each->session.reset();
        rebind(*each);
    }
    safeNotifyListeners();
    std::array<std::uint64_t, 5> recorded{};
    // Recorded after the rebinds above, which begin new generations themselves. Recorded before
    // them, each slot would look changed after the loads and every loaded session would be
    // dropped.
    for (std::size_t i = 0; i < m_slots.size(); ++i)
        recorded[i] = m_slots[i]->generation.generation();

    // The five loads run together; their results stay in this frame.
    std::array<std::optional<TrackerSession>, 5> loaded;
    std::vector<QCoro::Task<void>> loads;
    for (std::size_t i = 0; i < m_slots.size(); ++i)
        loads.push_back(loadInto(m_slots[i]->store, id, &loaded[i]));
    co_await binding.guard(awaitAll(std::move(loads)));
    // If the profile went from A to B while A's sessions were loading, they must not land in B's
    // slots.
    if (isDisposed() || m_profileId != id)
        co_return;
    for (std::size_t i = 0; i < m_slots.size(); ++i) {
        Slot &each = *m_slots[i];
        // A connect or a disconnect since the binding began keeps its own state.
        if (each.generation.generation() != recorded[i])
            continue;
        each.session = std::move(loaded[i]);
        rebind(each);
    }
    // These follow the rebinds so that queued writes meet trackers that already hold the new
    // profile's sessions.
    m_coordinator.invalidateResolverCache();
    m_coordinator.flushWriteQueue();
    safeNotifyListeners();
}

// Covers only the services that sign in with a device code. MyAnimeList and AniList go through the
// relay and give null.
DeviceCodeAuthServiceBase *TrackersProvider::deviceCodeService(TrackerService service) const
{
    switch (service) {
    case TrackerService::trakt:
        return m_traktAuth.get();
    case TrackerService::simkl:
        return m_simklAuth.get();
    case TrackerService::mdblist:
        return m_mdblistAuth.get();
    default:
        return nullptr;
    }
}

QCoro::Task<bool> TrackersProvider::connectTrakt(OnDeviceCode onCode)
{
    auto authorize = [this, onCode](AbortController &cancel) {
        // The reference to `cancel` stays valid because runConnect's frame shares ownership of the
        // controller until the sign-in has ended. The other connect methods rely on this too.
        return m_traktAuth->authorize(cancel, onCode, [&cancel] { return cancel.isAborted(); });
    };
    return runConnect(TrackerService::trakt, std::move(authorize));
}

QCoro::Task<bool> TrackersProvider::connectSimkl(OnDeviceCode onCode)
{
    auto authorize = [this, onCode](AbortController &cancel) {
        return m_simklAuth->authorize(cancel, onCode, [&cancel] { return cancel.isAborted(); });
    };
    return runConnect(TrackerService::simkl, std::move(authorize));
}

QCoro::Task<bool> TrackersProvider::connectMdblist(OnDeviceCode onCode)
{
    auto authorize = [this, onCode](AbortController &cancel) {
        return m_mdblistAuth->authorize(cancel, onCode, [&cancel] { return cancel.isAborted(); });
    };
    return runConnect(TrackerService::mdblist, std::move(authorize));
}

QCoro::Task<bool> TrackersProvider::connectMal(OnRelayStart onStart)
{
    auto authorize = [this, onStart](AbortController &cancel) {
        return m_malAuth->authorize(cancel, onStart, [&cancel] { return cancel.isAborted(); });
    };
    return runConnect(TrackerService::mal, std::move(authorize));
}

QCoro::Task<bool> TrackersProvider::connectAnilist(OnRelayStart onStart)
{
    auto authorize = [this, onStart](AbortController &cancel) {
        return m_anilistAuth->authorize(cancel, onStart, [&cancel] { return cancel.isAborted(); });
    };
    return runConnect(TrackerService::anilist, std::move(authorize));
}

QCoro::Task<bool>
TrackersProvider::runConnect(TrackerService service,
                             std::function<QCoro::Task<std::optional<TrackerSession>>(AbortController &)> authorize)
{
    // An account must be disconnected before the same service can connect again. A cancelled
    // sign-in also still blocks new ones, because m_connecting is cleared only when its coroutine
    // has run to the end.
    if (isDisposed() || m_connecting || session(service))
        co_return false;
    const QString profileId = m_profileId;
    const LifeGuard::Token connect = m_connects.begin();
    const LifeGuard::Token life = m_life.token();
    m_connecting = service;
    // The frame keeps its signal alive for the sign-in, whatever comes of the provider.
    m_cancelSignal = std::make_shared<AbortController>();
    const std::shared_ptr<AbortController> signal = m_cancelSignal;
    safeNotifyListeners();

    // The life token is asked first: once it is dead the provider may be gone, and the short
    // circuit keeps the member reads after it from happening.
    auto isCurrent = [this, connect, life, service, profileId] {
        return life.alive() && connect.alive() && !isDisposed() && m_connecting == service && m_profileId == profileId;
    };
    // Set by the assign step through a reference into this frame, which stays alive because it
    // awaits the pipeline.
    bool assigned = false;
    TrackerConnectSteps steps;
    steps.logLabel = enumName(service);
    steps.authorize = [isCurrent, authorize, signal]() -> QCoro::Task<std::optional<TrackerSession>> {
        // The inner lambda captures nothing and takes everything as parameters, which are copied
        // into its coroutine frame. Captures would live in the closure instead, which can be
        // destroyed while the coroutine is suspended.
        return [](decltype(isCurrent) current, decltype(authorize) run,
                  std::shared_ptr<AbortController> cancelSignal) -> QCoro::Task<std::optional<TrackerSession>> {
            if (!current())
                co_return std::nullopt;
            std::optional<TrackerSession> made = co_await run(*cancelSignal);
            // Checked again after the wait: a sign-in that completes just as the user cancels or
            // switches profile counts as no session.
            if (!current())
                co_return std::nullopt;
            co_return made;
        }(isCurrent, authorize, signal);
    };
    // The per-service API clients that would report the account's name are
    // not part of this build: the session stays as the sign-in made it, and
    // the screens show such an account as "Connected".
    steps.enrich = [](TrackerSession made) -> QCoro::Task<TrackerSession> {
        return [](TrackerSession value) -> QCoro::Task<TrackerSession> { co_return value; }(std::move(made));
    };
    steps.save = [this, isCurrent, service, profileId](TrackerSession made) -> QCoro::Task<void> {
        // A sign-in that lost its place between the steps must not write to the store; it gets a
        // task that does nothing, and the assign step then refuses as well.
        if (!isCurrent())
            return []() -> QCoro::Task<void> { co_return; }();
        return slot(service).store.save(profileId, std::move(made));
    };
    steps.assign = [this, isCurrent, service, &assigned](TrackerSession made) {
        if (!isCurrent())
            return;
        Slot &target = slot(service);
        target.session = std::move(made);
        // Besides binding the tracker, this moves the slot to a new generation, so a profile load
        // still under way will not overwrite the new session.
        rebind(target);
        m_coordinator.invalidateResolverCache();
        m_coordinator.flushWriteQueue();
        assigned = true;
    };

    bool result = false;
    std::exception_ptr failure;
    // The pipeline is handed in and may throw. The exception is held until the state below is
    // cleared; otherwise m_connecting would stay set and block later sign-ins.
    try {
        result = co_await m_pipeline(std::move(steps));
    } catch (...) {
        failure = std::current_exception();
    }
    // With the life token dead the provider may no longer exist, so nothing of it is touched and
    // only the result is passed on.
    if (life.alive()) {
        if (m_cancelSignal == signal) {
            m_cancelSignal->abort();
            m_cancelSignal.reset();
        }
        m_connecting.reset();
        safeNotifyListeners();
    }
    if (failure)
        std::rethrow_exception(failure);
    // The pipeline can report success although the assign step found the sign-in out of date; only
    // a session that reached its slot counts as connected.
    co_return result &&assigned;
}

void TrackersProvider::invalidateConnect(std::optional<TrackerService> service)
{
    // With a service given, only that service's sign-in is cancelled: disconnecting Trakt leaves a
    // running MyAnimeList sign-in alone. With none given, whichever is running ends.
    if (service && service != m_connecting)
        return;
    // Superseded before the abort, so that code woken by the abort already finds itself out of
    // date. m_connecting is left for runConnect to clear.
    m_connects.supersede();
    if (m_cancelSignal)
        m_cancelSignal->abort();
}

void TrackersProvider::cancelConnect()
{
    invalidateConnect(std::nullopt);
}

// Cancelling the service's sign-in and rebinding come first, so neither that sign-in, a pending
// load nor the old client's callbacks can bring the session back. Listeners hear of the sign-out
// before the stored copy is cleared, and a failure to clear reaches the caller.
QCoro::Task<void> TrackersProvider::clearAndRebind(TrackerService service)
{
    invalidateConnect(service);
    Slot &target = slot(service);
    target.session.reset();
    rebind(target);
    safeNotifyListeners();
    co_await target.store.clear(m_profileId);
}

QCoro::Task<void> TrackersProvider::disconnect(TrackerService service)
{
    // Trakt and MDBList also revoke the token at the service once their API
    // clients exist; without them the local session is all there is to end.
    return clearAndRebind(service);
}

QCoro::Task<void> TrackersProvider::disconnectTrakt()
{
    return disconnect(TrackerService::trakt);
}

QCoro::Task<void> TrackersProvider::disconnectSimkl()
{
    return disconnect(TrackerService::simkl);
}

QCoro::Task<void> TrackersProvider::disconnectMdblist()
{
    return disconnect(TrackerService::mdblist);
}

QCoro::Task<void> TrackersProvider::disconnectMal()
{
    return disconnect(TrackerService::mal);
}

QCoro::Task<void> TrackersProvider::disconnectAnilist()
{
    return disconnect(TrackerService::anilist);
}

// A second call does nothing. Sessions stay in their slots, but rebind returns at once from here
// on. Closing the sign-in services also closes the clients they own, so none may be used
// afterwards.
void TrackersProvider::dispose()
{
    if (isDisposed())
        return;
    // Disposed first: a connect that ends while its sign-in is cancelled and
    // its clients closed below tells no one.
    DisposableChangeNotifier::dispose();
    cancelConnect();
    m_malAuth->dispose();
    m_anilistAuth->dispose();
    m_simklAuth->dispose();
    m_traktAuth->dispose();
    m_mdblistAuth->dispose();
}

} // namespace zorvan
