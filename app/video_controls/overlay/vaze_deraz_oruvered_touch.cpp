// The touch side of the controls: taps on the video and in the skip zones,
// the routing of every touch point to the two-finger and edge trackers, and
// the device levels of the edge drag. Only the touch layout runs it.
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
#include <QTouchEvent>

namespace zorvan {

// What the touch input reaches of the controls.
class VazeDerazOruveredTouchHost : public VideoControlsTouchHost
{
public:
    // Keeps a plain reference to the controls, which own this host through m_touchHost and drop it
    // in disposeTouchInput, so it must not be handed to anything that outlives them.
    explicit VazeDerazOruveredTouchHost(VazeDerazOruveredState &controls) : m_controls(controls) {}

    bool isMounted() const override { return m_controls.isMounted(); }
    bool isTouchLayout() const override { return m_controls.touchLayout(); }
    bool isScreenLocked() const override { return m_controls.isScreenLocked(); }
    bool isPictureInPictureActive() const override { return m_controls.pipActive(); }
    bool isContentStripVisible() const override { return m_controls.contentStripVisible(); }
    bool canControlPlayback() const override { return m_controls.inputs().canControlPlayback; }
    std::optional<QRectF> controlsBox() const override
    {
        // Without a window or with an empty size there is no usable box, and the caller gets
        // nullopt rather than a zero rectangle.
        if (!m_controls.window() || m_controls.width() <= 0 || m_controls.height() <= 0)
            return std::nullopt;
        // The box is in global coordinates because routeTouchEvent fills a pointer's position from
        // globalPosition; both must stay in the same space for a hit test to hold.
        return QRectF(m_controls.mapToGlobal(QPointF(0, 0)), m_controls.size());
    }
    int seekTimeSmall() const override
    {
        // The skip length comes from the settings, which may raise StateError; the touch side then
        // works with the built-in default instead of losing the gesture.
        try {
            return m_controls.seekTimeSmall();
        } catch (const StateError &) {
            return int(SettingsService::seekTimeSmall.defaultValue);
        }
    }
    void toggleControls() override { m_controls.toggleControls(); }
    void handleDesktopClickToggle() override { m_controls.handleDesktopClickToggle(); }
    void togglePlayback() override
    {
        // The tap does not wait for the player: the task runs detached, with the text as its
        // failure message.
        runDetached(m_controls.playOrPause(TransportCommand::toggle), QStringLiteral("Play or pause failed"));
    }
    void cancelHiddenSeek() override
    {
        // The accumulator is optional, so with no hidden seek there is nothing to cancel.
        if (DebouncedSeekAccumulator *hidden = m_controls.hiddenSeek())
            hidden->cancel();
    }
    void registerSkipFeedback(bool forward, int seconds) override { m_controls.registerSkipFeedback(forward, seconds); }
    void seekByOffset(std::chrono::milliseconds offset) override
    {
        runDetached(m_controls.seekByOffset(offset), QStringLiteral("Double-tap seek failed"));
    }
    void endLongPressSpeedUp() override { m_controls.handleLongPressEnd(); }
    void cancelAutoHide() override
    {
        if (PlayerChromeController *chrome = m_controls.inputs().chromeController)
            chrome->cancelAutoHide();
    }
    void restartAutoHide() override { m_controls.restartHideTimerForCurrentPlaybackState(); }

private:
    VazeDerazOruveredState &m_controls;
};

bool VazeDerazOruveredState::touchLayout() const
{
    // A layout given through the services wins over detection, so the platform is asked only when
    // that value is unset.
    if (m_services.touchLayout)
        return *m_services.touchLayout;
    // Before the item is in a window the size passed on is a default QSizeF, which Qt treats as
    // invalid, so the answer can differ once a window exists.
    const QSizeF size = window() ? QSizeF(window()->size()) : QSizeF();
    return PlatformDetector::isHandheld(FormFactorContext{.windowSize = size});
}

void VazeDerazOruveredState::initTouchInput()
{
    // Both the touch layout and the device adjustment service are required. Without the service
    // m_touchInput stays null even on a touch layout, which is why the tap handlers below test the
    // pointer and have their own fallbacks.
    if (!touchLayout() || !m_services.deviceAdjustment)
        return;
    // The host comes first because the input is built on a reference to it.
    m_touchHost = std::make_unique<VazeDerazOruveredTouchHost>(*this);
    m_touchInput = std::make_unique<VideoControlsTouchInput>(*m_touchHost, *m_services.deviceAdjustment);
    // The empty state change only asks for a refresh: the edgeIndicator getters read the tracker
    // directly, so no copy of the indicator is kept here.
    connect(&m_touchInput->edgeAdjustment(), &VideoControlsEdgeAdjustment::edgeIndicatorChanged, this,
            [this] { setStateIfMounted({}); });
    watchWindowTouches(window());
}

void VazeDerazOruveredState::disposeTouchInput()
{
    // The order matters: a running drag is cancelled while m_touchInput still exists, then the
    // window filter goes so no further touch is routed, and the input is destroyed before the host
    // it refers to.
    cancelEdgeAdjustmentGesture();
    watchWindowTouches(nullptr);
    m_touchInput.reset();
    m_touchHost.reset();
}

// Moves the event filter from the window watched so far to the given one, so at most one window is
// followed. Null just stops watching, and passing the current window again does nothing.
void VazeDerazOruveredState::watchWindowTouches(QQuickWindow *window)
{
    if (m_touchWindow == window)
        return;
    if (m_touchWindow)
        m_touchWindow->removeEventFilter(this);
    m_touchWindow = window;
    if (window)
        window->installEventFilter(this);
}

void VazeDerazOruveredState::itemChange(ItemChange change, const ItemChangeData &value)
{
    QQuickItem::itemChange(change, value);
    // ItemSceneChange carries the new window, or null when the item leaves its scene, so the
    // filter follows the item. Before initTouchInput there is no input to feed, and that method
    // installs the first filter itself.
    if (change == ItemSceneChange && m_touchInput)
        watchWindowTouches(value.window);
}

bool VazeDerazOruveredState::eventFilter(QObject *watched, QEvent *event)
{
    // The touches are only observed: after routing, the event still goes to the base class and its
    // result is returned, so the items of the scene get their touches as usual.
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
    return QQuickItem::eventFilter(watched, event);
}

void VazeDerazOruveredState::routeTouchEvent(const QTouchEvent &event)
{
    if (!m_touchInput || !isMounted() || pipActive())
        return;
    // An event without a device is taken as coming from a touch screen.
    const QInputDevice::DeviceType device =
            event.device() ? event.device()->type() : QInputDevice::DeviceType::TouchScreen;
    for (const QEventPoint &point : event.points()) {
        // Each point carries two positions: the global one, comparable with controlsBox, and the
        // one inside this item, mapped from scene coordinates. The point id is what tells the
        // fingers apart from event to event.
        const SurfacePointerEvent pointer{.pointer = point.id(),
                                          .device = device,
                                          .position = point.globalPosition(),
                                          .localPosition = mapFromScene(point.scenePosition())};
        // A cancel ends every point of the event whatever its own state says, so it has to be
        // handled before the switch on the state.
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
        // Stationary points end up here. When one of two fingers moves, the event also lists the
        // resting one, which must not count as a move.
        default:
            break;
        }
    }
}

