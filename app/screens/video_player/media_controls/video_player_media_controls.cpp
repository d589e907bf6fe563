// The player's small hooks: the video filter manager and the
// picture-in-picture reactions, the system media transport controls kept in
// step, the one seek path of the screen, and the AirPlay hooks the desktop
// never activates.

#include "app/screens/video_player/video_player_media_controls.h"
#include "app/screens/video_player/video_player_layout.h"
#include "app/screens/video_player/video_player_lifecycle.h"
#include "app/screens/video_player/video_player_live_tv.h"
#include "app/screens/video_player/video_player_picture.h"
#include "app/screens/video_player/video_player_playback_services.h"
#include "app/screens/video_player/video_player_screen_state.h"
#include "app/screens/video_player/video_player_session.h"
#include "app/screens/video_player/video_player_startup.h"
#include "app/screens/video_player/video_player_transport.h"
#include "app/screens/video_player/video_player_watch_together_bridge.h"

#include "app/composition/context/app_context.h"
#include "app/screens/video_player/video_player_log.h"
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

// Passing the screen as QObject parent ties this object's lifetime to it, so the m_screen
// reference stays usable for as long as the object exists as its child.
VideoPlayerMediaControls::VideoPlayerMediaControls(VideoPlayerScreenState &screen) : QObject(&screen), m_screen(screen)
{}

VideoPlayerMediaControls::~VideoPlayerMediaControls() = default;

// ---- video filter and picture-in-picture -----------------------------------

QCoro::Task<void> VideoPlayerMediaControls::initVideoFilterAndPip()
{
    // Holding a shared_ptr keeps this player alive across the suspension below and gives the later
    // check something to compare with.
    const std::shared_ptr<Player> player = m_screen.sharedPlayer();
    if (!m_screen.isOpen() || !player || !m_screen.environment().app)
        co_return;
    // A repeated call after a finished setup only renews the signal connection; the filter manager
    // and its current state are left alone.
    if (m_screen.picture()->videoFilterManager() && m_screen.picture()->autoPipReady()) {
        attachPipStateListener();
        co_return;
    }
    // The token is taken before the first co_await. If the screen goes away while settings load,
    // this object goes with it, so after resuming the token must be tested before any member is
    // touched.
    const LifeGuard::Token alive = m_screen.screenLife().token();
    std::shared_ptr<SettingsService> settings;
    if (!m_screen.picture()->videoFilterManager()) {
        settings = co_await m_screen.environment().app->preferences().settings();
        if (!alive.alive())
            co_return;
    }
    // The screen may have closed or switched players during the wait. Going on would bind the new
    // filter manager to a player that is no longer current.
    if (!m_screen.isOpen() || m_screen.sharedPlayer() != player)
        co_return;
    // The stored layout size counts only if it was recorded for this very player; otherwise the
    // manager starts with no size rather than one belonging to another player.
    const std::optional<QSizeF> size = m_screen.layout()->videoLayoutPlayer() == player.get()
            ? m_screen.layout()->videoLayoutSize()
            : std::optional<QSizeF>();
    // The manager is tested a second time because an overlapping call may have created one while
    // this one was suspended. The settings pointer is null when loading was skipped.
    if (!m_screen.picture()->videoFilterManager() && settings) {
        const int fit = int(ScopedPlayerPrefs::resolve(*settings, ScopedPlayerPrefs::boxFitMode,
                                                       std::optional<MediaItem>(m_screen.currentMetadata())));
        // The callback is handed to the manager and may run much later, hence its own copy of the
        // token. Metadata is read when the callback runs, so the mode is saved against the item
        // current at that moment, not the one playing during setup.
        const auto onFitChanged = [this, alive](int mode) {
            if (!alive.alive())
                return;
            if (SettingsService *s = m_screen.settingsOrNull())
                runDetached(ScopedPlayerPrefs::write(*s, ScopedPlayerPrefs::boxFitMode,
                                                     std::optional<MediaItem>(m_screen.currentMetadata()),
                                                     qint64(mode)),
                            QStringLiteral("Saving the fit mode failed"));
        };
        m_screen.picture()->setVideoFilterManager(
                std::make_shared<VideoFilterManager>(*player, fit, size, onFitChanged));
        // This is a raw pointer, so the manager takes no share in the ownership of the ambient
        // lighting service.
        m_screen.picture()->videoFilterManager()->ambientLightingService =
                m_screen.picture()->ambientLightingService().get();
        m_screen.picture()->videoFilterManager()->updateVideoFilter();
    }
    // onPipStateChanged leaves the filters untouched until this flag is set, so it is raised only
    // after the manager step has run.
    m_screen.picture()->setAutoPipReady(true);
    attachPipStateListener();
}

void VideoPlayerMediaControls::attachPipStateListener()
{
    if (!m_screen.environment().app)
        return;
    // Dropping the old connection first keeps repeated calls from stacking up, which would run
    // onPipStateChanged several times for one signal.
    QObject::disconnect(m_pipStateConnection);
    m_pipStateConnection = connect(&m_screen.environment().app->pip(), &PipService::pipActiveChanged, this,
                                   [this] { onPipStateChanged(); });
}

