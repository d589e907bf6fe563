#pragma once

#include "app/utils/base_notifier.h"
#include "app/utils/enum_names.h"
#include "app/utils/errors.h"
#include "engine/binary_messenger.h"
#include "engine/channel_value.h"
#include "engine/event_channel.h"
#include "engine/method_channel.h"

#include <QCoroTask>
#include <QHashFunctions>
#include <QList>
#include <QString>

#include <array>
#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <variant>

// The application side of the keelson package: the operating system's media
// transport controls (the now-playing card with its title, artwork, timeline
// and buttons). The values sent to the native side, the control events coming
// back from it, the platform interface with its method-channel implementation
// and the facade the media controls manager talks through.

namespace zorvan::keelson {

// Durations of the package: positions and lengths of media.
using Duration = std::chrono::microseconds;

// A length in the milliseconds media items count in, as a duration of the
// package; none stays none.
inline std::optional<Duration> durationOfMilliseconds(std::optional<qint64> milliseconds)
{
    if (!milliseconds)
        return std::nullopt;
    return std::chrono::duration_cast<Duration>(std::chrono::milliseconds(*milliseconds));
}

inline const QString kMethodsChannel = QStringLiteral("com.vexo212.keelson/methods");
inline const QString kEventsChannel = QStringLiteral("com.vexo212.keelson/events");

// The play state shown by the controls, sent by name. The application sends
// only playing and paused.
enum class PlaybackState { playing, paused, stopped, none };

// A button of the controls, sent by name.
enum class MediaControl { play, pause, previous, next, seek, stop, skipForward, skipBackward, changeSpeed };

// A duration as text: "H:MM:SS.ffffff" ("0:01:02.500000"), negative with a
// leading "-"; "null" for none.
QString durationText(std::optional<Duration> duration);

// The now-playing card.
struct MediaMetadata
{
    QString title;
    QString artist;
    std::optional<QString> album;
    std::optional<Duration> duration;
    std::optional<QString> artworkUrl;

    // "title" and "artist" always; "album", "duration" (seconds, whole
    // milliseconds / 1000, a real) and "artworkUrl" only when present.
    engine::ValueMap toMap() const;
    // "MediaMetadata(title: <title>, artist: <artist>, album: <album>, duration: <duration>)".
    QString toString() const;

    friend bool operator==(const MediaMetadata &, const MediaMetadata &) = default;
};
size_t qHash(const MediaMetadata &metadata, size_t seed = 0);

// The play state and timeline of the card.
struct MediaPlaybackState
{
    PlaybackState state = PlaybackState::none;
    Duration position{0};
    double speed = 1.0;

    // "state" (the state's name), "position" (whole milliseconds / 1000, a
    // real) and "speed".
    engine::ValueMap toMap() const;
    // "MediaPlaybackState(state: PlaybackState.<name>, position: <position>, speed: <speed>)".
    QString toString() const;

    friend bool operator==(const MediaPlaybackState &, const MediaPlaybackState &) = default;
};
size_t qHash(const MediaPlaybackState &state, size_t seed = 0);

// What a play queue repeats when a track or the queue ends, sent by name.
enum class RepeatMode { none, one, all };

// The play queue as the controls show it: its order, what it repeats and the
// volume, 0..1.
struct MediaQueueInfo
{
    bool shuffle = false;
    RepeatMode repeat = RepeatMode::none;
    double volume = 1.0;

