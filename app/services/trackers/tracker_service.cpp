/*
 * Converts a service to its short name and back; the way back compares against enumName, so both
 * directions share one table of names.
 */
#include "app/services/trackers/tracker_service.h"

namespace zorvan {

QString enumName(TrackerService service)
{
    switch (service) {
    case TrackerService::mal:
        return QStringLiteral("mal");
    case TrackerService::anilist:
        return QStringLiteral("anilist");
    case TrackerService::simkl:
        return QStringLiteral("simkl");
    case TrackerService::trakt:
        return QStringLiteral("trakt");
    case TrackerService::mdblist:
        return QStringLiteral("mdblist");
    }
    return QString();
}

std::optional<TrackerService> trackerServiceFromName(const QString &name)
{
    // The match is exact, including case: "trakt" finds a service, "Trakt" and an empty name find
    // none.
    for (TrackerService service : allTrackerServices) {
        if (enumName(service) == name)
            return service;
    }
    return std::nullopt;
}

} // namespace zorvan
