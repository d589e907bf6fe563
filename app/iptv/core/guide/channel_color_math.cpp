/*
 * Derives a channel's colours from its logo pixels, or from its name when there is no usable
 * picture. For a logo, a swatch becomes the tint once its lightness is limited, and the pixels are
 * then measured against that tint to decide whether a plate is needed behind them. For a name, the
 * text is trimmed, lowercased and hashed with Kotlin and Java semantics to pick a preset. The
 * arithmetic is kept in single precision with fixed steps, so regrouping it can change results in
 * the last bit.
 */
#include "app/iptv/core/guide/channel_color_math.h"

#include "app/iptv/core/guide/swatch_extraction.h"

#include <QChar>

#include <algorithm>
#include <array>
#include <cmath>

namespace zorvan {

namespace {

int redOf(Argb color)
{
    return int((color >> 16) & 0xFF);
}
int greenOf(Argb color)
{
    return int((color >> 8) & 0xFF);
}
int blueOf(Argb color)
{
    return int(color & 0xFF);
}
bool isOpaque(Argb color)
{
    return int(color >> 24) >= ChannelColorMath::opaqueAlpha;
}

// Rounds half away from zero to an integer.
int roundToInt(float value)
{
    return int(std::round(value));
}

// Precomputes the sRGB-to-linear curve for the 256 possible channel values, which saves a pow()
// per channel and pixel.
std::array<float, 256> makeLinearTable()
{
    std::array<float, 256> table{};
    for (int i = 0; i < 256; ++i) {
        const float c = float(i) / 255.0f;
        if (c <= 0.04045f) {
            table[size_t(i)] = c / 12.92f;
        } else {
            const float base = (c + 0.055f) / 1.055f;
            // 2.4f widened to double keeps its float rounding and is slightly more than 2.4;
            // writing 2.4 here could shift table entries.
            table[size_t(i)] = float32::toFloat32(std::pow(double(base), double(2.4f)));
        }
    }
    return table;
}

const std::array<float, 256> &linearTable()
{
    static const std::array<float, 256> table = makeLinearTable();
    return table;
}

// Not the same set as QChar::isSpace: 28 to 31 count here and 133 does not, so swapping in the Qt
// test would change trimmed names and their colours.
bool isKotlinWhitespace(char16_t unit)
{
    return (unit >= 9 && unit <= 13) || (unit >= 28 && unit <= 32) || unit == 160 || unit == 5760
            || (unit >= 8192 && unit <= 8202) || unit == 8232 || unit == 8233 || unit == 8239 || unit == 8287
            || unit == 12288;
}

bool isCaseIgnorable(char32_t cp)
{
    struct Range
    {
        char32_t first;
        char32_t last;
    };
    static constexpr std::array<Range, 29> ranges{{
            {39, 39},     {46, 46},       {58, 58},       {94, 94},       {96, 96},       {168, 168},
            {173, 173},   {175, 175},     {180, 180},     {183, 184},     {688, 879},     {884, 885},
            {890, 890},   {900, 901},     {903, 903},     {1155, 1161},   {6832, 6911},   {7616, 7679},
            {8203, 8207}, {8216, 8217},   {8228, 8228},   {8231, 8231},   {8234, 8238},   {8288, 8292},
            {8400, 8447}, {65024, 65039}, {65056, 65071}, {65279, 65279}, {65287, 65287},
    }};
    if (cp == 65294 || cp == 65306)
        return true;
    return std::any_of(ranges.begin(), ranges.end(),
                       [cp](const Range &range) { return cp >= range.first && cp <= range.last; });
}

// A character counts as cased when either case mapping changes it, so digits and punctuation do
// not.
bool isCased(char32_t cp)
{
    const QString text = QString::fromUcs4(&cp, 1);
    return text.toLower() != text || text.toUpper() != text;
}

// Whether the capital sigma at `index` (of `points`) ends a word: a cased
// letter before it and none right after it, case-ignorable ones skipped.
bool endsWord(const QList<char32_t> &points, qsizetype index)
{
    // In "ΟΔΟΣ" the sigma at index 3 has a cased letter before it and nothing after, so it ends
    // the word. A sigma standing alone fails the first test.
    qsizetype before = index - 1;
    while (before >= 0 && isCaseIgnorable(points[before]))
        --before;
    if (before < 0 || !isCased(points[before]))
        return false;
    qsizetype after = index + 1;
    while (after < points.size() && isCaseIgnorable(points[after]))
        ++after;
    return after >= points.size() || !isCased(points[after]);
}

} // namespace

QList<Argb> ChannelColorMath::argbFromRgba(QByteArrayView bytes)
{
    QList<Argb> pixels;
    // Leftover bytes that do not fill a pixel are dropped: 10 bytes give 2 pixels.
    const qsizetype count = bytes.size() / 4;
    pixels.reserve(count);
    const auto *data = reinterpret_cast<const uchar *>(bytes.data());
    for (qsizetype i = 0; i < count; ++i) {
        const uchar *p = data + i * 4;
        const Argb alpha = p[3];
        // Fully transparent pixels all become 0, whatever colour they carry underneath.
        pixels.append(alpha == 0 ? 0 : (alpha << 24) | (Argb(p[0]) << 16) | (Argb(p[1]) << 8) | Argb(p[2]));
    }
    return pixels;
}

ChannelLook ChannelColorMath::look(const QList<Argb> &pixels, int /*width*/, int /*height*/)
{
    const SwatchColors colors = SwatchExtraction::swatches(pixels);
    // The first swatch present wins, in this order. With none of the three there is no tint, and
    // the plate is judged by the picture's brightness alone.
    std::optional<Argb> base = colors.vibrant ? colors.vibrant
            : colors.darkVibrant              ? colors.darkVibrant
                                              : colors.dominant;
    ChannelLook look;
    if (base)
        look.tint = clampLightness(*base);
    look.plate = look.tint ? logoPlate(pixels, *look.tint) : neutralPlate(pixels);
    return look;
}

float ChannelColorMath::luminance(Argb color)
{
    const std::array<float, 256> &table = linearTable();
    const float red = 0.2126f * table[size_t(redOf(color))];
    const float green = 0.7152f * table[size_t(greenOf(color))];
    const float blue = 0.0722f * table[size_t(blueOf(color))];
    const float redGreen = red + green;
    return redGreen + blue;
}

float ChannelColorMath::contrast(float luminanceA, float luminanceB)
{
    const float larger = std::max(luminanceA, luminanceB);
    const float smaller = std::min(luminanceA, luminanceB);
    // The 0.05 keeps the divisor above zero for black. Results run from 1 for equal luminances to
    // 21 for white on black (1.05 / 0.05), whichever way round the arguments come.
    return (larger + 0.05f) / (smaller + 0.05f);
}

Hsl ChannelColorMath::toHsl(Argb color)
{
    const float r = float(redOf(color)) / 255.0f;
    const float g = float(greenOf(color)) / 255.0f;
    const float b = float(blueOf(color)) / 255.0f;
    const float max = std::max({r, g, b});
    const float min = std::min({r, g, b});
    Hsl hsl;
    hsl.lightness = (max + min) / 2.0f;
    const float d = max - min;
    // Greys have no hue to compute. Leaving here also avoids dividing by a zero spread for black
    // and white.
    if (d == 0.0f)
        return hsl;
    const float twiceLightness = 2.0f * hsl.lightness;
    const float spread = 1.0f - std::fabs(twiceLightness - 1.0f);
    hsl.saturation = std::clamp(d / spread, 0.0f, 1.0f);
    float sector;
    if (max == r) {
        // fmod keeps the sign, so reds leaning to blue come out negative. Red 1, green 0, blue 0.5
        // gives -0.5, wrapped to 5.5, a hue of 330.
        sector = std::fmod((g - b) / d, 6.0f);
        if (sector < 0)
            sector = sector + 6.0f;
    } else if (max == g) {
        sector = (b - r) / d + 2.0f;
    } else {
        sector = (r - g) / d + 4.0f;
    }
    hsl.hue = 60.0f * sector;
    return hsl;
}

Argb ChannelColorMath::fromHsl(float hue, float saturation, float lightness, quint32 alpha)
{
    const float twiceLightness = 2.0f * lightness;
    const float chroma = (1.0f - std::fabs(twiceLightness - 1.0f)) * saturation;
    const float sixth = hue / 60.0f;
    float wrapped = std::fmod(sixth, 2.0f);
    if (wrapped < 0)
        wrapped = wrapped + 2.0f;
    const float x = chroma * (1.0f - std::fabs(wrapped - 1.0f));
    const float m = lightness - chroma / 2.0f;
    int sector = 0;
    // Converting an infinite or NaN float to int is undefined, so such hues stay in sector 0. Hue
    // 360 gives 6, is held at 5, and still yields red because x is 0 there.
    if (std::isfinite(sixth))
        sector = int(std::clamp(sixth, 0.0f, 5.0f));
    float r = 0, g = 0, b = 0;
    switch (sector) {
    case 0:
        r = chroma, g = x;
        break;
    case 1:
        r = x, g = chroma;
        break;
    case 2:
        g = chroma, b = x;
        break;
    case 3:
        g = x, b = chroma;
        break;
    case 4:
        r = x, b = chroma;
        break;
    default:
        r = chroma, b = x;
        break;
    }
    const auto channel = [m](float value) -> Argb {
        const float scaled = (value + m) * 255.0f;
        // NaN passes through std::clamp, so it is caught before the integer conversion. The first
        // clamp keeps huge values within int range, the second sets the final 0 to 255.
        if (std::isnan(scaled))
            return 0;
        return Argb(std::clamp(roundToInt(std::clamp(scaled, -1.0f, 256.0f)), 0, 255));
    };
    return ((alpha & 0xFF) << 24) | (channel(r) << 16) | (channel(g) << 8) | channel(b);
}

Argb ChannelColorMath::clampLightness(Argb color)
{
    const Hsl hsl = toHsl(color);
    // A colour already in range is returned as it is, since a trip through HSL and back could
    // alter it by rounding. Otherwise a lightness of 0.7 becomes 0.45, with hue, saturation and
    // alpha kept.
    if (hsl.lightness >= 0.28f && hsl.lightness <= 0.45f)
        return color;
    return fromHsl(hsl.hue, hsl.saturation, std::clamp(hsl.lightness, 0.28f, 0.45f), color >> 24);
}

std::optional<Argb> ChannelColorMath::logoPlate(const QList<Argb> &pixels, Argb tint)
{
    const float tintLuminance = luminance(tint);
    int opaque = 0;
    int good = 0;
    float sum = 0;
    for (Argb pixel : pixels) {
        if (!isOpaque(pixel))
            continue;
        ++opaque;
        const float own = luminance(pixel);
        sum = sum + own;
        if (contrast(own, tintLuminance) >= 3.0f)
            ++good;
    }
    // No plate when there are too few opaque pixels to judge, or when at least a tenth of them
    // stand out from the tint. With 1000 opaque pixels, 100 good ones are enough and 99 are not.
    if (opaque < plateMinimumPixels || float(good) >= 0.1f * float(opaque))
        return std::nullopt;
    const float mean = sum / float(opaque);
    const Hsl hsl = toHsl(tint);
    const Argb dark = fromHsl(hsl.hue, hsl.saturation, 0.12f);
    const Argb light = fromHsl(hsl.hue, hsl.saturation, 0.92f);
    // Takes whichever shade of the tint's hue contrasts more with the logo's mean luminance; a tie
    // goes to the dark one.
    return contrast(mean, luminance(dark)) >= contrast(mean, luminance(light)) ? dark : light;
}

std::optional<Argb> ChannelColorMath::neutralPlate(const QList<Argb> &pixels)
{
    int opaque = 0;
    float sum = 0;
    for (Argb pixel : pixels) {
        if (!isOpaque(pixel))
            continue;
        ++opaque;
        sum = sum + luminance(pixel);
    }
    if (opaque < plateMinimumPixels)
        return std::nullopt;
    // Only a logo that is dark on average gets the neutral plate; a brighter one is left without.
    if (sum / float(opaque) < 0.2f)
        return neutralPlateColor;
    return std::nullopt;
}

const QList<Argb> &ChannelColorMath::presetColors()
{
    // fallback() picks by remainder of 10, so the count must stay 10, and reordering the entries
    // changes the colours names get.
    static const QList<Argb> colors{0xFF962C3A, 0xFF954D23, 0xFF8B6C23, 0xFF54742F, 0xFF2A7952,
                                    0xFF227774, 0xFF276691, 0xFF334799, 0xFF5B3B91, 0xFF85326F};
    return colors;
}

Argb ChannelColorMath::fallback(const QString &name)
{
    const qint32 hash = javaHashCode(javaLowercased(kotlinTrimmed(name)));
    // The remainder takes the sign of the hash, so -7 must be moved to 3 to be an index. " Ab " is
    // hashed as "ab", 97 * 31 + 98 = 3105, and gets entry 5; an empty name hashes to 0 and gets
    // the first.
    qint32 position = hash % 10;
    if (position < 0)
        position += 10;
    return presetColors()[position];
}

QString ChannelColorMath::kotlinTrimmed(const QString &text)
{
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && isKotlinWhitespace(text[first].unicode()))
        ++first;
    while (last > first && isKotlinWhitespace(text[last - 1].unicode()))
        --last;
    return text.mid(first, last - first);
}

