/*
 * Cuts a logo's bytes to exactly width × height RGBA pixels, then hands them on for its tile
 * colours.
 */
#include "app/iptv/core/guide/channel_colors.h"

namespace zorvan {

ChannelLook ChannelColors::fromPixels(QByteArrayView rgba, int width, int height)
{
    // Widening to qint64 comes first because 30000 × 30000 × 4 would already overflow an int.
    if (width <= 0 || height <= 0 || rgba.size() < qint64(width) * height * 4)
        return {};
    return ChannelColorMath::look(ChannelColorMath::argbFromRgba(rgba.first(qint64(width) * height * 4)), width,
                                  height);
}

} // namespace zorvan
