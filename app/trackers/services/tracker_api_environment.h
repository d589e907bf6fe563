#pragma once

#include "app/trackers/services/oauth_proxy/oauth_proxy_auth.h"
#include "app/trackers/services/tracker_deployment.h"

namespace zorvan {

// What a tracker makes its API clients with: the deployment's hosts, client
// ids and relay, and the maker of the platform HTTP clients each client owns
// (one of the context's registry in the app, one trusting the test CA in
// tests). The trackers provider hands it to every tracker before it binds a
// session; a tracker without one binds no client.
struct TrackerApiEnvironment
{
    TrackerDeployment deployment;
    TrackerHttpClientMaker makeClient;
};

} // namespace zorvan
