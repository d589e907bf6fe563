/*
 * Each change of fit mode, zoom or area size is stored in a member first, then updateVideoFilter()
 * is asked for a pass that reads those members afresh. It starts runUpdateLoop(), or marks one
 * more pass as wanted when a loop is already running. A pass works out the player properties in
 * applyVideoFilter() and hands them to applyProperty(), which skips a value the player has already
 * taken. Size changes come through a debouncer first. The coroutines hold a life token across
 * their waits, because the manager can be destroyed while a player write is in flight.
 */
#include "app/services/playback/video_filter_manager.h"

#include "app/mpv/player.h"
#include "app/services/platform/ambient_lighting_service.h"
#include "app/services/playback/player_services_log.h"
#include "app/utils/async/task_helpers.h"
#include "app/utils/json/json_utils.h"
#include "app/utils/logging/app_logger.h"

#include <algorithm>
#include <cmath>

namespace zorvan {

namespace {
constexpr double kZoomTolerance = 0.0001;
}

VideoFilterManager::VideoFilterManager(Player &player, int boxFitMode, std::optional<QSizeF> playerSize,
                                       std::function<void(int)> onBoxFitModeChanged)
    : m_player(player),
      m_boxFitMode(std::clamp(boxFitMode, 0, 2)),
      m_playerSize(playerSize),
      m_onBoxFitModeChanged(std::move(onBoxFitModeChanged))
{}

VideoFilterManager::~VideoFilterManager()
{
    dispose();
}

double VideoFilterManager::normalizeZoomScale(double scale)
{
    // NaN and infinity become 1.0 first, since std::clamp passes NaN through and rounding it has
    // no defined result. 1.237 gives 124 and so 1.24; 3.0 is cut to 2.0.
    const double clamped = std::clamp(std::isfinite(scale) ? scale : 1.0, 0.5, 2.0);
    const long long percent = std::llround(clamped * 100);
    return percent == 100 ? 1.0 : double(percent) / 100.0;
}

double VideoFilterManager::snapPinchZoomScale(double scale)
{
    if (!std::isfinite(scale))
        return scale;
    // The band is measured on the rounded percent: 1.034 gives 103 and snaps to 1.0, 1.036 gives
    // 104 and stays 1.036.
    const long long percent = std::llround(scale * 100);
    return std::llabs(percent - 100) <= 3 ? 1.0 : scale;
}

double VideoFilterManager::videoZoomPropertyForScale(double scale)
{
    const double normalized = normalizeZoomScale(scale);
    // The player takes zoom as a power of two: 2.0 becomes 1, 0.5 becomes -1 and 1.5 about 0.585.
    return normalized == 1.0 ? 0.0 : std::log(normalized) / std::log(2.0);
}

void VideoFilterManager::setBoxFitMode(int mode)
{
    const int clamped = std::clamp(mode, 0, 2);
    // An out-of-range mode is clamped before the comparison, so 5 while in mode 2 changes nothing.
    // Unlike cycleBoxFitMode(), this path does not run the fit callback.
    if (clamped == m_boxFitMode)
        return;
    m_boxFitMode = clamped;
    updateVideoFilter();
}

void VideoFilterManager::cycleBoxFitMode()
{
    m_boxFitMode = (m_boxFitMode + 1) % 3;
    if (m_onBoxFitModeChanged)
        m_onBoxFitModeChanged(m_boxFitMode);
    updateVideoFilter();
}

double VideoFilterManager::setZoomScale(double scale)
{
    const double normalized = normalizeZoomScale(scale);
    // The comparison comes after rounding, so small pinch movements within the same percent start
    // no pass. Exact equality works because equal percents give equal doubles.
    if (normalized == m_zoomScale)
        return m_zoomScale;
    m_zoomScale = normalized;
    updateVideoFilter();
    return m_zoomScale;
}

void VideoFilterManager::resetToContain()
{
    if (m_boxFitMode == 0 && std::abs(m_zoomScale - 1.0) <= kZoomTolerance)
        return;
    m_boxFitMode = 0;
    m_zoomScale = 1.0;
    updateVideoFilter();
}

void VideoFilterManager::updatePlayerSize(QSizeF size)
{
    // The stored size stays put when a change is ignored, so slow drift is measured from the last
    // accepted size and gets through once it exceeds 0.1 in either direction.
    if (m_playerSize && std::abs(m_playerSize->width() - size.width()) <= 0.1
        && std::abs(m_playerSize->height() - size.height()) <= 0.1)
        return;
    m_playerSize = size;
    debouncedUpdateVideoFilter();
}

void VideoFilterManager::debouncedUpdateVideoFilter()
{
    const auto trailing = [this] {
        if (!m_trailingUpdateWanted)
            return;
        m_trailingUpdateWanted = false;
        updateVideoFilter();
    };
    // The first call of a burst is applied at once; later ones only ask for a trailing update.
    // Clearing the flag here keeps a lone call from being applied a second time when the trailing
    // function runs.
    if (!m_debounce.isPending()) {
        m_trailingUpdateWanted = false;
        updateVideoFilter();
    } else {
        m_trailingUpdateWanted = true;
    }
    m_debounce.run(trailing);
}

SharedFuture<void> VideoFilterManager::updateVideoFilter()
{
    if (m_loopRunning) {
        m_updateRequested = true;
        return m_updateLoop ? *m_updateLoop : SharedFuture<void>::completed();
    }
    // Set before the loop is created, because a QCoro task runs at once up to its first real wait
    // and may call back into this method.
    m_loopRunning = true;
    SharedFuture<void> loop = share(runUpdateLoop());
    // The loop may already have finished without waiting. It has then cleared both members, and
    // storing its future now would leave a finished loop behind as the current one.
    if (m_loopRunning)
        m_updateLoop = loop;
    return loop;
}

QCoro::Task<void> VideoFilterManager::runUpdateLoop()
{
    const LifeGuard::Token life = m_life.token();
    do {
        // Cleared before the pass, not after it, so a request made while the pass waits is kept.
        // Ten requests during one pass lead to one further pass.
        m_updateRequested = false;
        co_await life.guard(applyVideoFilter());
    } while (m_updateRequested);
    m_loopRunning = false;
    m_updateLoop.reset();
}

bool VideoFilterManager::ambientLightingOn() const
{
    return ambientLightingService && ambientLightingService->isEnabled();
}

QCoro::Task<void> VideoFilterManager::applyVideoFilter()
{
    // The inputs are copied before the first wait, so that all properties of a pass belong to the
    // same state. Later changes get a pass of their own.
    const LifeGuard::Token life = m_life.token();
    const int mode = m_boxFitMode;
    const double zoom = m_zoomScale;
    const std::optional<QSizeF> size = m_playerSize;
    const bool ambient = ambientLightingOn();
    try {
        std::optional<QString> aspect;
        // "no" lifts an earlier override. With ambient lighting on, the property is left alone
        // unless stretch mode sets a ratio below.
        if (!ambient)
            aspect = QStringLiteral("no");
        if (mode == 2 && size && size->width() > 0 && size->height() > 0) {
            // Stretch gives the video the shape of the player area, so 1920 by 800 yields 2.4.
            // Without a usable size the choice made above stands.
            const double ratio = size->width() / size->height();
            if (std::isfinite(ratio) && ratio > 0) {
                aspect = json_utils::realText(ratio);
                appLogger(lcPlayerServices())
                        .debug(QStringLiteral("Stretch mode: aspect-override=%1 (player: %2x%3)")
                                       .arg(*aspect, json_utils::realText(size->width()),
                                            json_utils::realText(size->height())));
            }
        }
        if (aspect)
            co_await applyProperty(QStringLiteral("video-aspect-override"), *aspect);
        if (!life.alive())
            co_return;
        // Drops the remembered value while ambient lighting is on, so the next pass that has an
        // aspect writes it even if the text is unchanged.
        if (ambient)
            m_appliedProperties.remove(QStringLiteral("video-aspect-override"));
        const bool margins = mode == 1 || zoom > 1.0001;
        co_await applyProperty(QStringLiteral("sub-ass-force-margins"),
                               margins ? QStringLiteral("yes") : QStringLiteral("no"));
        if (!life.alive())
            co_return;
        co_await applyProperty(QStringLiteral("panscan"), mode == 1 ? QStringLiteral("1.0") : QStringLiteral("0"));
        if (!life.alive())
            co_return;
        co_await applyProperty(QStringLiteral("video-zoom"), json_utils::realText(videoZoomPropertyForScale(zoom)));
    } catch (...) {
        // A failed write ends this pass, leaving the properties after it untouched. The error
        // stops here, so the loop can still run a requested further pass.
        appLogger(lcPlayerServices())
                .warning(QStringLiteral("Failed to update video filter"), errorText(std::current_exception()));
    }
}

QCoro::Task<void> VideoFilterManager::applyProperty(QString name, QString value)
{
    const auto applied = m_appliedProperties.constFind(name);
    if (applied != m_appliedProperties.constEnd() && *applied == value)
        co_return;
    // Forgotten before the write and recorded only after it succeeds, so a failed value is not
    // taken as applied and the next pass tries it again.
    m_appliedProperties.remove(name);
    const LifeGuard::Token life = m_life.token();
    co_await m_player.setProperty(name, value);
    if (life.alive())
        m_appliedProperties.insert(name, value);
}

void VideoFilterManager::enterPipMode()
{
    if (ambientLightingOn()) {
        pipDisabledAmbientLighting = true;
        runDetached(ambientLightingService->disable(), QStringLiteral("Ambient lighting switch-off failed"));
    }
    bool parked = false;
    // Only values away from the default are parked, so a repeated call that finds mode 0 and zoom
    // 1.0 does not overwrite what was parked earlier.
    if (m_boxFitMode != 0) {
        m_fitModeBeforePip = m_boxFitMode;
        m_boxFitMode = 0;
        parked = true;
    }
    if (std::abs(m_zoomScale - 1.0) > kZoomTolerance) {
        m_zoomBeforePip = m_zoomScale;
        m_zoomScale = 1.0;
        parked = true;
    }
    if (parked)
        updateVideoFilter();
}

// Puts back only what was parked, and does nothing otherwise. The ambient lighting flag is left
// for the caller to read and clear.
void VideoFilterManager::exitPipMode()
{
    bool restored = false;
    if (m_fitModeBeforePip) {
        m_boxFitMode = *m_fitModeBeforePip;
        m_fitModeBeforePip.reset();
        restored = true;
    }
    if (m_zoomBeforePip) {
        m_zoomScale = normalizeZoomScale(*m_zoomBeforePip);
        m_zoomBeforePip.reset();
        restored = true;
    }
    if (restored)
        updateVideoFilter();
}

// Drops a waiting trailing update, whose function holds this object. It does not stop a running
// loop, and calling it twice is harmless.
void VideoFilterManager::dispose()
{
    m_debounce.cancel();
    m_trailingUpdateWanted = false;
}

} // namespace zorvan
