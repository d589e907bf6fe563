/*
 * Defines the one logging category that the tracker code writes to.
 */
#include "app/trackers/services/trackers_log.h"

namespace zorvan {

Q_LOGGING_CATEGORY(lcTrackers, "zorvan.trackers")

} // namespace zorvan
