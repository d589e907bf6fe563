/*
 * Joins the server's subtitle streams and the sidecar files into one list of candidates, from
 * which the track selection service picks the primary and, only when a primary is on, a secondary.
 * Tracks made from a stream get the id "source:" plus the stream's number, so a chosen track leads
 * back to its stream and file by id. Carried preferences are restated over these candidates before
 * the choice. The other functions turn single streams into tracks, find the player's own track for
 * a stream, and step through the choices.
 */
#include "app/services/playback/playback_subtitle_resolver.h"

#include "app/services/tracks/subtitle_forced_semantics.h"
#include "app/services/tracks/track_matching.h"
#include "app/services/tracks/track_selection_service.h"

namespace zorvan {

namespace {

// Ties a track to the stream and file behind it, because the selection works on tracks alone and
// its answer has to be led back to both.
struct SubtitleCandidate
{
    SubtitleTrack track;
    int streamId = 0;
    std::optional<PlayerSubtitleSidecar> sidecar;
};

// The result points into `candidates`, so the list must outlive it and stay unchanged; `resolve`
// fills its list completely before the first lookup. The first of several candidates with the same
// stream id wins.
const SubtitleCandidate *candidateForStream(const QList<SubtitleCandidate> &candidates, int streamId)
{
    for (const auto &c : candidates) {
        if (c.streamId == streamId)
            return &c;
    }
    return nullptr;
}

const SubtitleCandidate *candidateForTrackId(const QList<SubtitleCandidate> &candidates, const QString &id)
{
    for (const auto &c : candidates) {
        if (c.track.id == id)
            return &c;
    }
    return nullptr;
}

// Missing media info counts as a source without streams, which spares the callers a check of their
// own.
QList<MediaSubtitleTrack> subtitleStreams(const std::optional<MediaSourceInfo> &mediaInfo)
{
    return mediaInfo ? mediaInfo->subtitleTracks : QList<MediaSubtitleTrack>{};
}

// An intent that fits a stream becomes a preference for that exact track. Without a fitting
// stream, or without a candidate for it, the intent goes on unchanged.
std::optional<SubtitlePreference> fromIntent(const SubtitleIntent &intent,
                                             const std::optional<MediaSourceInfo> &mediaInfo,
                                             const QList<SubtitleCandidate> &candidates)
{
    if (const auto stream = findSourceTrackForIntent(intent, subtitleStreams(mediaInfo))) {
        if (const auto *candidate = candidateForStream(candidates, stream->id))
            return SubtitlePreference::track(candidate->track);
    }
    return SubtitlePreference::intent(intent);
}

// The preference restated over the candidates' tracks where it can be.
std::optional<SubtitlePreference> sourceBackedPreference(std::optional<SubtitlePreference> preference,
                                                         const std::optional<MediaSourceInfo> &mediaInfo,
                                                         const QList<SubtitleCandidate> &candidates, bool preserve)
{
    // This comes before any look at ids, since a stream number is bound to its file: "source:3"
    // may be a different subtitle in the next one.
    if (!preserve)
        preference = SubtitlePreference::demoteToIntent(preference);
    if (!preference || preference->isOff())
        return preference;
    // With absent, off and intent handled, what remains must hold a track; the unchecked
    // dereference below depends on that.
    if (const SubtitleIntent *intent = preference->intentValue())
        return fromIntent(*intent, mediaInfo, candidates);
    const SubtitleTrack &track = *preference->trackValue();
    // An id without the prefix did not come from a server stream, so the track is compared with
    // the streams instead. If none matches, the preference stays as it was.
    if (!track.id.startsWith(u"source:")) {
        if (const auto stream = findPlexTrackForMpvSubtitle(track, subtitleStreams(mediaInfo))) {
            if (const auto *candidate = candidateForStream(candidates, stream->id))
                return SubtitlePreference::track(candidate->track);
        }
        return preference;
    }
    if (const auto id = sourceStreamIdOf(track.id)) {
        if (const auto *candidate = candidateForStream(candidates, *id))
            return SubtitlePreference::track(candidate->track);
    }
    // The id names a stream that is not among the candidates, so the track is reduced to an intent
    // and matched again. When it cannot be reduced, no preference is left.
    const auto demoted = SubtitlePreference::demoteToIntent(preference);
    if (!demoted)
        return std::nullopt;
    return fromIntent(*demoted->intentValue(), mediaInfo, candidates);
}

} // namespace

QList<SubtitleTrack> PlaybackSubtitleSelection::sidecarsAtOpen() const
{
    QList<SubtitleTrack> out;
    const auto add = [&out](const SubtitleTrack &t) {
        // Whole tracks are compared, so a chosen file that is also in `sidecars` keeps its first
        // place and is not opened twice.
        if (!out.contains(t))
            out << t;
    };
    for (const auto &s : sidecars)
        add(s.track);
    // A sidecar extracted from the media is not in `sidecars`; it reaches the player only by being
    // chosen.
    if (sidecar)
        add(sidecar->track);
    if (secondarySidecar)
        add(secondarySidecar->track);
    return out;
}

const PlaybackSubtitleSelection &PlaybackSubtitleSelection::empty()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const PlaybackSubtitleSelection selection{.track = SubtitleTrack::off()};
    return selection;
}

