/*
 * Defines the logging category under which the Seerr code writes its messages.
 */
#include "app/seerr/services/seerr_log.h"

namespace zorvan {

Q_LOGGING_CATEGORY(lcSeerr, "zorvan.seerr")

} // namespace zorvan
