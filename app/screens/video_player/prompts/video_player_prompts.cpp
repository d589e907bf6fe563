// What the end of an item leads to, and the two prompts over the video: the
// play-next prompt (a 5 s countdown with auto-play on, or waiting) that comes
// back as a retry prompt when the next item's server was unavailable, and the
// still-watching prompt the sleep timer raises (pausing after 30 s).

#include "app/screens/video_player/video_player_prompts.h"
#include "app/screens/video_player/playback_prompt_rules.h"
#include "app/screens/video_player/video_player_episodes.h"
#include "app/screens/video_player/video_player_exit.h"
#include "app/screens/video_player/video_player_log.h"
#include "app/screens/video_player/video_player_media_controls.h"
#include "app/screens/video_player/video_player_playback_services.h"
#include "app/screens/video_player/video_player_screen_state.h"
#include "app/screens/video_player/video_player_session.h"
#include "app/screens/video_player/video_player_transport.h"
#include "app/screens/video_player/video_player_watch_together_bridge.h"

#include "app/composition/context/app_context.h"
#include "app/focus/focus_manager.h"
#include "app/focus/focus_node.h"
#include "app/i18n/translation_provider.h"
#include "app/i18n/translations.h"
#include "app/services/platform/discord_rpc_service.h"
#include "app/services/playback/playback_progress_tracker.h"
#include "app/services/playback/sleep_timer_service.h"
#include "app/services/settings/preference_services.h"
#include "app/services/settings/settings_service.h"
#include "app/trackers/services/tracker_coordinator.h"
#include "app/utils/async/task_helpers.h"
#include "app/utils/logging/app_logger.h"
#include "app/watch_together/providers/watch_together_provider.h"

