#pragma once

// The colour arithmetic of the IPTV channel tiles: relative luminance and
// contrast (WCAG 2 on sRGB), HSL, the plates put behind logos that would not
// stand out from their tile, and the preset colour picked from a channel's
// name. Every step is done in single precision, each operation rounded before
// the next, so the results are the same bit for bit on every machine; this
// folder's colour sources are compiled with -ffp-contract=off (no fused
// multiply-add) for that reason. Pure.

#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QtGlobal>

#include <optional>

namespace zorvan {

// 0xAARRGGBB.
using Argb = quint32;

namespace float32 {
// `x` rounded to the nearest single-precision value.
inline float toFloat32(double x)
{
    return float(x);
}
} // namespace float32

struct Hsl
{
    float hue = 0; // degrees, 0 up to 360
    float lightness = 0; // 0..1
    float saturation = 0; // 0..1

    bool operator==(const Hsl &) const = default;
};

// The tile colour behind a logo and the plate put under the logo when it
// would not stand out from the tint.
struct ChannelLook
{
    std::optional<Argb> tint;
    std::optional<Argb> plate;

    bool operator==(const ChannelLook &) const = default;
};

class ChannelColorMath
{
public:
    ChannelColorMath() = delete;

    // An opaque pixel's alpha is at least this.
    static constexpr int opaqueAlpha = 128;
    // Fewer opaque pixels than this give no plate.
    static constexpr int plateMinimumPixels = 16;
    static constexpr Argb neutralPlateColor = 0xFFEEEEEE;

    // One colour per whole group of 4 bytes (red, green, blue, alpha); a
    // fully transparent pixel gives 0.
    static QList<Argb> argbFromRgba(QByteArrayView bytes);
    static ChannelLook look(const QList<Argb> &pixels, int width, int height);

    static float luminance(Argb color);
    static float contrast(float luminanceA, float luminanceB);
    static Hsl toHsl(Argb color);
    static Argb fromHsl(float hue, float saturation, float lightness, quint32 alpha = 255);
    // Lightness kept within 0.28..0.45.
    static Argb clampLightness(Argb color);
    static std::optional<Argb> logoPlate(const QList<Argb> &pixels, Argb tint);
    static std::optional<Argb> neutralPlate(const QList<Argb> &pixels);

    // One of ten preset colours, picked by the hash of the trimmed,
    // lower-cased name.
    static Argb fallback(const QString &name);
    static const QList<Argb> &presetColors();
    // The text steps of `fallback`, as the platform this choice came from
    // trims, lower-cases and hashes text (not Qt's rules: QString::toLower
    // maps some characters otherwise).
    static QString kotlinTrimmed(const QString &text);
    static QString javaLowercased(const QString &text);
    static qint32 javaHashCode(const QString &text);
};

} // namespace zorvan
