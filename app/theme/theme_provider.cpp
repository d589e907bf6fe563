/*
 * Resolves the user's theme mode against the platform's brightness and hands the resulting variant
 * to a FocusTheme. Stored values come in through the settings binding or reload, and both pass
 * through syncThemeMode, which updates m_mode and emits changed. followThemeProvider answers that
 * signal by asking for the effective variant again. After dispose, new modes are ignored and
 * changed is no longer emitted.
 */
#include "app/theme/theme_provider.h"

#include "app/services/settings/preference_services.h"
#include "app/services/settings/settings_binding_owner.h"
#include "app/services/settings/settings_service.h"
#include "app/theme/focus_theme.h"
#include "app/utils/async/task_helpers.h"

#include <QGuiApplication>
#include <QPalette>

namespace zorvan {

ThemeProvider::ThemeProvider(PreferenceServices &preferences, QObject *parent)
    : QObject(parent), m_preferences(preferences)
{
    // Sets m_mode directly, without a signal: nothing can be connected to changed while the object
    // is still being constructed.
    if (const auto settings = preferences.settingsOrNull())
        m_mode = SettingsCatalogue::themeMode.readFrom(*settings);
    m_binding = std::make_unique<SettingsBindingOwner>(
            preferences,
            [this](SettingsService &settings) { syncThemeMode(SettingsCatalogue::themeMode.readFrom(settings)); },
            SettingsBindingOwner::prefList(SettingsCatalogue::themeMode));
    runDetached(m_binding->bind(), QStringLiteral("ThemeProvider: binding \"theme_mode\" failed"));
}

ThemeProvider::~ThemeProvider()
{
    m_life.end();
    dispose();
}

MaterialThemeMode ThemeProvider::materialThemeMode() const
{
    switch (m_mode) {
    case ThemeMode::system:
        return MaterialThemeMode::system;
    case ThemeMode::light:
        return MaterialThemeMode::light;
    case ThemeMode::dark:
    case ThemeMode::oled:
        break;
    }
    return MaterialThemeMode::dark;
}

MonoTheme ThemeProvider::darkThemeFor(ThemeMode mode)
{
    return monoTheme(true, mode == ThemeMode::oled);
}

ThemeMode ThemeProvider::effectiveVariant(bool platformDark) const
{
    const MaterialThemeMode material = materialThemeMode();
    const bool dark = material == MaterialThemeMode::dark || (material == MaterialThemeMode::system && platformDark);
    if (!dark)
        return ThemeMode::light;
    // materialThemeMode reports dark for both dark and oled, so m_mode has to tell them apart. The
    // system mode on a dark platform therefore gives dark, never oled.
    return m_mode == ThemeMode::oled ? ThemeMode::oled : ThemeMode::dark;
}

MonoTheme ThemeProvider::effectiveTheme(bool platformDark) const
{
    return effectiveVariant(platformDark) == ThemeMode::light ? lightTheme() : darkTheme();
}

QCoro::Task<void> ThemeProvider::reload()
{
    co_await m_life.guard(m_binding->bind());
    // The provider may have been disposed while the coroutine was suspended, so the flag is
    // checked again before the settings are read.
    if (m_disposed)
        co_return;
    if (const auto settings = m_preferences.settingsOrNull())
        syncThemeMode(SettingsCatalogue::themeMode.readFrom(*settings), true);
}

void ThemeProvider::platformBrightnessChanged()
{
    // With a fixed mode the platform's brightness does not alter the variant, so a signal would
    // just cause needless work.
    if (!m_disposed && m_mode == ThemeMode::system)
        Q_EMIT changed();
}

void ThemeProvider::dispose()
{
    // Makes a second call harmless: the destructor calls dispose even when the owner already has.
    if (m_disposed)
        return;
    m_disposed = true;
    m_binding->dispose();
}

void ThemeProvider::syncThemeMode(ThemeMode mode, bool forceNotify)
{
    if (m_disposed)
        return;
    // Compared before m_mode is overwritten, and m_mode is set before the signal, so slots that
    // query the provider see the new mode.
    const bool differs = mode != m_mode;
    m_mode = mode;
    if (differs || forceNotify)
        Q_EMIT changed();
}

namespace {

bool platformIsDark()
{
    // Lightness runs from 0 to 255, so a window colour in the lower half counts as dark.
    return QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
}

} // namespace

void followThemeProvider(ThemeProvider &provider, FocusTheme &theme)
{
    const auto apply = [&provider, &theme] {
        // Starts from the current options and replaces the mode alone, which leaves the other
        // options as they are.
        FocusTheme::Options options = theme.options();
        options.mode = provider.effectiveVariant(platformIsDark());
        theme.setOptions(options);
    };
    // The connection below covers later changes only, so the present state is applied once by
    // hand.
    apply();
    QObject::connect(&provider, &ThemeProvider::changed, &theme, apply);
    // The platform's brightness reaches the application as a new palette.
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        // Goes through the provider instead of calling apply directly, so a palette change has an
        // effect only while the mode is system.
        QObject::connect(app, &QGuiApplication::paletteChanged, &provider,
                         [&provider] { provider.platformBrightnessChanged(); });
    }
}

} // namespace zorvan
