/*
 * Answers from m_known once a seed or a finished probe has set it; until then callers wait on one
 * shared request for the server root. The outcome is folded into a plain bool, so waiters get an
 * answer and not an exception, and an error or a missing value reads as true.
 */
#include "app/services/plex/plex_client/parts/transcoder_capability.h"

namespace zorvan {

namespace {

constexpr qint64 kTranscoderProbeTimeoutMs = 5'000;

} // namespace

PlexTranscoderCapability::PlexTranscoderCapability(PlexRequests &requests, LifeGuard::Token clientAlive)
    : m_requests(requests), m_clientAlive(std::move(clientAlive))
{}

void PlexTranscoderCapability::start()
{
    m_probe = share(probe());
}

QCoro::Task<bool> PlexTranscoderCapability::serverSupportsVideoTranscoding()
{
    if (m_known)
        co_return bool(*m_known);
    // start() may not have run, so the first asker launches the probe and later ones join it.
    if (!m_probe)
        m_probe = share(probe());
    const SharedFuture<bool> shared = *m_probe;
    co_return co_await shared;
}

QCoro::Task<bool> PlexTranscoderCapability::probe()
{
    // Copied into the frame before the first suspension, because the object may be gone on
    // resumption; the alive check must come before members are touched.
    const LifeGuard::Token life = m_clientAlive;
    bool supported = true;
    try {
        MediaServerRequestOptions request;
        request.timeoutMs = kTranscoderProbeTimeoutMs;
        const MediaServerResponse root = co_await m_requests.http().get(QStringLiteral("/"), request, true);
        if (!life.alive())
            co_return true;
        if (const std::optional<JsonValue> container = plexMediaContainer(root))
            supported = plexTranscoderVideoCapability(container->member("transcoderVideo")).value_or(true);
    } catch (...) {
        if (!life.alive())
            co_return true;
        appLogger(lcServers())
                .warning(QStringLiteral("Failed to query server transcoder capability"),
                         errorText(std::current_exception()));
        supported = true;
    }
    m_known = supported;
    co_return supported;
}

} // namespace zorvan
