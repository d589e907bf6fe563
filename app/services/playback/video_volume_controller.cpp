/*
 * Requests from outside become a Transition, a target volume with or without a volume to store,
 * which schedule() places in a single waiting slot. It starts drain() if none is running; drain()
 * empties the slot, writes to the player, then to the setting, and repeats until nothing waits.
 * The shown, applied, preferred and persisted volumes are kept apart so that a failed write can be
 * rolled back and mute can be undone. m_draining tells the writer's own time from the time when
 * player reports are followed.
 */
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

namespace {
double finiteOr(double value, double fallback)
{
    // Needed before clamp(), since NaN compares false with both bounds and would pass through
    // std::clamp.
    return std::isfinite(value) ? value : fallback;
}
} // namespace

VideoVolumeController::VideoVolumeController(Player &player, PreferenceServices &preferences, double initialVolume,
                                             QObject *parent)
    : QObject(parent), m_player(player), m_preferences(preferences)
{
    const double fallback = SettingsService::volume.defaultValue;
    // clamp() reads the settings through m_preferences, so this can only run once the initializer
    // list has set that reference.
    m_volume = clamp(finiteOr(initialVolume, fallback));
    m_appliedVolume = m_volume;
    const std::shared_ptr<SettingsService> settings = m_preferences.settingsOrNull();
    const double stored = settings ? settings->read(SettingsService::volume) : fallback;
    m_preferredVolume = clamp(finiteOr(stored, fallback));
    m_persistedVolume = m_preferredVolume;
    // The player's volume stream carries values only, so there is no stream failure to report.
    m_volumeSubscription =
            player.streams().volume.listen([this](const double &reported) { handlePlayerVolume(reported); });
}

