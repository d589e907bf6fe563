/*
 * Sends now-playing data to the native media controls and turns the native side's events into
 * typed values. On the way out, Keelson forwards to its platform object, and MethodChannelKeelson
 * builds the arguments and sends them through invokeChecked, which turns a failed response into an
 * exception. On the way in, listenControlEvents maps each event with MediaControlEvent::fromMap
 * and hands the listener either the event or an error. Durations cross the channel as seconds,
 * with milliseconds as the finest step.
 */
#include "app/services/platform/keelson.h"

#include "app/utils/enum_names.h"
#include "app/utils/json/json_utils.h"
#include "app/utils/text/optional_text.h"

#include <algorithm>
#include <cmath>

namespace zorvan::keelson {

namespace {

using json_utils::realText;

// Whole milliseconds of a duration, as seconds.
double secondsOf(Duration duration)
{
    // The cast cuts off anything below a millisecond: 1,234,567 microseconds become 1234 ms and go
    // out as 1.234.
    return double(std::chrono::duration_cast<std::chrono::milliseconds>(duration).count()) / 1000.0;
}

// Seconds from the native side as a duration of whole milliseconds.
Duration durationOfSeconds(double seconds)
{
    // Rounds to the nearest millisecond rather than cutting off, so that a value such as 1.2346
    // gives 1235 ms and small floating-point errors do not lose a step.
    return std::chrono::milliseconds(std::llround(seconds * 1000.0));
}

// Accepts integers as well as doubles, so 30 and 30.0 read alike. A missing key and a value of
// another kind both throw an ArgumentError that names the key and the event type.
double requiredNumber(const engine::ValueMap &map, const QString &key, const QString &type)
{
    const engine::Value *value = map.find(key);
    if (!value || !(value->isInteger() || value->isDouble()))
        throw ArgumentError(QStringLiteral("Missing or invalid \"%1\" in %2 event").arg(key, type), key,
                            value ? value->debugText() : QStringLiteral("null"));
    return value->toNumber();
}

// Only an absent or null value gives none; a value that is present but not a number still throws
// through requiredNumber.
std::optional<Duration> optionalSeconds(const engine::ValueMap &map, const QString &key, const QString &type)
{
    const engine::Value *value = map.find(key);
    if (!value || value->isNull())
        return std::nullopt;
    return durationOfSeconds(requiredNumber(map, key, type));
}

// The names enumName gives are what the native side receives, so renaming a control there changes
// the channel's format.
engine::ValueList controlNames(const QList<MediaControl> &controls)
{
    engine::ValueList names;
    names.reserve(controls.size());
    for (MediaControl control : controls)
        names.append(enumName(control));
    return names;
}

// Throws the error the operation's caller sees for a response that is not a success.
void checkResponse(const engine::MethodResponse &response, const QString &prefix, const QString &method)
{
    if (response.isSuccess())
        return;
    if (const engine::MethodError *error = response.error())
        throw KeelsonException(prefix + error->message, error->code);
    // Neither a success nor an error means that nothing answered the method, which gets its own
    // exception type so callers can tell it from a failed call. The prefix is not used here.
    throw KeelsonPluginMissing(QStringLiteral("No implementation found for method ") + method
                               + QStringLiteral(" on channel ") + kMethodsChannel);
}

// Everything is taken by value, the channel included, because the callers return this task without
// awaiting it: their locals are gone by the time the answer arrives, and the coroutine must own
// what it uses.
QCoro::Task<void> invokeChecked(engine::MethodChannel channel, QString method, engine::Value arguments, QString prefix)
{
    const engine::MethodResponse response = co_await channel.invoke(method, std::move(arguments));
    checkResponse(response, prefix, method);
}

} // namespace

// The count is read as microseconds. For 3,723,004,005 that is 3723 seconds and 4005 microseconds,
// giving "1:02:03.004005". Hours are neither padded nor wrapped at 24, and none gives "null".
QString durationText(std::optional<Duration> duration)
{
    if (!duration)
        return QStringLiteral("null");
    const qint64 total = duration->count();
    // Adding one before negating and again afterwards keeps the smallest qint64 from overflowing,
    // as it has no positive counterpart. For -5 the steps are -4, 4, 5.
    const quint64 magnitude = total < 0 ? quint64(-(total + 1)) + 1 : quint64(total);
    const quint64 micros = magnitude % 1'000'000;
    const quint64 seconds = magnitude / 1'000'000;
    return QStringLiteral("%1%2:%3:%4.%5")
            .arg(total < 0 ? QStringLiteral("-") : QString())
            .arg(seconds / 3600)
            .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
            .arg(seconds % 60, 2, 10, QLatin1Char('0'))
            .arg(micros, 6, 10, QLatin1Char('0'));
}

QString toString(PlaybackState state)
{
    return enumText(state);
}

QString toString(MediaControl control)
{
    return enumText(control);
}

engine::ValueMap MediaMetadata::toMap() const
{
    engine::ValueMap map{{QStringLiteral("title"), title}, {QStringLiteral("artist"), artist}};
    // Optional fields that are not set are left out of the map instead of being sent as null.
    if (album)
        map.insert(QStringLiteral("album"), *album);
    if (duration)
        map.insert(QStringLiteral("duration"), secondsOf(*duration));
    if (artworkUrl)
        map.insert(QStringLiteral("artworkUrl"), *artworkUrl);
    return map;
}

QString MediaMetadata::toString() const
{
    // The four texts go into one arg call, which replaces all places in a single pass; with
    // chained calls a title containing "%2" would be filled in by the next value. The artwork
    // address is not part of the text.
    return QStringLiteral("MediaMetadata(title: %1, artist: %2, album: %3, duration: %4)")
            .arg(title, artist, textOrNull(album), durationText(duration));
}

size_t qHash(const MediaMetadata &m, size_t seed)
{
    // Each has_value is hashed beside its value, so that a missing album and an empty one, or no
    // duration and a zero one, feed different input to the hash.
    return qHashMulti(seed, m.title, m.artist, m.album.value_or(QString()), m.album.has_value(),
                      m.duration ? m.duration->count() : 0, m.duration.has_value(), m.artworkUrl.value_or(QString()),
                      m.artworkUrl.has_value());
}

engine::ValueMap MediaPlaybackState::toMap() const
{
    return {{QStringLiteral("state"), enumName(state)},
            {QStringLiteral("position"), secondsOf(position)},
            {QStringLiteral("speed"), speed}};
}

QString MediaPlaybackState::toString() const
{
    return QStringLiteral("MediaPlaybackState(state: %1, position: %2, speed: %3)")
            .arg(keelson::toString(state), durationText(position), realText(speed));
}

size_t qHash(const MediaPlaybackState &s, size_t seed)
{
    return qHashMulti(seed, int(s.state), s.position.count(), s.speed);
}

engine::ValueMap MediaQueueInfo::toMap() const
{
    return {{QStringLiteral("shuffle"), shuffle},
            {QStringLiteral("repeat"), enumName(repeat)},
            {QStringLiteral("volume"), volume}};
}

// Picks the event by the exact, case-sensitive text under "type" and reads only the fields that
// event needs. Bad input is reported as an ArgumentError, the one exception type
// listenControlEvents catches, so a new check here has to throw the same type to reach the
// listener's error callback.
MediaControlEvent MediaControlEvent::fromMap(const engine::ValueMap &map)
{
    const engine::Value &typeValue = map[u"type"];
    const QString type = typeValue.asString();
    if (!typeValue.isString())
        throw ArgumentError(QStringLiteral("Unknown event type: ") + typeValue.debugText(), QStringLiteral("type"),
                            typeValue.debugText());
    if (type == u"play")
        return PlayEvent{};
    if (type == u"pause")
        return PauseEvent{};
    if (type == u"stop")
        return StopEvent{};
    if (type == u"next")
        return NextTrackEvent{};
    if (type == u"previous")
        return PreviousTrackEvent{};
    // A seek without a position is rejected, whereas the skip events below accept a missing
    // interval. A position of 12.5 becomes 12,500 ms.
    if (type == u"seek")
        return SeekEvent{durationOfSeconds(requiredNumber(map, QStringLiteral("position"), type))};
    if (type == u"skipForward")
        return SkipForwardEvent{optionalSeconds(map, QStringLiteral("interval"), type)};
    if (type == u"skipBackward")
        return SkipBackwardEvent{optionalSeconds(map, QStringLiteral("interval"), type)};
    if (type == u"setSpeed")
        return SetSpeedEvent{requiredNumber(map, QStringLiteral("speed"), type)};
    if (type == u"setShuffle") {
        const engine::Value &shuffle = map[u"shuffle"];
        // Only a real boolean is accepted; a number such as 1 throws.
        if (!shuffle.isBool())
            throw ArgumentError(QStringLiteral("Missing or invalid \"shuffle\" in setShuffle event"),
                                QStringLiteral("shuffle"), shuffle.debugText());
        return SetShuffleEvent{shuffle.toBool()};
    }
    if (type == u"setRepeat") {
        const engine::Value &repeat = map[u"repeat"];
        const std::optional<RepeatMode> mode = enumFromName<RepeatMode>(repeat.asString());
        // The lookup above has already run, but its result counts only if the value was a string
        // and named a known mode.
        if (!repeat.isString() || !mode)
            throw ArgumentError(QStringLiteral("Missing or invalid \"repeat\" in setRepeat event"),
                                QStringLiteral("repeat"), repeat.debugText());
        return SetRepeatEvent{*mode};
    }
    if (type == u"setVolume") {
        const double volume = requiredNumber(map, QStringLiteral("volume"), type);
        // This has to come before the clamp: NaN would pass through std::clamp unchanged, and an
        // infinity would turn into a plausible 0 or 1. Finite values outside the range are
        // limited, not rejected, so 1.7 becomes 1.0 and -0.2 becomes 0.0.
        if (!std::isfinite(volume))
            throw ArgumentError(QStringLiteral("Missing or invalid \"volume\" in setVolume event"),
                                QStringLiteral("volume"), QString::number(volume));
        return SetVolumeEvent{std::clamp(volume, 0.0, 1.0)};
    }
    if (type == u"togglePlayPause")
        return TogglePlayPauseEvent{};
    if (type == u"audioInterruptionBegan")
        return AudioInterruptionBeganEvent{};
    if (type == u"audioInterruptionEnded") {
        const engine::Value &resume = map[u"shouldResume"];
        // Unlike the shuffle flag, a value that is not a boolean does not throw here. It counts as
        // false, so playback is marked for resuming only on an explicit true.
        return AudioInterruptionEndedEvent{resume.isBool() && resume.toBool()};
    }
    if (type == u"audioRouteOldDeviceUnavailable")
        return AudioRouteOldDeviceUnavailableEvent{};
    if (type == u"audioRouteNewDeviceAvailable")
        return AudioRouteNewDeviceAvailableEvent{};
    throw ArgumentError(QStringLiteral("Unknown event type: ") + type, QStringLiteral("type"), type);
}

QString MediaControlEvent::toString() const
{
    // std::visit needs an overload for every alternative of m_event, so a new event type does not
    // compile until its text is added here.
    struct Text
    {
        QString operator()(const PlayEvent &) const { return QStringLiteral("PlayEvent()"); }
        QString operator()(const PauseEvent &) const { return QStringLiteral("PauseEvent()"); }
        QString operator()(const StopEvent &) const { return QStringLiteral("StopEvent()"); }
        QString operator()(const NextTrackEvent &) const { return QStringLiteral("NextTrackEvent()"); }
        QString operator()(const PreviousTrackEvent &) const { return QStringLiteral("PreviousTrackEvent()"); }
        QString operator()(const SeekEvent &e) const
        {
            return QStringLiteral("SeekEvent(position: %1)").arg(durationText(e.position));
        }
        QString operator()(const SkipForwardEvent &e) const
        {
            // durationText accepts an optional, so a skip without an interval reads
            // "SkipForwardEvent(interval: null)".
            return QStringLiteral("SkipForwardEvent(interval: %1)").arg(durationText(e.interval));
        }
        QString operator()(const SkipBackwardEvent &e) const
        {
            return QStringLiteral("SkipBackwardEvent(interval: %1)").arg(durationText(e.interval));
        }
        QString operator()(const SetSpeedEvent &e) const
        {
            return QStringLiteral("SetSpeedEvent(speed: %1)").arg(realText(e.speed));
        }
        QString operator()(const SetShuffleEvent &e) const
        {
            return QStringLiteral("SetShuffleEvent(shuffle: %1)")
                    .arg(e.shuffle ? QStringLiteral("true") : QStringLiteral("false"));
        }
        QString operator()(const SetRepeatEvent &e) const
        {
            // enumName gives the bare name, so the type's name is written out in front of it.
            return QStringLiteral("SetRepeatEvent(repeat: RepeatMode.%1)").arg(enumName(e.repeat));
        }
        QString operator()(const SetVolumeEvent &e) const
        {
            return QStringLiteral("SetVolumeEvent(volume: %1)").arg(realText(e.volume));
        }
        QString operator()(const TogglePlayPauseEvent &) const { return QStringLiteral("TogglePlayPauseEvent()"); }
        QString operator()(const AudioInterruptionBeganEvent &) const
        {
            return QStringLiteral("AudioInterruptionBeganEvent()");
        }
        QString operator()(const AudioInterruptionEndedEvent &e) const
        {
            return QStringLiteral("AudioInterruptionEndedEvent(shouldResume: %1)")
                    .arg(e.shouldResume ? QStringLiteral("true") : QStringLiteral("false"));
        }
        QString operator()(const AudioRouteOldDeviceUnavailableEvent &) const
        {
            return QStringLiteral("AudioRouteOldDeviceUnavailableEvent()");
        }
        QString operator()(const AudioRouteNewDeviceAvailableEvent &) const
        {
            return QStringLiteral("AudioRouteNewDeviceAvailableEvent()");
        }
    };
    return std::visit(Text{}, m_event);
}

// The messenger is kept as well as used for the method channel, because the event stream is
// created from it only when someone first listens.
MethodChannelKeelson::MethodChannelKeelson(engine::BinaryMessenger messenger)
    : m_methods(kMethodsChannel, messenger), m_messenger(std::move(messenger))
{}

MethodChannelKeelson::~MethodChannelKeelson() = default;

// The map is built before this returns, so the task does not depend on the metadata object, and a
// failure surfaces when the task is awaited. The other sending methods work the same way.
QCoro::Task<void> MethodChannelKeelson::setMetadata(MediaMetadata metadata)
{
    return invokeChecked(m_methods, QStringLiteral("setMetadata"), metadata.toMap(),
                         QStringLiteral("Failed to set metadata: "));
}

QCoro::Task<void> MethodChannelKeelson::setPlaybackState(MediaPlaybackState state)
{
    return invokeChecked(m_methods, QStringLiteral("setPlaybackState"), state.toMap(),
                         QStringLiteral("Failed to set playback state: "));
}

QCoro::Task<void> MethodChannelKeelson::enableControls(QList<MediaControl> controls)
{
    return invokeChecked(m_methods, QStringLiteral("enableControls"), controlNames(controls),
                         QStringLiteral("Failed to enable controls: "));
}

QCoro::Task<void> MethodChannelKeelson::disableControls(QList<MediaControl> controls)
{
    return invokeChecked(m_methods, QStringLiteral("disableControls"), controlNames(controls),
                         QStringLiteral("Failed to disable controls: "));
}

// Sends nothing over the channel: the argument is ignored and the task completes at once without
// an error.
QCoro::Task<void> MethodChannelKeelson::setBackgroundMode(bool)
{
    co_return;
}

QCoro::Task<void> MethodChannelKeelson::setQueueInfo(MediaQueueInfo info)
{
    return invokeChecked(m_methods, QStringLiteral("setQueueInfo"), info.toMap(),
                         QStringLiteral("Failed to set queue info: "));
}

QCoro::Task<void> MethodChannelKeelson::clear()
{
    // An empty value stands for "no arguments". The answer is still awaited and checked like that
    // of any other call.
    return invokeChecked(m_methods, QStringLiteral("clear"), engine::Value(),
                         QStringLiteral("Failed to clear media controls: "));
}

// Either callback may be empty, in which case what it would have received is dropped. Listening
// continues after a bad event or a channel error until the returned subscription is cancelled.
NotifierSubscription MethodChannelKeelson::listenControlEvents(ControlEventCallback onEvent,
                                                               ControlErrorCallback onError)
{
    // Created at the first call and shared by later listeners.
    if (!m_events)
        m_events = std::make_unique<engine::EventStream>(kEventsChannel, m_messenger);
    auto deliver = [onEvent, onError](const engine::Value &event) {
        // Filled inside the try and delivered after it, so an ArgumentError thrown by the listener
        // itself is not mistaken for a malformed event and sent to onError.
        std::optional<MediaControlEvent> mapped;
        try {
            if (!event.isMap())
                throw ArgumentError(QStringLiteral("Invalid event format"), QStringLiteral("event"), event.debugText());
            mapped = MediaControlEvent::fromMap(event.toMap());
        } catch (const ArgumentError &) {
            // The exception is handed over as a pointer because the event arrives from the
            // channel, with no caller of ours to throw to. It has to be taken inside the catch
            // block, where it is still current.
            if (onError)
                onError(std::current_exception());
            return;
        }
        if (onEvent)
            onEvent(*mapped);
    };
    auto fail = [onError](const engine::MethodError &error) {
        // Channel errors arrive as values, not exceptions, so they are wrapped here; onError then
        // gets an exception pointer in both cases and can tell them apart by type.
        if (onError)
            onError(std::make_exception_ptr(KeelsonEventError(error.message, error.code)));
    };
    // Shared ownership lets copies of the cancelling function below act on the same subscription.
    auto subscription = std::make_shared<engine::EventSubscription>(m_events->listen(deliver, fail));
    return NotifierSubscription([subscription] { subscription->cancel(); });
}

Keelson Keelson::overChannels(engine::BinaryMessenger messenger)
{
    return Keelson(std::make_shared<MethodChannelKeelson>(std::move(messenger)));
}

// This and the calls below return the platform's task untouched, so its exceptions reach whoever
// awaits it. They can be const because they change nothing in Keelson itself.
QCoro::Task<void> Keelson::setMetadata(MediaMetadata metadata) const
{
    return m_platform->setMetadata(std::move(metadata));
}

QCoro::Task<void> Keelson::setPlaybackState(MediaPlaybackState state) const
{
    return m_platform->setPlaybackState(state);
}

QCoro::Task<void> Keelson::enableControls(QList<MediaControl> controls) const
{
    return m_platform->enableControls(std::move(controls));
}

QCoro::Task<void> Keelson::disableControls(QList<MediaControl> controls) const
{
    return m_platform->disableControls(std::move(controls));
}

// The effect depends on the platform object; the one made by overChannels does nothing here.
QCoro::Task<void> Keelson::setBackgroundMode(bool enabled) const
{
    return m_platform->setBackgroundMode(enabled);
}

QCoro::Task<void> Keelson::setQueueInfo(MediaQueueInfo info) const
{
    return m_platform->setQueueInfo(info);
}

QCoro::Task<void> Keelson::clear() const
{
    return m_platform->clear();
}

} // namespace zorvan::keelson
