#pragma once

// The player's hooks into the system: picture-in-picture and its filters,
// the system media controls, and the seeks they and the keys ask for.

#include "app/screens/video_player/video_player_screen_state.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace zorvan {

class VideoPlayerMediaControls : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("owned by the player screen")

public:
    explicit VideoPlayerMediaControls(VideoPlayerScreenState &screen);
    ~VideoPlayerMediaControls() override;

    QCoro::Task<void> initVideoFilterAndPip();
    QCoro::Task<void> seekPlayback(PlayerDuration position);
    QCoro::Task<void> seekRelative(PlayerDuration delta);
    QCoro::Task<void> seekBackForRewind(std::shared_ptr<Player> player);
    void updateMediaControlsPlaybackState();
    QCoro::Task<void> syncMediaControlsAvailability();
    QCoro::Task<void> restoreMediaControlsAfterResume();
    void detachPipListener();
    bool pipActive() const;
    void attachPipStateListener();
    void onPipStateChanged();
    void preparePipFiltersForEntry();
    void restorePipFiltersAfterExit();
    void clearAutoPipEnteringCallback();
    // Always false here: the desktop has no AirPlay.
    static bool airPlaySupported() { return false; }
    void disposeAirPlay();

private:
    friend class VideoPlayerScreenTestAccess;
    friend class VideoPlayerLiveTestAccess;

    VideoPlayerScreenState &m_screen;
    QMetaObject::Connection m_pipStateConnection;
    std::function<void()> m_autoPipEnteringCallback;
};

} // namespace zorvan
