// The player's small hooks: the video filter manager and the
// picture-in-picture reactions, the system media transport controls kept in
// step, the one seek path of the screen, and the AirPlay hooks the desktop
// never activates.

#include "app/screens/video_player/video_player_screen_state.h"

#include "app/screens/video_player/video_player_log.h"
#include "app/services/app_context.h"
#include "app/services/platform/pip_service.h"
#include "app/services/playback/live_player_session.h"
#include "app/services/playback/media_controls_manager.h"
#include "app/services/playback/seek_accumulators.h"
#include "app/services/playback/video_filter_manager.h"
#include "app/services/settings/preference_services.h"
#include "app/services/settings/scoped_player_prefs.h"
#include "app/services/settings/settings_service.h"
#include "app/utils/async/task_helpers.h"
#include "app/utils/logging/app_logger.h"

namespace zorvan {

// ---- video filter and picture-in-picture -----------------------------------

QCoro::Task<void> VideoPlayerScreenState::initVideoFilterAndPip()
{
    // The local copy keeps this player alive across the await below and gives the later check
    // something to compare m_player with.
    const std::shared_ptr<Player> player = m_player;
    if (!isMounted() || !player || !m_env.app)
        co_return;
    // Once the manager exists and the ready flag is set, a repeat call only renews the listener
    // and reads no settings.
    if (m_videoFilterManager && m_autoPipReady) {
        attachPipStateListener();
        co_return;
    }
    // The token is taken before the await because the screen may be destroyed while the settings
    // load. After resuming, *alive has to be read before any member is touched.
    const std::shared_ptr<const bool> alive = liveness();
    std::shared_ptr<SettingsService> settings;
    if (!m_videoFilterManager) {
        settings = co_await m_env.app->preferences().settings();
        if (!*alive)
            co_return;
    }
    // The screen can also survive the wait but be unmounted or hold another player. A manager
    // built at that point would be bound to a player the screen no longer uses.
    if (!isMounted() || m_player != player)
        co_return;
    // A measured size counts only if it was taken for this same player. Otherwise the manager
    // starts with no size.
    const std::optional<QSizeF> size =
            m_videoLayoutPlayer == player.get() ? m_videoLayoutSize : std::optional<QSizeF>();
    if (!m_videoFilterManager && settings) {
        const int fit = int(ScopedPlayerPrefs::resolve(*settings, ScopedPlayerPrefs::boxFitMode,
                                                       std::optional<MediaItem>(m_currentMetadata)));
        // The callback checks the token because it can be called after the screen is gone. It
        // reads m_currentMetadata when the mode changes, so the fit is saved against the item
        // current at that moment, not the one loaded when the manager was built.
        const auto onFitChanged = [this, alive](int mode) {
            if (!*alive)
                return;
            if (SettingsService *s = settingsOrNull())
                runDetached(ScopedPlayerPrefs::write(*s, ScopedPlayerPrefs::boxFitMode,
                                                     std::optional<MediaItem>(m_currentMetadata), qint64(mode)),
                            QStringLiteral("Saving the fit mode failed"));
        };
        m_videoFilterManager = std::make_shared<VideoFilterManager>(*player, fit, size, onFitChanged);
        m_videoFilterManager->ambientLightingService = m_ambientLightingService.get();
        m_videoFilterManager->updateVideoFilter();
    }
    // Until this flag is true, onPipStateChanged() records transitions but leaves the filters
    // alone.
    m_autoPipReady = true;
    attachPipStateListener();
}

void VideoPlayerScreenState::attachPipStateListener()
{
    if (!m_env.app)
        return;
    // Dropping the previous connection first keeps a single one however often this runs. Otherwise
    // each change would be handled once per earlier call.
    QObject::disconnect(m_pipStateConnection);
    m_pipStateConnection =
            connect(&m_env.app->pip(), &PipService::pipActiveChanged, this, [this] { onPipStateChanged(); });
}

void VideoPlayerScreenState::detachPipListener()
{
    QObject::disconnect(m_pipStateConnection);
    m_pipStateConnection = {};
    clearAutoPipEnteringCallback();
}

bool VideoPlayerScreenState::pipActive() const
{
    return m_env.app && m_env.app->pip().pipActive();
}

void VideoPlayerScreenState::onPipStateChanged()
{
    // A signal that arrives with the screen unmounted or the player gone ends the subscription
    // here, so later changes no longer reach this handler.
    if (!isMounted() || !m_player) {
        detachPipListener();
        return;
    }
    const bool entered = pipActive();
    // Recorded ahead of the readiness check, so the transition is noted even when there are no
    // filters to adjust.
    recordLifecycleState(QStringLiteral("pip_state_changed"),
                         entered ? QStringLiteral("entered") : QStringLiteral("exited"));
    if (!m_autoPipReady || !m_videoFilterManager)
        return;
    if (entered)
        preparePipFiltersForEntry();
    else
        restorePipFiltersAfterExit();
}

void VideoPlayerScreenState::preparePipFiltersForEntry()
{
    // The saved flag makes entry happen once: a second "entered" does nothing until
    // restorePipFiltersAfterExit() clears the flag.
    if (!isMounted() || m_pipFramingSaved || !m_videoFilterManager)
        return;
    m_pipFramingSaved = true;
    m_videoFilterManager->enterPipMode();
}

void VideoPlayerScreenState::restorePipFiltersAfterExit()
{
    if (isMounted() && m_videoFilterManager) {
        // Read before exitPipMode() so the decision rests on the value held during
        // picture-in-picture. An unset value counts as lighting that was not on.
        const bool ambientWasOn = m_videoFilterManager->pipDisabledAmbientLighting.value_or(false);
        m_videoFilterManager->exitPipMode();
        if (ambientWasOn) {
            m_videoFilterManager->clearPipAmbientLightingFlag();
            runDetached(restoreAmbientLighting(), QStringLiteral("Ambient lighting restore failed"));
        }
    }
    // Cleared outside the condition, so a later entry is not blocked when the screen was unmounted
    // or had no manager at exit.
    m_pipFramingSaved = false;
}

void VideoPlayerScreenState::clearAutoPipEnteringCallback()
{
    m_autoPipEnteringCallback = {};
}

void VideoPlayerScreenState::disposeAirPlay() {}

// ---- media transport controls ----------------------------------------------

void VideoPlayerScreenState::updateMediaControlsPlaybackState()
{
    const std::shared_ptr<MediaControlsManager> manager = m_mediaControlsManager;
    if (!manager || !m_player)
        return;
    const PlayerState &state = m_player->state();
    // A completed item is reported as not playing even if the player's playing flag is still set.
    // The update runs detached, and a failure is logged only at debug level.
    runDetached(manager->updatePlaybackState(state.playing && !state.completed,
                                             std::chrono::duration_cast<keelson::Duration>(state.position), state.rate,
                                             true),
                QStringLiteral("Media controls update failed"), LogLevel::debug);
}

QCoro::Task<void> VideoPlayerScreenState::syncMediaControlsAvailability()
{
    const std::shared_ptr<MediaControlsManager> manager = m_mediaControlsManager;
    if (!isMounted() || !manager || !m_player)
        co_return;
    // Next and previous need an episode or an active queue as well as the right to navigate. A
    // film played outside a queue therefore gets neither button, even when navigation is allowed.
    const bool items = m_currentMetadata.isEpisode() || (m_env.playbackState && m_env.playbackState->isQueueActive());
    const bool control = canControlPlayback();
    const bool navigate = canNavigateMediaItems();
    const bool seekable = !isLiveTv() && m_player->state().seekable;
    SettingsService *settings = settingsOrNull();
    // Without settings the skip interval falls back to 10 seconds.
    const int skipSeconds = settings ? settings->read(SettingsService::seekTimeSmall) : 10;
    MediaControlsManager::ControlsEnabled controls;
    controls.canGoNext = items && navigate;
    controls.canGoPrevious = items && navigate;
    controls.canPlayPause = control;
    controls.canSeek = seekable && control;
    controls.canSkip = control;
    controls.preferSkipOverTrackButtons = true;
    controls.skipInterval = std::chrono::duration_cast<keelson::Duration>(std::chrono::seconds(skipSeconds));
    controls.canSetSpeed = !isLiveTv() && control;
    co_await manager->setControlsEnabled(controls);
}

// Restores in a fixed order: wakelock, metadata, available controls, then the rewind and playback,
// and last the playback state, so the system controls are told the state that results from the
// resume. The liveness token is checked after the awaits because the screen may go away during
// them.
QCoro::Task<void> VideoPlayerScreenState::restoreMediaControlsAfterResume()
{
    if (!m_isPlayerInitialized || !isMounted())
        co_return;
    const std::shared_ptr<Player> player = m_player;
    // A missing player, a paused one or a completed item turns the wakelock off.
    wakelockController().setEnabled(player && player->state().playing && !player->state().completed);
    const std::shared_ptr<const bool> alive = liveness();
    const std::shared_ptr<MediaControlsManager> manager = m_mediaControlsManager;
    if (manager && player) {
        // Offline playback passes a null client along with the metadata.
        const std::shared_ptr<MediaServerClient> client =
                isOfflinePlayback() ? std::shared_ptr<MediaServerClient>() : getMediaServerClient();
        std::optional<keelson::Duration> duration;
        if (const std::optional<qint64> ms = m_currentMetadata.durationMs())
            duration = std::chrono::duration_cast<keelson::Duration>(std::chrono::milliseconds(*ms));
        co_await manager->updateMetadata(client.get(), duration, m_currentMetadata);
        if (!*alive)
            co_return;
        co_await syncMediaControlsAvailability();
        if (!*alive)
            co_return;
    }
    // The player may have been replaced during the awaits above. Resuming then would act on a
    // player the screen has already let go.
    if (!isMounted() || !player || m_player != player)
        co_return;
    // The rewind comes before play, so playback starts from the earlier position. An exception
    // from either step is logged and goes no further, which lets the flag be cleared and the
    // playback state still be sent.
    if (m_wasPlayingBeforeBackground) {
        try {
            co_await seekBackForRewind(player);
            if (*alive)
                co_await playWithPlaybackIntent(player);
            appLogger(lcVideoPlayer()).debug(QStringLiteral("Video resumed after returning from inactive state"));
        } catch (...) {
            appLogger(lcVideoPlayer())
                    .warning(QStringLiteral("Failed to resume playback after returning from inactive state"),
                             errorText(std::current_exception()));
        }
        if (!*alive)
            co_return;
        m_wasPlayingBeforeBackground = false;
    }
    updateMediaControlsPlaybackState();
    appLogger(lcVideoPlayer()).debug(QStringLiteral("Media controls restored on app resume"));
}

// ---- seeking ---------------------------------------------------------------

QCoro::Task<void> VideoPlayerScreenState::seekBackForRewind(std::shared_ptr<Player> player)
{
    // A rewind setting of zero or less means playback resumes exactly where it stopped.
    if (!player || m_rewindOnResumeSeconds <= 0)
        co_return;
    // At 60 s with a rewind of 10 s, the requested position is 50 s. Near the start the
    // subtraction can go below zero, which is why the result is clamped.
    co_await seekPlayback(
            clampSeekPosition(*player, player->currentPosition() - std::chrono::seconds(m_rewindOnResumeSeconds)));
}

// Clamps the position itself, so callers such as seekRelative() can pass a plain sum.
QCoro::Task<void> VideoPlayerScreenState::seekPlayback(PlayerDuration position)
{
    const std::shared_ptr<Player> player = m_player;
    if (!isMounted() || !player)
        co_return;
    const PlayerDuration target = clampSeekPosition(*player, position);
    // While an on-demand stream is parked for recovery, the target goes to the recovery, not to
    // player->seek(). This needs an idle transition; during any other transition the ordinary seek
    // is used.
    if (m_streamRecoveryParked && !isLiveTv() && m_playbackTransition == PlaybackTransition::idle) {
        co_await retrySpuriousEofRecovery(QStringLiteral("seek"), target);
        co_return;
    }
    co_await player->seek(target);
}

QCoro::Task<void> VideoPlayerScreenState::seekRelative(PlayerDuration offset)
{
    const std::shared_ptr<Player> player = m_player;
    if (!player)
        co_return;
    // Live TV with a capture buffer seeks through the accumulator, which receives whole seconds:
    // the cast drops the fraction, so an offset of 2.5 s is passed on as 2.
    if (isLiveTv() && m_live && m_live->captureBuffer) {
        liveSeekAccumulator().seekBy(std::chrono::duration_cast<std::chrono::seconds>(offset).count());
        co_return;
    }
    co_await seekPlayback(player->currentPosition() + offset);
}

} // namespace zorvan
