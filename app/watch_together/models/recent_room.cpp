#include "app/watch_together/models/recent_room.h"

#include "app/utils/json/decoded_json.h"

namespace zorvan {

RecentRoom RecentRoom::copyWith(std::optional<QString> newName, bool clearName, std::optional<QDateTime> newLastUsed,
                                std::optional<ControlMode> newControlMode) const
{
    RecentRoom room = *this;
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
    return Json::object();
}

RecentRoom RecentRoom::fromJson(const JsonValue &)
{
    return {};
}

} // namespace zorvan
