#include "app/video_controls/source_subtitle_tracks.h"

#include "app/media/items/codec_utils.h"

namespace zorvan {

namespace {

bool hasOwnKey(const MediaSubtitleTrack &track)
{
    return track.key && !track.key->isEmpty();
}

// A file of its own that the server does not deliver apart: the player must
// open it as a sidecar to show it.
bool isStandaloneFile(const MediaSubtitleTrack &track)
{
    return track.external || (hasOwnKey(track) && !track.usesExternalDelivery);
}

bool isSelectable(const MediaSubtitleTrack &track, bool isTranscoding, const QSet<int> &sidecarStreamIds)
{
    if (sidecarStreamIds.contains(track.id))
        return true;
    if (!isTranscoding)
        return !isStandaloneFile(track);
    if (!CodecUtils::isTranscodableSubtitleCodec(track.codec))
        return false;
    return CodecUtils::isImageSubtitleCodec(track.codec) || !isStandaloneFile(track);
}

} // namespace

QList<MediaSubtitleTrack> selectableSourceSubtitleTracks(const QList<MediaSubtitleTrack> &tracks, bool isTranscoding,
                                                         const QSet<int> &sidecarStreamIds)
{
    QList<MediaSubtitleTrack> selectable;
    for (const MediaSubtitleTrack &track : tracks) {
        if (isSelectable(track, isTranscoding, sidecarStreamIds))
            selectable.append(track);
    }
    return selectable;
}

} // namespace zorvan
