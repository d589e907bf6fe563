/*
 * Defines the logging category that the player's sources share through its header.
 */
#include "app/screens/video_player/video_player_log.h"

namespace zorvan {

Q_LOGGING_CATEGORY(lcVideoPlayer, "zorvan.videoplayer")

} // namespace zorvan
