#pragma once

#include "app/media/items/media_item.h"
#include "app/mpv/player_types.h"
#include "app/utils/async/life_guard.h"
#include "app/video_controls/playback_source_change.h"
#include "app/video_controls/playback_source_outcomes.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

namespace zorvan {

class ServerClientLookup;
class ShaderProvider;
class VazeDerazOruveredState;
template <typename K>
class LatestAsyncWrite;
struct TrackControlsState;
struct VazeDerazOruveredInputs;

// What the track, chapter and source concerns of the player controls reach
// besides the controls' services.
struct ControlsTrackServices
{
    // The server clients: whether an item is on a Plex server, and the
    // Plex client that lists a downloaded subtitle. None: no servers.
    const ServerClientLookup *servers = nullptr;
    // The presets the shader toggle chooses from; none: the built-in ones.
    ShaderProvider *shaderProvider = nullptr;
    // The enclosing player screen's move to a queue item; empty: no player screen.
    std::function<void(const MediaItem &)> navigateToQueueItem;
};

// Tracks, chapters and sources of the player controls: track cycling, the
// subtitle visibility (refused for subtitles burned into the stream), the
// shader toggle, the snapshot the control row and the sheets read, and the
// switches to another version, preset, server stream or queue item. It
// belongs to the controls' state, whose inputs it reads. UI thread only.
class ControlsTracks : public QObject
{
    Q_OBJECT

public:
    explicit ControlsTracks(VazeDerazOruveredState &controls);
    ~ControlsTracks() override;

    // Before the controls are mounted.
    void setServices(ControlsTrackServices services);
    const ControlsTrackServices &services() const { return m_services; }
    // A visibility write still under way for the player the controls let go of
    // changes nothing of theirs.
    void dropPendingVisibility() { m_visibilityRequests.supersede(); }

    // ---- tracks and chapters ----
    void toggleSubtitles();
    void nextAudioTrack();
    void nextSubtitleTrack();
    void nextChapter();
    void previousChapter();
    void toggleShader();
    QCoro::Task<void> toggleShaderTask();
    bool hasBurnedSourceSubtitle() const;
    void setSubtitleVisibility(bool visible);
    void onSubtitleTrackChanged(const SubtitleTrack &track);
    bool subtitlesVisible() const { return m_subtitlesVisible; }
    bool confirmedSubtitlesVisible() const { return m_confirmedSubtitlesVisible; }

    // ---- the snapshot ----
    // What the control row and the sheets read; `onToggleAlwaysOnTop` empty:
    // the controls' own toggle.
    TrackControlsState buildTrackControlsState(std::function<void()> onToggleAlwaysOnTop = {});
    bool isPlexBackedMetadata() const;
    // The item's audio or subtitle offset in effect (ms): what a sync bar last
    // applied to it, else what its scope keeps.
    qint64 syncOffsetInEffect(bool subtitle) const;

    // ---- source switching ----
    void onQueueItemSelected(const MediaItem &item);
    // Reopens playback on another version, preset, audio stream or server
    // subtitle; a failure shows an error snack bar.
    QCoro::Task<void> switchVersionAndQuality(PlaybackSourceChange change);
    // After the server downloaded a subtitle for the item: waits until it lists it, then switches to it.
    QCoro::Task<SubtitleDownloadApplyOutcome> onSubtitleDownloaded(QString ratingKey, QString serverId);

private:
    const VazeDerazOruveredInputs &inputs() const;

    VazeDerazOruveredState &m_controls;
    ControlsTrackServices m_services;
    bool m_subtitlesVisible = true;
    bool m_confirmedSubtitlesVisible = true;
    // A newer visibility change supersedes the fall-back of a failed one.
    LifeGuard m_visibilityRequests;
    // The visibility writes of the current player, shared through the registry of players.
    std::shared_ptr<LatestAsyncWrite<QString>> m_subtitleVisibilityWrites;
};

} // namespace zorvan
