// The player screen's route and state: construction, open and close, the
// active route's accessors and the small accessors the other concerns share.

#include "app/screens/video_player/video_player_screen_state.h"
#include "app/screens/video_player/video_player_companion_remote.h"
#include "app/screens/video_player/video_player_display_matching.h"
#include "app/screens/video_player/video_player_episodes.h"
#include "app/screens/video_player/video_player_errors.h"
#include "app/screens/video_player/video_player_exit.h"
#include "app/screens/video_player/video_player_layout.h"
#include "app/screens/video_player/video_player_lifecycle.h"
#include "app/screens/video_player/video_player_live_tv.h"
#include "app/screens/video_player/video_player_media_controls.h"
#include "app/screens/video_player/video_player_picture.h"
#include "app/screens/video_player/video_player_playback_services.h"
#include "app/screens/video_player/video_player_prompts.h"
#include "app/screens/video_player/video_player_session.h"
#include "app/screens/video_player/video_player_startup.h"
#include "app/screens/video_player/video_player_transport.h"
#include "app/screens/video_player/video_player_watch_together_bridge.h"

#include "app/composition/context/app_context.h"
#include "app/focus/focus_node.h"
#include "app/focus/frame_scheduler.h"
#include "app/screens/video_player/video_player_log.h"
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
#include "app/services/tracks/track_manager.h"
#include "app/services/watch/episode_navigation_service.h"
#include "app/trackers/services/tracker_coordinator.h"
#include "app/utils/async/await_shared.h"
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

