#pragma once

// The episodes around the playing item: the neighbours and the play queue,
// next and previous, and the move to another episode in place or on a new
// player route.

#include "app/screens/video_player/video_player_screen_state.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace zorvan {

class VideoPlayerEpisodes : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("owned by the player screen")

public:
    explicit VideoPlayerEpisodes(VideoPlayerScreenState &screen);
    ~VideoPlayerEpisodes() override;

    const std::optional<MediaItem> &nextEpisode() const { return m_nextEpisode; }
    // The item changed: its neighbours are looked up again.
    void forgetNeighbours()
    {
        m_nextEpisode.reset();
        m_previousEpisode.reset();
        m_nextEpisodeStatus = QueueNavigationStatus::failed;
    }
    // A move to a neighbour ended, however it ended.
    void endNeighbourLoad()
    {
        m_isLoadingNext = false;
        m_isLoadingPrevious = false;
    }
    // Why the last move failed; none when the failure named no reason.
    void setLastPlaybackFailureReason(std::optional<PlaybackFailureReason> reason)
    {
        m_lastPlaybackFailureReason = reason;
    }
    QCoro::Task<void> playNext();
    QCoro::Task<void> restartOrPlayPrevious();
    QCoro::Task<void> navigateToEpisode(MediaItem item);
    QCoro::Task<void> ensurePlayQueue();
    QCoro::Task<void> loadAdjacentEpisodes();
    QCoro::Task<MediaReloadOutcome> navigateToEpisodeOutcome(MediaItem item);
    QCoro::Task<void> playPrevious();
    QCoro::Task<void> replaceScreenWithPlayer(MediaItem item);
    void clearEpisodeLoadingFlags();
    void showChromeForSwappedItem();
    QCoro::Task<void> reapplyScopedPlayerPrefsForItemChange(MediaItem item, MediaItem previousItem);
    QCoro::Task<void> loadAdjacentEpisodesFor(MediaItem item, std::optional<LifeGuard::Token> attemptGeneration);
    QCoro::Task<AdjacentEpisodes> loadAdjacentEpisodesOffline(MediaItem item);
    void commitAdjacentEpisodes(const MediaItem &item, const AdjacentEpisodes &neighbours,
                                std::optional<LifeGuard::Token> attemptGeneration);
    void primeNextEpisodePlaybackMetadata(const std::optional<MediaItem> &next);

public:
    // ---- this part's state, as the screen and its other parts reach it ----
    bool isReplacingRoute() const { return m_isReplacingRoute; }
    const std::shared_ptr<EpisodeNavigationService> &episodeNavigationService() const
    {
        return m_episodeNavigationService;
    }
    const std::optional<MediaItem> &previousEpisode() const { return m_previousEpisode; }
    QueueNavigationStatus nextEpisodeStatus() const { return m_nextEpisodeStatus; }
    bool isLoadingNext() const { return m_isLoadingNext; }
    bool isLoadingPrevious() const { return m_isLoadingPrevious; }
    const std::optional<PlaybackFailureReason> &lastPlaybackFailureReason() const
    {
        return m_lastPlaybackFailureReason;
    }

private:
    friend class VideoPlayerScreenTestAccess;
    friend class VideoPlayerLiveTestAccess;

    VideoPlayerScreenState &m_screen;
    std::optional<QString> m_primedNextEpisodeKey;

    bool m_isReplacingRoute = false;
    std::shared_ptr<EpisodeNavigationService> m_episodeNavigationService;
    std::optional<MediaItem> m_nextEpisode;
    std::optional<MediaItem> m_previousEpisode;
    QueueNavigationStatus m_nextEpisodeStatus = QueueNavigationStatus::failed;
    bool m_isLoadingNext = false;
    bool m_isLoadingPrevious = false;
    std::optional<PlaybackFailureReason> m_lastPlaybackFailureReason;
};

} // namespace zorvan
