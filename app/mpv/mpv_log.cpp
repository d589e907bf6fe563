/*
 * Defines the one logging category the player sources write to.
 */
#include "app/mpv/mpv_log.h"

namespace zorvan {

Q_LOGGING_CATEGORY(lcPlayer, "zorvan.player")

} // namespace zorvan
