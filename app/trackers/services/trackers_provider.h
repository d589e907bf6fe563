#pragma once

#include "app/mixins/disposable_change_notifier.h"
#include "app/trackers/core/tracker_service.h"
#include "app/trackers/core/tracker_session.h"
#include "app/trackers/services/oauth_proxy/oauth_proxy_auth.h"
#include "app/trackers/services/tracker_account_store.h"
#include "app/trackers/services/tracker_api_environment.h"
#include "app/utils/async/life_guard.h"

#include <QCoroTask>
#include <QString>

#include <array>
#include <functional>
#include <memory>
#include <optional>

namespace zorvan {

class AbortController;
class AnilistClient;
class AppTrackers;
class DeviceCodeAuthServiceBase;
class MalClient;
class MdblistAuthService;
class MdblistClient;
class PreferenceServices;
class SimklAuthService;
class SimklClient;
class TokenVault;
class Tracker;
class TrackerCoordinator;
class TraktAuthService;
class TraktClient;
struct DeviceCode;
struct TrackerDeployment;

// The steps of one account connect, in the order runConnectPipeline runs them.
struct TrackerConnectSteps
{
    // The service's name in the log ("trakt").
    QString logLabel;
    // The sign-in; none when it was cancelled, refused or ran out.
    std::function<QCoro::Task<std::optional<TrackerSession>>()> authorize;
    // The session with the account's name filled in where the service gives one.
    std::function<QCoro::Task<TrackerSession>(TrackerSession)> enrich;
    std::function<QCoro::Task<void>(TrackerSession)> save;
    std::function<void(TrackerSession)> assign;
};

// Signs in, enriches, saves and assigns; true once assign ran. A failure of
// any step is logged as the warning "<logLabel> connect failed" and gives
// false; a sign-in that gives none gives false without a warning.
QCoro::Task<bool> runConnectPipeline(TrackerConnectSteps steps);

using TrackerConnectPipeline = std::function<QCoro::Task<bool>(TrackerConnectSteps)>;
// The tracker of a service, which binds its client to the service's session.
using TrackerLookup = std::function<Tracker &(TrackerService)>;
// The application's five trackers as a lookup; `trackers` outlives it.
TrackerLookup trackerLookupOf(AppTrackers &trackers);

// What the provider is made over; everything outlives it.
struct TrackersProviderServices
{
    TrackerLookup trackers;
    TrackerCoordinator &coordinator;
    PreferenceServices &preferences;
    TokenVault &vault;
    // The hosts, client ids and relay this build signs in with.
    const TrackerDeployment &deployment;
    // Makes the HTTP clients of the five auth services.
    TrackerHttpClientMaker makeClient;
    TrackerConnectPipeline pipeline = runConnectPipeline;
};

// The tracker accounts of the active profile: the session of each of the five
// services (loaded from its TrackerAccountStore, handed to the service's
// tracker, which binds its API client to it), the one connect that may run at
// a time (it fills in the account's name from the service after the sign-in),
// and disconnects (Trakt and MDBList then revoke the old token). The profile session makes one per profile, binds it
// at once with onActiveProfileChanged() and disposes it when it ends. Emits
// changed() after every change of a session or of the running connect, never
// after dispose().
//
// Late completions are harmless: a profile binding, a rebind of a service's
// tracker and a connect each carry their generation, and an answer of an
// older one changes nothing. UI thread only.
class TrackersProvider : public DisposableChangeNotifier
{
    Q_OBJECT

public:
    using OnDeviceCode = std::function<void(const DeviceCode &code)>;
    using OnRelayStart = std::function<void(const OAuthProxyStart &start)>;

    explicit TrackersProvider(TrackersProviderServices services, QObject *parent = nullptr);
    ~TrackersProvider() override;

    // Binds the provider to `profileId` (none counts as ""): cancels a running
    // connect, tells the coordinator, empties the five slots, then loads the
    // profile's sessions together and applies them while this binding is still
    // the current one; then the id resolver's cache is cleared and the write
    // queue replayed. A stored value that is not text raises from here, every
    // slot left empty.
    QCoro::Task<void> onActiveProfileChanged(std::optional<QString> profileId);

