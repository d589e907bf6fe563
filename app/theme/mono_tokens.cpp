#include "app/theme/mono_tokens.h"

namespace zorvan {

MonoPalette monoPalette(ThemeMode mode)
{
    switch (mode) {
    case ThemeMode::oled:
        return {QColor::fromRgba(0xFF000000), QColor::fromRgba(0x1FFFFFFF), QColor::fromRgba(0xFF0A0A0A),
                QColor::fromRgba(0xFFEDEDED), QColor::fromRgba(0x99EDEDED)};
    case ThemeMode::light:
        return {QColor::fromRgba(0xFFF7F7F8), QColor::fromRgba(0x19000000), QColor::fromRgba(0xFFFFFFFF),
                QColor::fromRgba(0xFF111111), QColor::fromRgba(0x99111111)};
    case ThemeMode::system:
    case ThemeMode::dark:
        break;
    }
    return {QColor::fromRgba(0xFF0E0F12), QColor::fromRgba(0x1FFFFFFF), QColor::fromRgba(0xFF15171C),
            QColor::fromRgba(0xFFEDEDED), QColor::fromRgba(0x99EDEDED)};
}

} // namespace zorvan
