// The player screen and the application's lifecycle: hiding and resuming,
// chained so that a resume never overtakes the hide before it; the wake lock
// and the end-of-item latch.

#include "app/screens/video_player/lifecycle/video_player_lifecycle.h"
#include "app/screens/video_player/exit/video_player_exit.h"
#include "app/screens/video_player/live_tv/video_player_live_tv.h"
#include "app/screens/video_player/media_controls/video_player_media_controls.h"
#include "app/screens/video_player/transport/video_player_transport.h"
#include "app/screens/video_player/video_player_log.h"
#include "app/screens/video_player/video_player_screen_state.h"
#include "app/screens/video_player/watch_together/video_player_watch_together_bridge.h"

#include "app/services/app_context.h"
#include "app/services/platform/pip_service.h"
#include "app/services/playback/media_controls_manager.h"
#include "app/utils/async/task_helpers.h"
#include "app/utils/logging/app_logger.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace zorvan {

VideoPlayerLifecycle::VideoPlayerLifecycle(VideoPlayerScreenState &screen) : QObject(&screen), m_screen(screen) {}

VideoPlayerLifecycle::~VideoPlayerLifecycle() = default;

// ---- wake lock -------------------------------------------------------------

WakelockController::WakelockController(Toggle toggle)
    : m_toggle(std::move(toggle)), m_chain(SharedFuture<void>::completed())
{}

SharedFuture<void> WakelockController::setEnabled(bool enabled)
{
    m_desired = enabled;
    auto step = [](WakelockController *self, SharedFuture<void> previous) -> QCoro::Task<void> {
        co_await previous;
        co_await self->reconcile();
    };
    m_chain = share(step(this, m_chain));
    return m_chain;
}

QCoro::Task<void> WakelockController::reconcile()
{
    while (!m_applied || *m_applied != m_desired) {
        const bool target = m_desired;
        try {
            if (m_toggle)
                co_await m_toggle(target);
            m_applied = target;
        } catch (...) {
            appLogger(lcVideoPlayer())
                    .warning(QStringLiteral("Wakelock ")
                                     + (target ? QStringLiteral("enable") : QStringLiteral("disable"))
                                     + QStringLiteral(" failed"),
                             errorText(std::current_exception()));
            if (m_desired == target)
                co_return;
        }
    }
}

namespace {

// The screen saver inhibit of the session bus: one cookie while enabled.
class ScreenSaverInhibit
{
public:
    QCoro::Task<void> toggle(bool enabled)
    {
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected() || !bus.interface()
            || !bus.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.ScreenSaver")))
            co_return;
        QDBusInterface screenSaver(QStringLiteral("org.freedesktop.ScreenSaver"),
                                   QStringLiteral("/org/freedesktop/ScreenSaver"),
                                   QStringLiteral("org.freedesktop.ScreenSaver"), bus);
        if (enabled == m_cookie.has_value())
            co_return;
        QDBusPendingCall call = enabled ? screenSaver.asyncCall(QStringLiteral("Inhibit"), QStringLiteral("Zorvan"),
                                                                QStringLiteral("Playing video"))
                                        : screenSaver.asyncCall(QStringLiteral("UnInhibit"), *m_cookie);
        auto *watcher = new QDBusPendingCallWatcher(call);
        Promise<void> done;
        SharedFuture<void> finished = done.future();
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                         [done](QDBusPendingCallWatcher *w) mutable {
                             done.setValue();
                             w->deleteLater();
                         });
        co_await finished;
        if (call.isError())
            throw StateError(QStringLiteral("Screen saver: ") + call.error().message());
        if (enabled)
            m_cookie = QDBusPendingReply<uint>(call).value();
        else
            m_cookie.reset();
    }

private:
    std::optional<uint> m_cookie;
};

} // namespace

WakelockController::Toggle WakelockController::screenSaverInhibitToggle()
{
    auto inhibit = std::make_shared<ScreenSaverInhibit>();
    return [inhibit](bool enabled) { return inhibit->toggle(enabled); };
}

// ---- end-of-item latch -----------------------------------------------------

void CompletionLatch::classifyPosition(bool autoPlayTimerActive, qint64 durationMs, qint64 positionMs,
                                       bool playNextVisible)
{
    if (durationMs > 0 && positionMs < durationMs - kThresholdMs)
        rearmIfClear(autoPlayTimerActive, playNextVisible);
}

void CompletionLatch::rearmIfClear(bool autoPlayTimerActive, bool playNextVisible)
{
    if (m_latched && !autoPlayTimerActive && !playNextVisible)
        m_latched = false;
}

// ---- lifecycle -------------------------------------------------------------

