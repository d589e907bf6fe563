/*
 * Signs in to MyAnimeList and AniList through a relay and renews MyAnimeList tokens at that
 * service's own token host. The base class runs the shared sequence: start at the relay, hand the
 * answer to the caller, poll, and turn the result into a TrackerSession. The subclasses supply the
 * service and its names; MalAuthService also holds a second HTTP client for refreshes, so a
 * refresh does not depend on a relay being configured.
 */
#include "app/trackers/services/oauth_proxy/oauth_proxy_auth.h"

#include "app/trackers/core/tracker_errors.h"
#include "app/trackers/services/tracker_http_client.h"
#include "app/trackers/services/trackers_log.h"
#include "app/utils/async/abort_controller.h"
#include "app/utils/clock.h"
#include "app/utils/http/abortable_http_request.h"
#include "app/utils/http/streamed_http_client.h"
#include "app/utils/logging/app_logger.h"

namespace zorvan {

OAuthProxyAuthServiceBase::OAuthProxyAuthServiceBase(TrackerService service, QString relayName, QString displayName,
                                                     const std::optional<WatchTogetherRelayEndpoint> &relay,
                                                     const TrackerHttpClientMaker &makeClient)
    : m_service(service), m_relayName(std::move(relayName)), m_displayName(std::move(displayName))
{
    // Without an endpoint no client is made here and m_relay stays null, which is the state
    // isConfigured() reports.
    if (relay)
        m_relay = std::make_unique<OAuthProxyClient>(relay->baseUri(), makeClient());
}

OAuthProxyAuthServiceBase::~OAuthProxyAuthServiceBase() = default;

QCoro::Task<std::optional<TrackerSession>>
OAuthProxyAuthServiceBase::authorize(AbortController &cancel, OnStart onStart, std::function<bool()> isCancelled)
{
    if (!m_relay)
        throw TrackerNotConfiguredException(m_service, m_displayName);
    OAuthProxyClient &relay = *m_relay;
    // Copied so that building the session after the long wait reads no member of this object.
    const TrackerService service = m_service;

    const OAuthProxyStart start = co_await relay.start(m_relayName);
    // Runs before polling begins, because the user can only finish the sign-in once its page is
    // shown. An empty `onStart` is allowed; `isCancelled` must hold a function, since poll calls
    // it unchecked.
    if (onStart)
        onStart(start);
    const std::optional<OAuthProxyResult> result = co_await relay.poll(start.session, cancel, std::move(isCancelled));
    if (!result)
        co_return std::nullopt;
    co_return TrackerSession::fromOAuthProxyResult(service, *result);
}

void OAuthProxyAuthServiceBase::dispose()
{
    if (m_relay)
        m_relay->dispose();
}

// The refresh client is requested even when there is no relay. m_tokenBase stays empty with this
// constructor, which makes refresh throw StateError.
MalAuthService::MalAuthService(const TrackerHttpClientMaker &makeClient,
                               const std::optional<WatchTogetherRelayEndpoint> &relay)
    : OAuthProxyAuthServiceBase(TrackerService::mal, QStringLiteral("mal"), QStringLiteral("MyAnimeList"), relay,
                                makeClient),
      m_refreshClient(makeClient())
{}

MalAuthService::MalAuthService(const TrackerDeployment &deployment, const TrackerHttpClientMaker &makeClient)
    : MalAuthService(makeClient, deployment.relay)
{
    // Assigned in the body because a delegating constructor cannot initialise members itself.
    m_tokenBase = deployment.malTokenBase;
    m_clientId = deployment.malClientId;
}

namespace {

// The call keeps its HTTP client while it runs, also past a dispose().
QCoro::Task<HttpResponse> sendMalTokenRequest(std::shared_ptr<HttpStreamClient> client, AbortableHttpRequest request)
{
    co_return co_await sendAbortableHttpRequest(*client, std::move(request));
}

} // namespace

QCoro::Task<TrackerSession> MalAuthService::refresh(TrackerSession session)
{
    if (m_tokenBase.isEmpty() || !m_refreshClient)
        throw StateError(QStringLiteral("MAL: this sign-in service cannot refresh tokens"));
    const QString refreshToken = requireTrackerRefreshToken(TrackerService::mal, session.refreshToken);

    AbortableHttpRequest request;
    request.method = "POST";
    request.url = m_tokenBase;
    // Trailing slashes are cut so the join has exactly one: "/x/" leads to "/x/v1/oauth2/token",
    // and an empty path to "/v1/oauth2/token".
    QString basePath = request.url.path();
    while (basePath.endsWith(QLatin1Char('/')))
        basePath.chop(1);
    request.url.setPath(basePath + QStringLiteral("/v1/oauth2/token"));
    request.operationName = QStringLiteral("MAL token refresh");
    request.timeoutMs = kRefreshTimeoutMs;
    request.headers.insert(QStringLiteral("Content-Type"), QStringLiteral("application/x-www-form-urlencoded"));
    const TrackerFormFields form{
            {QStringLiteral("client_id"), m_clientId},
            {QStringLiteral("grant_type"), QStringLiteral("refresh_token")},
            {QStringLiteral("refresh_token"), refreshToken},
    };
    request.body = QString::fromLatin1(TrackerHttpClient::encodeForm(form));

    const HttpResponse response = co_await sendMalTokenRequest(m_refreshClient, std::move(request));
    // Only 200 is parsed as a token answer; any other code, 204 included, takes the failure path
    // below.
    if (response.statusCode == 200)
        co_return session.renewedWith(
                TrackerSession::fromTokenResponse(TrackerService::mal, DecodedJson::parse(response.body)));
    const int status = response.statusCode;
    appLogger(lcTrackers()).warning(QStringLiteral("MAL: refresh failed (HTTP %1)").arg(status));
    // The last argument marks the failure as permanent: true for 401, false for 503, where a later
    // attempt may still succeed.
    throw TrackerAuthException(TrackerService::mal, QStringLiteral("Refresh failed: HTTP %1").arg(status), status,
                               status == 400 || status == 401 || status == 403);
}

void MalAuthService::dispose()
{
    // The override replaces the base version, so without this call the relay's HTTP client would
    // stay open.
    OAuthProxyAuthServiceBase::dispose();
    if (m_refreshClient)
        m_refreshClient->close();
}

AnilistAuthService::AnilistAuthService(const TrackerHttpClientMaker &makeClient,
                                       const std::optional<WatchTogetherRelayEndpoint> &relay)
    : OAuthProxyAuthServiceBase(TrackerService::anilist, QStringLiteral("anilist"), QStringLiteral("AniList"), relay,
                                makeClient)
{}

} // namespace zorvan
