// The player screen's route and state: construction, mount and dispose, the
// active route's accessors and the small accessors the other concerns share.

#include "app/screens/video_player/video_player_screen_state.h"

#include "app/widgets/sheets/overlay_sheet.h"

#include "app/focus/focus_node.h"
#include "app/focus/frame_scheduler.h"
#include "app/screens/video_player/video_player_log.h"
#include "app/services/app_context.h"
#include "app/services/platform/discord_rpc_service.h"
#include "app/services/platform/display_mode_service.h"
#include "app/services/platform/fullscreen_state_manager.h"
#include "app/services/playback/media_controls_manager.h"
#include "app/services/playback/playback_progress_tracker.h"
#include "app/services/playback/seek_accumulators.h"
#include "app/services/playback/sleep_timer_service.h"
#include "app/services/playback/video_volume_controller.h"
#include "app/services/servers/multi_server_manager.h"
#include "app/services/settings/preference_services.h"
#include "app/services/settings/settings_service.h"
#include "app/services/startup/app_exit_service.h"
#include "app/services/startup/app_lifecycle.h"
#include "app/services/trackers/tracker_coordinator.h"
#include "app/services/tracks/track_manager.h"
#include "app/services/watch/episode_navigation_service.h"
#include "app/utils/async/task_helpers.h"
#include "app/utils/errors.h"
#include "app/utils/logging/app_logger.h"
#include "app/utils/session_identifier.h"
#include "app/video_controls/overlay/vaze_deraz_oruvered_state.h"
#include "app/video_controls/player_chrome_controller.h"
#include "app/video_controls/player_toast_controller.h"
#include "app/widgets/sheets/overlay_sheet.h"

#include <QTimer>

#include <utility>

