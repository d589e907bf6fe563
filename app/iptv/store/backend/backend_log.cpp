/*
 * Defines the logging category under which the backend's messages can be filtered.
 */
#include "app/iptv/store/backend/backend_log.h"

namespace zorvan {

Q_LOGGING_CATEGORY(lcIptvBackend, "zorvan.iptv.backend")

} // namespace zorvan
