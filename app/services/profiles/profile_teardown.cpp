/*
 * Tears down profiles, their links to account or server connections, and the data that hangs on
 * both, then puts the session into a valid state. ProfileConnectionCleanup works on stored rows
 * and preferences: it drops links first, then works out from the links that remain which server
 * preferences and Jellyfin connections nothing uses any more. The free functions wrap that work in
 * a session: they end the active profile's shelf session, run the removal, and let
 * settleSessionAfterRemoval keep, replace or clear the active profile. Signing out of everything
 * skips the per-link reasoning and empties the stores outright. The steps share no cached state,
 * so each one reads the registries again and depends on the steps before it having been awaited.
 */
#include "app/services/profiles/profile_teardown.h"

#include "app/connection/connection_registry.h"
#include "app/connection/profile_connection_registry.h"
#include "app/database/app_database.h"
#include "app/profiles/profile_registry.h"
#include "app/profiles/profile_scope.h"
#include "app/services/home/discover_provider.h"
#include "app/services/platform/system_shelf_service.h"
#include "app/services/plex/plex_home_service.h"
#include "app/services/profiles/active_profile_provider.h"
#include "app/services/profiles/profile_activation.h"
#include "app/services/profiles/profile_downloads.h"
#include "app/services/servers/api_cache.h"
#include "app/services/servers/multi_server_manager.h"
#include "app/services/servers/multi_server_provider.h"
#include "app/services/services_log.h"
#include "app/services/startup/storage_service.h"
#include "app/utils/logging/app_logger.h"

