/*
 * Keeps the values that the navigation bar and the mini player exchange, and works out from a
 * navigator's pushes and pops whether the player must hide. The observer holds its own stack of
 * routes and derives one flag from it after a push or pop. Signals go out after the field is
 * written, so a slot reading back sees the new value.
 */
#include "app/music/widgets/mini_player_inset_controller.h"

#include "app/navigation/screen_routes.h"
#include "app/navigation/video_player_route.h"

namespace zorvan {

void MiniPlayerInsetController::setNavBarInset(double value)
{
    // qFuzzyCompare is relative and useless next to 0; shifting both sides by 1 makes 0 and 1e-14
    // count as equal.
    if (qFuzzyCompare(m_navBarInset + 1, value + 1))
        return;
    m_navBarInset = value;
    Q_EMIT navBarChanged();
}

void MiniPlayerInsetController::setNavBarSuspended(bool flag)
{
    if (m_navBarSuspended == flag)
        return;
    m_navBarSuspended = flag;
    Q_EMIT navBarChanged();
}

void MiniPlayerInsetController::setOverlayHeight(double value)
{
    if (qFuzzyCompare(m_overlayHeight + 1, value + 1))
        return;
    m_overlayHeight = value;
    Q_EMIT overlayHeightChanged();
}

void MusicUiRouteObserver::didPush(Route &route, Route *previous)
{
    Q_UNUSED(previous);
    m_routes.append(QPointer<Route>(&route));
    recompute();
}

void MusicUiRouteObserver::didPop(Route &route, Route *previous)
{
    Q_UNUSED(previous);
    for (qsizetype i = m_routes.size() - 1; i >= 0; --i) {
        if (m_routes.at(i) == &route) {
            m_routes.removeAt(i);
            break;
        }
    }
    recompute();
}

QList<Route *> MusicUiRouteObserver::routes() const
{
    QList<Route *> routes;
    for (const QPointer<Route> &route : m_routes) {
        if (route)
            routes.append(route.data());
    }
    return routes;
}

bool MusicUiRouteObserver::hidesMiniPlayer(const QString &routeName)
{
    return routeName == kVideoPlayerRouteName || routeName == screen_route::nowPlaying;
}

void MusicUiRouteObserver::recompute()
{
    bool suppress = false;
    for (qsizetype i = m_routes.size() - 1; i >= 0; --i) {
        const Route *route = m_routes.at(i);
        // A route deleted without a pop (its navigator went) says nothing.
        if (!route || route->isOverlay())
            continue;
        // The topmost living page decides alone: with a menu over the video player, the menu is
        // skipped and the result is true.
        suppress = route->item() && hidesMiniPlayer(route->item()->objectName());
        break;
    }
    if (suppress == m_suppress)
        return;
    m_suppress = suppress;
    Q_EMIT suppressMiniPlayerChanged();
}

} // namespace zorvan
