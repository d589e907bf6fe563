#pragma once

#include "app/services/plex/plex_client/parts/requests.h"
#include "app/utils/async/life_guard.h"
#include "app/utils/async/shared_future.h"

#include <QCoroTask>

#include <optional>

namespace zorvan {

// Whether one Plex server's transcoder handles video, as one probe of "/"
// learns it, owned by its client. Until an answer is known the server counts
// as able. UI thread only.
class PlexTranscoderCapability
{
public:
    // Probes through `requests`; a probe that ends after its client (`clientAlive`
    // no longer alive) records nothing.
    PlexTranscoderCapability(PlexRequests &requests, LifeGuard::Token clientAlive);

    // The answer known now: a seed or the probe's; none before either.
    std::optional<bool> known() const { return m_known; }
    // The answer a connection probe already learnt; no probe is needed then.
    void seed(bool supported) { m_known = supported; }
    // Starts the one probe every caller shares.
    void start();
    // The known answer, else the one probe of "/" every caller shares (an
    // error counts as support).
    QCoro::Task<bool> serverSupportsVideoTranscoding();

private:
    QCoro::Task<bool> probe();

    PlexRequests &m_requests;
    LifeGuard::Token m_clientAlive;
    std::optional<bool> m_known;
    std::optional<SharedFuture<bool>> m_probe;
};

} // namespace zorvan
