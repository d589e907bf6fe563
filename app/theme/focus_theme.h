#pragma once

#include "app/theme/mono_tokens.h"
#include "app/theme/theme_colors.h"
#include "app/utils/notify_sections.h"

#include <QColor>
#include <QObject>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;

namespace zorvan {

// The theme QML reads: how focus is drawn (the border colour, the theme's
// primary colour, its text colour; the background fill, the glow and the
// animation duration, which is zero while visual effects are reduced), the
// palette of the variant on screen and its design tokens.
class FocusTheme : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QColor borderColor READ borderColor NOTIFY paletteChanged)
    Q_PROPERTY(QColor backgroundFocusColor READ backgroundFocusColor CONSTANT)
    Q_PROPERTY(qreal borderWidth READ borderWidth CONSTANT)
    Q_PROPERTY(int animationDuration READ animationDuration NOTIFY motionChanged)
    Q_PROPERTY(bool glowEnabled READ glowEnabled NOTIFY glowChanged)
    Q_PROPERTY(QColor background READ background NOTIFY paletteChanged)
    Q_PROPERTY(QColor text READ text NOTIFY paletteChanged)
    Q_PROPERTY(QColor surface READ surface NOTIFY paletteChanged)
    Q_PROPERTY(QColor outline READ outline NOTIFY paletteChanged)
    Q_PROPERTY(QColor textMuted READ textMuted NOTIFY paletteChanged)
    Q_PROPERTY(bool dark READ isDark NOTIFY schemeChanged)
    // The design tokens of the theme on screen.
    Q_PROPERTY(qreal radiusSmall READ radiusSmall NOTIFY shapeChanged)
    Q_PROPERTY(qreal radiusMedium READ radiusMedium NOTIFY shapeChanged)
    Q_PROPERTY(qreal radiusLarge READ radiusLarge NOTIFY shapeChanged)
    Q_PROPERTY(qreal radiusInner READ radiusInner NOTIFY shapeChanged)
    Q_PROPERTY(qreal groupGap READ groupGap NOTIFY shapeChanged)
    Q_PROPERTY(qreal spacingMedium READ spacingMedium NOTIFY shapeChanged)
    Q_PROPERTY(int moveDuration READ moveDuration NOTIFY motionChanged)
    // The micro-animations (MonoMotion): zero with reduced effects.
    Q_PROPERTY(int pressDuration READ pressDuration NOTIFY motionChanged)
    Q_PROPERTY(int fillDuration READ fillDuration NOTIFY motionChanged)
    Q_PROPERTY(int shapeDuration READ shapeDuration NOTIFY motionChanged)
    Q_PROPERTY(bool reducedEffects READ reducedEffects NOTIFY motionChanged)
    Q_PROPERTY(QString fontFamily READ fontFamily CONSTANT)
    Q_PROPERTY(QColor primary READ primary NOTIFY schemeChanged)
    Q_PROPERTY(QColor onSurface READ onSurface NOTIFY schemeChanged)
    Q_PROPERTY(QColor primaryContainer READ primaryContainer NOTIFY schemeChanged)
    Q_PROPERTY(QColor destructive READ destructive NOTIFY schemeChanged)
    Q_PROPERTY(QColor onDestructive READ onDestructive NOTIFY schemeChanged)
    Q_PROPERTY(QColor filledButtonForeground READ filledButtonForeground NOTIFY schemeChanged)
    // Snack bars: the theme's fill, and the text on a success's or an error's fill.
    Q_PROPERTY(QColor snackBarFill READ snackBarFill NOTIFY schemeChanged)
    Q_PROPERTY(QColor onStatusFill READ onStatusFill CONSTANT)
    // The fill of an item on the air now (a guide block, a recording job, a schedule row).
    Q_PROPERTY(QColor airingFill READ airingFill NOTIFY paletteChanged)

