/*
 * Keeps one volume value and pushes each change to the player and to the settings. Steps and mute
 * both end in apply(), which clamps, signals, and starts the two writes without waiting for them.
 * The upper limit is read from the settings on every call, so a changed limit takes effect at the
 * next step or mute.
 */
#include "app/services/video_volume_controller.h"

#include "app/mpv/player.h"
#include "app/services/preference_services.h"
#include "app/services/settings_service.h"
#include "app/utils/task_helpers.h"

#include <algorithm>
#include <cmath>

namespace zorvan {

VideoVolumeController::VideoVolumeController(Player &player, PreferenceServices &preferences, double startVolume,
                                             QObject *parent)
    : QObject(parent),
      m_player(player),
      m_preferences(preferences),
      m_value(startVolume),
      m_preferredVolume(startVolume)
{
    // std::clamp would pass a NaN through, hence the finite check first. The remembered volume
    // keeps the raw start value, which is why toggleMute() tests it before use.
    m_value = std::clamp(std::isfinite(startVolume) ? startVolume : 100.0, 0.0, maxVolume());
}

VideoVolumeController::~VideoVolumeController() = default;

double VideoVolumeController::maxVolume() const
{
    const std::shared_ptr<SettingsService> settings = m_preferences.settingsOrNull();
    return settings ? double(settings->read(SettingsService::maxVolume)) : 100.0;
}

void VideoVolumeController::adjust(double delta)
{
    if (m_disposed || !std::isfinite(delta))
        return;
    apply(m_value + delta);
}

void VideoVolumeController::toggleMute()
{
    if (m_disposed)
        return;
    if (m_value > 0) {
        // Has to be stored before apply(0) overwrites m_value; 70 goes to 0 and the next toggle
        // brings back 70.
        m_preferredVolume = m_value;
        apply(0);
        return;
    }
    const bool usable = std::isfinite(m_preferredVolume) && m_preferredVolume > 0;
    apply(usable ? m_preferredVolume : SettingsService::volume.defaultValue);
}

void VideoVolumeController::dispose()
{
    m_disposed = true;
}

void VideoVolumeController::apply(double volume)
{
    const double clamped = std::clamp(volume, 0.0, maxVolume());
    if (clamped != m_value) {
        m_value = clamped;
        Q_EMIT valueChanged();
    }
    // Runs even when the value did not change, so a step at either limit still sends the volume
    // again, without a signal.
    runDetached(m_player.setVolume(clamped), QStringLiteral("Video volume apply failed"));
    if (const std::shared_ptr<SettingsService> settings = m_preferences.settingsOrNull())
        runDetached(settings->write(SettingsService::volume, clamped),
                    QStringLiteral("Video volume persistence failed"));
}

} // namespace zorvan
