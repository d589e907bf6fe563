#include "app/composition/root/application_root.h"

#include "app/catalog/screens/catalog_item_detail_environment.h"
#include "app/catalog/screens/catalog_item_menu.h"
#include "app/catalog/screens/catalog_search_screen.h"
#include "app/companion_remote/providers/companion_remote_receiver.h"
#include "app/companion_remote/screens/companion_remote_pages.h"
#include "app/companion_remote/screens/mobile_remote_screen.h"
#include "app/composition/context/app_context.h"
#include "app/composition/context/connection_persistence.h"
#include "app/composition/root/app_shell.h"
#include "app/composition/root/main_app_state.h"
#include "app/composition/root/test_deployment.h"
#include "app/composition/root/test_frame_report.h"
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
#include "app/services/platform/termination_request.h"
#include "app/services/startup/app_lifecycle.h"
#include "app/services/startup/startup_phase_markers.h"
#include "app/theme/app_fonts.h"
#include "app/theme/focus_theme.h"
#include "app/theme/theme_provider.h"
#include "app/utils/async/task_helpers.h"
#include "app/utils/material_icons.h"
#include "app/utils/platform/external_launch.h"
#include "app/utils/platform_detector.h"
#include "app/utils/qml_singletons.h"
#include "app/watch_together/screens/watch_together_pages.h"
#include "app/widgets/account/qr_code_image_provider.h"
#include "app/widgets/qml_file_picker.h"
#include "app/widgets/text_input/native_tv_text_input_bridge.h"
#include "app/widgets/text_input/tv_virtual_keyboard.h"
#include "engine/engine_host.h"

#include <QDir>
#include <QHostAddress>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QUrl>

