#pragma once

#include "app/trackers/core/tracker_service.h"
#include "app/trackers/core/tracker_session.h"
#include "app/trackers/services/oauth_proxy/oauth_proxy_client.h"
#include "app/trackers/services/tracker_deployment.h"
#include "app/watch_together/watch_together_relay_endpoint.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace zorvan {

class AbortController;
class HttpStreamClient;

// Makes the HTTP clients an auth service owns (a platform client of the
// context's registry in the app, one trusting a fake in tests).
using TrackerHttpClientMaker = std::function<std::shared_ptr<HttpStreamClient>()>;

// The sign-in of a service through the relay: start a sign-in, show its page,
// poll for the tokens, build the session. Without a relay endpoint in this
// build the service is not configured and every sign-in fails at once.
// UI thread only.
class OAuthProxyAuthServiceBase
{
public:
    using OnStart = std::function<void(const OAuthProxyStart &start)>;

    virtual ~OAuthProxyAuthServiceBase();
    OAuthProxyAuthServiceBase(const OAuthProxyAuthServiceBase &) = delete;
    OAuthProxyAuthServiceBase &operator=(const OAuthProxyAuthServiceBase &) = delete;

    TrackerService service() const { return m_service; }
    // The name the relay knows the service by: "mal" or "anilist".
    const QString &relayName() const { return m_relayName; }
    // "MyAnimeList" or "AniList".
    const QString &displayName() const { return m_displayName; }
    bool isConfigured() const { return m_relay != nullptr; }

    // Starts a sign-in (its failure is raised), calls `onStart` once with the
    // relay's answer, polls until the sign-in is done and gives the new
    // session; none when the user refused, `cancel` was aborted (at once,
    // also in the middle of a long poll) or `isCancelled` turned true; a
    // sign-in left open waits until the relay ends it. TrackerNotConfiguredException
    // "<Service> is not configured in this build" before anything is sent
    // when the build has no relay.
    QCoro::Task<std::optional<TrackerSession>> authorize(AbortController &cancel, OnStart onStart,
                                                         std::function<bool()> isCancelled);

    // The relay client; null when not configured.
    OAuthProxyClient *relayClient() const { return m_relay.get(); }
    // Closes the HTTP clients.
    virtual void dispose();

protected:
    OAuthProxyAuthServiceBase(TrackerService service, QString relayName, QString displayName,
                              const std::optional<WatchTogetherRelayEndpoint> &relay,
                              const TrackerHttpClientMaker &makeClient);

private:
    TrackerService m_service;
    QString m_relayName;
    QString m_displayName;
    std::unique_ptr<OAuthProxyClient> m_relay;
};

// MyAnimeList's sign-in through the relay (relay name "mal"). It also owns the
// HTTP client its API client refreshes tokens with, on MyAnimeList's token
// host (not its API host).
class MalAuthService final : public OAuthProxyAuthServiceBase
{
public:
    static constexpr qint64 kRefreshTimeoutMs = 20'000;

    // Without the token host: a service that signs in but cannot refresh.
    explicit MalAuthService(
            const TrackerHttpClientMaker &makeClient,
            const std::optional<WatchTogetherRelayEndpoint> &relay = WatchTogetherRelayEndpoint::defaultEndpoint());
    // The deployment's relay, token host and client id.
    MalAuthService(const TrackerDeployment &deployment, const TrackerHttpClientMaker &makeClient);

    const std::shared_ptr<HttpStreamClient> &tokenRefreshClient() const { return m_refreshClient; }

    // A new session for `session`'s refresh token, keeping its user name:
    // "POST <token host>/v1/oauth2/token" with the form client_id,
    // grant_type "refresh_token", refresh_token. The permanent "Missing
    // refresh token" TrackerAuthException before anything is sent; for any
    // status but 200 the warning "MAL: refresh failed (HTTP <s>)" and
    // TrackerAuthException "Refresh failed: HTTP <s>", permanent for 400, 401
    // and 403. StateError when the service has no token host.
    QCoro::Task<TrackerSession> refresh(TrackerSession session);

    void dispose() override;

private:
    std::shared_ptr<HttpStreamClient> m_refreshClient;
    QUrl m_tokenBase;
    QString m_clientId;
};

// AniList's sign-in through the relay (relay name "anilist"). AniList sessions
// are never refreshed.
class AnilistAuthService final : public OAuthProxyAuthServiceBase
{
public:
    explicit AnilistAuthService(
            const TrackerHttpClientMaker &makeClient,
            const std::optional<WatchTogetherRelayEndpoint> &relay = WatchTogetherRelayEndpoint::defaultEndpoint());
};

} // namespace zorvan
