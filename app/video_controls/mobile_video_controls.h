#pragma once

#include "app/utils/clock.h"
#include "app/utils/notify_sections.h"
#include "app/video_controls/desktop_video_controls.h"

#include <QMarginsF>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace zorvan {

class ContentStripState;
class LiveTimelineBarState;
class PlayerChromeController;
class VazeDerazOruveredState;
class VideoTimelineBarState;

// The insets the touch layout's top or bottom bar keeps from the system's: in
// portrait the top (top bar) or bottom (bottom bar) and the sides; in
// landscape none when the side insets are equal, else the sides alone.
QMarginsF mobileControlsSafeArea(bool portrait, QMarginsF systemInsets, bool topBar);

// The touch layout of the player's chrome (MobileVideoControls.qml): the header,
// the large transport buttons and the timeline; with chapters or a navigable
// queue a vertical swipe on the lower area pulls up the content strip in their
// place. The controls' host (`host`) owns the gestures on the video and gives
// this layout the same inputs as the desktop one. The strip's position runs
// from 0 (closed) to 1 (open) on the controls' clock. UI thread only.
class MobileVideoControlsState : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_MOC_INCLUDE("app/video_controls/overlay/vaze_deraz_oruvered_state.h")
    Q_MOC_INCLUDE("app/video_controls/widgets/content_strip.h")
    Q_MOC_INCLUDE("app/video_controls/widgets/timeline_bars.h")
    Q_PROPERTY(zorvan::VazeDerazOruveredState *host READ host WRITE setHost NOTIFY hostChanged)
    Q_PROPERTY(QObject *texts READ texts WRITE setTexts NOTIFY textsChanged)
    Q_PROPERTY(double stripValue READ stripValue NOTIFY stripChanged)
    Q_PROPERTY(bool hasStripContent READ hasStripContent NOTIFY stripContentChanged)
    Q_PROPERTY(bool showPlaybackControls READ showPlaybackControls NOTIFY playbackControlsChanged)
    Q_PROPERTY(bool showSkipButtons READ showSkipButtons NOTIFY transportChanged)
    Q_PROPERTY(bool playing READ playing NOTIFY playingChanged)
    Q_PROPERTY(bool hasPrevious READ hasPrevious NOTIFY transportChanged)
    Q_PROPERTY(bool hasNext READ hasNext NOTIFY transportChanged)
    Q_PROPERTY(bool canControl READ canControl NOTIFY transportChanged)
    // 0: nothing (before the first frame), 1: the "LIVE" badge, 2: the live bar, 3: the on-demand bar.
    Q_PROPERTY(int bottomBar READ bottomBar NOTIFY bottomBarChanged)
    Q_PROPERTY(QString headerTitle READ headerTitle NOTIFY headerChanged)
    Q_PROPERTY(QString headerDetail READ headerDetail NOTIFY headerChanged)
    Q_PROPERTY(
            zorvan::VideoTimelineBarState *timelineBar READ timelineBar WRITE setTimelineBar NOTIFY timelineBarChanged)
    Q_PROPERTY(zorvan::LiveTimelineBarState *liveTimelineBar READ liveTimelineBar WRITE setLiveTimelineBar NOTIFY
                       hostChanged)
    Q_PROPERTY(
            zorvan::ContentStripState *contentStrip READ contentStrip WRITE setContentStrip NOTIFY contentStripChanged)

