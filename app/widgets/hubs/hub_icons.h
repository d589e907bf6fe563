#pragma once

#include "app/media/items/media_hub.h"
#include "app/utils/material_icons.h"

namespace zorvan {

// The header icon of a hub row, and whether it is mirrored for right-to-left
// text (only the trending arrow is).
struct HubIcon
{
    IconGlyph glyph;
    bool mirrorInRightToLeft = false;
    friend constexpr bool operator==(HubIcon, HubIcon) = default;
};

// Picks the icon from the hub's title (lower-cased keywords, first matching
// row wins); continue-watching rows have their own icon; a title without any
// keyword gets the generic one.
HubIcon hubIconFor(const MediaHub &hub);

} // namespace zorvan
