#pragma once

#include "app/database/tvos_database_recovery_store.h"
#include "app/downloads/services/download_housekeeping.h"
#include "app/iptv/ui/iptv_controller.h"
#include "app/media/items/media_kind.h"
#include "app/profiles/profile.h"
#include "app/screens/auth/auth_screen.h"
#include "app/screens/main/main_screen.h"
#include "app/screens/session/profile_session_screen.h"
#include "app/screens/setup/setup_screen.h"
#include "app/services/diagnostics/memory_watchdog.h"
#include "app/services/platform/keelson.h"
#include "app/services/startup/app_lifecycle.h"
#include "app/trackers/services/tracker_deployment.h"
#include "app/utils/async/life_guard.h"
#include "app/utils/clock.h"

#include "engine/binary_messenger.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QSslConfiguration>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

namespace zorvan {

class AddPlexAccountScreenState;
class AppContext;
class CompanionRemoteReceiver;
struct CompanionRemoteProviderDependencies;
class DataProtection;
class LicenseRegistry;
class NetworkConnectivityFeed;
class ProfileSessionState;
class WatchTogetherProvider;
class RootNavigation;
class SeerrAccountProvider;
class SeerrReauthCoalescer;
class SetupScreenState;
class TvDetectionService;
class UrlLauncher;

// The request sheet of one title (test builds: ZORVAN_TEST_SEERR_REQUEST).
struct SeerrTestRequest
{
    MediaKind kind = MediaKind::movie;
    qint64 tmdbId = 0;
    QString title;
};

// What the root state is built with besides the context; every member has
// the platform's default.
struct MainAppOptions
{
    // The resident set size; /proc/self/statm when null.
    std::unique_ptr<ResidentSetSource> residentSet;
    // The image cache the watchdog empties; the context's artwork memory
    // cache when null.
    EvictableImageCache *imageCache = nullptr;
    // Hides the main window at exit (the window manager); nothing when unset.
    std::function<QCoro::Task<void>()> hideWindow;
    // The item the video player plays now (its global key).
    std::function<std::optional<QString>()> playingGlobalKey;
    // The recovery outcome of the database, for the set-up screen.
    TvosDatabaseRecoveryOutcome tvosRecovery = TvosDatabaseRecoveryOutcome::notApplicable;
    // Records a start-up phase by its identifier (the phase markers).
    std::function<void(const QString &)> markPhase;
    // Follows the platform's network information (off in tests).
    bool followNetwork = true;
    // The current connectivity for the set-up screen (link kinds, "none"
    // alone without network); the platform's network information when unset.
    std::function<QCoro::Task<QStringList>()> connectivity;
    // Opens sign-in pages; the desktop's launcher when null.
    UrlLauncher *urlLauncher = nullptr;
    // Stores the Plex account a sign-in token belongs to; the identity
    // layer's registration over the context when unset.
    std::function<QCoro::Task<PlexSignInRegistration>(QString token)> registerPlexAccount;
    // The server check on resume; the server manager's health check and
    // reconnection when unset.
    std::function<QCoro::Task<void>()> serverCheck;
    // Whether IPTV exists in this run (off unless the entry turns it on).
    IptvFeature iptv;
    // Starts the IPTV engine; the engine below the context's support folder,
    // its secrets under the context's local key, when unset.
    IptvController::StartEngine startIptvEngine;
    // The hosts, client ids and relay the trackers sign in with; the build's
    // own when unset.
    std::optional<TrackerDeployment> trackerDeployment;
    // Whom the trackers' sign-in clients trust; the system's CAs when unset.
    std::optional<QSslConfiguration> trackerSsl;
    // Whom the Seerr clients trust; the system's CAs when unset.
    std::optional<QSslConfiguration> seerrSsl;
    // Opened once over the main screen as soon as the profile's Seerr account
    // has a client (only test builds set it).
    std::optional<SeerrTestRequest> seerrTestRequest;
    // The one receiver of the companion remote's commands, which the main
    // screens wire; none: commands of a remote do nothing.
    CompanionRemoteReceiver *companionRemoteReceiver = nullptr;
    // Test builds only: puts the companion remote's test stand-ins (a host
    // on loopback, a given pairing code) into each session's provider.
    std::function<void(CompanionRemoteProviderDependencies &)> companionRemoteTestSetup;
    // The runner's messenger: each session's music service plays on an audio
    // player over it and shows what plays on its transport controls; none:
    // music has no player (its opens fail).
    std::optional<engine::BinaryMessenger> playerMessenger;
    // The run's one way to the system's transport controls, which each
    // session's music service shows what plays on; none: no controls.
    std::optional<keelson::Keelson> transportControls;
    // The run's form-factor detection, whose forced TV mode the appearance
    // settings change; none: only the application's TV answer changes.
    TvDetectionService *tvDetection = nullptr;
    // The licences the about page lists (the shell's registry); none: no licences.
    const LicenseRegistry *licenses = nullptr;
};

// The root of the running application once the start-up gates have passed:
// it holds the long-lived services of the run (through the context), starts
// the download engine with its start-up recovery, reacts
// to the lifecycle (a server check on resume at most every 120 s, image
// caches emptied on pause above 1 GiB and on memory pressure), runs the
// memory watchdog and the download housekeeping, gives the binder its PIN
// prompt on the root navigator, and is the teardown of the one exit road
// (AppExitService). Built by the start-up shell; lives until the process
// ends. UI thread only.
class MainAppState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("built by the start-up shell")

public:
    static constexpr qint64 kHealthCheckGapMs = 120'000;
    static constexpr qint64 kHideWindowMs = 1000;
    static constexpr qint64 kTrackerStopMs = 3000;
    static constexpr qint64 kPlaybackStopMs = 2000;
    static constexpr qint64 kWatchTogetherLeaveMs = 2000;

