#pragma once

#include "app/navigation/video_player_navigation.h"

#include <QQuickItem>
#include <QString>

#include <functional>

namespace zorvan {

class Navigator;
class Route;

// The name a player route's page carries (its objectName).
inline constexpr QStringView kVideoPlayerRouteName = u"/video_player";

// Names `page` as a player route's page. Both transitions of a player route
// take no time.
void markVideoPlayerRoute(QQuickItem &page);
// The route shows the player.
bool isVideoPlayerRoute(const Route &route);
// Pops the navigator's top route when it is the player and may be popped.
bool popVideoPlayerIfTop(Navigator &navigator);

// Makes the page of a player route for `args` on `navigator`: the page's item
// (its state goes with it), which closes its route through `close` with a
// result. Whoever pushes player routes is given one (the player screen's).
using VideoPlayerPageFactory =
        std::function<QQuickItem *(VideoPlayerRouteArgs args, Navigator &navigator, std::function<void(bool)> close)>;

} // namespace zorvan
