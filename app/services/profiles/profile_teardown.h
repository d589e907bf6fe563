#pragma once

#include "app/connection/connection.h"
#include "app/connection/profile_connection.h"
#include "app/media/items/server_id.h"
#include "app/models/plex/plex_account_models.h"
#include "app/profiles/profile.h"
#include "app/services/plex/plex_home_service.h"

#include <QCoroTask>
#include <QHash>
#include <QSet>
#include <QString>

#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace zorvan {

class ApiCacheRegistry;
class AppDatabase;
class ConnectionRegistry;
class DiscoverProvider;
class IdentityMutations;
class ActiveIdentityState;
class MultiServerManager;
class MultiServerProvider;
class PlexHomeService;
class ProfileBindingControl;
class ProfileConnectionRegistry;
class ProfileDownloads;
class ProfileRegistry;
class StorageService;
class SystemShelfService;

// Local profiles and the Plex Home users of the account connections merged
// into one list (the active profile provider's merge).
using MergeLocalWithPlexHome = std::function<std::vector<Profile>(const std::vector<Profile> &localProfiles,
                                                                  const QHash<QString, Connection> &connectionsById,
                                                                  const PlexHomeUsersByConnection &plexHomeUsers)>;

// Removes profile-connection links and the connections no profile references
// any more, with the per-server preferences they leave behind. UI thread only.
class ProfileConnectionCleanup
{
public:
    // What signing out a Plex account removes: the account's own Plex Home
    // profiles, and the other profiles that borrowed the account.
    struct PlannedRemoval
    {
        QSet<QString> borrowerProfileIds;
        QSet<QString> removedVirtualProfileIds;
    };
    struct PostRemovalState
    {
        std::vector<Profile> profiles;
        PostRemovalRoute route = PostRemovalRoute::signedOut;
    };

    // Without a server manager no client is dropped.
    ProfileConnectionCleanup(ProfileConnectionRegistry &links, ConnectionRegistry &connections, StorageService &storage,
                             MultiServerManager *serverManager = nullptr);

    // Removes every Jellyfin or Emby connection no link references; how many.
    QCoro::Task<int> pruneUnreferencedJellyfinConnections();
    // After a removal: the profiles left (local profiles merged with the Plex
    // Home users of the remaining accounts) and whether the user stays signed in.
    QCoro::Task<PostRemovalState> resolvePostRemovalState(const PlexHomeUsersByConnection &plexHomeUsers,
                                                          ProfileRegistry &profiles,
                                                          const MergeLocalWithPlexHome &merge);
    // Removes the account, every link to it, its cached Home users and its
    // Home profiles' links and preferences; the plan it followed.
    QCoro::Task<PlannedRemoval> removePlexAccountConnection(PlexAccountConnection account,
                                                            std::optional<PlannedRemoval> plannedRemoval = {});
    QCoro::Task<void> removeAllProfileConnections(QString profileId);
    QCoro::Task<void> removeProfileConnection(Connection connection, QString profileId);

    // The servers a connection reaches: an account's servers, a Jellyfin
    // connection's own server (none when blank).
    static QSet<QString> serverIdsForConnection(const Connection &connection);

private:
    QCoro::Task<void> removeJellyfinConnection(JellyfinConnection connection);
    QCoro::Task<void> removeUnreferencedJellyfinConnection(JellyfinConnection connection);
    QCoro::Task<bool> isServerReferenced(QString serverId);
    QCoro::Task<QSet<QString>> serverIdsForProfile(QString profileId);
    QCoro::Task<void> clearProfileServerPrefsNoLongerReferenced(bool isJellyfin, QString profileId,
                                                                QSet<QString> serverIds);
    QCoro::Task<QHash<QString, Connection>> connectionsById();

    ProfileConnectionRegistry &m_links;
    ConnectionRegistry &m_connections;
    StorageService &m_storage;
    MultiServerManager *m_serverManager;
};

// Plans the removal of `account` from the links as they stand.
QCoro::Task<ProfileConnectionCleanup::PlannedRemoval>
planPlexAccountConnectionRemoval(PlexAccountConnection account, ProfileConnectionRegistry &links);

