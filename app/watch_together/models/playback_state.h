#pragma once

#include "app/utils/enum_traits.h"
#include "app/utils/export.h"
#include "app/utils/json.h"

#include <QHashFunctions>
#include <QString>
#include <QStringList>

#include <optional>

namespace zorvan {

class JsonValue;

// Enumerations of the sync payload. Their index (declaration order) is what
// travels; `enumText` gives "PlaybackPhase.playing".
ZORVAN_ENUM(PlaybackPhase, loading, waitingForPeers, paused, playing)
ZORVAN_ENUM(ControlMode, hostOnly, anyone)
ZORVAN_ENUM(ControlRequestKind, play, pause, seek, rate)
ZORVAN_ENUM(PlaybackActionHint, play, pause, seek, rate, mediaSwitch)

// What a number read from a peer may be: a message with any number outside
// is dropped whole. Each bound is far past anything real and far below where
// the arithmetic on it (elapsed time times a rate, offsets between clocks)
// could overflow.
namespace wire_limits {
// Thirty days either way: longer than any film, episode or live time-shift
// window (a player may report a little below zero at a stream's start).
inline constexpr qint64 kMaxPositionMs = 30LL * 24 * 3600 * 1000;
// Wall-clock times, sequence numbers and round trips: 2^50 (in ms about
// 35,000 years), so that two of them subtract and scale without overflow.
inline constexpr qint64 kMaxCount = qint64(1) << 50;
// The playback rates a host takes and a guest applies.
inline constexpr double kMinRate = 0.25;
inline constexpr double kMaxRate = 8.0;
} // namespace wire_limits

// Same length and equal strings position by position.
APP_EXPORT bool orderedStringListsEqual(const QStringList &a, const QStringList &b);

// The host's authoritative playback. A value: never changed in place once sent.
struct APP_EXPORT PlaybackState
{
    qint64 seq = 0;
    QString ratingKey;
    QString serverId;
    std::optional<QString> title;
    PlaybackPhase phase = PlaybackPhase::paused;
    // The media was at anchorPositionMs at host-clock time anchorAtMs.
    qint64 anchorPositionMs = 0;
    qint64 anchorAtMs = 0;
    double rate = 1.0;
    ControlMode controlMode = ControlMode::hostOnly;
    // Sorted peer ids the host's playback waits for.
    QStringList waitingOn;
    std::optional<QString> actor;
    std::optional<PlaybackActionHint> actionHint;

    // "<serverId>:<ratingKey>".
    QString mediaKey() const { return mediaKeyFor(ratingKey, serverId); }
    static QString mediaKeyFor(const QString &ratingKey, const QString &serverId);
    // Where the host's media is at host-clock time nowMs.
    qint64 targetPositionMs(qint64 nowMs) const;

    Json toMap() const;
    // Throws TypeError / FormatException for a member of the wrong type or a
    // missing required one, ArgumentError for a number outside wire_limits;
    // out-of-range enum indexes take their defaults.
    static PlaybackState fromMap(const JsonValue &map);
    QString toString() const;
    bool operator==(const PlaybackState &other) const;
};

// A guest's report to the host.
struct APP_EXPORT PeerStatus
{
    QString mediaKey;
    bool ready = false;
    bool buffering = false;
    qint64 positionMs = 0;
    std::optional<qint64> rttMs;

    Json toMap() const;
    static PeerStatus fromMap(const JsonValue &map);
    QString toString() const;
    bool operator==(const PeerStatus &other) const;
};

// A guest's wish to play, pause, seek or change the rate.
struct APP_EXPORT ControlRequest
{
    ControlRequestKind kind = ControlRequestKind::pause;
    std::optional<qint64> positionMs;
    std::optional<double> rate;

    Json toMap() const;
    static ControlRequest fromMap(const JsonValue &map);
    QString toString() const;
    bool operator==(const ControlRequest &other) const;
};

APP_EXPORT size_t qHash(const PlaybackState &state, size_t seed = 0);
APP_EXPORT size_t qHash(const PeerStatus &status, size_t seed = 0);

} // namespace zorvan
