/*
 * Serves the main screen from two sources: the application context's services, and m_parts, the
 * hooks and objects that the session hands in at construction. Where a hook is unset, the method
 * falls back to the context, gives a fixed answer or does nothing, so callers need not know which
 * hooks exist. Changes travel the other way, from provider, stream and settings notifications to
 * the base class's signals. prepareRail() also wires a side rail straight to the session's
 * libraries and music, and can be called again for a new rail.
 */
#include "app/screens/main/context_main_screen_environment.h"

#include "app/composition/context/app_context.h"
#include "app/connection/connection_registry.h"
#include "app/focus/frame_scheduler.h"
#include "app/i18n/translation_provider.h"
#include "app/music/services/music_playback_service.h"
#include "app/navigation/root_navigation.h"
#include "app/screens/main/main_screen_log.h"
#include "app/services/plex/plex_home_service.h"
#include "app/services/profiles/active_profile_binder.h"
#include "app/services/profiles/active_profile_provider.h"
#include "app/services/profiles/user_profile_provider.h"
#include "app/services/servers/api_cache.h"
#include "app/services/servers/hidden_libraries_provider.h"
#include "app/services/servers/libraries_provider.h"
#include "app/services/servers/multi_server_provider.h"
#include "app/services/settings/settings_service.h"
#include "app/services/startup/app_exit_service.h"
#include "app/utils/async/task_helpers.h"
#include "app/utils/logging/app_logger.h"
#include "app/utils/platform_detector.h"
#include "app/widgets/bars/side_navigation_rail.h"
#include "app/widgets/text_input/tv_virtual_keyboard.h"

#include <QCoreApplication>

namespace zorvan {

namespace {

// Frames when the session gives none: the callbacks run in a later turn.
class NextTurnFrames final : public FrameScheduler
{
public:
    void addPostFrameCallback(std::function<void()> callback) override
    {
        // Queued delivery means the callback does not run inside the caller's stack but from the
        // application's event loop, whether or not a frame is drawn.
        QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(callback), Qt::QueuedConnection);
    }
    // Nothing to request: the queued callback above wakes the event loop by itself.
    void scheduleFrame() override {}
};

// Whether the engine's start-up recovery has completed: false, with a
// warning, when it failed or there is no engine.
QCoro::Task<bool> mainScreenDownloadRecoveryCompleted(DownloadManagerService *engine)
{
    const AppLogger log = appLogger(lcMainScreen());
    if (!engine) {
        log.warning(QStringLiteral("Downloads are not ready: there is no download engine"));
        co_return false;
    }
    try {
        // The future is kept in a local, so it lives in the coroutine's frame for the whole wait.
        const SharedFuture<void> recovery = engine->recoveryFuture();
        co_await recovery;
    } catch (...) {
        // A failed recovery ends here as a logged false; its exception does not reach the code
        // awaiting the result.
        log.warning(QStringLiteral("Downloads are not ready: their start-up recovery failed"),
                    errorText(std::current_exception()));
        co_return false;
    }
    co_return true;
}

} // namespace

