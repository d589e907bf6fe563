/*
 * Defines the logging category that watch together's log lines go to.
 */
#include "app/watch_together/watch_together_log.h"

namespace zorvan {

Q_LOGGING_CATEGORY(lcWatchTogether, "zorvan.watchtogether")

} // namespace zorvan