QString playbackTransitionText(PlaybackTransition transition)
{
    // There is no default branch, so a compiler can warn when an enumerator is added without a
    // text. The empty string after the switch covers values outside the enumeration.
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

// The chrome controller's flag is read from m_env because the parameter has already been moved
// from, which requires m_env to be declared before the controller. A missing isTv callback counts
// as not being a TV.
VideoPlayerScreenState::VideoPlayerScreenState(VideoPlayerScreenArgs args, VideoPlayerScreenEnvironment environment,
                                               QObject *parent)
    : QObject(parent),
      m_args(std::move(args)),
      m_env(std::move(environment)),
      m_chromeController(std::make_unique<PlayerChromeController>(!(m_env.isTv && m_env.isTv()))),
      m_toastController(std::make_unique<PlayerToastController>())
{
    // Each part receives a screen that is still being built, so its constructor must not reach for
    // parts that are created further down.
    m_exit = new VideoPlayerExit(*this);
    m_startup = new VideoPlayerStartup(*this);
    m_lifecycle = new VideoPlayerLifecycle(*this);
    m_layout = new VideoPlayerLayout(*this);
    m_transport = new VideoPlayerTransport(*this);
    m_playbackServices = new VideoPlayerPlaybackServices(*this);
    m_displayMatching = new VideoPlayerDisplayMatching(*this);
    m_errors = new VideoPlayerErrors(*this);
    m_session = new VideoPlayerSession(*this);
    m_episodes = new VideoPlayerEpisodes(*this);
    m_prompts = new VideoPlayerPrompts(*this);
    m_mediaControls = new VideoPlayerMediaControls(*this);
    m_picture = new VideoPlayerPicture(*this);
    m_watchTogetherBridge = new VideoPlayerWatchTogetherBridge(*this);
    m_companionRemote = new VideoPlayerCompanionRemote(*this);
    m_liveTv = new VideoPlayerLiveTv(*this);
    // Needs the session part, through which title() reads. Seeding the published value keeps the
    // first update() from announcing a title that has not changed.
    m_publishedTitle = title();
    // These three values are the inputs of showBuffering(), so a change in any of them has to
    // refresh the overlays.
    connect(&m_playbackServices->isBuffering(), &ObservableValueBase::changed, this,
            &VideoPlayerScreenState::overlaysChanged);
    connect(&m_playbackServices->videoReady(), &ObservableValueBase::changed, this,
            &VideoPlayerScreenState::overlaysChanged);
    connect(&m_exit->isExiting(), &ObservableValueBase::changed, this, &VideoPlayerScreenState::overlaysChanged);
}

VideoPlayerScreenState::~VideoPlayerScreenState()
{
    // Closing uses nearly all the parts, so it has to come before the first delete. It returns at
    // once if the screen was never opened or is already closed. The parts then go in the reverse
    // of their creation order, and each pointer is nulled as its part goes.
    close();
    delete m_liveTv;
    m_liveTv = nullptr;
    delete m_companionRemote;
    m_companionRemote = nullptr;
    delete m_watchTogetherBridge;
    m_watchTogetherBridge = nullptr;
    delete m_picture;
    m_picture = nullptr;
    delete m_mediaControls;
    m_mediaControls = nullptr;
    delete m_prompts;
    m_prompts = nullptr;
    delete m_episodes;
    m_episodes = nullptr;
    delete m_session;
    m_session = nullptr;
    delete m_errors;
    m_errors = nullptr;
    delete m_displayMatching;
    m_displayMatching = nullptr;
    delete m_playbackServices;
    m_playbackServices = nullptr;
    delete m_transport;
    m_transport = nullptr;
    delete m_layout;
    m_layout = nullptr;
    delete m_lifecycle;
    m_lifecycle = nullptr;
    delete m_startup;
    m_startup = nullptr;
    delete m_exit;
    m_exit = nullptr;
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
    // The cast relies on open() registering a VideoPlayerScreenState with the guard; a state of
    // another type registered there would make it invalid.
    const auto *state = static_cast<const VideoPlayerScreenState *>(guard.activeState());
    return state->session()->currentMetadata().globalKey();
}

QCoro::Task<void> VideoPlayerScreenState::navigateToQueueItem(MediaItem item)
{
    // Tested before anything is announced, so a screen that may not change the item sends no media
    // change to the session.
    if (!m_watchTogetherBridge->canNavigateMediaItems())
        co_return;
    // Announced before the item is moved into the navigation call, after which it must not be
    // read. The item is a by-value parameter, so it lives on in the coroutine across the wait.
    m_watchTogetherBridge->notifyWatchTogetherMediaChange(item);
    co_await m_episodes->navigateToEpisode(std::move(item));
}

// ---- open and close --------------------------------------------------------

void VideoPlayerScreenState::update(const std::function<void()> &change)
{
    // The change runs first, and the results are then compared with what was last published. An
    // empty change is allowed and simply publishes what differs.
    if (change)
        change();
    const Face shownFace = face();
    const QString error = initializationError();
    // The error text counts as part of the face: if a retry fails with another message, the face
    // is Error both times, yet faceChanged still goes out.
    if (shownFace != m_publishedFace || error != m_publishedError) {
        m_publishedFace = shownFace;
        m_publishedError = error;
        Q_EMIT faceChanged();
    }
    const QString shownTitle = title();
    if (shownTitle != m_publishedTitle) {
        m_publishedTitle = shownTitle;
        Q_EMIT titleChanged();
    }
    // Sent on each call, whether or not the face or title moved, because the change may have
    // touched state that is not compared here.
    Q_EMIT sharedStateChanged();
}

bool VideoPlayerScreenState::updateIfOpen(const std::function<void()> &change)
{
    // For callers that may finish after the screen has closed: the change is then not run at all,
    // and false tells them so.
    if (!isOpen())
        return false;
    update(change);
    return true;
}

void VideoPlayerScreenState::open()
{
    // The phase goes from created to open to closed and never back, so a second open(), or one
    // after close(), does nothing.
    if (m_phase != Phase::created)
        return;
    m_phase = Phase::open;
    // The orientation hold and the fullscreen scope begun here are each ended once in close(); the
    // phase tests keep the pairs balanced.
    if (m_env.routeGuard)
        m_env.routeGuard->holdOrientation();
    if (m_env.app)
        m_env.app->fullscreen().beginScope();

    // Subtitles move up out of the controls' way while they show.
    connect(m_chromeController.get(), &PlayerChromeController::changed, m_layout,
            &VideoPlayerLayout::updateSubtitleMargin);

    // The callbacks capture this screen without a lifetime check. The coordinator that stores them
    // belongs to the exit part, which the screen deletes in its own destructor.
    PlayerNavigationCoordinator::Callbacks callbacks;
    callbacks.chrome = m_chromeController.get();
    callbacks.isPromptShown = [this] {
        return m_prompts->showPlayNextDialog() || m_prompts->showStillWatchingPrompt();
    };
    callbacks.dismissPromptForBack = [this] { m_prompts->dismissPlaybackPromptForBack(); };
    // Controls count as shown only when a player exists and the video is ready. During loading the
    // chrome may say visible while there are no controls for Back to hide.
    callbacks.areControlsShown = [this] {
        return m_startup->isPlayerInitialized() && m_startup->player() && m_playbackServices->videoReady().value()
                && m_chromeController->controlsVisible();
    };
    callbacks.leaveFullscreen = [this]() -> QCoro::Task<bool> {
        if (!m_env.app)
            co_return false;
        const bool left = co_await m_env.app->fullscreen().exitFullscreenIfActive();
        co_return left;
    };
    // With player keyboard navigation enabled the answer is false even in fullscreen. If the
    // settings are not loaded yet, the test is passed over and fullscreen ownership decides.
    callbacks.isWindowFullscreen = [this] {
        SettingsService *settings = settingsOrNull();
        if (settings && settings->read(SettingsService::videoPlayerNavigationEnabled))
            return false;
        return m_env.app && m_env.app->fullscreen().playerOwnsFullscreen();
    };
    callbacks.isTouchPlatform = [this] { return deviceIsMobile(); };
    // The callback is synchronous while leaving is a coroutine, so the exit is started here and a
    // failure is logged.
    callbacks.exitPlayer = [this] { runDetached(m_exit->handleBackButton(), QStringLiteral("Player exit failed")); };
    callbacks.goHome = [this] { m_exit->handleHomeButton(); };
    callbacks.isScreenMounted = [this] { return isOpen(); };
    m_exit->setPlayerNavigationCoordinator(std::make_unique<PlayerNavigationCoordinator>(std::move(callbacks)));

    // Set before the route guard is activated, because activeGlobalKey() reads this metadata
    // through the guard as soon as the screen is registered.
    m_session->setCurrentMetadata(m_args.metadata);
    if (m_env.routeGuard)
        m_env.routeGuard->activate(this, m_args.identity);

    // Two separate identifiers are generated, one for the playback session and one for
    // transcoding. A launch without a quality preset starts with the original quality.
    QString sessionIdentifier = generateSessionIdentifier();
    QString transcodeSessionId = generateSessionIdentifier();
    m_session->beginSelection(m_args.selectedMediaIndex, m_args.selectedMediaSourceId,
                              m_args.selectedQualityPreset.value_or(TranscodeQualityPreset::original),
                              std::move(sessionIdentifier), std::move(transcodeSessionId));

    appLogger(lcVideoPlayer())
            .debug(QStringLiteral("VideoPlayerScreen initialized for: ") + m_session->currentMetadata().displayTitle());

    // Put off until after the frame, by which time the screen may be closed or destroyed; the
    // token is tested first because isOpen() itself needs a living screen.
    afterFrame([this, alive = screenLife().token()] {
        if (!alive.alive() || !isOpen())
            return;
        if (!m_env.playbackState) {
            appLogger(lcVideoPlayer()).debug(QStringLiteral("Deferred playback state update (provider not ready)"));
            return;
        }
        // An item outside the active queue clears the shuffle, so the queue of an earlier playback
        // does not carry over to it.
        if (m_env.playbackState->isItemInActiveQueue(m_session->currentMetadata()))
            m_env.playbackState->setCurrentItem(m_session->currentMetadata());
        else
            m_env.playbackState->clearShuffle();
    });

    // Asked once and kept for the life of the screen; without the callback the device counts as no
    // phone.
    m_isPhone = m_env.isPhone && m_env.isPhone();

    if (m_env.lifecycle)
        m_lifecycleSubscription =
                connect(m_env.lifecycle, &AppLifecycleObserver::changed, this,
                        [this](AppLifecycleState state) { m_lifecycle->didChangeAppLifecycleState(state); });
    // The application's exit waits (at most 2 s) for the end of this playback to be reported.
    if (m_env.app)
        m_exitFlush = m_env.app->appExit().addExitFlush([this] { return m_exit->sendStoppedProgressOnce(); });

    m_companionRemote->setupCompanionRemoteCallbacks();

    if (m_env.app) {
        // The sleep timer belongs to the app context and can raise its prompt at any time, so the
        // handler tests that the screen is still open.
        m_sleepTimerPromptSubscription = connect(&m_env.app->sleepTimer(), &SleepTimerService::prompt, this, [this] {
            if (isOpen())
                m_prompts->showStillWatchingDialog();
        });
    }

    // Comes last, so that the coordinator, the session selection and the subscriptions are already
    // in place when the start begins to use them.
    m_startup->startPlayerInitialization(false);
}

void VideoPlayerScreenState::close()
{
    // Makes close() safe to repeat: the destructor calls it again after an explicit close, and the
    // teardown must run once.
    if (m_phase != Phase::open)
        return;
    // Set before the teardown starts, so whatever it triggers already finds the screen closed:
    // updateIfOpen() and showMessage() do nothing, and the sleep timer's prompt is ignored.
    m_phase = Phase::closed;
    if (m_env.routeGuard)
        m_env.routeGuard->releaseOrientation();
    m_startup->playerInitializations().supersede();
    disconnect(m_lifecycleSubscription);
    m_displayMatching->disposeFrameRateMatcher();

    m_session->releasePlaybackTransitionIdleWaits();
    // A pending wait for the profile's settings holds the open (and its
    // player) for up to 2 s: end it on the next turn, where it sees the screen gone.
    for (Promise<void> &wait : m_startup->takeProfileSettingsWaits())
        QTimer::singleShot(0, [wait]() mutable { wait.setValue(); });

    m_companionRemote->cleanupCompanionRemoteCallbacks();

    // When another player screen replaces this one, the surroundings are handed on instead of
    // restored. The same test below spares the sleep timer, the display mode and the system UI,
    // and it asks the player to preserve what it can.
    if (!m_episodes->isReplacingRoute())
        m_watchTogetherBridge->notifyWatchTogetherHostExited();
    // Follows the notice above, which has to go out while the screen is still attached to the
    // session.
    m_watchTogetherBridge->detachFromWatchTogetherSession();

    // The stopped report goes out on its own; until it is sent, the exit road waits for it.
    const SharedFuture<void> stopped = share(m_exit->sendStoppedProgressOnce());
    // The registration from open() calls into the exit part and must end with the screen. The one
    // that replaces it captures nothing but the shared report, so it can outlive the screen.
    m_exitFlush.reset();
    if (m_env.app && !stopped.isReady()) {
        // The registration lasts as long as its handle is held. The handle sits in a second shared
        // pointer so that the completion callback can own it and reset it: when the report is
        // done, the exit no longer waits for it. A report that is already finished needs none of
        // this.
        auto handle = std::make_shared<std::shared_ptr<void>>(
                m_env.app->appExit().addExitFlush([stopped] { return awaitShared(stopped); }));
        stopped.onReady([handle] { handle->reset(); });
    }
    runDetached(awaitShared(stopped), QStringLiteral("Stopped progress flush failed"), LogLevel::debug);

    // Stopped after the final report has been started, so that the report is made while the
    // tracker is still running.
    if (m_playbackServices->progressTracker())
        m_playbackServices->progressTracker()->stopTracking();
    if (isLiveTv())
        m_liveTv->stopLiveTimelineUpdates();

    m_mediaControls->detachPipListener();
    m_picture->setVideoFilterManager(nullptr);
    m_session->clearScrubPreview();

    if (!m_episodes->isReplacingRoute() && m_env.app)
        m_env.app->sleepTimer().markNeedsRestart();

    // Each cancellation is started and left to run, because close() cannot wait; it may be running
    // inside the destructor.
    for (QCoro::Task<void> &cancel : m_startup->cancelPlayerStreamSubscriptions(true))
        runDetached(std::move(cancel), QStringLiteral("Failed to cancel player subscriptions"));
    disconnect(m_sleepTimerPromptSubscription);

    m_session->disposeTrackManager();
    // From here no countdown can tick on a closed screen and start the next item or pause.
    m_prompts->disposePromptTimers();
    m_errors->disarmHttp503Watchdog();
    m_liveTv->disposeLive();

    m_screenFocusNode.clear();

    if (m_playbackServices->mediaControlsManager()) {
        // Taken out of its part, so the coroutine below holds the manager and can finish clearing
        // it after the part has been deleted.
        std::shared_ptr<MediaControlsManager> manager = m_playbackServices->takeMediaControlsManager();
        // The manager is a parameter, not a capture: the lambda object is gone when this block
        // ends, while a coroutine keeps its parameters until it finishes. The two coroutine
        // lambdas further down follow the same rule.
        auto clear = [](std::shared_ptr<MediaControlsManager> manager) -> QCoro::Task<void> {
            co_await manager->clear();
            manager->dispose();
        };
        runDetached(clear(std::move(manager)), QStringLiteral("Failed to clear media controls"));
    }
    m_playbackServices->dropMediaControlsRouter();

    if (m_env.app) {
        runDetached(m_env.app->discordRpc().stopPlayback(), QStringLiteral("Presence stop failed"));
        runDetached(m_env.app->trackers().stopPlayback(), QStringLiteral("Tracker stop failed"));
    }

    m_startup->stopListeningToFullscreenChanges();
    if (m_env.app)
        m_env.app->fullscreen().endScope();

    const std::shared_ptr<DisplayModeService> &displayModeService = m_displayMatching->displayMode();
    // Nothing is restored if neither the mode nor HDR was changed, or if the next player screen
    // takes over the display as it is.
    if (!m_episodes->isReplacingRoute() && displayModeService
        && (displayModeService->modeChanged() || displayModeService->hdrChanged())) {
        std::shared_ptr<DisplayModeService> displayMode = displayModeService;
        // Copied before takePlayer() below removes the player from the startup part, so the
        // restore can still set a property on it.
        std::shared_ptr<Player> player = m_startup->player();
        auto restore = [](std::shared_ptr<DisplayModeService> displayMode,
                          std::shared_ptr<Player> player) -> QCoro::Task<void> {
            // The colorspace hint is cleared before the display is restored. A failure there is
            // logged and swallowed, so that restoreAll() still runs.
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

    // Switched off here for each way of closing, including a replacement; no wakelock is carried
    // over by this screen.
    wakelockController().setEnabled(false);
    appLogger(lcVideoPlayer()).debug(QStringLiteral("Wakelock disabled"));

    if (!m_episodes->isReplacingRoute())
        runDetached(m_exit->restoreSystemUiAndOrientation(), QStringLiteral("Failed to restore system UI"));

    // Let go before the player is taken out and disposed, since the controller is tied to that
    // player.
    m_startup->releaseVolumeController();

    // Taking the player leaves the startup part without one, so it is disposed once. The flag is
    // true when another player screen replaces this one.
    if (std::shared_ptr<Player> player = m_startup->takePlayer()) {
        auto disposePlayer = [](std::shared_ptr<Player> player, bool preserve) -> QCoro::Task<void> {
            co_await player->dispose(preserve);
        };
        runDetached(disposePlayer(std::move(player), m_episodes->isReplacingRoute()),
                    QStringLiteral("Failed to dispose player"));
    }

    // Withdraws the pointer that open() registered; left in place, activeGlobalKey() could follow
    // it to a destroyed screen.
    if (m_env.routeGuard)
        m_env.routeGuard->clear(this);
}

// ---- what QML reads and calls ----------------------------------------------

const std::optional<QString> &VideoPlayerScreenState::lastPlayerErrorMessage() const
{
    return m_errors->lastPlayerErrorMessage();
}

bool VideoPlayerScreenState::isLiveTv() const
{
    // Decided by the launch arguments alone, so it already holds before a live session exists.
    return m_args.liveTv != nullptr;
}

VideoPlayerScreenState::Face VideoPlayerScreenState::face() const
{
    // Both conditions are needed, and a ready player wins over a stored error. If the flag is set
    // but the player is gone, the face is Error when there is an error text and Loading otherwise.
    if (m_startup->isPlayerInitialized() && m_startup->player())
        return Face::Player;
    if (m_startup->playerInitializationError())
        return Face::Error;
    return Face::Loading;
}

void VideoPlayerScreenState::retry()
{
    m_startup->retryPlayerInitialization();
}

QString VideoPlayerScreenState::title() const
{
    return m_session->currentMetadata().displayTitle();
}

bool VideoPlayerScreenState::showBuffering() const
{
    // A video that is not ready counts as buffering even when the player reports none: buffering
    // false and ready false gives true. Once the exit has begun the answer is false in all cases.
    return !m_exit->isExiting().value()
            && (m_playbackServices->isBuffering().value() || !m_playbackServices->videoReady().value());
}

SharedFuture<void> VideoPlayerScreenState::playerInitialization() const
{
    // Before any initialization has started there is no future to hand out; a completed one lets
    // callers wait without a special case and without hanging.
    return m_startup->playerInitializationFuture().value_or(SharedFuture<void>::completed());
}

void VideoPlayerScreenState::back()
{
    runDetached(m_exit->handleBackButton(), QStringLiteral("Player exit failed"));
}

void VideoPlayerScreenState::attachScreenFocusNode(FocusNode *node)
{
    // Attaching the same node again must not connect a second time, or each focus change would be
    // handled twice.
    if (m_screenFocusNode == node)
        return;
    // Cuts all connections from the old node to this screen, so its focus changes no longer reach
    // the exit part.
    if (m_screenFocusNode)
        disconnect(m_screenFocusNode, nullptr, this, nullptr);
    m_screenFocusNode = node;
    if (node) {
        node->setDebugLabel(QStringLiteral("VideoPlayerScreen"));
        node->setKeyHandler([this](const AppKeyEvent &event) { return m_exit->handleScreenKey(event); });
        connect(node, &FocusNode::hasFocusChanged, this, [this] { m_exit->onScreenFocusChanged(); });
    }
    // Also sent when the node is null, so that readers drop the node they had.
    Q_EMIT screenFocusNodeChanged();
    Q_EMIT sharedStateChanged();
}

void VideoPlayerScreenState::attachScreenItem(QQuickItem *item)
{
    // A null item detaches the current node.
    attachScreenFocusNode(item ? FocusNode::of(item, true) : nullptr);
}

void VideoPlayerScreenState::attachSheetHost(OverlaySheetHostState *host)
{
    // The callbacks hold a weak pointer, so a host that has been destroyed reads as having no open
    // sheet, and closing its top sheet does nothing.
    QPointer<OverlaySheetHostState> sheets(host);
    m_env.hasOpenSheet = [sheets] { return sheets && sheets->isOpen(); };
    // The old host is disconnected even if the new one is null; otherwise its sheets would still
    // report to the prompts.
    disconnect(m_sheetHostConnection);
    if (host) {
        // The signal covers any change of the host's state, so the prompts are told only when no
        // sheet is open after it.
        m_sheetHostConnection = connect(host, &OverlaySheetHostState::stateChanged, this, [this, sheets] {
            if (sheets && !sheets->isOpen())
                m_prompts->onSheetsClosed();
        });
    }
    m_env.closeTopSheet = [sheets] {
        if (sheets)
            sheets->pop();
    };
}

void VideoPlayerScreenState::onSheetHostPopBlocked()
{
    // A Back key that already acted in this frame is not a second Back.
    BackKeyCoordinator &back = keyGuards().backCoordinator;
    // The environment's own frame test takes precedence, and the key guards' coordinator is the
    // fallback. The guards are fetched before either is chosen, so keyGuards() must be able to
    // provide them.
    if (m_env.backHandledThisFrame ? m_env.backHandledThisFrame() : back.consumeIfHandled())
        return;
    // Marked before the navigation runs, so a further blocked pop in the same frame stops at the
    // test above.
    if (m_env.markBackHandled)
        m_env.markBackHandled();
    else
        back.markHandled();
    m_exit->handleScreenPlayerNavigation(PlayerNavigationKey::back);
}

// ---- shared accessors ------------------------------------------------------

bool VideoPlayerScreenState::effectiveIsOffline() const
{
    // False until a playback session exists; the answer comes from how that session was actually
    // resolved.
    return m_session->playbackSession() && m_session->playbackSession()->context.result.isOffline;
}

bool VideoPlayerScreenState::isTranscoding() const
{
    return m_session->playbackSession() && m_session->playbackSession()->context.result.isTranscoding;
}

bool VideoPlayerScreenState::isOfflinePlayback() const
{
    // The launch argument covers the time before there is a session, and the session covers
    // playback that turned out to be offline later.
    return m_args.isOffline || effectiveIsOffline();
}

std::shared_ptr<MediaServerClient> VideoPlayerScreenState::getMediaServerClient() const
{
    // Items without a server id, and a screen without an app context, yield null, so callers must
    // test the result.
    const std::optional<QString> &serverId = m_session->currentMetadata().serverId();
    if (!serverId || !m_env.app)
        return nullptr;
    return m_env.app->serverManager().getClient(*serverId);
}

std::shared_ptr<MediaServerClient> VideoPlayerScreenState::getOnlineMediaServerClient() const
{
    const std::optional<QString> &serverId = m_session->currentMetadata().serverId();
    // Stricter than getMediaServerClient(): a client of a server that is known but offline is held
    // back here.
    if (!serverId || !m_env.app || !m_env.app->serverManager().isServerOnline(*serverId))
        return nullptr;
    return m_env.app->serverManager().getClient(*serverId);
}

SettingsService *VideoPlayerScreenState::settingsOrNull() const
{
    // A plain pointer that gives no ownership. It is null without an app context or while the
    // settings are not available.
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
    // Messages from work that ends after the screen has closed are dropped.
    if (isOpen() && m_env.showMessage)
        m_env.showMessage(text, error, durationMs);
}

void VideoPlayerScreenState::afterFrame(std::function<void()> callback)
{
    if (m_env.frames) {
        // The frame is requested after the callback is queued, because an idle window might
        // otherwise draw none and leave the callback waiting. This path does not tie the callback
        // to the screen, so callers that capture it carry a liveness check.
        m_env.frames->addPostFrameCallback(std::move(callback));
        m_env.frames->scheduleFrame();
    } else {
        // Without a frame scheduler the callback runs on a later turn of the event loop. The
        // screen is its context object, so it is dropped if the screen is destroyed first.
        QMetaObject::invokeMethod(this, std::move(callback), Qt::QueuedConnection);
    }
}

KeyPressGuards &VideoPlayerScreenState::keyGuards()
{
    if (m_env.keyGuards)
        return *m_env.keyGuards;
    // The screen's own guards are built on first use and then kept, since the handled mark of a
    // Back key is lost if each call gets a new set. They need the frame scheduler; without it this
    // throws.
    if (!m_ownKeyGuards) {
        if (!m_env.frames)
            throw StateError(QStringLiteral("The player screen has no frames to guard its keys with"));
        m_ownKeyGuards = std::make_unique<KeyPressGuards>(*m_env.frames);
    }
    return *m_ownKeyGuards;
}

WakelockController &VideoPlayerScreenState::wakelockController()
{
    // Built on first use and stored, so that switching on and switching off reach the same
    // controller.
    if (!m_env.wakelock)
        m_env.wakelock = std::make_shared<WakelockController>(WakelockController::screenSaverInhibitToggle());
    return *m_env.wakelock;
}

// ---- what the parts keep, as the screen's readers see it ---------------------

QString VideoPlayerScreenState::initializationError() const
{
    // No error reads as an empty string, which is also the value update() compares against.
    return m_startup->playerInitializationError().value_or(QString());
}

bool VideoPlayerScreenState::isBuffering() const
{
    return m_playbackServices->isBuffering().value();
}

bool VideoPlayerScreenState::videoReady() const
{
    return m_playbackServices->videoReady().value();
}

bool VideoPlayerScreenState::isExiting() const
{
    return m_exit->isExiting().value();
}

Player *VideoPlayerScreenState::player() const
{
    // Does not own the player and may be null; code that suspends should hold sharedPlayer()
    // instead.
    return m_startup->player().get();
}

const std::shared_ptr<Player> &VideoPlayerScreenState::sharedPlayer() const
{
    // A reference to the startup part's own pointer, which close() empties. Copy it to keep the
    // player alive across a wait.
    return m_startup->player();
}

const std::shared_ptr<TrackManager> &VideoPlayerScreenState::trackManager() const
{
    return m_session->trackManager();
}

const std::optional<MediaItem> &VideoPlayerScreenState::nextEpisode() const
{
    return m_episodes->nextEpisode();
}

VideoVolumeController *VideoPlayerScreenState::volumeControllerFor(const Player *player) const
{
    // The controller is handed out only for the player it was made for. A null player, or one that
    // has since been replaced, gets null, so its volume is not driven through another player's
    // controller.
    return player && m_startup->volumeControllerPlayer() == player ? m_startup->volumeController().get() : nullptr;
}

TranscodeQualityPreset VideoPlayerScreenState::selectedQualityPreset() const
{
    return m_session->selectedQualityPreset();
}

bool VideoPlayerScreenState::isPlayerInitialized() const
{
    return m_startup->isPlayerInitialized();
}

const std::optional<PlaybackSession> &VideoPlayerScreenState::playbackSession() const
{
    return m_session->playbackSession();
}

const MediaItem &VideoPlayerScreenState::currentMetadata() const
{
    return m_session->currentMetadata();
}

PlaybackTransition VideoPlayerScreenState::playbackTransition() const
{
    return m_session->playbackTransition();
}

bool VideoPlayerScreenState::hasFirstFrame() const
{
    return m_playbackServices->hasFirstFrame();
}

bool VideoPlayerScreenState::playbackStartFailed() const
{
    return m_session->playbackStartFailed();
}

void VideoPlayerScreenState::markPlaybackStartFailed()
{
    m_session->markPlaybackStartFailed();
}

PlaybackProgressTracker *VideoPlayerScreenState::progressTracker() const
{
    // Null while no tracker exists, and valid only as long as the playback services keep it.
    return m_playbackServices->progressTracker().get();
}

LiveTvSessionState *VideoPlayerScreenState::liveSession() const
{
    // Null when there is no live session; isLiveTv() can be true before one has been set up.
    return m_liveTv->live().get();
}

} // namespace zorvan
