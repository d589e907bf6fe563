#pragma once

#include "app/media/items/media_stream.h"
#include "app/mpv/player_types.h"
#include "app/services/tracks/subtitle_preference.h"

#include <QList>

#include <optional>

namespace zorvan {

// Matching between a server's stream list and the tracks libmpv reports, in
// both directions, and finding the track that stands for a carried choice.
// Pure functions over the given lists.

// The server stream a player subtitle stands for. `allMpvTracks` (the
// player's whole subtitle list) enables ordinal and low-metadata matching.
std::optional<MediaSubtitleTrack>
findPlexTrackForMpvSubtitle(const SubtitleTrack &track, const QList<MediaSubtitleTrack> &streams,
                            const std::optional<QList<SubtitleTrack>> &allMpvTracks = std::nullopt);
// The player subtitle a server stream stands for; `allSourceTracks` enables
// ordinal and low-metadata matching.
std::optional<SubtitleTrack>
findMpvTrackForPlexSubtitle(const MediaSubtitleTrack &stream, const QList<SubtitleTrack> &tracks,
                            const std::optional<QList<MediaSubtitleTrack>> &allSourceTracks = std::nullopt);
std::optional<MediaAudioTrack> findPlexTrackForMpvAudio(const AudioTrack &track, const QList<MediaAudioTrack> &streams,
                                                        const QList<AudioTrack> &allMpvTracks);
std::optional<AudioTrack> findMpvTrackForPlexAudio(const MediaAudioTrack &stream, const QList<AudioTrack> &tracks,
                                                   const QList<MediaAudioTrack> &allSourceTracks);

// The one stream or track that matches a carried choice; none when nothing
// passes or two candidates have the same evidence.
std::optional<MediaSubtitleTrack> findSourceTrackForIntent(const SubtitleIntent &intent,
                                                           const QList<MediaSubtitleTrack> &streams);
std::optional<SubtitleTrack> findNativeTrackForIntent(const SubtitleIntent &intent, const QList<SubtitleTrack> &tracks);
std::optional<MediaAudioTrack> findSourceAudioTrackForIntent(const AudioTrack &carried,
                                                             const QList<MediaAudioTrack> &streams);
std::optional<AudioTrack> findNativeAudioTrackForIntent(const AudioTrack &carried, const QList<AudioTrack> &tracks);

// Whether libmpv has reported every embedded stream the server knows of.
enum class DirectEmbeddedSubtitleCatalog { complete, incomplete };
DirectEmbeddedSubtitleCatalog classifyDirectEmbeddedSubtitleCatalog(const QList<MediaSubtitleTrack> &streams,
                                                                    const QList<SubtitleTrack> &tracks);

// A real track is neither "auto" nor "no".
inline bool isRealTrackId(const QString &id)
{
    return id != u"auto" && id != u"no";
}
// The list without "auto" and "no" entries.
template <typename T>
QList<T> realTracks(const QList<T> &tracks)
{
    QList<T> out;
    for (const T &t : tracks) {
        if (isRealTrackId(t.id))
            out << t;
    }
    return out;
}

// The stream id of a "source:<id>" track, none for any other id.
std::optional<int> sourceStreamIdOf(const QString &trackId);

namespace track_matching {
// The building blocks, exposed for their tests.
bool languagesMatch(const std::optional<QString> &a, const std::optional<QString> &b);
bool languageCodesExactMatch(const std::optional<QString> &a, const std::optional<QString> &b);
bool subtitleCodecsMatch(const std::optional<QString> &a, const std::optional<QString> &b);
bool audioCodecsMatch(const std::optional<QString> &a, const std::optional<QString> &b);
int titleScore(const std::optional<QString> &playerTitle, const std::optional<QString> &sourceTitle,
               const std::optional<QString> &sourceDisplayTitle);
int scoreSubtitleMatch(const SubtitleTrack &track, const MediaSubtitleTrack &stream, bool ordinalMatch);
int scoreAudioMatch(const AudioTrack &track, const MediaAudioTrack &stream, bool ordinalMatch);
} // namespace track_matching

} // namespace zorvan
