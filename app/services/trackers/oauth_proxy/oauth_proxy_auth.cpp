/*
 * Signs in to MyAnimeList and AniList through an OAuth relay: the relay opens a sign-in, the
 * caller is shown its start data, and the relay is polled until there is a result, a cancel or the
 * deadline. The shared base does all of this; the two services differ in the names they pass, and
 * MyAnimeList also owns a second HTTP client.
 */
#include "app/services/trackers/oauth_proxy/oauth_proxy_auth.h"

#include "app/services/trackers/tracker_errors.h"
#include "app/utils/async/abort_controller.h"
#include "app/utils/clock.h"
#include "app/utils/http/streamed_http_client.h"

namespace zorvan {

OAuthProxyAuthServiceBase::OAuthProxyAuthServiceBase(TrackerService service, QString relayName, QString displayName,
                                                     const std::optional<WatchTogetherRelayEndpoint> &relay,
                                                     const TrackerHttpClientMaker &makeClient)
    : m_service(service), m_relayName(std::move(relayName)), m_displayName(std::move(displayName))
{
    // Without a relay endpoint m_relay stays null, and authorize then reports the service as not
    // configured.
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
    const TrackerService service = m_service;
    // Taken from the steady clock before the first request, so a change of the wall clock does not
    // move it and the time spent in start counts against the sign-in.
    const qint64 deadline = appClock().steadyMs() + kSignInDeadlineMs;

    const OAuthProxyStart start = co_await relay.start(m_relayName);
    // The caller must get the start data before polling begins, since the poll waits for the
    // sign-in that this data makes possible.
    if (onStart)
        onStart(start);
    const std::optional<OAuthProxyResult> result =
            co_await relay.poll(start.session, cancel, std::move(isCancelled), deadline);
    if (!result)
        co_return std::nullopt;
    co_return TrackerSession::fromOAuthProxyResult(service, *result);
}

void OAuthProxyAuthServiceBase::dispose()
{
    if (m_relay)
        m_relay->dispose();
}

MalAuthService::MalAuthService(const TrackerHttpClientMaker &makeClient,
                               const std::optional<WatchTogetherRelayEndpoint> &relay)
    : OAuthProxyAuthServiceBase(TrackerService::mal, QStringLiteral("mal"), QStringLiteral("MyAnimeList"), relay,
                                makeClient),
      m_refreshClient(makeClient())
{}

// The base closes only the relay's client, so the refresh client, which exists even without a
// relay, is closed here.
void MalAuthService::dispose()
{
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
