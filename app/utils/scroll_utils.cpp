/*
 * Scrolls Flickables by reading and writing their QML properties by name, with one set of
 * arithmetic serving both axes. Most entry points put off their work until a frame has passed,
 * then check again that the items still exist before measuring them; scrolling to an index by
 * fixed extent acts at once. Offsets are worked out against the scrollable range and end in
 * moveTo, which jumps or animates.
 */
#include "app/utils/scroll_utils.h"

#include "app/utils/async/next_turn.h"

#include <QEasingCurve>
#include <QPropertyAnimation>
#include <QQuickItem>
#include <QQuickWindow>

#include <algorithm>
#include <cmath>
#include <memory>

namespace zorvan {

namespace {

constexpr int centreAnimationMs = 200;
constexpr int rowAnimationMs = 150;

// A property the item lacks reads as 0, since an invalid QVariant converts to that.
double realProperty(const QQuickItem *item, const char *property)
{
    return item->property(property).toDouble();
}

// The property names of one scroll direction, so that the code below is written once for both.
// They are string literals, so copying an Axis is cheap and its pointers stay valid.
struct Axis
{
    const char *position; // "contentX" / "contentY"
    const char *extent; // "contentWidth" / "contentHeight"
    const char *origin; // "originX" / "originY"
    const char *leading; // "leftMargin" / "topMargin"
    const char *trailing; // "rightMargin" / "bottomMargin"
    bool horizontal;
};
constexpr Axis horizontalAxis{"contentX", "contentWidth", "originX", "leftMargin", "rightMargin", true};
constexpr Axis verticalAxis{"contentY", "contentHeight", "originY", "topMargin", "bottomMargin", false};

double viewportExtent(const QQuickItem *flickable, const Axis &axis)
{
    return axis.horizontal ? flickable->width() : flickable->height();
}

// The scrollable range of a Flickable along one axis.
std::pair<double, double> scrollRange(const QQuickItem *flickable, const Axis &axis)
{
    // With origin 0, margins 10 and 20, extent 500 and a viewport of 200, the range is -10 to 320.
    const double min = realProperty(flickable, axis.origin) - realProperty(flickable, axis.leading);
    const double max = realProperty(flickable, axis.origin) + realProperty(flickable, axis.extent)
            + realProperty(flickable, axis.trailing) - viewportExtent(flickable, axis);
    // Content shorter than the viewport would put max below min; the range then shrinks to the
    // single offset min.
    return {min, std::max(min, max)};
}

bool scrollsAlong(const QQuickItem *flickable, const Axis &axis)
{
    // A ListView states its direction, so it counts as scrolling along it even when its content
    // fits. Other Flickables have no such property and are judged by whether there is any distance
    // to scroll.
    const QVariant orientation = flickable->property("orientation"); // ListView
    if (orientation.isValid())
        return (orientation.toInt() == Qt::Horizontal) == axis.horizontal;
    const auto [min, max] = scrollRange(flickable, axis);
    return max > min;
}

void moveTo(QQuickItem *flickable, const Axis &axis, double offset, bool animate, int durationMs)
{
    if (!animate) {
        flickable->setProperty(axis.position, offset);
        return;
    }
    // No start value is set, so the animation begins at the current offset. It is a child of the
    // Flickable and is destroyed with it, or deletes itself when it stops.
    auto *animation = new QPropertyAnimation(flickable, axis.position, flickable);
    animation->setDuration(durationMs);
    animation->setEasingCurve(QEasingCurve::OutCubic);
    animation->setEndValue(offset);
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

// The offset of `flickable` that centres `target` (a descendant of its content) along `axis`.
std::optional<double> centringOffset(QQuickItem *flickable, QQuickItem *target, const Axis &axis)
{
    auto *content = qvariant_cast<QQuickItem *>(flickable->property("contentItem"));
    if (!content)
        return std::nullopt;
    // Measured in the content item's coordinates, which move along with the content, so the result
    // does not depend on the current scroll position.
    const QRectF box = target->mapRectToItem(content, QRectF(0, 0, target->width(), target->height()));
    const auto [min, max] = scrollRange(flickable, axis);
    return centredScrollOffset(axis.horizontal ? box.x() : box.y(), axis.horizontal ? box.width() : box.height(),
                               viewportExtent(flickable, axis), min, max);
}

// How `item` hangs under its Flickables: the parents from the item up to the
// outermost Flickable, by identity.
QList<QPointer<QQuickItem>> parentChain(QQuickItem *item, QQuickItem *outermost)
{
    // The item itself is left out and the outermost Flickable is included. A parent destroyed
    // later turns null in the list, so a comparison with a fresh chain fails.
    QList<QPointer<QQuickItem>> chain;
    for (QQuickItem *p = item ? item->parentItem() : nullptr; p; p = p->parentItem()) {
        chain << p;
        if (p == outermost)
            break;
    }
    return chain;
}

} // namespace

AfterFrame afterNextFrame()
{
    return [](QQuickItem *item, std::function<void()> work) {
        QQuickWindow *window = item ? item->window() : nullptr;
        if (!window) {
            runInNextTurn(std::move(work));
            return;
        }
        // The connection fires once. The window is its context object, so if the window is
        // destroyed first the work is dropped.
        QObject::connect(window, &QQuickWindow::afterAnimating, window, std::move(work), Qt::SingleShotConnection);
        // An idle window may draw no frame by itself, and the work would then keep waiting.
        window->update();
    };
}

double centredScrollOffset(double itemStart, double itemExtent, double viewportExtent, double minOffset,
                           double maxOffset)
{
    // An item at 300 of extent 100 in a viewport of 200 gives 300 + 50 - 100 = 250, or 220 if that
    // is the maximum. The inner max keeps the bounds ordered, which std::clamp requires.
    return std::clamp(itemStart + itemExtent / 2 - viewportExtent / 2, minOffset, std::max(minOffset, maxOffset));
}

QList<QQuickItem *> enclosingFlickables(QQuickItem *item)
{
    QList<QQuickItem *> out;
    for (QQuickItem *p = item ? item->parentItem() : nullptr; p; p = p->parentItem()) {
        // Tested by class name, which also matches derived types such as ListView.
        if (p->inherits("QQuickFlickable"))
            out << p;
    }
    return out;
}

void scrollItemToCenter(QQuickItem *item, bool animate, const AfterFrame &afterFrame)
{
    if (!item)
        return;
    const QList<QQuickItem *> flickables = enclosingFlickables(item);
    if (flickables.isEmpty())
        return;
    // Weak pointers, because any of these items may be destroyed before the frame arrives.
    QList<QPointer<QQuickItem>> captured;
    for (QQuickItem *f : flickables)
        captured << f;
    const auto chain = parentChain(item, flickables.last());
    QPointer<QQuickItem> target(item);
    afterFrame(item, [target, captured, chain, animate] {
        if (!target)
            return;
        const QList<QQuickItem *> now = enclosingFlickables(target);
        if (now.size() != captured.size())
            return;
        for (qsizetype i = 0; i < now.size(); ++i) {
            if (now[i] != captured[i].data())
                return;
        }
        // The Flickables can be the same while the item has moved to another parent between them;
        // only the full chain shows that.
        if (parentChain(target, now.last()) != chain)
            return;
        QQuickItem *reveal = target;
        for (QQuickItem *flickable : now) {
            // Both axes are tried, so a Flickable that scrolls in two directions is centred in
            // both.
            for (const Axis &axis : {verticalAxis, horizontalAxis}) {
                if (!scrollsAlong(flickable, axis))
                    continue;
                if (const auto offset = centringOffset(flickable, reveal, axis))
                    moveTo(flickable, axis, *offset, animate, centreAnimationMs);
            }
            reveal = flickable;
        }
    });
}

namespace {

// One try of the row centring, which schedules the next one itself when the item is not there yet.
// Attempts count from 0, so a maxAttempts of 2 allows three tries, each after its own frame.
void attemptHorizontalCentre(QPointer<QQuickItem> flickable, std::function<QQuickItem *()> findItem, bool animate,
                             std::function<bool()> stillWanted, int attempt, int maxAttempts, AfterFrame afterFrame)
{
    afterFrame(flickable, [=] {
        // Asked again on every try, so a caller can call off the remaining ones. An empty
        // stillWanted counts as yes.
        if (!flickable || (stillWanted && !stillWanted()))
            return;
        QQuickItem *item = findItem ? findItem() : nullptr;
        // Only the innermost Flickable counts: an item inside another Flickable nested in this row
        // is treated as not found. value(0) gives null when there is none.
        const bool inside = item && enclosingFlickables(item).value(0) == flickable.data();
        if (!inside) {
            if (attempt < maxAttempts)
                attemptHorizontalCentre(flickable, findItem, animate, stillWanted, attempt + 1, maxAttempts,
                                        afterFrame);
            return;
        }
        if (!scrollsAlong(flickable, horizontalAxis))
            return;
        const auto offset = centringOffset(flickable, item, horizontalAxis);
        // Skipping a shift this small avoids starting an animation with no visible effect.
        if (!offset || std::abs(*offset - realProperty(flickable, horizontalAxis.position)) < 0.5)
            return;
        moveTo(flickable, horizontalAxis, *offset, animate, rowAnimationMs);
    });
}

} // namespace

void scrollChildToHorizontalCenter(QQuickItem *flickable, std::function<QQuickItem *()> findItem, bool animate,
                                   std::function<bool()> stillWanted, int maxAttempts, const AfterFrame &afterFrame)
{
    if (!flickable)
        return;
    attemptHorizontalCentre(flickable, std::move(findItem), animate, std::move(stillWanted), 0, maxAttempts,
                            afterFrame);
}

void scrollListToIndex(QQuickItem *flickable, int index, double itemExtent, double leadingOffset, bool animate)
{
    if (!flickable || itemExtent <= 0)
        return;
    // Horizontal is the fallback and is not tested itself, so a plain Flickable whose content fits
    // both ways is handled as horizontal.
    const Axis &axis = scrollsAlong(flickable, verticalAxis) ? verticalAxis : horizontalAxis;
    const double viewport = viewportExtent(flickable, axis);
    const auto [min, max] = scrollRange(flickable, axis);
    if (!std::isfinite(viewport) || !std::isfinite(max))
        return;
    // For index 5, extent 100, leading offset 20 and a viewport of 400: 20 + 500 + 50 - 200 = 370,
    // before clamping.
    const double target =
            std::clamp(leadingOffset + index * itemExtent + itemExtent / 2 - viewport / 2, 0.0, std::max(0.0, max));
    moveTo(flickable, axis, target, animate, rowAnimationMs);
}

void scrollToCurrentItem(QQuickItem *flickable, QQuickItem *row, int index, std::function<bool()> isCurrent,
                         const AfterFrame &afterFrame)
{
    if (!flickable)
        return;
    QPointer<QQuickItem> list(flickable);
    QPointer<QQuickItem> measured(row);
    afterFrame(flickable, [list, measured, index, isCurrent = std::move(isCurrent)] {
        if (isCurrent && !isCurrent())
            return;
        // An item without contentHeight yields an invalid QVariant, which is how something other
        // than a Flickable is turned away.
        if (!list || !list->property(verticalAxis.extent).isValid() || !measured || measured->height() <= 0)
            return;
        const auto [min, max] = scrollRange(list, verticalAxis);
        if (!std::isfinite(max))
            return;
        // The row goes to the top of the viewport rather than its centre: with min -8, index 3 and
        // height 40 the offset is 112. Index 0 lands on min, which keeps the top margin in view.
        moveTo(list, verticalAxis, std::clamp(min + index * measured->height(), min, max), false, 0);
    });
}

} // namespace zorvan
