#pragma once

#include <QPointF>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

#include <deque>

class QInputDevice;
class QMouseEvent;

namespace zorvan {

// The recogniser of a sideways mouse drag: a press becomes a drag only once
// the pointer has moved more than 18 (global coordinates) along the
// horizontal axis; released before that it stays a click. The content then
// follows from the point where the drag began, and the release speed (of the
// last 100 ms) carries on as a fling.
class IptvMouseDrag
{
public:
    static constexpr qreal slop = 18;
    enum class Phase { idle, possible, dragging };
    enum class Step { none, started, updated };

    // More than the slop along the horizontal axis, in either direction.
    static bool hasSufficientGlobalDistanceToAccept(qreal globalDeltaX) { return std::abs(globalDeltaX) > slop; }
    // A mouse; touch screens, pens and touch pads keep their own gestures.
    static bool acceptsDevice(const QInputDevice *device);

    void press(QPointF globalPosition, quint64 timestampMs);
    Step move(QPointF globalPosition, quint64 timestampMs);
    // The horizontal speed at release in pixels a second (0 without a drag);
    // the recogniser is idle again.
    qreal release(QPointF globalPosition, quint64 timestampMs);
    void cancel();

    Phase phase() const { return m_phase; }
    // How far the pointer has moved along the axis since the drag began.
    qreal dragDelta() const { return m_last.x() - m_dragOrigin.x(); }

private:
    struct Sample
    {
        qreal x = 0;
        quint64 timestampMs = 0;
    };
    void addSample(QPointF position, quint64 timestampMs);
    qreal velocity() const;

    Phase m_phase = Phase::idle;
    QPointF m_pressed;
    QPointF m_dragOrigin;
    QPointF m_last;
    std::deque<Sample> m_samples;
};

// Sideways mouse dragging over a horizontal Flickable (a row of tiles, the
// guide's time axis), as a finger drags on a touch screen, while clicks still
// reach the tiles: a mouse press stops a running fling where it is (and is no
// click then); past the slop the layer takes the pointer (the press below is
// cancelled) and moves `flickable` with it, and the release flings it on.
// Until then the mouse's moves go to nobody, so a tile pressed and moved a
// little is still clicked. Touch, pen and touch-pad contacts, the wheel,
// vertical moves and scroll bars are left alone. Without a flickable, or off
// the desktop, it does nothing.
//   IptvMouseDragScroll { flickable: row; ListView { id: row; orientation: ListView.Horizontal } }
class IptvMouseDragScroll : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    // A Flickable (ListView, GridView, Flickable) below this item.
    Q_PROPERTY(QQuickItem *flickable READ flickable WRITE setFlickable NOTIFY flickableChanged)
    Q_PROPERTY(bool desktop READ isDesktop WRITE setDesktop NOTIFY desktopChanged)
    Q_PROPERTY(bool dragging READ isDragging NOTIFY draggingChanged)

public:
    explicit IptvMouseDragScroll(QQuickItem *parent = nullptr);
    ~IptvMouseDragScroll() override;

    QQuickItem *flickable() const { return m_flickable; }
    void setFlickable(QQuickItem *flickable);
    bool isDesktop() const { return m_desktop; }
    void setDesktop(bool value);
    bool isDragging() const { return m_drag.phase() == IptvMouseDrag::Phase::dragging; }

Q_SIGNALS:
    void flickableChanged();
    void desktopChanged();
    void draggingChanged();

protected:
    bool childMouseEventFilter(QQuickItem *item, QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseUngrabEvent() override;

private:
    bool isActive() const;
    bool takesEvent(const QMouseEvent &event) const;
    // Stops a running glide; whether there was one.
    bool hold();
    // Ends the flickable's own part in a press the layer kept.
    void releaseFlickable(const QMouseEvent &event);
    void startDrag(QMouseEvent &event);
    void followPointer();
    void endDrag(qreal velocity);
    void cancelDrag();

    QPointer<QQuickItem> m_flickable;
    IptvMouseDrag m_drag;
    qreal m_startContentX = 0;
    // The press under way stopped a glide, and the layer kept it.
    bool m_heldPress = false;
    bool m_desktop = true;
};

} // namespace zorvan
