#pragma once

#include "app/keys/key_classification.h"
#include "app/mpv/player_types.h"
#include "app/utils/async/shared_future.h"
#include "app/utils/notify_sections.h"

#include <QCoroTask>
#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

namespace zorvan {

class DebouncedSeekAccumulator;
class Player;
class Throttle;
class VazeDerazOruveredState;
struct ChapterSeekResolution;
struct VazeDerazOruveredInputs;

// Seeking, scrubbing and the gestures on the video of the player controls:
// relative seeks with their feedback, the accelerating arrow-key seek while
// the chrome is hidden, chapter jumps, the throttled timeline scrub,
// play/pause with the rewind on resume, clicks on the video and the
// long-press speed-up. It belongs to the controls' state, whose inputs and
// settings it reads and whose rebuilds it shows. UI thread only.
class ControlsSeeking : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("one per player controls, made by them")
    Q_PROPERTY(bool showSpeedUpIndicator READ showSpeedUpIndicator NOTIFY speedUpIndicatorChanged)

public:
    static constexpr qint64 timelineSeekThrottleMs = 200;

    explicit ControlsSeeking(VazeDerazOruveredState &controls);
    ~ControlsSeeking() override;

    // The hidden seek and the timeline throttle, over the current player.
    void mount();
    // Restores a sped-up rate and stops what is pending.
    void dispose();
    // A new player: the hidden seek follows its playhead jumps.
    void attachPlayer(Player *player);
    // Drops the pending seeks and their feedback (a move to another item).
    void abandonPendingSeeks();
    // Emits the signal of each section whose values changed (the controls' rebuild).
    void notify() { m_sections.notify(); }

    // ---- absolute and relative seeks ----
    QCoro::Task<void> seekToPosition(PlayerDuration target, bool notifyCompletion = true);
    QCoro::Task<void> seekByOffset(PlayerDuration offset);
    QCoro::Task<void> seekByTime(bool forward);
    void keyboardSeekBy(int seconds);
    void seekByWithFeedback(PlayerDuration offset);
    void hiddenDirectionalSeek(bool forward, bool repeat);
    void flushHiddenDirectionalSeek();
    DebouncedSeekAccumulator *hiddenSeek() const { return m_hiddenSeek.get(); }

    // ---- chapters ----
    ChapterSeekResolution resolveChapterSeek(bool forward) const;
    QCoro::Task<void> applyChapterSeek(ChapterSeekResolution resolution, bool forward);
    QCoro::Task<void> seekToChapter(bool forward);
    void seekToNextChapter();
    void seekToPreviousChapter();
    void seekToChapterWithFeedback(bool forward);

    // ---- the timeline ----
    void throttledSeek(PlayerDuration position);
    void finalizeSeek(PlayerDuration position);
    void holdTimelineScrub();
    void releaseTimelineScrub();

    // ---- play and pause, clicks ----
    QCoro::Task<void> playOrPause(TransportCommand command = TransportCommand::toggle);
    // A click or tap on the video: play/pause with "click_video_toggles_playback", else the chrome.
    void toggleForClick();
    // A click on the desktop video; a second one soon after toggles full screen.
    Q_INVOKABLE void handleDesktopClickToggle();

    // ---- the long-press speed-up ----
    Q_INVOKABLE void handleLongPressStart();
    Q_INVOKABLE void handleLongPressEnd();
    bool longPressSpeedUpActive() const { return m_longPressSpeedUp; }
    bool showSpeedUpIndicator() const { return m_showSpeedUpIndicator; }
    // A rate change the long press made itself: no toast for it.
    bool rateToastSilenced() const;

    // ---- navigation that drops pending seeks ----
    std::function<void()> abandoningBurst(std::function<void()> action);
    std::function<void(qint64)> liveSeekAbandoningBurst(std::function<void(qint64)> action);

Q_SIGNALS:
    void speedUpIndicatorChanged();

private:
    const VazeDerazOruveredInputs &inputs() const;
    QCoro::Task<void> seekToTimelinePosition(PlayerDuration position);
    qint64 seekStepSeconds() const;

    QVariantList speedUpIndicatorSection() const { return {m_showSpeedUpIndicator}; }

    // Declared first, so it goes last.
    NotifySections<ControlsSeeking> m_sections{
            *this, {{&ControlsSeeking::speedUpIndicatorSection, &ControlsSeeking::speedUpIndicatorChanged}}};
    VazeDerazOruveredState &m_controls;
    std::unique_ptr<DebouncedSeekAccumulator> m_hiddenSeek;
    std::unique_ptr<Throttle> m_seekThrottle;
    std::optional<PlayerDuration> m_lastTimelineSeekTarget;
    std::optional<SharedFuture<void>> m_lastTimelineSeekFuture;
    std::optional<bool> m_hiddenSeekForward;
    int m_hiddenSeekRepeats = 0;
    std::optional<qint64> m_lastDesktopClickAt;
    bool m_longPressSpeedUp = false;
    std::optional<double> m_rateBeforeLongPress;
    bool m_showSpeedUpIndicator = false;
    // Rate toasts stay silent until then (steady clock, ms).
    std::optional<qint64> m_suppressRateToastUntil;
};

} // namespace zorvan
