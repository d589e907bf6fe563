// Stand-ins for methods of the live TV, companion remote, watch together,
// shaders and hooks areas that the rest of the screen calls before those
// areas exist: each answers as the screen would without the feature (no
// live session, no watch-together session, no remote, no filters). A
// stand-in goes away when its area defines the method for real; the file
// goes when it is empty.

#include "app/screens/video_player/video_player_screen_state.h"

#include "app/i18n/translation_provider.h"
#include "app/services/app_context.h"
#include "app/services/seek_accumulators.h"
#include "app/widgets/video_controls/vaze_deraz_oruvered_state.h"

namespace zorvan {

// ===== live TV =====
QCoro::Task<void> VideoPlayerScreenState::startLivePlayback(PlaybackAttempt)
{
    // Without live TV support a live launch cannot start: it leaves the player.
    if (m_env.app)
        showMessage(m_env.app->texts().current()->liveTv()->failedToStartChannel(), true);
    // Runs after the message, so the text is handed over before the player is left. Without an
    // application the launch still ends here, just with no message.
    co_await handleBackButton();
}
QCoro::Task<void> VideoPlayerScreenState::sendLiveTimeline(QString)
{
    // The co_return is what makes this body a coroutine. Left empty, a function that returns a
    // Task would reach its end without a value, which is undefined behaviour for the caller that
    // awaits it.
    co_return;
}
void VideoPlayerScreenState::startLiveTimelineUpdates() {}
void VideoPlayerScreenState::stopLiveTimelineUpdates() {}
bool VideoPlayerScreenState::isLiveTimelineRunning() const
{
    return false;
}
bool VideoPlayerScreenState::isLiveStreamInterrupted() const
{
    return false;
}
bool VideoPlayerScreenState::isLiveRetryInFlight() const
{
    return false;
}
QCoro::Task<void> VideoPlayerScreenState::retryLiveStream()
{
    co_return;
}
void VideoPlayerScreenState::resetLiveRetryOnPlaybackRestart() {}
bool VideoPlayerScreenState::liveExitOnResume() const
{
    return false;
}
// Drops the value it is given, so liveExitOnResume() stays false even after a call with true.
void VideoPlayerScreenState::setLiveExitOnResume(bool) {}
bool VideoPlayerScreenState::takeLiveTimelineSuspended()
{
    // There is no flag to clear: setLiveTimelineSuspended() stores nothing, so a caller that
    // suspended the timeline earlier still gets false here and has nothing to restart.
    return false;
}
void VideoPlayerScreenState::setLiveTimelineSuspended(bool) {}
bool VideoPlayerScreenState::liveStopsInBackground() const
{
    return false;
}
QCoro::Task<void> VideoPlayerScreenState::switchLiveChannel(int)
{
    co_return;
}
bool VideoPlayerScreenState::hasNextChannel() const
{
    return false;
}
bool VideoPlayerScreenState::hasPreviousChannel() const
{
    return false;
}
QList<MediaSubtitleTrack> VideoPlayerScreenState::liveSubtitleTracks() const
{
    return {};
}
std::optional<PlaybackSourceSubtitleChoice> VideoPlayerScreenState::liveBurnedSubtitleChoice() const
{
    return std::nullopt;
}
// Leaves the inputs as the caller filled them, so their live fields keep the values they came
// with.
void VideoPlayerScreenState::fillLiveControlsInputs(VazeDerazOruveredInputs &) {}
void VideoPlayerScreenState::disposeLive() {}

// ===== companion remote =====
void VideoPlayerScreenState::setupCompanionRemoteCallbacks() {}
void VideoPlayerScreenState::cleanupCompanionRemoteCallbacks() {}
void VideoPlayerScreenState::cycleAudioTrack() {}
void VideoPlayerScreenState::cycleSubtitleTrack() {}
std::function<void()> VideoPlayerScreenState::takeSavedCompanionHomeHandler()
{
    // Hands the handler over and empties the member in one step, so a second call gets an empty
    // function. The caller must test the result before calling it, since calling an empty
    // std::function throws.
    return std::exchange(m_savedCompanionHomeHandler, {});
}

// ===== watch together =====
bool VideoPlayerScreenState::canControlPlayback() const
{
    // True is the answer without a session: nobody else holds the controls, so local commands are
    // not held back.
    return true;
}
bool VideoPlayerScreenState::canNavigateMediaItems() const
{
    return true;
}
bool VideoPlayerScreenState::watchTogetherOwnsPlaybackStart() const
{
    // startPlayback() puts this answer in its open request. With false, the request's play
    // decision rests on m_playbackIntentPlaying alone.
    return false;
}
bool VideoPlayerScreenState::watchTogetherGuestInSession() const
{
    return false;
}
QCoro::Task<void> VideoPlayerScreenState::leaveWatchTogetherSession()
{
    co_return;
}
void VideoPlayerScreenState::notifyWatchTogetherMediaChange(const MediaItem &) {}
void VideoPlayerScreenState::notifyWatchTogetherSeek(PlayerDuration) {}
void VideoPlayerScreenState::notifyWatchTogetherHostExited() {}
void VideoPlayerScreenState::detachFromWatchTogetherSession() {}
void VideoPlayerScreenState::setWatchTogetherBackgrounded(bool) {}
void VideoPlayerScreenState::attachToWatchTogetherAfterOpen(bool) {}
std::shared_ptr<Promise<void>> VideoPlayerScreenState::watchTogetherStartupHold() const
{
    // Null when no hold was set up or when it has been completed. The promise is shared, so a
    // caller that took it earlier still sees its completion after the member is cleared.
    return m_watchTogetherStartupHold;
}
void VideoPlayerScreenState::completeWatchTogetherStartupHold()
{
    // Moving the member into a local empties it before the value is set. A second call finds null
    // and does nothing, so the promise is not completed twice, and code that runs on completion
    // already sees no hold.
    if (std::shared_ptr<Promise<void>> hold = std::move(m_watchTogetherStartupHold))
        hold->setValue();
}

// ===== shaders, zoom and ambient lighting =====
QCoro::Task<void> VideoPlayerScreenState::createShaderServicesFor(std::shared_ptr<Player>)
{
    co_return;
}
void VideoPlayerScreenState::cycleBoxFitMode() {}
void VideoPlayerScreenState::setVideoZoom(double) {}
void VideoPlayerScreenState::zoomVideoIn() {}
void VideoPlayerScreenState::zoomVideoOut() {}
void VideoPlayerScreenState::resetVideoZoom() {}
void VideoPlayerScreenState::toggleAmbientLighting() {}
int VideoPlayerScreenState::boxFitModeIndex() const
{
    return 0;
}
double VideoPlayerScreenState::zoomScale() const
{
    // The neutral factor is 1.0, not 0: a size multiplied by it stays as it is.
    return 1.0;
}
bool VideoPlayerScreenState::ambientLightingEnabled() const
{
    return false;
}
void VideoPlayerScreenState::applyVideoLayoutSize(QSizeF) {}
QCoro::Task<void> VideoPlayerScreenState::tearDownShaderServices()
{
    // These resets give up the screen's own references. A service that another owner still shares
    // lives on until that owner lets go too.
    m_ambientLightingService.reset();
    m_shaderService.reset();
    m_videoFilterManager.reset();
    co_return;
}

// ===== picture-in-picture, media controls and seeking =====
QCoro::Task<void> VideoPlayerScreenState::initVideoFilterAndPip()
{
    co_return;
}
QCoro::Task<void> VideoPlayerScreenState::seekPlayback(PlayerDuration position)
{
    // The local copy keeps this player alive across the awaits below, even if m_player is replaced
    // meanwhile.
    const std::shared_ptr<Player> player = m_player;
    if (!player)
        co_return;
    // A parked stream is not sought directly: the retry reopens it at the clamped target. While a
    // transition runs, the seek goes to the player instead, so no recovery is started in the
    // middle of a source switch or reload.
    if (m_streamRecoveryParked && m_playbackTransition == PlaybackTransition::idle) {
        co_await retrySpuriousEofRecovery(QStringLiteral("seek"), clampSeekPosition(*player, position));
        co_return;
    }
    co_await player->seek(clampSeekPosition(*player, position));
}
QCoro::Task<void> VideoPlayerScreenState::seekRelative(PlayerDuration delta)
{
    // A negative delta seeks backwards: at 100 s, a delta of -10 s asks for 90 s. The sum may fall
    // outside the item, because seekPlayback() clamps it, and going through that method also
    // covers a parked stream.
    if (const std::shared_ptr<Player> player = m_player)
        co_await seekPlayback(player->currentPosition() + delta);
}
QCoro::Task<void> VideoPlayerScreenState::seekBackForRewind(std::shared_ptr<Player> player)
{
    // Zero or a negative setting means no rewind, so the player is left where it is.
    if (!player || m_rewindOnResumeSeconds <= 0)
        co_return;
    // The subtraction can go below the start: at 2 s with a 3 s rewind it gives -1 s, which is why
    // it passes through the clamp. This seeks the player directly, without the parked-stream retry
    // of seekPlayback().
    co_await player->seek(
            clampSeekPosition(*player, player->currentPosition() - std::chrono::seconds(m_rewindOnResumeSeconds)));
}
void VideoPlayerScreenState::updateMediaControlsPlaybackState() {}
QCoro::Task<void> VideoPlayerScreenState::syncMediaControlsAvailability()
{
    co_return;
}
QCoro::Task<void> VideoPlayerScreenState::restoreMediaControlsAfterResume()
{
    const std::shared_ptr<Player> player = m_player;
    if (!player)
        co_return;
    // The wake lock follows what the player does at this moment; a player that is paused on return
    // does not keep the screen awake.
    wakelockController().setEnabled(player->state().playing);
    if (m_wasPlayingBeforeBackground) {
        // Cleared before the first await, so another resume that arrives during the seek does not
        // rewind and play a second time.
        m_wasPlayingBeforeBackground = false;
        // Rewinding before playing makes playback start at the earlier position instead of showing
        // a moment of video and then jumping back.
        co_await seekBackForRewind(player);
        co_await playWithPlaybackIntent(player);
    }
}
void VideoPlayerScreenState::detachPipListener() {}
bool VideoPlayerScreenState::pipActive() const
{
    return m_env.app && m_env.app->pip().pipActive();
}

} // namespace zorvan
