/*
 * Defines the logging category that the live TV screens write under.
 */
#include "app/live_tv/screens/live_tv_log.h"

namespace zorvan {

Q_LOGGING_CATEGORY(lcLiveTv, "zorvan.livetv")

} // namespace zorvan
