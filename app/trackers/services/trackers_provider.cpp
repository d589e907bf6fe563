/*
 * Signs tracker accounts in and out and keeps one slot per tracker with the active profile's
 * session. The constructor loads no session; onActiveProfileChanged empties the slots, loads the
 * stored sessions and hands them to the trackers through rebind. A connect goes through
 * runConnect, which gives a pipeline its authorize, enrich, save and assign steps. A disconnect
 * clears the slot and the store, then revokes the old token for Trakt and MDBList. Connects, loads
 * and tracker callbacks check a guard token, slot generation or profile id before they change a
 * slot, so late results are dropped.
 */
#include "app/trackers/services/trackers_provider.h"

#include "app/trackers/services/anilist/anilist_client.h"
#include "app/trackers/services/app_trackers.h"
#include "app/trackers/services/device_code/device_code_auth.h"
#include "app/trackers/services/mal/mal_client.h"
#include "app/trackers/services/mdblist/mdblist_client.h"
#include "app/trackers/services/simkl/simkl_client.h"
#include "app/trackers/services/tracker.h"
#include "app/trackers/services/tracker_coordinator.h"
#include "app/trackers/services/tracker_deployment.h"
#include "app/trackers/services/tracker_session_enrichment.h"
#include "app/trackers/services/trackers_log.h"
#include "app/trackers/services/trakt/trakt_client.h"
#include "app/utils/async/abort_controller.h"
#include "app/utils/async/task_helpers.h"
#include "app/utils/errors.h"
#include "app/utils/logging/app_logger.h"