    // "shuffle", "repeat" (the mode's name) and "volume".
    engine::ValueMap toMap() const;
    friend bool operator==(const MediaQueueInfo &, const MediaQueueInfo &) = default;
};

// "PlaybackState.<name>", "MediaControl.<name>".
QString toString(PlaybackState state);
QString toString(MediaControl control);

// The control events the native side sends, one struct each; those with a
// payload compare by it.
struct PlayEvent
{
    friend bool operator==(const PlayEvent &, const PlayEvent &) = default;
};
struct PauseEvent
{
    friend bool operator==(const PauseEvent &, const PauseEvent &) = default;
};
struct StopEvent
{
    friend bool operator==(const StopEvent &, const StopEvent &) = default;
};
struct NextTrackEvent
{
    friend bool operator==(const NextTrackEvent &, const NextTrackEvent &) = default;
};
struct PreviousTrackEvent
{
    friend bool operator==(const PreviousTrackEvent &, const PreviousTrackEvent &) = default;
};
struct SeekEvent
{
    Duration position{0};
    friend bool operator==(const SeekEvent &, const SeekEvent &) = default;
};
struct SkipForwardEvent
{
    std::optional<Duration> interval;
    friend bool operator==(const SkipForwardEvent &, const SkipForwardEvent &) = default;
};
struct SkipBackwardEvent
{
    std::optional<Duration> interval;
    friend bool operator==(const SkipBackwardEvent &, const SkipBackwardEvent &) = default;
};
struct SetSpeedEvent
{
    double speed = 1.0;
    friend bool operator==(const SetSpeedEvent &, const SetSpeedEvent &) = default;
};
// The controls ask the queue to play in or out of random order, to repeat
// as named, or to play at a volume of 0..1.
struct SetShuffleEvent
{
    bool shuffle = false;
    friend bool operator==(const SetShuffleEvent &, const SetShuffleEvent &) = default;
};
struct SetRepeatEvent
{
    RepeatMode repeat = RepeatMode::none;
    friend bool operator==(const SetRepeatEvent &, const SetRepeatEvent &) = default;
};
struct SetVolumeEvent
{
    double volume = 1.0;
    friend bool operator==(const SetVolumeEvent &, const SetVolumeEvent &) = default;
};
struct TogglePlayPauseEvent
{
    friend bool operator==(const TogglePlayPauseEvent &, const TogglePlayPauseEvent &) = default;
};
struct AudioInterruptionBeganEvent
{
    friend bool operator==(const AudioInterruptionBeganEvent &, const AudioInterruptionBeganEvent &) = default;
};
struct AudioInterruptionEndedEvent
{
    bool shouldResume = false;
    friend bool operator==(const AudioInterruptionEndedEvent &, const AudioInterruptionEndedEvent &) = default;
};
struct AudioRouteOldDeviceUnavailableEvent
{
    friend bool operator==(const AudioRouteOldDeviceUnavailableEvent &,
                           const AudioRouteOldDeviceUnavailableEvent &) = default;
};
struct AudioRouteNewDeviceAvailableEvent
{
    friend bool operator==(const AudioRouteNewDeviceAvailableEvent &,
                           const AudioRouteNewDeviceAvailableEvent &) = default;
};

// One control event of the native side: a closed union of the structs above.
class MediaControlEvent
{
public:
    using Variant =
            std::variant<PlayEvent, PauseEvent, StopEvent, NextTrackEvent, PreviousTrackEvent, SeekEvent,
                         SkipForwardEvent, SkipBackwardEvent, SetSpeedEvent, SetShuffleEvent, SetRepeatEvent,
                         SetVolumeEvent, TogglePlayPauseEvent, AudioInterruptionBeganEvent, AudioInterruptionEndedEvent,
                         AudioRouteOldDeviceUnavailableEvent, AudioRouteNewDeviceAvailableEvent>;

    template <typename E>
    MediaControlEvent(E event) requires std::is_constructible_v<Variant, E> : m_event(std::move(event))
    {}

    // The event of a map's "type", matched in the order of the variant, with
    // its payload key read: seconds become a duration of whole milliseconds.
    // Throws ArgumentError "Unknown event type: <type>" for any other type and
    // ArgumentError for a payload that is missing or of the wrong kind.
    static MediaControlEvent fromMap(const engine::ValueMap &map);

    const Variant &variant() const { return m_event; }
    template <typename E>
    const E *as() const
    {
        return std::get_if<E>(&m_event);
    }
    // "PlayEvent()", "SeekEvent(position: 0:00:12.500000)", ...
    QString toString() const;

    friend bool operator==(const MediaControlEvent &, const MediaControlEvent &) = default;

private:
    Variant m_event;
};

// A platform error answered by the native side: the operation's fixed prefix
// followed by the native side's message ("Failed to set metadata: <message>").
class KeelsonException : public Error
{
public:
    KeelsonException(const QString &message, QString code) : Error(message), m_code(std::move(code)) {}
    ZORVAN_ERROR_KIND(KeelsonException)
    const QString &code() const { return m_code; }

private:
    QString m_code;
};

// No native side serves the channel or the method.
class KeelsonPluginMissing : public Error
{
public:
    using Error::Error;
    ZORVAN_ERROR_KIND(KeelsonPluginMissing)
};

// An error event of the control event stream, as the native side sent it.
class KeelsonEventError : public Error
{
public:
    KeelsonEventError(const QString &message, QString code) : Error(message), m_code(std::move(code)) {}
    ZORVAN_ERROR_KIND(KeelsonEventError)
    const QString &code() const { return m_code; }

private:
    QString m_code;
};

// The stream of control events: every listener gets each event; a failure on
// the stream (a malformed event, an error event) reaches the error callbacks
// and the stream goes on.
using ControlEventCallback = std::function<void(const MediaControlEvent &event)>;
using ControlErrorCallback = std::function<void(std::exception_ptr error)>;

// What the transport controls of a platform offer. Every operation completes
// when the native side has answered and fails with the native side's error.
class KeelsonPlatform
{
public:
    virtual ~KeelsonPlatform() = default;

