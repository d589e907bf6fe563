#pragma once

#include "app/focus/focusable_wrapper.h"
#include "app/keys/key_event.h"
#include "app/music/services/music_playback_service.h"
#include "app/services/playback/seek_accumulators.h"
#include "app/utils/base_notifier.h"
#include "app/utils/notify_sections.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

namespace zorvan {

// The step of one arrow event on the seek bar: 10 s for a key-down; for a
// repeat, by the repeats counted so far (this one included): up to 5 15 s,
// 6 to 15 30 s, 16 to 30 60 s, then 100 s.
PlayerDuration nowPlayingSeekStep(bool isRepeat, int repeatCount);

// The state of the now-playing seek bar (NowPlayingSeekBar.qml): the shown
// position (a drag, else the pending key seek, else the latest position
// event, else the service's position) over the track's length, the pointer
// drag, and the arrow keys of its focus target, whose held steps grow and are
// committed as one seek once the user pauses or lets go. A seek (key or drag)
// only reaches the service while its current track is still the bar's track;
// a new track drops what is pending. Up, Down and Back go to the screen
// (upRequested when `hasUpAction`, downRequested; Back is left to the focus
// target's own back rule). UI thread only.
class NowPlayingSeekBarState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(zorvan::MusicPlaybackService *service READ service WRITE setService NOTIFY serviceChanged)
    Q_PROPERTY(QString trackKey READ trackKey WRITE setTrackKey NOTIFY trackKeyChanged)
    Q_PROPERTY(zorvan::FocusableWrapperState *keyTarget READ keyTarget WRITE setKeyTarget NOTIFY keyTargetChanged)
    Q_PROPERTY(bool hasUpAction MEMBER m_hasUpAction NOTIFY hasUpActionChanged)
    // The slider: 0 … lengthMs (0 … 1 and disabled while the length is unknown).
    Q_PROPERTY(double lengthMs READ lengthMsValue NOTIFY sliderChanged)
    Q_PROPERTY(double sliderTo READ sliderTo NOTIFY sliderChanged)
    Q_PROPERTY(double sliderValue READ sliderValue NOTIFY sliderChanged)
    Q_PROPERTY(bool sliderEnabled READ sliderEnabled NOTIFY sliderChanged)
    Q_PROPERTY(bool dragging READ dragging NOTIFY draggingChanged)
    Q_PROPERTY(bool focused READ focused NOTIFY focusedChanged)
    // "m:ss" (or "h:mm:ss") of the shown position and of the length.
    Q_PROPERTY(QString elapsedText READ elapsedText NOTIFY labelsChanged)
    Q_PROPERTY(QString lengthText READ lengthText NOTIFY labelsChanged)

public:
    explicit NowPlayingSeekBarState(QObject *parent = nullptr);
    ~NowPlayingSeekBarState() override;

    MusicPlaybackService *service() const { return m_service; }
    void setService(MusicPlaybackService *service);
    const QString &trackKey() const { return m_trackKey; }
    void setTrackKey(const QString &key);
    FocusableWrapperState *keyTarget() const { return m_keyTarget; }
    void setKeyTarget(FocusableWrapperState *target);
    void setHasUpAction(bool value) { m_hasUpAction = value; }

    PlayerDuration length() const;
    PlayerDuration shownPosition() const;
    double lengthMsValue() const { return double(length().count()); }
    double sliderTo() const;
    double sliderValue() const;
    bool sliderEnabled() const { return length().count() > 0; }
    bool dragging() const { return m_dragValue.has_value(); }
    bool focused() const { return m_focused; }
    QString elapsedText() const;
    QString lengthText() const;
    std::optional<PlayerDuration> pendingTarget() const;

    // The focus target's key rules for one event.
    KeyResult handleKey(const AppKeyEvent &event);
    Q_INVOKABLE void dragStarted(double valueMs);
    Q_INVOKABLE void dragMoved(double valueMs);
    Q_INVOKABLE void dragEnded(double valueMs);
    Q_INVOKABLE void focusChanged(bool focused);

Q_SIGNALS:
    void trackKeyChanged();
    void hasUpActionChanged();
    // The sections below go out only when one of their values changed.
    void sliderChanged();
    void draggingChanged();
    void focusedChanged();
    void labelsChanged();
    void serviceChanged();
    void keyTargetChanged();
    void upRequested();
    void downRequested();

private:
    QVariantList sliderSection() const { return {lengthMsValue(), sliderTo(), sliderValue(), sliderEnabled()}; }
    QVariantList draggingSection() const { return {dragging()}; }
    QVariantList focusedSection() const { return {m_focused}; }
    QVariantList labelsSection() const { return {elapsedText(), lengthText()}; }
    void makeAccumulator();
    void resetHold();
    bool stillCurrent() const;
    void seekService(PlayerDuration target);

    QPointer<MusicPlaybackService> m_service;
    QString m_trackKey;
    QPointer<FocusableWrapperState> m_keyTarget;
    std::unique_ptr<DebouncedSeekAccumulator> m_accumulator;
    NotifierSubscription m_positions;
    std::optional<PlayerDuration> m_latestPosition;
    std::optional<double> m_dragValue;
    int m_holdCount = 0;
    int m_lastArrowKey = 0;
    bool m_focused = false;
    bool m_hasUpAction = false;
    NotifySections<NowPlayingSeekBarState> m_sections{
            *this,
            {{&NowPlayingSeekBarState::sliderSection, &NowPlayingSeekBarState::sliderChanged},
             {&NowPlayingSeekBarState::draggingSection, &NowPlayingSeekBarState::draggingChanged},
             {&NowPlayingSeekBarState::focusedSection, &NowPlayingSeekBarState::focusedChanged},
             {&NowPlayingSeekBarState::labelsSection, &NowPlayingSeekBarState::labelsChanged}}};
};

} // namespace zorvan
