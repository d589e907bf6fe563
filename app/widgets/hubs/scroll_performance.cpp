#include "app/widgets/hubs/scroll_performance.h"

#include "app/focus/frame_scheduler.h"

#include <QQuickItem>

namespace zorvan {

namespace {

struct BudgetState
{
    int taken = 0;
    bool resetScheduled = false;
    // Bumped by reset(), so a reset scheduled before it does nothing.
    int epoch = 0;
};

BudgetState &budget()
{
    static BudgetState state;
    return state;
}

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
    BudgetState &state = budget();
    if (state.taken > 0)
        return false;
    state.taken = 1;
    if (!state.resetScheduled) {
        state.resetScheduled = true;
        const int epoch = state.epoch;
        frames.addPostFrameCallback([epoch] {
            BudgetState &after = budget();
            if (after.epoch != epoch)
                return;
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

void CardInflationBudget::reset()
{
    BudgetState &state = budget();
    state.taken = 0;
    state.resetScheduled = false;
    ++state.epoch;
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
    m_frames.addPostFrameCallback([this, life] {
        if (!life.alive())
            return;
        m_scheduled = false;
        if (m_rebuild)
            m_rebuild();
    });
    m_frames.scheduleFrame();
}

} // namespace zorvan
