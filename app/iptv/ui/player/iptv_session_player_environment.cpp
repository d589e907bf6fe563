/*
 * Connects the player page to a playback session, the desktop host, the volume settings and the
 * page's route. Session, host and page are held weakly, so calls check them first and do nothing,
 * or return a neutral value, when the one they need is gone. Attaching the screen first fetches
 * the application's host and settings. Flags record an attached screen and an open player scope,
 * so each is undone once, by the page or by the destructor. The two coroutines await through a
 * life guard that the destructor ends.
 */
#include "app/iptv/ui/player/iptv_session_player_environment.h"

#include "app/iptv/core/playback/live_playback_controller.h"
#include "app/iptv/ui/desktop/iptv_desktop_host.h"
#include "app/iptv/ui/iptv_ui_log.h"
#include "app/iptv/ui/player/iptv_playback_session.h"
#include "app/iptv/ui/player/iptv_players.h"
#include "app/mpv/player.h"
#include "app/mpv/player_native.h"
#include "app/mpv/video_state.h"
#include "app/navigation/navigator.h"
#include "app/services/playback/video_volume_controller.h"
#include "app/services/settings/preference_services.h"
#include "app/services/settings/settings_service.h"
#include "app/utils/async/task_helpers.h"
#include "app/utils/logging/app_logger.h"

#include <QQmlEngine>

#include <algorithm>