QString ChannelColorMath::javaLowercased(const QString &text)
{
    // Code points, a lone surrogate kept as it is.
    QList<char32_t> points;
    points.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar unit = text[i];
        // Pairs are joined so that letters outside the basic plane are lowercased as whole
        // characters.
        if (unit.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            points.append(QChar::surrogateToUcs4(unit, text[i + 1]));
            ++i;
        } else {
            points.append(unit.unicode());
        }
    }
    QString lowered;
    lowered.reserve(text.size());
    for (qsizetype i = 0; i < points.size(); ++i) {
        const char32_t cp = points[i];
        if (QChar::isSurrogate(cp)) {
            lowered += QChar(char16_t(cp));
        } else if (cp == 0x0130) {
            lowered += QChar(0x0069);
            lowered += QChar(0x0307);
        } else if (cp == 0x03A3) {
            lowered += QChar(endsWord(points, i) ? 0x03C2 : 0x03C3);
        } else {
            const char32_t lower = QChar::toLower(cp);
            lowered += QString::fromUcs4(&lower, 1);
        }
    }
    return lowered;
}

qint32 ChannelColorMath::javaHashCode(const QString &text)
{
    // Unsigned arithmetic wraps on overflow, where signed would be undefined. The final cast gives
    // the signed value Java has, which may be negative.
    quint32 hash = 0;
    for (QChar unit : text)
        hash = 31u * hash + unit.unicode();
    return qint32(hash);
}

} // namespace zorvan
