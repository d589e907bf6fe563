#pragma once

#include "app/models/plex/plex_account_models.h"
#include "app/profiles/profile.h"
#include "app/utils/async/life_guard.h"
#include "app/utils/async/shared_future.h"
#include "app/widgets/account/plex_pin_auth_flow.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

class QJSEngine;
class QQmlEngine;

namespace zorvan {

namespace i18n {
class Translations;
}

// What the first-run sign-in screen is built over.
struct AuthScreenDependencies
{
    // Shown from the first frame (the set-up screen's recovery notice).
    std::optional<QString> initialError;
    // Every sign-in start first acknowledges the stored-data recovery once.
    bool recoveryRequired = false;
    // The database's acknowledgement of the lost data.
    std::function<QCoro::Task<void>()> acknowledgeRecovery;
    const i18n::Translations *texts = nullptr;
    PlexPinAuthFlowDependencies plexFlow;
    // Stores the account of `token` with its servers and Home users.
    std::function<QCoro::Task<PlexSignInRegistration>(QString token)> registerAccount;
    // The Plex Home service's cached users of a connection; none without an entry.
    std::function<std::optional<QList<PlexHomeUser>>(const QString &connectionId)> cachedHomeUsers;
    // The active-profile provider: initialize, activate, clear, and what it holds.
    std::function<QCoro::Task<void>()> initializeProfiles;
    std::function<QCoro::Task<bool>(Profile)> activate;
    std::function<QCoro::Task<void>()> clearActiveProfile;
    std::function<bool()> hasActiveProfile;
    std::function<int()> profileCount;
    // Starts binding the active profile's servers (not awaited).
    std::function<void()> startBinder;
    // The setting that asks for a profile choice on open, with more than one profile.
    std::function<QCoro::Task<bool>()> requiresSelectionOnOpen;
    // The mandatory profile picker; true once a profile was chosen and activated.
    std::function<QCoro::Task<bool>()> showProfilePicker;
    std::function<QCoro::Task<void>()> initializeUserProfile;
};

// The first-run sign-in screen's state: the recovery gate in front of every
// sign-in, the Plex PIN flow it hosts, and the road from a received token to
// the profile session (register the account, choose the first profile, start
// binding, the picker when needed). It asks its view to open the Jellyfin or
// Emby screen (mediaBrowserRequested) and to replace itself with the session
// (sessionRequested). UI thread only.
class AuthScreenState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the application root over the context")
    Q_PROPERTY(QString inlineError READ inlineError NOTIFY inlineErrorChanged)
    Q_PROPERTY(bool connecting READ connecting NOTIFY connectingChanged)
    // The PIN flow shown while not connecting; null while connecting.
    Q_PROPERTY(zorvan::PlexPinAuthFlowState *plexFlow READ plexFlow NOTIFY plexFlowChanged)
    Q_PROPERTY(bool tvLayout READ tvLayout CONSTANT)

public:
    explicit AuthScreenState(AuthScreenDependencies deps, QObject *parent = nullptr);
    ~AuthScreenState() override;

    QString inlineError() const { return m_inlineError.value_or(QString()); }
    bool connecting() const { return m_connecting; }
    PlexPinAuthFlowState *plexFlow() const { return m_flow; }
    bool tvLayout() const;

    // More than 700 logical pixels wide: brand block beside the body.
    Q_INVOKABLE static bool isWideLayout(qreal width) { return width > 700; }

    // A Plex sign-in in browser or QR mode, once the recovery gate lets it.
    Q_INVOKABLE void startPlex(bool qr);
    // The Jellyfin ("jellyfin") or Emby ("emby") server screen, once the gate lets it.
    Q_INVOKABLE void connectToMediaBrowser(const QString &dialect);
    // The server screen closed with `result`; true opens the session.
    Q_INVOKABLE void mediaBrowserFinished(bool result);
    // The view went away: nothing more is shown or asked.
    Q_INVOKABLE void dispose();

    // Whether a sign-in may go on: at once without a required recovery or
    // once it was acknowledged on this screen; otherwise after the (shared)
    // acknowledgement succeeded, while the screen is still shown.
    QCoro::Task<bool> prepareDatabaseRecoveryForSignIn();
    // The flow's token callback: registration, first profile, binding, picker, session.
    QCoro::Task<void> connectToAllServersAndNavigate(QString token);
    QCoro::Task<void> startPlexAfterRecovery(bool qr);
    QCoro::Task<void> connectToMediaBrowserAfterRecovery(QString dialect);

Q_SIGNALS:
    void inlineErrorChanged();
    void connectingChanged();
    void plexFlowChanged();
    // Push the Jellyfin/Emby screen for `dialect`; report with mediaBrowserFinished.
    void mediaBrowserRequested(const QString &dialect);
    // Replace the sign-in screen with the profile session (online).
    void sessionRequested(bool selectionHandled);

private:
    void setInlineError(std::optional<QString> text);
    void setConnecting(bool connecting);
    void makeFlow();
    void dropFlow();
    bool isMounted() const { return !m_disposed; }

    AuthScreenDependencies m_deps;
    bool m_disposed = false;
    bool m_connecting = false;
    bool m_acknowledged = false;
    std::optional<SharedFuture<void>> m_acknowledgement;
    std::optional<QString> m_inlineError;
    PlexPinAuthFlowState *m_flow = nullptr;
    LifeGuard m_life;
};

// The sign-in screen's way to the application: QML reaches it as the
// singleton SignInScreens, asks it for the screen's state and tells it to
// open the profile session, which the application frame does. The
// application root provides it on the engine with its maker.
class SignInScreens : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using AuthScreenMaker =
            std::function<AuthScreenState *(const QString &initialError, bool recoveryRequired, QObject *owner)>;

    explicit SignInScreens(QObject *parent);
    void setAuthScreenMaker(AuthScreenMaker maker) { m_authScreen = std::move(maker); }

    // The sign-in screen's state, owned by `owner`; null without a maker.
    Q_INVOKABLE zorvan::AuthScreenState *createAuthScreenState(const QString &initialError, bool recoveryRequired,
                                                               QObject *owner);
    // Asks the application frame to replace the sign-in screen with the
    // profile session (online).
    Q_INVOKABLE void openSession(bool selectionHandled) { Q_EMIT sessionRequested(selectionHandled); }

    static SignInScreens *create(QQmlEngine *engine, QJSEngine *);

Q_SIGNALS:
    void sessionRequested(bool selectionHandled);

private:
    AuthScreenMaker m_authScreen;
};

// The profile to activate first after a Plex sign-in: the virtual profile of
// the account's only cached Home user; none without an entry or with another
// number of users.
std::optional<Profile> initialPlexHomeProfileFromCache(const std::optional<QList<PlexHomeUser>> &cachedUsers,
                                                       const QString &connectionId);

} // namespace zorvan
