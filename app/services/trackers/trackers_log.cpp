/*
 * Defines the logging category that the tracker code logs under.
 */
#include "app/services/trackers/trackers_log.h"

namespace zorvan {

Q_LOGGING_CATEGORY(lcTrackers, "zorvan.trackers")

} // namespace zorvan
