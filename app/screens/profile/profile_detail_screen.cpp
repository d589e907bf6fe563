/*
 * Holds the state and actions behind one profile's detail screen: its name, its PIN and the
 * connections linked to it. Three watched streams (links, connections, Plex Home users) feed
 * ConnectionsListState, whose changed signal makes profileConnectionRows build the rows again for
 * QML. start() must run before any rows or stored changes arrive. User actions enter through the
 * request methods, which launch coroutines detached; these go through the optional hooks or the
 * registries, and check after waiting that the screen still exists before touching it. Removing a
 * connection is a free function working on a SessionTeardownScope, so it does not depend on the
 * screen's state.
 */
#include "app/screens/profile/profile_detail_screen.h"
#include "app/widgets/followed_rows.h"

#include "app/connection/connection_registry.h"
#include "app/connection/profile_connection_registry.h"
#include "app/downloads/services/download_provider.h"
#include "app/i18n/translations.h"
#include "app/profiles/profile_pin.h"
#include "app/profiles/profile_registry.h"
#include "app/services/home/discover_provider.h"
#include "app/services/platform/system_shelf_service.h"
#include "app/services/profiles/profile_activation.h"
#include "app/services/profiles/profile_teardown.h"
#include "app/utils/async/task_helpers.h"

namespace zorvan {

ConnectionsListState::ConnectionsListState(QString profileId, ProfileConnectionRegistry &links,
                                           PlexHomeService &plexHome, ConnectionRegistry &connections, QObject *parent)
    : QObject(parent),
      m_profileId(std::move(profileId)),
      m_linkRegistry(links),
      m_plexHome(plexHome),
      m_connectionRegistry(connections)
{}

// May be called again at any time: each stream is opened once, and later calls find it set and do
// nothing. Every emission replaces the whole stored list before changed() goes out, so a listener
// reads the new data.
void ConnectionsListState::didChangeDependencies()
{
    if (!m_linkStream) {
        m_linkStream.emplace(
                m_linkRegistry.watchForProfile(m_profileId, [this](const std::vector<ProfileConnection> &links) {
                    m_links = links;
                    // Tells a profile with no links from one whose links have not arrived yet;
                    // noConnections() depends on it.
                    m_linksLoaded = true;
                    Q_EMIT changed();
                }));
    }
    if (!m_plexHomeStream) {
        m_plexHomeStream.emplace(m_plexHome.stream([this](const PlexHomeUsersByConnection &users) {
            m_plexHomeUsers = users;
            Q_EMIT changed();
        }));
    }
    // Fills in the users known already, so names need not wait for the stream's next emission. The
    // flag keeps a later call from reading the snapshot again; no changed() is emitted for it.
    if (!m_hasInitialSnapshot) {
        m_hasInitialSnapshot = true;
        m_plexHomeUsers = m_plexHome.current();
    }
    if (!m_connectionStream) {
        m_connectionStream.emplace(
                m_connectionRegistry.watchConnections([this](const std::vector<Connection> &connections) {
                    m_connections = connections;
                    Q_EMIT changed();
                }));
    }
}

namespace {

// A row's menu as QML reads it: the actions' values.
QVariantList menuValuesForQml(const QList<ProfileDetailScreenState::ConnectionAction> &actions)
{
    // Actions cross into QML as the enum's integer values, so the QML side relies on the
    // enumerators' numbers.
    QVariantList values;
    for (const ProfileDetailScreenState::ConnectionAction action : actions)
        values.append(int(action));
    return values;
}

// Used for both the row title and the removal question, so the user is asked about the same name
// the row shows.
QString connectionLabelOf(const Connection &connection)
{
    if (const JellyfinConnection *jellyfin = connection.jellyfin())
        return jellyfin->serverName;
    return connection.displayName();
}

// The friendly name, else the title, of the Home user a link signs in as.
std::optional<QString> homeUserName(const QString &connectionId, const QString &userUuid,
                                    const PlexHomeUsersByConnection &plexHomeUsers)
{
    // No entry for the connection, or no user with this uuid, gives no name; the row then leaves
    // that part of its subtitle out. An empty friendly name counts as missing, so the title is
    // used.
    const auto users = plexHomeUsers.constFind(connectionId);
    if (users == plexHomeUsers.constEnd())
        return std::nullopt;
    for (const PlexHomeUser &user : *users) {
        if (user.uuid == userUuid)
            return user.friendlyName && !user.friendlyName->isEmpty() ? *user.friendlyName : user.title;
    }
    return std::nullopt;
}

// Returns a pointer into the given vector, or null when no id matches. It is valid only while that
// vector is unchanged, so copy the connection if it must outlive a wait or a stream emission.
const Connection *findConnection(const std::vector<Connection> &connections, const QString &id)
{
    for (const Connection &connection : connections) {
        if (connection.id() == id)
            return &connection;
    }
    return nullptr;
}

} // namespace

// Builds the rows from plain values, without touching any registry. The parent account, if the
// profile has one and it is stored, comes first; the links follow in their given order.
std::vector<ProfileConnectionRow> profileConnectionRows(const Profile &profile,
                                                        const std::vector<ProfileConnection> &links,
                                                        const std::vector<Connection> &connections,
                                                        const PlexHomeUsersByConnection &plexHomeUsers,
                                                        const i18n::Translations &texts)
{
    std::vector<ProfileConnectionRow> rows;
    QString parentId;
    if (const PlexHomeProfile *home = profile.plexHome())
        parentId = home->parentConnectionId;
    if (!parentId.isEmpty()) {
        if (const Connection *parent = findConnection(connections, parentId)) {
            rows.push_back({.kind = ProfileConnectionRow::Kind::parentAccount,
                            .connectionId = parent->id(),
                            .backend = parent->backend(),
                            .title = parent->displayLabel(),
                            .subtitle = texts.profiles()->plexHomeAccount(),
                            .menuValues = {ProfileDetailScreenState::ConnectionAction::signOut},
                            .isDefault = false});
        }
    }
    for (const ProfileConnection &link : links) {
        if (!parentId.isEmpty() && link.connectionId == parentId)
            continue; // shown as the parent-account row
        const Connection *connection = findConnection(connections, link.connectionId);
        // Links and connections come from separate streams, so a link can name a connection that
        // is not in the list. It gets no row until a later rebuild finds its connection.
        if (!connection)
            continue;
        // A Plex link signed in as Mia that is also the default gets both texts joined by the dot,
        // in that order. A Jellyfin link that is not the default has no parts and so no subtitle
        // at all.
        QStringList parts;
        if (connection->plexAccount()) {
            if (const std::optional<QString> user = homeUserName(connection->id(), link.userIdentifier, plexHomeUsers))
                parts << texts.profiles()->connectionAs({.displayName = *user});
        }
        if (link.isDefault)
            parts << texts.profiles()->connectionDefault();
        using Action = ProfileDetailScreenState::ConnectionAction;
        // The menu offers what applies: a Jellyfin link that is not the default gets makeDefault,
        // edit and remove, while a default Plex link gets remove alone. Remove is therefore
        // present on each link row, and the menu is not empty.
        QList<Action> menu;
        if (!link.isDefault)
            menu << Action::makeDefault;
        if (connection->jellyfin())
            menu << Action::edit;
        menu << Action::remove;
        rows.push_back(
                {.kind = ProfileConnectionRow::Kind::link,
                 .connectionId = connection->id(),
                 .backend = connection->backend(),
                 .title = connectionLabelOf(*connection),
                 .subtitle = parts.isEmpty() ? std::nullopt : std::optional<QString>(parts.join(QStringLiteral(" · "))),
                 .menuValues = menu,
                 .isDefault = link.isDefault});
    }
    return rows;
}

// Collects the servers the profile still reaches once the given connection is gone. The removed id
// is skipped by hand, because the link is still stored when removeLinkSteps asks. The profile and
// id are taken by value so they live in the coroutine's frame; both registries must outlive the
// task.
QCoro::Task<QSet<QString>> retainedServerIds(Profile profile, QString removedConnectionId,
                                             ConnectionRegistry &connections, ProfileConnectionRegistry &links)
{
    const std::vector<ProfileConnection> profileLinks = co_await links.listForProfile(profile.id());
    const std::vector<Connection> stored = co_await connections.list();
    QSet<QString> retained;
    for (const ProfileConnection &link : profileLinks) {
        if (link.connectionId == removedConnectionId)
            continue;
        if (const Connection *connection = findConnection(stored, link.connectionId))
            retained.unite(ProfileConnectionCleanup::serverIdsForConnection(*connection));
    }
    // A Plex Home profile also reaches its parent account's servers, even when no link to that
    // account is stored.
    if (const PlexHomeProfile *home = profile.plexHome()) {
        if (home->parentConnectionId != removedConnectionId) {
            if (const Connection *parent = findConnection(stored, home->parentConnectionId))
                retained.unite(ProfileConnectionCleanup::serverIdsForConnection(*parent));
        }
    }
    co_return retained;
}

namespace {

// Runs the removal in a fixed order: work out the servers lost, release their downloads, remove
// the link, then rebind the profile if it is active. The scope is a plain pointer and must stay
// valid until the last step.
QCoro::Task<void> removeLinkSteps(const SessionTeardownScope *scope, Profile profile, Connection connection,
                                  std::optional<QString> endedShelfOwner)
{
    const QString profileId = profile.id();
    const QSet<QString> retained = co_await retainedServerIds(profile, connection.id(), scope->connectionRegistry,
                                                              scope->profileConnectionRegistry);
    // Servers reached another way are kept. If this connection covers servers A and B and another
    // link covers B, retained is {B} and released is {A}, so only A's servers' downloads are
    // passed on for release.
    QSet<QString> released = ProfileConnectionCleanup::serverIdsForConnection(connection);
    released.subtract(retained);
    co_await scope->downloadProvider.releaseDownloadsForProfileServers(profileId, released);
    ProfileConnectionCleanup cleanup = scope->cleanup();
    co_await cleanup.removeProfileConnection(connection, profileId);
    if (scope->reloadHiddenLibraries)
        scope->reloadHiddenLibraries();
    co_await scope->binder.rebindIfActive(profileId);
    // The active profile may have changed during the waits above, so the shelf session starts
    // again only if its former owner is still active. Home content is then loaded only when at
    // least one server is online.
    if (endedShelfOwner && activeIdOf(scope->identity) == *endedShelfOwner) {
        scope->shelf.beginProfileSession(*endedShelfOwner);
        const bool anyOnline = scope->onlineServerCount && scope->onlineServerCount() > 0;
        if (anyOnline && scope->discoverProvider)
            co_await scope->discoverProvider->load();
    }
}

} // namespace

// The caller must keep the scope alive until the returned task finishes, since just its address is
// passed on.
QCoro::Task<void> removeConnectionFromProfile(const SessionTeardownScope &scope, Profile profile, Connection connection,
                                              std::optional<QString> activeId)
{
    // Set only when the profile losing the connection is the active one. With no active id, or
    // another profile's, the comparison is false and there is no shelf session to restart
    // afterwards.
    const std::optional<QString> endedShelfOwner =
            activeId == profile.id() ? std::optional<QString>(profile.id()) : std::nullopt;
    const SessionTeardownScope *scopeRef = &scope;
    // The lambda is no coroutine itself: it hands copies to removeLinkSteps, whose frame owns
    // them. The running steps thus do not depend on the lambda's captures staying alive.
    std::function<QCoro::Task<void>()> steps = [scopeRef, profile, connection, endedShelfOwner] {
        return removeLinkSteps(scopeRef, profile, connection, endedShelfOwner);
    };
    co_await withEndedProfileSession(scope, endedShelfOwner, std::move(steps));
}

// The parameter is moved into m_profile, so the later initializers read the member instead.
// Members are initialized in declaration order, so m_profile has to be declared before m_list and
// m_nameText.
ProfileDetailScreenState::ProfileDetailScreenState(Profile profile, ProfileRegistry &profiles,
                                                   ProfileConnectionRegistry &links, PlexHomeService &plexHome,
                                                   ConnectionRegistry &connections, const i18n::Translations &texts,
                                                   ProfileDetailHooks hooks, QObject *parent)
    : QObject(parent),
      m_profile(std::move(profile)),
      m_profiles(profiles),
      m_linkRegistry(links),
      m_texts(texts),
      m_hooks(std::move(hooks)),
      m_list(m_profile.id(), links, plexHome, connections),
      m_nameText(m_profile.displayName())
{
    // Any of the three streams reaches QML through this one signal, which also drives the rows
    // model below.
    connect(&m_list, &ConnectionsListState::changed, this, &ProfileDetailScreenState::connectionsChanged);
    m_connectionRowsModel = followedRows(this, &ProfileDetailScreenState::connectionRowsForQml,
                                         &ProfileDetailScreenState::connectionsChanged);
}

ProfileDetailScreenState::~ProfileDetailScreenState()
{
    // Ended before the members are destroyed, so a coroutine still waiting finds its token dead
    // when it resumes and leaves this object alone.
    m_life.end();
}

// Without an isMounted hook, the screen counts as mounted until its life ends.
bool ProfileDetailScreenState::isMounted() const
{
    return !m_life.ended() && (!m_hooks.isMounted || m_hooks.isMounted());
}

// Opens the streams, and can be repeated without opening a second one. Just a local profile is
// followed in the profile registry.
void ProfileDetailScreenState::start()
{
    m_list.didChangeDependencies();
    if (m_profile.isLocal() && !m_profileStream) {
        m_profileStream.emplace(m_profiles.watchProfiles(
                [this](const std::vector<Profile> &profiles) { followStoredProfiles(profiles); }));
    }
}

// Applies a change stored elsewhere to the shown profile. With the name Anna shown and "Anna " in
// the field, a stored Annie replaces both; with "Ann" in the field, the profile changes but the
// typed text stays. A profile missing from the list changes nothing.
void ProfileDetailScreenState::followStoredProfiles(const std::vector<Profile> &profiles)
{
    for (const Profile &stored : profiles) {
        if (stored.id() != m_profile.id())
            continue;
        if (stored == m_profile || !isMounted())
            return;
        // A name the user is typing is never overwritten.
        const bool untouched = m_nameText.trimmed() == m_profile.displayName();
        // The field has to be compared with the old name before this call, because afterwards
        // m_profile carries the new one.
        replaceProfile(stored);
        if (untouched)
            setNameText(stored.displayName());
        return;
    }
}

// A Plex Home profile answers false here; its protection is reported by plexProtected(), which in
// turn is false for a local profile.
bool ProfileDetailScreenState::hasPin() const
{
    const LocalProfile *local = m_profile.local();
    return local && local->isPinProtected();
}

bool ProfileDetailScreenState::plexProtected() const
{
    const PlexHomeProfile *home = m_profile.plexHome();
    return home && home->plexProtected;
}

void ProfileDetailScreenState::setAvatarUrl(const QString &url)
{
    if (url == m_avatarUrl)
        return;
    m_avatarUrl = url;
    Q_EMIT avatarUrlChanged();
}

void ProfileDetailScreenState::setNameText(const QString &text)
{
    if (text == m_nameText)
        return;
    m_nameText = text;
    Q_EMIT nameTextChanged();
}

// Compares the trimmed text, so with Kim stored " Kim " cannot be saved and "Kimi" can. Blank text
// is refused too.
bool ProfileDetailScreenState::canSaveName() const
{
    const QString name = m_nameText.trimmed();
    return m_profile.isLocal() && !name.isEmpty() && name != m_profile.displayName();
}

void ProfileDetailScreenState::replaceProfile(Profile profile)
{
    m_profile = std::move(profile);
    Q_EMIT profileChanged();
    Q_EMIT nameTextChanged(); // the save button follows the current name
}

// False until the first link list has arrived, because empty rows before that say nothing about
// the profile.
bool ProfileDetailScreenState::noConnections() const
{
    return m_list.linksLoaded() && connectionRows().empty();
}

std::vector<ProfileConnectionRow> ProfileDetailScreenState::connectionRows() const
{
    return profileConnectionRows(m_profile, m_list.links(), m_list.connections(), m_list.plexHomeUsers(), m_texts);
}

// QML gets a plain map per row; a missing subtitle becomes an empty text, and the kind is reduced
// to the parentAccount flag.
QVariantList ProfileDetailScreenState::connectionRowsForQml() const
{
    QVariantList rows;
    for (const ProfileConnectionRow &row : connectionRows()) {
        rows.append(QVariantMap{
                {QStringLiteral("connectionId"), row.connectionId},
                {QStringLiteral("parentAccount"), row.kind == ProfileConnectionRow::Kind::parentAccount},
                {QStringLiteral("backend"), mediaBackendId(row.backend)},
                {QStringLiteral("title"), row.title},
                {QStringLiteral("subtitle"), row.subtitle.value_or(QString())},
                {QStringLiteral("menuValues"), menuValuesForQml(row.menuValues)},
                {QStringLiteral("isDefault"), row.isDefault},
        });
    }
    return rows;
}

// Returns a copy, since the stream may replace the list while a caller waits on a dialog.
std::optional<Connection> ProfileDetailScreenState::storedConnection(const QString &id) const
{
    if (const Connection *connection = findConnection(m_list.connections(), id))
        return *connection;
    return std::nullopt;
}

std::optional<ProfileConnection> ProfileDetailScreenState::linkTo(const QString &connectionId) const
{
    for (const ProfileConnection &link : m_list.links()) {
        if (link.connectionId == connectionId)
            return link;
    }
    return std::nullopt;
}

QCoro::Task<void> ProfileDetailScreenState::saveName()
{
    const LocalProfile *local = m_profile.local();
    const QString name = m_nameText.trimmed();
    // Repeats the rules of canSaveName(), so calling this directly with a blank or unchanged name
    // writes nothing.
    if (!local || name.isEmpty() || name == local->displayName)
        co_return;
    const Profile renamed(local->copyWith({.displayName = name, .pinHash = {}, .lastUsedAt = {}}));
    const LifeGuard::Token life = m_life.token();
    // The store is written before the screen changes: if this throws, m_profile keeps the old name
    // and no success message appears.
    co_await m_profiles.upsert(renamed);
    // The token is tested first because isMounted() reads members, which are gone if the screen
    // was destroyed during the wait.
    if (!life.alive() || !isMounted())
        co_return;
    replaceProfile(renamed);
    if (m_hooks.showSuccess)
        m_hooks.showSuccess(m_texts.profiles()->profileRenamed());
}

QCoro::Task<void> ProfileDetailScreenState::setPin()
{
    if (!m_profile.isLocal() || !m_hooks.captureConfirmedPin)
        co_return;
    const LifeGuard::Token life = m_life.token();
    const std::optional<QString> pin = co_await m_hooks.captureConfirmedPin();
    if (!pin || !life.alive() || !isMounted())
        co_return;
    // Read after the PIN was captured, because followStoredProfiles may have replaced m_profile
    // meanwhile. A copy made earlier would write an outdated name back.
    const LocalProfile *local = m_profile.local();
    if (!local)
        co_return;
    const bool hadPin = local->isPinProtected();
    const Profile locked(
            local->copyWith({.displayName = std::nullopt, .pinHash = computePinHash(*pin), .lastUsedAt = {}}));
    co_await m_profiles.upsert(locked);
    if (!life.alive() || !isMounted())
        co_return;
    replaceProfile(locked);
    // The change button has replaced the set button.
    if (!hadPin && m_hooks.focusAfterFrame)
        m_hooks.focusAfterFrame(QStringLiteral("ProfileDetail:ChangePin"));
}

// Drops the PIN without asking first. The focus then moves to the set button, the reverse of
// setPin().
QCoro::Task<void> ProfileDetailScreenState::clearPin()
{
    const LocalProfile *local = m_profile.local();
    if (!local)
        co_return;
    const Profile open(local->copyWith({.displayName = std::nullopt, .pinHash = absent, .lastUsedAt = {}}));
    const LifeGuard::Token life = m_life.token();
    co_await m_profiles.upsert(open);
    if (!life.alive() || !isMounted())
        co_return;
    replaceProfile(open);
    if (m_hooks.focusAfterFrame)
        m_hooks.focusAfterFrame(QStringLiteral("ProfileDetail:SetPin"));
}

// Needs no life token, as nothing of this object is used after the wait.
QCoro::Task<void> ProfileDetailScreenState::addConnection()
{
    if (m_hooks.pushAddConnection)
        co_await m_hooks.pushAddConnection(m_profile);
}

QCoro::Task<void> ProfileDetailScreenState::editConnection(JellyfinConnection connection)
{
    if (!m_hooks.pushEditConnection)
        co_return;
    const LifeGuard::Token life = m_life.token();
    const bool saved = co_await m_hooks.pushEditConnection(std::move(connection));
    if (!saved || !life.alive() || !isMounted())
        co_return;
    // Rebuilds the rows at once, whether or not a stream reports the edit. The rebind follows so
    // that an active profile takes up the edited connection.
    Q_EMIT connectionsChanged();
    if (m_hooks.rebindIfActive)
        m_hooks.rebindIfActive(m_profile.id());
}

QCoro::Task<void> ProfileDetailScreenState::removeConnection(ProfileConnection link, Connection connection)
{
    Q_UNUSED(link);
    // Both hooks are required before asking, so the user is not made to confirm a removal that
    // could not be carried out.
    if (!m_hooks.confirmDestructive || !m_hooks.removeConnection)
        co_return;
    const LifeGuard::Token life = m_life.token();
    const QString message = m_texts.profiles()->removeConnectionMessage(
            {.displayName = m_profile.displayName(), .connectionLabel = connectionLabelOf(connection)});
    const bool confirmed = co_await m_hooks.confirmDestructive(m_texts.profiles()->removeConnectionTitle(), message,
                                                               m_texts.profiles()->removeConnection());
    if (!confirmed || !life.alive() || !isMounted())
        co_return;
    co_await m_hooks.removeConnection(m_profile, std::move(connection));
}

QCoro::Task<void> ProfileDetailScreenState::signOutParentAccount(Connection connection)
{
    if (!m_hooks.signOutParentAccount)
        co_return;
    const LifeGuard::Token life = m_life.token();
    // The screen closes only after a completed sign-out; when the hook answers false it stays open
    // as it was. deleteProfile() follows the same pattern.
    const bool signedOut = co_await m_hooks.signOutParentAccount(connection.id());
    if (signedOut && life.alive() && isMounted() && m_hooks.pop)
        m_hooks.pop(true);
}

QCoro::Task<void> ProfileDetailScreenState::deleteProfile()
{
    if (!m_profile.isLocal() || !m_hooks.deleteProfile)
        co_return;
    const LifeGuard::Token life = m_life.token();
    const bool deleted = co_await m_hooks.deleteProfile(m_profile);
    if (deleted && life.alive() && isMounted() && m_hooks.pop)
        m_hooks.pop(true);
}

QCoro::Task<void> ProfileDetailScreenState::chooseConnectionAction(QString connectionId, ConnectionAction action)
{
    const std::optional<Connection> connection = storedConnection(connectionId);
    if (!connection)
        co_return;
    // Handled before the link lookup: the parent account's row comes from the profile itself and
    // may have no link, in which case the lookup below would end the action.
    if (action == ConnectionAction::signOut) {
        co_await m_life.guard(signOutParentAccount(*connection));
        co_return;
    }
    const std::optional<ProfileConnection> link = linkTo(connectionId);
    if (!link)
        co_return;
    if (action == ConnectionAction::makeDefault) {
        runDetached(m_linkRegistry.setDefault(m_profile.id(), connectionId),
                    QStringLiteral("Making a connection the default failed"));
    } else if (action == ConnectionAction::edit) {
        // A connection of another backend is left alone, matching the menu, which offers edit on
        // Jellyfin rows alone.
        if (const JellyfinConnection *jellyfin = connection->jellyfin())
            co_await editConnection(*jellyfin);
    } else if (action == ConnectionAction::remove) {
        co_await removeConnection(*link, *connection);
    }
}

void ProfileDetailScreenState::requestSaveName()
{
    if (canSaveName())
        runDetached(saveName(), QStringLiteral("Renaming the profile failed"));
}

void ProfileDetailScreenState::requestSetPin()
{
    runDetached(setPin(), QStringLiteral("Setting the profile's PIN failed"));
}

void ProfileDetailScreenState::requestClearPin()
{
    runDetached(clearPin(), QStringLiteral("Removing the profile's PIN failed"));
}

void ProfileDetailScreenState::requestAddConnection()
{
    runDetached(addConnection(), QStringLiteral("Adding a connection failed"));
}

// The id is copied into the coroutine's own parameter, so the caller's string may go away as soon
// as this returns.
void ProfileDetailScreenState::requestConnectionAction(const QString &connectionId, ConnectionAction action)
{
    runDetached(chooseConnectionAction(connectionId, action), QStringLiteral("Connection action failed"));
}

void ProfileDetailScreenState::requestDeleteProfile()
{
    runDetached(deleteProfile(), QStringLiteral("Deleting the profile failed"));
}

} // namespace zorvan
