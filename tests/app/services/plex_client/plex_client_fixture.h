#pragma once

#include "app/database/app_database.h"
#include "app/services/plex_api_cache.h"
#include "app/services/plex_client.h"
#include "app/utils/managed_http_client.h"
#include "tests/support/coro.h"
#include "tests/support/fake_plex_server.h"

#include <memory>

namespace zorvan::test {

// A PlexClient of `plex` ("Den", token "tok", client identifier "client-1")
// over an in-memory response cache; `options` and `environment` may preset
// what a test needs (endpoints, callbacks, settings), the rest is filled in.
// The requests of its creation are cleared.
struct PlexClientFixture
{
    std::shared_ptr<AppDatabase> database = std::make_shared<AppDatabase>(QStringLiteral(":memory:"));
    ApiCacheRegistry registry;
    std::shared_ptr<PlexApiCache> cache = PlexApiCache::initialize(registry, database);

    std::shared_ptr<PlexClient> makeClient(FakePlexServer &plex, PlexClientOptions options = {},
                                           PlexClientEnvironment environment = {})
    {
        PlexConfig config;
        config.baseUrl = plex.baseUrl();
        config.token = QStringLiteral("tok");
        config.clientIdentifier = QStringLiteral("client-1");
        config.version = QStringLiteral("1.2.3");
        options.serverId = plex.machineIdentifier();
        options.profileScopeId = plex.machineIdentifier();
        options.serverName = QStringLiteral("Den");
        options.seedTranscoderVideoSupport = true;
        if (!options.httpClient)
            options.httpClient = createPlatformClient(TestCa::shared().clientConfiguration());
        environment.cache = cache;
        std::shared_ptr<PlexClient> client = runTask(PlexClient::create(config, options, environment));
        plex.clearRequests();
        return client;
    }
};

} // namespace zorvan::test
