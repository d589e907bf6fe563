#pragma once

#include <QCoroTask>
#include <QString>

#include <functional>
#include <optional>

namespace zorvan {

// A registered "stop your playback" operation: `owner` names the object it is
// bound to, so that a replaced owner cannot unregister its successor.
struct PlaybackStopCallback
{
    const void *owner = nullptr;
    std::function<QCoro::Task<void>()> stop;
};

// Lets one kind of playback play at a time among video, music and live TV:
// a claim stops the other kinds first. Music and live TV register how they
// are stopped; nothing stops video on their behalf. The application context
// holds the one instance. A claim never fails: a failing stop is logged.
class PlaybackCoordinator
{
public:
    // Stops music, then live TV.
    QCoro::Task<void> claimVideo();
    // Stops music, then live TV, and waits until their players are let go:
    // the exit's teardown, while the event loop still runs to hear the
    // players' release.
    QCoro::Task<void> stopAll();
    // Stops live TV.
    QCoro::Task<void> claimMusic();
    // Stops music.
    QCoro::Task<void> claimLiveTv();

    // A later registration replaces an earlier one.
    void registerMusicSession(PlaybackStopCallback callback) { m_music = std::move(callback); }
    void registerLiveTvSession(PlaybackStopCallback callback) { m_liveTv = std::move(callback); }
    // Clear the slot only when it holds a callback of the same owner.
    void unregisterMusicSession(const void *owner);
    void unregisterLiveTvSession(const void *owner);

    bool hasMusicSession() const { return m_music.has_value(); }
    bool hasLiveTvSession() const { return m_liveTv.has_value(); }

private:
    static QCoro::Task<void> stop(std::optional<PlaybackStopCallback> callback, QString label);

    std::optional<PlaybackStopCallback> m_music;
    std::optional<PlaybackStopCallback> m_liveTv;
};

} // namespace zorvan