// What a teardown of profiles and connections needs, read once when it starts
// so it can go on after the screen that started it is gone.
struct SessionTeardownScope
{
    IdentityMutations &mutations;
    ActiveIdentityState &identity;
    ProfileBindingControl &binder;
    // The Plex Home service's users of every account connection, as they are now.
    std::function<PlexHomeUsersByConnection()> currentPlexHomeUsers;
    MergeLocalWithPlexHome mergeLocalWithPlexHome;
    ProfileRegistry &profileRegistry;
    ProfileConnectionRegistry &profileConnectionRegistry;
    ConnectionRegistry &connectionRegistry;
    MultiServerManager &serverManager;
    // How many servers the multi-server provider has online.
    std::function<int()> onlineServerCount;
    // Reloads the hidden libraries from storage; may be absent.
    std::function<void()> reloadHiddenLibraries;
    DiscoverProvider *discoverProvider = nullptr; // may be absent
    ProfileDownloads &downloadProvider;
    AppDatabase &database;
    StorageService &storage;
    SystemShelfService &shelf;
    // Replaces every route of the root navigator with the sign-in screen.
    std::function<void()> showSignIn;
    // Signing out of everything also empties these; may be absent elsewhere.
    PlexHomeService *plexHomeService = nullptr;
    MultiServerProvider *serverProvider = nullptr;
    ApiCacheRegistry *apiCaches = nullptr;

    ProfileConnectionCleanup cleanup() const;
};

// Runs `action` with the shelf session of `endedShelfOwner` ended; when the
// action fails the session is resumed and the error passed on.
QCoro::Task<void> withEndedProfileSession(const SessionTeardownScope &scope, std::optional<QString> endedShelfOwner,
                                          std::function<QCoro::Task<void>()> action);
// Rebinds `profileId` while it is active and begins its shelf session again;
// never fails.
QCoro::Task<void> resumeFreshSystemShelf(const SessionTeardownScope &scope, QString profileId);
// Decides after a removal whether the user stays signed in (keeping, replacing
// or clearing the active profile) or goes back to sign-in; true for sign-in.
QCoro::Task<bool> settleSessionAfterRemoval(const SessionTeardownScope &scope, bool rebindIfActiveKept = false,
                                            std::optional<QString> endedShelfOwner = std::nullopt);

// Deletes `profile` (a local one): its downloads, sync rules, pending watch
// actions, links, row, last-use mark and scoped preferences, in that order,
// with its shelf session ended while it is the active profile; then settles
// the session.
QCoro::Task<void> deleteProfile(const SessionTeardownScope &scope, Profile profile);

// What signing out of everything uses beyond the teardown scope: the parts
// of the active profile's session. Each may be absent.
struct LogoutSession
{
    // Ends the companion remote's life and forgets its sign-in context.
    std::function<QCoro::Task<void>()> resetCompanionRemote;
    // Clears the stored user data and forgets the server-side user settings.
    std::function<QCoro::Task<void>()> logoutUserProfile;
    // Ends the active play queue.
    std::function<void()> clearShuffle;
};

// Signs out of everything, each step awaited before the next and none
// guarded: ends the active profile's shelf session, resets the companion
// remote, logs the user profile out, detaches the downloads (their files
// stay), disconnects every server, empties the link, profile and connection
// tables and the Plex Home users, removes the active id, every last-use and
// every profile-scoped preference, the queued watch actions, the sync rules
// and the unpinned cached responses, reloads the hidden libraries, ends the
// play queue and leaves the sign-in screen as the only route. Running it
// again after a failure completes the rest.
QCoro::Task<void> logoutAllProfiles(const SessionTeardownScope &scope, LogoutSession session);

// Signs out the Plex account `connectionId` without asking; true when it was
// signed out. `ui` shows the outcome while the screen is still there.
struct SignOutUi
{
    std::function<bool()> isMounted;
    std::function<void(QString)> showSuccess;
    std::function<void(QString)> showError;
};
QCoro::Task<bool> signOutPlexAccount(const SessionTeardownScope &scope, PlexAccountConnection account, SignOutUi ui,
                                     QString signedOutText, QString failedText);

} // namespace zorvan
