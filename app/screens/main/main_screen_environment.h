#pragma once

#include "app/services/settings/settings_enums.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace zorvan {

class FrameScheduler;
namespace i18n {
class Translations;
}
struct KeyPressGuards;
class MediaServerClient;
class MultiServerProvider;
class SideNavigationRailState;

// What the main screen reads of the providers and services around it and
// what it asks of them. The profile session gives the main screen one over
// its context and providers (`ContextMainScreenEnvironment`); tests give it a
// recording one. The signals are the providers' notifications the main
// screen listens to. UI thread only.
class MainScreenEnvironment : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // Live TV and explore availability.
    // The multi-server provider's live TV flag (a visible online server offers it).
    virtual bool serversOfferLiveTv() const = 0;
    // The multi-server provider, whose servers with a rejected sign-in the
    // banner above the tabs lists; none: no banner.
    virtual MultiServerProvider *serverProvider() const { return nullptr; }
    // The IPTV feature switch when an IPTV controller exists; none without one.
    virtual std::optional<bool> iptvEnabled() const = 0;
    // The catalog sources provider has a connected source.
    virtual bool hasCatalogSource() const = 0;

    // Settings; `settingsAvailable` false while the settings store is not open.
    virtual bool settingsAvailable() const = 0;
    virtual NavigationTabId startupSection() const = 0;
    virtual bool showExploreTabSetting() const = 0;
    virtual bool alwaysKeepSidebarOpen() const = 0;
    virtual bool companionRemoteServerEnabled() const = 0;
    virtual bool groupLibrariesByServer() const = 0;

    // The texts of the current locale.
    virtual const i18n::Translations &texts() const = 0;

    // Form factor.
    virtual bool isTv() const = 0;

    // Servers and offline mode.
    // The offline mode provider reports offline; false without a provider.
    virtual bool isOfflineReported() const = 0;
    // The device has a network connection (offline for want of one otherwise).
    virtual bool hasNetworkConnection() const { return true; }
    // The multi-server provider has a visible online server.
    virtual bool hasVisibleOnlineServer() const = 0;
    // The server manager has any online server.
    virtual bool hasOnlineServer() const = 0;
    // The server manager lists an offline server.
    virtual bool hasOfflineServer() const = 0;
    // The server manager has at least one client registered.
    virtual bool hasRegisteredServerClient() const = 0;
    // The first of the manager's online clients.
    virtual std::shared_ptr<MediaServerClient> firstOnlineClient() const = 0;
    // The first visible online server that has a client, in online-id order.
    virtual std::shared_ptr<MediaServerClient> firstVisibleOnlineClient() const = 0;
    // Health check of every server, then a reconnect of the offline ones with
    // forced rediscovery.
    virtual QCoro::Task<void> checkAndReconnectServers() = 0;

    // The active profile and its binding.
    virtual std::optional<QString> activeProfileId() const = 0;
    virtual bool hasActiveProfile() const = 0;
    virtual bool hasProfiles() const = 0;
    virtual bool isBinding() const = 0;
    virtual QCoro::Task<void> initializeActiveProfiles() = 0;
    // "require_profile_selection_on_open" on and more than one profile.
    virtual bool requiresSelectionOnOpen() const = 0;
    virtual void startPlexHome() = 0;
    virtual void startBinder() = 0;
    virtual QCoro::Task<void> rebindActive() = 0;
    virtual QCoro::Task<void> initializeUserProfile() = 0;
    virtual void refreshProfileSettings() = 0;
    // The stored connections are not empty.
    virtual QCoro::Task<bool> hasStoredConnections() = 0;
    // Resolves the session after profiles vanished (signs out when none is left).
    virtual QCoro::Task<void> settleSessionAfterRemoval() = 0;
    // Pushes the required-selection profile picker on the root navigator;
    // completes when it is removed.
    virtual QCoro::Task<void> showRequiredProfileSelection() = 0;

    // Online data of the profile session.
    // Gives the libraries provider the aggregation service and loads every library.
    virtual QCoro::Task<void> loadAllLibraries() = 0;
    // The same, as a refresh after an invalidation.
    virtual QCoro::Task<void> refreshLibraries() = 0;
    virtual void clearLibraries() = 0;
    // The offline watch sync's start-up sync (once per service).
    virtual void notifyServersConnected() = 0;
    virtual void refreshDownloadMetadata() = 0;
    // Whether the download provider's initial load has completed.
    virtual QCoro::Task<bool> awaitDownloadsReady() = 0;
    virtual void resumeQueuedDownloads(std::shared_ptr<MediaServerClient> client) = 0;
    // Clears the volatile rows of every API cache.
    virtual QCoro::Task<void> clearVolatileCaches() = 0;
    virtual QCoro::Task<void> reloadHiddenLibraries() = 0;
    virtual void clearShuffle() = 0;

    // Window and application.
    virtual void toggleFullscreen() = 0;
    virtual void exitFullscreenIfActive() = 0;
    virtual void setPreventClose(bool prevent) = 0;
    // The one exit road (AppExitService): ends with exit code 0.
    virtual void requestExit() = 0;
    // A cancelable exit that lets the root state run its exit work.
    virtual QCoro::Task<void> requestGracefulExit() = 0;
    // Ends the process with `code` at once (after a graceful exit failed).
    virtual void exitImmediately(int code) = 0;
    virtual void showMainSnackBar(const QString &message) = 0;
    virtual void startUpdateCheck() = 0;
    virtual void warmUpTvKeyboard() = 0;

    // Companion remote and watch together.
    // The watch-together provider's default media-switch callback and its
    // host-left-the-player callback; unset ones are cleared.
    struct WatchTogetherCallbacks
    {
        std::function<QCoro::Task<bool>(QString ratingKey, QString serverId, QString title)> onMediaSwitch;
        std::function<void()> onHostExitedPlayer;
    };
    virtual void setWatchTogetherCallbacks(WatchTogetherCallbacks callbacks) = 0;
    virtual QCoro::Task<bool> startCompanionRemoteHost() = 0;
    virtual QCoro::Task<bool> navigateToWatchTogetherPlayback(const QString &ratingKey, const QString &serverId) = 0;
    // Pops the top route of the profile session navigator when it is the video
    // player and can be popped.
    virtual void popVideoPlayerIfTop() = 0;

    // Gives the rail what it shows besides the main screen's inputs (its
    // settings, the libraries and the hidden ones).
    virtual void prepareRail(SideNavigationRailState &rail) { Q_UNUSED(rail); }

    // The key road of the window and its frames.
    virtual FrameScheduler &frames() = 0;
    virtual KeyPressGuards *keyGuards() = 0;
    // The main screen's route is the current route of its navigator.
    virtual bool isRouteCurrent() const = 0;

Q_SIGNALS:
    void liveTvSourcesChanged();
    void catalogSourcesChanged();
    void showExploreTabSettingChanged();
    void sidebarPinnedChanged();
    void offlineStatusChanged();
    void activeProfileChanged();
    // A server went online or offline (the manager's status stream).
    void serverStatusChanged();
    // The main window's close button (the window is kept from closing itself).
    void windowCloseRequested();
};

} // namespace zorvan
