#pragma once

#include <QRgb>

// Every colour of the theme, ARGB, in one place. scripts/checks/text_contrast.py
// reads this file: write each token as `inline constexpr QRgb kName = 0xAARRGGBB;`
// and add the pairs of text over fill it makes to that script's list, which
// fails under 4.5:1 (WCAG AA for body text).
namespace zorvan::theme_colors {

// The palettes: background, outline, surface, text, muted text.
inline constexpr QRgb kOledBackground = 0xFF000000;
inline constexpr QRgb kOledOutline = 0x1FFFFFFF;
inline constexpr QRgb kOledSurface = 0xFF0A0A0A;
inline constexpr QRgb kOledText = 0xFFEDEDED;
inline constexpr QRgb kOledTextMuted = 0x99EDEDED;

inline constexpr QRgb kDarkBackground = 0xFF0E0F12;
inline constexpr QRgb kDarkOutline = 0x1FFFFFFF;
inline constexpr QRgb kDarkSurface = 0xFF15171C;
inline constexpr QRgb kDarkText = 0xFFEDEDED;
inline constexpr QRgb kDarkTextMuted = 0x99EDEDED;

inline constexpr QRgb kLightBackground = 0xFFF7F7F8;
inline constexpr QRgb kLightOutline = 0x19000000;
inline constexpr QRgb kLightSurface = 0xFFFFFFFF;
inline constexpr QRgb kLightText = 0xFF111111;
inline constexpr QRgb kLightTextMuted = 0x99111111;

// The red of destructive entries (menus, "Delete", errors in a form): the
// light theme's is a shade darker so that it reads on the light page.
inline constexpr QRgb kDarkDestructive = 0xFFFF453A;
inline constexpr QRgb kLightDestructive = 0xFFD70015;
// The text of a button filled with that red.
inline constexpr QRgb kDarkOnDestructive = 0xFF111111;
inline constexpr QRgb kLightOnDestructive = 0xFFFFFFFF;

// Snack bars: the theme's own fill (its text is the page background), the
// green of a success and the red of an error, with the text written on
// those two (white would read at 2.8:1 and 3.7:1).
inline constexpr QRgb kDarkSnackBarFill = 0xFFE6E1E5;
inline constexpr QRgb kLightSnackBarFill = 0xFF313033;
inline constexpr QRgb kSuccessFill = 0xFF4CAF50;
inline constexpr QRgb kErrorFill = 0xFFF44336;
inline constexpr QRgb kOnStatusFill = 0xFF111111;

} // namespace zorvan::theme_colors
