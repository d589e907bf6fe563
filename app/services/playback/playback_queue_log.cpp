/*
 * Holds the category's single definition, whose name log filter rules match.
 */
#include "app/services/playback/playback_queue_log.h"

namespace zorvan {

Q_LOGGING_CATEGORY(lcPlaybackQueue, "zorvan.playback.queue")

} // namespace zorvan
