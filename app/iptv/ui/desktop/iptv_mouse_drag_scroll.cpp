#include "app/iptv/ui/desktop/iptv_mouse_drag_scroll.h"

#include <QCoreApplication>
#include <QInputDevice>
#include <QMouseEvent>

#include <algorithm>
#include <utility>

namespace zorvan {

namespace {

// Samples older than this at the release do not count for its speed.
constexpr quint64 velocityWindowMs = 100;

qreal flickableReal(const QQuickItem &item, const char *name)
{
    return item.property(name).toReal();
}

// A scroll bar's thumb is dragged by its own rules.
bool isScrollbarPart(const QQuickItem *item)
{
    for (const QQuickItem *i = item; i; i = i->parentItem()) {
        if (i->inherits("QQuickScrollBar"))
            return true;
    }
    return false;
}

} // namespace

bool IptvMouseDrag::acceptsDevice(const QInputDevice *device)
{
    return device && device->type() == QInputDevice::DeviceType::Mouse;
}

void IptvMouseDrag::press(QPointF globalPosition, quint64 timestampMs)
{
    m_phase = Phase::possible;
    m_pressed = globalPosition;
    m_dragOrigin = globalPosition;
    m_last = globalPosition;
    m_samples.clear();
    addSample(globalPosition, timestampMs);
}

IptvMouseDrag::Step IptvMouseDrag::move(QPointF globalPosition, quint64 timestampMs)
{
    if (m_phase == Phase::idle)
        return Step::none;
    m_last = globalPosition;
    addSample(globalPosition, timestampMs);
    if (m_phase == Phase::dragging)
        return Step::updated;
    if (!hasSufficientGlobalDistanceToAccept(globalPosition.x() - m_pressed.x()))
        return Step::none;
    m_phase = Phase::dragging;
    m_dragOrigin = globalPosition;
    return Step::started;
}

qreal IptvMouseDrag::release(QPointF globalPosition, quint64 timestampMs)
{
    const bool dragging = m_phase == Phase::dragging;
    if (dragging) {
        m_last = globalPosition;
        addSample(globalPosition, timestampMs);
    }
    const qreal speed = dragging ? velocity() : 0;
    m_phase = Phase::idle;
    m_samples.clear();
    return speed;
}

void IptvMouseDrag::cancel()
{
    m_phase = Phase::idle;
    m_samples.clear();
}

void IptvMouseDrag::addSample(QPointF position, quint64 timestampMs)
{
    m_samples.push_back({position.x(), timestampMs});
    while (m_samples.size() > 2 && m_samples.front().timestampMs + velocityWindowMs < timestampMs)
        m_samples.pop_front();
}

qreal IptvMouseDrag::velocity() const
{
    if (m_samples.size() < 2)
        return 0;
    const Sample &first = m_samples.front();
    const Sample &last = m_samples.back();
    if (last.timestampMs <= first.timestampMs || first.timestampMs + velocityWindowMs < last.timestampMs)
        return 0; // the pointer rested before letting go
    return (last.x - first.x) * 1000.0 / qreal(last.timestampMs - first.timestampMs);
}

IptvMouseDragScroll::IptvMouseDragScroll(QQuickItem *parent) : QQuickItem(parent)
{
    setFiltersChildMouseEvents(true);
    setAcceptedMouseButtons(Qt::LeftButton);
}

IptvMouseDragScroll::~IptvMouseDragScroll() = default;

void IptvMouseDragScroll::setFlickable(QQuickItem *flickable)
{
    if (m_flickable == flickable)
        return;
    cancelDrag();
    m_flickable = flickable;
    Q_EMIT flickableChanged();
}

void IptvMouseDragScroll::setDesktop(bool value)
{
    if (m_desktop == value)
        return;
    if (!value)
        cancelDrag();
    m_desktop = value;
    Q_EMIT desktopChanged();
}

bool IptvMouseDragScroll::isActive() const
{
    return m_desktop && m_flickable && m_flickable->property("contentX").isValid();
}

bool IptvMouseDragScroll::takesEvent(const QMouseEvent &event) const
{
    return isActive() && IptvMouseDrag::acceptsDevice(event.device()) && event.source() == Qt::MouseEventNotSynthesized;
}

bool IptvMouseDragScroll::childMouseEventFilter(QQuickItem *item, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease)
        return false;
    auto *mouse = static_cast<QMouseEvent *>(event);
    if (!takesEvent(*mouse) || isScrollbarPart(item))
        return false;
    if (isDragging())
        return true; // the drag is the layer's: nothing below sees the pointer until it ends
    switch (type) {
    case QEvent::MouseButtonPress:
        if (mouse->button() != Qt::LeftButton)
            return false;
        m_drag.press(mouse->globalPosition(), mouse->timestamp());
        m_heldPress = hold();
        if (m_heldPress) {
            // The press that stopped a glide is no click: the layer keeps it.
            if (!mouse->points().isEmpty())
                mouse->setExclusiveGrabber(mouse->points().constFirst(), this);
            return true;
        }
        return false; // the press reaches the tile below
    case QEvent::MouseMove:
        if (m_drag.phase() == IptvMouseDrag::Phase::idle || !(mouse->buttons() & Qt::LeftButton))
            return false;
        if (m_drag.move(mouse->globalPosition(), mouse->timestamp()) == IptvMouseDrag::Step::started)
            startDrag(*mouse);
        // Below the slop nothing else may start a drag of its own.
        return true;
    default:
        if (m_drag.phase() == IptvMouseDrag::Phase::possible)
            m_drag.cancel(); // a click: it goes on to the tile
        return false;
    }
}

