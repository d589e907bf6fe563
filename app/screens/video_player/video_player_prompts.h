#pragma once

// The prompt cards over the video: the play-next countdown at the end of an
// item, the are-you-still-watching check, their buttons and focus, and the
// completion of an item that raises them.

#include "app/screens/video_player/video_player_screen_state.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace zorvan {

class VideoPlayerPrompts : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("owned by the player screen")
    // The play-next card: shown, its countdown and what it says of the next item.
    Q_PROPERTY(bool showPlayNextDialog READ showPlayNextDialog NOTIFY playNextChanged)
    Q_PROPERTY(int autoPlayCountdown READ autoPlayCountdown NOTIFY playNextChanged)
    Q_PROPERTY(bool hasNextEpisode READ hasNextEpisode NOTIFY nextEpisodeChanged)
    Q_PROPERTY(QString nextEpisodeLine READ nextEpisodeLine NOTIFY nextEpisodeChanged)
    Q_PROPERTY(bool queueShuffled READ queueShuffled NOTIFY nextEpisodeChanged)
    // The still-watching card.
    Q_PROPERTY(bool showStillWatchingPrompt READ showStillWatchingPrompt NOTIFY stillWatchingChanged)
    Q_PROPERTY(int stillWatchingCountdown READ stillWatchingCountdown NOTIFY stillWatchingChanged)
    // Picture-in-picture is up: the cards stay hidden.
    Q_PROPERTY(bool pipShown READ pipShown NOTIFY pipShownChanged)

public:
    explicit VideoPlayerPrompts(VideoPlayerScreenState &screen);
    ~VideoPlayerPrompts() override;

    bool showPlayNextDialog() const { return m_showPlayNextDialog; }
    // Set inside the screen's update(), which publishes it.
    void setShowPlayNextDialog(bool shown) { m_showPlayNextDialog = shown; }
    int autoPlayCountdown() const { return m_autoPlayCountdown; }
    bool showStillWatchingPrompt() const { return m_showStillWatchingPrompt; }
    int stillWatchingCountdown() const { return m_stillWatchingCountdown; }
    bool pipShown() const;

    // The buttons of the cards.
    Q_INVOKABLE void playNextCancelPressed();
    Q_INVOKABLE void playNextConfirmPressed();
    Q_INVOKABLE void stillWatchingPausePressed();
    Q_INVOKABLE void stillWatchingContinuePressed();
    // Focus nodes of the prompt buttons, attached by the overlays.
    Q_INVOKABLE void attachPromptFocusNodes(zorvan::FocusNode *playNextCancel, zorvan::FocusNode *playNextConfirm,
                                            zorvan::FocusNode *stillWatchingPause,
                                            zorvan::FocusNode *stillWatchingContinue);

    void dismissPlaybackPromptForBack();
    void showStillWatchingDialog();
    QCoro::Task<void> onVideoCompleted(bool completed, bool skipAutoPlayCountdown = false);
    // The screen's sheets have all closed: an end that came while one was
    // open leaves the player now.
    void onSheetsClosed();
    void rearmCompletionLatch();
    void cancelAutoPlay();
    void onStillWatchingPause();
    void onStillWatchingContinue();
    // Timers and focus of the prompts, released by dispose.
    void disposePromptTimers();
    QCoro::Task<void> presentPlayNextRetryPrompt(bool afterCompletion);
    void startAutoPlayTimer();
    void unfocusPlayNextPrompt();
    void unfocusStillWatchingPrompt();
    void dismissStillWatching();
    void onStillWatchingTimeout();
    // Keyboard focus of a prompt: a TV, or the window in keyboard input mode.
    bool promptTakesKeyboardFocus() const;
    bool hasNextEpisode() const;
    QString nextEpisodeLine() const;
    bool queueShuffled() const;

Q_SIGNALS:
    // The play-next card: whether it shows and its countdown, then what comes next.
    void playNextChanged();
    void nextEpisodeChanged();
    void stillWatchingChanged();
    void pipShownChanged();

public:
    // ---- this part's state, as the screen and its other parts reach it ----
    const QPointer<FocusNode> &playNextConfirmFocusNode() const { return m_playNextConfirmFocusNode; }
    CompletionLatch &completionLatch() { return m_completionLatch; }
    const std::unique_ptr<ClockTimer> &autoPlayTimer() const { return m_autoPlayTimer; }
    int playNextRetryCount() const { return m_playNextRetryCount; }
    void resetPlayNextRetries() { m_playNextRetryCount = 0; }

private:
    friend class VideoPlayerScreenTestAccess;
    friend class VideoPlayerLiveTestAccess;

    // What QML was last told of each card: a change of the screen's state
    // notifies a card only when what it draws differs.
    struct PlayNextView
    {
        bool shown = false;
        int countdown = 0;
        bool operator==(const PlayNextView &) const = default;
    };
    struct NextEpisodeView
    {
        bool hasNext = false;
        QString line;
        bool shuffled = false;
        bool operator==(const NextEpisodeView &) const = default;
    };
    struct StillWatchingView
    {
        bool shown = false;
        int countdown = 0;
        bool operator==(const StillWatchingView &) const = default;
    };
    void publish();

    VideoPlayerScreenState &m_screen;
    PlayNextView m_playNextView;
    NextEpisodeView m_nextEpisodeView;
    StillWatchingView m_stillWatchingView;
    bool m_pipShownView = false;
    int m_autoPlayCountdown = 5;
    bool m_retryingAdjacentForCompletion = false;
    // The end came while a sheet was open: the player leaves when it closes.
    bool m_exitWhenSheetsClose = false;
    int m_stillWatchingCountdown = 30;
    std::unique_ptr<ClockTimer> m_stillWatchingTimer;

    QPointer<FocusNode> m_playNextCancelFocusNode;
    QPointer<FocusNode> m_playNextConfirmFocusNode;
    QPointer<FocusNode> m_stillWatchingPauseFocusNode;
    QPointer<FocusNode> m_stillWatchingContinueFocusNode;
    CompletionLatch m_completionLatch;
    bool m_showPlayNextDialog = false;
    std::unique_ptr<ClockTimer> m_autoPlayTimer;
    int m_playNextRetryCount = 0;
    bool m_showStillWatchingPrompt = false;
};

} // namespace zorvan
