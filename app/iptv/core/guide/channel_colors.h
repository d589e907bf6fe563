#pragma once

#include "app/iptv/core/guide/channel_color_math.h"

#include <QByteArrayView>

namespace zorvan {

class ChannelColors
{
public:
    ChannelColors() = delete;

    // The look of a logo from its pixels, row by row, 4 bytes each (red,
    // green, blue, alpha; premultiplied, as QImage's RGBA8888_Premultiplied
    // holds them). Too few bytes for the size give no tint and no plate;
    // bytes past width × height × 4 are ignored.
    static ChannelLook fromPixels(QByteArrayView rgba, int width, int height);
};

} // namespace zorvan
