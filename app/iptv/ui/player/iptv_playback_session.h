#pragma once

#include "app/iptv/core/models/iptv_models.h"
#include "app/iptv/core/playback/live_playback_controller.h"
#include "app/iptv/ui/iptv_feature.h"
#include "app/navigation/navigator.h"
#include "app/services/profiles/active_profile_provider.h"
#include "app/utils/async/life_guard.h"
#include "app/utils/async/shared_future.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

namespace engine {
class BinaryMessenger;
}

namespace zorvan {

namespace i18n {
class Translations;
}

class AppContext;
class AppLifecycleObserver;
class DevicePerformance;
class IptvService;
class LiveBackend;
class PlaybackCoordinator;
class Player;
class WakelockController;

// The player objects of one IPTV viewing: a video player and the live
// backend over it. `prepare` applies the live player options once;
// `dispose` lets the backend go, then the player.
class IptvPlayback
{
public:
    using Step = std::function<QCoro::Task<void>()>;

    IptvPlayback(std::shared_ptr<Player> player, std::shared_ptr<LiveBackend> backend, Step prepare, Step dispose);

    // What the player screen's video view shows; none in tests without a player.
    Player *player() const { return m_player.get(); }
    LiveBackend &backend() const { return *m_backend; }
    QCoro::Task<void> prepare() const { return m_prepare(); }
    QCoro::Task<void> dispose() const { return m_dispose(); }

private:
    std::shared_ptr<Player> m_player;
    std::shared_ptr<LiveBackend> m_backend;
    Step m_prepare;
    Step m_dispose;
};

// How this platform plays IPTV: makes the playback objects of a session.
// Picture in picture is not offered here.
class IptvPlaybackPlatform
{
public:
    using CreatePlayback = std::function<std::unique_ptr<IptvPlayback>()>;

    explicit IptvPlaybackPlatform(CreatePlayback create) : m_create(std::move(create)) {}
    // The running application's: each playback a video player of the runner's
    // video channel, made through `context` over `messenger` (the app end),
    // and the mpv live backend over it. The context must outlive the players.
    static IptvPlaybackPlatform overVideoPlayer(AppContext &context, const engine::BinaryMessenger &messenger);

    std::unique_ptr<IptvPlayback> createPlayback() const { return m_create(); }
    QCoro::Task<bool> pipSupported() const;
    QCoro::Task<void> leavePip() const;

private:
    CreatePlayback m_create;
};

class IptvPlaybackSession;

// The one current IPTV playback session of the application and what every
// session is made with. The composition root makes one; the guide, home and
// search screens open channels through it with `openIptvPlayer`. Owns the
// sessions (each goes once it has closed and no player screen shows it).
// UI thread only.
class IptvPlaybackSessions : public QObject
{
    Q_OBJECT

public:
    struct Parts
    {
        IptvPlaybackPlatform platform;
        PlaybackCoordinator *coordinator = nullptr;
        // The program's wake lock (the video player's too); none: no wake lock.
        std::shared_ptr<WakelockController> wakelock;
        IptvFeature feature;
        // The window's lifecycle; none: only `didChangeAppLifecycleState` calls.
        AppLifecycleObserver *lifecycle = nullptr;
        // The application's root navigator (null before the frame is built).
        std::function<Navigator *()> rootNavigator;
        // Reduces the player route's fade; none: the full fade.
        const DevicePerformance *performance = nullptr;
        // Pushes the player screen of a session; none: `iptvPlayerRoute`.
        std::function<Route *(IptvPlaybackSession &session, Navigator &navigator)> pushPlayer;
        // The current texts; none: the base table.
        std::function<const i18n::Translations *()> texts;
    };

    explicit IptvPlaybackSessions(Parts parts, QObject *parent = nullptr);
    ~IptvPlaybackSessions() override;

    // The current session, or none.
    IptvPlaybackSession *current() const { return m_current; }
    // Asked of the platform once and remembered (a failure counts as false).
    QCoro::Task<bool> pipSupported();

    const Parts &parts() const { return m_parts; }

private:
    friend class IptvPlaybackSession;

