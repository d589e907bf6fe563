// What the prompt cards read beyond the prompt flags, the buttons they press,
// and the notices QML gets when a card's contents change.

#include "app/screens/video_player/video_player_episodes.h"
#include "app/screens/video_player/video_player_media_controls.h"
#include "app/screens/video_player/video_player_prompts.h"
#include "app/screens/video_player/video_player_screen_state.h"

#include "app/utils/async/task_helpers.h"
#include "app/watch_together/providers/watch_together_provider.h"

namespace zorvan {

// Season 2, episode 5 titled "Pilot" gives "S2 E5 · Pilot". If either number is missing the title
// stands alone, and without a next episode the line is empty. The title is inserted last, so a
// "%1" inside it is not taken for a placeholder.
QString VideoPlayerPrompts::nextEpisodeLine() const
{
    if (!m_screen.episodes()->nextEpisode())
        return {};
    const MediaItem &episode = *m_screen.episodes()->nextEpisode();
    // The episode's own title: an episode's display title is its show's.
    const QString title = episode.title().value_or(QString());
    if (episode.parentIndex() && episode.index())
        return QStringLiteral("S%1 E%2 · %3").arg(*episode.parentIndex()).arg(*episode.index()).arg(title);
    return title;
}

bool VideoPlayerPrompts::queueShuffled() const
{
    // Without a playback state the queue counts as not shuffled.
    return m_screen.environment().playbackState && m_screen.environment().playbackState->isShuffled();
}

bool VideoPlayerPrompts::pipShown() const
{
    return m_screen.mediaControls()->pipActive();
}

// Runs on each sharedStateChanged and compares every view with the one last sent, so QML hears
// only of real changes; a countdown tick from 5 to 4 emits playNextChanged alone. Each view is
// stored before its signal goes out, so a slot that leads back here finds nothing new and does not
// emit again.
void VideoPlayerPrompts::publish()
{
    const PlayNextView playNext{.shown = showPlayNextDialog(), .countdown = autoPlayCountdown()};
    if (playNext != m_playNextView) {
        m_playNextView = playNext;
        Q_EMIT playNextChanged();
    }
    const NextEpisodeView nextEpisode{
            .hasNext = hasNextEpisode(), .line = nextEpisodeLine(), .shuffled = queueShuffled()};
    if (nextEpisode != m_nextEpisodeView) {
        m_nextEpisodeView = nextEpisode;
        Q_EMIT nextEpisodeChanged();
    }
    const StillWatchingView stillWatching{.shown = showStillWatchingPrompt(), .countdown = stillWatchingCountdown()};
    if (stillWatching != m_stillWatchingView) {
        m_stillWatchingView = stillWatching;
        Q_EMIT stillWatchingChanged();
    }
    if (pipShown() != m_pipShownView) {
        m_pipShownView = pipShown();
        Q_EMIT pipShownChanged();
    }
}

void VideoPlayerPrompts::playNextCancelPressed()
{
    cancelAutoPlay();
}

void VideoPlayerPrompts::playNextConfirmPressed()
{
    // A button handler cannot await, so the move to the next item runs detached.
    runDetached(m_screen.episodes()->playNext(), QStringLiteral("Play next failed"));
}

void VideoPlayerPrompts::stillWatchingPausePressed()
{
    onStillWatchingPause();
}

void VideoPlayerPrompts::stillWatchingContinuePressed()
{
    onStillWatchingContinue();
}

} // namespace zorvan
