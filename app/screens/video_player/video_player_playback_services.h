#pragma once

// The services around a playing item: the player's streams wired to the
// screen, the progress reports, the first frame, and the recovery of a
// stream that ended early.

#include "app/screens/video_player/video_player_screen_state.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace zorvan {

class VideoPlayerPlaybackServices : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("owned by the player screen")

public:
    explicit VideoPlayerPlaybackServices(VideoPlayerScreenState &screen);
    ~VideoPlayerPlaybackServices() override;

    QCoro::Task<void> wirePlayerStreams(std::shared_ptr<Player> player);
    QCoro::Task<void> initializeServices();
    void wirePerItemPlaybackServices(std::shared_ptr<MediaServerClient> client, std::optional<MediaSourceInfo> info,
                                     MediaItem item, std::optional<QString> playMethod,
                                     std::optional<QString> playSessionId);
    void rebindProgressTracker(std::shared_ptr<MediaServerClient> client, std::optional<MediaSourceInfo> info,
                               MediaItem item, std::optional<QString> playMethod, std::optional<QString> playSessionId);
    QCoro::Task<void> markFirstFrameReady(std::shared_ptr<Player> player);
    void onPlayingStateChanged(bool playing);
    void onPlayerPosition(const std::shared_ptr<Player> &player, PlayerDuration position);
    void onPlayerCompleted(const std::shared_ptr<Player> &player, bool completed);
    void onServerStatus(const ServerStatusMap &statuses);
    bool interceptSpuriousEof(const std::shared_ptr<Player> &player);
    QCoro::Task<void> recoverFromSpuriousEof(std::shared_ptr<Player> player);
    // Parks the stream until play, a seek or the server's return retries it;
    // `resumeAt` is where that retry reopens (none: the player's position).
    void parkAfterFailedRecovery(std::optional<PlayerDuration> resumeAt = std::nullopt);
    QCoro::Task<void> retrySpuriousEofRecovery(QString reason, std::optional<PlayerDuration> resumePosition = {});
    QCoro::Task<void> forceStreamReconnect();
    QCoro::Task<void> tearDownFailedPlayerAttempt(std::shared_ptr<Player> player);

public:
    // ---- this part's state, as the screen and its other parts reach it ----
    ObservableValue<bool> &isBuffering() { return m_isBuffering; }
    ObservableValue<bool> &videoReady() { return m_videoReady; }
    bool hasFirstFrame() const { return m_hasFirstFrame; }
    const std::shared_ptr<PlaybackProgressTracker> &progressTracker() const { return m_progressTracker; }
    const std::shared_ptr<MediaControlsManager> &mediaControlsManager() const { return m_mediaControlsManager; }
    const std::shared_ptr<MediaControlRouter> &mediaControlsRouter() const { return m_mediaControlsRouter; }
    void setHasFirstFrame(bool hasFirstFrame) { m_hasFirstFrame = hasFirstFrame; }
    std::shared_ptr<MediaControlsManager> takeMediaControlsManager()
    {
        return std::exchange(m_mediaControlsManager, {});
    }
    void dropMediaControlsRouter() { m_mediaControlsRouter.reset(); }
    bool streamRecoveryParked() const { return m_streamRecoveryParked; }
    // Ends the player's notifier subscriptions (and the services' when asked).
    void dropSubscriptions(bool includeServices)
    {
        m_playerSubscriptions.clear();
        if (includeServices)
            m_serviceSubscriptions.clear();
    }
    // A new item or start: the spurious end-of-file recovery starts over.
    void resetSpuriousEofRecovery()
    {
        m_spuriousEofRecoveryCount = 0;
        m_spuriousEofPositionMs.reset();
    }
    // A new start is not parked for a stream recovery.
    void unparkStreamRecovery() { m_streamRecoveryParked = false; }

private:
    friend class VideoPlayerScreenTestAccess;
    friend class VideoPlayerLiveTestAccess;

    VideoPlayerScreenState &m_screen;
    std::optional<qint64> m_lastSeenPositionMs;
    bool m_serverWasOffline = false;
    // Where the retry of a parked stream reopens, when the player's own
    // position is not the item's (it was given another item that failed).
    std::optional<PlayerDuration> m_parkedResumePosition;

    ObservableValue<bool> m_isBuffering{false};
    ObservableValue<bool> m_videoReady{false};
    bool m_hasFirstFrame = false;
    std::shared_ptr<PlaybackProgressTracker> m_progressTracker;
    std::shared_ptr<MediaControlsManager> m_mediaControlsManager;
    std::shared_ptr<MediaControlRouter> m_mediaControlsRouter;
    std::vector<NotifierSubscription> m_playerSubscriptions;
    std::vector<NotifierSubscription> m_serviceSubscriptions;
    int m_spuriousEofRecoveryCount = 0;
    std::optional<qint64> m_spuriousEofPositionMs;
    bool m_streamRecoveryParked = false;
};

} // namespace zorvan
