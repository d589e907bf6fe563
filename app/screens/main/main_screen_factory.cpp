/*
 * Assembles the main screen for one profile session and hands back its mounted state. Session
 * services, window and navigators are first wrapped into callbacks, which become the environment
 * the state asks; a second factory builds the body of each tab on demand. Most callbacks look up
 * their navigator, provider or session object when called and hold it through a guarded pointer,
 * since these can vanish while the screen lives. The order counts: environment, state, parent
 * link, mount, and only then the route events, remote commands and library selection that call
 * into the state. The application context is held by plain reference or address throughout, so it
 * must outlive the screen and its settings pages.
 */
#include "app/screens/main/main_screen_factory.h"
#include "app/screens/main/discover_tab_body.h"
#include "app/screens/main/downloads_tab_body.h"
#include "app/screens/main/explore_tab_body.h"
#include "app/screens/main/search_tab_body.h"
#include "app/screens/main/settings_tab_body.h"

#include "app/catalog/services/catalog_sources_provider.h"
#include "app/companion_remote/providers/companion_remote_provider.h"
#include "app/companion_remote/providers/companion_remote_receiver.h"
#include "app/composition/context/app_context.h"
#include "app/focus/focus_manager.h"
#include "app/iptv/ui/iptv_controller.h"
#include "app/iptv/ui/iptv_screens.h"
#include "app/music/navigation/music_navigation.h"
#include "app/navigation/navigator.h"
#include "app/navigation/profile_navigation.h"
#include "app/navigation/root_navigation.h"
#include "app/navigation/video_player_launch_context.h"
#include "app/navigation/video_player_route.h"
#include "app/screens/main/context_main_screen_environment.h"
#include "app/screens/main/libraries_tab_body.h"
#include "app/screens/main/live_tv_tab_body.h"
#include "app/screens/main/main_screen_focus_scope.h"
#include "app/screens/main/stand_in_tab_body.h"
#include "app/screens/settings/settings_screens_environment.h"
#include "app/seerr/services/seerr_account_provider.h"
#include "app/services/platform/fullscreen_state_manager.h"
#include "app/services/servers/hidden_libraries_provider.h"
#include "app/services/servers/libraries_provider.h"
#include "app/services/servers/provider_extensions.h"
#include "app/services/settings/preference_services.h"
#include "app/trackers/services/trackers_provider.h"
#include "app/utils/async/task_helpers.h"
#include "app/utils/errors.h"
#include "app/utils/item_tree.h"
#include "app/utils/platform_detector.h"
#include "app/watch_together/providers/watch_together_provider.h"
#include "app/widgets/sheets/library_management_sheet.h"

#include <QQuickWindow>