ContextMainScreenEnvironment::ContextMainScreenEnvironment(AppContext &context, MainScreenSessionParts parts,
                                                           QObject *parent)
    : MainScreenEnvironment(parent), m_context(context), m_parts(std::move(parts))
{
    // The fallback is made just when the session gives no scheduler, so frames() has one of the
    // two to return.
    if (!m_parts.frames)
        m_ownFrames = std::make_unique<NextTurnFrames>();
    MultiServerProvider &servers = m_context.serverProvider();
    // One provider change sends two signals, since both the live TV answer and the offline status
    // draw on the servers. The handles are collected for the destructor to cut.
    m_connections << connect(&servers, &MultiServerProvider::changed, this, [this] {
        Q_EMIT liveTvSourcesChanged();
        Q_EMIT offlineStatusChanged();
    });
    m_connections << connect(&m_context.offlineMode(), &OfflineModeProvider::changed, this,
                             [this] { Q_EMIT offlineStatusChanged(); });
    m_connections << connect(&m_context.activeProfileProvider(), &ActiveProfileProvider::changed, this,
                             [this] { Q_EMIT activeProfileChanged(); });
    // The status map itself is not passed on; listeners ask the server queries below for the state
    // they need.
    m_statusSubscription.emplace(m_context.serverManager().statusStream().listen(
            [this](const ServerStatusMap &) { Q_EMIT serverStatusChanged(); }));
    // The settings have to be loaded before this object is built for these two signals to follow
    // them.
    if (std::shared_ptr<SettingsService> settings = m_context.preferences().settingsOrNull()) {
        m_connections << connect(&settings->listenableOf(SettingsCatalogue::showExploreTab),
                                 &ObservableValueBase::changed, this,
                                 [this] { Q_EMIT showExploreTabSettingChanged(); });
        m_connections << connect(&settings->listenableOf(SettingsCatalogue::alwaysKeepSidebarOpen),
                                 &ObservableValueBase::changed, this, [this] { Q_EMIT sidebarPinnedChanged(); });
    }
}

ContextMainScreenEnvironment::~ContextMainScreenEnvironment()
{
    // Ended first, since hasStoredConnections() waits under this life guard and belongs to an
    // object that is going away.
    m_life.end();
    // Cut by hand while the members still exist: QObject would drop these connections too, but
    // later, in the base destructor, after this class's members are gone.
    for (const QMetaObject::Connection &connection : std::as_const(m_connections))
        disconnect(connection);
    // Most of these have the rail as their receiver, so they would outlive this object if the rail
    // did, and the one on sessionMusicPlaybackChanged calls back into this.
    for (const QMetaObject::Connection &connection : std::as_const(m_railConnections))
        disconnect(connection);
}

bool ContextMainScreenEnvironment::serversOfferLiveTv() const
{
    return m_context.serverProvider().hasLiveTv();
}

MultiServerProvider *ContextMainScreenEnvironment::serverProvider() const
{
    return &m_context.serverProvider();
}

std::optional<bool> ContextMainScreenEnvironment::iptvEnabled() const
{
    // No hook gives no value, which the caller can tell apart from a definite false.
    return m_parts.iptvEnabled ? m_parts.iptvEnabled() : std::nullopt;
}

bool ContextMainScreenEnvironment::hasCatalogSource() const
{
    return m_parts.hasCatalogSource && m_parts.hasCatalogSource();
}

bool ContextMainScreenEnvironment::settingsAvailable() const
{
    // The gate for startupSection(), showExploreTabSetting() and alwaysKeepSidebarOpen(), which
    // use the settings pointer without a check; ask this first.
    return m_context.preferences().settingsOrNull() != nullptr;
}

NavigationTabId ContextMainScreenEnvironment::startupSection() const
{
    return m_context.preferences().settingsOrNull()->read(SettingsCatalogue::startupSection);
}

bool ContextMainScreenEnvironment::showExploreTabSetting() const
{
    return m_context.preferences().settingsOrNull()->read(SettingsCatalogue::showExploreTab);
}

bool ContextMainScreenEnvironment::alwaysKeepSidebarOpen() const
{
    return m_context.preferences().settingsOrNull()->read(SettingsCatalogue::alwaysKeepSidebarOpen);
}

bool ContextMainScreenEnvironment::companionRemoteServerEnabled() const
{
    const std::shared_ptr<SettingsService> settings = m_context.preferences().settingsOrNull();
    // Unlike the three getters above, this can be asked before the settings are loaded and then
    // answers false.
    return settings && settings->read(SettingsCatalogue::enableCompanionRemoteServer);
}

bool ContextMainScreenEnvironment::groupLibrariesByServer() const
{
    const std::shared_ptr<SettingsService> settings = m_context.preferences().settingsOrNull();
    return settings && settings->read(SettingsCatalogue::groupLibrariesByServer);
}

