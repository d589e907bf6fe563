#pragma once

#include <QColor>
#include <QString>

namespace zorvan {

// A stored colour text as a colour: "#" and six hexadecimal digits (red,
// green, blue) is opaque; "#" and eight digits is alpha, red, green, blue.
// The first "#" is dropped wherever it stands; a text of exactly seven
// characters gets full opacity in front. Digits read as one number whose low
// 32 bits are alpha, red, green, blue, so six digits without the "#" come out
// fully transparent. Anything that is not hexadecimal digits (after the "#";
// at most 16 of them) is opaque black.
QColor hexToColor(const QString &text);

// "#RRGGBB" in upper case: each channel times 255, rounded half away from
// zero, modulo 256. Alpha is dropped.
QString colorToHex(const QColor &color);
// The same without the "#".
QString colorHexDigits(const QColor &color);

// A colour in the HSV model as fractions: hue in degrees (0 up to 360),
// saturation and value from 0 to 1. Grey has hue 0.
struct HsvColor
{
    double hue = 0;
    double saturation = 0;
    double value = 0;
};
HsvColor hsvOf(const QColor &color);
// The opaque colour of `hsv`; a hue outside 0..360 is clamped to it and the
// fractions to 0..1.
QColor colorFromHsv(const HsvColor &hsv);

// The whole-number channels a D-pad colour picker edits: hue in degrees,
// saturation and value in percent, each rounded half away from zero.
struct HsvChannels
{
    int hue = 0;
    int saturation = 0;
    int value = 0;
    bool operator==(const HsvChannels &) const = default;
};
HsvChannels hsvChannelsOf(const QColor &color);
QColor colorFromHsvChannels(const HsvChannels &channels);

} // namespace zorvan
