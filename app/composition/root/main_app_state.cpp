#include "app/composition/root/main_app_state.h"

#include "app/composition/root/home_providers.h"

#include "app/companion_remote/auth/pairing_code_store.h"
#include "app/companion_remote/providers/companion_remote_provider.h"
#include "app/downloads/services/transfer/transfer_manager.h"
#include "app/i18n/translations.h"
#include "app/iptv/store/engine/iptv_service.h"
#include "app/mpv/media_file_probe.h"
#include "app/music/navigation/music_navigation.h"
#include "app/music/services/music_playback_service_impl.h"

#include "app/catalog/explore/explore_provider.h"
#include "app/catalog/services/catalog_library_matcher.h"
#include "app/catalog/services/catalog_sources_provider.h"
#include "app/catalog/services/seerr_catalog_source.h"
#include "app/composition/context/app_context.h"
#include "app/composition/context/connection_bootstrap.h"
#include "app/composition/context/plex_account_registration.h"
#include "app/navigation/navigator.h"
#include "app/navigation/root_navigation.h"
#include "app/screens/main/main_screen_factory.h"
#include "app/screens/media_navigation_environment.h"
#include "app/screens/profile/pin_entry_dialog.h"
#include "app/screens/profile/profile_switch_screen.h"
#include "app/screens/session/profile_session_screen.h"
#include "app/screens/settings/add_plex_account_screen.h"
#include "app/screens/setup/setup_screen.h"
#include "app/seerr/services/seerr_account_provider.h"
#include "app/seerr/services/seerr_client.h"
#include "app/seerr/services/seerr_environment.h"
#include "app/seerr/widgets/seerr_request_sheet.h"
#include "app/services/home/discover_provider.h"
#include "app/services/home/trending_provider.h"
#include "app/services/playback/playback_state_provider.h"
#include "app/services/profiles/active_profile_provider.h"
#include "app/services/profiles/data_protection.h"
#include "app/services/profiles/profile_activation.h"
#include "app/services/profiles/profile_teardown.h"
#include "app/services/servers/hidden_libraries_provider.h"
#include "app/services/servers/libraries_provider.h"
#include "app/services/servers/network_connectivity.h"
#include "app/services/settings/settings_keys.h"
#include "app/services/settings/settings_service.h"
#include "app/services/startup/ready_storage.h"
#include "app/services/startup/shell_log.h"
#include "app/services/startup/storage_service.h"
#include "app/trackers/services/trackers_provider.h"
#include "app/utils/async/named_timeout.h"
#include "app/utils/async/task_helpers.h"
#include "app/utils/errors.h"
#include "app/utils/http/managed_http_client.h"
#include "app/utils/logging/app_logger.h"
#include "app/utils/platform_detector.h"
#include "app/watch_together/providers/watch_together_provider.h"
#include "app/widgets/dialogs/update_notice.h"
#include "app/widgets/snack_bar.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QTimer>

