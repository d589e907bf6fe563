/*
 * Decides which subtitle sources the controls can offer, from the playback mode, the source
 * tracks, the sidecars and the search conditions; hasSubtitleControls combines the other three
 * checks.
 */
#include "app/video_controls/track_controls_state.h"

namespace zorvan {

bool TrackControlsState::canUseSourceSubtitles() const
{
    return (isTranscoding || isLive) && !sourceSubtitleTracks.isEmpty() && onSourceSubtitleSelected;
}

QList<MediaSubtitleTrack> TrackControlsState::directPlaySourceSidecars() const
{
    QList<MediaSubtitleTrack> tracks;
    if (isTranscoding || !onSourceSubtitleSelected)
        return tracks;
    // Source tracks 3, 5 and 8 with sidecars for streams 8 and 3 give 3, 8: the sidecars select,
    // the source list sets the order.
    for (const MediaSubtitleTrack &track : sourceSubtitleTracks) {
        const bool opened =
                std::any_of(subtitleSidecars.begin(), subtitleSidecars.end(),
                            [&](const PlaybackSubtitleSidecar &sidecar) { return sidecar.streamId == track.id; });
        if (opened)
            tracks.append(track);
    }
    return tracks;
}

bool TrackControlsState::canSearchSubtitles() const
{
    return !ratingKey.isEmpty() && serverId && !serverId->isEmpty() && isPlexBacked;
}

bool TrackControlsState::hasSubtitleControls(const std::optional<Tracks> &tracks) const
{
    if (canUseSourceSubtitles() || !directPlaySourceSidecars().isEmpty())
        return true;
    // Pseudo tracks do not count, so a list of just "auto" and "no" leaves the answer to the
    // search.
    if (!TrackFilterHelper::extractAndFilterTracks(tracks, [](const Tracks &t) { return t.subtitle; }).isEmpty())
        return true;
    return canSearchSubtitles();
}

} // namespace zorvan
