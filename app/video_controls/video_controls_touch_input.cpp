/*
 * Feeds down and move events to the two-finger tracker first and, unless a chord is active, passes
 * them on to the edge tracker, whose results drive the edge adjustment. Taps come in through a
 * separate entry and are checked against a deadline that gestures push forward; the edge
 * adjustment moves the same deadline through its host. A tap that passes toggles the chrome, or
 * waits on a timer for a second one when it lies in a skip zone.
 */
#include "app/video_controls/video_controls_touch_input.h"

namespace zorvan {

namespace {

// After a chord, a two-finger tap or an edge drag, taps are ignored this long.
constexpr qint64 kTapSuppressionMs = 380;
// A tap in a skip zone waits this long for a second one before it toggles the chrome.
constexpr qint64 kDoubleTapWindowMs = 300;

} // namespace

VideoControlsTouchInput::VideoControlsTouchInput(VideoControlsTouchHost &host,
                                                 DeviceAdjustmentService &deviceAdjustment)
    : m_host(host), m_edgeAdjustment(m_edgeHost, deviceAdjustment)
{}

bool VideoControlsTouchInput::isTouch(const SurfacePointerEvent &event)
{
    return event.device == QInputDevice::DeviceType::TouchScreen;
}

// Each down or move during a chord renews the suppression, so the 380 ms count from the latest
// one. It also cancels an edge drag the first finger may have begun.
bool VideoControlsTouchInput::takenByChord()
{
    if (!m_twoFingerTapTracker.isChordActive())
        return false;
    _suppressTouchTaps();
    _cancelEdgeAdjustmentGesture();
    return true;
}

bool VideoControlsTouchInput::_mobileTouchGesturesAllowed() const
{
    return m_host.isTouchLayout() && !m_host.isScreenLocked() && !m_host.isPictureInPictureActive()
            && !m_host.isContentStripVisible();
}

std::optional<SurfaceHit> VideoControlsTouchInput::_edgeAdjustmentSurfaceHit(QPointF position) const
{
    const std::optional<QRectF> box = m_host.controlsBox();
    if (!box)
        return std::nullopt;
    // With the box at (100, 50), a global position of (130, 80) becomes (30, 30).
    return SurfaceHit{.localPosition = position - box->topLeft(), .size = box->size()};
}

bool VideoControlsTouchInput::_isGlobalPositionInEdgeAdjustmentZone(QPointF position) const
{
    const std::optional<SurfaceHit> hit = _edgeAdjustmentSurfaceHit(position);
    return hit && mobileEdgeAdjustmentZoneForPosition(hit->localPosition, hit->size).has_value();
}

void VideoControlsTouchInput::_handleTouchPointerDown(const SurfacePointerEvent &event)
{
    if (!isTouch(event))
        return;
    // Fed before the check for allowed gestures, so the tracker also knows the fingers that land
    // while gestures are off; the lift checks again before it toggles playback.
    m_twoFingerTapTracker.pointerDown(event.pointer, event.position);
    if (takenByChord())
        return;
    MobileEdgeAdjustmentEvent edge;
    const std::optional<SurfaceHit> hit = _edgeAdjustmentSurfaceHit(event.position);
    if (_mobileTouchGesturesAllowed() && hit)
        edge = m_edgeAdjustmentTracker.pointerDown(event.pointer, hit->localPosition, hit->size);
    m_edgeAdjustment._handleEdgeAdjustmentEvent(edge);
}

void VideoControlsTouchInput::_handleTouchPointerMove(const SurfacePointerEvent &event)
{
    if (!isTouch(event))
        return;
    m_twoFingerTapTracker.pointerMove(event.pointer, event.position);
    if (takenByChord())
        return;
    const std::optional<SurfaceHit> hit = _edgeAdjustmentSurfaceHit(event.position);
    // Gestures can become disallowed in the middle of a drag, for example when the screen is
    // locked; the drag is then cancelled rather than left active.
    if (!_mobileTouchGesturesAllowed() || !hit) {
        _cancelEdgeAdjustmentGesture();
        return;
    }
    m_edgeAdjustment._handleEdgeAdjustmentEvent(m_edgeAdjustmentTracker.pointerMove(event.pointer, hit->localPosition));
}

void VideoControlsTouchInput::_handleTouchPointerUp(const SurfacePointerEvent &event)
{
    if (!isTouch(event))
        return;
    const bool twoFingerTap = m_twoFingerTapTracker.pointerUp(event.pointer, event.position);
    const std::optional<SurfaceHit> hit = _edgeAdjustmentSurfaceHit(event.position);
    // Without a box the listener's own position stands in, so the edge tracker still learns of the
    // lift.
    const QPointF local = hit ? hit->localPosition : event.localPosition;
    m_edgeAdjustment._handleEdgeAdjustmentEvent(m_edgeAdjustmentTracker.pointerUp(event.pointer, local));
    // The tap the lift is about to make belongs to the gesture just ended.
    if (_isTouchTapSuppressed() || twoFingerTap)
        _suppressTouchTaps();
    // When gestures are off, the two-finger tap still suppresses taps above but does not touch
    // playback.
    if (twoFingerTap && _mobileTouchGesturesAllowed())
        m_host.togglePlayback();
}

void VideoControlsTouchInput::_handleTouchPointerCancel(const SurfacePointerEvent &event)
{
    if (!isTouch(event))
        return;
    m_twoFingerTapTracker.pointerCancel(event.pointer);
    m_edgeAdjustment._handleEdgeAdjustmentEvent(m_edgeAdjustmentTracker.pointerCancel(event.pointer));
    if (m_twoFingerTapTracker.isChordActive())
        _suppressTouchTaps();
}

void VideoControlsTouchInput::_suppressTouchTaps()
{
    // A single tap still waiting for its partner is dropped too, or it would toggle the chrome
    // during the gesture.
    m_singleTapTimer.stop();
    m_suppressTapsUntil = appClock().steadyMs() + kTapSuppressionMs;
}

bool VideoControlsTouchInput::_isTouchTapSuppressed()
{
    if (!m_suppressTapsUntil)
        return false;
    // The deadline itself still counts as suppressed: set at 1000 ms, it blocks a tap at 1380 and
    // lets one through at 1381.
    if (appClock().steadyMs() > *m_suppressTapsUntil) {
        m_suppressTapsUntil.reset();
        return false;
    }
    return true;
}

void VideoControlsTouchInput::_handleControlsOverlayTap(QPointF localPosition, QSizeF size)
{
    if (!m_host.isTouchLayout()) {
        m_host.handleDesktopClickToggle();
        return;
    }
    if (_isTouchTapSuppressed())
        return;
    const std::optional<bool> zone = mobileSkipZoneForTap(localPosition, size);
    // This tests whether there is a zone, not its value: the backward zone holds false and must
    // still reach _handleTapInSkipZone.
    if (!zone) {
        m_host.toggleControls();
        return;
    }
    _handleTapInSkipZone(*zone);
}

void VideoControlsTouchInput::_handleTapInSkipZone(bool forward)
{
    if (_isTouchTapSuppressed())
        return;
    // Only a second tap in the same direction makes a double tap. A backward tap at 0 ms and a
    // forward one at 200 ms restart the wait, and the chrome toggles once, at 500 ms.
    if (m_singleTapTimer.isActive() && m_pendingTapForward == forward) {
        m_singleTapTimer.stop();
        _handleDoubleTapSkip(forward);
        return;
    }
    m_singleTapTimer.stop();
    m_pendingTapForward = forward;
    m_singleTapTimer.start(kDoubleTapWindowMs, [this] {
        if (m_host.isMounted())
            m_host.toggleControls();
    });
}

void VideoControlsTouchInput::_handleDoubleTapSkip(bool forward)
{
    // The caller has already stopped the timer, so a double tap refused here does not toggle the
    // chrome either.
    if (!m_host.canControlPlayback())
        return;
    // Dropped before the new seek, so a pending burst does not move the playhead as well.
    m_host.cancelHiddenSeek();
    const int seconds = m_host.seekTimeSmall();
    m_host.registerSkipFeedback(forward, seconds);
    const std::chrono::milliseconds step = std::chrono::seconds(seconds);
    // A setting of 10 gives an offset of 10000 ms forward or -10000 ms backward.
    m_host.seekByOffset(forward ? step : -step);
}

void VideoControlsTouchInput::_cancelEdgeAdjustmentGesture()
{
    m_edgeAdjustment._handleEdgeAdjustmentEvent(m_edgeAdjustmentTracker.cancel());
}

} // namespace zorvan