const i18n::Translations &ContextMainScreenEnvironment::texts() const
{
    return *m_context.texts().current();
}

bool ContextMainScreenEnvironment::isTv() const
{
    // The session's hook overrides the platform detection; prepareRail() takes the rail's TV mode
    // from here as well.
    return m_parts.isTv ? m_parts.isTv() : PlatformDetector::isTV();
}

bool ContextMainScreenEnvironment::isOfflineReported() const
{
    // A session that reports the offline state itself replaces the context's provider completely;
    // the two answers are not combined.
    if (m_parts.isOfflineReported)
        return m_parts.isOfflineReported();
    return m_context.offlineMode().isOffline();
}

bool ContextMainScreenEnvironment::hasNetworkConnection() const
{
    // With the session's own report in use, the context's offline reason is not consulted, and the
    // network counts as present even while that report says offline.
    if (m_parts.isOfflineReported)
        return true;
    return m_context.offlineMode().offlineReason() != OfflineModeReason::noNetworkConnection;
}

bool ContextMainScreenEnvironment::hasVisibleOnlineServer() const
{
    return m_context.serverProvider().hasConnectedServers();
}

bool ContextMainScreenEnvironment::hasOnlineServer() const
{
    // This and the two queries below ask the server manager, whereas hasVisibleOnlineServer() and
    // firstVisibleOnlineClient() ask the multi-server provider.
    return !m_context.serverManager().onlineServerIds().isEmpty();
}

bool ContextMainScreenEnvironment::hasOfflineServer() const
{
    return !m_context.serverManager().offlineServerIds().isEmpty();
}

bool ContextMainScreenEnvironment::hasRegisteredServerClient() const
{
    return !m_context.serverManager().serverIds().isEmpty();
}

std::shared_ptr<MediaServerClient> ContextMainScreenEnvironment::firstOnlineClient() const
{
    const ServerClientList clients = m_context.serverManager().onlineClients();
    // first() needs a non-empty list, hence the check; no online client gives null.
    return clients.isEmpty() ? nullptr : clients.first().second;
}

std::shared_ptr<MediaServerClient> ContextMainScreenEnvironment::firstVisibleOnlineClient() const
{
    MultiServerProvider &servers = m_context.serverProvider();
    for (const QString &id : servers.onlineServerIds()) {
        // An online id need not have a client: such ids are skipped, and null is returned when
        // none of them has one.
        if (std::shared_ptr<MediaServerClient> client = servers.getClientForServer(id))
            return client;
    }
    return nullptr;
}

QCoro::Task<void> ContextMainScreenEnvironment::checkAndReconnectServers()
{
    MultiServerManager &manager = m_context.serverManager();
    const LifeGuard::Token contextLife = m_context.life().token();
    // The health check is finished before the reconnect starts, so the reconnect works on the
    // state the check left. The wait is tied to the context's life, not to this object's, because
    // what follows touches just the manager, reached through the context, and no member of this
    // class.
    co_await contextLife.guard(manager.checkServerHealth());
    co_await manager.reconnectOfflineServers(true);
}

std::optional<QString> ContextMainScreenEnvironment::activeProfileId() const
{
    return m_context.activeProfileProvider().activeId();
}

bool ContextMainScreenEnvironment::hasActiveProfile() const
{
    return m_context.activeProfileProvider().activeProfile().has_value();
}

bool ContextMainScreenEnvironment::hasProfiles() const
{
    return !m_context.activeProfileProvider().profiles().isEmpty();
}

bool ContextMainScreenEnvironment::isBinding() const
{
    return m_context.activeProfileProvider().isBinding();
}

QCoro::Task<void> ContextMainScreenEnvironment::initializeActiveProfiles()
{
    return m_context.activeProfileProvider().initialize();
}

