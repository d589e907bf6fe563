#pragma once

#include "app/media/items/media_item.h"
#include "app/media/items/media_stream.h"
#include "app/mpv/player_types.h"
#include "app/profiles/media_server_user_profile.h"
#include "app/services/tracks/subtitle_preference.h"

#include <QList>

#include <optional>

namespace zorvan {

// A subtitle file handed to the player with the media, as the player's track.
// (The client contract's PlaybackSubtitleSidecar is the server side of it; the
// two must keep distinct names, or their inline members would be merged.)
struct PlayerSubtitleSidecar
{
    int streamId = 0;
    SubtitleTrack track; // external, "external:" + uri
    bool external = false; // the server stream is itself a file (not extracted from the media)

    friend bool operator==(const PlayerSubtitleSidecar &, const PlayerSubtitleSidecar &) = default;
};

// The subtitles decided before a source opens.
struct PlaybackSubtitleSelection
{
    SubtitleTrack track; // the off track when none is chosen
    std::optional<int> streamId;
    std::optional<PlayerSubtitleSidecar> sidecar;
    std::optional<SubtitleTrack> secondaryTrack;
    std::optional<int> secondaryStreamId;
    std::optional<PlayerSubtitleSidecar> secondarySidecar;
    QList<PlayerSubtitleSidecar> sidecars; // every genuinely external file of the source
    std::optional<SubtitlePreference> preference; // left for the track manager

    // The files passed to the player's open: the sidecars, then the primary's
    // and the secondary's, each once.
    QList<SubtitleTrack> sidecarsAtOpen() const;
    bool isOff() const { return track.id == u"no"; }

    static const PlaybackSubtitleSelection &empty();
};

struct PlaybackSourceSubtitleChoice
{
    bool off = false;
    std::optional<int> streamId;

    static PlaybackSourceSubtitleChoice offChoice() { return {true, std::nullopt}; }
    friend bool operator==(const PlaybackSourceSubtitleChoice &, const PlaybackSourceSubtitleChoice &) = default;
};

struct SubtitleResolveRequest
{
    bool transcoding = false;
    std::optional<MediaSourceInfo> mediaInfo;
    MediaItem item;
    std::optional<AudioTrack> carriedAudioTrack;
    std::optional<SubtitlePreference> secondaryPreference;
    std::optional<SubtitlePreference> primaryPreference;
    // True on a fresh open and on a reload of the same file; otherwise carried
    // track preferences are demoted to intents.
    bool preserveSubtitleSourceIdentity = false;
    std::optional<MediaServerUserProfile> profile;
    QList<PlayerSubtitleSidecar> sidecars;
};

struct NativeTrackForSourceRequest
{
    QList<MediaSubtitleTrack> streams;
    std::optional<int> sessionPrimaryStreamId;
    bool sidecarIsContainer = false;
    bool hasSidecar = false;
    QList<SubtitleTrack> playerTracks;
    std::optional<SubtitleTrack> currentSubtitle;
    MediaSubtitleTrack requested;
};

// Decides, from the server's description of a source alone, the sidecar
// files, the subtitle that should be on and what the track manager still has
// to resolve; and maps the user's picks among server streams onto native tracks.
class PlaybackSubtitleResolver
{
public:
    PlaybackSubtitleResolver() = delete;

    static PlaybackSubtitleSelection resolve(const SubtitleResolveRequest &request);
    static AudioTrack audioTrackForSource(const MediaAudioTrack &stream);
    static SubtitleTrack subtitleTrackForSource(const MediaSubtitleTrack &stream,
                                                const std::optional<PlayerSubtitleSidecar> &sidecar = std::nullopt);
    static std::optional<SubtitleTrack> preferredTrackForSource(const std::optional<MediaSourceInfo> &mediaInfo,
                                                                int streamId);
    static std::optional<SubtitleTrack> nativeTrackForSource(const NativeTrackForSourceRequest &request);
    static PlaybackSourceSubtitleChoice advanceSourceChoice(const QList<MediaSubtitleTrack> &streams,
                                                            const PlaybackSourceSubtitleChoice &current, int step);
};

} // namespace zorvan
