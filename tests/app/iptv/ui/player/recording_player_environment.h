/*
 * Stands in for everything around the player screen: what the screen reads comes from public
 * fields that a test fills in, and what it asks for is added as text to one ordered list. Most
 * requests change nothing, so a test that wants an effect must publish the new playback itself.
 * Full screen is the exception, where the request is carried out and reported back at once.
 */
#pragma once

#include "app/iptv/ui/player/iptv_player_environment.h"
#include "app/iptv/ui/player/iptv_player_screen.h"
#include "tests/support/fake_iptv_service.h"

#include <QStringList>

#include <memory>

namespace zorvan::test {

// The session, desktop host and window as the screen sees them, recording
// what the screen asks.
class RecordingPlayerEnvironment : public IptvPlayerEnvironment
{
public:
    // Handed to the screen as a bare pointer, so this object or another holder of the shared
    // pointer must outlive its use.
    std::shared_ptr<FakeIptvService> engine = std::make_shared<FakeIptvService>();
    IptvPlayerPlayback state;
    QList<Channel> list;
    bool fullscreen = false;
    bool owns = false;
    bool volumeReady = false;
    QStringList calls;
    IptvPlayerScreenState *screen = nullptr;

    void publish(IptvPlayerPlayback next)
    {
        // Stored before the signal goes out, since a slot that calls playback() must find the new
        // state.
        state = std::move(next);
        Q_EMIT playbackChanged();
    }
    // Plays the window changing by itself: it logs nothing and leaves `owns` alone, unlike
    // setFullscreen().
    void windowReports(bool on)
    {
        fullscreen = on;
        Q_EMIT fullscreenChanged();
    }

    IptvService *service() const override { return engine.get(); }
    IptvPlayerPlayback playback() const override { return state; }
    const QList<Channel> &channels() const override { return list; }
    void attachScreen() override { calls << QStringLiteral("attach"); }
    void detachScreen() override { calls << QStringLiteral("detach"); }
    // Logs the channel's id and the length of the list, such as "play(7 of 3)"; `state` stays as
    // it was.
    void play(const Channel &channel, const QList<Channel> &channels) override
    {
        calls << QStringLiteral("play(%1 of %2)").arg(channel.id).arg(channels.size());
    }
    void retry() override { calls << QStringLiteral("retry"); }
    void togglePause() override { calls << QStringLiteral("togglePause"); }
    void skip(double seconds) override { calls << QStringLiteral("skip(%1)").arg(seconds); }
    void goLive() override { calls << QStringLiteral("goLive"); }
    void scrubTo(double behind) override { calls << QStringLiteral("scrubTo(%1)").arg(behind); }
    void setCaptions(bool on) override
    {
        calls << QStringLiteral("setCaptions(%1)").arg(on ? QLatin1String("true") : QLatin1String("false"));
    }
    bool isFullscreen() const override { return fullscreen; }
    bool playerOwnsFullscreen() const override { return owns; }
    void setFullscreen(bool on) override
    {
        calls << QStringLiteral("setFullscreen(%1)").arg(on ? QLatin1String("true") : QLatin1String("false"));
        // Set before the report, so a slot on fullscreenChanged already sees who owns the full
        // screen. Leaving it gives up the ownership.
        owns = on;
        windowReports(on);
    }
    void openPlayerScope() override { calls << QStringLiteral("openScope"); }
    void closePlayerScope() override { calls << QStringLiteral("closeScope"); }
    QCoro::Task<IptvShortcutLookup> shortcutBindings() override { co_return defaultIptvShortcuts(); }
    QCoro::Task<void> startVolume() override { co_return; }
    // Stays null even when volumeReady is true, so the two answers are independent here.
    VideoVolumeController *volume() const override { return nullptr; }
    bool hasVolume() const override { return volumeReady; }
    void adjustVolume(double delta) override { calls << QStringLiteral("adjustVolume(%1)").arg(delta); }
    void toggleMute() override { calls << QStringLiteral("toggleMute"); }
    void close() override { calls << QStringLiteral("close"); }
};

} // namespace zorvan::test
