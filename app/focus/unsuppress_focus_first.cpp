#include "app/focus/unsuppress_focus_first.h"

#include "app/focus/focus_node.h"
#include "app/focus/frame_scheduler.h"

namespace zorvan {

UnsuppressFocusFirstMixin::UnsuppressFocusFirstMixin(FrameScheduler &frames, bool suppressed)
    : m_frames(frames), m_suppressed(suppressed)
{}

UnsuppressFocusFirstMixin::~UnsuppressFocusFirstMixin()
{
    *m_alive = false;
}

void UnsuppressFocusFirstMixin::updateSuppression(bool suppressed)
{
    const bool cleared = m_suppressed && !suppressed;
    m_suppressed = suppressed;
    if (!cleared)
        return;
    std::weak_ptr<bool> alive = m_alive;
    m_frames.addPostFrameCallback([this, alive] {
        if (alive.expired() || !m_firstItem || !m_firstItem->canRequestFocus())
            return;
        m_firstItem->requestFocus();
    });
    m_frames.scheduleFrame();
}

} // namespace zorvan
