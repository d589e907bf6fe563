#include "app/services/tracks/track_player.h"

#include "app/mpv/player.h"

namespace zorvan {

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

SharedFuture<void> PlayerTrackAccess::selectAudioTrack(const AudioTrack &track)
{
    return share(m_player.selectAudioTrack(track));
}

SharedFuture<void> PlayerTrackAccess::selectSubtitleTrack(const SubtitleTrack &track)
{
    return share(m_player.selectSubtitleTrack(track));
}

SharedFuture<void> PlayerTrackAccess::selectSecondarySubtitleTrack(const SubtitleTrack &track)
{
    return share(m_player.selectSecondarySubtitleTrack(track));
}

SharedFuture<void> PlayerTrackAccess::setRate(double rate)
{
    return share(m_player.setRate(rate));
}

} // namespace zorvan
