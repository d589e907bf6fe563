#include "app/theme/focus_theme.h"

#include "app/utils/qml_singletons.h"

namespace zorvan {

namespace {

MonoTheme themeFor(ThemeMode mode)
{
    return mode == ThemeMode::light ? monoTheme(false) : monoTheme(true, mode == ThemeMode::oled);
}

} // namespace

FocusTheme::FocusTheme(Options options, QObject *parent)
    : QObject(parent), m_options(options), m_palette(monoPalette(options.mode)), m_theme(themeFor(options.mode))
{}

FocusTheme *FocusTheme::create(QQmlEngine *, QJSEngine *engine)
{
    return QmlSingletons::take<FocusTheme>(engine);
}

void FocusTheme::setOptions(Options options)
{
    m_options = options;
    m_palette = monoPalette(options.mode);
    m_theme = themeFor(options.mode);
    Q_EMIT themeChanged();
}

} // namespace zorvan
