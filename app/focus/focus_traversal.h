#pragma once

#include <QRectF>

#include <optional>
#include <span>
#include <vector>

class QQuickItem;

namespace zorvan {

class FocusNode;

enum class TraversalDirection { up, down, left, right };

// A focus target of a route with its rectangle in the route's coordinates.
struct FocusCandidate
{
    FocusNode *node = nullptr;
    QRectF rect;
};

// The visible, enabled, active focus targets under `root` (not `root` itself),
// with their rectangles in `root`'s coordinates. Hidden, disabled and inactive
// subtrees are skipped whole.
std::vector<FocusCandidate> collectFocusCandidates(QQuickItem &root);

// The arrow rule: among the candidates whose centre lies beyond `from`'s edge in
// `direction`, prefer those overlapping `from`'s band across the axis, then the
// nearest along the axis, then the nearest centre. `skip` is left out.
std::optional<std::size_t> pickInDirection(const QRectF &from, std::span<const FocusCandidate> candidates,
                                           TraversalDirection direction, const FocusNode *skip = nullptr);

// The same step, wrapping around inside `bounds` when nothing lies beyond the
// edge: the search starts again from just outside the opposite side.
std::optional<std::size_t> pickInDirectionWrapping(const QRectF &from, const QRectF &bounds,
                                                   std::span<const FocusCandidate> candidates,
                                                   TraversalDirection direction, const FocusNode *skip = nullptr);

// The first item around `item` (itself left out) that scrolls vertically
// and has some range to scroll (a Flickable, a ListView); null without one.
QQuickItem *verticalScrollerAround(QQuickItem *item);

} // namespace zorvan