bool VideoPlayerLifecycle::shouldSkipForPip() const
{
    return m_screen.m_mediaControls->pipActive();
}

void VideoPlayerLifecycle::didChangeAppLifecycleState(AppLifecycleState state)
{
    switch (state) {
    case AppLifecycleState::detached:
        recordLifecycleState(QStringLiteral("detached"));
        // The application ends: the server learns the end of this playback
        // (the exit road waits for the report, at most 2 s).
        m_screen.m_exit->sendStoppedProgressOnce();
        if (!m_screen.isLiveTv() && m_screen.m_env.app)
            runDetached(m_screen.m_env.app->trackers().stopPlayback(), QStringLiteral("Tracker stop failed"));
        break;
    case AppLifecycleState::resumed:
        recordLifecycleState(QStringLiteral("resumed"));
        enqueueLifecycleTransition(QStringLiteral("resumed"), [this] { return handleAppResumed(); });
        break;
    case AppLifecycleState::inactive:
        recordLifecycleState(QStringLiteral("inactive"));
        break;
    case AppLifecycleState::hidden:
        recordLifecycleState(QStringLiteral("hidden"));
        enqueueLifecycleTransition(QStringLiteral("hidden"), [this] { return handleAppHidden(); });
        break;
    case AppLifecycleState::paused:
        if (shouldSkipForPip()) {
            recordLifecycleState(QStringLiteral("paused"), QStringLiteral("skipped_for_pip"));
            break;
        }
        if (m_screen.m_mediaControlsManager)
            runDetached(m_screen.m_mediaControlsManager->clear(), QStringLiteral("Failed to clear media controls"));
        m_screen.wakelockController().setEnabled(false);
        recordLifecycleState(QStringLiteral("paused"), QStringLiteral("backgrounded"));
        break;
    }
}

void VideoPlayerLifecycle::enqueueLifecycleTransition(const QString &name, std::function<QCoro::Task<void>()> action)
{
    auto step = [](VideoPlayerScreenState *self, LifeGuard::Token alive, SharedFuture<void> previous, QString name,
                   std::function<QCoro::Task<void>()> action) -> QCoro::Task<void> {
        try {
            co_await previous;
        } catch (...) {
            appLogger(lcVideoPlayer())
                    .warning(QStringLiteral("Previous lifecycle transition failed"),
                             errorText(std::current_exception()));
        }
        if (!alive.alive() || !self->isOpen())
            co_return;
        try {
            co_await action();
        } catch (...) {
            appLogger(lcVideoPlayer())
                    .warning(QStringLiteral("Lifecycle transition failed during ") + name,
                             errorText(std::current_exception()));
        }
    };
    m_screen.m_lifecycleTransitionChain = share(step(&m_screen, m_screen.screenLife().token(),
                                                     m_screen.m_lifecycleTransitionChain, name, std::move(action)));
}

void VideoPlayerLifecycle::recordLifecycleState(const QString &state, const QString &action)
{
    auto flag = [](bool b) { return b ? QStringLiteral("true") : QStringLiteral("false"); };
    QString line = QStringLiteral("Player lifecycle: state=") + state;
    if (!action.isEmpty())
        line += QStringLiteral(" action=") + action;
    line += QStringLiteral(" isTv=") + flag(m_screen.deviceIsTv()) + QStringLiteral(" autoPipEnabled=")
            + flag(m_screen.m_autoPipEnabled) + QStringLiteral(" pipActive=")
            + flag(m_screen.m_mediaControls->pipActive()) + QStringLiteral(" pipTransitionInFlight=")
            + flag(m_pipTransitionInFlight) + QStringLiteral(" hiddenForBackground=") + flag(m_hiddenForBackground)
            + QStringLiteral(" playerSuspendedForTvBackground=") + flag(m_playerSuspendedForTvBackground)
            + QStringLiteral(" mediaControlsSuspendedForTvBackground=")
            + flag(m_screen.m_mediaControlsSuspendedForTvBackground) + QStringLiteral(" backend=")
            + m_screen.m_playerBackend;
    appLogger(lcVideoPlayer()).debug(line);
}

