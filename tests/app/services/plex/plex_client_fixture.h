/*
 * Sets up a Plex client that talks to a fake server on loopback, and builds the JSON entries such
 * a server answers with. The fixture creates the server, an in-memory database and a cache over
 * it, and `client()` joins them: the options identify the server, the configuration carries
 * address and token, and the environment hands over the cache and the locale. The environment
 * holds the locale by address, so a client must not outlive the fixture it came from.
 */
#pragma once

#include "app/database/app_database.h"
#include "app/i18n/locale_settings.h"
#include "app/models/plex/plex_config.h"
#include "app/services/plex/plex_api_cache.h"
#include "app/services/plex/plex_client.h"
#include "app/utils/http/managed_http_client.h"
#include "app/utils/json/json_view.h"
#include "tests/support/coro.h"
#include "tests/support/fake_plex_server.h"
#include "tests/support/text.h"

#include <gtest/gtest.h>

namespace zorvan::test {

// A Plex server on loopback and what a client of it is built over: an
// in-memory response cache, the base texts and a plain platform client.
struct PlexClientFixture : ::testing::Test
{
    FakePlexServer server{QStringLiteral("machine-1")};
    std::shared_ptr<AppDatabase> database = std::make_shared<AppDatabase>(QStringLiteral(":memory:"));
    ApiCacheRegistry registry;
    // Members are initialised in declaration order, so the registry and the database must stay
    // above this line, which uses both.
    std::shared_ptr<PlexApiCache> cache = PlexApiCache::initialize(registry, database);
    i18n::LocaleSettings locale;
    QString scope = QStringLiteral("machine-1/~plex-profile/p1");

    PlexConfig config(const QString &baseUrl, const QString &token = QStringLiteral("token-1")) const
    {
        PlexConfig c;
        c.baseUrl = baseUrl;
        c.token = token;
        c.clientIdentifier = QStringLiteral("device-1");
        c.version = QStringLiteral("1.0");
        c.platform = QStringLiteral("Linux");
        return c;
    }
    PlexClientEnvironment environment() { return {.cache = cache, .locale = &locale}; }
    PlexClientOptions options() const
    {
        return {.serverId = server.machineIdentifier(), .profileScopeId = scope, .serverName = QStringLiteral("Den")};
    }
    // An empty `baseUrl` stands for the fake server's own address; another value sends the client
    // there instead.
    std::shared_ptr<PlexClient> client(PlexClientOptions o, const QString &baseUrl = {})
    {
        return runTask(PlexClient::create(config(baseUrl.isEmpty() ? server.baseUrl() : baseUrl), std::move(o),
                                          environment()));
    }
    std::shared_ptr<PlexClient> client() { return client(options()); }
};

// A `Metadata` entry of the given key and type.
inline Json metadata(const QString &ratingKey, const char *type, Json extra = Json::object())
{
    Json entry{{"ratingKey", ratingKey.toStdString()},
               {"key", "/library/metadata/" + ratingKey.toStdString()},
               {"type", type},
               {"title", "Item " + ratingKey.toStdString()}};
    // Entries in `extra` win over the defaults: an extra `title` replaces "Item 7" for key 7.
    for (auto it = extra.begin(); it != extra.end(); ++it)
        entry[it.key()] = it.value();
    return entry;
}

// A `Hub` entry of the given key holding `items`.
inline Json hub(const char *key, Json items)
{
    return Json{
            {"key", key}, {"title", key}, {"type", "mixed"}, {"hubIdentifier", key}, {"Metadata", std::move(items)}};
}

} // namespace zorvan::test