namespace zorvan {

namespace {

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

// The window's close request takes the exit road.
QCoro::Task<void> exitOnWindowClose(AppContext &context)
{
    co_await context.appExit().requestExit();
}

} // namespace

void ApplicationRoot::start(engine::EngineHost &host)
{
    auto markers = std::make_unique<AndroidExitDiagnostics>();
    markers->markStartupPhase(AndroidStartupPhase::moduleMain);
    QQmlEngine &engine = *host.view().engine();
    // The module's QML files sit at qrc:/Zorvan/: "import Zorvan" finds them there.
    engine.addImportPath(QStringLiteral("qrc:/"));
    registerIconFonts();
    registerAppFonts();
    // Playlists an earlier run handed to players hold its tokens.
    removePlayerPlaylists();
    AppContextOptions contextOptions;
    applyTestDeployment(contextOptions);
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
    // The colours follow "theme_mode"; made before the root, so they go
    // before the context does.
    auto *themes = new ThemeProvider(context->preferences(), &engine);
    followThemeProvider(*themes, *focusTheme);
    auto *root = new ApplicationRoot(host, focus, std::move(markers), std::move(context));
    root->provideScreens();
    root->startWindowChannel();
    root->providePlayers();
    root->startShell();
}

ApplicationRoot::ApplicationRoot(engine::EngineHost &host, FocusManager &focus,
                                 std::unique_ptr<AndroidExitDiagnostics> markers, std::unique_ptr<AppContext> context)
    : QObject(host.view().engine()),
      m_host(host),
      m_engine(*host.view().engine()),
      m_focus(focus),
      m_markers(std::move(markers)),
      m_context(std::move(context))
{}

ApplicationRoot::~ApplicationRoot()
{
    delete m_shell;
    // Its children (the root state, the window service) use the context in
    // their destructors: they go while it is still whole.
    while (!children().isEmpty())
        delete children().constLast();
    // A player reads its playlist as it starts: none outlives the program.
    removePlayerPlaylists();
}

// The root navigator, messenger and profile navigators of the running
// application, the lifecycle of its window, and the screens' singletons.
void ApplicationRoot::provideScreens()
{
    m_navigation = new RootNavigation(&m_engine);
    QmlSingletons::provide(m_engine, *m_navigation);
    m_lifecycle = new AppLifecycleObserver(&m_engine);
    m_lifecycle->attach(&m_host.view());
    // The sign-in and connection screens reach the root state through these;
    // "image://qrcode/<text>" draws the sign-in QR codes.
    m_signInScreens = new SignInScreens(&m_engine);
    QmlSingletons::provide(m_engine, *m_signInScreens);
    m_connectionScreens = new ConnectionScreens(&m_engine);
    QmlSingletons::provide(m_engine, *m_connectionScreens);
    auto *profileScreens = new ProfileScreens(*m_context, &m_engine);
    QmlSingletons::provide(m_engine, *profileScreens);
    // The home bar's watch-together action follows the session's provider and opens the page through it.
    auto *watchTogetherScreens = new WatchTogetherScreens(*m_context, *m_navigation, &m_engine);
    QmlSingletons::provide(m_engine, *watchTogetherScreens);
    // The IPTV screens reach the root state's IPTV controller through it.
    m_iptvScreens = new IptvScreens(&m_engine);
    QmlSingletons::provide(m_engine, *m_iptvScreens);
    // The channel logos of the IPTV tiles, kept on disk under the cache folder.
    auto *logos = new LogoLoader(m_context->paths().cacheDir(), this);
    QmlSingletons::provide(m_engine, *logos);
    m_engine.addImageProvider(QLatin1String(QrCodeImageProvider::providerId), new QrCodeImageProvider);
}

// The runner's window channel: full-screen switches go out through it and its
// reports feed the full-screen state every screen asks. The companion
// remote's commands become key presses down the window's road (through the
// remotes' simulator) or the actions the main screen and the open player fill
// in; one receiver for the run.
void ApplicationRoot::startWindowChannel()
{
    m_markers->markStartupPhase(AndroidStartupPhase::runApp);
    m_messenger = m_host.appMessenger();
    m_transportControls = keelson::Keelson::overChannels(m_messenger);
    m_fullscreen = &m_context->fullscreen();
    auto *windowService = new NativeWindowService(m_messenger, *m_fullscreen, this);
    windowService->initialize();
    m_companionRemoteReceiver = new CompanionRemoteReceiver(&m_context->keySimulator(), this);
}

void ApplicationRoot::providePlayers()
{
    // The player pages every launch pushes: over the window's frames, key
    // guards and lifecycle, the player channels and the screen saver inhibit,
    // and the playback state of the session current when the page is made.
    const VideoPlayerPageParts playerParts{
            .app = m_context.get(),
            .messenger = m_messenger,
            .transportControls = m_transportControls,
            .frames = &m_focus.frames(),
            .keyGuards = &m_focus.guards(),
            .lifecycle = m_lifecycle,
            .routeGuard = &m_navigation->videoPlayerLaunchGuards().activeRoute,
            .wakelock = std::make_shared<WakelockController>(WakelockController::screenSaverInhibitToggle()),
            .companionRemoteReceiver = m_companionRemoteReceiver};
    // The IPTV player: its sessions over the runner's video channel, the
    // window's full screen and the program's wake lock; the IPTV screens open
    // channels in it (openIptvPlayerFrom).
    auto *iptvPlayers = IptvPlayers::forApplication(*m_context, m_messenger, *m_navigation, m_lifecycle,
                                                    playerParts.wakelock, this);
    QmlSingletons::provide(m_engine, *iptvPlayers);
    ScreenRoutes &routes = m_navigation->screenRoutes();
    registerListPageRoutes(routes);
    registerMusicDetailRoutes(routes);
    registerLiveTvPageRoutes(routes);
    registerWatchTogetherRoutes(routes);
    registerCompanionRemoteSessionRoutes(routes);
    registerCatalogItemMenuRoute(routes);
    registerCatalogSearchRoute(routes);
    registerCatalogItemDetailRoute(routes);
    registerMobileRemoteScreenRoute(routes);
    registerNowPlayingScreenRoute(routes);
    RootNavigation *navigation = m_navigation;
    navigation->setVideoPlayerPages([playerParts, navigation](VideoPlayerRouteArgs args, Navigator &navigator,
                                                              std::function<void(bool)> close) {
        VideoPlayerPageParts parts = playerParts;
        parts.playbackState = navigation->sessionPlaybackState();
        parts.watchTogether = navigation->sessionWatchTogether();
        parts.companionRemote = navigation->sessionCompanionRemote();
        return videoPlayerPageFactory(std::move(parts))(std::move(args), navigator, std::move(close));
    });
}

void ApplicationRoot::startShell()
{
    FullscreenStateManager *fullscreen = m_fullscreen;
    m_shell = new AppShell(*m_context, m_host.view(),
                           {.markers = m_markers.get(),
                            .rootProperties = [this](const StartupDependencies &deps) { return buildRootState(deps); },
                            .tempDir = QDir::tempPath(),
                            .enterFullscreen = [fullscreen] { return fullscreen->enterFullscreen(); }});
    m_fullscreen->startMonitoring(m_shell->windowManager());
    // Closing the window is one of the exit road's entries: the road tears
    // down once and ends the process.
    QObject::connect(&m_shell->windowManager(), &WindowManager::closeRequested, this, [this] {
        runDetached(exitOnWindowClose(*m_context), QStringLiteral("Exit on window close failed"));
    });
    // So is a SIGTERM (a session's logout): the process does not die mid-write.
    auto *termination = new TerminationRequest(this);
    QObject::connect(termination, &TerminationRequest::requested, this, [this] {
        runDetached(exitOnWindowClose(*m_context), QStringLiteral("Exit on termination failed"));
    });
    runDetached(m_shell->windowManager().setPreventClose(true), QStringLiteral("Keeping the window open failed"));
    m_shell->bootstrap().start();
    startTestFrameReport(m_host.view());
    m_host.view().setInitialProperties(m_shell->shellProperties());
    m_host.view().setSource(QUrl(QStringLiteral("qrc:/Zorvan/composition/root/StartupShell.qml")));
    // After the first frame: the gates run, and the TV keyboard's texts are laid out once.
    AppShell *shell = m_shell;
    QObject::connect(
            &m_host.view(), &QQuickWindow::frameSwapped, this,
            [shell] {
                shell->bootstrap().onFirstFrame();
                warmUpTvVirtualKeyboardText(PlatformDetector::isTV());
            },
            Qt::ConnectionType(Qt::QueuedConnection | Qt::SingleShotConnection));
}

QVariantMap ApplicationRoot::buildRootState(const StartupDependencies &deps)
{
    MainAppOptions options;
    options.companionRemoteReceiver = m_companionRemoteReceiver;
    options.playerMessenger = m_messenger;
    options.transportControls = m_transportControls;
    if (m_shell) {
        options.tvDetection = &m_shell->tvDetection();
        options.licenses = &m_shell->licenses();
    }
    options.tvosRecovery = deps.tvosRecovery;
    options.markPhase = [this](const QString &id) { m_markers->markStartupPhase(id); };
    AppShell *shell = m_shell;
    options.hideWindow = [shell]() -> QCoro::Task<void> { co_await shell->windowManager().hide(); };
    // IPTV is on in every run of the program.
    options.iptv = IptvFeature{true};
    applyTestDeployment(options);
    auto *state = new MainAppState(*m_context, *m_navigation, std::move(options), this);
    state->observe(*m_lifecycle);
    m_iptvScreens->setController(&state->iptv());
    provideConnectionScreens(*state);
    return {{QStringLiteral("appState"), QVariant::fromValue(state)}};
}

void ApplicationRoot::provideConnectionScreens(MainAppState &state)
{
    AppContext &context = *m_context;
    MainAppState *root = &state;
    auto *jellyfinScreens = new JellyfinScreens(
            context,
            {.showRequiredProfilePicker = [root]() -> QCoro::Task<void> { co_await root->showRequiredProfilePicker(); },
             .persistAndBindConnection =
                     [&context](ProfileConnection link, JellyfinConnection connection,
                                std::optional<LocalProfile> firstRun) {
                         return persistAndBindConnection(context, std::move(link), std::move(connection),
                                                         std::move(firstRun));
                     },
             .lanDiscovery = lanDiscoveryOptions()},
            root);
    QmlSingletons::provide(m_engine, *jellyfinScreens);
    m_signInScreens->setAuthScreenMaker([root](const QString &initialError, bool recoveryRequired, QObject *owner) {
        return root->createAuthScreenState(initialError, recoveryRequired, owner);
    });
    m_connectionScreens->setTexts([&context] { return context.texts().current(); });
    m_connectionScreens->setAddPlexAccountMaker([root](const QString &profileId, QObject *screenOwner) {
        return root->createAddPlexAccountScreenState(profileId, screenOwner);
    });
}

} // namespace zorvan
