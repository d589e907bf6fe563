#pragma once

#include "app/profiles/profile.h"
#include "app/utils/async/life_guard.h"
#include "app/widgets/keyed_list_model.h"

#include <QCoroTask>
#include <QLoggingCategory>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace zorvan {

// The Discover bar and the context that feeds it.
Q_DECLARE_LOGGING_CATEGORY(lcDiscoverAppBar)

class DiscoverProvider;
class DiscoverScreenEnvironment;

// What the home bar reads and asks of the application around it: the
// profiles, the servers, the companion remote, the pages it opens, the
// profile switch, the log-out and its confirmation. This base answers as an
// application with nothing behind the bar (no profiles, no servers, nothing
// to open); the application's is made over the context, tests record.
class DiscoverAppBarEnvironment : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // The active profile (none while no profile is active) and every
    // profile, local and Plex Home, in the provider's order.
    virtual std::optional<Profile> activeProfile() const { return std::nullopt; }
    virtual QList<Profile> profiles() const { return {}; }
    virtual std::optional<QString> avatarUrlFor(const QString &profileId) const
    {
        Q_UNUSED(profileId);
        return std::nullopt;
    }

    // Some visible server online is a Plex server, and the provider the
    // server activities button asks (null without one).
    virtual bool hasOnlinePlexServers() const { return false; }
    virtual QObject *servers() const { return nullptr; }

    // Something can open the companion remote; without it neither its action
    // nor its menu entry is offered.
    virtual bool offersCompanionRemote() const { return false; }
    virtual bool isCompanionRemoteConnected() const { return false; }
    // The session dialog where side navigation is used, else the phone remote page.
    virtual void openCompanionRemote(bool sideNavigation) { Q_UNUSED(sideNavigation); }

    virtual void openWatchTogether() {}
    // The profile picker in its in-app form: Back returns to the home screen.
    virtual void openProfilePicker() {}
    // The main screen's settings opening, or the settings page without one.
    virtual void openSettings() {}
    // Checks the PIN, activates and rebinds `profile`; true when it is active
    // now. The previous profile comes back on a failure, which is passed on.
    virtual QCoro::Task<bool> switchProfile(Profile profile);
    // The confirmation dialog: true only for the confirm button.
    virtual QCoro::Task<bool> confirm(QString title, QString message, QString confirmText, bool destructive);
    // Ends the signed-in state of every profile and returns to sign-in.
    virtual QCoro::Task<void> logout();
    virtual void showErrorSnackBar(const QString &message) { Q_UNUSED(message); }
    // The home screen is still in the window (results of work it started
    // are shown only then).
    virtual bool isMounted() const { return true; }

Q_SIGNALS:
    // The active profile or the list of profiles changed.
    void profilesChanged();
    // The online servers changed.
    void serversChanged();
    // The companion remote connected or disconnected.
    void companionRemoteChanged();
};

// The home screen's app bar: which actions it shows (the title, the refresh,
// watch-together and companion-remote actions off phones and tablets, the
// server activities while a Plex server is online, the user menu always),
// the user menu's entries, and what each entry does. DiscoverAppBar.qml
// draws it. UI thread only.
class DiscoverAppBarState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the home screen")
    // Desktop outside TV mode: the screen title.
    Q_PROPERTY(bool showsTitle READ showsTitle CONSTANT)
    Q_PROPERTY(bool tv READ isTv CONSTANT)
    // Off phones and tablets the bar holds refresh, watch together and the
    // companion remote; on them the user menu takes them over.
    Q_PROPERTY(bool showsBarActions READ showsBarActions CONSTANT)
    Q_PROPERTY(bool showsCompanionRemote READ showsCompanionRemote NOTIFY companionRemoteChanged)
    Q_PROPERTY(bool companionRemoteConnected READ companionRemoteConnected NOTIFY companionRemoteChanged)
    Q_PROPERTY(bool showsServerActivities READ showsServerActivities NOTIFY serversChanged)
    Q_PROPERTY(QObject *servers READ servers NOTIFY serversChanged)
    Q_PROPERTY(bool switchingProfile READ isSwitchingProfile NOTIFY switchingProfileChanged)
    // The user menu's face: the active profile's avatar, or the account icon.
    Q_PROPERTY(bool hasActiveProfile READ hasActiveProfile NOTIFY profilesChanged)
    Q_PROPERTY(QString activeName READ activeName NOTIFY profilesChanged)
    Q_PROPERTY(QString activeAvatarUrl READ activeAvatarUrl NOTIFY profilesChanged)
    Q_PROPERTY(QString activeAvatarThumb READ activeAvatarThumb NOTIFY profilesChanged)
    Q_PROPERTY(bool activePinProtected READ activePinProtected NOTIFY profilesChanged)
    // The profiles the menu offers to switch to: maps of "id", "displayName",
    // "avatarUrl", "avatarThumb" and "pinProtected".
    Q_PROPERTY(zorvan::KeyedListModel *otherProfiles READ otherProfileModel CONSTANT)

