#pragma once

#include "app/media/items/media_item.h"
#include "app/services/platform/keelson.h"

#include <QCoroTask>

#include <array>
#include <functional>
#include <memory>
#include <optional>

namespace zorvan {

class MediaServerClient;
class Throttle;

// Keeps the operating system's media transport controls in step with one
// player: what plays (metadata), whether it plays and where (playback state,
// at most one message a second) and which buttons are enabled (sent only when
// they change). Its owner sends the metadata and the buttons when an item
// starts, the playback state on each position change (forced after a play,
// pause or completion it handles), and calls clear() and dispose() when its
// player goes. No operation throws: failures are logged as warnings.
class MediaControlsManager
{
public:
    using Duration = keelson::Duration;

    // The throttle window of playback-state updates.
    static constexpr qint64 kPlaybackStateThrottleMs = 1000;

    explicit MediaControlsManager(keelson::Keelson keelson);
    ~MediaControlsManager();
    MediaControlsManager(const MediaControlsManager &) = delete;
    MediaControlsManager &operator=(const MediaControlsManager &) = delete;

    // Sends the card of `item`: its title, the artist line, the album of a
    // track, `duration` and, with a client and a thumbnail path, the client's
    // thumbnail URL of that path as artwork.
    QCoro::Task<void> updateMetadata(const MediaServerClient *client, std::optional<Duration> duration, MediaItem item);

    // Hands the state to the throttle (the first after a quiet second goes out
    // at once, the newest within the second when it ends); with `force`,
    // cancels a pending update and sends this one now.
    QCoro::Task<void> updatePlaybackState(bool isPlaying, Duration position, double speed, bool force = false);

    struct ControlsEnabled
    {
        bool canGoNext = false;
        bool canGoPrevious = false;
        bool canPlayPause = false;
        bool canSeek = false;
        bool canSkip = false;
        // Accepted; no effect.
        bool preferSkipOverTrackButtons = false;
        // Accepted; no effect.
        std::optional<Duration> skipInterval;
        bool canSetSpeed = false;
    };
    // Sends only the button groups whose state differs from the last one sent
    // (all of them after a clear), and stop until it has once been enabled.
    QCoro::Task<void> setControlsEnabled(ControlsEnabled controls);

    QCoro::Task<void> setBackgroundMode(bool enabled);
    // Sends the play queue's shuffle, repeat and volume when they differ from
    // what was last sent (always after a clear).
    QCoro::Task<void> updateQueueInfo(keelson::MediaQueueInfo info);
    // Clears the card; on success, forgets a pending state update and every
    // button state sent.
    QCoro::Task<void> clear();
    // Forgets a pending state update.
    void dispose();

    // The artist line of the card: a track's artist; an episode's show title
    // and "S<season> E<episode>" (else the season title) joined by " • "; a
    // movie's year; "" for anything else.
    static QString buildArtist(const MediaItem &item);

private:
    struct PlaybackStateParams
    {
        bool isPlaying = false;
        Duration position{0};
        double speed = 1.0;
    };
    // The button groups in the order they are sent.
    enum Group { playPause, previous, next, seek, skip, speed, groupCount };

    static QCoro::Task<void> doUpdatePlaybackState(keelson::Keelson keelson, PlaybackStateParams params);

    keelson::Keelson m_keelson;
    std::unique_ptr<Throttle> m_throttledUpdate;
    std::optional<PlaybackStateParams> m_pendingState;
    std::array<std::optional<bool>, groupCount> m_sent{};
    bool m_stopEnabled = false;
    std::optional<keelson::MediaQueueInfo> m_sentQueue;
};

// Turns the control events of the system into calls on a player, each behind
// its gate; asked at the moment of the event.
class MediaControlRouter
{
public:
    using Duration = keelson::Duration;

    struct Callbacks
    {
        std::function<bool()> canControlPlayback;
        std::function<bool()> canNavigateTracks;
        std::function<void()> onPlay;
        std::function<void()> onPause;
        std::function<void()> onTogglePlayPause;
        std::function<void()> onStop;
        std::function<void()> onNext;
        std::function<void()> onPrevious;
        std::function<void(Duration)> onSeek;
        std::function<void(std::optional<Duration>)> onSkipForward;
        std::function<void(std::optional<Duration>)> onSkipBackward;
        std::function<void(double)> onSetSpeed;
        // The queue's order, repeat and volume (0..1), as the controls ask.
        std::function<void(bool)> onSetShuffle;
        std::function<void(keelson::RepeatMode)> onSetRepeat;
        std::function<void(double)> onSetVolume;
    };

    explicit MediaControlRouter(Callbacks callbacks) : m_callbacks(std::move(callbacks)) {}

    // True for a transport command (also one its gate refused, which is
    // dropped); false for any other event (the audio interruption and route
    // events), which calls nothing.
    bool route(const keelson::MediaControlEvent &event) const;

private:
    Callbacks m_callbacks;
};

} // namespace zorvan
