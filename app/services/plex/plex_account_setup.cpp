#include "app/services/plex/plex_account_setup.h"

#include "app/connection/connection_registry.h"
#include "app/connection/profile_connection_registry.h"
#include "app/services/plex/plex_auth_service.h"
#include "app/services/plex/plex_home_service.h"
#include "app/services/services_log.h"
#include "app/services/startup/storage_service.h"
#include "app/utils/clock.h"
#include "app/utils/errors.h"
#include "app/utils/json/decoded_json.h"
#include "app/utils/logging/app_logger.h"

namespace zorvan {

namespace {

const QString kPlexIdPrefix = QStringLiteral("plex.");

AppLogger setupLog()
{
    return appLogger(lcProfiles());
}

// A text member of the user information: empty when absent or null, a
// TypeError naming the key for any other kind of value.
QString userInfoText(const Json &info, const char *key)
{
    if (!info.is_object())
        throw TypeError(QStringLiteral("Plex user information is not an object"));
    const auto it = info.find(key);
    if (it == info.end() || it->is_null())
        return {};
    if (!it->is_string())
        throw TypeError(QStringLiteral("Plex user information field \"%1\" is not a text").arg(QLatin1String(key)));
    return QString::fromStdString(it->get<std::string>());
}

// Disposes a client the build made, on every path.
struct ClientGuard
{
    std::unique_ptr<PlexAuthService> client;
    ~ClientGuard()
    {
        if (client)
            client->dispose();
    }
};

} // namespace

QCoro::Task<PlexAccountBuild> buildPlexAccountConnection(QString token, PlexAccountBuildOptions options)
{
    ClientGuard guard;
    if (!options.clientIdentifier) {
        if (!options.makeClient)
            throw StateError(QStringLiteral("No Plex account client to build the connection with"));
        guard.client = co_await options.makeClient();
    }

    PlexAccountBuild build;
    try {
        Json info;
        if (options.fetchUserInfo) {
            info = co_await options.fetchUserInfo(token);
        } else {
            const JsonValue answer = co_await guard.client->getUserInfo(token);
            info = parseJson(answer.toJson());
        }
        build.username = userInfoText(info, "username");
        build.email = userInfoText(info, "email");
        build.accountUuid = userInfoText(info, "uuid").trimmed();
    } catch (...) {
        if (!options.tolerateUserInfoFailure)
            throw;
        build.accountUuid.clear();
        setupLog().debug(QStringLiteral("Plex user-info lookup failed (using fallback identity): ")
                         + errorText(std::current_exception()));
    }

    QList<PlexServer> servers;
    if (options.fetchServers)
        servers = co_await options.fetchServers(token);
    else
        servers = co_await guard.client->fetchServers(token);

    const QString clientIdentifier =
            options.clientIdentifier ? *options.clientIdentifier : guard.client->identity().clientIdentifier;
    const bool byUuid = options.keyByAccountUuid && !build.accountUuid.isEmpty();
    const QDateTime now = appClock().now();

    PlexAccountConnection &connection = build.connection;
    connection.id = kPlexIdPrefix + (byUuid ? build.accountUuid : clientIdentifier);
    connection.createdAt = now;
    connection.lastAuthenticatedAt = now;
    connection.accountToken = token;
    connection.clientIdentifier = clientIdentifier;
    connection.accountLabel = !build.username.isEmpty() ? build.username
            : !build.email.isEmpty()                    ? build.email
                                                        : QStringLiteral("Plex");
    connection.activeProfile = std::nullopt;
    connection.servers = std::move(servers);
    co_return build;
}

QCoro::Task<void> migrateLegacyClientIdRow(QString clientIdentifier, ConnectionRegistry &connections,
                                           ProfileConnectionRegistry &links, PlexAccountConnection connection,
                                           StorageService &storage)
{
    const QString legacyId = kPlexIdPrefix + clientIdentifier;
    if (legacyId == connection.id)
        co_return;
    const std::optional<PlexAccountConnection> legacy = co_await connections.getPlexAccount(legacyId);
    if (!legacy)
        co_return;
    const std::vector<ProfileConnection> owned = co_await links.listForConnection(legacyId);
    for (const ProfileConnection &link : owned) {
        ProfileConnection moved = link.copyWith({.connectionId = connection.id});
        co_await links.upsert(std::move(moved));
    }
    co_await storage.clearPlexHomeUsersCache(legacyId);
    co_await connections.remove(legacyId);
    setupLog().info(QStringLiteral("Migrated legacy Plex account row %1 \u2192 %2").arg(legacyId, connection.id));
}

QCoro::Task<PlexAccountRegistration> registerPlexAccountFromToken(ConnectionRegistry &connections,
                                                                  PlexHomeService &plexHome,
                                                                  ProfileConnectionRegistry &links,
                                                                  StorageService &storage,
                                                                  PlexAuthServiceMaker makeClient, QString token)
{
    PlexAccountBuildOptions options;
    options.makeClient = std::move(makeClient);
    PlexAccountBuild build = co_await buildPlexAccountConnection(token, std::move(options));
    const PlexAccountConnection &connection = build.connection;
    const QString legacyId = kPlexIdPrefix + connection.clientIdentifier;

    const std::optional<Connection> sameId = co_await connections.get(connection.id);
    bool existedBefore = sameId.has_value();
    if (!existedBefore && !build.accountUuid.isEmpty() && legacyId != connection.id) {
        const std::optional<PlexAccountConnection> legacy = co_await connections.getPlexAccount(legacyId);
        existedBefore = legacy.has_value();
    }

    co_await connections.upsert(connection);
    if (!build.accountUuid.isEmpty())
        co_await migrateLegacyClientIdRow(connection.clientIdentifier, connections, links, connection, storage);
    const bool homeUsersFetched = co_await plexHome.refreshConnection(connection);

    // The stored row keeps the first sign-in's creation time.
    std::optional<PlexAccountConnection> stored = co_await connections.getPlexAccount(connection.id);
    PlexAccountRegistration result;
    result.connection = stored ? *stored : connection;
    result.email = build.email;
    result.existedBefore = existedBefore;
    result.homeUsersFetched = homeUsersFetched;
    result.username = build.username;
    co_return result;
}

} // namespace zorvan