bool ContextMainScreenEnvironment::requiresSelectionOnOpen() const
{
    const std::shared_ptr<SettingsService> settings = m_context.preferences().settingsOrNull();
    // Settings that are not loaded mean no forced selection, and the provider is then not asked at
    // all.
    return settings && m_context.activeProfileProvider().requiresSelectionOnOpen(*settings);
}

void ContextMainScreenEnvironment::startPlexHome()
{
    // Detached: the caller does not wait for the start, and a failure is reported under the given
    // text instead of being thrown to it.
    runDetached(m_context.plexHomeService().start(), QStringLiteral("Plex Home service start failed"));
}

void ContextMainScreenEnvironment::startBinder()
{
    m_context.activeProfileBinder().start();
}

QCoro::Task<void> ContextMainScreenEnvironment::rebindActive()
{
    return m_context.activeProfileBinder().rebindActive();
}

QCoro::Task<void> ContextMainScreenEnvironment::initializeUserProfile()
{
    return m_context.userProfileProvider().initialize();
}

void ContextMainScreenEnvironment::refreshProfileSettings()
{
    runDetached(m_context.userProfileProvider().refreshProfileSettings(),
                QStringLiteral("Refreshing the profile settings failed"));
}

QCoro::Task<bool> ContextMainScreenEnvironment::hasStoredConnections()
{
    // Tied to this object's life, which the destructor ends; after the wait just the local result
    // is read.
    const auto connections = co_await m_life.guard(m_context.connectionRegistry().list());
    co_return !connections.empty();
}

QCoro::Task<void> ContextMainScreenEnvironment::settleSessionAfterRemoval()
{
    if (m_parts.settleSessionAfterRemoval)
        co_await m_parts.settleSessionAfterRemoval();
}

QCoro::Task<void> ContextMainScreenEnvironment::showRequiredProfileSelection()
{
    if (m_parts.showRequiredProfileSelection)
        co_await m_parts.showRequiredProfileSelection();
}

QCoro::Task<void> ContextMainScreenEnvironment::loadAllLibraries()
{
    if (!m_parts.libraries)
        co_return;
    // The provider is given the data source before the refresh that loads through it. This happens
    // on every call, refreshLibraries() included, since that is the same load.
    m_parts.libraries->initialize(m_context.dataAggregation());
    co_await m_parts.libraries->refresh();
}

QCoro::Task<void> ContextMainScreenEnvironment::refreshLibraries()
{
    return loadAllLibraries();
}

void ContextMainScreenEnvironment::clearLibraries()
{
    if (m_parts.libraries)
        m_parts.libraries->clear();
}

void ContextMainScreenEnvironment::notifyServersConnected()
{
    // The start-up two-way sync of offline watch states (once per run).
    m_context.offlineWatchSync().onServersConnected();
    // The session hears of the connection after the watch-state sync has been told.
    if (m_parts.notifyServersConnected)
        m_parts.notifyServersConnected();
}

void ContextMainScreenEnvironment::refreshDownloadMetadata()
{
    runDetached(m_context.downloadProvider().refreshMetadataFromCache(),
                QStringLiteral("Refreshing the downloads' metadata failed"));
}

QCoro::Task<bool> ContextMainScreenEnvironment::awaitDownloadsReady()
{
    // The engine may be null; the helper then logs that and answers false instead of waiting.
    return mainScreenDownloadRecoveryCompleted(m_context.downloadEngine());
}

void ContextMainScreenEnvironment::resumeQueuedDownloads(std::shared_ptr<MediaServerClient> client)
{
    m_context.downloadProvider().resumeQueuedDownloads(std::move(client));
}

QCoro::Task<void> ContextMainScreenEnvironment::clearVolatileCaches()
{
    return m_context.apiCaches().clearRegisteredVolatile();
}

