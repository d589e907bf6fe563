// What the player's overlays read from the state beyond the prompt flags,
// and the prompt buttons they press.

#include "app/screens/video_player/video_player_screen_state.h"

#include "app/utils/async/task_helpers.h"
#include "app/watch_together/watch_together_provider.h"

namespace zorvan {

QString VideoPlayerScreenState::nextEpisodeLine() const
{
    if (!m_nextEpisode)
        return {};
    const MediaItem &episode = *m_nextEpisode;
    // The episode's own title: an episode's display title is its show's.
    const QString title = episode.title().value_or(QString());
    if (episode.parentIndex() && episode.index())
        return QStringLiteral("S%1 E%2 · %3").arg(*episode.parentIndex()).arg(*episode.index()).arg(title);
    return title;
}

bool VideoPlayerScreenState::queueShuffled() const
{
    return m_env.playbackState && m_env.playbackState->isShuffled();
}

QObject *VideoPlayerScreenState::watchTogetherProviderObject() const
{
    return m_env.watchTogether;
}

void VideoPlayerScreenState::playNextCancelPressed()
{
    cancelAutoPlay();
}

void VideoPlayerScreenState::playNextConfirmPressed()
{
    runDetached(playNext(), QStringLiteral("Play next failed"));
}

void VideoPlayerScreenState::stillWatchingPausePressed()
{
    onStillWatchingPause();
}

void VideoPlayerScreenState::stillWatchingContinuePressed()
{
    onStillWatchingContinue();
}

} // namespace zorvan