QCoro::Task<void> VideoPlayerLifecycle::handleAppHidden()
{
    if (m_screen.m_mediaControls->pipActive()) {
        recordLifecycleState(QStringLiteral("hidden"), QStringLiteral("skipped_for_pip"));
        co_return;
    }
    m_screen.m_watchTogetherBridge->setWatchTogetherBackgrounded(true);
    const std::shared_ptr<Player> player = m_screen.m_player;
    if (!player || !m_screen.m_isPlayerInitialized) {
        recordLifecycleState(QStringLiteral("hidden"), QStringLiteral("skipped_no_player"));
        co_return;
    }
    const LifeGuard::Token alive = m_screen.screenLife().token();
    const bool isTv = m_screen.deviceIsTv();
    if (m_screen.isLiveTv() && isTv && m_screen.m_liveTv->liveStopsInBackground()) {
        m_screen.m_liveTv->setLiveExitOnResume(true);
        m_screen.m_liveTv->setLiveTimelineSuspended(false);
        m_screen.m_liveTv->stopLiveTimelineUpdates();
        QCoro::Task<void> stopped = m_screen.m_exit->sendStoppedProgressOnce();
        try {
            co_await player->stop();
        } catch (...) {
            appLogger(lcVideoPlayer())
                    .warning(QStringLiteral("Failed to stop live player while backgrounding"),
                             errorText(std::current_exception()));
        }
        try {
            co_await stopped;
        } catch (...) {
            appLogger(lcVideoPlayer())
                    .debug(QStringLiteral("Stopped progress flush failed"), errorText(std::current_exception()));
        }
        if (alive.alive() && m_screen.isOpen() && m_screen.m_player == player)
            recordLifecycleState(QStringLiteral("hidden"), QStringLiteral("live_stopped_exit_on_resume"));
        co_return;
    }
    const bool handheld = m_screen.m_env.isHandheld && m_screen.m_env.isHandheld();
    if (handheld || isTv) {
        const bool playing = player->state().playing && !player->state().completed;
        m_screen.m_wasPlayingBeforeBackground = m_screen.m_wasPlayingBeforeBackground || playing;
        if (playing) {
            try {
                co_await m_screen.m_transport->pauseWithPlaybackIntent(player);
                appLogger(lcVideoPlayer())
                        .debug(QStringLiteral("Video paused due to app being hidden (")
                               + (isTv ? QStringLiteral("tv") : QStringLiteral("handheld")) + QStringLiteral(")"));
            } catch (...) {
                appLogger(lcVideoPlayer())
                        .warning(QStringLiteral("Failed to pause video before background transition"),
                                 errorText(std::current_exception()));
            }
        }
    }
    if (!alive.alive() || !m_screen.isOpen() || m_screen.m_player != player)
        co_return;
    suspendLiveTimelineForBackground();
    if (isTv) {
        recordLifecycleState(QStringLiteral("hidden"), QStringLiteral("tv_background_pause_only"));
        co_return;
    }
    m_hiddenForBackground = true;
    co_await player->setVisible(false);
    if (alive.alive() && m_screen.isOpen())
        recordLifecycleState(QStringLiteral("hidden"), QStringLiteral("render_hidden"));
}

QCoro::Task<void> VideoPlayerLifecycle::handleAppResumed()
{
    recordLifecycleState(QStringLiteral("resumed"), QStringLiteral("begin"));
    m_screen.m_watchTogetherBridge->setWatchTogetherBackgrounded(false);
    const LifeGuard::Token alive = m_screen.screenLife().token();
    if (m_screen.isLiveTv() && m_screen.m_liveTv->liveExitOnResume()) {
        m_screen.m_liveTv->setLiveExitOnResume(false);
        recordLifecycleState(QStringLiteral("resumed"), QStringLiteral("exit_stopped_live_session"));
        co_await m_screen.m_exit->handleBackButton();
        co_return;
    }
    const std::shared_ptr<Player> player = m_screen.m_player;
    if (m_hiddenForBackground && player && m_screen.m_isPlayerInitialized) {
        co_await player->setVisible(true);
        if (!alive.alive() || !m_screen.isOpen() || m_screen.m_player != player)
            co_return;
        m_hiddenForBackground = false;
        recordLifecycleState(QStringLiteral("resumed"), QStringLiteral("render_restored"));
    }
    if (m_screen.m_isPlayerInitialized && m_screen.isOpen()) {
        co_await m_screen.m_mediaControls->restoreMediaControlsAfterResume();
        if (!alive.alive())
            co_return;
    }
    resumeLiveTimelineAfterBackgroundIfNeeded();
    recordLifecycleState(QStringLiteral("resumed"), QStringLiteral("complete"));
}

void VideoPlayerLifecycle::suspendLiveTimelineForBackground()
{
    if (!m_screen.isLiveTv())
        return;
    m_screen.m_liveTv->setLiveTimelineSuspended(m_screen.m_liveTv->isLiveTimelineRunning());
    m_screen.m_liveTv->stopLiveTimelineUpdates();
}

void VideoPlayerLifecycle::resumeLiveTimelineAfterBackgroundIfNeeded()
{
    if (!m_screen.isLiveTv())
        return;
    if (m_screen.m_liveTv->takeLiveTimelineSuspended())
        m_screen.m_liveTv->startLiveTimelineUpdates();
}

} // namespace zorvan
