/*
 * Defines the logging category that the header declares for sharing.
 */
#include "app/services/playback/player_services_log.h"

namespace zorvan {

Q_LOGGING_CATEGORY(lcPlayerServices, "zorvan.player.services")

} // namespace zorvan