namespace zorvan {

namespace {

QCoro::Task<void> awaitFuture(SharedFuture<void> future)
{
    co_await future;
}

} // namespace

QString playbackTransitionText(PlaybackTransition transition)
{
    switch (transition) {
    case PlaybackTransition::idle:
        return QStringLiteral("_PlaybackTransition.idle");
    case PlaybackTransition::switchingSource:
        return QStringLiteral("_PlaybackTransition.switchingSource");
    case PlaybackTransition::reloadingMedia:
        return QStringLiteral("_PlaybackTransition.reloadingMedia");
    case PlaybackTransition::switchingChannel:
        return QStringLiteral("_PlaybackTransition.switchingChannel");
    }
    return {};
}

VideoPlayerScreenState::VideoPlayerScreenState(VideoPlayerScreenArgs args, VideoPlayerScreenEnvironment environment,
                                               QObject *parent)
    : QObject(parent),
      m_args(std::move(args)),
      m_env(std::move(environment)),
      m_currentMetadata(m_args.metadata),
      m_chromeController(std::make_unique<PlayerChromeController>(!(m_env.isTv && m_env.isTv()))),
      m_toastController(std::make_unique<PlayerToastController>()),
      m_episodeNavigationService(std::make_shared<EpisodeNavigationService>()),
      m_lifecycleTransitionChain(SharedFuture<void>::completed())
{
    connect(&m_isBuffering, &ObservableValueBase::changed, this, &VideoPlayerScreenState::overlaysChanged);
    connect(&m_videoReady, &ObservableValueBase::changed, this, &VideoPlayerScreenState::overlaysChanged);
    connect(&m_isExiting, &ObservableValueBase::changed, this, &VideoPlayerScreenState::overlaysChanged);
}

VideoPlayerScreenState::~VideoPlayerScreenState()
{
    unmount();
}

int VideoPlayerScreenState::orientationHoldingScreens(const VideoPlayerActiveRouteGuard &guard)
{
    return guard.orientationHoldingScreens();
}

// ---- the active route ------------------------------------------------------

bool VideoPlayerScreenState::isNavigationActive(const VideoPlayerActiveRouteGuard &guard,
                                                const VideoPlayerLaunchIdentity &identity)
{
    return guard.blocks(identity);
}

std::optional<QString> VideoPlayerScreenState::activeGlobalKey(const VideoPlayerActiveRouteGuard &guard)
{
    if (!guard.activeState())
        return std::nullopt;
    const auto *state = static_cast<const VideoPlayerScreenState *>(guard.activeState());
    return state->m_currentMetadata.globalKey();
}

QCoro::Task<void> VideoPlayerScreenState::navigateToQueueItem(MediaItem item)
{
    if (!canNavigateMediaItems())
        co_return;
    notifyWatchTogetherMediaChange(item);
    co_await navigateToEpisode(std::move(item));
}

// ---- mount and dispose -----------------------------------------------------

void VideoPlayerScreenState::initState()
{
    if (m_env.routeGuard)
        m_env.routeGuard->holdOrientation();
    if (m_env.app)
        m_env.app->fullscreen().beginScope();

    // Subtitles move up out of the controls' way while they show.
    connect(m_chromeController.get(), &PlayerChromeController::changed, this,
            &VideoPlayerScreenState::updateSubtitleMargin);

    PlayerNavigationCoordinator::Callbacks callbacks;
    callbacks.chrome = m_chromeController.get();
    callbacks.isPromptShown = [this] { return m_showPlayNextDialog || m_showStillWatchingPrompt; };
    callbacks.dismissPromptForBack = [this] { dismissPlaybackPromptForBack(); };
    callbacks.areControlsShown = [this] {
        return m_isPlayerInitialized && m_player && m_videoReady.value() && m_chromeController->controlsVisible();
    };
    callbacks.leaveFullscreen = [this]() -> QCoro::Task<bool> {
        if (!m_env.app)
            co_return false;
        const bool left = co_await m_env.app->fullscreen().exitFullscreenIfActive();
        co_return left;
    };
    callbacks.isWindowFullscreen = [this] {
        SettingsService *settings = settingsOrNull();
        if (settings && settings->read(SettingsService::videoPlayerNavigationEnabled))
            return false;
        return m_env.app && m_env.app->fullscreen().playerOwnsFullscreen();
    };
    callbacks.isTouchPlatform = [this] { return deviceIsMobile(); };
    callbacks.exitPlayer = [this] { runDetached(handleBackButton(), QStringLiteral("Player exit failed")); };
    callbacks.goHome = [this] { handleHomeButton(); };
    callbacks.isScreenMounted = [this] { return isMounted(); };
    m_playerNavigationCoordinator = std::make_unique<PlayerNavigationCoordinator>(std::move(callbacks));

    m_currentMetadata = m_args.metadata;
    if (m_env.routeGuard)
        m_env.routeGuard->activate(this, m_args.identity);

    m_effectiveSelectedMediaIndex = m_args.selectedMediaIndex;
    m_selectedMediaSourceId = m_args.selectedMediaSourceId;
    m_playbackSessionIdentifier = generateSessionIdentifier();
    m_playbackTranscodeSessionId = generateSessionIdentifier();
    m_selectedAudioStreamId.reset();
    m_selectedQualityPreset = m_args.selectedQualityPreset.value_or(TranscodeQualityPreset::original);

    appLogger(lcVideoPlayer())
            .debug(QStringLiteral("VideoPlayerScreen initialized for: ") + m_currentMetadata.displayTitle());

    afterFrame([this, alive = liveness()] {
        if (!*alive || !isMounted())
            return;
        if (!m_env.playbackState) {
            appLogger(lcVideoPlayer()).debug(QStringLiteral("Deferred playback state update (provider not ready)"));
            return;
        }
        if (m_env.playbackState->isItemInActiveQueue(m_currentMetadata))
            m_env.playbackState->setCurrentItem(m_currentMetadata);
        else
            m_env.playbackState->clearShuffle();
    });

    m_isPhone = m_env.isPhone && m_env.isPhone();

    if (m_env.lifecycle)
        m_lifecycleSubscription = connect(m_env.lifecycle, &AppLifecycleObserver::changed, this,
                                          [this](AppLifecycleState state) { didChangeAppLifecycleState(state); });
    // The application's exit waits (at most 2 s) for the end of this playback to be reported.
    if (m_env.app)
        m_exitFlush = m_env.app->appExit().addExitFlush([this] { return sendStoppedProgressOnce(); });

    setupCompanionRemoteCallbacks();

    if (m_env.app) {
        m_sleepTimerPromptSubscription = connect(&m_env.app->sleepTimer(), &SleepTimerService::prompt, this, [this] {
            if (isMounted())
                showStillWatchingDialog();
        });
    }

    startPlayerInitialization(false);
}

void VideoPlayerScreenState::dispose()
{
    if (m_env.routeGuard)
        m_env.routeGuard->releaseOrientation();
    ++m_playerInitializationGeneration;
    disconnect(m_lifecycleSubscription);
    disposeFrameRateMatcher();

    if (m_playbackTransitionIdleCompleter) {
        m_playbackTransitionIdleCompleter->setValue();
        m_playbackTransitionIdleCompleter.reset();
    }
    // A pending wait for the profile's settings holds the open (and its
    // player) for up to 2 s: end it on the next turn, where it sees the screen gone.
    for (Promise<void> &wait : std::exchange(m_profileSettingsWaits, {}))
        QTimer::singleShot(0, [wait]() mutable { wait.setValue(); });

    cleanupCompanionRemoteCallbacks();

    if (!m_isReplacingRoute)
        notifyWatchTogetherHostExited();
    detachFromWatchTogetherSession();

    // The stopped report goes out on its own; until it is sent, the exit road waits for it.
    const SharedFuture<void> stopped = sendStoppedProgressOnce();
    m_exitFlush.reset();
    if (m_env.app && !stopped.isReady()) {
        auto handle = std::make_shared<std::shared_ptr<void>>(
                m_env.app->appExit().addExitFlush([stopped] { return stopped; }));
        stopped.onReady([handle] { handle->reset(); });
    }
    runDetached(awaitFuture(stopped), QStringLiteral("Stopped progress flush failed"), LogLevel::debug);

    if (m_progressTracker)
        m_progressTracker->stopTracking();
    if (isLiveTv())
        stopLiveTimelineUpdates();

    detachPipListener();
    m_videoFilterManager.reset();
    clearScrubPreview();

    if (!m_isReplacingRoute && m_env.app)
        m_env.app->sleepTimer().markNeedsRestart();

    for (QCoro::Task<void> &cancel : cancelPlayerStreamSubscriptions(true))
        runDetached(std::move(cancel), QStringLiteral("Failed to cancel player subscriptions"));
    disconnect(m_sleepTimerPromptSubscription);

    if (m_trackManager) {
        m_trackManager->dispose();
        m_trackManager.reset();
    }
    disposePromptTimers();
    disarmHttp503Watchdog();
    disposeLive();

    m_screenFocusNode.clear();

    if (m_mediaControlsManager) {
        std::shared_ptr<MediaControlsManager> manager = std::move(m_mediaControlsManager);
        auto clear = [](std::shared_ptr<MediaControlsManager> manager) -> QCoro::Task<void> {
            co_await manager->clear();
            manager->dispose();
        };
        runDetached(clear(std::move(manager)), QStringLiteral("Failed to clear media controls"));
    }
    m_mediaControlsRouter.reset();

    if (m_env.app) {
        runDetached(m_env.app->discordRpc().stopPlayback(), QStringLiteral("Presence stop failed"));
        runDetached(m_env.app->trackers().stopPlayback(), QStringLiteral("Tracker stop failed"));
    }

    if (m_listensToFullscreenChanges) {
        disconnect(m_fullscreenConnection);
        m_listensToFullscreenChanges = false;
    }
    if (m_env.app)
        m_env.app->fullscreen().endScope();

    if (!m_isReplacingRoute && m_displayModeService
        && (m_displayModeService->modeChanged() || m_displayModeService->hdrChanged())) {
        std::shared_ptr<DisplayModeService> displayMode = m_displayModeService;
        std::shared_ptr<Player> player = m_player;
        auto restore = [](std::shared_ptr<DisplayModeService> displayMode,
                          std::shared_ptr<Player> player) -> QCoro::Task<void> {
            if (displayMode->hdrChanged() && player) {
                try {
                    co_await player->setProperty(QStringLiteral("target-colorspace-hint"), QStringLiteral("no"));
                } catch (...) {
                    appLogger(lcVideoPlayer())
                            .warning(QStringLiteral("Failed to clear the Windows HDR colorspace hint during teardown"),
                                     errorText(std::current_exception()));
                }
            }
            co_await displayMode->restoreAll();
        };
        runDetached(restore(std::move(displayMode), std::move(player)),
                    QStringLiteral("Failed to restore the display mode"));
    }

    wakelockController().setEnabled(false);
    appLogger(lcVideoPlayer()).debug(QStringLiteral("Wakelock disabled"));

    if (!m_isReplacingRoute)
        runDetached(restoreSystemUiAndOrientation(), QStringLiteral("Failed to restore system UI"));

    m_volumeController.reset();
    m_volumeControllerPlayer = nullptr;

    if (std::shared_ptr<Player> player = std::move(m_player)) {
        auto disposePlayer = [](std::shared_ptr<Player> player, bool preserve) -> QCoro::Task<void> {
            co_await player->dispose(preserve);
        };
        runDetached(disposePlayer(std::move(player), m_isReplacingRoute), QStringLiteral("Failed to dispose player"));
    }

    if (m_env.routeGuard)
        m_env.routeGuard->clear(this);
}

// ---- what QML reads and calls ----------------------------------------------

bool VideoPlayerScreenState::isLiveTv() const
{
    return m_args.liveTv != nullptr;
}

QString VideoPlayerScreenState::face() const
{
    if (m_isPlayerInitialized && m_player)
        return QStringLiteral("player");
    if (m_playerInitializationError)
        return QStringLiteral("error");
    return QStringLiteral("loading");
}

QString VideoPlayerScreenState::title() const
{
    return m_currentMetadata.displayTitle();
}

bool VideoPlayerScreenState::showBuffering() const
{
    return !m_isExiting.value() && (m_isBuffering.value() || !m_videoReady.value());
}

SharedFuture<void> VideoPlayerScreenState::playerInitialization() const
{
    return m_playerInitializationFuture.value_or(SharedFuture<void>::completed());
}

void VideoPlayerScreenState::back()
{
    runDetached(handleBackButton(), QStringLiteral("Player exit failed"));
}

void VideoPlayerScreenState::attachScreenFocusNode(FocusNode *node)
{
    if (m_screenFocusNode == node)
        return;
    if (m_screenFocusNode)
        disconnect(m_screenFocusNode, nullptr, this, nullptr);
    m_screenFocusNode = node;
    if (node) {
        node->setDebugLabel(QStringLiteral("VideoPlayerScreen"));
        node->setKeyHandler([this](const AppKeyEvent &event) { return handleScreenKey(event); });
        connect(node, &FocusNode::hasFocusChanged, this, [this] { onScreenFocusChanged(); });
    }
    Q_EMIT stateChanged();
}

void VideoPlayerScreenState::attachScreenItem(QQuickItem *item)
{
    attachScreenFocusNode(item ? FocusNode::of(item, true) : nullptr);
}

void VideoPlayerScreenState::attachSheetHost(OverlaySheetHostState *host)
{
    QPointer<OverlaySheetHostState> sheets(host);
    m_env.hasOpenSheet = [sheets] { return sheets && sheets->isOpen(); };
    m_env.closeTopSheet = [sheets] {
        if (sheets)
            sheets->pop();
    };
}

void VideoPlayerScreenState::onSheetHostPopBlocked()
{
    // A Back key that already acted in this frame is not a second Back.
    BackKeyCoordinator &back = keyGuards().backCoordinator;
    if (m_env.backHandledThisFrame ? m_env.backHandledThisFrame() : back.consumeIfHandled())
        return;
    if (m_env.markBackHandled)
        m_env.markBackHandled();
    else
        back.markHandled();
    handleScreenPlayerNavigation(PlayerNavigationKey::back);
}

void VideoPlayerScreenState::attachPromptFocusNodes(FocusNode *playNextCancel, FocusNode *playNextConfirm,
                                                    FocusNode *stillWatchingPause, FocusNode *stillWatchingContinue)
{
    m_playNextCancelFocusNode = playNextCancel;
    m_playNextConfirmFocusNode = playNextConfirm;
    m_stillWatchingPauseFocusNode = stillWatchingPause;
    m_stillWatchingContinueFocusNode = stillWatchingContinue;
    auto label = [](FocusNode *node, const QString &text) {
        if (node)
            node->setDebugLabel(text);
    };
    label(playNextCancel, QStringLiteral("PlayNextCancel"));
    label(playNextConfirm, QStringLiteral("PlayNextConfirm"));
    label(stillWatchingPause, QStringLiteral("StillWatchingPause"));
    label(stillWatchingContinue, QStringLiteral("StillWatchingContinue"));
}

// ---- shared accessors ------------------------------------------------------

std::optional<MediaSourceInfo> VideoPlayerScreenState::currentMediaInfo() const
{
    if (!m_playbackSession)
        return std::nullopt;
    return m_playbackSession->context.result.mediaInfo;
}

std::optional<QString> VideoPlayerScreenState::playbackPlayMethod() const
{
    if (!m_playbackSession)
        return std::nullopt;
    return m_playbackSession->context.result.playMethod;
}

std::optional<QString> VideoPlayerScreenState::playbackPlaySessionId() const
{
    // The result keeps an empty text for "none"; the reports leave it out then.
    if (!m_playbackSession || m_playbackSession->context.result.playSessionId.isEmpty())
        return std::nullopt;
    return m_playbackSession->context.result.playSessionId;
}

bool VideoPlayerScreenState::effectiveIsOffline() const
{
    return m_playbackSession && m_playbackSession->context.result.isOffline;
}

bool VideoPlayerScreenState::isTranscoding() const
{
    return m_playbackSession && m_playbackSession->context.result.isTranscoding;
}

bool VideoPlayerScreenState::isOfflinePlayback() const
{
    return m_args.isOffline || effectiveIsOffline();
}

QList<MediaVersion> VideoPlayerScreenState::availableVersions() const
{
    if (!m_playbackSession)
        return {};
    return m_playbackSession->context.result.availableVersions;
}

std::shared_ptr<MediaServerClient> VideoPlayerScreenState::getMediaServerClient() const
{
    const std::optional<QString> &serverId = m_currentMetadata.serverId();
    if (!serverId || !m_env.app)
        return nullptr;
    return m_env.app->serverManager().getClient(*serverId);
}

std::shared_ptr<MediaServerClient> VideoPlayerScreenState::getOnlineMediaServerClient() const
{
    const std::optional<QString> &serverId = m_currentMetadata.serverId();
    if (!serverId || !m_env.app || !m_env.app->serverManager().isServerOnline(*serverId))
        return nullptr;
    return m_env.app->serverManager().getClient(*serverId);
}

std::optional<ScrubFrame> VideoPlayerScreenState::getThumbnailData(PlayerDuration position) const
{
    return m_scrubFrames ? m_scrubFrames->frameAt(position) : std::nullopt;
}

SettingsService *VideoPlayerScreenState::settingsOrNull() const
{
    return m_env.app ? m_env.app->preferences().settingsOrNull().get() : nullptr;
}

bool VideoPlayerScreenState::deviceIsTv() const
{
    return m_env.isTv && m_env.isTv();
}

bool VideoPlayerScreenState::deviceIsMobile() const
{
    return m_env.isMobile && m_env.isMobile();
}

void VideoPlayerScreenState::showMessage(const QString &text, bool error, std::optional<qint64> durationMs)
{
    if (isMounted() && m_env.showMessage)
        m_env.showMessage(text, error, durationMs);
}

void VideoPlayerScreenState::afterFrame(std::function<void()> callback)
{
    if (m_env.frames) {
        m_env.frames->addPostFrameCallback(std::move(callback));
        m_env.frames->scheduleFrame();
    } else {
        QMetaObject::invokeMethod(this, std::move(callback), Qt::QueuedConnection);
    }
}

KeyPressGuards &VideoPlayerScreenState::keyGuards()
{
    if (m_env.keyGuards)
        return *m_env.keyGuards;
    if (!m_ownKeyGuards) {
        if (!m_env.frames)
            throw StateError(QStringLiteral("The player screen has no frames to guard its keys with"));
        m_ownKeyGuards = std::make_unique<KeyPressGuards>(*m_env.frames);
    }
    return *m_ownKeyGuards;
}

WakelockController &VideoPlayerScreenState::wakelockController()
{
    if (!m_env.wakelock)
        m_env.wakelock = std::make_shared<WakelockController>(WakelockController::screenSaverInhibitToggle());
    return *m_env.wakelock;
}

} // namespace zorvan
