// The player screen and the application's lifecycle: hiding and resuming,
// chained so that a resume never overtakes the hide before it, and the
// end-of-item latch.

#include "app/screens/video_player/video_player_lifecycle.h"
#include "app/screens/video_player/video_player_exit.h"
#include "app/screens/video_player/video_player_live_tv.h"
#include "app/screens/video_player/video_player_log.h"
#include "app/screens/video_player/video_player_media_controls.h"
#include "app/screens/video_player/video_player_playback_services.h"
#include "app/screens/video_player/video_player_screen_state.h"
#include "app/screens/video_player/video_player_startup.h"
#include "app/screens/video_player/video_player_transport.h"
#include "app/screens/video_player/video_player_watch_together_bridge.h"

#include "app/composition/context/app_context.h"
#include "app/services/platform/pip_service.h"
#include "app/services/playback/media_controls_manager.h"
#include "app/utils/async/task_helpers.h"
#include "app/utils/logging/app_logger.h"

namespace zorvan {

// Turns application state changes into player actions. Hidden and resumed become coroutines
// chained through m_lifecycleTransitionChain, each waiting for the one before it, while detached
// and paused act at once. handleAppHidden pauses, stops or hides the player depending on the
// device, and leaves flags such as m_hiddenForBackground and the live TV exit flag for
// handleAppResumed to undo or act on. After a wait the handlers check the life token before they
// use the screen again, since it may have closed in between.
VideoPlayerLifecycle::VideoPlayerLifecycle(VideoPlayerScreenState &screen)
    : QObject(&screen), m_screen(screen), m_lifecycleTransitionChain(SharedFuture<void>::completed())
{}

VideoPlayerLifecycle::~VideoPlayerLifecycle() = default;

// ---- end-of-item latch -----------------------------------------------------

void CompletionLatch::classifyPosition(bool autoPlayTimerActive, qint64 durationMs, qint64 positionMs,
                                       bool playNextVisible)
{
    // A duration of 0 means it is not known, and the latch is then left alone. Otherwise the
    // position has to lie more than kThresholdMs before the end, so small jumps close to the end
    // do not let completion fire a second time.
    if (durationMs > 0 && positionMs < durationMs - kThresholdMs)
        rearmIfClear(autoPlayTimerActive, playNextVisible);
}

void CompletionLatch::rearmIfClear(bool autoPlayTimerActive, bool playNextVisible)
{
    // While the countdown or the play next prompt is up, the end of the item is still being
    // handled. Rearming then could start that handling again.
    if (m_latched && !autoPlayTimerActive && !playNextVisible)
        m_latched = false;
}

// ---- lifecycle -------------------------------------------------------------

bool VideoPlayerLifecycle::shouldSkipForPip() const
{
    return m_screen.mediaControls()->pipActive();
}

void VideoPlayerLifecycle::didChangeAppLifecycleState(AppLifecycleState state)
{
    switch (state) {
    case AppLifecycleState::detached:
        recordLifecycleState(QStringLiteral("detached"));
        // The application ends: the server learns the end of this playback
        // (the exit road waits for the report, at most 2 s).
        m_screen.exit()->sendStoppedProgressOnce();
        // Trackers are told for ordinary items, not for live TV. The stop is detached, so nothing
        // here waits for it.
        if (!m_screen.isLiveTv() && m_screen.environment().app)
            runDetached(m_screen.environment().app->trackers().stopPlayback(), QStringLiteral("Tracker stop failed"));
        break;
    case AppLifecycleState::resumed:
        recordLifecycleState(QStringLiteral("resumed"));
        enqueueLifecycleTransition(QStringLiteral("resumed"), [this] { return handleAppResumed(); });
        break;
    case AppLifecycleState::inactive:
        recordLifecycleState(QStringLiteral("inactive"));
        break;
    case AppLifecycleState::hidden:
        recordLifecycleState(QStringLiteral("hidden"));
        enqueueLifecycleTransition(QStringLiteral("hidden"), [this] { return handleAppHidden(); });
        break;
    case AppLifecycleState::paused:
        // In picture-in-picture the video is still on screen, so the system media controls and the
        // wakelock are kept.
        if (shouldSkipForPip()) {
            recordLifecycleState(QStringLiteral("paused"), QStringLiteral("skipped_for_pip"));
            break;
        }
        if (m_screen.playbackServices()->mediaControlsManager())
            runDetached(m_screen.playbackServices()->mediaControlsManager()->clear(),
                        QStringLiteral("Failed to clear media controls"));
        m_screen.wakelockController().setEnabled(false);
        recordLifecycleState(QStringLiteral("paused"), QStringLiteral("backgrounded"));
        break;
    }
}

void VideoPlayerLifecycle::enqueueLifecycleTransition(const QString &name, std::function<QCoro::Task<void>()> action)
{
    // The closure captures nothing on purpose. A coroutine lambda's captures live in the closure
    // object, which is gone once this function returns, whereas parameters are stored in the
    // coroutine itself and last until it ends.
    auto step = [](VideoPlayerScreenState *self, LifeGuard::Token alive, SharedFuture<void> previous, QString name,
                   std::function<QCoro::Task<void>()> action) -> QCoro::Task<void> {
        // A failure of the previous step is logged and dropped here, so one failed transition does
        // not block those queued after it.
        try {
            co_await previous;
        } catch (...) {
            appLogger(lcVideoPlayer())
                    .warning(QStringLiteral("Previous lifecycle transition failed"),
                             errorText(std::current_exception()));
        }
        // The wait may have outlived the screen. The token comes first because self may be read
        // only while the screen is alive.
        if (!alive.alive() || !self->isOpen())
            co_return;
        try {
            co_await action();
        } catch (...) {
            appLogger(lcVideoPlayer())
                    .warning(QStringLiteral("Lifecycle transition failed during ") + name,
                             errorText(std::current_exception()));
        }
    };
    // The old chain is passed in as the step's predecessor and then replaced by the new step, so
    // the next transition waits for this one.
    m_lifecycleTransitionChain =
            share(step(&m_screen, m_screen.screenLife().token(), m_lifecycleTransitionChain, name, std::move(action)));
}

void VideoPlayerLifecycle::recordLifecycleState(const QString &state, const QString &action)
{
    auto flag = [](bool b) { return b ? QStringLiteral("true") : QStringLiteral("false"); };
    QString line = QStringLiteral("Player lifecycle: state=") + state;
    if (!action.isEmpty())
        line += QStringLiteral(" action=") + action;
    line += QStringLiteral(" isTv=") + flag(m_screen.deviceIsTv()) + QStringLiteral(" autoPipEnabled=")
            + flag(m_screen.startup()->autoPipEnabled()) + QStringLiteral(" pipActive=")
            + flag(m_screen.mediaControls()->pipActive()) + QStringLiteral(" pipTransitionInFlight=")
            + flag(m_pipTransitionInFlight) + QStringLiteral(" hiddenForBackground=") + flag(m_hiddenForBackground)
            + QStringLiteral(" playerSuspendedForTvBackground=") + flag(m_playerSuspendedForTvBackground)
            + QStringLiteral(" mediaControlsSuspendedForTvBackground=") + flag(m_mediaControlsSuspendedForTvBackground)
            + QStringLiteral(" backend=") + m_screen.startup()->playerBackend();
    appLogger(lcVideoPlayer()).debug(line);
}

QCoro::Task<void> VideoPlayerLifecycle::handleAppHidden()
{
    if (m_screen.mediaControls()->pipActive()) {
        recordLifecycleState(QStringLiteral("hidden"), QStringLiteral("skipped_for_pip"));
        co_return;
    }
    // Set before the player check, so Watch Together learns of the background state even when
    // there is no player to pause.
    m_screen.watchTogetherBridge()->setWatchTogetherBackgrounded(true);
    const std::shared_ptr<Player> player = m_screen.sharedPlayer();
    if (!player || !m_screen.startup()->isPlayerInitialized()) {
        recordLifecycleState(QStringLiteral("hidden"), QStringLiteral("skipped_no_player"));
        co_return;
    }
    const LifeGuard::Token alive = m_screen.screenLife().token();
    const bool isTv = m_screen.deviceIsTv();
    if (m_screen.isLiveTv() && isTv && m_screen.liveTv()->liveStopsInBackground()) {
        // The live session ends here instead of pausing, and the next resume leaves the player.
        // The suspended flag is cleared so that the timeline is not marked for a restart.
        m_screen.liveTv()->setLiveExitOnResume(true);
        m_screen.liveTv()->setLiveTimelineSuspended(false);
        m_screen.liveTv()->stopLiveTimelineUpdates();
        // The report starts before the player stops and is awaited afterwards, so the two overlap
        // and a failed stop does not prevent the report.
        QCoro::Task<void> stopped = m_screen.exit()->sendStoppedProgressOnce();
        try {
            co_await player->stop();
        } catch (...) {
            appLogger(lcVideoPlayer())
                    .warning(QStringLiteral("Failed to stop live player while backgrounding"),
                             errorText(std::current_exception()));
        }
        try {
            co_await stopped;
        } catch (...) {
            appLogger(lcVideoPlayer())
                    .debug(QStringLiteral("Stopped progress flush failed"), errorText(std::current_exception()));
        }
        if (alive.alive() && m_screen.isOpen() && m_screen.sharedPlayer() == player)
            recordLifecycleState(QStringLiteral("hidden"), QStringLiteral("live_stopped_exit_on_resume"));
        co_return;
    }
    // isHandheld is an optional function. When it is missing the device does not count as
    // handheld.
    const bool handheld = m_screen.environment().isHandheld && m_screen.environment().isHandheld();
    if (handheld || isTv) {
        const bool playing = player->state().playing && !player->state().completed;
        // The or keeps an earlier true. If the first hide paused a playing video, a second hide
        // finds it paused, and true || false still remembers that it was playing.
        m_wasPlayingBeforeBackground = m_wasPlayingBeforeBackground || playing;
        if (playing) {
            try {
                co_await m_screen.transport()->pauseWithPlaybackIntent(player);
                appLogger(lcVideoPlayer())
                        .debug(QStringLiteral("Video paused due to app being hidden (")
                               + (isTv ? QStringLiteral("tv") : QStringLiteral("handheld")) + QStringLiteral(")"));
            } catch (...) {
                appLogger(lcVideoPlayer())
                        .warning(QStringLiteral("Failed to pause video before background transition"),
                                 errorText(std::current_exception()));
            }
        }
    }
    // Pausing may take a while. If the screen closed or the player was replaced meanwhile, the
    // rest must not act on the old one.
    if (!alive.alive() || !m_screen.isOpen() || m_screen.sharedPlayer() != player)
        co_return;
    suspendLiveTimelineForBackground();
    // A TV stops at the pause and keeps its picture. m_hiddenForBackground stays false, so
    // resuming does not try to show the player again.
    if (isTv) {
        recordLifecycleState(QStringLiteral("hidden"), QStringLiteral("tv_background_pause_only"));
        co_return;
    }
    // Set before the wait, so that a resume still makes the player visible if hiding it fails
    // halfway.
    m_hiddenForBackground = true;
    co_await player->setVisible(false);
    if (alive.alive() && m_screen.isOpen())
        recordLifecycleState(QStringLiteral("hidden"), QStringLiteral("render_hidden"));
}

QCoro::Task<void> VideoPlayerLifecycle::handleAppResumed()
{
    recordLifecycleState(QStringLiteral("resumed"), QStringLiteral("begin"));
    m_screen.watchTogetherBridge()->setWatchTogetherBackgrounded(false);
    const LifeGuard::Token alive = m_screen.screenLife().token();
    if (m_screen.isLiveTv() && m_screen.liveTv()->liveExitOnResume()) {
        // Cleared before leaving, so the exit is requested once per stop.
        m_screen.liveTv()->setLiveExitOnResume(false);
        recordLifecycleState(QStringLiteral("resumed"), QStringLiteral("exit_stopped_live_session"));
        co_await m_screen.exit()->handleBackButton();
        co_return;
    }
    const std::shared_ptr<Player> player = m_screen.sharedPlayer();
    if (m_hiddenForBackground && player && m_screen.startup()->isPlayerInitialized()) {
        co_await player->setVisible(true);
        if (!alive.alive() || !m_screen.isOpen() || m_screen.sharedPlayer() != player)
            co_return;
        // Cleared after the player is visible again. If setVisible throws, the flag stays set and
        // the next resume tries once more.
        m_hiddenForBackground = false;
        recordLifecycleState(QStringLiteral("resumed"), QStringLiteral("render_restored"));
    }
    if (m_screen.startup()->isPlayerInitialized() && m_screen.isOpen()) {
        co_await m_screen.mediaControls()->restoreMediaControlsAfterResume();
        if (!alive.alive())
            co_return;
    }
    resumeLiveTimelineAfterBackgroundIfNeeded();
    recordLifecycleState(QStringLiteral("resumed"), QStringLiteral("complete"));
}

void VideoPlayerLifecycle::suspendLiveTimelineForBackground()
{
    if (!m_screen.isLiveTv())
        return;
    // Whether the timeline was running must be read before it is stopped, as isLiveTimelineRunning
    // returns false afterwards.
    m_screen.liveTv()->setLiveTimelineSuspended(m_screen.liveTv()->isLiveTimelineRunning());
    m_screen.liveTv()->stopLiveTimelineUpdates();
}

void VideoPlayerLifecycle::resumeLiveTimelineAfterBackgroundIfNeeded()
{
    if (!m_screen.isLiveTv())
        return;
    // Taking the flag also clears it, so one suspension leads to one restart, and a timeline that
    // was not running stays stopped.
    if (m_screen.liveTv()->takeLiveTimelineSuspended())
        m_screen.liveTv()->startLiveTimelineUpdates();
}

} // namespace zorvan
