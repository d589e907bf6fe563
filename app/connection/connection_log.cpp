/*
 * Defines the logging category under which identity records are written.
 */
#include "app/connection/connection_log.h"

namespace zorvan {

Q_LOGGING_CATEGORY(lcIdentity, "zorvan.identity")

} // namespace zorvan