    Parts m_parts;
    QPointer<IptvPlaybackSession> m_current;
    std::optional<bool> m_pipSupported;
    LifeGuard m_life;
};

// One IPTV viewing: owns the playback objects and the controller that plays
// channels on them, holds the live TV place in the playback coordinator
// (a video or music claim closes it), follows the application's lifecycle,
// holds the wake lock while a channel plays in a visible player and keeps the
// captions choice. Made by `obtain`; closes when its last player screen goes.
// UI thread only.
class IptvPlaybackSession : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("sessions are made by openIptvPlayer")
    Q_PROPERTY(zorvan::LivePlaybackController *controller READ controller CONSTANT)
    Q_PROPERTY(bool closed READ isClosed NOTIFY closedChanged)

public:
    // The current session when it is open and for `service`; otherwise a new
    // one, made after the current one began closing.
    static IptvPlaybackSession *obtain(IptvPlaybackSessions &sessions, IptvService &service);

    ~IptvPlaybackSession() override;

    // Tunes `channel`; `channels` is the list the calling screen showed.
    void play(const Channel &channel, QList<Channel> channels);
    // Pushes the player screen on `navigator`; completes when it is popped.
    QCoro::Task<void> showScreen(Navigator &navigator);
    // Called by the player screen when it starts and when it goes away.
    Q_INVOKABLE void attachScreen(zorvan::Navigator *navigator);
    Q_INVOKABLE void detachScreen();
    // Ends the session; every call answers the same result.
    SharedFuture<void> close();
    void didChangeAppLifecycleState(AppLifecycleState state);

    // Picture in picture is not offered on this platform.
    QCoro::Task<bool> enterPip();
    void leavePip();

    LivePlaybackController *controller() { return &m_controller; }
    Player *player() const { return m_playback->player(); }
    IptvService &service() const { return *m_service; }
    const QList<Channel> &channels() const { return m_channels; }
    bool isClosed() const { return m_closed; }
    bool hasScreen() const { return m_screens > 0 || m_screenPending; }
    bool wakeLockHeld() const { return m_wakeLockHeld; }
    // The session's start (claim, prepare, captions, attach) is over.
    const SharedFuture<void> &ready() const { return m_ready; }

Q_SIGNALS:
    void channelsChanged();
    void closedChanged();

private:
    IptvPlaybackSession(IptvPlaybackSessions &sessions, IptvService &service,
                        std::optional<SharedFuture<void>> previousClose);

    QCoro::Task<void> start(std::optional<SharedFuture<void>> previousClose);
    QCoro::Task<void> loadCaptions();
    QCoro::Task<void> closeNow();
    void sync();
    void setWakeLock(bool on);
    // Lets the session go once it has closed and no screen shows it.
    void releaseIfDone();

    IptvPlaybackSessions &m_sessions;
    IptvService *m_service;
    std::unique_ptr<IptvPlayback> m_playback;
    LivePlaybackController m_controller;
    SharedFuture<void> m_ready;
    std::optional<SharedFuture<void>> m_closeResult;
    bool m_closed = false;
    bool m_closeDone = false;
    QList<Channel> m_channels;
    int m_screens = 0;
    bool m_screenPending = false;
    QPointer<Navigator> m_navigator;
    bool m_inPip = false;
    bool m_backgrounded = false;
    bool m_wakeLockHeld = false;
    QMetaObject::Connection m_lifecycle;
    QMetaObject::Connection m_onState;
    LifeGuard m_life;
};

// Opens `channel` in the IPTV player: tunes it on the current session (or a
// new one) and pushes the player screen on the root navigator unless one
// already shows the session. Completes when that screen is popped, or at once
// when none was pushed.
QCoro::Task<void> openIptvPlayer(IptvPlaybackSessions &sessions, const Channel &channel, IptvService &service,
                                 QList<Channel> channels);

// Pushes the IPTV player screen of `session` on `navigator`, fading in over
// 250 ms; null when the page could not be made.
Route *iptvPlayerRoute(IptvPlaybackSession &session, Navigator &navigator, const DevicePerformance *performance);

} // namespace zorvan