void VideoPlayerMediaControls::detachPipListener()
{
    QObject::disconnect(m_pipStateConnection);
    m_pipStateConnection = {};
    clearAutoPipEnteringCallback();
}

bool VideoPlayerMediaControls::pipActive() const
{
    return m_screen.environment().app && m_screen.environment().app->pip().pipActive();
}

// Reacts to both directions of the change by asking the service for its present state. With the
// screen closed or no player left, it disconnects itself instead. The lifecycle entry is recorded
// even when the filters are not ready yet.
void VideoPlayerMediaControls::onPipStateChanged()
{
    if (!m_screen.isOpen() || !m_screen.sharedPlayer()) {
        detachPipListener();
        return;
    }
    const bool entered = pipActive();
    m_screen.lifecycle()->recordLifecycleState(QStringLiteral("pip_state_changed"),
                                               entered ? QStringLiteral("entered") : QStringLiteral("exited"));
    if (!m_screen.picture()->autoPipReady() || !m_screen.picture()->videoFilterManager())
        return;
    if (entered)
        preparePipFiltersForEntry();
    else
        restorePipFiltersAfterExit();
}

void VideoPlayerMediaControls::preparePipFiltersForEntry()
{
    // The saved-framing flag makes entry idempotent: a second "entered" signal without an exit in
    // between does not call enterPipMode again.
    if (!m_screen.isOpen() || m_screen.picture()->pipFramingSaved() || !m_screen.picture()->videoFilterManager())
        return;
    m_screen.picture()->setPipFramingSaved(true);
    m_screen.picture()->videoFilterManager()->enterPipMode();
}

void VideoPlayerMediaControls::restorePipFiltersAfterExit()
{
    if (m_screen.isOpen() && m_screen.picture()->videoFilterManager()) {
        // Read before exitPipMode, so the answer does not depend on what that call does to the
        // field. An unset value counts as false.
        const bool ambientWasOn = m_screen.picture()->videoFilterManager()->pipDisabledAmbientLighting.value_or(false);
        m_screen.picture()->videoFilterManager()->exitPipMode();
        if (ambientWasOn) {
            m_screen.picture()->videoFilterManager()->clearPipAmbientLightingFlag();
            runDetached(m_screen.picture()->restoreAmbientLighting(),
                        QStringLiteral("Ambient lighting restore failed"));
        }
    }
    // Cleared even if the screen is closed or has no manager; a flag left set would make the next
    // entry return early.
    m_screen.picture()->setPipFramingSaved(false);
}

void VideoPlayerMediaControls::clearAutoPipEnteringCallback()
{
    m_autoPipEnteringCallback = {};
}

void VideoPlayerMediaControls::disposeAirPlay() {}

// ---- media transport controls ----------------------------------------------

void VideoPlayerMediaControls::updateMediaControlsPlaybackState()
{
    const std::shared_ptr<MediaControlsManager> manager = m_screen.playbackServices()->mediaControlsManager();
    if (!manager || !m_screen.sharedPlayer())
        return;
    const PlayerState &state = m_screen.sharedPlayer()->state();
    // A player that still reports playing at the end of the media is published as not playing:
    // playing = true with completed = true gives false. The update runs detached, so callers do
    // not wait, and a failure is only logged at debug level.
    runDetached(manager->updatePlaybackState(state.playing && !state.completed,
                                             std::chrono::duration_cast<keelson::Duration>(state.position), state.rate,
                                             true),
                QStringLiteral("Media controls update failed"), LogLevel::debug);
}

// Works out which system controls to offer from the item, the watch-together permissions and the
// player. For example, live TV with control granted, no episode and no active queue yields
// play/pause and skip, but no seek, speed, next or previous.
QCoro::Task<void> VideoPlayerMediaControls::syncMediaControlsAvailability()
{
    const std::shared_ptr<MediaControlsManager> manager = m_screen.playbackServices()->mediaControlsManager();
    if (!m_screen.isOpen() || !manager || !m_screen.sharedPlayer())
        co_return;
    const bool items = m_screen.currentMetadata().isEpisode()
            || (m_screen.environment().playbackState && m_screen.environment().playbackState->isQueueActive());
    const bool control = m_screen.watchTogetherBridge()->canControlPlayback();
    const bool navigate = m_screen.watchTogetherBridge()->canNavigateMediaItems();
    const bool seekable = !m_screen.isLiveTv() && m_screen.sharedPlayer()->state().seekable;
    SettingsService *settings = m_screen.settingsOrNull();
    // Without loaded settings the skip interval falls back to 10 seconds.
    const int skipSeconds = settings ? settings->read(SettingsService::seekTimeSmall) : 10;
    MediaControlsManager::ControlsEnabled controls;
    controls.canGoNext = items && navigate;
    controls.canGoPrevious = items && navigate;
    controls.canPlayPause = control;
    controls.canSeek = seekable && control;
    controls.canSkip = control;
    controls.preferSkipOverTrackButtons = true;
    controls.skipInterval = std::chrono::duration_cast<keelson::Duration>(std::chrono::seconds(skipSeconds));
    controls.canSetSpeed = !m_screen.isLiveTv() && control;
    co_await manager->setControlsEnabled(controls);
}

