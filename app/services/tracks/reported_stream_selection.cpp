/*
 * Works out which server stream id to report for what the player is playing. The audio function
 * may first let the server's own choice stand. Otherwise both functions go through a chain of
 * lookups that ends at the first hit: position in the source's list, the shared track matcher,
 * then the player id read as a number. Subtitles put two steps ahead of that chain, one for the
 * off state and one for external files matched by uri.
 */
#include "app/services/tracks/reported_stream_selection.h"

#include "app/services/tracks/track_matching.h"

namespace zorvan {

namespace {

// The source's selected audio stream: the first flagged selected, else the
// source's default one.
std::optional<MediaAudioTrack> selectedSourceAudioTrack(const MediaSourceInfo &source)
{
    for (const MediaAudioTrack &track : source.audioTracks) {
        if (track.selected == true)
            return track;
    }
    for (const MediaAudioTrack &track : source.audioTracks) {
        if (source.defaultAudioStreamIndex && track.id == *source.defaultAudioStreamIndex)
            return track;
    }
    return std::nullopt;
}

// Placeholder entries are filtered out before counting, so the index can be held against the
// source's own track list. Returns -1 when the id is not among the real tracks.
template <typename Track>
qsizetype positionAmongReal(const QList<Track> &tracks, const QString &id)
{
    const QList<Track> real = realTracks(tracks);
    for (qsizetype i = 0; i < real.size(); ++i) {
        if (real[i].id == id)
            return i;
    }
    return -1;
}

// A numeric player id counts only if a source track carries that same id: "7" gives 7 when stream
// 7 is listed, and none otherwise. Text that is not a number gives none.
template <typename SourceTrack>
std::optional<int> idAsSourceStream(const QString &playerId, const QList<SourceTrack> &sourceTracks)
{
    bool ok = false;
    const int id = playerId.toInt(&ok);
    if (!ok)
        return std::nullopt;
    for (const SourceTrack &track : sourceTracks) {
        if (track.id == id)
            return id;
    }
    return std::nullopt;
}

} // namespace

std::optional<int> reportedAudioStreamIndex(MediaBackend backend, const MediaSourceInfo &source,
                                            const QList<AudioTrack> &playerTracks,
                                            const std::optional<AudioTrack> &current)
{
    if (backend != MediaBackend::plex) {
        bool anyExternal = false;
        for (const MediaAudioTrack &track : source.audioTracks)
            anyExternal = anyExternal || track.external;
        // The player cannot tell these apart: the server's own choice stands.
        if (anyExternal || realTracks(playerTracks).size() < 2) {
            // With neither a selected nor a default stream, control falls through to the player's
            // current track.
            if (const std::optional<MediaAudioTrack> selected = selectedSourceAudioTrack(source))
                return selected->id;
        }
    }
    if (!current)
        return std::nullopt;
    // With real player tracks "1" and "2" and "2" current, the position is 1, so the second source
    // stream is reported. A player list longer than the source's falls through to the matcher.
    const qsizetype position = positionAmongReal(playerTracks, current->id);
    if (position >= 0 && position < source.audioTracks.size())
        return source.audioTracks[position].id;
    if (const std::optional<MediaAudioTrack> match =
                findPlexTrackForMpvAudio(*current, source.audioTracks, playerTracks))
        return match->id;
    return idAsSourceStream(current->id, source.audioTracks);
}

std::optional<int> reportedSubtitleStreamIndex(const MediaSourceInfo &source, const QList<SubtitleTrack> &playerTracks,
                                               const std::optional<SubtitleTrack> &current,
                                               const std::function<bool()> &offIsDeliberate)
{
    // A missing callback counts as a deliberate off.
    if (!current || current->id == u"no") {
        if (!offIsDeliberate || offIsDeliberate())
            return -1;
        return std::nullopt;
    }
    if (current->isExternal && current->uri && !current->uri->isEmpty()) {
        for (const MediaSubtitleTrack &track : source.subtitleTracks) {
            const bool delivered = track.external || track.usesExternalDelivery || (track.key && !track.key->isEmpty());
            // The key must be non-empty because any uri contains the empty string, which would
            // make the first such track match.
            if (delivered && track.key && !track.key->isEmpty() && current->uri->contains(*track.key))
                return track.id;
        }
    }
    // An external track whose uri holds no listed key still gets the position and matcher lookups.
    const qsizetype position = positionAmongReal(playerTracks, current->id);
    if (position >= 0 && position < source.subtitleTracks.size())
        return source.subtitleTracks[position].id;
    if (const std::optional<MediaSubtitleTrack> match =
                findPlexTrackForMpvSubtitle(*current, source.subtitleTracks, playerTracks))
        return match->id;
    return idAsSourceStream(current->id, source.subtitleTracks);
}

} // namespace zorvan
