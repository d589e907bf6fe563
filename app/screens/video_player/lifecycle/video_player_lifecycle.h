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

private:
    friend class VideoPlayerScreenState;
    friend class VideoPlayerScreenTestAccess;
    friend class VideoPlayerLiveTestAccess;

    VideoPlayerScreenState &m_screen;
    bool m_hiddenForBackground = false;
    bool m_pipTransitionInFlight = false;
    bool m_playerSuspendedForTvBackground = false;
};

} // namespace zorvan
