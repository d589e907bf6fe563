/*
 * Converts the playback state, peer status and control request to and from maps with short keys,
 * and gives each its text and equality. Writing leaves out optional fields that are unset; reading
 * checks types and ranges through the wire helpers and replaces unknown enum numbers with a
 * fallback. The playback state also computes the position that playback should have reached, from
 * an anchor position, the time of that anchor and the rate. A field added to a type needs its
 * place in the map pair and in equality, and in the hash where there is one.
 */
#include "app/watch_together/models/playback_state.h"

#include "app/utils/json/decoded_json.h"
#include "app/watch_together/models/wire_fields.h"

#include <QLocale>

#include <cmath>

namespace zorvan {

namespace {

// Rates as logs show them: a whole rate keeps one decimal ("1.0").
QString wireRateText(double rate)
{
    // 2 becomes "2.0", while 1.25 takes the shortest form that reads back to the same number,
    // "1.25". Infinities and non-numbers skip the whole-number test.
    if (std::isfinite(rate) && rate == std::trunc(rate))
        return QString::number(rate, 'f', 1);
    return QString::number(rate, 'g', QLocale::FloatingPointShortest);
}

template <typename T>
QString nullableNumberText(const std::optional<T> &value)
{
    if (!value)
        return QStringLiteral("null");
    // Decided at compile time: doubles get the rate format, integers plain digits.
    if constexpr (std::is_same_v<T, double>)
        return wireRateText(*value);
    else
        return QString::number(*value);
}

} // namespace

// Order matters here: the same peers in another order make unequal lists, and the hash of the
// state follows the same rule.
bool orderedStringListsEqual(const QStringList &a, const QStringList &b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (a[i] != b[i])
            return false;
    }
    return true;
}

QString PlaybackState::mediaKeyFor(const QString &ratingKey, const QString &serverId)
{
    // The server comes first in the key although it is the second argument: ("42", "srv") gives
    // "srv:42".
    return serverId + QLatin1Char(':') + ratingKey;
}

qint64 PlaybackState::targetPositionMs(qint64 nowMs) const
{
    // In any phase but playing the position stands still at the anchor, however much time has
    // passed.
    if (phase != PlaybackPhase::playing)
        return anchorPositionMs;
    // A clock reading at or before the anchor time yields the anchor itself, so the target never
    // runs backwards from it. Otherwise, an anchor of 60000 ms set at 1000000 with a rate of 1.5
    // gives, at 1002500, 60000 + 2500 * 1.5 = 63750.
    const qint64 elapsed = nowMs - anchorAtMs;
    if (elapsed <= 0)
        return anchorPositionMs;
    // llround rounds halves away from zero.
    return anchorPositionMs + std::llround(double(elapsed) * rate);
}

Json PlaybackState::toMap() const
{
    Json map = Json::object();
    map["q"] = seq;
    map["rk"] = toStd(ratingKey);
    map["sid"] = toStd(serverId);
    if (title)
        map["ti"] = toStd(*title);
    map["ph"] = int(phase);
    map["ap"] = anchorPositionMs;
    map["at"] = anchorAtMs;
    map["r"] = double(rate); // always a real, 1.0 included
    map["cm"] = int(controlMode);
    // An empty list is left out, and fromMap() starts from an empty list, so nothing is lost by
    // it.
    if (!waitingOn.isEmpty()) {
        Json list = Json::array();
        for (const QString &peer : waitingOn)
            list.push_back(toStd(peer));
        map["w"] = std::move(list);
    }
    if (actor)
        map["ab"] = toStd(*actor);
    if (actionHint)
        map["ah"] = int(*actionHint);
    return map;
}

