#pragma once

#include "app/iptv/ui/desktop/iptv_desktop_host.h"
#include "app/iptv/ui/player/iptv_player_environment.h"

#include "app/utils/async/life_guard.h"

#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>

namespace zorvan {

class IptvPlaybackSession;
class Navigator;
class PreferenceServices;

// The player page's environment in the running application: the playback
// session and its controller, the desktop host's full screen and hot keys,
// the volume over the session's player, and the page's route on its
// navigator. Made by the page (IptvPlayerScreen.qml); the host and the volume
// settings are the application's IPTV player's (IptvPlayers) unless set
// before the screen attaches. Going while still attached, it detaches the
// screen itself. UI thread only.
class IptvSessionPlayerEnvironment : public IptvPlayerEnvironment
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(zorvan::IptvPlaybackSession *session READ session WRITE setSession NOTIFY sessionChanged)
    // The page, whose route the close removes.
    Q_PROPERTY(QQuickItem *page READ page WRITE setPage NOTIFY pageChanged)

public:
    explicit IptvSessionPlayerEnvironment(QObject *parent = nullptr);
    ~IptvSessionPlayerEnvironment() override;

    IptvPlaybackSession *session() const { return m_session; }
    void setSession(IptvPlaybackSession *session);
    // The window's full screen and the hot keys; none: windowed, the default keys.
    IptvDesktopHost *host() const { return m_host; }
    void setHost(IptvDesktopHost *host);
    QQuickItem *page() const { return m_page; }
    void setPage(QQuickItem *page);
    // The volume settings; none: the page offers no volume control.
    void setPreferences(PreferenceServices *preferences) { m_preferences = preferences; }

    IptvService *service() const override;
    IptvPlayerPlayback playback() const override;
    const QList<Channel> &channels() const override;
    void attachScreen() override;
    void detachScreen() override;
    void play(const Channel &channel, const QList<Channel> &channels) override;
    void retry() override;
    void togglePause() override;
    void skip(double seconds) override;
    void goLive() override;
    void scrubTo(double behind) override;
    void setCaptions(bool on) override;
    void attachVideo(VideoState *video) override;
    void setBackGuard(std::function<bool()> allowBack) override;
    bool isFullscreen() const override;
    bool playerOwnsFullscreen() const override;
    void setFullscreen(bool on) override;
    void openPlayerScope() override;
    void closePlayerScope() override;
    bool canFullscreen() const override { return m_host != nullptr; }
    QCoro::Task<IptvShortcutLookup> shortcutBindings() override;
    QCoro::Task<void> startVolume() override;
    VideoVolumeController *volume() const override { return m_volume.get(); }
    void adjustVolume(double delta) override;
    void toggleMute() override;
    void close() override;

Q_SIGNALS:
    void sessionChanged();
    void pageChanged();

private:
    Navigator *navigator() const;
    // The host and settings of the application's IPTV player, once.
    void takeApplicationParts();
    // Refuses the page's pops (the mouse Back, a back request) the screen refuses.
    void guardRoute();

    QPointer<IptvPlaybackSession> m_session;
    QPointer<IptvDesktopHost> m_host;
    QPointer<QQuickItem> m_page;
    PreferenceServices *m_preferences = nullptr;
    std::unique_ptr<VideoVolumeController> m_volume;
    QList<Channel> m_noChannels;
    std::function<bool()> m_allowBack;
    bool m_routeGuarded = false;
    bool m_partsTaken = false;
    bool m_attached = false;
    bool m_scopeOpen = false;
    QList<QMetaObject::Connection> m_sessionConnections;
    QMetaObject::Connection m_hostConnection;
    LifeGuard m_life;
};

} // namespace zorvan
