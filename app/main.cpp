#include "app/main.h"

#include "app/companion_remote/providers/companion_remote_receiver.h"
#include "app/companion_remote/screens/companion_remote_pages.h"
#ifdef ZORVAN_TEST_HOOKS
#include "app/companion_remote/auth/pairing_code.h"
#include "app/companion_remote/discovery/lan_discovery_service.h"
#include "app/companion_remote/discovery/lan_discovery_transport.h"
#include "app/companion_remote/peer/companion_remote_peer_service.h"
#include "app/companion_remote/providers/companion_remote_provider.h"
#include "app/utils/errors.h"
#endif
#include "app/catalog/screens/catalog_item_detail_environment.h"
#include "app/catalog/screens/catalog_item_menu.h"
#include "app/catalog/screens/catalog_search_screen.h"
#include "app/companion_remote/screens/mobile_remote_screen.h"
#include "app/composition/app_context.h"
#include "app/composition/connection_persistence.h"
#include "app/focus/focus_manager.h"
#include "app/iptv/ui/iptv_screens.h"
#include "app/iptv/ui/player/iptv_players.h"
#include "app/iptv/ui/widgets/logo_loader.h"
#include "app/live_tv/screens/live_tv_pages.h"
#include "app/music/screens/music_detail_pages.h"
#include "app/music/screens/now_playing_page.h"
#include "app/navigation/root_navigation.h"
#include "app/screens/auth/auth_screen.h"
#include "app/screens/lists/list_pages.h"
#include "app/screens/profile/profile_screens.h"
#include "app/screens/settings/add_plex_account_screen.h"
#include "app/screens/settings/connection_screens.h"
#include "app/screens/settings/jellyfin_screens.h"
#include "app/screens/video_player/video_player_page.h"
#include "app/services/platform/fullscreen_state_manager.h"
#include "app/services/platform/native_window_service.h"
#include "app/services/startup/app_lifecycle.h"
#include "app/services/startup/startup_phase_markers.h"
#include "app/shell/app_shell.h"
#include "app/shell/main_app_state.h"
#include "app/theme/app_fonts.h"
#include "app/theme/focus_theme.h"
#include "app/theme/theme_provider.h"
#include "app/utils/async/task_helpers.h"
#include "app/utils/logging/log_redaction_manager.h"
#include "app/utils/material_icons.h"
#include "app/utils/platform_detector.h"
#include "app/utils/qml_singletons.h"
#include "app/watch_together/screens/watch_together_pages.h"
#include "app/widgets/account/qr_code_image_provider.h"
#include "app/widgets/qml_file_picker.h"
#include "app/widgets/text_input/native_tv_text_input_bridge.h"
#include "app/widgets/text_input/tv_virtual_keyboard.h"
#include "engine/engine_host.h"

#include <QDir>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QUrl>

#ifdef ZORVAN_TEST_HOOKS
#include <QGuiApplication>
#include <QSslCertificate>
#include <QStyleHints>
#endif

namespace zorvan {

namespace {

// Keeps the application's context and its shell as long as the engine that
// shows their screens: a child of the engine, it goes after the engine has let
// go of the QML singletons they handed out.
class ContextOwner final : public QObject
{
public:
    ContextOwner(std::unique_ptr<AndroidExitDiagnostics> markers, std::unique_ptr<AppContext> context, QObject *engine)
        : QObject(engine), m_markers(std::move(markers)), m_context(std::move(context))
    {}
    ~ContextOwner() override
    {
        delete m_shell;
        // Its children (the root state, the window service) use the context in
        // their destructors: they go while it is still whole.
        while (!children().isEmpty())
            delete children().constLast();
    }

