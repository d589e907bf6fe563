#pragma once

// Live TV in the player: the live start of an attempt, the channel's session,
// timeline reports, time-shift seeks inside the capture buffer, channel
// switches, burned-in subtitles and the retry of an interrupted stream.

#include "app/screens/video_player/video_player_screen_state.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace zorvan {

class VideoPlayerLiveTv : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("owned by the player screen")

public:
    using PlaybackAttempt = VideoPlayerScreenState::PlaybackAttempt;

    explicit VideoPlayerLiveTv(VideoPlayerScreenState &screen);
    ~VideoPlayerLiveTv() override;

    // The live start of a playback attempt, the live timeline, the
    // interrupted-stream retry, channel switching and the live seek.
    QCoro::Task<void> startLivePlayback(PlaybackAttempt attempt);
    QCoro::Task<void> sendLiveTimeline(QString state);
    void startLiveTimelineUpdates();
    void stopLiveTimelineUpdates();
    bool isLiveTimelineRunning() const;
    bool isLiveStreamInterrupted() const;
    bool isLiveRetryInFlight() const;
    QCoro::Task<void> retryLiveStream();
    // The first frame of a stream resets the live retry state.
    void resetLiveRetryOnPlaybackRestart();
    // Timeline suspended for background / exit on resume (the live state's flags).
    bool liveExitOnResume() const;
    void setLiveExitOnResume(bool exit);
    bool takeLiveTimelineSuspended();
    void setLiveTimelineSuspended(bool suspended);
    bool liveStopsInBackground() const;
    QCoro::Task<void> switchLiveChannel(int delta);
    bool hasNextChannel() const;
    bool hasPreviousChannel() const;
    QList<MediaSubtitleTrack> liveSubtitleTracks() const;
    std::optional<PlaybackSourceSubtitleChoice> liveBurnedSubtitleChoice() const;
    // The controls' live inputs.
    void fillLiveControlsInputs(VazeDerazOruveredInputs &inputs);
    void disposeLive();
    // The live state and the live seek accumulator, made on first use.
    LiveTvSessionState &liveState();
    LiveSeekAccumulator &liveSeekAccumulator();
    const i18n::Translations *liveTexts() const;
    QString liveText(QString (*pick)(const i18n::Translations &), const char *fallback) const;
    QString liveChannelDisplayName(const LiveTvChannel &channel) const;
    QCoro::Task<std::shared_ptr<LiveTvPlaybackSession>> startLiveSession(LiveTvChannel channel);
    QCoro::Task<std::optional<bool>> showWatchFromStartDialog(qint64 startEpoch, qint64 nowEpoch);
    QCoro::Task<void> setLiveStreamOptions(std::shared_ptr<Player> player);
    QCoro::Task<void> openLiveStream(std::shared_ptr<Player> player, QString url);
    void abandonLiveSession(const std::shared_ptr<LiveTvPlaybackSession> &session);
    qint64 rawPositionEpoch() const;
    qint64 currentPositionEpoch() const;
    std::optional<LiveSeekWindow> liveSeekBounds() const;
    void onLiveSeekTargetChanged();
    QCoro::Task<bool> seekLivePosition(qint64 target);
    QCoro::Task<void> runLiveSeek(qint64 target);
    QCoro::Task<void> seekLiveToEpoch(qint64 target);
    QCoro::Task<void> jumpToLiveEdge();
    QCoro::Task<PlaybackSourceChangeOutcome> switchLiveSubtitle(PlaybackSourceSubtitleChoice choice);
    // A player failure on live TV: raises the fallback level and marks a
    // retry in flight; false when no automatic retry is left.
    bool beginLiveFailureRetry();

public:
    // ---- this part's state, as the screen and its other parts reach it ----
    const std::shared_ptr<LiveTvSessionState> &live() const { return m_live; }

private:
    friend class VideoPlayerScreenTestAccess;
    friend class VideoPlayerLiveTestAccess;

    VideoPlayerScreenState &m_screen;
    std::shared_ptr<LiveSeekAccumulator> m_liveSeek;
    // The report 3 s after the timeline updates start.
    std::unique_ptr<ClockTimer> m_liveFirstTimelineReport;

    std::shared_ptr<LiveTvSessionState> m_live;
};

} // namespace zorvan
