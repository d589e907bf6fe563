/*
 * Moves two kinds of list by writing their contentX and contentY: the active hub's row sideways
 * and the list of hubs up and down. The targets come from the rail's current layout and selection,
 * and the lists must have been attached before a scroll can reach them. Each scroll stops the
 * running animation of the same property before it writes, so two never compete. Vertical scrolls
 * also hold a token, which decides whether the end of an animation may still switch the snapshots
 * off.
 */
#include "app/widgets/hubs/tv_rail_scroller.h"

#include "app/widgets/hubs/tv_browse_rail.h"

#include <QPropertyAnimation>

#include <algorithm>
#include <cmath>

namespace zorvan {

namespace {

// No start value is set, so the animation leaves from wherever the property stands. It is a child
// of the item, which lets stopAnimations() find it, and it deletes itself once stopped. The
// callback runs when the end is reached; an animation stopped halfway doesn't call it.
void animateTo(QQuickItem *flickable, const char *property, double target, int durationMs,
               std::function<void()> finished = {})
{
    auto *animation = new QPropertyAnimation(flickable, property, flickable);
    animation->setDuration(durationMs);
    animation->setEasingCurve(QEasingCurve::OutCubic);
    animation->setEndValue(target);
    if (finished)
        QObject::connect(animation, &QAbstractAnimation::finished, flickable, std::move(finished));
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void stopAnimations(QQuickItem *flickable, const char *property)
{
    for (QPropertyAnimation *animation : flickable->findChildren<QPropertyAnimation *>(Qt::FindDirectChildrenOnly)) {
        if (animation->propertyName() == property)
            animation->stop();
    }
}

} // namespace

TvRailScroller::TvRailScroller(TvBrowseRailState &rail) : m_rail(rail) {}

// ---- rows

double TvRailScroller::initialRowOffset(int hubIndex) const
{
    const TvRailLayoutModel &layout = *m_rail.layout();
    const auto metrics = layout.metricsFor(hubIndex);
    // The metrics belong to the last build and the hubs to the current inputs, so the index is
    // checked against both.
    if (!metrics || hubIndex >= m_rail.hubCount())
        return 0;
    const MediaHub &hub = m_rail.inputs().hubs[hubIndex];
    const auto remembered = m_rowOffsets.constFind(tvRailHubKey(hub));
    // A remembered offset wins even when the hub's slot has changed since.
    if (remembered != m_rowOffsets.constEnd())
        return *remembered;
    const bool trailing = m_rail.trailingFor(hub) != TvRailTrailing::none;
    const double viewport = layout.rowViewportWidth();
    const double max = TvBrowseRailLayout::estimatedMaxScrollExtent(trailing, hub, *metrics, layout.scale(), viewport);
    return TvBrowseRailLayout::scrollOffsetForIndex(trailing, hub, m_rail.rowSlot(hubIndex), *metrics, max,
                                                    layout.scale(), viewport);
}

void TvRailScroller::setRowOffset(int hubIndex, double offset)
{
    // Stored by hub key, so the offset follows a hub that changes its place in the list.
    if (hubIndex >= 0 && hubIndex < m_rail.hubCount())
        m_rowOffsets.insert(tvRailHubKey(m_rail.inputs().hubs[hubIndex]), offset);
}

void TvRailScroller::attachRow(int hubIndex, QQuickItem *row)
{
    // The key is taken from the hub at this index now. A row attached later under the same key
    // replaces the earlier one, and a destroyed row reads as null.
    if (hubIndex >= 0 && hubIndex < m_rail.hubCount())
        m_horizontalControllers.insert(tvRailHubKey(m_rail.inputs().hubs[hubIndex]), row);
}

void TvRailScroller::attachVerticalList(QQuickItem *list)
{
    m_verticalController = list;
}

void TvRailScroller::registerSection(int hubIndex, QQuickItem *section)
{
    m_hubSectionKeys.insert(hubIndex, section);
}

// ---- scrolling

void TvRailScroller::scrollToItem(bool animate, int durationMs)
{
    const MediaHub *hub = m_rail.activeHub();
    if (!hub)
        return;
    const QString key = tvRailHubKey(*hub);
    QQuickItem *row = m_horizontalControllers.value(key);
    const TvRailMeasures &measures = m_rail.layout()->measures();
    const auto metrics = measures.metricsForKey(key);
    if (!row || !metrics)
        return;
    const double s = measures.scaleForKey(key);
    // The row's real width, where initialRowOffset() has to use the width from the layout.
    const double viewport = row->width();
    const bool trailing = m_rail.trailingFor(*hub) != TvRailTrailing::none;
    const double max = TvBrowseRailLayout::estimatedMaxScrollExtent(trailing, *hub, *metrics, s, viewport);
    if (!std::isfinite(viewport) || !std::isfinite(max))
        return;
    const double target = TvBrowseRailLayout::scrollOffsetForIndex(trailing, *hub, m_rail.activeItemIndex(), *metrics,
                                                                   max, s, viewport);
    // The row's own offsets start at minus its leading padding (its margin).
    const double margin = row->property("leftMargin").toDouble();
    // With a margin of 48, a contentX of -48 is offset 0, and a target offset of 300 is written
    // back as contentX 252.
    const double current = row->property("contentX").toDouble() + margin;
    if (std::abs(current - target) <= 0.5)
        return;
    stopAnimations(row, "contentX");
    // Long ways are jumped: in a viewport of 1000 a move of 2500 is still animated, one of 2600 is
    // not.
    if (animate && durationMs > 0 && std::abs(target - current) <= 2.5 * viewport) {
        animateTo(row, "contentX", target - margin, durationMs);
        return;
    }
    row->setProperty("contentX", target - margin);
}

void TvRailScroller::setSnapshotting(bool on)
{
    if (on == m_snapshotting)
        return;
    m_snapshotting = on;
    Q_EMIT snapshottingChanged();
}

void TvRailScroller::startVerticalScrollAnimation(QQuickItem *list, double target)
{
    // Begun before the old animation is stopped, so that from here on the newest scroll alone may
    // end the snapshots. They are switched on before the list starts to move.
    const LifeGuard::Token scroll = m_scrolls.begin();
    if (m_rail.reducedEffects())
        setSnapshotting(true);
    stopAnimations(list, "contentY");
    animateTo(list, "contentY", target, verticalScrollMs, [this, scroll] {
        // The connection belongs to the list, not to this object, so the token is asked before the
        // rail is.
        if (scroll.alive() && m_rail.isMounted())
            setSnapshotting(false);
    });
}

void TvRailScroller::scrollActiveHubToTop(bool animate)
{
    // The list, the active hub and the offsets are read inside the callback, so a selection or
    // build made in the meantime counts.
    m_rail.afterFrame([this, animate] {
        QQuickItem *list = m_verticalController;
        const int active = m_rail.activeHubIndex();
        const TvRailMeasures &measures = m_rail.layout()->measures();
        double target = 0;
        const QList<double> &offsets = measures.hubOffsets();
        if (list && active >= 0 && active < offsets.size()) {
            target = std::clamp(offsets[active], 0.0, measures.maxVerticalOffset());
        } else {
            // The last build has no offset for this hub, so its registered section's own position
            // is used, without the clamp.
            QQuickItem *section = m_hubSectionKeys.value(active);
            if (!section || !list)
                return;
            target = section->y();
        }
        if (animate) {
            startVerticalScrollAnimation(list, target);
            return;
        }
        // A jump has no animation end of its own. It cancels the end of the running scroll and
        // therefore has to switch the snapshots off itself.
        m_scrolls.supersede();
        setSnapshotting(false);
        stopAnimations(list, "contentY");
        list->setProperty("contentY", target);
    });
}

} // namespace zorvan
