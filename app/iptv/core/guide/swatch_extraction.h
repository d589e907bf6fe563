#pragma once

// The palette of a logo: a median-cut quantizer in a 5-bit-per-channel colour
// space, then the swatches scored against three lightness targets. The rules
// (including the order ties resolve in) fix the result bit for bit. Pure.

#include "app/iptv/core/guide/channel_color_math.h"

#include <QList>

#include <optional>

namespace zorvan {

struct Swatch
{
    Argb color = 0;
    int population = 0;
    Hsl hsl;
};

struct SwatchColors
{
    std::optional<Argb> darkVibrant;
    std::optional<Argb> dominant;
    std::optional<Argb> vibrant;
};

class SwatchExtraction
{
public:
    SwatchExtraction() = delete;

    static constexpr int maxSwatches = 16;

    static SwatchColors swatches(const QList<Argb> &pixels);
    // The quantizer's swatches of the opaque pixels, in their order.
    static QList<Swatch> quantize(const QList<Argb> &pixels);
    // Near-white, near-black and skin-like colours take no part.
    static bool shouldIgnore(const Hsl &hsl);
};

} // namespace zorvan
