/*
 * Defines the logging category that the companion remote writes to.
 */
#include "app/companion_remote/models/companion_remote_log.h"

namespace zorvan {

Q_LOGGING_CATEGORY(lcCompanionRemote, "zorvan.companionremote")

} // namespace zorvan
