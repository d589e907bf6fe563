#pragma once

#include "app/models/plex/plex_connection_discovery.h"
#include "app/services/server_connections.h"
#include "app/utils/device_identity.h"
#include "app/utils/streamed_http_client.h"

#include <QCoroTask>

#include <functional>
#include <memory>

namespace zorvan {

// What the connection probes run on: the device identity whose name the
// probes send, and the maker of the client each probe talks over (a fresh
// platform client when empty). Both must outlive the probes.
struct PlexProbeEnvironment
{
    DeviceIdentityService *identity = nullptr;
    std::function<std::shared_ptr<HttpStreamClient>()> makeClient;
};

// The client of one Plex server. For now it holds the connection probes that
// choose a server's endpoint before any client exists.
class PlexClient
{
public:
    // One probe of `target.url`: a GET of "/" with the token, successful on
    // status 200 from the expected server. A plain-HTTP endpoint first shows
    // the expected machine identifier on the tokenless "/identity" check and
    // only then is sent the token. Gives up within `timeoutMs`; never throws.
    static QCoro::Task<ConnectionTestResult> testConnectionWithLatency(PlexProbeTarget target, qint64 timeoutMs,
                                                                       PlexProbeEnvironment environment);
    // Two probes of 5 s one after the other, their average latency; the first
    // failure ends the test.
    static QCoro::Task<ConnectionTestResult> testConnectionWithAverageLatency(PlexProbeTarget target,
                                                                              PlexProbeEnvironment environment);
    // Both probes bound to the environment, for the connection search.
    static PlexConnectionProbes connectionProbes(PlexProbeEnvironment environment);
};

// The connection search the multi-server manager runs for each Plex server.
PlexConnectionSearchFactory makePlexConnectionSearchFactory(PlexProbeEnvironment environment,
                                                            PlexHosts hosts = PlexHosts::published());

} // namespace zorvan
