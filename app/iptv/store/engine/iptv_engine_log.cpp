/*
 * Defines the category whose name logging rules use for engine output.
 */
#include "app/iptv/store/engine/iptv_engine_log.h"

namespace zorvan {

Q_LOGGING_CATEGORY(lcIptvEngine, "zorvan.iptv.engine")

} // namespace zorvan
