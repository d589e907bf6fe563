/*
 * Gives the player controls typed access to the user's settings, read anew from the settings
 * service on each call, with no copy kept here. The plain getters go through settings(), which
 * throws when there are no preferences, so callers check ready() first or supply a default
 * themselves. The getters ending in Value make that check and carry their own fallback. The two
 * navigation checks work from the preferences directly and need no ready().
 */
#include "app/video_controls/overlay/controls_settings.h"

#include "app/services/settings/preference_services.h"
#include "app/services/settings/settings_service.h"
#include "app/utils/errors.h"
#include "app/utils/platform_detector.h"
#include "app/video_controls/player_navigation.h"

namespace zorvan {

// Needs both the preferences object and settings it has already loaded.
bool ControlsSettings::ready() const
{
    return m_preferences && m_preferences->settingsOrNull();
}

// The throw covers only absent preferences; it does not test whether the settings have loaded,
// which ready() does.
SettingsService &ControlsSettings::settings() const
{
    if (!m_preferences)
        throw StateError(QStringLiteral("SettingsService has not been initialized. Call SettingsService.getInstance() "
                                        "first."));
    return m_preferences->settingsInstance();
}

int ControlsSettings::seekTimeSmall() const
{
    return int(settings().read(SettingsService::seekTimeSmall));
}

int ControlsSettings::rewindOnResume() const
{
    return int(settings().read(SettingsService::rewindOnResume));
}

int ControlsSettings::audioSyncOffset() const
{
    return int(settings().read(SettingsService::audioSyncOffset));
}

int ControlsSettings::subtitleSyncOffset() const
{
    return int(settings().read(SettingsService::subtitleSyncOffset));
}

bool ControlsSettings::isRotationLocked() const
{
    return settings().read(SettingsService::rotationLocked);
}

bool ControlsSettings::autoSkipIntro() const
{
    return settings().read(SettingsService::autoSkipIntro);
}

bool ControlsSettings::autoSkipCredits() const
{
    return settings().read(SettingsService::autoSkipCredits);
}

int ControlsSettings::autoSkipDelay() const
{
    return int(settings().read(SettingsService::autoSkipDelay));
}

bool ControlsSettings::showPerformanceOverlay() const
{
    return settings().read(SettingsService::showPerformanceOverlay);
}

bool ControlsSettings::autoHidePerformanceOverlay() const
{
    return settings().read(SettingsService::autoHidePerformanceOverlay);
}

bool ControlsSettings::clickVideoTogglesPlayback() const
{
    return settings().read(SettingsService::clickVideoTogglesPlayback);
}

bool ControlsSettings::showChapterMarkersOnTimeline() const
{
    return settings().read(SettingsService::showChapterMarkersOnTimeline);
}

bool ControlsSettings::showPerformanceOverlayValue() const
{
    // Hidden until the settings are ready; the short circuit also keeps the getter from throwing.
    return ready() && showPerformanceOverlay();
}

bool ControlsSettings::autoHidePerformanceOverlayValue() const
{
    // The fallback is the opposite of the one above: auto-hide counts as on until the settings are
    // ready.
    return !ready() || autoHidePerformanceOverlay();
}

bool ControlsSettings::navigationSettingEnabled() const
{
    // Absent preferences count as disabled instead of throwing.
    return m_preferences && videoPlayerNavigationPreference(*m_preferences);
}

bool ControlsSettings::directionalNavigationEnabled() const
{
    // On a TV, directional navigation is on whatever the setting says.
    return navigationSettingEnabled() || PlatformDetector::isTV();
}

} // namespace zorvan
