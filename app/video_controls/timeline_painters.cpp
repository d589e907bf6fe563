/*
 * Computes and draws the tracks of the on-demand and the live timeline. For the on-demand one,
 * `paint` works out the chapter segments once and passes them to `bufferedPieces`, so the buffered
 * overlay is cut to the very rectangles drawn beneath it. Geometry is derived from the box size on
 * each call and not kept. Both paint methods save and restore the painter, which leaves the
 * caller's pen, brush and render hints as they were.
 */
#include "app/video_controls/timeline_painters.h"

#include <QColor>
#include <QPainter>

#include <algorithm>

namespace zorvan {

namespace {

constexpr double kTrackHeight = 8;
constexpr double kTrackRadius = 4;
// Half of the gap a chapter start leaves in the track.
constexpr double kChapterGapHalf = 2;
constexpr double kThumbWidth = 4;
constexpr double kThumbHeight = 20;
constexpr double kThumbRadius = 2;

QColor whiteAt(double opacity)
{
    QColor color(Qt::white);
    color.setAlphaF(float(opacity));
    return color;
}

void fillRounded(QPainter &painter, const QRectF &rect, double radius, const QColor &color)
{
    painter.setBrush(color);
    painter.drawRoundedRect(rect, radius, radius);
}

} // namespace

BufferRangePainter::BufferRangePainter(QList<BufferRange> bufferedRanges, std::chrono::milliseconds duration,
                                       QList<MediaChapter> chapters)
    : m_bufferedRanges(std::move(bufferedRanges)), m_duration(duration), m_chapters(std::move(chapters))
{}

QList<QRectF> BufferRangePainter::segments(QSizeF size) const
{
    const double width = size.width();
    const double top = (size.height() - kTrackHeight) / 2;
    const qint64 durationMs = m_duration.count();

    // Segment edges as fractions of the width. Chapters need ascending start offsets, since
    // nothing sorts them and each span runs between neighbouring entries.
    QList<double> boundaries{0.0};
    if (durationMs > 0) {
        for (const MediaChapter &chapter : m_chapters) {
            // A chapter without a start counts as 0 and is skipped, as the first segment begins
            // there anyway.
            const qint64 start = chapter.startTimeOffset.value_or(0);
            if (start < 1)
                continue;
            const double fraction = std::clamp(double(start) / double(durationMs), 0.0, 1.0);
            // A start at or past the end has been clamped to 1 and drops out here, so it cuts no
            // gap at the right edge.
            if (fraction > 0 && fraction < 1)
                boundaries.append(fraction);
        }
    }
    boundaries.append(1.0);

    QList<QRectF> spans;
    // There are at least two boundaries, so without chapters one span fills the width. The outer
    // edges get no gap: at width 1000 a chapter at 0.25 gives 0..248 and 252..1000.
    const qsizetype last = boundaries.size() - 2;
    for (qsizetype i = 0; i <= last; ++i) {
        const double left = boundaries[i] * width + (i > 0 ? kChapterGapHalf : 0);
        const double right = boundaries[i + 1] * width - (i < last ? kChapterGapHalf : 0);
        // Chapters so close that their gaps meet leave no span between them.
        if (left < right)
            spans.append(QRectF(left, top, right - left, kTrackHeight));
    }
    return spans;
}

QList<QRectF> BufferRangePainter::bufferedPieces(QSizeF size, const QList<QRectF> &segments) const
{
    QList<QRectF> pieces;
    const qint64 durationMs = m_duration.count();
    // Guards the divisions below.
    if (durationMs <= 0)
        return pieces;
    const double width = size.width();
    for (const BufferRange &range : m_bufferedRanges) {
        const double start = std::clamp(double(range.start.count()) / double(durationMs), 0.0, 1.0) * width;
        const double end = std::clamp(double(range.end.count()) / double(durationMs), 0.0, 1.0) * width;
        if (start >= end)
            continue;
        for (const QRectF &segment : segments) {
            // Clamping both ends to the segment makes a range that misses it collapse to zero
            // width. A range 200..400 over segments 0..248 and 252..1000 yields 200..248 and
            // 252..400.
            const double left = std::clamp(start, segment.left(), segment.right());
            const double right = std::clamp(end, segment.left(), segment.right());
            if (left < right)
                pieces.append(QRectF(left, segment.top(), right - left, segment.height()));
        }
    }
    return pieces;
}

void BufferRangePainter::paint(QPainter &painter, QSizeF size) const
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QList<QRectF> spans = segments(size);
    const QColor track = whiteAt(0.3);
    for (const QRectF &span : spans)
        fillRounded(painter, span, kTrackRadius, track);
    // Blends with the track under it: 0.5 over 0.3 comes to an opacity of about 0.65.
    const QColor buffered = whiteAt(0.5);
    for (const QRectF &piece : bufferedPieces(size, spans))
        fillRounded(painter, piece, kTrackRadius, buffered);
    painter.restore();
}

bool BufferRangePainter::shouldRepaint(const BufferRangePainter &old) const
{
    // Compares all the inputs `paint` draws from; a further input has to be added here or its
    // changes will not show.
    return m_duration != old.m_duration || m_bufferedRanges != old.m_bufferedRanges || m_chapters != old.m_chapters;
}

void LiveTimelinePainter::paint(QPainter &painter, QSizeF size) const
{
    const double width = size.width();
    const double centre = size.height() / 2;
    const double x = m_fraction * width;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    fillRounded(painter, QRectF(0, centre - kTrackHeight / 2, width, kTrackHeight), kTrackRadius, whiteAt(0.15));
    if (x > 0)
        fillRounded(painter, QRectF(0, centre - kTrackHeight / 2, x, kTrackHeight), kTrackRadius, QColor(Qt::red));
    // Centred on the playhead, so at fraction 0 it spans -2 to 2 and half of it lies outside the
    // box.
    fillRounded(painter, QRectF(x - kThumbWidth / 2, centre - kThumbHeight / 2, kThumbWidth, kThumbHeight),
                kThumbRadius, QColor(Qt::red));
    painter.restore();
}

bool LiveTimelinePainter::shouldRepaint(const LiveTimelinePainter &old) const
{
    // Not-a-number differs from everything, itself included.
    return m_fraction != old.m_fraction;
}

} // namespace zorvan
