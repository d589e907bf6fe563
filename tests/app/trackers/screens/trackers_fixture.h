/*
 * Builds a tracker provider that works without any real service, for the tests of the provider and
 * of the screens above it. The API bases and the sign-in relay in its deployment lead to a local
 * server, its trackers are fakes and its coordinator only records. Sessions go through stores over
 * the same preferences and vault that the provider uses, so a test can save an account, bind the
 * profile and see it loaded. The deployment is filled in before the provider is made from it.
 */
#pragma once

#include "app/services/profiles/credential_vault.h"
#include "app/trackers/services/tracker_coordinator.h"
#include "app/trackers/services/tracker_deployment.h"
#include "app/trackers/services/trackers_provider.h"
#include "app/utils/http/managed_http_client.h"
#include "tests/app/services/prefs_fixture.h"
#include "tests/app/trackers/services/http/started_call.h"
#include "tests/support/event_loop.h"
#include "tests/support/fake_signin_relay.h"
#include "tests/support/fake_trackers.h"
#include "tests/support/memory_log.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace zorvan::test {

// Notes what the provider tells the coordinator.
class RecordingCoordinator final : public TrackerCoordinator
{
public:
    void onActiveProfileChanged(QString profileId) override { calls.append(QStringLiteral("profile:") + profileId); }
    void invalidateResolverCache() override { calls.append(QStringLiteral("invalidate")); }
    void flushWriteQueue() override { calls.append(QStringLiteral("flush")); }

    // One list for all three calls, so that a test can check their order as well as that they
    // happened.
    QStringList calls;
};

// Which fields are set depends on the service: Simkl gets the access token alone, AniList an
// expiry as well, and the others a refresh token too, so that t1 comes with t1-refresh. The times
// are fixed, which lets two sessions made from the same arguments compare equal.
inline TrackerSession trackerSessionOf(TrackerService service, const QString &token,
                                       std::optional<QString> name = std::nullopt)
{
    TrackerSession session;
    session.service = service;
    session.accessToken = token;
    if (service != TrackerService::simkl && service != TrackerService::anilist)
        session.refreshToken = token + QStringLiteral("-refresh");
    if (service != TrackerService::simkl)
        session.expiresAt = 1'900'000'000;
    session.username = std::move(name);
    session.createdAt = 1'700'000'000;
    return session;
}

// A provider over fake trackers, a recording coordinator and the loopback
// sign-in relay (so MyAnimeList and AniList can connect; the device-code
// services have no client ids here and are not configured).
class TrackersFixture : public PrefsFixture
{
protected:
    TrackersFixture()
    {
        // The log is shared between tests, and some of them check that a failure was or was not
        // logged, so each has to start with it empty.
        MemoryLogOutput::clearLogs();
        deployment.relay = WatchTogetherRelayEndpoint::tryParseCustom(relay.baseUrl().toString());
        deployment.malClientId = QStringLiteral("mal-test-client");
        // The API hosts the provider asks for the account's name after a
        // sign-in or revokes a token at: the relay, which answers them 404,
        // so that nothing leaves the machine.
        deployment.traktApiBase = relay.http().url(QStringLiteral("/trakt"));
        deployment.simklApiBase = relay.http().url(QStringLiteral("/simkl"));
        deployment.simklStaticBase = relay.http().url(QStringLiteral("/simkl-static"));
        deployment.mdblistApiBase = relay.http().url(QStringLiteral("/mdblist"));
        deployment.malApiBase = relay.http().url(QStringLiteral("/mal/v2"));
        deployment.malTokenBase = relay.http().url(QStringLiteral("/mal-oauth"));
        deployment.anilistApiBase = relay.http().url(QStringLiteral("/anilist"));
        // Copied into makeClient, which can be called long after this constructor has returned.
        const QSslConfiguration ssl = relay.clientSslConfiguration();
        provider = std::make_unique<TrackersProvider>(TrackersProviderServices{
                .trackers = [this](TrackerService service) -> Tracker & { return fakes.byService(service); },
                .coordinator = coordinator,
                .preferences = prefs(),
                .vault = context().credentialVault(),
                .deployment = deployment,
                .makeClient = [ssl] { return std::shared_ptr<HttpStreamClient>(createPlatformClient(nullptr, ssl)); },
        });
    }
    ~TrackersFixture() override
    {
        // Disposing ends a connect that a test left waiting, while the relay, the fakes and the
        // coordinator are still alive.
        provider->dispose();
        provider.reset();
    }

    // Made anew for each call, but over the provider's own preferences and vault, so each side
    // sees what the other has written.
    TrackerAccountStore storeOf(TrackerService service)
    {
        return TrackerAccountStore::forService(service, prefs(), context().credentialVault());
    }
    std::optional<TrackerSession> stored(TrackerService service, const QString &profileId)
    {
        return runTask(storeOf(service).load(profileId));
    }
    // Returns once the sessions are loaded. Binding the same profile again loads them afresh,
    // which is how tests bring in an account saved later.
    void bind(std::optional<QString> profileId) { runTask(provider->onActiveProfileChanged(std::move(profileId))); }

    // Starts a MyAnimeList connect that notes the relay pages it is shown.
    std::shared_ptr<StartedCall<bool>> connectMal()
    {
        // Returns without waiting for the sign-in, so that a test can cancel, switch or disconnect
        // in the middle; finish collects the result.
        return startCall(provider->connectMal([this](const OAuthProxyStart &start) { pages.append(start.url); }));
    }
    // Spins until the call is done, rethrows its error if it has one, and counts a missing value
    // as false.
    static bool finish(const std::shared_ptr<StartedCall<bool>> &call)
    {
        EXPECT_TRUE(spinUntil([&] { return call->done; }));
        if (call->error)
            std::rethrow_exception(call->error);
        return call->value.value_or(false);
    }

    FakeSigninRelay relay;
    FakeTrackers fakes;
    RecordingCoordinator coordinator;
    TrackerDeployment deployment;
    std::unique_ptr<TrackersProvider> provider;
    QStringList pages;
};

} // namespace zorvan::test
