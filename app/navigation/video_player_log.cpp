/*
 * Defines the logging category under which video player launches are logged.
 */
#include "app/navigation/video_player_log.h"

namespace zorvan {

Q_LOGGING_CATEGORY(lcVideoLaunch, "zorvan.playback.launch")

} // namespace zorvan
