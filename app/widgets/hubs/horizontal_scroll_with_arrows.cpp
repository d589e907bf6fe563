/*
 * Tells whether a horizontal flickable can scroll left or right and pages it by a fraction of its
 * width. setFlickable() subscribes to the properties that shape the scroll range, and their
 * changes lead to updateScrollState(), which compares the offset with range(). animateScroll()
 * takes its target from the same range, and the offset it moves feeds back through those
 * subscriptions. The flickable is reached by property name, so its concrete type need not be
 * known.
 */
#include "app/widgets/hubs/horizontal_scroll_with_arrows.h"

#include <QPropertyAnimation>

#include <algorithm>

namespace zorvan {

HorizontalScrollWithArrowsState::HorizontalScrollWithArrowsState(QObject *parent) : QObject(parent) {}

void HorizontalScrollWithArrowsState::setFlickable(QQuickItem *flickable)
{
    if (flickable == m_flickable)
        return;
    // The former flickable must stop driving the state before another takes its place.
    for (const QMetaObject::Connection &connection : std::as_const(m_connections))
        disconnect(connection);
    m_connections.clear();
    m_flickable = flickable;
    if (flickable) {
        // Every scroll, and every change of content or viewport size.
        const QMetaObject *meta = flickable->metaObject();
        // The notify signals are found at run time, so the slot has to be a QMetaMethod too. The
        // lookup goes by this exact signature and needs updateScrollState() to stay known to the
        // meta-object.
        const QMetaMethod update = metaObject()->method(metaObject()->indexOfMethod("updateScrollState()"));
        for (const char *property : {"contentX", "contentWidth", "width", "originX", "leftMargin", "rightMargin"}) {
            const int index = meta->indexOfProperty(property);
            // Properties the item lacks, or that never notify, are skipped.
            if (index >= 0 && meta->property(index).hasNotifySignal())
                m_connections << connect(flickable, meta->property(index).notifySignal(), this, update);
        }
        m_connections << connect(flickable, &QObject::destroyed, this, [this] { updateScrollState(); });
    }
    // Recomputed before flickableChanged, so listeners read the state of the new item.
    updateScrollState();
    Q_EMIT flickableChanged();
}

void HorizontalScrollWithArrowsState::setHovered(bool hovered)
{
    if (hovered == m_hovered)
        return;
    m_hovered = hovered;
    Q_EMIT hoveredChanged();
}

void HorizontalScrollWithArrowsState::setPageDuration(int durationMs)
{
    if (durationMs == m_pageDuration)
        return;
    m_pageDuration = durationMs;
    Q_EMIT pageDurationChanged();
}

std::pair<double, double> HorizontalScrollWithArrowsState::range() const
{
    // With originX 0, both margins 10, contentWidth 1000 and width 400, the range runs from -10 to
    // 610.
    const double min = m_flickable->property("originX").toDouble() - m_flickable->property("leftMargin").toDouble();
    const double max = m_flickable->property("originX").toDouble() + m_flickable->property("contentWidth").toDouble()
            + m_flickable->property("rightMargin").toDouble() - m_flickable->width();
    // Content 300 wide in that same view gives a maximum of -90, which is raised to -10. The range
    // is then empty, and std::clamp() in pageTarget() still gets ordered bounds.
    return {min, std::max(min, max)};
}

void HorizontalScrollWithArrowsState::updateScrollState()
{
    bool left = false;
    bool right = false;
    if (m_flickable) {
        const auto [min, max] = range();
        const double offset = m_flickable->property("contentX").toDouble();
        const bool hasRange = max > min;
        left = hasRange && offset > min;
        right = hasRange && offset < max;
    }
    // Scrolling changes the offset constantly; the signal goes out only when an end is reached or
    // left.
    if (left == m_canScrollLeft && right == m_canScrollRight)
        return;
    m_canScrollLeft = left;
    m_canScrollRight = right;
    Q_EMIT scrollStateChanged();
}

double HorizontalScrollWithArrowsState::pageTarget(int direction) const
{
    if (!m_flickable)
        return 0;
    const auto [min, max] = range();
    const double offset = m_flickable->property("contentX").toDouble();
    // A negative direction pages towards the start. In a range of -10 to 610, a step that would
    // pass 610 stops there.
    return std::clamp(offset + direction * pageFraction * m_flickable->width(), min, max);
}

void HorizontalScrollWithArrowsState::animateScroll(int direction)
{
    if (!m_flickable)
        return;
    const double target = pageTarget(direction);
    // A duration of zero or less jumps straight to the target.
    if (m_pageDuration <= 0) {
        m_flickable->setProperty("contentX", target);
        return;
    }
    // No start value is set, so the movement begins at the current contentX. The flickable is the
    // parent, so an unfinished animation goes with it.
    auto *animation = new QPropertyAnimation(m_flickable, "contentX", m_flickable);
    animation->setDuration(m_pageDuration);
    animation->setEasingCurve(QEasingCurve::InOutCubic);
    animation->setEndValue(target);
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

} // namespace zorvan
