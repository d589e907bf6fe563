#pragma once

// Display matching: the display's refresh rate and mode matched to the
// video's frame rate for the time of playback, and restored after.

#include "app/screens/video_player/video_player_screen_state.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace zorvan {

class VideoPlayerDisplayMatching : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("owned by the player screen")

public:
    explicit VideoPlayerDisplayMatching(VideoPlayerScreenState &screen);
    ~VideoPlayerDisplayMatching() override;

    void onFullscreenChanged(bool fullscreen);
    QCoro::Task<void> applyDisplayMatching();
    bool frameRateMatcherSuppressesPause() const;
    void disposeFrameRateMatcher();
    QCoro::Task<void> restoreDisplayMode();
    // The display mode service of this playback; none until the start-up syncs one.
    const std::shared_ptr<DisplayModeService> &displayMode() const { return m_displayMode; }
    void setDisplayMode(std::shared_ptr<DisplayModeService> service) { m_displayMode = std::move(service); }

private:
    friend class VideoPlayerScreenTestAccess;
    friend class VideoPlayerLiveTestAccess;

    VideoPlayerScreenState &m_screen;
    std::shared_ptr<FrameRateMatcher> m_frameRateMatcher;
    std::shared_ptr<DisplayModeService> m_displayMode;
};

} // namespace zorvan
