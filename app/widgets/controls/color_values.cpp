/*
 * Converts colours between hexadecimal text, QColor and HSV. Incoming colours go through toRgb
 * first, so their channels read the same whichever colour model they were built in. The
 * HsvChannels functions wrap the fractional HSV pair with whole degrees and percents, so a round
 * trip through them can shift a colour slightly. Only hexToColor can produce a colour that is not
 * opaque.
 */
#include "app/widgets/controls/color_values.h"

#include <algorithm>
#include <cmath>

namespace zorvan {

namespace {

int hexDigitValue(QChar c)
{
    if (c >= u'0' && c <= u'9')
        return c.unicode() - u'0';
    if (c >= u'a' && c <= u'f')
        return c.unicode() - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c.unicode() - u'A' + 10;
    return -1;
}

// A channel of 0..1 as a byte: times 255, rounded half away from zero, modulo 256.
int channelByte(double fraction)
{
    const long long rounded = std::llround(fraction * 255.0);
    // A remainder keeps the sign of its dividend, so 256 is added before the second modulo: -1
    // becomes 255, while 256 wraps to 0.
    return int(((rounded % 256) + 256) % 256);
}

} // namespace

QColor hexToColor(const QString &text)
{
    QString buffer;
    // The length is tested while the "#" is still there: "#336699" becomes "ff336699", an opaque
    // 51, 102, 153.
    if (text.size() == 7)
        buffer = QStringLiteral("ff");
    QString digits = text;
    const qsizetype hash = digits.indexOf(u'#');
    if (hash >= 0)
        digits.remove(hash, 1);
    buffer += digits;

    // A 64-bit number at most; its low 32 bits are the colour.
    quint64 number = 0;
    // Sixteen digits of 4 bits fill the number exactly. An empty text or a lone "#" is refused
    // here.
    bool valid = !buffer.isEmpty() && buffer.size() <= 16;
    for (const QChar c : buffer) {
        const int digit = hexDigitValue(c);
        if (digit < 0) {
            valid = false;
            break;
        }
        number = (number << 4) | quint64(digit);
    }
    if (!valid)
        return QColor::fromRgb(0, 0, 0, 255);
    const quint32 argb = quint32(number & 0xFFFFFFFFu);
    return QColor::fromRgb(int((argb >> 16) & 0xFF), int((argb >> 8) & 0xFF), int(argb & 0xFF),
                           int((argb >> 24) & 0xFF));
}

QString colorHexDigits(const QColor &color)
{
    const QColor rgb = color.toRgb();
    QString out;
    // Padding to two digits keeps the text at six characters: a channel of 10 gives "0A", not "A".
    for (const double channel : {rgb.redF(), rgb.greenF(), rgb.blueF()})
        out += QStringLiteral("%1").arg(channelByte(channel), 2, 16, QLatin1Char('0'));
    return out.toUpper();
}

QString colorToHex(const QColor &color)
{
    return QLatin1Char('#') + colorHexDigits(color);
}

HsvColor hsvOf(const QColor &color)
{
    const QColor rgb = color.toRgb();
    const double red = rgb.redF();
    const double green = rgb.greenF();
    const double blue = rgb.blueF();
    const double max = std::max({red, green, blue});
    const double min = std::min({red, green, blue});
    const double delta = max - min;
    double hue = 0;
    // Grey has no spread between its channels, so this test also avoids dividing by zero.
    if (delta > 0) {
        // Adding 6 keeps hues just below red from turning negative: red 1, green 0, blue 0.5 gives
        // -0.5 + 6 = 5.5, hence 330 degrees.
        if (max == red)
            hue = 60.0 * std::fmod((green - blue) / delta + 6.0, 6.0);
        else if (max == green)
            hue = 60.0 * ((blue - red) / delta + 2.0);
        else
            hue = 60.0 * ((red - green) / delta + 4.0);
    }
    return {.hue = hue, .saturation = max > 0 ? delta / max : 0.0, .value = max};
}

QColor colorFromHsv(const HsvColor &hsv)
{
    const double hue = std::clamp(hsv.hue, 0.0, 360.0);
    const double saturation = std::clamp(hsv.saturation, 0.0, 1.0);
    const double value = std::clamp(hsv.value, 0.0, 1.0);
    // Hue 210, saturation 0.5 and value 0.8 give chroma 0.4, secondary 0.2 and match 0.4, so the
    // result is red 0.4, green 0.6, blue 0.8.
    const double chroma = saturation * value;
    const double secondary = chroma * (1.0 - std::abs(std::fmod(hue / 60.0, 2.0) - 1.0));
    const double match = value - chroma;
    double red = 0;
    double green = 0;
    double blue = 0;
    // Hue 360 lands in the last branch with a secondary of 0, which is the same red as hue 0.
    if (hue < 60) {
        red = chroma;
        green = secondary;
    } else if (hue < 120) {
        red = secondary;
        green = chroma;
    } else if (hue < 180) {
        green = chroma;
        blue = secondary;
    } else if (hue < 240) {
        green = secondary;
        blue = chroma;
    } else if (hue < 300) {
        red = secondary;
        blue = chroma;
    } else {
        red = chroma;
        blue = secondary;
    }
    return QColor::fromRgbF(float(red + match), float(green + match), float(blue + match), 1.0f);
}

HsvChannels hsvChannelsOf(const QColor &color)
{
    const HsvColor hsv = hsvOf(color);
    // A hue of 359.5 or more rounds to 360, which colorFromHsv accepts as red.
    return {.hue = int(std::lround(hsv.hue)),
            .saturation = int(std::lround(hsv.saturation * 100.0)),
            .value = int(std::lround(hsv.value * 100.0))};
}

QColor colorFromHsvChannels(const HsvChannels &channels)
{
    return colorFromHsv(
            {.hue = double(channels.hue), .saturation = channels.saturation / 100.0, .value = channels.value / 100.0});
}

} // namespace zorvan
