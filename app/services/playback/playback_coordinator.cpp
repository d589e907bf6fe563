/*
 * Each claim runs the registered stop callbacks of the competing kinds, one after the other, and
 * finishes when they have finished. A claim does not empty a slot; that is left to the unregister
 * calls, which compare owners.
 */
#include "app/services/playback/playback_coordinator.h"

#include "app/services/playback/playback_report_log.h"
#include "app/utils/logging/app_logger.h"

namespace zorvan {

QCoro::Task<void> PlaybackCoordinator::claimVideo()
{
    co_await stopAll();
}

QCoro::Task<void> PlaybackCoordinator::stopAll()
{
    co_await stop(m_music, QStringLiteral("music"));
    co_await stop(m_liveTv, QStringLiteral("live TV"));
}

QCoro::Task<void> PlaybackCoordinator::claimMusic()
{
    co_await stop(m_liveTv, QStringLiteral("live TV"));
}

QCoro::Task<void> PlaybackCoordinator::claimLiveTv()
{
    co_await stop(m_music, QStringLiteral("music"));
}

void PlaybackCoordinator::unregisterMusicSession(const void *owner)
{
    if (m_music && m_music->owner == owner)
        m_music.reset();
}

void PlaybackCoordinator::unregisterLiveTvSession(const void *owner)
{
    if (m_liveTv && m_liveTv->owner == owner)
        m_liveTv.reset();
}

// Takes the callback by value: a session may unregister itself while it stops, which resets the
// slot, and the copy keeps the running function and its captures alive. A failure ends here, so
// stopAll() still goes on to live TV.
QCoro::Task<void> PlaybackCoordinator::stop(std::optional<PlaybackStopCallback> callback, QString label)
{
    if (!callback || !callback->stop)
        co_return;
    std::exception_ptr failure;
    try {
        co_await callback->stop();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        appLogger(lcPlaybackReports())
                .warning(QStringLiteral("PlaybackCoordinator: ") + label + QStringLiteral(" session teardown failed"),
                         errorText(failure));
}

} // namespace zorvan