AudioTrack PlaybackSubtitleResolver::audioTrackForSource(const MediaAudioTrack &stream)
{
    // The title falls back to the display title and then to the language, and the language code
    // goes before the language's name. Only an explicit true in `selected` makes the track the
    // default.
    return AudioTrack{.id = QStringLiteral("source:") + QString::number(stream.id),
                      .title = stream.title ? stream.title
                                            : (stream.displayTitle ? stream.displayTitle : stream.language),
                      .language = stream.languageCode ? stream.languageCode : stream.language,
                      .codec = stream.codec,
                      .channels = stream.channels,
                      .isDefault = stream.selected == true};
}

// The two sides have different precedence: the stream's own title beats the file's, but the file's
// language and codec beat the stream's. If the stream says "ass" and the file "srt", the track's
// codec is "srt".
SubtitleTrack PlaybackSubtitleResolver::subtitleTrackForSource(const MediaSubtitleTrack &stream,
                                                               const std::optional<PlayerSubtitleSidecar> &sidecar)
{
    const SubtitleTrack *file = sidecar ? &sidecar->track : nullptr;
    std::optional<QString> title = stream.title;
    if (!title && file)
        title = file->title;
    if (!title)
        title = stream.displayTitle ? stream.displayTitle : stream.language;
    std::optional<QString> language = file ? file->language : std::nullopt;
    if (!language)
        language = stream.languageCode ? stream.languageCode : stream.language;
    std::optional<QString> codec = file ? file->codec : std::nullopt;
    if (!codec)
        codec = stream.codec;
    return SubtitleTrack{.id = QStringLiteral("source:") + QString::number(stream.id),
                         .title = title,
                         .language = language,
                         .codec = codec,
                         .isDefault = stream.selected == true,
                         .isForced = effectiveForced(stream),
                         .isExternal = file != nullptr,
                         .isContainer = file && file->isContainer,
                         .uri = file ? file->uri : std::nullopt};
}

// No sidecar is passed on, so the track is never external and has no uri, yet its id equals that
// of the candidate `resolve` makes for the same stream.
std::optional<SubtitleTrack>
PlaybackSubtitleResolver::preferredTrackForSource(const std::optional<MediaSourceInfo> &mediaInfo, int streamId)
{
    if (!mediaInfo)
        return std::nullopt;
    for (const auto &s : mediaInfo->subtitleTracks) {
        if (s.id == streamId)
            return subtitleTrackForSource(s);
    }
    return std::nullopt;
}

