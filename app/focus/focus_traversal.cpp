/*
 * Finds the focus targets under an item and picks the one an arrow key moves to, from rectangles
 * alone. A walk down the item tree gives each target a rectangle in the root's coordinates; the
 * picker ranks those against the rectangle the move starts from, and its wrapping form ranks them
 * again from the opposite side. The start rectangle, bounds and candidates must therefore share
 * one coordinate system. No state is kept between calls. A separate helper finds the vertical
 * scroller around an item.
 */
#include "app/focus/focus_traversal.h"

#include "app/focus/focus_node.h"

#include <QQuickItem>

#include <algorithm>
#include <limits>
#include <tuple>

namespace zorvan {

namespace {

bool hasTransforms(QQuickItem &item)
{
    if (item.scale() != 1.0 || item.rotation() != 0.0)
        return true;
    QQmlListProperty<QQuickTransform> transforms = item.transform();
    return transforms.count && transforms.count(&transforms) > 0;
}

// `parentOrigin` is the parent's top left in root coordinates. Adding up positions is enough until
// an item on the way is scaled, rotated or has a transform; from there `transformed` stays set for
// the whole subtree and rectangles are mapped through Qt instead.
void collect(QQuickItem &root, QQuickItem &item, QPointF parentOrigin, bool transformed,
             std::vector<FocusCandidate> &out)
{
    if (!item.isVisible() || item.opacity() <= 0.0 || !item.isEnabled())
        return;
    FocusNode *node = FocusNode::of(&item);
    // The node's own flag is enough here: an inactive ancestor below the root has already ended
    // the walk.
    if (node && !node->isSelfActive())
        return;
    const bool transformedHere = transformed || hasTransforms(item);
    const QPointF origin = parentOrigin + item.position();
    if (node && node->isFocusTarget() && !node->skipTraversal()) {
        const QRectF rect = transformedHere ? item.mapRectToItem(&root, QRectF(0, 0, item.width(), item.height()))
                                            : QRectF(origin, QSizeF(item.width(), item.height()));
        out.push_back({node, rect});
    }
    for (QQuickItem *child : item.childItems())
        collect(root, *child, origin, transformedHere, out);
}

// Tests the centre, strictly: with a bottom edge at 150, a centre at 150 is not below it and one
// at 151 is.
bool beyond(const QRectF &from, const QPointF &centre, TraversalDirection direction)
{
    switch (direction) {
    case TraversalDirection::up:
        return centre.y() < from.top();
    case TraversalDirection::down:
        return centre.y() > from.bottom();
    case TraversalDirection::left:
        return centre.x() < from.left();
    case TraversalDirection::right:
        return centre.x() > from.right();
    }
    return false;
}

// The band is `from` extended along the direction of travel. Rectangles that only touch do not
// overlap: rows 0 to 50 and 50 to 100 are separate bands.
bool overlapsBand(const QRectF &from, const QRectF &rect, TraversalDirection direction)
{
    if (direction == TraversalDirection::left || direction == TraversalDirection::right)
        return rect.top() < from.bottom() && rect.bottom() > from.top();
    return rect.left() < from.right() && rect.right() > from.left();
}

qreal axisDistance(const QRectF &from, const QRectF &rect, TraversalDirection direction)
{
    switch (direction) {
    case TraversalDirection::up:
        return std::max<qreal>(0, from.top() - rect.bottom());
    case TraversalDirection::down:
        return std::max<qreal>(0, rect.top() - from.bottom());
    case TraversalDirection::left:
        return std::max<qreal>(0, from.left() - rect.right());
    case TraversalDirection::right:
        return std::max<qreal>(0, rect.left() - from.right());
    }
    return 0;
}

} // namespace

std::vector<FocusCandidate> collectFocusCandidates(QQuickItem &root)
{
    std::vector<FocusCandidate> out;
    for (QQuickItem *child : root.childItems())
        collect(root, *child, QPointF(0, 0), false, out);
    return out;
}

std::optional<std::size_t> pickInDirection(const QRectF &from, std::span<const FocusCandidate> candidates,
                                           TraversalDirection direction, const FocusNode *skip)
{
    std::optional<std::size_t> best;
    // Compared left to right: band, gap, squared centre distance. Going right from (0,0) sized
    // 100x50, a same-sized target at (200,0) gives (0, 100, 40000) and beats one at (110,60) with
    // (1, 10, 15700), though the latter is nearer. On a full tie the earlier candidate stays.
    std::tuple<int, qreal, qreal> bestKey{std::numeric_limits<int>::max(), 0, 0};
    const QPointF fromCentre = from.center();
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        const FocusCandidate &candidate = candidates[i];
        if (skip && candidate.node == skip)
            continue;
        const QPointF centre = candidate.rect.center();
        if (!beyond(from, centre, direction))
            continue;
        const QPointF d = centre - fromCentre;
        const std::tuple<int, qreal, qreal> key{overlapsBand(from, candidate.rect, direction) ? 0 : 1,
                                                axisDistance(from, candidate.rect, direction),
                                                d.x() * d.x() + d.y() * d.y()};
        if (!best || key < bestKey) {
            best = i;
            bestKey = key;
        }
    }
    return best;
}

std::optional<std::size_t> pickInDirectionWrapping(const QRectF &from, const QRectF &bounds,
                                                   std::span<const FocusCandidate> candidates,
                                                   TraversalDirection direction, const FocusNode *skip)
{
    if (auto found = pickInDirection(from, candidates, direction, skip))
        return found;
    // Only the position along the axis changes, so the band across it is kept. With bounds from 0
    // to 400, Up restarts at top 401, and the lowest target in the same column wins. `from`'s own
    // target can now lie beyond the edge too, which is why `skip` matters here.
    QRectF outside = from;
    switch (direction) {
    case TraversalDirection::up:
        outside.moveTop(bounds.bottom() + 1);
        break;
    case TraversalDirection::down:
        outside.moveBottom(bounds.top() - 1);
        break;
    case TraversalDirection::left:
        outside.moveLeft(bounds.right() + 1);
        break;
    case TraversalDirection::right:
        outside.moveRight(bounds.left() - 1);
        break;
    }
    return pickInDirection(outside, candidates, direction, skip);
}

QQuickItem *verticalScrollerAround(QQuickItem *item)
{
    for (QQuickItem *area = item ? item->parentItem() : nullptr; area; area = area->parentItem()) {
        // `inherits` also matches derived types such as ListView. A scroller whose content fits,
        // say 300 in a height of 400, is passed over and the search goes on outwards.
        if (area->inherits("QQuickFlickable") && area->property("contentHeight").toReal() > area->height())
            return area;
    }
    return nullptr;
}

} // namespace zorvan
