#pragma once

#include "app/utils/export.h"

namespace zorvan {

// A glyph of the icon font (Material Symbols Rounded) by its code point. Every
// glyph the C++ code uses is written as an IconGlyph literal, and QML names its
// glyphs in `icon: 0x....` bindings: the build checks both against the font.
struct IconGlyph
{
    char32_t codePoint = 0;
    friend constexpr bool operator==(IconGlyph, IconGlyph) = default;
};

namespace icons {
inline constexpr IconGlyph movie{0xE02C};
inline constexpr IconGlyph tv{0xE63B};
inline constexpr IconGlyph music{0xE405};
inline constexpr IconGlyph photo{0xE693};
inline constexpr IconGlyph mixed{0xE80D};
inline constexpr IconGlyph folder{0xE2C7};
inline constexpr IconGlyph close{0xE5CD};
inline constexpr IconGlyph skipPrevious{0xE045};
inline constexpr IconGlyph skipNext{0xE044};
inline constexpr IconGlyph fastForward{0xE01F};
inline constexpr IconGlyph forward5{0xE058};
inline constexpr IconGlyph forward10{0xE056};
inline constexpr IconGlyph forward30{0xE057};
inline constexpr IconGlyph forward{0xF6F4};
inline constexpr IconGlyph replay5{0xE05B};
inline constexpr IconGlyph replay10{0xE059};
inline constexpr IconGlyph replay30{0xE05A};
inline constexpr IconGlyph replay{0xE042};
inline constexpr IconGlyph playArrow{0xE037};
inline constexpr IconGlyph pause{0xE034};
inline constexpr IconGlyph playlist{0xE05F};
inline constexpr IconGlyph collection{0xE431};
inline constexpr IconGlyph hdr{0xE3EE};
} // namespace icons

// Registers the two icon fonts of the module's resources with the font
// database ("MaterialSymbolsRounded" filled, "MaterialSymbolsRoundedOutlined");
// once per process, later calls do nothing. False when one could not be loaded.
APP_EXPORT bool registerIconFonts();

} // namespace zorvan