public:
    DiscoverAppBarState(DiscoverScreenEnvironment &screen, DiscoverAppBarEnvironment &environment,
                        QObject *parent = nullptr);
    ~DiscoverAppBarState() override;

    bool showsTitle() const;
    bool isTv() const;
    bool isMobile() const;
    bool showsBarActions() const { return !isMobile(); }
    bool showsCompanionRemote() const;
    bool companionRemoteConnected() const;
    bool showsServerActivities() const;
    QObject *servers() const;
    bool isSwitchingProfile() const { return m_isSwitchingProfile; }
    bool hasActiveProfile() const;
    QString activeName() const;
    QString activeAvatarUrl() const;
    QString activeAvatarThumb() const;
    bool activePinProtected() const;
    QVariantList otherProfiles() const;
    KeyedListModel *otherProfileModel() const { return m_otherProfileModel; }

    // What an entry of the user menu does.
    enum class UserMenuAction {
        switchProfile,
        refresh,
        watchTogether,
        companionRemote,
        manageProfiles,
        settings,
        logout
    };
    Q_ENUM(UserMenuAction)

    // The user menu's entries as the menu button's builder gives them, made
    // anew at each opening: each other profile (with "profileId" and
    // "pinProtected"), a divider after them, on phones and tablets refresh,
    // watch together and the companion remote with a divider, then manage
    // profiles, settings and log out. Each entry's value is a map of its
    // "action" and, for a profile, its "profileId".
    Q_INVOKABLE QVariantList userMenuItems() const;
    // Runs the chosen entry; nothing while a profile switch runs, nor for an
    // action or a profile it does not know.
    Q_INVOKABLE void handleUserMenuAction(zorvan::DiscoverAppBarState::UserMenuAction action,
                                          const QString &profileId = {});
    QCoro::Task<void> runUserMenuAction(UserMenuAction action, QString profileId = {});
    // Switches to `profile` under the switching overlay; a failure clears the
    // overlay and is passed on.
    QCoro::Task<void> switchProfileFromMenu(Profile profile);
    // The manual refresh: only a failure is shown (an error snack bar).
    Q_INVOKABLE void refresh();
    QCoro::Task<void> handleRefresh();
    // Logs out of every profile once the user confirms.
    QCoro::Task<void> handleLogout();
    Q_INVOKABLE void openWatchTogether();
    Q_INVOKABLE void openCompanionRemote();

Q_SIGNALS:
    // The active profile, then the others: both follow each change of the profiles.
    void profilesChanged();
    void otherProfilesChanged();
    void serversChanged();
    void companionRemoteChanged();
    void switchingProfileChanged();

private:
    void setSwitchingProfile(bool switching);
    std::optional<QString> activeId() const;

    DiscoverScreenEnvironment &m_screen;
    DiscoverAppBarEnvironment &m_env;
    bool m_isSwitchingProfile = false;
    LifeGuard m_life;
    KeyedListModel *m_otherProfileModel = nullptr;
};

} // namespace zorvan
