#pragma once

#include "app/services/servers/server_connections.h"
#include "tests/support/fake_media_server_client.h"

#include <functional>

namespace zorvan::test {

// A Jellyfin or Emby user's client as the multi-server manager holds it: it
// answers with the record it was made from, and the test can report a changed
// record through `onUpdate`.
class FakeJellyfinClient : public FakeMediaServerClientT<ManagedJellyfinClient>
{
public:
    explicit FakeJellyfinClient(JellyfinConnection made)
        : FakeMediaServerClientT(made.serverMachineId, backendOf(made.dialect)), record(std::move(made))
    {
        name = record.serverName;
        scope = record.id;
    }

    JellyfinConnection record;
    std::function<void(JellyfinConnection)> onUpdate;

    JellyfinConnection connection() const override { return record; }
    void setConnectionUpdateCallback(std::function<void(JellyfinConnection)> callback) override
    {
        onUpdate = std::move(callback);
    }
};

// The record of user `userId` on Jellyfin server `serverId`, reached at `urls`
// (the first is the active one).
inline JellyfinConnection jellyfinUser(const QString &serverId, const QString &userId, const QString &token,
                                       const QStringList &urls)
{
    return JellyfinConnection({.id = serverId + QLatin1Char('/') + userId,
                               .baseUrl = urls.value(0),
                               .baseUrls = urls,
                               .serverName = QStringLiteral("Jellyfin ") + serverId,
                               .serverMachineId = serverId,
                               .userId = userId,
                               .userName = userId,
                               .accessToken = token,
                               .deviceId = QStringLiteral("device")});
}

} // namespace zorvan::test
