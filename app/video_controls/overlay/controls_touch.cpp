// The touch side of the controls: taps on the video and in the skip zones,
// the routing of every touch point to the two-finger and edge trackers, and
// the device levels of the edge drag. Only the touch layout runs it.

#include "app/video_controls/overlay/controls_touch.h"

#include "app/i18n/translation_provider.h"
#include "app/i18n/translations.h"
#include "app/services/platform/platform_services.h"
#include "app/services/playback/seek_accumulators.h"
#include "app/services/settings/settings_service.h"
#include "app/utils/async/task_helpers.h"
#include "app/utils/errors.h"
#include "app/utils/platform_detector.h"
#include "app/video_controls/overlay/vaze_deraz_oruvered_state.h"
#include "app/video_controls/player_chrome_controller.h"
#include "app/video_controls/touch_trackers.h"
#include "app/video_controls/video_controls_touch_input.h"

#include <QPointingDevice>
#include <QQuickWindow>
#include <QTouchEvent>

namespace zorvan {

// What the touch input reaches of the controls.
class VazeDerazOruveredTouchHost : public VideoControlsTouchHost
{
public:
    explicit VazeDerazOruveredTouchHost(VazeDerazOruveredState &controls) : m_controls(controls) {}

    bool isMounted() const override { return m_controls.isMounted(); }
    bool isTouchLayout() const override { return m_controls.touchLayout(); }
    bool isScreenLocked() const override { return m_controls.screenLock()->isLocked(); }
    bool isPictureInPictureActive() const override { return m_controls.pipActive(); }
    bool isContentStripVisible() const override { return m_controls.contentStripVisible(); }
    bool canControlPlayback() const override { return m_controls.inputs().canControlPlayback; }
    std::optional<QRectF> controlsBox() const override
    {
        if (!m_controls.window() || m_controls.width() <= 0 || m_controls.height() <= 0)
            return std::nullopt;
        return QRectF(m_controls.mapToGlobal(QPointF(0, 0)), m_controls.size());
    }
    int seekTimeSmall() const override
    {
        try {
            return m_controls.controlsSettings().seekTimeSmall();
        } catch (const StateError &) {
            return int(SettingsService::seekTimeSmall.defaultValue);
        }
    }
    void toggleControls() override { m_controls.toggleControls(); }
    void handleDesktopClickToggle() override { m_controls.seeking()->handleDesktopClickToggle(); }
    void togglePlayback() override
    {
        runDetached(m_controls.seeking()->playOrPause(TransportCommand::toggle),
                    QStringLiteral("Play or pause failed"));
    }
    void cancelHiddenSeek() override
    {
        if (DebouncedSeekAccumulator *hidden = m_controls.seeking()->hiddenSeek())
            hidden->cancel();
    }
    void registerSkipFeedback(bool forward, int seconds) override
    {
        m_controls.skipFeedback()->registerSkip(forward, seconds);
    }
    void seekByOffset(std::chrono::milliseconds offset) override
    {
        runDetached(m_controls.seeking()->seekByOffset(offset), QStringLiteral("Double-tap seek failed"));
    }
    void endLongPressSpeedUp() override { m_controls.seeking()->handleLongPressEnd(); }
    void cancelAutoHide() override
    {
        if (PlayerChromeController *chrome = m_controls.inputs().chromeController)
            chrome->cancelAutoHide();
    }
    void restartAutoHide() override { m_controls.restartHideTimerForCurrentPlaybackState(); }

private:
    VazeDerazOruveredState &m_controls;
};

ControlsTouch::ControlsTouch(VazeDerazOruveredState &controls) : QObject(&controls), m_controls(controls) {}

ControlsTouch::~ControlsTouch() = default;

void ControlsTouch::windowChanged(QQuickWindow *window)
{
    if (m_touchInput)
        watchWindowTouches(window);
}

bool ControlsTouch::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_touchWindow && m_touchInput) {
        switch (event->type()) {
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TouchCancel:
            routeTouchEvent(static_cast<const QTouchEvent &>(*event));
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}

void ControlsTouch::mount()
{
    if (!m_controls.touchLayout() || !m_controls.services().deviceAdjustment)
        return;
    m_touchHost = std::make_unique<VazeDerazOruveredTouchHost>(m_controls);
    m_touchInput = std::make_unique<VideoControlsTouchInput>(*m_touchHost, *m_controls.services().deviceAdjustment);
    connect(&m_touchInput->edgeAdjustment(), &VideoControlsEdgeAdjustment::edgeIndicatorChanged, this,
            [this] { m_controls.setStateIfMounted({}); });
    watchWindowTouches(m_controls.window());
}

void ControlsTouch::dispose()
{
    cancelEdgeAdjustmentGesture();
    watchWindowTouches(nullptr);
    m_touchInput.reset();
    m_touchHost.reset();
}

void ControlsTouch::watchWindowTouches(QQuickWindow *window)
{
    if (m_touchWindow == window)
        return;
    if (m_touchWindow)
        m_touchWindow->removeEventFilter(this);
    m_touchWindow = window;
    if (window)
        window->installEventFilter(this);
}

void ControlsTouch::routeTouchEvent(const QTouchEvent &event)
{
    if (!m_touchInput || !m_controls.isMounted() || m_controls.pipActive())
        return;
    const QInputDevice::DeviceType device =
            event.device() ? event.device()->type() : QInputDevice::DeviceType::TouchScreen;
    for (const QEventPoint &point : event.points()) {
        const SurfacePointerEvent pointer{.pointer = point.id(),
                                          .device = device,
                                          .position = point.globalPosition(),
                                          .localPosition = m_controls.mapFromScene(point.scenePosition())};
        if (event.type() == QEvent::TouchCancel) {
            m_touchInput->_handleTouchPointerCancel(pointer);
            continue;
        }
        switch (point.state()) {
        case QEventPoint::Pressed:
            m_touchInput->_handleTouchPointerDown(pointer);
            break;
        case QEventPoint::Updated:
            m_touchInput->_handleTouchPointerMove(pointer);
            break;
        case QEventPoint::Released:
            m_touchInput->_handleTouchPointerUp(pointer);
            break;
        default:
            break;
        }
    }
}

// ---- taps ----

void ControlsTouch::handleOuterTap()
{
    if (!m_controls.touchLayout()) {
        m_controls.seeking()->handleDesktopClickToggle();
        return;
    }
    if (m_touchInput && m_touchInput->_isTouchTapSuppressed())
        return;
    m_controls.seeking()->toggleForClick();
}

void ControlsTouch::handleControlsOverlayTap(double x, double y, double width, double height)
{
    if (m_touchInput)
        m_touchInput->_handleControlsOverlayTap(QPointF(x, y), QSizeF(width, height));
    else if (!m_controls.touchLayout())
        m_controls.seeking()->handleDesktopClickToggle();
    else
        m_controls.toggleControls();
}

void ControlsTouch::handleTapInSkipZone(bool forward)
{
    if (m_touchInput)
        m_touchInput->_handleTapInSkipZone(forward);
}

bool ControlsTouch::isGlobalPositionInEdgeAdjustmentZone(double globalX, double globalY) const
{
    return m_touchInput && m_touchInput->_isGlobalPositionInEdgeAdjustmentZone(QPointF(globalX, globalY));
}

void ControlsTouch::handleTouchLayoutPointerDown()
{
    if (!m_controls.contentStripVisible())
        m_controls.restartHideTimerForCurrentPlaybackState();
}

// ---- the device levels of the edge drag ----

void ControlsTouch::refreshDeviceAdjustmentValues()
{
    if (!m_touchInput)
        return;
    m_touchInput->edgeAdjustment()._readEdgeAdjustmentValue(MobileEdgeAdjustmentSide::left);
    m_touchInput->edgeAdjustment()._readEdgeAdjustmentValue(MobileEdgeAdjustmentSide::right);
}

void ControlsTouch::cancelEdgeAdjustmentGesture()
{
    if (m_touchInput)
        m_touchInput->_cancelEdgeAdjustmentGesture();
}

// ---- what the layers read ----

bool ControlsTouch::edgeIndicatorVisible() const
{
    return m_touchInput && m_touchInput->edgeAdjustment().edgeIndicator().visible;
}

bool ControlsTouch::edgeIndicatorLeft() const
{
    return m_touchInput && m_touchInput->edgeAdjustment().edgeIndicator().side == MobileEdgeAdjustmentSide::left;
}

double ControlsTouch::edgeIndicatorValue() const
{
    return m_touchInput ? m_touchInput->edgeAdjustment().edgeIndicator().value : 0.0;
}

} // namespace zorvan
