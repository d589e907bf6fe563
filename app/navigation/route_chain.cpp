/*
 * Pushes pages with an opacity fade and checks, by climbing the item tree, that no enclosing
 * navigator has another route on top.
 */
#include "app/navigation/route_chain.h"

#include "app/navigation/navigator.h"
#include "app/services/diagnostics/device_performance.h"

#include <QPropertyAnimation>

namespace zorvan {

Route *fadeRoute(Navigator &navigator, QQuickItem *page, const DevicePerformance &performance, FadeRouteMode mode,
                 int durationMs)
{
    const int duration = performance.reducedDuration(durationMs);
    Route *route = mode == FadeRouteMode::replaceAll ? navigator.pushAndRemoveAll(page) : navigator.pushRoute(page);
    if (duration > 0) {
        page->setOpacity(0.0);
        // The page is the parent, so a page destroyed mid-fade takes the animation with it;
        // otherwise the animation deletes itself when it stops.
        auto *fade = new QPropertyAnimation(page, "opacity", page);
        fade->setDuration(duration);
        fade->setStartValue(0.0);
        fade->setEndValue(1.0);
        fade->start(QAbstractAnimation::DeleteWhenStopped);
    } else {
        page->setOpacity(1.0);
    }
    return route;
}

bool isRouteChainCurrent(const QQuickItem *context)
{
    const QQuickItem *item = context;
    while (item) {
        QQuickItem *parent = item->parentItem();
        if (auto *navigator = qobject_cast<Navigator *>(parent)) {
            // `item` is a route's page: it must be the top one of its navigator.
            const Route *top = navigator->currentRoute();
            // For example, a page on top of an inner navigator still fails when a dialog lies
            // above the outer route holding that navigator.
            if (!top || top->item() != item)
                return false;
        }
        item = parent;
    }
    // Also reached with a null `context` or an item outside any navigator.
    return true;
}

} // namespace zorvan