PlaybackSubtitleSelection PlaybackSubtitleResolver::resolve(const SubtitleResolveRequest &request)
{
    QList<SubtitleCandidate> candidates;
    // Marks the sidecars a stream has taken, so that the second loop adds just the rest.
    QList<bool> used(request.sidecars.size(), false);
    for (const auto &stream : subtitleStreams(request.mediaInfo)) {
        std::optional<PlayerSubtitleSidecar> sidecar;
        for (qsizetype i = 0; i < request.sidecars.size(); ++i) {
            // The first sidecar with the stream's id is taken. A further one with the same id
            // stays unused and becomes a candidate of its own.
            if (request.sidecars[i].streamId == stream.id) {
                sidecar = request.sidecars[i];
                used[i] = true;
                break;
            }
        }
        candidates << SubtitleCandidate{subtitleTrackForSource(stream, sidecar), stream.id, sidecar};
    }
    // With streams 2 and 3 and sidecars for 3 and 7, the candidates are "source:2", "source:3"
    // with its file, and then sidecar 7 under its own track id.
    for (qsizetype i = 0; i < request.sidecars.size(); ++i) {
        if (!used[i])
            candidates << SubtitleCandidate{request.sidecars[i].track, request.sidecars[i].streamId,
                                            request.sidecars[i]};
    }

    // Starting from off means that a path choosing nothing returns a complete selection.
    PlaybackSubtitleSelection selection{.track = SubtitleTrack::off()};
    for (const auto &s : request.sidecars) {
        if (s.external)
            selection.sidecars << s;
    }
    QList<SubtitleTrack> candidateTracks;
    for (const auto &c : candidates)
        candidateTracks << c.track;

    const TrackSelectionService service(nullptr, request.profile, request.item, request.mediaInfo);
    QList<AudioTrack> audioTracks;
    if (request.mediaInfo) {
        for (const auto &a : request.mediaInfo->audioTracks)
            audioTracks << audioTrackForSource(a);
    }
    // Audio is chosen before subtitles because the subtitle selection takes the chosen audio track
    // as an input.
    const auto audio = service.selectAudioTrack(audioTracks, request.carriedAudioTrack);
    const std::optional<AudioTrack> chosenAudio = audio ? std::optional<AudioTrack>(audio->track) : std::nullopt;

    const auto primaryPreference = sourceBackedPreference(request.primaryPreference, request.mediaInfo, candidates,
                                                          request.preserveSubtitleSourceIdentity);
    const auto primary = service.selectSubtitleTrack(candidateTracks, primaryPreference, chosenAudio);
    if (primary && primary->track.id != u"no") {
        const SubtitleCandidate *chosen = candidateForTrackId(candidates, primary->track.id);
        // A track that is not among the candidates is still used, but without a stream id or a
        // sidecar.
        if (chosen) {
            selection.track = chosen->track;
            selection.streamId = chosen->streamId;
            selection.sidecar = chosen->sidecar;
        } else {
            selection.track = primary->track;
        }

        // Inside the primary's branch, so a secondary is never set while the primary is off.
        const auto secondaryPreference = sourceBackedPreference(request.secondaryPreference, request.mediaInfo,
                                                                candidates, request.preserveSubtitleSourceIdentity);
        std::optional<SubtitleTrack> secondaryTrack;
        if (secondaryPreference) {
            if (const SubtitleIntent *intent = secondaryPreference->intentValue())
                secondaryTrack = findNativeTrackForIntent(*intent, candidateTracks);
            else if (const SubtitleTrack *track = secondaryPreference->trackValue())
                secondaryTrack = service.findBestSubtitleMatch(candidateTracks, *track);
        }
        const SubtitleCandidate *secondary = nullptr;
        if (secondaryTrack) {
            for (const auto &c : candidates) {
                // Passing over the primary's id keeps one subtitle from being both primary and
                // secondary.
                if (c.track.id == secondaryTrack->id && c.track.id != selection.track.id) {
                    secondary = &c;
                    break;
                }
            }
        }
        // While transcoding, a secondary is accepted only if it comes as a file of its own;
        // otherwise it may also be a stream inside the media.
        if (secondary && !(request.transcoding && !secondary->sidecar)) {
            selection.secondaryTrack = secondary->track;
            selection.secondaryStreamId = secondary->streamId;
            selection.secondarySidecar = secondary->sidecar;
        }
        return selection;
    }
    // Reached only when no primary was chosen. A wish for off is already met by the off track, so
    // only an unmet wish for a subtitle is handed on.
    if (primaryPreference && !primaryPreference->isOff())
        selection.preference = primaryPreference;
    return selection;
}

// A plain sidecar file is recognised by its address; an embedded stream, or one inside a container
// sidecar, is matched by its properties among the player's tracks.
std::optional<SubtitleTrack> PlaybackSubtitleResolver::nativeTrackForSource(const NativeTrackForSourceRequest &request)
{
    const auto &stream = request.requested;
    if (request.hasSidecar && !request.sidecarIsContainer) {
        if (stream.key && !stream.key->isEmpty()) {
            for (const auto &t : request.playerTracks) {
                // The key may stand anywhere in the uri, so a server address before it or a query
                // after it does not prevent the match.
                if (t.isExternal && t.uri && t.uri->contains(*stream.key))
                    return t;
            }
        }
        const auto &current = request.currentSubtitle;
        // When no uri matches, the external subtitle now showing is accepted, provided the
        // session's primary is this same stream.
        if (request.sessionPrimaryStreamId == stream.id && current && isRealTrackId(current->id) && current->isExternal)
            return current;
        // Ending here keeps an embedded track from being returned for a subtitle that is a
        // separate file.
        return std::nullopt;
    }
    QList<SubtitleTrack> candidates;
    for (const auto &t : request.playerTracks) {
        // Here a sidecar is a container, so only tracks from containers compete; without a sidecar
        // they all do.
        if (!request.hasSidecar || t.isContainer)
            candidates << t;
    }
    return findMpvTrackForPlexSubtitle(stream, candidates, request.streams);
}

PlaybackSourceSubtitleChoice PlaybackSubtitleResolver::advanceSourceChoice(const QList<MediaSubtitleTrack> &streams,
                                                                           const PlaybackSourceSubtitleChoice &current,
                                                                           int step)
{
    QList<PlaybackSourceSubtitleChoice> choices{PlaybackSourceSubtitleChoice::offChoice()};
    for (const auto &s : streams)
        choices << PlaybackSourceSubtitleChoice{false, s.id};
    // A current choice that is no longer in the list gives -1 and is treated as off, at index 0.
    const qsizetype at = std::max<qsizetype>(choices.indexOf(current), 0);
    const qsizetype n = choices.size();
    // The remainder of a negative number is negative in C++, hence the added n. With streams 4 and
    // 9, n is 3: one step back from off gives (-1 + 3) % 3 = 2, stream 9, and one step on from
    // there returns to off. The off entry keeps n above zero.
    return choices[((at + step) % n + n) % n];
}

} // namespace zorvan
