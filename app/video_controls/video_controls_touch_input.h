#pragma once

#include "app/utils/clock.h"
#include "app/video_controls/touch_trackers.h"
#include "app/video_controls/video_controls_edge_adjustment.h"

#include <QInputDevice>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <chrono>
#include <optional>

namespace zorvan {

class DeviceAdjustmentService;

// A pointer event of the controls' surface listener.
struct SurfacePointerEvent
{
    int pointer = 0;
    QInputDevice::DeviceType device = QInputDevice::DeviceType::TouchScreen;
    QPointF position; // global
    QPointF localPosition; // in the listener's own box
};

// Where a global position lies in the controls' box, and the box's size.
struct SurfaceHit
{
    QPointF localPosition;
    QSizeF size;
};

// What the touch input asks of the controls that own it.
class VideoControlsTouchHost
{
public:
    virtual ~VideoControlsTouchHost() = default;
    virtual bool isMounted() const = 0;
    // A mobile platform that is not a TV: the touch layout.
    virtual bool isTouchLayout() const = 0;
    virtual bool isScreenLocked() const = 0;
    virtual bool isPictureInPictureActive() const = 0;
    virtual bool isContentStripVisible() const = 0;
    virtual bool canControlPlayback() const = 0;
    // The controls' laid-out box in global coordinates; none before layout.
    virtual std::optional<QRectF> controlsBox() const = 0;
    // The "seek_time_small" setting, in seconds.
    virtual int seekTimeSmall() const = 0;
    virtual void toggleControls() = 0;
    // The desktop's click on the video (play or pause, or the chrome; full screen on a double click).
    virtual void handleDesktopClickToggle() = 0;
    // Play or pause, whichever the player is not doing.
    virtual void togglePlayback() = 0;
    // Drops a pending burst of hidden-chrome seeks.
    virtual void cancelHiddenSeek() = 0;
    // The double-tap feedback for `seconds` on that side.
    virtual void registerSkipFeedback(bool forward, int seconds) = 0;
    // Moves the playhead by `offset` (not awaited).
    virtual void seekByOffset(std::chrono::milliseconds offset) = 0;
    // What an edge adjustment needs besides the tap suppression, which is the touch input's own.
    virtual void endLongPressSpeedUp() = 0;
    virtual void cancelAutoHide() = 0;
    virtual void restartAutoHide() = 0;
};

// The touch entry of the video controls: it feeds the two-finger tap and edge
// trackers, suppresses taps after chords, two-finger taps and edge drags (for
// 380 ms), decides between a single tap (the chrome, after 300 ms) and a
// double tap in a skip zone (a seek by "seek_time_small"), and hands the edge
// tracker's events to the edge adjustment. Touch gestures run only in the
// touch layout, never while the screen is locked, in picture-in-picture or
// with the content strip open. UI thread only.
class VideoControlsTouchInput
{
public:
    VideoControlsTouchInput(VideoControlsTouchHost &host, DeviceAdjustmentService &deviceAdjustment);
    VideoControlsTouchInput(const VideoControlsTouchInput &) = delete;
    VideoControlsTouchInput &operator=(const VideoControlsTouchInput &) = delete;

    void _handleTouchPointerDown(const SurfacePointerEvent &event);
    void _handleTouchPointerMove(const SurfacePointerEvent &event);
    void _handleTouchPointerUp(const SurfacePointerEvent &event);
    void _handleTouchPointerCancel(const SurfacePointerEvent &event);

    bool _mobileTouchGesturesAllowed() const;
    std::optional<SurfaceHit> _edgeAdjustmentSurfaceHit(QPointF position) const;
    // Whether a global position lies in an edge zone of the controls' box.
    bool _isGlobalPositionInEdgeAdjustmentZone(QPointF position) const;

    void _suppressTouchTaps();
    // True until the suppression runs out; the first call after it forgets it.
    bool _isTouchTapSuppressed();

    // A tap on the touch layout's overlay at `localPosition` in a box of `size`.
    void _handleControlsOverlayTap(QPointF localPosition, QSizeF size);
    void _handleTapInSkipZone(bool forward);
    void _handleDoubleTapSkip(bool forward);

    void _cancelEdgeAdjustmentGesture();

    VideoControlsEdgeAdjustment &edgeAdjustment() { return m_edgeAdjustment; }

private:
    // The edge adjustment's host: the controls' own, with this input's tap suppression.
    class EdgeHost : public VideoControlsEdgeAdjustmentHost
    {
    public:
        explicit EdgeHost(VideoControlsTouchInput &input) : m_input(input) {}
        bool isMounted() const override { return m_input.m_host.isMounted(); }
        void suppressTouchTaps() override { m_input._suppressTouchTaps(); }
        void endLongPressSpeedUp() override { m_input.m_host.endLongPressSpeedUp(); }
        void cancelAutoHide() override { m_input.m_host.cancelAutoHide(); }
        void restartAutoHide() override { m_input.m_host.restartAutoHide(); }

    private:
        VideoControlsTouchInput &m_input;
    };

    static bool isTouch(const SurfacePointerEvent &event);
    // While two or more fingers are down, taps are swallowed and no edge drag runs.
    bool takenByChord();

    VideoControlsTouchHost &m_host;
    EdgeHost m_edgeHost{*this};
    VideoControlsEdgeAdjustment m_edgeAdjustment;
    TwoFingerTapTracker m_twoFingerTapTracker;
    MobileEdgeAdjustmentTracker m_edgeAdjustmentTracker;
    std::optional<qint64> m_suppressTapsUntil; // steady milliseconds
    ClockTimer m_singleTapTimer;
    bool m_pendingTapForward = true;
};

} // namespace zorvan
