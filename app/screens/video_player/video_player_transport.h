#pragma once

// Play, pause and the tracks: the transport commands of the controls and
// the remotes with their playback intent, and the memory of the user's
// audio and subtitle choices.

#include "app/screens/video_player/video_player_screen_state.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace zorvan {

class VideoPlayerTransport : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("owned by the player screen")

public:
    explicit VideoPlayerTransport(VideoPlayerScreenState &screen);
    ~VideoPlayerTransport() override;

    QCoro::Task<void> onAudioTrackChanged(AudioTrack track);
    QCoro::Task<void> onSubtitleTrackChanged(SubtitleTrack track, std::optional<int> sourceStreamId = std::nullopt);
    void onSecondarySubtitleTrackChanged(SubtitleTrack track);
    void rememberNativeSubtitleSelection(const SubtitleTrack &track, std::optional<int> sourceStreamId = std::nullopt);
    void rememberNativeSubtitleSelectionForSlot(const SubtitleTrack &track, SubtitleSelectionSlot slot,
                                                std::optional<int> sourceStreamId = std::nullopt);
    static std::optional<PlayerSubtitleSidecar> sidecarForSourceStreamId(const PlaybackSession &session, int streamId);
    QCoro::Task<void> remoteTransport(TransportCommand command, QString source);
    QCoro::Task<void> handleControlsTransport(TransportCommand command);
    // The one step both callers run: the command with its playback intent, then its toast.
    QCoro::Task<void> runTransportCommand(TransportCommand command, std::shared_ptr<Player> player);
    QCoro::Task<void> playWithPlaybackIntent(std::shared_ptr<Player> player);
    QCoro::Task<void> pauseWithPlaybackIntent(std::shared_ptr<Player> player);
    QCoro::Task<void> playOrPauseWithPlaybackIntent(std::shared_ptr<Player> player);
    void announceTransportCommand(bool playing);

public:
    // ---- this part's state, as the screen and its other parts reach it ----
    bool playbackIntentPlaying() const { return m_playbackIntentPlaying; }

private:
    friend class VideoPlayerScreenTestAccess;
    friend class VideoPlayerLiveTestAccess;

    VideoPlayerScreenState &m_screen;

    bool m_playbackIntentPlaying = true;
};

} // namespace zorvan