    // Device-code connects; true when the account is connected at the end.
    // False at once while another connect runs or when the service already has
    // a session. `onCode` gets the code to show as soon as it is known.
    QCoro::Task<bool> connectTrakt(OnDeviceCode onCode);
    QCoro::Task<bool> connectSimkl(OnDeviceCode onCode);
    QCoro::Task<bool> connectMdblist(OnDeviceCode onCode);
    // Relay connects; `onStart` gets the relay's sign-in page.
    QCoro::Task<bool> connectMal(OnRelayStart onStart);
    QCoro::Task<bool> connectAnilist(OnRelayStart onStart);
    // Cancels the running connect, if any: its sign-in stops waiting at once.
    void cancelConnect();

    // Forgets the account locally (a connect of the same service is
    // cancelled first), then clears its stored session. Trakt and MDBList
    // then ask the service to revoke the old token with a client of their
    // own; the account is disconnected whatever comes of that. A failed
    // Trakt revoke is only logged; what MDBList's revoke raises reaches the
    // caller.
    QCoro::Task<void> disconnectTrakt();
    QCoro::Task<void> disconnectSimkl();
    QCoro::Task<void> disconnectMdblist();
    QCoro::Task<void> disconnectMal();
    QCoro::Task<void> disconnectAnilist();
    QCoro::Task<void> disconnect(TrackerService service);

    // The service's current session; none while not connected.
    const std::optional<TrackerSession> &session(TrackerService service) const;
    bool isConnected(TrackerService service) const { return session(service).has_value(); }
    // The session's user name; none while not connected or without one.
    std::optional<QString> usernameOf(TrackerService service) const;
    // The service whose connect is running.
    std::optional<TrackerService> connectingService() const { return m_connecting; }
    // Whether this build has what the service's sign-in needs (its client
    // id, Trakt's secret, the relay for MyAnimeList, AniList and Simkl).
    bool isConfigured(TrackerService service) const;
    // The bound profile; "" before the first binding and for no profile.
    const QString &profileId() const { return m_profileId; }

    // The API client the service's tracker holds for the current session,
    // for the catalog reads; null while the service is not connected.
    std::shared_ptr<TraktClient> traktCatalogClient() const;
    std::shared_ptr<SimklClient> simklCatalogClient() const;
    std::shared_ptr<MdblistClient> mdblistCatalogClient() const;
    std::shared_ptr<MalClient> malCatalogClient() const;
    std::shared_ptr<AnilistClient> anilistCatalogClient() const;

    // Cancels the connect, closes the auth services' clients; no change is
    // told after it.
    void dispose() override;

private:
    struct Slot
    {
        Slot(TrackerService service, TrackerAccountStore store) : service(service), store(std::move(store)) {}

        TrackerService service;
        TrackerAccountStore store;
        std::optional<TrackerSession> session;
        // Raised by every rebind; a tracker callback of an older one is ignored.
        LifeGuard generation;
    };

    Slot &slot(TrackerService service);
    const Slot &slot(TrackerService service) const;
    void rebind(Slot &slot);
    QCoro::Task<bool>
    runConnect(TrackerService service,
               std::function<QCoro::Task<std::optional<TrackerSession>>(AbortController &)> authorize);
    QCoro::Task<void> clearAndRebind(TrackerService service);
    // The account's name asked of the service after a sign-in.
    std::function<QCoro::Task<TrackerSession>(TrackerSession)> enrichmentOf(TrackerService service) const;
    template <typename Client>
    std::shared_ptr<Client> catalogClient(TrackerService service) const;
    void invalidateConnect(std::optional<TrackerService> service);
    DeviceCodeAuthServiceBase *deviceCodeService(TrackerService service) const;

    TrackerLookup m_trackers;
    TrackerCoordinator &m_coordinator;
    TrackerConnectPipeline m_pipeline;
    std::unique_ptr<MalAuthService> m_malAuth;
    std::unique_ptr<AnilistAuthService> m_anilistAuth;
    std::unique_ptr<SimklAuthService> m_simklAuth;
    std::unique_ptr<TraktAuthService> m_traktAuth;
    std::unique_ptr<MdblistAuthService> m_mdblistAuth;
    // Handed to each tracker before it binds a session.
    std::shared_ptr<const TrackerApiEnvironment> m_apiEnvironment;
    std::array<bool, 5> m_configured{};
    // In the order mal, anilist, simkl, trakt, mdblist.
    std::vector<std::unique_ptr<Slot>> m_slots;
    QString m_profileId;
    LifeGuard m_bindings;
    std::optional<TrackerService> m_connecting;
    // The running connect's one-shot cancel signal.
    std::shared_ptr<AbortController> m_cancelSignal;
    LifeGuard m_connects;
    LifeGuard m_life;
};

} // namespace zorvan