namespace zorvan {

namespace {

// The identity layer's registration of a signed-in Plex account, as the
// sign-in screens read it.
QCoro::Task<PlexSignInRegistration> registerPlexAccountForSignIn(AppContext &context, QString token)
{
    const PlexAccountRegistration stored = co_await registerPlexAccountFromToken(context, std::move(token));
    co_return PlexSignInRegistration{.connectionId = stored.connection.id,
                                     .hasServers = !stored.connection.servers.isEmpty(),
                                     .username = stored.username,
                                     .email = stored.email,
                                     .existedBefore = stored.existedBefore,
                                     .homeUsersFetched = stored.homeUsersFetched};
}

// The setting asks for the picker on open; the frame holds the context
// itself, never the capture of the screen's lambda, which may go first.
QCoro::Task<bool> requiresSelectionOnOpen(AppContext &context)
{
    const LifeGuard::Token life = context.life().token();
    const std::shared_ptr<SettingsService> settings = co_await context.preferences().settings();
    if (!life.alive())
        co_return false;
    co_return context.activeProfileProvider().requiresSelectionOnOpen(*settings);
}

const AppLogger &mainAppStateLog()
{
    static const AppLogger logger = appLogger(lcShell());
    return logger;
}

// The artwork memory cache as the watchdog sees it.
class ArtworkCacheEviction final : public EvictableImageCache
{
public:
    explicit ArtworkCacheEviction(ArtworkMemoryCache &cache) : m_cache(cache) {}
    qint64 cachedBytes() const override { return m_cache.bytes(); }
    int cachedCount() const override { return int(m_cache.count()); }
    int liveCount() const override { return int(m_cache.liveCount()); }
    void evict() override { m_cache.clear(); }

private:
    ArtworkMemoryCache &m_cache;
};

// The IPTV engine below the support folder of `paths`. The engine keeps the
// protection it was opened with: the service handed out holds both, the
// engine going first.
QCoro::Task<std::shared_ptr<IptvService>> startIptvEngine(AppPaths paths, std::shared_ptr<DataProtection> protection)
{
    struct Held
    {
        std::shared_ptr<DataProtection> protection;
        std::shared_ptr<IptvService> engine;
    };
    std::shared_ptr<IptvService> engine = co_await IptvController::startEngine(paths, *protection);
    auto held = std::make_shared<Held>(Held{.protection = std::move(protection), .engine = std::move(engine)});
    IptvService *service = held->engine.get();
    co_return std::shared_ptr<IptvService>(std::move(held), service);
}

} // namespace

MainAppState::MainAppState(AppContext &context, RootNavigation &navigation, MainAppOptions options, QObject *parent)
    : QObject(parent),
      m_context(context),
      m_navigation(navigation),
      m_options(std::move(options)),
      m_seerrReauths(std::make_shared<SeerrReauthCoalescer>())
{
    m_residentSet = m_options.residentSet ? std::move(m_options.residentSet) : std::make_unique<ProcStatmSource>();
    if (m_options.urlLauncher) {
        m_urlLauncher = m_options.urlLauncher;
    } else {
        m_ownLauncher = std::make_unique<DesktopUrlLauncher>();
        m_urlLauncher = m_ownLauncher.get();
    }
    EvictableImageCache *cache = m_options.imageCache;
    if (!cache) {
        m_ownCache = std::make_unique<ArtworkCacheEviction>(context.imageCache().memory());
        cache = m_ownCache.get();
    }
    m_watchdog = std::make_unique<MemoryWatchdog>(*m_residentSet, *cache);
    m_watchdog->start();

    // The download engine, once per run, with its recovery of what an
    // interrupted run left; the main screen waits for that recovery.
    try {
        // A download is complete when the player reads its container whole.
        if (m_options.playerMessenger) {
            auto probe = std::make_shared<MediaFileProbe>(*m_options.playerMessenger);
            m_context.transferManager().setMediaCheck([probe](QString path) { return probe->check(std::move(path)); });
        }
        m_context.startDownloadEngine();
        // Its damaged task file set aside at start is said once the main screen is up.
        if (const std::optional<QString> aside = m_context.transferManager().keptAside()) {
            QTimer::singleShot(0, this, [this, file = *aside] {
                if (const i18n::Translations *texts = m_context.texts().current())
                    m_navigation.showMainSnackBar(texts->downloads()->recordsKeptAside({.file = file}));
            });
        }
    } catch (...) {
        mainAppStateLog().warning(QStringLiteral("The download engine could not be started"),
                                  errorText(std::current_exception()));
    }
    m_context.trackers().initialize();
    m_housekeeping = std::make_unique<DownloadHousekeeping>(
            m_context.downloadProvider(), m_context.serverManager(), m_context.trackers(),
            DownloadHousekeepingHooks{
                    .autoRemoveWatched = [this]() -> std::optional<bool> {
                        if (const auto settings = m_context.preferences().settingsOrNull())
                            return SettingsCatalogue::autoRemoveWatchedDownloads.readFrom(*settings);
                        return std::nullopt;
                    },
                    .playingGlobalKey = m_options.playingGlobalKey,
                    .showMainSnackBar = [this](const QString &message) { m_navigation.showMainSnackBar(message); },
                    .texts = [this]() -> const i18n::Translations * { return m_context.texts().current(); }});
    // The sync service follows the active profile; its triggers are wired once.
    ActiveProfileProvider &profiles = m_context.activeProfileProvider();
    auto followProfile = [this, &profiles] {
        std::optional<int> count;
        if (profiles.isInitialized())
            count = int(profiles.profiles().size());
        m_context.offlineWatchSync().setActiveProfileId(profiles.activeId(), count);
        m_context.downloadProvider().setActiveProfileId(profiles.activeId());
    };
    followProfile();
    connect(&profiles, &ActiveProfileProvider::changed, this, followProfile);
    m_housekeeping->wire(m_context.offlineWatchSync(), m_context.watchStateNotifier(), m_context.offlineMode());

    m_context.activeProfileBinder().setPinPrompt(
            [this](Profile profile, std::optional<QString> error) { return rootPinPrompt(profile, error); });
    m_context.appExit().setTeardown([this] { return shutdownForExit(); });
    // The offline mode reads the platform's network (unless told not to) and
    // the servers' status from now on.
    OfflineModeProvider &offlineMode = m_context.offlineMode();
    if (m_options.followNetwork) {
        m_network = new NetworkConnectivityFeed(this);
        offlineMode.setConnectivityMonitor(m_network);
    }
    runDetached(offlineMode.initialize(), QStringLiteral("The offline mode could not start"));
    m_context.offlineWatch().setShowMainSnackBar(
            [this](const QString &message) { m_navigation.showMainSnackBar(message); });

    // The IPTV side: its engine starts at once, in the background.
    IptvController::StartEngine startIptv = m_options.startIptvEngine;
    if (!startIptv) {
        // The protection of every other secret: a machine key that moves into
        // the keyring moves for Live TV's secrets too.
        m_iptvProtection = m_context.sharedDataProtection();
        startIptv = [paths = m_context.paths(), protection = m_iptvProtection] {
            return startIptvEngine(paths, protection);
        };
    }
    m_iptv = std::make_unique<IptvController>(m_options.iptv, std::move(startIptv));
    m_iptv->setTexts([this]() -> const i18n::Translations * { return m_context.texts().current(); });
    m_iptv->warmUp();
}

MainAppState::~MainAppState()
{
    m_life.end();
    m_iptv->dispose();
    if (m_network)
        m_context.offlineMode().setConnectivityMonitor(nullptr);
    m_context.offlineWatch().setShowMainSnackBar({});
    m_housekeeping->unwire();
    m_watchdog->stop();
    if (!m_exitTeardownStarted)
        disposeDownloadEngine();
    m_context.appExit().setTeardown({});
    m_context.activeProfileBinder().setPinPrompt({});
}

void MainAppState::observe(AppLifecycleObserver &lifecycle)
{
    disconnect(m_lifecycleConnection);
    m_lifecycle = &lifecycle;
    m_lifecycleConnection =
            connect(&lifecycle, &AppLifecycleObserver::changed, this, &MainAppState::onLifecycleChanged);
    disconnect(m_iptvLifecycleConnection);
    m_iptvLifecycleConnection = connect(&lifecycle, &AppLifecycleObserver::changed, m_iptv.get(),
                                        &IptvController::didChangeAppLifecycleState);
}

void MainAppState::onLifecycleChanged(AppLifecycleState state)
{
    switch (state) {
    case AppLifecycleState::resumed: {
        m_context.offlineWatchSync().onAppResumed();
        m_context.trackers().flushWriteQueue();
        const qint64 now = appClock().nowMs();
        if (now - m_lastHealthCheckAtMs >= kHealthCheckGapMs) {
            m_lastHealthCheckAtMs = now;
            runDetached(m_options.serverCheck ? m_options.serverCheck() : checkServers(),
                        QStringLiteral("Server check on resume failed"));
        }
        break;
    }
    case AppLifecycleState::inactive:
    case AppLifecycleState::hidden:
        break;
    case AppLifecycleState::paused:
    case AppLifecycleState::detached:
        m_watchdog->onPausedOrDetached();
        break;
    }
}

void MainAppState::onMemoryPressure()
{
    m_watchdog->onMemoryPressure();
}

QCoro::Task<void> MainAppState::checkServers()
{
    // Needs nothing of this state once started; the servers go with the context.
    AppContext &context = m_context;
    MultiServerManager &servers = context.serverManager();
    const LifeGuard::Token contextLife = context.life().token();
    co_await contextLife.guard(servers.checkServerHealth());
    co_await servers.reconnectOfflineServers();
}

namespace {

// The last steps of the exit: the trackers stop playback, then the servers,
// the image and HTTP clients and the database close. Only the context, which
// outlives the main state, is read.
QCoro::Task<void> closeContextForExit(AppContext &context)
{
    // Music and live TV stop while the loop still runs to hear their players'
    // release (a player left to a detached dispose is never freed).
    try {
        co_await namedTimeout(context.playbackCoordinator().stopAll(), MainAppState::kPlaybackStopMs,
                              QStringLiteral("Playback stop"));
    } catch (...) {
        mainAppStateLog().debug(QStringLiteral("Playback did not stop before exit"),
                                errorText(std::current_exception()));
    }
    TrackerCoordinator &trackers = context.trackers();
    try {
        co_await namedTimeout(trackers.stopPlayback(), MainAppState::kTrackerStopMs, QStringLiteral("Tracker stop"));
    } catch (...) {
        mainAppStateLog().debug(QStringLiteral("Trackers did not stop before exit"),
                                errorText(std::current_exception()));
    }
    trackers.cancelInFlight();
    co_await context.serverManager().shutdown();
    co_await context.imageCache().closeHttpClientGracefully();
    co_await context.httpClients().closeAllGracefully();
    if (const std::shared_ptr<AppDatabase> database = context.databaseOrNull())
        co_await database->close();
}

} // namespace

QCoro::Task<void> MainAppState::shutdownForExit()
{
    if (m_exitTeardownStarted)
        co_return;
    m_exitTeardownStarted = true;
    const LifeGuard::Token life = m_life.token();
    if (m_options.hideWindow) {
        try {
            co_await life.guard(namedTimeout(m_options.hideWindow(), kHideWindowMs, QStringLiteral("Window hide")));
        } catch (...) {
            mainAppStateLog().warning(QStringLiteral("Failed to hide window before exit teardown"),
                                      errorText(std::current_exception()));
        }
        if (!life.alive())
            co_return;
    }
    m_housekeeping->unwire();
    m_watchdog->stop();
    disposeDownloadEngine();
    m_iptv->dispose();
    // A room still open (or being joined) is left while the loop runs to
    // hear the relay's answer: its peer service is released, not abandoned
    // to a task that never resumes.
    if (WatchTogetherProvider *room = createdWatchTogether()) {
        try {
            co_await life.guard(
                    namedTimeout(room->leaveSession(), kWatchTogetherLeaveMs, QStringLiteral("Watch Together leave")));
        } catch (...) {
            mainAppStateLog().debug(QStringLiteral("The Watch Together room was not left before exit"),
                                    errorText(std::current_exception()));
        }
        if (!life.alive())
            co_return;
    }
    // From here on the teardown reads only the context, which outlives this state.
    AppContext &context = m_context;
    co_await closeContextForExit(context);
}

WatchTogetherProvider *MainAppState::createdWatchTogether() const
{
    ProfileSessionState *session = m_profileSession.data();
    if (!session || session->providers().isDisposed()
        || !session->providers().isCreated(ProfileProviderId::watchTogether))
        return nullptr;
    auto *room =
            dynamic_cast<WatchTogetherProvider *>(&session->providers().provider(ProfileProviderId::watchTogether));
    return room;
}

void MainAppState::disposeDownloadEngine()
{
    m_context.downloadProvider().dispose();
    if (DownloadManagerService *engine = m_context.downloadEngine())
        engine->dispose();
}

QCoro::Task<std::optional<QString>> MainAppState::rootPinPrompt(Profile profile, std::optional<QString> errorMessage)
{
    Navigator *root = m_navigation.rootNavigator();
    if (!root)
        co_return std::nullopt;
    co_return co_await showPinEntryDialog(root, profile.displayName(), std::move(errorMessage),
                                          PlatformDetector::isTV());
}

SetupScreenState *MainAppState::createSetupScreenState(QObject *owner)
{
    AppContext &context = m_context;
    ActiveProfileProvider &profiles = context.activeProfileProvider();
    SetupScreenDependencies deps{
            .recovery = m_options.tvosRecovery,
            .bootMigration = [&context] { return runIdentityBootstrap(context); },
            .checkConnectivity = m_options.connectivity ? m_options.connectivity : []() -> QCoro::Task<QStringList> {
                co_return NetworkConnectivityFeed::current();
            },
            .loadConnections = [&context] { return context.connectionRegistry().list(); },
            .reloadProfiles = [&profiles] { return profiles.reloadFromStorage(); },
            .hasActiveProfile = [&profiles] { return profiles.activeId().has_value(); },
            .profileCount = [&profiles] { return int(profiles.profiles().size()); },
            .startBinding = [&context] { context.activeProfileBinder().start(); },
            .requiresSelectionOnOpen = [&context] { return requiresSelectionOnOpen(context); },
            .showProfilePicker = [this]() -> QCoro::Task<void> { co_await showRequiredProfilePicker(); },
            .currentBindingResult = [&profiles] { return profiles.isBinding() || profiles.lastBindSucceeded(); },
            .awaitBindingSettle = [&profiles] { return profiles.awaitBindingSettle(); },
            .servers = &context.serverManager(),
            .downloads = &context.downloadProvider(),
            .markPhase = m_options.markPhase,
            .breadcrumb = {},
            .texts = [&context]() -> const i18n::Translations * { return context.texts().current(); },
    };
    return new SetupScreenState(std::move(deps), owner);
}

PlexPinAuthFlowDependencies MainAppState::plexSignInDependencies()
{
    AppContext &context = m_context;
    return {.createService = [&context] { return context.plexAccountClients().create(); },
            .launcher = m_urlLauncher,
            .isTv = [] { return PlatformDetector::isTV(); },
            .texts = context.texts().current()};
}

QCoro::Task<PlexSignInRegistration> MainAppState::registerPlexAccount(QString token)
{
    if (m_options.registerPlexAccount)
        return m_options.registerPlexAccount(std::move(token));
    return registerPlexAccountForSignIn(m_context, std::move(token));
}

AuthScreenState *MainAppState::createAuthScreenState(const QString &initialError, bool recoveryRequired, QObject *owner)
{
    AppContext &context = m_context;
    ActiveProfileProvider &profiles = context.activeProfileProvider();
    AuthScreenDependencies deps{
            .initialError = initialError.isEmpty() ? std::nullopt : std::optional<QString>(initialError),
            .recoveryRequired = recoveryRequired,
            .acknowledgeRecovery = [&context]() -> QCoro::Task<void> {
                co_await context.database().acknowledgeTvosDatabaseRecoveryRequired();
            },
            .texts = context.texts().current(),
            .plexFlow = plexSignInDependencies(),
            .registerAccount = [this](QString token) { return registerPlexAccount(std::move(token)); },
            .cachedHomeUsers = [&context](const QString &connectionId) -> std::optional<QList<PlexHomeUser>> {
                const PlexHomeUsersByConnection users = context.plexHomeService().current();
                if (!users.contains(connectionId))
                    return std::nullopt;
                return users.value(connectionId);
            },
            .initializeProfiles = [&profiles] { return profiles.initialize(); },
            .activate = [&context](Profile profile) -> QCoro::Task<bool> {
                co_return co_await context.identityMutations().activate(std::move(profile));
            },
            .clearActiveProfile = [&context] { return context.identityMutations().clearActiveProfile(); },
            .hasActiveProfile = [&profiles] { return profiles.activeId().has_value(); },
            .profileCount = [&profiles] { return int(profiles.profiles().size()); },
            .startBinder = [&context] { context.activeProfileBinder().start(); },
            .requiresSelectionOnOpen = [&context] { return requiresSelectionOnOpen(context); },
            .showProfilePicker = [this] { return showRequiredProfilePicker(); },
            .initializeUserProfile = [&context] { return context.userProfileProvider().initialize(); },
    };
    return new AuthScreenState(std::move(deps), owner);
}

AddPlexAccountScreenState *MainAppState::createAddPlexAccountScreenState(const QString &profileId, QObject *owner)
{
    AppContext &context = m_context;
    ActiveProfileProvider &profiles = context.activeProfileProvider();
    std::optional<Profile> target;
    if (!profileId.isEmpty()) {
        for (const Profile &profile : profiles.profiles()) {
            if (profile.id() == profileId)
                target = profile;
        }
    }
    AddPlexAccountDependencies deps{
            .texts = context.texts().current(),
            .plexFlow = plexSignInDependencies(),
            .targetProfile = std::move(target),
            .registerAccount = [this](QString token) { return registerPlexAccount(std::move(token)); },
            .removeAccount = [&context](QString connectionId) -> QCoro::Task<void> {
                const std::optional<PlexAccountConnection> account =
                        co_await context.connectionRegistry().getPlexAccount(connectionId);
                if (!account)
                    co_return;
                const std::shared_ptr<StorageService> storage = co_await context.preferences().storage();
                ProfileConnectionCleanup cleanup(context.profileConnectionRegistry(), context.connectionRegistry(),
                                                 *storage, &context.serverManager());
                co_await cleanup.removePlexAccountConnection(*account);
            },
            .initializeProfiles = [&profiles] { return profiles.initialize(); },
            .activeProfile = [&profiles] { return profiles.activeProfile(); },
            .linksOf =
                    [&context](QString profileId) {
                        return context.profileConnectionRegistry().listForProfile(std::move(profileId));
                    },
            .rebindActive = [&context] { return context.activeProfileBinder().rebindActive(); },
    };
    return new AddPlexAccountScreenState(std::move(deps), owner);
}

MainScreenState *MainAppState::createMainScreenState(bool isOfflineMode, bool skipInitialProfileSelection,
                                                     QQuickItem *view, ProfileSessionState *session)
{
    MainScreenProviders providers;
    providers.lifecycle = m_lifecycle.data();
    providers.iptv = m_iptv.get();
    if (session) {
        ProfileProviders &made = session->providers();
        providers.libraries = dynamic_cast<LibrariesProvider *>(&made.provider(ProfileProviderId::libraries));
        providers.hiddenLibraries =
                dynamic_cast<HiddenLibrariesProvider *>(&made.provider(ProfileProviderId::hiddenLibraries));
        providers.discover = dynamic_cast<DiscoverProvider *>(&made.provider(ProfileProviderId::discover));
        providers.trending = dynamic_cast<TrendingProvider *>(&made.provider(ProfileProviderId::trending));
        providers.trackers = dynamic_cast<TrackersProvider *>(&made.provider(ProfileProviderId::trackers));
        providers.seerrAccount = dynamic_cast<SeerrAccountProvider *>(&made.provider(ProfileProviderId::seerrAccount));
        // The catalogue sources bind as the session starts, not at the first item menu.
        providers.catalogSources =
                dynamic_cast<CatalogSourcesProvider *>(&made.provider(ProfileProviderId::catalogSources));
        providers.explore = dynamic_cast<ExploreProvider *>(&made.provider(ProfileProviderId::explore));
    }
    providers.appTrackers = &m_context.appTrackers();
    providers.companionRemoteReceiver = m_options.companionRemoteReceiver;
    providers.urlLauncher = m_urlLauncher;
    providers.tvDetection = m_options.tvDetection;
    providers.licenses = m_options.licenses;
    if (m_options.seerrTestRequest && providers.seerrAccount)
        openSeerrTestRequestWhenBound(*providers.seerrAccount, view);
    return zorvan::createMainScreenState(
            m_context, m_navigation, view,
            {.isOfflineMode = isOfflineMode, .skipInitialProfileSelection = skipInitialProfileSelection}, view,
            providers);
}

void MainAppState::openSeerrTestRequestWhenBound(SeerrAccountProvider &account, QQuickItem *view)
{
    QPointer<SeerrAccountProvider> provider(&account);
    QPointer<QQuickItem> context(view);
    const auto open = [this, provider, context] {
        if (!m_options.seerrTestRequest || !provider || !provider->client() || !context)
            return;
        const SeerrTestRequest request = *std::exchange(m_options.seerrTestRequest, std::nullopt);
        runDetached(
                [](QPointer<SeerrClient> client, QPointer<QQuickItem> view, const i18n::Translations &texts,
                   SeerrTestRequest request) -> QCoro::Task<void> {
                    if (!client || !view)
                        co_return;
                    SeerrCatalogSource source(*client);
                    co_await showSeerrRequestSheet(view, texts, request.kind, source, request.title, request.tmdbId);
                    source.dispose();
                }(provider->client(), context, m_context.localeSettings().currentTranslations(), request),
                QStringLiteral("Seerr: the test request sheet failed"));
    };
    connect(&account, &SeerrAccountProvider::changed, this, open);
    open();
}

namespace {

// A provider over the storage service it keeps alive for as long as it lives.
struct HeldStorage
{
    std::shared_ptr<StorageService> storage;
};

class SessionHiddenLibrariesProvider final : private HeldStorage, public HiddenLibrariesProvider
{
public:
    SessionHiddenLibrariesProvider(std::shared_ptr<StorageService> held, std::optional<QString> profileId)
        : HeldStorage{std::move(held)}, HiddenLibrariesProvider(std::move(profileId), *storage)
    {}
};

class SessionLibrariesProvider final : private HeldStorage, public LibrariesProvider
{
public:
    SessionLibrariesProvider(std::shared_ptr<StorageService> held, AppContext &context)
        : HeldStorage{std::move(held)},
          LibrariesProvider([&context] { return context.activeProfileProvider().isBinding(); },
                            context.serverProvider(), *storage)
    {}
};

// The session's providers by id, for a provider made over its siblings.
using SiblingProviders = std::function<DisposableChangeNotifier *(ProfileProviderId)>;

// What the session's trackers provider signs in with.
struct SessionTrackerParts
{
    TrackerDeployment deployment;
    std::optional<QSslConfiguration> ssl;
};

// What the session's Seerr account provider signs in with.
struct SessionSeerrParts
{
    std::shared_ptr<SeerrReauthCoalescer> reauths;
    std::optional<QSslConfiguration> ssl;
};

// The Seerr API's language code of an app locale: "zh-TW" for traditional Chinese.
QString seerrLanguageCodeOf(i18n::AppLocale locale)
{
    if (locale == i18n::AppLocale::zhHant)
        return QStringLiteral("zh-TW");
    return i18n::languageCode(locale);
}

// The profile's Seerr account: the Plex token supplier first, then the
// profile's stored session; the session disposes it.
std::unique_ptr<SeerrAccountProvider> makeSeerrAccountProvider(AppContext &context, std::optional<QString> profileId,
                                                               const SessionSeerrParts &seerr)
{
    i18n::LocaleSettings &locales = context.localeSettings();
    auto provider = std::make_unique<SeerrAccountProvider>(SeerrAccountProviderServices{
            .preferences = context.preferences(),
            .vault = context.credentialVault(),
            .environment = SeerrEnvironment{
                    .makeTransport = context.httpClients().platformClients(seerr.ssl, HttpCookies::none),
                    .clock = nullptr,
                    .texts = [&locales]() -> const i18n::Translations & { return locales.currentTranslations(); },
                    .languageCode = [&locales] { return seerrLanguageCodeOf(locales.currentLocale()); },
                    .reauths = seerr.reauths,
            },
    });
    provider->setPlexTokenSupplier(buildSeerrPlexTokenSupplier(
            context.activeProfileProvider(), context.connectionRegistry(), context.profileConnectionRegistry()));
    runDetached(provider->onActiveProfileChanged(std::move(profileId)),
                QStringLiteral("Seerr: loading the profile's session failed"));
    return provider;
}

// The profile's catalogue sources over its tracker and Seerr accounts (the
// session's siblings): rebound whenever either changes, the saved explore
// choice and Plex discovery read at once, Plex discovery refreshed as profile
// bindings end. The session disposes it.
std::unique_ptr<CatalogSourcesProvider>
makeCatalogSourcesProvider(AppContext &context, std::optional<QString> profileId, const SiblingProviders &siblings)
{
    PreferenceServices &preferences = context.preferences();
    ActiveProfileProvider &profiles = context.activeProfileProvider();
    ConnectionRegistry &connections = context.connectionRegistry();
    ProfileConnectionRegistry &links = context.profileConnectionRegistry();
    // Discovery runs on the account API's hosts and trust.
    const PlexAccountClientOptions &plexOptions = context.plexAccountClients().options();
    auto provider = std::make_unique<CatalogSourcesProvider>(CatalogSourcesProviderServices{
            .preferenceStore = [&preferences] { return preferences.sharedCache(); },
            .plexSessionLoader = [&profiles, &connections,
                                  &links] { return resolvePlexDiscoverSession(profiles, connections, links); },
            .factories = CatalogSourceFactories::standard(
                    context.pallixMappings(),
                    [&locales = context.localeSettings()] { return &locales.currentTranslations(); },
                    [] { return PlatformDetector::isTV(); }, plexOptions.hosts,
                    [&context, ssl = plexOptions.ssl] {
                        return std::shared_ptr<HttpStreamClient>(createPlatformClient(&context.httpClients(), ssl));
                    }),
    });
    CatalogSourcesProvider *made = provider.get();
    QPointer<TrackersProvider> trackers = dynamic_cast<TrackersProvider *>(siblings(ProfileProviderId::trackers));
    QPointer<SeerrAccountProvider> seerr =
            dynamic_cast<SeerrAccountProvider *>(siblings(ProfileProviderId::seerrAccount));
    const auto update = [made, trackers, seerr] {
        if (trackers && !trackers->isDisposed())
            made->update(*trackers, seerr && !seerr->isDisposed() ? seerr.data() : nullptr);
        else
            made->update(CatalogAccountClients{.seerr = seerr && !seerr->isDisposed() ? seerr->client() : nullptr});
    };
    if (trackers)
        QObject::connect(trackers, &TrackersProvider::changed, made, update);
    if (seerr)
        QObject::connect(seerr, &SeerrAccountProvider::changed, made, update);
    update();
    runDetached(made->onActiveProfileChanged(std::move(profileId)),
                QStringLiteral("Catalog sources profile hydrate failed"));
    const auto bindingState = [made, &profiles] {
        runDetached(made->onProfileBindingStateChanged(profiles.isBinding()),
                    QStringLiteral("Catalog sources: the Plex discovery refresh failed"));
    };
    QObject::connect(&profiles, &ActiveProfileProvider::changed, made, bindingState);
    bindingState();
    return provider;
}

// The session's watch-together provider: the current translations, and as
// its relay the user's custom one ("custom_relay_url") or the build's own.
std::unique_ptr<DisposableChangeNotifier> makeWatchTogetherProvider(AppContext &context)
{
    WatchTogetherProviderDependencies dependencies{
            .texts = [&context]() -> const i18n::Translations * { return context.texts().current(); },
            .configuredRelay = [&context]() -> std::optional<WatchTogetherRelayEndpoint> {
                const std::shared_ptr<SettingsService> settings = context.preferences().settingsOrNull();
                const std::optional<QString> stored =
                        settings ? SettingsCatalogue::customRelayUrl.readFrom(*settings) : std::nullopt;
                return WatchTogetherRelayEndpoint::resolve(stored);
            },
    };
    return std::make_unique<WatchTogetherProvider>(std::move(dependencies));
}

// The session's companion remote: bound to the profile services at once, its
// pairing codes kept in the preferences under the credential vault.
std::unique_ptr<DisposableChangeNotifier>
makeCompanionRemoteProvider(AppContext &context,
                            const std::function<void(CompanionRemoteProviderDependencies &)> &testSetup = {})
{
    CompanionRemoteProviderDependencies dependencies{
            .deviceIdentity = &context.deviceIdentity(),
            .pairingCodes = CompanionRemotePairingCodes::fromStore(
                    std::make_shared<PairingCodeStore>(context.preferences(), context.credentialVault())),
            .texts = [&context]() -> const i18n::Translations * { return context.texts().current(); },
    };
    if (testSetup)
        testSetup(dependencies);
    auto provider = std::make_unique<CompanionRemoteProvider>(std::move(dependencies));
    provider->bindProfileServices(context.activeProfileProvider(), context.connectionRegistry(),
                                  context.plexHomeService(), context.profileConnectionRegistry());
    return provider;
}

// The session's music service over the context's services: its audio
// player over the runner's messenger, what plays on the run's transport controls.
std::unique_ptr<DisposableChangeNotifier>
makeMusicPlaybackService(AppContext &context, const std::optional<engine::BinaryMessenger> &messenger,
                         const std::optional<keelson::Keelson> &transportControls)
{
    MusicPlaybackServiceDependencies dependencies{
            .database = context.databaseOrNull().get(),
            .offlineWatchSync = &context.offlineWatchSync(),
            .servers = &context.serverManager(),
            .coordinator = &context.playbackCoordinator(),
            .settings = context.preferences().settingsOrNull().get(),
            .watchStateNotifier = &context.watchStateNotifier(),
            .resolver = std::make_shared<ServerMusicSourceResolver>(MusicSourceDependencies::over(context)),
            .texts = [&context]() -> const i18n::Translations * { return context.texts().current(); },
    };
    dependencies.keelson = transportControls;
    if (messenger) {
        dependencies.playerFactory = [&context, appEnd = *messenger]() -> std::unique_ptr<Player> {
            return context.createAudioPlayer(appEnd);
        };
    }
    return std::make_unique<MusicPlaybackServiceImpl>(std::move(dependencies));
}

std::unique_ptr<DisposableChangeNotifier>
makeSessionProvider(AppContext &context, ProfileProviderId id, std::optional<QString> profileId,
                    const SiblingProviders &siblings, const std::shared_ptr<const SessionTrackerParts> &trackers,
                    const std::shared_ptr<const SessionSeerrParts> &seerr,
                    const std::optional<engine::BinaryMessenger> &playerMessenger,
                    const std::optional<keelson::Keelson> &transportControls)
{
    // The profile's tracker accounts, bound to the profile at once; the session disposes them.
    if (id == ProfileProviderId::trackers && trackers) {
        auto provider = std::make_unique<TrackersProvider>(TrackersProviderServices{
                .trackers = trackerLookupOf(context.appTrackers()),
                .coordinator = context.trackers(),
                .preferences = context.preferences(),
                .vault = context.credentialVault(),
                .deployment = trackers->deployment,
                .makeClient =
                        [&context, ssl = trackers->ssl] {
                            return std::shared_ptr<HttpStreamClient>(createPlatformClient(&context.httpClients(), ssl));
                        },
        });
        runDetached(provider->onActiveProfileChanged(profileId),
                    QStringLiteral("Trackers: binding the profile's accounts failed"));
        return provider;
    }
    if (id == ProfileProviderId::seerrAccount && seerr)
        return makeSeerrAccountProvider(context, std::move(profileId), *seerr);
    if (id == ProfileProviderId::playbackState)
        return std::make_unique<PlaybackStateProvider>();
    if (id == ProfileProviderId::musicPlayback)
        return makeMusicPlaybackService(context, playerMessenger, transportControls);
    if (id == ProfileProviderId::watchTogether)
        return makeWatchTogetherProvider(context);
    if (id == ProfileProviderId::companionRemote)
        return makeCompanionRemoteProvider(context);
    if (id == ProfileProviderId::catalogSources && siblings)
        return makeCatalogSourcesProvider(context, std::move(profileId), siblings);
    // The explore rows over the session's catalogue sources, made just before it.
    if (id == ProfileProviderId::explore && siblings) {
        if (auto *sources = dynamic_cast<CatalogSourcesProvider *>(siblings(ProfileProviderId::catalogSources)))
            return std::make_unique<ExploreProvider>(
                    *sources, [&locales = context.localeSettings()]() -> const i18n::Translations & {
                        return locales.currentTranslations();
                    });
    }
    if (id == ProfileProviderId::catalogLibraryMatcher) {
        DataAggregationService &aggregation = context.dataAggregation();
        return std::make_unique<CatalogLibraryMatcher>(
                [&aggregation](ExternalIds ids, MediaKind kind, std::optional<QString> plexGuid,
                               std::optional<ExternalSeasonRef> season, QStringList titles, std::optional<int> year) {
                    return aggregation.findByExternalIdsAcrossServers(std::move(ids), kind, std::move(plexGuid),
                                                                      std::move(season), std::move(titles), year);
                });
    }
    if (id == ProfileProviderId::discover && siblings)
        return makeSessionDiscoverProvider(
                context, dynamic_cast<HiddenLibrariesProvider *>(siblings(ProfileProviderId::hiddenLibraries)),
                dynamic_cast<LibrariesProvider *>(siblings(ProfileProviderId::libraries)), std::move(profileId));
    if (id == ProfileProviderId::trending && siblings)
        return makeSessionTrendingProvider(
                context, dynamic_cast<HiddenLibrariesProvider *>(siblings(ProfileProviderId::hiddenLibraries)));
    // The session starts after the start-up has opened the store; without it
    // the libraries stay absent.
    std::shared_ptr<StorageService> storage = storageIfReady(context.preferences());
    if (storage && id == ProfileProviderId::hiddenLibraries)
        return std::make_unique<SessionHiddenLibrariesProvider>(std::move(storage), std::move(profileId));
    if (storage && id == ProfileProviderId::libraries)
        return std::make_unique<SessionLibrariesProvider>(std::move(storage), context);
    return std::make_unique<EmptyProfileProvider>(id, std::move(profileId));
}

} // namespace

ProfileSessionState *MainAppState::createProfileSessionState(bool isOfflineMode, bool skipInitialProfileSelection,
                                                             QObject *owner)
{
    AppContext &context = m_context;
    // The session made below, for the providers made over their siblings.
    auto made = std::make_shared<QPointer<ProfileSessionState>>();
    auto trackerParts = std::make_shared<const SessionTrackerParts>(
            SessionTrackerParts{.deployment = m_options.trackerDeployment.value_or(TrackerDeployment::standard()),
                                .ssl = m_options.trackerSsl});
    auto seerrParts = std::make_shared<const SessionSeerrParts>(
            SessionSeerrParts{.reauths = m_seerrReauths, .ssl = m_options.seerrSsl});
    ProfileSessionDependencies deps{
            .activeId = [&context] { return context.activeProfileProvider().activeId(); },
            .shelf = &context.systemShelf(),
            .clearVolatileCaches = [&context] { return context.apiCaches().clearRegisteredVolatile(); },
            .providerFactory = [&context, made, trackerParts, seerrParts,
                                companionRemoteTestSetup = m_options.companionRemoteTestSetup,
                                playerMessenger = m_options.playerMessenger,
                                transportControls = m_options.transportControls](
                                       ProfileProviderId id,
                                       std::optional<QString> profileId) -> std::unique_ptr<DisposableChangeNotifier> {
                if (id == ProfileProviderId::companionRemote && companionRemoteTestSetup)
                    return makeCompanionRemoteProvider(context, companionRemoteTestSetup);
                const SiblingProviders siblings = [made](ProfileProviderId sibling) {
                    ProfileSessionState *session = made->data();
                    return session ? &session->providers().provider(sibling) : nullptr;
                };
                return makeSessionProvider(context, id, std::move(profileId), siblings, trackerParts, seerrParts,
                                           playerMessenger, transportControls);
            },
            .registry = m_navigation.profileNavigationRegistry(),
            .openNowPlaying =
                    [&context](QQuickItem *from) {
                        runDetached(openNowPlaying(context, from), QStringLiteral("Opening now playing failed"));
                    },
            .openTrackMenu =
                    [&context](QQuickItem *from, const MediaItem &track, std::optional<QPointF> at) {
                        QPointer<QQuickItem> view(from);
                        ContextMediaCardEnvironment::Hooks hooks =
                                mediaCardHooks(context, [view] { return view.data(); });
                        if (hooks.showMediaContextMenu)
                            runDetached(hooks.showMediaContextMenu(MediaContextMenuRequest{.item = track}, at),
                                        QStringLiteral("The track menu failed"));
                    },
    };
    auto *session = new ProfileSessionState(std::move(deps), isOfflineMode, skipInitialProfileSelection, owner);
    *made = session;
    m_profileSession = session;
    connect(&context.activeProfileProvider(), &ActiveProfileProvider::changed, session,
            &ProfileSessionState::activeProfileChanged);
    // The list launches and the player pages reach the queue of the session
    // current when they ask (made on that first read).
    m_navigation.setSessionPlaybackState([current =
                                                  QPointer<ProfileSessionState>(session)]() -> PlaybackStateProvider * {
        if (!current || current->providers().isDisposed())
            return nullptr;
        return dynamic_cast<PlaybackStateProvider *>(&current->providers().provider(ProfileProviderId::playbackState));
    });
    // The item menus reach the catalogue sources of the session current when they open.
    m_navigation.setSessionCatalogSources(
            [current = QPointer<ProfileSessionState>(session)]() -> CatalogSourcesProvider * {
                if (!current || current->providers().isDisposed())
                    return nullptr;
                return dynamic_cast<CatalogSourcesProvider *>(
                        &current->providers().provider(ProfileProviderId::catalogSources));
            });
    // A catalogue entry's page reaches the library matcher of the session current when it opens.
    m_navigation.setSessionCatalogLibraryMatcher(
            [current = QPointer<ProfileSessionState>(session)]() -> CatalogLibraryMatcher * {
                if (!current || current->providers().isDisposed())
                    return nullptr;
                return dynamic_cast<CatalogLibraryMatcher *>(
                        &current->providers().provider(ProfileProviderId::catalogLibraryMatcher));
            });
    // The rating sheet reaches the tracker accounts of the session current when it opens.
    m_navigation.setSessionTrackers([current = QPointer<ProfileSessionState>(session)]() -> TrackersProvider * {
        if (!current || current->providers().isDisposed())
            return nullptr;
        return dynamic_cast<TrackersProvider *>(&current->providers().provider(ProfileProviderId::trackers));
    });
    // The home bar's action and the watch-together page reach the room of the
    // session current when they ask.
    m_navigation.setSessionWatchTogether([current =
                                                  QPointer<ProfileSessionState>(session)]() -> WatchTogetherProvider * {
        if (!current || current->providers().isDisposed())
            return nullptr;
        return dynamic_cast<WatchTogetherProvider *>(&current->providers().provider(ProfileProviderId::watchTogether));
    });
    // The home bar, the host dialog, the discovery view and the player reach
    // the companion remote of the session current when they ask (made on
    // that first read); logging out of every profile ends its session first.
    const auto companionRemote = [current = QPointer<ProfileSessionState>(session)]() -> CompanionRemoteProvider * {
        if (!current || current->providers().isDisposed())
            return nullptr;
        return dynamic_cast<CompanionRemoteProvider *>(
                &current->providers().provider(ProfileProviderId::companionRemote));
    };
    m_navigation.setSessionCompanionRemote(companionRemote);
    // The music screens, the mini player and the navigation entries reach the
    // music service of the session current when they ask (made on that first read).
    m_navigation.setSessionMusicPlayback([current =
                                                  QPointer<ProfileSessionState>(session)]() -> MusicPlaybackService * {
        if (!current || current->providers().isDisposed())
            return nullptr;
        return dynamic_cast<MusicPlaybackService *>(&current->providers().provider(ProfileProviderId::musicPlayback));
    });
    m_navigation.resetCompanionRemoteForLogout = [companionRemote]() -> QCoro::Task<void> {
        QPointer<CompanionRemoteProvider> provider = companionRemote();
        if (provider && !provider->isDisposed())
            co_await provider->resetForLogout();
    };
    return session;
}

namespace {

// A switch started from the required picker: its PIN dialog and errors on the
// root navigator.
class RootSwitchUi final : public ProfileSwitchUi
{
public:
    explicit RootSwitchUi(RootNavigation &navigation) : m_navigation(navigation) {}
    bool isMounted() const override { return m_navigation.rootNavigator() != nullptr; }
    QCoro::Task<std::optional<QString>> promptPin(QString displayName, std::optional<QString> errorMessage) override
    {
        Navigator *root = m_navigation.rootNavigator();
        if (!root)
            co_return std::nullopt;
        co_return co_await showPinEntryDialog(root, std::move(displayName), std::move(errorMessage),
                                              PlatformDetector::isTV());
    }
    void showErrorSnackBar(const QString &text) override
    {
        showGlobalErrorSnackBar(m_navigation.rootMessenger(), text);
    }

private:
    RootNavigation &m_navigation;
};

// Shows the picker's `page` on `root` until it closes; its state goes with the
// page. Reads nothing of the root state, which may be gone by then.
QCoro::Task<bool> awaitProfilePickerClosed(Navigator &root, QQuickItem *page, ProfileSwitchScreenState *state)
{
    state->setParent(page);
    const QVariant result = co_await root.push(page);
    co_return result.toBool();
}

} // namespace

QCoro::Task<bool> MainAppState::showRequiredProfilePicker()
{
    Navigator *root = m_navigation.rootNavigator();
    const i18n::Translations *texts = m_context.texts().current();
    if (!root || !texts)
        co_return false;
    auto ui = std::make_shared<RootSwitchUi>(m_navigation);
    AppContext &context = m_context;
    QPointer<Navigator> navigator = root;
    ProfileSwitchActions actions{
            .switchTo =
                    [&context, ui, texts](Profile profile) {
                        return switchProfileFromUi(ProfileSwitchScope{.mutations = context.identityMutations(),
                                                                      .identity = context.identityState(),
                                                                      .binding = context.bindingControl(),
                                                                      .shelf = context.systemShelf(),
                                                                      .downloads = context.downloadOwnership(),
                                                                      .plexHome = context.plexHomePinVerifier(),
                                                                      .ui = *ui,
                                                                      .texts = *texts},
                                                   std::move(profile));
                    },
            .closeWithSuccess =
                    [navigator] {
                        if (navigator && navigator->canPop())
                            navigator->pop(true);
                    },
            .close =
                    [navigator] {
                        if (navigator && navigator->canPop())
                            navigator->pop();
                    },
            .requestExit = [&context] { return context.appExit().requestExit(); },
            .manageProfile = {},
            .deleteProfile = {},
            .signOutPlexAccount = {},
            .addLocalProfile = {},
    };
    QPointer<ProfileSwitchScreenState> state = new ProfileSwitchScreenState(true, *texts, std::move(actions));
    ActiveProfileProvider &profiles = m_context.activeProfileProvider();
    state->update(ProfileSwitchSnapshot::of(profiles));
    connect(&profiles, &ActiveProfileProvider::changed, state, [state, &profiles] {
        if (state)
            state->update(ProfileSwitchSnapshot::of(profiles));
    });
    QQmlComponent component(qmlEngine(root),
                            QUrl(QStringLiteral("qrc:/Zorvan/screens/profile/ProfileSwitchScreen.qml")));
    const QVariantMap properties{{QStringLiteral("screen"), QVariant::fromValue(state.data())}};
    auto *page = qobject_cast<QQuickItem *>(component.createWithInitialProperties(properties, qmlContext(root)));
    if (!page) {
        mainAppStateLog().warning(QStringLiteral("The profile picker could not be shown"), component.errorString());
        delete state.data();
        co_return false;
    }
    co_return co_await awaitProfilePickerClosed(*root, page, state.data());
}

} // namespace zorvan
