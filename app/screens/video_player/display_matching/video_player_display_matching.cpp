// The screen's side of display matching: the video's characteristics handed
// to the display mode service at the first frame and on entering full screen,
// the display put back on leaving it, and the window in which pauses of the
// transport controls are held off while the display switches.

#include "app/screens/video_player/video_player_display_matching.h"
#include "app/screens/video_player/frame_rate_matcher.h"
#include "app/screens/video_player/video_player_log.h"
#include "app/screens/video_player/video_player_screen_state.h"
#include "app/screens/video_player/video_player_session.h"

#include "app/services/platform/display_mode_service.h"
#include "app/utils/async/task_helpers.h"
#include "app/utils/logging/app_logger.h"

namespace zorvan {

VideoPlayerDisplayMatching::VideoPlayerDisplayMatching(VideoPlayerScreenState &screen)
    : QObject(&screen), m_screen(screen)
{}

VideoPlayerDisplayMatching::~VideoPlayerDisplayMatching() = default;

namespace {

std::optional<double> realProperty(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    bool ok = false;
    const double value = text->trimmed().toDouble(&ok);
    return ok ? std::optional<double>(value) : std::nullopt;
}

} // namespace

QCoro::Task<void> VideoPlayerDisplayMatching::applyDisplayMatching()
{
    const std::shared_ptr<Player> player = m_screen.sharedPlayer();
    const std::shared_ptr<DisplayModeService> service = m_displayMode;
    if (!player || !service)
        co_return;
    const LifeGuard::Token alive = m_screen.screenLife().token();
    try {
        std::optional<MediaDisplayCriteria> criteria;
        if (!m_screen.isTranscoding()) {
            if (const std::optional<MediaSourceInfo> info = m_screen.session()->currentMediaInfo())
                criteria = info->displayCriteria;
        }
        const std::optional<double> containerFps =
                realProperty(co_await player->getProperty(QStringLiteral("container-fps")));
        const std::optional<double> signalPeak =
                realProperty(co_await player->getProperty(QStringLiteral("video-params/sig-peak")));
        // The player's answers can come after the screen and the window's
        // services have gone (the last replies delivered at exit).
        if (!alive.alive())
            co_return;
        const std::chrono::milliseconds delay =
                co_await service->applyDisplayMatching(criteria, containerFps, signalPeak);
        if (!alive.alive())
            co_return;
        // Playback goes on; only the first-frame marking waits for the display to settle.
        if (delay.count() > 0)
            co_await sleepFor(delay.count());
    } catch (...) {
        appLogger(lcVideoPlayer())
                .warning(QStringLiteral("Failed to apply display mode matching"), errorText(std::current_exception()));
    }
}

namespace {

// Runs to its end even when the screen goes meanwhile: the display is restored either way.
QCoro::Task<void> videoPlayerRestoreDisplayMode(std::shared_ptr<DisplayModeService> service,
                                                std::shared_ptr<Player> player)
{
    if (!service || !(service->modeChanged() || service->hdrChanged()))
        co_return;
    try {
        if (service->hdrChanged() && player) {
            co_await player->setProperty(QStringLiteral("target-colorspace-hint"), QStringLiteral("no"));
            co_await sleepFor(200);
        }
        co_await service->restoreAll();
    } catch (...) {
        appLogger(lcVideoPlayer())
                .warning(QStringLiteral("Failed to restore display mode"), errorText(std::current_exception()));
    }
}

} // namespace

QCoro::Task<void> VideoPlayerDisplayMatching::restoreDisplayMode()
{
    return videoPlayerRestoreDisplayMode(m_displayMode, m_screen.sharedPlayer());
}

void VideoPlayerDisplayMatching::onFullscreenChanged(bool fullscreen)
{
    if (!m_displayMode)
        return;
    const bool changed = m_displayMode->modeChanged() || m_displayMode->hdrChanged();
    if (!fullscreen) {
        if (changed)
            runDetached(restoreDisplayMode(), QStringLiteral("Failed to restore display mode"));
        return;
    }
    if (m_screen.videoReady() && !changed)
        runDetached(applyDisplayMatching(), QStringLiteral("Failed to apply display mode matching"));
}

bool VideoPlayerDisplayMatching::frameRateMatcherSuppressesPause() const
{
    return m_frameRateMatcher && m_frameRateMatcher->suppressesMediaPause();
}

void VideoPlayerDisplayMatching::disposeFrameRateMatcher()
{
    if (m_frameRateMatcher)
        m_frameRateMatcher->dispose();
}

} // namespace zorvan
