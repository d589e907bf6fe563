#pragma once

#include "app/utils/enum_traits.h"

#include <QString>

#include <optional>

namespace zorvan {

// The tracking services, in declaration order. A value's name appears inside
// settings keys ("enable_<name>_scrobble" and the like).
ZORVAN_ENUM(TrackerService, mal, anilist, simkl, trakt, mdblist)

inline constexpr auto allTrackerServices = enumValues<TrackerService>();

inline std::optional<TrackerService> trackerServiceFromName(const QString &name)
{
    return enumFromName<TrackerService>(name);
}

} // namespace zorvan
