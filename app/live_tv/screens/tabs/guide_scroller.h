#pragma once

#include "app/live_tv/screens/tabs/guide_rows.h"

#include <QPointer>
#include <QPropertyAnimation>
#include <QQuickItem>

#include <memory>

namespace zorvan {

class GuideTimeWindow;
struct LiveTvProgram;

// The guide's scroll views, as GuideTab.qml attaches them: the grid's
// horizontal scroll view and vertical list and the channel column's list,
// which moves with the grid. Owned by its guide tab. UI thread only.
class GuideScroller
{
public:
    void attach(QQuickItem *gridHorizontal, QQuickItem *gridVertical, QQuickItem *channelColumn);

    // The now line a third into the view of `viewWidth`.
    void scrollToNow(const GuideTimeWindow &window, double viewWidth);
    // Brings a channel's row into view (150 ms), the column with it.
    void scrollToChannel(const QList<GuideRow> &rows, int channelIndex);
    // Brings a programme's start into view, 50 px in from the left.
    void scrollToProgramTime(const GuideTimeWindow &window, const LiveTvProgram &program);

private:
    QPointer<QQuickItem> m_gridHorizontal;
    QPointer<QQuickItem> m_gridVertical;
    QPointer<QQuickItem> m_channelColumn;
    std::unique_ptr<QPropertyAnimation> m_gridScroll;
    std::unique_ptr<QPropertyAnimation> m_columnScroll;
};

} // namespace zorvan
