#pragma once

#include "app/services/settings/settings_enums.h"
#include "app/theme/mono_tokens.h"
#include "app/utils/async/life_guard.h"

#include <QCoroTask>
#include <QObject>

#include <memory>

namespace zorvan {

class FocusTheme;
class PreferenceServices;
class SettingsBindingOwner;

// The toolkit's own theme mode: which of the light and dark themes shows.
enum class MaterialThemeMode { system, light, dark };

// Holds the user's theme mode, bound to the setting "theme_mode", and tells
// the shell which theme to show. Starts as `system`; takes the stored mode at
// once when the settings are already initialised, else once they are bound.
// Created once among the root providers; UI thread only.
class ThemeProvider : public QObject
{
    Q_OBJECT

public:
    explicit ThemeProvider(PreferenceServices &preferences, QObject *parent = nullptr);
    ~ThemeProvider() override;

    ThemeMode mode() const { return m_mode; }
    MaterialThemeMode materialThemeMode() const;
    // The dark theme of the mode: OLED exactly when the mode is `oled`.
    MonoTheme darkTheme() const { return darkThemeFor(m_mode); }
    static MonoTheme darkThemeFor(ThemeMode mode);
    // The light theme the shell uses whatever the mode.
    static MonoTheme lightTheme() { return monoTheme(false); }
    // The theme on screen for a platform of the given brightness.
    MonoTheme effectiveTheme(bool platformDark) const;
    // The palette variant on screen (light, dark or oled) for that brightness.
    ThemeMode effectiveVariant(bool platformDark) const;

    // Awaits the settings binding and re-applies the stored mode, notifying
    // even when it did not change (after a settings import).
    QCoro::Task<void> reload();
    // The platform's brightness changed: notifies while the mode is `system`.
    void platformBrightnessChanged();
    void dispose();
    bool isDisposed() const { return m_disposed; }

Q_SIGNALS:
    void changed();

private:
    void syncThemeMode(ThemeMode mode, bool forceNotify = false);

    PreferenceServices &m_preferences;
    bool m_disposed = false;
    std::unique_ptr<SettingsBindingOwner> m_binding;
    ThemeMode m_mode = ThemeMode::system;
    LifeGuard m_life;
};

// Keeps `theme` (what QML reads) on the provider's variant for the platform's
// brightness, now and after every change of either. The link ends with either object.
void followThemeProvider(ThemeProvider &provider, FocusTheme &theme);

} // namespace zorvan
