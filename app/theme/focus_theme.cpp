/*
 * Derives the palette and theme from the chosen mode, keeps them beside the options for the
 * getters QML reads, and signals changes by section.
 */
#include "app/theme/focus_theme.h"

#include "app/utils/qml_singletons.h"

namespace zorvan {

namespace {

MonoTheme themeFor(ThemeMode mode)
{
    // Every mode but light gives a dark theme; oled also sets the second flag.
    return mode == ThemeMode::light ? monoTheme(false) : monoTheme(true, mode == ThemeMode::oled);
}

} // namespace

FocusTheme::FocusTheme(Options options, QObject *parent)
    : QObject(parent), m_options(options), m_palette(monoPalette(options.mode)), m_theme(themeFor(options.mode))
{
    m_sections.remember();
}

FocusTheme *FocusTheme::create(QQmlEngine *, QJSEngine *engine)
{
    return QmlSingletons::take<FocusTheme>(engine);
}

void FocusTheme::setOptions(Options options)
{
    // Options, palette and theme all change before notify(), because the section getters read all
    // three and would otherwise mix old and new values.
    m_options = options;
    m_palette = monoPalette(options.mode);
    m_theme = themeFor(options.mode);
    m_sections.notify();
}

QColor FocusTheme::airingFill() const
{
    return zorvan::airingFill(m_palette);
}

QVariantMap FocusTheme::groupItemRadii(int index, int count) const
{
    const CornerRadii radii = zorvan::groupItemRadii(tokens(), index, count);
    return {{QStringLiteral("topLeft"), radii.topLeft},
            {QStringLiteral("topRight"), radii.topRight},
            {QStringLiteral("bottomLeft"), radii.bottomLeft},
            {QStringLiteral("bottomRight"), radii.bottomRight}};
}

QColor airingFill(const MonoPalette &palette)
{
    constexpr double alpha = 0.08;
    const QColor over = palette.text.toRgb();
    const QColor under = palette.surface.toRgb();
    // Mixed per channel: text 1.0 over surface 0.1 gives 0.08 + 0.092 = 0.172. The result needs no
    // blending when drawn.
    const auto mix = [](double top, double bottom) { return top * alpha + bottom * (1 - alpha); };
    return QColor::fromRgbF(float(mix(over.redF(), under.redF())), float(mix(over.greenF(), under.greenF())),
                            float(mix(over.blueF(), under.blueF())));
}

} // namespace zorvan