    MainAppState(AppContext &context, RootNavigation &navigation, MainAppOptions options = {},
                 QObject *parent = nullptr);
    ~MainAppState() override;

    // Follows `lifecycle`'s changes from now on.
    void observe(AppLifecycleObserver &lifecycle);
    void onLifecycleChanged(AppLifecycleState state);
    // The system asks for memory back.
    void onMemoryPressure();

    // The teardown of the exit road, run once: hides the window (at most
    // 1 s), stops the triggers and the watchdog, disposes the download
    // engine, leaves a Watch Together room (at most 2 s), stops the trackers
    // (at most 3 s), shuts the servers down, closes the HTTP clients and the
    // database.
    // Later calls return at once.
    QCoro::Task<void> shutdownForExit();
    bool exitTeardownStarted() const { return m_exitTeardownStarted; }

    // The binder's PIN prompt: none at once while there is no root navigator.
    QCoro::Task<std::optional<QString>> rootPinPrompt(Profile profile, std::optional<QString> errorMessage);

    // The set-up screen's state over the context, owned by `owner`.
    Q_INVOKABLE zorvan::SetupScreenState *createSetupScreenState(QObject *owner);
    // The first-run sign-in screen's state over the context, owned by `owner`:
    // `initialError` shown from the first frame, `recoveryRequired` when every
    // sign-in first acknowledges the stored-data recovery.
    AuthScreenState *createAuthScreenState(const QString &initialError, bool recoveryRequired, QObject *owner);
    // The Plex account screen's state for the profile `profileId` (empty:
    // none), owned by `owner`.
    AddPlexAccountScreenState *createAddPlexAccountScreenState(const QString &profileId, QObject *owner);
    // A profile session's state over the context, owned by `owner`.
    Q_INVOKABLE zorvan::ProfileSessionState *
    createProfileSessionState(bool isOfflineMode, bool skipInitialProfileSelection, QObject *owner);
    // The main screen's state for its view on the profile navigator, owned by
    // the view, over the providers of `session` (none: no libraries).
    Q_INVOKABLE zorvan::MainScreenState *createMainScreenState(bool isOfflineMode, bool skipInitialProfileSelection,
                                                               QQuickItem *view,
                                                               zorvan::ProfileSessionState *session = nullptr);

    // The mandatory profile picker on the root navigator; completes when it
    // closed, true once a profile was chosen.
    QCoro::Task<bool> showRequiredProfilePicker();

    MemoryWatchdog &watchdog() { return *m_watchdog; }
    DownloadHousekeeping &housekeeping() { return *m_housekeeping; }
    RootNavigation &navigation() { return m_navigation; }
    UrlLauncher &urlLauncher() { return *m_urlLauncher; }
    // The IPTV side's root, made at once and kept until the state goes.
    IptvController &iptv() { return *m_iptv; }
    // What a Plex PIN sign-in is built over (the sign-in screens' flow).
    PlexPinAuthFlowDependencies plexSignInDependencies();
    // Stores the account of a sign-in token (the option, else the identity layer's).
    QCoro::Task<PlexSignInRegistration> registerPlexAccount(QString token);

private:
    QCoro::Task<void> checkServers();
    // Ends the download engine's event handling (its transfers run on).
    void disposeDownloadEngine();
    // The current session's Watch Together provider, when it was made.
    WatchTogetherProvider *createdWatchTogether() const;
    // Opens the options' test request over `view` once `account` has a client.
    void openSeerrTestRequestWhenBound(SeerrAccountProvider &account, QQuickItem *view);

    AppContext &m_context;
    RootNavigation &m_navigation;
    MainAppOptions m_options;
    std::unique_ptr<ResidentSetSource> m_residentSet;
    std::unique_ptr<EvictableImageCache> m_ownCache;
    std::unique_ptr<MemoryWatchdog> m_watchdog;
    std::unique_ptr<DownloadHousekeeping> m_housekeeping;
    std::unique_ptr<UrlLauncher> m_ownLauncher;
    UrlLauncher *m_urlLauncher = nullptr;
    NetworkConnectivityFeed *m_network = nullptr;
    QMetaObject::Connection m_lifecycleConnection;
    QPointer<AppLifecycleObserver> m_lifecycle;
    QMetaObject::Connection m_iptvLifecycleConnection;
    // The context's protection, shared: the IPTV engine's worker uses it from
    // its own thread and may end after the context (its key source is locked).
    std::shared_ptr<DataProtection> m_iptvProtection;
    std::unique_ptr<IptvController> m_iptv;
    // The silent Seerr sign-ins running now, shared by every profile's clients.
    std::shared_ptr<SeerrReauthCoalescer> m_seerrReauths;
    // The profile session made last: its room is left at exit.
    QPointer<ProfileSessionState> m_profileSession;
    bool m_exitTeardownStarted = false;
    qint64 m_lastHealthCheckAtMs = 0;
    LifeGuard m_life;
};

} // namespace zorvan
