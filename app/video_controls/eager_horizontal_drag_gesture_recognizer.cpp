/*
 * Reduces mouse and touch input to one drag at a time, reported through signals. Both kinds of
 * event pass their points to handlePoint, which compares them with the id in m_trackedPointer: a
 * press sets it when it is empty, and a release or a lost grab clears it. The answer of
 * handlePoint decides whether the event, or the single touch point, is accepted.
 */
#include "app/video_controls/eager_horizontal_drag_gesture_recognizer.h"

#include <QMouseEvent>
#include <QTouchEvent>

namespace zorvan {

EagerHorizontalDragGestureRecognizer::EagerHorizontalDragGestureRecognizer(QQuickItem *parent) : QQuickItem(parent)
{
    setAcceptedMouseButtons(Qt::LeftButton);
    setAcceptTouchEvents(true);
    // Neither a flickable ancestor nor a handler may take the pointer back.
    setKeepMouseGrab(true);
    setKeepTouchGrab(true);
}

bool EagerHorizontalDragGestureRecognizer::addAllowedPointer(int pointer)
{
    // Tests whether an id is held, not its value, so a pointer with id 0 counts as followed.
    if (m_trackedPointer)
        return false;
    m_trackedPointer = pointer;
    return true;
}

void EagerHorizontalDragGestureRecognizer::didStopTrackingLastPointer(int pointer)
{
    if (m_trackedPointer == pointer)
        m_trackedPointer.reset();
}

bool EagerHorizontalDragGestureRecognizer::handlePoint(const QEventPoint &point)
{
    const int pointer = point.id();
    const double x = point.position().x();
    switch (point.state()) {
    case QEventPoint::Pressed:
        if (!addAllowedPointer(pointer))
            return false;
        Q_EMIT dragStarted(x);
        return true;
    case QEventPoint::Updated:
        if (m_trackedPointer != pointer)
            return false;
        Q_EMIT dragUpdated(x);
        return true;
    case QEventPoint::Stationary:
        // A resting finger reports nothing, but its point stays claimed while another finger
        // moves.
        return m_trackedPointer == pointer;
    case QEventPoint::Released:
        if (m_trackedPointer != pointer)
            return false;
        // Cleared before the signal, so an ungrab that follows the release finds no pointer and
        // sends no dragCancelled after dragEnded.
        didStopTrackingLastPointer(pointer);
        Q_EMIT dragEnded(x);
        return true;
    case QEventPoint::Unknown:
        break;
    }
    return false;
}

void EagerHorizontalDragGestureRecognizer::cancelDrag()
{
    if (!m_trackedPointer)
        return;
    m_trackedPointer.reset();
    Q_EMIT dragCancelled();
}

void EagerHorizontalDragGestureRecognizer::mousePressEvent(QMouseEvent *event)
{
    event->setAccepted(handlePoint(event->point(0)));
}

void EagerHorizontalDragGestureRecognizer::mouseMoveEvent(QMouseEvent *event)
{
    event->setAccepted(handlePoint(event->point(0)));
}

void EagerHorizontalDragGestureRecognizer::mouseReleaseEvent(QMouseEvent *event)
{
    event->setAccepted(handlePoint(event->point(0)));
}

void EagerHorizontalDragGestureRecognizer::mouseUngrabEvent()
{
    cancelDrag();
}

void EagerHorizontalDragGestureRecognizer::touchEvent(QTouchEvent *event)
{
    // A release clears m_trackedPointer inside handlePoint, so the second loop needs this list to
    // know which point was ours.
    QList<int> followed;
    for (const QEventPoint &point : event->points()) {
        if (handlePoint(point))
            followed.append(point.id());
    }
    if (followed.isEmpty()) {
        event->ignore();
        return;
    }
    // Only the followed point is this item's; the others go on to whatever lies below.
    event->accept();
    for (qsizetype i = 0; i < event->pointCount(); ++i) {
        QEventPoint &point = event->point(i);
        const bool ours = followed.contains(point.id());
        point.setAccepted(ours);
        // The grab is taken once, at the press; it brings the later moves and the release here.
        if (ours && point.state() == QEventPoint::Pressed)
            event->setExclusiveGrabber(point, this);
    }
}

void EagerHorizontalDragGestureRecognizer::touchUngrabEvent()
{
    cancelDrag();
}

} // namespace zorvan
