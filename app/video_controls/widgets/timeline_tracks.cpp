/*
 * Draws the buffer track and the live bar through painter values kept in the items. Each setter
 * compares the new painter with the kept one and asks for a repaint only when they differ; paint()
 * then draws the kept painter over the item's current size.
 */
#include "app/video_controls/widgets/timeline_tracks.h"

#include <QPainter>

namespace zorvan {

BufferRangeTrack::BufferRangeTrack(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void BufferRangeTrack::setPainter(BufferRangePainter painter)
{
    // The comparison has to come before the move, which overwrites the old painter. The first
    // painter has nothing to compare with and always repaints.
    const bool repaint = !m_painter || painter.shouldRepaint(*m_painter);
    m_painter = std::move(painter);
    if (repaint) {
        ++m_paintRequests;
        update();
    }
}

void BufferRangeTrack::paint(QPainter *painter)
{
    if (m_painter)
        m_painter->paint(*painter, size());
}

LiveTimelineTrack::LiveTimelineTrack(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void LiveTimelineTrack::setFraction(double fraction)
{
    LiveTimelinePainter next(fraction);
    if (!next.shouldRepaint(m_painter))
        return;
    m_painter = next;
    update();
    Q_EMIT fractionChanged();
}

void LiveTimelineTrack::paint(QPainter *painter)
{
    m_painter.paint(*painter, size());
}

} // namespace zorvan