    virtual QCoro::Task<void> setMetadata(MediaMetadata metadata) = 0;
    virtual QCoro::Task<void> setPlaybackState(MediaPlaybackState state) = 0;
    virtual QCoro::Task<void> enableControls(QList<MediaControl> controls) = 0;
    virtual QCoro::Task<void> disableControls(QList<MediaControl> controls) = 0;
    virtual QCoro::Task<void> setBackgroundMode(bool enabled) = 0;
    virtual QCoro::Task<void> setQueueInfo(MediaQueueInfo info) = 0;
    virtual QCoro::Task<void> clear() = 0;
    // Subscribes to the control events for as long as the subscription is held.
    [[nodiscard]] virtual NotifierSubscription listenControlEvents(ControlEventCallback onEvent,
                                                                   ControlErrorCallback onError = {}) = 0;
};

// The platform over the method channel "com.vexo212.keelson/methods" and the
// event channel "com.vexo212.keelson/events" of a messenger's application end.
// The event channel's stream is made once and shared by every listener; an
// event that is not a map is an ArgumentError "Invalid event format" on it.
class MethodChannelKeelson final : public KeelsonPlatform
{
public:
    explicit MethodChannelKeelson(engine::BinaryMessenger messenger);
    ~MethodChannelKeelson() override;

    // "setMetadata" with the metadata's map; a platform error becomes
    // KeelsonException "Failed to set metadata: <message>".
    QCoro::Task<void> setMetadata(MediaMetadata metadata) override;
    // "setPlaybackState"; "Failed to set playback state: ".
    QCoro::Task<void> setPlaybackState(MediaPlaybackState state) override;
    // "enableControls" with the names in the order given; "Failed to enable controls: ".
    QCoro::Task<void> enableControls(QList<MediaControl> controls) override;
    // "disableControls"; "Failed to disable controls: ".
    QCoro::Task<void> disableControls(QList<MediaControl> controls) override;
    // Nothing is sent; completes at once.
    QCoro::Task<void> setBackgroundMode(bool enabled) override;
    // "setQueueInfo" with the queue's map; "Failed to set queue info: ".
    QCoro::Task<void> setQueueInfo(MediaQueueInfo info) override;
    // "clear" without arguments; "Failed to clear media controls: ".
    QCoro::Task<void> clear() override;
    NotifierSubscription listenControlEvents(ControlEventCallback onEvent, ControlErrorCallback onError = {}) override;

private:
    engine::MethodChannel m_methods;
    engine::BinaryMessenger m_messenger;
    std::unique_ptr<engine::EventStream> m_events;
};

// The facade the transport controls are reached through: forwards each
// operation to its platform.
class Keelson
{
public:
    explicit Keelson(std::shared_ptr<KeelsonPlatform> platform) : m_platform(std::move(platform)) {}
    // Over a MethodChannelKeelson of `messenger` (the application end).
    static Keelson overChannels(engine::BinaryMessenger messenger);

    QCoro::Task<void> setMetadata(MediaMetadata metadata) const;
    QCoro::Task<void> setPlaybackState(MediaPlaybackState state) const;
    QCoro::Task<void> enableControls(QList<MediaControl> controls) const;
    QCoro::Task<void> disableControls(QList<MediaControl> controls) const;
    QCoro::Task<void> setBackgroundMode(bool enabled) const;
    QCoro::Task<void> setQueueInfo(MediaQueueInfo info) const;
    QCoro::Task<void> clear() const;
    [[nodiscard]] NotifierSubscription listenControlEvents(ControlEventCallback onEvent,
                                                           ControlErrorCallback onError = {}) const
    {
        return m_platform->listenControlEvents(std::move(onEvent), std::move(onError));
    }

    const std::shared_ptr<KeelsonPlatform> &platform() const { return m_platform; }

private:
    std::shared_ptr<KeelsonPlatform> m_platform;
};

} // namespace zorvan::keelson

namespace zorvan {
template <>
struct EnumNames<keelson::RepeatMode>
{
    static constexpr std::string_view type = "RepeatMode";
    static constexpr std::array<std::string_view, 3> names = {"none", "one", "all"};
};
template <>
struct EnumNames<keelson::PlaybackState>
{
    static constexpr std::string_view type = "PlaybackState";
    static constexpr std::array<std::string_view, 4> names = {"playing", "paused", "stopped", "none"};
};
template <>
struct EnumNames<keelson::MediaControl>
{
    static constexpr std::string_view type = "MediaControl";
    static constexpr std::array<std::string_view, 9> names = {
            "play", "pause", "previous", "next", "seek", "stop", "skipForward", "skipBackward", "changeSpeed"};
};
} // namespace zorvan
