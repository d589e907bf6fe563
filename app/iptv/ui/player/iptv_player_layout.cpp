/*
 * Picks the player's layout and sizes its video box and panel by plain arithmetic; both box widths
 * stop at 0, so a negative space gives no negative width.
 */
#include "app/iptv/ui/player/iptv_player_layout.h"

#include <algorithm>

namespace zorvan::iptv_player_geometry {

IptvPlayerLayout desktopLayout(bool windowFullscreen, double width)
{
    if (windowFullscreen)
        return IptvPlayerLayout::fullscreen;
    return width >= sideBySideMinWidth ? IptvPlayerLayout::sideBySide : IptvPlayerLayout::upright;
}

double uprightVideoWidth(double usableWidth, double screenHeight)
{
    return std::max(0.0, std::min(usableWidth, 0.6 * screenHeight * 16 / 9));
}

double uprightPanelMaxHeight(double underVideoHeight)
{
    return std::max(underVideoHeight / 2, underVideoHeight - (dividerHeight + channelRowHeight));
}

double sideBySideVideoWidth(double columnWidth, double columnHeight)
{
    // At column height 800, max(610, 480) * 16 / 9 allows about 1084; under 475 the 60 % share
    // wins.
    return std::max(0.0, std::min(columnWidth, std::max(columnHeight - 190, 0.6 * columnHeight) * 16 / 9));
}

} // namespace zorvan::iptv_player_geometry
