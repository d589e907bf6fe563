#pragma once

#include "app/screens/main/main_screen.h"

namespace zorvan {

class AppContext;
class AppLifecycleObserver;
class AppTrackers;
class CatalogSourcesProvider;
class CompanionRemoteReceiver;
class DiscoverProvider;
class ExploreProvider;
class HiddenLibrariesProvider;
class IptvController;
class LibrariesProvider;
class LicenseRegistry;
class RootNavigation;
class SeerrAccountProvider;
class TrackersProvider;
class TrendingProvider;
class TvDetectionService;
class UrlLauncher;

// The profile session's providers the main screen and its tabs read; either
// may be absent (no libraries, nothing hidden).
struct MainScreenProviders
{
    LibrariesProvider *libraries = nullptr;
    HiddenLibrariesProvider *hiddenLibraries = nullptr;
    DiscoverProvider *discover = nullptr;
    TrendingProvider *trending = nullptr;
    // The explore tab's rows and the catalogue sources they come from.
    ExploreProvider *explore = nullptr;
    CatalogSourcesProvider *catalogSources = nullptr;
    // The window's foreground state; none counts as always in front.
    AppLifecycleObserver *lifecycle = nullptr;
    // The IPTV side's root; none: no IPTV.
    IptvController *iptv = nullptr;
    // The profile's tracker and Seerr accounts, which the settings tab shows.
    TrackersProvider *trackers = nullptr;
    SeerrAccountProvider *seerrAccount = nullptr;
    // The trackers whose switches the tracker screens flip.
    AppTrackers *appTrackers = nullptr;
    // Opens sign-in pages in the browser.
    UrlLauncher *urlLauncher = nullptr;
    // The process's receiver of companion-remote commands, which the screen
    // wires its tab, home and search actions into.
    CompanionRemoteReceiver *companionRemoteReceiver = nullptr;
    // The run's form-factor detection, whose forced TV mode the appearance
    // settings change.
    TvDetectionService *tvDetection = nullptr;
    // The licences the about page lists; none: no licences.
    const LicenseRegistry *licenses = nullptr;
};

// The main screen's state for the view `view` (MainScreen.qml on the profile
// navigator): its environment over the context and what the window and the
// profile session give (the window's frames and key road, the navigator whose
// current route it checks, the main snack bars of `navigation`, full screen
// as the window's visibility, the exit road) and the session's `providers`;
// the search and libraries tabs get their screens, the others stand-in
// bodies. `owner` owns the state and its environment.
MainScreenState *createMainScreenState(AppContext &context, RootNavigation &navigation, QQuickItem *view,
                                       MainScreenOptions options, QObject *owner, MainScreenProviders providers = {});

} // namespace zorvan
