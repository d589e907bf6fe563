/*
 * Makes changed copies of a stored room and converts it to and from JSON. Reading goes through the
 * typed wire readers: a wrong or missing required member throws, so the caller gets a complete
 * room or none. An unset name or control mode leaves its key out when written and reads back as
 * unset.
 */
#include "app/watch_together/models/recent_room.h"

#include "app/utils/json/decoded_json.h"
#include "app/watch_together/models/wire_fields.h"

#include <cmath>

namespace zorvan {

RecentRoom RecentRoom::copyWith(std::optional<QString> newName, bool clearName, std::optional<QDateTime> newLastUsed,
                                std::optional<ControlMode> newControlMode) const
{
    RecentRoom room = *this;
    // Clearing is tested first, so a call giving both clearName and a new name ends with no name.
    if (clearName)
        room.name.reset();
    else if (newName)
        room.name = std::move(newName);
    if (newLastUsed)
        room.lastUsed = *newLastUsed;
    if (newControlMode)
        room.controlMode = newControlMode;
    return room;
}

Json RecentRoom::toJson() const
{
    Json map = Json::object();
    map["code"] = toStd(code);
    map["relayScope"] = toStd(relayScope);
    if (name)
        map["name"] = toStd(*name);
    map["lastUsed"] = lastUsed.toMSecsSinceEpoch();
    if (controlMode)
        map["controlMode"] = int(*controlMode);
    return map;
}

namespace {

// The widest span of dates, either side of the epoch, a stored time may name.
constexpr double kMaxStoredMillis = 8.64e15;

} // namespace

RecentRoom RecentRoom::fromJson(const JsonValue &map)
{
    wire::requireObject(map, "A recent room");
    RecentRoom room;
    room.code = wire::requiredText(map, "code");
    room.relayScope = wire::requiredText(map, "relayScope");
    room.name = wire::optionalText(map, "name");
    const double lastUsedMs = std::trunc(wire::requiredNumber(map, "lastUsed"));
    // The negated test also rejects NaN, for which every comparison is false. It must precede the
    // cast to qint64, which is undefined for a double beyond that type. A stored 1700.9 has become
    // 1700 by here.
    if (!(std::abs(lastUsedMs) <= kMaxStoredMillis))
        throw ArgumentError(QStringLiteral("\"lastUsed\" is outside the representable dates"));
    room.lastUsed = QDateTime::fromMSecsSinceEpoch(qint64(lastUsedMs)).toLocalTime();
    if (const std::optional<double> mode = wire::optionalNumber(map, "controlMode"); mode && std::isfinite(*mode))
        room.controlMode = wire::enumAt<ControlMode>(qint64(std::trunc(*mode)));
    return room;
}

} // namespace zorvan
