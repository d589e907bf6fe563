#pragma once

#include "app/utils/enum_traits.h"

#include <QString>

#include <optional>

namespace zorvan {

// The tracking services, in declaration order. A value's name appears inside
// settings keys ("enable_<name>_scrobble" and the like), coalesce keys and
// the "service" member of a queued write.
ZORVAN_ENUM(TrackerService, mal, anilist, simkl, trakt, mdblist)

inline constexpr auto allTrackerServices = enumValues<TrackerService>();

inline std::optional<TrackerService> trackerServiceFromName(const QString &name)
{
    return enumFromName<TrackerService>(name);
}

// What one scrobble tells a tracker about the playback; the name appears in
// log lines ("scrobble stop").
ZORVAN_ENUM(TrackerScrobbleState, start, pause, seek, stop)

// Why a tracker's API answer counts as a failure beyond its status: an AniList
// reply that carried a list of errors.
ZORVAN_ENUM(TrackerApiFailureCategory, graphqlErrors)

// The library filter mode (blacklist, whitelist) of a tracker is
// TrackerLibraryFilterMode of app/services/settings/settings_enums.h.

} // namespace zorvan
