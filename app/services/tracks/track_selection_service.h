#pragma once

#include "app/media/items/media_item.h"
#include "app/media/items/media_stream.h"
#include "app/mpv/player_types.h"
#include "app/profiles/media_server_user_profile.h"
#include "app/services/tracks/subtitle_preference.h"
#include "app/services/tracks/track_player.h"
#include "app/utils/async/shared_future.h"
#include "app/utils/enum_traits.h"
#include "app/utils/export.h"

#include <QCoroTask>

#include <functional>
#include <optional>

namespace zorvan {

// The rule that chose a track; only `navigation` is tested, the rest is logged.
ZORVAN_ENUM(TrackSelectionPriority, navigation, serverSelected, perMedia, profile, defaultTrack, off)

template <typename T>
struct TrackSelectionResult
{
    T track;
    TrackSelectionPriority priority;
};

// What one selection pass is given.
struct TrackSelectionPass
{
    std::function<bool()> isCurrent;
    std::function<void(const AudioTrack &)> onAudioTrackChanged;
    std::function<void(SharedFuture<void>)> onMutationDispatched;
    std::function<void(const SubtitleTrack &)> onSubtitleTrackChanged;
    std::optional<AudioTrack> carriedAudioTrack;
    double playbackSpeed = 1.0;
    std::optional<SubtitlePreference> secondaryPreference;
    std::optional<SubtitlePreference> primaryPreference;
    bool sourceOwnsPrimarySubtitle = false;
    bool waitForPendingSource = true;
};

// Decides the audio, primary and secondary subtitle tracks of a playback
// from, in order: a carried choice, the server's selection, the item's
// language, the server user's profile and the tracks' default flags; and
// applies them and the speed to a player. Made for one decision; keeps no
// state between calls.
class APP_EXPORT TrackSelectionService
{
public:
    TrackSelectionService(TrackPlayer *player, std::optional<MediaServerUserProfile> profile, MediaItem metadata,
                          std::optional<MediaSourceInfo> mediaInfo);

    // True when every step ran while the pass stayed current. Fails with
    // StateError without a player; player command failures propagate.
    QCoro::Task<bool> selectAndApplyTracks(TrackSelectionPass pass);

    std::optional<TrackSelectionResult<AudioTrack>> selectAudioTrack(const QList<AudioTrack> &tracks,
                                                                     const std::optional<AudioTrack> &carried) const;
    // None means pending: the decision needs native tracks that have not
    // arrived. Never none with `waitForPendingSource` false.
    std::optional<TrackSelectionResult<SubtitleTrack>>
    selectSubtitleTrack(const QList<SubtitleTrack> &tracks, const std::optional<SubtitlePreference> &preference,
                        const std::optional<AudioTrack> &selectedAudio, bool waitForPendingSource = true) const;
    // The player track standing for a remembered subtitle track.
    std::optional<SubtitleTrack> findBestSubtitleMatch(const QList<SubtitleTrack> &tracks,
                                                       const SubtitleTrack &preferred) const;

    static std::optional<AudioTrack> findAudioTrackByProfile(const QList<AudioTrack> &tracks,
                                                             const MediaServerUserProfile &profile);
    static bool languageMatches(const std::optional<QString> &trackLanguage,
                                const std::optional<QString> &preferredLanguage);

    // Id, title and language equal; then title and language; then language.
    template <typename T, typename Id, typename Title, typename Language>
    static std::optional<T> findBestTrackMatch(const QList<T> &tracks, const T &preferred, Id id, Title title,
                                               Language language)
    {
        QList<T> real;
        for (const T &t : tracks) {
            if (id(t) != u"auto" && id(t) != u"no")
                real << t;
        }
        for (const T &t : real) {
            if (id(t) == id(preferred) && title(t) == title(preferred) && language(t) == language(preferred))
                return t;
        }
        for (const T &t : real) {
            if (title(t) == title(preferred) && language(t) == language(preferred))
                return t;
        }
        for (const T &t : real) {
            if (language(t) == language(preferred))
                return t;
        }
        return std::nullopt;
    }

private:
    std::optional<TrackSelectionResult<SubtitleTrack>>
    selectSubtitleTrackByProfile(const QList<SubtitleTrack> &tracks, const std::optional<AudioTrack> &audio) const;
    std::optional<MediaSubtitleTrack> sourceSubtitleTrack(const SubtitleTrack &track) const;
    bool hasCompleteDirectSourceCatalogFor(const MediaSubtitleTrack &stream, const QList<SubtitleTrack> &tracks) const;
    bool isMediaBrowser() const;

    TrackPlayer *m_player;
    std::optional<MediaServerUserProfile> m_profile;
    MediaItem m_metadata;
    std::optional<MediaSourceInfo> m_mediaInfo;
};

} // namespace zorvan