PlaybackState PlaybackState::fromMap(const JsonValue &map)
{
    wire::requireObject(map, "A playback state");
    PlaybackState state;
    // The sequence number is bounded below by 0, whereas the anchor position further down may be
    // negative within its limit.
    state.seq = wire::requiredIntegerIn(map, "q", 0, wire_limits::kMaxCount);
    state.ratingKey = wire::requiredText(map, "rk");
    state.serverId = wire::requiredText(map, "sid");
    state.title = wire::optionalText(map, "ti");
    // An unknown phase number reads as paused, which makes targetPositionMs() hold the anchor
    // rather than advance on a state that is not understood.
    state.phase = wire::enumAt<PlaybackPhase>(wire::requiredInteger(map, "ph")).value_or(PlaybackPhase::paused);
    state.anchorPositionMs =
            wire::requiredIntegerIn(map, "ap", -wire_limits::kMaxPositionMs, wire_limits::kMaxPositionMs);
    state.anchorAtMs = wire::requiredIntegerIn(map, "at", 0, wire_limits::kMaxCount);
    state.rate = wire::requiredNumberIn(map, "r", wire_limits::kMinRate, wire_limits::kMaxRate);
    // An unknown mode falls back to host-only control.
    state.controlMode = wire::enumAt<ControlMode>(wire::requiredInteger(map, "cm")).value_or(ControlMode::hostOnly);
    const JsonValue waiting = map.member("w");
    if (!waiting.isNull()) {
        if (!waiting.isList())
            wire::wrongType("w", "a list of strings");
        waiting.forEachElement([&](const JsonValue &element) {
            std::optional<QString> peer = element.text();
            // The element is dereferenced right after this check, so wrongType() has to leave the
            // function and not return here.
            if (!peer)
                wire::wrongType("w", "a list of strings");
            state.waitingOn.append(*peer);
        });
    }
    state.actor = wire::optionalText(map, "ab");
    // A missing hint and an unknown hint number both end up as no hint, so a new kind of hint does
    // not spoil the rest of the state.
    if (const std::optional<qint64> hint = wire::optionalInteger(map, "ah"))
        state.actionHint = wire::enumAt<PlaybackActionHint>(*hint);
    return state;
}

QString PlaybackState::toString() const
{
    // Title, control mode, actor and hint are not printed, so two unequal states can look the same
    // in a log.
    return QStringLiteral("PlaybackState(seq: %1, media: %2, phase: %3, anchor: %4ms@%5, rate: %6, waitingOn: [%7])")
            .arg(QString::number(seq), mediaKey(), enumName(phase), QString::number(anchorPositionMs),
                 QString::number(anchorAtMs), wireRateText(rate), waitingOn.join(QStringLiteral(", ")));
}

bool PlaybackState::operator==(const PlaybackState &other) const
{
    // The rate is compared exactly, without a tolerance, and a rate that is not a number makes a
    // state unequal even to itself.
    return seq == other.seq && ratingKey == other.ratingKey && serverId == other.serverId && title == other.title
            && phase == other.phase && anchorPositionMs == other.anchorPositionMs && anchorAtMs == other.anchorAtMs
            && rate == other.rate && controlMode == other.controlMode
            && orderedStringListsEqual(waitingOn, other.waitingOn) && actor == other.actor
            && actionHint == other.actionHint;
}

Json PeerStatus::toMap() const
{
    Json map = Json::object();
    map["mk"] = toStd(mediaKey);
    map["rdy"] = ready;
    map["buf"] = buffering;
    map["pos"] = positionMs;
    // The round-trip time is written only once there is one; a measured 0 is still written, since
    // the test is for presence and not for the value.
    if (rttMs)
        map["rtt"] = *rttMs;
    return map;
}

PeerStatus PeerStatus::fromMap(const JsonValue &map)
{
    wire::requireObject(map, "A peer status");
    PeerStatus status;
    status.mediaKey = wire::requiredText(map, "mk");
    status.ready = wire::requiredBool(map, "rdy");
    status.buffering = wire::requiredBool(map, "buf");
    // Negative positions are accepted down to the same limit as positive ones, while the
    // round-trip time below must be 0 or more.
    status.positionMs = wire::requiredIntegerIn(map, "pos", -wire_limits::kMaxPositionMs, wire_limits::kMaxPositionMs);
    status.rttMs = wire::optionalIntegerIn(map, "rtt", 0, wire_limits::kMaxCount);
    return status;
}

