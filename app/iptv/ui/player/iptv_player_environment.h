#pragma once

#include "app/iptv/core/models/iptv_models.h"
#include "app/iptv/ui/player/iptv_player_keys.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace zorvan {

class IptvService;
class VideoState;
class VideoVolumeController;

// Where a live stream stands, as the player screen shows it.
enum class IptvPlayerStatus { idle, loading, playing, reconnecting, failed };

// What the player screen draws of the playback: the controller's state,
// stream badges, captions and timeshift.
struct IptvPlayerPlayback
{
    std::optional<Channel> channel;
    IptvPlayerStatus status = IptvPlayerStatus::idle;
    int attempt = 0;
    std::optional<QString> error;
    QStringList badges;
    bool captions = false;
    // The timeshift: seconds behind live, at the live edge, paused, seconds one may go back.
    double behind = 0;
    bool live = true;
    bool paused = false;
    double window = 0;

    bool operator==(const IptvPlayerPlayback &) const = default;
};

// What the IPTV player screen reads and asks of the playback session, the
// desktop host and the window. The session's adapter is the one in the
// running application; tests record. UI thread only.
class IptvPlayerEnvironment : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the playback session, or by a test")

public:
    using QObject::QObject;
    ~IptvPlayerEnvironment() override = default;

    // The playback session.
    virtual IptvService *service() const = 0;
    virtual IptvPlayerPlayback playback() const = 0;
    // The channels the player was opened with; the same list object until a
    // new one is handed to `play`.
    virtual const QList<Channel> &channels() const = 0;
    virtual void attachScreen() = 0;
    virtual void detachScreen() = 0;
    virtual void play(const Channel &channel, const QList<Channel> &channels) = 0;
    virtual void retry() = 0;
    virtual void togglePause() = 0;
    virtual void skip(double seconds) = 0;
    virtual void goLive() = 0;
    virtual void scrubTo(double behind) = 0;
    virtual void setCaptions(bool on) = 0;
    // The video element of the page shows the session's player.
    virtual void attachVideo(VideoState *video) { (void)video; }
    // Asked before the page is popped by anything but `close` (the mouse
    // Back button, a back request of the navigator); false keeps the page.
    virtual void setBackGuard(std::function<bool()> allowBack) { (void)allowBack; }

    // The window's full screen (desktop).
    virtual bool isFullscreen() const = 0;
    virtual bool playerOwnsFullscreen() const = 0;
    virtual void setFullscreen(bool on) = 0;
    virtual void openPlayerScope() = 0;
    virtual void closePlayerScope() = 0;
    // The user's player hot keys; fails when they cannot be read.
    virtual QCoro::Task<IptvShortcutLookup> shortcutBindings() = 0;

    // The volume (desktop): made by `startVolume`, none when it could not start.
    virtual QCoro::Task<void> startVolume() = 0;
    virtual VideoVolumeController *volume() const = 0;
    virtual bool hasVolume() const { return volume() != nullptr; }
    virtual void adjustVolume(double delta) = 0;
    virtual void toggleMute() = 0;

    // Leaves the page (the screen has already agreed).
    virtual void close() = 0;
    // The window's full screen can be switched from here.
    virtual bool canFullscreen() const { return true; }

Q_SIGNALS:
    // After every change of `playback()` or `channels()`.
    void playbackChanged();
    // After every change of the window's full screen.
    void fullscreenChanged();
    // After `volume()` changed.
    void volumeChanged();
};

} // namespace zorvan
