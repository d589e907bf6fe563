/*
 * Moves the guide's attached scroll views by writing their contentX and contentY. Horizontal moves
 * jump at once, while vertical ones animate the grid and the channel column to the same target so
 * that their rows stay level. Targets are clamped to the reach of each view, and a missing view is
 * skipped.
 */
#include "app/live_tv/screens/tabs/guide_scroller.h"

#include "app/live_tv/screens/tabs/guide_window.h"
#include "app/utils/clock.h"

#include <QEasingCurve>

#include <algorithm>

namespace zorvan {

namespace {

double itemDouble(const QQuickItem *item, const char *name)
{
    return item ? item->property(name).toDouble() : 0;
}

// The largest offset a scroll view reaches along one axis.
double maxExtent(const QQuickItem *view, bool vertical)
{
    if (!view)
        return 0;
    const double content = itemDouble(view, vertical ? "contentHeight" : "contentWidth");
    const double size = vertical ? view->height() : view->width();
    return std::max(content - size, 0.0);
}

// Where a channel's row starts in the grid's list.
double rowTopForChannelIndex(const QList<GuideRow> &rows, int channelIndex)
{
    // Rows are grouped by source, so a channel's index need not match its place on screen; the
    // heights above it are summed instead. Below one header (40) and one channel (64) the top is
    // 104.
    double top = 0;
    for (const GuideRow &row : rows) {
        if (row.kind == GuideRow::channel && row.channelIndex == channelIndex)
            return top;
        top += guideRowHeight(row);
    }
    return channelIndex * guide_geometry::channelRowHeight;
}

} // namespace

void GuideScroller::attach(QQuickItem *gridHorizontal, QQuickItem *gridVertical, QQuickItem *channelColumn)
{
    m_gridHorizontal = gridHorizontal;
    m_gridVertical = gridVertical;
    m_channelColumn = channelColumn;
}

void GuideScroller::scrollToNow(const GuideTimeWindow &window, double viewWidth)
{
    if (!m_gridHorizontal)
        return;
    const double minutes = double((appClock().nowMs() - window.gridStart().toMSecsSinceEpoch()) / 60000);
    const double target = minutes * guide_geometry::pixelsPerMinute - viewWidth / 3;
    m_gridHorizontal->setProperty("contentX", std::clamp(target, 0.0, maxExtent(m_gridHorizontal, false)));
}

void GuideScroller::scrollToChannel(const QList<GuideRow> &rows, int channelIndex)
{
    if (!m_gridVertical)
        return;
    const double top = rowTopForChannelIndex(rows, channelIndex);
    const double offset = itemDouble(m_gridVertical, "contentY");
    const double height = m_gridVertical->height();
    // A row in full view moves nothing. With offset 0 and height 320, a row at 296 ends at 360, so
    // the target is 40, just enough to show it whole.
    double target;
    if (top < offset)
        target = top;
    else if (top + guide_geometry::channelRowHeight > offset + height)
        target = top + guide_geometry::channelRowHeight - height;
    else
        return;
    const auto animate = [](std::unique_ptr<QPropertyAnimation> &animation, QQuickItem *view, double to) {
        if (!view)
            return;
        // Replacing the pointer destroys a running animation, which stops it. With no start value
        // set, the new one sets out from the current contentY.
        animation = std::make_unique<QPropertyAnimation>(view, "contentY");
        animation->setDuration(150);
        animation->setEasingCurve(QEasingCurve::OutCubic);
        animation->setEndValue(std::clamp(to, 0.0, maxExtent(view, true)));
        animation->start();
    };
    animate(m_gridScroll, m_gridVertical, target);
    animate(m_columnScroll, m_channelColumn, target);
}

void GuideScroller::scrollToProgramTime(const GuideTimeWindow &window, const LiveTvProgram &program)
{
    if (!m_gridHorizontal)
        return;
    const qint64 start =
            std::clamp(program.beginsAt.value_or(window.startSecs()), window.startSecs(), window.endSecs());
    const double x = window.xForEpochSeconds(double(start));
    const double offset = itemDouble(m_gridHorizontal, "contentX");
    const double width = m_gridHorizontal->width();
    // A start within 100 px of the right edge counts as out of view, as too little of its block
    // would show.
    if (x < offset || x > offset + width - 100)
        m_gridHorizontal->setProperty("contentX", std::clamp(x - 50, 0.0, maxExtent(m_gridHorizontal, false)));
}

} // namespace zorvan
