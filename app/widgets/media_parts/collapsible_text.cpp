/*
 * Cuts a text to a number of lines and tracks whether it had to be cut. Each setter stores its
 * value, signals it and calls relayout, which measures the text again with collapseText and passes
 * the overflow value to _reportOverflow. That value goes out through the frame scheduler, not from
 * inside the setter.
 */
#include "app/widgets/media_parts/collapsible_text.h"

#include "app/focus/focus_manager.h"
#include "app/focus/frame_scheduler.h"

#include <QQuickWindow>
#include <QTextLayout>

namespace zorvan {

CollapsedText collapseText(const QString &text, const QFont &font, double width, int maxLines)
{
    CollapsedText result{.overflows = false, .shownText = text};
    // Without a width, a line or a character there is nothing to measure, and the text counts as
    // fitting.
    if (width <= 0 || maxLines < 1 || text.isEmpty())
        return result;
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    int lines = 0;
    QTextLine last;
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        // One line beyond the limit is created just to prove the overflow; last stays on the final
        // visible line. With maxLines 3, a fourth line ends the loop.
        if (++lines > maxLines) {
            result.overflows = true;
            break;
        }
        last = line;
    }
    layout.endLayout();
    if (!result.overflows)
        return result;
    // xToCursor gives a position in the whole text, not in the line, so left keeps the earlier
    // lines too. At a width of 300 the cut is at x = 246.
    const int cut = last.xToCursor(width - CollapsibleTextState::badgeRoom);
    QString shown = text.left(cut);
    while (!shown.isEmpty() && shown.back().isSpace())
        shown.chop(1);
    result.shownText = shown;
    return result;
}

CollapsibleTextState::CollapsibleTextState(QQuickItem *parent) : QQuickItem(parent) {}

void CollapsibleTextState::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    Q_EMIT textChanged();
    relayout();
}

void CollapsibleTextState::setMaxLines(int lines)
{
    if (lines == m_maxLines)
        return;
    m_maxLines = lines;
    Q_EMIT maxLinesChanged();
    relayout();
}

void CollapsibleTextState::setFont(const QFont &font)
{
    if (font == m_font)
        return;
    m_font = font;
    Q_EMIT fontChanged();
    relayout();
}

void CollapsibleTextState::setAvailableWidth(double width)
{
    if (width == m_width)
        return;
    m_width = width;
    Q_EMIT availableWidthChanged();
    relayout();
}

QString CollapsibleTextState::shownText() const
{
    return m_expanded || !m_layout.overflows ? m_text : m_layout.shownText;
}

void CollapsibleTextState::toggleExpanded()
{
    if (!m_layout.overflows)
        return;
    m_expanded = !m_expanded;
    Q_EMIT expandedChanged();
    Q_EMIT layoutChanged();
}

void CollapsibleTextState::relayout()
{
    m_layout = collapseText(m_text, m_font, m_width, m_maxLines);
    Q_EMIT layoutChanged();
    // Before the width is known the layout claims that the text fits, and that is not worth
    // reporting.
    if (m_width > 0)
        _reportOverflow(m_layout.overflows);
}

FrameScheduler *CollapsibleTextState::frames() const
{
    if (m_frames)
        return m_frames;
    if (QQuickWindow *w = window()) {
        if (FocusManager *manager = FocusManager::of(*w))
            return &manager->frames();
    }
    return nullptr;
}

void CollapsibleTextState::_reportOverflow(bool overflows)
{
    // An unset m_reported equals neither value, so the first result passes even when it is false.
    if (m_reported == overflows)
        return;
    m_reported = overflows;
    FrameScheduler *scheduler = frames();
    if (!scheduler)
        return;
    QPointer<CollapsibleTextState> self(this);
    scheduler->addPostFrameCallback([self, overflows] {
        // The item may be gone by then, or the value may have changed: after false and then true
        // within one frame, the callback for false stays silent.
        if (self && self->m_reported == overflows)
            Q_EMIT self->overflowChanged(overflows);
    });
    scheduler->scheduleFrame();
}

} // namespace zorvan