QString PeerStatus::toString() const
{
    return QStringLiteral("PeerStatus(%1, ready: %2, buffering: %3, pos: %4ms)")
            .arg(mediaKey, ready ? QStringLiteral("true") : QStringLiteral("false"),
                 buffering ? QStringLiteral("true") : QStringLiteral("false"), QString::number(positionMs));
}

bool PeerStatus::operator==(const PeerStatus &other) const
{
    return mediaKey == other.mediaKey && ready == other.ready && buffering == other.buffering
            && positionMs == other.positionMs && rttMs == other.rttMs;
}

Json ControlRequest::toMap() const
{
    Json map = Json::object();
    map["k"] = int(kind);
    // Position and rate are independent of the kind: whichever is set gets written, and fromMap()
    // does not check that they suit the kind.
    if (positionMs)
        map["pos"] = *positionMs;
    if (rate)
        map["r"] = double(*rate);
    return map;
}

ControlRequest ControlRequest::fromMap(const JsonValue &map)
{
    wire::requireObject(map, "A control request");
    ControlRequest request;
    // An unknown kind becomes a pause request, though its position and rate are still read.
    request.kind =
            wire::enumAt<ControlRequestKind>(wire::requiredInteger(map, "k")).value_or(ControlRequestKind::pause);
    request.positionMs = wire::optionalIntegerIn(map, "pos", -wire_limits::kMaxPositionMs, wire_limits::kMaxPositionMs);
    request.rate = wire::optionalNumberIn(map, "r", wire_limits::kMinRate, wire_limits::kMaxRate);
    return request;
}

QString ControlRequest::toString() const
{
    // Unset values print as "null", and a rate of 1 prints as "1.0".
    return QStringLiteral("ControlRequest(%1, pos: %2, rate: %3)")
            .arg(enumName(kind), nullableNumberText(positionMs), nullableNumberText(rate));
}

bool ControlRequest::operator==(const ControlRequest &other) const
{
    // A rate that is not a number equals nothing, itself included.
    const bool ratesEqual = rate.has_value() == other.rate.has_value() && (!rate || *rate == *other.rate);
    return kind == other.kind && positionMs == other.positionMs && ratesEqual;
}

size_t qHash(const PlaybackState &state, size_t seed)
{
    // Each step feeds the previous result back in as the seed, so the order of the fields and of
    // the waiting peers shapes the hash. It takes in the fields that operator== compares; one that
    // equality ignores would break lookups in hashed containers.
    QtPrivate::QHashCombine combine;
    seed = combine(seed, state.seq);
    seed = combine(seed, state.ratingKey);
    seed = combine(seed, state.serverId);
    seed = combine(seed, state.title.value_or(QString()));
    // An unset title and an empty one give the same text above but are unequal; hashing the
    // presence as well tells them apart. The actor is treated the same way.
    seed = combine(seed, state.title.has_value());
    seed = combine(seed, int(state.phase));
    seed = combine(seed, state.anchorPositionMs);
    seed = combine(seed, state.anchorAtMs);
    seed = combine(seed, state.rate);
    seed = combine(seed, int(state.controlMode));
    for (const QString &peer : state.waitingOn)
        seed = combine(seed, peer);
    // The length is mixed in after the peers, to mark where the list ends and the actor begins.
    seed = combine(seed, state.waitingOn.size());
    seed = combine(seed, state.actor.value_or(QString()));
    seed = combine(seed, state.actor.has_value());
    seed = combine(seed, state.actionHint ? int(*state.actionHint) : -1);
    return seed;
}

size_t qHash(const PeerStatus &status, size_t seed)
{
    QtPrivate::QHashCombine combine;
    seed = combine(seed, status.mediaKey);
    seed = combine(seed, status.ready);
    seed = combine(seed, status.buffering);
    seed = combine(seed, status.positionMs);
    // The -1 stands in for a missing time, and the flag after it separates that from a stored -1.
    seed = combine(seed, status.rttMs.value_or(-1));
    seed = combine(seed, status.rttMs.has_value());
    return seed;
}

} // namespace zorvan
