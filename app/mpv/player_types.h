#pragma once

// The values the application-side player hands out and takes: what to open,
// what libmpv reports about the open file and about itself, the player's
// latest snapshot and the change streams screens and services follow.

#include "app/utils/base_notifier.h"
#include "app/utils/export.h"

#include <QList>
#include <QString>

#include <chrono>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

namespace zorvan {

// Positions and lengths are whole milliseconds.
using PlayerDuration = std::chrono::milliseconds;

// An ordered list of HTTP header fields (name, value) for one URI.
using HttpHeaders = std::vector<std::pair<QString, QString>>;

// What `open` and `setNext` receive. `headers` absent and empty both mean no
// extra fields, but stay distinct values.
struct Media
{
    QString uri;
    std::optional<HttpHeaders> headers;
    std::optional<PlayerDuration> start;
    bool operator==(const Media &) const = default;
};

struct AudioTrack
{
    QString id; // libmpv's number, "carried" or "source:<stream id>"
    std::optional<QString> title;
    std::optional<QString> language;
    std::optional<QString> codec;
    std::optional<qint64> channels;
    std::optional<qint64> sampleRate;
    std::optional<qint64> bitrate;
    bool isDefault = false;
    bool isForced = false;
    bool operator==(const AudioTrack &) const = default;
};

struct SubtitleTrack
{
    QString id; // libmpv's number, "no" (off), "source:<stream id>", "external:..."
    std::optional<QString> title;
    std::optional<QString> language;
    std::optional<QString> codec;
    bool isDefault = false;
    bool isForced = false;
    bool isExternal = false;
    bool isContainer = false;
    std::optional<QString> uri;
    bool operator==(const SubtitleTrack &) const = default;

    // The choice of no subtitles, as the player reports it.
    static SubtitleTrack off() { return SubtitleTrack{.id = QStringLiteral("no"), .title = QStringLiteral("Off")}; }
};

struct Tracks
{
    QList<AudioTrack> audio;
    QList<SubtitleTrack> subtitle;
    bool operator==(const Tracks &) const = default;
    QString debugText() const;
};

struct TrackSelection
{
    std::optional<AudioTrack> audio;
    std::optional<SubtitleTrack> subtitle;
    std::optional<SubtitleTrack> secondarySubtitle;
    bool operator==(const TrackSelection &) const = default;
};

struct AudioDevice
{
    QString name; // "auto" is the system default output
    QString description;
    bool operator==(const AudioDevice &) const = default;
    static AudioDevice automatic() { return {QStringLiteral("auto"), QStringLiteral("Auto")}; }
};

struct BufferRange
{
    PlayerDuration start{0};
    PlayerDuration end{0};
    bool operator==(const BufferRange &) const = default;
};

enum class PlayerLogLevel { fatal, error, warn, info, verbose, debug, trace };

// libmpv's level words; any other word gives `info`.
APP_EXPORT PlayerLogLevel parsePlayerLogLevel(const QString &word);
APP_EXPORT QString playerLogLevelName(PlayerLogLevel level);
// The level a libmpv line is logged at: its own, except that the failures of
// probing hardware decoders (which libmpv reports as errors before it falls
// back to another decoder) are debug lines: playback goes on.
APP_EXPORT PlayerLogLevel playerLogLevelOf(const QString &word, const QString &prefix, const QString &text);

struct PlayerLog
{
    PlayerLogLevel level = PlayerLogLevel::info;
    QString prefix;
    QString text;
    bool operator==(const PlayerLog &) const = default;
    // "[prefix] level: text"
    QString debugText() const;
};

struct PlayerError
{
    QString message;
    std::optional<QString> cause;
    bool operator==(const PlayerError &) const = default;

    // The HTTP status a libmpv log line reports ("HTTP error 404",
    // "Response code: 503"), if any.
    APP_EXPORT static std::optional<int> httpStatusFromLog(const QString &text);
};

// One complete audio state of a player.
struct AudioStateSnapshot
{
    bool downmix = false;
    int downmixCenterBoostDb = 0;
    bool downmixNormalize = false;
    bool normalization = false;
    bool passthrough = false;
    double rate = 1.0;
    bool operator==(const AudioStateSnapshot &) const = default;
};

// What a playback backend reports of its audio output: a status word and a
// layout code (0: none). This platform's player never reports one.
struct AudioRenderingMode
{
    QString status;
    int layoutCode = 0;
    bool isConclusive() const { return layoutCode != 0 && status != u"unavailable"; }
    bool operator==(const AudioRenderingMode &) const = default;
};

// The player's latest known state, replaced as a whole on every change.
struct PlayerState
{
    bool playing = false;
    bool completed = false;
    bool buffering = false;
    PlayerDuration position{0};
    PlayerDuration duration{0};
    bool seekable = false;
    PlayerDuration buffer{0};
    double volume = 100.0;
    double rate = 1.0;
    Tracks tracks;
    TrackSelection track;
    AudioDevice audioDevice = AudioDevice::automatic();
    QList<AudioDevice> audioDevices;
    QList<BufferRange> bufferRanges;

    QString debugText() const;
};

// A stream event that carries no value.
using PlayerSignal = std::monostate;

// The player's change streams: broadcast, delivered in a later turn, nothing
// replayed to late listeners. The state is written before each event is
// added, so a listener reading `PlayerState` sees at least that change.
struct PlayerStreams
{
    BaseNotifier<bool> playing;
    BaseNotifier<bool> completed;
    BaseNotifier<bool> buffering;
    BaseNotifier<PlayerDuration> position;
    BaseNotifier<std::optional<PlayerDuration>> playheadJump; // none: a jump began, target unknown
    BaseNotifier<PlayerDuration> duration;
    BaseNotifier<bool> seekable;
    BaseNotifier<double> volume;
    BaseNotifier<double> rate;
    BaseNotifier<Tracks> tracks;
    BaseNotifier<TrackSelection> track;
    BaseNotifier<PlayerLog> log;
    BaseNotifier<PlayerError> error;
    BaseNotifier<AudioDevice> audioDevice;
    BaseNotifier<QList<AudioDevice>> audioDevices;
    BaseNotifier<PlayerSignal> playbackRestart;
    BaseNotifier<PlayerSignal> fileLoaded;
    BaseNotifier<PlayerSignal> fileStarted;
    BaseNotifier<PlayerSignal> fileLoadFailed;
    BaseNotifier<PlayerSignal> primaryTrackReady;
    BaseNotifier<QList<BufferRange>> bufferRanges;
    BaseNotifier<PlayerSignal> backendSwitched; // never fed on this platform
    BaseNotifier<QString> trackTransition;
};

} // namespace zorvan
