/*
 * Defines the logging category of the detail screen, which filter rules address as
 * zorvan.mediadetail.
 */
#include "app/screens/media_detail/media_detail_log.h"

Q_LOGGING_CATEGORY(lcMediaDetail, "zorvan.mediadetail")
