#pragma once

#include "app/connection/plex_account_connection.h"
#include "app/models/plex/plex_account_models.h"
#include "app/services/plex/plex_account_setup.h"
#include "app/utils/async/life_guard.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace zorvan {

class AppContext;
class ConnectionRegistry;
class ProfileConnectionRegistry;
class ProfileRegistry;
class ServerRegistry;
class StorageService;

// The Home users of an account token.
using PlexHomeUsersFetcher = std::function<QCoro::Task<QList<PlexHomeUser>>(QString token)>;

// Converts the older single-account state in the preference store (one Plex
// token, its server list, the chosen Home user and a Home users cache) into an
// account connection whose Home users are virtual profiles, once: a marker
// records the conversion, and a conversion that cannot finish leaves the old
// state for the next start. Runs at every start before any server is bound;
// built for one start and dropped after `run()`. When `alive` (the owner of
// the registries) turns false while it waits, it touches nothing more and
// ends with a StateError. UI thread only.
class ConnectionBootstrap
{
public:
    ConnectionBootstrap(StorageService &storage, ConnectionRegistry &connections, ServerRegistry &servers,
                        ProfileRegistry &profiles, PlexHomeUsersFetcher fetchHomeUsers,
                        PlexUserInfoFetcher fetchUserInfo, std::optional<LifeGuard::Token> alive = std::nullopt);

    QCoro::Task<void> run();
    // The account connection that stands for the legacy token (an existing
    // one holding it, else one made and stored now); none without a token or
    // when it could not be made.
    QCoro::Task<std::optional<PlexAccountConnection>> migrateLegacyPlexAccount();

private:
    QCoro::Task<std::optional<PlexAccountConnection>> firstPlexAccount(std::optional<PlexAccountConnection> account);
    QCoro::Task<bool> preparePlexVirtualProfile(PlexAccountConnection account);
    QCoro::Task<bool> migrateLegacyPlexHomeUsersCache(QString accountId);
    QCoro::Task<void> migrateLegacyPlexHomeUsersCacheForExistingAccount(std::optional<PlexAccountConnection> account);
    QCoro::Task<QList<PlexHomeUser>> fetchAndCachePlexHomeUsers(PlexAccountConnection account);
    std::optional<QList<PlexHomeUser>> readPlexHomeUsersCache(const QString &accountId);
    QCoro::Task<void> removeLegacyHomeUsersCache();
    // Throws once the owner of the registries is gone.
    void ensureAlive() const;

    StorageService &m_storage;
    ConnectionRegistry &m_connections;
    ServerRegistry &m_servers;
    ProfileRegistry &m_profiles;
    PlexHomeUsersFetcher m_fetchHomeUsers;
    PlexUserInfoFetcher m_fetchUserInfo;
    std::optional<LifeGuard::Token> m_alive;
    // The id of the connection this run made from the legacy token, if any.
    std::optional<QString> m_createdConnectionId;
};

// Queues the whole-table reads of the identity block before it starts, so the
// database reads the links and profiles while the connections are decoded.
// Each is decoded where the block reads it, as it would be without this.
void prefetchIdentityTables(ConnectionRegistry &connections, ProfileConnectionRegistry &links,
                            ProfileRegistry &profiles);

// The identity block of a start: the connection bootstrap over the context,
// the pruning of Jellyfin and Emby connections no profile links to, and the
// reload of the active profile provider. How many connections were pruned.
// A context torn down while it runs ends it with a StateError, untouched.
QCoro::Task<int> runIdentityBootstrap(AppContext &context);

} // namespace zorvan
