#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace zorvan {

// The desktop layouts of the IPTV player: the video above its programme and
// channel list, beside the channel list, or alone.
class IptvPlayerLayouts : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Only names the player's layouts")

public:
    enum class Layout { upright, sideBySide, fullscreen };
    Q_ENUM(Layout)
};
using IptvPlayerLayout = IptvPlayerLayouts::Layout;

// The geometry of the IPTV player's layouts, in logical pixels.
namespace iptv_player_geometry {

// A window at least this wide shows the video beside the channel list.
inline constexpr double sideBySideMinWidth = 900;
inline constexpr double channelColumnWidth = 360;
inline constexpr double channelRowHeight = 72;
inline constexpr double dividerHeight = 16;

// Full screen while the window is, else side by side from 900 wide, else upright.
IptvPlayerLayout desktopLayout(bool windowFullscreen, double width);
// The width of the 16:9 video box of the upright layout: the usable width,
// or less so that the box takes at most 60 % of the screen's height.
double uprightVideoWidth(double usableWidth, double screenHeight);
// How tall the programme panel under the upright video may grow on the
// desktop, of the height under the video: half of it, or all but a divider
// and one channel row when that is more.
double uprightPanelMaxHeight(double underVideoHeight);
// The width of the video box in the side-by-side video column.
double sideBySideVideoWidth(double columnWidth, double columnHeight);

} // namespace iptv_player_geometry

} // namespace zorvan
