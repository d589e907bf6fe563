/*
 * Defines the Qt logging category by which Seerr messages can be filtered.
 */
#include "app/services/seerr/seerr_log.h"

namespace zorvan {

Q_LOGGING_CATEGORY(lcSeerr, "zorvan.seerr")

} // namespace zorvan
