/*
 * Builds one view of the profiles from four inputs: stored profile rows, connections, profile
 * links and Plex Home users. A snapshot load fills all of them at once, and only then are the
 * watches subscribed. Each watch handler drops news that changes nothing, stores the rest and runs
 * the same chain: rebuild the list and avatars, look up the active profile, notify. The bind state
 * runs beside this with its own waiters. Members are touched after a wait only under a life token,
 * because the provider can be destroyed while a coroutine is suspended.
 */
#include "app/services/profiles/active_profile_provider.h"

#include "app/connection/connection_registry.h"
#include "app/connection/profile_connection_registry.h"
#include "app/profiles/profile_registry.h"
#include "app/services/jellyfin/jellyfin_mappers.h"
#include "app/services/plex/plex_home_service.h"
#include "app/services/services_log.h"
#include "app/services/settings/preference_services.h"
#include "app/services/settings/settings_service.h"
#include "app/services/startup/storage_service.h"

#include <algorithm>

namespace zorvan {

namespace {

// The stored "profile_last_used_<id>" when it is later than the row's own time.
Profile withLatestStoredLastUsed(const Profile &profile, StorageService &storage)
{
    // The two times are compared as optionals: a row at 10:00 with a stored 09:00 keeps the row's
    // time, and a row without a time takes the stored one. With neither, the profile comes back
    // unchanged.
    const std::optional<QDateTime> stored = storage.getProfileLastUsed(profile.id());
    const std::optional<QDateTime> own = profile.lastUsedAt();
    std::optional<QDateTime> chosen = own;
    if (!own)
        chosen = stored;
    else if (stored && *stored > *own)
        chosen = stored;
    if (chosen == own)
        return profile;
    return profile.withLastUsedAt(chosen);
}

// Same ids, and each connection the same as before (equal creation time and config text).
bool sameConnections(const ConnectionsById &before, const ConnectionsById &after)
{
    // Ids are unique keys, so equal sizes plus every new id found among the old ones proves that
    // the id sets match; no second pass is needed.
    if (before.size() != after.size())
        return false;
    for (auto it = after.cbegin(); it != after.cend(); ++it) {
        const auto old = before.constFind(it.key());
        if (old == before.cend())
            return false;
        if (old->createdAt() != it->createdAt())
            return false;
        // Equal records give equal config texts; only unequal ones are written out.
        if (!(*old == *it) && old->toConfigJson().dump() != it->toConfigJson().dump())
            return false;
    }
    return true;
}

// Same profiles, each with links to the same connections as the same users;
// a link's token, default flag or times alone do not count.
bool sameLinks(const LinksByProfile &before, const LinksByProfile &after)
{
    if (before.size() != after.size())
        return false;
    for (auto it = after.cbegin(); it != after.cend(); ++it) {
        const auto old = before.constFind(it.key());
        if (old == before.cend() || old->size() != it->size())
            return false;
        for (const ProfileConnection &link : *it) {
            // The order of a profile's links does not matter here. When the whole comparison
            // answers true, onLinks keeps the map it has, with the earlier tokens and times in it.
            const bool found = std::any_of(old->cbegin(), old->cend(), [&](const ProfileConnection &o) {
                return o.profileId == link.profileId && o.connectionId == link.connectionId
                        && o.userIdentifier == link.userIdentifier;
            });
            if (!found)
                return false;
        }
    }
    return true;
}

std::optional<QString> plexHomeUserThumb(const QList<PlexHomeUser> *users, const QString &userIdentifier)
{
    // A null list means that no Home users are known for the connection. An empty thumb also
    // becomes none, so a caller never gets an empty URL from here.
    if (!users || userIdentifier.isEmpty())
        return std::nullopt;
    for (const PlexHomeUser &user : *users) {
        if (user.uuid == userIdentifier)
            return user.thumb.isEmpty() ? std::nullopt : std::optional(user.thumb);
    }
    return std::nullopt;
}

// A profile's own picture wins. Only a local profile may borrow one, from the linked connection
// that was created first.
std::optional<QString> avatarForProfile(const Profile &profile, const QList<ProfileConnection> &links,
                                        const ConnectionsById &connectionsById,
                                        const PlexHomeUsersByConnection &plexHomeUsers)
{
    if (const std::optional<QString> own = profile.avatarThumbUrl(); own && !own->isEmpty())
        return own;
    if (!profile.isLocal())
        return std::nullopt;
    const Connection *earliest = nullptr;
    const ProfileConnection *earliestLink = nullptr;
    for (const ProfileConnection &link : links) {
        // A link can name a connection that is not among those given; it is passed over rather
        // than ending the search.
        const auto found = connectionsById.constFind(link.connectionId);
        if (found == connectionsById.cend())
            continue;
        // The id breaks ties, so the choice does not hang on link order: of two connections
        // created at the same moment with ids "b" and "a", "a" is taken.
        const bool earlier = !earliest || found->createdAt() < earliest->createdAt()
                || (found->createdAt() == earliest->createdAt() && found->id() < earliest->id());
        if (earlier) {
            // Both pointers refer into the caller's containers, which stay unmodified during this
            // call, so nothing is copied.
            earliest = &*found;
            earliestLink = &link;
        }
    }
    if (!earliest)
        return std::nullopt;
    return connectionAvatarUrl(*earliest, *earliestLink, plexHomeUsers);
}

} // namespace

// Stored profiles are appended before the Plex Home ones. The final sort is stable, so among
// never-used profiles the stored ones stay in front.
QList<Profile> mergeLocalWithPlexHome(const ConnectionsById &connectionsById, const QList<Profile> &storedProfiles,
                                      const PlexHomeUsersByConnection &plexHomeUsers, StorageService &storage)
{
    QList<Profile> merged;
    merged.reserve(storedProfiles.size());
    for (const Profile &profile : storedProfiles)
        merged.append(withLatestStoredLastUsed(profile, storage));
    for (auto it = plexHomeUsers.cbegin(); it != plexHomeUsers.cend(); ++it) {
        // Home users and connections arrive through separate watches and can be out of step; users
        // of a connection that is not stored get no profile.
        if (!connectionsById.contains(it.key()))
            continue;
        for (const PlexHomeUser &user : *it) {
            // The same derived id is the key of the last-used time, the only source of that time
            // for a Plex Home profile.
            const QString id = plexHomeProfileId(it.key(), user.uuid);
            merged.append(Profile::virtualPlexHome(it.key(), user, storage.getProfileLastUsed(id)));
        }
    }
    return sortProfilesByLastUsed(merged);
}

QList<Profile> sortProfilesByLastUsed(const QList<Profile> &profiles)
{
    QList<Profile> sorted = profiles;
    // Two profiles with equal times, or both without one, compare as equal and keep their order.
    // Times 5, none, 9, none therefore come out as 9, 5, then the two unused in input order.
    std::stable_sort(sorted.begin(), sorted.end(), [](const Profile &a, const Profile &b) {
        const std::optional<QDateTime> left = a.lastUsedAt();
        const std::optional<QDateTime> right = b.lastUsedAt();
        if (left && right)
            return *left > *right;
        return left.has_value() && !right.has_value();
    });
    return sorted;
}

LinksByProfile groupConnectionsByProfile(const std::vector<ProfileConnection> &links)
{
    // A profile without links gets no entry at all, so readers must look it up with value() or a
    // find, not assume a list is there.
    LinksByProfile grouped;
    for (const ProfileConnection &link : links)
        grouped[link.profileId].append(link);
    return grouped;
}

QHash<QString, std::optional<QString>> resolveProfileAvatarUrls(const ConnectionsById &connectionsById,
                                                                const LinksByProfile &connectionsByProfile,
                                                                const PlexHomeUsersByConnection &plexHomeUsers,
                                                                const QList<Profile> &profiles)
{
    // Every profile gets an entry, with none as its value when no picture is found.
    QHash<QString, std::optional<QString>> urls;
    for (const Profile &profile : profiles) {
        const QList<ProfileConnection> links = connectionsByProfile.value(profile.id());
        urls.insert(profile.id(), avatarForProfile(profile, links, connectionsById, plexHomeUsers));
    }
    return urls;
}

std::optional<QString> connectionAvatarUrl(const Connection &connection, const ProfileConnection &link,
                                           const PlexHomeUsersByConnection &plexHomeUsers)
{
    // A Jellyfin picture comes from the connection's own user and the link is not consulted.
    // Otherwise the link's user identifier picks the Home user within this connection's list.
    if (const JellyfinConnection *jellyfin = connection.jellyfin()) {
        return jellyfinUserImageUrl(jellyfin->baseUrl, jellyfin->primaryImageTag, jellyfin->userId, jellyfin->dialect);
    }
    const auto users = plexHomeUsers.constFind(connection.id());
    return plexHomeUserThumb(users == plexHomeUsers.cend() ? nullptr : &*users, link.userIdentifier);
}

bool ProfileSelectionResumeGate::consumePromptOn(AppLifecycleState state)
{
    // Paused then resumed answers true, and a second resumed answers false. Inactive then resumed,
    // with no background state before, answers false.
    switch (state) {
    case AppLifecycleState::resumed:
        return std::exchange(m_promptPending, false);
    case AppLifecycleState::inactive:
        // The pending flag is left alone, so hidden, inactive, resumed still answers true at the
        // end.
        return false;
    case AppLifecycleState::hidden:
    case AppLifecycleState::paused:
    case AppLifecycleState::detached:
        m_promptPending = true;
        return false;
    }
    return false;
}

// The services are held by reference and must outlive the provider. Nothing is loaded until
// initialize() is called.
ActiveProfileProvider::ActiveProfileProvider(ConnectionRegistry &connections, PlexHomeService &plexHome,
                                             ProfileConnectionRegistry &profileConnections, ProfileRegistry &profiles,
                                             PreferenceServices &preferences, QObject *parent)
    : DisposableChangeNotifier(parent),
      m_connections(connections),
      m_plexHome(plexHome),
      m_profileConnections(profileConnections),
      m_profileRegistry(profiles),
      m_preferences(preferences)
{}

ActiveProfileProvider::~ActiveProfileProvider()
{
    // Coroutines and callbacks test a token of this guard before they touch members after a wait;
    // ending it tells them that the object is gone.
    m_life.end();
}

void ActiveProfileProvider::completeSettleWaiters()
{
    // The list is emptied before any promise is completed: a waiter that resumes at once and waits
    // again appends to the fresh list, not to the one being walked.
    std::vector<Promise<bool>> waiters = std::exchange(m_settleWaiters, {});
    for (Promise<bool> &waiter : waiters)
        waiter.setValue(m_lastBindSucceeded);
}

std::optional<QString> ActiveProfileProvider::activeId() const
{
    return m_activeProfile ? std::optional(m_activeProfile->id()) : std::nullopt;
}

std::optional<QString> ActiveProfileProvider::avatarUrlFor(const QString &profileId) const
{
    // An unknown profile id gives none, the same answer as a known profile without a picture.
    return m_avatarUrls.value(profileId);
}

QCoro::Task<void> ActiveProfileProvider::initialize()
{
    if (m_initialized)
        co_return;
    // Concurrent callers share one load, so the watches are subscribed once and not once per
    // caller.
    if (!m_initialization) {
        const LifeGuard::Token life = m_life.token();
        SharedFuture<void> running = share(runInitialization());
        m_initialization = running;
        // A failed load is forgotten so that the next call can retry, but only while the member
        // still holds this very run; otherwise a newer run would be dropped. The token is tested
        // first because the callback holds a bare this.
        running.onReady([this, life, running] {
            if (life.alive() && running.hasError() && m_initialization && m_initialization->sameAs(running))
                m_initialization.reset();
        });
    }
    // A local copy keeps the future alive when the callback above or dispose() resets the member
    // during the wait.
    const SharedFuture<void> running = *m_initialization;
    co_await running;
}

QCoro::Task<void> ActiveProfileProvider::runInitialization()
{
    const LifeGuard::Token life = m_life.token();
    co_await reloadSnapshot();
    // Disposal during the load ends here: no subscription is made and the provider stays
    // uninitialized.
    if (!life.alive() || isDisposed())
        co_return;
    subscribe();
    m_initialized = true;
    safeNotifyListeners();
}

QCoro::Task<std::shared_ptr<StorageService>> ActiveProfileProvider::storage()
{
    const LifeGuard::Token life = m_life.token();
    std::shared_ptr<StorageService> storage = co_await m_preferences.storage();
    // The caller gets the storage even when the provider has gone meanwhile; only caching it in
    // the member is skipped.
    if (life.alive())
        m_storage = storage;
    co_return storage;
}

// Reads everything first and changes the view afterwards. A read that throws leaves the previous
// view whole, and no reader sees new profiles beside old links, since no wait follows the first
// assignment. Listeners are not told here; the callers do that.
QCoro::Task<void> ActiveProfileProvider::reloadSnapshot()
{
    const LifeGuard::Token life = m_life.token();
    co_await life.guard(storage());
    co_await life.guard(m_plexHome.start());
    const ProfileRegistry::ProfilesSnapshot stored = co_await life.guard(m_profileRegistry.listShared());
    const ConnectionRegistry::ConnectionsSnapshot connections = co_await life.guard(m_connections.listShared());
    const ProfileConnectionRegistry::LinksSnapshot links = co_await life.guard(m_profileConnections.listAllShared());
    m_storedProfiles = QList<Profile>(stored->begin(), stored->end());
    m_connectionsById.clear();
    for (const Connection &connection : *connections)
        m_connectionsById.insert(connection.id(), connection);
    m_connectionsByProfile = groupConnectionsByProfile(*links);
    // Keeping these reads alive also keeps their addresses from being reused, which the address
    // comparisons in the watch handlers rely on.
    m_builtFromProfiles = stored;
    m_builtFromConnections = connections;
    m_builtFromLinks = links;
    m_plexHomeUsers = m_plexHome.current();
    // The list must be rebuilt first, because resolveActive() searches it.
    recomputeProfiles();
    resolveActive();
}

QCoro::Task<void> ActiveProfileProvider::reloadFromStorage()
{
    const LifeGuard::Token life = m_life.token();
    // An initialization this call starts reads the storage itself; only the
    // Home users it reloads after that can be newer.
    const bool initializesNow = !m_initialized && !m_initialization;
    co_await life.guard(initialize());
    co_await life.guard(m_plexHome.reloadFromStorage());
    // A load that was already done or running may have read the tables before the change that led
    // to this call, so everything is read again.
    if (!initializesNow) {
        co_await life.guard(reloadSnapshot());
    } else if (PlexHomeUsersByConnection users = m_plexHome.current(); users != m_plexHomeUsers) {
        m_plexHomeUsers = std::move(users);
        recomputeProfiles();
        resolveActive();
    }
    safeNotifyListeners();
}

void ActiveProfileProvider::recomputeProfiles()
{
    // Without storage the last-used times cannot be read, so the list and avatars stay as they
    // are.
    if (!m_storage)
        return;
    m_profiles = mergeLocalWithPlexHome(m_connectionsById, m_storedProfiles, m_plexHomeUsers, *m_storage);
    m_avatarUrls = resolveProfileAvatarUrls(m_connectionsById, m_connectionsByProfile, m_plexHomeUsers, m_profiles);
}

void ActiveProfileProvider::resolveActive()
{
    // A queued or running mutation owns the active profile.
    if (m_pendingIdentityMutations && m_pendingIdentityMutations() > 0)
        return;
    // With no profiles there is nothing to match, and without storage the active id cannot be
    // read, so no profile is active.
    if (m_profiles.isEmpty() || !m_storage) {
        m_activeProfile.reset();
        return;
    }
    // A stored id that matches no listed profile leaves none active; the stored id itself is not
    // touched. The active profile is a copy, so it has to be looked up again after each rebuild of
    // the list.
    const std::optional<QString> storedId = m_storage->getActiveProfileId();
    m_activeProfile.reset();
    if (!storedId)
        return;
    for (const Profile &profile : std::as_const(m_profiles)) {
        if (profile.id() == *storedId) {
            m_activeProfile = profile;
            return;
        }
    }
}

void ActiveProfileProvider::subscribe()
{
    // The callbacks capture this, so the subscriptions are held in a member and cleared in
    // dispose().
    m_subscriptions.push_back(
            m_profileRegistry.watchProfiles([this](const std::vector<Profile> &profiles) { onProfiles(profiles); }));
    m_subscriptions.push_back(m_connections.watchConnections(
            [this](const std::vector<Connection> &connections) { onConnections(connections); }));
    m_subscriptions.push_back(
            m_profileConnections.watchAll([this](const std::vector<ProfileConnection> &links) { onLinks(links); }));
    m_subscriptions.push_back(
            m_plexHome.stream([this](const PlexHomeUsersByConnection &users) { onPlexHomeUsers(users); }));
}

void ActiveProfileProvider::onProfiles(const std::vector<Profile> &profiles)
{
    // The address test is a cheap way out for the read the view was built from. Other lists are
    // compared by content, and there a changed order counts as a change.
    if (&profiles == m_builtFromProfiles.get())
        return;
    if (std::equal(profiles.cbegin(), profiles.cend(), m_storedProfiles.cbegin(), m_storedProfiles.cend()))
        return;
    m_builtFromProfiles.reset();
    m_storedProfiles = QList<Profile>(profiles.begin(), profiles.end());
    applyChange();
}

void ActiveProfileProvider::onConnections(const std::vector<Connection> &connections)
{
    if (&connections == m_builtFromConnections.get())
        return;
    ConnectionsById byId;
    for (const Connection &connection : connections)
        byId.insert(connection.id(), connection);
    if (sameConnections(m_connectionsById, byId))
        return;
    // The view no longer comes from that shared read, so its marker is dropped before the new data
    // goes in.
    m_builtFromConnections.reset();
    m_connectionsById = std::move(byId);
    applyChange();
}

void ActiveProfileProvider::onLinks(const std::vector<ProfileConnection> &links)
{
    if (&links == m_builtFromLinks.get())
        return;
    LinksByProfile grouped = groupConnectionsByProfile(links);
    if (sameLinks(m_connectionsByProfile, grouped))
        return;
    m_builtFromLinks.reset();
    m_connectionsByProfile = std::move(grouped);
    applyChange();
}

void ActiveProfileProvider::onPlexHomeUsers(const PlexHomeUsersByConnection &users)
{
    if (users == m_plexHomeUsers)
        return;
    m_plexHomeUsers = users;
    applyChange();
}

void ActiveProfileProvider::applyChange()
{
    // A late watch call after disposal must neither rebuild the view nor notify.
    if (isDisposed())
        return;
    recomputeProfiles();
    resolveActive();
    safeNotifyListeners();
}

void ActiveProfileProvider::markBindingStarted()
{
    // A second start during a running bind changes nothing, so binds do not nest: one finish ends
    // them.
    if (m_isBinding)
        return;
    m_isBinding = true;
    // The result reads true while a bind runs, until markBindingFinished() records the real one.
    m_lastBindSucceeded = true;
    safeNotifyListeners();
}

void ActiveProfileProvider::markBindingFinished(bool result)
{
    // A finish without a start is still recorded when its result differs from the last one; a mere
    // repeat is dropped without a notification.
    if (!m_isBinding && result == m_lastBindSucceeded)
        return;
    m_isBinding = false;
    m_lastBindSucceeded = result;
    safeNotifyListeners();
    // Waiters are completed after the state is updated, so one that resumes at once finds the bind
    // ended.
    completeSettleWaiters();
}

QCoro::Task<bool> ActiveProfileProvider::awaitBindingSettle()
{
    if (!m_isBinding)
        co_return bool(m_lastBindSucceeded);
    Promise<bool> waiter;
    // The list takes a copy of the promise; completing that copy is what fulfils the future
    // awaited below.
    m_settleWaiters.push_back(waiter);
    const SharedFuture<bool> settled = waiter.future();
    co_return co_await settled;
}

bool ActiveProfileProvider::requiresSelectionOnOpen(SettingsService &settings) const
{
    // Plex Home profiles count too: one local profile and one Home user are enough for a choice, a
    // single profile is not.
    return settings.read(SettingsCatalogue::requireProfileSelectionOnOpen) && hasMultipleProfiles();
}

void ActiveProfileProvider::setIdentityMutationState(std::function<int()> pending, std::function<void()> cancelPending)
{
    // Either function may be empty; resolveActive() and dispose() test them before calling.
    m_pendingIdentityMutations = std::move(pending);
    m_cancelPendingIdentityRequests = std::move(cancelPending);
}

void ActiveProfileProvider::commitActiveProfile(std::optional<Profile> profile)
{
    // A listed profile is overwritten and the list sorted again, as its last-used time may have
    // moved. One that is not listed becomes active without being added, and a commit of none
    // leaves the list alone.
    if (profile) {
        bool replaced = false;
        for (Profile &listed : m_profiles) {
            if (listed.id() == profile->id()) {
                listed = *profile;
                replaced = true;
            }
        }
        if (replaced)
            m_profiles = sortProfilesByLastUsed(m_profiles);
    }
    m_activeProfile = std::move(profile);
    safeNotifyListeners();
}

void ActiveProfileProvider::dispose()
{
    if (isDisposed())
        return;
    // Waiters are released first so that none hangs once the provider is disposed. If a bind is
    // still running they get true, the value set at its start.
    completeSettleWaiters();
    if (m_cancelPendingIdentityRequests)
        m_cancelPendingIdentityRequests();
    // This drops the shared future but does not stop a running load; that load sees the disposed
    // state and skips subscribing.
    m_initialization.reset();
    m_subscriptions.clear();
    DisposableChangeNotifier::dispose();
}

} // namespace zorvan
