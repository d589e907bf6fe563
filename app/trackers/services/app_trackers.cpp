/*
 * Holds the five trackers by value and hands them out as a list or by service.
 */
#include "app/trackers/services/app_trackers.h"

namespace zorvan {

AppTrackers::AppTrackers(PreferenceServices &preferences)
    : m_mal(preferences), m_anilist(preferences), m_simkl(preferences), m_trakt(preferences), m_mdblist(preferences)
{}

std::vector<Tracker *> AppTrackers::all()
{
    // Pointers to members: the caller does not own them, and they are valid while this object
    // lives.
    return {&m_mal, &m_anilist, &m_simkl, &m_trakt, &m_mdblist};
}

Tracker &AppTrackers::byService(TrackerService service)
{
    switch (service) {
    case TrackerService::mal:
        return m_mal;
    case TrackerService::anilist:
        return m_anilist;
    case TrackerService::simkl:
        return m_simkl;
    // Leaves the switch for the final return, which also answers a value outside the enum.
    case TrackerService::trakt:
        break;
    case TrackerService::mdblist:
        return m_mdblist;
    }
    return m_trakt;
}

} // namespace zorvan
