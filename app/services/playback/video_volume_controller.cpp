#include "app/services/playback/video_volume_controller.h"

#include "app/mpv/player.h"
#include "app/services/playback/player_services_log.h"
#include "app/services/settings/preference_services.h"
#include "app/services/settings/settings_service.h"
#include "app/utils/async/task_helpers.h"
#include "app/utils/logging/app_logger.h"

#include <algorithm>
#include <cmath>

namespace zorvan {

VideoVolumeController::VideoVolumeController(Player &player, PreferenceServices &preferences, double startVolume,
                                             QObject *parent)
    : QObject(parent),
      m_player(player),
      m_preferences(preferences),
      m_value(0),
      m_preferredVolume(startVolume),
      m_lastApplied(0)
{
    m_value = clamp(std::isfinite(startVolume) ? startVolume : SettingsService::volume.defaultValue);
    m_lastApplied = m_value;
    m_observation = player.streams().volume.listen([this](const double &reported) {
        if (m_disposed || isWriting() || !std::isfinite(reported))
            return;
        setValue(clamp(reported));
    });
}

VideoVolumeController::~VideoVolumeController()
{
    m_life.end();
}

double VideoVolumeController::maxVolume() const
{
    const std::shared_ptr<SettingsService> settings = m_preferences.settingsOrNull();
    return settings ? double(settings->read(SettingsService::maxVolume)) : 100.0;
}

double VideoVolumeController::clamp(double volume) const
{
    return std::clamp(volume, 0.0, maxVolume());
}

void VideoVolumeController::preview(double volume)
{
    if (m_disposed || !std::isfinite(volume))
        return;
    apply(clamp(volume), std::nullopt);
}

void VideoVolumeController::commit(double volume)
{
    if (m_disposed || !std::isfinite(volume))
        return;
    const double clamped = clamp(volume);
    apply(clamped, clamped);
}

void VideoVolumeController::adjust(double delta)
{
    if (m_disposed || !std::isfinite(delta))
        return;
    const double clamped = clamp(m_value + delta);
    apply(clamped, clamped);
}

void VideoVolumeController::toggleMute()
{
    if (m_disposed)
        return;
    if (m_value > 0) {
        m_preferredVolume = m_value;
        apply(0, m_value);
        return;
    }
    const bool usable = std::isfinite(m_preferredVolume) && m_preferredVolume > 0;
    const double restored = clamp(usable ? m_preferredVolume : SettingsService::volume.defaultValue);
    apply(restored, restored);
}

void VideoVolumeController::dispose()
{
    m_disposed = true;
    m_observation = {};
    m_waiting.reset();
}

void VideoVolumeController::setValue(double value)
{
    if (value == m_value)
        return;
    m_value = value;
    Q_EMIT valueChanged();
}

void VideoVolumeController::apply(double volume, std::optional<double> store)
{
    setValue(volume);
    if (m_inFlight && m_inFlight->volume == volume) {
        // The player is taking this volume already; a store wish joins it.
        m_waiting.reset();
        if (store)
            m_inFlight->store = store;
        return;
    }
    if (m_inFlight) {
        m_waiting = Request{volume, store};
        return;
    }
    start(Request{volume, store});
}

void VideoVolumeController::start(Request request)
{
    m_inFlight = request;
    runDetached(write(request), QStringLiteral("Video volume transition failed unexpectedly"));
}

QCoro::Task<void> VideoVolumeController::write(Request request)
{
    const LifeGuard::Token life = m_life.token();
    bool applied = false;
    try {
        co_await m_player.setVolume(request.volume);
        applied = true;
    } catch (...) {
        appLogger(lcPlayerServices())
                .warning(QStringLiteral("Video volume apply failed"), errorText(std::current_exception()));
    }
    if (!life.alive() || m_disposed)
        co_return;
    // The request may have been joined by a store wish meanwhile.
    const std::optional<double> store = m_inFlight ? m_inFlight->store : request.store;
    m_inFlight.reset();
    if (applied) {
        m_lastApplied = request.volume;
    } else if (!m_waiting) {
        setValue(m_lastApplied);
    }
    if (m_waiting) {
        Request next = *std::exchange(m_waiting, std::nullopt);
        start(next);
        co_return;
    }
    if (!applied || !store)
        co_return;
    const std::shared_ptr<SettingsService> settings = m_preferences.settingsOrNull();
    if (!settings)
        co_return;
    try {
        co_await settings->write(SettingsService::volume, *store);
    } catch (...) {
        appLogger(lcPlayerServices())
                .warning(QStringLiteral("Video volume persistence failed"), errorText(std::current_exception()));
    }
}

} // namespace zorvan