QCoro::Task<void> ContextMainScreenEnvironment::reloadHiddenLibraries()
{
    // Reloading means running the provider's initialize() again; without a provider the task
    // completes at once.
    if (m_parts.hiddenLibraries)
        co_await m_parts.hiddenLibraries->initialize();
}

void ContextMainScreenEnvironment::clearShuffle()
{
    if (m_parts.clearShuffle)
        m_parts.clearShuffle();
}

void ContextMainScreenEnvironment::toggleFullscreen()
{
    if (m_parts.toggleFullscreen)
        m_parts.toggleFullscreen();
}

void ContextMainScreenEnvironment::exitFullscreenIfActive()
{
    if (m_parts.exitFullscreenIfActive)
        m_parts.exitFullscreenIfActive();
}

void ContextMainScreenEnvironment::setPreventClose(bool prevent)
{
    if (m_parts.setPreventClose)
        m_parts.setPreventClose(prevent);
}

void ContextMainScreenEnvironment::requestExit()
{
    // The wrapper gives runDetached() a task without a value, whatever requestExit() yields. It
    // takes the service as a parameter and captures nothing, because the temporary lambda is gone
    // at the end of this statement while its coroutine may still be running.
    runDetached([](AppExitService &exit) -> QCoro::Task<void> { co_await exit.requestExit(); }(m_context.appExit()),
                QStringLiteral("Exit request failed"));
}

QCoro::Task<void> ContextMainScreenEnvironment::requestGracefulExit()
{
    // In contrast to requestExit(), the caller can await this one, and the session's own way out
    // takes precedence over the context's.
    if (m_parts.requestGracefulExit)
        co_await m_parts.requestGracefulExit();
    else
        co_await m_context.appExit().requestExit();
}

void ContextMainScreenEnvironment::exitImmediately(int code)
{
    // The hook is tried first; without it, the event loop is told to stop with the code, unless an
    // exit is already under way.
    if (m_parts.exitImmediately)
        m_parts.exitImmediately(code);
    else if (!m_context.appExit().isExiting())
        QCoreApplication::exit(code);
    // Otherwise the exit road ends the process itself, after its database close.
}

void ContextMainScreenEnvironment::showMainSnackBar(const QString &message)
{
    if (m_parts.showMainSnackBar)
        m_parts.showMainSnackBar(message);
}

void ContextMainScreenEnvironment::startUpdateCheck()
{
    if (m_parts.startUpdateCheck)
        m_parts.startUpdateCheck();
}

void ContextMainScreenEnvironment::warmUpTvKeyboard()
{
    if (m_parts.warmUpTvKeyboard)
        m_parts.warmUpTvKeyboard();
    else
        warmUpTvVirtualKeyboardText(true);
}

void ContextMainScreenEnvironment::setWatchTogetherCallbacks(WatchTogetherCallbacks callbacks)
{
    if (m_parts.setWatchTogetherCallbacks)
        m_parts.setWatchTogetherCallbacks(std::move(callbacks));
}

QCoro::Task<bool> ContextMainScreenEnvironment::startCompanionRemoteHost()
{
    if (!m_parts.startCompanionRemoteHost)
        co_return false;
    // False stands both for a host that reports it did not start and, above, for a session that
    // has no host to start.
    co_return co_await m_parts.startCompanionRemoteHost();
}

QCoro::Task<bool> ContextMainScreenEnvironment::navigateToWatchTogetherPlayback(const QString &ratingKey,
                                                                                const QString &serverId)
{
    if (!m_parts.navigateToWatchTogetherPlayback)
        co_return false;
    co_return co_await m_parts.navigateToWatchTogetherPlayback(ratingKey, serverId);
}

void ContextMainScreenEnvironment::popVideoPlayerIfTop()
{
    if (m_parts.popVideoPlayerIfTop)
        m_parts.popVideoPlayerIfTop();
}