namespace zorvan {

namespace {

// `item` is the route's item or lies inside it.
bool isWithin(const QQuickItem *item, const Route *route)
{
    // A null route contains nothing, so callers may pass a previous or revealed route without
    // checking it first.
    return route && holdsItem(route->item(), item);
}

// The pushes and pops of the profile navigator reach the state as its route events.
void followRoutes(MainScreenState *state, QQuickItem *view)
{
    // Without a view, a scope around it or an observer in that scope, nothing is connected and the
    // state gets no route events.
    ProfileNavigationScope *scope = view ? ProfileNavigationScope::maybeOf(view) : nullptr;
    ProfileRouteObserver *observer = scope ? scope->routeObserver() : nullptr;
    if (!observer)
        return;
    // The connections last as long as the state and the observer, which may be longer than the
    // view, so the view is held by a guarded pointer.
    QPointer<QQuickItem> item(view);
    // The new route is tested before the one it covers. With the main screen on top, pushing a
    // player gives route = player and previous = main, so didPushNext runs; pushing a further page
    // over the player matches neither test and the state hears nothing.
    QObject::connect(observer, &ProfileRouteObserver::pushed, state, [state, item](Route *route, Route *previous) {
        if (isWithin(item, route))
            state->didPush();
        else if (isWithin(item, previous))
            state->didPushNext();
    });
    // Only the revealed route matters: popping the player off the main screen reveals main and
    // runs didPopNext. The pop of the main screen's own route is not passed on here.
    QObject::connect(observer, &ProfileRouteObserver::popped, state, [state, item](Route *, Route *revealed) {
        if (isWithin(item, revealed))
            state->didPopNext();
    });
}

// What the settings root reaches beyond the services pages: the context, the
// IPTV feature's settings, the library management sheet and the side bar.
void fillSettingsRootEnvironment(SettingsScreensEnvironment &pages, AppContext &context,
                                 const MainScreenProviders &providers)
{
    pages.app = &context;
    pages.hiddenLibraries = providers.hiddenLibraries;
    // Evaluated at each call, so a switch flipped later is seen. A controller that is gone reads
    // as disabled.
    pages.liveTvEnabled = [iptv = QPointer<IptvController>(providers.iptv)] { return iptv && iptv->isEnabled(); };
    pages.openLiveTvSettings = [](QQuickItem *from) {
        if (from)
            pushIptvPage(from, QStringLiteral("settings/LiveTvSettingsScreen"));
    };
    // The sheet's library menus reach the servers through the session's clients.
    std::shared_ptr<ServerClientLookup> lookup = serverClientLookup(context.serverProvider());
    // The extensions object is given only the raw pointer of the lookup. That is why the sheet
    // callback below captures the shared lookup as well as the clients: dropping that capture
    // would leave the clients with a dangling pointer.
    auto clients = std::make_shared<ProviderExtensions>(lookup.get(), context.localeSettings().currentTranslations());
    pages.openLibraryManagement =
            [&context, lookup, clients, libraries = QPointer<LibrariesProvider>(providers.libraries),
             hidden = QPointer<HiddenLibrariesProvider>(providers.hiddenLibraries)](QQuickItem *from) {
                // The opener and the libraries provider are required, and without either no sheet
                // opens. The hidden libraries provider is passed on even when it has become null.
                if (!from || !libraries)
                    return;
                LibraryManagementSheetRequest request{
                        .libraries = libraries.data(),
                        .hiddenLibraries = hidden.data(),
                        .onOrderChanged = {},
                        .onToggleVisibility = {},
                        .actions = std::make_shared<OpenerLibraryActions>(
                                from, context.localeSettings().currentTranslations(), *clients),
                };
                // The callback returns void and cannot await the sheet, so its task runs detached,
                // with a text for the failure case.
                runDetached(showLibraryManagementSheet(from, std::move(request)),
                            QStringLiteral("The library management sheet failed"));
            };
    pages.focusSidebar = [](QQuickItem *from) { MainScreenFocusScope::focusSidebarOf(from); };
}

} // namespace

// Returns a state that is already mounted; `owner` is handed to its constructor, and the caller
// gets a plain pointer. The view and many of the providers may be null, in which case the matching
// feature answers with nothing, false or a no-op.
MainScreenState *createMainScreenState(AppContext &context, RootNavigation &navigation, QQuickItem *view,
                                       MainScreenOptions options, QObject *owner, MainScreenProviders providers)
{
    QPointer<QQuickItem> item(view);
    // The view is made while its route is pushed, before it is in the window:
    // the window is then the root navigator's.
    QQuickWindow *window = view ? view->window() : nullptr;
    if (!window && navigation.rootNavigator())
        window = navigation.rootNavigator()->window();
    // With no window from either source there is no focus manager, and the environment then
    // receives null for both the frame scheduler and the key guards.
    FocusManager *focus = window ? FocusManager::of(*window) : nullptr;
    // Designated initializers have to follow the declaration order of the struct's members, so a
    // new entry must go in at its declared place. The remaining parts are assigned one by one
    // further down.
    MainScreenSessionParts parts{
            .frames = focus ? &focus->frames() : nullptr,
            .keyGuards = focus ? &focus->guards() : nullptr,
            .libraries = providers.libraries,
            .hiddenLibraries = providers.hiddenLibraries,
            .isRouteCurrent =
                    [item] {
                        // The scope is looked up at each call and not once up front, because the
                        // view is not yet in the window when these callbacks are made.
                        ProfileNavigationScope *scope = item ? ProfileNavigationScope::maybeOf(item) : nullptr;
                        Navigator *navigator = scope ? scope->navigator() : nullptr;
                        // Counts as current when there is no view, navigator or current route to
                        // say otherwise. Once a route is current, it must contain the view: with a
                        // player on top the answer is false.
                        return !navigator || !navigator->currentRoute() || isWithin(item, navigator->currentRoute());
                    },
            .showMainSnackBar =
                    [nav = QPointer<RootNavigation>(&navigation)](const QString &message) {
                        if (nav)
                            nav->showMainSnackBar(message);
                    },
            .popVideoPlayerIfTop =
                    [item] {
                        ProfileNavigationScope *scope = item ? ProfileNavigationScope::maybeOf(item) : nullptr;
                        if (Navigator *navigator = scope ? scope->navigator() : nullptr)
                            popVideoPlayerIfTop(*navigator);
                    },
            // The runner's borderless full screen, which it tracks and puts back
            // itself (a window manager's full-screen state is not asked for).
            .toggleFullscreen =
                    [fullscreen = &context.fullscreen()] {
                        runDetached(fullscreen->toggleFullscreen(), QStringLiteral("Full-screen toggle failed"));
                    },
            .exitFullscreenIfActive =
                    [fullscreen = &context.fullscreen()] {
                        // The manager comes in as a parameter and not as a capture: the lambda is
                        // a temporary that is gone after this statement, while the coroutine may
                        // still be suspended. Parameters live in the coroutine frame; captures
                        // would dangle. The wrapper also discards any result of the awaited call.
                        runDetached(
                                [](FullscreenStateManager &manager) -> QCoro::Task<void> {
                                    co_await manager.exitFullscreenIfActive();
                                }(*fullscreen),
                                QStringLiteral("Leaving full screen failed"));
                    },
    };
    parts.navigation = &navigation;
    parts.musicPlayback = [nav = QPointer<RootNavigation>(&navigation)]() -> MusicPlaybackService * {
        // Asked of the navigation each time, so the caller gets the service of the session as it
        // is now, or null once the navigation is gone.
        return nav ? nav->sessionMusicPlayback() : nullptr;
    };
    parts.openNowPlaying = [&context, item] {
        if (item)
            runDetached(openNowPlaying(context, item), QStringLiteral("Opening now playing failed"));
    };
    // The watch-together provider of the session current: the main screen
    // sets its media-switch and host-left-the-player callbacks, and opens the
    // host's item while the room still names it.
    parts.setWatchTogetherCallbacks =
            [nav = QPointer<RootNavigation>(&navigation)](MainScreenEnvironment::WatchTogetherCallbacks callbacks) {
                // The provider is checked before either callback is touched, so a failed call
                // changes nothing. Both are then replaced together, and an empty function clears
                // the one set before.
                WatchTogetherProvider *provider = nav ? nav->sessionWatchTogether() : nullptr;
                if (!provider || provider->isDisposed())
                    throw StateError(QStringLiteral("No Watch Together provider in this session"));
                provider->onMediaSwitch = std::move(callbacks.onMediaSwitch);
                provider->onHostExitedPlayer = std::move(callbacks.onHostExitedPlayer);
            };
    parts.navigateToWatchTogetherPlayback = [&context, item, nav = QPointer<RootNavigation>(&navigation)](
                                                    QString ratingKey, QString serverId) {
        // Held through a guarded pointer because the hook below keeps it beyond this call and may
        // run after the session has ended.
        QPointer<WatchTogetherProvider> provider = nav ? nav->sessionWatchTogether() : nullptr;
        VideoPlayerLaunchHooks hooks;
        hooks.currentWatchTogetherMedia = [provider]() -> std::optional<WatchTogetherMedia> {
            if (!provider || provider->isDisposed())
                return std::nullopt;
            const std::optional<WatchSession> &session = provider->session();
            // Both keys are needed to name an item: a session with a rating key but no server id
            // yields no media.
            if (!session || !session->mediaRatingKey || !session->mediaServerId)
                return std::nullopt;
            return WatchTogetherMedia{.ratingKey = *session->mediaRatingKey, .serverId = *session->mediaServerId};
        };
        std::shared_ptr<ScreenVideoPlayerLaunchContext> launch = screenPlayerLaunch(context, item, std::move(hooks));
        // This lambda is not a coroutine, so the error is thrown straight at the caller, before
        // any task exists.
        if (!launch)
            throw StateError(QStringLiteral("No video player to open the Watch Together media in"));
        return navigateToWatchTogetherPlayback(std::move(launch), std::move(ratingKey), std::move(serverId));
    };
    // The Live TV tab shows with a controller whose feature is on.
    parts.iptvEnabled = [iptv = QPointer<IptvController>(providers.iptv)]() -> std::optional<bool> {
        // Keeps three answers apart: no value without a controller, false with the feature off,
        // true with it on. The settings pages' liveTvEnabled folds the first two into false.
        if (!iptv)
            return std::nullopt;
        return iptv->isEnabled();
    };
    // The explore tab shows while a catalogue source is connected.
    parts.hasCatalogSource = [sources = QPointer<CatalogSourcesProvider>(providers.catalogSources)] {
        // The disposed check comes before the query, since a disposed provider can still be a live
        // object that the guarded pointer reports as present.
        return sources && !sources->isDisposed() && sources->hasAnySource();
    };
    // The session's companion-remote host, started with the screen when the
    // server setting is on.
    parts.startCompanionRemoteHost = [nav = QPointer<RootNavigation>(&navigation)]() -> QCoro::Task<bool> {
        // The capture is read before the first suspension and the provider is a local of the
        // coroutine frame, so nothing after the await depends on the lambda object. A missing
        // provider is passed on as null.
        QPointer<CompanionRemoteProvider> provider = nav ? nav->sessionCompanionRemote() : nullptr;
        co_return co_await startCompanionRemoteHost(provider);
    };
    // The parts are moved away here, so every callback has to be set above this line. The
    // environment has no parent until the state exists.
    auto *environment = new ContextMainScreenEnvironment(context, std::move(parts));
    // Forwards the provider's change as the environment's own signal, after which hasCatalogSource
    // can give a new answer. Without a provider there is no signal and that answer stays false.
    if (providers.catalogSources)
        QObject::connect(providers.catalogSources, &CatalogSourcesProvider::changed, environment,
                         &MainScreenEnvironment::catalogSourcesChanged);
    // The tabs whose screens are built get their bodies; the others stand in.
    TabBodyFactory bodies = [&context, providers, rootNavigation = QPointer<RootNavigation>(&navigation)](
                                    NavigationTabId tab,
                                    const LibrariesBodyCallbacks &callbacks) -> std::unique_ptr<TabBodyState> {
        // This factory runs after the enclosing function has returned, which is why `providers` is
        // captured by copy. Each call builds a new body that the caller owns.
        if (tab == NavigationTabId::discover)
            return std::make_unique<DiscoverTabBody>(context, providers.discover, providers.trending);
        if (tab == NavigationTabId::explore)
            return std::make_unique<ExploreTabBody>(context, providers.explore, providers.catalogSources);
        if (tab == NavigationTabId::search)
            return std::make_unique<SearchTabBody>(context);
        if (tab == NavigationTabId::downloads)
            return std::make_unique<DownloadsTabBody>(context);
        if (tab == NavigationTabId::libraries)
            return std::make_unique<LibrariesTabBody>(context, providers.libraries, providers.hiddenLibraries,
                                                      callbacks);
        if (tab == NavigationTabId::liveTv)
            return std::make_unique<LiveTvTabBody>(context, providers.lifecycle, providers.iptv,
                                                   [rootNavigation](const QString &message) {
                                                       if (rootNavigation)
                                                           rootNavigation->showMainSnackBar(message);
                                                   });
        if (tab == NavigationTabId::settings) {
            // A separate object from the outer `environment`: this one serves the settings pages
            // and is shared with them, while the outer one serves the main screen state.
            auto environment = std::make_shared<TrackerScreensEnvironment>();
            environment->trackers = providers.trackers;
            environment->seerr = providers.seerrAccount;
            environment->appTrackers = providers.appTrackers;
            // Settings and texts are fetched at each use, so pages do not hold on to the store or
            // locale that was current when the body was built. The settings pointer can be null.
            environment->settings = [&context] { return context.preferences().settingsOrNull(); };
            environment->libraries = providers.libraries;
            environment->launcher = providers.urlLauncher;
            environment->texts = [&context]() -> const i18n::Translations & { return *context.texts().current(); };
            auto pages = std::make_shared<SettingsScreensEnvironment>();
            // Hands the services over to the pages and leaves the local pointer empty, so its
            // fields must be filled before this line.
            pages->services = std::move(environment);
            fillSettingsRootEnvironment(*pages, context, providers);
            pages->catalogSources = providers.catalogSources;
            pages->setForceTv = [tv = providers.tvDetection](bool on) {
                // The override goes through the detection object when the session supplied one;
                // otherwise it is written directly to the platform detector.
                if (tv)
                    tv->setForceTv(on);
                else
                    PlatformDetector::setTvDetectionResult(on);
            };
            pages->applyCompanionRemoteServer = [nav = rootNavigation](bool on) {
                return applyCompanionRemoteServerSetting(nav ? nav->sessionCompanionRemote() : nullptr, on);
            };
            // The logs and about pages.
            pages->startupDiagnostics = &context.startupDiagnostics();
            pages->devicePerformance = &context.devicePerformance();
            pages->licenses = providers.licenses;
            return std::make_unique<SettingsTabBody>(std::move(pages));
        }
        return makeStandInTabBody(tab, callbacks);
    };
    auto *state =
            new MainScreenState(*environment, std::move(bodies), options, providers.companionRemoteReceiver, owner);
    // The state is unmounted before its children go, so it can still reach it.
    environment->setParent(state);
    // Mounting comes before the hookups below, so no route event, remote command or library
    // selection from them can reach an unmounted state.
    state->mount();
    followRoutes(state, view);
    // While the screen is mounted the commands of the session's companion
    // remote go to the receiver; a screen that went ignores them (a newer
    // main screen of the session puts its own callback in).
    if (QPointer<CompanionRemoteProvider> remote = navigation.sessionCompanionRemote()) {
        QPointer<CompanionRemoteReceiver> receiver(providers.companionRemoteReceiver);
        QPointer<MainScreenState> screen(state);
        // The command slot holds one callback, so this assignment replaces that of an earlier main
        // screen. The mounted check is needed besides the pointer check because a state can be
        // unmounted while the object still exists.
        remote->onCommand = [receiver, screen](const RemoteCommand &command) {
            if (receiver && screen && screen->isMounted())
                receiver->handleCommand(command);
        };
    }
    // A library entry activated on a page over the main screen switches it to
    // that library.
    navigation.profileNavigationRegistry()->attachLibrarySelection(
            state, [screen = QPointer<MainScreenState>(state)](const QString &libraryGlobalKey) {
                // The callback may outlive the screen; a selection arriving after that is dropped.
                if (screen)
                    screen->selectLibrary(libraryGlobalKey);
            });
    return state;
}

} // namespace zorvan
