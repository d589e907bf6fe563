#pragma once

// Connects an application context to one Plex server on a loopback address,
// through the real Plex client, as a sign-in of a Plex account would.

#include "app/composition/context/app_context.h"
#include "app/connection/plex_account_connection.h"
#include "app/services/plex/plex_api_cache.h"
#include "app/services/plex/plex_client.h"
#include "app/services/servers/server_connections.h"

#include <QCoroTask>
#include <QUrl>

namespace zorvan::bench {

// Hands out the listed connections in order.
class ListedConnectionSearch : public PlexConnectionSearch
{
public:
    explicit ListedConnectionSearch(QList<PlexServerConnection> connections) : m_connections(std::move(connections)) {}
    QCoro::Task<std::optional<PlexServerConnection>> next() override
    {
        if (m_connections.isEmpty())
            co_return std::nullopt;
        co_return m_connections.takeFirst();
    }
    void cancel() override { m_connections.clear(); }

private:
    QList<PlexServerConnection> m_connections;
};

// Registers the Plex client maker with `context` and connects the server
// `machineId` at `serverUrl` for the profile scope; the account it belongs
// to is returned (token "bench-token", device "bench-device").
inline QCoro::Task<PlexAccountConnection> connectLoopbackPlex(AppContext &context, QString serverUrl, QString machineId,
                                                              QString profileScope)
{
    ServerClientFactories::Plex plex;
    plex.connectionSearch = [](PlexConnectionSearchRequest request) {
        return std::make_shared<ListedConnectionSearch>(request.server.connections);
    };
    plex.client = [&context](PlexClientRequest request) -> QCoro::Task<std::shared_ptr<ManagedPlexClient>> {
        PlexConfig config;
        config.baseUrl = request.baseUrl;
        config.token = request.accessToken;
        config.clientIdentifier = QStringLiteral("bench-device");
        config.version = QStringLiteral("1.0");
        config.platform = QStringLiteral("Linux");
        PlexClientOptions o{.serverId = request.serverId,
                            .profileScopeId = request.profileScope,
                            .serverName = QStringLiteral("Bench")};
        o.seedTranscoderVideoSupport = false;
        PlexClientEnvironment environment{.cache = PlexApiCache::instance(context.apiCaches()),
                                          .locale = &context.localeSettings()};
        co_return co_await PlexClient::create(std::move(config), std::move(o), std::move(environment));
    };
    context.serverClientFactories().registerPlex(std::move(plex));
    PlexConnection connection;
    connection.protocol = QStringLiteral("http");
    connection.address = QStringLiteral("127.0.0.1");
    connection.port = QUrl(serverUrl).port();
    connection.uri = serverUrl;
    connection.local = true;
    PlexAccountConnection account{.id = QStringLiteral("plex.bench"),
                                  .clientIdentifier = QStringLiteral("bench-device")};
    account.servers = {PlexServer{.name = QStringLiteral("Bench"),
                                  .clientIdentifier = machineId,
                                  .accessToken = QStringLiteral("bench-token"),
                                  .connections = {connection},
                                  .owned = true}};
    co_await context.serverManager().refreshTokensForProfile(account, profileScope);
    co_return account;
}

} // namespace zorvan::bench
