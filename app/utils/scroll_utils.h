#pragma once

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

#include <QQuickItem>

namespace zorvan {

// Runs work after the next frame of a window (or in a later turn of the event
// loop when the item has no window); tests pass their own.
using AfterFrame = std::function<void(QQuickItem *item, std::function<void()> work)>;
AfterFrame afterNextFrame();

// The offset that puts the centre of [itemStart, itemStart + itemExtent) at the
// centre of a viewport of `viewportExtent`, clamped to [minOffset, maxOffset].
double centredScrollOffset(double itemStart, double itemExtent, double viewportExtent, double minOffset,
                           double maxOffset);

// The Flickables (ListView, GridView, ScrollView's, ...) that enclose `item`,
// innermost first.
QList<QQuickItem *> enclosingFlickables(QQuickItem *item);

// After the next frame, centres `item` in every enclosing Flickable (each
// outer one centring the inner one), animated over 200 ms with an ease-out
// curve unless `animate` is false. Nothing happens when the item has no
// enclosing Flickable, or when by then it has gone, moved under other parents
// or its Flickables changed: a stale layout is never scrolled to.
void scrollItemToCenter(QQuickItem *item, bool animate = true, const AfterFrame &afterFrame = afterNextFrame());

// Centres one item of a horizontal row once it exists: after each of up to
// `maxAttempts` + 1 frames, while `stillWanted()` holds, `findItem()` is asked
// for the item; a found item inside `flickable` is centred (150 ms, ease-out,
// or at once) unless it is within half a pixel of it already. A vertical-only
// Flickable is left alone.
void scrollChildToHorizontalCenter(QQuickItem *flickable, std::function<QQuickItem *()> findItem, bool animate,
                                   std::function<bool()> stillWanted, int maxAttempts = 2,
                                   const AfterFrame &afterFrame = afterNextFrame());

// Scrolls a row of fixed-extent items so that item `index` is centred, by
// arithmetic alone (it works for items not built yet): leading offset + index
// x extent + extent / 2 - viewport / 2, clamped to the scrollable range.
void scrollListToIndex(QQuickItem *flickable, int index, double itemExtent, double leadingOffset, bool animate = true);

// Opens a vertical list of equal-height rows at its selected row: after the
// next frame, unless `isCurrent` (when given) answers false or the list is no
// scroll view, it jumps without animation to `index` x the height of `row` (any
// laid-out row of the list), clamped to the scrollable range. Nothing happens
// when the row is gone or has no height by then.
void scrollToCurrentItem(QQuickItem *flickable, QQuickItem *row, int index, std::function<bool()> isCurrent = {},
                         const AfterFrame &afterFrame = afterNextFrame());

// The scroll utilities for QML.
class ScrollUtils : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;
    Q_INVOKABLE void scrollToCenter(QQuickItem *item) { scrollItemToCenter(item); }
    Q_INVOKABLE void scrollListToIndex(QQuickItem *flickable, int index, double itemExtent, double leadingOffset,
                                       bool animate = true)
    {
        zorvan::scrollListToIndex(flickable, index, itemExtent, leadingOffset, animate);
    }
    Q_INVOKABLE void scrollToCurrentItem(QQuickItem *flickable, QQuickItem *row, int index)
    {
        zorvan::scrollToCurrentItem(flickable, row, index);
    }
};

} // namespace zorvan
