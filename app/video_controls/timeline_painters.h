#pragma once

#include "app/media/items/media_chapter.h"
#include "app/mpv/player_types.h"

#include <QList>
#include <QRectF>
#include <QSizeF>

#include <chrono>

class QPainter;

// The tracks of the player's timelines, drawn with QPainter into the box they
// are given. Each holds its inputs; a new instance tells from the previous one
// whether the box needs painting again.
namespace zorvan {

// The on-demand timeline's background track: one 8-pixel rounded segment per
// chapter (the chapter starts leave 4-pixel gaps), and the buffered ranges
// drawn brighter inside the segments, never over the gaps. The slider paints
// the played part and the thumb over it.
class BufferRangePainter
{
public:
    BufferRangePainter(QList<BufferRange> bufferedRanges, std::chrono::milliseconds duration,
                       QList<MediaChapter> chapters);

    void paint(QPainter &painter, QSizeF size) const;
    bool shouldRepaint(const BufferRangePainter &old) const;

    // The segments' rounded rectangles in a box of `size`, left to right.
    QList<QRectF> segments(QSizeF size) const;
    // The buffered parts of those segments, range by range; none without a duration.
    QList<QRectF> bufferedPieces(QSizeF size, const QList<QRectF> &segments) const;

private:
    QList<BufferRange> m_bufferedRanges;
    std::chrono::milliseconds m_duration;
    QList<MediaChapter> m_chapters;
};

// The live timeline: the track of the live window, the played part up to the
// playhead and a 4 x 20 thumb at it, for a playhead fraction 0..1 of the window.
class LiveTimelinePainter
{
public:
    explicit LiveTimelinePainter(double fraction) : m_fraction(fraction) {}

    double fraction() const { return m_fraction; }

    void paint(QPainter &painter, QSizeF size) const;
    bool shouldRepaint(const LiveTimelinePainter &old) const;

private:
    double m_fraction;
};

} // namespace zorvan
