#pragma once

#include "app/connection/connection.h"
#include "app/connection/profile_connection.h"
#include "app/profiles/profile.h"
#include "app/services/plex/plex_home_service.h"
#include "app/utils/async/life_guard.h"
#include "app/utils/base_notifier.h"
#include "app/widgets/keyed_list_model.h"

#include <QCoroTask>
#include <QObject>
#include <QSet>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace zorvan {

namespace i18n {
class Translations;
}

class ConnectionRegistry;
class ProfileConnectionRegistry;
class ProfileRegistry;
struct SessionTeardownScope;

// The sources of the profile detail screen's list of connections: the
// profile's links, the Plex Home users (the service's users when the list
// was first built, until its stream delivers) and the stored connections.
// Each source is made once for the life of the list, however often it is
// built again. UI thread only.
class ConnectionsListState : public QObject
{
    Q_OBJECT
public:
    ConnectionsListState(QString profileId, ProfileConnectionRegistry &links, PlexHomeService &plexHome,
                         ConnectionRegistry &connections, QObject *parent = nullptr);

    // The list's dependencies changed (it is built again): makes the sources
    // that do not exist yet.
    void didChangeDependencies();

    const std::vector<ProfileConnection> &links() const { return m_links; }
    // The profile's links have been delivered at least once.
    bool linksLoaded() const { return m_linksLoaded; }
    const PlexHomeUsersByConnection &plexHomeUsers() const { return m_plexHomeUsers; }
    const std::vector<Connection> &connections() const { return m_connections; }

Q_SIGNALS:
    // One of the sources delivered.
    void changed();

private:
    QString m_profileId;
    ProfileConnectionRegistry &m_linkRegistry;
    PlexHomeService &m_plexHome;
    ConnectionRegistry &m_connectionRegistry;

    std::optional<NotifierSubscription> m_linkStream;
    std::optional<NotifierSubscription> m_plexHomeStream;
    std::optional<NotifierSubscription> m_connectionStream;
    bool m_hasInitialSnapshot = false;
    bool m_linksLoaded = false;
    std::vector<ProfileConnection> m_links;
    PlexHomeUsersByConnection m_plexHomeUsers;
    std::vector<Connection> m_connections;
};

struct ProfileConnectionRow;

// The servers `profile` still reaches without the connection
// `removedConnectionId`: those of its other stored links and of its parent
// Plex account.
QCoro::Task<QSet<QString>> retainedServerIds(Profile profile, QString removedConnectionId,
                                             ConnectionRegistry &connections, ProfileConnectionRegistry &links);

// Takes `connection` away from `profile` (the confirmation already given):
// with the profile's shelf session ended while it is `activeId`, releases the
// profile's downloads of servers it no longer reaches, removes the link and
// what depended on it, reloads the hidden libraries, rebinds the profile when
// active and begins its shelf session again. `scope` must outlive the call.
QCoro::Task<void> removeConnectionFromProfile(const SessionTeardownScope &scope, Profile profile, Connection connection,
                                              std::optional<QString> activeId);

// What the profile detail screen asks of the rest of the application.
struct ProfileDetailHooks
{
    std::function<bool()> isMounted;
    // A new PIN entered twice; none when not confirmed (the mismatch snack
    // bar is the capture's).
    std::function<QCoro::Task<std::optional<QString>>()> captureConfirmedPin;
    std::function<void(QString)> showSuccess;
    // Moves focus to the control with this label after the next frame.
    std::function<void(QString)> focusAfterFrame;
    // The add-connection chooser for the profile; waits until it is closed.
    std::function<QCoro::Task<void>(Profile)> pushAddConnection;
    // The edit screen of a Jellyfin or Emby connection; true when it saved.
    std::function<QCoro::Task<bool>(JellyfinConnection)> pushEditConnection;
    // A destructive confirmation (title, message, confirm text); true when confirmed.
    std::function<QCoro::Task<bool>(QString, QString, QString)> confirmDestructive;
    // removeConnectionFromProfile over the context.
    std::function<QCoro::Task<void>(Profile, Connection)> removeConnection;
    // Asks and signs out the Plex account; true when it was signed out.
    std::function<QCoro::Task<bool>(QString connectionId)> signOutParentAccount;
    // Asks ("Delete profile?") and deletes the profile; true when it was deleted.
    std::function<QCoro::Task<bool>(Profile)> deleteProfile;
    // Rebinds the profile's servers when it is the active one; not awaited.
    std::function<void(QString profileId)> rebindIfActive;
    // Closes the screen with a result.
    std::function<void(bool)> pop;
};

