// The keys that reach the player screen itself, the keeping of its focus,
// and the ways out of the player: back, home and the route exit.

#include "app/screens/video_player/video_player_exit.h"
#include "app/screens/video_player/video_player_companion_remote.h"
#include "app/screens/video_player/video_player_live_tv.h"
#include "app/screens/video_player/video_player_log.h"
#include "app/screens/video_player/video_player_playback_services.h"
#include "app/screens/video_player/video_player_prompts.h"
#include "app/screens/video_player/video_player_screen_state.h"
#include "app/screens/video_player/video_player_startup.h"
#include "app/screens/video_player/video_player_transport.h"
#include "app/screens/video_player/video_player_watch_together_bridge.h"

#include "app/composition/context/app_context.h"
#include "app/focus/focus_manager.h"
#include "app/focus/focus_node.h"
#include "app/i18n/translation_provider.h"
#include "app/keys/key_classification.h"
#include "app/services/platform/fullscreen_state_manager.h"
#include "app/services/playback/playback_progress_tracker.h"
#include "app/services/settings/settings_service.h"
#include "app/utils/async/task_helpers.h"
#include "app/utils/logging/app_logger.h"
#include "app/video_controls/player_chrome_controller.h"
#include "app/video_controls/player_navigation.h"

namespace zorvan {

VideoPlayerExit::VideoPlayerExit(VideoPlayerScreenState &screen) : QObject(&screen), m_screen(screen) {}

VideoPlayerExit::~VideoPlayerExit() = default;

// ---- keys ------------------------------------------------------------------

KeyResult VideoPlayerExit::handleScreenKey(const AppKeyEvent &event)
{
    // A screen covered by another route leaves the key alone. When the environment has no such
    // check, the route counts as current.
    if (m_screen.environment().isRouteCurrent && !m_screen.environment().isRouteCurrent())
        return KeyResult::ignored;
    // Keys are tried in a fixed order: navigation first, then hardware transport keys, then those
    // that bring up the controls. The first two work wherever the focus is within the screen; the
    // last needs the screen's own node to hold it.
    const PlayerNavigationKey key = classifyPlayerNavigationKey(event, false, false);
    if (key != PlayerNavigationKey::none) {
        // On a TV the press is marked as handled before the action runs. Home is left out, and so
        // are events other than the key going down.
        if (key != PlayerNavigationKey::home && m_screen.deviceIsTv() && event.isDown()
            && m_screen.environment().markBackHandled)
            m_screen.environment().markBackHandled();
        return handlePlayerNavigationKeyAction(m_screen.keyGuards(), event, key,
                                               [this, key] { handleScreenPlayerNavigation(key); });
    }
    if (const std::optional<TransportCommand> command = classifyTransportKey(event.logicalKey)) {
        SettingsService *settings = m_screen.settingsOrNull();
        if (settings && settings->read(SettingsService::videoPlayerNavigationEnabled)) {
            // The command is sent on the key going down alone, but the other events of the key are
            // consumed too, so a release does not travel on by itself. With the setting off, the
            // key falls through to the checks below.
            if (event.isDown())
                runDetached(m_screen.transport()->remoteTransport(*command, QStringLiteral("Hardware media key")),
                            QStringLiteral("Hardware media key failed"));
            return KeyResult::handled;
        }
    }
    // When a control inside the screen has the primary focus, the key belongs to that control and
    // must not be taken here.
    if (!m_screen.screenFocusNode() || !m_screen.screenFocusNode()->hasPrimaryFocus())
        return KeyResult::ignored;
    if (event.isDown() || event.isRepeat()) {
        const bool requestsNavigation =
                eventRequestsFocusNavigation(event, m_screen.screenFocusNode(), m_screen.deviceIsTv());
        PlayerChromeController::ShowOptions options;
        // A key outside the D-pad shows the controls in any case and moves the focus to play/pause
        // only if it asks for navigation. A D-pad key that does not ask for navigation leaves the
        // controls as they are.
        if (!isDpadDirection(event.logicalKey)) {
            options.focusPlayPause = requestsNavigation;
            m_screen.chromeController()->show(options);
        } else if (requestsNavigation) {
            options.focusPlayPause = true;
            m_screen.chromeController()->show(options);
        }
    }
    // Reserved keys are consumed on release as well; others go on even after they have shown the
    // controls.
    return isReservedControlKey(event.logicalKey) ? KeyResult::handled : KeyResult::ignored;
}

void VideoPlayerExit::handleScreenPlayerNavigation(PlayerNavigationKey key)
{
    // An open sheet takes the back key for itself, so one press closes the sheet and the next
    // reaches the player. Home skips this and goes straight to the coordinator.
    if (key != PlayerNavigationKey::home && m_screen.environment().hasOpenSheet
        && m_screen.environment().hasOpenSheet()) {
        if (m_screen.environment().closeTopSheet)
            m_screen.environment().closeTopSheet();
        return;
    }
    if (m_playerNavigationCoordinator)
        m_playerNavigationCoordinator->handle(key);
}

// ---- focus -----------------------------------------------------------------

void VideoPlayerExit::onScreenFocusChanged()
{
    // The pending flag folds several focus changes before the next frame into one request. Nothing
    // is scheduled while the node still has focus or the player is leaving.
    if (m_screenFocusRestorePending || !m_screen.screenFocusNode() || m_screen.screenFocusNode()->hasFocus()
        || !m_screen.isOpen() || m_isExiting.value())
        return;
    m_screenFocusRestorePending = true;
    // Waiting a frame lets a focus move in progress settle, so focus that lands back within the
    // screen is not pulled away from its new holder.
    m_screen.afterFrame([this, alive = m_screen.screenLife().token()] {
        if (!alive.alive())
            return;
        // Cleared before the other checks, so that a restore given up below does not block later
        // ones.
        m_screenFocusRestorePending = false;
        // The same conditions are asked again, since a frame has passed and any of them may have
        // changed.
        if (!m_screen.isOpen() || m_isExiting.value() || !m_screen.screenFocusNode()
            || m_screen.screenFocusNode()->hasFocus())
            return;
        // With another route on top, such as a dialog, the focus is left to it.
        if (m_screen.environment().isRouteChainCurrent && !m_screen.environment().isRouteChainCurrent())
            return;
        m_screen.screenFocusNode()->requestFocus();
    });
}

bool VideoPlayerExit::primeInitializationNavigationFocus(const AppKeyEvent &)
{
    // The controls prime their own focus once the player is ready; before that
    // the key goes on to the normal focus handling.
    return false;
}

// ---- back, home and exit ---------------------------------------------------

void VideoPlayerExit::handleHomeButton()
{
    runDetached(handleBackButton(true), QStringLiteral("Player exit failed"));
}

QCoro::Task<void> VideoPlayerExit::handleBackButton(bool navigateHome)
{
    // Back closes a visible prompt and leaves the player running. This comes before the busy flag,
    // so a prompt can be dismissed even while an earlier back is still waiting. Home ignores the
    // prompts.
    if (!navigateHome && (m_screen.prompts()->showPlayNextDialog() || m_screen.prompts()->showStillWatchingPrompt())) {
        m_screen.prompts()->dismissPlaybackPromptForBack();
        co_return;
    }
    // A second press while the first waits, for instance on the confirmation, is dropped;
    // otherwise two exits could run side by side.
    if (m_isHandlingBack)
        co_return;
    m_isHandlingBack = true;
    const LifeGuard::Token alive = m_screen.screenLife().token();
    // Resets the busy flag on every way out of the coroutine, exceptions included. It checks the
    // token because the screen may be gone by the time the frame is destroyed.
    struct Clear
    {
        VideoPlayerScreenState *self;
        LifeGuard::Token alive;
        ~Clear()
        {
            if (alive.alive())
                self->exit()->m_isHandlingBack = false;
        }
    } clear{&m_screen, alive};

    if (m_screen.watchTogetherBridge()->watchTogetherGuestInSession()) {
        const i18n::Translations &texts = *m_screen.environment().app->texts().current();
        // Starts as false, so a guest stays in the session when no confirmation can be shown.
        bool confirmed = false;
        if (m_screen.environment().confirm)
            confirmed = co_await m_screen.environment().confirm(texts.watchTogether()->leaveSessionQuestion(),
                                                                texts.watchTogether()->leaveSessionConfirm(),
                                                                texts.watchTogether()->leave(), true);
        if (!alive.alive() || !confirmed)
            co_return;
        if (m_screen.isOpen()) {
            try {
                // A failed leave is logged and the exit goes on, so a broken session cannot hold
                // the user in the player.
                co_await m_screen.watchTogetherBridge()->leaveWatchTogetherSession();
            } catch (...) {
                appLogger(lcVideoPlayer())
                        .error(QStringLiteral("WatchTogether: Session leave failed"),
                               errorText(std::current_exception()));
            }
        }
        if (alive.alive() && m_screen.isOpen())
            co_await exitPlayerRoute(navigateHome);
        co_return;
    }
    if (m_screen.isOpen())
        co_await exitPlayerRoute(navigateHome);
}

QCoro::Task<void> VideoPlayerExit::exitPlayerRoute(bool navigateHome)
{
    // Asked before m_isExiting is set, so a refused exit leaves the screen working as before,
    // focus restore included.
    if (m_screen.environment().canPop && !m_screen.environment().canPop())
        co_return;
    // The steps run in order: pause, report the stop, leave full screen, navigate. Navigation
    // comes last because it may end the screen, and after each wait the exit stops if the screen
    // is gone or closed.
    const LifeGuard::Token alive = m_screen.screenLife().token();
    m_isExiting.setValue(true);
    const std::optional<PlayerDuration> position = co_await pauseAndHidePlayerForRouteExit();
    if (!alive.alive() || !m_screen.isOpen())
        co_return;
    try {
        co_await sendStoppedProgressOnce(position);
    } catch (...) {
        // This matters for live TV, whose report can throw up to here; the tracker's report
        // handles its own failure. Either way the exit continues.
        appLogger(lcVideoPlayer())
                .debug(QStringLiteral("Stopped progress flush failed"), errorText(std::current_exception()));
    }
    if (!alive.alive() || !m_screen.isOpen())
        co_return;
    co_await restoreSystemUiAndOrientation();
    if (!alive.alive() || !m_screen.isOpen())
        co_return;
    finishPlayerNavigation(navigateHome);
}

// Returns the position for the stopped report, or nothing when there is no initialized player. The
// position is read before the pause, so it is the point where the user left. A failed pause is
// logged and the position still returned.
QCoro::Task<std::optional<PlayerDuration>> VideoPlayerExit::pauseAndHidePlayerForRouteExit()
{
    const std::shared_ptr<Player> player = m_screen.sharedPlayer();
    if (!player || !m_screen.startup()->isPlayerInitialized())
        co_return std::nullopt;
    const PlayerDuration position = player->currentPosition();
    if (player->state().playing && !player->state().completed) {
        try {
            co_await m_screen.screenLife().guard(m_screen.transport()->pauseWithPlaybackIntent(player));
        } catch (...) {
            appLogger(lcVideoPlayer())
                    .warning(QStringLiteral("Failed to pause player during route exit"),
                             errorText(std::current_exception()));
        }
    }
    co_return position;
}

void VideoPlayerExit::finishPlayerNavigation(bool navigateHome)
{
    if (navigateHome) {
        // The handler is taken out into a local before popping, because popToFirst may end this
        // screen. From then on only the local is used. It runs after the pop, when the first route
        // is back on top.
        std::function<void()> home = m_screen.companionRemote()->takeSavedCompanionHomeHandler();
        if (m_screen.environment().popToFirst)
            m_screen.environment().popToFirst();
        if (home)
            home();
        return;
    }
    if (m_screen.environment().pop)
        m_screen.environment().pop(true);
}

namespace {

// Runs to its end even when the screen goes meanwhile (the screen's dispose starts it).
QCoro::Task<void> videoPlayerExitLeaveFullscreen(FullscreenStateManager *fullscreen)
{
    if (!fullscreen)
        co_return;
    try {
        co_await fullscreen->exitFullscreen();
    } catch (...) {
        appLogger(lcVideoPlayer())
                .warning(QStringLiteral("Failed to leave full screen"), errorText(std::current_exception()));
    }
}

} // namespace

QCoro::Task<void> VideoPlayerExit::restoreSystemUiAndOrientation()
{
    // The system UI and the orientations have no effect on this platform.
    const bool leave = m_screen.startup()->exitFullscreenOnPlayerClose() && m_screen.environment().app;
    // This is a plain function that returns the helper's task. The helper's frame holds the
    // manager pointer and nothing of this object, so the screen may go while it waits. A null
    // pointer means nothing to leave, and the task ends at once.
    return videoPlayerExitLeaveFullscreen(leave ? &m_screen.environment().app->fullscreen() : nullptr);
}

namespace {

// The tracker's one stopped report, as this caller's wait (none: nothing to send).
QCoro::Task<void> videoPlayerExitFlushStopped(std::optional<SharedFuture<void>> report)
{
    if (!report)
        co_return;
    try {
        co_await *report;
    } catch (...) {
        appLogger(lcVideoPlayer())
                .debug(QStringLiteral("Stopped progress flush failed"), errorText(std::current_exception()));
    }
}

} // namespace

// Not a coroutine itself: it picks the report and returns its task. Live TV sends its timeline and
// ignores the position; its regular updates are stopped first, so that the stopped state comes
// last. Other streams go through the tracker, which gets the position as an override.
QCoro::Task<void> VideoPlayerExit::sendStoppedProgressOnce(std::optional<PlayerDuration> positionOverride)
{
    if (m_screen.isLiveTv()) {
        m_screen.liveTv()->stopLiveTimelineUpdates();
        return m_screen.liveTv()->sendLiveTimeline(QStringLiteral("stopped"));
    }
    // Without a tracker the caller still gets a task to await, one that finishes at once.
    if (!m_screen.playbackServices()->progressTracker())
        return videoPlayerExitFlushStopped(std::nullopt);
    return videoPlayerExitFlushStopped(
            m_screen.playbackServices()->progressTracker()->sendStoppedProgressOnce(positionOverride));
}

} // namespace zorvan
