/*
 * Builds the deployment from the compile-time settings and answers which services can sign in with
 * it. A setting the build does not name becomes an empty string, and isConfigured() reads
 * emptiness as absence, so such a build still compiles and runs with that service reported as not
 * configured.
 */
#include "app/trackers/services/tracker_deployment.h"

#include "app/utils/logging/log_redaction_manager.h"

// The build settings (app/CMakeLists.txt); empty unless the build names them.
#ifndef ZORVAN_TRAKT_CLIENT_ID
#define ZORVAN_TRAKT_CLIENT_ID ""
#endif
#ifndef ZORVAN_TRAKT_CLIENT_SECRET
#define ZORVAN_TRAKT_CLIENT_SECRET ""
#endif
#ifndef ZORVAN_SIMKL_CLIENT_ID
#define ZORVAN_SIMKL_CLIENT_ID ""
#endif
#ifndef ZORVAN_MDBLIST_CLIENT_ID
#define ZORVAN_MDBLIST_CLIENT_ID ""
#endif
#ifndef ZORVAN_MAL_CLIENT_ID
#define ZORVAN_MAL_CLIENT_ID ""
#endif

namespace zorvan {

TrackerDeployment TrackerDeployment::standard()
{
    TrackerDeployment deployment;
    // Trimming makes a setting of blanks alone count as empty, and removes stray spaces around a
    // real one.
    deployment.traktClientId = QStringLiteral(ZORVAN_TRAKT_CLIENT_ID).trimmed();
    deployment.traktClientSecret = QStringLiteral(ZORVAN_TRAKT_CLIENT_SECRET).trimmed();
    deployment.simklClientId = QStringLiteral(ZORVAN_SIMKL_CLIENT_ID).trimmed();
    deployment.mdblistClientId = QStringLiteral(ZORVAN_MDBLIST_CLIENT_ID).trimmed();
    deployment.malClientId = QStringLiteral(ZORVAN_MAL_CLIENT_ID).trimmed();
    deployment.relay = WatchTogetherRelayEndpoint::defaultEndpoint();
    // Registered before the value is handed out, so no caller holds the secret before the log
    // redaction knows it. An empty one has nothing to hide.
    if (!deployment.traktClientSecret.isEmpty())
        LogRedactionManager::registerToken(deployment.traktClientSecret);
    return deployment;
}

bool TrackerDeployment::isConfigured(TrackerService service) const
{
    switch (service) {
    case TrackerService::trakt:
        return !traktClientId.isEmpty() && !traktClientSecret.isEmpty();
    case TrackerService::simkl:
        // Both parts are needed: with a client id but no relay the answer is false.
        return !simklClientId.isEmpty() && relay.has_value();
    case TrackerService::mdblist:
        return !mdblistClientId.isEmpty();
    case TrackerService::mal:
        return !malClientId.isEmpty() && relay.has_value();
    case TrackerService::anilist:
        return relay.has_value();
    }
    // Reached only by a value outside the five cases. With no default label, compilers can warn
    // when a new service is left out.
    return false;
}

QString TrackerDeployment::displayName(TrackerService service)
{
    switch (service) {
    case TrackerService::trakt:
        return QStringLiteral("Trakt");
    case TrackerService::simkl:
        return QStringLiteral("Simkl");
    case TrackerService::mdblist:
        return QStringLiteral("MDBList");
    case TrackerService::mal:
        return QStringLiteral("MyAnimeList");
    case TrackerService::anilist:
        return QStringLiteral("AniList");
    }
    return {};
}

} // namespace zorvan
