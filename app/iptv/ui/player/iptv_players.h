#pragma once

#include "app/iptv/core/models/iptv_models.h"
#include "app/iptv/ui/desktop/iptv_desktop_host.h"
#include "app/iptv/ui/player/iptv_playback_session.h"

#include <QList>
#include <QObject>

#include <memory>

namespace engine {
class BinaryMessenger;
}

namespace zorvan {

class AppContext;
class AppLifecycleObserver;
class FullscreenStateManager;
class PreferenceServices;
class RootNavigation;
class WakelockController;

// What the IPTV player of a run is made of.
struct IptvPlayersParts
{
    IptvPlaybackSessions::Parts sessions;
    // The window's full screen; none: the player offers no full screen.
    FullscreenStateManager *fullscreen = nullptr;
    IptvDesktopHostEnvironment desktop;
    // The volume settings; none: the player offers no volume control.
    PreferenceServices *preferences = nullptr;
};

// The IPTV player of the running application: the playback sessions, the
// desktop host of the player's full screen and hot keys, and the settings its
// volume reads. One per QML engine, made and provided by the composition root
// (QmlSingletons); the player page and the screens that open channels reach it
// through `of`. Made before the first channel is opened; goes before the
// context it reads. UI thread only.
class IptvPlayers : public QObject
{
    Q_OBJECT

public:
    explicit IptvPlayers(IptvPlayersParts parts, QObject *parent = nullptr);
    ~IptvPlayers() override;

    // The running application's player: each session a video player of the
    // runner's video channel made through `context` over `messenger`, the
    // context's playback coordinator, full screen, settings and shortcuts,
    // the program's `wakelock`, the window's `lifecycle` and the root
    // navigator of `navigation`, which (like the context) outlives it.
    static IptvPlayers *forApplication(AppContext &context, const engine::BinaryMessenger &messenger,
                                       RootNavigation &navigation, AppLifecycleObserver *lifecycle,
                                       std::shared_ptr<WakelockController> wakelock, QObject *parent);

    // The players provided to `qmlObject`'s engine, or null.
    static IptvPlayers *of(const QObject *qmlObject);

    IptvPlaybackSessions &sessions() { return *m_sessions; }
    // None when the player has no full screen.
    IptvDesktopHost *desktopHost() const { return m_host.get(); }
    PreferenceServices *preferences() const { return m_preferences; }

private:
    PreferenceServices *m_preferences;
    std::unique_ptr<IptvDesktopHost> m_host;
    // Before the host: the sessions' pages may still ask it while they go.
    std::unique_ptr<IptvPlaybackSessions> m_sessions;
};

// Opens `channel` in the IPTV player from `from`, an object of a page of the
// running application (openIptvPlayer over the players provided to its
// engine); `channels` is the list the page showed, which the player zaps
// through. Returns at once; nothing but a warning when the application has
// no IPTV player.
void openIptvPlayerFrom(const QObject *from, const Channel &channel, IptvService &service, QList<Channel> channels);

} // namespace zorvan
