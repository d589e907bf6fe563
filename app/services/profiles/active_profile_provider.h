#pragma once

#include "app/connection/connection.h"
#include "app/connection/profile_connection.h"
#include "app/mixins/disposable_change_notifier.h"
#include "app/models/plex/plex_account_models.h"
#include "app/profiles/profile.h"
#include "app/services/plex/plex_home_service.h"
#include "app/utils/async/life_guard.h"
#include "app/utils/async/shared_future.h"
#include "app/utils/base_notifier.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QMap>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace zorvan {

class ConnectionRegistry;
class PreferenceServices;
class ProfileConnectionRegistry;
class ProfileRegistry;
class SettingsService;
class StorageService;

using ConnectionsById = QHash<QString, Connection>;
using LinksByProfile = QHash<QString, QList<ProfileConnection>>;

// The stored local profiles merged with one profile per Plex Home user of every
// stored Plex account, each with its latest last use, ordered by last use.
QList<Profile> mergeLocalWithPlexHome(const ConnectionsById &connectionsById, const QList<Profile> &storedProfiles,
                                      const PlexHomeUsersByConnection &plexHomeUsers, StorageService &storage);
// Most recently used first; never-used profiles after them, in input order.
QList<Profile> sortProfilesByLastUsed(const QList<Profile> &profiles);
// Profile id -> its links, in the order met.
LinksByProfile groupConnectionsByProfile(const std::vector<ProfileConnection> &links);
// Profile id -> avatar URL (none when the profile has no picture to show).
QHash<QString, std::optional<QString>> resolveProfileAvatarUrls(const ConnectionsById &connectionsById,
                                                                const LinksByProfile &connectionsByProfile,
                                                                const PlexHomeUsersByConnection &plexHomeUsers,
                                                                const QList<Profile> &profiles);
// The avatar of the user a link signs in as on one connection.
std::optional<QString> connectionAvatarUrl(const Connection &connection, const ProfileConnection &link,
                                           const PlexHomeUsersByConnection &plexHomeUsers);

// The application's lifecycle states the profile picker's resume gate sees.
enum class AppLifecycleState { resumed, inactive, hidden, paused, detached };

// Answers true once, on the first resume after the application went to the
// background (paused, hidden or detached); a mere inactive phase does not count.
class ProfileSelectionResumeGate
{
public:
    bool consumePromptOn(AppLifecycleState state);

private:
    bool m_promptPending = false;
};

// The application-wide view of who is using the application: every profile
// (local and Plex Home) in last-used order, the active profile, the stored
// connections, every profile's links, the Plex Home users and the avatars,
// kept in step with the identity tables and the Plex Home service. It also
// carries the binding settle (the binder marks a bind started and finished).
// The active profile changes only by a re-read of the stored active id (after
// a reload or a change of the identity tables) and by the commits of the
// activation's identity mutations. Emits changed() on every change of the
// view or of the binding state, nothing once disposed. UI thread only.
class ActiveProfileProvider : public DisposableChangeNotifier
{
    Q_OBJECT
public:
    ActiveProfileProvider(ConnectionRegistry &connections, PlexHomeService &plexHome,
                          ProfileConnectionRegistry &profileConnections, ProfileRegistry &profiles,
                          PreferenceServices &preferences, QObject *parent = nullptr);
    ~ActiveProfileProvider() override;

    // First load of the view and subscription to the identity changes; later
    // calls share the running load or return at once. A failure reaches every
    // waiter and the next call starts again.
    QCoro::Task<void> initialize();
    // initialize(), then the Plex Home service's own reload, then a fresh
    // snapshot of the view; listeners are told.
    QCoro::Task<void> reloadFromStorage();
    // Completes the settle waiters with the last bind result and the pending
    // identity requests, drops the initialisation and the subscriptions.
    void dispose() override;

    bool isInitialized() const { return m_initialized; }
    const std::optional<Profile> &activeProfile() const { return m_activeProfile; }
    std::optional<QString> activeId() const;
    const QList<Profile> &profiles() const { return m_profiles; }
    const QList<Profile> &storedProfiles() const { return m_storedProfiles; }
    const PlexHomeUsersByConnection &plexHomeUsers() const { return m_plexHomeUsers; }
    const ConnectionsById &connectionsById() const { return m_connectionsById; }
    const LinksByProfile &connectionsByProfile() const { return m_connectionsByProfile; }
    bool hasMultipleProfiles() const { return m_profiles.size() > 1; }
    std::optional<QString> avatarUrlFor(const QString &profileId) const;

    // The binding settle: the binder marks a bind started and finished.
    bool isBinding() const { return m_isBinding; }
    bool lastBindSucceeded() const { return m_lastBindSucceeded; }
    void markBindingStarted();
    void markBindingFinished(bool result);
    // The running bind's result when it ends, or the last bind's when none runs.
    QCoro::Task<bool> awaitBindingSettle();

    // True when "require_profile_selection_on_open" is on and there is more
    // than one profile to choose from.
    bool requiresSelectionOnOpen(SettingsService &settings) const;

    // The activation's mutation queue: while it holds a mutation, reloads
    // leave the active profile to it. `pending` answers how many are queued
    // or running; `cancelPending` completes its pending requests (dispose).
    void setIdentityMutationState(std::function<int()> pending, std::function<void()> cancelPending = {});
    // The commit of an identity mutation: `profile` (none: no active profile)
    // becomes the active profile and takes its place in the list, which is
    // ordered again. Listeners are told.
    void commitActiveProfile(std::optional<Profile> profile);

private:
    QCoro::Task<void> runInitialization();
    QCoro::Task<std::shared_ptr<StorageService>> storage();
    QCoro::Task<void> reloadSnapshot();
    void recomputeProfiles();
    void resolveActive();
    void subscribe();
    void onProfiles(const std::vector<Profile> &profiles);
    void onConnections(const std::vector<Connection> &connections);
    void onLinks(const std::vector<ProfileConnection> &links);
    void onPlexHomeUsers(const PlexHomeUsersByConnection &users);
    void applyChange();
    void completeSettleWaiters();

    ConnectionRegistry &m_connections;
    PlexHomeService &m_plexHome;
    ProfileConnectionRegistry &m_profileConnections;
    ProfileRegistry &m_profileRegistry;
    PreferenceServices &m_preferences;
    std::shared_ptr<StorageService> m_storage;

    std::optional<Profile> m_activeProfile;
    QList<Profile> m_profiles;
    QList<Profile> m_storedProfiles;
    PlexHomeUsersByConnection m_plexHomeUsers;
    ConnectionsById m_connectionsById;
    LinksByProfile m_connectionsByProfile;
    QHash<QString, std::optional<QString>> m_avatarUrls;
    // The registries' shared reads the view was built from: a watch handing
    // over one of these very reads again brings nothing new.
    std::shared_ptr<const std::vector<Profile>> m_builtFromProfiles;
    std::shared_ptr<const std::vector<Connection>> m_builtFromConnections;
    std::shared_ptr<const std::vector<ProfileConnection>> m_builtFromLinks;

    std::vector<NotifierSubscription> m_subscriptions;
    std::optional<SharedFuture<void>> m_initialization;
    bool m_initialized = false;
    bool m_isBinding = false;
    bool m_lastBindSucceeded = true;
    std::vector<Promise<bool>> m_settleWaiters;

    std::function<int()> m_pendingIdentityMutations;
    std::function<void()> m_cancelPendingIdentityRequests;
    LifeGuard m_life;
};

} // namespace zorvan
