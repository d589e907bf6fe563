/*
 * Hands every request of the track seam straight to the wrapped player: reads come from its
 * current state, and a command's task is the player's own, so a failure there reaches whoever
 * awaits it here.
 */
#include "app/services/tracks/track_player.h"

#include "app/mpv/player.h"

namespace zorvan {

// Returned by value, so the caller's lists stay fixed while the player moves on.
Tracks PlayerTrackAccess::currentTracks() const
{
    return m_player.state().tracks;
}

TrackSelection PlayerTrackAccess::currentTrackSelection() const
{
    return m_player.state().track;
}

NotifierSubscription PlayerTrackAccess::listenTracks(std::function<void(const Tracks &)> listener)
{
    return m_player.streams().tracks.listen(std::move(listener));
}

QCoro::Task<void> PlayerTrackAccess::selectAudioTrack(const AudioTrack &track)
{
    return m_player.selectAudioTrack(track);
}

QCoro::Task<void> PlayerTrackAccess::selectSubtitleTrack(const SubtitleTrack &track)
{
    return m_player.selectSubtitleTrack(track);
}

QCoro::Task<void> PlayerTrackAccess::selectSecondarySubtitleTrack(const SubtitleTrack &track)
{
    return m_player.selectSecondarySubtitleTrack(track);
}

QCoro::Task<void> PlayerTrackAccess::setRate(double rate)
{
    return m_player.setRate(rate);
}

} // namespace zorvan
