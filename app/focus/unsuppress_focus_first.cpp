/*
 * Gives focus to a list's first item one frame after its host stops suppressing it. The anchor
 * item is made on first request and stays owned here until destruction.
 */
#include "app/focus/unsuppress_focus_first.h"

#include "app/focus/focus_node.h"
#include "app/focus/frame_scheduler.h"

#include <QQuickItem>

namespace zorvan {

UnsuppressFocusFirstMixin::UnsuppressFocusFirstMixin(FrameScheduler &frames, QString listName, bool suppressed)
    : m_frames(frames), m_listName(std::move(listName)), m_suppressed(suppressed)
{}

UnsuppressFocusFirstMixin::~UnsuppressFocusFirstMixin()
{
    // Ended first, so a callback still queued with the frame scheduler sees a dead token and
    // touches no member.
    m_life.end();
    if (m_anchor)
        m_anchor->setParentItem(nullptr);
}

QQuickItem *UnsuppressFocusFirstMixin::firstItemFocusAnchor()
{
    if (!m_anchor)
        m_anchor = FocusNode::makeAnchor(m_listName + QStringLiteral("_firstItem"));
    return m_anchor.get();
}

FocusNode *UnsuppressFocusFirstMixin::firstItemFocusNode()
{
    return FocusNode::of(firstItemFocusAnchor());
}

void UnsuppressFocusFirstMixin::updateSuppression(bool suppressed)
{
    const bool cleared = m_suppressed && !suppressed;
    m_suppressed = suppressed;
    // Only a change from set to clear goes on; clear to clear leaves focus alone.
    if (!cleared)
        return;
    const LifeGuard::Token life = m_life.token();
    m_frames.addPostFrameCallback([this, life] {
        if (!life.alive() || !m_anchor)
            return;
        FocusNode *node = FocusNode::of(m_anchor.get());
        if (node && node->canRequestFocus())
            node->requestFocus();
    });
    m_frames.scheduleFrame();
}

} // namespace zorvan
