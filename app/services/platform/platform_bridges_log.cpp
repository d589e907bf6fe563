/*
 * Defines the logging categories that the platform bridges write to.
 */
#include "app/services/platform/platform_bridges_log.h"

namespace zorvan {

Q_LOGGING_CATEGORY(lcMediaControls, "zorvan.mediacontrols")
Q_LOGGING_CATEGORY(lcDiscord, "zorvan.discord")

} // namespace zorvan