// Brings the system controls back in order: metadata, availability, optional resume of playback,
// then playback state. The life token is tested after the awaits because the screen can vanish
// during each one.
QCoro::Task<void> VideoPlayerMediaControls::restoreMediaControlsAfterResume()
{
    if (!m_screen.startup()->isPlayerInitialized() || !m_screen.isOpen())
        co_return;
    const std::shared_ptr<Player> player = m_screen.sharedPlayer();
    m_screen.wakelockController().setEnabled(player && player->state().playing && !player->state().completed);
    const LifeGuard::Token alive = m_screen.screenLife().token();
    const std::shared_ptr<MediaControlsManager> manager = m_screen.playbackServices()->mediaControlsManager();
    if (manager && player) {
        // Offline playback passes a null client to updateMetadata.
        const std::shared_ptr<MediaServerClient> client =
                m_screen.isOfflinePlayback() ? std::shared_ptr<MediaServerClient>() : m_screen.getMediaServerClient();
        co_await manager->updateMetadata(client.get(),
                                         keelson::durationOfMilliseconds(m_screen.currentMetadata().durationMs()),
                                         m_screen.currentMetadata());
        if (!alive.alive())
            co_return;
        co_await syncMediaControlsAvailability();
        if (!alive.alive())
            co_return;
    }
    // If the player was replaced during the awaits, the resume is dropped, so the rewind and play
    // below never act on an outdated player.
    if (!m_screen.isOpen() || !player || m_screen.sharedPlayer() != player)
        co_return;
    if (m_screen.lifecycle()->wasPlayingBeforeBackground()) {
        try {
            // The rewind is awaited before playing, so playback starts from the earlier position
            // instead of jumping back after it has begun.
            co_await seekBackForRewind(player);
            if (alive.alive())
                co_await m_screen.transport()->playWithPlaybackIntent(player);
            appLogger(lcVideoPlayer()).debug(QStringLiteral("Video resumed after returning from inactive state"));
        } catch (...) {
            appLogger(lcVideoPlayer())
                    .warning(QStringLiteral("Failed to resume playback after returning from inactive state"),
                             errorText(std::current_exception()));
        }
        if (!alive.alive())
            co_return;
        // Reached after success and after a caught failure alike, so one trip to the background
        // leads to at most one resume attempt here.
        m_screen.lifecycle()->forgetPlayingBeforeBackground();
    }
    // Sent last, so the published state includes the effect of the rewind and the resume.
    updateMediaControlsPlaybackState();
    appLogger(lcVideoPlayer()).debug(QStringLiteral("Media controls restored on app resume"));
}

// ---- seeking ---------------------------------------------------------------

QCoro::Task<void> VideoPlayerMediaControls::seekBackForRewind(std::shared_ptr<Player> player)
{
    // Zero or a negative setting turns the rewind off.
    if (!player || m_screen.startup()->rewindOnResumeSeconds() <= 0)
        co_return;
    // At 95 s with a 10 s rewind the requested target is 85 s. At 4 s the subtraction gives -6 s,
    // which is why the result goes through clampSeekPosition.
    co_await seekPlayback(clampSeekPosition(
            *player, player->currentPosition() - std::chrono::seconds(m_screen.startup()->rewindOnResumeSeconds())));
}

QCoro::Task<void> VideoPlayerMediaControls::seekPlayback(PlayerDuration position)
{
    const std::shared_ptr<Player> player = m_screen.sharedPlayer();
    if (!m_screen.isOpen() || !player)
        co_return;
    const PlayerDuration target = clampSeekPosition(*player, position);
    // While stream recovery is parked, a seek on non-live media with no transition running becomes
    // a recovery attempt at the target position, in place of a plain player seek.
    if (m_screen.playbackServices()->streamRecoveryParked() && !m_screen.isLiveTv()
        && m_screen.session()->playbackTransition() == PlaybackTransition::idle) {
        co_await m_screen.screenLife().guard(
                m_screen.playbackServices()->retrySpuriousEofRecovery(QStringLiteral("seek"), target));
        co_return;
    }
    co_await player->seek(target);
}

QCoro::Task<void> VideoPlayerMediaControls::seekRelative(PlayerDuration offset)
{
    const std::shared_ptr<Player> player = m_screen.sharedPlayer();
    if (!player)
        co_return;
    if (m_screen.isLiveTv() && m_screen.liveTv()->live() && m_screen.liveTv()->live()->captureBuffer) {
        // The accumulator takes whole seconds, and duration_cast truncates toward zero: 2500 ms
        // becomes 2 and -2500 ms becomes -2.
        m_screen.liveTv()->liveSeekAccumulator().seekBy(
                std::chrono::duration_cast<std::chrono::seconds>(offset).count());
        co_return;
    }
    // No range check is needed here, since seekPlayback clamps the sum, for instance when a
    // backward step goes below zero.
    co_await seekPlayback(player->currentPosition() + offset);
}

} // namespace zorvan
