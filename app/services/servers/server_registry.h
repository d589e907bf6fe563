#pragma once

#include "app/services/servers/server_connections.h"

#include <QCoroTask>
#include <QList>

#include <functional>
#include <optional>

namespace zorvan {

class PreferenceServices;

// The preferred endpoints kept in the storage service
// ("server_endpoint_<server id>"); the store is opened on first use.
class StoredServerEndpoints final : public ServerEndpointStore
{
public:
    explicit StoredServerEndpoints(PreferenceServices &preferences) : m_preferences(preferences) {}

    QCoro::Task<std::optional<QString>> read(QString serverId) override;
    QCoro::Task<void> save(QString serverId, QString url) override;
    QCoro::Task<void> clear(QString serverId) override;

private:
    PreferenceServices &m_preferences;
};

// Reads the Plex server list an older sign-in stored under "servers_list",
// used once when that sign-in moves into the connection model.
class ServerRegistry
{
public:
    // `readServersListJson` gives the stored text, nullopt when none.
    explicit ServerRegistry(std::function<QCoro::Task<std::optional<QString>>()> readServersListJson)
        : m_read(std::move(readServersListJson))
    {}

    // The stored servers; empty (with an error logged) when the text is not a JSON list.
    QCoro::Task<QList<PlexServer>> getServers();

private:
    std::function<QCoro::Task<std::optional<QString>>()> m_read;
};

} // namespace zorvan
