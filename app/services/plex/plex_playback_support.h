#pragma once

#include "app/media/items/media_stream.h"
#include "app/media/playback/playback_types.h"
#include "app/models/plex/plex_metadata.h"
#include "app/mpv/player_types.h"
#include "app/services/tracks/subtitle_preference.h"
#include "app/utils/http/url_utils.h"
#include "app/utils/json/json_view.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace zorvan {
namespace i18n {
class Translations;
}
} // namespace zorvan

// The pure steps of the Plex client's playback road: reading and checking an
// item's playback metadata, choosing its audio and subtitle streams, the
// subtitle files handed to the player, the timeline report's query, the
// merging of search answers and the lyric stream of a track. The client reads
// its base URL and token at each call and passes them in.
namespace zorvan::plex_playback {

// ---- playback metadata ------------------------------------------------------

// The first `Metadata` entry of a playback answer, none without one. The
// answer's `MediaContainer` must be an object and its entries' `Media` and
// `Part` values lists or single objects; any other shape fails with
// FormatException "Malformed Plex playback metadata". None for a null body.
template <JsonTree V>
std::optional<Json> validatedPlaybackMetadataJson(const V &body);

// Whether every part of every version carries `Stream`, `exists` and
// `accessible`: only such a copy has what a playback needs.
template <JsonTree V>
bool metadataHasStreamDetail(const V &metadata);

// The audio stream a transcode asks for: the given one; else the server's
// selected track; else the first; none without audio tracks.
std::optional<int> resolveAudioStreamId(std::optional<int> selectedAudioStreamId,
                                        const std::optional<MediaSourceInfo> &mediaInfo);

// A source audio track as the player track it stands for ("source:<id>").
AudioTrack playerAudioTrackOf(const MediaAudioTrack &track);

// ---- subtitles --------------------------------------------------------------

// The direct-play URL of a sidecar (external, with a key) subtitle:
// base URL, key, ".<extension>?encoding=utf-8&X-Plex-Token=<token>"; none otherwise.
std::optional<QString> externalSubtitleUrl(const MediaSubtitleTrack &track, const QString &baseUrl,
                                           const QString &token);
// The same URL for any stream with a key, as a transcode loads it.
std::optional<QString> sidecarSubtitleUrl(const MediaSubtitleTrack &track, const QString &baseUrl,
                                          const QString &token);
// The sidecar the player loads for `track` from `url`.
PlaybackSubtitleSidecar subtitleSidecar(const i18n::Translations &texts, const MediaSubtitleTrack &track,
                                        const QString &url);
// The sidecars of a direct play (external streams with a key), logged as they are built.
QList<PlaybackSubtitleSidecar> externalSubtitles(const i18n::Translations &texts,
                                                 const std::optional<MediaSourceInfo> &mediaInfo,
                                                 const QString &baseUrl, const QString &token);
// The sidecars of a transcode: every stream with a key.
QList<PlaybackSubtitleSidecar> transcodeSidecarSubtitles(const i18n::Translations &texts,
                                                         const std::optional<MediaSourceInfo> &mediaInfo,
                                                         const QString &baseUrl, const QString &token);

// The first subtitle stream the server marks as selected.
std::optional<MediaSubtitleTrack> selectedSubtitleTrack(const std::optional<MediaSourceInfo> &mediaInfo);
// The subtitle stream a transcode uses for a preference: the server's choice
// without one, a "source:<id>" track's stream, a matched track or intent (the
// server's choice when nothing matches), nothing when subtitles are off.
std::optional<MediaSubtitleTrack> resolveTranscodeSubtitleTrack(const std::optional<MediaSourceInfo> &mediaInfo,
                                                                const std::optional<SubtitlePreference> &preference);
// The preference a playback request carries as text: "no" or "off" for off,
// "source:<id>" for a server stream; none for anything else.
std::optional<SubtitlePreference> subtitlePreferenceFromText(const std::optional<QString> &text);

// ---- reports ----------------------------------------------------------------

// The query of a timeline report, in the order the server expects.
QueryParameters timelineQuery(const QString &ratingKey, qint64 timeMs, const QString &state,
                              std::optional<qint64> durationMs, const PlaybackReportMetadata &report);

// ---- search -----------------------------------------------------------------

// The identity under which search answers are merged: the rating key, or
// "<type>:<guid>:<title>" without one.
QString searchMergeKey(const PlexMetadataDto &item);
// The categories ("movies", "tv", "music") none of the items belongs to.
QStringList missingSearchCategories(const QList<PlexMetadataDto> &items);
// The items in order, each key kept at its first place.
QList<PlexMetadataDto> mergeSearchResults(const QList<QList<PlexMetadataDto>> &answers);

// ---- lyrics -----------------------------------------------------------------

// The key of the track's lyric stream: the first one in LRC form, else the
// first one found; none without a lyric stream.
template <JsonTree V>
std::optional<QString> findLyricStreamKey(const V &metadata);
// Whether any part of any version carries a `Stream` member.
template <JsonTree V>
bool hasStreamMetadata(const V &metadata);

} // namespace zorvan::plex_playback
