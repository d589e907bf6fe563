#pragma once

#include "app/connection/connection.h"
#include "app/connection/profile_connection.h"
#include "app/profiles/profile.h"
#include "app/services/profiles/profile_activation.h"
#include "app/services/profiles/profile_teardown.h"
#include "app/utils/async/life_guard.h"
#include "app/widgets/keyed_list_model.h"

#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>
#include <vector>

namespace zorvan {

class ActiveProfileProvider;

namespace i18n {
class Translations;
}

// What the profile picker shows: the active profile provider's state.
struct ProfileSwitchSnapshot
{
    bool initialized = false;
    // In the provider's order (last use).
    std::vector<Profile> profiles;
    std::optional<QString> activeId;
    QHash<QString, Connection> connectionsById;
    QHash<QString, QList<ProfileConnection>> connectionsByProfile;
    PlexHomeUsersByConnection plexHomeUsers;
    // Resolved avatar URLs by profile id.
    QHash<QString, QString> avatarUrls;

    // What the active profile provider holds now.
    static ProfileSwitchSnapshot of(const ActiveProfileProvider &profiles);
};

// One connection chip of a profile tile.
struct ProfileChip
{
    MediaBackend backend = MediaBackend::plex;
    QString label;
    friend bool operator==(const ProfileChip &, const ProfileChip &) = default;
};

// The links a tile shows: a Plex Home profile's link to its own account is
// shown as the account chip instead.
QList<ProfileConnection> visibleProfileConnections(const Profile &profile, const QList<ProfileConnection> &links);

// The chips of `profile`: its Plex Home account first, then its visible links.
std::vector<ProfileChip> profileChipsFor(const Profile &profile, const ProfileSwitchSnapshot &snapshot,
                                         const i18n::Translations &texts);

// What the picker asks of the rest of the application.
struct ProfileSwitchActions
{
    // switchProfileFromUi for the profile.
    std::function<QCoro::Task<bool>(Profile)> switchTo;
    // Pops the root navigator with true, when the picker is still its top route.
    std::function<void()> closeWithSuccess;
    // Pops the picker (voluntary mode).
    std::function<void()> close;
    // Asks the application to exit; whether it will.
    std::function<QCoro::Task<bool>()> requestExit;
    std::function<QCoro::Task<void>(Profile)> manageProfile;
    std::function<QCoro::Task<void>(Profile)> deleteProfile;
    // confirmAndSignOutPlexAccount for the account connection.
    std::function<QCoro::Task<void>(QString)> signOutPlexAccount;
    std::function<QCoro::Task<void>()> addLocalProfile;
    // The PIN dialog titled with a profile's name: the PIN, or none when it
    // was cancelled. Managing or deleting a PIN-protected local profile asks
    // it first and goes on only with the right PIN.
    std::function<QCoro::Task<std::optional<QString>>(QString displayName)> promptPin;
    // IdentityMutations::tryPin: the PIN the dialog gave, under the wait
    // after wrong ones. Without it no PIN unlocks.
    std::function<QCoro::Task<PinTry>(Profile, QString pin)> tryPin;
    // An error snack bar ("Incorrect PIN.").
    std::function<void(QString)> showError;
};

// The profile picker's state (ProfileSwitchScreen.qml draws it): the tiles of
// every profile with their chips and actions, the busy flag of a running
// switch and the two modes. In required mode the picker cannot be left
// without choosing a profile (Back asks the application to exit) and the
// profile actions are hidden; in voluntary mode the active profile is marked
// and cannot be chosen again. UI thread only.
class ProfileSwitchScreenState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the screen's route")
    Q_PROPERTY(bool requiredSelection READ requiredSelection CONSTANT)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    Q_PROPERTY(bool switched READ switched NOTIFY switchedChanged)
    Q_PROPERTY(bool initialized READ initialized NOTIFY tilesChanged)
    Q_PROPERTY(zorvan::KeyedListModel *tiles READ tilesModel CONSTANT)
    Q_PROPERTY(QVariantMap texts READ texts CONSTANT)

public:
    ProfileSwitchScreenState(bool requiredSelection, const i18n::Translations &texts, ProfileSwitchActions actions,
                             QObject *parent = nullptr);

    bool requiredSelection() const { return m_required; }
    bool busy() const { return m_busy; }
    bool switched() const { return m_switched; }
    bool initialized() const { return m_snapshot.initialized; }
    // Made once per change of the snapshot or of the busy flag, so every
    // binding that reads them shares one list.
    QVariantList tiles() const { return m_tiles; }
    KeyedListModel *tilesModel() const { return m_tilesModel; }
    QVariantMap texts() const { return m_texts; }

    // The provider changed: the tiles follow.
    void update(ProfileSwitchSnapshot snapshot);

    // Choosing a tile: runs the switch unless busy or, outside required mode,
    // for the active profile; closes the picker after a successful one.
    Q_INVOKABLE void choose(const QString &profileId);
    // Back: asks to exit in required mode, else closes.
    Q_INVOKABLE void back();
    // Whether the picker may be popped now; a refused pop asks to exit.
    Q_INVOKABLE bool allowPop();
    // The tile's menu (Manage, Delete, Sign out as available) over `context`.
    Q_INVOKABLE void openMenu(const QString &profileId, QQuickItem *context);
    Q_INVOKABLE void manage(const QString &profileId);
    Q_INVOKABLE void deleteProfile(const QString &profileId);
    Q_INVOKABLE void signOut(const QString &profileId);
    Q_INVOKABLE void addLocalProfile();

    // The switch itself, for callers that wait for it.
    QCoro::Task<void> switchTo(Profile profile);
    // Manage and delete as the tile's menu runs them: a PIN-protected local
    // profile's PIN is checked first; a wrong or cancelled one stops here.
    QCoro::Task<void> manageChecked(Profile profile);
    QCoro::Task<void> deleteChecked(Profile profile);

Q_SIGNALS:
    void busyChanged();
    void switchedChanged();
    void tilesChanged();

private:
    const Profile *profileById(const QString &id) const;
    bool actionsEnabled() const { return !m_required && !m_busy; }
    QVariantList makeTiles() const;
    void setBusy(bool busy);
    void runAction(QCoro::Task<void> task, const QString &what);
    QCoro::Task<void> showMenu(QString profileId, QPointer<QQuickItem> context);
    // Whether the person at the screen may act on `profile`: true at once
    // without a PIN, else the PIN dialog and the profile's own check.
    QCoro::Task<bool> unlockForChange(Profile profile);

    bool m_required;
    const i18n::Translations &m_i18n;
    ProfileSwitchActions m_actions;
    ProfileSwitchSnapshot m_snapshot;
    QVariantMap m_texts;
    QVariantList m_tiles;
    bool m_busy = false;
    bool m_switched = false;
    LifeGuard m_life;
    KeyedListModel *m_tilesModel = nullptr;
};

} // namespace zorvan