public:
    enum BottomBar { noBar = 0, liveBadge = 1, liveTimeline = 2, videoTimeline = 3 };
    Q_ENUM(BottomBar)

    static constexpr qint64 stripAnimationMs = 250;
    // Dragging up by this many pixels opens the strip fully.
    static constexpr double stripDragPixels = 150;
    // A release faster than this (pixels per second) opens or closes whatever the position.
    static constexpr double stripFlingVelocity = 200;

    explicit MobileVideoControlsState(QQuickItem *parent = nullptr);
    ~MobileVideoControlsState() override;

    VazeDerazOruveredState *host() const;
    void setHost(VazeDerazOruveredState *host);
    QObject *texts() const { return m_texts; }
    void setTexts(QObject *texts);
    // The host's inputs (as the desktop layout's); a new chrome controller moves the listener.
    void setInputs(DesktopVideoControlsInputs inputs);
    const DesktopVideoControlsInputs &inputs() const { return m_inputs; }
    // Whether a global position lies in a brightness or volume zone; the host's by default.
    void setEdgeAdjustmentZoneTest(std::function<bool(QPointF)> test) { m_isInEdgeAdjustmentZone = std::move(test); }

    double stripValue() const { return m_stripValue; }
    bool stripOpen() const { return m_stripOpen; }
    bool isStripAnimating() const { return m_stripTimer.isActive(); }
    bool hasStripContent() const;
    bool showPlaybackControls() const;
    bool showSkipButtons() const { return !m_inputs.isLive; }
    bool playing() const;
    bool hasPrevious() const { return static_cast<bool>(m_inputs.onPrevious); }
    bool hasNext() const { return static_cast<bool>(m_inputs.onNext); }
    bool canControl() const { return m_inputs.canControl; }
    int bottomBar() const;
    QString headerTitle() const;
    QString headerDetail() const;

    VideoTimelineBarState *timelineBar() const { return m_timelineBar; }
    void setTimelineBar(VideoTimelineBarState *bar);
    LiveTimelineBarState *liveTimelineBar() const { return m_liveTimelineBar; }
    void setLiveTimelineBar(LiveTimelineBarState *bar);
    ContentStripState *contentStrip() const { return m_contentStrip; }
    void setContentStrip(ContentStripState *strip);

    // The vertical drag on the lower area: where it began (global), each
    // move's vertical delta (down is positive) and the release velocity
    // (pixels per second, down is positive, 0 when unknown).
    Q_INVOKABLE void stripDragStart(double globalX, double globalY);
    Q_INVOKABLE void stripDragUpdate(double deltaY);
    Q_INVOKABLE void stripDragEnd(double velocityY);
    // The big play/pause button: after a pause the controls stay, after a resume they begin to hide.
    Q_INVOKABLE void pressPlayPause();
    Q_INVOKABLE void previous();
    Q_INVOKABLE void next();
    Q_INVOKABLE void back();
    Q_INVOKABLE void liveSeek(qint64 epochSeconds);

Q_SIGNALS:
    void hostChanged();
    void textsChanged();
    void timelineBarChanged();
    void liveTimelineBarChanged();
    void contentStripChanged();
    void stripContentChanged();
    void playbackControlsChanged();
    void playingChanged();
    void transportChanged();
    void bottomBarChanged();
    void headerChanged();
    void stripChanged();

private:
    // After a change: the sections whose values differ notify.
    void notifySections() { m_sections.notify(); }
    QVariantList stripContentSection() const { return {hasStripContent()}; }
    QVariantList playbackControlsSection() const { return {showPlaybackControls()}; }
    QVariantList playingSection() const { return {playing()}; }
    QVariantList transportSection() const { return {showSkipButtons(), hasPrevious(), hasNext(), canControl()}; }
    QVariantList bottomBarSection() const { return {bottomBar()}; }
    QVariantList headerSection() const { return {headerTitle(), headerDetail()}; }
    void listenToChrome(PlayerChromeController *chrome);
    void onChromeVisibilityChanged();
    void onStripAnimChanged();
    void setStripValue(double value);
    void animateStripTo(double target);
    void configureBars();

    // Declared first, so it goes last.
    NotifySections<MobileVideoControlsState> m_sections{
            *this,
            {{&MobileVideoControlsState::stripContentSection, &MobileVideoControlsState::stripContentChanged},
             {&MobileVideoControlsState::playbackControlsSection, &MobileVideoControlsState::playbackControlsChanged},
             {&MobileVideoControlsState::playingSection, &MobileVideoControlsState::playingChanged},
             {&MobileVideoControlsState::transportSection, &MobileVideoControlsState::transportChanged},
             {&MobileVideoControlsState::bottomBarSection, &MobileVideoControlsState::bottomBarChanged},
             {&MobileVideoControlsState::headerSection, &MobileVideoControlsState::headerChanged}}};
    QPointer<VazeDerazOruveredState> m_host;
    QPointer<QObject> m_texts;
    DesktopVideoControlsInputs m_inputs;
    std::function<bool(QPointF)> m_isInEdgeAdjustmentZone;
    QPointer<PlayerChromeController> m_chrome;
    QMetaObject::Connection m_chromeConnection;
    QMetaObject::Connection m_firstFrameConnection;
    bool m_lastControlsVisible = false;
    double m_stripValue = 0.0;
    bool m_stripOpen = false;
    bool m_stripDragAllowed = true;
    ClockTimer m_stripTimer;
    double m_stripFrom = 0.0;
    double m_stripTarget = 0.0;
    qint64 m_stripStartedAt = 0;
    qint64 m_stripDuration = 0;
    QPointer<VideoTimelineBarState> m_timelineBar;
    QPointer<LiveTimelineBarState> m_liveTimelineBar;
    QPointer<ContentStripState> m_contentStrip;
    QList<QMetaObject::Connection> m_sliderConnections;
};

} // namespace zorvan
