#pragma once

// The companion remote's hold on the player: its seek, volume, mute and
// track-cycling commands, the Home button it borrows while the player is up,
// and the subtitle and audio cycling and full-screen toggle the controls share.

#include "app/screens/video_player/video_player_screen_state.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace zorvan {

class VideoPlayerCompanionRemote : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("owned by the player screen")

public:
    explicit VideoPlayerCompanionRemote(VideoPlayerScreenState &screen);
    ~VideoPlayerCompanionRemote() override;

    void setupCompanionRemoteCallbacks();
    void cleanupCompanionRemoteCallbacks();
    void cycleAudioTrack();
    void cycleSubtitleTrack();
    std::function<void()> takeSavedCompanionHomeHandler();
    CompanionRemoteReceiver *companionRemoteReceiver() const;
    void dispatchCompanionSeek(int direction);
    void dispatchCompanionVolume(double delta);
    void dispatchCompanionMute();
    void cycleSubtitleTrackNatively();
    QCoro::Task<void> drainSubtitleCycles();
    QCoro::Task<void> toggleFullscreen();

private:
    friend class VideoPlayerScreenTestAccess;
    friend class VideoPlayerLiveTestAccess;

    VideoPlayerScreenState &m_screen;
    std::function<void()> m_savedCompanionHomeHandler;
    // The session's provider the player told it opened; it may go with its
    // profile session before the player closes.
    QPointer<CompanionRemoteProvider> m_companionRemoteProvider;
    int m_pendingSubtitleCycles = 0;
    bool m_drainingSubtitleCycles = false;
};

} // namespace zorvan