// The state of the profile detail screen (ProfileDetailScreen.qml draws it):
// a local profile's name and PIN, the connections list with its row actions,
// adding connections, and deleting a local profile or signing out of a Plex
// Home profile's account. A Plex Home profile's name and PIN are read-only.
// A local profile follows the stored profiles; a name being typed is kept.
// UI thread only.
class ProfileDetailScreenState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made with the profile to show")
    Q_PROPERTY(QString profileId READ profileId CONSTANT)
    Q_PROPERTY(QString displayName READ displayName NOTIFY profileChanged)
    Q_PROPERTY(bool isLocal READ isLocal CONSTANT)
    Q_PROPERTY(bool hasPin READ hasPin NOTIFY profileChanged)
    Q_PROPERTY(bool pinProtected READ pinProtected NOTIFY profileChanged)
    Q_PROPERTY(bool plexProtected READ plexProtected NOTIFY profileChanged)
    Q_PROPERTY(QString avatarThumbUrl READ avatarThumbUrl NOTIFY profileChanged)
    // The avatar the active profile provider resolved for the profile.
    Q_PROPERTY(QString avatarUrl READ avatarUrl WRITE setAvatarUrl NOTIFY avatarUrlChanged)
    Q_PROPERTY(QString nameText READ nameText WRITE setNameText NOTIFY nameTextChanged)
    Q_PROPERTY(bool canSaveName READ canSaveName NOTIFY nameTextChanged)
    Q_PROPERTY(bool connectionsLoading READ connectionsLoading NOTIFY connectionsChanged)
    Q_PROPERTY(bool noConnections READ noConnections NOTIFY connectionsChanged)
    Q_PROPERTY(zorvan::KeyedListModel *connectionRows READ connectionRowsModel CONSTANT)

public:
    // A choice of a connection row's menu.
    enum class ConnectionAction { makeDefault, edit, remove, signOut };
    Q_ENUM(ConnectionAction)

    ProfileDetailScreenState(Profile profile, ProfileRegistry &profiles, ProfileConnectionRegistry &links,
                             PlexHomeService &plexHome, ConnectionRegistry &connections,
                             const i18n::Translations &texts, ProfileDetailHooks hooks, QObject *parent = nullptr);
    ~ProfileDetailScreenState() override;

    const Profile &profile() const { return m_profile; }
    QString profileId() const { return m_profile.id(); }
    QString displayName() const { return m_profile.displayName(); }
    bool isLocal() const { return m_profile.isLocal(); }
    bool hasPin() const;
    bool pinProtected() const { return m_profile.isPinProtected(); }
    bool plexProtected() const;
    QString avatarThumbUrl() const { return m_profile.avatarThumbUrl().value_or(QString()); }
    QString avatarUrl() const { return m_avatarUrl; }
    void setAvatarUrl(const QString &url);
    QString nameText() const { return m_nameText; }
    void setNameText(const QString &text);
    bool canSaveName() const;
    bool connectionsLoading() const { return !m_list.linksLoaded(); }
    bool noConnections() const;
    std::vector<ProfileConnectionRow> connectionRows() const;
    QVariantList connectionRowsForQml() const;
    KeyedListModel *connectionRowsModel() const { return m_connectionRowsModel; }

    // Opens the sources: the connections list's streams and, for a local
    // profile, the stored profiles.
    void start();

    QCoro::Task<void> saveName();
    QCoro::Task<void> setPin();
    QCoro::Task<void> clearPin();
    QCoro::Task<void> addConnection();
    QCoro::Task<void> editConnection(JellyfinConnection connection);
    QCoro::Task<void> removeConnection(ProfileConnection link, Connection connection);
    QCoro::Task<void> signOutParentAccount(Connection connection);
    QCoro::Task<void> deleteProfile();
    // A row's menu choice.
    QCoro::Task<void> chooseConnectionAction(QString connectionId, ConnectionAction action);

    // The screen's controls.
    Q_INVOKABLE void requestSaveName();
    Q_INVOKABLE void requestSetPin();
    Q_INVOKABLE void requestClearPin();
    Q_INVOKABLE void requestAddConnection();
    Q_INVOKABLE void requestConnectionAction(const QString &connectionId,
                                             zorvan::ProfileDetailScreenState::ConnectionAction action);
    Q_INVOKABLE void requestDeleteProfile();

Q_SIGNALS:
    void profileChanged();
    void avatarUrlChanged();
    void nameTextChanged();
    void connectionsChanged();

private:
    bool isMounted() const;
    void replaceProfile(Profile profile);
    void followStoredProfiles(const std::vector<Profile> &profiles);
    std::optional<Connection> storedConnection(const QString &id) const;
    std::optional<ProfileConnection> linkTo(const QString &connectionId) const;

    Profile m_profile;
    ProfileRegistry &m_profiles;
    ProfileConnectionRegistry &m_linkRegistry;
    const i18n::Translations &m_texts;
    ProfileDetailHooks m_hooks;
    ConnectionsListState m_list;
    QString m_nameText;
    QString m_avatarUrl;
    std::optional<NotifierSubscription> m_profileStream;
    LifeGuard m_life;
    KeyedListModel *m_connectionRowsModel = nullptr;
};

// One row of a profile's connections list: the parent Plex account of a Plex
// Home profile (menu: sign out) or one of the profile's links (menu: make
// default unless it is the default, edit for Jellyfin and Emby, remove).
struct ProfileConnectionRow
{
    enum class Kind { parentAccount, link };
    Kind kind = Kind::link;
    QString connectionId;
    MediaBackend backend = MediaBackend::plex;
    QString title;
    std::optional<QString> subtitle;
    QList<ProfileDetailScreenState::ConnectionAction> menuValues;
    bool isDefault = false;
    friend bool operator==(const ProfileConnectionRow &, const ProfileConnectionRow &) = default;
};

// The rows of `profile`'s connections list: the parent-account row when the
// parent connection is stored, then each visible link whose connection is
// stored, in link order (default first).
std::vector<ProfileConnectionRow> profileConnectionRows(const Profile &profile,
                                                        const std::vector<ProfileConnection> &links,
                                                        const std::vector<Connection> &connections,
                                                        const PlexHomeUsersByConnection &plexHomeUsers,
                                                        const i18n::Translations &texts);

} // namespace zorvan