// ---- taps ----

void VazeDerazOruveredState::handleOuterTap()
{
    // The layout is asked at each tap, so a desktop layout takes the click path without touching
    // the touch input.
    if (!touchLayout()) {
        handleDesktopClickToggle();
        return;
    }
    // The touch input can veto a tap, so the same touch does not also toggle the controls.
    if (m_touchInput && m_touchInput->_isTouchTapSuppressed())
        return;
    toggleForClick();
}

void VazeDerazOruveredState::handleControlsOverlayTap(double x, double y, double width, double height)
{
    // With a touch input the tap goes there along with the size of the tapped area, in which the
    // point is given. Without one the layout decides: the desktop click path, or a plain toggle on
    // a touch layout that has no device adjustment.
    if (m_touchInput)
        m_touchInput->_handleControlsOverlayTap(QPointF(x, y), QSizeF(width, height));
    else if (!touchLayout())
        handleDesktopClickToggle();
    else
        toggleControls();
}

void VazeDerazOruveredState::handleTapInSkipZone(bool forward)
{
    // Skip zones work only through the touch input; without it the tap is dropped.
    if (m_touchInput)
        m_touchInput->_handleTapInSkipZone(forward);
}

bool VazeDerazOruveredState::isGlobalPositionInEdgeAdjustmentZone(double globalX, double globalY) const
{
    return m_touchInput && m_touchInput->_isGlobalPositionInEdgeAdjustmentZone(QPointF(globalX, globalY));
}

void VazeDerazOruveredState::handleTouchLayoutPointerDown()
{
    // While the content strip is open, a finger going down leaves the hide timer as it is.
    if (!contentStripVisible())
        restartHideTimerForCurrentPlaybackState();
}

// ---- the device levels of the edge drag ----

void VazeDerazOruveredState::refreshDeviceAdjustmentValues()
{
    if (!m_touchInput)
        return;
    // Both sides are read, since the drag can start on either edge.
    m_touchInput->edgeAdjustment()._readEdgeAdjustmentValue(MobileEdgeAdjustmentSide::left);
    m_touchInput->edgeAdjustment()._readEdgeAdjustmentValue(MobileEdgeAdjustmentSide::right);
}

void VazeDerazOruveredState::cancelEdgeAdjustmentGesture()
{
    if (m_touchInput)
        m_touchInput->_cancelEdgeAdjustmentGesture();
}

// ---- what the layers read ----

QString VazeDerazOruveredState::skipFeedbackLabel() const
{
    // The translated unit is used when texts are available, otherwise a plain "s".
    const QString suffix =
            m_services.texts ? m_services.texts->current()->settings()->secondsShort() : QStringLiteral("s");
    return formatSkipFeedbackLabel(m_skipFeedbackSeconds, suffix);
}

bool VazeDerazOruveredState::edgeIndicatorVisible() const
{
    return m_touchInput && m_touchInput->edgeAdjustment().edgeIndicator().visible;
}

bool VazeDerazOruveredState::edgeIndicatorLeft() const
{
    // False means either the right side or no touch input, so the side is meaningful only while
    // edgeIndicatorVisible is true.
    return m_touchInput && m_touchInput->edgeAdjustment().edgeIndicator().side == MobileEdgeAdjustmentSide::left;
}

double VazeDerazOruveredState::edgeIndicatorValue() const
{
    return m_touchInput ? m_touchInput->edgeAdjustment().edgeIndicator().value : 0.0;
}

} // namespace zorvan