namespace zorvan {

namespace {

AppLogger teardownLog()
{
    return appLogger(lcProfileSwitch());
}

} // namespace

// Stores references and a raw pointer only, so the registries, storage and server manager must
// outlive the object and any task started on it.
ProfileConnectionCleanup::ProfileConnectionCleanup(ProfileConnectionRegistry &links, ConnectionRegistry &connections,
                                                   StorageService &storage, MultiServerManager *serverManager)
    : m_links(links), m_connections(connections), m_storage(storage), m_serverManager(serverManager)
{}

// Ids that fail ServerId::isValid are left out, so a connection with no usable id gives an empty
// set. Callers take that as "no server preferences to clear" and never clear preferences under a
// blank id.
QSet<QString> ProfileConnectionCleanup::serverIdsForConnection(const Connection &connection)
{
    QSet<QString> ids;
    if (const PlexAccountConnection *account = connection.plexAccount()) {
        for (const PlexServer &server : account->servers) {
            if (ServerId::isValid(server.clientIdentifier))
                ids.insert(server.clientIdentifier);
        }
    } else if (const JellyfinConnection *jellyfin = connection.jellyfin()) {
        if (ServerId::isValid(jellyfin->serverMachineId))
            ids.insert(jellyfin->serverMachineId);
    }
    return ids;
}

// Gives each caller its own snapshot. Rows removed while the caller loops stay in its hash, so a
// lookup there can still find a connection that storage no longer has.
QCoro::Task<QHash<QString, Connection>> ProfileConnectionCleanup::connectionsById()
{
    QHash<QString, Connection> byId;
    std::vector<Connection> connections = co_await m_connections.list();
    for (Connection &connection : connections)
        byId.insert(connection.id(), std::move(connection));
    co_return byId;
}

QCoro::Task<int> ProfileConnectionCleanup::pruneUnreferencedJellyfinConnections()
{
    // Connections are read before links on purpose. A connection that is added and linked between
    // the two reads is then simply not a candidate; with the reads swapped it would look
    // unreferenced and be deleted.
    const ConnectionRegistry::ConnectionsSnapshot connections = co_await m_connections.listShared();
    QSet<QString> referenced;
    const ProfileConnectionRegistry::LinksSnapshot links = co_await m_links.listAllShared();
    for (const ProfileConnection &link : *links)
        referenced.insert(link.connectionId);
    // Candidates are copied out before anything is deleted, so the removals below don't depend on
    // the snapshots. Plex accounts are never candidates, even with no link left.
    std::vector<JellyfinConnection> unreferenced;
    for (const Connection &connection : *connections) {
        if (const JellyfinConnection *jellyfin = connection.jellyfin();
            jellyfin && !referenced.contains(connection.id()))
            unreferenced.push_back(*jellyfin);
    }
    for (JellyfinConnection &connection : unreferenced)
        co_await removeJellyfinConnection(std::move(connection));
    // The loop moved from the elements, but the vector keeps its size, so this is still the number
    // removed.
    co_return int(unreferenced.size());
}

QCoro::Task<ProfileConnectionCleanup::PostRemovalState>
ProfileConnectionCleanup::resolvePostRemovalState(const PlexHomeUsersByConnection &plexHomeUsers,
                                                  ProfileRegistry &profiles, const MergeLocalWithPlexHome &merge)
{
    // Pruning comes first because the check below counts connections: a leftover Jellyfin
    // connection that no profile links to would otherwise keep the user signed in.
    co_await pruneUnreferencedJellyfinConnections();
    // No connection left means signed out even when local profiles still exist, since
    // PostRemovalState defaults to signedOut with an empty list. One connection with no profile
    // after the merge ends the same way.
    const QHash<QString, Connection> byId = co_await connectionsById();
    if (byId.isEmpty())
        co_return PostRemovalState{};
    const std::vector<Profile> locals = co_await profiles.list();
    std::vector<Profile> merged = merge(locals, byId, plexHomeUsers);
    if (merged.empty())
        co_return PostRemovalState{};
    co_return PostRemovalState{std::move(merged), PostRemovalRoute::staySignedIn};
}

QCoro::Task<ProfileConnectionCleanup::PlannedRemoval>
ProfileConnectionCleanup::removePlexAccountConnection(PlexAccountConnection account,
                                                      std::optional<PlannedRemoval> plannedRemoval)
{
    // The plan is read from the links, so it has to exist before the loop below deletes them. A
    // caller that already acted on a plan passes it in, and both then work on the same profiles.
    PlannedRemoval plan;
    if (plannedRemoval)
        plan = *plannedRemoval;
    else
        plan = co_await planPlexAccountConnectionRemoval(account, m_links);
    const Connection connection(account);
    const std::vector<ProfileConnection> links = co_await m_links.listAll();
    // Links go while the account row is still stored, one at a time through
    // removeProfileConnection, so each linked profile also loses its preferences for servers it
    // can no longer reach.
    for (const ProfileConnection &link : links) {
        if (link.connectionId == account.id)
            co_await removeProfileConnection(connection, link.profileId);
    }
    co_await m_connections.remove(account.id);
    co_await m_storage.clearPlexHomeUsersCache(account.id);
    // The account's Home profiles may also hold links to other connections. Those go here, and a
    // Jellyfin connection that loses its last link this way is deleted too.
    for (const QString &profileId : plan.removedVirtualProfileIds) {
        co_await removeAllProfileConnections(profileId);
        co_await m_storage.clearProfileLastUsed(profileId);
        co_await m_storage.clearUserScopedPreferencesForProfile(profileId);
    }
    co_return plan;
}

QCoro::Task<void> ProfileConnectionCleanup::removeAllProfileConnections(QString profileId)
{
    const std::vector<ProfileConnection> links = co_await m_links.listForProfile(profileId);
    if (links.empty())
        co_return;
    // One snapshot serves the whole loop, even if a pass deletes a Jellyfin connection. A link
    // whose connection is not in it has no server ids to clean up after, so only the link row is
    // removed.
    const QHash<QString, Connection> byId = co_await connectionsById();
    for (const ProfileConnection &link : links) {
        const auto it = byId.constFind(link.connectionId);
        if (it == byId.constEnd())
            co_await m_links.remove(profileId, link.connectionId);
        else
            co_await removeProfileConnection(*it, profileId);
    }
}

QCoro::Task<void> ProfileConnectionCleanup::removeProfileConnection(Connection connection, QString profileId)
{
    // The link must be gone before the next two steps, as both judge by the links that remain.
    // With the link still present, its servers would count as reached and the Jellyfin connection
    // as in use, and nothing would be cleared.
    const QSet<QString> serverIds = serverIdsForConnection(connection);
    co_await m_links.remove(profileId, connection.id());
    const JellyfinConnection *jellyfin = connection.jellyfin();
    co_await clearProfileServerPrefsNoLongerReferenced(jellyfin != nullptr, profileId, serverIds);
    if (jellyfin)
        co_await removeUnreferencedJellyfinConnection(*jellyfin);
}

// Clears preferences only for servers the profile has lost. Example: a profile links account A
// with servers s1 and s2 and account B with s2 and s3; after A is unlinked, stillReached is {s2,
// s3}, so s1 is cleared and s2 is kept.
QCoro::Task<void> ProfileConnectionCleanup::clearProfileServerPrefsNoLongerReferenced(bool isJellyfin,
                                                                                      QString profileId,
                                                                                      QSet<QString> serverIds)
{
    if (serverIds.isEmpty())
        co_return;
    const QSet<QString> stillReached = co_await serverIdsForProfile(profileId);
    const bool isActive = m_storage.getActiveProfileId() == profileId;
    for (const QString &serverId : serverIds) {
        if (stillReached.contains(serverId))
            continue;
        // Stays false for Plex servers, which are therefore cleared for this profile alone. A
        // Jellyfin server that no remaining link of any profile reaches is cleared everywhere; if
        // another profile still reaches it, that profile's preferences stay.
        bool unreferenced = false;
        if (isJellyfin)
            unreferenced = !co_await isServerReferenced(serverId);
        if (unreferenced)
            co_await m_storage.clearLibraryPreferencesForServerEverywhere(serverId);
        else
            co_await m_storage.clearLibraryPreferencesForServer(serverId, isActive, profileId);
    }
}

// Expects the caller to have removed its own link already; one remaining link from any profile
// keeps the connection.
QCoro::Task<void> ProfileConnectionCleanup::removeUnreferencedJellyfinConnection(JellyfinConnection connection)
{
    const std::vector<ProfileConnection> links = co_await m_links.listForConnection(connection.id);
    if (links.empty())
        co_await removeJellyfinConnection(std::move(connection));
}

QCoro::Task<void> ProfileConnectionCleanup::removeJellyfinConnection(JellyfinConnection connection)
{
    co_await m_connections.remove(connection.id);
    if (m_serverManager)
        m_serverManager->removeJellyfinConnection(connection);
    // Two Jellyfin connections can name the same server, for instance for two users on it. The
    // preferences are therefore kept while another linked connection still reaches that server,
    // although this connection is gone.
    if (ServerId::isValid(connection.serverMachineId)) {
        const bool referenced = co_await isServerReferenced(connection.serverMachineId);
        if (!referenced)
            co_await m_storage.clearLibraryPreferencesForServerEverywhere(connection.serverMachineId);
    }
}

// Counts a server only when a link leads to a stored connection that has it. A connection without
// links, or a link to a missing connection, does not make its server referenced.
QCoro::Task<bool> ProfileConnectionCleanup::isServerReferenced(QString serverId)
{
    const std::vector<ProfileConnection> links = co_await m_links.listAll();
    if (links.empty())
        co_return false;
    const QHash<QString, Connection> byId = co_await connectionsById();
    for (const ProfileConnection &link : links) {
        const auto it = byId.constFind(link.connectionId);
        if (it != byId.constEnd() && serverIdsForConnection(*it).contains(serverId))
            co_return true;
    }
    co_return false;
}

QCoro::Task<QSet<QString>> ProfileConnectionCleanup::serverIdsForProfile(QString profileId)
{
    const std::vector<ProfileConnection> links = co_await m_links.listForProfile(profileId);
    QSet<QString> ids;
    if (links.empty())
        co_return ids;
    const QHash<QString, Connection> byId = co_await connectionsById();
    for (const ProfileConnection &link : links) {
        const auto it = byId.constFind(link.connectionId);
        if (it != byId.constEnd())
            ids.unite(serverIdsForConnection(*it));
    }
    co_return ids;
}

// Sorts by profile id first, then by link, so no profile lands in both sets. Example: Home profile
// H of this account, linked to it and to another one, goes to removedVirtualProfileIds; local
// profile L linked to this account goes to borrowerProfileIds. Only profiles with at least one
// link can appear.
QCoro::Task<ProfileConnectionCleanup::PlannedRemoval> planPlexAccountConnectionRemoval(PlexAccountConnection account,
                                                                                       ProfileConnectionRegistry &links)
{
    ProfileConnectionCleanup::PlannedRemoval plan;
    const std::vector<ProfileConnection> all = co_await links.listAll();
    for (const ProfileConnection &link : all) {
        const std::optional<PlexHomeProfileIdParts> parts = parsePlexHomeProfileId(link.profileId);
        if (parts && parts->accountConnectionId == account.id)
            plan.removedVirtualProfileIds.insert(link.profileId);
    }
    for (const ProfileConnection &link : all) {
        if (link.connectionId == account.id && !plan.removedVirtualProfileIds.contains(link.profileId))
            plan.borrowerProfileIds.insert(link.profileId);
    }
    co_return plan;
}

// --- the session around a removal ---

ProfileConnectionCleanup SessionTeardownScope::cleanup() const
{
    return ProfileConnectionCleanup(profileConnectionRegistry, connectionRegistry, storage, &serverManager);
}

// `scope` is held by reference across suspensions, so it must stay alive until the task completes.
// Without an ended owner the shelf is left alone and this only runs the action. On success the
// session is not resumed here: that is left to settleSessionAfterRemoval.
QCoro::Task<void> withEndedProfileSession(const SessionTeardownScope &scope, std::optional<QString> endedShelfOwner,
                                          std::function<QCoro::Task<void>()> action)
{
    if (endedShelfOwner)
        co_await scope.shelf.endProfileSession(*endedShelfOwner);
    // A catch block cannot contain co_await, so the exception is kept here and the shelf is
    // resumed after the handler has ended.
    std::exception_ptr error;
    try {
        co_await action();
    } catch (...) {
        error = std::current_exception();
    }
    if (!error)
        co_return;
    // resumeFreshSystemShelf catches its own exceptions, so the error rethrown below is the
    // action's own.
    if (endedShelfOwner)
        co_await resumeFreshSystemShelf(scope, *endedShelfOwner);
    std::rethrow_exception(error);
}

QCoro::Task<void> resumeFreshSystemShelf(const SessionTeardownScope &scope, QString profileId)
{
    try {
        // The active profile is compared before and after the rebind because it can change while
        // the rebind is suspended. Without the second check a shelf session could begin for a
        // profile that is no longer active.
        if (activeIdOf(scope.identity) != profileId)
            co_return;
        co_await scope.binder.rebindIfActive(profileId);
        if (activeIdOf(scope.identity) != profileId)
            co_return;
        scope.shelf.beginProfileSession(profileId);
        // Discover content is loaded only with at least one server online; the shelf session has
        // begun either way.
        if (scope.discoverProvider && scope.onlineServerCount && scope.onlineServerCount() > 0)
            co_await scope.discoverProvider->load();
    } catch (...) {
        teardownLog().warning(QStringLiteral("Failed to restore system shelf after profile teardown"),
                              errorText(std::current_exception()));
    }
}

namespace {

// The identity is cleared first so that the rebind finds no active profile.
QCoro::Task<void> clearAndRebind(const SessionTeardownScope &scope)
{
    co_await scope.mutations.clearActiveProfile();
    co_await scope.binder.rebindActive();
}

} // namespace

QCoro::Task<bool> settleSessionAfterRemoval(const SessionTeardownScope &scope, bool rebindIfActiveKept,
                                            std::optional<QString> endedShelfOwner)
{
    // Kept in a named local because its member coroutine goes on using the object while suspended.
    ProfileConnectionCleanup cleanup = scope.cleanup();
    const PlexHomeUsersByConnection users =
            scope.currentPlexHomeUsers ? scope.currentPlexHomeUsers() : PlexHomeUsersByConnection();
    const ProfileConnectionCleanup::PostRemovalState state =
            co_await cleanup.resolvePostRemovalState(users, scope.profileRegistry, scope.mergeLocalWithPlexHome);

    // Nothing is left to activate, so this path also skips the hidden library reload and ends at
    // the sign-in screen.
    if (state.route == PostRemovalRoute::signedOut) {
        co_await clearAndRebind(scope);
        if (scope.showSignIn)
            scope.showSignIn();
        co_return true;
    }

    // The stored id may belong to the profile just removed, so it counts only if the merged list
    // still has it. Having no stored id is treated the same way and leads to choosing a
    // replacement.
    const std::optional<QString> storedId = scope.storage.getActiveProfileId();
    const bool stillListed = storedId
            && std::any_of(state.profiles.begin(), state.profiles.end(),
                           [&](const Profile &profile) { return profile.id() == *storedId; });
    if (!stillListed) {
        // Takes the first profile in merged order without a PIN. With [A with PIN, B, C] that is
        // B.
        const auto open = std::find_if(state.profiles.begin(), state.profiles.end(),
                                       [](const Profile &profile) { return !profile.isPinProtected(); });
        if (open != state.profiles.end()) {
            // The mark is set before activate so that the binder already has it when the
            // activation runs. If activate returns false, the active profile is cleared, so the
            // removed one does not stay active.
            scope.binder.markUserInitiatedActivation(open->id());
            if (!co_await scope.mutations.activate(*open))
                co_await clearAndRebind(scope);
        } else {
            // Every profile left has a PIN: the user picks one and enters it.
            co_await clearAndRebind(scope);
        }
    } else if (rebindIfActiveKept) {
        // storedId has a value here, so an empty endedShelfOwner never matches. When the kept
        // profile is the one whose shelf session was ended, the resume does the rebind and
        // restarts the session; otherwise a rebind is enough.
        if (endedShelfOwner == storedId)
            co_await resumeFreshSystemShelf(scope, *storedId);
        else
            co_await scope.binder.rebindActive();
    }
    if (scope.reloadHiddenLibraries)
        scope.reloadHiddenLibraries();
    co_return false;
}

namespace {

// The active profile when it is the account's Home profile or uses the account.
QCoro::Task<std::optional<QString>> activeProfileUsingConnection(const SessionTeardownScope &scope,
                                                                 QString connectionId)
{
    const std::optional<Profile> active = scope.identity.activeProfile();
    if (!active)
        co_return std::nullopt;
    const QString id = active->id();
    bool uses = active->plexHome() && active->plexHome()->parentConnectionId == connectionId;
    // The links are read only when the active profile is not one of the account's own Home
    // profiles.
    if (!uses) {
        const std::vector<ProfileConnection> links = co_await scope.profileConnectionRegistry.listForProfile(id);
        for (const ProfileConnection &link : links) {
            if (link.connectionId == connectionId) {
                uses = true;
                break;
            }
        }
    }
    // The read above may have suspended, so the profile must still be active. If the user has
    // switched meanwhile, the result is empty and no shelf session is ended.
    if (uses && activeIdOf(scope.identity) == id)
        co_return id;
    co_return std::nullopt;
}

// Settles the session inside the guarded action, so a failure while settling also resumes the
// shelf. `wentToSignIn` is written only after everything has succeeded and must point to a
// variable that outlives the task.
QCoro::Task<void> removeSignedOutAccount(const SessionTeardownScope *scope, PlexAccountConnection account,
                                         ProfileConnectionCleanup::PlannedRemoval plan,
                                         std::optional<QString> endedShelfOwner, bool *wentToSignIn)
{
    // Downloads first, then the identity rows and preferences, then the
    // profiles' own database rows, then the session: the binder never binds a
    // half-removed account.
    for (const QString &profileId : plan.removedVirtualProfileIds)
        co_await scope->downloadProvider.deleteDownloadsForProfile(profileId);
    // Borrowers survive the sign-out, so they give up only downloads from this account's servers,
    // while the account's own Home profiles lose all of theirs.
    const QSet<QString> accountServers = ProfileConnectionCleanup::serverIdsForConnection(Connection(account));
    for (const QString &profileId : plan.borrowerProfileIds)
        co_await scope->downloadProvider.releaseDownloadsForProfileServers(profileId, accountServers);
    // The temporary from cleanup() lives to the end of the full expression, hence until the
    // awaited removal is done. Storing the task and awaiting it in a later statement would leave
    // it with a destroyed object.
    co_await scope->cleanup().removePlexAccountConnection(account, plan);
    for (const QString &profileId : plan.removedVirtualProfileIds) {
        co_await scope->database.deleteSyncRulesForProfile(profileId);
        co_await scope->database.deleteWatchActionsForProfile(profileId);
    }
    *wentToSignIn = co_await settleSessionAfterRemoval(*scope, true, endedShelfOwner);
}

} // namespace

namespace {

QCoro::Task<void> removeProfileData(const SessionTeardownScope *scope, QString profileId)
{
    co_await scope->downloadProvider.deleteDownloadsForProfile(profileId);
    co_await scope->database.deleteSyncRulesForProfile(profileId);
    co_await scope->database.deleteWatchActionsForProfile(profileId);
    co_await scope->cleanup().removeAllProfileConnections(profileId);
    // The row goes after the downloads, rules, watch actions and links. If one of those steps
    // throws, the profile is still listed and its deletion can be started again.
    co_await scope->profileRegistry.remove(profileId);
    co_await scope->storage.clearProfileLastUsed(profileId);
    co_await scope->storage.clearUserScopedPreferencesForProfile(profileId);
}

} // namespace

QCoro::Task<void> deleteProfile(const SessionTeardownScope &scope, Profile profile)
{
    const QString id = profile.id();
    // Decided before the removal, while the identity still tells whether this profile is the
    // active one. Deleting an inactive profile leaves the running shelf session alone.
    const std::optional<QString> endedShelfOwner =
            activeIdOf(scope.identity) == id ? std::optional<QString>(id) : std::nullopt;
    const SessionTeardownScope *scopeRef = &scope;
    // The lambda is not a coroutine itself; it calls one that copies the pointer and id into its
    // own frame, so the task does not rely on the captures.
    std::function<QCoro::Task<void>()> removal = [scopeRef, id] { return removeProfileData(scopeRef, id); };
    co_await withEndedProfileSession(scope, endedShelfOwner, std::move(removal));
    // Passes false for the rebind: if another profile is active, deleting this one did not change
    // its connections. If this one was active, it is no longer listed and a replacement is chosen.
    co_await settleSessionAfterRemoval(scope, false, endedShelfOwner);
}

// Failures end here: they are logged, reported through `ui` and returned as false, not thrown to
// the caller.
QCoro::Task<bool> signOutPlexAccount(const SessionTeardownScope &scope, PlexAccountConnection account, SignOutUi ui,
                                     QString signedOutText, QString failedText)
{
    std::exception_ptr error;
    bool wentToSignIn = false;
    try {
        const ProfileConnectionCleanup::PlannedRemoval plan =
                co_await planPlexAccountConnectionRemoval(account, scope.profileConnectionRegistry);
        const std::optional<QString> endedShelfOwner = co_await activeProfileUsingConnection(scope, account.id);
        const SessionTeardownScope *scopeRef = &scope;
        // Points into this coroutine's frame, which stays alive because the removal is awaited
        // below.
        bool *signedOut = &wentToSignIn;
        std::function<QCoro::Task<void>()> removal = [scopeRef, account, plan, endedShelfOwner, signedOut] {
            return removeSignedOutAccount(scopeRef, account, plan, endedShelfOwner, signedOut);
        };
        co_await withEndedProfileSession(scope, endedShelfOwner, std::move(removal));
    } catch (...) {
        error = std::current_exception();
    }
    if (error) {
        teardownLog().warning(QStringLiteral("Plex sign-out failed for ") + account.id, errorText(error));
        if (ui.isMounted && ui.isMounted() && ui.showError)
            ui.showError(failedText);
        co_return false;
    }
    // After going to sign-in the screen that asked has been replaced, so no success message is
    // shown, yet the result is still true.
    if (!wentToSignIn && ui.isMounted && ui.isMounted() && ui.showSuccess)
        ui.showSuccess(signedOutText);
    co_return true;
}

QCoro::Task<void> logoutAllProfiles(const SessionTeardownScope &scope, LogoutSession session)
{
    // The active id is read first, since later steps clear the identity and the owner of the shelf
    // session would then be unknown.
    if (const std::optional<QString> active = activeIdOf(scope.identity))
        co_await scope.shelf.endProfileSession(*active);
    if (session.resetCompanionRemote)
        co_await session.resetCompanionRemote();
    if (session.logoutUserProfile)
        co_await session.logoutUserProfile();
    co_await scope.downloadProvider.detachDownloadsForLogout();
    // Live connections are dropped before the rows that describe them are deleted.
    if (scope.serverProvider)
        scope.serverProvider->clearAllConnections();
    co_await scope.profileConnectionRegistry.clear();
    co_await scope.profileRegistry.clear();
    co_await scope.connectionRegistry.clear();
    if (scope.plexHomeService)
        co_await scope.plexHomeService->clearAll();
    co_await scope.mutations.clearActiveProfile();
    co_await scope.storage.clearActiveProfileId();
    co_await scope.storage.clearAllProfileLastUsed();
    co_await scope.storage.clearAllUserScopedPreferences();
    co_await scope.database.clearAllWatchActions();
    co_await scope.database.clearAllSyncRules();
    if (scope.apiCaches)
        co_await scope.apiCaches->clearRegisteredVolatile();
    // Runs after the preferences are cleared, because a reload before that would read the old
    // hidden libraries back in.
    if (scope.reloadHiddenLibraries)
        scope.reloadHiddenLibraries();
    if (session.clearShuffle)
        session.clearShuffle();
    teardownLog().info(QStringLiteral("Signed out of every profile"));
    // Comes last, so the sign-in screen appears only once the steps above have completed; an
    // exception in one of them leaves the current screen in place.
    if (scope.showSignIn)
        scope.showSignIn();
}

} // namespace zorvan