void IptvMouseDragScroll::mousePressEvent(QMouseEvent *event)
{
    // Presses on the layer's own empty parts: a drag may start here as well.
    if (!takesEvent(*event) || event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    hold();
    m_heldPress = false; // the flickable did not see this press
    m_drag.press(event->globalPosition(), event->timestamp());
    event->accept();
}

void IptvMouseDragScroll::mouseMoveEvent(QMouseEvent *event)
{
    const IptvMouseDrag::Step step = m_drag.move(event->globalPosition(), event->timestamp());
    if (step == IptvMouseDrag::Step::started)
        startDrag(*event);
    else if (step == IptvMouseDrag::Step::updated)
        followPointer();
    event->accept();
}

void IptvMouseDragScroll::mouseReleaseEvent(QMouseEvent *event)
{
    const bool dragging = isDragging();
    const qreal velocity = m_drag.release(event->globalPosition(), event->timestamp());
    if (dragging)
        endDrag(velocity);
    else if (std::exchange(m_heldPress, false))
        releaseFlickable(*event);
    event->accept();
}

void IptvMouseDragScroll::mouseUngrabEvent()
{
    cancelDrag();
}

bool IptvMouseDragScroll::hold()
{
    // A fling or animation still running stops where it is.
    if (!m_flickable || !(m_flickable->property("flicking").toBool() || m_flickable->property("moving").toBool()))
        return false;
    QMetaObject::invokeMethod(m_flickable, "cancelFlick");
    return true;
}

void IptvMouseDragScroll::releaseFlickable(const QMouseEvent &event)
{
    if (!m_flickable)
        return;
    // The flickable filters its children before this layer does, so it took
    // the press that the layer then kept, as one that stops its glide. The
    // release goes to the layer alone: the flickable is told of it here, or
    // it would stay "moving" for good.
    QMouseEvent release(QEvent::MouseButtonRelease, m_flickable->mapFromScene(event.scenePosition()),
                        event.scenePosition(), event.globalPosition(), Qt::LeftButton, Qt::NoButton, event.modifiers(),
                        event.pointingDevice());
    release.setTimestamp(event.timestamp());
    QCoreApplication::sendEvent(m_flickable, &release);
    QMetaObject::invokeMethod(m_flickable, "cancelFlick");
}

void IptvMouseDragScroll::startDrag(QMouseEvent &event)
{
    m_startContentX = flickableReal(*m_flickable, "contentX");
    // The pointer is the layer's from here: the press below is cancelled.
    if (!event.points().isEmpty()) {
        const QEventPoint &point = event.points().constFirst();
        event.clearPassiveGrabbers(point);
        event.setExclusiveGrabber(point, this);
    }
    setKeepMouseGrab(true); // an outer vertical list does not take the pointer over
    // The flickable saw the press on its way to the tile: it is over for it.
    if (std::exchange(m_heldPress, false))
        releaseFlickable(event);
    QEvent ungrab(QEvent::UngrabMouse);
    QCoreApplication::sendEvent(m_flickable, &ungrab);
    Q_EMIT draggingChanged();
}

void IptvMouseDragScroll::followPointer()
{
    if (!m_flickable)
        return;
    const qreal origin = flickableReal(*m_flickable, "originX");
    const qreal range = flickableReal(*m_flickable, "contentWidth") - m_flickable->width();
    const qreal target = m_startContentX - m_drag.dragDelta();
    m_flickable->setProperty("contentX", std::clamp(target, origin, origin + std::max<qreal>(0, range)));
}

void IptvMouseDragScroll::endDrag(qreal velocity)
{
    if (m_flickable && velocity != 0)
        QMetaObject::invokeMethod(m_flickable, "flick", Q_ARG(qreal, velocity), Q_ARG(qreal, 0));
    setKeepMouseGrab(false);
    Q_EMIT draggingChanged();
}

void IptvMouseDragScroll::cancelDrag()
{
    m_heldPress = false;
    setKeepMouseGrab(false);
    const bool dragging = isDragging();
    m_drag.cancel();
    if (dragging)
        Q_EMIT draggingChanged();
}

} // namespace zorvan
