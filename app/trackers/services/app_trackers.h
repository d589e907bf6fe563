#pragma once

#include "app/trackers/services/anilist/anilist_tracker.h"
#include "app/trackers/services/mal/mal_tracker.h"
#include "app/trackers/services/mdblist/mdblist_tracker.h"
#include "app/trackers/services/simkl/simkl_tracker.h"
#include "app/trackers/services/trakt/trakt_tracker.h"

#include <vector>

namespace zorvan {

class PreferenceServices;

// The five trackers of a running application, in the coordinator's order:
// MyAnimeList, AniList, Simkl, Trakt, MDBList. Made once by the composition
// root; the coordinator, the trackers provider and the rating sheet use them.
class AppTrackers
{
public:
    explicit AppTrackers(PreferenceServices &preferences);
    AppTrackers(const AppTrackers &) = delete;
    AppTrackers &operator=(const AppTrackers &) = delete;

    // The five, in the order above.
    std::vector<Tracker *> all();
    Tracker &byService(TrackerService service);

    MalTracker &mal() { return m_mal; }
    AnilistTracker &anilist() { return m_anilist; }
    SimklTracker &simkl() { return m_simkl; }
    TraktTracker &trakt() { return m_trakt; }
    MdblistTracker &mdblist() { return m_mdblist; }

private:
    MalTracker m_mal;
    AnilistTracker m_anilist;
    SimklTracker m_simkl;
    TraktTracker m_trakt;
    MdblistTracker m_mdblist;
};

} // namespace zorvan
