#pragma once

#include "app/services/settings/settings_enums.h"

#include <QColor>
#include <QRectF>

#include <optional>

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

// `a` mixed `t` (0..1) of the way toward `b`, every channel as a real.
QColor mixColors(const QColor &a, const QColor &b, qreal t);
QColor withAlpha(const QColor &color, qreal alpha);

// The light, dark and OLED palettes; `system` takes the dark one here (the
// shell picks light or dark from the platform's brightness).
MonoPalette monoPalette(ThemeMode mode);

// The design tokens of a theme: radii, gaps and durations (milliseconds) are
// the same in every variant, the colours are the variant's palette.
struct MonoTokens
{
    qreal radiusSmall = 8;
    qreal radiusMedium = 12;
    qreal radiusLarge = 20;
    qreal radiusInner = 5;
    qreal groupGap = 2;
    qreal spacingMedium = 12;
    int pressDuration = 120;
    int fillDuration = 200;
    int moveDuration = 300; // page moves, fades of larger elements
    int shapeDuration = 350;
    QColor colorBackground;
    QColor colorSurface;
    QColor colorOutline;
    QColor colorText;
    QColor colorTextMuted;

    static MonoTokens forPalette(const MonoPalette &palette);
    // The tokens a fraction `t` of the way towards `other` (this set without
    // one): reals linearly, durations in whole milliseconds rounded to the
    // nearest, colours channel by channel.
    MonoTokens lerp(const MonoTokens *other, qreal t) const;
    friend bool operator==(const MonoTokens &, const MonoTokens &) = default;
};

// The three kinds of micro-animation; each zero while visual effects are reduced.
struct MonoMotion
{
    static int press(const MonoTokens &tokens, bool reducedEffects);
    static int fill(const MonoTokens &tokens, bool reducedEffects);
    static int shape(const MonoTokens &tokens, bool reducedEffects);
};

struct CornerRadii
{
    qreal topLeft = 0;
    qreal topRight = 0;
    qreal bottomLeft = 0;
    qreal bottomRight = 0;
    friend bool operator==(const CornerRadii &, const CornerRadii &) = default;
};

// The corners of item `index` (from 0) of a grouped list of `count` items:
// the outer corners of the group large, the inner ones small.
CornerRadii groupItemRadii(const MonoTokens &tokens, int index, int count);

// The colour scheme of a theme (the toolkit's roles the screens read).
struct MonoColorScheme
{
    QColor primary;
    QColor onPrimary;
    QColor secondary;
    QColor onSecondary;
    QColor error;
    QColor onError;
    QColor surface;
    QColor onSurface;
    QColor primaryContainer;
    QColor onPrimaryContainer;
    QColor secondaryContainer;
    QColor onSecondaryContainer;
    QColor tertiary;
    QColor onTertiary;
    QColor surfaceDim;
    QColor surfaceBright;
    QColor surfaceContainerLow;
    QColor surfaceContainerHighest;
    QColor outline;
    QColor shadow;
    QColor scrim;
    QColor inverseSurface;
    QColor onInverseSurface;
    QColor inversePrimary;
};

// The whole theme of one variant, built from its palette.
struct MonoTheme
{
    bool dark = true;
    QString fontFamily;
    QColor scaffoldBackground;
    QColor focusColor; // text at 12 %
    QColor hoverColor; // text at 5 %
    QColor dividerColor;
    MonoColorScheme scheme;
    // Buttons with a filled background: foreground background when dark, white when light.
    QColor filledButtonForeground;
    // The destructive red of menus (theme_colors.h), and the text on it.
    QColor destructive;
    QColor onDestructive;
    // A snack bar's own fill; its text is the page background.
    QColor snackBarFill;
    // Snack bars, cards and text fields.
    qreal cardRadius = 14;
    qreal textFieldRadius = 12;
    qreal snackBarRadius = 12;
    // The app bar's title: size 18, weight 700, letter spacing -0.2.
    qreal appBarTitleSize = 18;
    int appBarTitleWeight = 700;
    qreal appBarTitleLetterSpacing = -0.2;
    MonoTokens tokens;
};

// The application font's family.
inline constexpr auto kAppFontFamily = "Outfit";

// The theme of a variant: `oled` gives the OLED variant whatever `dark` says,
// else `dark` chooses dark or light.
MonoTheme monoTheme(bool dark, bool oled = false);

// The slider track drawn with a gap around the thumb: the part left of the
// thumb (active) and the part right of it (inactive), each drawn only when the
// thumb is more than half the track height away from that end. Corners: the
// full end radius on the outer side, 2 on the thumb side. Always left to right.
struct GappedTrackSegment
{
    QRectF rect;
    CornerRadii radii;
};
struct GappedTrack
{
    qreal endRadius = 0;
    std::optional<GappedTrackSegment> active;
    std::optional<GappedTrackSegment> inactive;
};
// Nothing is drawn for a track without height; `gap` is the theme's track gap (6).
GappedTrack gappedTrack(const QRectF &track, qreal thumbX, qreal gap);

} // namespace zorvan
