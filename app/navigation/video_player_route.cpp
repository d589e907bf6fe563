/*
 * Recognises a player page purely by its objectName, so a marked page that is renamed later no
 * longer counts as the player.
 */
#include "app/navigation/video_player_route.h"

#include "app/navigation/navigator.h"

namespace zorvan {

void markVideoPlayerRoute(QQuickItem &page)
{
    page.setObjectName(kVideoPlayerRouteName.toString());
}

bool isVideoPlayerRoute(const Route &route)
{
    // A route whose item is null is not a player route.
    return route.item() && route.item()->objectName() == kVideoPlayerRouteName;
}

bool popVideoPlayerIfTop(Navigator &navigator)
{
    Route *top = navigator.currentRoute();
    if (!top || !isVideoPlayerRoute(*top) || !navigator.canPop())
        return false;
    return navigator.maybePop();
}

} // namespace zorvan
