#pragma once

// The application's lifecycle as the player follows it: hidden, resumed and
// back from picture-in-picture, one transition at a time.

#include "app/screens/video_player/video_player_screen_state.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace zorvan {

class VideoPlayerLifecycle : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("owned by the player screen")

public:
    explicit VideoPlayerLifecycle(VideoPlayerScreenState &screen);
    ~VideoPlayerLifecycle() override;

    // The lifecycle observer entry.
    void didChangeAppLifecycleState(AppLifecycleState state);
    void enqueueLifecycleTransition(const QString &name, std::function<QCoro::Task<void>()> action);
    void recordLifecycleState(const QString &state, const QString &action = {});
    QCoro::Task<void> handleAppHidden();
    QCoro::Task<void> handleAppResumed();
    void suspendLiveTimelineForBackground();
    void resumeLiveTimelineAfterBackgroundIfNeeded();
    bool shouldSkipForPip() const;

public:
    // ---- this part's state, as the screen and its other parts reach it ----
    bool wasPlayingBeforeBackground() const { return m_wasPlayingBeforeBackground; }
    bool mediaControlsSuspendedForTvBackground() const { return m_mediaControlsSuspendedForTvBackground; }
    // Playback resumed after the background: nothing is left to resume.
    void forgetPlayingBeforeBackground() { m_wasPlayingBeforeBackground = false; }
    // The media controls are no longer held back for the TV background.
    void endMediaControlsTvSuspension() { m_mediaControlsSuspendedForTvBackground = false; }

private:
    friend class VideoPlayerScreenTestAccess;
    friend class VideoPlayerLiveTestAccess;

    VideoPlayerScreenState &m_screen;
    bool m_hiddenForBackground = false;
    bool m_pipTransitionInFlight = false;
    bool m_playerSuspendedForTvBackground = false;

    SharedFuture<void> m_lifecycleTransitionChain;
    bool m_wasPlayingBeforeBackground = false;
    bool m_mediaControlsSuspendedForTvBackground = false;
};

} // namespace zorvan
