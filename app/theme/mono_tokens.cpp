/*
 * Turns a theme mode into a full set of colours, radii and durations, and works out the shapes
 * drawn with them. monoTheme picks a palette through monoPalette, spreads its five colours over
 * the scheme's roles and stores the matching tokens from MonoTokens::forPalette in the result.
 * Those tokens are what MonoTokens::lerp blends and what MonoMotion and groupItemRadii read. The
 * functions keep no state: results are returned by value and follow from the arguments and the
 * colour constants.
 */
#include "app/theme/mono_tokens.h"

#include "app/theme/theme_colors.h"

#include <algorithm>
#include <cmath>

namespace zorvan {

MonoPalette monoPalette(ThemeMode mode)
{
    using namespace theme_colors;
    // There is no default label: system and dark break out and share the dark return below, which
    // also keeps a value outside the enum from running off the end.
    switch (mode) {
    case ThemeMode::oled:
        return {QColor::fromRgba(kOledBackground), QColor::fromRgba(kOledOutline), QColor::fromRgba(kOledSurface),
                QColor::fromRgba(kOledText), QColor::fromRgba(kOledTextMuted)};
    case ThemeMode::light:
        return {QColor::fromRgba(kLightBackground), QColor::fromRgba(kLightOutline), QColor::fromRgba(kLightSurface),
                QColor::fromRgba(kLightText), QColor::fromRgba(kLightTextMuted)};
    case ThemeMode::system:
    case ThemeMode::dark:
        break;
    }
    return {QColor::fromRgba(kDarkBackground), QColor::fromRgba(kDarkOutline), QColor::fromRgba(kDarkSurface),
            QColor::fromRgba(kDarkText), QColor::fromRgba(kDarkTextMuted)};
}

MonoTokens MonoTokens::forPalette(const MonoPalette &palette)
{
    // Radii, gaps and durations come from the struct's default member initialisers; just the five
    // colours are filled in here.
    MonoTokens tokens;
    tokens.colorBackground = palette.background;
    tokens.colorSurface = palette.surface;
    tokens.colorOutline = palette.outline;
    tokens.colorText = palette.text;
    tokens.colorTextMuted = palette.textMuted;
    return tokens;
}

namespace {

qreal lerpReal(qreal a, qreal b, qreal t)
{
    return a + (b - a) * t;
}

// Rounds instead of truncating: 120 to 200 at t = 0.37 is 149.6, which gives 150 where a plain int
// conversion would give 149.
int lerpMs(int a, int b, qreal t)
{
    return int(std::lround(a + (b - a) * t));
}

} // namespace

QColor mixColors(const QColor &a, const QColor &b, qreal t)
{
    // Alpha is mixed like the other channels and the colours are not premultiplied, so a
    // translucent end affects the hue as strongly as an opaque one.
    const auto mix = [t](qreal x, qreal y) { return x + (y - x) * t; };
    return QColor::fromRgbF(float(mix(a.redF(), b.redF())), float(mix(a.greenF(), b.greenF())),
                            float(mix(a.blueF(), b.blueF())), float(mix(a.alphaF(), b.alphaF())));
}

// The given alpha replaces the colour's own instead of scaling it.
QColor withAlpha(const QColor &color, qreal alpha)
{
    QColor result = color;
    result.setAlphaF(float(alpha));
    return result;
}

MonoTokens MonoTokens::lerp(const MonoTokens *other, qreal t) const
{
    if (!other)
        return *this;
    // r starts with the default values and is then overwritten field by field. A field added to
    // MonoTokens needs a line here too, or a blend would carry its default. t is not clamped, so a
    // value outside 0..1 extrapolates the radii and durations.
    MonoTokens r;
    r.radiusSmall = lerpReal(radiusSmall, other->radiusSmall, t);
    r.radiusMedium = lerpReal(radiusMedium, other->radiusMedium, t);
    r.radiusLarge = lerpReal(radiusLarge, other->radiusLarge, t);
    r.radiusInner = lerpReal(radiusInner, other->radiusInner, t);
    r.groupGap = lerpReal(groupGap, other->groupGap, t);
    r.spacingMedium = lerpReal(spacingMedium, other->spacingMedium, t);
    r.pressDuration = lerpMs(pressDuration, other->pressDuration, t);
    r.fillDuration = lerpMs(fillDuration, other->fillDuration, t);
    r.moveDuration = lerpMs(moveDuration, other->moveDuration, t);
    r.shapeDuration = lerpMs(shapeDuration, other->shapeDuration, t);
    r.colorBackground = mixColors(colorBackground, other->colorBackground, t);
    r.colorSurface = mixColors(colorSurface, other->colorSurface, t);
    r.colorOutline = mixColors(colorOutline, other->colorOutline, t);
    r.colorText = mixColors(colorText, other->colorText, t);
    r.colorTextMuted = mixColors(colorTextMuted, other->colorTextMuted, t);
    return r;
}

int MonoMotion::press(const MonoTokens &tokens, bool reducedEffects)
{
    return reducedEffects ? 0 : tokens.pressDuration;
}

int MonoMotion::fill(const MonoTokens &tokens, bool reducedEffects)
{
    return reducedEffects ? 0 : tokens.fillDuration;
}

int MonoMotion::shape(const MonoTokens &tokens, bool reducedEffects)
{
    return reducedEffects ? 0 : tokens.shapeDuration;
}

// With the default radii and count 3, index 0 gives {20, 20, 5, 5}, index 1 gives 5 at all corners
// and index 2 gives {5, 5, 20, 20}. A single item is both first and last, so it is large all
// round.
CornerRadii groupItemRadii(const MonoTokens &tokens, int index, int count)
{
    const qreal top = index == 0 ? tokens.radiusLarge : tokens.radiusInner;
    const qreal bottom = index == count - 1 ? tokens.radiusLarge : tokens.radiusInner;
    return {top, top, bottom, bottom};
}

MonoTheme monoTheme(bool dark, bool oled)
{
    // Covers oled as well, so monoTheme(false, true) takes the dark destructive and snack bar
    // colours along with the OLED palette.
    const bool isDark = oled || dark;
    const MonoPalette p = monoPalette(oled ? ThemeMode::oled : (dark ? ThemeMode::dark : ThemeMode::light));
    MonoTheme theme;
    theme.dark = isDark;
    theme.fontFamily = QString::fromLatin1(kAppFontFamily);
    theme.scaffoldBackground = p.background;
    theme.focusColor = withAlpha(p.text, 0.12);
    theme.hoverColor = withAlpha(p.text, 0.05);
    theme.dividerColor = p.outline;
    MonoColorScheme &s = theme.scheme;
    s.primary = p.text;
    // Pure white in the light variant, not the palette's background, which is slightly grey
    // (0xFFF7F7F8); filledButtonForeground below makes the same choice.
    s.onPrimary = isDark ? p.background : QColor(Qt::white);
    s.secondary = p.text;
    s.onSecondary = p.background;
    s.error = QColor::fromRgba(0xFFB00020);
    s.onError = QColor(Qt::white);
    s.surface = p.surface;
    s.onSurface = p.text;
    s.primaryContainer = p.surface;
    s.onPrimaryContainer = p.text;
    s.secondaryContainer = p.surface;
    s.onSecondaryContainer = p.text;
    s.tertiary = p.text;
    s.onTertiary = p.background;
    s.surfaceDim = p.background;
    s.surfaceBright = p.surface;
    s.surfaceContainerLow = p.background;
    s.surfaceContainerHighest = p.surface;
    s.outline = p.outline;
    s.shadow = QColor(Qt::transparent);
    s.scrim = QColor(Qt::black);
    s.inverseSurface = p.text;
    s.onInverseSurface = p.background;
    s.inversePrimary = p.background;
    theme.filledButtonForeground = isDark ? p.background : QColor(Qt::white);
    theme.destructive = QColor::fromRgba(isDark ? theme_colors::kDarkDestructive : theme_colors::kLightDestructive);
    theme.onDestructive =
            QColor::fromRgba(isDark ? theme_colors::kDarkOnDestructive : theme_colors::kLightOnDestructive);
    theme.snackBarFill = QColor::fromRgba(isDark ? theme_colors::kDarkSnackBarFill : theme_colors::kLightSnackBarFill);
    theme.tokens = MonoTokens::forPalette(p);
    return theme;
}

GappedTrack gappedTrack(const QRectF &track, qreal thumbX, qreal gap)
{
    GappedTrack result;
    // Written as a negated comparison so that a NaN height is turned away too. The result then has
    // endRadius 0 and neither segment.
    if (!(track.height() > 0))
        return result;
    // Half of the shorter side, so the rounding also fits a track narrower than it is high.
    result.endRadius = std::min(track.width(), track.height()) / 2;
    const qreal end = result.endRadius;
    const qreal half = track.height() / 2;
    // For a track from 0 to 100 of height 16 with gap 6, half is 8: a thumb at 50 gives active 0
    // to 44 and inactive 56 to 100, while a thumb at 8 gives no active part.
    if (thumbX > track.left() + half) {
        // Near the left end a wide gap could put the right edge before the track's start; the max
        // makes the segment zero wide instead of inverted.
        const qreal right = std::max(track.left(), thumbX - gap);
        result.active = GappedTrackSegment{QRectF(QPointF(track.left(), track.top()), QPointF(right, track.bottom())),
                                           {end, 2, end, 2}};
    }
    if (thumbX < track.right() - half) {
        const qreal left = thumbX + gap;
        result.inactive = GappedTrackSegment{QRectF(QPointF(left, track.top()), QPointF(track.right(), track.bottom())),
                                             {2, end, 2, end}};
    }
    return result;
}

} // namespace zorvan
