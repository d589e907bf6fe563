// The keys that reach the player screen itself, the keeping of its focus,
// and the ways out of the player: back, home and the route exit.

#include "app/screens/video_player/video_player_log.h"
#include "app/screens/video_player/video_player_screen_state.h"

#include "app/focus/focus_manager.h"
#include "app/focus/focus_node.h"
#include "app/focus/key_classification.h"
#include "app/i18n/translation_provider.h"
#include "app/services/app_context.h"
#include "app/services/platform/fullscreen_state_manager.h"
#include "app/services/playback/playback_progress_tracker.h"
#include "app/services/settings/settings_service.h"
#include "app/utils/async/task_helpers.h"
#include "app/utils/logging/app_logger.h"
#include "app/video_controls/player_chrome_controller.h"
#include "app/video_controls/player_navigation.h"

namespace zorvan {

// ---- keys ------------------------------------------------------------------

KeyResult VideoPlayerScreenState::handleScreenKey(const AppKeyEvent &event)
{
    // A route lying over the player gets its keys first. Without the callback the player counts as
    // current.
    if (m_env.isRouteCurrent && !m_env.isRouteCurrent())
        return KeyResult::ignored;
    const PlayerNavigationKey key = classifyPlayerNavigationKey(event, false, false);
    if (key != PlayerNavigationKey::none) {
        // Marked on key-down only, before the action runs. Home is left out because it is not a
        // step back.
        if (key != PlayerNavigationKey::home && deviceIsTv() && event.isDown() && m_env.markBackHandled)
            m_env.markBackHandled();
        return handlePlayerNavigationKeyAction(keyGuards(), event, key,
                                               [this, key] { handleScreenPlayerNavigation(key); });
    }
    // Tested ahead of the focus check below, so media keys work even when a control holds the
    // focus. Only key-down runs the command, but the key's other events are consumed as well. With
    // the setting off, the key falls through to the ordinary handling.
    if (const std::optional<TransportCommand> command = classifyTransportKey(event.logicalKey)) {
        SettingsService *settings = settingsOrNull();
        if (settings && settings->read(SettingsService::videoPlayerNavigationEnabled)) {
            if (event.isDown())
                runDetached(remoteTransport(*command, QStringLiteral("Hardware media key")),
                            QStringLiteral("Hardware media key failed"));
            return KeyResult::handled;
        }
    }
    if (!m_screenFocusNode || !m_screenFocusNode->hasPrimaryFocus())
        return KeyResult::ignored;
    if (event.isDown() || event.isRepeat()) {
        const bool requestsNavigation = eventRequestsFocusNavigation(event, m_screenFocusNode, deviceIsTv());
        PlayerChromeController::ShowOptions options;
        // A key other than an arrow always brings up the controls, and focuses play/pause only if
        // it asks for navigation. An arrow shows them only when it asks for navigation.
        if (!isDpadDirection(event.logicalKey)) {
            options.focusPlayPause = requestsNavigation;
            m_chromeController->show(options);
        } else if (requestsNavigation) {
            options.focusPlayPause = true;
            m_chromeController->show(options);
        }
    }
    // Reserved keys are consumed on key-up too, so they do not travel on to handlers further out.
    return isReservedControlKey(event.logicalKey) ? KeyResult::handled : KeyResult::ignored;
}

void VideoPlayerScreenState::handleScreenPlayerNavigation(PlayerNavigationKey key)
{
    // An open sheet takes the back step first, and the player stays. Home skips this and goes
    // straight to the coordinator.
    if (key != PlayerNavigationKey::home && m_env.hasOpenSheet && m_env.hasOpenSheet()) {
        if (m_env.closeTopSheet)
            m_env.closeTopSheet();
        return;
    }
    if (m_playerNavigationCoordinator)
        m_playerNavigationCoordinator->handle(key);
}

// ---- focus -----------------------------------------------------------------

void VideoPlayerScreenState::onScreenFocusChanged()
{
    if (m_screenFocusRestorePending || !m_screenFocusNode || m_screenFocusNode->hasFocus() || !isMounted()
        || m_isExiting.value())
        return;
    // Several focus changes within one frame lead to a single restore.
    m_screenFocusRestorePending = true;
    afterFrame([this, alive = liveness()] {
        if (!*alive)
            return;
        // Cleared before the checks below, so a restore that is refused now does not block a later
        // one.
        m_screenFocusRestorePending = false;
        if (!isMounted() || m_isExiting.value() || !m_screenFocusNode || m_screenFocusNode->hasFocus())
            return;
        // Taking the focus back while another route is on top would steal it from that route.
        if (m_env.isRouteChainCurrent && !m_env.isRouteChainCurrent())
            return;
        m_screenFocusNode->requestFocus();
    });
}

bool VideoPlayerScreenState::primeInitializationNavigationFocus(const AppKeyEvent &)
{
    // The controls prime their own focus once the player is ready; before that
    // the key goes on to the normal focus handling.
    return false;
}

// ---- back, home and exit ---------------------------------------------------

void VideoPlayerScreenState::handleHomeButton()
{
    runDetached(handleBackButton(true), QStringLiteral("Player exit failed"));
}

QCoro::Task<void> VideoPlayerScreenState::handleBackButton(bool navigateHome)
{
    // The first back press only closes a prompt; leaving needs another. Home ignores the prompt
    // and leaves at once.
    if (!navigateHome && (m_showPlayNextDialog || m_showStillWatchingPrompt)) {
        dismissPlaybackPromptForBack();
        co_return;
    }
    if (m_isHandlingBack)
        co_return;
    // Stays set across the awaits below, so a second press during the confirmation or the exit is
    // dropped instead of starting a second exit.
    m_isHandlingBack = true;
    const std::shared_ptr<const bool> alive = liveness();
    // The destructor resets the flag on every way out, exceptions included. It tests liveness
    // first, because the exit may have destroyed the screen by then.
    struct Clear
    {
        VideoPlayerScreenState *self;
        std::shared_ptr<const bool> alive;
        ~Clear()
        {
            if (*alive)
                self->m_isHandlingBack = false;
        }
    } clear{this, alive};

    if (watchTogetherGuestInSession()) {
        const i18n::Translations &texts = *m_env.app->texts().current();
        // Stays false when there is no confirm callback, so a guest then remains in the player.
        bool confirmed = false;
        if (m_env.confirm)
            confirmed = co_await m_env.confirm(texts.watchTogether()->leaveSessionQuestion(),
                                               texts.watchTogether()->leaveSessionConfirm(),
                                               texts.watchTogether()->leave(), true);
        if (!*alive || !confirmed)
            co_return;
        if (isMounted()) {
            try {
                // A failed leave is logged and the exit goes on, so a session error cannot trap
                // the user in the player.
                co_await leaveWatchTogetherSession();
            } catch (...) {
                appLogger(lcVideoPlayer())
                        .error(QStringLiteral("WatchTogether: Session leave failed"),
                               errorText(std::current_exception()));
            }
        }
        if (*alive && isMounted())
            co_await exitPlayerRoute(navigateHome);
        co_return;
    }
    if (isMounted())
        co_await exitPlayerRoute(navigateHome);
}

QCoro::Task<void> VideoPlayerScreenState::exitPlayerRoute(bool navigateHome)
{
    // Tested before the exiting flag is set, so a refused exit leaves the screen's state
    // unchanged.
    if (m_env.canPop && !m_env.canPop())
        co_return;
    const std::shared_ptr<const bool> alive = liveness();
    // Set before the first await, because it also stops the focus keeping above from pulling the
    // focus back while the route closes.
    m_isExiting.setValue(true);
    // The order matters: pause and take the position, report it, leave full screen, then pop.
    // Popping may tear the screen down, so liveness is tested again after the awaits.
    const std::optional<PlayerDuration> position = co_await pauseAndHidePlayerForRouteExit();
    if (!*alive || !isMounted())
        co_return;
    try {
        const SharedFuture<void> stopped = sendStoppedProgressOnce(position);
        co_await stopped;
    } catch (...) {
        appLogger(lcVideoPlayer())
                .debug(QStringLiteral("Stopped progress flush failed"), errorText(std::current_exception()));
    }
    if (!*alive || !isMounted())
        co_return;
    co_await restoreSystemUiAndOrientation();
    if (!*alive || !isMounted())
        co_return;
    finishPlayerNavigation(navigateHome);
}

QCoro::Task<std::optional<PlayerDuration>> VideoPlayerScreenState::pauseAndHidePlayerForRouteExit()
{
    // A local reference keeps the player alive across the pause even if the screen lets go of it.
    const std::shared_ptr<Player> player = m_player;
    if (!player || !m_isPlayerInitialized)
        co_return std::nullopt;
    // Read before the pause is awaited, so the reported position is the one at the moment of
    // leaving. A failed pause still returns it.
    const PlayerDuration position = player->currentPosition();
    if (player->state().playing && !player->state().completed) {
        try {
            co_await pauseWithPlaybackIntent(player);
        } catch (...) {
            appLogger(lcVideoPlayer())
                    .warning(QStringLiteral("Failed to pause player during route exit"),
                             errorText(std::current_exception()));
        }
    }
    co_return position;
}

void VideoPlayerScreenState::finishPlayerNavigation(bool navigateHome)
{
    if (navigateHome) {
        // Taken before the pop, since the pop may run the cleanup that empties it. After the pop
        // only this local copy is used.
        std::function<void()> home = takeSavedCompanionHomeHandler();
        if (m_env.popToFirst)
            m_env.popToFirst();
        if (home)
            home();
        return;
    }
    if (m_env.pop)
        m_env.pop(true);
}

QCoro::Task<void> VideoPlayerScreenState::restoreSystemUiAndOrientation()
{
    // Full screen is left only if the player is marked to do so on closing, and a failure does not
    // stop the exit.
    if (m_exitFullscreenOnPlayerClose && m_env.app) {
        try {
            co_await m_env.app->fullscreen().exitFullscreen();
        } catch (...) {
            appLogger(lcVideoPlayer())
                    .warning(QStringLiteral("Failed to leave full screen"), errorText(std::current_exception()));
        }
    }
    // The system UI and the orientations have no effect on this platform.
}

SharedFuture<void> VideoPlayerScreenState::sendStoppedProgressOnce(std::optional<PlayerDuration> positionOverride)
{
    if (isLiveTv()) {
        // Stopped first, so no periodic update can follow the final stopped report. The position
        // override has no part in live playback.
        stopLiveTimelineUpdates();
        return share(sendLiveTimeline(QStringLiteral("stopped")));
    }
    // Without a tracker there is nothing to report; a completed future lets the caller await the
    // result all the same.
    if (!m_progressTracker)
        return SharedFuture<void>::completed();
    // Failures of the report are logged here, so whoever awaits the shared future sees it finish
    // normally.
    auto flush = [](SharedFuture<void> report) -> QCoro::Task<void> {
        try {
            co_await report;
        } catch (...) {
            appLogger(lcVideoPlayer())
                    .debug(QStringLiteral("Stopped progress flush failed"), errorText(std::current_exception()));
        }
    };
    return share(flush(m_progressTracker->sendStoppedProgressOnce(positionOverride)));
}

} // namespace zorvan
