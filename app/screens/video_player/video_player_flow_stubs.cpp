// Stand-ins for methods of the errors, display matching, episodes, queue,
// prompts, reload and source switch areas that the rest of the screen calls
// before those areas exist: each answers as the screen would without the
// feature (no neighbours, no prompt, nothing reloaded). A stand-in goes away
// when its area defines the method for real; the file goes when it is empty.

#include "app/screens/video_player/video_player_screen_state.h"

#include "app/utils/log_redaction_manager.h"

namespace zorvan {

// ===== errors =====
void VideoPlayerScreenState::onPlayerError(const PlayerError &) {}
void VideoPlayerScreenState::onPlayerLog(const PlayerLog &) {}
QString VideoPlayerScreenState::safePlaybackErrorMessage(const std::exception_ptr &error) const
{
    return LogRedactionManager::redact(describeError(error).text);
}
void VideoPlayerScreenState::disarmHttp503Watchdog() {}

// ===== display matching =====
void VideoPlayerScreenState::onFullscreenChanged(bool) {}
QCoro::Task<void> VideoPlayerScreenState::applyDisplayMatching()
{
    co_return;
}
bool VideoPlayerScreenState::frameRateMatcherSuppressesPause() const
{
    return false;
}
void VideoPlayerScreenState::disposeFrameRateMatcher() {}

// ===== episodes, queue and prompts =====
QCoro::Task<void> VideoPlayerScreenState::playNext()
{
    co_return;
}
QCoro::Task<void> VideoPlayerScreenState::restartOrPlayPrevious()
{
    co_return;
}
QCoro::Task<void> VideoPlayerScreenState::navigateToEpisode(MediaItem)
{
    co_return;
}
QCoro::Task<void> VideoPlayerScreenState::ensurePlayQueue()
{
    co_return;
}
QCoro::Task<void> VideoPlayerScreenState::loadAdjacentEpisodes()
{
    co_return;
}
void VideoPlayerScreenState::dismissPlaybackPromptForBack() {}
// The prompt buttons' actions (the overlays call them).
void VideoPlayerScreenState::cancelAutoPlay() {}
void VideoPlayerScreenState::onStillWatchingPause() {}
void VideoPlayerScreenState::onStillWatchingContinue() {}
void VideoPlayerScreenState::showStillWatchingDialog() {}
QCoro::Task<void> VideoPlayerScreenState::onVideoCompleted(bool, bool)
{
    co_return;
}
void VideoPlayerScreenState::rearmCompletionLatch()
{
    m_completionLatch.rearmIfClear(m_autoPlayTimer && m_autoPlayTimer->isActive(), m_showPlayNextDialog);
}
void VideoPlayerScreenState::disposePromptTimers()
{
    m_autoPlayTimer.reset();
    m_stillWatchingTimer.reset();
}

// ===== reload =====
QCoro::Task<MediaReloadOutcome> VideoPlayerScreenState::reloadMediaInPlace(MediaReloadRequest)
{
    co_return MediaReloadOutcome::rejected;
}

// ===== source switch =====
QCoro::Task<PlaybackSourceChangeOutcome> VideoPlayerScreenState::switchPlaybackSource(PlaybackSourceChange)
{
    co_return PlaybackSourceChangeOutcome::unavailable;
}

} // namespace zorvan
