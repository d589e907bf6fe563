/*
 * Runs live TV viewings over an mpv player, one current session at a time: opening a channel
 * reuses the current session or closes it and makes a new one, tunes the channel, then pushes the
 * player screen unless one already shows. A new session's start is a coroutine that waits for the
 * previous close, claims the live TV place, prepares the player and loads the captions choice
 * before it attaches the backend to the controller. Closing waits for that start to end, then
 * detaches the backend and disposes the player objects. A closed session stays in memory until no
 * screen shows it or is about to.
 */
#include "app/iptv/ui/player/iptv_playback_session.h"

#include "app/utils/async/await_logged.h"

#include "app/composition/context/app_context.h"
#include "app/iptv/core/playback/live_backend.h"
#include "app/iptv/store/engine/iptv_service.h"
#include "app/iptv/ui/iptv_preference_keys.h"
#include "app/iptv/ui/iptv_ui_log.h"
#include "app/iptv/ui/player/iptv_system.h"
#include "app/iptv/ui/player/mpv_live_backend.h"
#include "app/mpv/player.h"
#include "app/mpv/player_native.h"
#include "app/navigation/navigator.h"
#include "app/navigation/route_chain.h"
#include "app/services/diagnostics/device_performance.h"
#include "app/services/platform/wakelock_controller.h"
#include "app/services/playback/playback_coordinator.h"
#include "app/services/startup/app_lifecycle.h"
#include "app/utils/async/task_helpers.h"
#include "app/utils/errors.h"
#include "app/utils/http/managed_http_client.h"
#include "app/utils/logging/app_logger.h"

#include <QQmlComponent>
#include <QQmlEngine>

