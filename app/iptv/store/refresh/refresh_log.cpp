/*
 * Defines the refreshes' logging category, under the name that filter rules match.
 */
#include "app/iptv/store/refresh/refresh_log.h"

namespace zorvan {

Q_LOGGING_CATEGORY(lcIptvRefresh, "zorvan.iptv.refresh")

} // namespace zorvan
