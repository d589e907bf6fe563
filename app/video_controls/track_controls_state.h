#pragma once

#include "app/media/items/media_item.h"
#include "app/media/items/media_stream.h"
#include "app/media/items/media_version.h"
#include "app/media/playback/playback_types.h"
#include "app/mpv/player_types.h"
#include "app/services/playback/playback_subtitle_resolver.h"
#include "app/services/settings/settings_enums.h"
#include "app/video_controls/playback_source_outcomes.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace zorvan {

class ShaderService;

// Removes the player's pseudo tracks ("auto", "no") from its track lists.
struct TrackFilterHelper
{
    template <typename Track>
    static QList<Track> filterTracks(const QList<Track> &tracks)
    {
        QList<Track> real;
        for (const Track &track : tracks) {
            if (track.id != u"auto" && track.id != u"no")
                real.append(track);
        }
        return real;
    }

    template <typename Track>
    static bool hasTracks(const QList<Track> &tracks)
    {
        return !filterTracks(tracks).isEmpty();
    }

    template <typename Extractor>
    static auto extractAndFilterTracks(const std::optional<Tracks> &tracks, Extractor extractor)
    {
        using List = std::decay_t<decltype(extractor(std::declval<const Tracks &>()))>;
        return tracks ? filterTracks(extractor(*tracks)) : List();
    }
};

// What the bottom control row, the track sheet, the settings sheet and the
// version view need of the controls, built anew on every build of the
// controls. A callback left empty is absent.
struct TrackControlsState
{
    QList<MediaVersion> availableVersions; // empty during offline playback
    int selectedMediaIndex = 0;
    TranscodeQualityPreset selectedQualityPreset = TranscodeQualityPreset::original;
    bool serverSupportsTranscoding = false; // false offline
    bool isTranscoding = false; // false offline
    QList<MediaAudioTrack> sourceAudioTracks; // empty offline
    std::optional<int> selectedSourceAudioStreamId;
    // The source subtitle group: set only when `sourceSubtitleTracks` is not empty.
    QList<MediaSubtitleTrack> sourceSubtitleTracks;
    std::optional<PlaybackSourceSubtitleChoice> selectedSourceSubtitleChoice;
    std::optional<int> secondarySourceSubtitleStreamId;
    QList<PlaybackSubtitleSidecar> subtitleSidecars;
    std::optional<qint64> sourcePartId;
    std::optional<qint64> durationMs;
    int boxFitMode = 0; // 0 letterbox, 1 fill screen, 2 stretch
    double videoZoom = 1.0;
    qint64 audioSyncOffset = 0; // ms
    qint64 subtitleSyncOffset = 0; // ms
    bool isRotationLocked = true;
    bool isFullscreen = false;
    bool isAlwaysOnTop = false;
    std::function<void()> onCycleBoxFitMode;
    std::function<void(double)> onSetVideoZoom;
    std::function<void()> onResetVideoZoom;
    std::function<void()> onToggleRotationLock;
    std::function<void()> onToggleScreenLock;
    std::function<void()> onToggleFullscreen;
    std::function<void()> onToggleAlwaysOnTop;
    // The source switches complete when the switch has ended; a failure is
    // shown by the controls and never reaches the caller.
    std::function<QCoro::Task<void>(int mediaIndex)> onVersionSelected; // absent offline
    std::function<QCoro::Task<void>(TranscodeQualityPreset)> onQualityPresetSelected; // absent offline
    std::function<QCoro::Task<void>(int streamId)> onSourceAudioStreamSelected; // absent offline
    // With source subtitles only.
    std::function<QCoro::Task<void>(PlaybackSourceSubtitleChoice)> onSourceSubtitleSelected;
    std::function<void(AudioTrack)> onAudioTrackChanged;
    std::function<void(SubtitleTrack)> onSubtitleTrackChanged;
    std::function<void(SubtitleTrack)> onSecondarySubtitleTrackChanged;
    std::function<void()> onCancelAutoHide;
    std::function<void()> onRestartAutoHide;
    std::optional<QString> serverId;
    ShaderService *shaderService = nullptr;
    std::function<void()> onShaderChanged;
    bool isAmbientLightingEnabled = false;
    std::function<void()> onToggleAmbientLighting;
    bool canControl = true;
    bool isLive = false;
    bool subtitlesVisible = true;
    bool showQueue = false;
    std::function<void(MediaItem)> onQueueItemSelected; // with a queue only
    QString ratingKey;
    std::optional<QString> mediaTitle;
    MediaItem metadata = MediaItem::create(MediaBackend::plex, QString(), MediaKind::unknown);
    std::function<QCoro::Task<SubtitleDownloadApplyOutcome>(QString serverId, QString ratingKey)> onSubtitleDownloaded;
    bool isPlexBacked = false;

    // Server subtitles can be switched on the stream itself (a transcode or live TV).
    bool canUseSourceSubtitles() const;
    // The source subtitles opened as sidecars, in their order (direct play only).
    QList<MediaSubtitleTrack> directPlaySourceSidecars() const;
    bool canSearchSubtitles() const;
    // Anything to show in the subtitle column: source subtitles, sidecars,
    // real player tracks, or at least the search.
    bool hasSubtitleControls(const std::optional<Tracks> &tracks) const;
};

} // namespace zorvan
