/*
 * Defines the logging category behind lcPlayback, under the name "zorvan.playback".
 */
#include "app/services/playback/playback_log.h"

namespace zorvan {

Q_LOGGING_CATEGORY(lcPlayback, "zorvan.playback")

} // namespace zorvan