public:
    struct Options
    {
        ThemeMode mode = ThemeMode::oled;
        bool reducedEffects = false;
        bool focusGlow = true; // the preference "focus_glow"
    };
    explicit FocusTheme(Options options, QObject *parent = nullptr);
    static FocusTheme *create(QQmlEngine *, QJSEngine *engine);

    QColor borderColor() const { return m_palette.text; }
    static QColor backgroundFocusColor() { return QColor(255, 255, 255, 51); }
    static qreal borderWidth() { return 2.5; }
    // The press duration of the tokens; zero with reduced effects.
    int animationDuration() const { return pressDuration(); }
    bool glowEnabled() const { return !m_options.reducedEffects && m_options.focusGlow; }
    QColor background() const { return m_palette.background; }
    QColor text() const { return m_palette.text; }
    QColor surface() const { return m_palette.surface; }
    QColor outline() const { return m_palette.outline; }
    QColor textMuted() const { return m_palette.textMuted; }
    bool isDark() const { return m_theme.dark; }
    // The sections of the theme whose values differ notify.
    void setOptions(Options options);
    Options options() const { return m_options; }

    const MonoTheme &theme() const { return m_theme; }
    const MonoTokens &tokens() const { return m_theme.tokens; }
    qreal radiusSmall() const { return tokens().radiusSmall; }
    qreal radiusMedium() const { return tokens().radiusMedium; }
    qreal radiusLarge() const { return tokens().radiusLarge; }
    qreal radiusInner() const { return tokens().radiusInner; }
    qreal groupGap() const { return tokens().groupGap; }
    qreal spacingMedium() const { return tokens().spacingMedium; }
    int moveDuration() const { return tokens().moveDuration; }
    int pressDuration() const { return MonoMotion::press(tokens(), m_options.reducedEffects); }
    int fillDuration() const { return MonoMotion::fill(tokens(), m_options.reducedEffects); }
    int shapeDuration() const { return MonoMotion::shape(tokens(), m_options.reducedEffects); }
    bool reducedEffects() const { return m_options.reducedEffects; }
    static QString fontFamily() { return QString::fromLatin1(kAppFontFamily); }
    QColor primary() const { return m_theme.scheme.primary; }
    QColor onSurface() const { return m_theme.scheme.onSurface; }
    QColor primaryContainer() const { return m_theme.scheme.primaryContainer; }
    QColor destructive() const { return m_theme.destructive; }
    QColor onDestructive() const { return m_theme.onDestructive; }
    QColor filledButtonForeground() const { return m_theme.filledButtonForeground; }
    QColor snackBarFill() const { return m_theme.snackBarFill; }
    static QColor onStatusFill() { return QColor::fromRgba(theme_colors::kOnStatusFill); }
    QColor airingFill() const;
    // The corners of row `index` of a grouped list of `count` rows (groupItemRadii):
    // { topLeft, topRight, bottomLeft, bottomRight }.
    Q_INVOKABLE QVariantMap groupItemRadii(int index, int count) const;

Q_SIGNALS:
    void paletteChanged();
    void schemeChanged();
    void shapeChanged();
    void motionChanged();
    void glowChanged();

private:
    QVariantList paletteSection() const
    {
        return {borderColor(), background(), text(), surface(), outline(), textMuted(), airingFill()};
    }
    QVariantList schemeSection() const
    {
        return {isDark(),
                primary(),
                onSurface(),
                primaryContainer(),
                destructive(),
                onDestructive(),
                filledButtonForeground(),
                snackBarFill()};
    }
    QVariantList shapeSection() const
    {
        return {radiusSmall(), radiusMedium(), radiusLarge(), radiusInner(), groupGap(), spacingMedium()};
    }
    QVariantList motionSection() const
    {
        return {animationDuration(), moveDuration(),  pressDuration(),
                fillDuration(),      shapeDuration(), reducedEffects()};
    }
    QVariantList glowSection() const { return {glowEnabled()}; }

    Options m_options;
    MonoPalette m_palette;
    MonoTheme m_theme;
    NotifySections<FocusTheme> m_sections{*this,
                                          {{&FocusTheme::paletteSection, &FocusTheme::paletteChanged},
                                           {&FocusTheme::schemeSection, &FocusTheme::schemeChanged},
                                           {&FocusTheme::shapeSection, &FocusTheme::shapeChanged},
                                           {&FocusTheme::motionSection, &FocusTheme::motionChanged},
                                           {&FocusTheme::glowSection, &FocusTheme::glowChanged}}};
};

// The palette's text colour at 8% opacity laid over its surface, opaque.
QColor airingFill(const MonoPalette &palette);

// The tokens of the theme on screen (what every screen reads).
inline const MonoTokens &tokens(const FocusTheme &theme)
{
    return theme.tokens();
}

} // namespace zorvan
