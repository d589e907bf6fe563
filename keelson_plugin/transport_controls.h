#pragma once

#include "keelson_plugin/export.h"

#include <QString>
#include <QUrl>

#include <QtGlobal>

#include <functional>
#include <memory>
#include <optional>

namespace keelson {

// Time on the system side: 64-bit counts of 100-nanosecond ticks.
using Ticks = qint64;
inline constexpr double kTicksPerSecond = 10'000'000.0;

// Seconds to ticks, truncated toward zero.
inline Ticks ticksFromSeconds(double seconds)
{
    return Ticks(seconds * kTicksPerSecond);
}
inline double secondsFromTicks(Ticks ticks)
{
    return double(ticks) / kTicksPerSecond;
}

// The play status the system controls show.
enum class PlaybackStatus { closed, changing, stopped, playing, paused };

// The buttons the application can switch on and off.
enum class ControlButton { play, pause, stop, next, previous };

// Every button the system controls can report as pressed.
enum class SystemButton { play, pause, stop, record, fastForward, rewind, next, previous, channelUp, channelDown };

// The timeline the system controls show, in ticks. Unset members stay 0.
struct TimelineProperties
{
    Ticks startTime = 0;
    Ticks endTime = 0;
    Ticks minSeekTime = 0;
    Ticks maxSeekTime = 0;
    Ticks position = 0;

    friend bool operator==(const TimelineProperties &, const TimelineProperties &) = default;
};

// What a play queue repeats: nothing, its track, or the whole queue.
enum class RepeatMode { none, track, queue };

// The play queue as the system controls show it: whether it plays in random
// order, what it repeats, and the volume, 0..1.
struct QueueInfo
{
    bool shuffle = false;
    RepeatMode repeat = RepeatMode::none;
    double volume = 1.0;

    friend bool operator==(const QueueInfo &, const QueueInfo &) = default;
};

// A change of the play queue the system asks for: one member is set.
struct QueueChangeRequest
{
    std::optional<bool> shuffle;
    std::optional<RepeatMode> repeat;
    std::optional<double> volume;
};

// The outcome of one call on the system controls: success, or a failure with
// the system's message.
struct CallResult
{
    bool ok = true;
    QString message;

    static CallResult failure(QString message) { return {false, std::move(message)}; }
    explicit operator bool() const { return ok; }
};

// The operating system's media transport controls, as the plug-in drives them:
// a media player that never plays and only provides the controls, the
// controls' buttons, their display (staged with the music properties and the
// thumbnail, shown by updateDisplay()), their timeline, status and rate, and
// the two handlers through which the system reports presses and position
// requests.
//
// Every call is made on the transport-controls thread, the thread that ran
// enterThread(). The handlers may be called on any thread, until their removal
// returns.
class KEELSON_EXPORT TransportControls
{
public:
    using ButtonPressedHandler = std::function<void(SystemButton button)>;
    using PositionChangeRequestedHandler = std::function<void(Ticks requestedPosition)>;
    using QueueChangeRequestedHandler = std::function<void(const QueueChangeRequest &request)>;

    virtual ~TransportControls();

    // Prepares the calling thread for the system's objects; leaveThread()
    // undoes it after the thread's last call.
    virtual CallResult enterThread() = 0;
    virtual void leaveThread() = 0;

    // The media player behind the controls; closeMediaPlayer() ends it.
    virtual CallResult createMediaPlayer() = 0;
    virtual void closeMediaPlayer() = 0;
    // The player's transport controls; releaseSystemControls() lets them go.
    virtual CallResult takeSystemControls() = 0;
    virtual void releaseSystemControls() = 0;
    // Keeps the player from driving the controls by itself.
    virtual CallResult disableCommandManager() = 0;

    virtual CallResult setButtonEnabled(ControlButton button, bool enabled) = 0;
    virtual CallResult setEnabled(bool enabled) = 0;
    virtual CallResult setPlaybackStatus(PlaybackStatus status) = 0;
    virtual CallResult setPlaybackRate(double rate) = 0;
    virtual CallResult updateTimelineProperties(const TimelineProperties &timeline) = 0;
    // What the controls show of the play queue: shuffle, repeat, volume.
    virtual CallResult setQueueInfo(const QueueInfo &info) = 0;

    // The display: its media type (music) and the application's media id,
    // the music properties, the thumbnail; updateDisplay() shows what was
    // staged, clearAll() empties it.
    virtual CallResult setDisplayTypeMusic() = 0;
    virtual CallResult setAppMediaId(const QString &id) = 0;
    virtual CallResult setTitle(const QString &title) = 0;
    virtual CallResult setArtist(const QString &artist) = 0;
    virtual CallResult setAlbumTitle(const QString &album) = 0;
    virtual CallResult setAlbumArtist(const QString &albumArtist) = 0;
    virtual CallResult setThumbnail(const QUrl &artwork) = 0;
    virtual CallResult updateDisplay() = 0;
    virtual CallResult clearAll() = 0;

    // Handler registration; the token removes the handler again.
    virtual CallResult addButtonPressed(ButtonPressedHandler handler, qint64 *token) = 0;
    virtual CallResult removeButtonPressed(qint64 token) = 0;
    virtual CallResult addPlaybackPositionChangeRequested(PositionChangeRequestedHandler handler, qint64 *token) = 0;
    virtual CallResult removePlaybackPositionChangeRequested(qint64 token) = 0;
    virtual CallResult addQueueChangeRequested(QueueChangeRequestedHandler handler, qint64 *token) = 0;
    virtual CallResult removeQueueChangeRequested(qint64 token) = 0;
};

// The platform's transport controls: MPRIS 2 on the session bus, artwork
// kept below the application's cache root.
KEELSON_EXPORT std::unique_ptr<TransportControls> makeSystemTransportControls();
// The same with artwork kept in `artworkFolder`.
KEELSON_EXPORT std::unique_ptr<TransportControls> makeMprisTransportControls(const QString &artworkFolder);

} // namespace keelson
