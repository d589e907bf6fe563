#pragma once

#include <QString>

#include <array>
#include <optional>

namespace zorvan {

// The tracking services, in declaration order. A value's name appears inside
// settings keys ("enable_<name>_scrobble" and the like).
enum class TrackerService { mal, anilist, simkl, trakt, mdblist };

inline constexpr std::array<TrackerService, 5> allTrackerServices{
    TrackerService::mal, TrackerService::anilist, TrackerService::simkl, TrackerService::trakt,
    TrackerService::mdblist};

QString enumName(TrackerService service);
std::optional<TrackerService> trackerServiceFromName(const QString &name);

} // namespace zorvan