    AppContext &context() { return *m_context; }
    AndroidExitDiagnostics &markers() { return *m_markers; }
    void setShell(AppShell *shell) { m_shell = shell; }

private:
    std::unique_ptr<AndroidExitDiagnostics> m_markers;
    std::unique_ptr<AppContext> m_context;
    AppShell *m_shell = nullptr;
};

// Where the Jellyfin and Emby screens look for servers on the local network:
// the broadcast address, or a loopback responder that
// ZORVAN_LAN_DISCOVERY_TARGET names ("127.0.0.1:<port>") for test runs.
// Any other address there is ignored: the setting never sends elsewhere.
JellyfinLanDiscoveryOptions lanDiscoveryOptions()
{
    JellyfinLanDiscoveryOptions options;
    const QString target = qEnvironmentVariable("ZORVAN_LAN_DISCOVERY_TARGET").trimmed();
    if (target.isEmpty())
        return options;
    const qsizetype colon = target.lastIndexOf(u':');
    const QHostAddress host(target.left(colon));
    bool ok = false;
    const uint port = target.mid(colon + 1).toUInt(&ok);
    if (colon <= 0 || !host.isLoopback() || !ok || port == 0 || port > 65535) {
        qWarning("ZORVAN_LAN_DISCOVERY_TARGET ignored: only a loopback address and port are accepted");
        return options;
    }
    options.target = host;
    options.port = quint16(port);
    options.bindAddresses = QList<QHostAddress>{QHostAddress(QHostAddress::LocalHost)};
    return options;
}

#ifdef ZORVAN_TEST_HOOKS
// ZORVAN_TEST_CA_FILE: a PEM certificate the test clients trust besides the
// system's; none when unset or unreadable.
std::optional<QSslConfiguration> testCaConfiguration()
{
    const QString caFile = qEnvironmentVariable("ZORVAN_TEST_CA_FILE");
    if (caFile.isEmpty())
        return std::nullopt;
    const QList<QSslCertificate> certificates = QSslCertificate::fromPath(caFile, QSsl::Pem);
    if (certificates.isEmpty()) {
        qWarning("ZORVAN_TEST_CA_FILE ignored: no PEM certificate in %s", qPrintable(caFile));
        return std::nullopt;
    }
    QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
    ssl.addCaCertificates(certificates);
    return ssl;
}

// A base the test hooks accept: https on a loopback address.
bool isLoopbackHttps(const QUrl &base)
{
    return base.isValid() && base.scheme() == QLatin1String("https") && QHostAddress(base.host()).isLoopback();
}

// Test builds only (ZORVAN_TEST_HOOKS): the end-to-end suite points the Plex
// account clients at its loopback fake. ZORVAN_TEST_PLEX_HOSTS is the fake's
// base ("https://127.0.0.1:<port>"; the account and clients APIs sit under
// "/api/v2", the sign-in page at "/auth", the Discover provider at
// "/discover"), and ZORVAN_TEST_CA_FILE a PEM certificate the clients trust
// besides the system's. Any host but a loopback address is ignored.
PlexAccountClientOptions testPlexAccountOptions()
{
    PlexAccountClientOptions options;
    const QUrl base(qEnvironmentVariable("ZORVAN_TEST_PLEX_HOSTS").trimmed());
    if (base.isEmpty())
        return options;
    if (!isLoopbackHttps(base)) {
        qWarning("ZORVAN_TEST_PLEX_HOSTS ignored: only https on a loopback address is accepted");
        return options;
    }
    const QString root = base.toString(QUrl::StripTrailingSlash);
    options.hosts.accountApi = root + QStringLiteral("/api/v2");
    options.hosts.clientsApi = options.hosts.accountApi;
    options.hosts.signInPage = root + QStringLiteral("/auth");
    options.hosts.discoverProvider = root + QStringLiteral("/discover");
    qInfo("Test hooks: the Plex account API is at %s", qPrintable(options.hosts.accountApi));
    options.ssl = testCaConfiguration();
    return options;
}

// The suite's TMDB fake: ZORVAN_TEST_TMDB_HOST is its base
// ("https://127.0.0.1:<port>"), which serves both the API and the images, and
// ZORVAN_TEST_TMDB_KEY the key the requests carry. Any host but a loopback
// address is ignored, and so is a host without a key. The TMDB requests and
// the artwork downloads use the process's default TLS configuration, so the
// CA of ZORVAN_TEST_CA_FILE is added to it.
std::optional<TmdbConfig> testTmdbConfig()
{
    const QUrl base(qEnvironmentVariable("ZORVAN_TEST_TMDB_HOST").trimmed());
    if (base.isEmpty())
        return std::nullopt;
    const QString key = qEnvironmentVariable("ZORVAN_TEST_TMDB_KEY").trimmed();
    if (!isLoopbackHttps(base) || key.isEmpty()) {
        qWarning("ZORVAN_TEST_TMDB_HOST ignored: only https on a loopback address, with ZORVAN_TEST_TMDB_KEY, is "
                 "accepted");
        return std::nullopt;
    }
    if (const std::optional<QSslConfiguration> ssl = testCaConfiguration())
        QSslConfiguration::setDefaultConfiguration(*ssl);
    const QUrl root(base.toString(QUrl::StripTrailingSlash));
    qInfo("Test hooks: the TMDB API and images are at %s", qPrintable(root.toString()));
    LogRedactionManager::registerToken(key);
    return TmdbConfig{.apiKey = key, .apiBase = root, .imageBase = root};
}
#endif

#ifdef ZORVAN_TEST_HOOKS
// The suite's tracker fakes: ZORVAN_TEST_TRACKER_HOSTS is the base of the
// tracker fake ("https://127.0.0.1:<port>"): the Trakt, Simkl and MDBList APIs
// under "/trakt", "/simkl", "/mdblist", MyAnimeList's API and token host under
// "/mal/v2" and "/mal-oauth", AniList's under "/anilist", Simkl's image and
// static files under "/simkl-images" and "/simkl-static".
// ZORVAN_TEST_TRACKER_RELAY is the base of the sign-in relay fake. Either
// makes the deployment the test clients' (fixed ids and a secret that exist
// only in test builds); a host but a loopback address over https is ignored.
// The clients trust the CA of ZORVAN_TEST_CA_FILE.
std::optional<TrackerDeployment> testTrackerDeployment()
{
    const QUrl hosts(qEnvironmentVariable("ZORVAN_TEST_TRACKER_HOSTS").trimmed());
    const QUrl relay(qEnvironmentVariable("ZORVAN_TEST_TRACKER_RELAY").trimmed());
    if (hosts.isEmpty() && relay.isEmpty())
        return std::nullopt;
    if ((!hosts.isEmpty() && !isLoopbackHttps(hosts)) || (!relay.isEmpty() && !isLoopbackHttps(relay))) {
        qWarning("ZORVAN_TEST_TRACKER_HOSTS and ZORVAN_TEST_TRACKER_RELAY ignored: only https on a loopback address "
                 "is accepted");
        return std::nullopt;
    }
    TrackerDeployment deployment;
    if (!hosts.isEmpty()) {
        const QString root = hosts.toString(QUrl::StripTrailingSlash);
        deployment.traktApiBase = QUrl(root + QStringLiteral("/trakt"));
        deployment.simklApiBase = QUrl(root + QStringLiteral("/simkl"));
        deployment.mdblistApiBase = QUrl(root + QStringLiteral("/mdblist"));
        deployment.malApiBase = QUrl(root + QStringLiteral("/mal/v2"));
        deployment.malTokenBase = QUrl(root + QStringLiteral("/mal-oauth"));
        deployment.anilistApiBase = QUrl(root + QStringLiteral("/anilist"));
        deployment.simklImageBase = QUrl(root + QStringLiteral("/simkl-images"));
        deployment.simklStaticBase = QUrl(root + QStringLiteral("/simkl-static"));
        deployment.simklPinPage = QUrl(root + QStringLiteral("/simkl/pin"));
        deployment.mdblistDevicePage = QUrl(root + QStringLiteral("/mdblist/oauth/device/"));
        deployment.traktClientId = QStringLiteral("trakt-test-client");
        deployment.traktClientSecret = QStringLiteral("trakt-test-secret");
        deployment.simklClientId = QStringLiteral("simkl-test-client");
        deployment.mdblistClientId = QStringLiteral("mdblist-test-client");
        deployment.malClientId = QStringLiteral("mal-test-client");
        LogRedactionManager::registerToken(deployment.traktClientSecret);
        qInfo("Test hooks: the tracker sign-in APIs are at %s", qPrintable(root));
    }
    if (!relay.isEmpty()) {
        deployment.relay = WatchTogetherRelayEndpoint::tryParseCustom(relay.toString(QUrl::StripTrailingSlash));
        qInfo("Test hooks: the tracker sign-in relay is at %s", qPrintable(relay.toString()));
    }
    return deployment;
}
#endif

#ifdef ZORVAN_TEST_HOOKS
// ZORVAN_TEST_SEERR_REQUEST="tv:<tmdb id>:<title>" (or "movie:..."): the
// request sheet of that title opens once the profile's Seerr account has a
// client, so the suite can walk it before any screen offers it.
std::optional<SeerrTestRequest> testSeerrRequest()
{
    const QString value = qEnvironmentVariable("ZORVAN_TEST_SEERR_REQUEST").trimmed();
    if (value.isEmpty())
        return std::nullopt;
    const QStringList parts = value.split(QLatin1Char(':'));
    bool numeric = false;
    const qint64 tmdbId = parts.size() >= 3 ? parts[1].toLongLong(&numeric) : 0;
    const QString kind = parts.value(0);
    if (!numeric || tmdbId <= 0 || (kind != QLatin1String("tv") && kind != QLatin1String("movie"))) {
        qWarning("ZORVAN_TEST_SEERR_REQUEST ignored: expected \"tv:<tmdb id>:<title>\" or \"movie:<tmdb id>:<title>\"");
        return std::nullopt;
    }
    return SeerrTestRequest{.kind = kind == QLatin1String("movie") ? MediaKind::movie : MediaKind::show,
                            .tmdbId = tmdbId,
                            .title = parts.mid(2).join(QLatin1Char(':'))};
}
#endif

#ifdef ZORVAN_TEST_HOOKS
// Beacons go nowhere: the suite's host announces itself to no network.
class SilentLanDiscoveryTransport final : public LanDiscoveryTransport
{
public:
    std::unique_ptr<LanBeaconSockets> bindBeaconSockets() override { return nullptr; }
    QCoro::Task<std::shared_ptr<LanBeaconListenerSocket>> bindListener(quint16) override
    {
        throw StateError(QStringLiteral("The test build's companion remote listens for no beacons"));
        co_return std::shared_ptr<LanBeaconListenerSocket>();
    }
};

// The code the suite gave, until "New code" makes one of the store's.
struct SeededHostCode
{
    PairingCode code;
    bool replaced = false;
};

QCoro::Task<PairingCode> givenCode(PairingCode code)
{
    co_return code;
}

// ZORVAN_TEST_COMPANION_REMOTE_CODE=<25-character pairing code>: the
// companion remote's host listens on 127.0.0.1 only (telling 192.0.2.1 as
// its address, which nothing dials), sends no beacons, and uses the given
// code as its own until "New code" replaces it, so the suite's remote can
// join it with the code it knows.
std::function<void(CompanionRemoteProviderDependencies &)> testCompanionRemoteSetup()
{
    const QString value = qEnvironmentVariable("ZORVAN_TEST_COMPANION_REMOTE_CODE").trimmed();
    if (value.isEmpty())
        return {};
    const std::optional<PairingCode> seeded = PairingCode::parse(value);
    if (!seeded) {
        qWarning("ZORVAN_TEST_COMPANION_REMOTE_CODE ignored: not a 25-character pairing code");
        return {};
    }
    return [code = *seeded](CompanionRemoteProviderDependencies &dependencies) {
        dependencies.peerServiceFactory = [] {
            CompanionRemotePeerOptions options;
            options.listenAddress = QHostAddress(QHostAddress::LocalHost);
            // The host names an address of its own to serve; this one (of
            // the documentation range) is only told, never dialled.
            options.networkInterfaces = [] {
                return QList<RemoteNetworkInterface>{
                        RemoteNetworkInterface{.name = QStringLiteral("e2e0"),
                                               .isLoopback = false,
                                               .addresses = {QHostAddress(QStringLiteral("192.0.2.1"))}}};
            };
            return std::make_unique<CompanionRemotePeerService>(std::move(options));
        };
        dependencies.discoveryServiceFactory = [] {
            LanDiscoveryOptions options;
            options.transport = std::make_shared<SilentLanDiscoveryTransport>();
            return std::make_unique<LanDiscoveryService>(std::move(options));
        };
        CompanionRemotePairingCodes stored = std::move(dependencies.pairingCodes);
        auto seed = std::make_shared<SeededHostCode>(SeededHostCode{.code = code});
        dependencies.pairingCodes.hostCode = [seed, read = stored.hostCode]() -> QCoro::Task<PairingCode> {
            if (seed->replaced && read)
                return read();
            return givenCode(seed->code);
        };
        dependencies.pairingCodes.replaceHostCode = [seed, replace = stored.replaceHostCode] {
            seed->replaced = true;
            return replace();
        };
        dependencies.pairingCodes.typedCodes = std::move(stored.typedCodes);
        dependencies.pairingCodes.addTypedCode = std::move(stored.addTypedCode);
    };
}
#endif

// The window's close request takes the exit road.
QCoro::Task<void> exitOnWindowClose(AppContext &context)
{
    co_await context.appExit().requestExit();
}

} // namespace

int appMain(engine::EngineHost &host, const QStringList &args)
{
    Q_UNUSED(args);
    auto markers = std::make_unique<AndroidExitDiagnostics>();
    markers->markStartupPhase(AndroidStartupPhase::moduleMain);
    QQmlEngine &engine = *host.view().engine();
    // The module's QML files sit at qrc:/Zorvan/: "import Zorvan" finds them there.
    engine.addImportPath(QStringLiteral("qrc:/"));
    registerIconFonts();
    registerAppFonts();
    AppContextOptions contextOptions;
#ifdef ZORVAN_TEST_HOOKS
    contextOptions.plexAccount = testPlexAccountOptions();
    contextOptions.tmdb = testTmdbConfig();
    // A blinking text cursor never lets a screen hold still for the suite's
    // settle checks: ZORVAN_TEST_STILL_CURSOR=1 keeps it shown.
    if (qEnvironmentVariableIntValue("ZORVAN_TEST_STILL_CURSOR") == 1)
        QGuiApplication::styleHints()->setCursorFlashTime(0);
#endif
    auto context = std::make_unique<AppContext>(AppPaths::standard(), std::move(contextOptions));
    context->provideQmlSingletons(engine);
    // The open and save dialogs are Qt Quick file dialogs over the window.
    context->filePicker().setBackend(std::make_shared<QmlFilePickerBackend>(engine, &host.view()));
    // Keys reach the screens through the focus manager's one road; the engine
    // host's view is the window it filters.
    FocusManager &focus = FocusManager::install(host.view(), {.tvMode = &PlatformDetector::isTV});
    // Gamepads and the remotes send their keys down the same road; the
    // gamepad starts with the best-effort tasks once the start succeeded.
    context->gamepad().attachWindow(focus);
    context->keySimulator().attach(&focus);
    // Text fields of the window report platform text input focus through it
    // (the channel has no native side here, so nothing is sent).
    new NativeTvTextInputFocusBridge(&context->gamepad(), &PlatformDetector::isTV, std::nullopt, &host.view());
    auto *focusTheme = new FocusTheme({.reducedEffects = context->devicePerformance().isReduced()}, &engine);
    QmlSingletons::provide(engine, *focusTheme);
    // The colours follow "theme_mode"; made before the context's owner, so
    // it goes before the context does.
    auto *themes = new ThemeProvider(context->preferences(), &engine);
    followThemeProvider(*themes, *focusTheme);
    auto *owner = new ContextOwner(std::move(markers), std::move(context), &engine);

    // The root navigator, messenger and profile navigators of the running
    // application, and the lifecycle of its window.
    auto *navigation = new RootNavigation(&engine);
    QmlSingletons::provide(engine, *navigation);
    auto *lifecycle = new AppLifecycleObserver(&engine);
    lifecycle->attach(&host.view());
    // The sign-in and connection screens reach the root state through these;
    // "image://qrcode/<text>" draws the sign-in QR codes.
    auto *signInScreens = new SignInScreens(&engine);
    QmlSingletons::provide(engine, *signInScreens);
    auto *connectionScreens = new ConnectionScreens(&engine);
    QmlSingletons::provide(engine, *connectionScreens);
    auto *profileScreens = new ProfileScreens(owner->context(), &engine);
    QmlSingletons::provide(engine, *profileScreens);
    // The home bar's watch-together action follows the session's provider and opens the page through it.
    auto *watchTogetherScreens = new WatchTogetherScreens(owner->context(), *navigation, &engine);
    QmlSingletons::provide(engine, *watchTogetherScreens);
    // The IPTV screens reach the root state's IPTV controller through it.
    auto *iptvScreens = new IptvScreens(&engine);
    QmlSingletons::provide(engine, *iptvScreens);
    // The channel logos of the IPTV tiles, kept on disk under the cache folder.
    auto *logos = new LogoLoader(owner->context().paths().cacheDir(), owner);
    QmlSingletons::provide(engine, *logos);
    engine.addImageProvider(QLatin1String(QrCodeImageProvider::providerId), new QrCodeImageProvider);

    owner->markers().markStartupPhase(AndroidStartupPhase::runApp);
    const engine::BinaryMessenger messenger = host.appMessenger();
    // The runner's window channel: full-screen switches go out through it and
    // its reports feed the full-screen state every screen asks.
    FullscreenStateManager *fullscreen = &owner->context().fullscreen();
    auto *windowService = new NativeWindowService(messenger, *fullscreen, owner);
    windowService->initialize();
    // The companion remote's commands become key presses down the window's
    // road (through the remotes' simulator) or the actions the main screen and
    // the open player fill in; one receiver for the run.
    auto *companionRemoteReceiver = new CompanionRemoteReceiver(&owner->context().keySimulator(), owner);
    // The player pages every launch pushes: over the window's frames, key
    // guards and lifecycle, the player channels and the screen saver inhibit,
    // and the playback state of the session current when the page is made.
    const VideoPlayerPageParts playerParts{
            .app = &owner->context(),
            .messenger = messenger,
            .frames = &focus.frames(),
            .keyGuards = &focus.guards(),
            .lifecycle = lifecycle,
            .routeGuard = &navigation->videoPlayerLaunchGuards().activeRoute,
            .wakelock = std::make_shared<WakelockController>(WakelockController::screenSaverInhibitToggle()),
            .companionRemoteReceiver = companionRemoteReceiver};
    // The IPTV player: its sessions over the runner's video channel, the
    // window's full screen and the program's wake lock; the IPTV screens open
    // channels in it (openIptvPlayerFrom).
    auto *iptvPlayers = IptvPlayers::forApplication(owner->context(), messenger, *navigation, lifecycle,
                                                    playerParts.wakelock, owner);
    QmlSingletons::provide(engine, *iptvPlayers);
    registerListPageRoutes(navigation->screenRoutes());
    registerMusicDetailRoutes(navigation->screenRoutes());
    registerLiveTvPageRoutes(navigation->screenRoutes());
    registerWatchTogetherRoutes(navigation->screenRoutes());
    registerCompanionRemoteSessionRoutes(navigation->screenRoutes());
    registerCatalogItemMenuRoute(navigation->screenRoutes());
    registerCatalogSearchRoute(navigation->screenRoutes());
    registerCatalogItemDetailRoute(navigation->screenRoutes());
    registerMobileRemoteScreenRoute(navigation->screenRoutes());
    registerNowPlayingScreenRoute(navigation->screenRoutes());
    navigation->setVideoPlayerPages([playerParts, navigation](VideoPlayerRouteArgs args, Navigator &navigator,
                                                              std::function<void(bool)> close) {
        VideoPlayerPageParts parts = playerParts;
        parts.playbackState = navigation->sessionPlaybackState();
        parts.watchTogether = navigation->sessionWatchTogether();
        parts.companionRemote = navigation->sessionCompanionRemote();
        return videoPlayerPageFactory(std::move(parts))(std::move(args), navigator, std::move(close));
    });
    auto shellHolder = std::make_shared<AppShell *>(nullptr);
    // Once the gates passed: the root state of the run, handed to Main.qml.
    auto buildRoot = [&engine, owner, navigation, lifecycle, shellHolder, signInScreens, connectionScreens, iptvScreens,
                      companionRemoteReceiver, messenger](const StartupDependencies &deps) -> QVariantMap {
        MainAppOptions options;
        options.companionRemoteReceiver = companionRemoteReceiver;
        options.playerMessenger = messenger;
        if (AppShell *shell = *shellHolder)
            options.tvDetection = &shell->tvDetection();
        if (AppShell *shell = *shellHolder)
            options.licenses = &shell->licenses();
        options.tvosRecovery = deps.tvosRecovery;
        options.markPhase = [owner](const QString &id) { owner->markers().markStartupPhase(id); };
        options.hideWindow = [shellHolder]() -> QCoro::Task<void> {
            if (AppShell *shell = *shellHolder)
                co_await shell->windowManager().hide();
        };
        // IPTV is on in every run of the program.
        options.iptv = IptvFeature{true};
#ifdef ZORVAN_TEST_HOOKS
        options.trackerDeployment = testTrackerDeployment();
        if (options.trackerDeployment)
            options.trackerSsl = testCaConfiguration();
        // A Seerr server's address is the user's; the suite's fake is trusted through its CA.
        options.seerrSsl = testCaConfiguration();
        options.seerrTestRequest = testSeerrRequest();
        options.companionRemoteTestSetup = testCompanionRemoteSetup();
#endif
        auto *state = new MainAppState(owner->context(), *navigation, std::move(options), owner);
        state->observe(*lifecycle);
        iptvScreens->setController(&state->iptv());
        // The screens that add and edit Jellyfin and Emby connections.
        AppContext &context = owner->context();
        auto *jellyfinScreens = new JellyfinScreens(
                context,
                {.showRequiredProfilePicker = [state]() -> QCoro::Task<void> {
                     co_await state->showRequiredProfilePicker();
                 },
                 .persistAndBindConnection =
                         [&context](ProfileConnection link, JellyfinConnection connection,
                                    std::optional<LocalProfile> firstRun) {
                             return persistAndBindConnection(context, std::move(link), std::move(connection),
                                                             std::move(firstRun));
                         },
                 .lanDiscovery = lanDiscoveryOptions()},
                state);
        QmlSingletons::provide(engine, *jellyfinScreens);
        signInScreens->setAuthScreenMaker([state](const QString &initialError, bool recoveryRequired, QObject *owner) {
            return state->createAuthScreenState(initialError, recoveryRequired, owner);
        });
        connectionScreens->setTexts([&context] { return context.texts().current(); });
        connectionScreens->setAddPlexAccountMaker([state](const QString &profileId, QObject *screenOwner) {
            return state->createAddPlexAccountScreenState(profileId, screenOwner);
        });
        return {{QStringLiteral("appState"), QVariant::fromValue(state)}};
    };
    auto *shell = new AppShell(owner->context(), host.view(),
                               {.markers = &owner->markers(),
                                .rootProperties = std::move(buildRoot),
                                .tempDir = QDir::tempPath(),
                                .enterFullscreen = [fullscreen] { return fullscreen->enterFullscreen(); }});
    *shellHolder = shell;
    fullscreen->startMonitoring(shell->windowManager());
    owner->setShell(shell);
    // Closing the window is one of the exit road's entries: the road tears
    // down once and ends the process.
    QObject::connect(&shell->windowManager(), &WindowManager::closeRequested, owner, [owner] {
        runDetached(exitOnWindowClose(owner->context()), QStringLiteral("Exit on window close failed"));
    });
    runDetached(shell->windowManager().setPreventClose(true), QStringLiteral("Keeping the window open failed"));
    shell->bootstrap().start();
    host.view().setInitialProperties(shell->shellProperties());
    host.view().setSource(QUrl(QStringLiteral("qrc:/Zorvan/shell/StartupShell.qml")));
    // After the first frame: the gates run, and the TV keyboard's texts are laid out once.
    auto *afterFirstFrame = new QObject(&host.view());
    auto once = std::make_shared<bool>(false);
    QObject::connect(
            &host.view(), &QQuickWindow::frameSwapped, afterFirstFrame,
            [afterFirstFrame, shell, once] {
                if (std::exchange(*once, true))
                    return;
                afterFirstFrame->deleteLater();
                shell->bootstrap().onFirstFrame();
                warmUpTvVirtualKeyboardText(PlatformDetector::isTV());
            },
            Qt::QueuedConnection);
    return 0;
}

} // namespace zorvan