namespace zorvan {

namespace {

// Fixes each tracker's position in m_slots and m_configured: the constructor fills both in this
// order and slotIndex finds it again, so MAL is 0 and Trakt is 3. The five-element arrays in
// onActiveProfileChanged must grow with this list.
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

QCoro::Task<void> loadInto(TrackerAccountStore store, QString profileId, std::optional<TrackerSession> *out)
{
    *out = co_await store.load(std::move(profileId));
}

using Environment = std::shared_ptr<const TrackerApiEnvironment>;

void ignoreInvalidation() {}
void ignoreSessionUpdate(const TrackerSession &) {}

// The platform HTTP client a throw-away API client owns.
std::shared_ptr<HttpStreamClient> httpClientOf(const TrackerApiEnvironment &environment)
{
    // Checked first, so that a missing factory raises an error naming the problem. In revokeAfter
    // the throw lands in the try block and reaches onFailure.
    if (!environment.makeClient)
        throw StateError(QStringLiteral("No HTTP client for the tracker API"));
    return environment.makeClient();
}

// Throw-away clients bound to `session`: their invalidation and refresh
// callbacks do nothing, as the session is not the slot's (yet, or any more).
std::shared_ptr<TraktClient> traktClientOf(const Environment &environment, const TrackerSession &session,
                                           std::function<void(const TrackerSession &)> onUpdated = ignoreSessionUpdate)
{
    return std::make_shared<TraktClient>(session, ignoreInvalidation, std::move(onUpdated), environment->deployment,
                                         httpClientOf(*environment));
}

std::shared_ptr<MdblistClient>
mdblistClientOf(const Environment &environment, const TrackerSession &session,
                std::function<void(const TrackerSession &)> onUpdated = ignoreSessionUpdate)
{
    return std::make_shared<MdblistClient>(session, ignoreInvalidation, std::move(onUpdated), *environment);
}

// A session the name's client refreshed on its way (its token was refused);
// the service may have retired the signed-in tokens by then.
using RefreshedSession = std::shared_ptr<std::optional<TrackerSession>>;

// The client's callback and onRefreshedTokens share one holder, because the refresh happens in the
// middle of a request and is read once that request is over. A second refresh overwrites the
// first.
std::function<void(const TrackerSession &)> keepInto(RefreshedSession refreshed)
{
    return [refreshed](const TrackerSession &session) { *refreshed = session; };
}

// The enriched session, on the tokens of a refresh made while the name was
// asked for when there was one.
QCoro::Task<TrackerSession> onRefreshedTokens(QCoro::Task<TrackerSession> enriching, RefreshedSession refreshed)
{
    TrackerSession enriched = co_await std::move(enriching);
    // Read only after the wait, as the client fills the holder while the name request runs.
    // Without the swap the connect would save the tokens from before the refresh.
    if (!*refreshed)
        co_return enriched;
    co_return enriched.renewedWith(**refreshed);
}

// A member that names the account: none when absent or null; present but not
// text, the answer is refused.
std::optional<QString> nameMember(const JsonValue &object, std::string_view member, const QString &what)
{
    const JsonValue value = object.member(member);
    if (value.isNull())
        return std::nullopt;
    std::optional<QString> text = value.text();
    if (!text)
        throw TypeError(what + QStringLiteral(" is not text"));
    return text;
}

QCoro::Task<std::optional<QString>> traktUsername(TraktClient &client)
{
    const TraktUser user = co_await client.getUserSettings();
    if (user.username.isEmpty())
        co_return std::nullopt;
    co_return QString(user.username);
}

QCoro::Task<std::optional<QString>> simklUsername(SimklClient &client)
{
    const std::optional<JsonValue> settings = co_await client.getUserSettings();
    if (!settings)
        co_return std::nullopt;
    const JsonValue user = settings->member("user");
    // An answer without a user object gives no name, while {"user": {"name": 5}} goes on to
    // nameMember and raises TypeError.
    if (!user.isObject())
        co_return std::nullopt;
    co_return nameMember(user, "name", QStringLiteral("Simkl user name"));
}

QCoro::Task<std::optional<QString>> mdblistUsername(MdblistClient &client)
{
    const std::optional<JsonValue> user = co_await client.getUser();
    if (!user)
        co_return std::nullopt;
    co_return nameMember(*user, "username", QStringLiteral("MDBList user name"));
}

QCoro::Task<std::optional<QString>> malUsername(MalClient &client)
{
    const std::optional<JsonValue> user = co_await client.getMyUser();
    if (!user)
        co_return std::nullopt;
    co_return nameMember(*user, "name", QStringLiteral("MyAnimeList user name"));
}

QCoro::Task<std::optional<QString>> anilistUsername(AnilistClient &client)
{
    co_return co_await client.getViewerName();
}

// The disconnect's last step once the slot and the store are cleared: the
// service is asked to forget the old token, and its client is closed whatever
// the answer. A failure goes to `onFailure`.
template <typename Client>
QCoro::Task<void> revokeAfter(QCoro::Task<void> cleared, std::optional<TrackerSession> old, Environment environment,
                              std::shared_ptr<Client> (*clientOf)(const Environment &, const TrackerSession &,
                                                                  std::function<void(const TrackerSession &)>),
                              void (*onFailure)(std::exception_ptr))
{
    // If the local clearing fails, its exception leaves here and no revoke is sent.
    co_await std::move(cleared);
    if (!old || !environment)
        co_return;
    std::shared_ptr<Client> client;
    std::exception_ptr failure;
    try {
        // The update callback is passed explicitly, because default arguments do not carry over to
        // a function pointer. Making the client may throw as well, so `client` can still be null
        // after the try block.
        client = clientOf(environment, *old, ignoreSessionUpdate);
        co_await client->revoke();
    } catch (...) {
        // Kept rather than handled here, so that the client is disposed before onFailure runs,
        // which for MDBList throws.
        failure = std::current_exception();
    }
    if (client)
        client->dispose();
    if (failure)
        onFailure(failure);
}

// Trakt's failed revoke only logs, as the account is gone here already.
void logTraktRevokeFailure(std::exception_ptr failure)
{
    appLogger(lcTrackers())
            .warning(QStringLiteral("Trakt: token revoke failed (already disconnected locally)"), errorText(failure));
}

// MDBList's revoke logs its own failures; what it raises still reaches the
// caller, after the client is closed.
void raiseMdblistRevokeFailure(std::exception_ptr failure)
{
    std::rethrow_exception(failure);
}

} // namespace

TrackerLookup trackerLookupOf(AppTrackers &trackers)
{
    return [&trackers](TrackerService service) -> Tracker & { return trackers.byService(service); };
}

// Runs the four steps in order and stops at the first that fails. Saving comes before assigning,
// so a session that could not be stored never reaches the slot. An exception from a step is logged
// and becomes false; a sign-in that yields no session gives false without a log line.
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

// Creates the auth services and one empty slot per tracker, but binds no tracker yet; that waits
// for onActiveProfileChanged. makeClient is copied each time, because every auth service and the
// shared API environment need it.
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
    for (TrackerService service : kSlotOrder) {
        m_configured[slotIndex(service)] = deployment.isConfigured(service);
        m_slots.push_back(std::make_unique<Slot>(
                service, TrackerAccountStore::forService(service, services.preferences, services.vault)));
    }
}

