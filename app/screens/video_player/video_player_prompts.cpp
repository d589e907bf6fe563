// What the end of an item leads to, and the two prompts over the video: the
// play-next prompt (a 5 s countdown with auto-play on, or waiting) that comes
// back as a retry prompt when the next item's server was unavailable, and the
// still-watching prompt the sleep timer raises (pausing after 30 s).

#include "app/screens/video_player/playback_prompt_rules.h"
#include "app/screens/video_player/video_player_log.h"
#include "app/screens/video_player/video_player_screen_state.h"

#include "app/focus/focus_manager.h"
#include "app/focus/focus_node.h"
#include "app/i18n/translation_provider.h"
#include "app/i18n/translations.h"
#include "app/services/app_context.h"
#include "app/services/platform/discord_rpc_service.h"
#include "app/services/playback/playback_progress_tracker.h"
#include "app/services/playback/sleep_timer_service.h"
#include "app/services/settings/preference_services.h"
#include "app/services/settings/settings_service.h"
#include "app/services/trackers/tracker_coordinator.h"
#include "app/utils/async/task_helpers.h"
#include "app/utils/logging/app_logger.h"
#include "app/watch_together/watch_together_provider.h"

namespace zorvan {

namespace {

// Takes the focus away from a prompt button: back to the player's surface.
void unfocusNode(const QPointer<FocusNode> &node, const QPointer<FocusNode> &surface)
{
    // Focus moves only if this very button has it, so callers can pass both buttons of a prompt
    // without pulling focus from elsewhere. With no surface the focus stays where it is.
    if (node && node->hasFocus() && surface)
        surface->requestFocus();
}

} // namespace

bool VideoPlayerScreenState::watchTogetherSessionActive() const
{
    return m_env.watchTogether && m_env.watchTogether->isInSession();
}

bool VideoPlayerScreenState::promptTakesKeyboardFocus() const
{
    if (deviceIsTv())
        return true;
    // Without a screen focus node or its manager the input mode is unknown, and the prompt then
    // leaves the focus alone.
    FocusManager *manager = m_screenFocusNode ? m_screenFocusNode->manager() : nullptr;
    return manager && manager->inputMode().isKeyboardMode();
}

// ---- the end of an item ----------------------------------------------------

QCoro::Task<void> VideoPlayerScreenState::onVideoCompleted(bool completed, bool skipAutoPlayCountdown)
{
    // A second completion is turned away while the adjacent items are being reloaded for the first
    // one, as it is during a source switch or media reload.
    if (isLiveTv() || !completed || m_playbackTransition != PlaybackTransition::idle || m_retryingAdjacentForCompletion
        || !m_env.app)
        co_return;
    // Taken before the first suspension. After each wait below that goes on to use members, this
    // flag is read first, because the screen may have been destroyed meanwhile.
    const std::shared_ptr<const bool> alive = liveness();
    wakelockController().setEnabled(false);

    const std::shared_ptr<Player> player = m_player;
    const PlayerDuration duration = player ? player->state().duration : PlayerDuration(0);
    // An unknown duration, given as zero, is passed on as no position. The report runs on its own;
    // nothing below waits for it.
    const SharedFuture<void> stopped =
            sendStoppedProgressOnce(duration.count() > 0 ? std::optional<PlayerDuration>(duration) : std::nullopt);
    Q_UNUSED(stopped);
    updateMediaControlsPlaybackState();
    runDetached(m_env.app->discordRpc().pausePlayback(), QStringLiteral("Presence update failed"));
    // Position and duration are the same value here, so the trackers see the item at its very end
    // before they are told to stop.
    if (duration.count() > 0)
        m_env.app->trackers().updatePosition(duration, duration);
    runDetached(m_env.app->trackers().stopPlayback(), QStringLiteral("Tracker stop failed"));

    SleepTimerService &sleepTimer = m_env.app->sleepTimer();
    // An armed end-of-video sleep timer wins over the next item. The latch closes first, so a
    // repeated completion cannot notify the timer again.
    if (sleepTimer.endOfVideoArmed() && !m_completionLatch.isLatched()) {
        m_completionLatch.latch();
        sleepTimer.notifyVideoCompleted();
        co_return;
    }
    // When this screen may not change the item, the end is marked as handled and the player stays,
    // with neither a prompt nor an exit.
    if (!canNavigateMediaItems()) {
        m_completionLatch.latch();
        co_return;
    }

    CompletionNavigationAction action = completionNavigationActionFor(m_nextEpisode.has_value(), m_nextEpisodeStatus);
    if (action == CompletionNavigationAction::retryAdjacent) {
        // Set across the wait to block re-entry at the top of this method. It has to be cleared on
        // the failure path too, or later completions would be ignored.
        m_retryingAdjacentForCompletion = true;
        try {
            co_await loadAdjacentEpisodes();
        } catch (...) {
            if (*alive)
                m_retryingAdjacentForCompletion = false;
            throw;
        }
        if (!*alive)
            co_return;
        m_retryingAdjacentForCompletion = false;
        if (!isMounted())
            co_return;
        // Decided afresh from what the reload found. A second retry answer ends in a message
        // instead of another load, so there is at most one reload per completion.
        action = completionNavigationActionFor(m_nextEpisode.has_value(), m_nextEpisodeStatus);
        if (action == CompletionNavigationAction::retryAdjacent) {
            m_completionLatch.latch();
            showMessage(m_env.app->texts().current()->messages()->errorLoadingSeries(), true);
            co_return;
        }
    }

    if (action == CompletionNavigationAction::presentNext) {
        if (m_showPlayNextDialog || m_showStillWatchingPrompt || m_completionLatch.isLatched())
            co_return;
        // Latched before the settings are awaited, so a completion that arrives during that wait
        // finds the latch closed and raises no second prompt.
        m_completionLatch.latch();
        if (pipActive()) {
            co_await playNext();
            co_return;
        }
        // Read before the wait, so the input mode at the moment the item ended decides about the
        // focus.
        const bool keyboardFocus = promptTakesKeyboardFocus();
        const std::shared_ptr<SettingsService> settings = co_await m_env.app->preferences().settings();
        if (!*alive || !isMounted())
            co_return;
        const bool autoPlay = settings->read(SettingsService::autoPlayNextEpisode);
        // Skipping the countdown works only with auto-play on; with it off the prompt still
        // appears and waits for the user.
        if (skipAutoPlayCountdown && autoPlay) {
            co_await playNext();
            co_return;
        }
        setState([&] {
            m_showPlayNextDialog = true;
            // A value of -1 means no countdown: the prompt stays until a button or Back answers
            // it.
            m_autoPlayCountdown = autoPlay ? kPlayNextCountdownSeconds : -1;
        });
        if (keyboardFocus) {
            // Put off until after a frame, so that the prompt just shown can have its button in
            // place. The node is tested because it may still be absent.
            afterFrame([this, alive] {
                if (*alive && m_playNextConfirmFocusNode)
                    m_playNextConfirmFocusNode->requestFocus();
            });
        }
        if (autoPlay)
            startAutoPlayTimer();
        co_return;
    }

    // Any other action means leaving the player. The latch makes that happen once, even if the end
    // is reported again.
    if (!m_completionLatch.isLatched()) {
        m_completionLatch.latch();
        co_await handleBackButton();
    }
}

// ---- the play-next countdown -----------------------------------------------

void VideoPlayerScreenState::startAutoPlayTimer()
{
    if (!canNavigateMediaItems())
        return;
    // The timer object is reused, and stopping it first keeps an earlier countdown from ticking
    // along with the new one.
    if (m_autoPlayTimer)
        m_autoPlayTimer->stop();
    else
        m_autoPlayTimer = std::make_unique<ClockTimer>();
    m_autoPlayTimer->start(
            1000,
            [this, alive = liveness()] {
                if (!*alive)
                    return;
                if (!isMounted()) {
                    m_autoPlayTimer->stop();
                    return;
                }
                // Started at 5, the ticks leave 4, 3, 2, 1 and 0, so the next item starts on the
                // fifth tick. The timer is stopped before playNext() so that no further tick can
                // start it twice.
                setState([&] { --m_autoPlayCountdown; });
                if (m_autoPlayCountdown < 1) {
                    m_autoPlayTimer->stop();
                    runDetached(playNext(), QStringLiteral("Play next failed"));
                }
            },
            true);
}

void VideoPlayerScreenState::cancelAutoPlay()
{
    if (m_autoPlayTimer)
        m_autoPlayTimer->stop();
    // The focus goes back to the player's surface while the prompt is still shown, before its
    // buttons are hidden.
    unfocusPlayNextPrompt();
    // The end sent a stopped report; the user stays on the item.
    if (m_progressTracker)
        m_progressTracker->resumeAfterStoppedReport();
    setState([&] { m_showPlayNextDialog = false; });
}

void VideoPlayerScreenState::unfocusPlayNextPrompt()
{
    unfocusNode(m_playNextCancelFocusNode, m_screenFocusNode);
    unfocusNode(m_playNextConfirmFocusNode, m_screenFocusNode);
}

void VideoPlayerScreenState::unfocusStillWatchingPrompt()
{
    unfocusNode(m_stillWatchingPauseFocusNode, m_screenFocusNode);
    unfocusNode(m_stillWatchingContinueFocusNode, m_screenFocusNode);
}

void VideoPlayerScreenState::dismissPlaybackPromptForBack()
{
    if (m_showPlayNextDialog)
        cancelAutoPlay();
    else if (m_showStillWatchingPrompt)
        dismissStillWatching();
}

void VideoPlayerScreenState::rearmCompletionLatch()
{
    // Both facts are needed: a prompt that waits without a countdown is visible but has no active
    // timer.
    m_completionLatch.rearmIfClear(m_autoPlayTimer && m_autoPlayTimer->isActive(), m_showPlayNextDialog);
}

// ---- the retry prompt ------------------------------------------------------

QCoro::Task<void> VideoPlayerScreenState::presentPlayNextRetryPrompt(bool afterCompletion)
{
    if (!isMounted() || !canNavigateMediaItems() || m_isLoadingNext || m_showPlayNextDialog || m_showStillWatchingPrompt
        || !m_env.app)
        co_return;
    const std::shared_ptr<const bool> alive = liveness();
    const bool keyboardFocus = promptTakesKeyboardFocus();
    const std::shared_ptr<SettingsService> settings = co_await m_env.app->preferences().settings();
    // Tested again because another load or prompt may have begun while the settings were awaited.
    if (!*alive || !isMounted() || m_isLoadingNext || m_showPlayNextDialog)
        co_return;
    const PlayNextRetryPresentation presentation =
            playNextRetryPresentationFor({.afterCompletion = afterCompletion,
                                          .hasNextItem = m_nextEpisode.has_value(),
                                          .lastFailureReason = m_lastPlaybackFailureReason,
                                          .autoPlayNext = settings->read(SettingsService::autoPlayNextEpisode),
                                          .watchTogetherActive = watchTogetherSessionActive(),
                                          .retryCount = m_playNextRetryCount});
    if (presentation == PlayNextRetryPresentation::none)
        co_return;
    // This prompt can also come up without a completion before it; latching here keeps a later end
    // report from raising a prompt over it.
    if (!m_completionLatch.isLatched())
        m_completionLatch.latch();
    const bool countdown = presentation == PlayNextRetryPresentation::countdown;
    // Only retries that start by themselves are counted. The count feeds the choice above, while a
    // waiting prompt needs a press and does not raise it.
    if (countdown)
        ++m_playNextRetryCount;
    setState([&] {
        m_showPlayNextDialog = true;
        m_autoPlayCountdown = countdown ? kPlayNextCountdownSeconds : -1;
    });
    if (keyboardFocus) {
        afterFrame([this, alive] {
            if (*alive && m_playNextConfirmFocusNode)
                m_playNextConfirmFocusNode->requestFocus();
        });
    }
    if (countdown)
        startAutoPlayTimer();
}

// ---- still watching --------------------------------------------------------

void VideoPlayerScreenState::showStillWatchingDialog()
{
    // The play-next prompt has priority; a sleep timer prompt that arrives while it shows is
    // dropped.
    if (m_showPlayNextDialog)
        return;
    const bool keyboardFocus = promptTakesKeyboardFocus();
    setState([&] {
        m_showStillWatchingPrompt = true;
        m_stillWatchingCountdown = kStillWatchingCountdownSeconds;
    });
    if (keyboardFocus) {
        afterFrame([this, alive = liveness()] {
            if (*alive && m_stillWatchingContinueFocusNode)
                m_stillWatchingContinueFocusNode->requestFocus();
        });
    }
    if (m_stillWatchingTimer)
        m_stillWatchingTimer->stop();
    else
        m_stillWatchingTimer = std::make_unique<ClockTimer>();
    m_stillWatchingTimer->start(
            1000,
            [this, alive = liveness()] {
                if (!*alive)
                    return;
                if (!isMounted()) {
                    m_stillWatchingTimer->stop();
                    return;
                }
                // From 30 the count reaches 0 on the thirtieth tick, and the timer is stopped
                // before the timeout runs.
                setState([&] { --m_stillWatchingCountdown; });
                if (m_stillWatchingCountdown < 1) {
                    m_stillWatchingTimer->stop();
                    onStillWatchingTimeout();
                }
            },
            true);
}

// Ends like the pause button, but has no timer to stop, since the last tick has already stopped
// it.
void VideoPlayerScreenState::onStillWatchingTimeout()
{
    unfocusStillWatchingPrompt();
    if (m_player)
        runDetached(pauseWithPlaybackIntent(m_player), QStringLiteral("Pause failed"));
    setState([&] { m_showStillWatchingPrompt = false; });
}

void VideoPlayerScreenState::onStillWatchingContinue()
{
    if (m_stillWatchingTimer)
        m_stillWatchingTimer->stop();
    unfocusStillWatchingPrompt();
    // Continuing restarts the sleep timer; pausing, timing out and dismissing leave it as it is.
    if (m_env.app)
        m_env.app->sleepTimer().restartTimer();
    setState([&] { m_showStillWatchingPrompt = false; });
}

void VideoPlayerScreenState::onStillWatchingPause()
{
    if (m_stillWatchingTimer)
        m_stillWatchingTimer->stop();
    unfocusStillWatchingPrompt();
    if (m_player)
        runDetached(pauseWithPlaybackIntent(m_player), QStringLiteral("Pause failed"));
    setState([&] { m_showStillWatchingPrompt = false; });
}

void VideoPlayerScreenState::dismissStillWatching()
{
    // Stopped before the visibility test, so a countdown cannot outlive its prompt. Dismissing
    // does not pause the video.
    if (m_stillWatchingTimer)
        m_stillWatchingTimer->stop();
    if (!m_showStillWatchingPrompt)
        return;
    unfocusStillWatchingPrompt();
    setState([&] { m_showStillWatchingPrompt = false; });
}

void VideoPlayerScreenState::disposePromptTimers()
{
    // Destroying the timers is not final for the object: both start methods build a new one when
    // the pointer is empty.
    m_autoPlayTimer.reset();
    m_stillWatchingTimer.reset();
}

} // namespace zorvan