namespace zorvan {

namespace {

IptvPlayerStatus playerStatus(LiveStatus status)
{
    switch (status) {
    case LiveStatus::idle:
        return IptvPlayerStatus::idle;
    case LiveStatus::loading:
        return IptvPlayerStatus::loading;
    case LiveStatus::playing:
        return IptvPlayerStatus::playing;
    case LiveStatus::reconnecting:
        return IptvPlayerStatus::reconnecting;
    case LiveStatus::failed:
        return IptvPlayerStatus::failed;
    }
    // Reached only by a value outside the enumerators. As the switch has no default label, a
    // compiler can warn when a new status is not mapped.
    return IptvPlayerStatus::idle;
}

} // namespace

IptvSessionPlayerEnvironment::IptvSessionPlayerEnvironment(QObject *parent) : IptvPlayerEnvironment(parent) {}

void IptvSessionPlayerEnvironment::setSession(IptvPlaybackSession *session)
{
    if (session == m_session)
        return;
    // The old session may live on after the swap; without this its signals would still announce
    // playback changes for the new one.
    for (const QMetaObject::Connection &connection : std::as_const(m_sessionConnections))
        disconnect(connection);
    m_sessionConnections.clear();
    m_session = session;
    if (session) {
        LivePlaybackController *controller = session->controller();
        for (auto signal : {&LivePlaybackController::stateChanged, &LivePlaybackController::badgesChanged,
                            &LivePlaybackController::captionsChanged, &LivePlaybackController::timeshiftChanged})
            m_sessionConnections.append(connect(controller, signal, this, &IptvPlayerEnvironment::playbackChanged));
        m_sessionConnections.append(
                connect(session, &IptvPlaybackSession::channelsChanged, this, &IptvPlayerEnvironment::playbackChanged));
    }
    // Also sent for a null session, so that readers fall back to the empty playback and channel
    // list.
    Q_EMIT sessionChanged();
    Q_EMIT playbackChanged();
}

void IptvSessionPlayerEnvironment::setHost(IptvDesktopHost *host)
{
    if (host == m_host)
        return;
    // Harmless on the first call: disconnecting a default-constructed connection does nothing.
    disconnect(m_hostConnection);
    m_host = host;
    if (host)
        m_hostConnection =
                connect(host, &IptvDesktopHost::fullscreenChanged, this, &IptvPlayerEnvironment::fullscreenChanged);
    // A different host may be in another full-screen state, so readers must ask again even though
    // no window changed.
    Q_EMIT fullscreenChanged();
}

IptvSessionPlayerEnvironment::~IptvSessionPlayerEnvironment()
{
    // Comes before the teardown below, because shortcutBindings and startVolume await through this
    // guard and startVolume uses the members again once it resumes.
    m_life.end();
    // The page's objects go in any order: the screen may not have told us.
    if (m_scopeOpen)
        closePlayerScope();
    // Both flags are already clear when the screen closed its scope and detached by itself, so
    // nothing is undone twice.
    if (m_attached)
        detachScreen();
    if (m_volume)
        m_volume->dispose();
}

void IptvSessionPlayerEnvironment::setPage(QQuickItem *page)
{
    if (page == m_page)
        return;
    m_page = page;
    Q_EMIT pageChanged();
}

void IptvSessionPlayerEnvironment::takeApplicationParts()
{
    if (m_partsTaken)
        return;
    // Set before the lookup, so there is one attempt whatever its result: a later attach does not
    // search again.
    m_partsTaken = true;
    // The lookup needs an object that belongs to a QML engine; the page is preferred and this
    // object stands in when no page is set.
    const QObject *anchor = m_page ? static_cast<const QObject *>(m_page.data()) : this;
    if (!qmlEngine(anchor))
        return;
    IptvPlayers *players = IptvPlayers::of(anchor);
    if (!players)
        return;
    // A host or settings object set beforehand wins over the application's.
    if (!m_host)
        setHost(players->desktopHost());
    if (!m_preferences)
        m_preferences = players->preferences();
}

void IptvSessionPlayerEnvironment::setBackGuard(std::function<bool()> allowBack)
{
    // The route's guard reads this member on each pop, so setting another function later takes
    // effect without a second guard on the route.
    m_allowBack = std::move(allowBack);
    guardRoute();
}

void IptvSessionPlayerEnvironment::guardRoute()
{
    if (m_routeGuarded || !m_allowBack)
        return;
    Navigator *on = navigator();
    Route *route = on ? on->routeOf(m_page) : nullptr;
    if (!route) {
        // The page is made before its route: try again once it has been pushed.
        QMetaObject::invokeMethod(
                this,
                [this] {
                    if (!m_routeGuarded && navigator() && navigator()->routeOf(m_page))
                        guardRoute();
                },
                Qt::QueuedConnection);
        return;
    }
    m_routeGuarded = true;
    // The route may outlive this object, hence the weak pointer. With the environment gone or no
    // function set, the pop is allowed.
    route->addPopGuard([self = QPointer<IptvSessionPlayerEnvironment>(this)] {
        return !self || !self->m_allowBack || self->m_allowBack();
    });
}

IptvService *IptvSessionPlayerEnvironment::service() const
{
    return m_session ? &m_session->service() : nullptr;
}

IptvPlayerPlayback IptvSessionPlayerEnvironment::playback() const
{
    if (!m_session)
        return {};
    LivePlaybackController *controller = m_session->controller();
    const LivePlaybackState &state = controller->state();
    const TimeshiftSnapshot timeshift = controller->timeshiftSnapshot();
    return {.channel = state.channel,
            .status = playerStatus(state.status),
            .attempt = state.attempt,
            .error = state.error,
            .badges = controller->badges(),
            .captions = controller->captions(),
            .behind = timeshift.behind,
            .live = timeshift.live,
            .paused = timeshift.paused,
            .window = timeshift.window};
}

const QList<Channel> &IptvSessionPlayerEnvironment::channels() const
{
    // The result is a reference, so the empty list has to be a member; a temporary would dangle.
    return m_session ? m_session->channels() : m_noChannels;
}

void IptvSessionPlayerEnvironment::attachScreen()
{
    takeApplicationParts();
    if (!m_session || m_attached)
        return;
    m_attached = true;
    // The page is not on its navigator yet: the session keeps the one it was pushed on.
    m_session->attachScreen(navigator());
}

void IptvSessionPlayerEnvironment::detachScreen()
{
    if (!m_attached)
        return;
    // Cleared even when the session has already gone, so that a later attach to another session is
    // possible.
    m_attached = false;
    if (m_session)
        m_session->detachScreen();
}

void IptvSessionPlayerEnvironment::play(const Channel &channel, const QList<Channel> &channels)
{
    if (m_session)
        m_session->play(channel, channels);
}

void IptvSessionPlayerEnvironment::retry()
{
    if (m_session)
        m_session->controller()->retry();
}

void IptvSessionPlayerEnvironment::togglePause()
{
    if (m_session)
        m_session->controller()->togglePause();
}

void IptvSessionPlayerEnvironment::skip(double seconds)
{
    if (m_session)
        m_session->controller()->skip(seconds);
}

void IptvSessionPlayerEnvironment::goLive()
{
    if (m_session)
        m_session->controller()->goLive();
}

void IptvSessionPlayerEnvironment::scrubTo(double behind)
{
    if (m_session)
        m_session->controller()->scrubTo(behind);
}

void IptvSessionPlayerEnvironment::setCaptions(bool on)
{
    if (m_session)
        m_session->controller()->setCaptions(on);
}

void IptvSessionPlayerEnvironment::attachVideo(VideoState *video)
{
    // A player that is not a PlayerNative makes the cast yield null, and the video is then given
    // no player.
    if (video && m_session)
        video->setPlayer(dynamic_cast<PlayerNative *>(m_session->player()));
}

bool IptvSessionPlayerEnvironment::isFullscreen() const
{
    return m_host && m_host->isFullscreen();
}

bool IptvSessionPlayerEnvironment::playerOwnsFullscreen() const
{
    return m_host && m_host->playerOwnsFullscreen();
}

void IptvSessionPlayerEnvironment::setFullscreen(bool on)
{
    if (m_host)
        runDetached(m_host->setFullscreen(on), QStringLiteral("IPTV player full screen failed"), LogLevel::debug);
}

void IptvSessionPlayerEnvironment::openPlayerScope()
{
    if (!m_host || m_scopeOpen)
        return;
    // Remembers that this page opened the scope, so closePlayerScope closes only what was opened
    // here.
    m_scopeOpen = true;
    m_host->openPlayerScope();
}

void IptvSessionPlayerEnvironment::closePlayerScope()
{
    if (!m_scopeOpen)
        return;
    m_scopeOpen = false;
    if (m_host)
        m_host->closePlayerScope();
}

QCoro::Task<IptvShortcutLookup> IptvSessionPlayerEnvironment::shortcutBindings()
{
    if (!m_host)
        co_return defaultIptvShortcuts();
    IptvShortcutBindings bindings = co_await m_life.guard(m_host->shortcutBindings());
    // The lookup carries its own copy of the bindings, since it is called after this coroutine has
    // finished.
    co_return [bindings](ShortcutAction action) { return bindings.hotKey(action); };
}

QCoro::Task<void> IptvSessionPlayerEnvironment::startVolume()
{
    if (!m_preferences || !m_session)
        co_return;
    double value = 100;
    qint64 maxVolume = 100;
    try {
        const std::shared_ptr<SettingsService> settings = co_await m_life.guard(m_preferences->settings());
        maxVolume = settings->read(SettingsService::maxVolume);
        // A stored volume above the maximum is cut down: with a maximum of 100, a stored 130
        // starts at 100. A negative one becomes 0.
        value = std::clamp(settings->read(SettingsService::volume), 0.0, double(maxVolume));
    } catch (...) {
        appLogger(lcIptvUi())
                .debug(QStringLiteral("IPTV player: no volume control"), errorText(std::current_exception()));
        // Without readable settings no controller is made, so volume stays null and adjustVolume
        // and toggleMute do nothing.
        co_return;
    }
    // Looked up again because the session may have gone during the await above.
    Player *player = m_session ? m_session->player() : nullptr;
    if (!player)
        co_return;
    try {
        // The limit goes first: mpv bounds the volume by volume-max, so a start at 130 needs the
        // higher limit in place.
        co_await m_life.guard(player->setProperty(QStringLiteral("volume-max"), QString::number(maxVolume)));
        co_await m_life.guard(player->setVolume(value));
    } catch (...) {
        // Not fatal: the controller is still made below with the value that was read, so the user
        // can adjust the volume.
        appLogger(lcIptvUi())
                .debug(QStringLiteral("IPTV player: volume not applied"), errorText(std::current_exception()));
    }
    if (!m_session)
        co_return;
    m_volume = std::make_unique<VideoVolumeController>(*m_session->player(), *m_preferences, value);
    // The unique_ptr owns the controller. Without this mark the QML engine could take ownership of
    // it when it is handed to QML, and delete it a second time.
    QQmlEngine::setObjectOwnership(m_volume.get(), QQmlEngine::CppOwnership);
    Q_EMIT volumeChanged();
}

void IptvSessionPlayerEnvironment::adjustVolume(double delta)
{
    if (m_volume)
        m_volume->adjust(delta);
}

void IptvSessionPlayerEnvironment::toggleMute()
{
    if (m_volume)
        m_volume->toggleMute();
}

Navigator *IptvSessionPlayerEnvironment::navigator() const
{
    return m_page ? Navigator::of(m_page) : nullptr;
}

void IptvSessionPlayerEnvironment::close()
{
    Navigator *on = navigator();
    if (!on)
        return;
    // Removes this page's own route, wherever it is on the navigator, and does nothing when the
    // page has none.
    if (Route *route = on->routeOf(m_page))
        on->removeRoute(route);
}

} // namespace zorvan
