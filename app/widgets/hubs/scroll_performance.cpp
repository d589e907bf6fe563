/*
 * Spreads the cost of building cards over frames: one part hands out a single full card per frame,
 * the other folds many rebuild requests into one. Both register a post-frame callback and then ask
 * for a frame, so the callback gets its turn even when nothing else is drawing.
 */
#include "app/widgets/hubs/scroll_performance.h"

#include "app/focus/frame_scheduler.h"

#include <QQuickItem>

namespace zorvan {

namespace {

bool isFlickable(const QQuickItem *item)
{
    return item->inherits("QQuickFlickable");
}

// A list by its orientation; another Flickable by its flick direction (the
// vertical bit of Flickable.VerticalFlick and HorizontalAndVerticalFlick), or,
// left automatic, by content taller than the view.
bool isVerticalFlickable(const QQuickItem *item)
{
    const QVariant orientation = item->property("orientation");
    if (orientation.isValid())
        return orientation.toInt() == Qt::Vertical;
    const int direction = item->property("flickableDirection").toInt();
    if (direction == 0)
        return item->property("contentHeight").toReal() > item->height();
    return (direction & 0x2) != 0;
}

} // namespace

bool CardInflationBudget::tryTake(FrameScheduler &frames)
{
    FrameScheduler::FrameBudget &state = frames.budget();
    if (state.taken > 0)
        return false;
    state.taken = 1;
    // Guards against a second reset callback while one is pending.
    if (!state.resetScheduled) {
        state.resetScheduled = true;
        // The frames run their callbacks themselves: they outlive this one.
        frames.addPostFrameCallback([&frames] {
            FrameScheduler::FrameBudget &after = frames.budget();
            after.taken = 0;
            after.resetScheduled = false;
        });
        frames.scheduleFrame();
    }
    return true;
}

bool CardInflationBudget::isScrollingContext(const QQuickItem *item)
{
    const QQuickItem *nearest = nullptr;
    for (const QQuickItem *up = item ? item->parentItem() : nullptr; up; up = up->parentItem()) {
        if (!isFlickable(up))
            continue;
        // The nearest Flickable counts only when it moves. A resting horizontal row inside a
        // moving vertical page goes on to the page and yields true; a resting vertical list ends
        // the walk with false.
        if (!nearest) {
            nearest = up;
            if (up->property("moving").toBool())
                return true;
        }
        if (isVerticalFlickable(up))
            return up->property("moving").toBool();
    }
    return false;
}

SkeletonUpgradeScheduler::SkeletonUpgradeScheduler(FrameScheduler &frames, std::function<void()> rebuild)
    : m_frames(frames), m_rebuild(std::move(rebuild))
{}

void SkeletonUpgradeScheduler::scheduleSkeletonUpgrade()
{
    if (m_scheduled)
        return;
    m_scheduled = true;
    const LifeGuard::Token life = m_life.token();
    // The frames may run this after the scheduler is gone, so the token is held by value and
    // checked before any member is touched.
    m_frames.addPostFrameCallback([this, life] {
        if (!life.alive())
            return;
        // Cleared before the rebuild, so that a rebuild which again leaves skeletons can schedule
        // the next one.
        m_scheduled = false;
        if (m_rebuild)
            m_rebuild();
    });
    m_frames.scheduleFrame();
}

} // namespace zorvan
