/*
 * Defines the logging category that the video controls log under.
 */
#include "app/video_controls/video_controls_log.h"

namespace zorvan {

Q_LOGGING_CATEGORY(lcVideoControls, "zorvan.videocontrols")

} // namespace zorvan
