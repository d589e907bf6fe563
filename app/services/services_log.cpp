#include "app/services/services_log.h"

namespace zorvan {

Q_LOGGING_CATEGORY(lcPrefs, "zorvan.prefs")
Q_LOGGING_CATEGORY(lcServers, "zorvan.servers")
Q_LOGGING_CATEGORY(lcProfiles, "zorvan.profiles")
Q_LOGGING_CATEGORY(lcCredentials, "zorvan.credentials")
Q_LOGGING_CATEGORY(lcStartup, "zorvan.startup")
Q_LOGGING_CATEGORY(lcCache, "zorvan.cache")
Q_LOGGING_CATEGORY(lcFiles, "zorvan.files")
Q_LOGGING_CATEGORY(lcTracks, "zorvan.tracks")
Q_LOGGING_CATEGORY(lcAggregation, "zorvan.aggregation")
Q_LOGGING_CATEGORY(lcLibraries, "zorvan.libraries")
Q_LOGGING_CATEGORY(lcGamepad, "zorvan.gamepad")
Q_LOGGING_CATEGORY(lcProfileSwitch, "zorvan.profiles.switch")
Q_LOGGING_CATEGORY(lcPlexHome, "zorvan.plexhome")
Q_LOGGING_CATEGORY(lcPlatform, "zorvan.platform")

} // namespace zorvan
