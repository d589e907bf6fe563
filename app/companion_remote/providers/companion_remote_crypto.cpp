/*
 * Turns the active profile's media server identities and the pairing codes into the auth contexts
 * that remotes and hosts use to find and authenticate each other. The inputs object wraps the
 * services as callables; buildForActiveProfile() awaits them, collects the identities the profile
 * reaches and crosses them with each code, without touching the stored state.
 * ensureCryptoReadyLocked() compares that result with the stored contexts and replaces them only
 * when something differs. The stored list and the profile id it was built for change together, and
 * authContextForId() looks contexts up in that list.
 */
#include "app/companion_remote/providers/companion_remote_crypto.h"

#include "app/companion_remote/auth/remote_auth_service.h"
#include "app/companion_remote/models/companion_remote_log.h"
#include "app/connection/connection_registry.h"
#include "app/connection/profile_connection_registry.h"
#include "app/services/plex/plex_home_service.h"
#include "app/services/profiles/active_profile_provider.h"
#include "app/utils/logging/app_logger.h"

namespace zorvan {

namespace {

// One identity of the profile with what its secret needs, read once per
// build and crossed with every pairing code.
struct CryptoIdentitySource
{
    Connection connection;
    QString user; // the link's or the profile's user; empty for none
    std::optional<PlexHome> home; // Plex only
};

// Awaits the provider's initialization first, so the profile isn't read before it has been loaded.
QCoro::Task<std::optional<Profile>> cryptoActiveProfileOf(ActiveProfileProvider &provider)
{
    co_await provider.initialize();
    co_return std::optional<Profile>(provider.activeProfile());
}

// The result points into the given vector and is valid only as long as that vector lives
// unchanged; null means the id isn't listed.
const Connection *cryptoFindConnection(const std::vector<Connection> &connections, const QString &id)
{
    for (const Connection &connection : connections) {
        if (connection.id() == id)
            return &connection;
    }
    return nullptr;
}

// Gate for cryptoPlexContext(), which dereferences both the home and its admin user without
// checking.
bool cryptoHasAdmin(const std::optional<PlexHome> &home)
{
    return home && home->adminUser().has_value();
}

// Needs a Plex source whose home has an admin user; the build drops others beforehand.
std::optional<RemoteAuthContext> cryptoPlexContext(RemoteAuthService &auth, const CryptoIdentitySource &source,
                                                   const Profile &profile, const PairingCode &code)
{
    const PlexAccountConnection &account = *source.connection.plexAccount();
    const PlexHome &home = *source.home;
    // Only the home and the code go into the secret, not the user. Two links to the same account
    // with different users thus end up with the same context id, and the build keeps the first.
    const QByteArray secret = auth.deriveHomeSecretFromHome(home, code.canonical());

    // The user is picked in steps: the one of the link or profile, else the Home profile's user,
    // else the home's admin.
    QString user = source.user;
    if (user.isEmpty() && profile.plexHome())
        user = profile.plexHome()->plexHomeUserUuid.value_or(QString());
    if (user.isEmpty())
        user = home.adminUser()->uuid;

    // Collects each member once and skips those without a uuid. Members a, empty, a, b with user c
    // give a, b, c: the context's own user is added below even when the home doesn't list it.
    QStringList allowed;
    for (const PlexHomeUser &member : home.users) {
        if (!member.uuid.isEmpty() && !allowed.contains(member.uuid))
            allowed.append(member.uuid);
    }
    if (!user.isEmpty() && !allowed.contains(user))
        allowed.append(user);

    RemoteAuthContext context;
    // The id and the discovery key are both computed from the secret, so equal secrets give equal
    // ids. The duplicate check and sameContextLists() rest on this.
    context.authContextId = RemoteAuthService::computeAuthContextId(secret);
    context.backend = QStringLiteral("plex");
    context.connectionId = account.id;
    context.secret = secret;
    context.discoveryKey = RemoteAuthService::deriveDiscoveryKey(secret);
    context.clientIdentifier = account.clientIdentifier.isEmpty() ? account.id : account.clientIdentifier;
    context.userUuid = user;
    context.allowedUserUuids = allowed;
    return context;
}

// Serves Jellyfin and Emby alike: the secret is derived the same way and the dialect changes only
// the backend label. The user is the connection's own, so the link's user plays no part, and it is
// the only one allowed.
RemoteAuthContext cryptoMediaBrowserContext(RemoteAuthService &auth, const JellyfinConnection &server,
                                            const PairingCode &code)
{
    const QByteArray secret = auth.deriveJellyfinSecret(server.serverMachineId, server.userId, code.canonical());
    RemoteAuthContext context;
    context.authContextId = RemoteAuthService::computeAuthContextId(secret);
    context.backend = server.dialect == MediaBrowserDialect::emby ? QStringLiteral("emby") : QStringLiteral("jellyfin");
    context.connectionId = server.id;
    context.secret = secret;
    context.discoveryKey = RemoteAuthService::deriveDiscoveryKey(secret);
    context.clientIdentifier = server.deviceId.isEmpty() ? server.id : server.deviceId;
    context.userUuid = server.userId;
    context.allowedUserUuids = QStringList{server.userId};
    return context;
}

} // namespace

// The callables hold the services by reference, so the services must outlive the inputs and any
// build still running with them. Home and identity are plain values and may be empty.
CompanionRemoteCryptoInputs CompanionRemoteCryptoInputs::fromServices(
        ActiveProfileProvider &activeProfileProvider, ConnectionRegistry &connectionRegistry,
        ProfileConnectionRegistry &profileConnectionRegistry, PlexHomeService &plexHomeService,
        std::optional<PlexHome> home, std::optional<ActivePlexIdentity> identity)
{
    CompanionRemoteCryptoInputs inputs;
    inputs.home = std::move(home);
    inputs.identity = std::move(identity);
    inputs.activeProfile = [&activeProfileProvider] { return cryptoActiveProfileOf(activeProfileProvider); };
    inputs.listConnections = [&connectionRegistry] { return connectionRegistry.list(); };
    inputs.listProfileLinks = [&profileConnectionRegistry](QString profileId) {
        return profileConnectionRegistry.listForProfile(std::move(profileId));
    };
    inputs.loadPlexHome = [&plexHomeService](QString connectionId) {
        return plexHomeService.materializePlexHomeForConnection(std::move(connectionId));
    };
    return inputs;
}

QCoro::Task<CompanionRemoteCryptoInputs> CompanionRemoteCryptoInputs::gatherFromServices(
        ActiveProfileProvider &activeProfileProvider, ConnectionRegistry &connectionRegistry,
        ProfileConnectionRegistry &profileConnectionRegistry, PlexHomeService &plexHomeService)
{
    const std::optional<ActivePlexIdentity> identity =
            co_await resolveActivePlexIdentity(activeProfileProvider, connectionRegistry, profileConnectionRegistry);
    std::optional<PlexHome> home;
    // Loads the home of the active Plex identity up front. The build reuses it for that account,
    // so the home isn't loaded a second time.
    if (identity) {
        const QString connectionId = identity->connection.id;
        home = co_await plexHomeService.materializePlexHomeForConnection(connectionId);
    }
    co_return fromServices(activeProfileProvider, connectionRegistry, profileConnectionRegistry, plexHomeService, home,
                           identity);
}

// Gives back a copy, so the result stays usable after the contexts are rebuilt. An unset or empty
// id never matches.
std::optional<RemoteAuthContext> CompanionRemoteCryptoContexts::authContextForId(const std::optional<QString> &id) const
{
    if (!id || id->isEmpty())
        return std::nullopt;
    for (const RemoteAuthContext &context : m_authContexts) {
        if (context.authContextId == *id)
            return context;
    }
    return std::nullopt;
}

void CompanionRemoteCryptoContexts::clearCryptoContext()
{
    m_authContexts.clear();
    m_authContextsProfileId.reset();
}

QCoro::Task<std::optional<CompanionRemoteCryptoContexts::Built>>
CompanionRemoteCryptoContexts::buildForActiveProfile(CompanionRemoteCryptoInputs inputs, QList<PairingCode> codes)
{
    // Returns nullopt only when there is no active profile. A profile without usable identities,
    // or an empty code list, still yields a Built with no contexts, and ensureCryptoReadyLocked()
    // treats the two cases differently.
    RemoteAuthService &auth = *m_auth;
    const std::optional<Profile> profile = co_await inputs.activeProfile();
    if (!profile) {
        appLogger(lcCompanionRemote())
                .warning(QStringLiteral("CompanionRemote: Cannot init crypto — no active profile"));
        co_return std::nullopt;
    }
    const QString profileId = profile->id();
    const std::vector<Connection> connections = co_await inputs.listConnections();

    // The identities in the order they count: the Home profile's own account,
    // then the profile's links.
    std::vector<std::pair<Connection, QString>> reached;
    if (const PlexHomeProfile *homeProfile = profile->plexHome();
        homeProfile && !homeProfile->parentConnectionId.isEmpty()) {
        std::optional<Connection> parent;
        // The already resolved identity takes precedence over the listed connection of the same
        // id.
        if (inputs.identity && inputs.identity->connection.id == homeProfile->parentConnectionId)
            parent = Connection(inputs.identity->connection);
        else if (const Connection *listed = cryptoFindConnection(connections, homeProfile->parentConnectionId))
            parent = *listed;
        if (parent && parent->isPlexAccount())
            reached.emplace_back(*parent, homeProfile->plexHomeUserUuid.value_or(QString()));
    }
    const std::vector<ProfileConnection> links = co_await inputs.listProfileLinks(profileId);
    for (const ProfileConnection &link : links) {
        // A link to a connection that isn't listed is passed over silently.
        if (const Connection *listed = cryptoFindConnection(connections, link.connectionId))
            reached.emplace_back(*listed, link.userIdentifier);
    }

    // An account can be reached twice, as the Home profile's parent and through a link. Both
    // become sources, and the duplicate check further down keeps the first, which carries the Home
    // profile's user.
    std::vector<CryptoIdentitySource> sources;
    for (const auto &[connection, user] : reached) {
        if (const PlexAccountConnection *account = connection.plexAccount()) {
            std::optional<PlexHome> home;
            if (inputs.home && inputs.identity && inputs.identity->connection.id == account->id) {
                home = inputs.home;
            } else {
                const QString connectionId = account->id;
                home = co_await inputs.loadPlexHome(connectionId);
            }
            // An account without a usable home loses only its own identity; the loop goes on with
            // the others.
            if (!cryptoHasAdmin(home)) {
                appLogger(lcCompanionRemote())
                        .warning(QStringLiteral("CompanionRemote: Skipping Plex remote identity — no home data for %1")
                                         .arg(account->id));
                continue;
            }
            sources.push_back(CryptoIdentitySource{connection, user, home});
        } else if (const JellyfinConnection *server = connection.jellyfin()) {
            // The machine id and user id go into the secret. The access token doesn't, but a
            // connection without one is still treated as incomplete.
            if (server->accessToken.isEmpty() || server->userId.isEmpty() || server->serverMachineId.isEmpty()) {
                appLogger(lcCompanionRemote())
                        .warning(QStringLiteral("CompanionRemote: Skipping MediaBrowser remote identity — incomplete "
                                                "connection %1")
                                         .arg(server->id));
                continue;
            }
            sources.push_back(CryptoIdentitySource{connection, user, std::nullopt});
        }
    }

    Built built;
    built.profileId = profileId;
    // Codes form the outer loop, so all contexts of the first code come before those of the
    // second: 2 codes and 3 sources give up to 6 contexts. The order is part of the result, since
    // sameContextLists() compares position by position.
    for (const PairingCode &code : codes) {
        for (const CryptoIdentitySource &source : sources) {
            std::optional<RemoteAuthContext> context;
            if (source.connection.isPlexAccount())
                context = cryptoPlexContext(auth, source, *profile, code);
            else
                context = cryptoMediaBrowserContext(auth, *source.connection.jellyfin(), code);
            // The context is always set here, because each source passed the checks above, so it
            // can be dereferenced.
            const bool known = std::any_of(
                    built.contexts.cbegin(), built.contexts.cend(),
                    [&context](const RemoteAuthContext &kept) { return kept.authContextId == context->authContextId; });
            if (!known)
                built.contexts.append(*context);
        }
    }
    co_return built;
}

QCoro::Task<bool>
CompanionRemoteCryptoContexts::ensureCryptoReadyLocked(CompanionRemoteCryptoInputs inputs, QList<PairingCode> codes,
                                                       std::function<QCoro::Task<void>()> prepareForCryptoRebuild)
{
    // Has to be read now, as the next line moves the codes away.
    const bool withoutCode = codes.isEmpty();
    // Without an active profile the call ends before the stored contexts are touched.
    const std::optional<Built> built = co_await buildForActiveProfile(std::move(inputs), std::move(codes));
    if (!built)
        co_return false;
    if (!built->contexts.isEmpty()) {
        // Same profile and same contexts: nothing is replaced and the callback doesn't run, so
        // repeated calls cause no rebuild.
        if (m_authContextsProfileId == built->profileId && sameContextLists(built->contexts, m_authContexts))
            co_return true;
        // Awaited before the swap, so the old contexts are still in place while the callback
        // works. It may be empty.
        if (prepareForCryptoRebuild)
            co_await prepareForCryptoRebuild();
        clearCryptoContext();
        m_authContexts = built->contexts;
        m_authContextsProfileId = built->profileId;
        appLogger(lcCompanionRemote())
                .debug(QStringLiteral("CompanionRemote: Crypto contexts initialized (%1)").arg(m_authContexts.size()));
        co_return true;
    }
    // The profile no longer yields any context, so the old ones must go. The callback runs only
    // when there is something to drop.
    if (!m_authContexts.isEmpty()) {
        if (prepareForCryptoRebuild)
            co_await prepareForCryptoRebuild();
        clearCryptoContext();
    }
    if (withoutCode)
        appLogger(lcCompanionRemote()).warning(QStringLiteral("CompanionRemote: Cannot init crypto — no pairing code"));
    else
        appLogger(lcCompanionRemote())
                .warning(QStringLiteral("CompanionRemote: Cannot init crypto — no active profile identities"));
    co_return false;
}

// Order counts. The secret and discovery key aren't compared, since the context id is computed
// from that same secret. The user fields are, because they can change while the id stays the same,
// for instance when a link names another member of the same home.
bool CompanionRemoteCryptoContexts::sameContextLists(const QList<RemoteAuthContext> &a,
                                                     const QList<RemoteAuthContext> &b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        const RemoteAuthContext &x = a.at(i);
        const RemoteAuthContext &y = b.at(i);
        if (x.authContextId != y.authContextId || x.backend != y.backend || x.connectionId != y.connectionId
            || x.clientIdentifier != y.clientIdentifier || x.userUuid != y.userUuid
            || x.allowedUserUuids != y.allowedUserUuids)
            return false;
    }
    return true;
}

} // namespace zorvan