VideoVolumeController::~VideoVolumeController()
{
    dispose();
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

SharedFuture<void> VideoVolumeController::whenIdle() const
{
    return m_idleCompleter ? m_idleCompleter->future() : SharedFuture<void>::completed();
}

void VideoVolumeController::preview(double volume)
{
    if (m_disposed || !std::isfinite(volume))
        return;
    // With nothing to store, the preferred volume stays as it was, so toggleMute() can still
    // return to it after a drag down to 0.
    schedule(std::nullopt, clamp(volume));
}

void VideoVolumeController::commit(double volume)
{
    if (m_disposed || !std::isfinite(volume))
        return;
    const double clamped = clamp(volume);
    schedule(clamped, clamped);
}

void VideoVolumeController::adjust(double delta)
{
    if (m_disposed || !std::isfinite(delta))
        return;
    // Steps build on the shown volume, not on the one the player last took, so three quick steps
    // of 5 from 50 reach 65 even while the first write is still running.
    const double clamped = clamp(m_volume + delta);
    schedule(clamped, clamped);
}

void VideoVolumeController::toggleMute()
{
    if (m_disposed)
        return;
    if (m_volume > 0) {
        // Muting at 70 sends 0 to the player but stores 70, which also becomes the volume to
        // return to.
        schedule(m_volume, 0);
        return;
    }
    const bool usable = std::isfinite(m_preferredVolume) && m_preferredVolume > 0;
    const double restored = clamp(usable ? m_preferredVolume : SettingsService::volume.defaultValue);
    schedule(restored, restored);
}

void VideoVolumeController::dispose()
{
    if (m_disposed)
        return;
    // Set before the idle promise is completed, so that code resumed by it already finds the
    // controller inactive.
    m_disposed = true;
    m_pendingTransition.reset();
    m_volumeSubscription.cancel();
    if (std::optional<Promise<void>> idle = std::exchange(m_idleCompleter, std::nullopt))
        idle->setValue();
}

void VideoVolumeController::setDesiredVolume(double volume)
{
    if (m_disposed || volume == m_volume)
        return;
    m_volume = volume;
    Q_EMIT valueChanged();
}

void VideoVolumeController::handlePlayerVolume(double reported)
{
    // While the writer runs the reports are mostly echoes of its own writes.
    if (m_disposed || m_draining || !std::isfinite(reported))
        return;
    const double clamped = clamp(reported);
    // A reported volume counts as taken by the player and becomes the value a later failed write
    // falls back to. The preferred volume and the setting are not touched.
    m_appliedVolume = clamped;
    setDesiredVolume(clamped);
}

void VideoVolumeController::schedule(std::optional<double> persist, double target)
{
    if (m_disposed)
        return;
    if (persist) {
        persist = clamp(*persist);
        m_preferredVolume = *persist;
    }
    setDesiredVolume(target);
    const Transition transition{target, persist};
    // Repeating the running transition adds nothing, but only while the slot is empty. If 40 is
    // being written and 60 waits, a new 40 must replace the 60, or the player would end at 60.
    if (m_draining && !m_pendingTransition && m_activeTransition == transition)
        return;
    m_pendingTransition = transition;
    if (m_draining)
        return;
    // The flag and the promise must exist before drain() is called, because it can run to its end
    // without waiting and finishDraining() then clears both.
    m_draining = true;
    m_idleCompleter.emplace();
    runDetached(drain(), QStringLiteral("Video volume transition failed unexpectedly"), LogLevel::error);
}

QCoro::Task<void> VideoVolumeController::drain()
{
    // Once disposed, a write already in flight finishes but nothing after it happens.
    const LifeGuard::Token life = m_life.token();
    try {
        while (!m_disposed && m_pendingTransition) {
            // The slot is emptied before the write, so anything found in it afterwards is a newer
            // request.
            const Transition transition = *std::exchange(m_pendingTransition, std::nullopt);
            m_activeTransition = transition;
            bool applied = true;
            try {
                co_await life.guard(m_player.setVolume(transition.volume));
            } catch (...) {
                if (m_disposed)
                    co_return;
                applied = false;
                appLogger(lcPlayerServices())
                        .warning(QStringLiteral("Video volume apply failed"), errorText(std::current_exception()));
            }
            if (m_disposed)
                co_return;
            if (!applied) {
                // If the player last took 50 and a write of 80 fails, the shown volume returns to
                // 50. With a newer request waiting, the shown volume already belongs to that
                // request and is left alone.
                if (!m_pendingTransition) {
                    if (transition.persistVolume)
                        m_preferredVolume = m_persistedVolume;
                    setDesiredVolume(m_appliedVolume);
                }
                continue;
            }
            m_appliedVolume = transition.volume;
            if (m_pendingTransition || !transition.persistVolume)
                continue;
            const std::shared_ptr<SettingsService> settings = m_preferences.settingsOrNull();
            if (!settings)
                continue;
            try {
                co_await life.guard(settings->write(SettingsService::volume, *transition.persistVolume));
                if (m_disposed)
                    co_return;
                // Moves on only after the setting was written. A failed store keeps the older
                // value here, while the player stays at the new volume.
                m_persistedVolume = *transition.persistVolume;
            } catch (...) {
                if (m_disposed)
                    co_return;
                appLogger(lcPlayerServices())
                        .warning(QStringLiteral("Video volume persistence failed"),
                                 errorText(std::current_exception()));
            }
        }
    } catch (...) {
        if (!m_disposed)
            appLogger(lcPlayerServices())
                    .error(QStringLiteral("Video volume transition failed unexpectedly"),
                           errorText(std::current_exception()));
    }
    finishDraining();
}

void VideoVolumeController::finishDraining()
{
    if (m_disposed)
        return;
    // Cleared before the promise is completed, and the promise is taken out of its member first,
    // so code resumed by it can schedule a new transition with a fresh promise.
    m_draining = false;
    if (std::optional<Promise<void>> idle = std::exchange(m_idleCompleter, std::nullopt))
        idle->setValue();
}

} // namespace zorvan