// Suspended work can hold its tokens longer than the provider lives. Ending the guards makes those
// tokens dead, which runConnect checks before it touches a member.
TrackersProvider::~TrackersProvider()
{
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

// Treats an empty name like a missing one, so callers get either a text to show or none.
std::optional<QString> TrackersProvider::usernameOf(TrackerService service) const
{
    const std::optional<TrackerSession> &current = session(service);
    if (!current || !current->username || current->username->isEmpty())
        return std::nullopt;
    return current->username;
}

bool TrackersProvider::isConfigured(TrackerService service) const
{
    return m_configured[slotIndex(service)];
}

// Hands the slot's present session, or none, to its tracker. Except for a token refresh, a change
// of slot.session must be followed by a rebind, or the tracker keeps working with the former
// session. Beginning a new generation also retires the callbacks of the previous binding.
void TrackersProvider::rebind(Slot &slot)
{
    if (isDisposed())
        return;
    // Copied, as m_profileId may have changed when a callback runs. If the slot was bound for
    // profile "a" and "b" is active now, `current` is false and the tokens of "a" are not put into
    // the slot of "b".
    const QString profileId = m_profileId;
    const LifeGuard::Token generation = slot.generation.begin();
    const TrackerService service = slot.service;
    // Both callbacks act only while this rebind is the slot's newest one and
    // the provider is still bound to the same profile.
    auto current = [this, generation, profileId] {
        return generation.alive() && !isDisposed() && m_profileId == profileId;
    };
    auto onUpdated = [this, current, service, profileId](const TrackerSession &refreshed) {
        if (!current())
            return;
        Slot &target = this->slot(service);
        // The tracker's own client made this refresh, so the slot is updated without a rebind. The
        // generation stays the same, and later refreshes from that client still pass `current`.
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
        // Gives the tracker the now empty session and starts a new generation, so a second
        // rejection reported through the old callbacks finds `current` false and does nothing.
        rebind(target);
        safeNotifyListeners();
    };
    // Simkl and AniList sessions are never refreshed: their trackers take the
    // invalidation alone.
    std::function<void(const TrackerSession &)> updated;
    if (service != TrackerService::simkl && service != TrackerService::anilist)
        updated = std::move(onUpdated);
    Tracker &tracker = m_trackers(service);
    tracker.setApiEnvironment(m_apiEnvironment);
    tracker.rebindSession(slot.session, std::move(onInvalidated), std::move(updated));
}

// Works in two phases. Before any wait it empties and rebinds the slots, so the former profile's
// sessions are out of use at once; then it loads the stored sessions and fills the slots that
// nothing else has changed meanwhile. No profile is treated as the empty id.
QCoro::Task<void> TrackersProvider::onActiveProfileChanged(std::optional<QString> profileId)
{
    // Comes before m_profileId changes, so a sign-in begun for the former profile cannot fill a
    // slot of the new one.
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
    // Taken after the rebinds above, as each of them moves its slot's generation on. If the user
    // signs in to Trakt while the loads run, only slot 3 differs afterwards: it keeps the new
    // session and the other four take their loaded ones.
    std::array<std::uint64_t, 5> recorded{};
    for (std::size_t i = 0; i < m_slots.size(); ++i)
        recorded[i] = m_slots[i]->generation.generation();

    // The five loads run together; their results stay in this frame.
    std::array<std::optional<TrackerSession>, 5> loaded;
    std::vector<QCoro::Task<void>> loads;
    for (std::size_t i = 0; i < m_slots.size(); ++i)
        loads.push_back(loadInto(m_slots[i]->store, id, &loaded[i]));
    co_await binding.guard(awaitAll(std::move(loads)));
    // Comparing ids does not reveal a switch from "a" to "b" and back to "a". The generation check
    // in the loop below does, because each switch rebinds the slots.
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
    m_coordinator.invalidateResolverCache();
    m_coordinator.flushWriteQueue();
    safeNotifyListeners();
}

// Gives null for MAL and AniList, whose sign-in goes through the relay, so callers must check the
// result.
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

namespace {

// The authorization step of a connect through `auth` (whose service lives as
// long as the provider), stopped when the connect's controller aborts.
template <typename Auth, typename Callback>
auto authorizeThrough(Auth &auth, Callback onStep)
{
    // Holds the auth service by reference and the callback by copy. The polling function refers to
    // `cancel`, so the controller must live until the sign-in ends; the shared signal in
    // runConnect sees to that.
    return [&auth, onStep = std::move(onStep)](AbortController &cancel) {
        return auth.authorize(cancel, onStep, [&cancel] { return cancel.isAborted(); });
    };
}

} // namespace

QCoro::Task<bool> TrackersProvider::connectTrakt(OnDeviceCode onCode)
{
    return runConnect(TrackerService::trakt, authorizeThrough(*m_traktAuth, std::move(onCode)));
}

QCoro::Task<bool> TrackersProvider::connectSimkl(OnDeviceCode onCode)
{
    return runConnect(TrackerService::simkl, authorizeThrough(*m_simklAuth, std::move(onCode)));
}

QCoro::Task<bool> TrackersProvider::connectMdblist(OnDeviceCode onCode)
{
    return runConnect(TrackerService::mdblist, authorizeThrough(*m_mdblistAuth, std::move(onCode)));
}

QCoro::Task<bool> TrackersProvider::connectMal(OnRelayStart onStart)
{
    return runConnect(TrackerService::mal, authorizeThrough(*m_malAuth, std::move(onStart)));
}

QCoro::Task<bool> TrackersProvider::connectAnilist(OnRelayStart onStart)
{
    return runConnect(TrackerService::anilist, authorizeThrough(*m_anilistAuth, std::move(onStart)));
}

// Runs one sign-in from start to end. It returns false at once when the provider is disposed, the
// tracker already has a session, or a sign-in of whichever tracker is running. m_connecting stays
// set after a cancel until the pipeline has returned, so a new connect is refused until then.
QCoro::Task<bool>
TrackersProvider::runConnect(TrackerService service,
                             std::function<QCoro::Task<std::optional<TrackerSession>>(AbortController &)> authorize)
{
    if (isDisposed() || m_connecting || session(service))
        co_return false;
    const QString profileId = m_profileId;
    // The two tokens differ in reach: `connect` dies when this sign-in is cancelled, `life` only
    // when the provider is destroyed. The clean-up at the end must run after a cancel too, so it
    // asks `life` alone.
    const LifeGuard::Token connect = m_connects.begin();
    const LifeGuard::Token life = m_life.token();
    m_connecting = service;
    // The frame keeps its signal alive for the sign-in, whatever comes of the provider.
    m_cancelSignal = std::make_shared<AbortController>();
    const std::shared_ptr<AbortController> signal = m_cancelSignal;
    safeNotifyListeners();

    auto isCurrent = [this, connect, life, service, profileId] {
        // `life` is tested first: once the provider is gone, the short circuit keeps its members
        // from being read.
        return life.alive() && connect.alive() && !isDisposed() && m_connecting == service && m_profileId == profileId;
    };
    // Records that the slot was really filled, because outdated save and assign steps return
    // normally and the pipeline cannot tell.
    bool assigned = false;
    TrackerConnectSteps steps;
    steps.logLabel = enumName(service);
    steps.authorize = [isCurrent, authorize, signal]() -> QCoro::Task<std::optional<TrackerSession>> {
        // This coroutine lambda captures nothing and gets its state as parameters, which are
        // copied into its frame. Captures would live in the closure instead, which may be gone
        // when the coroutine resumes.
        return [](decltype(isCurrent) current, decltype(authorize) run,
                  std::shared_ptr<AbortController> cancelSignal) -> QCoro::Task<std::optional<TrackerSession>> {
            if (!current())
                co_return std::nullopt;
            std::optional<TrackerSession> made = co_await run(*cancelSignal);
            if (!current())
                co_return std::nullopt;
            co_return made;
        }(isCurrent, authorize, signal);
    };
    steps.enrich = enrichmentOf(service);
    steps.save = [this, isCurrent, service, profileId](TrackerSession made) -> QCoro::Task<void> {
        // A connect that is no longer current stores nothing and returns a finished task, so the
        // pipeline goes on to assign, which refuses as well.
        if (!isCurrent())
            return []() -> QCoro::Task<void> { co_return; }();
        return slot(service).store.save(profileId, std::move(made));
    };
    steps.assign = [this, isCurrent, service, &assigned](TrackerSession made) {
        if (!isCurrent())
            return;
        Slot &target = slot(service);
        target.session = std::move(made);
        rebind(target);
        m_coordinator.invalidateResolverCache();
        m_coordinator.flushWriteQueue();
        assigned = true;
    };

    bool result = false;
    std::exception_ptr failure;
    // The pipeline is supplied from outside and may throw. The exception is held back until
    // m_connecting is cleared, or every later connect would be refused.
    try {
        result = co_await m_pipeline(std::move(steps));
    } catch (...) {
        failure = std::current_exception();
    }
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
    // For example, a cancel during enrichment still lets runConnectPipeline return true, but
    // `assigned` is false, so the caller gets false.
    co_return result &&assigned;
}

// With a service, cancels only a sign-in of that service; with none, whichever is running. When
// nothing is running, m_connecting is empty and differs from every service, so the call returns
// early.
void TrackersProvider::invalidateConnect(std::optional<TrackerService> service)
{
    if (service && service != m_connecting)
        return;
    // Done before the abort, so that whatever the abort wakes already finds its connect token
    // dead.
    m_connects.supersede();
    if (m_cancelSignal)
        m_cancelSignal->abort();
}

void TrackersProvider::cancelConnect()
{
    invalidateConnect(std::nullopt);
}

// Stops a running sign-in of this tracker, then empties the slot and notifies before waiting for
// the store, so listeners see the account gone at once. If the store fails, the slot stays empty
// and the caller gets the exception.
QCoro::Task<void> TrackersProvider::clearAndRebind(TrackerService service)
{
    invalidateConnect(service);
    Slot &target = slot(service);
    target.session.reset();
    rebind(target);
    safeNotifyListeners();
    co_await target.store.clear(m_profileId);
}

// Builds the step that asks the service for the account name with a throw-away client. The step
// captures the shared environment and not `this`, so it does not depend on the provider's
// lifetime. Trakt, MDBList and MAL clients can refresh tokens on the way, so each call makes a
// holder for onRefreshedTokens.
std::function<QCoro::Task<TrackerSession>(TrackerSession)> TrackersProvider::enrichmentOf(TrackerService service) const
{
    const Environment environment = m_apiEnvironment;
    switch (service) {
    case TrackerService::trakt:
        return [environment](TrackerSession made) {
            const RefreshedSession refreshed = std::make_shared<std::optional<TrackerSession>>();
            return onRefreshedTokens(enrichTrackerSessionUsername<TraktClient>(
                                             [environment, refreshed](const TrackerSession &session) {
                                                 return traktClientOf(environment, session, keepInto(refreshed));
                                             },
                                             QStringLiteral("Trakt: getUserSettings failed (non-fatal)"), traktUsername,
                                             std::move(made)),
                                     refreshed);
        };
    case TrackerService::simkl:
        return [environment](TrackerSession made) {
            return enrichTrackerSessionUsername<SimklClient>(
                    [environment](const TrackerSession &session) {
                        return std::make_shared<SimklClient>(session, ignoreInvalidation,
                                                             SimklConstants(environment->deployment),
                                                             httpClientOf(*environment));
                    },
                    QStringLiteral("Simkl: getUserSettings failed (non-fatal)"), simklUsername, std::move(made));
        };
    case TrackerService::mdblist:
        return [environment](TrackerSession made) {
            const RefreshedSession refreshed = std::make_shared<std::optional<TrackerSession>>();
            return onRefreshedTokens(enrichTrackerSessionUsername<MdblistClient>(
                                             [environment, refreshed](const TrackerSession &session) {
                                                 return mdblistClientOf(environment, session, keepInto(refreshed));
                                             },
                                             QStringLiteral("MDBList: getUser failed (non-fatal)"), mdblistUsername,
                                             std::move(made)),
                                     refreshed);
        };
    case TrackerService::mal:
        return [environment](TrackerSession made) {
            const RefreshedSession refreshed = std::make_shared<std::optional<TrackerSession>>();
            return onRefreshedTokens(
                    enrichTrackerSessionUsername<MalClient>(
                            [environment, refreshed](const TrackerSession &session) {
                                return std::make_shared<MalClient>(session, environment->deployment,
                                                                   environment->makeClient, ignoreInvalidation,
                                                                   keepInto(refreshed));
                            },
                            QStringLiteral("MAL: getMyUser failed (non-fatal)"), malUsername, std::move(made)),
                    refreshed);
        };
    case TrackerService::anilist:
        return [environment](TrackerSession made) {
            return enrichTrackerSessionUsername<AnilistClient>(
                    [environment](const TrackerSession &session) {
                        return std::make_shared<AnilistClient>(session, environment->deployment.anilistApiBase,
                                                               environment->makeClient, ignoreInvalidation);
                    },
                    QStringLiteral("AniList: getViewerName failed (non-fatal)"), anilistUsername, std::move(made));
        };
    }
    throw StateError(QStringLiteral("Unknown tracker service"));
}

// Trakt and MDBList also revoke the token, the others only clear locally. A failed Trakt revoke is
// logged, while a failed MDBList revoke reaches the caller although the account is already gone
// here.
QCoro::Task<void> TrackersProvider::disconnect(TrackerService service)
{
    // The old session is what the revoke sends; the slot has none once it starts.
    std::optional<TrackerSession> old = session(service);
    switch (service) {
    case TrackerService::trakt:
        return revokeAfter<TraktClient>(clearAndRebind(service), std::move(old), m_apiEnvironment, traktClientOf,
                                        logTraktRevokeFailure);
    case TrackerService::mdblist:
        return revokeAfter<MdblistClient>(clearAndRebind(service), std::move(old), m_apiEnvironment, mdblistClientOf,
                                          raiseMdblistRevokeFailure);
    default:
        return clearAndRebind(service);
    }
}

// Returns the client the tracker itself holds, not a new one. The result is null when the slot has
// no session, and also when the tracker's client is of another type, as the dynamic cast then
// fails.
template <typename Client>
std::shared_ptr<Client> TrackersProvider::catalogClient(TrackerService service) const
{
    if (!session(service))
        return nullptr;
    return std::dynamic_pointer_cast<Client>(m_trackers(service).trackerClient());
}

std::shared_ptr<TraktClient> TrackersProvider::traktCatalogClient() const
{
    return catalogClient<TraktClient>(TrackerService::trakt);
}

std::shared_ptr<SimklClient> TrackersProvider::simklCatalogClient() const
{
    return catalogClient<SimklClient>(TrackerService::simkl);
}

std::shared_ptr<MdblistClient> TrackersProvider::mdblistCatalogClient() const
{
    return catalogClient<MdblistClient>(TrackerService::mdblist);
}

std::shared_ptr<MalClient> TrackersProvider::malCatalogClient() const
{
    return catalogClient<MalClient>(TrackerService::mal);
}

std::shared_ptr<AnilistClient> TrackersProvider::anilistCatalogClient() const
{
    return catalogClient<AnilistClient>(TrackerService::anilist);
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

// Later calls return at once. The slots keep their sessions, but rebind and the tracker callbacks
// do nothing from here on.
void TrackersProvider::dispose()
{
    if (isDisposed())
        return;
    // Disposed first: a connect that ends while its sign-in is cancelled and
    // its clients closed below tells no one.
    DisposableChangeNotifier::dispose();
    // A cancelled runConnect still clears m_connecting afterwards, since m_life ends only in the
    // destructor.
    cancelConnect();
    m_malAuth->dispose();
    m_anilistAuth->dispose();
    m_simklAuth->dispose();
    m_traktAuth->dispose();
    m_mdblistAuth->dispose();
}

} // namespace zorvan
