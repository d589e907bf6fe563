#pragma once

#include "app/services/settings_enums.h"

#include <QColor>

namespace zorvan {

// The five colours a theme variant is built from.
struct MonoPalette
{
    QColor background;
    QColor outline;
    QColor surface;
    QColor text;
    QColor textMuted;
};

// The light, dark and OLED palettes; `system` takes the dark one here (the
// shell picks light or dark from the platform's brightness).
MonoPalette monoPalette(ThemeMode mode);

// The design tokens every variant shares (durations in milliseconds).
struct MonoTokens
{
    static constexpr qreal radiusSmall = 8;
    static constexpr qreal radiusMedium = 12;
    static constexpr qreal radiusLarge = 20;
    static constexpr qreal radiusInner = 5;
    static constexpr qreal groupGap = 2;
    static constexpr qreal spacingMedium = 12;
    static constexpr int pressDuration = 120;
    static constexpr int fillDuration = 200;
    static constexpr int moveDuration = 300;
    static constexpr int shapeDuration = 350;
};

} // namespace zorvan
