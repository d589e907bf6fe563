/*
 * Defines the logging category shared by the music service's sources.
 */
#include "app/music/services/music_log.h"

namespace zorvan {

Q_LOGGING_CATEGORY(lcMusic, "zorvan.music")

} // namespace zorvan
