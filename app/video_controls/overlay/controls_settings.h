#pragma once

namespace zorvan {

class PreferenceServices;
class SettingsService;

// The settings the player controls read on demand. Each reader throws a
// StateError before the settings are ready; ready() tells, and the overlay
// values answer their defaults until then.
class ControlsSettings
{
public:
    void setPreferences(PreferenceServices *preferences) { m_preferences = preferences; }

    bool ready() const;
    SettingsService &settings() const;

    int seekTimeSmall() const;
    int rewindOnResume() const;
    int audioSyncOffset() const;
    int subtitleSyncOffset() const;
    bool isRotationLocked() const;
    bool autoSkipIntro() const;
    bool autoSkipCredits() const;
    int autoSkipDelay() const;
    bool showPerformanceOverlay() const;
    bool autoHidePerformanceOverlay() const;
    bool clickVideoTogglesPlayback() const;
    bool showChapterMarkersOnTimeline() const;
    // The two overlay settings for the layers: their defaults while the settings are not ready.
    bool showPerformanceOverlayValue() const;
    bool autoHidePerformanceOverlayValue() const;
    // The navigation setting, and the D-pad navigation of the player (it or a TV).
    bool navigationSettingEnabled() const;
    bool directionalNavigationEnabled() const;

private:
    PreferenceServices *m_preferences = nullptr;
};

} // namespace zorvan