// Gives the rail its current state and keeps it up to date. Calling it again moves the wiring to
// the rail passed last, so one environment feeds one rail at a time.
void ContextMainScreenEnvironment::prepareRail(SideNavigationRailState &rail)
{
    rail.setTv(isTv());
    rail.attachSettings(m_context.preferences().settingsOrNull().get());
    // Without this cut, a second call would leave the former rail connected and would push twice
    // into a rail passed again.
    for (const QMetaObject::Connection &connection : std::as_const(m_railConnections))
        disconnect(connection);
    m_railConnections.clear();
    QPointer<SideNavigationRailState> target(&rail);
    if (LibrariesProvider *libraries = m_parts.libraries) {
        const auto push = [target, libraries] {
            if (target)
                target->setLibraries(libraries->libraries(), libraries->loadState() == LibrariesLoadState::loading);
        };
        // Pushed once by hand, since the changed signal tells just of later changes. With the rail
        // as receiver, Qt ends the connection when the rail is destroyed.
        push();
        m_railConnections << connect(libraries, &LibrariesProvider::changed, &rail, push);
    }
    if (HiddenLibrariesProvider *hidden = m_parts.hiddenLibraries) {
        const auto push = [target, hidden] {
            if (target)
                target->setHiddenLibraryKeys(hidden->hiddenLibraryKeys());
        };
        push();
        m_railConnections << connect(hidden, &HiddenLibrariesProvider::changed, &rail, push);
    }
    followMusicPlayback(target);
    // The session can replace its playback service while the rail lives, so the rail is then bound
    // to the new one.
    if (RootNavigation *navigation = m_parts.navigation) {
        m_railConnections << connect(navigation, &RootNavigation::sessionMusicPlaybackChanged, &rail,
                                     [this, target] { followMusicPlayback(target); });
    }
    // The one connection here that runs from the rail to the session; its receiver is this object.
    m_railConnections << connect(&rail, &SideNavigationRailState::nowPlayingRequested, this, [this] {
        if (m_parts.openNowPlaying)
            m_parts.openNowPlaying();
    });
}

void ContextMainScreenEnvironment::followMusicPlayback(QPointer<SideNavigationRailState> rail)
{
    // The music connection has its own handle, because it changes with the service and not just
    // with the rail. Cutting it first keeps a former service from overwriting what the new one
    // shows.
    disconnect(m_musicConnection);
    QPointer<MusicPlaybackService> service = m_parts.musicPlayback ? m_parts.musicPlayback() : nullptr;
    // Captures guarded copies and not this, so a run after the rail or the service is destroyed
    // finds null.
    const auto push = [rail, service] {
        if (!rail)
            return;
        // Also the guard for the lines below: the service and its track are dereferenced just when
        // this is true. A paused track gives true here, so the rail shows its title with the
        // animation off.
        const bool current = service && !service->isDisposed() && service->hasCurrentTrack();
        rail->setHasNowPlaying(current);
        rail->setNowPlayingTitle(current ? service->currentTrack()->title().value_or(QString()) : QString());
        rail->setNowPlayingAnimating(current && service->isPlaying());
    };
    // Runs without a service too, and then clears what an earlier one left on the rail.
    push();
    if (service && rail)
        m_musicConnection = connect(service, &MusicPlaybackService::changed, rail, push);
}

FrameScheduler &ContextMainScreenEnvironment::frames()
{
    // The fallback is dereferenced unchecked; it exists because the constructor made it when the
    // session gave no scheduler.
    return m_parts.frames ? *m_parts.frames : *m_ownFrames;
}

KeyPressGuards *ContextMainScreenEnvironment::keyGuards()
{
    return m_parts.keyGuards;
}

bool ContextMainScreenEnvironment::isRouteCurrent() const
{
    // An unset hook counts as true here, the opposite of the other yes-or-no hooks: a session that
    // does not track routes has its main screen treated as the current one.
    return !m_parts.isRouteCurrent || m_parts.isRouteCurrent();
}

} // namespace zorvan