namespace zorvan {

namespace {

constexpr int kIptvPlayerFadeMs = 250;

// Loading and reconnecting count as well as playing, so a wait for the stream does not drop the
// lock; in every other status the device may sleep.
bool keepsSessionAwake(LiveStatus status)
{
    return status == LiveStatus::loading || status == LiveStatus::playing || status == LiveStatus::reconnecting;
}

// The backend goes first, then the player it drives, also when the backend failed.
QCoro::Task<void> disposeLivePlayback(std::shared_ptr<MpvLiveBackend> backend, std::shared_ptr<Player> player)
{
    // A coroutine cannot co_await inside a catch block, so the failure is kept here and thrown
    // again once the player is disposed too.
    std::exception_ptr failure;
    try {
        co_await backend->dispose();
    } catch (...) {
        failure = std::current_exception();
    }
    co_await player->dispose();
    if (failure)
        std::rethrow_exception(failure);
}

// The coordinator's way to end a session that may already be gone.
QCoro::Task<void> closeFromCoordinator(QPointer<IptvPlaybackSession> session)
{
    if (!session)
        co_return;
    // Held in a local because the session, and the future stored in it, may be deleted while this
    // waits.
    const SharedFuture<void> closing = session->close();
    co_await closing;
}

} // namespace

IptvPlayback::IptvPlayback(std::shared_ptr<Player> player, std::shared_ptr<LiveBackend> backend, Step prepare,
                           Step dispose)
    : m_player(std::move(player)),
      m_backend(std::move(backend)),
      m_prepare(std::move(prepare)),
      m_dispose(std::move(dispose))
{}

namespace {

// The status a live stream's server answers its first byte with, asked with
// the stream's own headers; none when nothing answered.
QCoro::Task<std::optional<int>> liveStreamStatus(std::shared_ptr<HttpStreamClient> client, QString url,
                                                 HttpHeaders headers)
{
    HttpRequest request;
    request.url = QUrl(url);
    // The range is inclusive, so 0-0 asks for one byte. A server that honours it answers 206; one
    // that ignores it answers 200 with the whole stream.
    request.headers.append({QByteArrayLiteral("Range"), QByteArrayLiteral("bytes=0-0")});
    for (const auto &[name, value] : headers)
        request.headers.append({name.toLatin1(), value.toLatin1()});
    try {
        StreamedResponse response = co_await client->send(std::move(request));
        const int status = response.statusCode;
        // The status is already copied, so the answer need not wait for a body that may never end.
        drainInBackground(std::move(response.body));
        co_return status;
    } catch (const HttpClientException &) {
        // Only the client's own exceptions mean "no answer"; others pass on to the caller.
        co_return std::nullopt;
    }
}

} // namespace

IptvPlaybackPlatform IptvPlaybackPlatform::overVideoPlayer(AppContext &context,
                                                           const engine::BinaryMessenger &messenger)
{
    // Runs once for each session. The messenger is copied into the function but the context is
    // held by reference, so it must live as long as sessions can be made.
    return IptvPlaybackPlatform([&context, messenger]() -> std::unique_ptr<IptvPlayback> {
        std::shared_ptr<Player> player(context.createVideoPlayer(messenger));
        std::shared_ptr<HttpStreamClient> client = createPlatformClient(&context.httpClients());
        MpvLiveBackend::StatusCheck checkStatus = [client](QString url, HttpHeaders headers) {
            return liveStreamStatus(client, std::move(url), std::move(headers));
        };
        auto backend = std::make_shared<MpvLiveBackend>(*player, IptvSystem(), std::move(checkStatus));
        // Both steps hold shared pointers. The backend was given the player by reference, so the
        // dispose step keeps the player alive until the backend has gone.
        return std::make_unique<IptvPlayback>(
                player, backend, [backend] { return backend->prepare(); },
                [backend, player] { return disposeLivePlayback(backend, player); });
    });
}

QCoro::Task<bool> IptvPlaybackPlatform::pipSupported() const
{
    co_return false;
}

QCoro::Task<void> IptvPlaybackPlatform::leavePip() const
{
    co_return;
}

// ---- the sessions

IptvPlaybackSessions::IptvPlaybackSessions(Parts parts, QObject *parent) : QObject(parent), m_parts(std::move(parts)) {}

// The QObject base would delete the sessions too, but only after m_parts is destroyed, and each
// session's destructor still reads the coordinator from there.
IptvPlaybackSessions::~IptvPlaybackSessions()
{
    m_life.end();
    // Before the parts they reach go.
    qDeleteAll(findChildren<IptvPlaybackSession *>(QString(), Qt::FindDirectChildrenOnly));
}

QCoro::Task<bool> IptvPlaybackSessions::pipSupported()
{
    // Tests whether an answer is stored, not what it is: a remembered false returns here too.
    if (m_pipSupported)
        co_return bool(*m_pipSupported);
    bool supported = false;
    try {
        supported = co_await m_life.guard(m_parts.platform.pipSupported());
    } catch (...) {
        supported = false;
    }
    m_pipSupported = supported;
    co_return supported;
}

// ---- one session

IptvPlaybackSession *IptvPlaybackSession::obtain(IptvPlaybackSessions &sessions, IptvService &service)
{
    IptvPlaybackSession *current = sessions.m_current;
    // A closing session is not reused even while a screen still shows it, and one made for another
    // service would take its stream addresses from the wrong place.
    if (current && !current->m_closed && current->m_service == &service)
        return current;
    std::optional<SharedFuture<void>> previousClose;
    // The new session waits for this inside its own start, so the caller gets it without waiting
    // for the old player to let go.
    if (current)
        previousClose = current->close();
    auto *session = new IptvPlaybackSession(sessions, service, std::move(previousClose));
    sessions.m_current = session;
    return session;
}

// The controller's two functions copy m_service, which is declared, and so set, before
// m_controller; they do not hold the session itself.
IptvPlaybackSession::IptvPlaybackSession(IptvPlaybackSessions &sessions, IptvService &service,
                                         std::optional<SharedFuture<void>> previousClose)
    : QObject(&sessions),
      m_sessions(sessions),
      m_service(&service),
      m_playback(sessions.m_parts.platform.createPlayback()),
      m_controller([service = m_service](ChannelKey key) { return service->streamUrl(key.playlistId, key.channelId); },
                   [service = m_service](ChannelKey key) { return service->recordRecent(std::move(key)); }),
      m_ready(SharedFuture<void>::completed())
{
    m_controller.setTexts(sessions.m_parts.texts);
    // QML can reach both objects. C++ ownership keeps the engine from deleting them: the
    // controller is a member, and the session goes through releaseIfDone() or with its parent.
    QQmlEngine::setObjectOwnership(&m_controller, QQmlEngine::CppOwnership);
    QQmlEngine::setObjectOwnership(this, QQmlEngine::CppOwnership);
    // Registered before start() makes the claim, so the coordinator can already stop this session
    // when the place becomes its own.
    if (PlaybackCoordinator *coordinator = m_sessions.m_parts.coordinator) {
        // A video or music claim closes this session.
        QPointer<IptvPlaybackSession> self(this);
        coordinator->registerLiveTvSession({.owner = this, .stop = [self] { return closeFromCoordinator(self); }});
    }
    // Comes last because start() runs inside this call up to its first wait and uses everything
    // set above.
    m_ready = share(start(std::move(previousClose)));
}

// Also reached without close(), when the owner deletes its sessions, so the coordinator is told
// here as well. After a normal close this is the second time.
IptvPlaybackSession::~IptvPlaybackSession()
{
    m_life.end();
    if (PlaybackCoordinator *coordinator = m_sessions.m_parts.coordinator)
        coordinator->unregisterLiveTvSession(this);
}

QCoro::Task<void> IptvPlaybackSession::start(std::optional<SharedFuture<void>> previousClose)
{
    if (previousClose) {
        // Its player may not have let go; the channel's owner record makes
        // this one's calls wait for it.
        std::exception_ptr failure;
        try {
            co_await m_life.guard(*previousClose);
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure)
            appLogger(lcIptvUi())
                    .warning(QStringLiteral("IptvPlaybackSession: the previous session did not close cleanly"),
                             errorText(failure));
    }
    // From here a failure is not caught: it ends the start, m_ready carries it and the backend is
    // never attached.
    if (PlaybackCoordinator *coordinator = m_sessions.m_parts.coordinator)
        co_await m_life.guard(coordinator->claimLiveTv());
    // close() may have come during a wait. It disconnects m_lifecycle before it waits for this
    // start, so connecting after that would leave the connection in place.
    if (m_closed)
        co_return;
    if (AppLifecycleObserver *lifecycle = m_sessions.m_parts.lifecycle)
        m_lifecycle = connect(lifecycle, &AppLifecycleObserver::changed, this,
                              &IptvPlaybackSession::didChangeAppLifecycleState);
    m_onState = connect(&m_controller, &LivePlaybackController::stateChanged, this, &IptvPlaybackSession::sync);
    co_await m_life.guard(m_playback->prepare());
    if (m_closed)
        co_return;
    co_await m_life.guard(loadCaptions());
    if (m_closed)
        co_return;
    // Comes last, so the controller gets a backend whose options are applied and whose captions
    // choice is known. A channel may have been given to play() well before this.
    m_controller.attach(&m_playback->backend());
}

QCoro::Task<void> IptvPlaybackSession::loadCaptions()
{
    bool on = false;
    std::optional<QString> stored;
    // Tells a failed read from a choice never made: both leave `stored` empty, but only the second
    // asks the system.
    bool known = false;
    try {
        stored = co_await m_life.guard(m_service->preference(IptvPreferenceKeys::liveCaptions()));
        known = true;
    } catch (...) {
        known = false; // unreadable: off
    }
    if (known && stored) {
        // Only "1" turns captions on; "0" and any other stored text mean off.
        on = *stored == QStringLiteral("1");
    } else if (known) {
        // Never chosen: the system's caption preference.
        try {
            on = co_await m_life.guard(IptvSystem().closedCaptions());
        } catch (...) {
            on = false;
        }
    }
    if (m_closed)
        co_return;
    // Applied before the callback below is installed, so this call finds nothing to store through.
    // A system default would otherwise become the user's stored choice.
    m_controller.setCaptions(on, false);
    IptvService *service = m_service;
    m_controller.setOnCaptionsChanged([service](bool captions) {
        runDetached(service->setPreference(IptvPreferenceKeys::liveCaptions(),
                                           captions ? QStringLiteral("1") : QStringLiteral("0")),
                    QStringLiteral("The captions choice was not stored"), LogLevel::debug);
    });
}

void IptvPlaybackSession::play(const Channel &channel, QList<Channel> channels)
{
    if (m_closed)
        return;
    // The list is replaced and announced before tuning, so whoever reacts to the new channel finds
    // it in the new list.
    m_channels = std::move(channels);
    Q_EMIT channelsChanged();
    m_controller.play(channel);
}

QCoro::Task<void> IptvPlaybackSession::showScreen(Navigator &navigator)
{
    // Set before the push and cleared by attachScreen(). Until the page starts, hasScreen() is
    // therefore true, and a second open does not push another page.
    m_screenPending = true;
    m_navigator = &navigator;
    Route *route = nullptr;
    if (m_sessions.m_parts.pushPlayer)
        route = m_sessions.m_parts.pushPlayer(*this, navigator);
    else
        route = iptvPlayerRoute(*this, navigator, m_sessions.m_parts.performance);
    if (!route) {
        // No screen will ever show this session: nothing would end it.
        m_screenPending = false;
        // A screen that is already attached ends the session itself when it detaches.
        if (m_screens == 0)
            close();
        co_return;
    }
    const SharedFuture<QVariant> popped = route->result();
    co_await m_life.guard(popped);
    // Needed for a page popped before it called attachScreen(): the flag would otherwise keep a
    // closed session from being deleted.
    m_screenPending = false;
    releaseIfDone();
}

void IptvPlaybackSession::attachScreen(Navigator *navigator)
{
    ++m_screens;
    m_screenPending = false;
    if (navigator)
        m_navigator = navigator;
    sync();
}

// Screens are counted so that one can replace another: the new one attaches (1 to 2), the old one
// detaches (2 to 1) and the session goes on. At 0, with none pending, it closes.
void IptvPlaybackSession::detachScreen()
{
    if (m_screens > 0)
        --m_screens;
    if (m_screens > 0 || m_screenPending || m_inPip) {
        sync();
        return;
    }
    // Leaving the player ends the session and releases the player.
    close();
    // Matters when the session had closed earlier, for instance by a coordinator claim: closeNow()
    // could not release it while this screen was attached.
    releaseIfDone();
}

SharedFuture<void> IptvPlaybackSession::close()
{
    if (!m_closeResult)
        m_closeResult = share(closeNow());
    return *m_closeResult;
}

QCoro::Task<void> IptvPlaybackSession::closeNow()
{
    // Set first: from here play() and sync() do nothing, obtain() makes a new session and start()
    // stops at its next check.
    m_closed = true;
    Q_EMIT closedChanged();
    if (m_sessions.m_current == this)
        m_sessions.m_current = nullptr;
    if (PlaybackCoordinator *coordinator = m_sessions.m_parts.coordinator)
        coordinator->unregisterLiveTvSession(this);
    disconnect(m_lifecycle);
    m_inPip = false;
    // sync() no longer acts on a closed session, so the lock is let go directly.
    if (m_wakeLockHeld) {
        m_wakeLockHeld = false;
        setWakeLock(false);
    }
    // start() may still be inside prepare() on the same player; disposing has to wait until that
    // is over.
    co_await m_life.guard(awaitLogged(m_ready, QStringLiteral("IPTV: the closing session's start had failed")));
    disconnect(m_onState);
    // The controller must let go of the backend before the playback disposes it.
    m_controller.detach(&m_playback->backend());
    m_controller.dispose();
    std::exception_ptr failure;
    try {
        co_await m_life.guard(m_playback->dispose());
    } catch (...) {
        failure = std::current_exception();
    }
    // Set after a failed dispose too, or the session would never be released. The failure still
    // reaches those who wait on close().
    m_closeDone = true;
    releaseIfDone();
    if (failure)
        std::rethrow_exception(failure);
}

void IptvPlaybackSession::releaseIfDone()
{
    // The deletion is left to the event loop because callers such as closeNow() and showScreen()
    // are still running in this object. Repeated calls delete it once.
    if (m_closeDone && m_screens == 0 && !m_screenPending)
        deleteLater();
}

void IptvPlaybackSession::sync()
{
    if (m_closed)
        return;
    // Example: playing with one screen in the foreground gives true. Minimising the window gives
    // false, even on the desktop where the channel plays on.
    const bool keepAwake =
            keepsSessionAwake(m_controller.state().status) && (m_screens > 0 || m_inPip) && !m_backgrounded;
    if (keepAwake == m_wakeLockHeld)
        return;
    // Records what was asked for, not what the platform confirmed; a failed switch is only logged
    // and not tried again until the wanted value changes.
    m_wakeLockHeld = keepAwake;
    setWakeLock(keepAwake);
}

void IptvPlaybackSession::setWakeLock(bool on)
{
    if (const std::shared_ptr<WakelockController> &wakelock = m_sessions.m_parts.wakelock)
        runLogged(wakelock->setEnabled(on), QStringLiteral("The wake lock did not switch"), LogLevel::debug);
}

void IptvPlaybackSession::didChangeAppLifecycleState(AppLifecycleState state)
{
    switch (state) {
    case AppLifecycleState::hidden:
    case AppLifecycleState::paused:
        m_backgrounded = true;
        // On the desktop a hidden or minimised window keeps playing.
        if (!m_sessions.m_parts.feature.isDesktop() && !m_inPip)
            m_controller.hostStopped();
        break;
    case AppLifecycleState::resumed:
        m_backgrounded = false;
        if (m_inPip && m_screens > 0)
            leavePip();
        // Called on every resume, also on the desktop where no hostStopped() came before it.
        m_controller.hostStarted();
        break;
    case AppLifecycleState::inactive:
    case AppLifecycleState::detached:
        break;
    }
    sync();
}

QCoro::Task<bool> IptvPlaybackSession::enterPip()
{
    co_return false;
}

void IptvPlaybackSession::leavePip()
{
    if (!m_inPip)
        return;
    runDetached(m_sessions.m_parts.platform.leavePip(), QStringLiteral("Leaving picture in picture failed"),
                LogLevel::debug);
}

// ---- opening the player

QCoro::Task<void> openIptvPlayer(IptvPlaybackSessions &sessions, const Channel &channel, IptvService &service,
                                 QList<Channel> channels)
{
    QPointer<IptvPlaybackSession> session = IptvPlaybackSession::obtain(sessions, service);
    session->play(channel, std::move(channels));
    // A screen that shows the session already follows it to the new channel.
    if (session->hasScreen())
        co_return;
    Navigator *navigator = sessions.parts().rootNavigator ? sessions.parts().rootNavigator() : nullptr;
    // The channel is already tuned by now, and no screen would ever detach to end the session, so
    // it is closed here.
    if (!navigator) {
        appLogger(lcIptvUi()).warning(QStringLiteral("IptvPlaybackSession: no navigator to show the player on"));
        session->close();
        co_return;
    }
    // The task runs at once up to its first wait, so the page is pushed before leavePip() is
    // called; the co_await below only waits for the pop.
    QCoro::Task<void> shown = session->showScreen(*navigator);
    session->leavePip();
    co_await shown;
}

Route *iptvPlayerRoute(IptvPlaybackSession &session, Navigator &navigator, const DevicePerformance *performance)
{
    QQmlEngine *engine = qmlEngine(&navigator);
    if (!engine) {
        appLogger(lcIptvUi()).warning(QStringLiteral("IptvPlaybackSession: no engine to show the player in"));
        return nullptr;
    }
    QQmlComponent component(engine, QUrl(QStringLiteral("qrc:/Zorvan/iptv/ui/player/IptvPlayerScreen.qml")));
    // Passed as an initial property, so the page's bindings already find the session when they are
    // first evaluated.
    const QVariantMap properties{{QStringLiteral("session"), QVariant::fromValue(&session)}};
    auto *page = qobject_cast<QQuickItem *>(component.createWithInitialProperties(properties, qmlContext(&navigator)));
    if (!page) {
        appLogger(lcIptvUi())
                .warning(QStringLiteral("IptvPlaybackSession: the player page could not be made"),
                         component.errorString());
        return nullptr;
    }
    if (performance)
        return fadeRoute(navigator, page, *performance, FadeRouteMode::push, kIptvPlayerFadeMs);
    return navigator.pushRoute(page);
}

} // namespace zorvan
