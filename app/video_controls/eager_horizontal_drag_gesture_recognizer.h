#pragma once

#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

#include <optional>

class QEventPoint;

namespace zorvan {

// A horizontal drag area for the timelines that claims a press at once: the
// first touch or mouse press while it follows no pointer takes that pointer's
// grab for good (no drag slop to wait for, so the surface's taps and long
// presses never see it) and reports the drag from the press point; other
// pointers are ignored until the followed one lifts or is taken away. A
// disabled item receives nothing. Positions are the item's own x.
class EagerHorizontalDragGestureRecognizer : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT

public:
    explicit EagerHorizontalDragGestureRecognizer(QQuickItem *parent = nullptr);

    // Follows `pointer` and answers true when no pointer is followed; else false.
    bool addAllowedPointer(int pointer);
    // Forgets the followed pointer.
    void didStopTrackingLastPointer(int pointer);
    std::optional<int> trackedPointer() const { return m_trackedPointer; }

Q_SIGNALS:
    void dragStarted(double x);
    void dragUpdated(double x);
    void dragEnded(double x);
    // The grab was taken away (the item disabled or hidden, a cancelled touch).
    void dragCancelled();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseUngrabEvent() override;
    void touchEvent(QTouchEvent *event) override;
    void touchUngrabEvent() override;

private:
    // Handles one point of the followed pointer; false when it is not followed.
    bool handlePoint(const QEventPoint &point);
    void cancelDrag();

    std::optional<int> m_trackedPointer;
};

} // namespace zorvan
