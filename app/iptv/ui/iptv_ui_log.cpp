/*
 * Defines the logging category whose name, "zorvan.iptv.ui", logging rules filter by.
 */
#include "app/iptv/ui/iptv_ui_log.h"

namespace zorvan {
Q_LOGGING_CATEGORY(lcIptvUi, "zorvan.iptv.ui")
} // namespace zorvan
