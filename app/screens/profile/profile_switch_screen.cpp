/*
 * Turns a snapshot of the profile provider into the maps that the tiles are drawn from, and runs
 * the picker's actions as coroutines over the callbacks in ProfileSwitchActions. A new snapshot or
 * a change of the busy flag rebuilds the whole tile list before the signals go out. A tap goes
 * through choose() to switchTo(); a menu goes through openMenu() and showMenu() to an action that
 * finds the profile again by id and tests its conditions anew. Managing and deleting pass through
 * unlockForChange() first. Since the state can be destroyed during a wait, the coroutines take a
 * life token beforehand and consult it before touching members again.
 */
#include "app/screens/profile/profile_switch_screen.h"
#include "app/widgets/followed_rows.h"

#include "app/i18n/translations.h"
#include "app/services/profiles/active_profile_provider.h"
#include "app/services/services_log.h"
#include "app/utils/async/next_turn.h"
#include "app/utils/async/task_helpers.h"
#include "app/utils/logging/app_logger.h"
#include "app/widgets/dialogs/dialogs.h"

#include <QPointer>

namespace zorvan {

// The snapshot owns its containers, so the tiles can be rebuilt later without asking the provider
// again. Only profiles with a resolved avatar URL get an entry in avatarUrls; makeTiles() reads an
// empty string for the others.
ProfileSwitchSnapshot ProfileSwitchSnapshot::of(const ActiveProfileProvider &profiles)
{
    ProfileSwitchSnapshot snapshot;
    snapshot.initialized = profiles.isInitialized();
    snapshot.profiles.assign(profiles.profiles().begin(), profiles.profiles().end());
    snapshot.activeId = profiles.activeId();
    snapshot.connectionsById = profiles.connectionsById();
    snapshot.connectionsByProfile = profiles.connectionsByProfile();
    snapshot.plexHomeUsers = profiles.plexHomeUsers();
    for (const Profile &profile : snapshot.profiles) {
        if (const std::optional<QString> url = profiles.avatarUrlFor(profile.id()))
            snapshot.avatarUrls.insert(profile.id(), *url);
    }
    return snapshot;
}

// With parent connection "a" and links to "a" and "b", only the link to "b" remains. A local
// profile, or a Plex Home profile without a parent id, keeps its whole list, and the order is
// never changed.
QList<ProfileConnection> visibleProfileConnections(const Profile &profile, const QList<ProfileConnection> &links)
{
    const PlexHomeProfile *home = profile.plexHome();
    if (!home || home->parentConnectionId.isEmpty())
        return links;
    QList<ProfileConnection> visible;
    for (const ProfileConnection &link : links) {
        if (link.connectionId != home->parentConnectionId)
            visible.push_back(link);
    }
    return visible;
}

namespace {

ProfileChip chipFor(const Connection &connection, const std::optional<QString> &userName,
                    const i18n::Translations &texts)
{
    if (const PlexAccountConnection *account = connection.plexAccount()) {
        // The choice rests on whether a name is present, not on whether it is empty. Without one
        // the chip names the account alone.
        const QString label = userName
                ? texts.profiles()->plexAccountUserChip({.user = *userName, .account = account->accountLabel})
                : texts.profiles()->plexAccountChip({.account = account->accountLabel});
        return {MediaBackend::plex, label};
    }
    // For a Jellyfin connection the server name is the label; anything else falls back to the
    // connection's own display label.
    const JellyfinConnection *jellyfin = connection.jellyfin();
    return {connection.backend(), jellyfin ? jellyfin->serverName : connection.displayLabel()};
}

// The Plex Home user a link signs in as, by friendly name or title.
std::optional<QString> plexHomeUserName(const Connection &connection, const ProfileConnection &link,
                                        const ProfileSwitchSnapshot &snapshot)
{
    // Each way of not finding the user gives nullopt rather than an error, so the chip is still
    // made, with the account-only label.
    if (!connection.plexAccount() || link.userIdentifier.isEmpty())
        return std::nullopt;
    const auto users = snapshot.plexHomeUsers.find(connection.id());
    if (users == snapshot.plexHomeUsers.end())
        return std::nullopt;
    for (const PlexHomeUser &user : *users) {
        if (user.uuid == link.userIdentifier)
            return user.friendlyName && !user.friendlyName->isEmpty() ? *user.friendlyName : user.title;
    }
    return std::nullopt;
}

// The function is taken by value so that it, and whatever it captured, stays in this coroutine's
// frame until the exit request has finished, even if the state that supplied it is gone by then.
QCoro::Task<void> askToExit(std::function<QCoro::Task<bool>()> requestExit)
{
    co_await requestExit();
}

// " anna " gives "A"; a name of nothing but spaces gives "?", so the tile always has something to
// draw.
QString initialOf(const QString &displayName)
{
    const QString trimmed = displayName.trimmed();
    return trimmed.isEmpty() ? QStringLiteral("?") : trimmed.left(1).toUpper();
}

} // namespace

// A connection id that is not in connectionsById is skipped without a chip, so links may arrive
// before or outlive their connection. A Plex Home profile with parent "a" and links to "a" and "b"
// gets two chips, "a" then "b", when both connections are known.
std::vector<ProfileChip> profileChipsFor(const Profile &profile, const ProfileSwitchSnapshot &snapshot,
                                         const i18n::Translations &texts)
{
    std::vector<ProfileChip> chips;
    if (const PlexHomeProfile *home = profile.plexHome()) {
        const auto parent = snapshot.connectionsById.constFind(home->parentConnectionId);
        // The profile is itself the user of this account, so its display name serves directly and
        // no lookup in plexHomeUsers is needed.
        if (parent != snapshot.connectionsById.constEnd())
            chips.push_back(chipFor(*parent, profile.displayName(), texts));
    }
    const auto links = snapshot.connectionsByProfile.constFind(profile.id());
    if (links == snapshot.connectionsByProfile.constEnd())
        return chips;
    for (const ProfileConnection &link : visibleProfileConnections(profile, *links)) {
        const auto connection = snapshot.connectionsById.constFind(link.connectionId);
        if (connection != snapshot.connectionsById.constEnd())
            chips.push_back(chipFor(*connection, plexHomeUserName(*connection, link, snapshot), texts));
    }
    return chips;
}

ProfileSwitchScreenState::ProfileSwitchScreenState(bool requiredSelection, const i18n::Translations &texts,
                                                   ProfileSwitchActions actions, QObject *parent)
    : QObject(parent), m_required(requiredSelection), m_i18n(texts), m_actions(std::move(actions))
{
    // The keys are shared with QML, and showMenu() reads "manage", "delete" and "signOut" from
    // here for its labels, so renaming one means changing each reader.
    m_texts = {
            {QStringLiteral("title"), texts.screens()->switchProfile()},
            {QStringLiteral("noProfilesTitle"), texts.messages()->noProfilesAvailable()},
            {QStringLiteral("noProfilesText"), texts.messages()->contactAdminForProfiles()},
            {QStringLiteral("addProfile"), texts.profiles()->addQuilbyProfile()},
            {QStringLiteral("switching"), texts.profiles()->switchingProfile()},
            {QStringLiteral("active"), texts.profiles()->active()},
            {QStringLiteral("manage"), texts.profiles()->manage()},
            {QStringLiteral("delete"), texts.profiles()->delete_()},
            {QStringLiteral("signOut"), texts.profiles()->signOut()},
            {QStringLiteral("noConnections"), texts.profiles()->noConnections()},
    };
    m_tilesModel = followedRows(this, &ProfileSwitchScreenState::tiles, &ProfileSwitchScreenState::tilesChanged,
                                QStringLiteral("id"));
}

// The pointer leads into m_snapshot.profiles and is valid only until the next update(). Callers
// that start a coroutine hand over a copy of the profile, never this pointer.
const Profile *ProfileSwitchScreenState::profileById(const QString &id) const
{
    for (const Profile &profile : m_snapshot.profiles) {
        if (profile.id() == id)
            return &profile;
    }
    return nullptr;
}

// In voluntary mode with A active and B not, an idle picker makes A marked and not choosable, and
// B choosable. While busy, neither is choosable and neither has actions. In required mode no tile
// is marked, so the active profile can be chosen too.
QVariantList ProfileSwitchScreenState::makeTiles() const
{
    QVariantList tiles;
    const int count = int(m_snapshot.profiles.size());
    for (int index = 0; index < count; ++index) {
        const Profile &profile = m_snapshot.profiles[size_t(index)];
        // An unset activeId compares unequal to every id, so no tile counts as active then.
        const bool active = m_snapshot.activeId == profile.id();
        const bool canManage = actionsEnabled();
        const bool canDelete = actionsEnabled() && profile.isLocal();
        const bool canSignOut =
                actionsEnabled() && profile.plexHome() && !profile.plexHome()->parentConnectionId.isEmpty();
        const bool markedActive = active && !m_required;
        QVariantList chips;
        for (const ProfileChip &chip : profileChipsFor(profile, m_snapshot, m_i18n))
            chips.append(QVariantMap{{QStringLiteral("backend"), mediaBackendId(chip.backend)},
                                     {QStringLiteral("label"), chip.label}});
        tiles.append(QVariantMap{
                {QStringLiteral("id"), profile.id()},
                {QStringLiteral("displayName"), profile.displayName()},
                {QStringLiteral("initial"), initialOf(profile.displayName())},
                {QStringLiteral("avatarUrl"), m_snapshot.avatarUrls.value(profile.id())},
                {QStringLiteral("avatarThumbUrl"), profile.avatarThumbUrl().value_or(QString())},
                {QStringLiteral("locked"), profile.isPinProtected()},
                {QStringLiteral("markedActive"), markedActive},
                // The marked tile has no tap action.
                {QStringLiteral("choosable"), !m_busy && !markedActive},
                {QStringLiteral("canManage"), canManage},
                {QStringLiteral("canDelete"), canDelete},
                {QStringLiteral("canSignOut"), bool(canSignOut)},
                {QStringLiteral("hasActions"), canManage || canDelete || canSignOut},
                {QStringLiteral("chips"), chips},
                {QStringLiteral("first"), index == 0},
                {QStringLiteral("last"), index == count - 1},
        });
    }
    return tiles;
}

// The tiles must be stored before the signal, because whoever handles it reads tiles() at once.
void ProfileSwitchScreenState::update(ProfileSwitchSnapshot snapshot)
{
    m_snapshot = std::move(snapshot);
    m_tiles = makeTiles();
    Q_EMIT tilesChanged();
}

// The tiles carry flags that depend on m_busy, so they are rebuilt with it. Both members are in
// place before either signal, so a handler of busyChanged already sees matching tiles. Setting the
// same value again signals nothing.
void ProfileSwitchScreenState::setBusy(bool busy)
{
    if (m_busy == busy)
        return;
    m_busy = busy;
    m_tiles = makeTiles();
    Q_EMIT busyChanged();
    Q_EMIT tilesChanged();
}

void ProfileSwitchScreenState::choose(const QString &profileId)
{
    const Profile *profile = profileById(profileId);
    if (!profile || m_busy || (!m_required && m_snapshot.activeId == profileId))
        return;
    runDetached(switchTo(*profile), QStringLiteral("Profile switch failed"));
}

// Busy is tested here as well as in choose(), because callers may await this directly. A result of
// false leaves the picker open and makes its tiles choosable again.
QCoro::Task<void> ProfileSwitchScreenState::switchTo(Profile profile)
{
    if (m_busy || !m_actions.switchTo)
        co_return;
    setBusy(true);
    const LifeGuard::Token life = m_life.token();
    // The exception is kept rather than passed straight on, so that the busy flag is cleared
    // before the caller sees the failure; otherwise the tiles would stay locked.
    std::exception_ptr error;
    bool switched = false;
    try {
        switched = co_await m_actions.switchTo(std::move(profile));
    } catch (...) {
        error = std::current_exception();
    }
    if (!life.alive())
        co_return;
    if (switched) {
        if (m_required) {
            // This must come before closing: in required mode allowPop() refuses a pop until
            // m_switched is set.
            m_switched = true;
            Q_EMIT switchedChanged();
        }
        if (m_actions.closeWithSuccess)
            m_actions.closeWithSuccess();
    }
    // Closing may have destroyed this state, so the token is asked a second time before setBusy()
    // touches members.
    if (life.alive())
        setBusy(false);
    if (error)
        std::rethrow_exception(error);
}

void ProfileSwitchScreenState::back()
{
    if (m_required) {
        if (m_actions.requestExit)
            runDetached(askToExit(m_actions.requestExit), QStringLiteral("Exit request failed"));
        return;
    }
    if (m_actions.close)
        m_actions.close();
}

// This is more than a query: a refusal calls back(), so each refused call starts an exit request
// when that callback is set.
bool ProfileSwitchScreenState::allowPop()
{
    if (!m_required || m_switched)
        return true;
    back();
    return false;
}

void ProfileSwitchScreenState::runAction(QCoro::Task<void> task, const QString &what)
{
    runDetached(std::move(task), what);
}

void ProfileSwitchScreenState::openMenu(const QString &profileId, QQuickItem *context)
{
    if (actionsEnabled() && context)
        runAction(showMenu(profileId, context), QStringLiteral("Profile menu failed"));
}

QCoro::Task<void> ProfileSwitchScreenState::showMenu(QString profileId, QPointer<QQuickItem> context)
{
    // The menu is built from the tile's own flags, so it offers just what the tile shows. tiles()
    // returns its own list, which stays intact if m_tiles is rebuilt during the wait.
    for (const QVariant &tile : tiles()) {
        const QVariantMap map = tile.toMap();
        if (map.value(QStringLiteral("id")).toString() != profileId)
            continue;
        OptionPickerRequest request;
        request.title = map.value(QStringLiteral("displayName")).toString();
        if (map.value(QStringLiteral("canManage")).toBool())
            request.options.append({0, m_texts.value(QStringLiteral("manage")).toString(), QStringLiteral("manage")});
        if (map.value(QStringLiteral("canDelete")).toBool())
            request.options.append({0, m_texts.value(QStringLiteral("delete")).toString(), QStringLiteral("delete")});
        if (map.value(QStringLiteral("canSignOut")).toBool())
            request.options.append({0, m_texts.value(QStringLiteral("signOut")).toString(), QStringLiteral("signOut")});
        // The item is held by a QPointer and reads as null once deleted; then no dialog is opened.
        if (request.options.isEmpty() || !context)
            co_return;
        const LifeGuard::Token life = m_life.token();
        const QVariant chosen = co_await life.guard(showOptionPickerDialog(context, std::move(request)));
        // The chosen entry runs after the menu has gone.
        NextTurn nextTurn;
        co_await life.guard(std::move(nextTurn));
        // A result other than these three ids starts nothing. Only the id is passed on, since the
        // snapshot may have been replaced while the menu was open.
        const QString action = chosen.toString();
        if (action == u"manage")
            manage(profileId);
        else if (action == u"delete")
            deleteProfile(profileId);
        else if (action == u"signOut")
            signOut(profileId);
        co_return;
    }
}

void ProfileSwitchScreenState::manage(const QString &profileId)
{
    const Profile *profile = profileById(profileId);
    if (profile && actionsEnabled() && m_actions.manageProfile)
        runAction(manageChecked(*profile), QStringLiteral("Manage profile failed"));
}

// The test for a local profile repeats the tile's canDelete, because QML can call this without
// going through the menu.
void ProfileSwitchScreenState::deleteProfile(const QString &profileId)
{
    const Profile *profile = profileById(profileId);
    if (profile && profile->isLocal() && actionsEnabled() && m_actions.deleteProfile)
        runAction(deleteChecked(*profile), QStringLiteral("Delete profile failed"));
}

QCoro::Task<bool> ProfileSwitchScreenState::unlockForChange(Profile profile)
{
    // A Plex Home profile is read-only here; only a local profile's own PIN
    // guards its settings and its deletion.
    if (!profile.isLocal() || !profile.isPinProtected())
        co_return true;
    // Without a way to ask, a protected profile stays locked.
    if (!m_actions.promptPin)
        co_return false;
    const LifeGuard::Token life = m_life.token();
    const std::optional<QString> pin = co_await m_actions.promptPin(profile.displayName());
    // The token is tested first because m_actions belongs to the state. A cancelled dialog ends
    // here without a message, while a refused PIN goes on to showError.
    if (!life.alive() || !pin || !m_actions.tryPin)
        co_return false;
    const PinTry attempt = co_await life.guard(m_actions.tryPin(profile, *pin));
    if (attempt.accepted)
        co_return true;
    if (m_actions.showError)
        m_actions.showError(pinTryErrorText(m_i18n, attempt, m_i18n.profiles()->incorrectPin()));
    co_return false;
}

// The token is taken before the PIN wait, since afterwards `this` may no longer exist and
// m_actions could not be read. The coroutine owns its copy of the profile, so an update() during
// the wait does not affect it.
QCoro::Task<void> ProfileSwitchScreenState::manageChecked(Profile profile)
{
    const LifeGuard::Token life = m_life.token();
    const bool unlocked = co_await unlockForChange(profile);
    if (!unlocked || !life.alive() || !m_actions.manageProfile)
        co_return;
    co_await m_actions.manageProfile(std::move(profile));
}

QCoro::Task<void> ProfileSwitchScreenState::deleteChecked(Profile profile)
{
    const LifeGuard::Token life = m_life.token();
    const bool unlocked = co_await unlockForChange(profile);
    if (!unlocked || !life.alive() || !m_actions.deleteProfile)
        co_return;
    co_await m_actions.deleteProfile(std::move(profile));
}

// The callback gets the id of the account connection, not of the profile, so profiles with the
// same parent connection all ask for the same sign-out. An unknown id and a local profile both end
// up with a null `home` and do nothing.
void ProfileSwitchScreenState::signOut(const QString &profileId)
{
    const Profile *profile = profileById(profileId);
    const PlexHomeProfile *home = profile ? profile->plexHome() : nullptr;
    if (home && !home->parentConnectionId.isEmpty() && actionsEnabled() && m_actions.signOutPlexAccount)
        runAction(m_actions.signOutPlexAccount(home->parentConnectionId), QStringLiteral("Plex sign-out failed"));
}

// Only the busy flag is tested, not actionsEnabled(), so a profile can also be added in required
// mode.
void ProfileSwitchScreenState::addLocalProfile()
{
    if (!m_busy && m_actions.addLocalProfile)
        runAction(m_actions.addLocalProfile(), QStringLiteral("Add profile failed"));
}

} // namespace zorvan