namespace zorvan {

VideoPlayerPrompts::VideoPlayerPrompts(VideoPlayerScreenState &screen) : QObject(&screen), m_screen(screen)
{
    // The QML notices hang on this signal: publish() compares the views again each time it fires.
    // The methods below therefore change flags and countdowns through m_screen.update() and emit
    // nothing themselves.
    connect(&screen, &VideoPlayerScreenState::sharedStateChanged, this, &VideoPlayerPrompts::publish);
}

VideoPlayerPrompts::~VideoPlayerPrompts() = default;

namespace {

// Takes the focus away from a prompt button: back to the player's surface.
void unfocusNode(const QPointer<FocusNode> &node, const QPointer<FocusNode> &surface)
{
    // Focus moves only if the button holds it, so focus that is already elsewhere is not pulled
    // back to the surface.
    if (node && node->hasFocus() && surface)
        surface->requestFocus();
}

} // namespace

bool VideoPlayerWatchTogetherBridge::watchTogetherSessionActive() const
{
    return m_screen.environment().watchTogether && m_screen.environment().watchTogether->isInSession();
}

// A TV has no pointer, so a prompt always takes the focus there. Elsewhere it does so only in
// keyboard mode, and without a focus node or manager the answer is no.
bool VideoPlayerPrompts::promptTakesKeyboardFocus() const
{
    if (m_screen.deviceIsTv())
        return true;
    FocusManager *manager = m_screen.screenFocusNode() ? m_screen.screenFocusNode()->manager() : nullptr;
    return manager && manager->inputMode().isKeyboardMode();
}

// ---- the end of an item ----------------------------------------------------

QCoro::Task<void> VideoPlayerPrompts::onVideoCompleted(bool completed, bool skipAutoPlayCountdown)
{
    // m_retryingAdjacentForCompletion turns away a second completion while the neighbours are
    // being reloaded further down. The completion latch is not tested here but at the outcomes
    // below, where it keeps one end of an item from prompting or leaving twice.
    if (m_screen.isLiveTv() || !completed || m_screen.session()->playbackTransition() != PlaybackTransition::idle
        || m_retryingAdjacentForCompletion || !m_screen.environment().app)
        co_return;
    const LifeGuard::Token alive = m_screen.screenLife().token();
    m_screen.wakelockController().setEnabled(false);

    const std::shared_ptr<Player> player = m_screen.sharedPlayer();
    // An unknown duration counts as 0. The stopped report then carries no position and the
    // trackers' position is left alone.
    const PlayerDuration duration = player ? player->state().duration : PlayerDuration(0);
    // The stopped report goes out on its own; nothing here waits for it.
    m_screen.exit()->sendStoppedProgressOnce(duration.count() > 0 ? std::optional<PlayerDuration>(duration)
                                                                  : std::nullopt);
    m_screen.mediaControls()->updateMediaControlsPlaybackState();
    runDetached(m_screen.environment().app->discordRpc().pausePlayback(), QStringLiteral("Presence update failed"));
    // The position is moved to the full duration before stopPlayback() starts, so the trackers
    // stop at the end of the item.
    if (duration.count() > 0)
        m_screen.environment().app->trackers().updatePosition(duration);
    runDetached(m_screen.environment().app->trackers().stopPlayback(), QStringLiteral("Tracker stop failed"));

    SleepTimerService &sleepTimer = m_screen.environment().app->sleepTimer();
    // A sleep timer set to the end of the video comes before any next item. Latching first makes a
    // repeated completion skip this branch, so the timer is told once until the latch is re-armed.
    if (sleepTimer.endOfVideoArmed() && !m_completionLatch.isLatched()) {
        m_completionLatch.latch();
        sleepTimer.notifyVideoCompleted();
        co_return;
    }
    // Someone who may not change the item in a watch-together session stays on the ended one: no
    // prompt, no exit.
    if (!m_screen.watchTogetherBridge()->canNavigateMediaItems()) {
        m_completionLatch.latch();
        co_return;
    }

    CompletionNavigationAction action = completionNavigationActionFor(m_screen.episodes()->nextEpisode().has_value(),
                                                                      m_screen.episodes()->nextEpisodeStatus());
    if (action == CompletionNavigationAction::retryAdjacent) {
        // The flag goes up before the await and must come down on every path that leaves this
        // object alive, or later completions would be ignored. After a throw it is cleared only if
        // the token still holds, because the member is gone with the screen.
        m_retryingAdjacentForCompletion = true;
        try {
            co_await m_screen.episodes()->loadAdjacentEpisodes();
        } catch (...) {
            if (alive.alive())
                m_retryingAdjacentForCompletion = false;
            throw;
        }
        if (!alive.alive())
            co_return;
        m_retryingAdjacentForCompletion = false;
        if (!m_screen.isOpen())
            co_return;
        // The fresh lookup is judged once more, and there is no second reload. A next item found
        // now leads to the prompt, a lookup that found none leads to the exit, and another failure
        // latches, shows the message and stays on the item.
        action = completionNavigationActionFor(m_screen.episodes()->nextEpisode().has_value(),
                                               m_screen.episodes()->nextEpisodeStatus());
        if (action == CompletionNavigationAction::retryAdjacent) {
            m_completionLatch.latch();
            m_screen.showMessage(m_screen.environment().app->texts().current()->messages()->errorLoadingSeries(), true);
            co_return;
        }
    }

    if (action == CompletionNavigationAction::presentNext) {
        if (m_showPlayNextDialog || m_showStillWatchingPrompt || m_completionLatch.isLatched())
            co_return;
        // Latched before the awaits below, so a completion that arrives while the settings load is
        // stopped by the check above.
        m_completionLatch.latch();
        // In picture-in-picture no prompt is raised; the next item starts at once, whatever the
        // auto-play setting says.
        if (m_screen.mediaControls()->pipActive()) {
            co_await m_screen.episodes()->playNext();
            co_return;
        }
        // Taken before the settings load suspends, so it reflects the input mode at the moment the
        // item ended.
        const bool keyboardFocus = promptTakesKeyboardFocus();
        const std::shared_ptr<SettingsService> settings = co_await m_screen.environment().app->preferences().settings();
        if (!alive.alive() || !m_screen.isOpen())
            co_return;
        const bool autoPlay = settings->read(SettingsService::autoPlayNextEpisode);
        if (skipAutoPlayCountdown && autoPlay) {
            co_await m_screen.episodes()->playNext();
            co_return;
        }
        m_screen.update([&] {
            m_showPlayNextDialog = true;
            // -1 marks a prompt without a countdown, which waits for the user.
            m_autoPlayCountdown = autoPlay ? kPlayNextCountdownSeconds : -1;
        });
        if (keyboardFocus) {
            // The focus request waits for a frame because the prompt has only just been switched
            // on. By then the screen or the button may be gone, hence both tests.
            m_screen.afterFrame([this, alive] {
                if (alive.alive() && m_playNextConfirmFocusNode)
                    m_playNextConfirmFocusNode->requestFocus();
            });
        }
        if (autoPlay)
            startAutoPlayTimer();
        co_return;
    }

    if (!m_completionLatch.isLatched()) {
        m_completionLatch.latch();
        // Leaving under an open sheet would hand the keys meant for it to
        // the page below (a Return on the item's Play starts it again).
        if (m_screen.environment().hasOpenSheet && m_screen.environment().hasOpenSheet()) {
            // Only noted here; onSheetsClosed() carries out the exit.
            m_exitWhenSheetsClose = true;
            co_return;
        }
        co_await m_screen.exit()->handleBackButton();
    }
}

// The exchange clears the pending exit even when the other conditions stop it, so an old request
// cannot close the player the next time a sheet is closed.
void VideoPlayerPrompts::onSheetsClosed()
{
    // A restart from the sheet (a seek back, another item) re-armed the latch.
    if (!std::exchange(m_exitWhenSheetsClose, false) || !m_completionLatch.isLatched() || !m_screen.isOpen())
        return;
    runDetached(m_screen.exit()->handleBackButton(), QStringLiteral("Player exit failed"));
}

// ---- the play-next countdown -----------------------------------------------

void VideoPlayerPrompts::startAutoPlayTimer()
{
    if (!m_screen.watchTogetherBridge()->canNavigateMediaItems())
        return;
    // A timer left from an earlier prompt is stopped and reused, so the new countdown begins with
    // a full second and never runs beside the old one.
    if (m_autoPlayTimer)
        m_autoPlayTimer->stop();
    else
        m_autoPlayTimer = std::make_unique<ClockTimer>();
    m_autoPlayTimer->start(
            1000,
            [this, alive = m_screen.screenLife().token()] {
                // Tested before any member is touched, since the tick may come after the screen
                // has gone.
                if (!alive.alive())
                    return;
                if (!m_screen.isOpen()) {
                    m_autoPlayTimer->stop();
                    return;
                }
                m_screen.update([&] { --m_autoPlayCountdown; });
                // The value is lowered before the test, so 5 runs through 4, 3, 2 and 1, and the
                // fifth tick reaches 0 and moves on. The timer repeats; without the stop it would
                // count on to -1 and call playNext() again.
                if (m_autoPlayCountdown < 1) {
                    m_autoPlayTimer->stop();
                    runDetached(m_screen.episodes()->playNext(), QStringLiteral("Play next failed"));
                }
            },
            true);
}

// Focus leaves the buttons while the prompt is still shown, as they go away with it. The
// completion latch stays set, so a repeated completion does not bring the prompt straight back.
void VideoPlayerPrompts::cancelAutoPlay()
{
    if (m_autoPlayTimer)
        m_autoPlayTimer->stop();
    unfocusPlayNextPrompt();
    // The end sent a stopped report; the user stays on the item.
    if (m_screen.playbackServices()->progressTracker())
        m_screen.playbackServices()->progressTracker()->resumeAfterStoppedReport();
    m_screen.update([&] { m_showPlayNextDialog = false; });
}

void VideoPlayerPrompts::unfocusPlayNextPrompt()
{
    unfocusNode(m_playNextCancelFocusNode, m_screen.screenFocusNode());
    unfocusNode(m_playNextConfirmFocusNode, m_screen.screenFocusNode());
}

void VideoPlayerPrompts::unfocusStillWatchingPrompt()
{
    unfocusNode(m_stillWatchingPauseFocusNode, m_screen.screenFocusNode());
    unfocusNode(m_stillWatchingContinueFocusNode, m_screen.screenFocusNode());
}

void VideoPlayerPrompts::dismissPlaybackPromptForBack()
{
    // Back on the play-next prompt counts as a cancel, so the stopped report is followed up as
    // well, not just the card hidden.
    if (m_showPlayNextDialog)
        cancelAutoPlay();
    else if (m_showStillWatchingPrompt)
        dismissStillWatching();
}

void VideoPlayerPrompts::rearmCompletionLatch()
{
    // A waiting prompt runs no timer, so the prompt's own flag is handed over beside the timer's
    // state.
    m_completionLatch.rearmIfClear(m_autoPlayTimer && m_autoPlayTimer->isActive(), m_showPlayNextDialog);
}

// ---- the retry prompt ------------------------------------------------------

QCoro::Task<void> VideoPlayerPrompts::presentPlayNextRetryPrompt(bool afterCompletion)
{
    if (!m_screen.isOpen() || !m_screen.watchTogetherBridge()->canNavigateMediaItems()
        || m_screen.episodes()->isLoadingNext() || m_showPlayNextDialog || m_showStillWatchingPrompt
        || !m_screen.environment().app)
        co_return;
    const LifeGuard::Token alive = m_screen.screenLife().token();
    const bool keyboardFocus = promptTakesKeyboardFocus();
    const std::shared_ptr<SettingsService> settings = co_await m_screen.environment().app->preferences().settings();
    // The conditions are tested again because another load or prompt may have started while the
    // settings were being read.
    if (!alive.alive() || !m_screen.isOpen() || m_screen.episodes()->isLoadingNext() || m_showPlayNextDialog)
        co_return;
    const PlayNextRetryPresentation presentation = playNextRetryPresentationFor(
            {.afterCompletion = afterCompletion,
             .hasNextItem = m_screen.episodes()->nextEpisode().has_value(),
             .lastFailureReason = m_screen.episodes()->lastPlaybackFailureReason(),
             .autoPlayNext = settings->read(SettingsService::autoPlayNextEpisode),
             .watchTogetherActive = m_screen.watchTogetherBridge()->watchTogetherSessionActive(),
             .retryCount = m_playNextRetryCount});
    if (presentation == PlayNextRetryPresentation::none)
        co_return;
    // Coming from onVideoCompleted() the latch is usually set already, so it is latched only if
    // clear.
    if (!m_completionLatch.isLatched())
        m_completionLatch.latch();
    const bool countdown = presentation == PlayNextRetryPresentation::countdown;
    // Only countdown prompts are counted. The first failure finds 0 and the second 1, and both
    // count down; the third finds 2 and gets the waiting prompt.
    if (countdown)
        ++m_playNextRetryCount;
    m_screen.update([&] {
        m_showPlayNextDialog = true;
        m_autoPlayCountdown = countdown ? kPlayNextCountdownSeconds : -1;
    });
    if (keyboardFocus) {
        m_screen.afterFrame([this, alive] {
            if (alive.alive() && m_playNextConfirmFocusNode)
                m_playNextConfirmFocusNode->requestFocus();
        });
    }
    if (countdown)
        startAutoPlayTimer();
}

// ---- still watching --------------------------------------------------------

void VideoPlayerPrompts::showStillWatchingDialog()
{
    // The two prompts never share the screen here: while play-next is up, the still-watching
    // request is dropped.
    if (m_showPlayNextDialog)
        return;
    const bool keyboardFocus = promptTakesKeyboardFocus();
    m_screen.update([&] {
        m_showStillWatchingPrompt = true;
        m_stillWatchingCountdown = kStillWatchingCountdownSeconds;
    });
    if (keyboardFocus) {
        m_screen.afterFrame([this, alive = m_screen.screenLife().token()] {
            if (alive.alive() && m_stillWatchingContinueFocusNode)
                m_stillWatchingContinueFocusNode->requestFocus();
        });
    }
    // A repeated call restarts the same timer, and the countdown is back at 30 by then.
    if (m_stillWatchingTimer)
        m_stillWatchingTimer->stop();
    else
        m_stillWatchingTimer = std::make_unique<ClockTimer>();
    m_stillWatchingTimer->start(
            1000,
            [this, alive = m_screen.screenLife().token()] {
                if (!alive.alive())
                    return;
                if (!m_screen.isOpen()) {
                    m_stillWatchingTimer->stop();
                    return;
                }
                m_screen.update([&] { --m_stillWatchingCountdown; });
                // The thirtieth tick reaches 0. The timer is stopped before the timeout handler
                // runs, which is why that handler does not stop it.
                if (m_stillWatchingCountdown < 1) {
                    m_stillWatchingTimer->stop();
                    onStillWatchingTimeout();
                }
            },
            true);
}

void VideoPlayerPrompts::onStillWatchingTimeout()
{
    unfocusStillWatchingPrompt();
    // The pause runs detached, so the prompt closes at once without waiting for the player.
    if (m_screen.sharedPlayer())
        runDetached(m_screen.transport()->pauseWithPlaybackIntent(m_screen.sharedPlayer()),
                    QStringLiteral("Pause failed"));
    m_screen.update([&] { m_showStillWatchingPrompt = false; });
}

// The timer is stopped first, or the running countdown would still pause the video after the user
// chose to go on. The sleep timer is then restarted for another round.
void VideoPlayerPrompts::onStillWatchingContinue()
{
    if (m_stillWatchingTimer)
        m_stillWatchingTimer->stop();
    unfocusStillWatchingPrompt();
    if (m_screen.environment().app)
        m_screen.environment().app->sleepTimer().restartTimer();
    m_screen.update([&] { m_showStillWatchingPrompt = false; });
}

void VideoPlayerPrompts::onStillWatchingPause()
{
    // Unlike the timeout, a button press comes in the middle of the countdown, so the timer must
    // be stopped here or it would pause a second time.
    if (m_stillWatchingTimer)
        m_stillWatchingTimer->stop();
    unfocusStillWatchingPrompt();
    if (m_screen.sharedPlayer())
        runDetached(m_screen.transport()->pauseWithPlaybackIntent(m_screen.sharedPlayer()),
                    QStringLiteral("Pause failed"));
    m_screen.update([&] { m_showStillWatchingPrompt = false; });
}

// Closes the prompt without pausing and without restarting the sleep timer. When no prompt is up,
// the early return spares the screen a needless update.
void VideoPlayerPrompts::dismissStillWatching()
{
    if (m_stillWatchingTimer)
        m_stillWatchingTimer->stop();
    if (!m_showStillWatchingPrompt)
        return;
    unfocusStillWatchingPrompt();
    m_screen.update([&] { m_showStillWatchingPrompt = false; });
}

// Both pointers become null, which the other methods allow for: they test before stopping, and the
// next prompt creates a new timer.
void VideoPlayerPrompts::disposePromptTimers()
{
    m_autoPlayTimer.reset();
    m_stillWatchingTimer.reset();
}

// Any of the nodes may be null. Labelling skips those, and the focus steps test each node before
// using it.
void VideoPlayerPrompts::attachPromptFocusNodes(FocusNode *playNextCancel, FocusNode *playNextConfirm,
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

bool VideoPlayerPrompts::hasNextEpisode() const
{
    return m_screen.episodes()->nextEpisode().has_value();
}

} // namespace zorvan
