#pragma once

#include <QSizeF>

#include <algorithm>

namespace zorvan {

namespace IptvStyle {
// The guide's horizontal scale: 6 points per minute on the desktop, and
// elsewhere on screens whose shorter side is at least 600 points; 4.5 below.
// The caller reads the screen's size anew each time it asks.
inline double pointsPerMinute(bool desktop, QSizeF screenSize)
{
    if (desktop || std::min(screenSize.width(), screenSize.height()) >= 600)
        return 6.0;
    return 4.5;
}
} // namespace IptvStyle

} // namespace zorvan
