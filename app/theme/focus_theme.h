#pragma once

#include "app/theme/mono_tokens.h"

#include <QColor>
#include <QObject>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;

namespace zorvan {

// How focus is drawn: the border colour (the theme's primary colour, its text
// colour), the background fill, the glow and the animation duration, which is
// zero while visual effects are reduced.
class FocusTheme : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QColor borderColor READ borderColor NOTIFY themeChanged)
    Q_PROPERTY(QColor backgroundFocusColor READ backgroundFocusColor CONSTANT)
    Q_PROPERTY(qreal borderWidth READ borderWidth CONSTANT)
    Q_PROPERTY(int animationDuration READ animationDuration NOTIFY themeChanged)
    Q_PROPERTY(bool glowEnabled READ glowEnabled NOTIFY themeChanged)
    Q_PROPERTY(QColor background READ background NOTIFY themeChanged)
    Q_PROPERTY(QColor text READ text NOTIFY themeChanged)
    Q_PROPERTY(QColor surface READ surface NOTIFY themeChanged)
    Q_PROPERTY(QColor outline READ outline NOTIFY themeChanged)
    Q_PROPERTY(QColor textMuted READ textMuted NOTIFY themeChanged)
    Q_PROPERTY(bool dark READ isDark NOTIFY themeChanged)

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
    int animationDuration() const { return m_options.reducedEffects ? 0 : MonoTokens::pressDuration; }
    bool glowEnabled() const { return !m_options.reducedEffects && m_options.focusGlow; }
    QColor background() const { return m_palette.background; }
    QColor text() const { return m_palette.text; }
    QColor surface() const { return m_palette.surface; }
    QColor outline() const { return m_palette.outline; }
    QColor textMuted() const { return m_palette.textMuted; }
    bool isDark() const { return m_options.mode != ThemeMode::light; }
    void setOptions(Options options);

Q_SIGNALS:
    void themeChanged();

private:
    Options m_options;
    MonoPalette m_palette;
};

} // namespace zorvan
