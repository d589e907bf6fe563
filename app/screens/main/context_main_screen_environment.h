#pragma once

#include "app/screens/main/main_screen_environment.h"
#include "app/utils/async/life_guard.h"
#include "app/utils/base_notifier.h"

#include <QMetaObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

namespace zorvan {

class AppContext;
class HiddenLibrariesProvider;
class LibrariesProvider;
class MusicPlaybackService;
class RootNavigation;

// What the profile session gives its main screen besides the context: its
// own providers, the window's key road and frames, its navigators and
// messengers, and the providers of subsystems that have no service here yet
// (an absent one reads as "not there": no IPTV controller, no catalog source;
// offline follows the context's network reading). Every function may be left
// empty.
struct MainScreenSessionParts
{
    FrameScheduler *frames = nullptr;
    KeyPressGuards *keyGuards = nullptr;
    LibrariesProvider *libraries = nullptr;
    HiddenLibrariesProvider *hiddenLibraries = nullptr;

    std::function<bool()> isRouteCurrent;
    std::function<void(const QString &)> showMainSnackBar;
    std::function<QCoro::Task<void>()> showRequiredProfileSelection;
    std::function<void()> popVideoPlayerIfTop;
    std::function<QCoro::Task<void>()> settleSessionAfterRemoval;

    // The window and the exit road.
    std::function<void()> toggleFullscreen;
    std::function<void()> exitFullscreenIfActive;
    std::function<void(bool)> setPreventClose;
    std::function<QCoro::Task<void>()> requestGracefulExit;
    std::function<void(int)> exitImmediately;

    // Providers of other subsystems.
    std::function<std::optional<bool>()> iptvEnabled;
    std::function<bool()> hasCatalogSource;
    std::function<bool()> isOfflineReported;
    std::function<QCoro::Task<bool>()> startCompanionRemoteHost;
    std::function<QCoro::Task<bool>(QString, QString)> navigateToWatchTogetherPlayback;
    std::function<void(MainScreenEnvironment::WatchTogetherCallbacks)> setWatchTogetherCallbacks;
    std::function<void()> notifyServersConnected;
    // The playback state's shuffle.
    std::function<void()> clearShuffle;
    std::function<void()> startUpdateCheck;
    std::function<void()> warmUpTvKeyboard;
    std::function<bool()> isTv;
    // The session's music service (none outside one), told of its changes,
    // and the now-playing screen the rail's entry opens.
    std::function<MusicPlaybackService *()> musicPlayback;
    QPointer<RootNavigation> navigation;
    std::function<void()> openNowPlaying;
};

// The main screen's environment over the application context and the parts
// of its profile session. It turns the providers' notifications into the
// environment's signals for as long as it lives. UI thread only.
class ContextMainScreenEnvironment final : public MainScreenEnvironment
{
    Q_OBJECT
public:
    ContextMainScreenEnvironment(AppContext &context, MainScreenSessionParts parts, QObject *parent = nullptr);
    ~ContextMainScreenEnvironment() override;

    bool serversOfferLiveTv() const override;
    MultiServerProvider *serverProvider() const override;
    std::optional<bool> iptvEnabled() const override;
    bool hasCatalogSource() const override;
    bool settingsAvailable() const override;
    NavigationTabId startupSection() const override;
    bool showExploreTabSetting() const override;
    bool alwaysKeepSidebarOpen() const override;
    bool companionRemoteServerEnabled() const override;
    bool groupLibrariesByServer() const override;
    const i18n::Translations &texts() const override;
    bool isTv() const override;
    bool isOfflineReported() const override;
    bool hasNetworkConnection() const override;
    bool hasVisibleOnlineServer() const override;
    bool hasOnlineServer() const override;
    bool hasOfflineServer() const override;
    bool hasRegisteredServerClient() const override;
    std::shared_ptr<MediaServerClient> firstOnlineClient() const override;
    std::shared_ptr<MediaServerClient> firstVisibleOnlineClient() const override;
    QCoro::Task<void> checkAndReconnectServers() override;
    std::optional<QString> activeProfileId() const override;
    bool hasActiveProfile() const override;
    bool hasProfiles() const override;
    bool isBinding() const override;
    QCoro::Task<void> initializeActiveProfiles() override;
    bool requiresSelectionOnOpen() const override;
    void startPlexHome() override;
    void startBinder() override;
    QCoro::Task<void> rebindActive() override;
    QCoro::Task<void> initializeUserProfile() override;
    void refreshProfileSettings() override;
    QCoro::Task<bool> hasStoredConnections() override;
    QCoro::Task<void> settleSessionAfterRemoval() override;
    QCoro::Task<void> showRequiredProfileSelection() override;
    QCoro::Task<void> loadAllLibraries() override;
    QCoro::Task<void> refreshLibraries() override;
    void clearLibraries() override;
    void notifyServersConnected() override;
    void refreshDownloadMetadata() override;
    QCoro::Task<bool> awaitDownloadsReady() override;
    void resumeQueuedDownloads(std::shared_ptr<MediaServerClient> client) override;
    QCoro::Task<void> clearVolatileCaches() override;
    QCoro::Task<void> reloadHiddenLibraries() override;
    void clearShuffle() override;
    void toggleFullscreen() override;
    void exitFullscreenIfActive() override;
    void setPreventClose(bool prevent) override;
    void requestExit() override;
    QCoro::Task<void> requestGracefulExit() override;
    void exitImmediately(int code) override;
    void showMainSnackBar(const QString &message) override;
    void startUpdateCheck() override;
    void warmUpTvKeyboard() override;
    void setWatchTogetherCallbacks(WatchTogetherCallbacks callbacks) override;
    QCoro::Task<bool> startCompanionRemoteHost() override;
    QCoro::Task<bool> navigateToWatchTogetherPlayback(const QString &ratingKey, const QString &serverId) override;
    void popVideoPlayerIfTop() override;
    void prepareRail(SideNavigationRailState &rail) override;
    FrameScheduler &frames() override;
    KeyPressGuards *keyGuards() override;
    bool isRouteCurrent() const override;

private:
    AppContext &m_context;
    MainScreenSessionParts m_parts;
    std::unique_ptr<FrameScheduler> m_ownFrames;
    std::optional<NotifierSubscription> m_statusSubscription;
    QList<QMetaObject::Connection> m_connections;
    QList<QMetaObject::Connection> m_railConnections;
    QMetaObject::Connection m_musicConnection;
    LifeGuard m_life;

    // The rail's now-playing entry follows the session's current track.
    void followMusicPlayback(QPointer<SideNavigationRailState> rail);
};

} // namespace zorvan
